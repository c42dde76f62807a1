/*
 * Sends chat requests to the gateway and turns replies into text or an AiException. Both calls
 * build the same JSON payload, post it, and suspend until the reply finishes; meanwhile timers and
 * reply signals record what happened in a shared state and abort the transfer when a limit is
 * passed. After resuming, the coroutine reads that state in a fixed order to choose between
 * returning and throwing. The streamed call also cuts the body into lines as bytes arrive and
 * hands each text delta to the sink, while the one-shot call leaves the body in the reply and
 * parses it once at the end.
 */
#include "assistant/ai_service.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "assistant/zuzu_persona.h"
#include "services/api.h"
#include "services/reply_finished.h"

#ifndef TOVRA_AI_GATEWAY
#define TOVRA_AI_GATEWAY ""
#endif

using namespace Qt::StringLiterals;

namespace {

// The coroutine may resume from inside one of the reply's own signals, where deleting the reply
// directly would pull it out from under the code still emitting. deleteLater waits for the event
// loop.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};

QString& gatewayOverride() {
    static QString url;
    return url;
}

AiLimits& currentLimits() {
    static AiLimits limits;
    return limits;
}

// A line longer than this is no event stream of ours.
constexpr qsizetype kMaxLine = 4 * 1024 * 1024;
// Error bodies and one-shot replies are small; anything past this is broken.
constexpr qint64 kMaxBody = 8 * 1024 * 1024;

QNetworkRequest gatewayRequest(const QString& url) {
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Content-Type", "application/json; charset=utf-8");
    // Nothing of the account travels with the request: no token, no cookies.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // A redirect is followed only within the same scheme, host and port, so the conversation is
    // not forwarded to another server.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return req;
}

// Whether the transfer itself broke (as opposed to Qt flagging an HTTP error
// status, whose body is still the server's answer).
bool brokenTransfer(QNetworkReply* raw, int status) {
    using R = QNetworkReply;
    // Qt groups its error codes by hundreds: below 200 are network and proxy failures, the 200s
    // content errors, the 300s protocol errors and from 401 server errors. A 404 reply gives code
    // 203 and a 500 reply gives 401, both real answers, so the result is false. A connection
    // dropped mid-body gives a code below 100, so the result is true. With status 200 or no status
    // at all, an error can only mean the transfer broke.
    const R::NetworkError e = raw->error();
    if (e == R::NoError) return false;
    if (status == 200 || status <= 0) return true;
    const int code = int(e);
    if (code < 200 || e == R::ContentReSendError) return true;
    if (code < 300 || e == R::ProtocolInvalidOperationError) return false;
    return code < 400;
}

// Returns 0 until the response head has arrived; the takeHead lambdas treat that as "no head yet".
int statusOf(QNetworkReply* raw) {
    const QVariant attr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return attr.isValid() ? attr.toInt() : 0;
}

// The text delta of one "data:" payload, or nothing.
QString deltaOf(const QString& data) {
    // Each level is checked before it is opened, since first() on an empty array is not allowed.
    // Only the content key is read, so an event carrying other delta keys, or none, yields an
    // empty string that the caller skips.
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8());
    if (!doc.isObject()) return {};
    const QJsonValue choices = doc.object().value(u"choices");
    if (!choices.isArray() || choices.toArray().isEmpty()) return {};
    const QJsonValue first = choices.toArray().first();
    if (!first.isObject()) return {};
    const QJsonValue delta = first.toObject().value(u"delta");
    if (!delta.isObject()) return {};
    const QJsonValue content = delta.toObject().value(u"content");
    return content.isString() ? content.toString() : QString();
}

}  // namespace

const char* AiException::what() const noexcept {
    // The bytes are kept in the exception because the caller receives a bare pointer. It stays
    // valid until the next call to what() or the end of the exception.
    m_what = toString().toUtf8();
    return m_what.constData();
}

