#pragma once
// A frame clock on the motion layer's timer: while running it calls back
// once per animation frame with the time since its first frame. Games step
// their simulation from it; tests drive it with the stepping animation
// driver like every other animation. Reduced motion does not stop it: it is
// game time, not decoration.

#include <QObject>
#include <chrono>
#include <functional>

class QAbstractAnimation;

class FrameTicker : public QObject {
public:
    using Callback = std::function<void(std::chrono::microseconds elapsed)>;

    FrameTicker(QObject* owner, Callback onFrame);
    ~FrameTicker() override;

    // The first frame after a start reports zero elapsed time.
    void start();
    void stop();
    bool isRunning() const;

private:
    friend class FrameTickerAnimation;
    void frame(int animationMs);

    Callback m_onFrame;
    QAbstractAnimation* m_animation = nullptr;
    bool m_starting = false;
    bool m_haveOrigin = false;
    int m_originMs = 0;
};
