#include "state/synced_document.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "services/api.h"
#include "services/notifications.h"
#include "services/platform_native.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "toolkit/clock.h"
#include "toolkit/json_number.h"

namespace {

bool g_syncInTests = false;
std::optional<std::chrono::milliseconds> g_pushDelay;
std::chrono::milliseconds g_writeDelay{0};
std::shared_ptr<QPromise<void>> g_loadHold;

QList<SyncedDocumentCore*>& registry() {
    static QList<SyncedDocumentCore*> all;
    return all;
}

// A stamp member: an integer as it is, another number truncated, anything else 0.
void _release(QPromise<void>& waiter) {
    if (!waiter.future().isFinished()) waiter.finish();
}

qint64 _stampOf(const QJsonValue& v) { return readJsonInteger(v, {.saturate = false}).value_or(0); }

}  // namespace

SyncedDocumentCore::SyncedDocumentCore(SyncedDocumentConfig config, Notifier* owner)
    : m_config(std::move(config)), m_owner(owner) {
    m_pushTimer.setSingleShot(true);
    // Exact: a coarse timer may move its end by a twentieth of the wait.
    m_pushTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pushTimer, &QTimer::timeout, this, [this] { pushRemote(); });
    registry().append(this);
}

SyncedDocumentCore::~SyncedDocumentCore() {
    m_pushTimer.stop();
    registry().removeAll(this);
    // Whoever still waits wakes up and finds the document gone.
    for (const auto& w : std::exchange(m_flushWaiters, {})) _release(*w.second);
    for (const auto& w : std::exchange(m_pushWaiters, {})) _release(*w);
    if (m_loadRead) _release(*m_loadRead);
}

void SyncedDocumentCore::setSyncInTests(bool on) { g_syncInTests = on; }

void SyncedDocumentCore::setPushDelayForTests(std::optional<std::chrono::milliseconds> delay) { g_pushDelay = delay; }

void SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds delay) { g_writeDelay = delay; }

void SyncedDocumentCore::holdLoadsForTests(bool hold) {
    if (hold && !g_loadHold) {
        g_loadHold = std::make_shared<QPromise<void>>();
        g_loadHold->start();
    } else if (!hold && g_loadHold) {
        _release(*std::exchange(g_loadHold, nullptr));
    }
}

bool SyncedDocumentCore::skipsSync() const { return Platform::isTest() && !g_syncInTests; }

bool SyncedDocumentCore::signedIn() const { return AppState::instance().user().has_value() && !Api::token().isEmpty(); }

QString SyncedDocumentCore::accountIdentity() {
    const auto& user = AppState::instance().user();
    if (!user) return {};
    // A rename on another device must not make this account look like another.
    return user->id.isEmpty() ? user->name : QStringLiteral("uid:") + user->id;
}

QString SyncedDocumentCore::accountName() const { return accountIdentity(); }

std::chrono::milliseconds SyncedDocumentCore::pushDelay() const { return g_pushDelay.value_or(m_config.pushDelay); }

// ---- local document

bool SyncedDocumentCore::ensureLoaded() {
    if (m_loaded) return false;
    m_loaded = true;
    load();
    return true;
}

QCoro::Task<bool> SyncedDocumentCore::ensureLoadedOffThread() {
    if (m_loaded) co_return false;
    if (m_loadRead) {
        QFuture<void> read = m_loadRead->future();
        co_await read;
        co_return false;
    }
    QPointer<SyncedDocumentCore> self(this);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_loadRead = done;
    const int epoch = m_epoch;
    const StoredSource source = storedSource();
    auto future = QtConcurrent::run([source, reader = storedReader()] { return readStored(source, reader); });
    std::optional<StoredRead> read;
    try {
        read = co_await future;
    } catch (...) {
        // The reading failed on its thread: it is done again here, where a
        // failure reaches the caller as it always has.
    }
    if (g_loadHold) {
        QFuture<void> held = g_loadHold->future();
        co_await held;
    }
    if (!self) co_return false;
    m_loadRead.reset();
    // Whoever waits wakes up once this ends, however it ends.
    struct LoadEnd {
        std::shared_ptr<QPromise<void>> done;
        ~LoadEnd() { _release(*done); }
    } loadEnd{done};
    // Loaded meanwhile (a change could not wait) or cleared: this reading is old.
    const bool now = !m_loaded && epoch == m_epoch;
    if (now) {
        m_loaded = true;
        if (read) applyStored(source, std::move(*read));
        else load();
    }
    co_return now;
}

// The base's records as a merge reads them; the ones replaced go on a
// worker: tens of megabytes freed on the UI thread would stall it.
static void _syncedKeepBase(std::shared_ptr<const RecordMerge::BulkBase>& held, std::shared_ptr<const RecordMerge::BulkBase> kept) {
    if (held) QtConcurrent::run([old = std::exchange(held, nullptr)] {});
    held = std::move(kept);
}

void SyncedDocumentCore::load() {
    const StoredSource source = storedSource();
    applyStored(source, readStored(source, storedReader()));
}

SyncedDocumentCore::StoredSource SyncedDocumentCore::storedSource() const {
    const QString& key = m_config.prefKey;
    StoredSource source;
    // Kept as rows, or still the one text of an earlier version (moved into
    // rows by the load, the text kept until that write has committed).
    source.inRows = Prefs::holdsRows(key);
    source.isList = Prefs::holdsList(key);
    // Shared copies: the text is made and read on the reading's thread.
    if (source.inRows) source.rows = Prefs::rows(key);
    else if (!source.isList) source.text = Prefs::getString(key).value_or(QString());
    return source;
}

SyncedDocumentCore::StoredRead SyncedDocumentCore::readStored(const StoredSource& source, const StoredReader& reader) {
    if (source.isList) return {};
    // Rows are read as they are; their whole text is made only where it is needed.
    const QByteArray utf8 = source.inRows ? QByteArray() : source.text.toUtf8();
    if (!source.inRows && utf8.isEmpty()) return {};
    StoredRead read = reader(utf8, source.inRows ? &source.rows : nullptr);
    // The text as a string only for a backup (a large document is not copied for nothing).
    if (!read.readable || (read.report.skippedAny() && !source.inRows))
        read.backupText = QString::fromUtf8(source.inRows ? RecordRows::assemble(source.rows) : utf8);
    return read;
}

