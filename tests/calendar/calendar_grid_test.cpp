/*
 * Checks the calendar's month and week grids, the page controller that moves over them and the
 * form that records marks. The grid tests call static functions with fixed dates, so they need
 * neither a clock nor a store. The controller and form tests share the CalendarStore singleton,
 * which their fixture resets around each test, and they pin Clock before they build a controller
 * or a form. Marks reach the store through the form's save or through saveMark directly, and the
 * controller is then read for its order, count and strip texts.
 */
#include <gtest/gtest.h>

#include "calendar/calendar_grid.h"
#include "calendar/calendar_mark_form.h"
#include "calendar/calendar_page_controller.h"
#include "calendar/calendar_store.h"
#include "support/app_fixture.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

QDate day(int y, int m, int d) { return QDate(y, m, d); }

// The fixed createdAt keeps these marks independent of the clock. The note is left at its default,
// since the tests that use this helper look at titles, dates and order.
CalendarMark gridMark(const QString& id, const QString& title, QDate date, CalendarMarkKind kind = CalendarMarkKind::countdown,
                  bool yearly = false) {
    CalendarMark m;
    m.id = id;
    m.title = title;
    m.date = date;
    m.kind = kind;
    m.yearly = yearly;
    m.createdAt = 1;
    return m;
}

}  // namespace

// Months starting on each weekday, and both leap Februaries.
TEST(CalendarGridTest, MonthGridsStartOnSundayWithTheMonthsFirstDayAtItsWeekday) {
    // The lead is the number of grey cells before the 1st, which is also the index of the 1st.
    // April 2026 starts on a Wednesday, so its lead is 3, its first cell is 29 March and its 42nd
    // cell, 41 days later, is 9 May.
    struct Case {
        QDate month;
        int lead;
        int days;
        QDate last;  // the 42nd cell
    } cases[] = {
        {day(2026, 2, 1), 0, 28, day(2026, 3, 14)},  // 28 days from a Sunday: four rows, then 14 of March
        {day(2026, 6, 1), 1, 30, day(2026, 7, 11)},
        {day(2026, 9, 1), 2, 30, day(2026, 10, 10)},
        {day(2026, 4, 1), 3, 30, day(2026, 5, 9)},
        {day(2026, 10, 1), 4, 31, day(2026, 11, 7)},
        {day(2026, 5, 1), 5, 31, day(2026, 6, 6)},
        {day(2026, 8, 1), 6, 31, day(2026, 9, 5)},
        {day(2028, 2, 1), 2, 29, day(2028, 3, 11)},  // leap February from a Tuesday
        {day(2024, 2, 1), 4, 29, day(2024, 3, 9)},   // leap February from a Thursday
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        // Passing the 10th instead of the 1st makes cellsFor find the start of the month itself.
        const QList<CalDay> cells = CalendarGrid::cellsFor(c.month.addDays(9));  // any day of the month
        // An assert, not an expect, because the lines below index into the list and would run past
        // the end of a shorter one.
        ASSERT_EQ(cells.size(), 42);
        EXPECT_EQ(CalendarGrid::leadOf(c.month), c.lead);
        EXPECT_EQ(cells[c.lead].date, c.month);
        EXPECT_FALSE(cells[c.lead].outside);
        // With a lead of 0 there is no cell before the 1st, and the index would be -1.
        if (c.lead > 0) {
            EXPECT_TRUE(cells[c.lead - 1].outside);
            EXPECT_EQ(cells[c.lead - 1].date, c.month.addDays(-1));
        }
        // Qt numbers weekdays from 1 for Monday to 7 for Sunday, so 7 means that the row starts on
        // a Sunday.
        EXPECT_EQ(cells[0].date.dayOfWeek(), 7);
        // Counting over the whole grid also catches a cell after the month's end that was not
        // marked as outside, which the checks around the 1st would miss.
        int inside = 0;
        for (const auto& cell : cells) inside += cell.outside ? 0 : 1;
        EXPECT_EQ(inside, c.days);
        // The month's last day sits at lead + days - 1. For April 2026 that is 3 + 30 - 1 = 32,
        // and cell 32 must show 30.
        EXPECT_EQ(cells[c.lead + c.days - 1].day, c.days);
        EXPECT_EQ(cells.last().date, c.last);
        // The last cell is grey in every row of the table: even the fullest month here, August
        // 2026, uses only 6 + 31 = 37 of the 42 cells.
        EXPECT_TRUE(cells.last().outside);
    }
    EXPECT_EQ(CalendarGrid::shiftMonth(day(2026, 12, 1), 1), day(2027, 1, 1));
    // The result is the 1st of the target month, whatever day goes in, so the 31st never has to be
    // fitted into a shorter month.
    EXPECT_EQ(CalendarGrid::shiftMonth(day(2027, 1, 31), -1), day(2026, 12, 1));
}

