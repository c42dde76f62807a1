#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "todo/todo_models.h"
#include "todo_test_support.h"
#include "toolkit/clock.h"

namespace {

// Text that fails to parse gives an empty object and no error, so a typo in a test's JSON shows up
// as missing fields.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

std::optional<TodoTask> task(const char* json) { return TodoTask::fromJson(obj(json)); }

QDateTime modelsLocal(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

class TodoModelsTest : public tovra::test::AppFixture {};

}  // namespace

TEST_F(TodoModelsTest, TaskRoundTripKeepsEveryKeyInOrder) {
    // remindAt, doing and habitTime are left unset so that their defaults appear in the output:
    // null, false and 20:00.
    TodoTask t;
    t.id = "t-1-0";
    t.title = "复习英语";
    t.note = "第三章";
    t.kind = TodoKind::task;
    t.categoryId = "work";
    t.listId = "l-9";
    t.dueAt = modelsLocal(2026, 12, 16, 18, 0);
    t.leadMinutes = {60, 15};
    t.habitDays = {1, 3};
    t.done = true;
    t.doneAt = modelsLocal(2026, 12, 15, 9, 30);
    t.createdAt = modelsLocal(2026, 12, 1, 8, 0);
    t.subtasks = {{"s-1-1", "单词", true}, {"s-1-2", "听力", false}};
    t.priority = 1;
    t.source = "zuzu";
    const QByteArray json = t.toJson().toJson();
    // The milliseconds are spliced in, since the same local time is a different instant in another
    // zone. Everything else is literal, so a moved or renamed key fails here.
    EXPECT_EQ(json, QByteArray(R"({"id":"t-1-0","title":"复习英语","note":"第三章","kind":"task","categoryId":"work","listId":"l-9",)"
                               R"("remindAt":null,"dueAt":)") +
                        QByteArray::number(t.dueAt.toMSecsSinceEpoch()) +
                        R"(,"leadMinutes":[60,15],"habitDays":[1,3],"habitTime":"20:00","done":true,"doing":false,"doneAt":)" +
                        QByteArray::number(t.doneAt.toMSecsSinceEpoch()) + R"(,"createdAt":)" +
                        QByteArray::number(t.createdAt.toMSecsSinceEpoch()) +
                        R"(,"subtasks":[{"id":"s-1-1","title":"单词","done":true},{"id":"s-1-2","title":"听力","done":false}],)"
                        R"("priority":1,"source":"zuzu"})");
    // The text goes through the parser again, so equality covers both directions; the lead minutes
    // come back as 60, 15 and are not sorted.
    const auto back = TodoTask::fromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);

    MoodEntry m{"m-1-0", "2026-12-15", MoodKind::tired, "加班", modelsLocal(2026, 12, 15, 22, 0)};
    EXPECT_EQ(m.toJson().toJson(), QByteArray(R"({"id":"m-1-0","date":"2026-12-15","kind":"tired","note":"加班","ts":)") +
                                       QByteArray::number(m.ts.toMSecsSinceEpoch()) + "}");
    EXPECT_EQ(*MoodEntry::fromJson(QJsonDocument::fromJson(m.toJson().toJson()).object()), m);
    DailyReview r{"今天完成了三件事", true, false, modelsLocal(2026, 12, 15, 21, 30)};
    EXPECT_EQ(r.toJson().toJson(), QByteArray(R"({"text":"今天完成了三件事","ai":true,"auto":false,"updatedAt":)") +
                                       QByteArray::number(r.updatedAt.toMSecsSinceEpoch()) + "}");
    // The colour has its top byte set and so exceeds a signed 32-bit integer; it must still be
    // written as a positive number.
    EXPECT_EQ(TodoList::defaultList().toJson().toJson(), QByteArray(R"({"id":"default","name":"我的清单","color":4293432154,"icon":"list"})"));
    EXPECT_EQ(TodoCategory::builtIns().first().toJson().toJson(),
              QByteArray(R"({"id":"study","name":"学习","color":4290808394,"icon":"book","builtIn":true})"));
}

