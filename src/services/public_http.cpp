/*
 * Fetches http and https addresses through the app's network manager, either as a whole body or
 * chunk by chunk, and reports how each transfer ended as a value. Both ways start a request, hang
 * timers and handlers on the reply, wait for it to finish, and then work out the outcome. A
 * handler that breaks off a transfer first sets a flag in state it shares with the waiting
 * coroutine, because after an abort the reply itself shows only an error. The flags are therefore
 * read before the reply's own error.
 */
#include "services/public_http.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

#include "services/api.h"
#include "services/reply_finished.h"

namespace {
// Qt does not allow a reply to be deleted directly inside a slot of its finished signal, and the
// coroutine may resume from there, so deletion is left to the event loop.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};
}  // namespace

QCoro::Task<PublicReply> PublicHttp::get(QUrl url, std::chrono::milliseconds limit, PublicGetOptions options) {
    PublicReply result;
    const QString scheme = url.scheme().toLower();
    // A refused address returns the default result, NetworkError with status 0, before any request
    // is made.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return result;

    QNetworkRequest req(url);
    // Nothing the shared manager has seen before goes along.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (options.json) {
        req.setRawHeader("Accept", "application/json");
        req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Tovra/" TOVRA_VERSION));
    }
    // Runs after the JSON block because setRawHeader replaces an earlier value: with json on and
    // accept "application/xml", only the XML type is sent. A null or empty accept leaves the
    // header as it was.
    if (options.accept && *options.accept) req.setRawHeader("Accept", QByteArray(options.accept));
    std::unique_ptr<QNetworkReply, DeleteLater> reply(Api::network()->get(req));
    QNetworkReply* raw = reply.get();

    // A total limit: the transfer timeout of Qt only limits idle time.
    auto timedOut = std::make_shared<bool>(false);
    auto tooBig = std::make_shared<bool>(false);
    auto* timer = new QTimer(raw);
    timer->setSingleShot(true);
    // The timer is a child of the reply and the reply is the connection's context, so neither
    // outlives it. The flag is set before abort() because aborting emits finished.
    QObject::connect(timer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    timer->start(limit);
    if (options.maxBytes > 0) {
        const qint64 cap = options.maxBytes;
        // Qt gives total as -1 while the length is unknown, so then only the received count
        // decides. With a cap of 100, a body of exactly 100 bytes passes, while an announced
        // length of 101 is aborted at the first progress signal.
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, tooBig, cap](qint64 received, qint64 total) {
            if (received > cap || total > cap) {
                *tooBig = true;
                raw->abort();
            }
        });
    }

    co_await ReplyFinished(raw);
    timer->stop();

    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    // The timeout is tested first since a status may already be known: a 200 whose body is still
    // arriving at the limit ends as TimedOut with status 200 and an empty body.
    if (*timedOut) {
        result.outcome = PublicReply::Outcome::TimedOut;
    } else if (*tooBig || result.status <= 0) {
        result.outcome = PublicReply::Outcome::NetworkError;
        result.tooLarge = *tooBig;
    } else if (result.status == 200 && raw->error() != QNetworkReply::NoError) {
        // A 200 that broke off part-way is no reply.
        result.outcome = PublicReply::Outcome::NetworkError;
    } else {
        // Other statuses land here even though Qt also sets an error for them, so a 404 comes back
        // as Reply with its body.
        result.outcome = PublicReply::Outcome::Reply;
        result.body = raw->readAll();
        // Measures the bytes actually read as well, so the cap does not rest on the progress
        // signals alone.
        if (options.maxBytes > 0 && result.body.size() > options.maxBytes) {
            result.outcome = PublicReply::Outcome::NetworkError;
            result.tooLarge = true;
            result.body.clear();
        }
    }
    co_return result;
}

// Closing is final. The flag is set before the signal so that handlers already see isClosed(), and
// a second call emits nothing.
void PublicHttpClient::close() {
    if (m_closed) return;
    m_closed = true;
    emit closed();
}