// Week starts step by calendar days: the week holding a daylight-saving
// change still has seven distinct days, Sunday first.
TEST(CalendarGridTest, WeeksRunSundayToSaturday) {
    struct Case {
        QDate today;
        QDate start;
    } cases[] = {
        {day(2026, 12, 13), day(2026, 12, 13)},  // a Sunday starts its own week
        {day(2026, 12, 19), day(2026, 12, 13)},  // a Saturday ends it
        {day(2026, 12, 15), day(2026, 12, 13)},
        {day(2026, 3, 31), day(2026, 3, 29)},    // the European clock change falls on 29 March
        {day(2027, 1, 1), day(2026, 12, 27)},    // across the new year
    };
    for (const auto& c : cases) {
        const QList<QDate> week = CalendarGrid::weekOf(c.today);
        ASSERT_EQ(week.size(), 7);
        EXPECT_EQ(week.first(), c.start);
        // Comparing each day with start + i catches a repeated or skipped date, which checking the
        // first and last day alone could miss.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(week[i], c.start.addDays(i));
        EXPECT_EQ(CalendarGrid::weekLetter(week.first()), u"日"_s);
        EXPECT_EQ(CalendarGrid::weekLetter(week.last()), u"六"_s);
    }
}

// A cell has room for one label, so the order of precedence matters. 5 April 2026 is both the term
// 清明 and the festival 清明节, and the cell must show the festival. The tone is compared along with
// the text.
TEST(CalendarGridTest, CellLabelsPutFestivalBeforeTermBeforeLunarDay) {
    using T = CalendarLabelTone;
    struct Case {
        QDate d;
        CalendarDayLabel label;
    } cases[] = {
        {day(2026, 12, 9), {u"冬月初一"_s, T::lunar}},    // a lunar month's first day: the whole label
        {day(2025, 7, 25), {u"闰六月初一"_s, T::lunar}},  // also a leap month's
        {day(2026, 12, 15), {u"初七"_s, T::lunar}},       // a plain day: the day name
        {day(2026, 12, 22), {u"冬至"_s, T::term}},
        {day(2026, 2, 17), {u"春节"_s, T::festival}},    // a festival on a month's first day
        {day(2026, 4, 5), {u"清明节"_s, T::festival}},   // a festival on a term
        // Outside the tables: the Gregorian date alone, and no term guessed for 2041.
        {day(2024, 12, 30), {}},
        {day(2041, 1, 5), {u"初三"_s, T::lunar}},
        {day(2041, 2, 1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(CalendarGrid::cellLabel(c.d), c.label);
    }
    // Unlike the cell, the detail line keeps everything: the lunar date, then the term, then the
    // festival, joined by a dot, with absent parts left out. It also spells out the lunar month
    // where the cell shows only the day, as in 冬月初七 against 初七.
    EXPECT_EQ(CalendarGrid::dayDetail(day(2026, 4, 5)), u"二月十八 · 清明 · 清明节"_s);
    EXPECT_EQ(CalendarGrid::dayDetail(day(2026, 12, 15)), u"冬月初七"_s);
    EXPECT_EQ(CalendarGrid::dayDetail(day(2024, 12, 30)), QString());
    EXPECT_EQ(CalendarGrid::dayDetail(day(2041, 1, 5)), u"腊月初三"_s);
}

TEST(CalendarGridTest, WeekCellsShowTheFirstMarkBeforeAnyFestival) {
    // The first two marks share a date, so their order in the list decides which one a week cell
    // shows. The third is there for the leap day checks at the end.
    const QList<CalendarMark> marks = {
        gridMark(u"a"_s, u"回家"_s, day(2026, 2, 17)),
        gridMark(u"b"_s, u"第二个"_s, day(2026, 2, 17)),
        gridMark(u"c"_s, u"闰日"_s, day(2024, 2, 29), CalendarMarkKind::anniversary, true),
    };
    EXPECT_EQ(CalendarGrid::weekCellLabel(day(2026, 2, 17), marks), (CalendarDayLabel{u"回家"_s, CalendarLabelTone::mark}));
    // dayTag is given no marks, so the same day shows its festival here. Without a festival it
    // falls back to the term, and without a term to the weekday.
    EXPECT_EQ(CalendarGrid::dayTag(day(2026, 2, 17)), u"春节"_s);
    EXPECT_EQ(CalendarGrid::dayTag(day(2026, 12, 22)), u"冬至"_s);
    EXPECT_EQ(CalendarGrid::dayTag(day(2026, 12, 15)), u"周二"_s);
    EXPECT_EQ(CalendarGrid::todayHeadline(day(2026, 12, 15)), u"12 月 15 日 · 周二"_s);
    // A yearly 29 February falls on 28 February in a common year.
    EXPECT_EQ(CalendarGrid::marksOn(day(2027, 2, 28), marks).size(), 1);
    EXPECT_TRUE(CalendarGrid::marksOn(day(2028, 2, 28), marks).isEmpty());
    EXPECT_EQ(CalendarGrid::marksOn(day(2028, 2, 29), marks).size(), 1);
}

// The store is a process-wide singleton, so marks saved by one test would show up in the next. The
// reset runs after the base SetUp and before the base TearDown, while the application fixture is
// in place.
class CalendarPageControllerTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        CalendarStore::instance().resetForTests();
    }
    void TearDown() override {
        CalendarStore::instance().resetForTests();
        AppFixture::TearDown();
    }
};

