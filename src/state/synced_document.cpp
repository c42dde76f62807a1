#include "state/synced_document.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "services/api.h"
#include "services/platform_native.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "toolkit/clock.h"
#include "toolkit/json_number.h"

namespace {

bool g_syncInTests = false;
std::optional<std::chrono::milliseconds> g_pushDelay;
std::chrono::milliseconds g_writeDelay{0};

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
    connect(&m_pushTimer, &QTimer::timeout, this, [this] { pushRemote(); });
    registry().append(this);
}

SyncedDocumentCore::~SyncedDocumentCore() {
    m_pushTimer.stop();
    registry().removeAll(this);
    // Whoever still waits wakes up and finds the document gone.
    for (const auto& w : std::exchange(m_flushWaiters, {})) _release(*w.second);
    for (const auto& w : std::exchange(m_pushWaiters, {})) _release(*w);
}

void SyncedDocumentCore::setSyncInTests(bool on) { g_syncInTests = on; }

void SyncedDocumentCore::setPushDelayForTests(std::optional<std::chrono::milliseconds> delay) { g_pushDelay = delay; }

void SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds delay) { g_writeDelay = delay; }

bool SyncedDocumentCore::skipsSync() const { return Platform::isTest() && !g_syncInTests; }

bool SyncedDocumentCore::signedIn() const { return AppState::instance().user().has_value() && !Api::token().isEmpty(); }

QString SyncedDocumentCore::accountName() const {
    const auto& user = AppState::instance().user();
    return user ? user->name : QString();
}

std::chrono::milliseconds SyncedDocumentCore::pushDelay() const { return g_pushDelay.value_or(m_config.pushDelay); }

// ---- local document

bool SyncedDocumentCore::ensureLoaded() {
    if (m_loaded) return false;
    m_loaded = true;
    load();
    return true;
}

void SyncedDocumentCore::load() {
    resetState();
    m_updatedAt = 0;
    const QString& key = m_config.prefKey;
    if (Prefs::holdsList(key)) {
        // A value of the wrong type is no document, but it is not nothing either.
        keepAside(std::nullopt, Prefs::getStringList(key), "is not a text");
    } else if (const QString text = Prefs::getString(key).value_or(QString()); !text.isEmpty()) {
        const QByteArray utf8 = text.toUtf8();
        SyncedReadReport report;
        QJsonObject head;
        std::optional<bool> readable = stageText(utf8, head, report);
        if (!readable) {
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(utf8, &err);
            head = doc.object();
            readable = err.error == QJsonParseError::NoError && doc.isObject() && stage(head, report);
        }
        if (*readable) {
            commitStaged();
            m_updatedAt = _stampOf(head.value(m_config.stampField));
            if (report.skippedAny()) {
                for (const auto& what : report.skipped())
                    qWarning("%s: skipped an unreadable %s", qPrintable(key), qPrintable(what));
                // The next save drops those records: the whole text stays in a backup.
                keepAside(text, std::nullopt, "has unreadable records");
            }
        } else {
            dropStaged();
            keepAside(text, std::nullopt, "is unreadable");
        }
    }
    m_loadedStamp = m_updatedAt;
    m_reconciled = Prefs::getString(accountKey());
    m_reconciledNow = false;
    readSyncState();
    if (onStateReplaced) onStateReplaced();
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
    Write w{.key = m_config.prefKey, .produce = textOfSnapshot(), .epoch = m_epoch, .done = [this](bool written) {
                if (written) schedulePush(false);
            }};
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
    ++m_epoch;
    ++m_pullSeq;
    dropStaged();
    resetState();
    if (onStateReplaced) onStateReplaced();
}

