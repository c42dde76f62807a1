#include "services/prefs.h"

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
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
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
};
using ValueMap = QHash<QString, Value>;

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

struct OpenResult {
    bool opened = false;
    QString error;
    ValueMap values;
};

// The thread that owns the database connection. Jobs run in the order they
// were posted; each reports through its own promise.
class Writer {
public:
    explicit Writer(QString path) : m_path(std::move(path)), m_name(QStringLiteral("tovra-prefs-%1").arg(++s_serial)) {
        m_thread = std::thread([this] { run(); });
    }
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

    // ---- on the writer thread

    OpenResult open() {
        OpenResult out;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_path);
        if (!db.open()) {
            out.error = db.lastError().text();
            return out;
        }
        QSqlQuery q(db);
        // Reading the schema is the first thing that fails on a file that is
        // not a database.
        const char* setup[] = {
            "PRAGMA journal_mode=WAL",
            "PRAGMA synchronous=NORMAL",
            "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL DEFAULT 0, value BLOB)",
            "CREATE TABLE IF NOT EXISTS prefs_unreadable (key TEXT NOT NULL, kind INTEGER, value BLOB, dropped_at INTEGER)",
        };
        for (const char* sql : setup) {
            if (!q.exec(QString::fromLatin1(sql))) {
                out.error = q.lastError().text();
                closeDb();
                return out;
            }
        }
        if (!q.exec(QStringLiteral("SELECT key, kind, CAST(value AS BLOB) FROM prefs"))) {
            out.error = q.lastError().text();
            closeDb();
            return out;
        }
        QStringList unreadable;
        while (q.next()) {
            const QString key = q.value(0).toString();
            auto v = decodeValue(q.value(1).toInt(), q.value(2).toByteArray());
            if (!v) {
                unreadable.append(key);
                continue;
            }
            out.values.insert(key, std::move(*v));
        }
        q.finish();
        // A bad value is dropped alone; its bytes are kept aside, never lost.
        for (const auto& key : unreadable) {
            qWarning("prefs: the stored value of %s is unreadable; dropped (kept in prefs_unreadable)", qPrintable(key));
            db.transaction();
            QSqlQuery keep(db);
            keep.prepare(QStringLiteral("INSERT INTO prefs_unreadable (key, kind, value, dropped_at) "
                                        "SELECT key, kind, value, ? FROM prefs WHERE key = ?"));
            keep.addBindValue(QDateTime::currentMSecsSinceEpoch());
            keep.addBindValue(key);
            QSqlQuery drop(db);
            drop.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
            drop.addBindValue(key);
            if (keep.exec() && drop.exec()) db.commit();
            else db.rollback();
        }
        out.opened = true;
        m_open = true;
        return out;
    }

    void closeDb() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isValid()) db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_open = false;
    }

    bool write(const QString& key, const std::optional<Value>& value) {
        if (const int delay = g_writeDelayMs.load(); delay > 0) QThread::msleep(ulong(delay));
        if (!m_open) return false;
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        QSqlQuery q(db);
        if (!value) {
            q.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
            q.addBindValue(key);
        } else {
            q.prepare(QStringLiteral("INSERT INTO prefs (key, kind, value) VALUES (?, ?, ?) "
                                     "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"));
            q.addBindValue(key);
            q.addBindValue(value->list ? int(kList) : int(kText));
            q.addBindValue(value->list ? listBytes(value->items) : value->text.toUtf8());
        }
        if (q.exec()) return true;
        qWarning("prefs: writing %s failed: %s", qPrintable(key), qPrintable(q.lastError().text()));
        return false;
    }

    // Adds the values of the old INI file the database does not hold yet.
    int import(const ValueMap& values) {
        if (!m_open || values.isEmpty()) return 0;
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR IGNORE INTO prefs (key, kind, value) VALUES (?, ?, ?)"));
        int n = 0;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            q.bindValue(0, it.key());
            q.bindValue(1, it->list ? int(kList) : int(kText));
            q.bindValue(2, it->list ? listBytes(it->items) : it->text.toUtf8());
            if (q.exec()) n += q.numRowsAffected() > 0 ? 1 : 0;
        }
        if (!db.commit()) {
            db.rollback();
            return -1;
        }
        return n;
    }

private:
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
        if (QSqlDatabase::contains(m_name)) closeDb();
    }

    static inline int s_serial = 0;
    QString m_path;
    QString m_name;
    bool m_open = false;  // writer thread only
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
    QString quarantined;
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

