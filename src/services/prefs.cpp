#include "services/prefs.h"

#include "services/notifications.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One stored value: a string or a list of strings. Integers and booleans are
// stored as their text, as they always were.
struct Value {
    bool list = false;
    QString text;
    QStringList items;
    // A text given as its UTF-8 bytes (setUtf8) is kept so: a document's
    // base of 20 MB would otherwise be made a text of 40 MB and back.
    bool asUtf8 = false;
    QByteArray utf8;
};

QString textOf(const Value& v) { return v.asUtf8 ? QString::fromUtf8(v.utf8) : v.text; }
QByteArray utf8Of(const Value& v) { return v.asUtf8 ? v.utf8 : v.text.toUtf8(); }
using ValueMap = QHash<QString, Value>;
// Documents kept as rows, and their rows kept aside, by key.
using DocMap = QHash<QString, RecordRows::Stored>;
using AsideMap = QHash<QString, QList<PrefsKeptRecord>>;
// The head row of a document has no member and no slot.
constexpr int kHeadRowKind = -1;

enum Kind : int { kText = 0, kList = 1 };

std::atomic<int> g_writeDelayMs{0};

QByteArray listBytes(const QStringList& items) {
    QJsonArray a;
    for (const auto& s : items) a.append(s);
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Strict reading of a stored value: invalid UTF-8, an unknown kind or a list
// that is not an array of strings makes the value unreadable.
std::optional<Value> decodeValue(int kind, const QByteArray& bytes) {
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) return std::nullopt;
    if (kind == kText) return Value{false, std::move(text), {}};
    if (kind != kList) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    Value v{true, {}, {}};
    for (const auto& item : doc.array()) {
        if (!item.isString()) return std::nullopt;
        v.items.append(item.toString());
    }
    return v;
}

QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")); }

// ---- SQLite results

PrefsFault faultOf(int rc) {
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return PrefsFault::none;
    case SQLITE_FULL:
        return PrefsFault::diskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return PrefsFault::busy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return PrefsFault::readOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return PrefsFault::corrupt;
    default:
        return PrefsFault::ioError;
    }
}

int resultOf(PrefsFault f) {
    switch (f) {
    case PrefsFault::none: return SQLITE_OK;
    case PrefsFault::diskFull: return SQLITE_FULL;
    case PrefsFault::busy: return SQLITE_BUSY;
    case PrefsFault::readOnly: return SQLITE_READONLY;
    case PrefsFault::ioError: return SQLITE_IOERR;
    case PrefsFault::corrupt: return SQLITE_CORRUPT;
    }
    return SQLITE_ERROR;
}

bool ok(int rc) { return rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW; }

// The test seam: the next writes fail as SQLite would.
std::mutex g_faultMutex;
int g_failResult = SQLITE_OK;
int g_failCount = 0;
int g_openFailResult = SQLITE_OK;

int takeInjectedWriteFault() {
    std::lock_guard lock(g_faultMutex);
    if (g_failResult == SQLITE_OK || g_failCount == 0) return SQLITE_OK;
    if (g_failCount > 0) --g_failCount;
    return g_failResult;
}

std::atomic<int> g_crashAfterRows{0};

int takeInjectedOpenFault() {
    std::lock_guard lock(g_faultMutex);
    return std::exchange(g_openFailResult, SQLITE_OK);
}

struct OpenResult {
    enum class Mode { readWrite, readOnly, unavailable } mode = Mode::unavailable;
    // Why the store is not fully usable (SQLITE_OK when it is).
    int result = SQLITE_OK;
    QString error;
    ValueMap values;
    DocMap docs;
    AsideMap aside;
    QString quarantined;
    // What keeps writes out of a store opened read-only (empty when not known).
    QString blocker;
};

struct WriteResult {
    int result = SQLITE_OK;
    bool done() const { return ok(result); }
};

// Rows as SQLite gives them, copied a run at a time: their texts, the JSON
// check and their ids are made on workers while SQLite reads on.
struct PrefsRawRows {
    struct At {
        int doc = 0;
        int kind = 0;
        double ord = 0;
        qsizetype member = 0, memberSize = 0, slot = 0, slotSize = 0, value = 0;
        // -1: no bytes (NULL or empty), read as SQLite gives them.
        qsizetype valueSize = -1;
    };
    QByteArray bytes;
    QList<At> rows;
};

struct PrefsBuiltRow {
    int doc = 0;
    bool head = false;
    bool readable = false;
    QString id;
    RecordRows::Row row;
};

QList<PrefsBuiltRow> prefsBuildRows(const PrefsRawRows& raw) {
    QList<PrefsBuiltRow> out;
    out.reserve(raw.rows.size());
    // Neighbours share their member's text.
    QByteArrayView lastMember;
    QString member;
    bool any = false;
    const char* base = raw.bytes.constData();
    for (const PrefsRawRows::At& at : raw.rows) {
        PrefsBuiltRow b;
        b.doc = at.doc;
        const QByteArrayView m(base + at.member, at.memberSize);
        if (!any || m != lastMember) {
            member = QString::fromUtf8(m);
            lastMember = m;
            any = true;
        }
        b.head = at.kind == kHeadRowKind;
        b.row.member = member;
        b.row.slot = QString::fromUtf8(base + at.slot, at.slotSize);
        b.row.kind = RecordRows::Kind(std::clamp(at.kind, 0, 2));
        b.row.ord = at.ord;
        if (at.valueSize >= 0) b.row.bytes = QByteArray(base + at.value, at.valueSize);
        b.readable = RecordRows::readable(b.row.bytes);
        if (b.readable && !b.head) b.id = RecordRows::idOf(b.row.member, b.row.slot);
        out.append(std::move(b));
    }
    return out;
}

// The database file is about to be read whole: asked for at once, in one
// sweep, instead of page by page in the table's order (a cold start reads it
// from the disk). The kernel reads ahead only a few MiB per request.
void prefsReadAhead(const QString& path) {
    constexpr off_t kStep = off_t(4) << 20;
    for (const char* suffix : {"", "-wal"}) {
        const int fd = ::open(QFile::encodeName(path + QLatin1String(suffix)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // Only a file (a `-wal` can be anything, a folder even).
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            for (off_t at = 0; at < st.st_size; at += kStep) ::posix_fadvise(fd, at, kStep, POSIX_FADV_WILLNEED);
        ::close(fd);
    }
}

// Moves the database and its journal files aside (a copy where a rename
// is refused), so a fresh one can be made in its place.
QString moveAside(const QString& path, const QString& why) {
    const QString aside = path + QStringLiteral(".corrupt-") + stamp();
    bool moved = QFile::rename(path, aside);
    if (!moved && QFile::copy(path, aside)) moved = QFile::remove(path);
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString extra = path + QLatin1String(suffix);
        if (QFileInfo(extra).isFile() && !QFile::rename(extra, aside + QLatin1String(suffix))) QFile::remove(extra);
    }
    qWarning("prefs: the preferences database is corrupt (%s); moved to %s", qPrintable(why),
             qPrintable(moved ? aside : QStringLiteral("(nowhere: it could not be moved)")));
    return moved ? aside : QString();
}

// The disk that holds the database has no room for another page of the log
// or its index (what this process may use of it).
bool diskIsFull(const QString& path) {
    struct statvfs st {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) != 0) return false;
    const unsigned long long blocks = ::geteuid() == 0 ? st.f_bfree : st.f_bavail;
    return blocks * st.f_frsize < 64 * 1024;
}

// What a refusal means. SQLite meets a full disk as such only where a write
// says so; an index that cannot grow, a log that cannot be made or an open
// that falls back to reading show up as I/O or open errors, and the disk
// tells the real cause.
PrefsFault causeOf(int rc, const QString& path) {
    const PrefsFault f = faultOf(rc);
    if ((f == PrefsFault::ioError || f == PrefsFault::readOnly) && diskIsFull(path)) return PrefsFault::diskFull;
    return f;
}

// Whether this process may write the file, with the rights SQLite will use.
bool mayWrite(const QString& path) { return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0; }

