#pragma once
// The daily check-in store: the day entries of one bound account (or the
// guest), today's entry from the drawn sign, its small step and the evening
// reflection, streak and volumes, the home card's view; the step completes
// itself from the app's activity (checkin_sources.h); while signed in every
// change goes to the back end through the outbox (checkin_sync.h).

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "checkin/checkin_models.h"
#include "checkin/checkin_sources.h"
#include "checkin/checkin_timers.h"
#include "state/unreadable_source.h"
#include "toolkit/notifier.h"

// The feature switches; each is on unless its preference holds exactly "0".
class CheckinFlags {
public:
    static bool scrollEnabled();
    static bool reflectionEnabled();
    static bool linkedActionEnabled();
};

// What the daily sign shows for today.
struct CheckinSnapshot {
    QString actionText{};
    std::optional<QString> cardId{};
    QString kind{};
    int levelIndex = 0;
    QString signId{};
    QString signTitle{};
    bool transferUsed = false;
};

class CheckinStore : public Notifier, public UnreadableSource {
    Q_OBJECT
public:
    static CheckinStore& instance();

    // ---- binding
    // Binds the account (blank: the guest), loads its days, arms the day
    // boundary, notifies and, for an account, starts the bootstrap. The
    // same account again only re-arms the day boundary.
    QCoro::Task<> ensureInit(std::optional<QString> account = std::nullopt);
    std::optional<QString> account() const { return m_account; }
    QString accountKey() const { return m_accountKey; }
    QString boundAccount() const { return m_accountKey; }
    bool isBound() const { return m_inited; }

    // ---- reading
    // The back end's today while signed in and known, else the local date.
    QString todayKey() const;
    std::optional<CheckinDayEntry> today() const { return entryFor(todayKey()); }
    std::optional<CheckinDayEntry> entryFor(const QString& date) const;
    QList<CheckinDayEntry> entries() const { return m_days.values(); }  // date order
    // Consecutive recorded days back from today (from yesterday when today
    // has none), stepping calendar days; at most 3650.
    int streak() const;
    QList<CheckinVolume> volumes() const { return buildCheckinVolumes(entries()); }
    CheckinVolume currentVolume() const;
    // The volume the last new day filled, once.
    std::optional<int> takeJustCompletedVolume();
    CheckinHomeView homeViewFor(int streak) const;
    QSet<QString> pendingDates() const { return m_pending; }
    bool syncing() const { return m_syncing; }
    bool syncProblem() const { return m_syncProblem; }
    std::optional<QString> syncMessage() const { return m_syncMessage; }
    std::optional<QString> conflictDate() const { return m_conflictDate; }
    int listenSeconds() const { return m_listenSeconds; }

    // ---- changing
    QCoro::Task<std::optional<CheckinDayEntry>> syncTodaySnapshot(CheckinSnapshot snapshot);
    QCoro::Task<> markActionStarted();
    QCoro::Task<> completeAction(std::optional<QString> linkedId = std::nullopt, std::optional<QString> snapshot = std::nullopt);
    // date none: today. None when the day has no entry.
    QCoro::Task<std::optional<CheckinDayEntry>> saveReflection(std::optional<QString> date, std::optional<QString> mood, QString text);
    // A comment the back end has just accepted (the community calls it).
    void commentCreated(const QString& commentId);

    // ---- guest days on a signed-in device
    QCoro::Task<bool> guestMergeAvailable();
    QCoro::Task<int> mergeGuestRecords();
    QCoro::Task<> dismissGuestMerge();

    // ---- sync
    QCoro::Task<> flushNow();
    QCoro::Task<> syncFromServer();

    // Forgets the bound account's local data. Ops still unsent go out first
    // (for at most kLastFlushLimit) while the sign-in is still that account's.
    QCoro::Task<> clearLocalForDeletedAccount();
    static constexpr std::chrono::milliseconds kLastFlushLimit{3000};

    // ---- wiring
    void setSources(CheckinSources sources);
    const CheckinSources& sources() const { return m_sources; }
    void setTimers(std::unique_ptr<CheckinTimers> timers);

    static QString daysKey(const QString& accountKey);
    static QString guestMergeKey(const QString& accountKey);
    static QString listenKey(const QString& accountKey, const QString& date);

    // Stored days texts it could not read whole (kept aside before the next
    // write), offered on the "无法读取的记录" sheet: restoring one adds the
    // days this device does not have.
    QString unreadableTitle() const override { return QStringLiteral("每日打卡"); }
    bool offersUnreadable() const override { return m_inited; }
    QList<SyncedUnreadable> unreadableRecords() const override;
    RestoreOutcome restoreUnreadable(const SyncedUnreadable& record, const QByteArray& text) override;
    QCoro::Task<bool> forgetDamaged(SyncedUnreadable record) override;

    // Tests: a day entry for that date (the daily sign makes them for real).
    void markDay(const QString& dayKey);
    // Tests: back to a fresh process (sources and timers too).
    void resetForTests();

private:
    CheckinStore();
    void _ensureBound();
    void _loadLocal();
    std::optional<QList<CheckinDayEntry>> _readDaysFor(const QString& accountKey, bool keepAside) const;
    QCoro::Task<> _persist();
    QCoro::Task<> _queue(QString date, QString kind, OrderedJson payload);
    void _scheduleSync();
    bool _tokenIsBound() const;
    QCoro::Task<> _lastFlush();
    void _scheduleDayBoundary();
    QCoro::Task<> _onDayBoundary();
    void _mergeRemote(const CheckinDayEntry& remote);
    void _store(const CheckinDayEntry& e) { m_days.insert(e.date, e); }

    std::optional<CheckinDayEntry> _eligible(const QString& actionType) const;
    void _onPlannerChanged();
    void _onFocusChanged();
    void _onLedgerChanged();
    void _onMixerChanged();
    void _onListenTick();
    void _accrue();
    void _startTicker();
    bool _mixerPlaying() const { return m_sources.mixer && m_sources.mixer->playing(); }

    std::optional<QString> m_account;
    QString m_boundToken;  // the sign-in token the account was bound with
    bool m_flushOnBind = false;  // a flush waited for the binding to catch up with the token
    QString m_accountKey = QStringLiteral("guest");
    bool m_inited = false;
    QMap<QString, CheckinDayEntry> m_days;
    QSet<QString> m_pending;
    std::optional<QString> m_serverToday;
    bool m_syncing = false;
    bool m_syncProblem = false;
    std::optional<QString> m_syncMessage;
    std::optional<QString> m_conflictDate;
    std::optional<int> m_justCompletedVolume;
    int m_retries = 0;
    bool m_flushing = false;
    bool m_flushAgain = false;
    bool m_lastPlaying = false;
    std::optional<qint64> m_listenSince;
    int m_listenSeconds = 0;

    CheckinSources m_sources;
    QList<QMetaObject::Connection> m_connections;
    std::unique_ptr<CheckinTimers> m_timers;
};
