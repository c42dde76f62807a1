#include "state/synced_document.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <cmath>

#include "services/api.h"
#include "services/platform_native.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "toolkit/clock.h"

namespace {

bool g_syncInTests = false;
std::optional<std::chrono::milliseconds> g_pushDelay;
std::chrono::milliseconds g_writeDelay{0};

// A stamp member: an integer as it is, another number truncated, anything else 0.
qint64 _stampOf(const QJsonValue& v) {
    if (!v.isDouble()) return 0;
    const double d = v.toDouble();
    const qint64 i = v.toInteger();
    if (double(i) == d) return i;
    const double t = std::trunc(d);
    if (!std::isfinite(t) || t < -9223372036854775808.0 || t >= 9223372036854775808.0) return 0;
    return qint64(t);
}

}  // namespace

SyncedDocumentCore::SyncedDocumentCore(SyncedDocumentConfig config, Notifier* owner)
    : m_config(std::move(config)), m_owner(owner) {
    m_pushTimer.setSingleShot(true);
    connect(&m_pushTimer, &QTimer::timeout, this, [this] { pushRemote(); });
}

SyncedDocumentCore::~SyncedDocumentCore() { m_pushTimer.stop(); }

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
    const QString text = Prefs::getString(m_config.prefKey).value_or(QString());
    if (!text.isEmpty()) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
        if (err.error == QJsonParseError::NoError && doc.isObject() && stage(doc.object())) {
            commitStaged();
            m_updatedAt = _stampOf(doc.object().value(m_config.stampField));
        } else {
            dropStaged();
            keepAside(text);
        }
    }
    m_loadedStamp = m_updatedAt;
    m_reconciled = Prefs::getString(accountKey());
    m_reconciledNow = false;
    if (onStateReplaced) onStateReplaced();
}

void SyncedDocumentCore::keepAside(const QString& text) {
    qWarning("%s: stored document is unreadable; kept under %s, starting from the defaults", qPrintable(m_config.prefKey),
             qPrintable(backupKey()));
    if (Prefs::getString(backupKey()) == text) return;
    enqueueWrite(backupKey(), text);
}

void SyncedDocumentCore::save() {
    m_updatedAt = Clock::nowMs();
    if (onStateReplaced) onStateReplaced();
    const QString text = payload().toJsonString();
    enqueueWrite(m_config.prefKey, text, [this](bool written) {
        if (!written) return;
        m_owner->notify();
        schedulePush(false);
    });
}

void SyncedDocumentCore::forgetSession(bool loaded) {
    m_pushTimer.stop();
    m_pushHeld = false;
    m_synced = false;
    m_pulled = false;
    m_loaded = loaded;
    m_updatedAt = 0;
    m_loadedStamp = 0;
    m_reconciled.reset();
    m_reconciledNow = false;
    ++m_epoch;
    ++m_pullSeq;
    dropStaged();
    resetState();
    if (onStateReplaced) onStateReplaced();
}

QCoro::Task<> SyncedDocumentCore::clearLocal() {
    forgetSession(m_config.loadedAfterClear);
    std::optional<QString> cleared;
    if (m_config.clearWritesEmptyText) cleared = QString();
    enqueueWrite(m_config.prefKey, cleared);
    if (Prefs::contains(backupKey())) enqueueWrite(backupKey(), std::nullopt);
    if (Prefs::contains(accountKey())) enqueueWrite(accountKey(), std::nullopt);
    co_await flushWrites();
    m_owner->notify();
}

void SyncedDocumentCore::resetForTests() { forgetSession(false); }

// ---- serialised writes

void SyncedDocumentCore::enqueueWrite(const QString& key, std::optional<QString> text, std::function<void(bool)> done) {
    m_writes.append(Write{key, std::move(text), m_epoch, std::move(done)});
    ++m_writesQueued;
    if (!m_draining) drainWrites();
}

QCoro::Task<> SyncedDocumentCore::drainWrites() {
    m_draining = true;
    while (!m_writes.isEmpty()) {
        Write w = m_writes.takeFirst();
        if (g_writeDelay.count() > 0) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(g_writeDelay);
            co_await pause;
        }
        // A write of an earlier epoch belongs to a document clearLocal forgot.
        const bool current = w.epoch == m_epoch;
        if (current) {
            auto pending = Prefs::setString(w.key, w.text);
            co_await std::move(pending);
        }
        ++m_writesDone;
        if (w.done) w.done(current && w.epoch == m_epoch);
        emit writeFinished();
    }
    m_draining = false;
}

QCoro::Task<> SyncedDocumentCore::flushWrites() {
    const quint64 target = m_writesQueued;
    while (m_writesDone < target) co_await qCoro(this, &SyncedDocumentCore::writeFinished);
}

// ---- account sync

void SyncedDocumentCore::schedulePush(bool immediate) {
    if (skipsSync() || !signedIn()) return;
    // Until the account's copy has been seen, a push could overwrite it.
    if (!m_pulled) {
        m_pushHeld = true;
        return;
    }
    m_pushTimer.start(immediate ? std::chrono::milliseconds(0) : pushDelay());
}

QCoro::Task<> SyncedDocumentCore::pushRemote() {
    if (!signedIn() || !m_pulled) co_return;
    const OrderedJson document = payload();
    try {
        auto pending = m_config.push(document);
        co_await std::move(pending);
    } catch (...) {
        // The next change or the next sync pushes again.
    }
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
    const QString account = accountName();
    const int epoch = m_epoch;
    const int pull = ++m_pullSeq;
    QJsonObject reply;
    bool answered = false;
    try {
        auto pending = m_config.fetch();
        reply = co_await std::move(pending);
        answered = true;
    } catch (...) {
    }
    if (!answered) co_return;
    // Cleared, superseded by a later pull, or another account by now.
    if (epoch != m_epoch || pull != m_pullSeq) co_return;
    if (!signedIn() || accountName() != account) co_return;
    applyReply(reply, account);
}

void SyncedDocumentCore::applyReply(const QJsonObject& reply, const QString& account) {
    const QJsonValue remote = reply.value(m_config.remoteField);
    const qint64 at = _stampOf(reply.value(QStringLiteral("at")));
    const bool held = m_pushHeld;
    m_pulled = true;
    m_pushHeld = false;

    if (remote.isObject()) {
        if (!stage(remote.toObject())) {
            dropStaged();
            qWarning("%s: the account's copy is malformed; the local document stays", qPrintable(m_config.prefKey));
            if (held) schedulePush(false);
            return;
        }
        if (!reconciledWith(account)) {
            const bool added = mergeLiveIntoStaged();
            adopt(at, account);
            if (added) save();
            return;
        }
        if (m_updatedAt < at) {
            adopt(at, account);
            return;
        }
        dropStaged();
    } else if (!remote.isUndefined() && !remote.isNull()) {
        qWarning("%s: the account's copy is not an object; the local document stays", qPrintable(m_config.prefKey));
        if (held) schedulePush(false);
        return;
    }
    markReconciled(account);
    schedulePush(true);
}

void SyncedDocumentCore::adopt(qint64 at, const QString& account) {
    commitStaged();
    m_updatedAt = at;
    markReconciled(account);
    if (onStateReplaced) onStateReplaced();
    enqueueWrite(m_config.prefKey, payload().toJsonString(), [this](bool written) {
        if (written) m_owner->notify();
    });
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
