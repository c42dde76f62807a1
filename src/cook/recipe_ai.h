#pragma once
// Recipe drafts from the assistant: the request (a strict-JSON prompt over
// the editor's cuisine and dish-type tables) and the defensive reading of the
// answer into a draft the editor can take.

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

const QStringList& cookCuisines();
const QStringList& cookDishTypes();

struct RecipeDraftIngredient {
    QString name;
    QString amount;
    QString group;  // "main" or "season"
    bool operator==(const RecipeDraftIngredient&) const = default;
};

struct RecipeDraftStep {
    QString text;
    int timer = 0;  // seconds, 0..86400
    bool operator==(const RecipeDraftStep&) const = default;
};

struct RecipeDraft {
    QString name;
    QString emoji;
    QString cuisine;
    QString dishType;
    int prepMin = 0;
    int cookMin = 0;
    int servings = 1;
    int calories = 0;
    QStringList tags;
    QString note;
    QList<RecipeDraftIngredient> ingredients;
    QList<RecipeDraftStep> steps;
    bool operator==(const RecipeDraft&) const = default;
};

class RecipeAi {
public:
    static constexpr int kMaxTokens = 1800;
    static constexpr double kTemperature = 0.45;

    // Asks the gateway; an unusable answer fails with "AI 没整理好，换个说法再试一次".
    static QCoro::Task<RecipeDraft> generate(QString text);
    static std::optional<RecipeDraft> parse(const QString& reply);

    static QString systemText();
    static QString prompt(const QString& text);
    // One entry of the table for a free text: the exact entry, else the first
    // entry that the text contains or that contains it.
    static std::optional<QString> match(const QStringList& options, const QString& value);
    // A number rounded half away from zero, else the first integer in the
    // value's text, else 0.
    static qint64 number(const QJsonValue& v);
};
