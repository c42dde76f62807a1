#pragma once
// The one client of the back end. Every call goes through Api::request: base
// URL + path, JSON and token headers, a total time limit, JSON reply, and
// every failure turned into one ApiException with a message fit for the user.
// The endpoint methods below are the whole wire contract the app uses.

#include <memory>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "services/models.h"
#include "toolkit/failure_text.h"
#include "toolkit/ordered_json.h"

class QNetworkAccessManager;

class ApiException : public UserFacingError {
public:
    explicit ApiException(QString message, int status = 0, std::optional<QJsonObject> body = std::nullopt)
        : message(std::move(message)), status(status), body(std::move(body)) {}

    QString message;
    // HTTP status of the reply; 0 when none arrived.
    int status = 0;
    // The decoded reply when it was a JSON object.
    std::optional<QJsonObject> body;

    // The text form is the message alone.
    QString toString() const { return message; }
    QString userMessage() const override { return message; }
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// Arguments of the calls that take many or optional ones; meant for
// designated initialisers, e.g. Api::comment(id, {.text = "hi"}).
inline constexpr std::chrono::milliseconds kApiDefaultTimeout{20000};
// Whole documents (ledger, planner, calendar) larger than this are refused:
// room for about 300,000 ledger entries (100,000 are some 17 MB).
inline constexpr qint64 kDocumentReplyLimit = 64 * 1024 * 1024;

struct ApiRequestOptions {
    bool auth = true;
    std::optional<OrderedJson> body{};
    std::chrono::milliseconds timeout = kApiDefaultTimeout;
    std::optional<QString> tokenOverride{};
    // Whole documents: the body is serialised and the reply decoded on a
    // worker thread, so a big document never stalls the UI.
    bool offThread = false;
    // A reply larger than this many bytes is refused (0: no limit).
    qint64 maxReplyBytes = 0;
    // Set: a successful reply's text is kept here as it came, not decoded.
    std::shared_ptr<QByteArray> replyText{};
};

struct ApiRegisterArgs {
    QString email{};
    QString name{};
    QString password{};
    QString phone{};
};

struct ApiNewPost {
    std::optional<QString> voice{};
    int voiceDur = 0;
};

struct ApiNewComment {
    QStringList imgs{};
    std::optional<QString> replyId{};
    QString text{};
    std::optional<QString> voice{};
    int voiceDur = 0;
};

struct ApiReportArgs {
    std::optional<QString> commentId{};
    QString detail{};
    QString postId{};
    QString reason{};
    QString targetNick{};
    QString type{};
};

struct ApiCheckinTakeArgs {
    std::optional<QString> deviceId{};
    std::optional<QString> last{};
    std::optional<OrderedJson> snapshot{}; // an object; its entries follow the others
    std::optional<int> streak{};
};

struct ApiCheckinActionArgs {
    QString actionText{};
    QString actionType{};
    QString date{};
    bool done = false;
    std::optional<QString> linkedId{};
    int rev = 0;
};

struct ApiLiveArgs {
    bool leave = false;
    QString progress{};
};

class Api {
public:
    using Query = QList<std::pair<QString, QString>>;
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    static constexpr std::chrono::milliseconds kDefaultTimeout = kApiDefaultTimeout;
    static constexpr std::chrono::milliseconds kLogoutTimeout{8000};

    using RequestOptions = ApiRequestOptions;

    // Sign-in token; null or empty while nobody is signed in. Only the app
    // state sets and clears it.
    static QString token();
    static void setToken(const QString& token);

    // Scheme, host and "/plenkapi". TOVRA_API_BASE in the environment
    // replaces the built-in base; setBaseUrl replaces both (empty resets).
    static QString baseUrl();
    static void setBaseUrl(const QString& base);

    // The process's one network manager (shared connection pool).
    static QNetworkAccessManager* network();
    // Ends the shared network access now, while the application still stands:
    // requests in flight are aborted and the code awaiting them runs to its
    // end here, not inside the application's destructor.
    static void closeNetwork();
    // The same at the program's end, for good: a request made after it fails
    // at once (its reply is finished before anyone waits on it), so nothing
    // starts a transfer that no one will see end.
    static void endNetwork();
    static void reopenNetworkForTests();

    // verb is "GET", "POST", "PUT" or "DELETE". Returns the decoded reply of
    // any JSON type; raises ApiException on every failure.
    static QCoro::Task<QJsonValue> request(QString verb, QString path, RequestOptions options = {});
    static Headers headers(bool auth, bool hasBody, const std::optional<QString>& tokenOverride = std::nullopt);

    // The verbs return the reply object, or an empty object for any other
    // JSON value.
    static QCoro::Task<QJsonObject> get(QString path, Query query = {});
    static QCoro::Task<QJsonObject> post(QString path, std::optional<OrderedJson> body = std::nullopt, bool auth = true);
    static QCoro::Task<QJsonObject> put(QString path, OrderedJson body);
    static QCoro::Task<QJsonObject> del(QString path, std::optional<OrderedJson> body = std::nullopt);

    // Displayable address of an image or clip reference from the back end.
    static QString imageUrl(const std::optional<QString>& ref);
    // path + "?" (or "&") + the encoded query; the path alone for no query.
    static QString withQuery(const QString& path, const Query& query);
    // An id encoded as exactly one path segment.
    static QString pathSegment(const QString& id);

