#include "services/notifications.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

#include "services/api.h"
#include "toolkit/clock.h"
#include "toolkit/notifier.h"

namespace {
bool g_enabled = true;
bool g_started = false;
qint64 g_maxStep = 20LL * 24 * 3600 * 1000;  // QTimer holds at most ~24.8 days
std::function<void(const QString&, int)> g_toast;
QHash<int, QTimer*>& timers() {
    static QHash<int, QTimer*> t;
    return t;
}

void showToast(const QString& title, const QString& body) {
    if (g_toast) g_toast(Notifications::toastText(title, body), 4000);
}
}  // namespace

bool Notifications::enabled() { return g_enabled; }
void Notifications::setEnabled(bool on) { g_enabled = on; }
void Notifications::setToastSink(std::function<void(const QString&, int)> sink) { g_toast = std::move(sink); }
void Notifications::toast(const QString& text, int ms) {
    if (g_toast) g_toast(text, ms);
}
qint64 Notifications::maxStepMs() { return g_maxStep; }
void Notifications::setMaxStepMsForTests(qint64 ms) { g_maxStep = ms; }

QString Notifications::toastText(const QString& title, const QString& body) {
    return title.isEmpty() ? body : title + QStringLiteral(" · ") + body;
}

QCoro::Task<> Notifications::ensureInit() {
    g_started = true;
    co_return;
}

QCoro::Task<> Notifications::show(QString title, QString body) {
    if (!g_enabled) co_return;
    co_await ensureInit();
    showToast(title, body);
}

void Notifications::arm(int id, QString title, QString body, QDateTime due) {
    const qint64 delay = std::max<qint64>(0, Clock::now().msecsTo(due));
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setInterval(int(std::min(delay, g_maxStep)));
    timers().insert(id, timer);
    QObject::connect(timer, &QTimer::timeout, [id, title, body, due, timer]() {
        if (timers().value(id) != timer) return;
        timers().remove(id);
        timer->deleteLater();
        // Not there yet (a long wait, or the clock moved): wait the rest.
        if (Clock::now().msecsTo(due) > 0) {
            arm(id, title, body, due);
            return;
        }
        if (g_enabled) showToast(title, body);
    });
    timer->start();
}

QCoro::Task<> Notifications::schedule(int id, QString title, QString body, QDateTime time) {
    // With the switch off nothing is scheduled, and an older reminder under
    // this id is cancelled so it cannot fire later at its old time.
    if (!g_enabled) {
        co_await cancel(id);
        co_return;
    }
    co_await ensureInit();
    co_await cancel(id);
    arm(id, std::move(title), std::move(body), std::move(time));
}

QCoro::Task<> Notifications::cancel(int id) {
    if (QTimer* t = timers().take(id)) {
        t->stop();
        t->deleteLater();
    }
    co_return;
}

QCoro::Task<> Notifications::cancelAll() {
    for (QTimer* t : std::as_const(timers())) {
        t->stop();
        t->deleteLater();
    }
    timers().clear();
    co_return;
}

QCoro::Task<> Notifications::showTimerOngoing(int, QString, QDateTime) { co_return; }

QCoro::Task<bool> Notifications::requestPermission() {
    co_await ensureInit();
    co_return g_enabled;
}

QCoro::Task<bool> Notifications::areEnabled() {
    co_await ensureInit();
    co_return g_enabled;
}

bool Notifications::hasTimer(int id) { return timers().contains(id); }
int Notifications::timerCount() { return int(timers().size()); }

void Notifications::resetForTests() {
    for (QTimer* t : std::as_const(timers())) delete t;
    timers().clear();
    g_enabled = true;
    g_started = false;
    g_maxStep = 20LL * 24 * 3600 * 1000;
}

// ---------------------------------------------------------------- push

PushBindingCoordinator::PushBindingCoordinator(TokenSource source, Register reg, Unregister unreg)
    : m_source(std::move(source)), m_register(std::move(reg)), m_unregister(std::move(unreg)) {}

QCoro::Task<> PushBindingCoordinator::setActive(std::optional<QString> key, bool active) {
    const int number = ++m_sequence;
    co_await step(number, key.value_or(QString()), active);
}

QCoro::Task<> PushBindingCoordinator::step(int number, QString key, bool active) {
    // Steps run strictly one after another: wait for the earlier ones.
    if (m_busy) {
        auto turn = std::make_shared<Notifier>();
        m_waiters.push_back(turn);
        co_await qCoro(turn.get(), &Notifier::changed);
    }
    m_busy = true;
    try {
        const QString k = key.trimmed();
        if (!k.isEmpty() && active) {
            std::optional<std::pair<QString, QString>> token;
            if (m_source) token = co_await m_source();
            if (number == m_sequence && token) {
                co_await m_register(token->first, token->second);
                m_lastToken = token->first;
            }
        } else if (m_lastToken && number == m_sequence && m_unregister) {
            const QString old = *m_lastToken;
            m_lastToken.reset();
            co_await m_unregister(old);
        }
    } catch (...) {
        // A failed step never blocks the next one.
    }
    if (m_waiters.empty()) {
        m_busy = false;
    } else {
        auto next = m_waiters.front();  // keeps the turn alive while it fires
        m_waiters.pop_front();
        next->notify();
    }
}

PushBindingCoordinator& PushNotifications::binding() {
    static PushBindingCoordinator b(
        []() -> QCoro::Task<std::optional<std::pair<QString, QString>>> {
            const auto t = co_await PushNotifications::currentToken();
            if (!t) co_return std::nullopt;
            co_return std::make_pair(t->second, t->first);
        },
        &PushNotifications::registerDevice, &PushNotifications::unregisterDevice);
    return b;
}

QCoro::Task<> PushNotifications::registerDevice(QString token, QString environment) {
    OrderedJson body = OrderedJson::object();
    body.set(QStringLiteral("token"), token);
    body.set(QStringLiteral("environment"), environment);
    co_await Api::post(QStringLiteral("/api/push/devices"), std::move(body));
}

QCoro::Task<> PushNotifications::unregisterDevice(QString token) {
    OrderedJson body = OrderedJson::object();
    body.set(QStringLiteral("token"), token);
    co_await Api::del(QStringLiteral("/api/push/devices"), std::move(body));
}

QCoro::Task<> PushNotifications::setActive(std::optional<QString> key, bool active) {
    co_await binding().setActive(std::move(key), active);
}

QCoro::Task<std::optional<std::pair<QString, QString>>> PushNotifications::currentToken() { co_return std::nullopt; }
