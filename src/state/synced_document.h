#pragma once
// A feature's whole document under one preference key, mirrored to the
// signed-in account with an update stamp in milliseconds. See
// docs/synced-document.md for how a store uses it.
//
// What it guarantees beyond "newest wins":
// - Records are read one by one: a bad record is skipped, the rest load.
//   A stored document that cannot be read at all (or a value of the wrong
//   type under the key) is kept under a backup key of its own before
//   anything replaces it; backups are never overwritten, three are kept.
// - A pull counts as answered only when its reply was readable; until then
//   nothing is pushed, so an unreadable reply never lets a near-empty local
//   document overwrite the account's copy.
// - A local document that has not been reconciled with the signed-in
//   account (loaded with stamp 0, or last reconciled with nobody) never
//   overwrites the account's copy: the account's copy is adopted and what
//   was made locally is merged in by id, then pushed. One reconciled with
//   another account is kept aside instead and never merged.
// - Local changes not yet pushed are merged by record id with an account
//   copy that changed meanwhile, instead of one replacing the other; local
//   deletions are remembered until they are pushed.
// - Stamps never go backwards; signing out pushes what is pending first.
// - Preference writes run one at a time, in order; documents are serialised
//   on a worker from a snapshot. Every write queued before clearLocal is
//   dropped, so nothing of the previous account is written back after it.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/notifier.h"
#include "toolkit/ordered_json.h"

struct SyncedDocumentConfig {
    // "tovra_ledger_v1"; the backup, reconciliation and sync keys are derived from it.
    QString prefKey;
    // Member of the GET reply that holds the account's document ("ledger").
    QString remoteField;
    // Member of the document that holds its stamp.
    QString stampField = QStringLiteral("updatedAt");
    // The raw reply of the GET (any JSON value; only an object is readable).
    std::function<QCoro::Task<QJsonValue>()> fetch;
    std::function<QCoro::Task<QJsonObject>(OrderedJson)> push;
    // clearLocal: true leaves the store loaded (a later ensureLoaded reads
    // nothing), false leaves it unloaded.
    bool loadedAfterClear = true;
    // clearLocal: true writes the empty text under the key, false removes it.
    bool clearWritesEmptyText = false;
    std::chrono::milliseconds pushDelay{900};
    // How long signing out waits for the last push.
    std::chrono::milliseconds signOutPushLimit{3000};
};

// What a reader skipped. Format::read calls skip() for every record it
// cannot read and goes on with the rest.
class SyncedReadReport {
public:
    void skip(const QString& what, const QString& id) { m_skipped.append(what + QLatin1Char(' ') + id); }
    bool skippedAny() const { return !m_skipped.isEmpty(); }
    const QStringList& skipped() const { return m_skipped; }

private:
    QStringList m_skipped;
};

// What a store's own text reader made of a stored document: the state (or
// nullopt when the document is unreadable), the members it did not read
// itself (the stamp is among them) and what it skipped.
template <typename State>
struct SyncedTextRead {
    std::optional<State> state;
    QJsonObject head;
    SyncedReadReport report;
};

// Local record changes since the account last took the document: record
// key ("entry/exp-1") → stamp of the change, and whether it was a deletion.
struct SyncedChange {
    qint64 stamp = 0;
    bool deleted = false;
    quint64 seq = 0;
};
struct SyncedChanges {
    QHash<QString, SyncedChange> records;
    // Stamp of the account's copy this merge meets.
    qint64 remoteStamp = 0;
    bool changed(const QString& key) const { return records.contains(key) && !records[key].deleted; }
    bool deleted(const QString& key) const { return records.contains(key) && records[key].deleted; }
    qint64 stampOf(const QString& key) const { return records.value(key).stamp; }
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
    // True once a pull of this session has answered readably; pushes wait for it.
    bool pulled() const { return m_pulled; }
    bool pushPending() const { return m_pushTimer.isActive(); }
    // Local changes the account has not taken yet.
    bool hasUnpushedChanges() const { return !m_changes.isEmpty() || m_unpushedSave; }
    const SyncedDocumentConfig& config() const { return m_config; }
    // The first backup; later ones get "_<time>" after it.
    QString backupKey() const { return m_config.prefKey + QStringLiteral("_backup"); }
    // Every backup key present, oldest first.
    QStringList backupKeys() const;
    QString accountKey() const { return m_config.prefKey + QStringLiteral("_account"); }
    QString syncKey() const { return m_config.prefKey + QStringLiteral("_sync"); }
    static constexpr int kMaxBackups = 3;

