// The planner screens' rules: page frame, today figures, tile looks, leads,
// pickers and the editor's working copy, all without a window.
#include <gtest/gtest.h>

#include "todo/todo_editor_form.h"
#include "todo/todo_planner_rules.h"
#include "todo_test_support.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

using PlannerRulesTest = todo_test::StoreFixture;

// Passed to the rules as now, or frozen into Clock, so no result depends on the day the suite
// runs.
const QDateTime kRulesNow(QDate(2026, 12, 15), QTime(10, 0));  // a Tuesday

TEST(PlannerPageRules, TabsAndWidth) {
    // A tab index out of range is clamped: 7 becomes 2 and -3 becomes 0. The value is not
    // converted, so the string "2", the double 1.0 and an empty variant give tab 0.
    const struct { QVariant arg; int tab; } tabs[] = {
        {QVariant(0), 0}, {QVariant(2), 2}, {QVariant(7), 2}, {QVariant(-3), 0}, {QVariant(u"2"_s), 0}, {QVariant(), 0}, {QVariant(1.0), 0},
    };
    for (const auto& k : tabs) EXPECT_EQ(TodoPageRules::initialTab(k.arg), k.tab) << k.arg.toString().toStdString();
    EXPECT_FALSE(TodoPageRules::wide(899, false));
    EXPECT_TRUE(TodoPageRules::wide(900, false));
    EXPECT_TRUE(TodoPageRules::wide(600, true));
    EXPECT_EQ(TodoPageRules::tabOf(u"focus"_s), 2);
    EXPECT_EQ(TodoPageRules::tabOf(u"other"_s), -1);
    EXPECT_EQ(TodoPageRules::dateLine(QDate(2026, 3, 7)), u"3 月 7 日 · 周六"_s);
    EXPECT_EQ(TodoPageRules::subtitle(2, QDate(2026, 3, 7)), u"专注与休息交替"_s);
    EXPECT_EQ(TodoPageRules::subtitle(1, QDate(2026, 12, 14)), u"12 月 14 日 · 周一"_s);
    EXPECT_EQ(TodoPageRules::at(QDate(2026, 12, 16), u"08:05"_s), QDateTime(QDate(2026, 12, 16), QTime(8, 5)));
    EXPECT_FALSE(TodoPageRules::at(QDate(2026, 12, 16), u"x"_s).isValid());
}

TEST(PlannerPageRules, FirstOverdueAsksTasksOnlyInStoreOrder) {
    auto task = [](const QString& id, TodoKind kind, QDateTime due, bool done = false) {
        TodoTask t;
        t.id = id;
        t.kind = kind;
        t.dueAt = kind == TodoKind::task ? due : QDateTime();
        t.remindAt = kind == TodoKind::reminder ? due : QDateTime();
        t.done = done;
        return t;
    };
    const QDateTime past = kRulesNow.addSecs(-3600);
    // The first four entries are each passed over for a different reason: a reminder, a finished
    // task, a task without a due time and one due a minute from now. a and b share one due time,
    // so only their place in the list decides between them.
    const QList<TodoTask> tasks = {
        task(u"r"_s, TodoKind::reminder, past), task(u"done"_s, TodoKind::task, past, true), task(u"none"_s, TodoKind::task, {}),
        task(u"future"_s, TodoKind::task, kRulesNow.addSecs(60)), task(u"a"_s, TodoKind::task, past), task(u"b"_s, TodoKind::task, past),
    };
    EXPECT_EQ(TodoPageRules::firstOverdue(tasks, {}, kRulesNow)->id, u"a"_s);
    // The second argument holds ids to leave out. With a left out the search goes on to b, and
    // with both out the result is empty.
    EXPECT_EQ(TodoPageRules::firstOverdue(tasks, {u"a"_s}, kRulesNow)->id, u"b"_s);
    EXPECT_FALSE(TodoPageRules::firstOverdue(tasks, {u"a"_s, u"b"_s}, kRulesNow));
}

