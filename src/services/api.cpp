#include "services/api.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include "services/api_detail.h"
#include "services/reply_finished.h"
#include "utils/links.h"

using namespace Qt::StringLiterals;

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QElapsedTimer>
#include <QThread>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <memory>

namespace {

QString& _token() {
    static QString t;
    return t;
}

QString& _baseOverride() {
    static QString b;
    return b;
}


struct _DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// Qt turns an HTTP status of 400 or more into an error code too; those
// replies are complete and carry their body. Anything else (and any error on
// a reply below 400) means the exchange itself failed.
bool _isTransportError(QNetworkReply::NetworkError e, int status) {
    using R = QNetworkReply;
    if (e == R::NoError) return false;
    if (status < 400) return true;
    const int code = int(e);
    if (code < 100) return true;  // connection, TLS, time-out, cancel
    if (e == R::ProxyAuthenticationRequiredError) return status != 407;
    if (code < 200) return true;  // proxy
    if (e == R::ContentReSendError) return true;
    if (code < 300) return false;  // content errors: 403, 404, 409 ...
    if (e == R::ProtocolInvalidOperationError) return false;  // 400
    if (code < 400) return true;  // unknown protocol, protocol failure
    return false;  // server errors: 500, 503 ...
}

// Strict UTF-8, then JSON of any type (Qt only parses lists and objects at
// the top, so the text is wrapped in one).
std::optional<QJsonValue> _decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + bytes + "]", &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
    return doc.array().at(0);
}

QString _bracketed(const char* prefix, int status) {
    return QString::fromUtf8(prefix) + u"（%1）"_s.arg(status);
}

}  // namespace

const char* ApiException::what() const noexcept {
    m_what = message.toUtf8();
    return m_what.constData();
}

QString Api::token() { return _token(); }

void Api::setToken(const QString& token) { _token() = token; }

QString Api::baseUrl() {
    if (!_baseOverride().isEmpty()) return _baseOverride();
    const QString env = qEnvironmentVariable("TOVRA_API_BASE");
    if (!env.isEmpty()) return withoutTrailingSlashes(env);
    return withoutTrailingSlashes(QStringLiteral(TOVRA_API_HOST)) + u"/plenkapi"_s;
}

void Api::setBaseUrl(const QString& base) { _baseOverride() = withoutTrailingSlashes(base); }

namespace {
// A reply that has already failed finishes on its own a moment later; an
// abort in between makes Qt report a second error and finish it out of turn.
void abortUnlessFailed(QNetworkReply* reply) {
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError) reply->abort();
}

QPointer<QNetworkAccessManager>& apiNetworkManager() {
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

bool g_networkEnded = false;

// What a request gets once the network has ended: a reply that has already
// failed, so whoever awaits it goes on in the same turn.
class EndedReply : public QNetworkReply {
public:
    EndedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly);
        setError(QNetworkReply::OperationCanceledError, QStringLiteral("程序正在退出，网络已关闭"));
        setFinished(true);
    }
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class EndedNetwork : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice*) override {
        return new EndedReply(op, request, this);
    }
};
}  // namespace

QNetworkAccessManager* Api::network() {
    // Parented to the application so it goes away with it; made again if a
    // later application needs one.
    QPointer<QNetworkAccessManager>& manager = apiNetworkManager();
    if (!manager) {
        QObject* app = QCoreApplication::instance();
        manager = g_networkEnded ? new EndedNetwork(app) : new QNetworkAccessManager(app);
    }
    return manager;
}

void Api::endNetwork() {
    closeNetwork();
    g_networkEnded = true;
    closeNetwork();  // a network made while the first close waited
}

void Api::reopenNetworkForTests() {
    closeNetwork();
    g_networkEnded = false;
}

void Api::closeNetwork() {
    QPointer<QNetworkAccessManager>& manager = apiNetworkManager();
    if (!manager) return;
    // Deleting a reply never says it finished, so what awaits it would stay
    // suspended for good: abort each open one first, so it finishes with an
    // error. What those handlers ask for next is aborted too.
    const auto abortOpen = [&manager] {
        QList<QPointer<QNetworkReply>> open;
        for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>())
            if (!reply->isFinished()) open.append(reply);
        for (const QPointer<QNetworkReply>& reply : open)
            if (reply) abortUnlessFailed(reply);
    };
    // Each reply is let go by the request that made it once its handler has
    // run to its end, which may still be decoding the answer on a worker.
    // The manager deletes its replies, so it waits for them, a while.
    QElapsedTimer waited;
    waited.start();
    while (manager && !manager->findChildren<QNetworkReply*>().isEmpty() && waited.elapsed() < 2000) {
        abortOpen();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    if (!manager) return;
    // A handler that has not ended keeps its reply rather than have it freed
    // beneath it.
    for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) reply->setParent(nullptr);
    delete manager.data();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Api::Headers Api::headers(bool auth, bool hasBody, const std::optional<QString>& tokenOverride) {
    Headers h;
    h.emplaceBack("Accept", "application/json");
    if (hasBody) h.emplaceBack("Content-Type", "application/json");
    if (auth) {
        const QString t = tokenOverride ? *tokenOverride : _token();
        if (!t.isEmpty()) h.emplaceBack("X-Plenk-Token", t.toUtf8());
    }
    return h;
}

