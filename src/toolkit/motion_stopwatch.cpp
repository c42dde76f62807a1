#include "toolkit/motion_stopwatch.h"

#include <QAbstractAnimation>

// Runs without end; each frame reports its time to the stopwatch.
class MotionStopwatchAnimation : public QAbstractAnimation {
public:
    explicit MotionStopwatchAnimation(MotionStopwatch* s) : QAbstractAnimation(s), m_watch(s) {}
    int duration() const override { return -1; }
    bool m_quiet = false;

protected:
    void updateCurrentTime(int ms) override {
        if (!m_quiet && state() == Running) m_watch->frame(ms);
    }

private:
    MotionStopwatch* m_watch;
};

MotionStopwatch::MotionStopwatch(QObject* owner, std::function<void()> onFrame)
    : QObject(owner), m_onFrame(std::move(onFrame)) {
    m_animation = new MotionStopwatchAnimation(this);
}

MotionStopwatch::~MotionStopwatch() {
    m_onFrame = nullptr;
    m_animation->stop();
}

void MotionStopwatch::start() {
    if (isRunning()) return;
    // The first frame after a start is the origin: the time before it (the
    // wait for that frame, or a pause) is not counted.
    m_haveOrigin = false;
    m_current = m_base;
    m_animation->m_quiet = true;
    if (m_animation->state() == QAbstractAnimation::Paused) m_animation->resume();
    else m_animation->start();
    m_animation->m_quiet = false;
}

void MotionStopwatch::stop() {
    if (!isRunning()) return;
    m_base = m_current;
    m_animation->pause();
}

void MotionStopwatch::reset() {
    m_base = 0;
    m_current = 0;
    m_haveOrigin = false;
}

bool MotionStopwatch::isRunning() const { return m_animation->state() == QAbstractAnimation::Running; }

qint64 MotionStopwatch::elapsedMs() const { return isRunning() ? m_current : m_base; }

void MotionStopwatch::frame(int animationMs) {
    if (!m_haveOrigin) {
        m_haveOrigin = true;
        m_originMs = animationMs;
        // A reset while running counts from this frame on.
        m_base = m_current;
    }
    m_current = m_base + (animationMs - m_originMs);
    if (m_onFrame) m_onFrame();
}