TEST_F(CalendarPageControllerTest, TapsKeysAndMonthsMoveTheGridAndSelection) {
    // The clock is pinned before the controller is built, because the month and selection checked
    // right after construction come from today.
    Clock::setFixed(QDateTime(day(2026, 3, 2), QTime(9, 0)));
    CalendarPageController c;
    int changes = 0;
    QObject::connect(&c, &CalendarPageController::changed, [&] { ++changes; });
    EXPECT_EQ(c.month(), day(2026, 3, 1));
    EXPECT_EQ(c.selected(), day(2026, 3, 2));
    EXPECT_TRUE(c.onCurrentMonth());
    EXPECT_TRUE(c.selectedIsToday());

    // A grey 31 March tapped in April's grid selects it and brings March.
    c.shiftMonth(1);
    EXPECT_FALSE(c.onCurrentMonth());
    // Selecting a day outside the shown month moves the month too, so the grid never hides a day
    // that was just tapped.
    c.selectDay(day(2026, 3, 31));
    EXPECT_EQ(c.month(), day(2026, 3, 1));
    // Two steps back from March reach January. The selection stays on 31 March, so month and
    // selection can differ after a shift.
    c.shiftMonth(-1);
    c.shiftMonth(-1);
    EXPECT_EQ(c.month(), day(2026, 1, 1));
    EXPECT_EQ(c.selected(), day(2026, 3, 31));  // kept across month shifts
    c.goToday();
    EXPECT_EQ(c.month(), day(2026, 3, 1));
    EXPECT_EQ(c.selected(), day(2026, 3, 2));

    // Arrows: a day left, a week up, into February.
    c.moveSelection(-7);
    // Seven days before 2 March 2026 is 23 February, as that February has 28 days.
    EXPECT_EQ(c.selected(), day(2026, 2, 23));
    EXPECT_EQ(c.month(), day(2026, 2, 1));
    c.moveSelection(1);
    EXPECT_EQ(c.stripDate(), u"2月24日"_s);
    EXPECT_EQ(c.stripWeekday(), u"周二"_s);
    EXPECT_FALSE(c.selectedIsToday());
    // Seven calls were made after connecting: three month shifts, one tap, one return to today and
    // two arrow moves. Each signals once, even when it changes both the month and the selection.
    EXPECT_EQ(changes, 7);
}

TEST_F(CalendarPageControllerTest, MarksAreSortedCountedAndShownOnTheirDays) {
    Clock::setFixed(QDateTime(day(2026, 12, 15), QTime(10, 0)));
    CalendarPageController c;
    EXPECT_EQ(c.countText(), QString());
    // The controller was built before any of these saves, so the checks below also show that it
    // follows the store and holds no copy from its start.
    auto& store = CalendarStore::instance();
    tovra::test::waitTask(store.saveMark(gridMark(u"a"_s, u"在一起"_s, day(2020, 12, 15), CalendarMarkKind::anniversary, true)));
    tovra::test::waitTask(store.saveMark(gridMark(u"b"_s, u"考试"_s, day(2026, 12, 20))));
    tovra::test::waitTask(store.saveMark(gridMark(u"c"_s, u"发工资"_s, day(2026, 12, 16))));
    tovra::test::waitTask(store.saveMark(gridMark(u"d"_s, u"生日"_s, day(2000, 12, 15), CalendarMarkKind::countdown, true)));
    QStringList order;
    for (const auto& m : c.sortedMarks()) order.append(m.title);
    // Countdowns come first, by the days left: 生日 is yearly and falls today (0), 发工资 is tomorrow
    // (1) and 考试 is in five days. The anniversary comes last although it was saved first.
    EXPECT_EQ(order, (QStringList{u"生日"_s, u"发工资"_s, u"考试"_s, u"在一起"_s}));
    EXPECT_EQ(c.countText(), u"4 个日子"_s);
    // Both yearly marks fall on 15 December. 在一起 was saved first and so leads here, while the
    // sorted list above puts 生日 ahead of it.
    EXPECT_EQ(c.stripMarks(), u"在一起 · 生日"_s);  // stored order
    EXPECT_EQ(c.marksOn(day(2026, 12, 20)).size(), 1);
}