// Another program has the database open: its lock on the log's index, or on
// the database's lock bytes (a connection that keeps the index in memory).
// Asked only while this process has no connection to it: closing the file
// here would let go of this process's own locks on it.
bool openElsewhere(const QString& path) {
    const struct {
        const char* suffix;
        off_t start, length;
    } probes[] = {{"-shm", 128, 1}, {"", 0x40000000, 514}};
    for (const auto& probe : probes) {
        const int fd = ::open(QFile::encodeName(path + QLatin1String(probe.suffix)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = probe.start;
        lock.l_len = probe.length;
        const bool held = ::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
        ::close(fd);
        if (held) return true;
    }
    return false;
}

// A copy of the file, owned by this process with the given mode, takes its
// place (the folder's entry changes; the bytes stay as they were).
bool replaceWithOwnCopy(const QString& file, mode_t mode) {
    const QByteArray from = QFile::encodeName(file);
    const QByteArray to = from + ".mend";
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    ::unlink(to.constData());
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    bool done = out >= 0;
    char buf[1 << 16];
    while (done) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        done = n > 0 && ::write(out, buf, size_t(n)) == n;
    }
    ::close(in);
    if (out >= 0) {
        done = ::fsync(out) == 0 && done;
        done = ::close(out) == 0 && done;
    }
    if (done) done = ::rename(to.constData(), from.constData()) == 0;
    if (!done) ::unlink(to.constData());
    return done;
}

// A run that could only read leaves the log and its index with the
// database's mode of then (read-only), and every later connection stays
// read-only although the database takes writes again. Each is given the
// database's rights back, or, where that is refused (another user's file),
// replaced: the log by a copy of its own, so no committed page is lost, the
// index by nothing (SQLite builds it again from the log). Returns the file
// or folder that still keeps writes out; empty when none is known.
QString mendJournal(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    struct stat db {};
    if (::stat(QFile::encodeName(path).constData(), &db) != 0) return mayWrite(folder) ? QString() : folder;
    if (!mayWrite(path)) return path;
    QString blocker;
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString file = path + QLatin1String(suffix);
        struct stat st {};
        if (::lstat(QFile::encodeName(file).constData(), &st) != 0) {
            // SQLite makes it when it is needed.
            if (!mayWrite(folder)) blocker = folder;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            blocker = file;
            continue;
        }
        if (mayWrite(file)) continue;
        const mode_t mode = db.st_mode & 0666;
        if (::chmod(QFile::encodeName(file).constData(), mode) == 0 && mayWrite(file)) {
            qInfo("prefs: %s could not be written (left so by an earlier run); it has the database's rights again", qPrintable(file));
            continue;
        }
        const bool index = qstrcmp(suffix, "-shm") == 0;
        if (mayWrite(folder) && !openElsewhere(path) &&
            (index ? ::unlink(QFile::encodeName(file).constData()) == 0 : replaceWithOwnCopy(file, mode))) {
            qInfo("prefs: %s belonged to another user and could not be written; %s", qPrintable(file),
                  index ? "removed (it is built again from the log)" : "replaced by a copy of its own");
            continue;
        }
        blocker = file;
    }
    return blocker;
}

// The thread that owns the database connection. Jobs run in the order they
// were posted; each reports through its own promise.
class Writer {
public:
    explicit Writer(QString path) : m_path(std::move(path)) { m_thread = std::thread([this] { run(); }); }
    ~Writer() { stop(); }

    const QString& path() const { return m_path; }

    template <typename F>
    void post(F job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::function<void()>(std::move(job)));
            ++m_posted;
        }
        m_cv.notify_one();
    }

    // Blocks until every job posted so far has run.
    void drain() {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_posted;
        m_doneCv.wait(lock, [&] { return m_done >= target; });
    }

    void stop() {
        if (!m_thread.joinable()) return;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_cv.notify_one();
        m_thread.join();
    }

    // From now on a lock held by another program is waited for until then at
    // most (steady clock, in ms; the quit's bound).
    void giveUpLockWaitsAt(qint64 steadyMs) {
        qint64 at = m_giveUpAt.load();
        while ((at == 0 || steadyMs < at) && !m_giveUpAt.compare_exchange_weak(at, steadyMs)) {
        }
    }

    // ---- on the writer thread

    OpenResult open() {
        OpenResult out;
        prefsReadAhead(m_path);
        out.blocker = mendJournal(m_path);
        int rc = takeInjectedOpenFault();
        if (rc == SQLITE_OK) rc = openReadWrite(out.values, &out.error);
        if (rc == SQLITE_OK) rc = readRows(out.docs, out.aside, true);
        if (rc == SQLITE_OK) {
            out.mode = OpenResult::Mode::readWrite;
            // Readable; whether it takes writes is another matter.
            const int probe = probeWrite();
            out.result = probe;
            if (sqlite3_db_readonly(m_db, "main") == 1 || faultOf(probe) == PrefsFault::readOnly) {
                out.mode = OpenResult::Mode::readOnly;
                out.result = probe == SQLITE_OK ? SQLITE_READONLY : probe;
            }
            if (faultOf(probe) == PrefsFault::corrupt) out.result = confirmCorrupt(probe);
            return out;
        }
        closeDb();
        out.values.clear();
        out.docs.clear();
        out.aside.clear();
        out.result = rc;
        if (Prefs::movesAside(rc, (rc & 0xff) == SQLITE_CORRUPT && integrityFails())) {
            // What can still be read goes into the fresh database.
            ValueMap salvaged = salvage();
            DocMap salvagedDocs = salvageRows();
            out.quarantined = moveAside(m_path, out.error);
            if (!out.quarantined.isEmpty() && openReadWrite(out.values, &out.error) == SQLITE_OK) {
                out.mode = OpenResult::Mode::readWrite;
                out.result = writeAll(salvaged, salvagedDocs);
                if (ok(out.result)) {
                    out.values = std::move(salvaged);
                    out.docs = std::move(salvagedDocs);
                }
                qWarning("prefs: %d values recovered from the damaged database", int(out.values.size()));
                return out;
            }
            closeDb();
        }
        // Locked, full, read-only, a journal that cannot be opened: the file
        // stays as it is and is read, if it can be read at all.
        qWarning("prefs: the preferences database cannot be opened for writing (%s); reading it as it is",
                 qPrintable(out.error));
        if (openReadOnly(false, out.values) == SQLITE_OK ||
            (faultOf(rc) != PrefsFault::busy && openReadOnly(true, out.values) == SQLITE_OK)) {
            out.mode = OpenResult::Mode::readOnly;
            readRows(out.docs, out.aside, false);
            return out;
        }
        closeDb();
        out.values.clear();
        out.mode = OpenResult::Mode::unavailable;
        qWarning("prefs: the preferences database cannot be read either; nothing of this run is written");
        return out;
    }

    // A store opened read-only tries for a writable connection again.
    // Also answers what still keeps writes out.
    std::pair<int, QString> reopenForWriting() {
        closeDb();
        ValueMap ignored;
        QString error;
        const QString blocker = mendJournal(m_path);
        int rc = takeInjectedOpenFault();
        if (rc == SQLITE_OK) rc = openReadWrite(ignored, &error);
        if (rc == SQLITE_OK) rc = probeWrite();
        if (rc == SQLITE_OK && sqlite3_db_readonly(m_db, "main") == 1) rc = SQLITE_READONLY;
        if (rc != SQLITE_OK) {
            closeDb();
            openReadOnly(false, ignored);
            m_readOnly = true;
        }
        return {rc, blocker};
    }

    WriteResult write(const QString& key, const std::optional<Value>& value) {
        if (const int delay = g_writeDelayMs.load(); delay > 0) QThread::msleep(ulong(delay));
        if (const int injected = takeInjectedWriteFault(); injected != SQLITE_OK)
            return {faultOf(injected) == PrefsFault::corrupt && m_db ? confirmCorrupt(injected) : injected};
        if (!m_db) return {SQLITE_CANTOPEN};
        if (m_readOnly) return {SQLITE_READONLY};
        // A value under the key replaces a document kept as rows, in one commit.
        if (int rc = exec("BEGIN IMMEDIATE"); rc != SQLITE_OK) return failed(key, rc);
        sqlite3_stmt* st = value ? prepared(m_upsert, "INSERT INTO prefs (key, kind, value) VALUES (?, ?, ?) "
                                                      "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value")
                                 : prepared(m_delete, "DELETE FROM prefs WHERE key = ?");
        if (!st) return failed(key, sqlite3_errcode(m_db));
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        QByteArray bytes;
        if (value) {
            bytes = value->list ? listBytes(value->items) : utf8Of(*value);
            sqlite3_bind_int(st, 2, value->list ? kList : kText);
            sqlite3_bind_blob(st, 3, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc == SQLITE_DONE) rc = clearRows(key);
        if (rc == SQLITE_DONE || rc == SQLITE_OK) rc = exec("COMMIT");
        if (rc == SQLITE_OK) return {SQLITE_OK};
        return failed(key, rc);
    }

    // One transaction: the changed rows, and the value the key held before.
    WriteResult writeRows(const QString& doc, const RecordRows::Change& change) {
        if (const int delay = g_writeDelayMs.load(); delay > 0) QThread::msleep(ulong(delay));
        if (const int injected = takeInjectedWriteFault(); injected != SQLITE_OK)
            return {faultOf(injected) == PrefsFault::corrupt && m_db ? confirmCorrupt(injected) : injected};
        if (!m_db) return {SQLITE_CANTOPEN};
        if (m_readOnly) return {SQLITE_READONLY};
        if (int rc = exec("BEGIN IMMEDIATE"); rc != SQLITE_OK) return failed(doc, rc);
        int rc = SQLITE_DONE;
        if (change.head) rc = putRow(doc, RecordRows::Row{{}, {}, RecordRows::Kind::list, 0, *change.head}, true);
        for (qsizetype i = 0; i < change.drop.size() && rc == SQLITE_DONE; ++i) rc = dropRow(doc, change.drop[i]);
        for (qsizetype i = 0; i < change.put.size() && rc == SQLITE_DONE; ++i) rc = putRow(doc, change.put[i], false);
        if (rc == SQLITE_DONE) rc = dropValue(doc);
        if (rc == SQLITE_DONE) rc = exec("COMMIT");
        if (rc == SQLITE_OK) return {SQLITE_OK};
        return failed(doc, rc);
    }

    // The whole document again (after a refused change), in one transaction.
    WriteResult rewriteRows(const QString& doc, const RecordRows::Stored& stored) {
        RecordRows::Change all;
        if (!stored.head.isEmpty()) all.head = stored.head;
        all.put = stored.rows.values();
        if (!m_db) return {SQLITE_CANTOPEN};
        if (m_readOnly) return {SQLITE_READONLY};
        if (const int injected = takeInjectedWriteFault(); injected != SQLITE_OK)
            return {faultOf(injected) == PrefsFault::corrupt ? confirmCorrupt(injected) : injected};
        if (int rc = exec("BEGIN IMMEDIATE"); rc != SQLITE_OK) return failed(doc, rc);
        // A damaged row still in its place (it could not be moved when found) is moved now, never dropped.
        int rc = keepDamagedAside(doc);
        if (rc == SQLITE_DONE) rc = clearRows(doc);
        if (rc == SQLITE_DONE && all.head) rc = putRow(doc, RecordRows::Row{{}, {}, RecordRows::Kind::list, 0, *all.head}, true);
        for (qsizetype i = 0; i < all.put.size() && rc == SQLITE_DONE; ++i) rc = putRow(doc, all.put[i], false);
        if (rc == SQLITE_DONE) rc = dropValue(doc);
        if (rc == SQLITE_DONE) rc = exec("COMMIT");
        if (rc == SQLITE_OK) return {SQLITE_OK};
        return failed(doc, rc);
    }

    WriteResult forgetAside(qint64 id) {
        if (!m_db) return {SQLITE_CANTOPEN};
        if (m_readOnly) return {SQLITE_READONLY};
        sqlite3_stmt* st = nullptr;
        const char* sql = id < 0 ? "DELETE FROM prefs_unreadable WHERE rowid = ?" : "DELETE FROM records_aside WHERE rowid = ?";
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(st, 1, id < 0 ? -id : id);
            rc = sqlite3_step(st);
        }
        sqlite3_finalize(st);
        return {rc == SQLITE_DONE ? SQLITE_OK : rc};
    }

    // Adds the values of the old INI file the database does not hold yet.
    int import(const ValueMap& values) {
        if (!m_db || m_readOnly) return -1;
        if (values.isEmpty()) return 0;
        if (exec("BEGIN IMMEDIATE") != SQLITE_OK) return -1;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, "INSERT OR IGNORE INTO prefs (key, kind, value) VALUES (?, ?, ?)", -1, &st, nullptr) != SQLITE_OK) {
            exec("ROLLBACK");
            return -1;
        }
        int n = 0;
        bool failed = false;
        for (auto it = values.cbegin(); it != values.cend() && !failed; ++it) {
            const QByteArray k = it.key().toUtf8();
            const QByteArray bytes = it->list ? listBytes(it->items) : utf8Of(*it);
            sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, it->list ? kList : kText);
            sqlite3_bind_blob(st, 3, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_DONE) n += sqlite3_changes(m_db) > 0 ? 1 : 0;
            else failed = true;
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        if (failed || exec("COMMIT") != SQLITE_OK) {
            exec("ROLLBACK");
            return -1;
        }
        return n;
    }

    // A database found corrupt while the app runs: moved aside, and every
    // value the app holds written into a fresh one.
    WriteResult rebuild(const ValueMap& values, const DocMap& docs, QString* aside) {
        closeDb();
        *aside = moveAside(m_path, QStringLiteral("found while writing"));
        if (aside->isEmpty()) return {SQLITE_CANTOPEN};
        ValueMap ignored;
        QString error;
        const int rc = openReadWrite(ignored, &error);
        if (rc != SQLITE_OK) return {rc};
        return {writeAll(values, docs)};
    }

    int checkpoint() {
        if (!m_db || m_readOnly) return SQLITE_READONLY;
        return exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }

    void closeDb() {
        for (sqlite3_stmt** st : {&m_upsert, &m_delete, &m_rowPut, &m_rowDrop, &m_rowsClear, &m_valueDrop}) {
            if (*st) sqlite3_finalize(*st);
            *st = nullptr;
        }
        if (m_db) sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_readOnly = false;
    }