QString AiService::gatewayUrl() {
    // The override was trimmed when it was set, so one made of spaces is empty and falls through
    // to the environment, then to the build setting.
    if (!gatewayOverride().isEmpty()) return gatewayOverride();
    const QString env = qEnvironmentVariable("TOVRA_AI_GATEWAY").trimmed();
    if (!env.isEmpty()) return env;
    return QStringLiteral(TOVRA_AI_GATEWAY).trimmed();
}

void AiService::setGatewayUrl(const QString& url) { gatewayOverride() = url.trimmed(); }

AiLimits AiService::limits() { return currentLimits(); }
void AiService::setLimits(const AiLimits& limits) { currentLimits() = limits; }

OrderedJson AiService::message(const QString& role, OrderedJson content) {
    return OrderedJson::object({{u"role"_s, role}, {u"content"_s, std::move(content)}});
}

OrderedJson AiService::textPart(const QString& text) {
    return OrderedJson::object({{u"type"_s, u"text"_s}, {u"text"_s, text}});
}

OrderedJson AiService::imagePart(const QString& dataUrl) {
    return OrderedJson::object(
        {{u"type"_s, u"image_url"_s}, {u"image_url"_s, OrderedJson::object({{u"url"_s, dataUrl}})}});
}

OrderedJson AiService::payload(const OrderedJson::Array& messages, int maxTokens, bool stream,
                               const std::optional<QString>& system, double temperature) {
    OrderedJson list = OrderedJson::array();
    // The system message goes first, ahead of the caller's messages, so the list is one entry
    // longer than the input.
    list.append(message(u"system"_s, system ? *system : ZuzuPersona::defaultSystemPrompt()));
    for (const auto& m : messages) list.append(m);
    return OrderedJson::object({
        {u"model"_s, kModel},
        {u"messages"_s, std::move(list)},
        {u"thinking"_s, OrderedJson::object({{u"type"_s, u"enabled"_s}})},
        {u"reasoning_effort"_s, u"low"_s},
        {u"temperature"_s, temperature},
        {u"max_tokens"_s, maxTokens},
        {u"stream"_s, stream},
    });
}

// Picks the most specific text available: a non-empty "err" string, then "error.message", then a
// fixed text for 401 or 429, then the raw body. An empty body, which callers also pass when the
// real one was not fully read, ends in the text that carries the status number.
QString AiService::errorMessage(int status, const QByteArray& body) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(body);
    // A body that is not valid UTF-8 is treated as empty, so broken characters never reach the
    // user.
    if (decode.hasError()) text.clear();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        const QJsonValue err = o.value(u"err");
        if (err.isString() && !err.toString().isEmpty()) return err.toString();
        const QJsonValue error = o.value(u"error");
        if (error.isObject() && error.toObject().value(u"message").isString())
            return error.toObject().value(u"message").toString();
    }
    if (status == 401) return u"AI 服务鉴权失败，请稍后重试"_s;
    if (status == 429) return u"AI 请求太频繁，请稍后再试"_s;
    if (text.isEmpty()) return u"AI 服务暂不可用（%1）"_s.arg(status);
    // A 300-character plain-text body is cut to its first 120 UTF-16 units plus an ellipsis.
    if (text.size() > 120) return text.left(120) + u"…"_s;
    return text;
}

QCoro::Task<> AiService::streamChat(OrderedJson::Array messages, std::optional<QString> extra, QString persona,
                                    AiChunkSink onChunk) {
    const std::optional<QString> system = systemFor(extra, persona);
    // Started outside the co_await: GCC 12 destroys argument temporaries of
    // an awaited call twice.
    QCoro::Task<> pending = stream(std::move(messages), system, std::move(onChunk));
    co_await std::move(pending);
}