TEST_F(CalendarPageControllerTest, TheMarkFormAddsEditsAndDeletesThroughTheStore) {
    Clock::setFixed(QDateTime(day(2026, 12, 15), QTime(21, 30)));
    auto& store = CalendarStore::instance();

    CalendarMarkForm blank;
    // A title of spaces counts as empty: save returns a prompt as its toast and writes nothing.
    blank.setTitle(u"   "_s);
    const auto refused = tovra::test::waitTask(blank.save());
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.toast, u"给这个日子起个名字"_s);
    EXPECT_TRUE(store.marks().isEmpty());

    CalendarMarkForm add;
    EXPECT_EQ(add.heading(), u"记录一个日子"_s);
    EXPECT_EQ(add.saveLabel(), u"添加"_s);
    // The spaces around the title and the note are there to be trimmed. That happens on save, as
    // title() still returns them further down.
    add.setTitle(u" 出发去大理 "_s);
    EXPECT_EQ(add.titleHint(), u"例如：出发去大理、考试、发工资"_s);
    add.setKind(CalendarMarkKind::anniversary);
    EXPECT_EQ(add.titleHint(), u"例如：在一起、妈妈生日、搬家"_s);
    EXPECT_EQ(add.title(), u" 出发去大理 "_s);  // switching the kind leaves the typed title
    add.setKind(CalendarMarkKind::countdown);
    add.setDate(QDateTime(day(2027, 1, 8), QTime(0, 0)));
    add.setNote(u" 带相机 "_s);
    EXPECT_EQ(add.dateText(), u"2027年1月8日 周五"_s);
    EXPECT_EQ(tovra::test::waitTask(add.save()).toast, u"已添加到日历"_s);
    ASSERT_EQ(store.marks().size(), 1);
    // Taken as a copy, because the store's list changes below while this value is still used for
    // comparison and to open the edit form.
    const CalendarMark saved = store.marks().first();
    EXPECT_EQ(saved.title, u"出发去大理"_s);
    EXPECT_EQ(saved.note, u"带相机"_s);
    EXPECT_EQ(saved.date, day(2027, 1, 8));
    EXPECT_EQ(saved.createdAt, Clock::nowMs());
    // The id is derived from the clock's milliseconds times 1000, which the pinned clock makes
    // predictable.
    EXPECT_EQ(saved.id, u"cal-"_s + QString::number(Clock::nowMs() * 1000));

    // A second mark made at the same pinned instant gets an id of its own.
    CalendarMarkForm second;
    second.setTitle(u"第二个"_s);
    tovra::test::waitTask(second.save());
    ASSERT_EQ(store.marks().size(), 2);
    // The store replaces a mark that has the same id, so a repeated id would have overwritten the
    // first mark instead of adding a second.
    EXPECT_NE(store.marks()[1].id, saved.id);

    // Moving the clock on by an hour makes the later createdAt check meaningful: a form that
    // stamped the mark again on editing would give a different value.
    Clock::advance(3600 * 1000);
    // A form built from a mark edits it. The heading, the toast and the kept id and createdAt all
    // follow from that.
    CalendarMarkForm edit(saved);
    EXPECT_EQ(edit.heading(), u"编辑这个日子"_s);
    EXPECT_EQ(edit.deleteQuestion(), u"删除「出发去大理」？"_s);
    edit.setTitle(u"去大理"_s);
    edit.setYearly(true);
    EXPECT_EQ(tovra::test::waitTask(edit.save()).toast, u"已保存"_s);
    ASSERT_EQ(store.marks().size(), 2);
    const CalendarMark edited = store.marks().first();  // its place kept
    EXPECT_EQ(edited.id, saved.id);
    EXPECT_EQ(edited.createdAt, saved.createdAt);
    EXPECT_EQ(edited.title, u"去大理"_s);
    EXPECT_TRUE(edited.yearly);

    CalendarMarkForm gone(edited);
    EXPECT_EQ(tovra::test::waitTask(gone.remove()), u"已删除"_s);
    ASSERT_EQ(store.marks().size(), 1);
    EXPECT_EQ(store.marks().first().title, u"第二个"_s);
}
