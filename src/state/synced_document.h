#pragma once
// A feature's whole document under one preference key, mirrored to the
// signed-in account with an update stamp in milliseconds; the newer stamp
// wins. See docs/synced-document.md for how a store uses it.
//
// What it guarantees beyond "newest wins":
// - A stored text that cannot be read is kept aside under a backup key
//   before the store starts from its defaults.
// - A remote document is read and checked completely before anything local
//   is replaced; a malformed one is ignored.
// - Preference writes run one at a time, in order, and every write queued
//   before clearLocal is dropped, so nothing of the previous account is
//   written back after it.
// - Nothing is pushed before the session's first pull has answered.
// - A local document that has not been reconciled with the signed-in
//   account (loaded with stamp 0, or last reconciled with nobody or someone
//   else) never overwrites the account's copy: the account's copy is adopted
//   and what was made locally is merged in by id, then pushed.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/notifier.h"
#include "toolkit/ordered_json.h"

struct SyncedDocumentConfig {
    // "tovra_ledger_v1"; the backup and reconciliation keys are derived from it.
    QString prefKey;
    // Member of the GET reply that holds the account's document ("ledger").
    QString remoteField;
    // Member of the document that holds its stamp.
    QString stampField = QStringLiteral("updatedAt");
    std::function<QCoro::Task<QJsonObject>()> fetch;
    std::function<QCoro::Task<QJsonObject>(OrderedJson)> push;
    // clearLocal: true leaves the store loaded (a later ensureLoaded reads
    // nothing), false leaves it unloaded.
    bool loadedAfterClear = true;
    // clearLocal: true writes the empty text under the key, false removes it.
    bool clearWritesEmptyText = false;
    std::chrono::milliseconds pushDelay{900};
};

// The non-template half: stamps, flags, the write queue, the push timer and
// the sync decision. SyncedDocument<State> adds the state itself.
class SyncedDocumentCore : public QObject {
    Q_OBJECT
public:
    SyncedDocumentCore(SyncedDocumentConfig config, Notifier* owner);
    ~SyncedDocumentCore() override;

    // Milliseconds of the last local change or of the adopted account copy; 0: never.
    qint64 updatedAt() const { return m_updatedAt; }
    bool loaded() const { return m_loaded; }
    bool synced() const { return m_synced; }
    // True once a pull of this session has answered; pushes wait for it.
    bool pulled() const { return m_pulled; }
    bool pushPending() const { return m_pushTimer.isActive(); }
    const SyncedDocumentConfig& config() const { return m_config; }
    QString backupKey() const { return m_config.prefKey + QStringLiteral("_backup"); }
    QString accountKey() const { return m_config.prefKey + QStringLiteral("_account"); }

    // Loads once per run; true when it loaded now (the owner then notifies
    // and starts a sync).
    bool ensureLoaded();
    // Reads and repairs the stored document; an unreadable one is kept aside.
    void load();
    // After every local change: stamp now, write, notify, schedule a push.
    // Returns at once; the write completes in the background.
    void save();
    // The account sync; never fails.
    QCoro::Task<> syncFromAccount(bool force = false);
    // Forgets the local document: defaults, stamp 0, not synced, key removed.
    QCoro::Task<> clearLocal();
    // Completes when every write queued so far has run.
    QCoro::Task<> flushWrites();

    // Called with every change of the state that the owner did not make
    // itself (load, adoption, clear), before the owner notifies; and in save.
    std::function<void()> onStateReplaced;

    // Tests: sync runs although the test harness flag is set; the push delay
    // is shortened. Both are process-wide.
    static void setSyncInTests(bool on);
    static void setPushDelayForTests(std::optional<std::chrono::milliseconds> delay);
    // Tests: every preference write waits this long first, as a slow disk would.
    static void setWriteDelayForTests(std::chrono::milliseconds delay);
    // Tests: back to the state of a fresh process (pending writes dropped).
    void resetForTests();

protected:
    // The state half, implemented by SyncedDocument<State>.
    virtual void resetState() = 0;
    // Reads a document into the staged state; false when it is unreadable.
    virtual bool stage(const QJsonObject& document) = 0;
    virtual void commitStaged() = 0;
    virtual void dropStaged() = 0;
    // Merges the live state's own items into the staged one; true when any was added.
    virtual bool mergeLiveIntoStaged() = 0;
    virtual OrderedJson payload() const = 0;

private:
    struct Write {
        QString key;
        std::optional<QString> text;
        int epoch = 0;
        std::function<void(bool written)> done;
    };