TEST_F(TodoModelsTest, LenientReads) {
    // Bad entries do not fail the task. In leadMinutes the unreadable abc becomes 15, the repeated
    // 30 counts once, and -5 and 20000 are dropped. In habitDays 8 is dropped, and the text 3 and
    // the number 3 are one day. The text true is not taken for a boolean, though the text 2 is
    // taken for a number, and an unknown kind reads as task.
    auto t = task(R"({"id":12,"title":"x","leadMinutes":["abc",30,30,-5,"60",20000],"habitDays":[0,8,"3",3,null],)"
                  R"("done":"true","priority":"2","kind":"todo"})");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, "12");
    EXPECT_EQ(t->leadMinutes, (QList<int>{15, 30, 60}));
    EXPECT_EQ(t->habitDays, (QList<int>{1, 3}));
    EXPECT_FALSE(t->done);
    EXPECT_EQ(t->priority, 2);
    EXPECT_EQ(t->kind, TodoKind::task);
    EXPECT_EQ(t->categoryId, "study");
    EXPECT_EQ(t->listId, "default");
    EXPECT_EQ(t->habitTime, "20:00");
    EXPECT_EQ(t->source, "manual");
    // the stamp is re-made at every load when there is none
    EXPECT_EQ(t->createdAt, Clock::now());
    EXPECT_EQ(t->toJson().find("habitDays")->toJson(), "[1,3]");

    // A missing list gets the default of 15, whereas an empty one is a choice and stays empty.
    EXPECT_EQ(task(R"({"id":"a","title":"x"})")->leadMinutes, QList<int>{15});
    EXPECT_TRUE(task(R"({"id":"a","title":"x","leadMinutes":[]})")->leadMinutes.isEmpty());
    // A fractional number is cut to 1, but a fraction written as text is not read as a number at
    // all and gives 0.
    EXPECT_EQ(task(R"({"id":"a","title":"x","priority":1.9})")->priority, 1);
    EXPECT_EQ(task(R"({"id":"a","title":"x","priority":"1.5"})")->priority, 0);

    // times: milliseconds as number or text, ISO without a zone as local time, empty as none
    const qint64 ms = modelsLocal(2026, 12, 20, 8, 5).toMSecsSinceEpoch();
    const QByteArray n = QByteArray::number(ms);
    EXPECT_EQ(task(QByteArray(R"({"id":"a","title":"x","remindAt":)" + n + "}").constData())->remindAt, modelsLocal(2026, 12, 20, 8, 5));
    EXPECT_EQ(task(QByteArray(R"({"id":"a","title":"x","remindAt":")" + n + "\"}").constData())->remindAt, modelsLocal(2026, 12, 20, 8, 5));
    EXPECT_EQ(task(R"({"id":"a","title":"x","remindAt":"2026-12-20T08:05:00"})")->remindAt, modelsLocal(2026, 12, 20, 8, 5));
    EXPECT_FALSE(task(R"({"id":"a","title":"x","remindAt":""})")->remindAt.isValid());
    EXPECT_FALSE(task(R"({"id":"a","title":"x","remindAt":"soon"})")->remindAt.isValid());

    EXPECT_EQ(MoodEntry::fromJson(obj(R"({"kind":"grumpy"})"))->kind, MoodKind::neutral);
    EXPECT_EQ(TodoCategory::fromJson(obj(R"({"id":"c"})")).icon, "flag");
    EXPECT_EQ(TodoCategory::fromJson(obj(R"({"id":"c"})")).color, 0xFF8A7F6Au);
    EXPECT_EQ(TodoList::fromJson(obj(R"({"id":"l","color":"12"})")).color, 12u);
}