private:
    int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    static qint64 steadyNowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // SQLite's busy handler: 1.5 s per lock, cut short once the store is closing.
    static int waitForLock(void* self, int attempt) {
        auto* w = static_cast<Writer*>(self);
        const qint64 now = steadyNowMs();
        if (attempt == 0) w->m_busySince = now;
        qint64 until = w->m_busySince + kLockWaitMs;
        if (const qint64 giveUp = w->m_giveUpAt.load(); giveUp > 0) until = std::min(until, giveUp);
        if (now >= until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(until - now, attempt < 3 ? 1 << attempt : 10)));
        return 1;
    }
    static constexpr qint64 kLockWaitMs = 1500;

    WriteResult failed(const QString& key, int rc) {
        qWarning("prefs: writing %s failed: %s", qPrintable(key), m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        if (m_db && !sqlite3_get_autocommit(m_db)) exec("ROLLBACK");
        if (faultOf(rc) == PrefsFault::corrupt) rc = confirmCorrupt(rc);
        return {rc};
    }

    static void bindText(sqlite3_stmt* st, int i, const QString& text) {
        const QByteArray bytes = text.toUtf8();
        sqlite3_bind_text(st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }

    static int stepOnce(sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return rc;
    }

    int putRow(const QString& doc, const RecordRows::Row& row, bool head) {
        sqlite3_stmt* st = prepared(m_rowPut, "INSERT OR REPLACE INTO records (doc, member, slot, kind, ord, value) VALUES (?, ?, ?, ?, ?, ?)");
        if (!st) return sqlite3_errcode(m_db);
        bindText(st, 1, doc);
        bindText(st, 2, head ? QString() : row.member);
        bindText(st, 3, head ? QString() : row.slot);
        sqlite3_bind_int(st, 4, head ? kHeadRowKind : int(row.kind));
        sqlite3_bind_double(st, 5, row.ord);
        sqlite3_bind_blob(st, 6, row.bytes.constData(), int(row.bytes.size()), SQLITE_TRANSIENT);
        const int rc = stepOnce(st);
        if (rc == SQLITE_DONE && g_crashAfterRows.load() > 0 && g_crashAfterRows.fetch_sub(1) == 1) {
            // The test of a crash: the process ends with the transaction open.
            std::_Exit(86);
        }
        return rc;
    }

    int dropRow(const QString& doc, const QString& id) {
        sqlite3_stmt* st = prepared(m_rowDrop, "DELETE FROM records WHERE doc = ? AND member = ? AND slot = ?");
        if (!st) return sqlite3_errcode(m_db);
        const qsizetype cut = id.indexOf(QChar(0x1f));
        bindText(st, 1, doc);
        bindText(st, 2, id.left(cut));
        bindText(st, 3, cut < 0 ? QString() : id.mid(cut + 1));
        return stepOnce(st);
    }

    int keepDamagedAside(const QString& doc) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(m_db,
                                    "INSERT INTO records_aside (doc, member, slot, kind, value, kept_at) SELECT doc, member, slot, kind, value, ? "
                                    "FROM records WHERE doc = ? AND NOT json_valid(CAST(value AS TEXT))",
                                    -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(st, 1, QDateTime::currentMSecsSinceEpoch());
            bindText(st, 2, doc);
            rc = sqlite3_step(st);
        }
        sqlite3_finalize(st);
        return rc;
    }

    int clearRows(const QString& doc) {
        sqlite3_stmt* st = prepared(m_rowsClear, "DELETE FROM records WHERE doc = ?");
        if (!st) return sqlite3_errcode(m_db);
        bindText(st, 1, doc);
        return stepOnce(st);
    }

    int dropValue(const QString& key) {
        sqlite3_stmt* st = prepared(m_valueDrop, "DELETE FROM prefs WHERE key = ?");
        if (!st) return sqlite3_errcode(m_db);
        bindText(st, 1, key);
        return stepOnce(st);
    }

    // The previous row's member (its text and bytes), shared when this row has the same one.
    struct LastMember {
        QByteArray bytes;
        QString text;
    };
    static RecordRows::Row rowOf(sqlite3_stmt* st, bool* head, LastMember* last = nullptr) {
        RecordRows::Row r;
        const QByteArrayView member(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
        if (last && last->bytes == member) {
            r.member = last->text;
        } else {
            r.member = QString::fromUtf8(member);
            if (last) *last = {member.toByteArray(), r.member};
        }
        r.slot = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), sqlite3_column_bytes(st, 2));
        const int kind = sqlite3_column_int(st, 3);
        *head = kind == kHeadRowKind;
        r.kind = RecordRows::Kind(std::clamp(kind, 0, 2));
        r.ord = sqlite3_column_double(st, 4);
        r.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 5)), sqlite3_column_bytes(st, 5));
        return r;
    }

    // Every document's rows. A row that is no JSON value costs only its own
    // record: it leaves its document and is kept aside with its bytes.
    int readRows(DocMap& docs, AsideMap& aside, bool writable) {
        docs.clear();
        aside.clear();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT doc, member, slot, kind, ord, CAST(value AS BLOB) FROM records", -1, &st, nullptr) != SQLITE_OK)
            return SQLITE_OK;  // a file of an earlier version, opened read-only: no rows yet
        struct Damaged {
            QString doc;
            RecordRows::Row row;
            bool head = false;
        };
        QList<Damaged> damaged;
        int rc = SQLITE_OK;
        // Rows come in key order: one document, one member after the other.
        // They are made in runs on workers and joined in that order.
        constexpr qsizetype kRun = 4096;
        QStringList docNames;
        QList<qsizetype> docRows;
        QByteArray docBytes;
        QList<QFuture<QList<PrefsBuiltRow>>> runs;
        PrefsRawRows raw;
        const auto text = [&raw](const void* p, int n) {
            const qsizetype at = raw.bytes.size();
            if (n > 0) raw.bytes.append(static_cast<const char*>(p), n);
            return at;
        };
        const auto flush = [&] {
            if (raw.rows.isEmpty()) return;
            // The next run's texts take about as much room as this one's.
            const qsizetype room = raw.bytes.size() + raw.bytes.size() / 4;
            runs.append(QtConcurrent::run([run = std::exchange(raw, {})] { return prefsBuildRows(run); }));
            raw.bytes.reserve(room);
        };
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QByteArrayView docName(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
            if (docNames.isEmpty() || docBytes != docName) {
                docBytes = docName.toByteArray();
                docNames.append(QString::fromUtf8(docBytes));
                docRows.append(0);
            }
            ++docRows.last();
            PrefsRawRows::At at;
            at.doc = int(docNames.size() - 1);
            const unsigned char* member = sqlite3_column_text(st, 1);
            at.memberSize = sqlite3_column_bytes(st, 1);
            at.member = text(member, int(at.memberSize));
            const unsigned char* slot = sqlite3_column_text(st, 2);
            at.slotSize = sqlite3_column_bytes(st, 2);
            at.slot = text(slot, int(at.slotSize));
            at.kind = sqlite3_column_int(st, 3);
            at.ord = sqlite3_column_double(st, 4);
            if (const void* value = sqlite3_column_blob(st, 5)) {
                at.valueSize = sqlite3_column_bytes(st, 5);
                at.value = text(value, int(at.valueSize));
            }
            if (raw.rows.isEmpty()) raw.rows.reserve(kRun);
            raw.rows.append(at);
            if (raw.rows.size() == kRun) flush();
        }
        sqlite3_finalize(st);
        flush();
        if (rc != SQLITE_DONE) {
            for (auto& run : runs) run.waitForFinished();
            docs.clear();
            return rc;
        }
        for (qsizetype i = 0; i < docNames.size(); ++i) docs[docNames[i]].rows.reserve(docRows[i]);
        RecordRows::Stored* stored = nullptr;
        int storedDoc = -1;
        for (auto& run : runs) {
            QList<PrefsBuiltRow> built = run.takeResult();
            for (PrefsBuiltRow& b : built) {
                if (b.doc != storedDoc) {
                    storedDoc = b.doc;
                    stored = &docs[docNames[b.doc]];
                }
                if (!b.readable) damaged.append({docNames[b.doc], std::move(b.row), b.head});
                else if (b.head) stored->head = std::move(b.row.bytes);
                else stored->rows.emplace(std::move(b.id), std::move(b.row));
            }
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const Damaged& d : damaged) {
            qWarning("prefs: a stored record of %s (%s %s) is damaged; kept aside", qPrintable(d.doc), qPrintable(d.row.member),
                     qPrintable(d.row.slot));
            if (!writable) {
                aside[d.doc].append(PrefsKeptRecord{0, d.row.member, d.row.slot, d.row.bytes, now});
                continue;
            }
            sqlite3_stmt* keep = nullptr;
            sqlite3_stmt* drop = nullptr;
            exec("BEGIN IMMEDIATE");
            sqlite3_prepare_v2(m_db, "INSERT INTO records_aside (doc, member, slot, kind, value, kept_at) VALUES (?, ?, ?, ?, ?, ?)", -1,
                               &keep, nullptr);
            sqlite3_prepare_v2(m_db, "DELETE FROM records WHERE doc = ? AND member = ? AND slot = ?", -1, &drop, nullptr);
            bool done = keep && drop;
            if (done) {
                bindText(keep, 1, d.doc);
                bindText(keep, 2, d.row.member);
                bindText(keep, 3, d.row.slot);
                sqlite3_bind_int(keep, 4, d.head ? kHeadRowKind : int(d.row.kind));
                sqlite3_bind_blob(keep, 5, d.row.bytes.constData(), int(d.row.bytes.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(keep, 6, now);
                bindText(drop, 1, d.doc);
                bindText(drop, 2, d.row.member);
                bindText(drop, 3, d.row.slot);
                done = sqlite3_step(keep) == SQLITE_DONE && sqlite3_step(drop) == SQLITE_DONE;
            }
            sqlite3_finalize(keep);
            sqlite3_finalize(drop);
            done = done && exec("COMMIT") == SQLITE_OK;
            if (!done) {
                exec("ROLLBACK");
                // Still in its place in the file (a write lock, a full disk): listed all the same.
                aside[d.doc].append(PrefsKeptRecord{0, d.row.member, d.row.slot, d.row.bytes, now});
            }
        }
        if (sqlite3_prepare_v2(m_db, "SELECT rowid, doc, member, slot, CAST(value AS BLOB), kept_at FROM records_aside ORDER BY rowid", -1,
                               &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString doc = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
                PrefsKeptRecord k;
                k.id = sqlite3_column_int64(st, 0);
                k.member = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), sqlite3_column_bytes(st, 2));
                k.slot = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)), sqlite3_column_bytes(st, 3));
                k.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 4)), sqlite3_column_bytes(st, 4));
                k.keptAt = sqlite3_column_int64(st, 5);
                aside[doc].append(std::move(k));
            }
            sqlite3_finalize(st);
        }
        // Values whose bytes could not be read, kept aside whole (ids below zero).
        if (sqlite3_prepare_v2(m_db, "SELECT rowid, key, CAST(value AS BLOB), dropped_at FROM prefs_unreadable ORDER BY rowid", -1, &st,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
                PrefsKeptRecord k;
                k.id = -sqlite3_column_int64(st, 0);
                k.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 2)), sqlite3_column_bytes(st, 2));
                k.keptAt = sqlite3_column_int64(st, 3);
                aside[key].append(std::move(k));
            }
            sqlite3_finalize(st);
        }
        return SQLITE_OK;
    }

    // Every row a damaged file still gives, read from both ends.
    DocMap salvageRows() {
        DocMap out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            for (const char* sql : {"SELECT doc, member, slot, kind, ord, CAST(value AS BLOB) FROM records ORDER BY doc, member, slot",
                                    "SELECT doc, member, slot, kind, ord, CAST(value AS BLOB) FROM records ORDER BY doc DESC, member DESC, slot DESC"}) {
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) continue;
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const QString doc = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
                    bool head = false;
                    RecordRows::Row r = rowOf(st, &head);
                    if (doc.isEmpty() || !RecordRows::readable(r.bytes)) continue;
                    if (head) out[doc].head = std::move(r.bytes);
                    else out[doc].rows.insert(RecordRows::idOf(r.member, r.slot), std::move(r));
                }
                sqlite3_finalize(st);
            }
        }
        sqlite3_close_v2(db);
        return out;
    }

    sqlite3_stmt* prepared(sqlite3_stmt*& slot, const char* sql) {
        if (!slot && sqlite3_prepare_v2(m_db, sql, -1, &slot, nullptr) != SQLITE_OK) slot = nullptr;
        return slot;
    }

    // The connection is the writer thread's alone: no lock around each call
    // (a load reads every row through it).
    int connect(const QByteArray& name, int flags) {
        closeDb();
        int rc = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) return rc;
        sqlite3_extended_result_codes(m_db, 1);
        // A lock held by another program is waited for a little, not forever.
        sqlite3_busy_handler(m_db, &Writer::waitForLock, this);
        return SQLITE_OK;
    }

    int openReadWrite(ValueMap& values, QString* error) {
        int rc = connect(QFile::encodeName(m_path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        const auto fail = [&](int r) {
            if (error) *error = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(r));
            return r;
        };
        if (rc != SQLITE_OK) return fail(rc);
        // Reading the schema is the first thing that fails on a file that is not a database.
        if ((rc = exec("SELECT count(*) FROM sqlite_schema")) != SQLITE_OK) return fail(rc);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        // Removed values (a signed-out account's) are overwritten, not just unlinked.
        exec("PRAGMA secure_delete=ON");
        for (const char* sql : {"CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL DEFAULT 0, value BLOB)",
                                "CREATE TABLE IF NOT EXISTS prefs_unreadable (key TEXT NOT NULL, kind INTEGER, value BLOB, dropped_at INTEGER)",
                                // One row per record of a document; member and slot empty for its head.
                                "CREATE TABLE IF NOT EXISTS records (doc TEXT NOT NULL, member TEXT NOT NULL, slot TEXT NOT NULL, "
                                "kind INTEGER NOT NULL, ord REAL NOT NULL, value BLOB, PRIMARY KEY (doc, member, slot)) WITHOUT ROWID",
                                "CREATE TABLE IF NOT EXISTS records_aside (doc TEXT NOT NULL, member TEXT, slot TEXT, kind INTEGER, value BLOB, kept_at INTEGER)"}) {
            if ((rc = exec(sql)) != SQLITE_OK) return fail(rc);
        }
        if ((rc = readAll(values, true)) != SQLITE_OK) return fail(rc);
        return SQLITE_OK;
    }

    int openReadOnly(bool immutable, ValueMap& values) {
        // Immutable: neither the journal nor the lock files are needed, for a
        // folder that cannot be written or a journal that cannot be opened.
        const QByteArray name = immutable ? QUrl::fromLocalFile(m_path).toEncoded() + "?immutable=1" : QFile::encodeName(m_path);
        int rc = connect(name, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
        if (rc == SQLITE_OK) rc = readAll(values, false);
        if (rc == SQLITE_OK) m_readOnly = true;
        else values.clear();
        return rc;
    }

    int readAll(ValueMap& values, bool writable) {
        values.clear();
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(m_db, "SELECT key, kind, CAST(value AS BLOB) FROM prefs", -1, &st, nullptr);
        if (rc != SQLITE_OK) return rc;
        QStringList unreadable;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
            const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(st, 2)), sqlite3_column_bytes(st, 2));
            auto v = decodeValue(sqlite3_column_int(st, 1), bytes);
            if (!v) unreadable.append(key);
            else values.insert(key, std::move(*v));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return rc;
        if (!writable) return SQLITE_OK;
        // A bad value is dropped alone; its bytes are kept aside, never lost.
        for (const auto& key : unreadable) {
            qWarning("prefs: the stored value of %s is unreadable; dropped (kept in prefs_unreadable)", qPrintable(key));
            const QByteArray k = key.toUtf8();
            sqlite3_stmt* keep = nullptr;
            sqlite3_stmt* drop = nullptr;
            exec("BEGIN IMMEDIATE");
            sqlite3_prepare_v2(m_db, "INSERT INTO prefs_unreadable (key, kind, value, dropped_at) SELECT key, kind, value, ? FROM prefs WHERE key = ?",
                               -1, &keep, nullptr);
            sqlite3_prepare_v2(m_db, "DELETE FROM prefs WHERE key = ?", -1, &drop, nullptr);
            bool done = keep && drop;
            if (done) {
                sqlite3_bind_int64(keep, 1, QDateTime::currentMSecsSinceEpoch());
                sqlite3_bind_text(keep, 2, k.constData(), int(k.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(drop, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
                done = sqlite3_step(keep) == SQLITE_DONE && sqlite3_step(drop) == SQLITE_DONE;
            }
            sqlite3_finalize(keep);
            sqlite3_finalize(drop);
            exec(done ? "COMMIT" : "ROLLBACK");
        }
        return SQLITE_OK;
    }

    // Whether writes can start: the write lock is taken and let go at once.
    int probeWrite() {
        const int rc = exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) exec("ROLLBACK");
        return rc;
    }

    // An integrity check on a connection of its own: true when it finds faults.
    bool integrityFails() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return false;
        }
        sqlite3_busy_timeout(db, 1500);
        const bool fails = integrityFailsOn(db);
        sqlite3_close_v2(db);
        return fails;
    }

    static bool integrityFailsOn(sqlite3* db) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st, nullptr);
        bool fails = faultOf(rc) == PrefsFault::corrupt;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) fails = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") != 0;
            else fails = faultOf(rc) == PrefsFault::corrupt;
        }
        sqlite3_finalize(st);
        return fails;
    }

    // A write that SQLite called corrupt counts as corrupt only when the
    // integrity check agrees; otherwise it was an I/O fault.
    int confirmCorrupt(int rc) { return integrityFailsOn(m_db) ? rc : SQLITE_IOERR; }

    // Every row a damaged file still gives, read from both ends.
    ValueMap salvage() {
        ValueMap out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            for (const char* sql : {"SELECT key, kind, CAST(value AS BLOB) FROM prefs ORDER BY rowid",
                                    "SELECT key, kind, CAST(value AS BLOB) FROM prefs ORDER BY rowid DESC"}) {
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) continue;
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
                    const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(st, 2)), sqlite3_column_bytes(st, 2));
                    if (auto v = decodeValue(sqlite3_column_int(st, 1), bytes); v && !key.isEmpty()) out.insert(key, std::move(*v));
                }
                sqlite3_finalize(st);
            }
        }
        sqlite3_close_v2(db);
        return out;
    }

    int writeAll(const ValueMap& values, const DocMap& docs) {
        int rc = exec("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) return rc;
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?, ?, ?)", -1, &st, nullptr);
        for (auto it = values.cbegin(); it != values.cend() && rc == SQLITE_OK; ++it) {
            const QByteArray k = it.key().toUtf8();
            const QByteArray bytes = it->list ? listBytes(it->items) : utf8Of(*it);
            sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, it->list ? kList : kText);
            sqlite3_bind_blob(st, 3, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        for (auto it = docs.cbegin(); it != docs.cend() && rc == SQLITE_OK; ++it) {
            rc = clearRows(it.key());
            if (rc == SQLITE_DONE && !it->head.isEmpty()) rc = putRow(it.key(), RecordRows::Row{{}, {}, RecordRows::Kind::list, 0, it->head}, true);
            for (auto row = it->rows.cbegin(); row != it->rows.cend() && rc == SQLITE_DONE; ++row) rc = putRow(it.key(), *row, false);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        if (rc == SQLITE_OK) rc = exec("COMMIT");
        if (rc != SQLITE_OK) exec("ROLLBACK");
        return rc;
    }

    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty()) break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
            {
                std::lock_guard lock(m_mutex);
                ++m_done;
            }
            m_doneCv.notify_all();
        }
        closeDb();
    }

    QString m_path;
    sqlite3* m_db = nullptr;        // writer thread only
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_rowPut = nullptr;
    sqlite3_stmt* m_rowDrop = nullptr;
    sqlite3_stmt* m_rowsClear = nullptr;
    sqlite3_stmt* m_valueDrop = nullptr;
    bool m_readOnly = false;
    qint64 m_busySince = 0;           // writer thread only
    std::atomic<qint64> m_giveUpAt{0};  // 0: no bound but the lock wait's own
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_doneCv;
    std::deque<std::function<void()>> m_jobs;
    quint64 m_posted = 0;
    quint64 m_done = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

