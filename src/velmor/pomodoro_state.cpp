/*
 * Runs a focus and break timer against an absolute end time, keeps the list of finished focus
 * sessions and works out statistics from it. ensureInit() loads the stored settings and history.
 * start() fixes the end time, each tick() recomputes what is left, and complete() records a focus
 * session, chooses the next mode and publishes it; beginNext() then moves on to that mode.
 * Coroutines that touch the object after a wait first check through QPointer that it still exists.
 */
#include "velmor/pomodoro_state.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "services/haptics.h"
#include "services/notifications.h"
#include "services/platform_native.h"
#include "services/prefs.h"
#include "toolkit/clock.h"
#include "velmor/chime.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFocusKey = u"tovra_pomo_focus"_s;
const QString kShortKey = u"tovra_pomo_short"_s;
const QString kLongKey = u"tovra_pomo_long"_s;
const QString kEveryKey = u"tovra_pomo_every"_s;
const QString kAutoKey = u"tovra_pomo_auto"_s;
const QString kPlayKey = u"tovra_pomo_play_v2"_s;
const QString kPauseKey = u"tovra_pomo_pause_v2"_s;
const QString kChimeKey = u"tovra_pomo_chime"_s;
const QString kVolumeKey = u"tovra_pomo_chime_volume"_s;
const QString kKindKey = u"tovra_pomo_chime_kind"_s;
const QString kNotifyKey = u"tovra_pomo_notify"_s;
const QString kSessionsKey = u"tovra_pomo_sessions"_s;

// Clamps in 64 bits before narrowing, so a stored 5,000,000,000 with a limit of 180 becomes 180
// instead of wrapping.
int clampInt(qint64 v, int lo, int hi) { return int(std::clamp<qint64>(v, lo, hi)); }

std::unique_ptr<PomodoroState>& holder() {
    static std::unique_ptr<PomodoroState> s;
    return s;
}

std::unique_ptr<PomodoroAlerts>& alerts() {
    static std::unique_ptr<PomodoroAlerts> a = std::make_unique<PomodoroAlerts>();
    return a;
}
// A test put in its own recorder: it sees the calls the harness would skip.
bool g_alertsFromTest = false;

bool alertsLive() { return g_alertsFromTest || !Platform::isTest(); }

}  // namespace

// ---------------------------------------------------------------- sessions

QString PomoSession::encode() const { return QString::number(at.toMSecsSinceEpoch()) + u':' + QString::number(minutes); }

// "1000:25" reads as one second after the epoch and 25 minutes. Text without exactly two numeric
// parts, or with minutes of 0 or less, gives nullopt, and ensureInit() leaves that entry out.
std::optional<PomoSession> PomoSession::decode(const QString& text) {
    const QStringList parts = text.split(u':');
    if (parts.size() != 2) return std::nullopt;
    bool okAt = false, okMinutes = false;
    const qint64 ms = parts[0].toLongLong(&okAt);
    const int minutes = parts[1].toInt(&okMinutes);
    if (!okAt || !okMinutes || minutes <= 0) return std::nullopt;
    return PomoSession{QDateTime::fromMSecsSinceEpoch(ms), minutes};
}

// ---------------------------------------------------------------- alerts

QCoro::Task<bool> PomodoroAlerts::requestPermission() {
    auto asked = Notifications::requestPermission();
    co_return co_await asked;
}
QCoro::Task<bool> PomodoroAlerts::areEnabled() {
    auto asked = Notifications::areEnabled();
    co_return co_await asked;
}
QCoro::Task<> PomodoroAlerts::showTimerOngoing(int id, QString title, QDateTime end) {
    auto shown = Notifications::showTimerOngoing(id, std::move(title), std::move(end));
    co_await shown;
}
QCoro::Task<> PomodoroAlerts::schedule(int id, QString title, QString body, QDateTime at) {
    auto scheduled = Notifications::schedule(id, std::move(title), std::move(body), std::move(at));
    co_await scheduled;
}
QCoro::Task<> PomodoroAlerts::cancel(int id) {
    auto cancelled = Notifications::cancel(id);
    co_await cancelled;
}

