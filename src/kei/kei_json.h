#pragma once
// Reading rules shared by the relationship test's asset and result forms.

#include <QJsonValue>
#include <QString>
#include <stdexcept>

// A stored or shipped document that does not have the expected shape.
class KeiFormatError : public std::runtime_error {
public:
    explicit KeiFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

namespace KeiJson {

// The text form of any value: a string as it is, a number as its decimal
// text (integers plainly, reals in their shortest form), booleans as
// "true"/"false", a missing key or null as "null".
QString textForm(const QJsonValue& v);

// A missing key or null.
inline bool absent(const QJsonValue& v) { return v.isNull() || v.isUndefined(); }

// A number truncated toward zero; values past the int range saturate.
int truncToInt(double d);

// The number under `key`, or a KeiFormatError naming `where` and `key`.
double requireNumber(const QJsonValue& v, const QString& where, const QString& key);

}  // namespace KeiJson