    // Loads once per run; true when it loaded now (the owner then notifies
    // and starts a sync).
    bool ensureLoaded();
    // Reads and repairs the stored document; an unreadable one is kept aside.
    void load();
    // Before save(): the records the change touched, by record key.
    void markChanged(const QString& recordKey);
    void markDeleted(const QString& recordKey);
    // After every local change: stamp, write, notify, schedule a push.
    // Returns at once; serialising and writing complete in the background.
    void save();
    // The account sync; never fails.
    QCoro::Task<> syncFromAccount(bool force = false);
    // Forgets the local document: defaults, stamp 0, not synced, key removed.
    // Pending changes of the signed-in account are pushed first (bounded).
    QCoro::Task<> clearLocal();
    // Completes when every write queued so far has run.
    QCoro::Task<> flushWrites();
    // Every synced document of the process: completes when all their queued
    // writes have reached the preferences (for a clean quit).
    static QCoro::Task<> flushAll();
    static bool allWritesDone();
    // Every synced document whose pull of this session failed (no readable
    // answer) pulls again; called when the app or the network comes back.
    static void retryUnpulled();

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
    virtual bool stage(const QJsonObject& document, SyncedReadReport& report) = 0;
    // The same on a worker thread; the report comes back with it.
    virtual QCoro::Task<bool> stageOffThread(QJsonObject document, std::shared_ptr<SyncedReadReport> report) = 0;
    // Reads the stored text with the store's own text reader, if it has one:
    // nullopt when it has none or hands the text back; else whether the
    // document was readable, its head members and what it skipped.
    virtual std::optional<bool> stageText(const QByteArray&, QJsonObject&, SyncedReadReport&) { return std::nullopt; }
    virtual void commitStaged() = 0;
    virtual void dropStaged() = 0;
    // Merges the live state's own items into the staged one; true when any was added.
    virtual bool mergeLiveIntoStaged() = 0;
    // Merges the live state's unpushed changes into the staged one by record id.
    virtual void mergeChangesIntoStaged(const SyncedChanges& changes) = 0;
    virtual OrderedJson payload() const = 0;
    // The document's text, made on a worker from a snapshot of the state.
    virtual std::function<QString()> textOfSnapshot() const = 0;
    virtual std::function<OrderedJson()> payloadOfSnapshot() const = 0;

private:
    struct Write {
        QString key;
        std::optional<QString> text;
        std::optional<QStringList> list;
        std::function<QString()> produce;  // set: the text is made on a worker
        bool remove = false;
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
    QCoro::Task<> applyReply(QJsonObject reply, QString account, int epoch, int pull);
    void adopt(qint64 at, const QString& account);
    void markReconciled(const QString& account);
    bool reconciledWith(const QString& account) const;
    bool reconciledWithAnother(const QString& account) const;
    void enqueue(Write w);
    void enqueueWrite(const QString& key, std::optional<QString> text, std::function<void(bool)> done = {});
    QCoro::Task<> drainWrites();
    // Keeps the stored value under a new backup key (text or, for a value of
    // the wrong type, the list), unless a backup already holds it.
    void keepAside(const std::optional<QString>& text, const std::optional<QStringList>& list, const char* why);
    void keepLiveAside(const char* why);
    void readSyncState();
    void writeSyncState();

    SyncedDocumentConfig m_config;
    Notifier* m_owner;
    qint64 m_updatedAt = 0;
    // The stamp the document had when this session loaded it.
    qint64 m_loadedStamp = 0;
    bool m_loaded = false;
    bool m_synced = false;
    bool m_pulled = false;
    bool m_pushHeld = false;
    int m_pushing = 0;  // pushes in flight
    int m_pulling = 0;  // pulls in flight
    // The account whose copy this session's pull read.
    QString m_pulledAccount;
    // The account the stored document was last reconciled with (kept under
    // accountKey), and whether that happened in this session.
    std::optional<QString> m_reconciled;
    bool m_reconciledNow = false;
    // Stamp of the account's copy when this device last took or gave it.
    qint64 m_remoteAt = 0;
    QHash<QString, SyncedChange> m_changes;
    QHash<QString, bool> m_marks;  // record key → deleted, until the next save
    quint64 m_changeSeq = 0;
    bool m_unpushedSave = false;
    quint64 m_saveSeq = 0;
    // Bumped by clearLocal: replies, writes and pushes of an older epoch are dropped.
    int m_epoch = 0;
    // Bumped by every pull, so only the latest one's reply counts.
    int m_pullSeq = 0;
    QTimer m_pushTimer;
    QList<Write> m_writes;
    void releaseFlushWaiters();
    // Waiting flushes (the write count each waits for) and sign-out pushes.
    QList<std::pair<quint64, std::shared_ptr<QPromise<void>>>> m_flushWaiters;
    QList<std::shared_ptr<QPromise<void>>> m_pushWaiters;
    bool m_draining = false;
    quint64 m_writesQueued = 0;
    quint64 m_writesDone = 0;

signals:
    void writeFinished();
    void pushFinished();
};

template <typename State>
class SyncedDocument : public SyncedDocumentCore {
public:
    struct Format {
        std::function<State()> defaults;
        // A document into a state. Bad records are skipped and reported;
        // nullopt only when the document as a whole cannot be read.
        // Must be pure: it also runs on worker threads.
        std::function<std::optional<State>(const QJsonObject&, SyncedReadReport&)> read;
        // The document of a state with its stamp, keys in their fixed order.
        // Must be pure: it runs on a worker from a snapshot.
        std::function<OrderedJson(const State&, qint64 updatedAt)> write;
        // Adds the local state's items missing from the account's state; true when any.
        std::function<bool(State& remote, const State& local)> merge;
        // Applies the local changes to the account's state by record id
        // (see syncedMergeRecords).
        std::function<void(State& remote, const State& local, const SyncedChanges& changes)> mergeChanges;
        // Optional, for documents that grow large: the same reading straight
        // from the stored UTF-8 text, without the whole JSON tree. It must
        // give what `read` gives, and return nullopt for any text it does not
        // take on (that text then goes through `read`).
        std::function<std::optional<SyncedTextRead<State>>(const QByteArray&)> readText = nullptr;
    };

