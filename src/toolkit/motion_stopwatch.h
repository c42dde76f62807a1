#pragma once
// A stopwatch on the motion layer's clock: it counts the time it runs, holds
// while stopped and calls back on every animation frame while it runs. Like
// the frame ticker it counts from its first frame after a start, so a pause
// never leaks into the count. The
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
    void frame(int animationMs);

    MotionStopwatchAnimation* m_animation = nullptr;
    std::function<void()> m_onFrame;
    qint64 m_base = 0;     // counted before the current run
    qint64 m_current = 0;  // counted up to the last frame
    int m_originMs = 0;
    bool m_haveOrigin = false;
};
