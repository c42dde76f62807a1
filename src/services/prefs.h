#pragma once
// The one access point to the preferences store: one SQLite database in the
// app's config folder with one key → value table. Reads come from an
// in-memory copy; every write updates that copy at once and is then written
// by one writer thread, in order, each in its own transaction. The returned
// task completes when SQLite has committed the write (true) or refused it
// (false). A refused write stays in the in-memory copy, is retried, and the
// user hears of it through the storage notices; the database is moved aside
// only when SQLite says it is corrupt and an integrity check agrees.

#include <QCoro/QCoroTask>
#include <QString>

#include "services/record_rows.h"
#include "toolkit/held_text.h"
#include "toolkit/notifier.h"
#include <QStringList>
#include <functional>
#include <optional>

// Why SQLite refused a write (or an open).
enum class PrefsFault { none, diskFull, busy, readOnly, ioError, corrupt };

struct PrefsHealth {
    enum class State {
        ok,           // reads and writes reach the database
        failing,      // writes are refused for now (fault says why) and retried
        readOnly,     // the database can be read but not written
        unavailable,  // the database cannot be read: nothing of this run is written
    };
    State state = State::ok;
    PrefsFault fault = PrefsFault::none;
    // Keys whose latest value is only in memory.
    int unsaved = 0;
    // The file or folder that keeps writes out, when one is known (readOnly).
    QString blocker;
    friend bool operator==(const PrefsHealth&, const PrefsHealth&) = default;
};

// A stored record whose row was found damaged (its text is no JSON value):
// taken out of its document and kept with its bytes as they were. A value
// whose bytes could not be read (invalid UTF-8) is kept so too, under its
// key, with no member or slot.
struct PrefsKeptRecord {
    qint64 id = 0;
    QString member;
    QString slot;
    QByteArray bytes;
    qint64 keptAt = 0;
};

class Prefs {
public:
    // Opens the store. An empty path means "<config folder>/tovra.db". The
    // INI file of earlier versions ("tovra.ini" beside the database) is
    // imported once and kept, renamed "tovra.ini.imported". A database that
    // SQLite reports corrupt (confirmed by an integrity check) is moved aside
    // after what can still be read is copied into a fresh one; one that is
    // locked, full, read-only or cannot be opened for writing is read as it
    // is and never moved. A single unreadable value is dropped alone.
    static QCoro::Task<> init(const QString& path = {});
    static bool isReady();
    static QString filePath();
    // Path of the database moved aside at the last init, empty when none.
    static QString quarantinedPath();

    static std::optional<QString> getString(const QString& key);
    static QCoro::Task<bool> setString(const QString& key, std::optional<QString> value);
    // The same text as its UTF-8 bytes (stored alike): a large text (a
    // document's base) kept as bytes is never made a QString. setUtf8 takes
    // valid UTF-8 only.
    // getText gives the text in the form it is held (a document kept as rows:
    // its whole text as bytes).
    static std::optional<HeldText> getText(const QString& key);
    static QCoro::Task<bool> setUtf8(const QString& key, std::optional<QByteArray> value);
    // True when the key holds a text that is not empty (nothing is converted).
    static bool holdsText(const QString& key);
    static qint64 getInt(const QString& key, qint64 fallback = 0);
    static QCoro::Task<bool> setInt(const QString& key, qint64 value);
    static bool getBool(const QString& key, bool fallback = false);
    static QCoro::Task<bool> setBool(const QString& key, bool value);
    static QStringList getStringList(const QString& key);
    static QCoro::Task<bool> setStringList(const QString& key, const QStringList& value);
    static QCoro::Task<bool> remove(const QString& key);
    static bool contains(const QString& key);

    // Documents kept as one row per record (services/record_rows.h). A key
    // holds either a value or a document: writing one removes the other in
    // the same commit, so a document of an earlier version (a value) turns
    // into rows with the first write of its rows, and stays until then.
    // getString reads a document as its whole text.
    static bool holdsRows(const QString& key);
    // The rows as they will be once the queued writes are done (empty when none).
    static const RecordRows::Stored& rows(const QString& key);
    // The document's whole text (empty when the key holds no rows).
    static QByteArray rowsText(const QString& key);
    // Writes a change of the rows in one transaction (removing a value under
    // the key in it); true once committed. A refused change stays in memory
    // and the whole document is written again by the retry.
    static QCoro::Task<bool> writeRows(const QString& key, RecordRows::Change change);
    // Damaged rows of a document (then values of the key whose bytes could not be read), oldest first.
    static QList<PrefsKeptRecord> keptRecords(const QString& key);
    // Lets one go, once the user has restored or dismissed it.
    static QCoro::Task<bool> forgetKeptRecord(const QString& key, qint64 id);
    // True when the key holds a list of strings (getString answers nullopt for it).
    static bool holdsList(const QString& key);
    static QStringList keys();

    // Removes the keys that belong to a signed-in account. shouldStop is
    // asked before every key so a newer sign-in can cut an old clean-up short.
    static QCoro::Task<> clearAccountData(std::function<bool()> shouldStop = {});
    static const QStringList& accountKeys();
    static const QStringList& accountPrefixes();

    // Completes when every write started so far is on disk.
    static QCoro::Task<> flushWrites();
    // Writes what is refused or on its way once more, blocks until every write
    // started so far has ended, then closes the database. A lock another
    // program holds is waited for kCloseLockWaitMs at most (less after
    // shortenLockWaits). Answers how many keys' latest values did not reach
    // the disk. For the last moments of the process; the store is gone after.
    static int close();
    static constexpr int kCloseLockWaitMs = 2000;
    // From now on a write that finds the database locked by another program
    // waits at most `ms` from now (a quit's bound), not its usual 1.5 s each.
    static void shortenLockWaits(int ms);

    // How the store is doing; changes on the UI thread.
    static ValueNotifier<PrefsHealth>& health();
    // Writes the keys whose latest value is only in memory again, now; true
    // when every one of them reached the disk. Also runs by itself, backing
    // off from 1 s to 30 s, and whenever another write succeeds.
    static QCoro::Task<bool> retryUnsaved();
    // Whether an open that failed with this SQLite result moves the database
    // aside: only for a file that is not a database or that is corrupt (the
    // integrity check found faults), never for a lock, a full disk or a permission.
    static bool movesAside(int sqliteResult, bool integrityCheckFailed);
    // What the user is told about a state of the store (empty for ok).
    static QString healthText(const PrefsHealth& health);
    // Writes what the write-ahead log holds into the database and empties the
    // log; pages freed by removals are overwritten (secure delete is on), so
    // nothing removed can be read from the files afterwards.
    static QCoro::Task<bool> checkpoint();

    // Tests: the next `count` writes fail on the writer thread as SQLite would
    // with this fault, before the database is touched (count < 0: every
    // write until called again with PrefsFault::none). Reset by resetForTests.
    static void failWritesForTests(PrefsFault fault, int count = 1);
    // Tests: the next init's read-write open fails so (its read-only
    // fallbacks then run for real).
    static void failOpenForTests(PrefsFault fault);
    // Tests: the process ends (exit code 86) after `rows` rows of the next
    // row write, in the middle of its transaction, as a crash would end it.
    static void crashInRowWriteForTests(int rows);
    // Tests: finish the pending writes and forget the open store.
    static void resetForTests();
    // Tests and benchmarks: every write waits this long on the writer thread first.
    static void setWriteDelayForTests(int ms);
};
