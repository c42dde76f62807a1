#pragma once
// The recipe diary's lists and recipes meeting another device's save. The
// back end refuses a save made from an older copy and sends its own; the
// device then merges record by record (the one merge of synced documents,
// state/record_merge.h) against the copy both last agreed on, and sends again.

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <optional>

#include "services/models.h"

namespace CookMerge {

// Three-way, by the records' "id" members (each its own): what one side
// changed, added or removed is taken; a record both changed keeps the later
// change (`localAt` against `remoteAt`), an edit beats a removal.
QJsonArray lists(const QJsonArray& base, const QJsonArray& local, const QJsonArray& remote, qint64 localAt, qint64 remoteAt);

// The recipe saved from `base` as `local`, merged with the account's `remote`:
// diary entries each their own record (one without an id known by what it
// holds), every other field one record.
Recipe recipe(const Recipe& base, const Recipe& local, const Recipe& remote, qint64 localAt);

// Saves a recipe over the account's revision given (none: taken as it is);
// a refusal because another save came since is an ApiException 409 whose
// body holds the account's recipe under "recipe".
using RecipeSender = std::function<QCoro::Task<Recipe>(Recipe, std::optional<qint64>)>;
// POST "/api/cook/recipe" {"recipe", "baseAt" when given}; the reply's recipe.
RecipeSender recipeBackEnd();
// Saves `edited`, made from `base` (the account's copy it was read from):
// when another device saved the recipe since, the two are merged and the
// merged recipe goes again. Completes with the stored recipe.
QCoro::Task<Recipe> saveRecipe(Recipe base, Recipe edited, RecipeSender send);

// A revision from a reply ("at", "updatedAt"); none for anything but a number.
std::optional<qint64> revisionOf(const QJsonValue& v);

}  // namespace CookMerge
