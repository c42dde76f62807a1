#include <gtest/gtest.h>

#include "services/notifications.h"
#include "support/test_env.h"
#include "todo/todo_reminders.h"
#include "todo_test_support.h"
#include "toolkit/clock.h"

using tovra::test::spin;

namespace {

QDateTime now() { return Clock::now(); }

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
        Clock::setFixed(store().nextPassAt());
        store().reschedule();
    }
    EXPECT_EQ(seen.size(), 12);
}

TEST_F(TodoRemindersTest, AReminderFiresThroughTheNotificationService) {
    QStringList shown;
    Notifications::setToastSink([&](const QString& text, int) { shown.append(text); });
    TodoTask t = taskDue("写周报", now().addMSecs(15 * 60 * 1000 + 80), {15});
    add(t);
    ASSERT_EQ(ids().size(), 1);
    Clock::advance(100);
    EXPECT_TRUE(tovra::test::waitUntil([&] { return !shown.isEmpty(); }, 2000));
    EXPECT_EQ(shown, QStringList{"待办 · 写周报 · 距离截止还有 15 分钟"});
    Notifications::setToastSink({});
}

TEST_F(TodoRemindersTest, SwitchOffAndClear) {
    add(taskDue("a", now().addSecs(7200), {15}));
    const QList<int> armed = ids();
    Notifications::setEnabled(false);
    add(taskDue("b", now().addSecs(7200), {15}));
    EXPECT_EQ(ids(), armed);  // a pass with the switch off changes nothing
    Notifications::setEnabled(true);
    store().reschedule();
    EXPECT_EQ(ids().size(), 2);
    tovra::test::waitTask(store().clearLocal());
    EXPECT_TRUE(store().scheduledReminders().isEmpty());
    EXPECT_EQ(Notifications::timerCount(), 0);
    spin(20);
    EXPECT_EQ(Notifications::timerCount(), 0);
}
