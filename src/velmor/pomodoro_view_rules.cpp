/*
 * Turns the timer's raw values into the texts, sizes and bounds the pomodoro screens show. The
 * functions keep no state and can be called in any order. In the lookups by mode or row name, a
 * string that matches no case gets the focus values. The status and button texts share fresh() to
 * tell an untouched phase from a paused one.
 */
#include "velmor/pomodoro_view_rules.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace PomodoroViewRules {

// A 400 wide window gives 230; below 380 the ring stays at 210 and above 450 at 280.
int ringSide(int windowWidth) { return std::clamp(windowWidth - 170, 210, 280); }

QString modeName(const QString& mode) {
    if (mode == u"short") return u"短休息"_s;
    if (mode == u"long") return u"长休息"_s;
    return u"专注"_s;
}

QString modeHint(const QString& mode) {
    if (mode == u"short") return u"起身走走，看看远处。"_s;
    if (mode == u"long") return u"这次多歇一会儿，别急着回来。"_s;
    return u"把眼前这一件事，做完就好。"_s;
}

bool fresh(double remaining, int totalSeconds) { return remaining >= double(totalSeconds); }

QString statusLabel(const QString& mode, bool done, bool running, double remaining, int totalSeconds) {
    // The order matters: done wins over running, and a phase that is neither counts as paused once
    // some of its time is gone.
    if (done) return modeName(mode) + u"完成"_s;
    if (running) return modeName(mode) + u"中"_s;
    if (fresh(remaining, totalSeconds)) return u"准备开始"_s;
    return u"已暂停"_s;
}

QString startLabel(const QString& mode, bool done, bool running, double remaining, int totalSeconds) {
    if (running) return u"暂停一下"_s;
    // A phase that ran out starts over like a fresh one, so "继续" is left for a phase stopped part
    // way.
    if (fresh(remaining, totalSeconds) || remaining <= 0 || done)
        return mode == u"focus" ? u"开始专注"_s : u"开始休息"_s;
    return u"继续"_s;
}

QString note(bool running) {
    return running ? u"通知栏常驻倒计时 · 到点会弹窗提醒"_s : u"关闭窗口后计时继续 · 到点会提醒你"_s;
}

QString todayPill(int minutes) { return u"今日 "_s + QString::number(minutes) + u" 分钟"_s; }

QList<CycleDot> cycleDots(int todayCount, const QString& mode, bool done) {
    // With 5 sessions k is 1: one filled dot, the wide current one, then two empty. After the 4th
    // session k is back to 0.
    const int k = std::max(0, todayCount) % 4;
    const bool current = mode == u"focus" && !done;
    QList<CycleDot> dots;
    for (int i = 0; i < 4; ++i) {
        if (i < k) dots.append({CycleDot::filled, 8});
        else if (i == k && current) dots.append({CycleDot::current, 20});
        else dots.append({CycleDot::empty, 8});
    }
    return dots;
}

QString cycleText(int todayCount, const QString& mode) {
    // A long break shows 4 because the count has already wrapped by then: 4 % 4 + 1 would say
    // round 1.
    const int n = mode == u"long" ? 4 : std::max(0, todayCount) % 4 + 1;
    return u"第 "_s + QString::number(n) + u" / 4 轮"_s;
}

QString cycleDoneText(int todayCount) {
    return todayCount > 0 ? u"今日完成 "_s + QString::number(todayCount) + u" 次"_s : QString();
}

QString rhythmLine(int focus, int shortBreak, int longEvery) {
    return QString::number(focus) + u" 分钟专注 · "_s + QString::number(shortBreak) + u" 分钟短休 · 每 "_s +
           QString::number(longEvery) + u" 轮长休"_s;
}

QString playSubtitle(int trackCount) {
    if (trackCount <= 0) return u"当前还没有混音。"_s;
    return QString::number(trackCount) + u" 种声音，开始专注时自动播放。"_s;
}

QString notifySubtitle(const QString& permission, bool on) {
    if (permission != u"granted") return u"开始番茄钟时会请求系统通知权限。"_s;
    return on ? u"番茄钟结束会发送系统通知。"_s : u"番茄钟通知已关闭；结束时会显示页内提醒。"_s;
}

QList<int> presets(const QString& mode) {
    if (mode == u"short") return {5, 10, 15};
    if (mode == u"long") return {15, 20, 30};
    return {15, 25, 45, 60};
}

int clampTyped(const QString& mode, int minutes) {
    if (mode == u"short") return std::clamp(minutes, 1, 60);
    if (mode == u"long") return std::clamp(minutes, 5, 120);
    return std::clamp(minutes, 5, 180);
}

QString durationTitle(const QString& mode) { return modeName(mode) + u" 时长"_s; }

StepBounds plannerBounds(const QString& row) {
    if (row == u"short") return {1, 30};
    if (row == u"long") return {5, 60};
    if (row == u"every") return {2, 8};
    return {5, 120};
}

QString plannerValue(int value, const QString& unit) {
    if (value == 0) return u"—"_s;
    return QString::number(value) + u' ' + unit;
}

double barHeight(int minutes, int maxMinutes) {
    // No minutes still gives a stub of 6, and the largest day reaches 60. Raising maxMinutes to at
    // least 1 avoids a division by zero.
    return double(std::max(0, minutes)) / double(std::max(1, maxMinutes)) * 54.0 + 6.0;
}

int chartMax(const QList<int>& days) {
    int m = 1;
    for (int d : days) m = std::max(m, d);
    return m;
}

}  // namespace PomodoroViewRules
