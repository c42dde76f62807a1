#include "toolkit/motion_timer.h"

#include <QAbstractAnimation>

// Not a QPauseAnimation: Qt times runs of pause animations on a plain timer
// of its own, which the stepping driver would not move.
class MotionTimerAnimation : public QAbstractAnimation {
public:
    explicit MotionTimerAnimation(MotionTimer* t) : QAbstractAnimation(t), m_timer(t) {}
    int duration() const override { return m_duration; }
    void setDurationMs(int ms) { m_duration = ms; }

protected:
    void updateCurrentTime(int) override {}
    void updateState(State newState, State oldState) override {
        if (newState == Stopped && oldState == Running && currentTime() >= m_duration && !m_stopping)
            m_timer->fired();
    }

public:
    bool m_stopping = false;

private:
    MotionTimer* m_timer;
    int m_duration = 0;
};

MotionTimer::MotionTimer(QObject* owner) : QObject(owner) { m_animation = new MotionTimerAnimation(this); }

MotionTimer::~MotionTimer() {
    m_onFire = nullptr;
    stop();
}

void MotionTimer::start(int ms, std::function<void()> onFire) {
    stop();
    m_onFire = std::move(onFire);
    m_animation->setDurationMs(std::max(1, ms));
    m_animation->setCurrentTime(0);
    m_animation->start();
}

void MotionTimer::stop() {
    if (m_animation->state() == QAbstractAnimation::Stopped) return;
    m_animation->m_stopping = true;
    m_animation->stop();
    m_animation->m_stopping = false;
}

bool MotionTimer::isActive() const { return m_animation->state() == QAbstractAnimation::Running; }

void MotionTimer::fired() {
    // Taken out first: the callback may start this timer again.
    std::function<void()> f = std::move(m_onFire);
    m_onFire = nullptr;
    if (f) f();
}
