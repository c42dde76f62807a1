#include "toolkit/motion_stopwatch.h"

#include <QAbstractAnimation>

// Runs without end; its current time is the time counted.
class MotionStopwatchAnimation : public QAbstractAnimation {
public:
    explicit MotionStopwatchAnimation(MotionStopwatch* s) : QAbstractAnimation(s), m_watch(s) {}
    int duration() const override { return -1; }
    bool m_quiet = false;

protected:
    void updateCurrentTime(int) override {
        if (!m_quiet && state() == Running) m_watch->frame();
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
    switch (m_animation->state()) {
    case QAbstractAnimation::Running:
        return;
    case QAbstractAnimation::Paused:
        m_animation->resume();
        return;
    case QAbstractAnimation::Stopped: {
        // Starting a stopped animation rewinds it: keep the time counted.
        const int kept = m_animation->currentTime();
        m_animation->m_quiet = true;
        m_animation->start();
        m_animation->setCurrentTime(kept);
        m_animation->m_quiet = false;
        return;
    }
    }
}

void MotionStopwatch::stop() {
    if (m_animation->state() == QAbstractAnimation::Running) m_animation->pause();
}

void MotionStopwatch::reset() {
    m_animation->m_quiet = true;
    m_animation->setCurrentTime(0);
    m_animation->m_quiet = false;
}

bool MotionStopwatch::isRunning() const { return m_animation->state() == QAbstractAnimation::Running; }

qint64 MotionStopwatch::elapsedMs() const { return m_animation->currentTime(); }

void MotionStopwatch::frame() {
    if (m_onFrame) m_onFrame();
}
