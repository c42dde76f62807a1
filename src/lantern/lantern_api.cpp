/*
 * Decides by UTC+8 days whether the event is open, and carries its calls to the back end. The
 * window and the day key are worked out anew at each call, so nothing here has to be reset when a
 * window ends. The client methods go through request(), which rewords the ApiException of a failed
 * call and raises its own for a reply that is no object. Whether an answer was accepted is left
 * for the caller to read from the object.
 */
#include "lantern/lantern_api.h"

#include <QTimeZone>
#include <cstring>

#include "services/api.h"
#include "toolkit/clock.h"
#include "utils/lunar.h"

using namespace Qt::StringLiterals;

namespace {

const QTimeZone& _utc8() {
    static const QTimeZone tz(8 * 3600);
    return tz;
}

QString _bracketed(const QString& prefix, int status) { return prefix + u"（%1）"_s.arg(status); }

}  // namespace

QString LanternWindow::closedAfter() const { return LanternApi::dayKey(closesAt) + u" 03:00"_s; }

QString LanternWindow::welcomeDeadline() const {
    const QDate d = closesAt.toTimeZone(_utc8()).date();
    return u"%1月%2日 03:00"_s.arg(d.month()).arg(d.day());
}

// Converts before taking the date: 2025-10-06 17:00 UTC is already 2025-10-07 here.
QString LanternApi::dayKey(std::optional<QDateTime> at) {
    const QDateTime t = at ? *at : Clock::now();
    return Clock::dayKey(t.toTimeZone(_utc8()).date());
}

std::optional<LanternWindow> LanternApi::currentWindow() { return windowAt(Clock::now()); }

std::optional<LanternWindow> LanternApi::windowAt(const QDateTime& instant) {
    const qint64 now = instant.toMSecsSinceEpoch();
    for (const FestivalDay& row : kFestivalDays) {
        if (std::strcmp(row.id, "zhongqiu") != 0) continue;
        const QDate day = QDate::fromString(QString::fromLatin1(row.key), u"yyyy-MM-dd"_s);
        const QDateTime start(day, QTime(0, 0), _utc8());
        // 32 hours after midnight is 08:00 on the next day, so its date is the closing day: the
        // key 2025-10-06 opens at 00:00 and closes on 2025-10-07 at 03:00, 27 hours later. The end
        // itself is already outside.
        const QDate closing = QDate::fromString(dayKey(start.addSecs(32 * 3600)), u"yyyy-MM-dd"_s);
        const QDateTime end(closing, QTime(3, 0), _utc8());
        if (start.toMSecsSinceEpoch() <= now && now < end.toMSecsSinceEpoch())
            return LanternWindow{QString::fromLatin1(row.key), end};
    }
    return std::nullopt;
}

// Arguments come by value, because the coroutine outlives the call and references could dangle.
// The wrappers below rely on this when they pass the task on without awaiting it.
QCoro::Task<QJsonObject> LanternApi::request(QString method, QString path, std::optional<OrderedJson> body) {
    if (method != u"GET" && method != u"POST") throw ApiException(u"不支持的请求方法"_s, 0);
    ApiRequestOptions options;
    options.auth = true;
    options.timeout = std::chrono::milliseconds(kTimeoutMs);
    if (method == u"POST") options.body = body ? std::move(*body) : OrderedJson::object({});

    QJsonValue reply;
    try {
        // Named first: GCC 12 destroys temporaries of a co_await expression twice.
        auto sending = Api::request(method, path, std::move(options));
        reply = co_await std::move(sending);
    } catch (const ApiException& e) {
        // A refusal carries the back end's own reason, or the status; the
        // reply itself stays out of the error.
        if (e.status >= 400 && e.body) {
            const QJsonValue err = e.body->value(u"err");
            // Without a reason in err the text names the status, such as “请求失败（500）”; with one,
            // the caught exception's message goes on unchanged.
            if (err.isUndefined() || err.isNull()) throw ApiException(_bracketed(u"请求失败"_s, e.status), e.status);
        }
        throw ApiException(e.message, e.status);
    }
    // A success that is no object answers nothing the screens could trust.
    if (!reply.isObject()) throw ApiException(_bracketed(u"服务未响应"_s, 200), 200);
    co_return reply.toObject();
}

QCoro::Task<LanternSnapshot> LanternApi::state() {
    auto asking = request(u"GET"_s, u"/api/lantern"_s);
    const QJsonObject j = co_await std::move(asking);
    co_return LanternSnapshot::fromJson(j);
}

QCoro::Task<QJsonObject> LanternApi::answer(qint64 id, QString answer) {
    return request(u"POST"_s, u"/api/lantern/answer"_s, OrderedJson::object({{"id", id}, {"answer", answer}}));
}

QCoro::Task<QJsonObject> LanternApi::drawEmoji() {
    return request(u"POST"_s, u"/api/lantern/emoji/draw"_s, OrderedJson::object({}));
}

QCoro::Task<QJsonObject> LanternApi::answerEmoji(QString answer) {
    return request(u"POST"_s, u"/api/lantern/emoji/answer"_s, OrderedJson::object({{"answer", answer}}));
}
