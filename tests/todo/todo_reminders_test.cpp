#include <gtest/gtest.h>

#include <QSet>

#include "services/notifications.h"
#include "support/test_env.h"
#include "todo/todo_reminders.h"
#include "todo_test_support.h"
#include "toolkit/clock.h"

using tovra::test::spin;

namespace {

QDateTime now() { return Clock::now(); }

// The title repeats the id because add() passes the title on and not the id; the store gives the
// stored task an id of its own.
TodoTask taskDue(const QString& id, const QDateTime& due, QList<int> leads) {
    TodoTask t;
    t.id = id;
    t.title = id;
    t.kind = TodoKind::task;
    t.dueAt = due;
    t.leadMinutes = std::move(leads);
    t.createdAt = now();
    return t;
}

TodoTask habit(const QString& id, QList<int> days, const QString& time = QStringLiteral("20:00")) {
    TodoTask t;
    t.id = id;
    t.title = id;
    t.kind = TodoKind::habit;
    t.habitDays = std::move(days);
    t.habitTime = time;
    t.createdAt = now();
    return t;
}

class TodoRemindersTest : public todo_test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        TodoStore::setRemindersInTests(true);
        init();
    }
    // The ids of the last pass, in time order.
    QList<int> ids() const {
        // The reminders are keyed by id, which says nothing about time, so they are sorted here.
        // Tests rely on the order: first[0] is the earliest.
        auto list = store().scheduledReminders().values();
        std::stable_sort(list.begin(), list.end(), [](const TodoReminder& a, const TodoReminder& b) { return a.at < b.at; });
        QList<int> out;
        for (const auto& r : list) out.append(r.id);
        return out;
    }
    TodoTask add(TodoTask t) {
        TodoTaskInput in;
        in.title = t.title;
        in.kind = t.kind;
        in.dueAt = t.dueAt;
        in.remindAt = t.remindAt;
        in.leadMinutes = t.leadMinutes;
        in.habitDays = t.habitDays;
        in.habitTime = t.habitTime;
        TodoTask made = store().createTask(in);
        store().reschedule();
        return made;
    }
};

}  // namespace

