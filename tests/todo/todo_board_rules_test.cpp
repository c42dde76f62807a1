// The rules behind the schedule view, the data board, its mini charts, the
// mood journal and the icon table, without a window.
#include <gtest/gtest.h>

#include "todo/todo_board_rules.h"
#include "todo/todo_icon_table.h"
#include "todo/todo_schedule_rules.h"
#include "todo_test_support.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

using Marker = TodoScheduleRules::Marker;
using Kind = TodoScheduleRules::Row::Kind;

// The time lands in dueAt for a task and in remindAt for a reminder. Habit and quick ignore it, so
// a habit needs its days and time set afterwards. createdAt is fixed to keep results independent
// of the clock.
TodoTask boardTask(const QString& title, TodoKind kind, QDateTime at, bool done = false, bool doing = false) {
    TodoTask t;
    t.id = u"t-"_s + title;
    t.title = title;
    t.kind = kind;
    if (kind == TodoKind::task) t.dueAt = at;
    if (kind == TodoKind::reminder) t.remindAt = at;
    t.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
    t.done = done;
    t.doing = doing;
    return t;
}

TEST(ScheduleRules, CellSizesAndTitlesByModeAndWidth) {
    // Two titles take 104 in week mode but 96 in month mode, so the height cannot be derived from
    // the number of titles alone.
    const struct { bool week, wide; int titles, height; } cases[] = {
        {true, false, 2, 104}, {true, true, 4, 132}, {false, false, 1, 78}, {false, true, 2, 96},
    };
    for (const auto& k : cases) {
        const auto spec = TodoScheduleRules::cellSpec(k.week, k.wide);
        EXPECT_EQ(spec.titles, k.titles) << k.week << k.wide;
        EXPECT_EQ(spec.height, k.height) << k.week << k.wide;
    }
}

TEST(ScheduleRules, GridTitlesPagingAndModes) {
    // June 2026 begins on a Monday, February 2026 on a Sunday.
    EXPECT_EQ(TodoScheduleRules::cells(false, QDate(2026, 6, 1), QDate(2026, 6, 3)).size(), 30);
    // Weeks start on Monday, so a month that begins on a Sunday gets six invalid dates in front.
    // None are added behind: the grid has 34 cells, not 35.
    const QList<QDate> feb = TodoScheduleRules::cells(false, QDate(2026, 2, 1), QDate(2026, 2, 3));
    EXPECT_EQ(feb.size(), 6 + 28);
    EXPECT_FALSE(feb[5].isValid());
    EXPECT_EQ(feb[6], QDate(2026, 2, 1));
    // Week mode goes by the selected day, here a Sunday, so the week runs from the Monday six days
    // earlier up to that day.
    const QList<QDate> week = TodoScheduleRules::cells(true, QDate(2026, 1, 1), QDate(2026, 2, 1));
    EXPECT_EQ(week.first(), QDate(2026, 1, 26));
    EXPECT_EQ(week.last(), QDate(2026, 2, 1));
    // The month may be left empty in week mode, as the title comes from the week around the day; 1
    // February 2024 is a Thursday.
    EXPECT_EQ(TodoScheduleRules::title(true, {}, QDate(2024, 2, 1)), u"1 月 29 日 - 2 月 4 日"_s);
    EXPECT_EQ(TodoScheduleRules::title(false, QDate(2026, 12, 1), QDate(2026, 12, 15)), u"2026 年 12 月"_s);

    // The view starts in week mode, so one page is seven days, and paging by week takes the month
    // along with the day.
    TodoScheduleRules::View v = TodoScheduleRules::initial(QDate(2026, 12, 28));
    v = TodoScheduleRules::paged(v, 1);  // a week on: into January
    EXPECT_EQ(v.day, QDate(2027, 1, 4));
    EXPECT_EQ(v.month, QDate(2027, 1, 1));
    // A tap on a day of the next month leaves the month; month mode shows the month held.
    v = TodoScheduleRules::initial(QDate(2026, 12, 28));
    v = TodoScheduleRules::selected(v, QDate(2027, 1, 2));
    v = TodoScheduleRules::withMode(v, false);
    EXPECT_EQ(v.month, QDate(2026, 12, 1));
    EXPECT_EQ(v.day, QDate(2027, 1, 2));
    // Month paging keeps the day; back to week mode brings the month to the day's.
    v = TodoScheduleRules::paged(v, -1);
    EXPECT_EQ(v.month, QDate(2026, 11, 1));
    EXPECT_EQ(v.day, QDate(2027, 1, 2));
    v = TodoScheduleRules::withMode(v, true);
    EXPECT_EQ(v.month, QDate(2027, 1, 1));
}