struct Store {
    std::unique_ptr<Writer> writer;
    ValueMap values;
    DocMap docs;
    AsideMap aside;
    // Documents whose latest row change was refused: written whole again by the retry.
    QSet<QString> unsavedDocs;
    QString quarantined;
    OpenResult::Mode mode = OpenResult::Mode::readWrite;
    // What keeps writes out while the store is read-only, when known, and
    // why it could only be opened for reading (readOnly or diskFull).
    QString blocker;
    PrefsFault readOnlyCause = PrefsFault::readOnly;
    // Keys whose latest write is on its way (a value, a document's rows).
    QSet<QString> inFlight;
    QSet<QString> inFlightDocs;
    // Keys whose latest write failed, and the sequence of each key's latest write.
    QSet<QString> unsaved;
    QHash<QString, quint64> latest;
    quint64 seq = 0;
    PrefsFault lastFault = PrefsFault::none;
    QTimer* retryTimer = nullptr;
    int retryBackoffMs = 1000;
    bool retrying = false;
    std::shared_ptr<QPromise<void>> retryDone;
    bool rebuilding = false;
};

Store& store() {
    static Store s;
    return s;
}

// Runs a job on the writer thread and hands its result to an awaiting task.
template <typename T, typename F>
QFuture<T> onWriter(F job) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    // Finished right here: the awaiting side hears of it through its own
    // watcher. Nothing is posted that could outlive the application object.
    store().writer->post([promise, job = std::move(job)]() mutable {
        T result = job();
        promise->addResult(std::move(result));
        promise->finish();
        promise.reset();
    });
    return future;
}

