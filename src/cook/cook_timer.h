#pragma once
// The one app-wide cooking countdown. It runs on wall-clock time (the app's
// clock), ticks once a second, schedules its notice when it starts and, when
// it runs out with the app in the foreground, withdraws the notice and says
// so through `finished` (the capsule opens the "⏰ 时间到" dialog).

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "toolkit/notifier.h"

// Notification ids of the cooking countdown: a range of their own, below the
// planner's reminders (9000 and up).
namespace CookTimerIds {
inline constexpr int kFirst = 8000;
inline constexpr int kCount = 1000;
// A stable hash of the label within the range; the same label, the same id.
int forLabel(const QString& label);
}  // namespace CookTimerIds

struct CookTick {
    QString label;
    QDateTime endsAt;
    int id = 0;

    // Whole seconds until the end, never below 0.
    qint64 remainingSeconds(const QDateTime& now) const;
    qint64 remainingSeconds() const;
    // "12:34"; minutes unpadded and beyond 59.
    static QString timeText(qint64 seconds);
    QString timeText() const { return timeText(remainingSeconds()); }
    bool operator==(const CookTick&) const = default;
};

// Where the app stands: in the foreground, or behind something else.
enum class AppPresence { unknown, foreground, background };

class CookTimer : public Notifier {
public:
    static CookTimer& instance();

    const std::optional<CookTick>& current() const { return m_current; }
    // The label of a countdown that ran out in the foreground; the capsule
    // takes it and sets it back to nothing.
    ValueNotifier<std::optional<QString>>& finished() { return m_finished; }

    // Replaces any running countdown; minutes of 0 or less do nothing.
    void start(const QString& label, int minutes);
    // Extends the running one (at least 1 s remains).
    void addMinutes(int minutes);
    void cancel();
    // One tick of the 1 s ticker (tests call it with a pinned clock).
    void onTick();
    bool ticking() const { return m_ticker.isActive(); }

    // Tests: where the app stands when the countdown runs out.
    static void setPresenceProvider(std::function<AppPresence()> provider);
    static AppPresence presence();
    // Tests: back to idle, nothing scheduled.
    void resetForTests();

private:
    CookTimer();
    void arm(const QString& label, const QDateTime& endsAt);

    std::optional<CookTick> m_current;
    QTimer m_ticker;
    ValueNotifier<std::optional<QString>> m_finished;
};

namespace CookTimerSheet {
// The minutes wheel's first value: within 1..180.
int minutesInitial(int initial);
// "修改时间" offers the remaining whole minutes plus one.
int changeTimeMinutes(const CookTick& tick, const QDateTime& now);
// "剩余 N 秒 · 常驻在页面左下角", N at least 1.
QString remainingLine(const CookTick& tick, const QDateTime& now);
}  // namespace CookTimerSheet
