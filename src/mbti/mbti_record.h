#pragma once
// One stored sixteen-type result and the JSON forms of a result.

#include <QJsonObject>
#include <QString>
#include <optional>

#include "mbti/mbti_result.h"
#include "toolkit/ordered_json.h"

struct MbtiRecord {
    QString id;  // creation time in epoch ms, decimal
    qint64 takenAt = 0;
    qint64 updatedAtMs = 0;  // 0: never changed
    MbtiResult result;
    std::optional<QString> typeConfirmed;
    std::optional<QString> aiInsight;

    // updatedAtMs when set, else takenAt.
    qint64 stamp() const { return updatedAtMs >= 1 ? updatedAtMs : takenAt; }
    // The confirmed type, else the scored one, with the AT suffix.
    QString displayType() const { return typeConfirmed.value_or(result.typeRaw) + result.atSuffix; }

    struct Changes {
        std::optional<std::optional<QString>> aiInsight{};
        std::optional<qint64> updatedAtMs{};
    };
    MbtiRecord copyWith(const Changes& c) const;

    OrderedJson toJson() const;
    // None when the object breaks the stored form.
    static std::optional<MbtiRecord> fromJson(const QJsonObject& json);
    bool operator==(const MbtiRecord&) const = default;
};

namespace MbtiJson {
OrderedJson resultToJson(const MbtiResult& r);
std::optional<MbtiResult> resultFromJson(const QJsonObject& json);
}  // namespace MbtiJson