QCoro::Task<> SyncedDocumentCore::clearLocal() {
    // What was booked just before signing out still reaches the account,
    // but only the account this session pulled, and only for so long.
    if (signedIn() && m_pulled && accountName() == m_pulledAccount && (pushPending() || hasUnpushedChanges())) {
        m_pushTimer.stop();
        pushRemote();
        if (m_pushing) {
            QPointer<SyncedDocumentCore> self(this);
            auto waiter = std::make_shared<QPromise<void>>();
            waiter->start();
            m_pushWaiters.append(waiter);
            QTimer::singleShot(m_config.signOutPushLimit, Qt::PreciseTimer, this, [waiter] { _release(*waiter); });
            QFuture<void> pushed = waiter->future();
            co_await pushed;
            if (!self) co_return;
            if (m_pushing) qWarning("%s: the last push did not finish in time; signing out without it", qPrintable(m_config.prefKey));
        }
    }
    forgetSession(m_config.loadedAfterClear);
    std::optional<QString> cleared;
    if (m_config.clearWritesEmptyText) cleared = QString();
    enqueueWrite(m_config.prefKey, cleared);
    if (Prefs::contains(accountKey())) enqueueWrite(accountKey(), std::nullopt);
    if (Prefs::contains(syncKey())) enqueueWrite(syncKey(), std::nullopt);
    co_await flushWrites();
    m_owner->notify();
}

void SyncedDocumentCore::resetForTests() { forgetSession(false); }

// ---- serialised writes

void SyncedDocumentCore::enqueue(Write w) {
    m_writes.append(std::move(w));
    ++m_writesQueued;
    if (!m_draining) drainWrites();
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
        if (current) {
            if (w.list) {
                auto pending = Prefs::setStringList(w.key, *w.list);
                co_await std::move(pending);
            } else {
                auto pending = Prefs::setString(w.key, w.remove ? std::nullopt : w.text);
                co_await std::move(pending);
            }
            if (!self) co_return;
        }
        m_writesDone += quint64(1 + coalesced);
        const bool written = current && w.epoch == m_epoch;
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
    m_pushTimer.start(immediate ? std::chrono::milliseconds(0) : pushDelay());
}