TEST(PlannerTodayRules, SummaryAndStates) {
    auto withState = [](bool done, bool doing) {
        TodoTask t;
        t.done = done;
        t.doing = doing;
        return t;
    };
    const auto empty = TodoTodayRules::summary({});
    EXPECT_EQ(empty.progressText, u"还没开始"_s);
    EXPECT_EQ(empty.progress, 0);
    EXPECT_EQ(empty.open(), 0);
    const QList<TodoTask> five = {withState(true, false), withState(true, true), withState(false, true), withState(false, false),
                                  withState(false, false)};
    const auto s = TodoTodayRules::summary(five);
    EXPECT_EQ(s.progressText, u"2 / 5"_s);
    EXPECT_DOUBLE_EQ(s.progress, 0.4);
    EXPECT_EQ(s.todo, 2);
    EXPECT_EQ(s.doing, 1);  // done wins over doing
    EXPECT_EQ(s.done, 2);
    EXPECT_EQ(s.open(), 3);
    // The filter has to rank the flags as the summary does, or its lists would disagree with the
    // counts.
    EXPECT_EQ(TodoTodayRules::inState(five, TodoTaskState::done).size(), 2);
    EXPECT_EQ(TodoTodayRules::look(TodoTaskState::doing).emptyHint, u"在任务卡右下角把状态改成进行中"_s);
    EXPECT_EQ(TodoTodayRules::focusLine(25, 3), u"专注 25 分钟 · 连续 3 天"_s);
}

TEST(PlannerTileRules, BordersAndMarks) {
    // The rows fix which state wins. Overdue beats doing, so the border is stamp and not accent.
    // Done beats overdue: the border goes back to line, and the tile fades and loses its shadow
    // and bold title. A priority of 1 sets the key mark and leaves the border alone.
    const struct {
        const char* name;
        TodoKind kind;
        int dueMinutes;  // from now; 0 for none
        bool done, doing;
        int priority;
        TodoColorRole border;
        bool overdue, faded, shadow, bold, key;
    } cases[] = {
        {"plain", TodoKind::task, 60, false, false, 0, TodoColorRole::line, false, false, true, true, false},
        {"overdue", TodoKind::task, -60, false, false, 0, TodoColorRole::stamp, true, false, true, true, false},
        {"overdue doing", TodoKind::task, -60, false, true, 0, TodoColorRole::stamp, true, false, true, true, false},
        {"overdue done", TodoKind::task, -60, true, false, 0, TodoColorRole::line, false, true, false, false, false},
        {"doing", TodoKind::task, 60, false, true, 0, TodoColorRole::accent, false, false, true, true, false},
        {"key", TodoKind::quick, 0, false, false, 1, TodoColorRole::line, false, false, true, true, true},
        {"reminder past", TodoKind::reminder, -5, false, false, 0, TodoColorRole::stamp, true, false, true, true, false},
        {"habit never overdue", TodoKind::habit, 0, false, false, 0, TodoColorRole::line, false, false, true, true, false},
    };
    for (const auto& k : cases) {
        TodoTask t;
        t.kind = k.kind;
        const QDateTime at = k.dueMinutes ? kRulesNow.addSecs(k.dueMinutes * 60) : QDateTime();
        if (k.kind == TodoKind::task) t.dueAt = at;
        if (k.kind == TodoKind::reminder) t.remindAt = at;
        t.done = k.done;
        t.doing = k.doing;
        t.priority = k.priority;
        const TodoTileLook l = TodoTileLook::of(t, kRulesNow);
        EXPECT_EQ(l.border, k.border) << k.name;
        EXPECT_EQ(l.overdue, k.overdue) << k.name;
        EXPECT_EQ(l.faded, k.faded) << k.name;
        EXPECT_EQ(l.shadow, k.shadow) << k.name;
        EXPECT_EQ(l.boldTitle, k.bold) << k.name;
        EXPECT_EQ(l.keyMark, k.key) << k.name;
    }
    TodoTask t;
    // Entries are found by position: index 1 is the mark entry, whose label flips with the
    // priority, and index 2 is the one in the danger colour. Reordering the menu breaks these
    // checks.
    EXPECT_EQ(TodoMenuRules::taskMenu(t)[1].label, u"标记重点"_s);
    t.priority = 1;
    const auto menu = TodoMenuRules::taskMenu(t);
    EXPECT_EQ(menu[1].label, u"取消重点"_s);
    EXPECT_EQ(menu[2].color, TodoColorRole::danger);
    EXPECT_EQ(TodoMenuRules::stateEntry(TodoTaskState::doing), u"标记为进行中"_s);
}