void SyncedDocumentCore::applyStored(const StoredSource& source, StoredRead read) {
    resetState();
    m_updatedAt = 0;
    const QString& key = m_config.prefKey;
    const QList<PrefsKeptRecord> damaged = Prefs::keptRecords(key);
    int unreadable = int(damaged.size());
    bool unreadWhole = false;
    if (source.isList) {
        // A value of the wrong type is no document, but it is not nothing either.
        keepAside(std::nullopt, Prefs::getStringList(key), "is not a text");
        unreadWhole = true;
    } else if (!read.empty) {
        if (read.readable) {
            stageRead(read);
            commitStaged();
            m_updatedAt = _stampOf(read.head.value(m_config.stampField));
            if (read.report.skippedAny() || read.unknownMembers) {
                for (const auto& what : read.report.skipped())
                    qWarning("%s: carried an unreadable %s through", qPrintable(key), qPrintable(what));
                // What this version cannot read stays in the document, untouched;
                // the whole text is kept aside as well.
                m_carried = read.carried;
                // In rows each such record keeps its own row, untouched; the
                // text of an earlier version is kept whole as well.
                if (read.report.skippedAny() && !source.inRows) keepAside(read.backupText, std::nullopt, "has unreadable records");
                unreadable += int(read.report.skipped().size());
            }
            if (!source.inRows) enqueue(Write{.key = key, .document = payloadOfSnapshot(), .epoch = m_epoch});
        } else {
            dropStaged();
            keepAside(read.backupText, std::nullopt, "is unreadable");
            unreadWhole = true;
        }
    }
    if (unreadWhole)
        Notifications::toast(
            QStringLiteral("这台设备上的%1读不出来：已原样保留，不会被删除或改动，可在“我的 › 无法读取的记录”里查看和恢复").arg(m_config.title), 5000);
    else if (unreadable > 0)
        Notifications::toast(
            QStringLiteral("%1里有 %2 条记录无法读取：已原样保留，不会被删除或改动，可在“我的 › 无法读取的记录”里查看和恢复").arg(m_config.title).arg(unreadable), 5000);
    m_loadedStamp = m_updatedAt;
    m_hasBase = Prefs::holdsText(baseKey());
    // What the account holds of the records damaged here goes on with every sync.
    if (!damaged.isEmpty() && m_hasBase) m_held = heldOf(Prefs::getText(baseKey()).value_or(HeldText()).toUtf8());
    _syncedKeepBase(m_bulkBase, nullptr);
    m_reconciled = Prefs::getString(accountKey());
    m_reconciledNow = false;
    readSyncState();
    if (onStateReplaced) onStateReplaced();
}

QSet<QString> SyncedDocumentCore::damagedKeys() const {
    QSet<QString> keys;
    for (const PrefsKeptRecord& k : Prefs::keptRecords(m_config.prefKey)) {
        // A damaged head row holds no record.
        if (k.member.isEmpty()) continue;
        for (const SyncedMember& m : shape().members)
            if (m.name == k.member) keys.insert(m.kind == SyncedMember::Kind::value ? m.keyPrefix : m.keyPrefix + k.slot);
    }
    return keys;
}

QJsonObject SyncedDocumentCore::carriedAndHeld() const {
    return m_held.isEmpty() ? m_carried : RecordMerge::withCarried(m_carried, m_held, shape());
}

QJsonObject SyncedDocumentCore::heldOf(const QByteArray& baseUtf8) const {
    const QSet<QString> keys = damagedKeys();
    if (keys.isEmpty() || baseUtf8.isEmpty()) return {};
    return RecordMerge::takeRecords(QJsonDocument::fromJson(baseUtf8).object(), keys, shape()).second;
}

QStringList SyncedDocumentCore::backupKeys() const {
    QStringList out;
    const QString first = backupKey();
    for (const QString& k : Prefs::keys())
        if (k == first || k.startsWith(first + QLatin1Char('_'))) out.append(k);
    // "_backup" sorts before "_backup_<time>", and the times sort as written.
    out.sort();
    // Writes still queued count too.
    for (const auto& w : m_writes)
        if (!w.remove && (w.key == first || w.key.startsWith(first + QLatin1Char('_'))) && !out.contains(w.key)) out.append(w.key);
    return out;
}

void SyncedDocumentCore::keepAside(const std::optional<QString>& text, const std::optional<QStringList>& list, const char* why) {
    const QStringList existing = backupKeys();
    for (const QString& k : existing) {
        const bool same = text ? Prefs::getString(k) == *text : (Prefs::holdsList(k) && Prefs::getStringList(k) == *list);
        bool queued = false;
        for (const auto& w : m_writes)
            if (w.key == k && ((text && w.text == *text) || (list && w.list == *list))) queued = true;
        if (same || queued) return;
    }
    // Never over an older backup: each gets its own key.
    QString key = backupKey();
    if (existing.contains(key) || Prefs::contains(key)) {
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        key = backupKey() + QLatin1Char('_') + time;
        for (int n = 2; existing.contains(key) || Prefs::contains(key); ++n)
            key = backupKey() + QLatin1Char('_') + time + QLatin1Char('-') + QString::number(n);
    }
    qWarning("%s: stored document %s; kept under %s", qPrintable(m_config.prefKey), why, qPrintable(key));
    Write w{.key = key, .text = text, .list = list, .epoch = m_epoch};
    enqueue(std::move(w));
    // Three are kept: the oldest go.
    QStringList all = existing;
    all.append(key);
    while (all.size() > kMaxBackups) {
        const QString oldest = all.takeFirst();
        qWarning("%s: dropping the oldest backup %s", qPrintable(m_config.prefKey), qPrintable(oldest));
        enqueue(Write{.key = oldest, .remove = true, .epoch = m_epoch});
    }
}

void SyncedDocumentCore::keepLiveAside(const char* why) {
    // The live state is what the key holds (or will once queued writes land).
    keepAside(textOfSnapshot()(), std::nullopt, why);
}

void SyncedDocumentCore::markChanged(const QString& recordKey) { m_marks.insert(recordKey, false); }

void SyncedDocumentCore::markDeleted(const QString& recordKey) { m_marks.insert(recordKey, true); }

void SyncedDocumentCore::save() {
    // Never backwards, whatever the clock says.
    m_updatedAt = std::max(Clock::nowMs(), m_updatedAt + 1);
    // Record changes matter only against an account's copy; a guest's
    // document is merged whole when it first meets one.
    const bool tracked = m_reconciled && !m_reconciled->isEmpty();
    if (tracked) {
        for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it)
            m_changes.insert(it.key(), SyncedChange{m_updatedAt, it.value(), ++m_changeSeq});
    }
    m_marks.clear();
    const bool wasUnpushed = m_unpushedSave;
    m_unpushedSave = tracked;
    ++m_saveSeq;
    if (onStateReplaced) onStateReplaced();
    // The state changed now: the owner hears of it at once, the disk a little later.
    // The account gets the change even while the disk refuses it.
    Write w{.key = m_config.prefKey, .document = payloadOfSnapshot(), .epoch = m_epoch, .done = [this, epoch = m_epoch](bool) {
                if (epoch == m_epoch) schedulePush(false);
            }};
    w.known = std::exchange(m_saveKnown, nullptr);
    enqueue(std::move(w));
    if (tracked || wasUnpushed) writeSyncState();
    m_owner->notify();
}

void SyncedDocumentCore::readSyncState() {
    m_changes.clear();
    m_remoteAt = 0;
    m_unpushedSave = false;
    const QString text = Prefs::getString(syncKey()).value_or(QString());
    if (text.isEmpty()) return;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    m_remoteAt = _stampOf(o.value(QStringLiteral("remoteAt")));
    m_unpushedSave = o.value(QStringLiteral("unpushed")).toBool();
    for (const auto& item : o.value(QStringLiteral("changes")).toArray()) {
        const QJsonArray c = item.toArray();
        if (c.size() != 3 || !c[0].isString()) continue;
        m_changes.insert(c[0].toString(), SyncedChange{_stampOf(c[1]), c[2].toBool(), ++m_changeSeq});
    }
}

void SyncedDocumentCore::writeSyncState() {
    OrderedJson changes = OrderedJson::array();
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it)
        changes.append(OrderedJson::array({it.key(), it->stamp, it->deleted}));
    const OrderedJson state = OrderedJson::object({
        {QStringLiteral("remoteAt"), m_remoteAt},
        {QStringLiteral("unpushed"), m_unpushedSave},
        {QStringLiteral("changes"), std::move(changes)},
    });
    enqueueWrite(syncKey(), state.toJsonString());
}