// Two timers take turns: the head timer runs until a final status is known, then the idle timer
// takes over and starts anew with every chunk. A long download is thus limited only by its pauses,
// not by its total time.
QCoro::Task<PublicStreamReply> PublicHttp::stream(QUrl url, PublicStreamOptions options) {
    PublicStreamReply result;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return result;
    // A closed client never emits closed() again, so a transfer started afterwards has to be
    // turned away here.
    if (options.client && options.client->isClosed()) {
        result.outcome = PublicStreamReply::Outcome::Closed;
        co_return result;
    }

    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(Api::network()->get(req));
    QNetworkReply* raw = reply.get();

    // Held by shared pointer because the handlers and the coroutine both use it. Each reason for
    // an abort has its own flag.
    struct State {
        bool headSeen = false;
        bool headTimedOut = false;
        bool idleTimedOut = false;
        bool stopped = false;
        bool closed = false;
        int status = 0;
        qint64 received = 0;
    };
    auto st = std::make_shared<State>();
    auto* headTimer = new QTimer(raw);
    headTimer->setSingleShot(true);
    auto* idleTimer = new QTimer(raw);
    idleTimer->setSingleShot(true);
    QObject::connect(headTimer, &QTimer::timeout, raw, [raw, st] {
        st->headTimedOut = true;
        raw->abort();
    });
    QObject::connect(idleTimer, &QTimer::timeout, raw, [raw, st] {
        st->idleTimedOut = true;
        raw->abort();
    });
    if (options.client) {
        QObject::connect(options.client.data(), &PublicHttpClient::closed, raw, [raw, st] {
            st->closed = true;
            raw->abort();
        });
    }

    // The head counts once a final (not redirecting) status is known.
    auto takeHead = [raw, st, headTimer, idleTimer, limit = options.idleLimit, onHead = options.onHead] {
        if (st->headSeen) return;
        const QVariant attr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!attr.isValid()) return;
        const int status = attr.toInt();
        // A 302 with a Location leaves the head timer running, so headLimit covers the whole chain
        // of redirects. A 304 without one counts as the final head.
        if (status >= 300 && status < 400 && raw->header(QNetworkRequest::LocationHeader).isValid()) return;
        st->headSeen = true;
        st->status = status;
        headTimer->stop();
        idleTimer->start(limit);
        if (status == 200 && onHead) {
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            onHead(length.isValid() ? length.toLongLong() : -1);
        }
    };
    // Takes the head itself first, so a chunk is handled rightly even if readyRead comes before
    // metaDataChanged.
    auto drain = [raw, st, takeHead, idleTimer, limit = options.idleLimit, onChunk = options.onChunk] {
        takeHead();
        if (!st->headSeen || st->stopped) return;
        const QByteArray chunk = raw->readAll();
        if (chunk.isEmpty()) return;
        idleTimer->start(limit);
        // The body of another status is read and dropped: it keeps the idle timer going but
        // reaches neither the sink nor the received count.
        if (st->status != 200) return;
        st->received += chunk.size();
        if (onChunk && !onChunk(chunk)) {
            st->stopped = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, takeHead);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
    headTimer->start(options.headLimit);

    co_await ReplyFinished(raw);
    // Picks up bytes still buffered at the end, unless the transfer was broken off here. This can
    // restart the idle timer, so the timers are stopped afterwards.
    if (!st->stopped && !st->closed && !st->headTimedOut && !st->idleTimedOut) drain();
    headTimer->stop();
    idleTimer->stop();

    result.status = st->status;
    result.received = st->received;
    if (st->headSeen) {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        result.contentLength = length.isValid() ? length.toLongLong() : -1;
    }
    using O = PublicStreamReply::Outcome;
    // Our own reasons come before the reply's error, which an abort sets too; otherwise a refused
    // chunk of a 200 would read as BrokenOff.
    if (st->closed) result.outcome = O::Closed;
    else if (st->stopped) result.outcome = O::Stopped;
    else if (st->headTimedOut) result.outcome = O::HeadTimedOut;
    else if (st->idleTimedOut) result.outcome = O::IdleTimedOut;
    else if (!st->headSeen || st->status <= 0) result.outcome = O::NetworkError;
    else if (st->status == 200 && raw->error() != QNetworkReply::NoError) result.outcome = O::BrokenOff;
    else result.outcome = O::Complete;
    co_return result;
}
