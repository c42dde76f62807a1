/*
 * Derives the phase, countdown, orb size and progress of a breathing session from the running time
 * of one stopwatch. The operations set the running and finished flags, then start or stop the
 * stopwatch and the ticker together; a suspended page holds both. On a frame, onFrame() spots a
 * change of phase and sends a cue, while tick() checks once a second for the end and refreshes the
 * texts. A finished session waits for toggle(), resetCycle() or chooseMinutes() to clear it.
 */
#include "velmor/breathing_session.h"

#include <algorithm>

#include "services/haptics.h"
#include "theme/motion.h"
#include "toolkit/motion_stopwatch.h"
#include "toolkit/motion_timer.h"
#include "toolkit/motion_value.h"
#include "velmor/chime.h"
#include "velmor/sound_catalog.h"

using namespace Qt::StringLiterals;

namespace {
BreathingSession::CueSink& breathingCueSink() {
    static BreathingSession::CueSink sink;
    return sink;
}

// Started and left to finish: a slow audio start never holds the cycle.
void breathingPlayCue(BreathingSession::Cue c) {
    if (c == BreathingSession::Cue::done) {
        // QCoro tasks start at once and run on after their Task object is gone, so leaving this
        // scope does not cancel them.
        auto chime = Chime::done();
        auto pulse = Haptics::done();
        Q_UNUSED(chime);
        Q_UNUSED(pulse);
        return;
    }
    auto chime = Chime::breath(c == BreathingSession::Cue::inhale);
    auto pulse = Haptics::breath();
    Q_UNUSED(chime);
    Q_UNUSED(pulse);
}
}  // namespace

void BreathingSession::setCueSinkForTests(CueSink sink) { breathingCueSink() = std::move(sink); }

BreathingSession::BreathingSession(QObject* parent) : Notifier(parent) {
    m_watch = new MotionStopwatch(this, [this] { onFrame(); });
    m_ticker = new MotionTimer(this);
    // The stopwatch has to exist before this call, because inhaling() reads the elapsed time
    // through it.
    m_lastInhaling = inhaling();
    startClocks();
}

BreathingSession::~BreathingSession() {
    stopTicker();
    m_watch->stop();
}

// ---------------------------------------------------------------- readings

qint64 BreathingSession::elapsedMs() const { return m_watch->elapsedMs(); }

double BreathingSession::cycleValue() const { return double(elapsedMs() % kCycleMs) / kCycleMs; }

double BreathingSession::phaseProgress() const {
    const double t = cycleValue();
    // Each phase is stretched to 0..1: 7 s into the cycle is 0.7, and (0.7 - 0.4) / 0.6 gives 0.5
    // of the exhale.
    const double p = inhaling() ? t / kInhaleShare : (t - kInhaleShare) / (1 - kInhaleShare);
    return std::clamp(p, 0.0, 1.0);
}

int BreathingSession::phaseSecondsLeft() const {
    // Whole milliseconds, so a phase turns over exactly on its second.
    const qint64 inCycle = elapsedMs() % kCycleMs;
    const qint64 inhaleMs = qint64(kCycleMs * kInhaleShare);
    const bool in = inCycle < inhaleMs;
    const qint64 left = in ? inhaleMs - inCycle : kCycleMs - inCycle;
    const int length = in ? 4 : 6;
    // Rounds up to whole seconds: 800 ms left shows 1, and 6,000 ms left shows 6 because 6,999 /
    // 1000 drops the fraction.
    return int(std::clamp<qint64>((left + 999) / 1000, 1, length));
}

int BreathingSession::elapsedSeconds() const {
    // The stopwatch can pass the end before the next tick() stops it, so 60,400 ms of a one-minute
    // session still reads 60.
    return int(std::clamp<qint64>(elapsedMs() / 1000, 0, qint64(m_minutes) * 60));
}

double BreathingSession::sessionProgress() const {
    return std::clamp(double(elapsedSeconds()) / (m_minutes * 60.0), 0.0, 1.0);
}

double BreathingSession::breath() const {
    if (Motion::reduced()) return kStillBreath;
    static const QEasingCurve sine = TovraCurves::easeInOutSine();
    const double e = sine.valueForProgress(phaseProgress());
    // The exhale mirrors the curve, so the value stays at 1 where the phases meet and is back at 0
    // when the cycle ends.
    return inhaling() ? e : 1 - e;
}

BreathingSession::State BreathingSession::state() const {
    // Finished is tested first, since tick() clears the running flag as well. A pause within the
    // first whole second reads as ready, because elapsedSeconds() is still 0.
    if (m_finished) return State::finished;
    if (m_running) return State::running;
    return elapsedSeconds() > 0 ? State::paused : State::ready;
}

// ---------------------------------------------------------------- texts

