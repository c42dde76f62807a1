/*
 * Runs the single cooking countdown and keeps its notifications in step. start() and addMinutes()
 * both go through arm(), which replaces m_current, the notices and the ticker together. The ticker
 * only prompts a look at the clock: onTick() compares it with the stored end, so late or missed
 * ticks do not stretch the countdown. Listeners hear of changes through notify(), and a finish in
 * the foreground also sets m_finished.
 */
#include "cook/cook_timer.h"

#include <QGuiApplication>
#include <algorithm>

#include "services/notifications.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace CookTimerIds {

int forLabel(const QString& label) {
    // FNV-1a over the UTF-16 units: the same in every run, unlike qHash.
    quint32 h = 2166136261u;
    for (const QChar c : label) {
        h ^= c.unicode() & 0xFF;
        h *= 16777619u;
        h ^= c.unicode() >> 8;
        h *= 16777619u;
    }
    // The remainder is taken unsigned, so ids stay within 8000..8999. Two labels can share an id.
    return kFirst + int(h % quint32(kCount));
}

}  // namespace CookTimerIds

qint64 CookTick::remainingSeconds(const QDateTime& now) const {
    // Part seconds are cut: 1999 ms left reads as 1, and the last second reads as 0.
    return std::max<qint64>(0, now.msecsTo(endsAt) / 1000);
}

qint64 CookTick::remainingSeconds() const { return remainingSeconds(Clock::now()); }

// 754 gives "12:34" and 3725 gives "62:05".
QString CookTick::timeText(qint64 seconds) {
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {

std::function<AppPresence()>& presenceProvider() {
    static std::function<AppPresence()> provider;
    return provider;
}

// Whether the platform has told us anything about the app's state yet.
bool& stateReported() {
    static bool reported = false;
    return reported;
}

}  // namespace

void CookTimer::setPresenceProvider(std::function<AppPresence()> provider) { presenceProvider() = std::move(provider); }

// A provider that is set wins. Otherwise the state stays unknown until Qt has reported a first
// change to the timer's constructor hook.
AppPresence CookTimer::presence() {
    if (presenceProvider()) return presenceProvider()();
    if (!stateReported() || !qGuiApp) return AppPresence::unknown;
    return qGuiApp->applicationState() == Qt::ApplicationActive ? AppPresence::foreground : AppPresence::background;
}

CookTimer& CookTimer::instance() {
    // Never deleted, so no destructor runs after the application object is gone.
    static CookTimer* timer = new CookTimer();
    return *timer;
}

CookTimer::CookTimer() {
    m_ticker.setInterval(1000);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &CookTimer::onTick);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [] { stateReported() = true; });
}

void CookTimer::start(const QString& label, int minutes) {
    // A running countdown is left untouched in this case.
    if (minutes <= 0) return;
    m_finished.setValue(std::nullopt);
    arm(label, Clock::now().addSecs(qint64(minutes) * 60));
}

void CookTimer::arm(const QString& label, const QDateTime& endsAt) {
    m_ticker.stop();
    // Withdrawn under the old id, since a new label can hash to another one.
    if (m_current) Notifications::cancel(m_current->id);
    const int id = CookTimerIds::forLabel(label);
    m_current = CookTick{label, endsAt, id};
    // Two seconds past the end, which leaves onTick() time to withdraw the notice while the app is
    // in front.
    Notifications::schedule(id, u"⏰ 时间到"_s, label, endsAt.addSecs(2));
    Notifications::showTimerOngoing(id, label, endsAt);
    m_ticker.start();
    notify();
}

void CookTimer::onTick() {
    if (!m_current) {
        m_ticker.stop();
        return;
    }
    if (!(Clock::now() > m_current->endsAt)) {
        notify();
        return;
    }
    // Copied because the reset destroys it; listeners notified below already see no countdown.
    const CookTick tick = *m_current;
    m_ticker.stop();
    m_current.reset();
    notify();
    const AppPresence p = presence();
    // In the background the scheduled notice is left to speak, and m_finished stays as it was.
    if (p == AppPresence::unknown || p == AppPresence::foreground) {
        Notifications::cancel(tick.id);
        m_finished.setValue(tick.label);
    }
}

void CookTimer::addMinutes(int minutes) {
    if (!m_current) return;
    const QDateTime now = Clock::now();
    const qint64 rest = now.msecsTo(m_current->endsAt) / 1000;
    // Minutes may be negative: 90 s left and -5 gives -210, raised to 1.
    const qint64 seconds = std::max<qint64>(1, rest + 60 * qint64(minutes));
    arm(m_current->label, now.addSecs(seconds));
}

// Listeners are notified even when nothing was running; m_finished is not touched.
void CookTimer::cancel() {
    m_ticker.stop();
    if (m_current) {
        const int id = m_current->id;
        m_current.reset();
        Notifications::cancel(id);
    }
    notify();
}

void CookTimer::resetForTests() {
    cancel();
    m_finished.setValue(std::nullopt);
}

namespace CookTimerSheet {

int minutesInitial(int initial) { return std::clamp(initial, 1, 180); }

// 150 s left gives 3, and the result is at least 1, even at the end.
int changeTimeMinutes(const CookTick& tick, const QDateTime& now) { return int(tick.remainingSeconds(now) / 60) + 1; }

QString remainingLine(const CookTick& tick, const QDateTime& now) {
    return u"剩余 "_s + QString::number(std::max<qint64>(tick.remainingSeconds(now), 1)) + u" 秒 · 常驻在页面左下角"_s;
}

}  // namespace CookTimerSheet
