#pragma once
// A feature's whole document under one preference key, mirrored to the
// signed-in account with an update stamp in milliseconds. See
// docs/synced-document.md for how a store uses it.
//
// What it guarantees beyond "newest wins":
// - Records are read one by one: a bad record is skipped, the rest load, and
//   records this version cannot read are carried through untouched (kept in
//   the stored text and in every push), so no device deletes them.
//   A stored document that cannot be read at all (or a value of the wrong
//   type under the key) is kept under a backup key of its own before
//   anything replaces it; backups are never overwritten, three are kept.
// - A reply is taken only when it is a well-formed document of the store;
//   until a pull has answered so, nothing is pushed, so a malformed or
//   unreadable reply never lets a near-empty local document overwrite the
//   account's copy, nor gets adopted over the local one.
// - A local document that has not been reconciled with the signed-in
//   account (a guest's, a fresh install's) never overwrites the account's
//   copy: the account's copy is adopted and the local records are added.
//   One reconciled with another account is kept aside instead, never merged.
// - Each document keeps the last copy it agreed on with the account (the
//   base). A sync takes the local changes (base → local) and the account's
//   (base → account) record by record and applies both; only a record changed
//   on both sides is decided by stamps, and the losing version is kept
//   (keptVersions) so the user can bring it back. Clocks never decide between
//   different records.
// - Stamps never go backwards; signing out pushes what is pending first, and
//   what could not be pushed is kept on the device for the account's next
//   sign-in unless the user lets it go.
// - Preference writes run one at a time, in order; documents are serialised
//   on a worker from a snapshot. Every write queued before clearLocal is
//   dropped, so nothing of the previous account is written back after it.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "services/record_rows.h"
#include "state/record_merge.h"
#include "state/synced_clear.h"
#include "state/unreadable_source.h"
#include "toolkit/held_text.h"
#include "toolkit/json_number.h"
#include "toolkit/notifier.h"
#include "toolkit/ordered_json.h"
#include "toolkit/parallel_runs.h"
#include "toolkit/simd_json.h"
#include "toolkit/written_record.h"