TEST(PlannerLeadRules, LabelsSummaryAndSelection) {
    const auto& choices = TodoLeadRules::choices();
    ASSERT_EQ(choices.size(), 14);
    const QStringList labels = {u"截止时"_s,      u"提前 5 分钟"_s,  u"提前 10 分钟"_s, u"提前 15 分钟"_s, u"提前 30 分钟"_s,
                                u"提前 45 分钟"_s, u"提前 1 小时"_s,  u"提前 2 小时"_s,  u"提前 3 小时"_s,  u"提前 4 小时"_s,
                                u"提前 12 小时"_s, u"提前 1 天"_s,    u"提前 2 天"_s,    u"提前 1 周"_s};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(choices[i].label, labels[i]);
    // The text names the smallest lead and, for more than one, the count of all of them: 1440, 0
    // and 60 read as at the due time, 3 items. A lead between units is cut down, not rounded: 90
    // minutes shows 1 hour, and 2879, one minute short of two days, shows 1 day. A negative lead
    // counts as 0.
    const struct { QList<int> leads; const char* text; } summaries[] = {
        {{15}, "提醒：提前 15 分钟"}, {{1440, 0, 60}, "提醒：截止时 等 3 项"}, {{90}, "提醒：提前 1 小时"},
        {{}, "不提醒"}, {{-5}, "提醒：截止时"}, {{20160}, "提醒：提前 2 周"}, {{2879, 10079}, "提醒：提前 1 天 等 2 项"},
    };
    for (const auto& k : summaries) EXPECT_EQ(TodoLeadRules::fieldText(k.leads), QString::fromUtf8(k.text));

    TodoLeadSelection sel({15, 90});
    EXPECT_TRUE(sel.contains(90));  // no row, still kept
    sel.toggle(60);
    sel.toggle(5);
    sel.toggle(5);  // twice: as it was
    EXPECT_EQ(sel.result(), (QList<int>{15, 60, 90}));
    sel.clear();
    EXPECT_TRUE(sel.result().isEmpty());
}

TEST(PlannerPickerRules, TimeTextAndDateRange) {
    // Numbers out of range are clamped, so 25:70 becomes 23:59 and -3:-1 becomes 00:00. An hour
    // that cannot be read gives the default 20:00, while unreadable minutes only become 0 and the
    // hour stays: 08:xx is 08:00.
    const struct { const char* text; int h, m; } times[] = {
        {"7", 7, 0}, {"25:70", 23, 59}, {"", 20, 0}, {"ab", 20, 0}, {"8:5", 8, 5}, {"08:xx", 8, 0}, {"-3:-1", 0, 0}, {"18:00", 18, 0},
    };
    for (const auto& k : times) {
        const auto [h, m] = TodoPickerRules::parseTime(QString::fromUtf8(k.text));
        EXPECT_EQ(h, k.h) << k.text;
        EXPECT_EQ(m, k.m) << k.text;
    }
    EXPECT_EQ(TodoPickerRules::timeText(8, 5), u"08:05"_s);
    EXPECT_EQ(TodoPickerRules::hourItem(7), u"07 时"_s);
    EXPECT_EQ(TodoPickerRules::minuteItem(0), u"00 分"_s);

    // The range runs from one year before now to two years after it, with both end days included.
    // Without a chosen date the picker starts on today.
    const auto r = TodoPickerRules::dateRange(QDateTime(QDate(2025, 6, 15), QTime(9, 30)), std::nullopt);
    EXPECT_EQ(r.first, QDate(2024, 6, 15));
    EXPECT_EQ(r.last, QDate(2027, 6, 15));
    EXPECT_EQ(r.initial, QDate(2025, 6, 15));
    EXPECT_TRUE(TodoPickerRules::inRange(r, QDate(2027, 6, 15)));
    EXPECT_FALSE(TodoPickerRules::inRange(r, QDate(2027, 6, 16)));
    EXPECT_FALSE(TodoPickerRules::inRange(r, QDate(2024, 6, 14)));
    EXPECT_EQ(TodoPickerRules::dateRange(kRulesNow, QDate(2026, 1, 2)).initial, QDate(2026, 1, 2));
    // Weeks start on Monday, so the blanks before the 1st are Qt's dayOfWeek() less one: Monday 1
    // - 1 = 0, Sunday 7 - 1 = 6.
    EXPECT_EQ(TodoPickerRules::leadingBlanks(QDate(2026, 6, 1)), 0);  // a Monday
    EXPECT_EQ(TodoPickerRules::leadingBlanks(QDate(2026, 2, 1)), 6);  // a Sunday
    EXPECT_EQ(TodoPickerRules::monthTitle(QDate(2026, 6, 1)), u"2026 年 6 月"_s);
}

TEST_F(PlannerRulesTest, DayLabel) {
    Clock::setFixed(kRulesNow);
    EXPECT_EQ(formatDayLabel(kRulesNow.addSecs(3 * 3600)), u"今天"_s);
    EXPECT_EQ(formatDayLabel(kRulesNow.addDays(1)), u"明天"_s);
    EXPECT_EQ(formatDayLabel(QDateTime(QDate(2027, 3, 7), QTime(1, 0))), u"3 月 7 日"_s);
}

