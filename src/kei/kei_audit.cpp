/*
 * Turns a validity audit into an ordered JSON object and back under the same eight keys. Reading
 * fills a missing or null field with its default, so a partial object still yields an audit, while
 * a wrong kind in a numeric field or in the warnings stops the whole read.
 */
#include "kei/kei_audit.h"

#include <QJsonArray>

#include "kei/kei_json.h"

OrderedJson KeiAudit::toJson() const {
    return OrderedJson::object({
        {QStringLiteral("longstring"), longstring},
        {QStringLiteral("ars"), ars},
        {QStringLiteral("ersPct"), ersPct},
        {QStringLiteral("antonymScore"), antonymScore},
        {QStringLiteral("medianSec"), medianSec},
        {QStringLiteral("validityStatus"), validityStatus},
        {QStringLiteral("validityWarn"), validityWarn},
        {QStringLiteral("warnings"), OrderedJson(warnings)},
    });
}

namespace {

// A missing key and an explicit null both give the fallback; a string such as "3" throws, with the
// key named in the message.
double _number(const QJsonObject& map, const char* key, double fallback) {
    const QJsonValue v = map.value(QString::fromLatin1(key));
    if (KeiJson::absent(v)) return fallback;
    return KeiJson::requireNumber(v, QStringLiteral("效度审计"), QString::fromLatin1(key));
}

}  // namespace

KeiAudit KeiAudit::fromJson(const QJsonObject& map) {
    KeiAudit a;
    a.longstring = KeiJson::truncToInt(_number(map, "longstring", 1));
    a.ars = _number(map, "ars", 0);
    a.ersPct = KeiJson::truncToInt(_number(map, "ersPct", 0));
    a.antonymScore = KeiJson::truncToInt(_number(map, "antonymScore", 0));
    a.medianSec = _number(map, "medianSec", 0);
    const QJsonValue status = map.value(QStringLiteral("validityStatus"));
    // Without the absence test, textForm would store the word "null" as the verdict.
    a.validityStatus = KeiJson::absent(status) ? QStringLiteral("可靠") : KeiJson::textForm(status);
    const QJsonValue warn = map.value(QStringLiteral("validityWarn"));
    // Only a JSON true sets the flag; 1 or "true" reads as false without an error.
    a.validityWarn = warn.isBool() && warn.toBool();
    const QJsonValue warnings = map.value(QStringLiteral("warnings"));
    if (!KeiJson::absent(warnings)) {
        if (!warnings.isArray()) throw KeiFormatError(QStringLiteral("效度审计的 \"warnings\" 不是数组"));
        for (const QJsonValue& w : warnings.toArray()) a.warnings.append(KeiJson::textForm(w));
    }
    return a;
}
