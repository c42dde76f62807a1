#pragma once
// How long the games were played on one day: the game frame adds each
// page's open time when the page closes, the planner reads the day's
// minutes. Only the day of the latest addition is kept, as
// "yyyy-MM-dd:<seconds>" under "tovra_play_seconds_v1".

#include <QDateTime>
#include <chrono>

class PlayLog {
public:
    // Adds the whole seconds of `played` to today's total; nothing for less
    // than a second, and nothing under the test harness. The write is
    // started, not awaited.
    static void add(std::chrono::milliseconds played);
    // Seconds stored for the day of `day`, or 0.
    static int secondsOn(const QDateTime& day);
    // secondsOn / 60, rounded half away from zero.
    static int minutesOn(const QDateTime& day);

    // Tests that check the stored total let add() write.
    static void setWritesInTestsForTests(bool on);
};