template <typename T>
QFuture<T> readyFuture(T value) {
    QPromise<T> done;
    done.start();
    done.addResult(std::move(value));
    done.finish();
    return done.future();
}

ValueNotifier<PrefsHealth>& healthNotifier() {
    static ValueNotifier<PrefsHealth> h;
    return h;
}

PrefsFault causeOf(int rc) { return causeOf(rc, store().writer ? store().writer->path() : QString()); }

// A store that could only be opened for reading: a full disk unless a file or folder is known to keep writes out.
PrefsFault readOnlyCauseOf(int rc, const QString& blocker) {
    return blocker.isEmpty() && causeOf(rc) == PrefsFault::diskFull ? PrefsFault::diskFull : PrefsFault::readOnly;
}

void scheduleRetry();

// The health follows the writes; the user hears of each change of it.
void updateHealth() {
    Store& s = store();
    PrefsHealth h;
    h.unsaved = int(s.unsaved.size() + s.unsavedDocs.size());
    if (s.mode == OpenResult::Mode::unavailable) h = {PrefsHealth::State::unavailable, PrefsFault::readOnly, h.unsaved};
    else if (s.mode == OpenResult::Mode::readOnly) h = {PrefsHealth::State::readOnly, s.readOnlyCause, h.unsaved, s.blocker};
    else if (h.unsaved > 0) h = {PrefsHealth::State::failing, s.lastFault, h.unsaved};
    const PrefsHealth before = healthNotifier().value();
    if (before == h) return;
    healthNotifier().setValue(h);
    const bool stateChanged = before.state != h.state || before.fault != h.fault;
    if (!stateChanged) return;
    if (h.state == PrefsHealth::State::ok) {
        if (before.state != PrefsHealth::State::ok) Notifications::toast(QStringLiteral("改动已保存"), 2400);
        return;
    }
    Notifications::toast(Prefs::healthText(h), 4000);
}

