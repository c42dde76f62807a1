/*
 * Moves numbers over time along a curve or a spring. Each value owns one ticker, whose clock is
 * the only thing that advances; value() works out the position from it on demand, and the frame
 * callback just tells the owner to look again. The ticker also keeps a process-wide set of running
 * values, through which Motion finishes them together. A run that reaches its end passes through
 * settle(), which reports it.
 */
#include "toolkit/motion_value.h"

#include "toolkit/notifier.h"

#include <QAbstractAnimation>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

bool& reducedFlag() {
    static bool on = false;
    return on;
}

QSet<MotionValue*>& running() {
    static QSet<MotionValue*> s;
    return s;
}

}  // namespace

// One run of a value on Qt's animation timer (and so on whatever driver the
// application installs). One ticker per value, reused by every run.
class MotionTicker : public QAbstractAnimation {
public:
    explicit MotionTicker(MotionValue* v) : QAbstractAnimation(v), m_value(v) {}
    int duration() const override { return std::max(1, m_value->m_ms); }

protected:
    void updateCurrentTime(int) override { m_value->tick(); }
    void updateState(State newState, State oldState) override {
        if (newState == Running) running().insert(m_value);
        else if (oldState == Running) running().remove(m_value);
        // Ran to its end on its own (a stop() from a retarget leaves the
        // current time short of the duration).
        if (newState == Stopped && oldState == Running && currentTime() >= duration()) m_value->settle();
    }

private:
    MotionValue* m_value;
};

bool Motion::reduced() { return reducedFlag(); }

void Motion::setReduced(bool on) {
    if (reducedFlag() == on) return;
    reducedFlag() = on;
    if (on) {
        // Finishing a value runs its callbacks, which may stop or destroy others. The loop
        // therefore walks a copy and looks each pointer up in the live set before it touches it.
        const QList<MotionValue*> now = running().values();
        for (MotionValue* v : now)
            if (running().contains(v) && !v->isFade()) v->finish();
    }
    changes().notify();
}

Notifier& Motion::changes() {
    static Notifier* n = new Notifier;  // lives for the whole process
    return *n;
}

int Motion::runningCount() { return int(running().size()); }

void Motion::settleAll() {
    // A copy again, for the same reason. Loops have a negative loop count and no end to jump to,
    // so they keep running.
    const QList<MotionValue*> now = running().values();
    for (MotionValue* v : now)
        if (running().contains(v) && v->m_ticker->loopCount() >= 0) v->finish();
}

MotionValue::MotionValue(QObject* owner, std::function<void()> onFrame, double initial)
    : QObject(owner), m_onFrame(std::move(onFrame)), m_from(initial), m_to(initial) {
    m_ticker = new MotionTicker(this);
}

MotionValue::~MotionValue() {
    // The ticker cannot do this as it dies: by the time the base class destructor runs, its
    // updateState override is gone. A pointer left in the set would dangle.
    running().remove(this);
    m_done = nullptr;
    // The ticker is a child; stop it before it can call back into a half-gone value.
    m_ticker->blockSignals(true);
    delete m_ticker;
    m_ticker = nullptr;
}

bool MotionValue::isRunning() const { return m_ticker && m_ticker->state() == QAbstractAnimation::Running; }

double MotionValue::progress() const {
    if (!isRunning()) return 1.0;
    // The divisor is at least 1 because m_ms is 0 before the first run.
    return std::clamp(double(m_ticker->currentLoopTime()) / std::max(1, m_ms), 0.0, 1.0);
}

double MotionValue::value() const {
    if (!isRunning()) return m_to;
    // The spring takes seconds and ignores the curve.
    if (m_spring) return m_spring->x(m_ticker->currentLoopTime() / 1000.0);
    // From 10 to 20, half-way on a linear curve, this gives 15.
    return m_from + (m_to - m_from) * m_curve.valueForProgress(progress());
}

void MotionValue::animateTo(double to, int ms, const QEasingCurve& curve, std::function<void()> done) {
    // value() has to be read before animate() stops the ticker; a stopped value reports its old
    // target, and the motion would jump there first.
    animate(value(), to, ms, curve, std::move(done));
}

void MotionValue::animate(double from, double to, int ms, const QEasingCurve& curve, std::function<void()> done) {
    // The replaced run's callback never fires: its end is never reached.
    m_done = nullptr;
    if (isRunning()) m_ticker->stop();
    m_spring.reset();
    m_from = from;
    m_to = to;
    m_ms = ms;
    m_curve = curve;
    m_done = std::move(done);
    // Nothing to animate: the ticker stays at rest, so value() already gives the target when this
    // single frame is drawn, and the run is then reported finished.
    if (ms <= 0 || (Motion::reduced() && !m_fade) || from == to) {
        if (m_onFrame) m_onFrame();
        settle();
        return;
    }
    m_ticker->setLoopCount(1);
    m_ticker->start();
    if (m_onFrame) m_onFrame();
}

void MotionValue::springTo(double to, const SpringDescription& spring, std::function<void()> done) {
    // Read before the stop below, which would make value() return the old target.
    const double from = value();
    m_done = nullptr;
    if (isRunning()) m_ticker->stop();
    m_spring.reset();
    m_from = from;
    m_to = to;
    m_done = std::move(done);
    if (Motion::reduced() || from == to) {
        m_ms = 0;
        if (m_onFrame) m_onFrame();
        settle();
        return;
    }
    m_spring.emplace(spring, from, to, 0.0);
    // Rounded up so that the run is not cut short of the settling time: 0.2504 s becomes 251 ms.
    m_ms = std::max(1, int(std::ceil(m_spring->settleTime() * 1000)));
    m_ticker->setLoopCount(1);
    m_ticker->start();
    if (m_onFrame) m_onFrame();
}

void MotionValue::loop(int periodMs, const QEasingCurve& curve) {
    m_done = nullptr;
    if (isRunning()) m_ticker->stop();
    m_spring.reset();
    m_from = 0;
    m_to = 0;
    m_ms = periodMs;
    m_curve = curve;
    // Both ends are still 0 here, so a loop that may not run rests at 0.
    if (periodMs <= 0 || Motion::reduced()) return;
    m_to = 1;
    // -1 repeats without end; the loop time starts over each period, and progress() with it.
    m_ticker->setLoopCount(-1);
    m_ticker->start();
}

void MotionValue::jumpTo(double v) {
    m_done = nullptr;
    if (isRunning()) m_ticker->stop();
    m_spring.reset();
    m_from = m_to = v;
    if (m_onFrame) m_onFrame();
}

void MotionValue::finish() {
    if (!isRunning()) return;
    m_ticker->stop();
    if (m_ticker->loopCount() < 0) m_to = 0;  // a loop rests at its start
    m_from = m_to;
    if (m_onFrame) m_onFrame();
    settle();
}

void MotionValue::tick() {
    if (m_onFrame) m_onFrame();
}

void MotionValue::settle() {
    m_spring.reset();
    m_from = m_to;
    // Taken out and cleared before it is called, because the callback may start a new run with a
    // callback of its own, which clearing afterwards would erase.
    auto done = std::move(m_done);
    m_done = nullptr;
    emit finished();
    if (done) done();
}