void SyncedDocumentCore::forgetSession(bool loaded) {
    m_pushTimer.stop();
    m_pushHeld = false;
    m_synced = false;
    m_pulled = false;
    m_pulledAccount.clear();
    m_loaded = loaded;
    m_updatedAt = 0;
    m_loadedStamp = 0;
    m_reconciled.reset();
    m_reconciledNow = false;
    m_remoteAt = 0;
    m_changes.clear();
    m_marks.clear();
    m_unpushedSave = false;
    m_hasBase = false;
    _syncedKeepBase(m_bulkBase, nullptr);
    m_saveKnown.reset();
    m_rowsGen = 0;
    ++m_epoch;
    ++m_pullSeq;
    dropStaged();
    resetState();
    if (onStateReplaced) onStateReplaced();
}

QCoro::Task<int> SyncedDocumentCore::pushPendingNow(std::chrono::milliseconds limit) {
    // Changes an earlier run left unpushed count too, read or not.
    if (!m_loaded && Prefs::contains(syncKey())) {
        m_loaded = true;
        load();
        m_owner->notify();
    }
    if (skipsSync() || !signedIn()) co_return unpushedCount();
    QPointer<SyncedDocumentCore> self(this);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Offline since the start: nothing may be pushed before the account's copy was seen.
    if (m_loaded && (!m_pulled || accountName() != m_pulledAccount) && m_pulling == 0) {
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        auto timedOut = std::make_shared<bool>(false);
        QTimer::singleShot(limit, Qt::PreciseTimer, this, [waiter, timedOut] {
            *timedOut = true;
            _release(*waiter);
        });
        [](QPointer<SyncedDocumentCore> d, std::shared_ptr<QPromise<void>> w) -> QCoro::Task<> {
            if (d) co_await d->syncFromAccount(true);
            _release(*w);
        }(self, waiter);
        QFuture<void> done = waiter->future();
        co_await done;
        if (!self) co_return 0;
        if (*timedOut) co_return unpushedCount();
    }
    if (!m_pulled || accountName() != m_pulledAccount) co_return unpushedCount();
    // A push in flight that carries every change is waited for, not sent again.
    const bool carried = carriedByPushInFlight();
    const bool due = pushPending() || (hasUnpushedChanges() && !carried);
    if (!due && !m_pushing) co_return 0;
    m_pushTimer.stop();
    // The snapshot is the live state, so a save whose write is still queued goes too.
    if (due) pushRemote();
    if (m_pushing) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        m_pushWaiters.append(waiter);
        QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), Qt::PreciseTimer, this, [waiter] { _release(*waiter); });
        QFuture<void> pushed = waiter->future();
        co_await pushed;
        if (!self) co_return 0;
    }
    co_return unpushedCount();
}

QCoro::Task<int> SyncedDocumentCore::pushAllPending(std::chrono::milliseconds limit) {
    std::vector<QCoro::Task<int>> running;
    for (auto* d : registry()) running.push_back(d->pushPendingNow(limit));
    int left = 0;
    for (auto& t : running) left += co_await std::move(t);
    co_return left;
}

QList<SyncedDocumentCore*> SyncedDocumentCore::documents() { return registry(); }

int SyncedDocumentCore::unpushedCountAll() {
    int n = 0;
    for (auto* d : registry()) n += d->unpushedCount();
    return n;
}

QCoro::Task<> SyncedDocumentCore::restoreAllParked(QString account) {
    const QList<QPointer<SyncedDocumentCore>> all(registry().cbegin(), registry().cend());
    for (const auto& d : all)
        if (d) co_await d->restoreParked(account);
}

QCoro::Task<> SyncedDocumentCore::clearLocal(SyncedClearOptions options) {
    // What was booked just before signing out still reaches the account,
    // but only the account this session pulled, and only for so long.
    if (options.pushFirst && signedIn() && m_pulled && accountName() == m_pulledAccount && (pushPending() || hasUnpushedChanges())) {
        QPointer<SyncedDocumentCore> self(this);
        auto pending = pushPendingNow(m_config.signOutPushLimit);
        co_await std::move(pending);
        if (!self) co_return;
        if (hasUnpushedChanges()) qWarning("%s: the last push did not finish in time", qPrintable(m_config.prefKey));
    }
    // What never reached the account waits on this device for its next sign-in,
    // also when this run never opened the document.
    if (options.keepUnsynced && !m_loaded && Prefs::contains(syncKey())) {
        m_loaded = true;
        load();
    }
    const bool ownsChanges = m_reconciled && !m_reconciled->isEmpty() && hasUnpushedChanges();
    const bool hasKept = !storedText(keptKey()).value_or(QString()).isEmpty();
    const std::optional<QString> parked =
        options.keepUnsynced && m_loaded && (ownsChanges || hasKept) ? parkedText() : std::nullopt;
    const QString earlier = storedText(parkedKey()).value_or(QString());
    const std::optional<QString> account = m_reconciled;
    forgetSession(m_config.loadedAfterClear);
    // Written in the new epoch: writes queued before the clear are dropped.
    if (parked) {
        // One account's changes at a time: another's earlier ones stay as a backup.
        const QString before = QJsonDocument::fromJson(earlier.toUtf8()).object().value(QStringLiteral("account")).toString();
        if (!earlier.isEmpty() && before != QJsonDocument::fromJson(parked->toUtf8()).object().value(QStringLiteral("account")).toString())
            keepAside(earlier, std::nullopt, "was kept for another account");
        enqueueWrite(parkedKey(), parked);
    }
    std::optional<QString> cleared;
    if (m_config.clearWritesEmptyText) cleared = QString();
    enqueueWrite(m_config.prefKey, cleared);
    for (const QString& key : {accountKey(), syncKey(), baseKey(), keptKey()})
        if (Prefs::contains(key)) enqueueWrite(key, std::nullopt);
    // Letting go drops only this account's kept changes, never another's.
    if (!options.keepUnsynced && !earlier.isEmpty() && account && !account->isEmpty() &&
        QJsonDocument::fromJson(earlier.toUtf8()).object().value(QStringLiteral("account")).toString() == *account)
        enqueueWrite(parkedKey(), std::nullopt);
    co_await flushWrites();
    m_owner->notify();
}

std::optional<QString> SyncedDocumentCore::parkedText() {
    const QString account = m_reconciled.value_or(QString());
    if (account.isEmpty()) return std::nullopt;
    OrderedJson changes = OrderedJson::array();
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it)
        changes.append(OrderedJson::array({it.key(), it->stamp, it->deleted}));
    const OrderedJson parked = OrderedJson::object({
        {QStringLiteral("account"), account},
        {QStringLiteral("document"), textOfSnapshot()()},
        {QStringLiteral("stamp"), m_updatedAt},
        {QStringLiteral("remoteAt"), m_remoteAt},
        {QStringLiteral("changes"), std::move(changes)},
        {QStringLiteral("base"), storedText(baseKey()).value_or(QString())},
        {QStringLiteral("kept"), storedText(keptKey()).value_or(QString())},
    });
    qWarning("%s: %d unsynced change(s) kept on this device for the account's next sign-in", qPrintable(m_config.prefKey),
             unpushedCount());
    return parked.toJsonString();
}

bool SyncedDocumentCore::hasParked() const { return !storedText(parkedKey()).value_or(QString()).isEmpty(); }

