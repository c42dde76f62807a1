#pragma once
// The check-in's outbox: small operations per account ("create", "action",
// "reflection"), kept in the preferences and sent one by one, in a fixed
// order, to the back end. A pass stops at the first failure; nothing queued
// is lost, also not an op queued while a pass waits for the network.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "checkin/checkin_models.h"
#include "toolkit/ordered_json.h"

struct CheckinSyncOp {
    QString kind;  // create / action / reflection
    QString date;
    OrderedJson payload = OrderedJson::object();  // the body when queued (kept on disk only)
    qint64 ts = 0;
    bool conflict = false;

    OrderedJson toJson() const;
    static std::optional<CheckinSyncOp> fromJson(const QJsonValue& value);
    bool sameSlot(const CheckinSyncOp& o) const { return kind == o.kind && date == o.date; }
    bool operator==(const CheckinSyncOp&) const = default;
};

struct CheckinSyncRun {
    int remaining = 0;
    bool conflict = false;
    std::optional<QString> message;
    bool operator==(const CheckinSyncRun&) const = default;
};

struct CheckinFlushHooks {
    // The current local entry of a day, or none.
    std::function<std::optional<CheckinDayEntry>(const QString& date)> entryOf;
    // The back end's day of a conflict (409).
    std::function<void(const CheckinDayEntry& remote)> onConflict;
    // Each day the back end returned after a success.
    std::function<void(const CheckinDayEntry& remote)> onRemote;
};

class CheckinSync {
public:
    static const QString kOffline;      // "已存本机，联网后再同步"
    static const QString kExpired;      // 401
    static const QString kTooOften;     // 429
    static const QString kRebuilding;   // 404
    static const QString kConflict;     // 409

    static QString key(const QString& account);
    // A stored text that cannot be read whole is kept under key + "_backup"
    // (later ones "_backup_<ms>"), each distinct text once, the newest three.
    static void keepAside(const QString& key, const QString& text);
    // The ops in stored order; empty on any failure (what cannot be read is kept aside).
    static QList<CheckinSyncOp> load(const QString& account);
    // An empty list removes the key.
    static QCoro::Task<> save(QString account, QList<CheckinSyncOp> ops);
    // Drops the account's outbox for good: the key goes, and a pass still in
    // flight for it writes nothing back.
    static QCoro::Task<> forget(QString account);
    // Creates before actions before reflections, each oldest first.
    static void sort(QList<CheckinSyncOp>& ops);
    // Replaces the op of the same kind and date, or appends; saves sorted.
    static QCoro::Task<> enqueue(QString account, QString date, QString kind, OrderedJson payload);
    // One pass over the outbox of the account. It stops before the next op
    // when the sign-in token changes (another account's token never carries
    // this account's days) or the outbox is forgotten.
    static QCoro::Task<CheckinSyncRun> flush(QString account, CheckinFlushHooks hooks);
    // The last 84 days from the back end; empty without a token or on failure.
    static QCoro::Task<QJsonObject> bootstrap();
    // The back end's copy of the day in a reply ("day", else "today").
    static std::optional<CheckinDayEntry> dayOf(const QJsonObject& reply);
};
