/*
 * Turns a test result and its nested scores into ordered JSON and back. Each toJson writes its
 * keys in a fixed order, and the one of KeiResult calls those of its lists and its audit. Reading
 * builds a new object field by field through the helpers at the top, which separate what must be
 * present from what may be missing and then keeps its default. A KeiFormatError raised in a nested
 * score passes up through KeiResult::fromJson, so no half-read result gets out;
 * KeiRecord::fromJson turns it into nullopt.
 */
#include "kei/kei_result.h"

#include <QJsonArray>

#include "kei/kei_json.h"

using KeiJson::textForm;

namespace {

// The order in which scoring fills KeiCompat::sub. The labels are also the JSON keys, so they must
// stay equal to those in KeiScoring::_dynamics, or a list read back would differ in order from the
// one written.
const QStringList& _factorOrder() {
    static const QStringList order = {QStringLiteral("依恋安全"), QStringLiteral("边界契合"),
                                      QStringLiteral("主导协同"), QStringLiteral("表达频道")};
    return order;
}

// Hands over whatever the key holds, without the check for absence that _textOrEmpty makes first.
QString _text(const QJsonObject& map, const char* key) { return textForm(map.value(QString::fromLatin1(key))); }

QString _textOrEmpty(const QJsonObject& map, const char* key) {
    const QJsonValue v = map.value(QString::fromLatin1(key));
    return KeiJson::absent(v) ? QString() : textForm(v);
}

// `where` holds Chinese text and so is decoded as UTF-8; the keys are ASCII, for which Latin-1 is
// enough.
double _required(const QJsonObject& map, const char* where, const char* key) {
    return KeiJson::requireNumber(map.value(QString::fromLatin1(key)), QString::fromUtf8(where),
                                  QString::fromLatin1(key));
}

// Absence gives nullopt and the callers then leave the default in place. A value that is present
// still goes through requireNumber, so it is not quietly taken for a missing one.
std::optional<double> _optionalNumber(const QJsonObject& map, const char* key) {
    const QJsonValue v = map.value(QString::fromLatin1(key));
    if (KeiJson::absent(v)) return std::nullopt;
    return KeiJson::requireNumber(v, QStringLiteral("测评结果"), QString::fromLatin1(key));
}

// A missing key yields an undefined value, which is no array, so absence and a wrong type both end
// in the same error. An empty array passes.
QJsonArray _requiredArray(const QJsonObject& map, const char* key) {
    const QJsonValue v = map.value(QString::fromLatin1(key));
    if (!v.isArray()) throw KeiFormatError(QStringLiteral("测评结果缺少数组 \"%1\"").arg(QString::fromLatin1(key)));
    return v.toArray();
}

// More lenient than the reading of dims and ranked: an absent list is an empty one, and entries
// that are not objects are dropped. A present value that is no array still throws.
QList<KeiCompat> _compats(const QJsonObject& map, const char* key) {
    QList<KeiCompat> out;
    const QJsonValue v = map.value(QString::fromLatin1(key));
    if (KeiJson::absent(v)) return out;
    if (!v.isArray()) throw KeiFormatError(QStringLiteral("测评结果的 \"%1\" 不是数组").arg(QString::fromLatin1(key)));
    for (const QJsonValue& e : v.toArray())
        if (e.isObject()) out.append(KeiCompat::fromJson(e.toObject()));
    return out;
}

// Keeps the list's order, which for `ranked` and the compatibility lists carries the ranking.
OrderedJson _array(const auto& list) {
    OrderedJson arr = OrderedJson::array();
    for (const auto& e : list) arr.append(e.toJson());
    return arr;
}

}  // namespace

OrderedJson KeiDimensionScore::toJson() const {
    return OrderedJson::object({{QStringLiteral("id"), id},
                                {QStringLiteral("code"), code},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("low"), low},
                                {QStringLiteral("high"), high},
                                {QStringLiteral("mean"), mean},
                                {QStringLiteral("se"), se},
                                {QStringLiteral("ciLow"), ciLow},
                                {QStringLiteral("ciHigh"), ciHigh}});
}

KeiDimensionScore KeiDimensionScore::fromJson(const QJsonObject& map) {
    KeiDimensionScore d;
    d.id = _text(map, "id");
    d.code = _text(map, "code");
    d.name = _text(map, "name");
    d.low = _text(map, "low");
    d.high = _text(map, "high");
    d.mean = _required(map, "维度分", "mean");
    d.se = _required(map, "维度分", "se");
    // The interval is read as stored and not worked out again from mean and se.
    d.ciLow = _required(map, "维度分", "ciLow");
    d.ciHigh = _required(map, "维度分", "ciHigh");
    return d;
}

OrderedJson KeiTypeScore::toJson() const {
    return OrderedJson::object({{QStringLiteral("id"), id},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("prob"), prob},
                                {QStringLiteral("pct"), pct},
                                {QStringLiteral("dist"), dist}});
}

KeiTypeScore KeiTypeScore::fromJson(const QJsonObject& map) {
    KeiTypeScore t;
    t.id = _text(map, "id");
    t.name = _text(map, "name");
    t.prob = _required(map, "原型占比", "prob");
    t.pct = _required(map, "原型占比", "pct");
    t.dist = _required(map, "原型占比", "dist");
    return t;
}

// Returns the first match; nullopt tells a missing label from a score of 0.
std::optional<int> KeiCompat::subScore(const QString& label) const {
    for (const auto& [k, v] : sub)
        if (k == label) return v;
    return std::nullopt;
}

