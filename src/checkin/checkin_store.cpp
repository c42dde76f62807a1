/*
 * Holds the account's or guest's daily check-ins in memory by date, saves them to Prefs and
 * exchanges them with the back end. ensureInit must bind an account before the days are right, and
 * the changing methods fall back to binding the guest. A change goes into m_days, marks its date
 * in m_pending while queueing an op, is saved, announced and then sent by flushNow after a short
 * delay. Server days come back through _mergeRemote, which keeps newer local work. The source
 * watchers end in completeAction, and the day boundary timer moves the store on to the next date.
 * Coroutines recheck m_accountKey after waiting, because the account can change meanwhile.
 */
#include "checkin/checkin_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QTimer>
#include <QCoro/QCoroFuture>
#include <algorithm>
#include <utility>

#include "checkin/checkin_sync.h"
#include "checkin/daily_actions.h"
#include "services/api.h"
#include "services/notifications.h"
#include "services/prefs.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A flag that was never stored counts as on; just the exact text "0" turns it off.
bool flagOn(const char* key) { return Prefs::getString(QString::fromUtf8(key)).value_or(QString()) != u"0"; }

// Several ops can wait for one date, so the set folds them into one pending day.
QSet<QString> datesOf(const QList<CheckinSyncOp>& ops) {
    QSet<QString> out;
    for (const auto& op : ops) out.insert(op.date);
    return out;
}

}  // namespace

bool CheckinFlags::scrollEnabled() { return flagOn("tovra_checkin_flag_scroll"); }
bool CheckinFlags::reflectionEnabled() { return flagOn("tovra_checkin_flag_reflection"); }
bool CheckinFlags::linkedActionEnabled() { return flagOn("tovra_checkin_flag_linked_action"); }

// Created on first use and never deleted, so no destructor runs at exit while timers or coroutines
// may still refer to it.
CheckinStore& CheckinStore::instance() {
    static auto* s = new CheckinStore;
    return *s;
}

CheckinStore::CheckinStore() : m_timers(std::make_unique<QtCheckinTimers>()) {}

QString CheckinStore::daysKey(const QString& accountKey) { return u"tovra_checkin_days_v1_"_s + accountKey; }
QString CheckinStore::guestMergeKey(const QString& accountKey) { return u"tovra_checkin_guest_merge_v1_"_s + accountKey; }
// The date is part of the key, so a new day starts with no listened seconds without the old value
// having to be cleared.
QString CheckinStore::listenKey(const QString& accountKey, const QString& date) {
    return u"tovra_checkin_listen_v1_"_s + accountKey + u'_' + date;
}

// ---- binding and local data

QCoro::Task<> CheckinStore::ensureInit(std::optional<QString> account) {
    // A missing, empty or blank account name means the guest, for whom m_account is empty and
    // m_accountKey is "guest".
    const QString trimmed = account.value_or(QString()).trimmed();
    const std::optional<QString> name = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    // The app binds after every sign-in and token refresh, so this is the account's token.
    m_boundToken = name ? Api::token() : QString();
    // Binding the same account again must not reload, since that would drop state held in memory.
    // It renews the boundary timer and starts the sync that flushNow put off while the token was
    // not bound yet.
    if (m_inited && name == m_account) {
        _scheduleDayBoundary();
        if (std::exchange(m_flushOnBind, false)) _scheduleSync();
        co_return;
    }
    // The order matters from here: _loadLocal reads m_accountKey for its keys and todayKey() for
    // the listening time, so the new key must be set and the old account's server date dropped
    // before it runs.
    m_flushOnBind = false;
    m_account = name;
    m_accountKey = name.value_or(u"guest"_s);
    m_serverToday.reset();
    _loadLocal();
    m_inited = true;
    _scheduleDayBoundary();
    notify();
    // Not awaited: the local days are already announced, and the server's answer is merged in when
    // it arrives.
    if (m_account) syncFromServer();
}

void CheckinStore::_ensureBound() {
    if (!m_inited) ensureInit();  // runs to its end at once for the guest
}

// Accepts a bare array of days or an object with a "days" array. One bad item is skipped without
// losing the others, and an absent or empty text gives an empty list. Guest merging passes
// keepAside as false, so merely looking at the guest's days makes no backup and shows no message.
std::optional<QList<CheckinDayEntry>> CheckinStore::_readDaysFor(const QString& accountKey, bool keepAside) const {
    const QString key = daysKey(accountKey);
    const QString text = Prefs::getString(key).value_or(QString());
    QList<CheckinDayEntry> out;
    if (text.isEmpty()) return out;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QJsonArray list;
    bool readable = true;
    if (doc.isArray()) list = doc.array();
    else if (doc.isObject() && doc.object().value(u"days").isArray()) list = doc.object().value(u"days").toArray();
    else readable = false;
    bool skipped = false;
    for (const auto& item : list) {
        if (auto e = CheckinDayEntry::fromJson(item)) out.append(std::move(*e));
        else skipped = true;
    }
    // What cannot be read is kept aside before the next write replaces it.
    if (keepAside && (!readable || skipped)) {
        CheckinSync::keepAside(key, text);
        Notifications::toast(QStringLiteral("有打卡记录读不出来：已原样保留，不会被删除或改动，可在“我的 › 无法读取的记录”里查看和恢复"), 5000);
    }
    return out;
}