TEST(ScheduleRules, MarkersByPrecedence) {
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));
    const QDate day(2026, 12, 15);
    const TodoTask late = boardTask(u"迟"_s, TodoKind::task, QDateTime(day, QTime(9, 0)));
    const TodoTask going = boardTask(u"行"_s, TodoKind::task, QDateTime(day, QTime(18, 0)), false, true);
    const TodoTask done = boardTask(u"完"_s, TodoKind::task, QDateTime(day, QTime(8, 0)), true);
    const TodoTask later = boardTask(u"后"_s, TodoKind::task, QDateTime(day, QTime(19, 0)));
    // Precedence is overdue, then doing, then allDone. late was due three hours before now and
    // wins over going. One open task, as in done with later, is enough to lose allDone, and an
    // empty day gives none rather than allDone.
    const struct { QList<TodoTask> tasks; Marker marker; } cases[] = {
        {{late, going}, Marker::overdue}, {{going, done}, Marker::doing}, {{done}, Marker::allDone}, {{done, later}, Marker::none}, {{}, Marker::none},
    };
    for (const auto& k : cases) EXPECT_EQ(TodoScheduleRules::marker(k.tasks, now), k.marker) << k.tasks.size();
}

TEST(ScheduleRules, TimelineOrderAndTheNowRow) {
    const QDate day(2026, 12, 15);
    TodoTask habit = boardTask(u"拉伸"_s, TodoKind::habit, {});
    habit.habitDays = {1, 2, 3, 4, 5, 6, 7};
    habit.habitTime = u"07:30"_s;
    // Created on 1 December yet listed on the 15th: timeline takes the tasks it is given and does
    // not ask whether a quick task belongs to the day.
    TodoTask quick = boardTask(u"随手"_s, TodoKind::quick, {});
    const QList<TodoTask> tasks = {boardTask(u"晚"_s, TodoKind::task, QDateTime(day, QTime(20, 0))), quick,
                                   boardTask(u"早"_s, TodoKind::reminder, QDateTime(day, QTime(8, 0))), habit};
    // Writes the rows as one line of text. r.task is an index into the list passed to timeline, so
    // titles must be taken from that same list. The now row is tested for first, before any title
    // is looked up.
    auto shape = [&](const QDateTime& now) {
        QStringList out;
        for (const auto& r : TodoScheduleRules::timeline(tasks, day, now))
            out.append(r.kind == Kind::now ? u"now"_s : r.kind == Kind::allDay ? u"全天:"_s + tasks[r.task].title : hourMinute(r.at) + u':' + tasks[r.task].title);
        return out.join(u' ');
    };
    // All-day rows lead and timed ones follow by hour, whatever the order of the input. The now
    // row sits between 08:00 and 20:00 at noon, falls to the end at 21:00, and is missing when now
    // lies on another day.
    EXPECT_EQ(shape(QDateTime(day, QTime(12, 0))), u"全天:随手 07:30:拉伸 08:00:早 now 20:00:晚"_s);
    EXPECT_EQ(shape(QDateTime(day, QTime(21, 0))), u"全天:随手 07:30:拉伸 08:00:早 20:00:晚 now"_s);
    EXPECT_EQ(shape(QDateTime(day.addDays(-1), QTime(12, 0))), u"全天:随手 07:30:拉伸 08:00:早 20:00:晚"_s);
    const QList<TodoTask> allDay = {quick};
    EXPECT_EQ(TodoScheduleRules::timeline(allDay, day, QDateTime(day, QTime(12, 0))).last().kind, Kind::now);
}

