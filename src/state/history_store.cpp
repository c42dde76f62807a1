/*
 * Reshapes the account's reply into the document form that the synced document reads, dated by its
 * newest record. An empty list still counts as an answer, with the stamp 0.
 */
#include "state/history_store.h"

namespace HistoryDetail {

qint64 stampOf(const QJsonObject& record) {
    const QJsonValue updated = record.value(QStringLiteral("updatedAt"));
    const qint64 u = updated.isDouble() ? qint64(updated.toDouble()) : 0;
    // A missing, non-numeric or zero updatedAt falls back to takenAt: {"updatedAt": 0, "takenAt":
    // 50} gives 50.
    if (u >= 1) return u;
    const QJsonValue taken = record.value(QStringLiteral("takenAt"));
    return taken.isDouble() ? qint64(taken.toDouble()) : 0;
}

QCoro::Task<QJsonValue> fetch(std::function<QCoro::Task<QJsonObject>()> get) {
    QCoro::Task<QJsonObject> pending = get();
    const QJsonObject reply = co_await std::move(pending);
    const QJsonValue history = reply.value(QStringLiteral("history"));
    if (!history.isArray()) co_return QJsonObject{};
    qint64 at = 0;
    for (const QJsonValue& v : history.toArray())
        if (v.isObject()) at = std::max(at, stampOf(v.toObject()));
    co_return QJsonObject{{QStringLiteral("history"), QJsonObject{{QStringLiteral("history"), history}}},
                          {QStringLiteral("at"), double(at)}};
}

}  // namespace HistoryDetail