// ---------------------------------------------------------------- the service

PomodoroState& PomodoroState::instance() {
    auto& s = holder();
    // Created on first use. A reference kept from here dangles after resetForTests().
    if (!s) s.reset(new PomodoroState);
    return *s;
}

void PomodoroState::resetForTests() { holder().reset(); }

void PomodoroState::setAlertsForTests(std::unique_ptr<PomodoroAlerts> a) {
    g_alertsFromTest = a != nullptr;
    alerts() = a ? std::move(a) : std::make_unique<PomodoroAlerts>();
}

PomodoroState::PomodoroState() = default;

PomodoroState::~PomodoroState() { stopTicker(); }

void PomodoroState::ensureInit() {
    if (m_initialized) return;
    // Set before any loading, so a listener that calls back during notify() does not load again.
    m_initialized = true;
    m_focusMinutes = clampInt(Prefs::getInt(kFocusKey, 25), 5, 180);
    m_shortMinutes = clampInt(Prefs::getInt(kShortKey, 5), 1, 60);
    m_longMinutes = clampInt(Prefs::getInt(kLongKey, 15), 5, 120);
    m_longEvery = clampInt(Prefs::getInt(kEveryKey, 4), 2, 8);
    m_autoStart = Prefs::getBool(kAutoKey, false);
    m_playWithFocus = Prefs::getBool(kPlayKey, false);
    m_pauseOnBreak = Prefs::getBool(kPauseKey, false);
    m_chime = Prefs::getBool(kChimeKey, true);
    m_chimeVolume = clampInt(Prefs::getInt(kVolumeKey, 55), 0, 100);
    // A missing or unknown kind counts as the bell.
    m_chimeWood = Prefs::getString(kKindKey).value_or(QString()) == u"wood";
    m_notify = Prefs::getBool(kNotifyKey, true);

    m_sessions.clear();
    for (const QString& text : Prefs::getStringList(kSessionsKey))
        if (auto s = PomoSession::decode(text)) m_sessions.append(*s);
    while (m_sessions.size() > kMaxSessions) m_sessions.removeFirst();

    if (!m_running) {
        // A phase not yet begun takes the stored length: with 1,500 s left of 1,500 and a stored
        // length of 3,000, it now has 3,000 left. With 900 left of 1,500 the 900 stay, unless the
        // new length is no longer than that.
        const int previous = m_totalSeconds;
        m_totalSeconds = secondsFor(m_mode);
        if (m_remaining == previous || m_remaining >= m_totalSeconds || m_remaining <= 0) m_remaining = m_totalSeconds;
    }
    notify();
    refreshPermission();  // not awaited
}

int PomodoroState::secondsFor(const QString& mode) const {
    if (mode == u"short") return m_shortMinutes * 60;
    if (mode == u"long") return m_longMinutes * 60;
    return m_focusMinutes * 60;
}

void PomodoroState::start() {
    if (m_remaining <= 0) {
        m_remaining = m_totalSeconds;
        m_done = false;
    }
    // The end is fixed once and the time left is measured from it, so late ticks add no drift.
    // With 12.5 s left it lies 12,500 ms ahead.
    m_endsAt = Clock::nowMs() + std::llround(m_remaining * 1000.0);
    m_running = true;
    m_done = false;
    m_nextMode.reset();
    // start() may be called while a ticker runs; the old one goes first so that a single one
    // remains.
    stopTicker();
    m_ticker = new QTimer(this);
    m_ticker->setInterval(kTickMs);
    connect(m_ticker, &QTimer::timeout, this, &PomodoroState::tick);
    m_ticker->start();
    notify();
    // A focus phase follows its own switch; a break lets the sound play unless it is set to pause.
    syncAudio(m_mode == u"focus" ? m_playWithFocus : !m_pauseOnBreak);
    if (alertsLive() && m_notify) armNotifications(*m_endsAt);  // not awaited
}

void PomodoroState::pause() {
    if (!m_running) return;
    // Done while the end time still applies, so the pause keeps the exact fraction instead of the
    // value of the last tick.
    syncRemain();
    m_running = false;
    stopTicker();
    clearNotifications();
    notify();
}

