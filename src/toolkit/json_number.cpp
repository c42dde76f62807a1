/*
 * Turns a JSON value into an integer under the caller's rules. Numbers Qt holds as integers go
 * straight to the bounds check; the others are first made whole and compared with the range of
 * qint64, because casting a double outside it is undefined. readJsonInt narrows the bounds and
 * takes the same path.
 */
#include "toolkit/json_number.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cmath>

namespace {

std::optional<qint64> bounded(qint64 n, const JsonNumberRules& r) {
    if (n < r.min) return r.saturate ? std::optional<qint64>(r.min) : std::nullopt;
    if (n > r.max) return r.saturate ? std::optional<qint64>(r.max) : std::nullopt;
    return n;
}

std::optional<qint64> fromReal(double d, const JsonNumberRules& r) {
    // NaN and the infinities have no nearest bound, so they are refused even when the rules
    // saturate.
    if (!std::isfinite(d)) return std::nullopt;
    double whole = d;
    // -2.5 becomes -2 with truncate, -3 with round (halves go away from zero) and nullopt with
    // refuse.
    switch (r.fraction) {
        case JsonNumberRules::Fraction::truncate: whole = std::trunc(d); break;
        case JsonNumberRules::Fraction::round: whole = std::round(d); break;
        case JsonNumberRules::Fraction::refuse:
            if (std::trunc(d) != d) return std::nullopt;
            break;
    }
    // 2^63 is the first double no qint64 holds.
    if (whole >= 9223372036854775808.0) return r.saturate ? std::optional<qint64>(r.max) : std::nullopt;
    // -2^63 is itself a qint64, so the comparison is strict here.
    if (whole < -9223372036854775808.0) return r.saturate ? std::optional<qint64>(r.min) : std::nullopt;
    return bounded(qint64(whole), r);
}

}  // namespace

std::optional<qint64> readJsonInteger(const QJsonValue& v, const JsonNumberRules& rules) {
    if (v.isDouble()) {
        // Qt keeps integers the parser read without a fraction exactly.
        if (v.toVariant().typeId() != QMetaType::Double) return bounded(v.toInteger(), rules);
        return fromReal(v.toDouble(), rules);
    }
    if (rules.acceptText && v.isString()) {
        bool ok = false;
        const QString text = v.toString().trimmed();
        const qint64 n = text.toLongLong(&ok, 10);
        if (ok) return bounded(n, rules);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> readJsonInt(const QJsonValue& v, JsonNumberRules rules) {
    // With the default rules 3000000000 saturates to 2147483647.
    rules.min = std::max<qint64>(rules.min, std::numeric_limits<int>::min());
    rules.max = std::min<qint64>(rules.max, std::numeric_limits<int>::max());
    const auto n = readJsonInteger(v, rules);
    if (!n) return std::nullopt;
    return int(*n);
}
