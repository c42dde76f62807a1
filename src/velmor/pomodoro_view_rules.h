#pragma once
// What the pomodoro screens show, worked out from the timer's values so the
// views only lay it out: the ring's size, the status and button texts, the
// cycle row, the rhythm line, the settings texts and bounds, and the week
// chart's bars.

#include <QList>
#include <QString>

namespace PomodoroViewRules {

// The ring's side for a window of this width: 170 narrower, kept in 210..280.
int ringSide(int windowWidth);

// "专注", "短休息" or "长休息".
QString modeName(const QString& mode);
QString modeHint(const QString& mode);
// A phase is fresh until it has run.
bool fresh(double remaining, int totalSeconds);
QString statusLabel(const QString& mode, bool done, bool running, double remaining, int totalSeconds);
QString startLabel(const QString& mode, bool done, bool running, double remaining, int totalSeconds);
QString note(bool running);
QString todayPill(int minutes);

// One dot of the cycle row: filled, the current round (wide, translucent) or empty.
struct CycleDot {
    enum Tone { filled, current, empty };
    Tone tone = empty;
    int width = 8;
};
QList<CycleDot> cycleDots(int todayCount, const QString& mode, bool done);
// "第 n / 4 轮".
QString cycleText(int todayCount, const QString& mode);
// "今日完成 n 次", empty with none today.
QString cycleDoneText(int todayCount);

// "25 分钟专注 · 5 分钟短休 · 每 4 轮长休".
QString rhythmLine(int focus, int shortBreak, int longEvery);
QString playSubtitle(int trackCount);
QString notifySubtitle(const QString& permission, bool on);

// The durations panel: presets per mode and the clamp of a typed value.
QList<int> presets(const QString& mode);
int clampTyped(const QString& mode, int minutes);
QString durationTitle(const QString& mode);

// The planner's durations dialog: its own bounds per row ("focus", "short",
// "long", "every").
struct StepBounds {
    int low = 0;
    int high = 0;
};
StepBounds plannerBounds(const QString& row);
// "25 分钟", or "—" for 0.
QString plannerValue(int value, const QString& unit);

// The week chart: a bar's height for its minutes against the largest day.
double barHeight(int minutes, int maxMinutes);
// The largest of the days, at least 1.
int chartMax(const QList<int>& days);

}  // namespace PomodoroViewRules