    // Back to no document of this session: no pending push, no pull, stamp 0.
    void forgetSession(bool loaded);
    bool skipsSync() const;
    bool signedIn() const;
    QString accountName() const;
    std::chrono::milliseconds pushDelay() const;
    void schedulePush(bool immediate);
    QCoro::Task<> pushRemote();
    void applyReply(const QJsonObject& reply, const QString& account);
    void adopt(qint64 at, const QString& account);
    void markReconciled(const QString& account);
    bool reconciledWith(const QString& account) const;
    void enqueueWrite(const QString& key, std::optional<QString> text, std::function<void(bool)> done = {});
    QCoro::Task<> drainWrites();
    void keepAside(const QString& text);

    SyncedDocumentConfig m_config;
    Notifier* m_owner;
    qint64 m_updatedAt = 0;
    // The stamp the document had when this session loaded it.
    qint64 m_loadedStamp = 0;
    bool m_loaded = false;
    bool m_synced = false;
    bool m_pulled = false;
    bool m_pushHeld = false;
    // The account the stored document was last reconciled with (kept under
    // accountKey), and whether that happened in this session.
    std::optional<QString> m_reconciled;
    bool m_reconciledNow = false;
    // Bumped by clearLocal: replies, writes and pushes of an older epoch are dropped.
    int m_epoch = 0;
    // Bumped by every pull, so only the latest one's reply counts.
    int m_pullSeq = 0;
    QTimer m_pushTimer;
    QList<Write> m_writes;
    bool m_draining = false;
    quint64 m_writesQueued = 0;
    quint64 m_writesDone = 0;

signals:
    void writeFinished();
};

template <typename State>
class SyncedDocument : public SyncedDocumentCore {
public:
    struct Format {
        std::function<State()> defaults;
        // A document into a state; nullopt when it cannot be read.
        std::function<std::optional<State>(const QJsonObject&)> read;
        // The document of a state with its stamp, keys in their fixed order.
        std::function<OrderedJson(const State&, qint64 updatedAt)> write;
        // Adds the local state's items missing from the account's state; true when any.
        std::function<bool(State& remote, const State& local)> merge;
    };

    SyncedDocument(SyncedDocumentConfig config, Format format, Notifier* owner)
        : SyncedDocumentCore(std::move(config), owner), m_format(std::move(format)), m_state(m_format.defaults()) {}

    const State& state() const { return m_state; }
    // Change the state through this, then call save().
    State& edit() { return m_state; }

protected:
    void resetState() override { m_state = m_format.defaults(); }
    bool stage(const QJsonObject& document) override {
        m_staged = m_format.read(document);
        return m_staged.has_value();
    }
    void commitStaged() override {
        if (m_staged) m_state = std::move(*m_staged);
        m_staged.reset();
    }
    void dropStaged() override { m_staged.reset(); }
    bool mergeLiveIntoStaged() override { return m_staged && m_format.merge && m_format.merge(*m_staged, m_state); }
    OrderedJson payload() const override { return m_format.write(m_state, updatedAt()); }

private:
    Format m_format;
    State m_state;
    std::optional<State> m_staged;
};

// Merge helper for Format::merge: appends the items of `local` whose id does
// not occur in `into`; true when any was appended.
template <typename List, typename IdOf>
bool syncedMergeById(List& into, const List& local, IdOf idOf) {
    QSet<QString> ids;
    for (const auto& item : into) ids.insert(idOf(item));
    bool added = false;
    for (const auto& item : local) {
        if (ids.contains(idOf(item))) continue;
        into.append(item);
        ids.insert(idOf(item));
        added = true;
    }
    return added;
}