// What a write was: a value, a change of a document's rows, or a document written whole.
enum class WriteKind { value, rowChange, rowsWhole };
void settle(const QString& key, quint64 seq, const WriteResult& r, WriteKind kind = WriteKind::value);
bool allSaved() { return store().unsaved.isEmpty() && store().unsavedDocs.isEmpty(); }

QFuture<WriteResult> postWrite(const QString& key, const std::optional<Value>& value) {
    Writer* w = store().writer.get();
    // After close() nothing reaches the disk any more; a store that could
    // not be read writes nothing of this run (it would overwrite what it never saw).
    if (!w) return readyFuture(WriteResult{SQLITE_MISUSE});
    if (store().mode == OpenResult::Mode::unavailable) return readyFuture(WriteResult{SQLITE_CANTOPEN});
    return onWriter<WriteResult>([w, key, value] { return w->write(key, value); });
}

// The copy changes at once; the disk when the writer gets to it.
QCoro::Task<bool> startWrite(QString key, std::optional<Value> value) {
    Store& s = store();
    if (value) s.values.insert(key, *value);
    else s.values.remove(key);
    // The value replaces the document's rows (the writer drops them in the same commit).
    s.docs.remove(key);
    s.unsavedDocs.remove(key);
    const quint64 seq = ++s.seq;
    s.latest.insert(key, seq);
    s.inFlight.insert(key);
    QFuture<WriteResult> pending = postWrite(key, value);
    const WriteResult r = co_await pending;
    settle(key, seq, r);
    co_return r.done();
}

// A change of a document's rows, or (nullopt) the whole document as memory holds it.
QCoro::Task<bool> startRows(QString key, std::optional<RecordRows::Change> change) {
    Store& s = store();
    Writer* w = s.writer.get();
    const quint64 seq = ++s.seq;
    s.latest.insert(key, seq);
    s.inFlightDocs.insert(key);
    const WriteKind kind = change ? WriteKind::rowChange : WriteKind::rowsWhole;
    QFuture<WriteResult> pending;
    if (!w) pending = readyFuture(WriteResult{SQLITE_MISUSE});
    else if (s.mode == OpenResult::Mode::unavailable) pending = readyFuture(WriteResult{SQLITE_CANTOPEN});
    else if (change) pending = onWriter<WriteResult>([w, key, change = std::move(*change)] { return w->writeRows(key, change); });
    else pending = onWriter<WriteResult>([w, key, all = s.docs.value(key)] { return w->rewriteRows(key, all); });
    const WriteResult r = co_await pending;
    settle(key, seq, r, kind);
    co_return r.done();
}

QCoro::Task<> rebuildAfterCorruption() {
    Store& s = store();
    if (s.rebuilding || !s.writer) co_return;
    s.rebuilding = true;
    Writer* w = s.writer.get();
    const ValueMap all = s.values;
    const DocMap docs = s.docs;
    QFuture<std::pair<WriteResult, QString>> rebuilt = onWriter<std::pair<WriteResult, QString>>([w, all, docs] {
        QString aside;
        WriteResult r = w->rebuild(all, docs, &aside);
        return std::make_pair(r, aside);
    });
    const std::pair<WriteResult, QString> result = co_await rebuilt;
    const WriteResult r = result.first;
    const QString aside = result.second;
    s.rebuilding = false;
    if (!aside.isEmpty()) {
        s.quarantined = aside;
        Notifications::toast(Prefs::healthText({PrefsHealth::State::ok, PrefsFault::corrupt, 0}), 5000);
    }
    if (r.done()) {
        // Everything the app holds is in the fresh file; later writes follow it.
        s.unsaved.clear();
        s.unsavedDocs.clear();
        s.lastFault = PrefsFault::none;
        updateHealth();
        co_return;
    }
    s.lastFault = causeOf(r.result);
    updateHealth();
    scheduleRetry();
}

void settle(const QString& key, quint64 seq, const WriteResult& r, WriteKind kind) {
    Store& s = store();
    const bool latest = s.latest.value(key) == seq;
    if (latest) {
        s.inFlight.remove(key);
        s.inFlightDocs.remove(key);
    }
    if (r.done()) {
        // A document some change of which was refused stays unsaved until it is written whole.
        if (latest && kind == WriteKind::value) s.unsaved.remove(key);
        if (latest && kind == WriteKind::rowsWhole) s.unsavedDocs.remove(key);
        if (allSaved()) {
            s.lastFault = PrefsFault::none;
            s.retryBackoffMs = 1000;
            if (s.retryTimer) s.retryTimer->stop();
        } else if (!s.retrying) {
            // The disk takes writes again: what waits goes now.
            scheduleRetry();
            if (s.retryTimer) s.retryTimer->start(0);
        }
        updateHealth();
        return;
    }
    if (r.result == SQLITE_MISUSE) return;  // closed: the process is ending
    if (kind != WriteKind::value) s.unsavedDocs.insert(key);
    else if (latest) s.unsaved.insert(key);
    s.lastFault = causeOf(r.result);
    updateHealth();
    if (s.lastFault == PrefsFault::corrupt) rebuildAfterCorruption();
    else scheduleRetry();
}

void scheduleRetry() {
    Store& s = store();
    if (s.mode == OpenResult::Mode::unavailable || !QCoreApplication::instance()) return;
    if (!s.retryTimer) {
        s.retryTimer = new QTimer(QCoreApplication::instance());
        s.retryTimer->setSingleShot(true);
        QObject::connect(s.retryTimer, &QTimer::timeout, [] { Prefs::retryUnsaved(); });
    }
    if (s.retryTimer->isActive()) return;
    s.retryTimer->start(s.retryBackoffMs);
    s.retryBackoffMs = std::min(s.retryBackoffMs * 2, 30000);
}

// Reads the INI file of earlier versions. A line that holds bytes no text
// editor would write (invalid UTF-8, NUL) costs only its own key.
ValueMap readLegacyIni(const QString& path) {
    ValueMap out;
    QSet<QString> badKeys;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            qWarning("prefs: the old preferences file %s cannot be read; it stays where it is", qPrintable(path));
            return out;
        }
        QString section;
        const QByteArray bytes = f.readAll();
        for (const QByteArray& raw : bytes.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith('[') && line.endsWith(']')) {
                section = QString::fromLatin1(line.mid(1, line.size() - 2));
                continue;
            }
            auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            (void)QString(decode(line));
            if (!decode.hasError() && !line.contains('\0')) continue;
            const int eq = line.indexOf('=');
            if (eq <= 0) continue;
            QString key = QString::fromLatin1(line.left(eq).trimmed());
            if (!section.isEmpty() && section != QLatin1String("General")) key = section + QLatin1Char('/') + key;
            badKeys.insert(key);
        }
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        qWarning("prefs: the old preferences file %s is partly unreadable; importing what can be read", qPrintable(path));
    for (const QString& key : ini.allKeys()) {
        if (badKeys.contains(key)) {
            qWarning("prefs: the old value of %s is unreadable; dropped (the old file is kept)", qPrintable(key));
            continue;
        }
        const QVariant v = ini.value(key);
        if (v.typeId() == QMetaType::QStringList) out.insert(key, Value{true, {}, v.toStringList()});
        else if (v.typeId() == QMetaType::QString) out.insert(key, Value{false, v.toString(), {}});
        else if (v.canConvert<QString>() && v.isValid()) out.insert(key, Value{false, v.toString(), {}});
    }
    return out;
}

}  // namespace

