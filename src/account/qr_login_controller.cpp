/*
 * Drives one QR sign-in from asking for an id to handing over the token. create() opens a numbered
 * session and, once an id arrives, starts two timers: one runs poll() to ask about that id, the
 * other countdownTick() to run the validity down. Both do nothing unless the status is pending.
 * The coroutines note their session number before waiting and compare it afterwards, because the
 * user may refresh or close the view meanwhile. After stop() the object stays dead: nothing sets
 * m_alive back to true.
 */
#include "account/qr_login_controller.h"

#include <QJsonValue>
#include <QPointer>
#include <QTimer>
#include <cmath>

#include "toolkit/failure_text.h"
#include "services/api.h"
#include "state/app_state.h"

namespace {
struct EmptyId : std::exception {
    const char* what() const noexcept override { return "二维码创建失败"; }
};
struct BadValidity : std::exception {
    const char* what() const noexcept override { return "二维码有效期无效"; }
};
}  // namespace

QrLoginController::QrLoginController(Ops ops, bool driveTimers, QObject* parent)
    : QObject(parent), m_ops(std::move(ops)), m_drive(driveTimers) {
    if (!m_ops.create) m_ops.create = [] { return Api::qrCreate(); };
    if (!m_ops.poll) m_ops.poll = [](QString id) { return Api::qrPoll(id); };
    if (!m_ops.apply)
        m_ops.apply = [](QString token, QJsonObject user) { return AppState::instance().applyQrLogin(token, user); };
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kPollMs);
    connect(m_pollTimer, &QTimer::timeout, this, [this] { poll(); });
    m_countTimer = new QTimer(this);
    m_countTimer->setInterval(kCountdownMs);
    connect(m_countTimer, &QTimer::timeout, this, &QrLoginController::countdownTick);
}

QrLoginController::~QrLoginController() { m_alive = false; }

QString QrLoginController::payload() const { return QStringLiteral("tovra://qr?id=") + m_id.value_or(QString()); }