void PomodoroState::toggle() {
    if (m_running) pause();
    else start();
}

void PomodoroState::reset() {
    stopTicker();
    m_running = false;
    m_done = false;
    m_nextMode.reset();
    m_remaining = m_totalSeconds;
    clearNotifications();
    notify();
}

void PomodoroState::switchMode(const QString& mode) {
    stopTicker();
    m_running = false;
    m_done = false;
    m_nextMode.reset();
    m_mode = mode;
    m_totalSeconds = secondsFor(mode);
    m_remaining = m_totalSeconds;
    clearNotifications();
    notify();
}

void PomodoroState::setDuration(const QString& mode, int minutes) {
    if (mode == u"short") {
        m_shortMinutes = std::clamp(minutes, 1, 60);
        Prefs::setInt(kShortKey, m_shortMinutes);
    } else if (mode == u"long") {
        m_longMinutes = std::clamp(minutes, 5, 120);
        Prefs::setInt(kLongKey, m_longMinutes);
    } else {
        m_focusMinutes = std::clamp(minutes, 5, 180);
        Prefs::setInt(kFocusKey, m_focusMinutes);
    }
    // Choosing a length for the current mode drops the progress of a paused phase. While it runs,
    // the new length is stored and the phase keeps its old one.
    if (m_mode == mode && !m_running) {
        m_totalSeconds = secondsFor(m_mode);
        m_remaining = m_totalSeconds;
        m_done = false;
    }
    notify();
}

void PomodoroState::setLongMinutes(int minutes) {
    m_longMinutes = std::clamp(minutes, 5, 120);
    Prefs::setInt(kLongKey, m_longMinutes);
    if (m_mode == u"long" && !m_running) {
        const int previous = m_totalSeconds;
        m_totalSeconds = m_longMinutes * 60;
        // Unlike setDuration(), this keeps a partly used phase: going from 15 to 20 minutes turns
        // 900 s left into 1,200, but 400 stay 400.
        if (m_remaining == previous || m_remaining <= 0) m_remaining = m_totalSeconds;
    }
    notify();
}

void PomodoroState::syncRemain() {
    if (!m_endsAt) return;
    // A clock set back never makes the phase longer than its length.
    const double left = double(*m_endsAt - Clock::nowMs()) / 1000.0;
    m_remaining = std::clamp(left, 0.0, double(m_totalSeconds));
}

void PomodoroState::tick() {
    if (!m_running) return;
    // Recomputed from the clock, so a tick that comes long after the end finds 0 left and
    // completes the phase.
    syncRemain();
    if (m_remaining > 0) notify();
    else complete();  // not awaited
}

void PomodoroState::stopTicker() {
    if (!m_ticker) return;
    m_ticker->stop();
    // complete() gets here from the timer's own timeout signal, so the timer must outlive the
    // call; deleteLater() frees it from the event loop.
    m_ticker->deleteLater();
    m_ticker = nullptr;
}

void PomodoroState::syncAudio(bool play) {
    if (m_audioHook) m_audioHook(play);
}

QCoro::Task<> PomodoroState::complete() {
    // Stopped before the wait below, so a second tick cannot complete it again.
    stopTicker();
    m_running = false;
    m_done = true;
    m_remaining = 0;
    QString next = u"focus"_s;
    if (m_mode == u"focus") {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::nowMs());
        // The length that ran, even when the setting changed meanwhile.
        m_sessions.append({now, m_totalSeconds / 60});
        while (m_sessions.size() > kMaxSessions) m_sessions.removeFirst();
        // The object can be destroyed while the list is written, so this pointer is tested before
        // a member is used again.
        QPointer<PomodoroState> self(this);
        auto save = saveSessions();
        co_await save;
        if (!self) co_return;
        const int n = todayCount();
        // With a long break set for 4 sessions, the 4th and 8th of the day lead to a long break
        // and the 5th to a short one. ensureInit() and setLongEvery() keep the number at 2 or
        // more, so the divisor is not 0.
        next = n % m_longEvery == 0 ? u"long"_s : u"short"_s;
        if (m_pauseOnBreak) syncAudio(false);
    }
    // Moved on while the list was written: that phase needs no notice.
    if (!m_done || m_running) co_return;
    m_nextMode = next;
    clearOngoing();  // the end notice stays for its time
    if (m_chime) Chime::done(m_chimeWood, m_chimeVolume);  // not awaited
    Haptics::done();                                       // not awaited
    notify();
    publishFinished(next);
}