QCoro::Task<> Prefs::init(const QString& path) {
    Store& s = store();
    if (s.writer) co_return;
    QString file = path;
    if (file.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        file = dir + QStringLiteral("/tovra.db");
    }
    // A folder that cannot be made is no reason not to read what is there.
    QDir().mkpath(QFileInfo(file).absolutePath());
    s.quarantined.clear();
    s.values.clear();
    s.docs.clear();
    s.aside.clear();
    s.unsaved.clear();
    s.unsavedDocs.clear();
    s.latest.clear();
    s.lastFault = PrefsFault::none;
    s.retryBackoffMs = 1000;
    s.writer = std::make_unique<Writer>(file);
    Writer* w = s.writer.get();
    OpenResult opened = co_await onWriter<OpenResult>([w] { return w->open(); });
    s.values = std::move(opened.values);
    s.docs = std::move(opened.docs);
    s.aside = std::move(opened.aside);
    s.quarantined = opened.quarantined;
    s.mode = opened.mode;
    s.blocker = s.mode == OpenResult::Mode::readWrite ? QString() : opened.blocker;
    s.readOnlyCause = readOnlyCauseOf(opened.result, s.blocker);
    if (s.mode == OpenResult::Mode::readWrite && !ok(opened.result)) {
        // Readable but refusing writes for now (a lock, a full disk): every write is tried and retried.
        s.lastFault = causeOf(opened.result);
        if (s.lastFault == PrefsFault::corrupt) rebuildAfterCorruption();
        else Notifications::toast(Prefs::healthText({PrefsHealth::State::failing, s.lastFault, 0}), 4000);
    }
    updateHealth();
    if (!s.quarantined.isEmpty()) Notifications::toast(Prefs::healthText({PrefsHealth::State::ok, PrefsFault::corrupt, 0}), 5000);
    // A program that ends without close() still has its writes reach the
    // disk while Qt's database layer is alive: the writer thread must not
    // outlive the application object into static destruction. Registered
    // after the first open, so it runs before the database layer's own
    // clean-up (the routines run last in, first out).
    static const bool closesAtExit = [] {
        qAddPostRoutine([] { Prefs::close(); });
        return true;
    }();
    Q_UNUSED(closesAtExit);

    // The INI file of earlier runs, imported once and kept beside the database.
    const QString ini = QFileInfo(file).absolutePath() + QStringLiteral("/tovra.ini");
    if (QFile::exists(ini)) {
        const ValueMap legacy = readLegacyIni(ini);
        QFuture<int> importing = onWriter<int>([w, legacy] { return w->import(legacy); });
        const int added = co_await importing;
        if (added >= 0) {
            for (auto it = legacy.cbegin(); it != legacy.cend(); ++it)
                if (!s.values.contains(it.key())) s.values.insert(it.key(), it.value());
            QString kept = ini + QStringLiteral(".imported");
            if (QFile::exists(kept)) kept += QLatin1Char('-') + stamp();
            if (!QFile::rename(ini, kept)) qWarning("prefs: the imported file %s could not be renamed", qPrintable(ini));
            qInfo("prefs: imported %d values from %s (kept as %s)", added, qPrintable(ini), qPrintable(kept));
        } else {
            qWarning("prefs: importing %s failed; it stays for the next start", qPrintable(ini));
        }
    }
}

bool Prefs::isReady() { return store().writer != nullptr; }
QString Prefs::filePath() { return store().writer ? store().writer->path() : QString(); }
QString Prefs::quarantinedPath() { return store().quarantined; }

int Prefs::close() {
    Store& s = store();
    if (!s.writer) return 0;
    Writer* w = s.writer.get();
    w->giveUpLockWaitsAt(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count() +
                         kCloseLockWaitMs);
    // A last try for what the disk refused earlier and for what is on its way
    // (its answer would come after the close): each key's latest value.
    QSet<QString> values = s.unsaved + s.inFlight;
    QSet<QString> docs = s.unsavedDocs + s.inFlightDocs;
    values.removeIf([&s](const QString& key) { return !s.values.contains(key) && s.docs.contains(key); });
    docs.removeIf([&s](const QString& key) { return !s.docs.contains(key); });
    auto unwritten = std::make_shared<std::atomic<int>>(0);
    if (s.mode == OpenResult::Mode::unavailable) {
        *unwritten = int(values.size() + docs.size());
    } else {
        for (const QString& key : std::as_const(values)) {
            const auto it = s.values.constFind(key);
            std::optional<Value> value = it == s.values.cend() ? std::nullopt : std::optional<Value>(*it);
            w->post([w, key, value, unwritten] {
                if (!w->write(key, value).done()) ++*unwritten;
            });
        }
        for (const QString& key : std::as_const(docs))
            w->post([w, key, all = s.docs.value(key), unwritten] {
                if (!w->rewriteRows(key, all).done()) ++*unwritten;
            });
    }
    s.writer->drain();
    s.writer.reset();
    s.inFlight.clear();
    s.inFlightDocs.clear();
    if (*unwritten > 0) qWarning("prefs: %d changes did not reach the disk before the store closed", unwritten->load());
    return *unwritten;
}

void Prefs::shortenLockWaits(int ms) {
    if (store().writer)
        store().writer->giveUpLockWaitsAt(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count() + ms);
}

void Prefs::resetForTests() {
    close();
    Store& s = store();
    s.values.clear();
    s.docs.clear();
    s.aside.clear();
    s.quarantined.clear();
    s.blocker.clear();
    s.readOnlyCause = PrefsFault::readOnly;
    s.unsaved.clear();
    s.unsavedDocs.clear();
    s.latest.clear();
    s.lastFault = PrefsFault::none;
    s.mode = OpenResult::Mode::readWrite;
    s.retryBackoffMs = 1000;
    if (s.retryTimer) s.retryTimer->stop();
    {
        std::lock_guard lock(g_faultMutex);
        g_failResult = SQLITE_OK;
        g_failCount = 0;
        g_openFailResult = SQLITE_OK;
    }
    g_crashAfterRows = 0;
    healthNotifier().setValue({});
}

void Prefs::failWritesForTests(PrefsFault fault, int count) {
    std::lock_guard lock(g_faultMutex);
    g_failResult = resultOf(fault);
    g_failCount = fault == PrefsFault::none ? 0 : count;
}

void Prefs::crashInRowWriteForTests(int rows) { g_crashAfterRows = rows; }

void Prefs::failOpenForTests(PrefsFault fault) {
    std::lock_guard lock(g_faultMutex);
    g_openFailResult = resultOf(fault);
}

ValueNotifier<PrefsHealth>& Prefs::health() { return healthNotifier(); }

bool Prefs::movesAside(int sqliteResult, bool integrityCheckFailed) {
    switch (sqliteResult & 0xff) {
    case SQLITE_NOTADB:
        // Not a database at all: there is nothing SQLite could read.
        return true;
    case SQLITE_CORRUPT:
        return integrityCheckFailed;
    default:
        return false;
    }
}

QString Prefs::healthText(const PrefsHealth& h) {
    switch (h.state) {
    case PrefsHealth::State::ok:
        if (h.fault == PrefsFault::corrupt)
            return QStringLiteral("本机数据文件已损坏：能读出的内容已恢复，原文件已另存一份");
        return {};
    case PrefsHealth::State::readOnly:
        if (h.fault == PrefsFault::diskFull) return QStringLiteral("存储空间不足，改动暂未保存");
        if (!h.blocker.isEmpty()) return QStringLiteral("数据文件只能读取（无法写入 %1），改动暂时无法保存到本机").arg(h.blocker);
        return QStringLiteral("数据文件只能读取，改动暂时无法保存到本机");
    case PrefsHealth::State::unavailable:
        return QStringLiteral("无法读取本机数据，本次的改动不会保存到本机");
    case PrefsHealth::State::failing:
        break;
    }
    switch (h.fault) {
    case PrefsFault::diskFull:
        return QStringLiteral("存储空间不足，改动暂未保存");
    case PrefsFault::busy:
        return QStringLiteral("数据文件正被其他程序占用，改动暂未保存");
    case PrefsFault::readOnly:
        return QStringLiteral("数据文件无法写入，改动暂未保存");
    case PrefsFault::corrupt:
        return QStringLiteral("数据文件已损坏，正在恢复，改动暂未保存");
    case PrefsFault::ioError:
    case PrefsFault::none:
        break;
    }
    return QStringLiteral("写入本机数据失败，改动暂未保存");
}

QCoro::Task<bool> Prefs::retryUnsaved() {
    Store& s = store();
    // One retry at a time: a caller waits for the running one, then tries itself.
    while (s.retrying) {
        QFuture<void> running = s.retryDone->future();
        co_await running;
    }
    if (!s.writer || s.rebuilding) co_return allSaved();
    if (allSaved()) co_return true;
    if (s.mode == OpenResult::Mode::unavailable) co_return false;
    s.retrying = true;
    s.retryDone = std::make_shared<QPromise<void>>();
    s.retryDone->start();
    const auto finished = [&s] {
        s.retrying = false;
        s.retryDone->finish();
    };
    if (s.mode == OpenResult::Mode::readOnly) {
        Writer* w = s.writer.get();
        QFuture<std::pair<int, QString>> reopened = onWriter<std::pair<int, QString>>([w] { return w->reopenForWriting(); });
        const auto [rc, blocker] = co_await reopened;
        if (rc != SQLITE_OK) {
            s.blocker = blocker;
            s.readOnlyCause = readOnlyCauseOf(rc, blocker);
            finished();
            updateHealth();
            scheduleRetry();
            co_return false;
        }
        s.mode = OpenResult::Mode::readWrite;
        s.blocker.clear();
    }
    // Each key's current value, which is newer than the write that failed.
    const QStringList keys(s.unsaved.cbegin(), s.unsaved.cend());
    std::vector<QCoro::Task<bool>> writes;
    for (const QString& key : keys) {
        const auto it = s.values.constFind(key);
        writes.push_back(startWrite(key, it == s.values.cend() ? std::nullopt : std::optional<Value>(*it)));
    }
    const QStringList docs(s.unsavedDocs.cbegin(), s.unsavedDocs.cend());
    for (const QString& key : docs) writes.push_back(startRows(key, std::nullopt));
    bool all = true;
    for (auto& t : writes) {
        const bool written = co_await std::move(t);
        all = all && written;
    }
    finished();
    if (!allSaved()) scheduleRetry();
    updateHealth();
    co_return all && allSaved();
}