QCoro::Task<bool> SyncedDocumentCore::restoreParked(QString account) {
    const QString text = storedText(parkedKey()).value_or(QString());
    if (text.isEmpty() || account.isEmpty()) co_return false;
    const QJsonObject parked = QJsonDocument::fromJson(text.toUtf8()).object();
    if (parked.value(QStringLiteral("account")).toString() != account) co_return false;
    QPointer<SyncedDocumentCore> self(this);
    co_await flushWrites();
    if (!self) co_return false;
    if (!m_loaded) {
        co_await ensureLoadedOffThread();
        if (!self) co_return false;
    }
    // Cleared while it was read: read it now.
    if (!m_loaded) {
        m_loaded = true;
        load();
    }
    // Records made here since (as a guest) join the kept document as local changes.
    const QJsonObject guest = liveDocument();
    const QJsonObject kept = QJsonDocument::fromJson(parked.value(QStringLiteral("document")).toString().toUtf8()).object();
    QJsonObject merged = RecordMerge::mergeAdditions(kept, guest, shape());
    QHash<QString, SyncedChange> changes;
    for (const auto& item : parked.value(QStringLiteral("changes")).toArray()) {
        const QJsonArray c = item.toArray();
        if (c.size() == 3 && c[0].isString()) changes.insert(c[0].toString(), SyncedChange{_stampOf(c[1]), c[2].toBool(), ++m_changeSeq});
    }
    const auto keptRecords = RecordMerge::records(kept, shape());
    const auto guestRecords = RecordMerge::records(guest, shape());
    const qint64 now = Clock::nowMs();
    for (auto it = guestRecords.cbegin(); it != guestRecords.cend(); ++it)
        if (!keptRecords.contains(it.key()) && !changes.contains(it.key())) changes.insert(it.key(), SyncedChange{now, false, ++m_changeSeq});
    SyncedReadReport report;
    if (!stage(merged, report)) {
        dropStaged();
        co_return false;
    }
    commitStaged();
    m_carried = RecordMerge::carried(merged, liveDocument(), shape());
    m_updatedAt = std::max(_stampOf(parked.value(QStringLiteral("stamp"))), m_updatedAt);
    m_loadedStamp = m_updatedAt;
    m_remoteAt = _stampOf(parked.value(QStringLiteral("remoteAt")));
    m_changes = changes;
    m_unpushedSave = true;
    m_reconciled = account;
    m_reconciledNow = false;
    const QString base = parked.value(QStringLiteral("base")).toString();
    m_hasBase = !base.isEmpty();
    m_held = heldOf(base.toUtf8());
    _syncedKeepBase(m_bulkBase, nullptr);
    enqueueWrite(accountKey(), account);
    enqueueWrite(baseKey(), base.isEmpty() ? std::nullopt : std::optional<QString>(base));
    const QString keptVersions = parked.value(QStringLiteral("kept")).toString();
    if (!keptVersions.isEmpty()) enqueueWrite(keptKey(), keptVersions);
    if (onStateReplaced) onStateReplaced();
    enqueue(Write{.key = m_config.prefKey, .document = payloadOfSnapshot(), .epoch = m_epoch});
    writeSyncState();
    enqueueWrite(parkedKey(), std::nullopt);
    co_await flushWrites();
    if (!self) co_return false;
    m_owner->notify();
    co_return true;
}

QList<SyncedKeptVersion> SyncedDocumentCore::keptVersions() const {
    QList<SyncedKeptVersion> out;
    const QJsonArray list = QJsonDocument::fromJson(storedText(keptKey()).value_or(QString()).toUtf8()).array();
    for (const auto& v : list) {
        const QJsonObject o = v.toObject();
        out.append(SyncedKeptVersion{
            .key = o.value(QStringLiteral("key")).toString(),
            .member = o.value(QStringLiteral("member")).toString(),
            .record = o.value(QStringLiteral("record")),
            .at = _stampOf(o.value(QStringLiteral("at"))),
            .fromThisDevice = o.value(QStringLiteral("fromThisDevice")).toBool(),
        });
    }
    return out;
}

void SyncedDocumentCore::keepVersions(const QList<SyncedConflict>& conflicts, qint64 at) {
    if (conflicts.isEmpty()) return;
    QJsonArray list = QJsonDocument::fromJson(storedText(keptKey()).value_or(QString()).toUtf8()).array();
    for (const SyncedConflict& c : conflicts) {
        qWarning("%s: %s was changed on this device and on another; the %s version is kept aside", qPrintable(m_config.prefKey),
                 qPrintable(c.key), c.localLost ? "older local" : "older account");
        list.prepend(QJsonObject{{QStringLiteral("key"), c.key}, {QStringLiteral("member"), c.member},
                                 {QStringLiteral("record"), c.lost}, {QStringLiteral("at"), double(at)},
                                 {QStringLiteral("fromThisDevice"), c.localLost}});
    }
    while (list.size() > kMaxKept) list.removeLast();
    enqueueWrite(keptKey(), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

bool SyncedDocumentCore::restoreKept(int index) {
    QJsonArray list = QJsonDocument::fromJson(storedText(keptKey()).value_or(QString()).toUtf8()).array();
    if (index < 0 || index >= list.size()) return false;
    const QJsonObject kept = list[index].toObject();
    const QJsonObject document = RecordMerge::withRecord(liveDocument(), shape(), kept.value(QStringLiteral("member")).toString(),
                                                         kept.value(QStringLiteral("key")).toString(),
                                                         kept.value(QStringLiteral("record")));
    SyncedReadReport report;
    if (!stage(document, report)) {
        dropStaged();
        return false;
    }
    commitStaged();
    m_carried = RecordMerge::carried(document, liveDocument(), shape());
    list.removeAt(index);
    enqueueWrite(keptKey(), list.isEmpty() ? std::nullopt
                                           : std::optional<QString>(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))));
    markChanged(kept.value(QStringLiteral("key")).toString());
    save();
    return true;
}

QList<SyncedUnreadable> SyncedDocumentCore::unreadableRecords() const {
    QList<SyncedUnreadable> out;
    const QHash<QString, RecordMerge::Record> carried = RecordMerge::records(m_carried, shape());
    QStringList keys = carried.keys();
    keys.sort();
    for (const QString& key : keys) {
        const RecordMerge::Record& r = carried[key];
        QByteArray text = QJsonDocument(QJsonArray{r.value}).toJson(QJsonDocument::Compact);
        out.append({r.member, key, text.mid(1, text.size() - 2), false, {}, 0, 0});
    }
    const QHash<QString, RecordMerge::Record> held = RecordMerge::records(m_held, shape());
    for (const PrefsKeptRecord& k : Prefs::keptRecords(m_config.prefKey)) {
        QString key;
        for (const SyncedMember& m : shape().members)
            if (m.name == k.member) key = m.kind == SyncedMember::Kind::value ? m.keyPrefix : m.keyPrefix + k.slot;
        QByteArray account;
        if (const auto it = held.constFind(key); it != held.cend()) {
            account = QJsonDocument(QJsonArray{it->value}).toJson(QJsonDocument::Compact);
            account = account.mid(1, account.size() - 2);
        }
        out.append({k.member, key, k.bytes, true, account, k.id, k.keptAt, k.member.isEmpty()});
    }
    out.append(unreadableBackups());
    return out;
}

