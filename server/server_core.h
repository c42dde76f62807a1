#pragma once
// Shared by the back end's source files: the request context, replies and
// errors, the route table, the database helpers and the body readers.

#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrlQuery>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "dev_server.h"

namespace devserver {

// Every failure of a handler: the reply is {"err": message} plus `extra`,
// the shape the client turns into its error text.
struct HttpError {
    int status;
    QString message;
    QJsonObject extra{};
};

[[noreturn]] void fail(int status, const QString& message, QJsonObject extra = {});

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct Ctx;
struct Reply;
using Handler = std::function<Reply(Ctx&)>;

struct Reply {
    int status = 200;
    QByteArray body{};
    QByteArray mime = "application/json; charset=utf-8";
    HeaderList headers{};
    // Slow work that must not hold the database thread (a password hash):
    // it runs on the hashing pool, touches neither the database nor the
    // server's state, and returns the step that finishes the request back on
    // the database thread, in a transaction of its own.
    std::function<Handler()> offThread{};
};

Reply json(const QJsonObject& object, int status = 200);
Reply ok(QJsonObject more = {});
Reply later(std::function<Handler()> work);

// A request as the handlers see it: a copy, so it outlives the HTTP layer's
// own object while the database thread works on it.
struct Request {
    QHttpServerRequest::Method verb = QHttpServerRequest::Method::Get;
    QUrl address;
    HeaderList fields;
    QByteArray content;
    QHostAddress remote;

    explicit Request(const QHttpServerRequest& r);
    QHttpServerRequest::Method method() const { return verb; }
    QUrl url() const { return address; }
    QUrlQuery query() const { return QUrlQuery(address); }
    const HeaderList& headers() const { return fields; }
    const QByteArray& body() const { return content; }
    QHostAddress remoteAddress() const { return remote; }
    // The first header of this name, any case.
    QByteArray value(const QByteArray& key) const;
};

struct UserRow {
    qint64 id = 0;
    QString name;
    QString phone;
    QString email;
    QString av;
    int month = 0;
    int day = 0;
    bool profileDone = false;
};

// Public: no sign-in; Optional: a guest or a signed-in user (a token that
// is sent must still be good); Required: 401 without a good token.
enum class Access { Public, Optional, Required };

// Body limits in bytes.
inline constexpr qint64 kSmallBody = 256 * 1024;
inline constexpr qint64 kDocumentBody = 4 * 1024 * 1024;
// A synced store's whole document (ledger, planner, calendar), as large as
// the app takes back: 100,000 ledger entries are some 17 MB.
inline constexpr qint64 kStoreBody = 64 * 1024 * 1024;
inline constexpr qint64 kMediaBody = 12 * 1024 * 1024;

class Server;

struct Ctx {
    const Request& request;
    Server& server;
    QStringList params{};  // the ":name" segments of the route, decoded, in order
    QUrlQuery query{};
    QJsonObject body{};
    std::optional<UserRow> user{};

    qint64 uid() const { return user ? user->id : 0; }
    const UserRow& me() const { return *user; }
};

struct Route {
    QByteArray method;
    QStringList pattern;  // literal segments, ":x" for one id, "*" (last) for the rest
    Access access = Access::Required;
    qint64 limit = kSmallBody;
    Handler handler;
    // The body is only checked to be a JSON object, not read into `Ctx::body`:
    // the handler reads what it needs from the text itself.
    bool textBody = false;
};

// The back end's state: options, the database, the route table and the
// live presence that only lives in memory. Everything but the route table
// (fixed once built) belongs to the database thread: open(), dispatch() and
// close() run there, and so do the handlers.
class Server {
public:
    explicit Server(DevServerOptions options);
    ~Server();

    bool open(QString* error);
    // Waits for the hashing pool and closes the database.
    void close();
    using Done = std::function<void(Reply)>;
    // Answers through `done`, on the database thread, now or once the slow
    // step a handler handed off has come back.
    void dispatch(std::shared_ptr<const Request> request, Done done);
    QString databaseFile() const { return m_databaseFile; }

    Route& add(QByteArray method, const QString& path, Access access, Handler handler, qint64 limit = kSmallBody);
    // The body cap of the route a request line names (the small cap when none does).
    qint64 bodyLimit(const QByteArray& method, const QString& rawPath) const;

