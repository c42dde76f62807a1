#pragma once
// The recipe detail view's rules: its pills, ingredient groups, diary tiles,
// the copied text, collecting a square recipe, adding the ingredients to the
// shopping list and where a closing cover flight starts.

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

#include "services/models.h"

namespace RecipeDetail {

// "2025.03.07" of local time; empty below 1 ms.
QString cookDate(qint64 ms);

struct Pill {
    QString text;
    bool tinted = false;  // the yellow tint (calories, time)
    bool operator==(const Pill&) const = default;
};
QList<Pill> pills(const Recipe& r);

struct IngredientGroup {
    QString title;  // "食材" or "调料"
    QList<CookIngredient> items;
};
// In the order of first occurrence; "season" is the seasoning group, every
// other group the main one.
QList<IngredientGroup> ingredientGroups(const Recipe& r);

// The rating within 0..5 as "★" and "☆".
QString stars(int rating);
// The last five entries, the last one first.
QList<CookDiary> diaryShown(const Recipe& r);
// "by " and the owner, the user's name, or nothing.
QString ownerLine(const Recipe& r, const std::optional<QString>& userName);
// The step chip's countdown label: "<name> · 第 n 步" (index from 0).
QString stepTimerLabel(const Recipe& r, int index);
QString stepTimerChip(const CookStep& s);

// The plain text "复制文本" puts on the clipboard.
QString copyText(const Recipe& r);

// Which recipe a detail shows: a square recipe marked mine opens the own copy.
Recipe openTarget(const Recipe& r, bool fromSquare, const QList<Recipe>& own);
// The copy of a square recipe that collecting saves.
Recipe collectCopy(const Recipe& shown);
// The saved copy as the own list keeps it.
Recipe adoptCollected(Recipe saved, const Recipe& shown, const std::optional<QString>& userName);
QString collectedToast(const Recipe& shown);

// The shopping lines a recipe adds: "name amount" (or the name), skipping
// empty names and lines already on the list (done ones too), exact text.
QList<ShoppingItem> newShoppingLines(const QList<ShoppingItem>& shopping, const Recipe& r);
QString shoppingAddedToast(int count);

// Where the cover flies back from: the detail cover, or for a cover scrolled
// out of the window a 14-high strip at the nearer edge; none when unmeasured
// or narrower than 8.
std::optional<QRectF> closeStart(const std::optional<QRectF>& cover, const QRectF& window);

}  // namespace RecipeDetail
