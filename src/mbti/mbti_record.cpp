/*
 * Converts records and results to ordered JSON and back. Writing goes from MbtiRecord::toJson into
 * resultToJson; reading goes from fromJson into resultFromJson, which hands scores, quality and
 * audit to their own helpers. A reader answers none at the first field that breaks the form, and
 * that none passes up, so a caller gets a whole record or nothing. Ids, times, mode and audit
 * texts are read leniently and fall back instead. A key renamed on one side must be renamed on the
 * other.
 */
#include "mbti/mbti_record.h"

#include <QJsonArray>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A number taken whole (toward zero), else 0.
qint64 wholeOr0(const QJsonValue& v) { return v.isDouble() ? qint64(std::trunc(v.toDouble())) : 0; }

// JSON has one number type, so wholeness is tested on the value: 62.0 passes, 62.5 fails.
bool isInteger(const QJsonValue& v) { return v.isDouble() && std::trunc(v.toDouble()) == v.toDouble(); }

// All six fields are required with the right type, and the band must be a name dimBandFromName
// knows. One bad score makes resultFromJson reject the whole result.
std::optional<DimScore> dimFromJson(const QJsonObject& o) {
    const QJsonValue dim = o.value(u"dim"), value = o.value(u"value"), letter = o.value(u"letter"),
                     left = o.value(u"pctLeft"), right = o.value(u"pctRight"), band = o.value(u"band");
    if (!dim.isString() || !value.isDouble() || !letter.isString() || !isInteger(left) || !isInteger(right) ||
        !band.isString())
        return std::nullopt;
    const std::optional<DimBand> b = dimBandFromName(band.toString());
    if (!b) return std::nullopt;
    return DimScore{dim.toString(), value.toDouble(), letter.toString(), int(left.toDouble()), int(right.toDouble()), *b};
}