// Gathers two kinds of kept text: copies stored under their own "_backup" keys, and records that
// Prefs keeps by id for the days key. restoreUnreadable and forgetDamaged tell them apart by
// keptId, which is nonzero for the second kind.
QList<SyncedUnreadable> CheckinStore::unreadableRecords() const {
    QList<SyncedUnreadable> out;
    const QString key = daysKey(m_accountKey);
    const QString first = key + QStringLiteral("_backup");
    QStringList held;
    for (const QString& k : Prefs::keys())
        if (k == first || k.startsWith(first + QLatin1Char('_'))) held.append(k);
    // Sorting by key gives the list the same order on each call, whatever order Prefs returns its
    // keys in.
    held.sort();
    for (const QString& k : held)
        out.append({.key = k, .text = Prefs::getString(k).value_or(QString()).toUtf8(), .damaged = true,
                    .whole = true});
    for (const PrefsKeptRecord& k : Prefs::keptRecords(key))
        out.append({.key = key, .text = k.bytes, .damaged = true, .keptId = k.id, .keptAt = k.keptAt,
                    .whole = true});
    return out;
}

// Takes all or nothing: the whole text is parsed before m_days is touched, so one bad item leaves
// both the days and the kept record as they were. If the text holds a date twice, the first entry
// wins, unlike in _loadLocal. Restored days are saved here but not queued for the back end.
UnreadableSource::RestoreOutcome CheckinStore::restoreUnreadable(const SyncedUnreadable& record, const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) return RestoreOutcome::notJson;
    QJsonArray list;
    if (doc.isArray()) list = doc.array();
    else if (doc.isObject() && doc.object().value(u"days").isArray()) list = doc.object().value(u"days").toArray();
    else return RestoreOutcome::stillUnreadable;
    QList<CheckinDayEntry> days;
    for (const QJsonValue& item : list) {
        auto e = CheckinDayEntry::fromJson(item);
        if (!e) return RestoreOutcome::stillUnreadable;
        days.append(std::move(*e));
    }
    // A day this device has now stays as it is.
    for (const CheckinDayEntry& e : days)
        if (!m_days.contains(e.date)) _store(e);
    // The record goes only after its days are in m_days, so a text that failed to parse above is
    // still there for another try.
    if (record.keptId != 0) Prefs::forgetKeptRecord(record.key, record.keptId);
    else Prefs::remove(record.key);
    _persist();
    notify();
    return RestoreOutcome::restored;
}

// The record is taken by value because the coroutine still reads it after it has been suspended.
QCoro::Task<bool> CheckinStore::forgetDamaged(SyncedUnreadable record) {
    // Still the stored text itself: the days as they are take its place.
    if (record.keptId == 0 && Prefs::getString(daysKey(m_accountKey)).value_or(QString()).toUtf8() == record.text) co_await _persist();
    // A nonzero keptId removes that one kept record; otherwise the record's key itself is removed.
    // The result tells the caller whether the removal worked.
    const bool done = record.keptId != 0 ? co_await Prefs::forgetKeptRecord(record.key, record.keptId) : co_await Prefs::remove(record.key);
    notify();
    co_return done;
}

// Clears what belongs to the previous account before reading, so nothing of it shows under the new
// one even when the new one has no stored days.
void CheckinStore::_loadLocal() {
    m_days.clear();
    m_pending.clear();
    m_listenSeconds = 0;
    m_listenSince.reset();
    m_justCompletedVolume.reset();
    m_conflictDate.reset();
    m_syncMessage.reset();
    m_syncProblem = false;
    if (const auto days = _readDaysFor(m_accountKey, true))
        for (const auto& e : *days) _store(e);  // a later entry of a date replaces an earlier one
    // The op queue decides what is pending, not the flag saved with an entry, which may be older
    // than the last successful pass.
    m_pending = datesOf(CheckinSync::load(m_accountKey));
    for (const QString& d : std::as_const(m_pending))
        if (auto it = m_days.find(d); it != m_days.end()) it->pendingSync = true;
    // A stored value outside one day is pulled into range: -5 becomes 0 and 100000 becomes 86400.
    m_listenSeconds = int(std::clamp<qint64>(Prefs::getInt(listenKey(m_accountKey, todayKey()), 0), 0, 86400));
}

