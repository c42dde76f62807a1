/*
 * Converts one stored result between memory and JSON, and copies it with selected fields replaced.
 * Reading is strict about the result and the insight, but lenient about the id and the times,
 * which fall back to empty and 0.
 */
#include "kei/kei_record.h"

#include <cmath>

#include "kei/kei_json.h"

using namespace Qt::StringLiterals;

KeiRecord KeiRecord::copyWith(const Changes& c) const {
    KeiRecord r = *this;
    // The outer optional says whether to change the field, the inner one is the new value, so an
    // outer one holding nullopt clears the insight.
    if (c.aiInsight) r.aiInsight = *c.aiInsight;
    if (c.updatedAtMs) r.updatedAtMs = *c.updatedAtMs;
    return r;
}

OrderedJson KeiRecord::toJson() const {
    OrderedJson o = OrderedJson::object({{u"id"_s, id},
                                         {u"takenAt"_s, static_cast<long long>(takenAt)},
                                         {u"updatedAt"_s, static_cast<long long>(stamp())},
                                         {u"result"_s, result.toJson()}});
    if (aiInsight) o.insert(u"aiInsight"_s, *aiInsight);
    return o;
}

std::optional<KeiRecord> KeiRecord::fromJson(const QJsonObject& json) {
    // Cuts fractions, so 12.9 becomes 12.
    auto whole = [](const QJsonValue& v) { return v.isDouble() ? qint64(std::trunc(v.toDouble())) : qint64(0); };
    KeiRecord r;
    const QJsonValue id = json.value(u"id");
    r.id = id.isUndefined() || id.isNull() ? QString() : KeiJson::textForm(id);
    r.takenAt = whole(json.value(u"takenAt"));
    r.updatedAtMs = whole(json.value(u"updatedAt"));
    if (!json.value(u"result").isObject()) return std::nullopt;
    try {
        r.result = KeiResult::fromJson(json.value(u"result").toObject());
    } catch (const KeiFormatError&) {
        return std::nullopt;
    }
    const QJsonValue insight = json.value(u"aiInsight");
    if (insight.isString()) r.aiInsight = insight.toString();
    else if (!insight.isNull() && !insight.isUndefined()) return std::nullopt;
    return r;
}