struct SyncedDocumentConfig {
    // "tovra_ledger_v1"; the backup, reconciliation and sync keys are derived from it.
    QString prefKey;
    // Member of the GET reply that holds the account's document ("ledger").
    QString remoteField;
    // What the user calls the document ("账本"), for the notice about records kept aside.
    QString title = QStringLiteral("本机数据");
    // Member of the document that holds its stamp.
    QString stampField = QStringLiteral("updatedAt");
    // The raw reply of the GET (any JSON value; only an object is readable).
    std::function<QCoro::Task<QJsonValue>()> fetch;
    // Optional: the reply of the GET as its text, read on a worker without
    // Qt's tree of the document's large member (Format::bulk); used instead of fetch.
    std::function<QCoro::Task<QByteArray>()> fetchText = nullptr;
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
    // What a reading of the records after these skipped.
    void append(const SyncedReadReport& later) { m_skipped.append(later.m_skipped); }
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

// A store's reader of the records of its document's large list member,
// straight from simdjson's tree (SyncedDocument's Format::items): one is
// made per run of neighbouring records and takes every item of its run in
// order; the runs' readers are joined in order, then the first puts what
// they read into the state Format::read made of the rest of the document.
// Readers of runs work side by side on their own threads.
template <typename State>
class SyncedItemReader {
public:
    virtual ~SyncedItemReader() = default;
    // One item; one it cannot read is reported (report.skip) and carried.
    // May throw SimdJson::Declined for a value Qt's parser would not give.
    virtual void item(const simdjson::dom::element& e, SyncedReadReport& report) = 0;
    // Takes the items of the run after this one (a reader of the same kind).
    virtual void join(SyncedItemReader& later) = 0;
    virtual void finish(State& state) = 0;
};

// Records of rows per run of a reading: fewer are read by one reader.
inline constexpr qsizetype kSyncedItemsPerRun = 4096;

// Hashes of the ids a reading met, gathered run by run beside the records:
// ids whose hashes all differ are all different, so the exact search for
// repeated ids runs only where two hashes meet.
class SyncedIdHashes {
public:
    void add(const QString& id) { m_hashes.push_back(qHash(id)); }
    void join(const SyncedIdHashes& later) { m_hashes.insert(m_hashes.end(), later.m_hashes.begin(), later.m_hashes.end()); }
    bool mayRepeat() {
        std::sort(m_hashes.begin(), m_hashes.end());
        return std::adjacent_find(m_hashes.begin(), m_hashes.end()) != m_hashes.end();
    }

private:
    std::vector<size_t> m_hashes;
};

// Local record changes since the account last took the document: record
// key ("entry/exp-1") → stamp of the change, and whether it was a deletion.
struct SyncedChange {
    qint64 stamp = 0;
    bool deleted = false;
    quint64 seq = 0;
};

// A record version a sync replaced because both sides had changed it.
struct SyncedKeptVersion {
    QString key;
    QString member;
    QJsonValue record;
    // When it was replaced, and whether it was this device's version.
    qint64 at = 0;
    bool fromThisDevice = false;
};

// What a merge on a worker made of the account's reply.
struct SyncedMergeResult {
    bool readable = false;
    // Items of the account's copy that are no records (RecordMerge::strays):
    // such a copy is refused whole.
    qsizetype strays = 0;
    // The account's copy as this version writes it (carried records included).
    QJsonObject remote;
    // The merged document and the records it carries.
    QJsonObject merged;
    QJsonObject carried;
    // The merged records under the keys whose rows here are damaged: kept
    // out of the state, in every push.
    QJsonObject held;
    bool sameAsRemote = false;
    QList<SyncedConflict> conflicts;
    QStringList skipped;
    // `remote` as UTF-8 text, the base the document keeps (made on the
    // worker), and its records as the next merge reads them (nullptr: from the text).
    QByteArray remoteText;
    std::shared_ptr<const RecordMerge::BulkBase> remoteBase;
    // The ids of Format::bulk's records that may differ from the local
    // snapshot's (null: any may); every other record is the snapshot's own.
    std::shared_ptr<const QSet<QString>> bulkDiffer;
};

// The non-template half: stamps, flags, the write queue, the push timer and
// the sync decision. SyncedDocument<State> adds the state itself.
class SyncedDocumentCore : public QObject, public UnreadableSource {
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
    // A pull of the account's copy is on its way (its answer not yet handled).
    bool pulling() const { return m_pulling > 0; }
    // Pulls of this run whose answer (or failure) has been dealt with to its
    // end, the merge and what it wrote or scheduled included.
    int pullsHandled() const { return m_pullsHandled; }
    bool pushPending() const { return m_pushTimer.isActive(); }
    // A push on its way holds every change made so far.
    bool carriedByPushInFlight() const;
    // Milliseconds until the pending push goes up; -1 when none is pending.
    int pushDueInMs() const { return m_pushTimer.isActive() ? m_pushTimer.remainingTime() : -1; }
    // Local changes the account has not taken yet, and how many (records, or 1
    // for a change that touched no record the store named).
    bool hasUnpushedChanges() const { return !m_changes.isEmpty() || m_unpushedSave; }
    int unpushedCount() const { return m_changes.isEmpty() ? (m_unpushedSave ? 1 : 0) : int(m_changes.size()); }
    const SyncedDocumentConfig& config() const { return m_config; }
    // The first backup; later ones get "_<time>" after it.
    QString backupKey() const { return m_config.prefKey + QStringLiteral("_backup"); }
    // Every backup key present, oldest first.
    QStringList backupKeys() const;
    QString accountKey() const { return m_config.prefKey + QStringLiteral("_account"); }
    QString syncKey() const { return m_config.prefKey + QStringLiteral("_sync"); }
    // The copy last agreed on with the account.
    QString baseKey() const { return m_config.prefKey + QStringLiteral("_base"); }
    // Versions a sync replaced, newest first.
    QString keptKey() const { return m_config.prefKey + QStringLiteral("_kept"); }
    // An account's unsynced document kept for its next sign-in.
    QString parkedKey() const { return m_config.prefKey + QStringLiteral("_parked"); }
    static constexpr int kMaxKept = 30;
    static constexpr int kMaxBackups = 3;

