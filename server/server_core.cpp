/*
 * Turns an HTTP request into a JSON reply by matching its path to a registered route and running
 * that route's handler against one SQLite connection. dispatch() checks path, size and body, then
 * run() executes the handler, inside a transaction for writing methods, and hands the Reply to the
 * done callback. Handlers and the body readers report errors by throwing through fail(), which
 * run() turns into a rollback and an error reply. Slow work leaves through later() to a thread
 * pool and comes back as a further step of the same job. open() must succeed before dispatch() is
 * used, since run() needs the connection, the pool and the home object it creates.
 */
#include "server_core.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QThread>
#include <QUuid>
#include <atomic>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "password_hash.h"
#include "raw_json.h"
#include "toolkit/clock.h"

namespace devserver {

// Throws, so nothing after a call runs and callers need no return. run() catches it, rolls back a
// write and sends message as "err" along with the fields of extra.
void fail(int status, const QString& message, QJsonObject extra) { throw HttpError{status, message, std::move(extra)}; }

Reply json(const QJsonObject& object, int status) {
    Reply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

// "ok" goes in last, so it replaces any "ok" the caller put in more.
Reply ok(QJsonObject more) {
    more.insert(QStringLiteral("ok"), true);
    return json(more);
}

// A reply with offThread set is not sent. run() gives work to the pool, and the Handler that work
// returns becomes the next step on the database thread. Because a Qt SQL connection belongs to the
// thread that opened it, work must leave queries to that returned Handler.
Reply later(std::function<Handler()> work) {
    Reply r;
    r.offThread = std::move(work);
    return r;
}

Request::Request(const QHttpServerRequest& r)
    : verb(r.method()), address(r.url()), fields(r.headers()), content(r.body()), remote(r.remoteAddress()) {}

// HTTP header names ignore case, hence the comparison. The first match wins, and an absent header
// looks the same as an empty one.
QByteArray Request::value(const QByteArray& key) const {
    for (const auto& [k, v] : fields)
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return {};
}

namespace {

QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    // A method such as CONNECT ends up here. With no route registered under "OTHER", a known path
    // then answers 405 rather than 404.
    default: return "OTHER";
    }
}

// Gives 64 lowercase hex digits, the key of the tokens table. issueToken() and authenticate() both
// go through here, so changing the hash signs out everyone whose token is already stored.
QString hashToken(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Qt keeps connection names process-wide, so two Server objects with the same name would replace
// each other's connection. The counter gives each one its own number.
std::atomic<int> g_connections{0};

// Hashing threads give way to the threads that read and answer requests, so a
// crowd of sign-ins on a busy machine leaves other requests their CPU.
void serverYieldToRequests() {
#ifdef Q_OS_LINUX
    // Pool threads are reused. Without this per-thread flag, each job would add another 10 to the
    // nice value of its thread.
    thread_local bool niced = false;
    if (niced) return;
    niced = true;
    const id_t self = id_t(gettid());
    // On Linux a thread id here changes that thread alone, not the whole process. 19 is the
    // weakest priority: a thread at 0 goes to 10, one at 12 stops at 19.
    setpriority(PRIO_PROCESS, self, std::min(19, getpriority(PRIO_PROCESS, self) + 10));
#endif
}

}  // namespace

// ---------------------------------------------------------------- body readers

QString text(const QJsonObject& o, const char* key, int maxLength, bool required) {
    const QJsonValue v = o.value(QLatin1String(key));
    // JSON null counts as absent here and in the other readers. An empty string is present, so it
    // passes even when required is true.
    if (v.isUndefined() || v.isNull()) {
        if (required) fail(400, QStringLiteral("缺少字段：%1").arg(QLatin1String(key)));
        return {};
    }
    if (!v.isString()) fail(400, QStringLiteral("字段格式有误：%1").arg(QLatin1String(key)));
    const QString s = v.toString();
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji, uses
    // up two.
    if (s.size() > maxLength) fail(400, QStringLiteral("内容过长：%1").arg(QLatin1String(key)));
    return s;
}

// Keeps "not sent" apart from "sent as empty", which text() alone merges into one empty string. An
// update can then leave a field as it is or clear it.
std::optional<QString> optionalText(const QJsonObject& o, const char* key, int maxLength) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return text(o, key, maxLength);
}