// Absent or null gives the fallback; another type fails.
std::optional<double> numberOr(const QJsonObject& o, const char16_t* key, double fallback) {
    const QJsonValue v = o.value(QStringView(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

QString recordText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    // Seventeen significant digits keep a numeric id in plain decimals: 1700000000000 stays so,
    // where the default six would give 1.7e+12.
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
    return QString();
}

// An empty object is valid and reads as a longest run of 1, an antonym score of 100 and the status
// 可靠. A numeric field of the wrong type fails the audit, while the status, the warning flag and
// the warnings are converted or defaulted.
std::optional<MbtiAudit> auditFromJson(const QJsonObject& o) {
    const auto longstring = numberOr(o, u"longstring", 1), ars = numberOr(o, u"ars", 0),
               ers = numberOr(o, u"ersPct", 0), antonym = numberOr(o, u"antonymScore", 100),
               median = numberOr(o, u"medianSec", 0);
    if (!longstring || !ars || !ers || !antonym || !median) return std::nullopt;
    MbtiAudit a;
    // Whole-number fields drop their fraction toward zero, so 12.9 is read as 12 and not refused.
    a.longstring = int(std::trunc(*longstring));
    a.ars = *ars;
    a.ersPct = int(std::trunc(*ers));
    a.antonymScore = int(std::trunc(*antonym));
    a.medianSec = *median;
    const QJsonValue status = o.value(u"validityStatus");
    a.validityStatus = status.isUndefined() || status.isNull() ? u"可靠"_s : recordText(status);
    a.validityWarn = o.value(u"validityWarn").isBool() && o.value(u"validityWarn").toBool();
    for (const QJsonValue& w : o.value(u"warnings").toArray()) a.warnings << recordText(w);
    return a;
}

std::optional<AnswerQuality> qualityFromJson(const QJsonObject& o) {
    AnswerQuality q;
    // Each pair ties a key to the member of q it fills. An absent or null flag leaves the default
    // false, and a value that is not a bool fails.
    for (const auto& [key, field] : {std::pair{u"fastFinish", &q.fastFinish}, std::pair{u"straightLine", &q.straightLine}}) {
        const QJsonValue v = o.value(QStringView(key));
        if (v.isUndefined() || v.isNull()) continue;
        if (!v.isBool()) return std::nullopt;
        *field = v.toBool();
    }
    const QJsonValue pairs = o.value(u"inconsistentPairs");
    if (!pairs.isUndefined() && !pairs.isNull()) {
        if (!isInteger(pairs)) return std::nullopt;
        q.inconsistentPairs = int(pairs.toDouble());
    }
    return q;
}

}  // namespace

namespace MbtiJson {

OrderedJson resultToJson(const MbtiResult& r) {
    OrderedJson scores = OrderedJson::object();
    for (const DimScore& s : r.scores)
        scores.insert(s.dim, OrderedJson::object({{u"dim"_s, s.dim},
                                                  {u"value"_s, s.value},
                                                  {u"letter"_s, s.letter},
                                                  {u"pctLeft"_s, s.pctLeft},
                                                  {u"pctRight"_s, s.pctRight},
                                                  {u"band"_s, dimBandName(s.band)}}));
    OrderedJson o = OrderedJson::object({{u"mode"_s, mbtiModeName(r.mode)},
                                         {u"scores"_s, scores},
                                         {u"typeRaw"_s, r.typeRaw},
                                         {u"atSuffix"_s, r.atSuffix},
                                         {u"quality"_s, OrderedJson::object({
                                                            {u"fastFinish"_s, r.quality.fastFinish},
                                                            {u"straightLine"_s, r.quality.straightLine},
                                                            {u"inconsistentPairs"_s, r.quality.inconsistentPairs},
                                                        })}});
    // Without an audit the key is left out, and resultFromJson reads its absence as none, so such
    // results keep their form.
    if (r.audit) {
        const MbtiAudit& a = *r.audit;
        o.insert(u"audit"_s, OrderedJson::object({{u"longstring"_s, a.longstring},
                                                  {u"ars"_s, a.ars},
                                                  {u"ersPct"_s, a.ersPct},
                                                  {u"antonymScore"_s, a.antonymScore},
                                                  {u"medianSec"_s, a.medianSec},
                                                  {u"validityStatus"_s, a.validityStatus},
                                                  {u"validityWarn"_s, a.validityWarn},
                                                  {u"warnings"_s, OrderedJson(a.warnings)}}));
    }
    return o;
}

std::optional<MbtiResult> resultFromJson(const QJsonObject& json) {
    MbtiResult r;
    const QJsonValue scores = json.value(u"scores");
    if (!scores.isObject()) return std::nullopt;
    // QJsonObject sorts its keys; the scores keep the quiz's dimension order.
    const QJsonObject map = scores.toObject();
    QStringList keys = map.keys();
    QStringList order;
    // removeOne moves the known names out in this order, and whatever is left follows sorted. The
    // sorted keys AT, EI, JP, SN, TF become EI, SN, TF, JP, AT.
    for (const QString& d : {u"EI"_s, u"SN"_s, u"TF"_s, u"JP"_s, u"AT"_s})
        if (keys.removeOne(d)) order << d;
    order << keys;
    for (const QString& key : order) {
        if (!map.value(key).isObject()) return std::nullopt;
        const std::optional<DimScore> s = dimFromJson(map.value(key).toObject());
        if (!s) return std::nullopt;
        r.scores << *s;
    }
    // A name mbtiModeFromName does not know counts as standard, although a default MbtiResult
    // starts as full.
    r.mode = mbtiModeFromName(json.value(u"mode").toString()).value_or(MbtiMode::standard);
    if (!json.value(u"typeRaw").isString()) return std::nullopt;
    r.typeRaw = json.value(u"typeRaw").toString();
    const QJsonValue suffix = json.value(u"atSuffix");
    if (!suffix.isString() && !suffix.isNull() && !suffix.isUndefined()) return std::nullopt;
    r.atSuffix = suffix.toString();
    if (!json.value(u"quality").isObject()) return std::nullopt;
    const std::optional<AnswerQuality> q = qualityFromJson(json.value(u"quality").toObject());
    if (!q) return std::nullopt;
    r.quality = *q;
    // An audit that is not an object counts as absent, but an object with a malformed number fails
    // the result.
    if (json.value(u"audit").isObject()) {
        r.audit = auditFromJson(json.value(u"audit").toObject());
        if (!r.audit) return std::nullopt;
    }
    return r;
}

}  // namespace MbtiJson

MbtiRecord MbtiRecord::copyWith(const Changes& c) const {
    MbtiRecord r = *this;
    // The outer optional says whether to change the insight and the inner one is the new value:
    // outer unset keeps the old text, outer set around an empty inner clears it.
    if (c.aiInsight) r.aiInsight = *c.aiInsight;
    if (c.updatedAtMs) r.updatedAtMs = *c.updatedAtMs;
    return r;
}

// updatedAt is written from stamp(), not from the raw field. A never changed record taken at 1000
// stores 1000 for both times and reads back with updatedAtMs 1000, so stamp() gives the same
// answer.
OrderedJson MbtiRecord::toJson() const {
    auto textOrNull = [](const std::optional<QString>& s) { return s ? OrderedJson(*s) : OrderedJson(nullptr); };
    return OrderedJson::object({{u"id"_s, id},
                                {u"takenAt"_s, static_cast<long long>(takenAt)},
                                {u"updatedAt"_s, static_cast<long long>(stamp())},
                                {u"result"_s, MbtiJson::resultToJson(result)},
                                {u"typeConfirmed"_s, textOrNull(typeConfirmed)},
                                {u"aiInsight"_s, textOrNull(aiInsight)}});
}

std::optional<MbtiRecord> MbtiRecord::fromJson(const QJsonObject& json) {
    MbtiRecord r;
    r.id = recordText(json.value(u"id"));
    r.takenAt = wholeOr0(json.value(u"takenAt"));
    // A missing time becomes 0, and stamp() then answers with takenAt.
    r.updatedAtMs = wholeOr0(json.value(u"updatedAt"));
    if (!json.value(u"result").isObject()) return std::nullopt;
    const std::optional<MbtiResult> result = MbtiJson::resultFromJson(json.value(u"result").toObject());
    if (!result) return std::nullopt;
    r.result = *result;
    // Both optional texts follow one rule: text is kept, even when empty; null or absent leaves
    // the member unset; another type fails the record.
    for (const auto& [key, field] : {std::pair{u"typeConfirmed", &r.typeConfirmed}, std::pair{u"aiInsight", &r.aiInsight}}) {
        const QJsonValue v = json.value(QStringView(key));
        if (v.isString()) *field = v.toString();
        else if (!v.isNull() && !v.isUndefined()) return std::nullopt;
    }
    return r;
}