    // Loads once per run; true when it loaded now (the owner then notifies
    // and starts a sync).
    bool ensureLoaded();
    // The same with the stored text read on a worker: the state is taken on
    // this thread in one step once it is read. A load on its way is waited
    // for (false then); a change that cannot wait loads at once
    // (ensureLoaded), and the worker's reading is dropped.
    QCoro::Task<bool> ensureLoadedOffThread();
    // A load is being read on a worker.
    bool loading() const { return m_loadRead != nullptr; }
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
    // Pushes what is pending now, waiting at most `limit` (a pull first when
    // this session has none); the number of changes still not on the account.
    QCoro::Task<int> pushPendingNow(std::chrono::milliseconds limit);
    // Forgets the local document: defaults, stamp 0, not synced, key removed.
    // Pending changes of the signed-in account are pushed first (bounded);
    // what still is not on the account is kept for that account's next
    // sign-in, unless the options let it go.
    QCoro::Task<> clearLocal(SyncedClearOptions options = {});
    // Every synced document of the process: pushes what is pending, all at
    // once, for at most `limit`; the number of changes still not on the account.
    static QCoro::Task<int> pushAllPending(std::chrono::milliseconds limit);
    static int unpushedCountAll();
    // Every synced document of the process, in the order they were made.
    static QList<SyncedDocumentCore*> documents();
    static QCoro::Task<> restoreAllParked(QString account);
    // Brings back what a clear kept for this account, with any records made
    // here meanwhile added as local changes; false when nothing was kept.
    QCoro::Task<bool> restoreParked(QString account);
    bool hasParked() const;
    // Versions a sync replaced, newest first; restoring one makes it the
    // current version again (a local change, pushed as any other).
    QList<SyncedKeptVersion> keptVersions() const;
    bool restoreKept(int index);
    // Records this version cannot read, carried ones first (by key), then
    // damaged ones (oldest first), then whole stored texts kept aside that
    // nothing could be read of (oldest first).
    QString unreadableTitle() const override { return m_config.title; }
    bool offersUnreadable() const override { return loaded(); }
    QList<SyncedUnreadable> unreadableRecords() const override;
    // Puts the record back with the text given (the user may have mended
    // it): restored only when the store now reads it; a local change, saved
    // and pushed as any other. A whole text adds the records the state does
    // not hold. The record stays as it was otherwise.
    RestoreOutcome restoreUnreadable(const SyncedUnreadable& record, const QByteArray& text) override;
    // A damaged record or a whole text kept aside that the user lets go
    // (carried ones travel with the document and may be read elsewhere:
    // they cannot be let go here).
    QCoro::Task<bool> forgetDamaged(SyncedUnreadable record) override;
    // The signed-in account as documents know it: its stable id, else its name.
    static QString accountIdentity();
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
    // Tests: loads read on a worker are not taken until released (false),
    // as a slow disk would hold them.
    static void holdLoadsForTests(bool hold);
    // Tests: back to the state of a fresh process (pending writes dropped).
    void resetForTests();

    enum class MergeMode { adoptRemote, addLocal, threeWay, changedKeys, keepLocal };
    struct MergePlan {
        MergeMode mode = MergeMode::adoptRemote;
        HeldText baseText;
        QHash<QString, bool> changedKeys;
        QHash<QString, qint64> changeStamps;
        qint64 remoteAt = 0;
        // The reply as it came (fetchText), its document's large member left
        // out of the QJsonObject the merge gets (`remoteEmptied`).
        QByteArray replyText;
        QString remoteField;
        bool remoteEmptied = false;
        // The reply's records of the large member as the pull's reading
        // keyed and hashed them (null: read again by the merge).
        std::shared_ptr<const RecordMerge::BulkReply> replyRead;
        // The base's records as kept beside the document (null: `baseText` is read).
        std::shared_ptr<const RecordMerge::BulkBase> base;
        // Else `baseText` as read while the reply was on its way (null: read by the merge).
        std::shared_ptr<const RecordMerge::BulkReply> baseTextRead;
        // The local state's records of the large member as read while the
        // reply was on its way, given only when the merge takes that very
        // state (null: read by the merge).
        std::shared_ptr<const RecordMerge::BulkLocal> localRead;
        // Keys of records whose rows here are damaged: what the merge makes
        // of them is held apart from the state (SyncedMergeResult::held).
        QSet<QString> heldKeys;
    };

protected:
    // Records of the stored document (or of the account's copy) this version
    // cannot read; written back with every save and push.
    QJsonObject m_carried;
    // The account's copies of records whose rows on this device are damaged
    // (shaped like a document): never in the state nor in the stored rows,
    // but in every merge and push, so no sync takes the damage for a
    // deletion. A record leaves it when the user restores or discards it.
    QJsonObject m_held;
    // Keys of the records whose rows are damaged.
    QSet<QString> damagedKeys() const;
    // What a merge and a push carry besides the state.
    QJsonObject carriedAndHeld() const;
    // The damaged keys' records of a base's text.
    QJsonObject heldOf(const QByteArray& baseUtf8) const;
    // Backups whose text the store cannot read at all, as the sheet offers
    // them (each backup's reading is kept with its text's hash).
    QList<SyncedUnreadable> unreadableBackups() const;
    mutable QHash<QString, std::pair<size_t, bool>> m_backupReads;
    // Puts the records of a whole text the user mended into the state.
    RestoreOutcome restoreWhole(const QByteArray& text);
    // Moves on with every change of the state (edit, load, merge, clear).
    quint64 m_stateGen = 1;
    // The state half, implemented by SyncedDocument<State>.
    virtual void resetState() = 0;
    // Reads a document into the staged state; false when it is unreadable.
    virtual bool stage(const QJsonObject& document, SyncedReadReport& report) = 0;
    // Whether the store reads the document (nothing is kept of it).
    virtual bool reads(const QJsonObject& document) const = 0;
    // The same on a worker thread; the report comes back with it.
    virtual QCoro::Task<bool> stageOffThread(QJsonObject document, std::shared_ptr<SyncedReadReport> report) = 0;
    // What the stored document was when a load began, taken on this thread.
    struct StoredSource {
        bool inRows = false;
        bool isList = false;
        RecordRows::Stored rows;
        QString text;
    };
    // What reading it made of it, on any thread.
    struct StoredRead {
        bool empty = true;
        bool readable = false;
        // The document's stamp member.
        QJsonObject head;
        SyncedReadReport report;
        bool unknownMembers = false;
        // Records this version cannot read (only when some were skipped or unknown).
        QJsonObject carried;
        // The whole text, only when it is to be kept aside.
        QString backupText;
        // The state read (a std::optional<State> of SyncedDocument<State>).
        std::shared_ptr<void> state;
    };
    // The pure reading of a stored text (the store's own text reader if it
    // has one, else the JSON tree and Format::read); runs on any thread.
    // Given the rows (`rows` set) or the text.
    using StoredReader = std::function<StoredRead(const QByteArray& utf8, const RecordRows::Stored* rows)>;
    virtual StoredReader storedReader() const = 0;
    // Stages the state a reading made.
    virtual void stageRead(StoredRead& read) = 0;
    virtual void commitStaged() = 0;
    virtual void dropStaged() = 0;
    // Reads the account's copy and merges it with a snapshot of the live
    // state on a worker; stages the merged state.
    virtual QCoro::Task<SyncedMergeResult> mergeOffThread(QJsonObject remote, MergePlan plan) = 0;
    virtual const SyncedShape& shape() const = 0;
    // The member Format::bulk names (empty: none).
    virtual QString bulkMember() const = 0;
    // The live state as a document (carried records included).
    virtual QJsonObject liveDocument() const = 0;
    virtual OrderedJson payload() const = 0;
    // What a push sends: the state with what it carries and holds.
    virtual std::function<OrderedJson()> pushOfSnapshot() const = 0;
    // The document's text, made on a worker from a snapshot of the state.
    virtual std::function<QString()> textOfSnapshot() const = 0;
    virtual std::function<OrderedJson()> payloadOfSnapshot() const = 0;
    // The live state's records of the large member keyed for a merge, read
    // on a worker from a snapshot (nullptr: none, or they cannot be keyed).
    virtual std::function<std::shared_ptr<const RecordMerge::BulkLocal>()> bulkLocalOfSnapshot() const = 0;

private:
    struct RowsKnown {
        quint64 fromGen = 0;
        QString member;
        std::shared_ptr<const QSet<QString>> differ;
    };
    struct Write {
        QString key;
        std::optional<QString> text;
        // A text given as UTF-8 (a base), written so.
        std::optional<QByteArray> utf8;
        std::optional<QStringList> list;
        std::function<QString()> produce;  // set: the text is made on a worker
        // Set: the document itself, stored as rows; what changed is found on a worker.
        std::function<OrderedJson()> document;
        // The state `document` was taken from; and, for a save after a merge,
        // the snapshot it merged and the records that may differ from it.
        quint64 stateGen = 0;
        std::shared_ptr<const RowsKnown> known;
        bool remove = false;
        int epoch = 0;
        std::function<void(bool written)> done;
    };