    // ---- Accounts and profile
    using RegisterArgs = ApiRegisterArgs;
    static QCoro::Task<QJsonObject> login(QString account, QString password);
    static QCoro::Task<QJsonObject> registerAccount(RegisterArgs args);
    static QCoro::Task<QJsonObject> me();
    static QCoro::Task<QJsonObject> logoutWithToken(QString token);
    static QCoro::Task<QJsonObject> deleteAccount(QString password);
    static QCoro::Task<QJsonObject> saveProfile(std::optional<int> day, std::optional<int> month, QString name);
    static QCoro::Task<QJsonObject> uploadAvatar(QString img);
    static QCoro::Task<QJsonObject> qrCreate();
    static QCoro::Task<QJsonObject> qrPoll(QString id);

    // ---- Community
    using NewPost = ApiNewPost;
    using NewComment = ApiNewComment;
    using ReportArgs = ApiReportArgs;
    static QCoro::Task<QList<Post>> posts();
    static QCoro::Task<Post> createPost(QStringList imgs, QString text, NewPost extra = {});
    static QCoro::Task<QJsonObject> comment(QString postId, NewComment args);
    static QCoro::Task<QJsonObject> deleteComment(QString postId, QString commentId);
    static QCoro::Task<QJsonObject> deletePost(QString id);
    static QCoro::Task<QJsonObject> toggleLike(QString id);
    static QCoro::Task<QJsonObject> notifications();
    static QCoro::Task<QJsonObject> readNotifications();
    static QCoro::Task<QJsonObject> report(ReportArgs args);

    // ---- Daily check-in, cards and daily draw
    using CheckinTakeArgs = ApiCheckinTakeArgs;
    using CheckinActionArgs = ApiCheckinActionArgs;
    static QCoro::Task<QJsonObject> checkinTake(CheckinTakeArgs args = {});
    static QCoro::Task<QJsonObject> checkinAction(CheckinActionArgs args);
    static QCoro::Task<QJsonObject> checkinReflection(QString date, QString mood, QString text, int rev);
    static QCoro::Task<QJsonObject> checkinBootstrap();
    static QCoro::Task<QJsonObject> checkinStats(std::optional<QString> deviceId = std::nullopt);
    static QCoro::Task<QJsonObject> cardsSync(OrderedJson payload);
    static QCoro::Task<QJsonObject> cardsDraw(QStringList candidates);
    static QCoro::Task<QJsonObject> cardsGrant(QString source);
    static QCoro::Task<QJsonObject> cardsToday(QStringList candidates, bool reroll);
    static QCoro::Task<QJsonObject> draw(QString deviceId);
    static QCoro::Task<QJsonObject> drawTake(QString deviceId);
    static QCoro::Task<QJsonObject> drawReroll(QString deviceId);
    static QCoro::Task<QJsonObject> playRecords(QString deviceId);
    static QCoro::Task<QJsonObject> playDraw(QString deviceId, std::optional<QString> name = std::nullopt);

    // ---- Games (signed-out players pass their guest id and name)
    using LiveArgs = ApiLiveArgs;
    static QCoro::Task<QJsonObject> gameBoard(QString game, std::optional<QString> gid = std::nullopt,
                                              std::optional<QString> name = std::nullopt);
    static QCoro::Task<QJsonObject> gameScore(QString game, int score, std::optional<QString> gid = std::nullopt,
                                              std::optional<QString> name = std::nullopt);
    static QCoro::Task<QJsonObject> gameLive(QString game, std::optional<QString> gid = std::nullopt,
                                             std::optional<QString> name = std::nullopt, LiveArgs extra = {});

    // ---- Whole-document stores
    // The document gets answer the raw reply, so the synced document can
    // tell a reply that is no object from one without a document.
    static QCoro::Task<QJsonValue> todoGet();
    // The GET of a whole document as its text, kept as it came and never
    // decoded here, for a reading without Qt's tree of it (a failed or
    // oversized request throws as any other).
    static QCoro::Task<QByteArray> documentText(QString path);
    static QCoro::Task<QByteArray> todoGetText();
    static QCoro::Task<QJsonObject> todoSave(OrderedJson document);
    static QCoro::Task<QJsonValue> ledgerGet();
    static QCoro::Task<QByteArray> ledgerGetText();
    static QCoro::Task<QJsonObject> ledgerSave(OrderedJson document);
    static QCoro::Task<QJsonValue> calendarGet();
    static QCoro::Task<QJsonObject> calendarSave(OrderedJson document);
    static QCoro::Task<QJsonObject> mbtiGet();
    static QCoro::Task<QJsonObject> mbtiSave(OrderedJson::Array history);
    static QCoro::Task<QJsonObject> keiGet();
    static QCoro::Task<QJsonObject> keiSave(OrderedJson::Array history);

    // ---- Recipe diary
    static QCoro::Task<QJsonObject> cookData();
    static QCoro::Task<QList<Recipe>> cookSquare();
    static QCoro::Task<Recipe> saveRecipe(Recipe recipe);
    static QCoro::Task<QJsonObject> deleteRecipe(QString id);
    static QCoro::Task<QString> uploadCookImage(QString img);
    static QCoro::Task<QList<ShoppingItem>> saveShopping(QList<ShoppingItem> items);
    static QCoro::Task<QList<FridgeItem>> saveFridge(QList<FridgeItem> items);
};