TEST(BoardRules, TaskFiguresAndHighlights) {
    const QDate day(2026, 12, 15);
    const QList<TodoTask> three = {boardTask(u"读书"_s, TodoKind::task, {}, true), boardTask(u"写信"_s, TodoKind::task, {}, false, true),
                                   boardTask(u"买菜"_s, TodoKind::task, {})};
    // The percentage is rounded, 1 of 3 to 33 and 2 of 3 to 67, and an empty list must give 0%
    // without dividing by zero.
    const struct { QList<TodoTask> tasks; const char* percent; const char* ratio; } figures[] = {
        {three, "33%", "1 / 3"},
        {{three[0], three[0], three[2]}, "67%", "2 / 3"},
        {{three[0], three[2]}, "50%", "1 / 2"},
        {{}, "0%", "0 / 0"},
    };
    for (const auto& k : figures) {
        const auto f = TodoBoardRules::taskFigures(k.tasks);
        EXPECT_EQ(f.percent, QString::fromUtf8(k.percent));
        EXPECT_EQ(f.ratio, QString::fromUtf8(k.ratio));
    }
    auto mood = [&](MoodKind k, int hour) { return MoodEntry{u"m"_s, Clock::dayKey(day), k, {}, QDateTime(day, QTime(hour, 0))}; };
    // happy appears twice on purpose: the row names each kind once, in order of first appearance,
    // while its count covers all three entries.
    TodoBoardRules::DayFacts facts{three, 25, 3, {mood(MoodKind::happy, 8), mood(MoodKind::calm, 12), mood(MoodKind::happy, 20)}, true, true, 4};
    QStringList texts;
    for (const auto& h : TodoBoardRules::highlights(facts)) texts.append(h.text);
    EXPECT_EQ(texts, (QStringList{u"完成 1 / 3 条任务，1 条进行中"_s, u"做完：读书"_s, u"专注 25 分钟"_s, u"小游戏 3 分钟"_s,
                                  u"心情 开心、平静（3 次）"_s, u"已打卡，连续 4 天"_s}));
    // Another day: no check-in row; an empty day has none but that.
    facts.isToday = false;
    EXPECT_EQ(TodoBoardRules::highlights(facts).size(), 5);
    // No tasks, no minutes and no moods yield no rows, so only the check-in row is left, and it is
    // there because the day is today.
    EXPECT_EQ(TodoBoardRules::highlights({{}, 0, 0, {}, true, false, 0}),
              (QList<TodoHighlight>{{TodoBoardIcons::calendarCheck(), u"今天还没打卡"_s}}));
    EXPECT_EQ(TodoBoardRules::dayChip(day, day), u"今天 · 12月15日"_s);
    EXPECT_EQ(TodoBoardRules::dayChip(day.addDays(-1), day), u"2026年12月14日"_s);
    EXPECT_EQ(TodoBoardRules::footer(day.addDays(-1), day), u"正在查看 12 月 14 日 的记录"_s);
    EXPECT_TRUE(TodoBoardRules::footer(day, day).isEmpty());
    // Minutes belong to the calendar day of the session's own time: 00:10 and 09:00 give 25 + 15 =
    // 40, while the 30 of 23:50 the evening before stay out.
    const QList<PomoSession> sessions = {{QDateTime(day, QTime(0, 10)), 25}, {QDateTime(day.addDays(-1), QTime(23, 50)), 30},
                                         {QDateTime(day, QTime(9, 0)), 15}};
    EXPECT_EQ(TodoBoardRules::focusMinutesOn(sessions, day), 40);
}

TEST(BoardRules, AutoReviewDeadlineAndWindow) {
    const QDate day(2026, 12, 15);
    // Hour and minute fall back separately, to 21 and to 30, when they are missing or cannot be
    // read: abc gives 21:30, 9 gives 09:30 and 22:x gives 22:30. 24:00 is not rejected but carried
    // to midnight of the next day.
    const struct { const char* time; QDateTime at; } deadlines[] = {
        {"21:30", QDateTime(day, QTime(21, 30))}, {"abc", QDateTime(day, QTime(21, 30))}, {"9", QDateTime(day, QTime(9, 30))},
        {"7:5", QDateTime(day, QTime(7, 5))},      {"22:x", QDateTime(day, QTime(22, 30))}, {"24:00", QDateTime(day.addDays(1), QTime(0, 0))},
    };
    for (const auto& k : deadlines) EXPECT_EQ(TodoBoardRules::autoReviewDeadline(day, QString::fromUtf8(k.time)), k.at) << k.time;
    const QString t = u"21:30"_s;
    EXPECT_FALSE(TodoBoardRules::autoReviewDue(true, t, QDateTime(day, QTime(21, 29)), false));
    EXPECT_TRUE(TodoBoardRules::autoReviewDue(true, t, QDateTime(day, QTime(21, 31)), false));
    // With the last argument true nothing is due, even though the deadline has passed.
    EXPECT_FALSE(TodoBoardRules::autoReviewDue(true, t, QDateTime(day, QTime(21, 31)), true));
    EXPECT_FALSE(TodoBoardRules::autoReviewDue(false, t, QDateTime(day, QTime(21, 31)), false));
    // 24:00 lies in the next day, so even 23:59 has not reached it.
    EXPECT_FALSE(TodoBoardRules::autoReviewDue(true, u"24:00"_s, QDateTime(day, QTime(23, 59)), false));
    EXPECT_EQ(TodoBoardRules::autoReviewLine(true, t), u"每天 21:30 自动总结"_s);
    EXPECT_EQ(TodoBoardRules::autoReviewLine(false, t), u"自动复盘未开启"_s);
}