// The parameters are taken by value because the coroutine outlives the caller's statement:
// references could dangle once it suspends.
QCoro::Task<> AiService::stream(OrderedJson::Array messages, std::optional<QString> system, AiChunkSink onChunk,
                                int maxTokens, double temperature) {
    const QString url = gatewayUrl();
    if (url.isEmpty()) throw AiException(QString::fromUtf16(AiTexts::unavailable));
    // A copy is taken here, so changing the limits during a call affects only later calls.
    const AiLimits lim = limits();
    const QByteArray body = payload(messages, maxTokens, true, system, temperature).toJson();

    QNetworkRequest req = gatewayRequest(url);
    req.setRawHeader("Accept", "text/event-stream");
    std::unique_ptr<QNetworkReply, DeleteLater> reply(Api::network()->post(req, body));
    QNetworkReply* raw = reply.get();

    struct State {
        bool headSeen = false;
        bool headTimedOut = false;
        bool lineTimedOut = false;
        bool bodyTimedOut = false;
        bool stopped = false;
        bool malformed = false;
        bool skipLf = false;  // the last line ended at a CR; a LF may follow
        int status = 0;
        QByteArray buffer;
        QByteArray errorBody;
        std::exception_ptr sinkError;
    };
    // The signal handlers and this coroutine share ownership of the state, so it lives as long as
    // the last of them. The timers are children of the reply and go away with it.
    auto st = std::make_shared<State>();
    auto* headTimer = new QTimer(raw);
    auto* lineTimer = new QTimer(raw);
    for (QTimer* t : {headTimer, lineTimer}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(headTimer, &QTimer::timeout, raw, [raw, st] {
        st->headTimedOut = true;
        raw->abort();
    });
    QObject::connect(lineTimer, &QTimer::timeout, raw, [raw, st] {
        // One timer serves both cases: with status 200 it guards the gap between lines, otherwise
        // the reading of an error body. The flag keeps them apart, because a slow error body still
        // reports its status rather than a timeout.
        if (st->status == 200) st->lineTimedOut = true;
        else st->bodyTimedOut = true;
        raw->abort();
    });

    // Runs from several places, but acts only the first time a status is known. It ends the wait
    // for the head and starts the wait for the body.
    auto takeHead = [raw, st, headTimer, lineTimer, lim] {
        if (st->headSeen) return;
        const int status = statusOf(raw);
        if (status <= 0) return;
        st->headSeen = true;
        st->status = status;
        headTimer->stop();
        // For an error status this is a single limit on the whole body, since drain restarts the
        // timer only for lines of a 200 reply.
        lineTimer->start(status == 200 ? lim.streamLine : lim.completeBody);
    };
    auto handleLine = [st, raw, onChunk](const QByteArray& bytes) {
        // Decoding waits for a complete line, so a character split across two network reads is
        // whole again here. Cutting at LF or CR is possible on raw bytes because neither occurs
        // inside a multi-byte UTF-8 sequence.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decode(bytes);
        if (decode.hasError()) {
            st->malformed = true;
            raw->abort();
            return;
        }
        // Other event-stream fields, comments and the blank lines between events carry no text and
        // are skipped.
        if (!line.startsWith(u"data:")) return;
        const QString data = line.mid(5).trimmed();
        if (data.isEmpty() || data == u"[DONE]") return;
        const QString delta = deltaOf(data);
        if (delta.isEmpty()) return;
        // Stays false when the sink throws, so an exception stops the transfer just like a
        // refusal. It is stored rather than let through, since it must not unwind through Qt's
        // signal delivery; the coroutine rethrows it later.
        bool more = false;
        try {
            more = onChunk ? onChunk(delta) : true;
        } catch (...) {
            st->sinkError = std::current_exception();
        }
        if (!more) {
            st->stopped = true;
            raw->abort();
        }
    };
    // Lines end at LF, CR LF or CR; each is handled the moment it is complete.
    auto drain = [raw, st, takeHead, handleLine, lineTimer, lim](bool atEnd) {
        // The status decides whether the bytes are stream lines or an error body, so it has to be
        // known before anything is read. Until then the bytes stay in the reply.
        takeHead();
        if (!st->headSeen || st->stopped || st->malformed) return;
        const QByteArray bytes = raw->readAll();
        if (st->status != 200) {
            st->errorBody += bytes;
            // Aborting makes the transfer count as broken, so the oversized body is dropped and
            // the user text comes from the status alone.
            if (st->errorBody.size() > kMaxBody) raw->abort();
            return;
        }
        st->buffer += bytes;
        qsizetype start = 0;
        while (!st->stopped && !st->malformed) {
            // Handles a CR LF pair split between two reads. If one read ends with "data: x" and a
            // CR, that line is handled at once and skipLf is set; when the next read begins with
            // LF, it is skipped instead of being taken for an empty line.
            if (st->skipLf && start < st->buffer.size()) {
                if (st->buffer.at(start) == '\n') ++start;
                st->skipLf = false;
            }
            qsizetype end = -1;
            for (qsizetype i = start; i < st->buffer.size(); ++i) {
                const char c = st->buffer.at(i);
                if (c == '\n' || c == '\r') {
                    end = i;
                    break;
                }
            }
            // No line end yet: the partial line stays in the buffer for the next read.
            if (end < 0) break;
            const bool cr = st->buffer.at(end) == '\r';
            const QByteArray line = st->buffer.mid(start, end - start);
            start = end + 1;
            if (cr) {
                if (start < st->buffer.size()) {
                    if (st->buffer.at(start) == '\n') ++start;
                } else {
                    st->skipLf = true;
                }
            }
            // Every complete line renews the limit, blank ones included, but bytes of an
            // unfinished line do not. It is renewed before the sink runs.
            lineTimer->start(lim.streamLine);
            handleLine(line);
        }
        // Consumed lines are removed in one go after the loop, which avoids shifting the buffer
        // once per line.
        st->buffer.remove(0, start);
        // A last line without a line end is still handled once the body is complete. It is moved
        // out of the buffer first, so the size check below does not count it.
        if (atEnd && !st->buffer.isEmpty() && !st->stopped && !st->malformed) {
            const QByteArray last = st->buffer;
            st->buffer.clear();
            handleLine(last);
        }
        // Only the unfinished remainder is measured here, so a long reply made of short lines
        // never reaches the limit.
        if (st->buffer.size() > kMaxLine) {
            st->malformed = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, takeHead);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [drain] { drain(false); });
    headTimer->start(lim.streamHead);

    co_await ReplyFinished(raw);
    // Picks up the status if the reply finished before any signal had delivered it.
    takeHead();
    const bool clean = !brokenTransfer(raw, st->status);
    // The final drain reads what readyRead has not delivered. It is skipped after a broken
    // transfer, whose last partial line may be cut in the middle of its JSON.
    if (clean && !st->stopped && !st->malformed && !st->headTimedOut && !st->lineTimedOut && !st->bodyTimedOut)
        drain(true);
    // Stopped only after the last drain, because takeHead and drain can both start lineTimer
    // again.
    headTimer->stop();
    lineTimer->stop();

    // The order of these checks matters. Every abort also leaves the reply with an error, so the
    // recorded reason has to be looked at before the transfer's own state. A throwing sink sets
    // stopped as well, so testing stopped first would end the call as a success and lose the
    // exception.
    if (st->sinkError) std::rethrow_exception(st->sinkError);
    if (st->stopped) co_return;
    if (st->headTimedOut || st->lineTimedOut) throw AiException(QString::fromUtf16(AiTexts::timeout));
    if (st->malformed || !st->headSeen) throw AiException(QString::fromUtf16(AiTexts::connection));
    // A body that was cut short is replaced by an empty one, so half of a JSON text is never shown
    // as the message.
    if (st->status != 200) throw AiException(errorMessage(st->status, st->bodyTimedOut || !clean ? QByteArray() : st->errorBody));
    if (!clean) throw AiException(QString::fromUtf16(AiTexts::connection));
    // The end of the body ends the reply, "[DONE]" or not.
}

QCoro::Task<QString> AiService::completeContent(OrderedJson content, int maxTokens, std::optional<QString> system,
                                                double temperature) {
    const QString url = gatewayUrl();
    if (url.isEmpty()) throw AiException(QString::fromUtf16(AiTexts::unavailable));
    const AiLimits lim = limits();
    OrderedJson::Array messages;
    messages.push_back(message(u"user"_s, std::move(content)));
    const QByteArray body = payload(messages, maxTokens, false, system, temperature).toJson();

    std::unique_ptr<QNetworkReply, DeleteLater> reply(Api::network()->post(gatewayRequest(url), body));
    QNetworkReply* raw = reply.get();

    struct State {
        bool headSeen = false;
        bool headTimedOut = false;
        bool bodyTimedOut = false;
        bool tooLarge = false;
        int status = 0;
    };
    auto st = std::make_shared<State>();
    auto* headTimer = new QTimer(raw);
    auto* bodyTimer = new QTimer(raw);
    for (QTimer* t : {headTimer, bodyTimer}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(headTimer, &QTimer::timeout, raw, [raw, st] {
        st->headTimedOut = true;
        raw->abort();
    });
    QObject::connect(bodyTimer, &QTimer::timeout, raw, [raw, st] {
        st->bodyTimedOut = true;
        raw->abort();
    });
    auto takeHead = [raw, st, headTimer, bodyTimer, lim] {
        if (st->headSeen) return;
        const int status = statusOf(raw);
        if (status <= 0) return;
        st->headSeen = true;
        st->status = status;
        headTimer->stop();
        bodyTimer->start(lim.completeBody);
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, takeHead);
    // The body is not read here, only measured; it stays in the reply until the end. The total is
    // -1 when the server announces no length, so the received count is checked too, while an
    // announced length past the limit aborts at once.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, st, takeHead](qint64 received, qint64 total) {
        takeHead();
        if (received > kMaxBody || total > kMaxBody) {
            st->tooLarge = true;
            raw->abort();
        }
    });
    headTimer->start(lim.completeHead);

    co_await ReplyFinished(raw);
    takeHead();
    headTimer->stop();
    bodyTimer->stop();

    const bool clean = !brokenTransfer(raw, st->status);
    if (st->headTimedOut) throw AiException(QString::fromUtf16(AiTexts::timeout));
    if (st->bodyTimedOut) {
        // A failed status keeps its own text; only its body counts as unread.
        if (st->status != 200) throw AiException(errorMessage(st->status, {}));
        throw AiException(QString::fromUtf16(AiTexts::timeout));
    }
    // An oversized reply gives the connection text whatever its status, unlike the streamed call,
    // where an oversized error body still reports its status.
    if (!st->headSeen || st->tooLarge) throw AiException(QString::fromUtf16(AiTexts::connection));
    if (st->status != 200) throw AiException(errorMessage(st->status, clean ? raw->readAll() : QByteArray()));
    if (!clean) throw AiException(QString::fromUtf16(AiTexts::connection));

    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The body can be read here because the read for error statuses above always ends in a throw.
    const QString text = decode(raw->readAll());
    if (decode.hasError()) throw AiException(QString::fromUtf16(AiTexts::connection));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // A reply that is not JSON counts as a connection failure, while valid JSON without usable
    // text falls through to the "empty" text at the end.
    if (parseError.error != QJsonParseError::NoError) throw AiException(QString::fromUtf16(AiTexts::connection));
    if (doc.isObject()) {
        const QJsonValue choices = doc.object().value(u"choices");
        if (choices.isArray() && !choices.toArray().isEmpty() && choices.toArray().first().isObject()) {
            const QJsonValue msg = choices.toArray().first().toObject().value(u"message");
            if (msg.isObject()) {
                const QJsonValue c = msg.toObject().value(u"content");
                // Content made only of whitespace counts as no answer, which keeps the returned
                // text non-empty.
                if (c.isString() && !c.toString().trimmed().isEmpty()) co_return c.toString().trimmed();
            }
        }
    }
    throw AiException(QString::fromUtf16(AiTexts::empty));
}