void PomodoroState::publishFinished(const QString& next) {
    // Qt builds no frames in a phase of its own, so the notice goes out now.
    finished.setValue(next);
}

QCoro::Task<> PomodoroState::armNotifications(qint64 endsAt) {
    QPointer<PomodoroState> self(this);
    try {
        auto permission = alerts()->requestPermission();
        co_await permission;
        // While the permission question was open the phase may have been paused or started anew.
        // pause() leaves m_endsAt in place, so the running flag is needed; a restart shows as a
        // different end time.
        if (!self || !m_running || m_endsAt != endsAt) co_return;
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(endsAt);
        auto ongoing = alerts()->showTimerOngoing(kOngoingId, ongoingTitle(m_mode), end);
        co_await ongoing;
        if (!self) co_return;
        auto scheduled = alerts()->schedule(kFinishId, finishTitle(m_mode), finishBody(m_mode), end);
        co_await scheduled;
    } catch (...) {
        // The timer works without notifications.
    }
}

QCoro::Task<> PomodoroState::refreshPermission() {
    QPointer<PomodoroState> self(this);
    try {
        auto enabled = alerts()->areEnabled();
        const bool on = co_await enabled;
        if (!self) co_return;
        m_permission = on ? u"granted"_s : u"default"_s;
        if (on) notify();
    } catch (...) {
    }
}

void PomodoroState::clearNotifications() {
    if (!alertsLive()) return;
    alerts()->cancel(kOngoingId);
    alerts()->cancel(kFinishId);
}

void PomodoroState::clearOngoing() {
    if (!alertsLive()) return;
    alerts()->cancel(kOngoingId);
}

QCoro::Task<> PomodoroState::saveSessions() {
    QStringList texts;
    texts.reserve(m_sessions.size());
    // The texts are made before the wait, so later changes to the list do not mix into this write.
    for (const PomoSession& s : std::as_const(m_sessions)) texts.append(s.encode());
    try {
        auto write = Prefs::setStringList(kSessionsKey, texts);
        co_await write;
    } catch (...) {
        // The list stays in memory; the next finished phase writes it again.
    }
}

QString PomodoroState::finishTitle(const QString& mode) { return mode == u"focus" ? u"专注完成"_s : u"休息结束"_s; }

QString PomodoroState::finishBody(const QString& mode) {
    return mode == u"focus" ? u"起来走走，喝口水休息一下吧。"_s : u"把心收回来，继续下一轮专注。"_s;
}

QString PomodoroState::ongoingTitle(const QString& mode) {
    if (mode == u"short") return u"短休中"_s;
    if (mode == u"long") return u"长休中"_s;
    return u"专注中"_s;
}

QString PomodoroState::timeText() const {
    // Rounds up, so 00:00 appears when nothing is left: 59.2 s shows 01:00 and 0.3 s shows 00:01.
    // Two digits are a minimum, and 180 minutes show as 180:00.
    const qint64 s = std::max<qint64>(0, qint64(std::ceil(m_remaining)));
    return u"%1:%2"_s.arg(int(s / 60), 2, 10, QChar(u'0')).arg(int(s % 60), 2, 10, QChar(u'0'));
}

double PomodoroState::progress() const {
    if (m_totalSeconds == 0) return 0;
    return std::clamp(1.0 - m_remaining / m_totalSeconds, 0.0, 1.0);
}

// ---------------------------------------------------------------- statistics

QList<PomoSession> PomodoroState::todaySessions() const {
    // A session is dated by its end, in local time, so one that runs past midnight counts for the
    // new day.
    const QDate today = Clock::today();
    QList<PomoSession> out;
    for (const PomoSession& s : m_sessions)
        if (s.at.toLocalTime().date() == today) out.append(s);
    return out;
}

