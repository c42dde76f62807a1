#pragma once
// The what-to-eat draw: the built-in meal table, the texts of the sheet, the
// pick that never repeats the last one of the same sheet, the roll's frame
// waits and the drag-to-dismiss rule. Every pick comes from GameRandom.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "games/game_random.h"
#include "services/models.h"

namespace FoodDraw {

inline constexpr const char16_t* kMine = u"我的食谱";
inline constexpr int kRollFrames = 18;
inline constexpr int kOpenDelayMs = 900;
inline constexpr double kDismissDistance = 90;
inline constexpr double kDismissVelocity = 700;

struct Category {
    QString name;
    QString emoji;
    QStringList dishes;
};
// The six meal categories in order.
const QList<Category>& table();
// The seven chips' names: the table's, then "我的食谱".
QStringList categories();
QString emojiOf(const QString& category);
// "🍚 我的食谱 3" (the count only from 1).
QString chipLabel(const QString& category, int recipeCount);
QString idleText(const QString& category, int recipeCount);
QString hint(const QString& category);
// The recipe's emoji ("🍳" for none), a blank, its name.
QString recipeText(const Recipe& r);
// The wait before frame i of the roll: round(i² / 18) + 46 ms.
int rollWaitMs(int frame);
// The result text's size: 26 below 13 UTF-16 units, else 22.
double resultFontSize(const QString& text);
// Released after a drag of dy with a downward speed of vy px/s.
bool dismisses(double dy, double vy);

// One sheet's draws: remembers the last dish and the last recipe.
class Drawer {
public:
    explicit Drawer(GameRandom rng) : m_rng(std::move(rng)) {}
    // A dish of the category that is not the last one drawn.
    QString drawDish(const QString& category);
    // A recipe, not the last one when there are two or more (eight tries,
    // then the first of the list); none for an empty list.
    std::optional<Recipe> drawRecipe(const QList<Recipe>& recipes);
    // A roll frame's text: any dish of the category or any recipe's text.
    QString frameText(const QString& category, const QList<Recipe>& recipes);
    const std::optional<QString>& lastDish() const { return m_lastDish; }
    const std::optional<QString>& lastId() const { return m_lastId; }

private:
    GameRandom m_rng;
    std::optional<QString> m_lastDish;
    std::optional<QString> m_lastId;
};

}  // namespace FoodDraw
