#pragma once
// One stored relationship-test result.

#include <QJsonObject>
#include <QString>
#include <optional>

#include "kei/kei_result.h"
#include "toolkit/ordered_json.h"

struct KeiRecord {
    QString id;  // creation time in epoch ms, decimal
    qint64 takenAt = 0;
    qint64 updatedAtMs = 0;  // 0: never changed
    KeiResult result;
    std::optional<QString> aiInsight;

    // updatedAtMs when set, else takenAt.
    qint64 stamp() const { return updatedAtMs >= 1 ? updatedAtMs : takenAt; }

    struct Changes {
        std::optional<std::optional<QString>> aiInsight{};
        std::optional<qint64> updatedAtMs{};
    };
    KeiRecord copyWith(const Changes& c) const;

    // "aiInsight" only when there is one.
    OrderedJson toJson() const;
    // None when the object breaks the stored form.
    static std::optional<KeiRecord> fromJson(const QJsonObject& json);
    bool operator==(const KeiRecord&) const = default;
};
