#include "services/public_http.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

#include "services/api.h"

namespace {
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};
}  // namespace

QCoro::Task<PublicReply> PublicHttp::get(QUrl url, std::chrono::milliseconds limit, PublicGetOptions options) {
    PublicReply result;
    const QString scheme = url.scheme().toLower();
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
    std::unique_ptr<QNetworkReply, DeleteLater> reply(Api::network()->get(req));
    QNetworkReply* raw = reply.get();

    // A total limit: the transfer timeout of Qt only limits idle time.
    auto timedOut = std::make_shared<bool>(false);
    auto tooBig = std::make_shared<bool>(false);
    auto* timer = new QTimer(raw);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    timer->start(limit);
    if (options.maxBytes > 0) {
        const qint64 cap = options.maxBytes;
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, tooBig, cap](qint64 received, qint64 total) {
            if (received > cap || total > cap) {
                *tooBig = true;
                raw->abort();
            }
        });
    }

    if (!raw->isFinished()) co_await raw;
    timer->stop();

    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (*timedOut) {
        result.outcome = PublicReply::Outcome::TimedOut;
    } else if (*tooBig || result.status <= 0) {
        result.outcome = PublicReply::Outcome::NetworkError;
    } else if (result.status == 200 && raw->error() != QNetworkReply::NoError) {
        // A 200 that broke off part-way is no reply.
        result.outcome = PublicReply::Outcome::NetworkError;
    } else {
        result.outcome = PublicReply::Outcome::Reply;
        result.body = raw->readAll();
        if (options.maxBytes > 0 && result.body.size() > options.maxBytes) {
            result.outcome = PublicReply::Outcome::NetworkError;
            result.body.clear();
        }
    }
    co_return result;
}