QString BreathingSession::phaseTitle() const {
    switch (state()) {
    case State::finished: return u"这一轮结束了"_s;
    case State::running: return inhaling() ? u"吸气"_s : u"呼气"_s;
    case State::paused: return u"已暂停"_s;
    case State::ready: return u"准备好了吗"_s;
    }
    return {};
}

QString BreathingSession::phaseHint() const {
    switch (state()) {
    case State::finished: return u"舒服就好，想再来一次随时开始。"_s;
    case State::running: return inhaling() ? u"慢慢吸气，让肩膀松下来。"_s : u"轻轻呼气，不用刻意用力。"_s;
    case State::paused: return u"按自己的节奏，准备好了再继续。"_s;
    case State::ready: return u"按下开始，跟着光球慢慢呼吸。"_s;
    }
    return {};
}

QString BreathingSession::orbLine() const {
    if (m_finished) return u"舒服就好"_s;
    if (m_running) return QString::number(phaseSecondsLeft()) + u" 秒"_s;
    return clockText(std::max(0, m_minutes * 60 - elapsedSeconds()));
}

QString BreathingSession::sessionLine() const {
    if (m_finished) return u"这一轮呼吸已完成"_s;
    return u"本次 "_s + QString::number(m_minutes) + u" 分钟 · 还剩 "_s +
           clockText(std::max(0, m_minutes * 60 - elapsedSeconds()));
}

QString BreathingSession::mainLabel() const {
    switch (state()) {
    case State::finished: return u"再呼吸一会儿"_s;
    case State::running: return u"暂停引导"_s;
    case State::paused: return u"继续引导"_s;
    case State::ready: return u"开始呼吸"_s;
    }
    return {};
}

QString BreathingSession::pausedNote() const {
    switch (state()) {
    case State::paused: return u"继续时从当前节奏开始"_s;
    case State::ready: return u"准备好后，按下开始"_s;
    default: return {};
    }
}

// ---------------------------------------------------------------- operations

void BreathingSession::toggle() {
    // A finished session has m_running false, so after clearing it the flip below starts a fresh
    // one.
    if (m_finished) clearSession();
    m_running = !m_running;
    if (m_running) {
        // Resuming takes the phase as it stands, so it never cues.
        m_lastInhaling = inhaling();
        startClocks();
    } else {
        stopClocks();
    }
    notify();
}

void BreathingSession::resetCycle() {
    // The running flag is left alone: a running session restarts, while a paused or finished one
    // returns to ready with its clocks stopped.
    clearSession();
    if (m_running) startClocks();
    else stopClocks();
    notify();
}

void BreathingSession::chooseMinutes(int m) {
    // At least one minute, which also keeps the divisor in sessionProgress() above zero.
    m_minutes = std::max(1, m);
    stopClocks();
    clearSession();
    m_running = true;
    startClocks();
    notify();
}

void BreathingSession::setSuspended(bool muted) {
    if (muted == m_suspended) return;
    // m_running is untouched here, so a running session goes on when the page shows again and a
    // paused one stays paused.
    m_suspended = muted;
    if (muted) {
        stopTicker();
        m_watch->stop();
    } else if (m_running) {
        m_watch->start();
        startTicker();
    }
    notify();
}

void BreathingSession::lifecycleChanged(bool resumed) {
    if (!resumed && m_running) toggle();
}

bool BreathingSession::tickerRunning() const { return m_ticker->isActive(); }

// ---------------------------------------------------------------- clocks

void BreathingSession::clearSession() {
    m_finished = false;
    // Time zero lies in the inhale, so the first frame after a reset sees no phase change and
    // sends no cue.
    m_lastInhaling = true;
    m_watch->reset();
}

void BreathingSession::startClocks() {
    // A hidden page holds its time; showing it again starts the clocks.
    if (m_suspended) return;
    m_watch->start();
    startTicker();
}

void BreathingSession::stopClocks() {
    m_watch->stop();
    stopTicker();
}

void BreathingSession::startTicker() { m_ticker->start(1000, [this] { tick(); }); }

void BreathingSession::stopTicker() { m_ticker->stop(); }

void BreathingSession::tick() {
    if (m_suspended) return;
    if (!m_finished && m_watch->elapsedMs() / 1000 >= qint64(m_minutes) * 60) {
        // The orb keeps the size it had: the cycle holds where it is.
        m_watch->stop();
        m_running = false;
        m_finished = true;
        cue(Cue::done);
    } else if (!m_finished) {
        startTicker();
    }
    notify();
}

void BreathingSession::onFrame() {
    const bool in = inhaling();
    if (in != m_lastInhaling) {
        m_lastInhaling = in;
        if (m_running && !m_finished) cue(in ? Cue::inhale : Cue::exhale);
    }
    emit cycleMoved();
}

void BreathingSession::cue(Cue c) {
    // An empty std::function tests false, which selects the real chime and pulse.
    if (const CueSink& sink = breathingCueSink()) sink(c);
    else breathingPlayCue(c);
}