QList<SyncedUnreadable> SyncedDocumentCore::unreadableBackups() const {
    QList<SyncedUnreadable> out;
    QStringList keys = backupKeys();
    // The one on its way to the disk now counts too.
    if (m_issuing && !m_issuing->remove && m_issuing->key.startsWith(backupKey()) && !keys.contains(m_issuing->key)) keys.append(m_issuing->key);
    for (const QString& key : keys) {
        // The text as stored, or as it is on its way to the disk.
        std::optional<QStringList> list;
        if (Prefs::holdsList(key)) list = Prefs::getStringList(key);
        for (const Write* w : {m_issuing ? &*m_issuing : nullptr})
            if (w && w->key == key && w->list) list = w->list;
        for (const auto& w : m_writes)
            if (w.key == key && w.list) list = w.list;
        const std::optional<QString> stored = storedText(key);
        if (!stored && !list) continue;
        QByteArray text;
        if (list) {
            QJsonArray items;
            for (const QString& item : *list) items.append(item);
            text = QJsonDocument(items).toJson(QJsonDocument::Compact);
        } else {
            text = stored->toUtf8();
        }
        // Read once per text (a key let go may hold another later).
        const size_t hash = qHash(text);
        auto it = m_backupReads.find(key);
        if (it == m_backupReads.end() || it->first != hash) {
            // Backups that read (another account's document, one with a few
            // unreadable records listed on their own) are no loss.
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
            it = m_backupReads.insert(key, {hash, !list && err.error == QJsonParseError::NoError && doc.isObject() && reads(doc.object())});
        }
        if (it->second) continue;
        out.append({{}, key, text, true, {}, 0, 0, true});
    }
    return out;
}

SyncedDocumentCore::RestoreOutcome SyncedDocumentCore::restoreWhole(const QByteArray& text) {
    QJsonParseError err{};
    const QJsonDocument parsed = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !parsed.isObject()) return RestoreOutcome::notJson;
    const QJsonObject mended = parsed.object();
    if (!reads(mended)) return RestoreOutcome::stillUnreadable;
    // What the state holds now stays; every record only the text has joins it.
    const QJsonObject live = liveDocument();
    const QJsonObject document = RecordMerge::mergeAdditions(live, mended, shape());
    SyncedReadReport report;
    if (!stage(document, report)) {
        dropStaged();
        return RestoreOutcome::stillUnreadable;
    }
    commitStaged();
    m_carried = RecordMerge::carried(document, liveDocument(), shape());
    const QHash<QString, RecordMerge::Record> before = RecordMerge::records(live, shape());
    for (const QString& key : RecordMerge::records(mended, shape()).keys())
        if (!before.contains(key)) markChanged(key);
    return RestoreOutcome::restored;
}

SyncedDocumentCore::RestoreOutcome SyncedDocumentCore::restoreUnreadable(const SyncedUnreadable& record, const QByteArray& text) {
    if (record.whole) {
        // A whole text (a backup, a damaged head row, a value whose bytes were
        // kept aside): its records join the state and it is let go.
        const RestoreOutcome outcome = restoreWhole(text);
        if (outcome != RestoreOutcome::restored) return outcome;
        if (record.keptId != 0) Prefs::forgetKeptRecord(m_config.prefKey, record.keptId);
        else enqueueWrite(record.key, std::nullopt);
        save();
        return outcome;
    }
    QJsonParseError err{};
    const QJsonArray parsed = QJsonDocument::fromJson('[' + text + ']', &err).array();
    if (err.error != QJsonParseError::NoError || parsed.size() != 1) return RestoreOutcome::notJson;
    const qsizetype unreadBefore = RecordMerge::records(m_carried, shape()).size();
    const QJsonObject document = RecordMerge::withRecord(liveDocument(), shape(), record.member, record.key, parsed.at(0));
    SyncedReadReport report;
    // Read now means: the reader skips one record fewer than before (a damaged one was not among them).
    if (!stage(document, report) || report.skipped().size() > unreadBefore - (record.damaged ? 0 : 1)) {
        dropStaged();
        return RestoreOutcome::stillUnreadable;
    }
    commitStaged();
    m_carried = {};
    m_carried = RecordMerge::carried(document, liveDocument(), shape());
    if (record.damaged) {
        Prefs::forgetKeptRecord(m_config.prefKey, record.keptId);
        m_held = RecordMerge::takeRecords(m_held, {record.key}, shape()).first;
    }
    markChanged(record.key);
    save();
    return RestoreOutcome::restored;
}

QCoro::Task<bool> SyncedDocumentCore::forgetDamaged(SyncedUnreadable record) {
    if (!record.damaged) co_return false;
    QPointer<SyncedDocumentCore> self(this);
    if (record.whole && record.keptId == 0) {
        // Still the stored text itself (no change since it was found): the state takes its place.
        if (Prefs::getString(m_config.prefKey).value_or(QString()).toUtf8() == record.text || Prefs::holdsList(m_config.prefKey))
            enqueue(Write{.key = m_config.prefKey, .document = payloadOfSnapshot(), .epoch = m_epoch});
        enqueueWrite(record.key, std::nullopt);
        auto flushing = flushWrites();
        co_await std::move(flushing);
        if (!self) co_return false;
        m_owner->notify();
        co_return !Prefs::contains(record.key);
    }
    auto forgetting = Prefs::forgetKeptRecord(m_config.prefKey, record.keptId);
    const bool done = co_await std::move(forgetting);
    if (!self) co_return done;
    auto [rest, dropped] = RecordMerge::takeRecords(m_held, {record.key}, shape());
    if (done && !dropped.isEmpty()) {
        // The account's copy goes too: the user chose to let the record go.
        m_held = std::move(rest);
        markDeleted(record.key);
        save();
        co_return done;
    }
    m_owner->notify();
    co_return done;
}

void SyncedDocumentCore::writeBase(const QByteArray& text, std::shared_ptr<const RecordMerge::BulkBase> kept) {
    m_hasBase = !text.isEmpty();
    // What the merge reads of the base is kept beside it, or read again from the text.
    _syncedKeepBase(m_bulkBase, std::move(kept));
    enqueue(Write{.key = baseKey(), .utf8 = text, .epoch = m_epoch});
}

void SyncedDocumentCore::resetForTests() { forgetSession(false); }

QList<RecordRows::Member> SyncedDocumentCore::rowMembers() const {
    QList<RecordRows::Member> out;
    for (const SyncedMember& m : shape().members) {
        const RecordRows::Kind kind = m.kind == SyncedMember::Kind::list  ? RecordRows::Kind::list
                                      : m.kind == SyncedMember::Kind::map ? RecordRows::Kind::map
                                                                          : RecordRows::Kind::value;
        out.append({m.name, kind});
    }
    return out;
}

// ---- serialised writes

void SyncedDocumentCore::enqueue(Write w) {
    if (w.document) w.stateGen = m_stateGen;
    if (w.key == baseKey()) ++m_baseSeq;
    m_writes.append(std::move(w));
    ++m_writesQueued;
    if (!m_draining) drainWrites();
}

std::optional<QString> SyncedDocumentCore::storedText(const QString& key) const {
    // Newest first: the last queued write of the key wins; one of an earlier
    // epoch is dropped when its turn comes, so it does not count. (Texts made
    // on a worker and lists are not known yet: the stored value stands.)
    auto pendingOf = [&](const Write& w) -> std::optional<std::optional<QString>> {
        if (w.key != key || w.epoch != m_epoch) return std::nullopt;
        if (w.produce || w.document || w.list) return Prefs::getString(key);
        if (w.utf8) return QString::fromUtf8(*w.utf8);
        return w.remove ? std::optional<QString>() : w.text;
    };
    for (auto it = m_writes.crbegin(); it != m_writes.crend(); ++it)
        if (auto text = pendingOf(*it)) return *text;
    if (m_issuing)
        if (auto text = pendingOf(*m_issuing)) return *text;
    return Prefs::getString(key);
}

std::optional<HeldText> SyncedDocumentCore::storedHeld(const QString& key) const {
    auto pendingOf = [&](const Write& w) -> std::optional<std::optional<HeldText>> {
        if (w.key != key || w.epoch != m_epoch) return std::nullopt;
        if (w.produce || w.document || w.list) return Prefs::getText(key);
        if (w.utf8) return HeldText::ofUtf8(*w.utf8);
        return w.remove || !w.text ? std::optional<HeldText>() : std::optional<HeldText>(HeldText(*w.text));
    };
    for (auto it = m_writes.crbegin(); it != m_writes.crend(); ++it)
        if (auto text = pendingOf(*it)) return *text;
    if (m_issuing)
        if (auto text = pendingOf(*m_issuing)) return *text;
    return Prefs::getText(key);
}