    // ---- database
    QSqlDatabase& db() { return m_db; }
    // Runs one statement with positional bindings; any failure is a 500.
    QSqlQuery sql(const QString& statement, const QVariantList& binds = {});
    // One JSON value per (user, kind): the whole-document stores, card state...
    std::optional<QJsonValue> doc(qint64 uid, const QString& kind, qint64* at = nullptr);
    void setDoc(qint64 uid, const QString& kind, const QJsonValue& value, qint64 at);
    // The same, as the stored JSON text (empty when there is none).
    QByteArray docText(qint64 uid, const QString& kind, qint64* at = nullptr);
    void setDocText(qint64 uid, const QString& kind, const QByteArray& text, qint64 at);

    // ---- users and tokens
    std::optional<UserRow> userById(qint64 id);
    QJsonObject userJson(const UserRow& u);
    QString issueToken(qint64 uid);
    QString storageDir() const;
    QString assetsDir() const;
    const DevServerOptions& options() const { return m_options; }

    // ---- media: a data URL becomes a stored file served at "/media/<id>"
    enum class MediaKind { Image, Audio };
    QString storeDataUrl(qint64 uid, const QString& dataUrl, MediaKind kind);
    // A stored media path, or a data URL stored now; anything else fails.
    QString mediaRef(qint64 uid, const QJsonValue& value, MediaKind kind);

    // ---- the card catalogue's ids (from the storage's or the app's index)
    QStringList cardIds();

    // ---- live presence: game -> player key -> row
    struct Presence {
        QString name;
        QString av;
        QString progress;
        qint64 seen = 0;
    };
    QHash<QString, QHash<QString, Presence>>& live() { return m_live; }

    // ---- QR sign-in sessions
    struct QrSession {
        qint64 expires = 0;
        qint64 uid = 0;  // set once confirmed
        bool taken = false;
    };
    QHash<QString, QrSession>& qr() { return m_qr; }

private:
    const Route* findRoute(const QByteArray& method, const QStringList& segments, QStringList* params, bool* pathMatched) const;
    struct Job;
    std::optional<UserRow> authenticate(const Request& request, bool* expired, bool* sent);
    bool createSchema(QString* error);
    void run(const std::shared_ptr<Job>& job, const Handler& step);

    DevServerOptions m_options;
    QString m_connection;
    QString m_databaseFile;
    QSqlDatabase m_db;
    // Lives on the database thread: the hashing pool's results come back to it.
    std::unique_ptr<QObject> m_home;
    std::unique_ptr<QThreadPool> m_hashPool;
    std::vector<Route> m_routes;
    QHash<QString, QHash<QString, Presence>> m_live;
    QHash<QString, QrSession> m_qr;
    std::optional<QStringList> m_cardIds;
};

// ---- route groups
void addAccountRoutes(Server& s);
void addDocumentRoutes(Server& s);
void addCheckinRoutes(Server& s);
void addCardRoutes(Server& s);
void addCommunityRoutes(Server& s);
void addGameRoutes(Server& s);
void addCookRoutes(Server& s);
void addEventRoutes(Server& s);   // daily draw, play challenge, lantern, push devices
void addStorageRoutes(Server& s); // object storage, media, the QR confirm page
void addAiGatewayRoutes(Server& s);  // the scripted AI gateway, only when asked for
// A reply text as the gateway streams it: "data:" lines of deltas, the last
// with its finish reason, then "[DONE]".
QByteArray scriptedEventStream(const QString& reply);

// Checks an account's password off the database thread, then finishes with
// `then` and the account's id (none for a wrong account or password). A good
// password under an outdated hash is stored again in the current form.
using CredentialsThen = std::function<Reply(Ctx&, std::optional<qint64>)>;
Reply withCredentials(Server& s, const QString& account, const QString& password, CredentialsThen then);

// ---- body readers: a wrong type or a text that is too long is a 400
QString text(const QJsonObject& o, const char* key, int maxLength, bool required = false);
std::optional<QString> optionalText(const QJsonObject& o, const char* key, int maxLength);
qint64 integer(const QJsonObject& o, const char* key, qint64 min, qint64 max, std::optional<qint64> fallback = std::nullopt);
bool flag(const QJsonObject& o, const char* key, bool fallback = false);
QJsonArray array(const QJsonObject& o, const char* key, int maxItems, bool required = false);
QJsonObject object(const QJsonObject& o, const char* key, bool required = false);
// A game key, device id or guest id: letters, digits, "-", "_" and ".", 1 to 64.
QString idText(const QJsonObject& o, const char* key, bool required = true);
bool isIdText(const QString& s);

QString randomHex(int bytes);
QString uuid();
// The back end's day: the date at UTC+8.
QString todayKey();
QString dayKeyOffset(int days);

}  // namespace devserver