QCoro::Task<bool> Prefs::checkpoint() {
    if (!store().writer) co_return false;
    Writer* w = store().writer.get();
    QFuture<int> done = onWriter<int>([w] { return w->checkpoint(); });
    const int rc = co_await done;
    co_return rc == SQLITE_OK;
}

void Prefs::setWriteDelayForTests(int ms) { g_writeDelayMs = ms; }

QCoro::Task<> Prefs::flushWrites() {
    if (!store().writer) co_return;
    Writer* w = store().writer.get();
    co_await onWriter<bool>([w] {
        (void)w;
        return true;
    });
}

std::optional<QString> Prefs::getString(const QString& key) {
    const std::optional<HeldText> held = getText(key);
    if (!held) return std::nullopt;
    return held->toString();
}

std::optional<HeldText> Prefs::getText(const QString& key) {
    const auto it = store().values.constFind(key);
    if (it == store().values.cend()) {
        if (store().docs.contains(key)) return HeldText::ofUtf8(rowsText(key));
        return std::nullopt;
    }
    if (it->list) return std::nullopt;
    return it->asUtf8 ? HeldText::ofUtf8(it->utf8) : HeldText(it->text);
}

bool Prefs::holdsText(const QString& key) {
    const auto it = store().values.constFind(key);
    if (it == store().values.cend()) return !rows(key).isEmpty();
    return !it->list && (it->asUtf8 ? !it->utf8.isEmpty() : !it->text.isEmpty());
}

bool Prefs::holdsRows(const QString& key) { return !store().values.contains(key) && store().docs.contains(key); }

const RecordRows::Stored& Prefs::rows(const QString& key) {
    static const RecordRows::Stored none;
    const auto it = store().docs.constFind(key);
    return it == store().docs.cend() ? none : *it;
}

QByteArray Prefs::rowsText(const QString& key) {
    const auto it = store().docs.constFind(key);
    return it == store().docs.cend() ? QByteArray() : RecordRows::assemble(*it);
}

QCoro::Task<bool> Prefs::writeRows(const QString& key, RecordRows::Change change) {
    Store& s = store();
    // The value the key held (a document of an earlier version) goes in the same commit.
    const bool hadValue = s.values.remove(key) > 0;
    s.unsaved.remove(key);
    if (change.isEmpty() && !hadValue && s.docs.contains(key)) co_return !s.unsavedDocs.contains(key);
    RecordRows::apply(s.docs[key], change);
    auto writing = startRows(key, std::move(change));
    const bool written = co_await std::move(writing);
    co_return written;
}

QList<PrefsKeptRecord> Prefs::keptRecords(const QString& key) { return store().aside.value(key); }

QCoro::Task<bool> Prefs::forgetKeptRecord(const QString& key, qint64 id) {
    Store& s = store();
    auto it = s.aside.find(key);
    if (it == s.aside.end()) co_return false;
    const auto before = it->size();
    it->removeIf([id](const PrefsKeptRecord& k) { return k.id == id; });
    if (it->size() == before) co_return false;
    if (it->isEmpty()) s.aside.erase(it);
    if (id == 0 || !s.writer || s.mode != OpenResult::Mode::readWrite) co_return id == 0;
    Writer* w = s.writer.get();
    QFuture<WriteResult> done = onWriter<WriteResult>([w, id] { return w->forgetAside(id); });
    const WriteResult r = co_await done;
    co_return r.done();
}

QCoro::Task<bool> Prefs::setString(const QString& key, std::optional<QString> value) {
    std::optional<Value> v;
    if (value) v = Value{false, std::move(*value), {}};
    return startWrite(key, std::move(v));
}

QCoro::Task<bool> Prefs::setUtf8(const QString& key, std::optional<QByteArray> value) {
    std::optional<Value> v;
    if (value) v = Value{.asUtf8 = true, .utf8 = std::move(*value)};
    return startWrite(key, std::move(v));
}

qint64 Prefs::getInt(const QString& key, qint64 fallback) {
    const auto text = getString(key);
    if (!text) return fallback;
    bool ok = false;
    const qint64 n = text->toLongLong(&ok);
    return ok ? n : fallback;
}

QCoro::Task<bool> Prefs::setInt(const QString& key, qint64 value) {
    return startWrite(key, Value{false, QString::number(value), {}});
}

bool Prefs::getBool(const QString& key, bool fallback) {
    const auto text = getString(key);
    if (!text) return fallback;
    if (*text == QLatin1String("true")) return true;
    if (*text == QLatin1String("false")) return false;
    return fallback;
}

QCoro::Task<bool> Prefs::setBool(const QString& key, bool value) {
    return startWrite(key, Value{false, value ? QStringLiteral("true") : QStringLiteral("false"), {}});
}

QStringList Prefs::getStringList(const QString& key) {
    const auto it = store().values.constFind(key);
    if (it == store().values.cend()) return {};
    if (it->list) return it->items;
    // Earlier versions' INI file read a one-element list back as a plain string.
    return {textOf(*it)};
}

QCoro::Task<bool> Prefs::setStringList(const QString& key, const QStringList& value) {
    return startWrite(key, Value{true, {}, value});
}

QCoro::Task<bool> Prefs::remove(const QString& key) { return startWrite(key, std::nullopt); }

bool Prefs::contains(const QString& key) { return store().values.contains(key) || store().docs.contains(key); }

bool Prefs::holdsList(const QString& key) {
    const auto it = store().values.constFind(key);
    return it != store().values.cend() && it->list;
}

QStringList Prefs::keys() {
    QStringList k = store().values.keys();
    for (auto it = store().docs.cbegin(); it != store().docs.cend(); ++it)
        if (!store().values.contains(it.key())) k.append(it.key());
    k.sort();
    return k;
}

const QStringList& Prefs::accountKeys() {
    static const QStringList k = {
        QStringLiteral("vorel_auth_token"),        QStringLiteral("vorel_auth_user"),
        QStringLiteral("tovra_checkin_last"),      QStringLiteral("tovra_checkin_streak"),
        QStringLiteral("tovra_checkin_fortune"),   QStringLiteral("tovra_checkin_transfer"),
        QStringLiteral("tovra_checkin_transfer_used"), QStringLiteral("tovra_game_best"),
        QStringLiteral("tovra_game_best_time"),    QStringLiteral("tovra_sudoku_resume"),
        QStringLiteral("tovra_play_records"),      QStringLiteral("tovra_play_cooldown"),
        QStringLiteral("tovra_cards_owned"),       QStringLiteral("tovra_cards_today"),
        QStringLiteral("tovra_card_credits"),      QStringLiteral("tovra_card_game_rounds"),
        QStringLiteral("tovra_card_game_draws"),   QStringLiteral("tovra_card_post_day"),
        QStringLiteral("tovra_card_recipe_day"),   QStringLiteral("tovra_card_chat_day"),
        QStringLiteral("tovra_cards_index"),       QStringLiteral("tovra_card_owner"),
        QStringLiteral("tovra_ledger_v1"),         QStringLiteral("tovra_todo_v1"),
        QStringLiteral("tovra_calendar_marks_v1"), QStringLiteral("tovra_blocked_users"),
        QStringLiteral("tovra_zuzu_persona"),      QStringLiteral("tovra_mbti_history_v1"),
        QStringLiteral("tovra_mbti_owner_v1"),      QStringLiteral("tovra_kei_history_v1"),
        QStringLiteral("tovra_kei_owner_v1"),
        // Ring-wave progress is the account's: a second account starts from level 1.
        QStringLiteral("kw_unlocked"),             QStringLiteral("kw_last_played"),
        QStringLiteral("kw_completed"),            QStringLiteral("kw_stars"),
        QStringLiteral("kw_checkpoint"),
        // The next account on this device must not see the previous one's searches.
        QStringLiteral("vorel_search_hist"),
    };
    return k;
}

const QStringList& Prefs::accountPrefixes() {
    static const QStringList p = {
        QStringLiteral("tovra_checkin_days_v1_"),  QStringLiteral("tovra_checkin_outbox_v1_"),
        QStringLiteral("tovra_checkin_ui_v1_"),    QStringLiteral("tovra_checkin_guest_merge_v1_"),
        QStringLiteral("tovra_checkin_listen_v1_"), QStringLiteral("tovra_fortune_step_"),
    };
    return p;
}

// Each removal gives the event loop a turn, like any other store write, so a
// sign-in that starts meanwhile is seen by shouldStop before the next key.
static QCoro::Task<> yieldToLoop() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

QCoro::Task<> Prefs::clearAccountData(std::function<bool()> shouldStop) {
    for (const auto& key : accountKeys()) {
        if (shouldStop && shouldStop()) co_return;
        co_await remove(key);
        co_await yieldToLoop();
    }
    const QStringList snapshot = keys();
    for (const auto& key : snapshot) {
        if (shouldStop && shouldStop()) co_return;
        for (const auto& prefix : accountPrefixes()) {
            if (key.startsWith(prefix)) {
                co_await remove(key);
                co_await yieldToLoop();
                break;
            }
        }
    }
    // Nothing of the account stays readable in the files.
    co_await checkpoint();
}
