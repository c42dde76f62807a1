#include "toolkit/frame_ticker.h"

#include <QAbstractAnimation>

// Runs without end on Qt's animation timer and forwards each frame.
class FrameTickerAnimation : public QAbstractAnimation {
public:
    explicit FrameTickerAnimation(FrameTicker* t) : QAbstractAnimation(t), m_ticker(t) {}
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int ms) override { m_ticker->frame(ms); }

private:
    FrameTicker* m_ticker;
};

FrameTicker::FrameTicker(QObject* owner, Callback onFrame) : QObject(owner), m_onFrame(std::move(onFrame)) {
    m_animation = new FrameTickerAnimation(this);
}

FrameTicker::~FrameTicker() {
    // Stop before the callback's owner can be called back half destroyed.
    m_onFrame = nullptr;
    m_animation->stop();
}

void FrameTicker::start() {
    if (isRunning()) return;
    m_haveOrigin = false;
    // Starting sets the time to zero at once; that is not a frame.
    m_starting = true;
    m_animation->start();
    m_starting = false;
}

void FrameTicker::stop() { m_animation->stop(); }

bool FrameTicker::isRunning() const { return m_animation->state() == QAbstractAnimation::Running; }

void FrameTicker::frame(int animationMs) {
    if (m_starting || !m_onFrame) return;
    if (!m_haveOrigin) {
        m_haveOrigin = true;
        m_originMs = animationMs;
    }
    m_onFrame(std::chrono::milliseconds(animationMs - m_originMs));
}
