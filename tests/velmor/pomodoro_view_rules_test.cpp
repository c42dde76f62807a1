/*
 * Checks the pure helpers behind the pomodoro view: layout sizes, Chinese labels, input limits and
 * chart geometry. The helpers take plain values and return plain values, so no widget or timer is
 * needed. Most tests walk a table of inputs and expected results chosen at the edges where the
 * answer changes, and most of those loops stream the input so that a failure names its row.
 */
#include <gtest/gtest.h>

#include "velmor/pomodoro_view_rules.h"

using namespace Qt::StringLiterals;
namespace R = PomodoroViewRules;

TEST(PomodoroViewRules, RingSideFollowsTheWindowWithinItsClamp) {
    // Between the limits the side is the window less 170: 381 gives 211 and 420 gives 250. At 380
    // and below it stays at 210, from 450 up at 280.
    const struct {
        int window, side;
    } cases[] = {{0, 210}, {379, 210}, {380, 210}, {381, 211}, {420, 250}, {449, 279}, {450, 280}, {1440, 280}};
    for (const auto& c : cases) EXPECT_EQ(R::ringSide(c.window), c.side) << c.window;
}

TEST(PomodoroViewRules, CycleRowDotsAndRoundTexts) {
    using D = R::CycleDot;
    // The count wraps after four rounds, so 4 in focus mode looks like a fresh cycle. A long break
    // after the fourth round still reads 4 / 4, with four empty dots. Only focus that is not done
    // has a current dot.
    const struct {
        int today;
        const char* mode;
        bool done;
        QList<D::Tone> tones;
        QString round, doneText;
    } cases[] = {
        {0, "focus", false, {D::current, D::empty, D::empty, D::empty}, u"第 1 / 4 轮"_s, {}},
        {2, "focus", false, {D::filled, D::filled, D::current, D::empty}, u"第 3 / 4 轮"_s, u"今日完成 2 次"_s},
        {3, "focus", true, {D::filled, D::filled, D::filled, D::empty}, u"第 4 / 4 轮"_s, u"今日完成 3 次"_s},
        {4, "focus", false, {D::current, D::empty, D::empty, D::empty}, u"第 1 / 4 轮"_s, u"今日完成 4 次"_s},
        {4, "long", false, {D::empty, D::empty, D::empty, D::empty}, u"第 4 / 4 轮"_s, u"今日完成 4 次"_s},
        {1, "short", false, {D::filled, D::empty, D::empty, D::empty}, u"第 2 / 4 轮"_s, u"今日完成 1 次"_s},
    };
    for (const auto& c : cases) {
        const QString mode = QString::fromLatin1(c.mode);
        const QList<D> dots = R::cycleDots(c.today, mode, c.done);
        ASSERT_EQ(dots.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(dots[i].tone, c.tones[i]) << c.today << c.mode << i;
            EXPECT_EQ(dots[i].width, dots[i].tone == D::current ? 20 : 8);
        }
        EXPECT_EQ(R::cycleText(c.today, mode), c.round);
        EXPECT_EQ(R::cycleDoneText(c.today), c.doneText);
    }
}

TEST(PomodoroViewRules, StatusAndButtonTextsByPhase) {
    // An idle timer is told from a paused one by comparing remaining with total: 1500 of 1500 is
    // ready, 700 of 900 is paused. The done flag outranks that comparison, since 0 of 1500 would
    // otherwise read as paused.
    const struct {
        const char* mode;
        bool done, running;
        double remaining;
        int total;
        QString status, button;
    } cases[] = {
        {"focus", false, false, 1500, 1500, u"准备开始"_s, u"开始专注"_s},
        {"short", false, false, 300, 300, u"准备开始"_s, u"开始休息"_s},
        {"focus", false, true, 1400, 1500, u"专注中"_s, u"暂停一下"_s},
        {"long", false, false, 700, 900, u"已暂停"_s, u"继续"_s},
        {"focus", true, false, 0, 1500, u"专注完成"_s, u"开始专注"_s},
        {"short", true, false, 0, 300, u"短休息完成"_s, u"开始休息"_s},
    };
    for (const auto& c : cases) {
        const QString mode = QString::fromLatin1(c.mode);
        EXPECT_EQ(R::statusLabel(mode, c.done, c.running, c.remaining, c.total), c.status);
        EXPECT_EQ(R::startLabel(mode, c.done, c.running, c.remaining, c.total), c.button);
    }
    EXPECT_EQ(R::note(true), u"通知栏常驻倒计时 · 到点会弹窗提醒"_s);
    EXPECT_EQ(R::note(false), u"关闭窗口后计时继续 · 到点会提醒你"_s);
}

TEST(PomodoroViewRules, SettingsTextsAndTypedBounds) {
    EXPECT_EQ(R::rhythmLine(25, 5, 4), u"25 分钟专注 · 5 分钟短休 · 每 4 轮长休"_s);
    EXPECT_EQ(R::playSubtitle(0), u"当前还没有混音。"_s);
    EXPECT_EQ(R::playSubtitle(3), u"3 种声音，开始专注时自动播放。"_s);
    // The permission is weighed along with the switch: "default" yields the permission text even
    // while the switch is on.
    EXPECT_EQ(R::notifySubtitle(u"granted"_s, true), u"番茄钟结束会发送系统通知。"_s);
    EXPECT_EQ(R::notifySubtitle(u"granted"_s, false), u"番茄钟通知已关闭；结束时会显示页内提醒。"_s);
    EXPECT_EQ(R::notifySubtitle(u"default"_s, true), u"开始番茄钟时会请求系统通知权限。"_s);
    const struct {
        const char* mode;
        int typed, stored;
    } typed[] = {{"short", 0, 1}, {"short", 61, 60}, {"long", 4, 5}, {"long", 121, 120},
                 {"focus", 500, 180}, {"focus", 4, 5}, {"focus", 50, 50}};
    for (const auto& c : typed) EXPECT_EQ(R::clampTyped(QString::fromLatin1(c.mode), c.typed), c.stored) << c.mode << c.typed;
    EXPECT_EQ(R::durationTitle(u"focus"_s), u"专注 时长"_s);
    EXPECT_EQ(R::presets(u"focus"_s), (QList<int>{15, 25, 45, 60}));
}

TEST(PomodoroViewRules, PlannerBoundsValuesAndChartBars) {
    // These limits are tighter than those for typed durations: focus stops at 120 here but at 180
    // when typed.
    const struct {
        const char* row;
        int low, high;
    } bounds[] = {{"focus", 5, 120}, {"short", 1, 30}, {"long", 5, 60}, {"every", 2, 8}};
    for (const auto& b : bounds) {
        const R::StepBounds got = R::plannerBounds(QString::fromLatin1(b.row));
        EXPECT_EQ(got.low, b.low) << b.row;
        EXPECT_EQ(got.high, b.high) << b.row;
    }
    EXPECT_EQ(R::plannerValue(0, u"分钟"_s), u"—"_s);
    EXPECT_EQ(R::plannerValue(25, u"分钟"_s), u"25 分钟"_s);
    // Seven empty days still give a maximum of 1, which keeps the division in the bar height away
    // from zero.
    EXPECT_EQ(R::chartMax(QList<int>(7, 0)), 1);
    // A bar is 6 high plus up to 54 in proportion, so 25 of 50 gives 6 + 27 = 33 and an empty day
    // still shows a stub.
    EXPECT_DOUBLE_EQ(R::barHeight(0, 1), 6);
    EXPECT_DOUBLE_EQ(R::barHeight(50, 50), 60);
    EXPECT_DOUBLE_EQ(R::barHeight(25, 50), 33);
}