// Writes the whole set of days each time. Key and text are both complete before the wait, so an
// account switch during the write cannot put one account's days under the other's key.
QCoro::Task<> CheckinStore::_persist() {
    const QString key = daysKey(m_accountKey);
    OrderedJson days = OrderedJson::array();
    for (auto it = m_days.begin(); it != m_days.end(); ++it) {
        // Set anew from m_pending on each save, so callers must update m_pending first or the old
        // flag is written.
        it->pendingSync = m_pending.contains(it.key());
        days.append(it->toJson());
    }
    const OrderedJson doc = OrderedJson::object(
        {{"days", std::move(days)}, {"updatedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
    const QString text = doc.toJsonString();
    co_await Prefs::setString(key, text);
}

// The date is marked before any wait, so a _persist that follows sees it. For the guest no op is
// made, as there is no account to send it to.
QCoro::Task<> CheckinStore::_queue(QString date, QString kind, OrderedJson payload) {
    m_pending.insert(date);
    if (!m_account) co_return;
    const QString key = m_accountKey;
    co_await CheckinSync::enqueue(key, std::move(date), std::move(kind), std::move(payload));
}

// ---- reading

QString CheckinStore::todayKey() const {
    // Signed in, the server's date wins over the device clock, so a wrong clock or another time
    // zone does not book the check-in on a different day than the account's. The guest, or an
    // account whose server date is not known yet, uses the device's date.
    if (m_account && m_serverToday && isCheckinDate(*m_serverToday)) return *m_serverToday;
    return Clock::dayKey(Clock::today());
}

std::optional<CheckinDayEntry> CheckinStore::entryFor(const QString& date) const {
    const auto it = m_days.constFind(date);
    if (it == m_days.cend()) return std::nullopt;
    return *it;
}

// Counts back from today without gaps. A today that is not checked in yet does not break the
// streak: with the 9th, 8th and 7th present on the 10th, the count starts at the 9th and gives 3.
// The limit of 3650 bounds the loop.
int CheckinStore::streak() const {
    const auto today = checkinParseDate(todayKey());
    if (!today) return 0;
    QDate d = *today;
    if (!m_days.contains(Clock::dayKey(d))) d = d.addDays(-1);
    int n = 0;
    while (n < 3650 && m_days.contains(Clock::dayKey(d))) {
        ++n;
        d = d.addDays(-1);
    }
    return n;
}

CheckinVolume CheckinStore::currentVolume() const {
    const auto all = volumes();
    return all.isEmpty() ? CheckinVolume{} : all.last();
}

// Reading clears the value, so a completed volume is reported once.
std::optional<int> CheckinStore::takeJustCompletedVolume() { return std::exchange(m_justCompletedVolume, std::nullopt); }

// A streak below 1 asks for the store's own count. With the reflection flag off, having an entry
// for today is enough to show the day as done, whatever its step's status.
CheckinHomeView CheckinStore::homeViewFor(int streak) const {
    const auto entry = today();
    if (CheckinFlags::reflectionEnabled())
        return checkinHomeView(Clock::now(), streak < 1 ? this->streak() : streak, m_syncProblem, m_syncing, entry, true);
    if (!entry) return {CheckinHomePhase::notChecked, u"待打卡"_s, u"翻开今天的签"_s, false, false};
    return {CheckinHomePhase::actionDone, u"已完成"_s, u"今天已完成，明天继续"_s, m_syncing, m_syncProblem};
}

// ---- changing

QCoro::Task<std::optional<CheckinDayEntry>> CheckinStore::syncTodaySnapshot(CheckinSnapshot s) {
    _ensureBound();
    const CheckinActionPlan& plan = checkinPlanForKind(s.kind);
    const QString step = checkinClampText(s.actionText, 60);
    // The date is fixed before the first wait, so the entry, its queued op and the result all mean
    // the same day even if midnight passes in between.
    const QString date = todayKey();
    const qint64 now = Clock::nowMs();
    const QString signId = checkinClampText(s.signId, 40);
    const QString signTitle = checkinClampText(s.signTitle, 40);
    const int level = std::clamp(s.levelIndex, 0, 7);
    // An unknown kind is stored as "tiny", so later lookups by kind meet a known value.
    const QString kind = checkinKinds().contains(s.kind) ? s.kind : u"tiny"_s;
    std::optional<QString> cardId;
    // A card id that is empty after clamping counts as no card.
    if (s.cardId && !checkinClampText(*s.cardId, 40).isEmpty()) cardId = checkinClampText(*s.cardId, 40);

    std::optional<CheckinDayEntry> existing = entryFor(date);
    if (!existing) {
        CheckinDayEntry e;
        e.date = date;
        e.signId = signId;
        e.signTitle = signTitle;
        e.levelIndex = level;
        e.kind = kind;
        e.cardId = cardId;
        e.transferUsed = s.transferUsed;
        e.actionText = step;
        e.actionType = plan.actionType;
        e.createdAt = e.updatedAt = now;
        // The day's step may have been marked done in Prefs before any entry existed; the new
        // entry then starts as done, with now as both start and end.
        if (Prefs::getString(u"tovra_fortune_step_"_s + date).value_or(QString()) == u"1") {
            e.actionStatus = u"done"_s;
            e.completedAt = now;
            e.actionStartedAt = now;
            e.completedActionText = step;
        }
        _store(e);
        // Seven days make a volume: the 14th stored day gives 14 / 7 = 2. This runs only when a
        // new day is created, so editing a day does not announce a volume again.
        if (m_days.size() % 7 == 0) m_justCompletedVolume = int(m_days.size() / 7);
        // Queueing comes before saving, as _persist takes the pending flag from m_pending.
        co_await _queue(date, u"create"_s, e.creationPayload());
        co_await _persist();
        notify();
        _scheduleSync();
        co_return entryFor(date);
    }

    CheckinDayEntry e = *existing;
    bool changed = false;
    // A snapshot without a card id does not count as a change, and transferUsed only goes from
    // false to true, so a caller that knows less than the store cannot undo either.
    const bool sameSign = e.signId == signId && e.signTitle == signTitle && e.levelIndex == level && e.kind == kind &&
                          (!cardId || cardId == e.cardId) && (!s.transferUsed || e.transferUsed);
    if (!sameSign) {
        e = e.copyWith({.signId = signId, .signTitle = signTitle, .levelIndex = level, .kind = kind, .cardId = cardId,
                        .transferUsed = s.transferUsed || e.transferUsed, .updatedAt = now});
        changed = true;
    }
    if (checkinActionTextEditable(e)) {
        if (e.actionText == step) {
            if (e.actionType != plan.actionType) {
                e = e.copyWith({.actionType = plan.actionType, .updatedAt = now});
                changed = true;
            }
        } else {
            // Different text means a different step, so its link and start are dropped. _eligible
            // needs a start, so the watchers leave the new step alone until markActionStarted is
            // called.
            e = e.copyWith({.actionText = step, .actionType = plan.actionType, .updatedAt = now, .clearLinkedId = true,
                            .clearActionStartedAt = true});
            changed = true;
        }
    }
    // A snapshot that changes nothing writes and queues nothing, so it can be repeated without
    // causing traffic.
    if (changed) {
        _store(e);
        co_await _queue(date, u"create"_s, e.creationPayload());
        co_await _persist();
        notify();
        _scheduleSync();
    }
    co_return entryFor(date);
}

// Opens the step to the watchers, which count only what happens from actionStartedAt on. Calling
// it again keeps the first start but sets the listened seconds back to zero. No op is queued,
// since the start is kept on this device only.
QCoro::Task<> CheckinStore::markActionStarted() {
    _ensureBound();
    const auto entry = today();
    if (!entry || entry->done()) co_return;
    const qint64 now = Clock::nowMs();
    _store(entry->copyWith({.updatedAt = now, .actionStartedAt = entry->actionStartedAt.value_or(now)}));
    m_listenSeconds = 0;
    // A mixer that is already playing will not announce a change, so the listening time has to
    // begin here.
    if (_mixerPlaying()) {
        m_listenSince = now;
        _startTicker();
    } else {
        m_listenSince.reset();
    }
    co_await _persist();
    notify();
}

// Completes today's step once; watchers and direct callers both end here. Without an entry for
// today it does nothing.
QCoro::Task<> CheckinStore::completeAction(std::optional<QString> linkedId, std::optional<QString> snapshot) {
    _ensureBound();
    const auto entry = today();
    if (!entry) co_return;
    const qint64 now = Clock::nowMs();
    if (!entry->done()) {
        // The text is stored as it was at completion, taken from the step itself when the caller
        // gives none.
        const QString text = checkinClampText(snapshot.value_or(entry->actionText), 60);
        CheckinEntryPatch p;
        p.actionStatus = u"done"_s;
        p.linkedId = linkedId;
        p.actionStartedAt = entry->actionStartedAt.value_or(now);
        p.completedAt = now;
        p.completedActionText = text;
        p.updatedAt = now;
        const CheckinDayEntry done = entry->copyWith(p);
        _store(done);
        co_await _queue(done.date, u"action"_s, done.actionPayload());
        co_await _persist();
        notify();
        _scheduleSync();
        co_return;
    }
    // A day that is already done keeps its completion time and text; only its link can still be
    // set or changed, and that is saved without queueing an op.
    if (linkedId && linkedId != entry->linkedId) {
        _store(entry->copyWith({.linkedId = linkedId}));
        co_await _persist();
        notify();
    }
}

// Works for any day that has an entry, not just today, and returns nothing for one that has none.
QCoro::Task<std::optional<CheckinDayEntry>> CheckinStore::saveReflection(std::optional<QString> date, std::optional<QString> mood,
                                                                         QString text) {
    _ensureBound();
    const QString day = date.value_or(todayKey());
    const auto entry = entryFor(day);
    if (!entry) co_return std::nullopt;
    QString m;
    if (mood && !mood->isEmpty()) {
        // An unknown mood becomes "unrated", while a missing or empty one keeps the mood saved
        // before.
        m = (*mood == u"same" || *mood == u"different" || *mood == u"unrated") ? *mood : u"unrated"_s;
    } else {
        m = entry->reflectionMood.value_or(u"unrated"_s);
    }
    const qint64 now = Clock::nowMs();
    CheckinDayEntry e =
        entry->copyWith({.reflectionMood = m, .reflectionText = checkinClampText(text, 120), .reflectionUpdatedAt = now, .updatedAt = now});
    // Writing is the step of the heart and idea signs.
    bool completed = false;
    if (!e.done() && (e.kind == u"heart" || e.kind == u"idea")) {
        e = e.copyWith({.actionStatus = u"done"_s, .completedActionText = e.actionText, .completedAt = now,
                        .actionStartedAt = e.actionStartedAt.value_or(now)});
        completed = true;
    }
    _store(e);
    // The completion is queued ahead of the reflection, and both dates are marked before the save
    // below.
    if (completed) co_await _queue(day, u"action"_s, e.actionPayload());
    co_await _queue(day, u"reflection"_s, e.reflectionPayload());
    // Saving again takes down the conflict notice; the next pass sets it once more if the conflict
    // remains.
    m_conflictDate.reset();
    m_syncMessage.reset();
    co_await _persist();
    notify();
    _scheduleSync();
    co_return e;
}

// ---- guest days

QCoro::Task<bool> CheckinStore::guestMergeAvailable() {
    if (!m_account) co_return false;
    // The mere presence of the key ends the offer, whether it holds "1" for merged or "0" for
    // dismissed.
    if (Prefs::contains(guestMergeKey(m_accountKey))) co_return false;
    const QString today = todayKey();
    // Dates are compared as text. A guest day after the account's today is not offered, as the
    // guest's dates came from the device clock, which may be ahead.
    for (const auto& e : _readDaysFor(u"guest"_s, false).value_or(QList<CheckinDayEntry>{}))
        if (e.date <= today && !m_days.contains(e.date)) co_return true;
    co_return false;
}

// Copies the guest's days that the account lacks and returns how many; a date the account has
// keeps the account's entry. The marker is written even when nothing was copied, so the offer does
// not return.
QCoro::Task<int> CheckinStore::mergeGuestRecords() {
    if (!m_account) co_return 0;
    const QString key = m_accountKey;
    const QString today = todayKey();
    int n = 0;
    for (const auto& e : _readDaysFor(u"guest"_s, false).value_or(QList<CheckinDayEntry>{})) {
        if (e.date > today || m_days.contains(e.date)) continue;
        // Guest days stay on this device: they are never queued for the back end.
        _store(e.copyWith({.pendingSync = false}));
        ++n;
    }
    co_await Prefs::setString(guestMergeKey(key), u"1"_s);
    co_await _persist();
    notify();
    co_return n;
}

QCoro::Task<> CheckinStore::dismissGuestMerge() {
    if (!m_account) co_return;
    co_await Prefs::setString(guestMergeKey(m_accountKey), u"0"_s);
}

// Gives the queued days a last chance to be sent and waits until the pass ends or kLastFlushLimit
// runs out, whichever comes first.
QCoro::Task<> CheckinStore::_lastFlush() {
    // Only with the token this account was bound with: after a switch the
    // token is another account's, and these days must not reach it.
    if (!m_account || Api::token().isEmpty() || Api::token() != m_boundToken) co_return;
    // With no pass running and nothing queued there is nothing to wait for.
    if (!m_flushing && CheckinSync::load(m_accountKey).isEmpty()) co_return;
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    // The change signal, the timer and the check below can each call this, so it makes sure that
    // the promise is finished once.
    auto release = [waiter] {
        if (!waiter->future().isFinished()) waiter->finish();
    };
    // Both the connection and the timer hang on this object, so deleting it at the end drops
    // whichever of them has not fired.
    auto* watch = new QObject(this);
    // flushNow announces the end of a pass before it clears m_flushAgain, so checking both flags
    // also waits for the follow-up pass.
    connect(this, &Notifier::changed, watch, [this, release] {
        if (!m_flushing && !m_flushAgain) release();
    });
    QTimer::singleShot(kLastFlushLimit, watch, release);
    flushNow();
    // flushNow may have returned without starting a pass, or finished it already; then no later
    // signal is certain to come.
    if (!m_flushing) release();
    QFuture<void> flushed = waiter->future();
    co_await flushed;
    delete watch;
}

QCoro::Task<> CheckinStore::clearLocalForDeletedAccount() {
    // Sending must come first, as the queue is forgotten below and its ops could not be sent
    // afterwards.
    co_await _lastFlush();
    const QString key = m_accountKey;
    const QString today = todayKey();
    m_days.clear();
    m_pending.clear();
    co_await CheckinSync::forget(key);
    co_await Prefs::remove(daysKey(key));
    co_await Prefs::remove(guestMergeKey(key));
    co_await Prefs::remove(listenKey(key, today));
    notify();
}

// ---- sync

void CheckinStore::_scheduleSync() {
    if (!m_account) return;
    // The delay lets changes made shortly after one another go out in the same pass.
    m_timers->start(CheckinTimer::sync, 800ms, [this] { flushNow(); });
}

// An empty token counts as bound: it is no other account's token, so it gives no reason to hold
// the pass back for a new binding.
bool CheckinStore::_tokenIsBound() const { return Api::token().isEmpty() || Api::token() == m_boundToken; }

// Sends the account's queued ops, one pass at a time. A call during a pass only sets m_flushAgain,
// and the running pass starts the next one as it ends, so changes made meanwhile are not
// forgotten.
QCoro::Task<> CheckinStore::flushNow() {
    if (!m_account) co_return;
    if (m_flushing) {
        m_flushAgain = true;
        co_return;
    }
    // The sign-in moved on (another account, or a refreshed token) and the
    // app has not bound the store again yet: these days wait for that.
    if (!_tokenIsBound()) {
        m_flushOnBind = true;
        co_return;
    }
    m_flushing = true;
    m_syncing = true;
    m_syncProblem = false;
    notify();
    const QString key = m_accountKey;
    // After an account switch the pass goes on with the days it started
    // from, so none of the old account's ops is taken for a vanished day.
    auto started = std::make_shared<QMap<QString, CheckinDayEntry>>(m_days);
    CheckinFlushHooks hooks;
    hooks.entryOf = [this, key, started](const QString& date) -> std::optional<CheckinDayEntry> {
        if (m_accountKey == key) return entryFor(date);
        const auto it = started->constFind(date);
        if (it == started->cend()) return std::nullopt;
        return *it;
    };
    hooks.onRemote = [this, key](const CheckinDayEntry& remote) {
        if (m_accountKey == key && m_account) _mergeRemote(remote);
    };
    // A conflict takes over only the server's revision and leaves the local content alone, so the
    // next attempt is based on the revision the server has now.
    hooks.onConflict = [this, key](const CheckinDayEntry& remote) {
        if (m_accountKey != key) return;
        m_conflictDate = remote.date;
        if (auto it = m_days.find(remote.date); it != m_days.end()) it->rev = remote.rev;
    };
    CheckinSyncRun run;
    try {
        run = co_await CheckinSync::flush(key, std::move(hooks));
    } catch (...) {
        // An exception is treated like an offline pass with one op left, so it shows as a problem
        // and is retried below.
        run = CheckinSyncRun{1, false, CheckinSync::kOffline};
    }
    // After a switch, m_days and m_pending belong to the new account, so this pass must neither
    // reload nor save them and only clears its own flags.
    if (m_accountKey != key || !m_account) {
        m_flushing = false;
        m_syncing = false;
        // A flush asked for after the switch belongs to the new account.
        notify();
        if (std::exchange(m_flushAgain, false)) flushNow();
        co_return;
    }
    // The queue knows what is still unsent; it is read before saving so that sent days lose their
    // pending flag on disk too.
    m_pending = datesOf(CheckinSync::load(key));
    co_await _persist();
    m_flushing = false;
    m_syncing = false;
    // Checked a second time because the account may have changed while the save was waiting.
    if (m_accountKey != key || !m_account) {
        notify();
        if (std::exchange(m_flushAgain, false)) flushNow();
        co_return;
    }
    // A conflict is shown through m_conflictDate, not as a sync problem, and it is not retried by
    // timer, since repeating it alone would not settle it.
    m_syncProblem = run.remaining >= 1 && !run.conflict;
    m_syncMessage = run.message;
    if (!_tokenIsBound()) m_flushOnBind = true;  // the pass stopped at a token change
    notify();
    if (run.remaining == 0) {
        m_retries = 0;
        m_timers->cancel(CheckinTimer::retry);
    } else if (!run.conflict && m_retries < 3) {
        ++m_retries;
        // The waits grow from 5 to 10 to 15 seconds, and then no further timer is set. The count
        // returns to zero when a pass leaves nothing queued, so until then only another trigger
        // starts a pass.
        m_timers->start(CheckinTimer::retry, std::chrono::seconds(std::min(5 * m_retries, 60)), [this] { flushNow(); });
    }
    if (std::exchange(m_flushAgain, false)) flushNow();
}

QCoro::Task<> CheckinStore::syncFromServer() {
    if (!m_account) co_return;
    const QString key = m_accountKey;
    const QJsonObject reply = co_await CheckinSync::bootstrap();
    // The reply belongs to the account that asked, so it is dropped if another one is bound by
    // now.
    if (m_accountKey != key || !m_account) co_return;
    // An empty reply is taken as being offline, which is worth telling only when something waits
    // to be sent.
    if (reply.isEmpty()) {
        if (!m_pending.isEmpty()) {
            m_syncProblem = true;
            m_syncMessage = CheckinSync::kOffline;
            notify();
        }
        co_return;
    }
    bool failed = false;
    try {
        const QJsonValue date = reply.value(u"date");
        const QString serverToday = date.isString() ? date.toString() : date.isDouble() ? QString::number(date.toDouble()) : QString();
        if (isCheckinDate(serverToday)) m_serverToday = serverToday;
        // Only "create" ops carry the sign and step, so a waiting action or reflection does not
        // make the local sign win here.
        QSet<QString> unsentSteps;
        for (const CheckinSyncOp& op : CheckinSync::load(key))
            if (op.kind == u"create") unsentSteps.insert(op.date);
        for (const auto& item : reply.value(u"days").toArray()) {
            auto e = CheckinDayEntry::fromJson(item);
            if (!e) continue;
            // This device's sign and step have not reached the account and the
            // account's differ: ours stay, at the revision this device knew,
            // so the back end's check tells of the conflict instead of one
            // step silently taking the other's place.
            const auto local = unsentSteps.contains(e->date) ? entryFor(e->date) : std::nullopt;
            // Comparing the payloads limits this to a real difference. Only the sign, the step and
            // the revision are taken from here; the server's reflection and completion stay in the
            // entry and go through _mergeRemote like those of other days.
            if (local && local->creationPayload().toJson() != e->creationPayload().toJson()) {
                e->signId = local->signId;
                e->signTitle = local->signTitle;
                e->levelIndex = local->levelIndex;
                e->kind = local->kind;
                e->cardId = local->cardId;
                e->transferUsed = local->transferUsed;
                e->actionText = local->actionText;
                e->actionType = local->actionType;
                e->rev = local->rev;
            }
            _mergeRemote(*e);
        }
        m_pending = datesOf(CheckinSync::load(key));
        m_syncProblem = false;
        m_syncMessage.reset();
    } catch (...) {
        // Only noted here, because C++ allows no co_await inside a catch handler and the days
        // merged so far are still to be saved.
        failed = true;
    }
    co_await _persist();
    if (m_accountKey != key) co_return;
    if (failed) {
        if (!m_pending.isEmpty()) m_syncProblem = true;
        notify();
        co_return;
    }
    notify();
    // What was queued before the start or while offline is sent now, after the server's days and
    // revisions have been merged.
    if (!m_pending.isEmpty()) co_await flushNow();
}

// Starts from the server's entry and puts back only what this device knows better: the step's
// start, a newer reflection and a completion the server lacks. A date unknown here is taken over
// as it is.
void CheckinStore::_mergeRemote(const CheckinDayEntry& remote) {
    const auto local = entryFor(remote.date);
    if (!local) {
        _store(remote);
        return;
    }
    CheckinDayEntry out = remote;
    // The start of a step is known only here.
    if (local->actionStartedAt) out.actionStartedAt = local->actionStartedAt;
    // The newer reflection wins as a whole. With local at 2000 and remote at 1000 the local one
    // stays; at equal times the server's is kept.
    if (local->reflectionUpdatedAt && (!remote.reflectionUpdatedAt || *remote.reflectionUpdatedAt < *local->reflectionUpdatedAt)) {
        if (local->reflectionMood) out.reflectionMood = local->reflectionMood;
        out.reflectionText = local->reflectionText;
        out.reflectionUpdatedAt = local->reflectionUpdatedAt;
    }
    // A merge never turns a done step back into an open one, as its completion may still be
    // waiting in the queue.
    if (local->done() && !remote.done()) {
        out.actionStatus = u"done"_s;
        if (local->completedAt) out.completedAt = local->completedAt;
        if (local->completedActionText) out.completedActionText = local->completedActionText;
        if (local->linkedId) out.linkedId = local->linkedId;
    }
    _store(out);
}

// ---- day boundary

void CheckinStore::_scheduleDayBoundary() {
    const QDateTime now = Clock::now();
    // Five seconds past midnight, so a timer firing slightly early still lands on the new date.
    // From 23:59:00 the wait is 65 seconds.
    const QDateTime next(now.date().addDays(1), QTime(0, 0, 5));
    const qint64 ms = std::max<qint64>(0, now.msecsTo(next));
    m_timers->start(CheckinTimer::dayBoundary, std::chrono::milliseconds(ms), [this] { _onDayBoundary(); });
}

QCoro::Task<> CheckinStore::_onDayBoundary() {
    m_listenSeconds = 0;
    m_listenSince.reset();
    // Dropped before the request, so todayKey() follows the device clock while waiting and goes on
    // doing so if the request fails. Keeping it would hold the store on yesterday.
    m_serverToday.reset();
    if (m_account) {
        const QString key = m_accountKey;
        try {
            const QJsonObject stats = co_await Api::checkinStats();
            const QString date = stats.value(u"date").toString();
            // The answer counts only for the account it was asked for, and only if it holds a
            // valid date.
            if (m_accountKey == key && isCheckinDate(date)) m_serverToday = date;
        } catch (...) {
        }
    }
    notify();
    // The timer fires once, so each boundary has to set up the next.
    _scheduleDayBoundary();
}

// ---- the step's watchers

void CheckinStore::setSources(CheckinSources sources) {
    // The old sources are disconnected first, so replacing them neither leaves a former source
    // able to complete a step nor connects the same one twice. The pointers are not owned: a
    // source has to be replaced here before it is destroyed.
    for (const auto& c : std::as_const(m_connections)) QObject::disconnect(c);
    m_connections.clear();
    m_sources = sources;
    if (sources.planner) m_connections.append(connect(sources.planner, &CheckinSource::changed, this, &CheckinStore::_onPlannerChanged));
    if (sources.focus) m_connections.append(connect(sources.focus, &CheckinSource::changed, this, &CheckinStore::_onFocusChanged));
    if (sources.ledger) m_connections.append(connect(sources.ledger, &CheckinSource::changed, this, &CheckinStore::_onLedgerChanged));
    if (sources.mixer) {
        m_connections.append(connect(sources.mixer, &CheckinSource::changed, this, &CheckinStore::_onMixerChanged));
        // The mixer may be playing already, which no signal would tell.
        _onMixerChanged();
    }
    if (sources.community)
        m_connections.append(connect(sources.community, &CheckinCommunitySource::commentCreated, this, &CheckinStore::commentCreated));
}

// Passing null brings back the Qt timers. Timers already started on the old object are not carried
// over.
void CheckinStore::setTimers(std::unique_ptr<CheckinTimers> timers) {
    m_timers = timers ? std::move(timers) : std::make_unique<QtCheckinTimers>();
}

// The common gate of the watchers: today's entry must be open, of the given type and started. Once
// completeAction has stored the day as done, this returns nothing, so further signals have no
// effect.
std::optional<CheckinDayEntry> CheckinStore::_eligible(const QString& actionType) const {
    auto e = today();
    if (!e || e->done() || e->actionType != actionType || !e->actionStartedAt) return std::nullopt;
    return e;
}

void CheckinStore::_onPlannerChanged() {
    const auto e = _eligible(u"task"_s);
    if (!e || !m_sources.planner) return;
    QList<CheckinDoneTask> tasks;
    for (const auto& t : m_sources.planner->doneTasks()) {
        if (t.doneAt < *e->actionStartedAt) continue;
        if (e->linkedId && t.id != *e->linkedId) continue;
        tasks.append(t);
    }
    if (tasks.isEmpty()) return;
    // The task finished first after the start is the one linked. With a start at 1000 and tasks
    // done at 900, 1500 and 1200, the one at 1200 is chosen.
    std::stable_sort(tasks.begin(), tasks.end(), [](const CheckinDoneTask& a, const CheckinDoneTask& b) { return a.doneAt < b.doneAt; });
    completeAction(tasks.first().id);
}

void CheckinStore::_onFocusChanged() {
    const auto e = _eligible(u"focus"_s);
    if (!e || !m_sources.focus) return;
    const int threshold = checkinThreshold(u"focus"_s, e->kind);
    for (const auto& s : m_sources.focus->finishedSessions()) {
        // Only the end is compared with the start, so a session already running when the step was
        // started counts with its full length.
        if (s.endedAt >= *e->actionStartedAt && s.minutes >= threshold) {
            completeAction();
            return;
        }
    }
}

void CheckinStore::_onLedgerChanged() {
    const auto e = _eligible(u"ledger"_s);
    if (!e || !m_sources.ledger) return;
    std::optional<QString> last;
    // Relies on the source's order. With a start at 1000 and entries booked at 1800, 1300 and 900,
    // the last one passing the check is that of 1300.
    for (const auto& item : m_sources.ledger->entries()) {
        if (item.createdAt < *e->actionStartedAt) continue;
        if (e->linkedId && item.id != *e->linkedId) continue;
        last = item.id;  // newest first, so the last is the earliest booked
    }
    if (last) completeAction(last);
}

// Needs no time check: the signal comes as the comment is accepted, and _eligible has made sure
// that the step was started before.
void CheckinStore::commentCreated(const QString& commentId) {
    if (!_eligible(u"community"_s)) return;
    completeAction(commentId);
}

void CheckinStore::_onMixerChanged() {
    const bool playing = _mixerPlaying();
    // The source may signal without a real change. Going on would set m_listenSince to now and
    // lose the time played since the last tick.
    if (playing == m_lastPlaying) return;
    if (playing) {
        m_listenSince = Clock::nowMs();
        _startTicker();
    } else {
        // The time since the last tick is added before the start is cleared, or up to 20 seconds
        // would be lost at each pause.
        _accrue();
        m_listenSince.reset();
        m_timers->cancel(CheckinTimer::listenTick);
    }
    m_lastPlaying = playing;
}

void CheckinStore::_startTicker() {
    m_timers->start(CheckinTimer::listenTick, 20s, [this] { _onListenTick(); });
}

// Adds the time played since the last tick, saves the sum and completes the step at its threshold.
// The timer is set again first, so it keeps running while the step is not eligible yet;
// _onMixerChanged stops it when playing ends.
void CheckinStore::_onListenTick() {
    _startTicker();  // every 20 s while it plays
    const auto e = _eligible(u"listen"_s);
    if (!e) return;
    _accrue();
    Prefs::setInt(listenKey(m_accountKey, todayKey()), m_listenSeconds);
    // The threshold is in minutes and the count in seconds, so a threshold of 5 would need 300
    // seconds.
    if (m_listenSeconds >= 60 * checkinThreshold(u"listen"_s, e->kind)) {
        m_timers->cancel(CheckinTimer::listenTick);
        completeAction();
    }
}

// Adds the span since m_listenSince, leaving out what was played before the step was started.
// Playing since 10000, started at 25000 and read at 46500 ms gives 21 seconds; the part below a
// second is dropped.
void CheckinStore::_accrue() {
    if (!m_listenSince) return;
    const qint64 now = Clock::nowMs();
    const auto e = today();
    if (e && e->actionStartedAt) {
        const qint64 from = std::max(*m_listenSince, *e->actionStartedAt);
        if (now > from) m_listenSeconds += int(std::min<qint64>((now - from) / 1000, 86400));
    }
    // Moved on even when nothing was added, so no span is counted twice.
    m_listenSince = now;
}

// ---- tests

void CheckinStore::markDay(const QString& dayKey) {
    // Stores a bare day without sign or step, in memory only: it is neither saved nor queued.
    _ensureBound();
    CheckinDayEntry e;
    e.date = dayKey;
    e.createdAt = e.updatedAt = Clock::nowMs();
    _store(e);
    notify();
}

// Brings the object back to its unbound state. Stored Prefs are left alone, so a test that needs
// them empty has to clear them itself.
void CheckinStore::resetForTests() {
    setSources({});
    m_timers = std::make_unique<QtCheckinTimers>();
    m_account.reset();
    m_boundToken.clear();
    m_flushOnBind = false;
    m_accountKey = u"guest"_s;
    m_inited = false;
    m_days.clear();
    m_pending.clear();
    m_serverToday.reset();
    m_syncing = m_syncProblem = false;
    m_syncMessage.reset();
    m_conflictDate.reset();
    m_justCompletedVolume.reset();
    m_retries = 0;
    m_flushing = m_flushAgain = false;
    m_lastPlaying = false;
    m_listenSince.reset();
    m_listenSeconds = 0;
}