QCoro::Task<QJsonValue> Api::request(QString verb, QString path, RequestOptions options) {
    // Everything up to the send runs at once, so the call keeps the token it
    // started with.
    const bool hasBody = options.body && !options.body->isNull();
    const Headers hdrs = headers(options.auth, hasBody, options.tokenOverride);
    std::optional<QByteArray> payload;
    if (hasBody && options.offThread) {
        // Named first: GCC 12 destroys temporaries of a co_await expression twice.
        QFuture<QByteArray> encoding = QtConcurrent::run([body = std::move(*options.body)] { return body.toJson(); });
        payload = co_await encoding;
    } else if (hasBody) {
        payload = options.body->toJson();
    }

    const bool knownVerb = verb == u"GET" || verb == u"POST" || verb == u"PUT" || verb == u"DELETE";
    if (!knownVerb) throw ApiException(u"不支持的请求方法"_s, 0);

    QNetworkRequest req(QUrl(baseUrl() + path));
    for (const auto& [name, value] : hdrs) req.setRawHeader(name, value);
    // A redirect may never carry the token to another origin.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkAccessManager* nam = network();
    QNetworkReply* raw = nullptr;
    if (verb == u"GET") raw = nam->get(req);
    else if (payload) raw = nam->sendCustomRequest(req, verb.toLatin1(), *payload);
    else raw = nam->sendCustomRequest(req, verb.toLatin1());
    std::unique_ptr<QNetworkReply, _DeleteLater> reply(raw);

    // A total limit: setTransferTimeout would only limit idle time.
    auto timedOut = std::make_shared<bool>(false);
    auto* timer = new QTimer(raw);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        abortUnlessFailed(raw);
    });
    timer->start(options.timeout);

    // An oversized reply is cut off as soon as its size is known.
    auto tooBig = std::make_shared<bool>(false);
    if (const qint64 cap = options.maxReplyBytes; cap > 0) {
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, tooBig, cap](qint64 got, qint64 total) {
            if (*tooBig || (got <= cap && total <= cap)) return;
            *tooBig = true;
            abortUnlessFailed(raw);
        });
    }

    co_await ReplyFinished(raw);
    timer->stop();

    if (*timedOut) throw ApiException(u"网络超时，请稍后再试"_s, 0);
    if (*tooBig) {
        qWarning("api: the reply of %s %s is larger than %lld bytes; refused", qPrintable(verb), qPrintable(path),
                 static_cast<long long>(options.maxReplyBytes));
        throw ApiException(u"服务返回的数据过大"_s, 0);
    }
    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (status <= 0 || _isTransportError(raw->error(), status)) throw ApiException(u"网络连接失败，请检查网络"_s, 0);

    if (options.replyText && status < 400) {
        *options.replyText = raw->readAll();
        co_return QJsonValue();
    }
    std::optional<QJsonValue> value;
    if (options.offThread) {
        auto decoding = QtConcurrent::run([bytes = raw->readAll()] { return _decode(bytes); });
        value = co_await decoding;
    } else {
        value = _decode(raw->readAll());
    }
    if (!value) throw ApiException(_bracketed("服务未响应", status), status);
    if (status < 400) co_return *value;

    if (value->isObject()) {
        const QJsonObject obj = value->toObject();
        const QJsonValue err = obj.value(u"err");
        const QString message =
            (err.isUndefined() || err.isNull()) ? u"请求失败"_s : jsonTextForm(err);
        throw ApiException(message, status, obj);
    }
    throw ApiException(_bracketed("请求失败", status), status);
}

QCoro::Task<QJsonObject> apiObjectOf(QCoro::Task<QJsonValue> pending) {
    const QJsonValue reply = co_await std::move(pending);
    co_return reply.isObject() ? reply.toObject() : QJsonObject();
}

// The verbs build their options outside any coroutine frame and hand the
// pending request on: no temporaries live across a suspension.
QCoro::Task<QJsonObject> Api::get(QString path, Query query) {
    return apiObjectOf(request(u"GET"_s, withQuery(path, query)));
}

QCoro::Task<QJsonObject> Api::post(QString path, std::optional<OrderedJson> body, bool auth) {
    ApiRequestOptions options;
    options.auth = auth;
    options.body = std::move(body);
    return apiObjectOf(request(u"POST"_s, std::move(path), std::move(options)));
}

QCoro::Task<QJsonObject> Api::put(QString path, OrderedJson body) {
    ApiRequestOptions options;
    options.body = std::move(body);
    return apiObjectOf(request(u"PUT"_s, std::move(path), std::move(options)));
}

QCoro::Task<QJsonObject> Api::del(QString path, std::optional<OrderedJson> body) {
    ApiRequestOptions options;
    options.body = std::move(body);
    return apiObjectOf(request(u"DELETE"_s, std::move(path), std::move(options)));
}

QString Api::imageUrl(const std::optional<QString>& ref) {
    if (!ref || ref->isEmpty()) return {};
    if (ref->startsWith(u"http")) return *ref;
    if (ref->startsWith(u'/')) return baseUrl() + *ref;
    return *ref;
}

QString Api::withQuery(const QString& path, const Query& query) {
    if (query.isEmpty()) return path;
    QStringList parts;
    for (const auto& [key, value] : query) {
        auto encode = [](const QString& s) {
            // Query-component form: unreserved characters stay, spaces become "+".
            return QString::fromLatin1(QUrl::toPercentEncoding(s).replace("%20", "+"));
        };
        parts.append(encode(key) + QLatin1Char('=') + encode(value));
    }
    return path + (path.contains(u'?') ? QLatin1Char('&') : QLatin1Char('?')) + parts.join(QLatin1Char('&'));
}

bool apiIsPathId(const QString& id) { return !id.isEmpty() && id != u"." && id != u".."; }

QString Api::pathSegment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }
