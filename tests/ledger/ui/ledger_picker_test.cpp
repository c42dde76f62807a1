/*
 * Checks date and time picking at three levels: the month grid arithmetic, the picker state
 * without a widget, and the dialog opened on the fixture's navigator. The dialog cases that check
 * a result share one path: awaitInto starts the picker, settle lets it open, taps and keys change
 * the state, and a last settle lets the result arrive. The two plain TEST cases need no fixture
 * because their dates are passed in.
 */
#include <gtest/gtest.h>

#include "ledger/ledger_picker_state.h"
#include "ledger/ledger_view_rules.h"
#include "ledger_screen_support.h"
#include "ledger/ui/ledger_picker.h"
#include "toolkit/clock.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"

namespace {

using ledger_screens::awaitInto;
using ledger_screens::ScreenFixture;
using LedgerPickerTest = ScreenFixture;

TEST(LedgerMonthGrid, CellsByFirstWeekdayAndLength) {
    // lead counts the cells before the 1st in a week that starts on Monday, and cells is lead +
    // days rounded up to whole weeks: 6 + 31 = 37 gives 42, while 5 + 30 = 35 needs no extra row.
    const struct { QDate month; int lead, days, cells; } cases[] = {
        {QDate(2026, 6, 1), 0, 30, 35},   // begins on a Monday
        {QDate(2026, 3, 1), 6, 31, 42},   // Sunday, 31 days: six rows
        {QDate(2025, 11, 1), 5, 30, 35},  // Saturday, 30 days
        {QDate(2026, 8, 1), 5, 31, 42},   // Saturday, 31 days
        {QDate(2027, 2, 1), 0, 28, 28},   // 28-day February from a Monday: four rows
        {QDate(2024, 2, 1), 3, 29, 35},
    };
    for (const auto& k : cases) {
        const LedgerMonthGrid g = ledgerMonthGrid(k.month.addDays(9));
        EXPECT_EQ(g.lead, k.lead) << k.month.toString().toStdString();
        EXPECT_EQ(g.days, k.days);
        EXPECT_EQ(g.cells, k.cells);
        EXPECT_EQ(g.dayAt(k.lead), 1);
        // 0 marks a cell outside the month. Where lead is 0 this asks for index -1, which has to
        // be answered as well.
        EXPECT_EQ(g.dayAt(k.lead - 1), 0);
        EXPECT_EQ(g.dayAt(k.lead + k.days), 0);
    }
}

TEST(LedgerPickerState, QuickChoicesMonthsAndResult) {
    const QDateTime initial(QDate(2026, 12, 10), QTime(18, 42, 37));
    LedgerPickerState s(initial, LedgerPickerMode::dateTime);
    EXPECT_EQ(s.result(), QDateTime(QDate(2026, 12, 10), QTime(18, 42, 0)));  // seconds zeroed
    s.nextMonth();
    EXPECT_EQ(s.month(), QDate(2027, 1, 1));
    EXPECT_EQ(s.pick(), QDate(2026, 12, 10));  // moving the month keeps the day
    s.previousMonth();
    s.previousMonth();
    EXPECT_EQ(s.monthTitle(), QStringLiteral("2026 年 11 月"));

    // Yesterday is counted from the moment passed in, not from the picked day: 1 March 2026 gives
    // 28 February. The shown month follows, and the hour stays at 18.
    s.quickYesterday(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    EXPECT_EQ(s.pick(), QDate(2026, 2, 28));
    EXPECT_EQ(s.month(), QDate(2026, 2, 1));
    EXPECT_EQ(s.hour(), 18);

    LedgerPickerState week(QDateTime(QDate(2026, 12, 8), QTime(20, 15)), LedgerPickerMode::dateTime);
    // Only the time changes, from 20:15 to 9:00; quickNow then replaces day and time together.
    week.quickMorning();
    EXPECT_EQ(week.result(), QDateTime(QDate(2026, 12, 8), QTime(9, 0)));
    week.quickNow(QDateTime(QDate(2026, 12, 15), QTime(10, 7)));
    EXPECT_EQ(week.result(), QDateTime(QDate(2026, 12, 15), QTime(10, 7)));

    EXPECT_EQ(LedgerPickerState(initial, LedgerPickerMode::date).title(), QStringLiteral("选择日期"));
    EXPECT_EQ(LedgerPickerState(initial, LedgerPickerMode::time).title(), QStringLiteral("选择时间"));
    EXPECT_FALSE(LedgerPickerState(initial, LedgerPickerMode::time).showDate());
    EXPECT_FALSE(LedgerPickerState(initial, LedgerPickerMode::date).showTime());
}

TEST_F(LedgerPickerTest, DateModeConfirmsTheDayAtMidnight) {
    // The outer optional fills when the picker finishes, the inner one only when a choice was
    // confirmed, so a cancelled picker can be told from one still open.
    std::optional<std::optional<QDateTime>> out;
    awaitInto(showLedgerDatePicker(nav, QDateTime(QDate(2026, 12, 10), QTime(18, 42))), &out);
    settle();
    auto* dialog = top<LedgerDateTimeDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->rows(), 5);
    EXPECT_EQ(dialog->hourWheel(), nullptr);
    // December 2026 begins on a Tuesday: cell 1 holds the 1st.
    tap(dialog->dayCells()[1 + 19]);  // the 20th
    tap(dialog->okButton());
    settle();
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(**out, QDateTime(QDate(2026, 12, 20), QTime(0, 0)));
}

TEST_F(LedgerPickerTest, EveryOtherWayOutGivesNothing) {
    // Way 0 cancels, way 1 uses the paper's close button and way 2 clicks the paper near its
    // corner. Each must finish the task with an empty inner value.
    for (int way = 0; way < 3; ++way) {
        std::optional<std::optional<QDateTime>> out;
        awaitInto(showLedgerDateTimePicker(nav, Clock::now()), &out);
        settle();
        auto* dialog = top<LedgerDateTimeDialog>();
        ASSERT_NE(dialog, nullptr);
        auto* paper = qobject_cast<PaperDialog*>(nav->top()->widget());
        ASSERT_NE(paper, nullptr);
        if (way == 0) tap(dialog->cancelButton());
        else if (way == 1) tap(paper->closeButton());
        else QTest::mouseClick(paper, Qt::LeftButton, {}, QPoint(3, 3));
        settle();
        ASSERT_TRUE(out.has_value()) << way;
        EXPECT_FALSE(out->has_value()) << way;
    }
}

TEST_F(LedgerPickerTest, TimeModeWheelsAndQuickChips) {
    std::optional<std::optional<QTime>> out;
    awaitInto(showLedgerTimePicker(nav, QDateTime(QDate(2026, 12, 3), QTime(23, 58, 30))), &out);
    settle();
    auto* dialog = top<LedgerDateTimeDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->dayCells().isEmpty());
    // The hour wheel stops at 23 and does not wrap.
    dialog->hourWheel()->setFocus();
    QTest::keyClick(dialog->hourWheel(), Qt::Key_Down);
    settle();
    EXPECT_EQ(dialog->hourWheel()->selected(), 23);
    QTest::keyClick(dialog->hourWheel(), Qt::Key_Up);
    QTest::keyClick(dialog->hourWheel(), Qt::Key_Up);
    settle();
    // From 23, Down has no effect and two Ups give 21. The minute wheel clamps as well:
    // jumpTo(200) lands on 59.
    EXPECT_EQ(dialog->state().hour(), 21);
    dialog->minuteWheel()->jumpTo(200);
    EXPECT_EQ(dialog->state().minute(), 59);
    tap(dialog->okButton());
    settle();
    ASSERT_TRUE(out.has_value() && out->has_value());
    EXPECT_EQ(**out, QTime(21, 59));