// Minutes are padded to two digits but not capped: 65 gives 01:05, 6000 gives 100:00, and a
// negative count is shown as 00:00.
QString QrLoginController::countdownText(int seconds) {
    const int s = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString QrLoginController::statusLine() const {
    if (m_status == QLatin1String("confirmed")) return QStringLiteral("扫码成功，正在登录…");
    if (m_status == QLatin1String("expired")) return QStringLiteral("二维码已过期");
    if (m_status == QLatin1String("error")) return m_error.value_or(QStringLiteral("加载失败，请重试"));
    if (m_status == QLatin1String("creating")) return QStringLiteral("正在生成二维码…");
    return QStringLiteral("请用手机扫码登录");
}

QrLoginController::Tone QrLoginController::statusTone() const {
    if (m_status == QLatin1String("confirmed")) return Tone::Confirmed;
    if (m_status == QLatin1String("expired") || m_status == QLatin1String("error")) return Tone::Danger;
    if (m_status == QLatin1String("creating")) return Tone::Soft;
    return Tone::Ink;
}

QString QrLoginController::refreshLabel() const {
    if (m_status == QLatin1String("error")) return QStringLiteral("重新加载");
    if (m_status == QLatin1String("expired")) return QStringLiteral("刷新二维码");
    return {};
}

void QrLoginController::stopTimers() {
    m_timersOn = false;
    m_pollTimer->stop();
    m_countTimer->stop();
}

// m_timersOn is set even when the timers are not driven, so timersRunning() still tells a test
// what the state machine wants.
void QrLoginController::startTimers() {
    m_timersOn = true;
    if (!m_drive) return;
    m_pollTimer->start();
    m_countTimer->start();
}

void QrLoginController::stop() {
    stopTimers();
    m_alive = false;
}

QCoro::Task<> QrLoginController::create() {
    if (!m_alive) co_return;
    stopTimers();
    // Raising the number here makes a request still waiting for an older session drop its reply.
    const int session = ++m_session;
    m_loading = true;
    m_error.reset();
    m_status = QStringLiteral("creating");
    m_id.reset();
    m_seconds = kDefaultSeconds;
    m_polling = false;
    emit changed();
    QPointer<QrLoginController> self(this);
    try {
        QCoro::Task<QJsonObject> request = m_ops.create();
        const QJsonObject reply = co_await std::move(request);
        const QJsonValue idValue = reply.value(QStringLiteral("id"));
        QString id;
        // The id may come as a string, number or boolean; a missing, null or structured value
        // leaves it empty and fails below. The 17 digits keep a number such as 1234567890123456
        // from being cut to 6 digits in exponent form.
        if (idValue.isString()) id = idValue.toString();
        else if (idValue.isDouble()) id = QString::number(idValue.toDouble(), 'g', 17);
        else if (idValue.isBool()) id = idValue.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (id.isEmpty()) throw EmptyId();
        const QJsonValue expires = reply.value(QStringLiteral("expiresIn"));
        int seconds = kDefaultSeconds;
        // A missing or null validity means the default of 300; a number is cut toward zero, 119.9
        // to 119; a string or other type is an error.
        if (!expires.isUndefined() && !expires.isNull()) {
            if (!expires.isDouble()) throw BadValidity();
            seconds = int(std::trunc(expires.toDouble()));
        }
        // self is tested first: members may only be read once the object is known to exist.
        if (!self || !m_alive || session != m_session) co_return;
        m_id = id;
        m_seconds = seconds;
        m_status = QStringLiteral("pending");
        m_loading = false;
        startTimers();
        emit changed();
    } catch (const std::exception& e) {
        if (!self || !m_alive || session != m_session) co_return;
        m_loading = false;
        m_status = QStringLiteral("error");
        m_error = failureText(e);
        emit changed();
    }
}

void QrLoginController::countdownTick() {
    if (!m_alive || m_status != QLatin1String("pending")) return;
    // From 300, the 299th tick leaves 1 and the 300th expires the code. A validity of 0 or less
    // expires on the first tick.
    if (m_seconds > 1) {
        --m_seconds;
    } else {
        stopTimers();
        m_seconds = 0;
        m_status = QStringLiteral("expired");
    }
    emit changed();
}

QCoro::Task<> QrLoginController::poll() {
    // m_polling lets a slow reply outlast the 2 s tick without a second request going out.
    if (!m_alive || !m_id || m_status != QLatin1String("pending") || m_polling) co_return;
    m_polling = true;
    const int session = m_session;
    const QString id = *m_id;
    QPointer<QrLoginController> self(this);
    try {
        QCoro::Task<QJsonObject> request = m_ops.poll(id);
        const QJsonObject reply = co_await std::move(request);
        const QString status = reply.value(QStringLiteral("status")).toString();
        // Gone, or a reply about a code the user has already replaced.
        if (!self || !m_alive || session != m_session) {
            if (self && session == m_session) m_polling = false;
            co_return;
        }
        if (status == QLatin1String("confirmed")) {
            // Stopped before waiting on apply(), so neither the countdown nor another poll can act
            // on a code already used.
            stopTimers();
            m_status = QStringLiteral("confirmed");
            emit changed();
            const QString token = reply.value(QStringLiteral("token")).toString();
            const QJsonValue user = reply.value(QStringLiteral("user"));
            // Without a token and a user nothing can take effect; the view
            // stays on its line and the user can leave QR mode.
            if (!token.isEmpty() && user.isObject()) {
                QCoro::Task<> apply = m_ops.apply(token, user.toObject());
                co_await std::move(apply);
                // apply() waits as well, so the object may have gone or been stopped by now.
                if (self && m_alive) emit confirmed();
            }
        } else if (status == QLatin1String("expired")) {
            stopTimers();
            m_status = QStringLiteral("expired");
            emit changed();
        }
    } catch (const std::exception&) {
        // Invisible: the next tick polls again.
    }
    // Clears the flag only for the session that set it; create() has already reset it for a newer
    // one.
    if (self && session == m_session) m_polling = false;
}
