#pragma once
// The one lenient reader of integers in stored and remote JSON documents.
// Callers differ only in the rules they pass: what a fraction does, whether
// decimal text counts, and whether a number out of range saturates or is refused.

#include <QJsonValue>
#include <limits>
#include <optional>

struct JsonNumberRules {
    enum class Fraction { truncate, round, refuse };
    Fraction fraction = Fraction::truncate;
    // "42" (blanks around allowed) counts as 42.
    bool acceptText = false;
    // Out of [min, max]: the nearest bound when true, nullopt when false.
    bool saturate = true;
    qint64 min = std::numeric_limits<qint64>::min();
    qint64 max = std::numeric_limits<qint64>::max();
};

// nullopt for anything that is not a number (or number text when allowed),
// for non-finite values and for values the rules refuse.
std::optional<qint64> readJsonInteger(const QJsonValue& v, const JsonNumberRules& rules = {});

// An int-range reader: the same rules with the bounds of int.
std::optional<int> readJsonInt(const QJsonValue& v, JsonNumberRules rules = {});