void SyncedDocumentCore::enqueueWrite(const QString& key, std::optional<QString> text, std::function<void(bool)> done) {
    Write w{.key = key, .text = std::move(text), .epoch = m_epoch, .done = std::move(done)};
    w.remove = !w.text.has_value();
    enqueue(std::move(w));
}

QCoro::Task<> SyncedDocumentCore::drainWrites() {
    m_draining = true;
    QPointer<SyncedDocumentCore> self(this);
    while (self && !m_writes.isEmpty()) {
        Write w = m_writes.takeFirst();
        // A burst of saves of one document writes only the newest.
        QList<std::function<void(bool)>> alsoDone;
        int coalesced = 0;
        while (!m_writes.isEmpty() && m_writes.first().key == w.key && m_writes.first().epoch == w.epoch) {
            if (w.done) alsoDone.append(std::move(w.done));
            w = m_writes.takeFirst();
            ++coalesced;
        }
        m_issuing = w;
        if (g_writeDelay.count() > 0) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(g_writeDelay);
            co_await pause;
            if (!self) co_return;
        }
        // A write of an earlier epoch belongs to a document clearLocal forgot.
        bool current = w.epoch == m_epoch;
        if (current && w.produce) {
            auto future = QtConcurrent::run(w.produce);
            w.text = co_await future;
            if (!self) co_return;
            current = w.epoch == m_epoch;
        }
        // The rows that changed, found on a worker against the stored ones.
        std::optional<RecordRows::Change> change;
        if (current && w.document) {
            // The snapshot and the stored rows are let go on the worker once
            // used: a copy still held would make the next change here copy the
            // whole state, and the rows' update copy every row.
            // After a merge of the snapshot the rows were made from, only the
            // records the merge did not take as they were are written to compare.
            std::shared_ptr<const RowsKnown> known = w.known && w.known->fromGen == m_rowsGen ? w.known : nullptr;
            auto future = QtConcurrent::run([make = std::exchange(w.document, nullptr), stored = Prefs::rows(w.key), members = rowMembers(),
                                             known = std::move(known)]() mutable {
                const OrderedJson document = std::exchange(make, nullptr)();
                const RecordRows::Known rowsKnown{.member = known ? known->member : QString(),
                                                  .differ = known ? known->differ.get() : nullptr,
                                                  .stored = &stored};
                RecordRows::Change change = RecordRows::diff(stored, RecordRows::split(document, members, known ? &rowsKnown : nullptr));
                stored = {};
                return change;
            });
            if (m_issuing) m_issuing->document = [] { return OrderedJson(); };
            change = co_await future;
            if (!self) co_return;
            current = w.epoch == m_epoch;
        }
        // Written only once SQLite has committed it; a refused write stays in
        // the preferences' memory and is retried there.
        bool committed = false;
        if (current) {
            // Rows written otherwise are no longer known to be any state's.
            if (!change && w.key == m_config.prefKey) m_rowsGen = 0;
            if (change) {
                m_rowsGen = w.stateGen;
                auto pending = Prefs::writeRows(w.key, std::move(*change));
                committed = co_await std::move(pending);
            } else if (w.list) {
                auto pending = Prefs::setStringList(w.key, *w.list);
                committed = co_await std::move(pending);
            } else if (w.utf8) {
                auto pending = Prefs::setUtf8(w.key, *w.utf8);
                committed = co_await std::move(pending);
            } else {
                auto pending = Prefs::setString(w.key, w.remove ? std::nullopt : w.text);
                committed = co_await std::move(pending);
            }
            if (!self) co_return;
        }
        m_issuing.reset();
        m_writesDone += quint64(1 + coalesced);
        const bool written = committed && w.epoch == m_epoch;
        for (auto& d : alsoDone) d(written);
        if (w.done) w.done(written);
        releaseFlushWaiters();
        emit writeFinished();
    }
    if (self) m_draining = false;
}

// Waiting on the signals with qCoro is not safe here: a signal emitted twice
// before the loop runs resumes a freed awaiter. A promise per waiter is.
QCoro::Task<> SyncedDocumentCore::flushWrites() {
    const quint64 target = m_writesQueued;
    if (m_writesDone >= target) co_return;
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_flushWaiters.append({target, waiter});
    QFuture<void> flushed = waiter->future();
    co_await flushed;
}

void SyncedDocumentCore::releaseFlushWaiters() {
    for (qsizetype i = 0; i < m_flushWaiters.size();) {
        if (m_flushWaiters[i].first > m_writesDone) {
            ++i;
            continue;
        }
        const auto waiter = m_flushWaiters.takeAt(i).second;
        _release(*waiter);
    }
}

bool SyncedDocumentCore::allWritesDone() {
    for (auto* d : registry())
        if (d->m_writesDone < d->m_writesQueued) return false;
    return true;
}

QCoro::Task<> SyncedDocumentCore::flushAll() {
    const QList<SyncedDocumentCore*> all = registry();
    for (auto* d : all) {
        QPointer<SyncedDocumentCore> guard(d);
        if (guard) co_await guard->flushWrites();
    }
}

void SyncedDocumentCore::retryUnpulled() {
    const QList<SyncedDocumentCore*> all = registry();
    for (auto* d : all) {
        if (d->skipsSync() || !d->signedIn() || !d->m_synced || d->m_pulling > 0) continue;
        if (d->m_pulled && d->accountName() == d->m_pulledAccount) continue;
        d->syncFromAccount(true);
    }
}

// ---- account sync

void SyncedDocumentCore::schedulePush(bool immediate) {
    if (skipsSync() || !signedIn()) return;
    // Until the account's copy has been seen, a push could overwrite it.
    if (!m_pulled || accountName() != m_pulledAccount) {
        m_pushHeld = true;
        return;
    }
    // A save whose write ends after a push already took it along (a sign-out
    // pushes the live state at once) needs no push of its own: that push's
    // end decides what is left.
    if (!immediate && carriedByPushInFlight()) return;
    m_pushTimer.start(immediate ? std::chrono::milliseconds(0) : pushDelay());
}

bool SyncedDocumentCore::carriedByPushInFlight() const {
    return m_pushing && m_changeSeq <= m_inFlightChangeSeq && m_saveSeq <= m_inFlightSaveSeq;
}

