#pragma once
// The check-in store's timers behind one seam, so tests step them by hand
// (with a pinned clock) instead of waiting seconds.

#include <QHash>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

enum class CheckinTimer { sync, retry, dayBoundary, listenTick };

class CheckinTimers {
public:
    virtual ~CheckinTimers() = default;
    // One-shot; starting a running timer restarts it with the new delay.
    virtual void start(CheckinTimer which, std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel(CheckinTimer which) = 0;
    virtual bool active(CheckinTimer which) const = 0;
};

// Event-loop timers (precise: the retries and the day boundary are seconds apart).
class QtCheckinTimers : public CheckinTimers {
public:
    void start(CheckinTimer which, std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel(CheckinTimer which) override;
    bool active(CheckinTimer which) const override;
    ~QtCheckinTimers() override;

private:
    QHash<int, QTimer*> m_timers;
};