    SyncedDocument(SyncedDocumentConfig config, Format format, Notifier* owner)
        : SyncedDocumentCore(std::move(config), owner), m_format(std::move(format)), m_state(m_format.defaults()) {}

    const State& state() const { return m_state; }
    // Change the state through this, then call save().
    State& edit() { return m_state; }

protected:
    void resetState() override { m_state = m_format.defaults(); }
    bool stage(const QJsonObject& document, SyncedReadReport& report) override {
        m_staged = m_format.read(document, report);
        return m_staged.has_value();
    }
    QCoro::Task<bool> stageOffThread(QJsonObject document, std::shared_ptr<SyncedReadReport> report) override {
        auto read = m_format.read;
        auto future = QtConcurrent::run([read, document = std::move(document), report] { return read(document, *report); });
        std::optional<State> staged = co_await future;
        m_staged = std::move(staged);
        co_return m_staged.has_value();
    }
    std::optional<bool> stageText(const QByteArray& utf8, QJsonObject& head, SyncedReadReport& report) override {
        if (!m_format.readText) return std::nullopt;
        auto read = m_format.readText(utf8);
        if (!read) return std::nullopt;
        m_staged = std::move(read->state);
        head = std::move(read->head);
        report = std::move(read->report);
        return m_staged.has_value();
    }
    void commitStaged() override {
        if (m_staged) m_state = std::move(*m_staged);
        m_staged.reset();
    }
    void dropStaged() override { m_staged.reset(); }
    bool mergeLiveIntoStaged() override { return m_staged && m_format.merge && m_format.merge(*m_staged, m_state); }
    void mergeChangesIntoStaged(const SyncedChanges& changes) override {
        if (!m_staged) return;
        if (m_format.mergeChanges) m_format.mergeChanges(*m_staged, m_state, changes);
        else if (m_format.merge) m_format.merge(*m_staged, m_state);
    }
    OrderedJson payload() const override { return m_format.write(m_state, updatedAt()); }
    std::function<QString()> textOfSnapshot() const override {
        return [write = m_format.write, snapshot = m_state, at = updatedAt()] { return write(snapshot, at).toJsonString(); };
    }
    std::function<OrderedJson()> payloadOfSnapshot() const override {
        return [write = m_format.write, snapshot = m_state, at = updatedAt()] { return write(snapshot, at); };
    }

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

// Merge helper for Format::mergeChanges, one list of records with ids
// (record keys are prefix + id):
// - a record added or changed locally is kept; where the account's copy
//   holds it too, the newer stamp wins (the local change's stamp against
//   the stamp of the account's copy);
// - a record deleted locally stays deleted;
// - everything else is the account's: its additions stay, and a record it
//   no longer has (deleted elsewhere) is gone.
template <typename List, typename IdOf>
void syncedMergeRecords(List& remote, const List& local, IdOf idOf, const QString& prefix, const SyncedChanges& changes) {
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < remote.size(); ++i) at.insert(idOf(remote[i]), i);
    for (const auto& item : local) {
        const QString key = prefix + idOf(item);
        if (!changes.changed(key)) continue;
        const auto it = at.constFind(idOf(item));
        if (it == at.cend()) {
            at.insert(idOf(item), remote.size());
            remote.append(item);
        } else if (changes.stampOf(key) > changes.remoteStamp) {
            remote[*it] = item;
        }
    }
    remote.removeIf([&](const auto& item) { return changes.deleted(prefix + idOf(item)); });
}

// The same for records kept in a map by key.
template <typename Map>
void syncedMergeRecordMap(Map& remote, const Map& local, const QString& prefix, const SyncedChanges& changes) {
    for (auto it = local.cbegin(); it != local.cend(); ++it) {
        const QString key = prefix + it.key();
        if (!changes.changed(key)) continue;
        if (!remote.contains(it.key()) || changes.stampOf(key) > changes.remoteStamp) remote.insert(it.key(), it.value());
    }
    for (auto it = remote.begin(); it != remote.end();) {
        if (changes.deleted(prefix + it.key())) it = remote.erase(it);
        else ++it;
    }
}
