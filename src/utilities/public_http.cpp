/*
 * Sends one GET through the network manager shared with the API code and sorts the result into
 * reply, time-out or network error. A timer owned by the reply aborts it at the limit, which also
 * wakes the waiting coroutine.
 */
#include "utilities/public_http.h"

#include <QCoro/QCoroNetworkReply>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <cmath>
#include <memory>

#include "services/api.h"

namespace {
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};
}  // namespace

QCoro::Task<PublicReply> PublicHttp::get(QUrl url, std::chrono::milliseconds limit) {
    PublicReply result;
    // An unusable URL returns the default result, a network error with status 0, and nothing is
    // sent.
    if (!url.isValid() || url.host().isEmpty()) co_return result;

    QNetworkRequest req(url);
    req.setRawHeader("Accept", "application/json");
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Tovra/" TOVRA_VERSION));
    std::unique_ptr<QNetworkReply, DeleteLater> reply(Api::network()->get(req));
    QNetworkReply* raw = reply.get();

    // A total limit: the transfer timeout of Qt only limits idle time.
    auto timedOut = std::make_shared<bool>(false);
    auto* timer = new QTimer(raw);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    timer->start(limit);

    co_await raw;
    timer->stop();

    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    // Checked first, because an aborted reply also carries an error and may already have a status
    // of 200.
    if (*timedOut) {
        result.outcome = PublicReply::Outcome::TimedOut;
    } else if (result.status <= 0) {
        result.outcome = PublicReply::Outcome::NetworkError;
    } else if (result.status == 200 && raw->error() != QNetworkReply::NoError) {
        // A 200 that broke off part-way is no reply.
        result.outcome = PublicReply::Outcome::NetworkError;
    } else {
        // Other statuses land here even though Qt flags them as errors: a 404 is a reply with its
        // body, though ok() is false.
        result.outcome = PublicReply::Outcome::Reply;
        result.body = raw->readAll();
    }
    co_return result;
}

QString PublicHttp::decimal(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // "inf" and "nan" get no suffix.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}