int PomodoroState::todayCount() const { return int(todaySessions().size()); }

int PomodoroState::todayMinutes() const {
    int sum = 0;
    for (const PomoSession& s : todaySessions()) sum += s.minutes;
    return sum;
}

QList<int> PomodoroState::weekMinutes() const {
    // By calendar days, so a day of 23 or 25 hours moves nothing.
    const QDate today = Clock::today();
    QList<int> out(7, 0);
    for (const PomoSession& s : m_sessions) {
        // Today lands at index 6 and yesterday at 5; a date in the future or more than six days
        // back is left out.
        const qint64 back = s.at.toLocalTime().date().daysTo(today);
        if (back >= 0 && back <= 6) out[int(6 - back)] += s.minutes;
    }
    return out;
}

int PomodoroState::streakDays() const {
    if (m_sessions.isEmpty()) return 0;
    QSet<QDate> days;
    for (const PomoSession& s : m_sessions) days.insert(s.at.toLocalTime().date());
    QDate probe = Clock::today();
    // A day without a session so far does not end the streak: with sessions on Monday and Tuesday,
    // Wednesday still gives 2, but Thursday gives 0.
    if (!days.contains(probe)) {
        probe = probe.addDays(-1);
        if (!days.contains(probe)) return 0;
    }
    int count = 0;
    while (days.contains(probe)) {
        ++count;
        probe = probe.addDays(-1);
    }
    return count;
}

QCoro::Task<> PomodoroState::clearHistory() {
    m_sessions.clear();
    // The screens show the empty history at once; the disk follows.
    notify();
    auto save = saveSessions();
    co_await save;
}

// ---------------------------------------------------------------- settings

void PomodoroState::setAutoStart(bool on) {
    // Takes effect in beginNext(), when the next phase is set up.
    m_autoStart = on;
    Prefs::setBool(kAutoKey, on);
    notify();
}

void PomodoroState::setPlayWithFocus(bool on) {
    m_playWithFocus = on;
    Prefs::setBool(kPlayKey, on);
    notify();
}

void PomodoroState::setPauseOnBreak(bool on) {
    // Read when a break starts and when a focus phase completes; the sound is not touched at the
    // moment of the change.
    m_pauseOnBreak = on;
    Prefs::setBool(kPauseKey, on);
    notify();
}

void PomodoroState::setChime(bool on) {
    m_chime = on;
    Prefs::setBool(kChimeKey, on);
    notify();
}

void PomodoroState::setNotify(bool on) {
    // start() reads this when it arms the notices; changing it does not touch those of a phase
    // already running.
    m_notify = on;
    Prefs::setBool(kNotifyKey, on);
    notify();
}

void PomodoroState::setChimeVolume(int volume) {
    m_chimeVolume = std::clamp(volume, 0, 100);
    Prefs::setInt(kVolumeKey, m_chimeVolume);
    notify();
}

void PomodoroState::setChimeKind(const QString& kind) {
    m_chimeWood = kind == u"wood";
    Prefs::setString(kKindKey, m_chimeWood ? u"wood"_s : u"bell"_s);
    notify();
}

void PomodoroState::setLongEvery(int count) {
    m_longEvery = std::clamp(count, 2, 8);
    Prefs::setInt(kEveryKey, m_longEvery);
    notify();
}

QCoro::Task<> PomodoroState::chimePreview() {
    if (!m_chime) co_return;
    auto chime = Chime::done(m_chimeWood, m_chimeVolume);
    co_await chime;
}

void PomodoroState::settleFinished() {
    // Passing false does not rule out a start: with auto start on, beginNext() still runs the next
    // phase.
    if (m_done) beginNext(false);
}

void PomodoroState::beginNext(bool startNow) {
    // Copied out before reset() and switchMode() clear it. It is empty when a phase is skipped
    // before complete() has chosen; then focus leads to a short break and a break to focus.
    const QString next = m_nextMode.value_or(m_mode == u"focus" ? u"short"_s : u"focus"_s);
    m_nextMode.reset();
    switchMode(next);
    if (startNow || m_autoStart) start();
}