QFuture<bool> startWrite(const QString& key, std::optional<Value> value) {
    if (value) store().values.insert(key, *value);
    else store().values.remove(key);
    Writer* w = store().writer.get();
    if (!w) {
        // After close() nothing reaches the disk any more.
        QPromise<bool> done;
        done.start();
        done.addResult(false);
        done.finish();
        return done.future();
    }
    return onWriter<bool>([w, key, value = std::move(value)] { return w->write(key, value); });
}

QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")); }

// Moves the database and its journal files aside, so the store can start clean.
QString moveAside(const QString& path, const QString& why) {
    const QString aside = path + QStringLiteral(".corrupt-") + stamp();
    bool moved = QFile::rename(path, aside);
    if (!moved && QFile::copy(path, aside)) moved = QFile::remove(path);
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString extra = path + QLatin1String(suffix);
        if (QFile::exists(extra) && !QFile::rename(extra, aside + QLatin1String(suffix))) QFile::remove(extra);
    }
    qWarning("prefs: the preferences database could not be opened (%s); moved to %s, starting with empty preferences",
             qPrintable(why), qPrintable(moved ? aside : QStringLiteral("(nowhere: it could not be moved)")));
    return moved ? aside : QString();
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
    QDir().mkpath(QFileInfo(file).absolutePath());
    s.quarantined.clear();
    s.values.clear();
    s.writer = std::make_unique<Writer>(file);
    Writer* w = s.writer.get();
    OpenResult opened = co_await onWriter<OpenResult>([w] { return w->open(); });
    if (!opened.opened) {
        s.writer.reset();
        s.quarantined = moveAside(file, opened.error);
        s.writer = std::make_unique<Writer>(file);
        w = s.writer.get();
        opened = co_await onWriter<OpenResult>([w] { return w->open(); });
        if (!opened.opened) qWarning("prefs: a new preferences database cannot be made either (%s)", qPrintable(opened.error));
    }
    s.values = std::move(opened.values);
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

void Prefs::close() {
    Store& s = store();
    if (!s.writer) return;
    s.writer->drain();
    s.writer.reset();
}

void Prefs::resetForTests() {
    close();
    store().values.clear();
    store().quarantined.clear();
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
    const auto it = store().values.constFind(key);
    if (it == store().values.cend() || it->list) return std::nullopt;
    return it->text;
}

QCoro::Task<> Prefs::setString(const QString& key, std::optional<QString> value) {
    std::optional<Value> v;
    if (value) v = Value{false, std::move(*value), {}};
    QFuture<bool> done = startWrite(key, std::move(v));
    co_await done;
}

qint64 Prefs::getInt(const QString& key, qint64 fallback) {
    const auto text = getString(key);
    if (!text) return fallback;
    bool ok = false;
    const qint64 n = text->toLongLong(&ok);
    return ok ? n : fallback;
}

QCoro::Task<bool> Prefs::setInt(const QString& key, qint64 value) {
    QFuture<bool> done = startWrite(key, Value{false, QString::number(value), {}});
    co_return co_await done;
}

bool Prefs::getBool(const QString& key, bool fallback) {
    const auto text = getString(key);
    if (!text) return fallback;
    if (*text == QLatin1String("true")) return true;
    if (*text == QLatin1String("false")) return false;
    return fallback;
}

QCoro::Task<bool> Prefs::setBool(const QString& key, bool value) {
    QFuture<bool> done = startWrite(key, Value{false, value ? QStringLiteral("true") : QStringLiteral("false"), {}});
    co_return co_await done;
}

QStringList Prefs::getStringList(const QString& key) {
    const auto it = store().values.constFind(key);
    if (it == store().values.cend()) return {};
    if (it->list) return it->items;
    // Earlier versions' INI file read a one-element list back as a plain string.
    return {it->text};
}

QCoro::Task<bool> Prefs::setStringList(const QString& key, const QStringList& value) {
    QFuture<bool> done = startWrite(key, Value{true, {}, value});
    co_return co_await done;
}

QCoro::Task<> Prefs::remove(const QString& key) {
    QFuture<bool> done = startWrite(key, std::nullopt);
    co_await done;
}

bool Prefs::contains(const QString& key) { return store().values.contains(key); }

bool Prefs::holdsList(const QString& key) {
    const auto it = store().values.constFind(key);
    return it != store().values.cend() && it->list;
}

QStringList Prefs::keys() {
    QStringList k = store().values.keys();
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
}