OrderedJson KeiCompat::toJson() const {
    OrderedJson subObj = OrderedJson::object();
    // Labels become object keys here, so they have to be unique within one list.
    for (const auto& [k, v] : sub) subObj.set(k, v);
    return OrderedJson::object({{QStringLiteral("id"), id},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("total"), total},
                                {QStringLiteral("sub"), subObj},
                                {QStringLiteral("note"), note}});
}

KeiCompat KeiCompat::fromJson(const QJsonObject& map) {
    KeiCompat c;
    c.id = _text(map, "id");
    c.name = _text(map, "name");
    // An absent total stays at 0 and does not fail the entry, unlike the numbers of a dimension
    // score.
    if (const auto total = _optionalNumber(map, "total")) c.total = KeiJson::truncToInt(*total);
    const QJsonValue subV = map.value(QStringLiteral("sub"));
    if (!KeiJson::absent(subV)) {
        if (!subV.isObject()) throw KeiFormatError(QStringLiteral("契合度的 \"sub\" 不是对象"));
        const QJsonObject subObj = subV.toObject();
        // Qt sorts object keys; put the four factors back in their own order.
        QStringList keys = subObj.keys();
        // removeAll both tests for a label and takes it out of `keys`, so only unknown labels are
        // left after the loop. An object with 主导协同, 依恋安全 and X gives 依恋安全, 主导协同, X.
        QStringList ordered;
        for (const QString& f : _factorOrder())
            if (keys.removeAll(f) > 0) ordered.append(f);
        // Unknown labels are kept, behind the known ones.
        ordered += keys;
        for (const QString& k : ordered)
            c.sub.append({k, KeiJson::truncToInt(KeiJson::requireNumber(subObj.value(k), QStringLiteral("契合度"), k))});
    }
    c.note = _textOrEmpty(map, "note");
    return c;
}

OrderedJson KeiResult::toJson() const {
    OrderedJson vecArr = OrderedJson::array();
    for (double x : vec) vecArr.append(x);
    // The drift fields and the audit are written even when unset, as a default OrderedJson, so the
    // set of keys does not vary between results.
    return OrderedJson::object({
        {QStringLiteral("typeId"), typeId},
        {QStringLiteral("typeName"), typeName},
        {QStringLiteral("vec"), vecArr},
        {QStringLiteral("dims"), _array(dims)},
        {QStringLiteral("ranked"), _array(ranked)},
        {QStringLiteral("stabilityPct"), stabilityPct},
        {QStringLiteral("driftName"), driftName ? OrderedJson(*driftName) : OrderedJson()},
        {QStringLiteral("driftPct"), driftPct ? OrderedJson(*driftPct) : OrderedJson()},
        {QStringLiteral("profileMode"), profileMode},
        {QStringLiteral("attachment"), attachment},
        {QStringLiteral("sharpness"), sharpness},
        {QStringLiteral("norm"), norm},
        {QStringLiteral("synthesis"), synthesis},
        {QStringLiteral("compatBest"), _array(compatBest)},
        {QStringLiteral("compatHard"), _array(compatHard)},
        {QStringLiteral("audit"), audit ? audit->toJson() : OrderedJson()},
    });
}

KeiResult KeiResult::fromJson(const QJsonObject& map) {
    KeiResult r;
    r.typeId = _text(map, "typeId");
    r.typeName = _text(map, "typeName");
    // Only the element types of the three required arrays are checked, not their lengths. Code
    // that indexes into a stored result has to test the size first, as KeiReport::shareChips does.
    for (const QJsonValue& x : _requiredArray(map, "vec")) {
        if (!x.isDouble()) throw KeiFormatError(QStringLiteral("测评结果的 \"vec\" 含有非数字"));
        r.vec.append(x.toDouble());
    }
    for (const QJsonValue& x : _requiredArray(map, "dims")) {
        if (!x.isObject()) throw KeiFormatError(QStringLiteral("测评结果的 \"dims\" 含有非对象"));
        r.dims.append(KeiDimensionScore::fromJson(x.toObject()));
    }
    for (const QJsonValue& x : _requiredArray(map, "ranked")) {
        if (!x.isObject()) throw KeiFormatError(QStringLiteral("测评结果的 \"ranked\" 含有非对象"));
        r.ranked.append(KeiTypeScore::fromJson(x.toObject()));
    }
    if (const auto v = _optionalNumber(map, "stabilityPct")) r.stabilityPct = KeiJson::truncToInt(*v);
    // Name and percentage are read independently, so one may be present without the other.
    const QJsonValue driftName = map.value(QStringLiteral("driftName"));
    if (!KeiJson::absent(driftName)) r.driftName = textForm(driftName);
    if (const auto v = _optionalNumber(map, "driftPct")) r.driftPct = KeiJson::truncToInt(*v);
    r.profileMode = _textOrEmpty(map, "profileMode");
    r.attachment = _textOrEmpty(map, "attachment");
    if (const auto v = _optionalNumber(map, "sharpness")) r.sharpness = KeiJson::truncToInt(*v);
    if (const auto v = _optionalNumber(map, "norm")) r.norm = *v;
    r.synthesis = _textOrEmpty(map, "synthesis");
    r.compatBest = _compats(map, "compatBest");
    r.compatHard = _compats(map, "compatHard");
    const QJsonValue audit = map.value(QStringLiteral("audit"));
    // Any value that is not an object, null included, leaves the audit unset.
    if (audit.isObject()) r.audit = KeiAudit::fromJson(audit.toObject());
    return r;
}