    // Back to no document of this session: no pending push, no pull, stamp 0.
    void forgetSession(bool loaded);
    // A load in three steps: what is stored (this thread), reading it (any
    // thread), taking the state and what goes with it (this thread).
    StoredSource storedSource() const;
    static StoredRead readStored(const StoredSource& source, const StoredReader& reader);
    void applyStored(const StoredSource& source, StoredRead read);
    // What a clear keeps for the account's next sign-in (nullopt: nothing).
    std::optional<QString> parkedText();
    void keepVersions(const QList<SyncedConflict>& conflicts, qint64 at);
    void writeBase(const QByteArray& text, std::shared_ptr<const RecordMerge::BulkBase> kept = nullptr);
    bool skipsSync() const;
    bool signedIn() const;
    QString accountName() const;
    std::chrono::milliseconds pushDelay() const;
    void schedulePush(bool immediate);
    QCoro::Task<> pushRemote();
    // What a pull read while the reply was on its way, and from what.
    struct PullAhead {
        // The base's text, when base `baseSeq` was stored.
        std::shared_ptr<const RecordMerge::BulkReply> baseRead;
        quint64 baseSeq = 0;
        // The state's records of the large member, from the state of
        // `localGen` with its stamp and carried records then.
        std::shared_ptr<const RecordMerge::BulkLocal> localRead;
        quint64 localGen = 0;
        qint64 localAt = 0;
        QJsonObject localCarried;
    };
    QCoro::Task<> applyReply(QJsonObject reply, QString account, int epoch, int pull, QByteArray replyText, bool emptied,
                             std::shared_ptr<const RecordMerge::BulkReply> replyRead, PullAhead ahead);
    // `mergedFrom`: the state the merge took its local snapshot from (0: none).
    void adopt(qint64 at, const QString& account, const SyncedMergeResult& merged, quint64 mergedFrom = 0);
    // Tells the user the account's copy was refused, and why (once a run per cause).
    void tellRefusedReply(const QString& text);
    QString m_toldRefusal;
    void markReconciled(const QString& account);
    bool reconciledWith(const QString& account) const;
    bool reconciledWithAnother(const QString& account) const;
    void enqueue(Write w);
    void enqueueWrite(const QString& key, std::optional<QString> text, std::function<void(bool)> done = {});
    QCoro::Task<> drainWrites();
    // The text of one of this document's own keys as it will be once the
    // queued writes are done (nullopt: none), so a read right after a change
    // sees the change.
    std::optional<QString> storedText(const QString& key) const;
    // The same in the form it is held, converted by none.
    std::optional<HeldText> storedHeld(const QString& key) const;
    // Keeps the stored value under a new backup key (text or, for a value of
    // the wrong type, the list), unless a backup already holds it.
    void keepAside(const std::optional<QString>& text, const std::optional<QStringList>& list, const char* why);
    void keepLiveAside(const char* why);
    void readSyncState();
    void writeSyncState();
    // The document's record members, as its rows are laid out.
    QList<RecordRows::Member> rowMembers() const;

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
    // The newest change and save a push in flight carries (0: none).
    quint64 m_inFlightChangeSeq = 0;
    quint64 m_inFlightSaveSeq = 0;
    int m_pulling = 0;  // pulls in flight
    int m_pullsHandled = 0;
    // The account whose copy this session's pull read.
    QString m_pulledAccount;
    // The account the stored document was last reconciled with (kept under
    // accountKey), and whether that happened in this session.
    std::optional<QString> m_reconciled;
    bool m_reconciledNow = false;
    // Stamp of the account's copy when this device last took or gave it.
    qint64 m_remoteAt = 0;
    QHash<QString, SyncedChange> m_changes;
    bool m_hasBase = false;
    // Moves on with every write of the base queued.
    quint64 m_baseSeq = 0;
    // The base's records of Format::bulk as the merge reads them, kept with each base written.
    std::shared_ptr<const RecordMerge::BulkBase> m_bulkBase;
    // The state the stored rows were last made from (0: not known); the
    // next save's knowledge of what a merge left as it was.
    quint64 m_rowsGen = 0;
    std::shared_ptr<const RowsKnown> m_saveKnown;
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
    // The write taken off the queue and not yet handed to the preferences.
    std::optional<Write> m_issuing;
    void releaseFlushWaiters();
    // Waiting flushes (the write count each waits for) and sign-out pushes.
    QList<std::pair<quint64, std::shared_ptr<QPromise<void>>>> m_flushWaiters;
    QList<std::shared_ptr<QPromise<void>>> m_pushWaiters;
    bool m_draining = false;
    // Set while a load is read on a worker; finished when it is taken or dropped.
    std::shared_ptr<QPromise<void>> m_loadRead;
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
        // The document's members and how their records are keyed; syncs merge
        // by these records.
        SyncedShape shape;
        // Optional, for documents that grow large: the records of one list
        // member read straight from simdjson's tree, item by item, from the
        // stored text or from each record's row (no whole text made and
        // parsed); every other member goes through `read`. Each record must
        // be read exactly as `read` reads it; a text or row simdjson refuses
        // goes through `read` whole.
        struct Items {
            QString member;
            std::function<std::unique_ptr<SyncedItemReader<State>>()> reader;
            // At most this many runs side by side (0: one per core), for a
            // reader whose records wait on a lock they share.
            qsizetype runs = 0;
        };
        Items items = {};
        // Optional, for documents that grow large: a member that is a list of
        // records with ids, which `write` writes one item per record of the
        // state, in order. A sync then merges and reads only its records that
        // differ between the base, the local state and the account's copy;
        // `splice` builds the merged state's member: `into` was read from the
        // merged document holding only those records in the member, and each
        // pick is a record of `local` (by index) or one of `into` (by id; a
        // record `read` skipped is not there and is carried instead).
        struct Bulk {
            QString member;
            std::function<void(State& into, const State& local, const QList<RecordMerge::BulkPick>& order)> splice;
        };
        Bulk bulk = {};
    };

