#pragma once
// A one-shot timer on the motion layer's clock, for game timing that runs
// beside a frame ticker: it fires on the first animation frame at or after
// its interval, so the stepping animation driver moves it exactly in tests
// like every animation. Restarting a running timer starts the wait anew.

#include <QObject>
#include <functional>

class MotionTimerAnimation;

class MotionTimer : public QObject {
public:
    explicit MotionTimer(QObject* owner = nullptr);
    ~MotionTimer() override;

    void start(int ms, std::function<void()> onFire);
    void stop();
    bool isActive() const;

private:
    friend class MotionTimerAnimation;
    void fired();

    MotionTimerAnimation* m_animation = nullptr;
    std::function<void()> m_onFire;
};
