#pragma once
// A stopwatch on the motion layer's clock: it counts the time it runs, holds
// while stopped and calls back on every animation frame while it runs. The
// stepping animation driver moves it exactly, so what is timed by it (the
// breathing guide's session and cycle) is tested without sleeps. Reduced
// motion does not hold it: it measures time, it is not decoration.

#include <QObject>
#include <functional>

class MotionStopwatchAnimation;

class MotionStopwatch : public QObject {
public:
    explicit MotionStopwatch(QObject* owner = nullptr, std::function<void()> onFrame = {});
    ~MotionStopwatch() override;

    // Runs on from the time counted so far.
    void start();
    // Holds the time counted so far.
    void stop();
    // Back to zero; a running stopwatch keeps running from zero.
    void reset();
    bool isRunning() const;
    qint64 elapsedMs() const;

private:
    friend class MotionStopwatchAnimation;
    void frame();

    MotionStopwatchAnimation* m_animation = nullptr;
    std::function<void()> m_onFrame;
};