    // dateTime: "昨天" on the 1st moves to the previous month's last day.
    Clock::setFixed(QDateTime(QDate(2026, 12, 1), QTime(8, 30)));
    std::optional<std::optional<QDateTime>> full;
    awaitInto(showLedgerDateTimePicker(nav, QDateTime(QDate(2026, 12, 1), QTime(8, 30))), &full);
    settle();
    // Fetched again, since the earlier pointer belongs to the dialog that was closed with OK.
    dialog = top<LedgerDateTimeDialog>();
    tap(dialog->quickChip(1));
    EXPECT_EQ(dialog->state().month(), QDate(2026, 11, 1));
    EXPECT_EQ(dialog->rows(), 6);  // November 2026 begins on a Sunday
    // Chip 2 sets the time to 9:00 and leaves the day, so 30 November stays picked.
    tap(dialog->quickChip(2));
    EXPECT_EQ(dialog->hourWheel()->selected(), 9);
    tap(dialog->okButton());
    settle();
    ASSERT_TRUE(full.has_value() && full->has_value());
    EXPECT_EQ(**full, QDateTime(QDate(2026, 11, 30), QTime(9, 0)));
}

TEST_F(LedgerPickerTest, Snapshots) {
    // Declared outside the loops because a dialog's coroutine may still write its result here
    // after the pop.
    std::optional<std::optional<QDateTime>> day, full;
    std::optional<std::optional<QTime>> time;
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const auto& [w, h, name] : {std::tuple{390, 844, "phone"}, {1024, 768, "tablet"}, {1440, 900, "wide"}}) {
            nav->resize(w, h);
            // Each size shows a different mode: phone date and time, tablet date, wide time. With
            // two themes that makes six pictures.
            const int mode = QString::fromLatin1(name) == QLatin1String("phone") ? 2 : QString::fromLatin1(name) == QLatin1String("tablet") ? 0 : 1;
            if (mode == 0) awaitInto(showLedgerDatePicker(nav, Clock::now()), &day);
            else if (mode == 1) awaitInto(showLedgerTimePicker(nav, Clock::now()), &time);
            else awaitInto(showLedgerDateTimePicker(nav, Clock::now()), &full);
            settle();
            tovra::test::saveShot(nav, QStringLiteral("ledger-picker-%1-%2").arg(QLatin1String(name), dark ? "dark" : "light"));
            nav->pop();
            settle();
        }
    }
}

}  // namespace