    SyncedDocument(SyncedDocumentConfig config, Format format, Notifier* owner)
        : SyncedDocumentCore(std::move(config), owner), m_format(std::move(format)), m_state(m_format.defaults()) {
        m_format.shape.stampField = this->config().stampField;
    }

    const State& state() const { return m_state; }
    // Change the state through this, then call save().
    State& edit() {
        ++m_stateGen;
        return m_state;
    }

protected:
    void resetState() override {
        m_state = m_format.defaults();
        m_carried = {};
        m_held = {};
        ++m_stateGen;
    }
    bool stage(const QJsonObject& document, SyncedReadReport& report) override {
        m_staged = m_format.read(document, report);
        return m_staged.has_value();
    }
    bool reads(const QJsonObject& document) const override {
        SyncedReadReport report;
        return m_format.read(document, report).has_value();
    }
    QCoro::Task<bool> stageOffThread(QJsonObject document, std::shared_ptr<SyncedReadReport> report) override {
        auto read = m_format.read;
        auto future = QtConcurrent::run([read, document = std::move(document), report] { return read(document, *report); });
        std::optional<State> staged = co_await future;
        m_staged = std::move(staged);
        co_return m_staged.has_value();
    }
    StoredReader storedReader() const override {
        return [format = m_format](const QByteArray& given, const RecordRows::Stored* rows) {
            StoredRead out;
            out.empty = false;
            // The whole text, made from the rows only where it is needed.
            QByteArray assembled;
            const auto text = [&]() -> const QByteArray& {
                if (rows && assembled.isNull()) assembled = RecordRows::assemble(*rows);
                return rows ? assembled : given;
            };
            std::optional<State> state;
            bool readByItems = false;
            if (auto read = rows ? readItems(format, nullptr, rows) : readItems(format, &given, nullptr)) {
                state = std::move(read->state);
                out.head = std::move(read->head);
                out.report = std::move(read->report);
                readByItems = true;
            }
            if (!readByItems) {
                QJsonParseError err{};
                const QJsonDocument doc = QJsonDocument::fromJson(text(), &err);
                out.head = doc.object();
                if (err.error == QJsonParseError::NoError && doc.isObject()) state = format.read(out.head, out.report);
            }
            out.readable = state.has_value();
            if (out.readable) {
                const QString& stampField = format.shape.stampField;
                for (auto it = out.head.begin(); it != out.head.end() && !out.unknownMembers; ++it) {
                    if (it.key() == stampField) continue;
                    out.unknownMembers = true;
                    for (const auto& m : format.shape.members)
                        if (m.name == it.key()) out.unknownMembers = false;
                }
                // What this version cannot read stays in the document, untouched.
                if (out.report.skippedAny() || out.unknownMembers) {
                    const qint64 at = readJsonInteger(out.head.value(stampField), {.saturate = false}).value_or(0);
                    out.carried = RecordMerge::carried(QJsonDocument::fromJson(text()).object(), written(format, *state, at, {}), format.shape);
                }
            }
            // Only the stamp goes back: a whole tree freed on the UI thread would stall it.
            out.head = QJsonObject{{format.shape.stampField, out.head.value(format.shape.stampField)}};
            out.state = std::make_shared<std::optional<State>>(std::move(state));
            return out;
        };
    }
    void stageRead(StoredRead& read) override {
        auto state = std::static_pointer_cast<std::optional<State>>(read.state);
        m_staged = state ? std::move(*state) : std::nullopt;
    }
    void commitStaged() override {
        if (m_staged) m_state = std::move(*m_staged);
        m_staged.reset();
        ++m_stateGen;
    }
    void dropStaged() override { m_staged.reset(); }
    const SyncedShape& shape() const override { return m_format.shape; }
    QString bulkMember() const override { return m_format.bulk.splice ? m_format.bulk.member : QString(); }
    QJsonObject liveDocument() const override {
        return RecordMerge::withCarried(m_format.write(m_state, updatedAt()).toJsonValue().toObject(), m_carried, m_format.shape);
    }
    QCoro::Task<SyncedMergeResult> mergeOffThread(QJsonObject remote, MergePlan plan) override {
        auto future = QtConcurrent::run([format = m_format, snapshot = m_state, carried = carriedAndHeld(), at = updatedAt(),
                                         remote = std::move(remote), plan = std::move(plan)] {
            return mergeWith(format, snapshot, carried, at, remote, plan);
        });
        auto merged = co_await future;
        m_staged = std::move(merged.second);
        co_return std::move(merged.first);
    }
    OrderedJson payload() const override { return RecordMerge::withCarried(m_format.write(m_state, updatedAt()), m_carried, m_format.shape); }
    std::function<QString()> textOfSnapshot() const override {
        return [write = m_format.write, shape = m_format.shape, carried = m_carried, snapshot = m_state, at = updatedAt()] {
            return RecordMerge::withCarried(write(snapshot, at), carried, shape).toJsonString();
        };
    }
    std::function<std::shared_ptr<const RecordMerge::BulkLocal>()> bulkLocalOfSnapshot() const override {
        return [format = m_format, carried = carriedAndHeld(), snapshot = m_state, at = updatedAt()] { return bulkLocal(format, snapshot, carried, at); };
    }
    std::function<OrderedJson()> pushOfSnapshot() const override {
        return [write = m_format.write, shape = m_format.shape, carried = carriedAndHeld(), snapshot = m_state, at = updatedAt()] {
            return RecordMerge::withCarried(write(snapshot, at), carried, shape);
        };
    }
    std::function<OrderedJson()> payloadOfSnapshot() const override {
        return [write = m_format.write, shape = m_format.shape, carried = m_carried, snapshot = m_state, at = updatedAt()] {
            return RecordMerge::withCarried(write(snapshot, at), carried, shape);
        };
    }

private:
    // A state's document as this version writes it, with what it carries.
    static QJsonObject written(const Format& format, const State& state, qint64 at, const QJsonObject& carried) {
        return RecordMerge::withCarried(format.write(state, at).toJsonValue().toObject(), carried, format.shape);
    }

public:
    // A stored document read through Format::items, from its text (`utf8`)
    // or its rows; nullopt where that does not apply (no item reader, a text
    // or row simdjson refuses): `read` then reads it whole. Public for tests.
    // Rows are read in `runs` runs side by side (0: one per kSyncedItemsPerRun
    // rows, as many as ParallelRuns allows).
    static std::optional<SyncedTextRead<State>> readItems(const Format& format, const QByteArray* utf8, const RecordRows::Stored* rows,
                                                          qsizetype runs = 0) {
        if (!format.items.reader) return std::nullopt;
        if (!rows) runs = 1;
        else if (runs <= 0)
            runs = std::min<qsizetype>(ParallelRuns::runsFor(rows->rows.size(), kSyncedItemsPerRun),
                                       format.items.runs > 0 ? format.items.runs : ParallelRuns::workers());
        std::vector<std::unique_ptr<SyncedItemReader<State>>> readers;
        std::vector<SyncedReadReport> reports(static_cast<size_t>(runs));
        QList<SimdJson::ItemReader> items;
        for (qsizetype i = 0; i < runs; ++i) {
            readers.push_back(format.items.reader());
            items.append([reader = readers.back().get(), report = &reports[size_t(i)]](const simdjson::dom::element& e) { reader->item(e, *report); });
        }
        std::optional<SimdJson::Split> split =
            rows ? RecordRows::readSplit(*rows, format.items.member, items) : SimdJson::readSplit(*utf8, format.items.member, items.first());
        if (!split) return std::nullopt;
        SyncedTextRead<State> out;
        out.head = std::move(split->head);
        out.report = std::move(reports.front());
        for (size_t i = 1; i < readers.size(); ++i) {
            readers.front()->join(*readers[i]);
            out.report.append(reports[i]);
        }
        out.state = format.read(out.head, out.report);
        if (out.state && split->hasList) readers.front()->finish(*out.state);
        return out;
    }