qint64 integer(const QJsonObject& o, const char* key, qint64 min, qint64 max, std::optional<qint64> fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    // The fallback is returned without a range check, so a caller may pass one outside min..max as
    // a marker. Without a fallback, an absent field drops to the type check below and is refused
    // there.
    if ((v.isUndefined() || v.isNull()) && fallback) return *fallback;
    if (!v.isDouble()) fail(400, QStringLiteral("字段格式有误：%1").arg(QLatin1String(key)));
    const double d = v.toDouble();
    // The round trip through qint64 refuses fractions: 2.5 becomes 2 and no longer equals d, while
    // 2.0 passes. Both bounds are inclusive.
    if (d != double(qint64(d)) || d < double(min) || d > double(max))
        fail(400, QStringLiteral("数值超出范围：%1").arg(QLatin1String(key)));
    return qint64(d);
}

bool flag(const QJsonObject& o, const char* key, bool fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    // No conversion takes place: 1 or "true" is refused with 400, not read as true.
    if (!v.isBool()) fail(400, QStringLiteral("字段格式有误：%1").arg(QLatin1String(key)));
    return v.toBool();
}

QJsonArray array(const QJsonObject& o, const char* key, int maxItems, bool required) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        if (required) fail(400, QStringLiteral("缺少字段：%1").arg(QLatin1String(key)));
        return {};
    }
    if (!v.isArray()) fail(400, QStringLiteral("字段格式有误：%1").arg(QLatin1String(key)));
    const QJsonArray a = v.toArray();
    // Just the number of items is checked. Their types are left to the caller.
    if (a.size() > maxItems) fail(400, QStringLiteral("条目过多：%1").arg(QLatin1String(key)));
    return a;
}

// When required is false, an absent field and a sent {} both come back as an empty object.
QJsonObject object(const QJsonObject& o, const char* key, bool required) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        if (required) fail(400, QStringLiteral("缺少字段：%1").arg(QLatin1String(key)));
        return {};
    }
    if (!v.isObject()) fail(400, QStringLiteral("字段格式有误：%1").arg(QLatin1String(key)));
    return v.toObject();
}

bool isIdText(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.\\-]{1,64}$"));
    // The pattern allows dots, so "." and ".." would match it. They are refused separately because
    // they mean folders when used in a path.
    return re.match(s).hasMatch() && s != QLatin1String(".") && s != QLatin1String("..");
}

QString idText(const QJsonObject& o, const char* key, bool required) {
    const QString s = text(o, key, 64, required);
    // An optional id may be absent or empty, and both give "". A required one that is empty passes
    // text() but fails isIdText(), which needs at least one character.
    if (s.isEmpty() && !required) return s;
    if (!isIdText(s)) fail(400, QStringLiteral("字段格式有误：%1").arg(QLatin1String(key)));
    return s;
}

// Returns two hex digits per byte, so 16 bytes give 32 characters. The system generator draws on
// the operating system's random source, and bounded(256) yields 0 to 255.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Year first and zero-padded, so comparing these keys as text, also in SQL, gives date order.
QString todayKey() { return Clock::todayUtc8().toString(QStringLiteral("yyyy-MM-dd")); }

// Negative offsets go back in time: -1 is yesterday's key.
QString dayKeyOffset(int days) { return Clock::todayUtc8().addDays(days).toString(QStringLiteral("yyyy-MM-dd")); }

// ---------------------------------------------------------------- server

Server::Server(DevServerOptions options)
    : m_options(std::move(options)),
      m_connection(QStringLiteral("tovra-devserver-%1").arg(g_connections.fetch_add(1))) {
    // Registration order matters, because findRoute() takes the first route that fits. A literal
    // path has to be added before a ":" or "*" pattern that would also match it.
    addAccountRoutes(*this);
    addDocumentRoutes(*this);
    addCheckinRoutes(*this);
    addCardRoutes(*this);
    addCommunityRoutes(*this);
    addGameRoutes(*this);
    addCookRoutes(*this);
    addEventRoutes(*this);
    addStorageRoutes(*this);
    if (m_options.scriptedGateway) addAiGatewayRoutes(*this);
}