QCoro::Task<> SyncedDocumentCore::pushRemote() {
    if (!signedIn() || !m_pulled || accountName() != m_pulledAccount) co_return;
    QPointer<SyncedDocumentCore> self(this);
    ++m_pushing;
    const int epoch = m_epoch;
    const qint64 stamp = m_updatedAt;
    const quint64 changeSeq = m_changeSeq;
    const quint64 saveSeq = m_saveSeq;
    m_inFlightChangeSeq = std::max(m_inFlightChangeSeq, changeSeq);
    m_inFlightSaveSeq = std::max(m_inFlightSaveSeq, saveSeq);
    bool ok = false;
    QByteArray pushedText;
    std::shared_ptr<const RecordMerge::BulkBase> pushedBase;
    try {
        // The snapshot is serialised on a worker; the body is too (Api). The
        // document comes back shared, so that it is moved on, never copied
        // or freed on this thread.
        struct Made {
            OrderedJson document;
            QByteArray text;
            std::shared_ptr<const RecordMerge::BulkBase> base;
        };
        auto future = QtConcurrent::run([produce = pushOfSnapshot(), member = bulkMember()] {
            auto made = std::make_shared<Made>();
            made->document = produce();
            // The base this push makes, kept as a merge reads it.
            RecordMerge::BulkText text = member.isEmpty() ? RecordMerge::BulkText{made->document.toJson(), nullptr}
                                                          : RecordMerge::writeBulkBase(made->document, member);
            made->text = std::move(text.text);
            made->base = std::move(text.base);
            return made;
        });
        const auto made = co_await future;
        if (!self) co_return;
        if (epoch == m_epoch) {
            pushedText = std::move(made->text);
            pushedBase = std::move(made->base);
            auto pending = m_config.push(std::move(made->document));
            co_await std::move(pending);
            ok = true;
        }
    } catch (...) {
        // The next change or the next sync pushes again.
    }
    if (!self) co_return;
    if (--m_pushing == 0) m_inFlightChangeSeq = m_inFlightSaveSeq = 0;
    if (ok && epoch == m_epoch) {
        // What the push carried is the account's now; later changes stay pending.
        for (auto it = m_changes.begin(); it != m_changes.end();) {
            if (it->seq <= changeSeq) it = m_changes.erase(it);
            else ++it;
        }
        if (m_saveSeq == saveSeq) m_unpushedSave = false;
        // Pushes may overlap: an older one finishing late never moves this back.
        if (stamp >= m_remoteAt) {
            m_remoteAt = stamp;
            // What the account holds now is what this device agreed on.
            writeBase(pushedText, std::move(pushedBase));
        }
        writeSyncState();
    }
    // Sign-out waits for every push in flight, the one it started included.
    if (m_pushing == 0) {
        const auto waiters = std::exchange(m_pushWaiters, {});
        for (const auto& waiter : waiters) _release(*waiter);
    }
    emit pushFinished();
}

QCoro::Task<> SyncedDocumentCore::syncFromAccount(bool force) {
    if (skipsSync()) co_return;
    if (!force && m_synced) co_return;
    if (!signedIn()) co_return;
    QPointer<SyncedDocumentCore> self(this);
    if (!m_loaded) {
        // Read on a worker; a load already on its way is waited for.
        const bool loadedNow = co_await ensureLoadedOffThread();
        if (!self || !m_loaded) co_return;
        if (loadedNow) m_owner->notify();
        if ((!force && m_synced) || !signedIn()) co_return;
    }
    m_synced = true;
    const QString account = accountName();
    const int epoch = m_epoch;
    const int pull = ++m_pullSeq;
    QJsonValue reply;
    QByteArray replyText;
    bool emptied = false;
    std::shared_ptr<const RecordMerge::BulkReply> replyRead;
    PullAhead ahead;
    bool answered = false;
    ++m_pulling;
    try {
        if (m_config.fetchText) {
            auto pending = m_config.fetchText();
            // While the reply is on its way a worker writes the state once
            // and keys its records for the merge: each record keeps what it
            // wrote, so a later merge hashes and copies kept texts instead of
            // writing every record, and this one takes the keyed records as
            // they are if the state is still the same. The base's text is
            // read then too, unless its records are kept.
            QFuture<std::shared_ptr<const RecordMerge::BulkReply>> baseReading;
            QFuture<std::shared_ptr<const RecordMerge::BulkLocal>> localReading;
            if (!bulkMember().isEmpty()) {
                ahead.localGen = m_stateGen;
                ahead.localAt = updatedAt();
                ahead.localCarried = carriedAndHeld();
                localReading = QtConcurrent::run(bulkLocalOfSnapshot());
                if (m_hasBase && !m_bulkBase) {
                    ahead.baseSeq = m_baseSeq;
                    baseReading = QtConcurrent::run([text = storedHeld(baseKey()).value_or(HeldText()), member = bulkMember()] {
                        return RecordMerge::readBulkBaseText(text.toUtf8(), member);
                    });
                }
            }
            replyText = co_await std::move(pending);
            if (baseReading.isValid()) {
                ahead.baseRead = co_await baseReading;
                if (!self) co_return;
            }
            if (localReading.isValid()) {
                ahead.localRead = co_await localReading;
                if (!self) co_return;
            }
            // Read on a worker; the large member's records stay in the text for the merge.
            // The records are keyed and hashed in the same pass, for the merge.
            auto reading = QtConcurrent::run([text = replyText, field = m_config.remoteField, member = bulkMember()] {
                bool emptiedList = false;
                std::shared_ptr<const RecordMerge::BulkReply> records;
                std::optional<QJsonValue> skeleton = RecordMerge::replySkeleton(text, field, member, &emptiedList, &records);
                if (!skeleton) {
                    QJsonParseError err{};
                    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
                    if (err.error != QJsonParseError::NoError) return std::make_tuple(std::optional<QJsonValue>(), false, records);
                    skeleton = doc.isObject() ? QJsonValue(doc.object()) : doc.isArray() ? QJsonValue(doc.array()) : QJsonValue();
                }
                return std::make_tuple(skeleton, emptiedList, records);
            });
            auto read = co_await reading;
            if (!std::get<0>(read)) throw std::runtime_error("the reply is no JSON");
            reply = *std::get<0>(read);
            emptied = std::get<1>(read);
            replyRead = std::move(std::get<2>(read));
        } else {
            auto pending = m_config.fetch();
            reply = co_await std::move(pending);
        }
        answered = true;
    } catch (...) {
    }
    if (!self) co_return;
    --m_pulling;
    // Counted when this pass ends, however it ends from here on.
    struct PullEnd {
        QPointer<SyncedDocumentCore> doc;
        ~PullEnd() {
            if (doc) ++doc->m_pullsHandled;
        }
    } pullEnd{self};
    if (!answered) co_return;
    // Cleared, superseded by a later pull, or another account by now.
    if (epoch != m_epoch || pull != m_pullSeq) co_return;
    if (!signedIn() || accountName() != account) co_return;
    if (!reply.isObject()) {
        qWarning("%s: the account's reply is not an object; nothing is pushed until a pull answers", qPrintable(m_config.prefKey));
        co_return;
    }
    // Named first: GCC 12 destroys temporaries of a co_await expression twice.
    QJsonObject replyObject = reply.toObject();
    co_await applyReply(std::move(replyObject), account, epoch, pull, std::move(replyText), emptied, std::move(replyRead), std::move(ahead));
}