    // A state's records of Format::bulk's member keyed as a merge reads them
    // (nullptr: the store has no such member, or they cannot be keyed so).
    // Each record keeps what it wrote. Public for the benchmarks.
    static std::shared_ptr<const RecordMerge::BulkLocal> bulkLocal(const Format& format, const State& state, const QJsonObject& carried,
                                                                   qint64 at) {
        if (!format.bulk.splice) return nullptr;
        return RecordMerge::readBulkLocal(format.bulk.member, format.write(state, at), carried, format.shape);
    }

    // A pull's merge, as it runs on a worker: the account's copy read and
    // merged with a snapshot of the local state by the plan; the state it
    // makes (nullopt: the copy is unreadable). Public for the benchmarks.
    static std::pair<SyncedMergeResult, std::optional<State>> mergeWith(const Format& format, const State& local,
                                                                       const QJsonObject& localCarried, qint64 localAt,
                                                                       QJsonObject remote, const MergePlan& plan) {
        if (!plan.replyText.isEmpty() && plan.mode == MergeMode::threeWay && format.bulk.splice) {
            if (auto fast = mergeBulk(format, local, localCarried, localAt, plan)) return std::move(*fast);
        }
        if (plan.remoteEmptied) remote = RecordMerge::replyDocument(plan.replyText, plan.remoteField);
        // The local document is written only where the merge needs it.
        const QJsonObject mine = plan.mode == MergeMode::adoptRemote ? QJsonObject() : written(format, local, localAt, localCarried);
        auto out = mergeDocuments(format, mine, remote, plan, std::nullopt, localAt);
        if (out.first.readable) out.first.remoteText = QJsonDocument(out.first.remote).toJson(QJsonDocument::Compact);
        return out;
    }

private:
    // The three-way merge of a document's large member by the records that
    // differ; nullopt where it does not apply (the whole documents are merged then).
    static std::optional<std::pair<SyncedMergeResult, std::optional<State>>> mergeBulk(const Format& format, const State& local,
                                                                                       const QJsonObject& localCarried, qint64 localAt,
                                                                                       const MergePlan& plan) {
        const QString& member = format.bulk.member;
        // The reply as the pull read it, or read now.
        std::shared_ptr<const RecordMerge::BulkReply> reply = plan.replyRead;
        if (!reply) reply = RecordMerge::readBulkReply(plan.replyText, plan.remoteField, member);
        if (!reply) return std::nullopt;
        std::shared_ptr<const RecordMerge::BulkLocal> mine = plan.localRead;
        if (!mine) mine = bulkLocal(format, local, localCarried, localAt);
        auto reduced = RecordMerge::reduceBulk(member, plan.base || plan.baseTextRead ? QByteArray() : plan.baseText.toUtf8(), std::move(mine),
                                               *reply, plan.base.get(), plan.baseTextRead.get());
        if (!reduced) return std::nullopt;
        auto out = mergeDocuments(format, reduced->local, reduced->remote, plan, reduced->base, localAt);
        if (!out.second) return out;
        format.bulk.splice(*out.second, local, reduced->order);
        RecordMerge::BulkText base = RecordMerge::assembleBulk(out.first.remote, member, *reduced);
        out.first.remoteText = std::move(base.text);
        out.first.remoteBase = std::move(base.base);
        // Every record the reduced merge saw or made may differ from the local one; the others are the local state's own.
        auto differ = std::make_shared<QSet<QString>>();
        for (const QJsonObject* side : {&reduced->base, &reduced->local, &reduced->remote, &out.first.merged})
            for (const QJsonValue& item : side->value(member).toArray()) differ->insert(item.toObject().value(QStringLiteral("id")).toString());
        out.first.bulkDiffer = std::move(differ);
        return out;
    }