QCoro::Task<> SyncedDocumentCore::pushRemote() {
    if (!signedIn() || !m_pulled || accountName() != m_pulledAccount) co_return;
    QPointer<SyncedDocumentCore> self(this);
    ++m_pushing;
    const int epoch = m_epoch;
    const qint64 stamp = m_updatedAt;
    const quint64 changeSeq = m_changeSeq;
    const quint64 saveSeq = m_saveSeq;
    bool ok = false;
    try {
        // The snapshot is serialised on a worker; the body is too (Api).
        auto future = QtConcurrent::run(payloadOfSnapshot());
        OrderedJson document = co_await future;
        if (!self) co_return;
        if (epoch == m_epoch) {
            auto pending = m_config.push(std::move(document));
            co_await std::move(pending);
            ok = true;
        }
    } catch (...) {
        // The next change or the next sync pushes again.
    }
    if (!self) co_return;
    --m_pushing;
    if (ok && epoch == m_epoch) {
        // What the push carried is the account's now; later changes stay pending.
        for (auto it = m_changes.begin(); it != m_changes.end();) {
            if (it->seq <= changeSeq) it = m_changes.erase(it);
            else ++it;
        }
        if (m_saveSeq == saveSeq) m_unpushedSave = false;
        // Pushes may overlap: an older one finishing late never moves this back.
        m_remoteAt = std::max(m_remoteAt, stamp);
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
    if (!m_loaded) {
        m_loaded = true;
        load();
        m_owner->notify();
    }
    m_synced = true;
    QPointer<SyncedDocumentCore> self(this);
    const QString account = accountName();
    const int epoch = m_epoch;
    const int pull = ++m_pullSeq;
    QJsonValue reply;
    bool answered = false;
    ++m_pulling;
    try {
        auto pending = m_config.fetch();
        reply = co_await std::move(pending);
        answered = true;
    } catch (...) {
    }
    if (!self) co_return;
    --m_pulling;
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
    co_await applyReply(std::move(replyObject), account, epoch, pull);
}

QCoro::Task<> SyncedDocumentCore::applyReply(QJsonObject reply, QString account, int epoch, int pull) {
    QPointer<SyncedDocumentCore> self(this);
    const QJsonValue remote = reply.value(m_config.remoteField);
    const qint64 at = _stampOf(reply.value(QStringLiteral("at")));
    const bool otherAccount = reconciledWithAnother(account);

    if (remote.isUndefined() || remote.isNull()) {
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
            enqueue(Write{.key = m_config.prefKey, .produce = textOfSnapshot(), .epoch = m_epoch});
            m_owner->notify();
        }
        markReconciled(account);
        schedulePush(true);
        co_return;
    }
    if (!remote.isObject()) {
        qWarning("%s: the account's copy is not an object; nothing is pushed until a pull answers", qPrintable(m_config.prefKey));
        co_return;
    }
    auto report = std::make_shared<SyncedReadReport>();
    QJsonObject remoteObject = remote.toObject();
    const bool readable = co_await stageOffThread(std::move(remoteObject), report);
    if (!self) co_return;
    if (epoch != m_epoch || pull != m_pullSeq || !signedIn() || accountName() != account) {
        dropStaged();
        co_return;
    }
    if (!readable) {
        dropStaged();
        qWarning("%s: the account's copy is unreadable; the local document stays and nothing is pushed",
                 qPrintable(m_config.prefKey));
        co_return;
    }
    for (const auto& what : report->skipped())
        qWarning("%s: skipped an unreadable %s of the account's copy", qPrintable(m_config.prefKey), qPrintable(what));
    m_pulled = true;
    m_pulledAccount = account;
    m_pushHeld = false;

    if (otherAccount) {
        // Another account's document is never merged into this one.
        keepLiveAside("belongs to another account");
        m_changes.clear();
        m_unpushedSave = false;
        adopt(at, account);
        co_return;
    }
    if (!reconciledWith(account)) {
        const bool added = mergeLiveIntoStaged();
        adopt(at, account);
        if (added) save();
        co_return;
    }
    // Without a known meeting point (an older version's document) only a
    // newer copy counts as changed, and nothing local is taken for deleted there.
    const bool remoteChanged = m_remoteAt != 0 ? at != m_remoteAt : at > m_updatedAt;
    if (hasUnpushedChanges() && remoteChanged) {
        // Both sides changed since they last met: merge by record.
        SyncedChanges changes{m_changes, at};
        mergeChangesIntoStaged(changes);
        if (m_remoteAt == 0) mergeLiveIntoStaged();
        const qint64 mine = m_updatedAt;
        adopt(at, account);
        m_updatedAt = std::max(mine, at);
        save();
        co_return;
    }
    if (m_updatedAt < at) {
        adopt(at, account);
        co_return;
    }
    dropStaged();
    markReconciled(account);
    schedulePush(true);
}

void SyncedDocumentCore::adopt(qint64 at, const QString& account) {
    commitStaged();
    m_updatedAt = at;
    m_remoteAt = at;
    markReconciled(account);
    if (onStateReplaced) onStateReplaced();
    enqueue(Write{.key = m_config.prefKey, .produce = textOfSnapshot(), .epoch = m_epoch});
    writeSyncState();
    m_owner->notify();
}

void SyncedDocumentCore::markReconciled(const QString& account) {
    m_reconciledNow = true;
    if (m_reconciled == account) return;
    m_reconciled = account;
    enqueueWrite(accountKey(), account);
}

bool SyncedDocumentCore::reconciledWith(const QString& account) const {
    return m_reconciled == account && (m_loadedStamp != 0 || m_reconciledNow);
}

bool SyncedDocumentCore::reconciledWithAnother(const QString& account) const {
    return m_reconciled && !m_reconciled->isEmpty() && *m_reconciled != account;
}
