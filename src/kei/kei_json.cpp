/*
 * Converts loosely typed JSON values into the strings and numbers that the bank and audit readers
 * store. textForm accepts any kind of value and does not reject one, whereas requireNumber throws
 * on whatever is not a number; truncToInt then narrows such numbers to int.
 */
#include "kei/kei_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <cmath>
#include <limits>

#include "utils/number_format.h"

namespace KeiJson {

QString textForm(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        // The parser keeps integers written without a fraction as integers.
        const QVariant var = v.toVariant();
        // Going through double instead would lose digits in integers beyond 2^53.
        if (var.typeId() == QMetaType::LongLong) return QString::number(var.toLongLong());
        return NumberFormat::shortest(v.toDouble());
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

int truncToInt(double d) {
    // NaN fails both comparisons below, so it needs its own test. The bounds come before the cast
    // because converting an out-of-range double to int is undefined; −2.7 becomes −2.
    if (std::isnan(d)) return 0;
    if (d >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(std::trunc(d));
}

double requireNumber(const QJsonValue& v, const QString& where, const QString& key) {
    // Numeric strings are not converted: "3" throws just as a missing key does.
    if (!v.isDouble()) throw KeiFormatError(QStringLiteral("%1 的 \"%2\" 不是数字").arg(where, key));
    return v.toDouble();
}

}  // namespace KeiJson