QCoro::Task<> SyncedDocumentCore::applyReply(QJsonObject reply, QString account, int epoch, int pull, QByteArray replyText,
                                             bool emptied, std::shared_ptr<const RecordMerge::BulkReply> replyRead, PullAhead ahead) {
    QPointer<SyncedDocumentCore> self(this);
    const QJsonValue remote = reply.value(m_config.remoteField);
    const qint64 at = _stampOf(reply.value(QStringLiteral("at")));
    const bool otherAccount = reconciledWithAnother(account);

    if (remote.isUndefined()) {
        // Only an explicit null says the account has none; a reply without the
        // member is not this store's answer, and nothing may be pushed on it.
        qWarning("%s: the reply has no %s member; nothing is taken or pushed until a pull answers", qPrintable(m_config.prefKey),
                 qPrintable(m_config.remoteField));
        co_return;
    }
    if (remote.isNull()) {
        // The account has no document.
        m_pulled = true;
        m_pulledAccount = account;
        m_pushHeld = false;
        if (otherAccount) {
            keepLiveAside("belongs to another account");
            resetState();
            m_updatedAt = 0;
            m_changes.clear();
            m_unpushedSave = false;
            if (onStateReplaced) onStateReplaced();
            enqueue(Write{.key = m_config.prefKey, .document = payloadOfSnapshot(), .epoch = m_epoch});
            m_owner->notify();
        }
        markReconciled(account);
        schedulePush(true);
        co_return;
    }
    QString why;
    if (!remote.isObject() || !RecordMerge::wellFormed(remote.toObject(), shape(), &why)) {
        qWarning("%s: the account's copy is not a document of this store (%s); the local document stays and nothing is pushed",
                 qPrintable(m_config.prefKey), qPrintable(remote.isObject() ? why : QStringLiteral("not an object")));
        tellRefusedReply(QStringLiteral("账号里的%1格式不对，无法读取：没有采用，也不会上传，这台设备上的%1保持原样").arg(m_config.title));
        co_return;
    }

    MergePlan plan;
    plan.remoteAt = at;
    plan.replyText = std::move(replyText);
    plan.remoteField = m_config.remoteField;
    plan.remoteEmptied = emptied;
    plan.replyRead = std::move(replyRead);
    // Another account's copy never holds this device's records.
    if (!otherAccount) plan.heldKeys = damagedKeys();
    if (otherAccount) {
        plan.mode = MergeMode::adoptRemote;
    } else if (!reconciledWith(account)) {
        plan.mode = MergeMode::addLocal;
    } else if (m_hasBase) {
        plan.mode = MergeMode::threeWay;
        plan.baseText = storedHeld(baseKey()).value_or(HeldText());
        plan.base = m_bulkBase;
        // Read ahead from this very base only.
        if (!plan.base && ahead.baseSeq == m_baseSeq) plan.baseTextRead = ahead.baseRead;
    } else if (hasUnpushedChanges()) {
        // An earlier version kept no base: what this device changed is known
        // by key, everything else is the account's.
        plan.mode = MergeMode::changedKeys;
    } else {
        plan.mode = m_updatedAt < at ? MergeMode::adoptRemote : MergeMode::keepLocal;
    }

    SyncedMergeResult result;
    quint64 snapshotGen = 0;
    // A local change made while the merge ran is merged in again.
    for (int attempt = 0;; ++attempt) {
        for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it) {
            plan.changedKeys.insert(it.key(), it->deleted);
            plan.changeStamps.insert(it.key(), it->stamp);
        }
        const quint64 saves = m_saveSeq;
        snapshotGen = m_stateGen;
        // The records read ahead, only of the very state the merge takes.
        const bool localSame = ahead.localGen == m_stateGen && ahead.localAt == updatedAt() && ahead.localCarried == carriedAndHeld();
        plan.localRead = localSame ? ahead.localRead : nullptr;
        QJsonObject remoteObject = remote.toObject();
        result = co_await mergeOffThread(std::move(remoteObject), plan);
        if (!self) co_return;
        if (epoch != m_epoch || pull != m_pullSeq || !signedIn() || accountName() != account) {
            dropStaged();
            co_return;
        }
        if (!result.readable) {
            dropStaged();
            qWarning("%s: the account's copy is unreadable (%lld items are no records); the local document stays and nothing is pushed",
                     qPrintable(m_config.prefKey), static_cast<long long>(result.strays));
            if (result.strays > 0)
                tellRefusedReply(QStringLiteral("账号里的%1有 %2 条记录无法读取（不是完整的记录）：没有采用，也不会上传，这台设备上的%1保持原样")
                                     .arg(m_config.title)
                                     .arg(result.strays));
            else
                tellRefusedReply(QStringLiteral("账号里的%1无法读取：没有采用，也不会上传，这台设备上的%1保持原样").arg(m_config.title));
            co_return;
        }
        if (saves == m_saveSeq || attempt >= 3) break;
        dropStaged();
    }
    // The reply's text and its reading go on a worker: freed here they would stall this thread.
    QtConcurrent::run([text = std::exchange(plan.replyText, {}), read = std::exchange(plan.replyRead, {}), base = std::exchange(plan.base, {}),
                       baseText = std::exchange(plan.baseTextRead, {}), aheadBase = std::exchange(ahead.baseRead, {}),
                       local = std::exchange(plan.localRead, {}), aheadLocal = std::exchange(ahead.localRead, {})] {});
    for (const auto& what : result.skipped)
        qWarning("%s: carried an unreadable %s of the account's copy through", qPrintable(m_config.prefKey), qPrintable(what));
    m_pulled = true;
    m_pulledAccount = account;
    m_pushHeld = false;

    if (otherAccount) {
        // Another account's document is never merged into this one.
        keepLiveAside("belongs to another account");
        m_changes.clear();
        m_unpushedSave = false;
        adopt(at, account, result);
        co_return;
    }
    if (plan.mode == MergeMode::keepLocal) {
        dropStaged();
        m_held = result.held;
        markReconciled(account);
        schedulePush(true);
        co_return;
    }
    keepVersions(result.conflicts, Clock::nowMs());
    if (result.sameAsRemote) {
        // Every local change is on the account already (or lost to a newer one, kept aside).
        m_changes.clear();
        m_unpushedSave = false;
        adopt(at, account, result, snapshotGen);
        co_return;
    }
    // Both sides' changes: the merged document is saved and pushed.
    const qint64 mine = m_updatedAt;
    commitStaged();
    m_carried = result.carried;
    m_held = result.held;
    m_remoteAt = at;
    m_updatedAt = std::max(mine, at);
    markReconciled(account);
    writeBase(result.remoteText, result.remoteBase);
    if (result.bulkDiffer) m_saveKnown = std::make_shared<const RowsKnown>(RowsKnown{snapshotGen, bulkMember(), result.bulkDiffer});
    save();
}

void SyncedDocumentCore::tellRefusedReply(const QString& text) {
    // Once a run for the same refusal: pulls repeat, the cause stays.
    if (m_toldRefusal == text) return;
    m_toldRefusal = text;
    Notifications::toast(text, 5000);
}

void SyncedDocumentCore::adopt(qint64 at, const QString& account, const SyncedMergeResult& merged, quint64 mergedFrom) {
    commitStaged();
    m_carried = merged.carried;
    m_held = merged.held;
    m_updatedAt = at;
    m_remoteAt = at;
    markReconciled(account);
    if (onStateReplaced) onStateReplaced();
    Write w{.key = m_config.prefKey, .document = payloadOfSnapshot(), .epoch = m_epoch};
    if (merged.bulkDiffer) w.known = std::make_shared<const RowsKnown>(RowsKnown{mergedFrom, bulkMember(), merged.bulkDiffer});
    enqueue(std::move(w));
    writeBase(merged.remoteText, merged.remoteBase);
    writeSyncState();
    m_owner->notify();
}

void SyncedDocumentCore::markReconciled(const QString& account) {
    m_reconciledNow = true;
    if (m_reconciled == account) return;
    m_reconciled = account;
    enqueueWrite(accountKey(), account);
}

// Earlier versions named the account by its display name.
static bool _syncedSameAccount(const std::optional<QString>& stored, const QString& account) {
    if (!stored || stored->isEmpty()) return false;
    if (*stored == account) return true;
    const auto& user = AppState::instance().user();
    return user && !stored->startsWith(QStringLiteral("uid:")) && *stored == user->name;
}

bool SyncedDocumentCore::reconciledWith(const QString& account) const {
    return _syncedSameAccount(m_reconciled, account) && (m_loadedStamp != 0 || m_reconciledNow);
}

bool SyncedDocumentCore::reconciledWithAnother(const QString& account) const {
    return m_reconciled && !m_reconciled->isEmpty() && !_syncedSameAccount(m_reconciled, account);
}