Server::~Server() = default;

void Server::close() {
    // Waiting comes first because running pool jobs still hold a pointer to m_home. The null check
    // lets close() run on a server that was never opened.
    if (m_hashPool) m_hashPool->waitForDone();
    // Results the pool sent back are dropped with their receiver.
    m_home.reset();
    if (m_db.isValid()) {
        m_db.close();
        // Qt expects no QSqlDatabase copy to be left when a connection is removed, so the member
        // is emptied before removeDatabase(). This also makes isValid() false, and a second
        // close() skips the block.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

// An empty option means the folder fixed at build time.
QString Server::storageDir() const {
    return m_options.storageDir.isEmpty() ? QStringLiteral(TOVRA_DEVSERVER_STORAGE_DIR) : m_options.storageDir;
}

QString Server::assetsDir() const {
    return m_options.assetsDir.isEmpty() ? QStringLiteral(TOVRA_DEVSERVER_ASSETS_DIR) : m_options.assetsDir;
}

bool Server::open(QString* error) {
    // Queued steps run in the thread this object lives in, which is the one calling open(). The
    // connection below belongs to the same thread, so that is where dispatch() has to be called
    // too.
    m_home = std::make_unique<QObject>();
    m_hashPool = std::make_unique<QThreadPool>();
    m_hashPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!m_db.isValid()) {
        *error = QStringLiteral("SQLite driver missing (libqt6sql6-sqlite)");
        return false;
    }
    if (m_options.memory) {
        // An in-memory database belongs to this one connection and is gone once it closes. No data
        // folder is created in this case.
        m_db.setDatabaseName(QStringLiteral(":memory:"));
    } else {
        // mkpath() creates missing parents too and succeeds when the folder already exists.
        if (!QDir().mkpath(m_options.dataDir)) {
            *error = QStringLiteral("cannot create the data folder %1").arg(m_options.dataDir);
            return false;
        }
        m_databaseFile = QDir(m_options.dataDir).filePath(QStringLiteral("devserver.sqlite"));
        m_db.setDatabaseName(m_databaseFile);
    }
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    return createSchema(error);
}

bool Server::createSchema(QString* error) {
    // IF NOT EXISTS lets the list run at every start. It also means that a column edited here does
    // not reach a table that already exists in the file. With WAL, synchronous=NORMAL can lose the
    // latest commits on a power cut but keeps the database consistent.
    const QStringList statements = {
        QStringLiteral("PRAGMA journal_mode=WAL"),
        QStringLiteral("PRAGMA synchronous=NORMAL"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,"
                       " phone TEXT UNIQUE, email TEXT UNIQUE, password TEXT NOT NULL, av TEXT NOT NULL DEFAULT '',"
                       " bmonth INTEGER NOT NULL DEFAULT 0, bday INTEGER NOT NULL DEFAULT 0,"
                       " profile_done INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS tokens (hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL, expires INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS docs (user_id INTEGER NOT NULL, kind TEXT NOT NULL, body TEXT NOT NULL,"
                       " at INTEGER NOT NULL, PRIMARY KEY (user_id, kind))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS media (id TEXT PRIMARY KEY, user_id INTEGER NOT NULL, mime TEXT NOT NULL,"
                       " data BLOB NOT NULL, created INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS checkin_days (user_id INTEGER NOT NULL, date TEXT NOT NULL, body TEXT NOT NULL,"
                       " PRIMARY KEY (user_id, date))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS checkin_marks (user_id INTEGER NOT NULL, date TEXT NOT NULL, PRIMARY KEY (user_id, date))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS posts (id TEXT PRIMARY KEY, user_id INTEGER NOT NULL, ts INTEGER NOT NULL, body TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS likes (post_id TEXT NOT NULL, user_id INTEGER NOT NULL, PRIMARY KEY (post_id, user_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL,"
                       " body TEXT NOT NULL, unread INTEGER NOT NULL, ts INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS reports (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL,"
                       " body TEXT NOT NULL, ts INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS recipes (id TEXT PRIMARY KEY, user_id INTEGER NOT NULL, visibility TEXT NOT NULL,"
                       " updated INTEGER NOT NULL, body TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS scores (game TEXT NOT NULL, player TEXT NOT NULL, user_id INTEGER NOT NULL,"
                       " name TEXT NOT NULL, score INTEGER NOT NULL, ts INTEGER NOT NULL, PRIMARY KEY (game, player))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS draws (owner TEXT NOT NULL, date TEXT NOT NULL, idx INTEGER NOT NULL,"
                       " slot INTEGER NOT NULL, rerolled INTEGER NOT NULL, PRIMARY KEY (owner, date))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS play (id INTEGER PRIMARY KEY AUTOINCREMENT, device TEXT NOT NULL,"
                       " user_id INTEGER NOT NULL, name TEXT NOT NULL, t TEXT NOT NULL, ts INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS lantern (user_id INTEGER NOT NULL, date TEXT NOT NULL, body TEXT NOT NULL,"
                       " PRIMARY KEY (user_id, date))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS push_devices (token TEXT PRIMARY KEY, user_id INTEGER NOT NULL,"
                       " environment TEXT NOT NULL, updated INTEGER NOT NULL)"),
    };
    // Stops at the first failure. There is no surrounding transaction, so tables made before it
    // stay, and the next start skips them.
    for (const QString& s : statements) {
        QSqlQuery q(m_db);
        if (!q.exec(s)) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

// The returned reference lets the caller set further fields on the route. Use it before the next
// add(), since a growing container may move its elements. dispatch() keeps pointers to routes as
// well, so registration belongs before the first request.
Route& Server::add(QByteArray method, const QString& path, Access access, Handler handler, qint64 limit) {
    Route r;
    r.method = std::move(method);
    // Empty parts are dropped, so "/a/:id" and "a/:id/" register the same pattern.
    r.pattern = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    r.access = access;
    r.limit = limit;
    r.handler = std::move(handler);
    m_routes.push_back(std::move(r));
    return m_routes.back();
}

// Values fill the ? marks by position, so binds must follow their order in the statement. Request
// data belongs in binds, not in the statement text. A database error is thrown as a plain 500,
// which makes run() roll back a write.
QSqlQuery Server::sql(const QString& statement, const QVariantList& binds) {
    QSqlQuery q(m_db);
    if (!q.prepare(statement)) fail(500, QStringLiteral("服务器内部错误"));
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (!q.exec()) fail(500, QStringLiteral("服务器内部错误"));
    return q;
}

// Bodies go in and out as UTF-8 bytes: Qt binds a string as UTF-16, which
// SQLite would convert both ways on every save and read.
QByteArray Server::docText(qint64 uid, const QString& kind, qint64* at) {
    QSqlQuery q = sql(QStringLiteral("SELECT CAST(body AS BLOB), at FROM docs WHERE user_id = ? AND kind = ?"), {uid, kind});
    // Without a row the result is empty and *at keeps its old value.
    if (!q.next()) return {};
    if (at) *at = q.value(1).toLongLong();
    return q.value(0).toByteArray();
}

// One row per user and kind: a second save replaces body and time through the conflict clause. The
// text is stored without a check, so the caller must pass valid JSON.
void Server::setDocText(qint64 uid, const QString& kind, const QByteArray& text, qint64 at) {
    sql(QStringLiteral("INSERT INTO docs (user_id, kind, body, at) VALUES (?, ?, CAST(? AS TEXT), ?)"
                       " ON CONFLICT (user_id, kind) DO UPDATE SET body = excluded.body, at = excluded.at"),
        {uid, kind, text, at});
}

std::optional<QJsonValue> Server::doc(qint64 uid, const QString& kind, qint64* at) {
    qint64 stamp = 0;
    const QByteArray text = docText(uid, kind, &stamp);
    if (text.isEmpty()) return std::nullopt;
    // The brackets let a stored scalar such as 5 be parsed as [5] and taken out again. The size
    // check refuses text like 1,2, which would become two elements. A missing and an unreadable
    // document both give nullopt.
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    if (!d.isArray() || d.array().size() != 1) return std::nullopt;
    if (at) *at = stamp;
    return d.array().at(0);
}

void Server::setDoc(qint64 uid, const QString& kind, const QJsonValue& value, qint64 at) {
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Undoes the wrapping that doc() adds. Compact output has no outer whitespace, so dropping one
    // byte at each end is exact: [{"a":1}] is 9 bytes, and mid(1, 7) leaves {"a":1}.
    setDocText(uid, kind, text.mid(1, text.size() - 2), at);
}

std::optional<UserRow> Server::userById(qint64 id) {
    // The numbers in value() below follow this column order, so a new column goes at the end or
    // shifts them all. A NULL phone or email becomes an empty string.
    QSqlQuery q = sql(QStringLiteral("SELECT id, name, phone, email, av, bmonth, bday, profile_done FROM users WHERE id = ?"), {id});
    if (!q.next()) return std::nullopt;
    UserRow u;
    u.id = q.value(0).toLongLong();
    u.name = q.value(1).toString();
    u.phone = q.value(2).toString();
    u.email = q.value(3).toString();
    u.av = q.value(4).toString();
    u.month = q.value(5).toInt();
    u.day = q.value(6).toInt();
    u.profileDone = q.value(7).toInt() != 0;
    return u;
}

QJsonObject Server::userJson(const UserRow& u) {
    // "id" is the account's stable name for devices; the display name can change.
    QJsonObject o{{QStringLiteral("id"), QString::number(u.id)},
                  {QStringLiteral("name"), u.name},
                  {QStringLiteral("av"), u.av.isEmpty() ? QJsonValue() : QJsonValue(u.av)},
                  {QStringLiteral("profileDone"), u.profileDone}};
    // Both columns default to 0, meaning not set. The client gets null unless month and day are
    // both filled in.
    if (u.month > 0 && u.day > 0)
        o.insert(QStringLiteral("bday"), QJsonObject{{QStringLiteral("month"), u.month}, {QStringLiteral("day"), u.day}});
    else o.insert(QStringLiteral("bday"), QJsonValue());
    return o;
}

QString Server::issueToken(qint64 uid) {
    // 256 random bits; only their hash is stored, so the file alone signs nobody in.
    QByteArray raw(32, Qt::Uninitialized);
    for (int i = 0; i < raw.size(); ++i) raw[i] = char(QRandomGenerator::system()->bounded(256));
    const QString token =
        QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // 32 bytes make 43 base64url characters without padding. The plain token exists only in the
    // return value, so it has to reach the client in this reply.
    sql(QStringLiteral("INSERT INTO tokens (hash, user_id, expires) VALUES (?, ?, ?)"),
        {hashToken(token), uid, Clock::nowMs() + m_options.tokenLifetimeMs});
    return token;
}

// A nullopt has several causes, which the two flags separate: sent tells whether a token came at
// all, expired whether it was known but too old. An unknown token leaves expired false.
std::optional<UserRow> Server::authenticate(const Request& request, bool* expired, bool* sent) {
    const QByteArray token = request.value("X-Plenk-Token").trimmed();
    *sent = !token.isEmpty();
    *expired = false;
    // Issued tokens have 43 characters, so the cap spares hashing an oversized header. Such a
    // token still counts as sent.
    if (token.isEmpty() || token.size() > 256) return std::nullopt;
    const QString h = hashToken(QString::fromLatin1(token));
    QSqlQuery q = sql(QStringLiteral("SELECT user_id, expires FROM tokens WHERE hash = ?"), {h});
    if (!q.next()) return std::nullopt;
    // A token expiring at exactly this millisecond is already invalid.
    if (q.value(1).toLongLong() <= Clock::nowMs()) {
        *expired = true;
        sql(QStringLiteral("DELETE FROM tokens WHERE hash = ?"), {h});
        return std::nullopt;
    }
    // This can still be nullopt when the token's user row no longer exists.
    return userById(q.value(0).toLongLong());
}

// ---------------------------------------------------------------- media

namespace {

// Compares the leading bytes with the declared image type, so a PNG labelled image/jpeg is
// refused. In WebP, bytes 4 to 7 hold a length that varies, which is why "RIFF" and "WEBP" are
// tested apart.
bool looksLike(const QByteArray& data, const QString& mime) {
    if (mime == QLatin1String("image/jpeg")) return data.startsWith("\xFF\xD8\xFF");
    if (mime == QLatin1String("image/png")) return data.startsWith("\x89PNG\r\n\x1A\n");
    if (mime == QLatin1String("image/webp")) return data.size() > 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP";
    if (mime == QLatin1String("image/gif")) return data.startsWith("GIF8");
    return !data.isEmpty();  // audio containers vary too much for one check
}

}  // namespace

QString Server::storeDataUrl(qint64 uid, const QString& dataUrl, MediaKind kind) {
    // ";base64," must follow the type directly, so a type with parameters, like
    // audio/webm;codecs=opus, does not match and gets 400.
    static const QRegularExpression re(QStringLiteral("^data:([a-z0-9.+/-]+);base64,([A-Za-z0-9+/=\\s]+)$"));
    const auto m = re.match(dataUrl);
    if (!m.hasMatch()) fail(400, QStringLiteral("文件格式有误"));
    const QString mime = m.captured(1);
    static const QStringList images = {QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                                       QStringLiteral("image/webp"), QStringLiteral("image/gif")};
    static const QStringList audio = {QStringLiteral("audio/mp4"), QStringLiteral("audio/m4a"), QStringLiteral("audio/x-m4a"),
                                      QStringLiteral("audio/aac"), QStringLiteral("audio/mpeg"), QStringLiteral("audio/ogg"),
                                      QStringLiteral("audio/wav"), QStringLiteral("audio/x-wav"), QStringLiteral("audio/webm"),
                                      QStringLiteral("audio/opus")};
    if (!(kind == MediaKind::Image ? images : audio).contains(mime)) fail(400, QStringLiteral("不支持的文件类型"));
    // The pattern allows line breaks inside the data, but strict decoding stops at them, so
    // whitespace is taken out first.
    const auto decoded = QByteArray::fromBase64Encoding(m.captured(2).remove(QRegularExpression(QStringLiteral("\\s"))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || !looksLike(decoded.decoded, mime)) fail(400, QStringLiteral("文件内容有误"));
    // 16 bytes give the 32 hex digits that the pattern in mediaRef() expects. Change both
    // together.
    const QString id = randomHex(16);
    sql(QStringLiteral("INSERT INTO media (id, user_id, mime, data, created) VALUES (?, ?, ?, ?, ?)"),
        {id, uid, mime, decoded.decoded, Clock::nowMs()});
    return QStringLiteral("/media/") + id;
}

// Accepts either new content as a data URL, which is stored, or the path of an earlier upload. The
// result is in both cases a /media/ path that a record can keep.
QString Server::mediaRef(qint64 uid, const QJsonValue& value, MediaKind kind) {
    if (!value.isString()) fail(400, QStringLiteral("文件格式有误"));
    const QString s = value.toString();
    if (s.startsWith(QLatin1String("data:"))) return storeDataUrl(uid, s, kind);
    static const QRegularExpression stored(QStringLiteral("^/media/[0-9a-f]{32}$"));
    if (stored.match(s).hasMatch()) {
        // "/media/" is 7 characters long, so mid(7) is the bare id. The lookup refuses a
        // well-formed path that has no row.
        QSqlQuery q = sql(QStringLiteral("SELECT 1 FROM media WHERE id = ?"), {s.mid(7)});
        if (q.next()) return s;
    }
    fail(400, QStringLiteral("文件格式有误"));
}

// ---------------------------------------------------------------- cards

QStringList Server::cardIds() {
    // An empty result is cached too, so the index files are not read again while m_cardIds is set.
    if (m_cardIds) return *m_cardIds;
    QStringList ids;
    // The storage index comes first. The assets index is read only if the first yields no ids, and
    // the two are never merged.
    for (const QString& path : {QDir(storageDir()).filePath(QStringLiteral("card/index.json")),
                                QDir(assetsDir()).filePath(QStringLiteral("cards_index.json"))}) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        // Broken JSON gives an empty object, hence no ids, and the loop moves on to the next file.
        const QJsonObject index = QJsonDocument::fromJson(f.readAll()).object();
        for (const QJsonValue& c : index.value(QLatin1String("categories")).toArray())
            for (const QJsonValue& card : c.toObject().value(QLatin1String("cards")).toArray()) {
                const QString id = card.toObject().value(QLatin1String("id")).toString().trimmed();
                // Keeps file order and the first of any duplicates, such as a card listed in two
                // categories.
                if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
            }
        if (!ids.isEmpty()) break;
    }
    m_cardIds = ids;
    return ids;
}

// ---------------------------------------------------------------- dispatch

// The request path as segments; nullopt for a path no route may see.
static std::optional<QStringList> serverPathSegments(const QString& rawPath) {
    QStringList segments;
    QStringList raw = rawPath.split(QLatin1Char('/'));
    // Drops one empty part at each end: "/a/b/" gives a and b, and "/" gives an empty list. An
    // empty part in the middle, as in "/a//b", remains and is refused below.
    if (!raw.isEmpty() && raw.first().isEmpty()) raw.removeFirst();
    if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();
    for (const QString& part : raw) {
        // Decoding follows the split, so %2F becomes a slash inside one segment instead of adding
        // a level. The checks below see decoded text and therefore catch %2E%2E as well.
        const QString s = QUrl::fromPercentEncoding(part.toLatin1());
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..") || s.contains(QChar(0))) return std::nullopt;
        segments.append(s);
    }
    return segments;
}

// Returns the first route that fits path and method. A ":" part captures one segment, and a final
// "*" captures the rest as one string, in pattern order. pathMatched is only ever set to true, so
// the caller must start it at false.
const Route* Server::findRoute(const QByteArray& method, const QStringList& segments, QStringList* params, bool* pathMatched) const {
    for (const Route& r : m_routes) {
        QStringList p;
        bool match = true;
        const bool rest = !r.pattern.isEmpty() && r.pattern.last() == QLatin1String("*");
        const qsizetype fixed = rest ? r.pattern.size() - 1 : r.pattern.size();
        if (rest ? segments.size() <= fixed : segments.size() != fixed) continue;
        for (qsizetype i = 0; i < fixed && match; ++i) {
            if (r.pattern[i].startsWith(QLatin1Char(':'))) p.append(segments[i]);
            else match = r.pattern[i] == segments[i];
        }
        if (!match) continue;
        if (rest) p.append(segments.mid(fixed).join(QLatin1Char('/')));
        // Set before the method is compared, which is how dispatch() tells 405 from 404.
        if (pathMatched) *pathMatched = true;
        // A GET route also answers HEAD. The search continues after a wrong method, since the same
        // path may be registered again for another one.
        if (r.method != method && !(r.method == "GET" && method == "HEAD")) continue;
        if (params) *params = p;
        return &r;
    }
    return nullptr;
}

// Uses the same parsing and search as dispatch(), so both arrive at the same limit for a request.
// Paths without a route get kSmallBody.
qint64 Server::bodyLimit(const QByteArray& method, const QString& rawPath) const {
    const auto segments = serverPathSegments(rawPath);
    const Route* r = segments ? findRoute(method, *segments, nullptr, nullptr) : nullptr;
    return r ? r->limit : kSmallBody;
}

// One request on its way through the database thread and, for a slow
// step, the hashing pool.
struct Server::Job {
    // Held here because ctx is built from this request and a step after the pool may still read
    // it.
    std::shared_ptr<const Request> request;
    // Shared by the steps of one job, so the user found in the first step is still known in the
    // next.
    Ctx ctx;
    bool writes = false;
    Done done;
};

void Server::dispatch(std::shared_ptr<const Request> request, Done done) {
    const QByteArray method = methodName(request->method());
    const auto segments = serverPathSegments(request->url().path(QUrl::FullyEncoded));
    if (!segments) return done(json({{QStringLiteral("err"), QStringLiteral("请求路径有误")}}, 400));

    QStringList params;
    bool pathMatched = false;
    const Route* found = findRoute(method, *segments, &params, &pathMatched);
    if (!found)
        return done(pathMatched ? json({{QStringLiteral("err"), QStringLiteral("不支持的请求方法")}}, 405)
                                : json({{QStringLiteral("err"), QStringLiteral("接口不存在")}}, 404));

    const QByteArray& body = request->body();
    if (body.size() > found->limit) return done(json({{QStringLiteral("err"), QStringLiteral("请求内容过大")}}, 413));

    const Request& r = *request;
    // done moves into the job here. From this point on, replies must go through job->done.
    auto job = std::make_shared<Job>(Job{request, Ctx{r, *this, params, r.query(), {}, std::nullopt}, false, std::move(done)});
    // For textBody routes the body is checked to be a JSON object but not parsed. ctx.body stays
    // empty, and the handler has to read the raw bytes from the request.
    if (!body.trimmed().isEmpty() && method != "GET" && found->textBody) {
        if (!isJsonObjectText(body)) return job->done(json({{QStringLiteral("err"), QStringLiteral("请求格式有误")}}, 400));
    } else if (!body.trimmed().isEmpty() && method != "GET") {
        QJsonParseError err{};
        const QJsonDocument d = QJsonDocument::fromJson(body, &err);
        if (err.error != QJsonParseError::NoError || !d.isObject())
            return job->done(json({{QStringLiteral("err"), QStringLiteral("请求格式有误")}}, 400));
        job->ctx.body = d.object();
    }
    // GET and HEAD run without a transaction, so several statements in such a handler are not
    // undone together.
    job->writes = method != "GET" && method != "HEAD";
    const Route* route = found;
    run(job, [route](Ctx& c) -> Reply {
        // Required needs a valid user. The remaining access level admits a request without a token
        // as a guest but refuses a bad token. The 401 is returned rather than thrown, since a
        // throw would roll back the token's deletion.
        if (route->access != Access::Public) {
            bool expired = false;
            bool sent = false;
            c.user = c.server.authenticate(c.request, &expired, &sent);
            // The stale token is removed even though the request fails.
            if (!c.user && (route->access == Access::Required || sent))
                return json({{QStringLiteral("err"), expired ? QStringLiteral("登录已过期，请重新登录") : QStringLiteral("请先登录")}}, 401);
        }
        return route->handler(c);
    });
}

// Runs one step in its own transaction. A returned reply commits whatever its status, and a thrown
// error rolls back. When a step asks for pool work, its changes are committed before that work
// starts. A later failure does not undo them, and the next step must expect that other requests
// changed the data meanwhile.
void Server::run(const std::shared_ptr<Job>& job, const Handler& step) {
    Ctx& ctx = job->ctx;
    const bool writes = job->writes;
    Reply reply;
    if (writes) m_db.transaction();
    try {
        reply = step(ctx);
        if (writes) m_db.commit();
    } catch (const HttpError& e) {
        if (writes) m_db.rollback();
        QJsonObject o = e.extra;
        // Inserted last, so the message wins over an "err" inside extra.
        o.insert(QStringLiteral("err"), e.message);
        return job->done(json(o, e.status));
    } catch (const std::exception&) {
        if (writes) m_db.rollback();
        return job->done(json({{QStringLiteral("err"), QStringLiteral("服务器内部错误")}}, 500));
    }
    if (!reply.offThread) return job->done(std::move(reply));
    // The pool is drained before `home` goes (close()), so it is alive here.
    QObject* home = m_home.get();
    m_hashPool->start([this, job, home, work = std::move(reply.offThread)] {
        serverYieldToRequests();
        Handler next;
        try {
            // An exception leaving a pool thread would end the process. It is replaced by a step
            // that fails with 500, so the client still gets its answer through the usual path.
            next = work();
        } catch (...) {
            next = [](Ctx&) -> Reply { fail(500, QStringLiteral("服务器内部错误")); };
        }
        // The queued call brings the next step back to the thread of the database connection. That
        // step goes through run() again, so it gets a new transaction and may itself return
        // later().
        QMetaObject::invokeMethod(home, [this, job, next = std::move(next)] { run(job, next); }, Qt::QueuedConnection);
    });
}

}  // namespace devserver