TEST_F(PlannerRulesTest, EditorFillsPerKind) {
    Clock::setFixed(kRulesNow);
    init();
    TodoEditorForm fresh(std::nullopt);
    EXPECT_EQ(fresh.kind, TodoKind::task);
    EXPECT_EQ(fresh.dueAt, QDateTime(QDate(2026, 12, 16), QTime(18, 0)));
    EXPECT_EQ(fresh.leadMinutes, QList<int>{15});
    EXPECT_EQ(fresh.priority, 0);
    EXPECT_EQ(fresh.categoryId, store().categories().first().id);
    EXPECT_EQ(fresh.listId, store().lists().first().id);
    // The given day takes the place of today, and the due date is still the day after it: 12-20
    // gives 12-21 at 18:00.
    TodoEditorForm forDay(std::nullopt, QDate(2026, 12, 20));
    EXPECT_EQ(forDay.dueAt, QDateTime(QDate(2026, 12, 21), QTime(18, 0)));

    TodoTask reminder;
    reminder.id = u"x"_s;
    reminder.kind = TodoKind::reminder;
    // An existing task with a missing time is filled by kind: a reminder gets today at 20:00, a
    // task tomorrow at 18:00. A new form switched to reminder gets an hour from now instead.
    EXPECT_EQ(TodoEditorForm(reminder).remindAt, QDateTime(QDate(2026, 12, 15), QTime(20, 0)));
    TodoTask bare;
    bare.id = u"y"_s;
    EXPECT_EQ(TodoEditorForm(bare).dueAt, QDateTime(QDate(2026, 12, 16), QTime(18, 0)));
    TodoTask habit;
    habit.id = u"z"_s;
    habit.kind = TodoKind::habit;
    // With the time emptied and no days set, the form falls back to Monday to Friday at 20:00.
    // Days are numbered from 1 for Monday.
    habit.habitTime = {};
    const TodoEditorForm h(habit);
    EXPECT_EQ(h.habitDays, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(h.habitTime, u"20:00"_s);
}

TEST_F(PlannerRulesTest, EditorKindSwitchKeepsEverything) {
    Clock::setFixed(kRulesNow);
    init();
    TodoEditorForm f(std::nullopt);
    const QDateTime due = f.dueAt;
    f.leadMinutes = {0, 60};
    f.addSubtask(u"  买票 "_s);
    f.switchKind(TodoKind::reminder);
    // remindAt had no value yet, so the switch fills it with 10:00 plus one hour. dueAt is a
    // separate field, which is why it survives the way back to task.
    EXPECT_EQ(f.remindAt, kRulesNow.addSecs(3600));
    f.switchKind(TodoKind::habit);
    EXPECT_EQ(f.habitDays, (QList<int>{1, 2, 3, 4, 5}));
    f.switchKind(TodoKind::task);
    EXPECT_EQ(f.dueAt, due);
    EXPECT_EQ(f.leadMinutes, (QList<int>{0, 60}));
    EXPECT_EQ(f.subtasks.size(), 1);
    EXPECT_EQ(f.subtasks[0].title, u"买票"_s);
    EXPECT_FALSE(f.addSubtask(u"   "_s));
    f.error = u"x"_s;
    f.switchKind(TodoKind::quick);
    EXPECT_FALSE(f.error);

    // Picking: the date keeps the time of day, the time keeps the date.
    TodoEditorForm g(std::nullopt);
    g.applyDate(QDate(2027, 1, 3));
    EXPECT_EQ(g.dueAt, QDateTime(QDate(2027, 1, 3), QTime(18, 0)));
    g.applyTime(u"07:45"_s);
    EXPECT_EQ(g.dueAt, QDateTime(QDate(2027, 1, 3), QTime(7, 45)));
    // From here the pickers write to remindAt. The switch set it to 11:00 today, so the new time
    // lands on 12-15, and 09:00 is accepted although it is already past.
    g.switchKind(TodoKind::reminder);
    g.applyTime(u"09:00"_s);
    EXPECT_EQ(g.remindAt, QDateTime(kRulesNow.date(), QTime(9, 0)));
    EXPECT_EQ(g.dueAt, QDateTime(QDate(2027, 1, 3), QTime(7, 45)));
}

TEST_F(PlannerRulesTest, EditorSaveErrorsCreateAndUpdate) {
    Clock::setFixed(kRulesNow);
    init();
    TodoEditorForm f(std::nullopt);
    // A title of blanks counts as missing. save() then fails, leaves its reason in error and
    // stores nothing.
    f.title = u"   "_s;
    EXPECT_FALSE(f.save());
    EXPECT_EQ(f.error, u"先写一个任务名"_s);
    f.setTitle(u"交报告"_s);
    EXPECT_FALSE(f.error);
    f.dueAt = {};
    EXPECT_FALSE(f.save());
    EXPECT_EQ(f.error, u"待办需要选一个截止时间"_s);
    f.switchKind(TodoKind::reminder);
    // The time is cleared after the switch, because the switch itself fills one in.
    f.remindAt = {};
    EXPECT_FALSE(f.save());
    EXPECT_EQ(f.error, u"提醒需要选一个时间"_s);
    EXPECT_TRUE(store().tasks().isEmpty());

    // Create: leads sorted for a task, steps get the task's id.
    TodoEditorForm n(std::nullopt);
    n.title = u"  交报告 "_s;
    n.note = u" 第三章 "_s;
    n.leadMinutes = {60, 0};
    n.addSubtask(u"列提纲"_s);
    n.addSubtask(u"写初稿"_s);
    const auto made = n.save();
    ASSERT_TRUE(made);
    // saving stays true after a successful save; a repeated call returns nothing and the store
    // still holds one task.
    EXPECT_TRUE(n.saving);
    EXPECT_FALSE(n.save());  // a second tap saves nothing
    ASSERT_EQ(store().tasks().size(), 1);
    const TodoTask stored = store().tasks().first();
    EXPECT_EQ(stored.title, u"交报告"_s);
    EXPECT_EQ(stored.note, u"第三章"_s);
    EXPECT_EQ(stored.leadMinutes, (QList<int>{0, 60}));
    EXPECT_EQ(stored.source, u"manual"_s);
    ASSERT_EQ(stored.subtasks.size(), 2);
    EXPECT_TRUE(stored.subtasks[0].id.startsWith(u"new-"_s));
    // A step's id ends with its task's id, which keeps steps of different tasks apart; the part
    // before that keeps steps of one task apart.
    EXPECT_TRUE(stored.subtasks[0].id.endsWith(u'-' + stored.id));
    EXPECT_NE(stored.subtasks[0].id, stored.subtasks[1].id);

    // Update: as a reminder it drops due time and leads; steps keep their ids and done flags.
    store().toggleSubtask(stored.subtasks[0].id);
    // The form is built from the store after the toggle. Built from stored, a copy taken before
    // it, it would carry the old done flag.
    TodoEditorForm e(store().tasks().first());
    EXPECT_TRUE(e.editing());
    e.switchKind(TodoKind::reminder);
    e.addSubtask(u"打印"_s);
    ASSERT_TRUE(e.save());
    const TodoTask after = store().tasks().first();
    EXPECT_EQ(after.kind, TodoKind::reminder);
    EXPECT_FALSE(after.dueAt.isValid());
    EXPECT_TRUE(after.leadMinutes.isEmpty());
    EXPECT_EQ(after.remindAt, kRulesNow.addSecs(3600));
    ASSERT_EQ(after.subtasks.size(), 3);
    EXPECT_TRUE(after.subtasks[0].done);
    EXPECT_EQ(after.subtasks[0].id, stored.subtasks[0].id);
    EXPECT_TRUE(after.subtasks[2].id.startsWith(u"new-"_s));
    EXPECT_EQ(after.createdAt, stored.createdAt);

    // A habit with no day: an existing one keeps none, a new one gets all seven.
    TodoEditorForm hx(after);
    hx.switchKind(TodoKind::habit);
    hx.habitDays.clear();
    ASSERT_TRUE(hx.save());
    EXPECT_TRUE(store().tasks().first().habitDays.isEmpty());
    // Saving drops the fields of the kind left behind, here the reminder's time.
    EXPECT_FALSE(store().tasks().first().remindAt.isValid());
    TodoEditorForm hn(std::nullopt);
    hn.title = u"跑步"_s;
    hn.switchKind(TodoKind::habit);
    hn.habitDays.clear();
    ASSERT_TRUE(hn.save());
    EXPECT_EQ(store().tasks().last().habitDays, (QList<int>{1, 2, 3, 4, 5, 6, 7}));

    // first() is the edited task, now a habit. New tasks go to the end of the list, so removing
    // this one leaves the habit created above.
    TodoEditorForm d(store().tasks().first());
    d.remove();
    EXPECT_EQ(store().tasks().size(), 1);
}

}  // namespace