TEST(BoardRules, MiniBarsGeometry) {
    // The bar area is the height less 34, but at least 6: 132 leaves 98, while 30 would leave -4
    // and gets 6. A bar's height is its share of the largest value, so 1 of 4 gives 24.5; a zero
    // keeps a stub of 3 and alpha -1. A last bar with a value gets 255 and earlier ones 130, even
    // when the values are equal.
    const struct { QList<int> values; double height; double area; QList<double> heights; QList<int> alphas; } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, 132, 98, {3, 3, 3, 3, 3, 3, 3}, {-1, -1, -1, -1, -1, -1, -1}},
        {{1, 0, 2, 0, 0, 0, 4}, 132, 98, {24.5, 3, 49, 3, 3, 3, 98}, {130, -1, 130, -1, -1, -1, 255}},
        {{5, 5}, 96, 62, {62, 62}, {130, 255}},
        {{1}, 30, 6, {6}, {255}},
    };
    for (const auto& k : cases) {
        const auto g = TodoMiniBarsGeometry::of(k.values, k.height);
        EXPECT_DOUBLE_EQ(g.barArea, k.area);
        EXPECT_EQ(g.heights, k.heights);
        EXPECT_EQ(g.alphas, k.alphas);
    }
}

TEST(MoodRules, RecordTimeForTodayAndAnotherDay) {
    const QDateTime now(QDate(2026, 12, 15), QTime(14, 5, 33, 250));
    // For today the moment is kept to the millisecond. Another day, past or future, takes over
    // only hour and minute, so 14:05:33.250 becomes 14:05.
    EXPECT_EQ(TodoMoodRules::recordTime(QDate(2026, 12, 15), now), now);
    EXPECT_EQ(TodoMoodRules::recordTime(QDate(2026, 12, 14), now), QDateTime(QDate(2026, 12, 14), QTime(14, 5)));
    EXPECT_EQ(TodoMoodRules::recordTime(QDate(2026, 12, 20), now), QDateTime(QDate(2026, 12, 20), QTime(14, 5)));
    EXPECT_EQ(TodoMoodRules::dialogDate(QDate(2026, 3, 7)), u"2026 年 3 月 7 日"_s);
}

TEST(IconTable, KeysChoicesAndTheFlagFallback) {
    EXPECT_EQ(TodoIconTable::keys().size(), 26);
    EXPECT_EQ(TodoIconTable::choices().size(), 18);
    // Each choice must be a real key, or paths would fall back to flag for it without any sign.
    for (const QString& k : TodoIconTable::choices()) EXPECT_TRUE(TodoIconTable::has(k)) << k.toStdString();
    EXPECT_TRUE(TodoIconTable::has(u"board"_s));
    EXPECT_FALSE(TodoIconTable::choices().contains(u"board"_s));
    EXPECT_EQ(TodoIconTable::paths(u"nope"_s), TodoIconTable::paths(u"flag"_s));
    EXPECT_EQ(TodoIconTable::paths(QString()), TodoIconTable::paths(u"flag"_s));
    // Shows that the two equalities above come from the fallback and not from all keys sharing one
    // drawing.
    EXPECT_NE(TodoIconTable::paths(u"board"_s), TodoIconTable::paths(u"flag"_s));
    EXPECT_TRUE(TodoIconTable::document(u"heart"_s).contains(u"stroke-width=\"2\""_s));
    EXPECT_EQ(TodoIconTable::colors().size(), 8);
}

}  // namespace