TEST_F(TodoModelsTest, WrongStructuresAreReadingErrors) {
    // The line between lenient and failing is the JSON type: an unknown word for kind is accepted,
    // a number or an object is not, and lists must be arrays. The last row has a fitting type, but
    // 1e20 milliseconds are more than a qint64 can hold.
    for (const char* json : {R"({"id":"a","title":"x","kind":2})", R"({"id":"a","title":"x","kind":{}})",
                             R"({"id":"a","title":"x","leadMinutes":"15"})", R"({"id":"a","title":"x","habitDays":{"1":1}})",
                             R"({"id":"a","title":"x","subtasks":"a"})", R"({"id":"a","title":"x","dueAt":1e20})"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(task(json));
    }
    EXPECT_FALSE(MoodEntry::fromJson(obj(R"({"kind":3})")));
}

TEST_F(TodoModelsTest, OccursOn) {
    // 2026-12-14 is a Monday
    const QDate monday(2026, 12, 14);
    TodoTask reminder;
    reminder.kind = TodoKind::reminder;
    reminder.createdAt = modelsLocal(2026, 12, 14, 9);
    // Without a remindAt the reminder shows for seven days from the day it was made, 14 to 20
    // December. A set time, as below, narrows it to that one day.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(reminder.occursOn(monday.addDays(i))) << i;
    EXPECT_FALSE(reminder.occursOn(monday.addDays(7)));
    EXPECT_FALSE(reminder.occursOn(monday.addDays(-1)));
    reminder.remindAt = modelsLocal(2026, 12, 18, 7);
    EXPECT_TRUE(reminder.occursOn(QDate(2026, 12, 18)));
    EXPECT_FALSE(reminder.occursOn(monday));

    TodoTask quick;
    quick.kind = TodoKind::quick;
    // One minute before midnight: the calendar day counts, not the 24 hours that follow.
    quick.createdAt = modelsLocal(2026, 12, 14, 23, 59);
    EXPECT_TRUE(quick.occursOn(monday));
    EXPECT_FALSE(quick.occursOn(monday.addDays(1)));

    TodoTask habit;
    habit.kind = TodoKind::habit;
    habit.habitDays = {1};
    habit.createdAt = modelsLocal(2026, 12, 16, 9);  // a Wednesday
    // The 14th is a Monday but lies before the habit was made, so the first Monday that counts is
    // the 21st.
    EXPECT_FALSE(habit.occursOn(monday));
    EXPECT_TRUE(habit.occursOn(QDate(2026, 12, 21)));
    habit.habitDays = {};
    for (int i = 0; i < 14; ++i) EXPECT_FALSE(habit.occursOn(monday.addDays(i)));
    // Hour and minute need no leading zeros. A time that cannot be read becomes 20:00, and an hour
    // past 23 is not cut but runs on, so 25:00 is 01:00 on the 15th.
    habit.habitTime = "7:5";
    EXPECT_EQ(habit.scheduledAt(monday), modelsLocal(2026, 12, 14, 7, 5));
    habit.habitTime = "x";
    EXPECT_EQ(habit.scheduledAt(monday), modelsLocal(2026, 12, 14, 20, 0));
    habit.habitTime = "25:00";
    EXPECT_EQ(habit.scheduledAt(monday), modelsLocal(2026, 12, 15, 1, 0));
}

TEST_F(TodoModelsTest, OverdueAndTimeText) {
    TodoTask t;
    t.kind = TodoKind::task;
    // The test clock stands on 15 December, later than 09:05, so the task is late and its text
    // needs no date.
    t.dueAt = modelsLocal(2026, 12, 15, 9, 5);
    EXPECT_TRUE(t.overdue());
    EXPECT_EQ(taskTimeText(t), "09:05");
    t.done = true;
    EXPECT_FALSE(t.overdue());
    // A different day puts month and day in front, without leading zeros and without the year,
    // even when the year differs too.
    t.dueAt = modelsLocal(2027, 3, 7, 9, 5);
    EXPECT_EQ(taskTimeText(t), "3/7 09:05");
    t.dueAt = {};
    EXPECT_EQ(taskTimeText(t), "");

    TodoTask habit;
    habit.kind = TodoKind::habit;
    habit.createdAt = modelsLocal(2026, 1, 1);
    EXPECT_FALSE(habit.overdue());
    // The days are out of order on purpose: the text sorts them and writes 周 only once.
    habit.habitDays = {5, 1, 3};
    EXPECT_EQ(taskTimeText(habit), "周一、三、五 20:00");
    habit.habitDays = {1, 2, 3, 4, 5, 6, 7};
    habit.habitTime = "07:30";
    EXPECT_EQ(taskTimeText(habit), "每天 07:30");
    // a habit without weekdays never occurs; it must not say it does every day
    habit.habitDays = {};
    EXPECT_EQ(taskTimeText(habit), "未选重复日 07:30");
}

// A task keeps what it wrote only while it stands as it was written, in the
// same local zone: a change in place (its members are open) writes it anew,
// and the task it was copied from still writes as it did.
TEST_F(TodoModelsTest, WrittenTextFollowsTheTask) {
    TodoTask t;
    t.id = "t-1-0";
    t.title = "复习英语";
    t.remindAt = modelsLocal(2026, 12, 16, 18, 0);
    t.createdAt = modelsLocal(2026, 12, 1, 8, 0);
    t.habitDays = {1, 3};
    t.subtasks = {{"s-1-1", "单词", true}};
    const QByteArray first = t.toJson().toJson();
    // Takes the task by value and clears the kept text in that copy, so the result is built from
    // the members as they are now.
    const auto unwritten = [](TodoTask task) {
        task.written = {};
        return task.toJson().toJson();
    };
    // What a task keeps is what its tree writes, with the tree's hash.
    const auto expectAsTree = [](const TodoTask& task, const char* what) {
        TodoTask fresh = task;
        fresh.written = {};
        const OrderedJson kept = fresh.toJson();
        ASSERT_TRUE(kept.writtenForm()) << what;
        TodoTask bare = task;
        bare.written = {};
        OrderedJson tree;
        {
            // Lives in a block of its own, so that writing as trees ends before the comparisons
            // below.
            const WrittenAsTrees trees;
            tree = bare.toJson();
        }
        ASSERT_FALSE(tree.writtenForm()) << what;
        EXPECT_EQ(kept.toJson(), tree.toJson()) << what;
        EXPECT_EQ(SimdJson::hashOf(kept), SimdJson::hashOf(tree)) << what;
        EXPECT_EQ(*kept.find(QStringLiteral("id"))->string(), task.id) << what;
    };
    expectAsTree(t, "as made");
    struct Case {
        const char* what;
        std::function<void(TodoTask&)> edit;
    };
    // Each edit goes straight to a member, with no setter that could clear the kept text. The
    // later rows reach corners of the writer: a lone surrogate, a control character, cleared
    // times, a negative priority, and a date in 1969, whose milliseconds are negative.
    const Case cases[] = {
        {"title", [](TodoTask& x) { x.title = "复习法语"; }},
        {"note", [](TodoTask& x) { x.note += "第三章"; }},
        {"kind", [](TodoTask& x) { x.kind = TodoKind::habit; }},
        {"done", [](TodoTask& x) { x.done = true; }},
        {"remindAt", [](TodoTask& x) { x.remindAt = x.remindAt.addSecs(60); }},
        {"dueAt", [](TodoTask& x) { x.dueAt = modelsLocal(2026, 12, 20); }},
        {"leadMinutes", [](TodoTask& x) { x.leadMinutes.append(5); }},
        {"habitDays", [](TodoTask& x) { x.habitDays[0] = 2; }},
        {"step", [](TodoTask& x) { x.subtasks[0].done = false; }},
        {"priority", [](TodoTask& x) { x.priority = 3; }},
        {"id", [](TodoTask& x) { x.id = "t-2-0"; }},
        {"texts to escape", [](TodoTask& x) { x.title = QStringLiteral("\"引号\" \\ 斜线\n换行\t\u0001 🎉"); x.note = QString(QChar(0xd800)); }},
        {"no times", [](TodoTask& x) { x.remindAt = {}; x.createdAt = {}; x.doneAt = {}; }},
        {"lists", [](TodoTask& x) { x.leadMinutes.clear(); x.habitDays = {7, 2, 5}; x.subtasks.append({"s-\"2", "第二步\\", false}); }},
        {"other values", [](TodoTask& x) { x.priority = -4; x.doing = true; x.source = "zuzu"; x.categoryId = ""; x.doneAt = modelsLocal(1969, 7, 20, 20, 17); }},
    };
    for (const Case& c : cases) {
        // The copy starts out with whatever text t has kept, which is out of date as soon as the
        // edit runs.
        TodoTask edited = t;
        c.edit(edited);
        expectAsTree(edited, c.what);
        EXPECT_EQ(edited.toJson().toJson(), unwritten(edited)) << c.what;
        EXPECT_NE(edited.toJson().toJson(), first) << c.what;
        // The edit must not reach t through anything the two tasks share.
        EXPECT_EQ(t.toJson().toJson(), first) << c.what;
    }
    {
        // Another zone makes the same local times other instants.
        todo_test::ZoneGuard zone("America/New_York");
        expectAsTree(t, "another zone");
        EXPECT_EQ(t.toJson().toJson(), unwritten(t));
        EXPECT_NE(t.toJson().toJson(), first);
    }
    EXPECT_EQ(t.toJson().toJson(), first);
}

TEST_F(TodoModelsTest, DaysAreCalendarDaysAcrossAClockChange) {
    todo_test::ZoneGuard zone("Europe/Berlin");
    // 2026-03-29 has 23 hours in Berlin
    TodoTask t;
    t.kind = TodoKind::reminder;
    // The clocks go forward on this day, so midnight of 5 April comes 167 hours after its start.
    // Divided by 24 that is 6 whole days, which would still fall inside the seven; by the calendar
    // it is 7 days on and outside.
    t.createdAt = QDateTime(QDate(2026, 3, 29), QTime(0, 30));
    EXPECT_EQ(t.createdDay(), QDate(2026, 3, 29));
    EXPECT_TRUE(t.occursOn(QDate(2026, 4, 4)));
    EXPECT_FALSE(t.occursOn(QDate(2026, 4, 5)));
    EXPECT_EQ(dayOf(QDateTime(QDate(2026, 3, 30), QTime(0, 10))), QDate(2026, 3, 30));
}

// The zone the C library keeps from the start is the system's: local times
// read and write as they do with TZ unset, and a zone TZ names stays.
TEST_F(TodoModelsTest, TheZoneKeptFromTheStartIsTheSystemsZone) {
    // The optional keeps an unset TZ apart from an empty one, so the end can restore exactly what
    // was there.
    const std::optional<QByteArray> old = qEnvironmentVariableIsSet("TZ") ? std::optional<QByteArray>(qgetenv("TZ")) : std::nullopt;
    qunsetenv("TZ");
    // Makes the C library take up the changed TZ.
    tzset();
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // Spread over different parts of the year and both sides of 1970, with the fifth past January
    // 2038, beyond signed 32-bit seconds. The LL suffix matters: 86400000 times 400 would overflow
    // an int.
    const qint64 instants[] = {0, 1765000000000, 1774828800000, 1792540800000, 2145916800000 + 86400000LL * 400, -86400000LL * 3000};
    QList<QDateTime> before;
    for (qint64 ms : instants) before.append(QDateTime::fromMSecsSinceEpoch(ms));
    Clock::keepStartZone();
    // TZ is expected to name this file only where it exists; the comparisons below hold either
    // way.
    if (QFileInfo::exists("/etc/localtime")) EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), zone);
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(instants[i]);
        EXPECT_EQ(now.date(), before[i].date()) << instants[i];
        EXPECT_EQ(now.time(), before[i].time()) << instants[i];
        // Goes from local time back to the instant, so reading and writing are both covered.
        EXPECT_EQ(QDateTime(before[i].date(), before[i].time()).toMSecsSinceEpoch(), instants[i]) << instants[i];
    }
    qputenv("TZ", "Asia/Shanghai");
    Clock::keepStartZone();
    EXPECT_EQ(qgetenv("TZ"), "Asia/Shanghai");
    // TZ belongs to the whole process, so without this later tests would run in the zone set
    // above.
    if (old) qputenv("TZ", *old);
    else qunsetenv("TZ");
    tzset();
}