TEST_F(TodoRemindersTest, TimesAndTexts) {
    struct Case {
        const char* name;
        TodoTask task;
        QList<QDateTime> times;
        QStringList bodies;
    };
    const QDateTime n = now();  // Tuesday 2026-12-15 10:00
    TodoTask reminder;
    reminder.id = "r";
    reminder.kind = TodoKind::reminder;
    reminder.remindAt = n.addSecs(3600);
    TodoTask passed = reminder;
    passed.remindAt = n.addSecs(-60);
    TodoTask doneReminder = reminder;
    doneReminder.done = true;
    TodoTask quick;
    quick.id = "q";
    quick.kind = TodoKind::quick;
    const QDateTime in2h = n.addSecs(7200);
    // Worked from 10:00. Due 12:00 with leads 15, 60 and 1440 gives 11:00 and 11:45; the day-ahead
    // time is past and dropped. Due 10:10 with lead 15 would have been 09:55, so one reminder at
    // the due time itself takes its place. At most four are kept, the earliest ones, so of the six
    // leads 5 and 0 fall away. The Tuesday habit gets today and 12-22 but not 12-29.
    const Case cases[] = {
        {"two of three leads ahead", taskDue("a", in2h, {15, 60, 1440}), {in2h.addSecs(-3600), in2h.addSecs(-900)},
         {"距离截止还有 1 小时", "距离截止还有 15 分钟"}},
        {"lead already passed", taskDue("a", n.addSecs(600), {15}), {n.addSecs(600)}, {"到截止时间了（10:10），完成了吗？"}},
        {"no leads", taskDue("a", in2h, {}), {}, {}},
        {"six leads keep the four earliest", taskDue("a", n.addDays(3), {0, 5, 10, 30, 60, 120}),
         {n.addDays(3).addSecs(-7200), n.addDays(3).addSecs(-3600), n.addDays(3).addSecs(-1800), n.addDays(3).addSecs(-600)},
         {"距离截止还有 2 小时", "距离截止还有 1 小时", "距离截止还有 30 分钟", "距离截止还有 10 分钟"}},
        {"a day ahead", taskDue("a", n.addDays(2), {1440}), {n.addDays(1)}, {"距离截止还有 1 天"}},
        {"reminder", reminder, {n.addSecs(3600)}, {"到点了，记得处理"}},
        {"passed reminder", passed, {}, {}},
        {"done reminder", doneReminder, {}, {}},
        {"quick", quick, {}, {}},
        {"every evening seen at 10:00", habit("h", {1, 2, 3, 4, 5, 6, 7}),
         {QDateTime(QDate(2026, 12, 15), QTime(20, 0)), QDateTime(QDate(2026, 12, 16), QTime(20, 0)),
          QDateTime(QDate(2026, 12, 17), QTime(20, 0)), QDateTime(QDate(2026, 12, 18), QTime(20, 0))},
         {"今天这一小步，别忘了", "今天这一小步，别忘了", "今天这一小步，别忘了", "今天这一小步，别忘了"}},
        {"Tuesdays seen on a Tuesday morning", habit("h", {2}, "20:30"),
         {QDateTime(QDate(2026, 12, 15), QTime(20, 30)), QDateTime(QDate(2026, 12, 22), QTime(20, 30))},
         {"今天这一小步，别忘了", "今天这一小步，别忘了"}},
        {"habit without weekdays", habit("h", {}), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two ways to the same times: timesOf() lists them in ascending order, while plan()
        // returns whole reminders keyed by id, which are sorted before comparing.
        EXPECT_EQ(TodoReminders::timesOf(c.task, n), c.times);
        const auto plan = TodoReminders::plan({c.task}, n).values();
        QStringList bodies;
        QList<QDateTime> times;
        for (const auto& r : plan) times.append(r.at);
        std::sort(times.begin(), times.end());
        EXPECT_EQ(times, c.times);
        auto sorted = plan;
        std::sort(sorted.begin(), sorted.end(), [](const TodoReminder& a, const TodoReminder& b) { return a.at < b.at; });
        for (const auto& r : sorted) bodies.append(r.body);
        EXPECT_EQ(bodies, c.bodies);
    }
    // ids are stable across runs: a fixed hash, not a seeded one
    EXPECT_EQ(TodoReminders::idFor("t-1-0", QDateTime::fromMSecsSinceEpoch(1'800'000'000'000)),
              TodoReminders::idFor(QStringLiteral("t-1-0"), QDateTime::fromMSecsSinceEpoch(1'800'000'000'000)));
    EXPECT_GE(TodoReminders::idFor("x", n), 9000);
    EXPECT_NE(TodoReminders::idFor("a", n), TodoReminders::idFor("a", n.addSecs(60)));
}

TEST_F(TodoRemindersTest, PassesBeforeAndAfter) {
    // A pass arms what is new or changed, cancels what is gone, leaves the rest.
    const TodoTask a = add(taskDue("a", now().addSecs(7200), {15}));
    // a rings at 11:45 and b at 12:15, so first[0] belongs to a and first[1] to b throughout the
    // test.
    const TodoTask b = add(taskDue("b", now().addSecs(9000), {15}));
    const QList<int> first = ids();
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(Notifications::hasTimer(first[0]));
    EXPECT_TRUE(Notifications::hasTimer(first[1]));

    // nothing changed: the same ids, nothing re-armed
    store().reschedule();
    EXPECT_EQ(ids(), first);

    // title change: same id, new title armed
    TodoTask renamed = *store().taskById(b.id);
    renamed.title = "b2";
    store().updateTask(renamed);
    store().reschedule();
    EXPECT_EQ(ids(), first);
    EXPECT_EQ(store().scheduledReminders().value(first[1]).title, "待办 · b2");

    // time change: the old id goes, a new one comes
    TodoTask moved = *store().taskById(a.id);
    moved.dueAt = moved.dueAt.addSecs(3600);
    store().updateTask(moved);
    store().reschedule();
    ASSERT_EQ(ids().size(), 2);
    EXPECT_FALSE(ids().contains(first[0]));
    EXPECT_FALSE(Notifications::hasTimer(first[0]));
    // Moved by an hour, a now rings at 12:45, after b at 12:15, so its new id is at index 1.
    const int movedId = ids()[1];
    EXPECT_TRUE(Notifications::hasTimer(movedId));

    // deleting the task at position 0 leaves the other task's reminder alone
    store().deleteTask(b.id);
    store().reschedule();
    EXPECT_EQ(ids(), QList<int>{movedId});
    EXPECT_FALSE(Notifications::hasTimer(first[1]));
    EXPECT_TRUE(Notifications::hasTimer(movedId));

    // completing it cancels it
    store().setTaskState(*store().taskById(a.id), TodoTaskState::done);
    store().reschedule();
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_EQ(Notifications::timerCount(), 0);
}

TEST_F(TodoRemindersTest, TheSecondLeadStillComesAfterTheFirstFired) {
    add(taskDue("a", now().addSecs(7200), {60, 15}));
    const QList<int> before = ids();
    ASSERT_EQ(before.size(), 2);
    // advance() takes milliseconds. 3601 seconds lead to 11:00:01, one second past the 60 minute
    // reminder of a task due at 12:00, while the one at 11:45 must keep its id and timer.
    Clock::advance(3601 * 1000);  // the first reminder has fired
    store().reschedule();
    EXPECT_EQ(ids(), QList<int>{before[1]});
    EXPECT_TRUE(Notifications::hasTimer(before[1]));
    EXPECT_EQ(store().scheduledReminders().value(before[1]).body, "距离截止还有 15 分钟");
}

TEST_F(TodoRemindersTest, HabitRemindersKeepComingInALongSession) {
    add(habit("h", {1, 2, 3, 4, 5, 6, 7}));
    QSet<int> seen;
    for (int firing = 0; firing < 12; ++firing) {
        SCOPED_TRACE(firing);
        ASSERT_EQ(ids().size(), 4);
        const TodoReminder next = store().scheduledReminders().value(ids().first());
        EXPECT_GT(next.at, now());
        EXPECT_EQ(next.at.time(), QTime(20, 0));
        seen.insert(next.id);
        // the store's own pass runs a moment after the earliest reminder
        EXPECT_EQ(store().nextPassAt(), next.at.addSecs(1));
        // Jumps to 20:00:01, one second past the earliest reminder, so the pass drops it and takes
        // in one more evening at the far end.
        Clock::setFixed(store().nextPassAt());
        store().reschedule();
    }
    EXPECT_EQ(seen.size(), 12);
}

TEST_F(TodoRemindersTest, AReminderFiresThroughTheNotificationService) {
    QStringList shown;
    Notifications::setToastSink([&](const QString& text, int) { shown.append(text); });
    // The due time is 15 minutes and 80 ms ahead, so a 15 minute lead rings in 80 ms. The advance
    // by 100 ms below then takes the clock past it.
    TodoTask t = taskDue("写周报", now().addMSecs(15 * 60 * 1000 + 80), {15});
    add(t);
    ASSERT_EQ(ids().size(), 1);
    Clock::advance(100);
    EXPECT_TRUE(tovra::test::waitUntil([&] { return !shown.isEmpty(); }, 2000));
    EXPECT_EQ(shown, QStringList{"待办 · 写周报 · 距离截止还有 15 分钟"});
    // The sink holds a reference to the local shown and has to be removed before the test returns.
    Notifications::setToastSink({});
}

TEST_F(TodoRemindersTest, SwitchOffAndClear) {
    add(taskDue("a", now().addSecs(7200), {15}));
    const QList<int> armed = ids();
    Notifications::setEnabled(false);
    // add() runs a pass of its own, and with the switch off that pass must neither arm b nor
    // cancel a.
    add(taskDue("b", now().addSecs(7200), {15}));
    EXPECT_EQ(ids(), armed);  // a pass with the switch off changes nothing
    Notifications::setEnabled(true);
    store().reschedule();
    EXPECT_EQ(ids().size(), 2);
    tovra::test::waitTask(store().clearLocal());
    EXPECT_TRUE(store().scheduledReminders().isEmpty());
    EXPECT_EQ(Notifications::timerCount(), 0);
    // Runs the event loop a little longer, so a pass left waiting in it would show up as a new
    // timer.
    spin(20);
    EXPECT_EQ(Notifications::timerCount(), 0);
}

namespace {

// The incremental plan against a whole new one after every step; the deltas,
// applied to what was armed before, must give the same.
class ReminderPlanCheck {
public:
    // m_plan takes the parameter and not m_span, because members are set up in order of
    // declaration and m_span comes later.
    explicit ReminderPlanCheck(quint32 span) : m_plan(span), m_span(span) {}
    void start(const QList<TodoTask>& tasks, const QDateTime& at) {
        m_tasks = tasks;
        apply(m_plan.rebuild(m_tasks, at));
        check(at, "rebuild");
    }
    // One step: the tasks after it, the ids it touched; false when the plan asked for a rebuild.
    bool step(const QList<TodoTask>& tasks, const QStringList& ids, const QDateTime& at, const char* what) {
        m_tasks = tasks;
        auto delta = m_plan.update(m_tasks, ids, at);
        if (!delta) {
            // rebuild() also returns a delta against what was planned before, so m_armed is
            // patched here too and not cleared.
            apply(m_plan.rebuild(m_tasks, at));
            check(at, what);
            return false;
        }
        apply(*delta);
        check(at, what);
        return true;
    }

private:
    void apply(const TodoReminderPlan::Delta& d) {
        // Cancelled ids go first: one reminder may free an id that another takes in the same
        // delta, and the other order would delete the newcomer.
        for (int id : d.cancelled) m_armed.remove(id);
        for (const auto& r : d.armed) m_armed.insert(r.id, r);
    }
    void check(const QDateTime& at, const char* what) {
        SCOPED_TRACE(what);
        const auto full = TodoReminders::plan(m_tasks, at, m_span);
        EXPECT_EQ(m_plan.reminders(), full);
        EXPECT_EQ(m_armed, full);
        // Whether two reminders asked for one id this time.
        QSet<int> asked;
        // idFor() gives the id a reminder asks for before clashes are settled. Five reminders
        // asking for 9003, 9003, 9010, 9011 and 9020 make four different ids, fewer than the five
        // planned, so a clash is counted, once per check however many there are.
        for (const auto& t : m_tasks)
            for (const auto& r : TodoReminders::remindersOf(t, at)) asked.insert(TodoReminders::idFor(t.id, r.at, m_span));
        if (asked.size() < full.size()) ++m_clashes;
    }

public:
    int clashes() const { return m_clashes; }

private:
    int m_clashes = 0;
    TodoReminderPlan m_plan;
    quint32 m_span;
    QList<TodoTask> m_tasks;
    QMap<int, TodoReminder> m_armed;
};

TodoTask planTask(int i, const QDateTime& n) {
    TodoTask t;
    t.id = QStringLiteral("t-%1").arg(i);
    t.title = t.id;
    t.createdAt = n;
    // i % 3 picks the kind, so a run of numbers mixes tasks, reminders and habits evenly. The
    // other remainders spread the times: i = 4 is a reminder at n + 3000 seconds.
    switch (i % 3) {
    case 0:
        t.kind = TodoKind::task;
        t.dueAt = n.addSecs(3600 * (1 + i % 30));
        t.leadMinutes = {15, 60};
        break;
    case 1:
        t.kind = TodoKind::reminder;
        t.remindAt = n.addSecs(600 * (1 + i % 40));
        break;
    default:
        t.kind = TodoKind::habit;
        t.habitDays = {1, 3, 5};
        t.habitTime = QStringLiteral("%1:30").arg(8 + i % 12);
        break;
    }
    return t;
}

}  // namespace

TEST(TodoReminderPlanTest, EachEditGivesWhatAWholeNewPlanGives) {
    const QDateTime n(QDate(2026, 12, 15), QTime(10, 0));
    // The whole id space and one of 40 ids, where clashes are everywhere.
    for (quint32 span : {TodoReminders::kIdSpan, 40u}) {
        SCOPED_TRACE(span);
        QList<TodoTask> tasks;
        // Positions give the kind that the edits below count on: 0, 3, 6 and 9 are tasks, 1, 4, 7
        // and 10 reminders, 2, 5, 8 and 11 habits.
        for (int i = 0; i < 12; ++i) tasks.append(planTask(i, n));
        ReminderPlanCheck check(span);
        check.start(tasks, n);
        struct Edit {
            const char* name;
            std::function<QString(QList<TodoTask>&)> apply;  // the id it touched
            qint64 laterSecs = 0;
        };
        // The edits run in order on one list, and each starts from what the last one left. The two
        // deletions shift the list, so l[2] in the final edit is t-3, where it was t-2 before.
        const Edit edits[] = {
            {"add a task at the end", [&](QList<TodoTask>& l) { l.append(planTask(20, n)); return l.last().id; }},
            {"add a habit at the end", [&](QList<TodoTask>& l) { l.append(planTask(23, n)); return l.last().id; }},
            {"move a due time", [&](QList<TodoTask>& l) { l[3].dueAt = l[3].dueAt.addSecs(5400); return l[3].id; }},
            {"move a reminder onto another's time", [&](QList<TodoTask>& l) { l[1].remindAt = l[4].remindAt; return l[1].id; }},
            {"change the leads", [&](QList<TodoTask>& l) { l[0].leadMinutes = {0, 5, 10, 30, 120}; return l[0].id; }},
            {"rename", [&](QList<TodoTask>& l) { l[6].title = QStringLiteral("改名"); return l[6].id; }},
            {"complete", [&](QList<TodoTask>& l) { l[9].done = true; return l[9].id; }},
            {"reopen", [&](QList<TodoTask>& l) { l[9].done = false; return l[9].id; }},
            {"other habit days", [&](QList<TodoTask>& l) { l[2].habitDays = {2, 4, 6, 7}; return l[2].id; }},
            {"no habit days", [&](QList<TodoTask>& l) { l[5].habitDays = {}; return l[5].id; }},
            {"another habit time", [&](QList<TodoTask>& l) { l[8].habitTime = QStringLiteral("10:05"); return l[8].id; }},
            {"habit becomes a quick task", [&](QList<TodoTask>& l) { l[11].kind = TodoKind::quick; return l[11].id; }},
            {"delete the first", [&](QList<TodoTask>& l) { return l.takeFirst().id; }},
            {"delete from the middle", [&](QList<TodoTask>& l) { return l.takeAt(4).id; }},
            {"the earliest reminder passes", [&](QList<TodoTask>&) { return QString(); }, 601},
            {"an hour later, an edit", [&](QList<TodoTask>& l) { l[2].title += QStringLiteral("！"); return l[2].id; }, 3600},
        };
        QDateTime at = n;
        for (const auto& e : edits) {
            at = at.addSecs(e.laterSecs);
            // A deletion returns the id of a task no longer in the list, and update() has to drop
            // its reminders by that id. An empty string means only time has moved.
            const QString id = e.apply(tasks);
            EXPECT_TRUE(check.step(tasks, id.isEmpty() ? QStringList{} : QStringList{id}, at, e.name)) << e.name;
        }
        // Another day: the habits' week moves, a rebuild is asked for.
        EXPECT_FALSE(check.step(tasks, {}, at.addDays(1), "next day"));
        // A task inserted anywhere but the end cannot be placed alone.
        tasks.insert(1, planTask(40, n));
        // The step before already moved the plan to this day, so the refusal here comes from the
        // position alone.
        EXPECT_FALSE(check.step(tasks, {tasks[1].id}, at.addDays(1), "inserted in the middle"));
    }
}

TEST(TodoReminderPlanTest, ARandomWalkInACrowdedIdSpace) {
    // 60 tasks over 150 ids: long runs of clashing ids merge and split.
    const QDateTime n(QDate(2026, 12, 15), QTime(7, 0));
    quint64 seed = 0x2545F4914F6CDD1Dull;
    // An xorshift generator with a fixed seed, so each run takes the same walk. The seed must not
    // be 0, which would stay 0 for good. Results lie from 0 to bound - 1, and bound must be above
    // 0.
    auto next = [&seed](int bound) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return int(seed % quint64(bound));
    };
    QList<TodoTask> tasks;
    int made = 0;
    for (; made < 30; ++made) tasks.append(planTask(made, n));
    ReminderPlanCheck check(150);
    check.start(tasks, n);
    QDateTime at = n;
    int alone = 0;
    for (int step = 0; step < 400 && !::testing::Test::HasFailure(); ++step) {
        SCOPED_TRACE(step);
        QStringList ids;
        const int what = next(6);
        // An empty list forces an append, since drawing a position from it would call next(0), a
        // division by zero. At 40 tasks a drawn 0 falls through to the last case, a habit edit.
        if ((what == 0 && tasks.size() < 40) || tasks.isEmpty()) {
            tasks.append(planTask(made++, n));
            ids.append(tasks.last().id);
        } else if (what == 1) {
            ids.append(tasks.takeAt(next(int(tasks.size()))).id);
        } else if (what == 2) {
            TodoTask& t = tasks[next(int(tasks.size()))];
            t.dueAt = at.addSecs(60 * (1 + next(600)));
            t.remindAt = t.dueAt;
            ids.append(t.id);
        } else if (what == 3) {
            TodoTask& t = tasks[next(int(tasks.size()))];
            t.done = !t.done;
            ids.append(t.id);
        } else if (what == 4) {
            // ids stays empty: up to 29 minutes pass and no task is touched, so the plan has to
            // drop fired reminders by time alone.
            at = at.addSecs(60 * next(30));  // time passes, reminders fire
        } else {
            TodoTask& a = tasks[next(int(tasks.size()))];
            TodoTask& b = tasks[next(int(tasks.size()))];
            a.habitDays = QList<int>{1 + next(7)};
            a.habitTime = b.habitTime;
            ids.append(a.id);
        }
        // A step across midnight asks for a rebuild, so not all 400 can be expected to count here.
        if (check.step(tasks, ids, at, "random step")) ++alone;
    }
    // Most steps were placed alone, most of them among clashing ids.
    EXPECT_GT(alone, 300);
    EXPECT_GT(check.clashes(), 300);
}