    static std::pair<SyncedMergeResult, std::optional<State>> mergeDocuments(const Format& format, const QJsonObject& mine,
                                                                            const QJsonObject& remote, const MergePlan& plan,
                                                                            const std::optional<QJsonObject>& baseDocument, qint64 localAt) {
        // The states read here are written only to be Qt values again.
        const WrittenAsTrees trees;
        SyncedMergeResult out;
        SyncedReadReport report;
        // Records under damaged keys are held apart from what is read, on every side.
        const auto [remoteRead, remoteHeld] = RecordMerge::takeRecords(remote, plan.heldKeys, format.shape);
        out.strays = RecordMerge::strays(remoteRead, format.shape, [&format](const QString& member, const QJsonValue& item) {
            SyncedReadReport alone;
            return format.read(QJsonObject{{member, QJsonArray{item}}}, alone) && !alone.skippedAny();
        });
        if (out.strays > 0) return {out, std::nullopt};
        std::optional<State> remoteState = format.read(remoteRead, report);
        if (!remoteState) return {out, std::nullopt};
        out.readable = true;
        out.skipped = report.skipped();
        // Records written as they were read are the reply's own Qt values.
        const QJsonObject remoteWritten = format.write(*remoteState, plan.remoteAt).toJsonValue(remoteRead).toObject();
        const QJsonObject remoteCarried = RecordMerge::carried(remoteRead, remoteWritten, format.shape);
        out.remote = RecordMerge::withCarried(RecordMerge::withCarried(remoteWritten, remoteCarried, format.shape), remoteHeld, format.shape);
        if (plan.mode == MergeMode::adoptRemote) {
            out.merged = out.remote;
            out.carried = remoteCarried;
            out.held = remoteHeld;
            out.sameAsRemote = true;
            return {out, std::move(remoteState)};
        }
        QJsonObject merged;
        switch (plan.mode) {
        case MergeMode::addLocal:
            merged = RecordMerge::mergeAdditions(out.remote, mine, format.shape);
            break;
        case MergeMode::threeWay: {
            const QJsonObject base = baseDocument ? *baseDocument : QJsonDocument::fromJson(plan.baseText.toUtf8()).object();
            const SyncedConflictStamps stamps{
                .localChange = [&plan](const QString& key) { return plan.changeStamps.value(key); },
                .localDocument = localAt,
                .remoteDocument = plan.remoteAt,
            };
            merged = RecordMerge::merge(base, mine, out.remote, format.shape, stamps, &out.conflicts);
            break;
        }
        case MergeMode::changedKeys:
            merged = RecordMerge::mergeChangedKeys(out.remote, mine, format.shape, plan.changedKeys);
            break;
        case MergeMode::keepLocal:
        case MergeMode::adoptRemote:
            // What this device cannot read of its own stays as the account has it.
            merged = RecordMerge::withCarried(mine, remoteHeld, format.shape);
            break;
        }
        const auto [mergedRead, mergedHeld] = RecordMerge::takeRecords(merged, plan.heldKeys, format.shape);
        SyncedReadReport again;
        std::optional<State> state = format.read(mergedRead, again);
        if (!state) return {SyncedMergeResult{}, std::nullopt};
        const QJsonObject mergedWritten = format.write(*state, plan.remoteAt).toJsonValue(mergedRead).toObject();
        out.carried = RecordMerge::carried(mergedRead, mergedWritten, format.shape);
        out.held = mergedHeld;
        out.merged = RecordMerge::withCarried(RecordMerge::withCarried(mergedWritten, out.carried, format.shape), out.held, format.shape);
        out.sameAsRemote = RecordMerge::sameRecords(out.merged, out.remote, format.shape);
        return {out, std::move(state)};
    }

    Format m_format;
    State m_state;
    std::optional<State> m_staged;
};
