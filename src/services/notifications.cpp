#include "services/notifications.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <limits>
#include <map>

#include "services/api.h"
#include "toolkit/clock.h"
#include "toolkit/notifier.h"

namespace {
bool g_enabled = true;
bool g_started = false;
qint64 g_maxStep = 20LL * 24 * 3600 * 1000;  // QTimer holds at most ~24.8 days
std::function<void(const QString&, int)> g_toast;

void showToast(const QString& title, const QString& body) {
    if (g_toast) g_toast(Notifications::toastText(title, body), 4000);
}

// Every scheduled reminder waits in one queue ordered by its time; a single
// timer waits for the first. Thousands of reminders thus cost one timer, and
// arming or cancelling one is a lookup, not a walk through Qt's timer list.
struct Pending {
    QString title;
    QString body;
    std::pair<qint64, quint64> key;  // (due in ms, order of scheduling)
};
struct Queue {
    QHash<int, Pending> byId;
    std::map<std::pair<qint64, quint64>, int> byTime;
    quint64 sequence = 0;
    QTimer* timer = nullptr;
    qint64 armedFor = 0;  // the time the timer waits for, while it runs
};
Queue& queue() {
    static Queue q;
    return q;
}
void fireDue();
void armTimer() {
    Queue& q = queue();
    if (q.byTime.empty()) {
        if (q.timer) q.timer->stop();
        return;
    }
    if (!q.timer) {
        q.timer = new QTimer;
        q.timer->setSingleShot(true);
        QObject::connect(q.timer, &QTimer::timeout, [] { fireDue(); });
    }
    const qint64 first = q.byTime.begin()->first.first;
    // Already waiting for that moment or an earlier one: an early wake finds nothing due and waits again.
    if (q.timer->isActive() && q.armedFor <= first) return;
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    const qint64 delay = first <= now ? 0 : first - now;
    q.armedFor = first;
    q.timer->start(int(std::min(delay, g_maxStep)));
}
void fireDue() {
    Queue& q = queue();
    // Not there yet (a long wait in steps, or the clock moved): the rest is waited for again.
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    QList<Pending> due;
    while (!q.byTime.empty() && q.byTime.begin()->first.first <= now) {
        due.append(q.byId.take(q.byTime.begin()->second));
        q.byTime.erase(q.byTime.begin());
    }
    armTimer();
    for (const Pending& p : std::as_const(due))
        if (g_enabled) showToast(p.title, p.body);
}
bool drop(int id) {
    Queue& q = queue();
    const auto it = q.byId.constFind(id);
    if (it == q.byId.cend()) return false;
    q.byTime.erase(it->key);
    q.byId.erase(it);
    return true;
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
    Queue& q = queue();
    drop(id);
    // Those already due go first, in the order they were scheduled.
    const qint64 at = due.toMSecsSinceEpoch();
    const std::pair<qint64, quint64> key{at <= Clock::now().toMSecsSinceEpoch() ? std::numeric_limits<qint64>::min() : at,
                                         ++q.sequence};
    q.byId.insert(id, Pending{std::move(title), std::move(body), key});
    q.byTime.emplace(key, id);
    armTimer();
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
    // The timer may wake for a moment nothing waits for any more; it then waits for the next.
    if (drop(id) && queue().byTime.empty()) armTimer();
    co_return;
}

QCoro::Task<> Notifications::cancelAll() {
    queue().byId.clear();
    queue().byTime.clear();
    armTimer();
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

bool Notifications::hasTimer(int id) { return queue().byId.contains(id); }
int Notifications::timerCount() { return int(queue().byId.size()); }

void Notifications::resetForTests() {
    Queue& q = queue();
    q.byId.clear();
    q.byTime.clear();
    delete q.timer;
    q.timer = nullptr;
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
