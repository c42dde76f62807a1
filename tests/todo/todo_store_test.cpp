/*
 * Drives the planner's store through its public calls and compares what it then holds with the
 * JSON text kept under its preference key. Tests of the live store call init() to load it, after
 * seed() where a stored text must exist first, and wait with flush() or waitTask() before they
 * look at what was written. The later tests leave the store alone and call its static readers,
 * writer and merge: the same document goes through two routes, or through different numbers of
 * runs, and the results must be equal. Time comes from the shared Clock, so expected dates hold
 * only for the moment a test pins.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

#include "support/test_env.h"
#include "todo_test_support.h"
#include "toolkit/clock.h"

using tovra::test::waitTask;
using namespace Qt::StringLiterals;

namespace {

// Builds the time in the process's current zone, so the instant it stands for depends on that
// zone; with h and min left out it is midnight.
QDateTime local(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

QStringList titles(const QList<TodoTask>& tasks) {
    QStringList out;
    for (const auto& t : tasks) out.append(t.title);
    return out;
}

class TodoStoreTest : public todo_test::StoreFixture {};

}  // namespace

// Goes through one change of each sort, then checks the same result twice: in memory, and in the
// document as it was stored after flush().
TEST_F(TodoStoreTest, AFreshStoreHasTheBuiltInsAndSavesEveryChange) {
    init();
    EXPECT_EQ(store().lists(), QList<TodoList>{TodoList::defaultList()});
    ASSERT_EQ(store().categories().size(), 4);
    EXPECT_EQ(store().categories()[0].id, "study");

    const TodoList l = store().addList(0xFF112233, "star", "  读书  ");
    EXPECT_EQ(l.name, "读书");
    EXPECT_TRUE(l.id.startsWith("l-"));
    store().updateList(TodoList::defaultList().copyWith("收集箱", 0xFF000000, "list"));
    EXPECT_EQ(store().listOf("default").name, "收集箱");
    // An id that matches no list falls back to the default list, so callers get a usable list and
    // not an error.
    EXPECT_EQ(store().listOf("nope").id, "default");
    const TodoCategory c = store().addCategory(0xFF445566, "heart", "家务");
    EXPECT_FALSE(c.builtIn);
    flush();
    // Three changes were made: addList, updateList and addCategory. The check is a lower bound, so
    // further notifications are allowed.
    EXPECT_GE(notes, 3);
    const QJsonObject doc = stored();
    // The number of top-level members is fixed here; adding a member to the stored document means
    // changing this count too.
    EXPECT_EQ(doc.keys().size(), 8);
    // The default list was renamed in place, so only the added one raises the count from 1 to 2;
    // in the same way four built-in categories and one own make 5.
    EXPECT_EQ(doc.value("lists").toArray().size(), 2);
    EXPECT_EQ(doc.value("categories").toArray().size(), 5);
    // Every save moves the stamp on, even on a pinned clock.
    EXPECT_GE(store().updatedAt(), Clock::nowMs());
    EXPECT_EQ(doc.value("updatedAt").toInteger(), store().updatedAt());
    // Looks at the raw text because QJsonObject sorts its keys, so the parsed doc could not show
    // that tasks is written first and lists after it.
    EXPECT_TRUE(Prefs::getString(TodoStore::kPrefKey)->startsWith(R"({"tasks":[],"lists":[)"));
}

// Feeds one input with every sort of field filled to two kinds in turn, then changes the two
// resulting tasks by state, focus, subtask and deletion.
TEST_F(TodoStoreTest, CreateTaskKeepsOnlyWhatItsKindUses) {
    init();
    TodoTaskInput in;
    in.title = "  散步 ";
    in.kind = TodoKind::habit;
    in.dueAt = local(2026, 12, 16, 9);
    in.remindAt = local(2026, 12, 16, 9);
    // The blank middle entry is dropped and the others are trimmed, so three inputs give two
    // subtasks.
    in.subtasks = {" 换鞋 ", "  ", "出门"};
    // A habit given no weekday at all is taken as one for every day, 1 to 7.
    in.habitDays = QList<int>{};
    TodoTask h = store().createTask(in);
    EXPECT_EQ(h.title, "散步");
    EXPECT_FALSE(h.dueAt.isValid());
    EXPECT_FALSE(h.remindAt.isValid());
    EXPECT_EQ(h.habitDays, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(h.leadMinutes.isEmpty());
    ASSERT_EQ(h.subtasks.size(), 2);
    EXPECT_TRUE(h.subtasks[0].id.startsWith("s-"));
    EXPECT_EQ(h.createdAt, Clock::now());
    EXPECT_TRUE(h.id.startsWith("t-"));

    // The same input now makes a plain task: this time dueAt stays, while remindAt and the given
    // weekday 3 are dropped, and the lead time comes out as 15 minutes.
    in.kind = TodoKind::task;
    in.habitDays = QList<int>{3};
    TodoTask t = store().createTask(in);
    EXPECT_EQ(t.dueAt, local(2026, 12, 16, 9));
    EXPECT_FALSE(t.remindAt.isValid());
    EXPECT_TRUE(t.habitDays.isEmpty());
    EXPECT_EQ(t.leadMinutes, QList<int>{15});
    EXPECT_NE(t.id, h.id);

    store().setTaskState(t, TodoTaskState::done);
    EXPECT_EQ(store().taskById(t.id)->state(), TodoTaskState::done);
    EXPECT_EQ(store().taskById(t.id)->doneAt, Clock::now());
    // Going back from done to doing must clear doneAt as well, or the task would still carry a
    // finishing time.
    store().setTaskState(t, TodoTaskState::doing);
    EXPECT_EQ(store().taskById(t.id)->state(), TodoTaskState::doing);
    EXPECT_FALSE(store().taskById(t.id)->doneAt.isValid());
    store().toggleFocus(t);
    EXPECT_EQ(store().taskById(t.id)->priority, 1);
    // Priority goes from 0 to 1 and back to 0; the second call is handed the task as read again
    // from the store, with the 1 in it.
    store().toggleFocus(*store().taskById(t.id));
    EXPECT_EQ(store().taskById(t.id)->priority, 0);
    // Only the subtask's id is passed, so it alone must lead to the right task. Both tasks were
    // made from the same subtask texts, which is why these ids may not repeat across tasks.
    store().toggleSubtask(h.subtasks[1].id);
    EXPECT_TRUE(store().taskById(h.id)->subtasks[1].done);
    store().deleteTask(h.id);
    EXPECT_EQ(titles(store().tasks()), QStringList{"散步"});
    // Both tasks have the same title, so the title check above cannot tell which one was deleted;
    // the id can.
    EXPECT_EQ(store().tasks().first().id, t.id);
}

// No task may be left pointing at a list or category that is gone, so each deletion is followed by
// a look at where its task went.
TEST_F(TodoStoreTest, DeletingListsAndCategoriesMovesTheirTasks) {
    init();
    store().deleteList("default");  // the last list stays
    EXPECT_EQ(store().lists().size(), 1);
    const TodoList second = store().addList(0xFF000000, "list", "工作");
    TodoTaskInput in;
    in.title = "a";
    in.listId = "default";
    const TodoTask a = store().createTask(in);
    // With a second list present the default one can be deleted too, and its task moves to the
    // list that remains.
    store().deleteList("default");
    EXPECT_EQ(store().lists(), QList<TodoList>{second});
    EXPECT_EQ(store().taskById(a.id)->listId, second.id);

    // A built-in category cannot be deleted: the count stays at 4.
    store().deleteCategory("study");
    EXPECT_EQ(store().categories().size(), 4);
    const TodoCategory mine = store().addCategory(0xFF000000, "flag", "家务");
    // The edit is made on a copy and reaches the store through updateTask().
    TodoTask moved = *store().taskById(a.id);
    moved.categoryId = mine.id;
    store().updateTask(moved);
    store().deleteCategory(mine.id);
    EXPECT_EQ(store().taskById(a.id)->categoryId, "study");
    EXPECT_EQ(store().categoryOf("gone").id, "study");
}

// The text is seeded before init() because that is when it is loaded. Stored categories replace
// the built-in ones, hence a single category at first; deleting it would leave none, so the
// built-ins return and the task moves to the first of them.
TEST_F(TodoStoreTest, TheLastOwnCategoryGoneBringsBackTheBuiltIns) {
    seed(R"({"tasks":[{"id":"t1","title":"x","categoryId":"c1"}],"categories":[{"id":"c1","name":"我的"}]})");
    init();
    ASSERT_EQ(store().categories().size(), 1);
    store().deleteCategory("c1");
    EXPECT_EQ(store().categories(), TodoCategory::builtIns());
    EXPECT_EQ(store().tasks().first().categoryId, "study");
}

TEST_F(TodoStoreTest, TodayAndScheduleOrder) {
    init();
    // 15 December 2026 is a Tuesday, weekday 2 in habitDays, so the evening habit falls on today
    // and the habit for weekday 1 does not.
    Clock::setFixed(local(2026, 12, 15, 7, 0));
    // Fills the same fields for every kind and relies on createTask() to drop those the kind has
    // no use for, such as the habit time of a plain task.
    auto add = [](const char* title, TodoKind kind, const QDateTime& at = {}, QList<int> days = {}) {
        TodoTaskInput in;
        in.title = title;
        in.kind = kind;
        in.remindAt = at;
        in.dueAt = at;
        in.habitDays = days;
        in.habitTime = "20:00";
        return store().createTask(in);
    };
    const TodoTask timeless = add("无时间", TodoKind::task);
    // Gives the timeless task an earlier creation time than all those after it, so the two open
    // tasks without a time are not created at the same instant.
    Clock::advance(1000);
    add("晚上习惯", TodoKind::habit, {}, {2});
    add("早提醒", TodoKind::reminder, local(2026, 12, 15, 8, 0));
    const TodoTask done = add("已完成", TodoKind::task, local(2026, 12, 15, 6, 0));
    add("随手", TodoKind::quick);
    add("明天", TodoKind::task, local(2026, 12, 16, 9, 0));
    add("周一习惯", TodoKind::habit, {}, {1});
    store().setTaskState(done, TodoTaskState::done);
    // Open tasks with a time come first by time of day, 08:00 before the habit's 20:00, then those
    // without a time. The finished one goes last although its 06:00 is the earliest.
    EXPECT_EQ(titles(store().todayTasks()), (QStringList{"早提醒", "晚上习惯", "无时间", "随手", "已完成"}));
    // The 16th is a Wednesday, so no habit falls on it. The timeless task is carried to later
    // days, but the quick one is not.
    EXPECT_EQ(titles(store().tasksOn(QDate(2026, 12, 16))), (QStringList{"明天", "无时间"}));
    // habits by weekday: next Monday (the timeless task's seventh day) and next Tuesday
    EXPECT_EQ(titles(store().tasksOn(QDate(2026, 12, 21))), (QStringList{"周一习惯", "无时间"}));
    // Counted from its creation on the 15th, the timeless task's seventh day is the 21st, so by
    // the 22nd it is no longer listed.
    EXPECT_EQ(titles(store().tasksOn(QDate(2026, 12, 22))), (QStringList{"晚上习惯"}));
    EXPECT_EQ(store().doneOn(QDate(2026, 12, 15)), 1);
    EXPECT_EQ(store().taskById(timeless.id)->overdue(), false);
}

TEST_F(TodoStoreTest, StreakAndWeekAcrossAMonthEndAndAClockChange) {
    // The zone must be set before any time is built, since the QDateTime values below are local
    // ones.
    todo_test::ZoneGuard zone("Europe/Berlin");
    // Berlin leaves summer time on 2026-10-25; the streak runs over it and over the month end.
    Clock::setFixed(QDateTime(QDate(2026, 11, 2), QTime(10, 0)));
    init();
    QList<QDate> days;
    for (QDate d(2026, 10, 20); d <= QDate(2026, 11, 1); d = d.addDays(1)) days.append(d);
    for (const QDate& d : days) {
        TodoTaskInput in;
        // The day key as title lets the gap test below find the task of one particular day.
        in.title = Clock::dayKey(d);
        TodoTask t = store().createTask(in);
        // The finishing time is written directly and saved with updateTask(), because
        // setTaskState() would stamp the current time and put every task on today.
        t.done = true;
        // 25 October has 25 hours here: going back 24 hours from midnight of the 26th gives 01:00
        // on the 25th, already later than this 00:30.
        t.doneAt = QDateTime(d, QTime(0, 30));  // just after midnight, where 24-hour steps go wrong
        store().updateTask(t);
    }
    // nothing yet today: the streak counts from yesterday
    EXPECT_EQ(store().streak(), int(days.size()));
    TodoTaskInput in;
    in.title = "今天";
    TodoTask today = store().createTask(in);
    store().setTaskState(today, TodoTaskState::done);
    EXPECT_EQ(store().streak(), int(days.size()) + 1);
    // The week is the seven days up to and including today, not a calendar week: 2 November is a
    // Monday, yet the range starts on 27 October.
    const auto week = store().weekDone();
    ASSERT_EQ(week.size(), 7);
    EXPECT_EQ(week.first().day, QDate(2026, 10, 27));
    EXPECT_EQ(week.last().day, QDate(2026, 11, 2));
    for (const auto& d : week) EXPECT_EQ(d.count, 1) << qPrintable(d.day.toString());
    // a gap ends the streak
    TodoTask gap = *std::find_if(store().tasks().begin(), store().tasks().end(), [](const TodoTask& t) { return t.title == "2026-10-26"; });
    // Only done is cleared and the copy's doneAt is left as it was. The run then goes from 27
    // October to 2 November, which is 7 days.
    gap.done = false;
    store().updateTask(gap);
    EXPECT_EQ(store().streak(), 7);

    // The opposite case: 29 March has only 23 hours. Six steps of 24 hours back from 00:20 on the
    // 30th would give 23:20 on the 23rd, one day too early.
    Clock::setFixed(QDateTime(QDate(2026, 3, 30), QTime(0, 20)));
    EXPECT_EQ(store().weekDone().first().day, QDate(2026, 3, 24));
}

// Moods are added out of time order on purpose, so that sorting by time can be told from the order
// of adding.
TEST_F(TodoStoreTest, MoodsAndReviews) {
    init();
    store().addMood(MoodKind::calm, local(2026, 12, 15, 9), " 晴 ");
    store().addMood(MoodKind::happy, local(2026, 12, 15, 8), "");
    store().addMood(MoodKind::low, local(2026, 12, 13, 8), "");
    const auto today = store().moodsOn(QDate(2026, 12, 15));
    ASSERT_EQ(today.size(), 2);
    EXPECT_EQ(today[0].kind, MoodKind::happy);
    EXPECT_EQ(today[1].note, "晴");
    EXPECT_EQ(today[1].date, "2026-12-15");
    // The trend has one entry for each of seven days: index 6 is the 15th, index 4 the 13th, and a
    // day without a mood has an empty one. The 15th has two moods and shows the one from 09:00,
    // the later by time though it was added first.
    const auto trend = store().moodTrend();
    ASSERT_EQ(trend.size(), 7);
    EXPECT_FALSE(trend[0].mood);
    EXPECT_EQ(trend[4].mood->kind, MoodKind::low);
    EXPECT_EQ(trend[6].mood->kind, MoodKind::calm);
    store().deleteMood(today[0].id);
    EXPECT_EQ(store().moodsOn(QDate(2026, 12, 15)).size(), 1);

    // Waiting for the returned task matters: the stored text is read right afterwards, with no
    // flush() in between.
    waitTask(store().saveReview(QDate(2026, 12, 15), "  今天不错  ", true));
    EXPECT_EQ(store().reviewFor(QDate(2026, 12, 15))->text, "今天不错");
    EXPECT_TRUE(store().reviewFor(QDate(2026, 12, 15))->ai);
    EXPECT_EQ(stored().value("reviews").toObject().value("2026-12-15").toObject().value("text").toString(), "今天不错");
    // Saving a text of blanks removes the day's review and does not store an empty one.
    waitTask(store().saveReview(QDate(2026, 12, 15), "   "));
    EXPECT_FALSE(store().reviewFor(QDate(2026, 12, 15)));
    // An absent argument leaves that setting as it is: the second call changes the time and must
    // not turn the review back on.
    store().setAutoReview(false, std::nullopt);
    store().setAutoReview(std::nullopt, QStringLiteral("22:00"));
    EXPECT_FALSE(store().autoReviewEnabled());
    EXPECT_EQ(store().autoReviewTime(), "22:00");
}

TEST_F(TodoStoreTest, OneMalformedRecordNeverWipesThePlanner) {
    // Three of the five tasks are bad: one has a number as its kind, one a due time of 1e20, one
    // an empty id. Mood m1 has an object as its kind and is dropped, while m2 has none and is
    // kept. The text "no" is not a boolean, so the setting stays at true.
    seed(R"({"tasks":[{"id":"t1","title":"好的"},{"id":"t2","title":"坏的","kind":2},{"id":"t3","title":"也好","dueAt":1e20},)"
         R"({"id":"t4","title":"还好"},{"id":"","title":"无 id"}],)"
         R"("lists":[{"id":"l1","name":"我的"}],"moods":[{"id":"m1","date":"2026-12-15","kind":{}},{"id":"m2","date":"2026-12-15"}],)"
         R"("reviews":{"2026-12-14":{"text":"ok"}},"autoReviewEnabled":"no","updatedAt":1234})");
    init();
    EXPECT_EQ(titles(store().tasks()), (QStringList{"好的", "还好"}));
    EXPECT_EQ(store().lists().first().id, "l1");
    EXPECT_EQ(store().moods().size(), 1);
    EXPECT_EQ(store().reviewFor(QDate(2026, 12, 14))->text, "ok");
    EXPECT_TRUE(store().autoReviewEnabled());
    // Loading is not a change, so the stored stamp stays even though records were skipped.
    EXPECT_EQ(store().updatedAt(), 1234);
    tovra::test::spin(20);
    // the document that held them is kept aside, whole, before anything replaces it
    const QJsonObject aside = QJsonDocument::fromJson(Prefs::getString(TodoStore::kPrefKey + "_backup").value_or("").toUtf8()).object();
    const QJsonArray asideTasks = aside.value("tasks").toArray();
    ASSERT_EQ(asideTasks.size(), 5);
    EXPECT_EQ(asideTasks[1].toObject().value("title").toString(), "坏的");
    EXPECT_EQ(asideTasks[2].toObject().value("dueAt").toDouble(), 1e20);
    // the next save keeps the good records, and carries the others along untouched
    make("新的");
    flush();
    EXPECT_EQ(store().tasks().size(), 3);
    const QJsonArray written = stored().value("tasks").toArray();
    // Three loaded tasks and the three skipped ones make 6. The checks below ask for whole equal
    // records and say nothing about their position.
    ASSERT_EQ(written.size(), 6);
    EXPECT_TRUE(written.contains(asideTasks[1]));
    EXPECT_TRUE(written.contains(asideTasks[2]));
}

TEST_F(TodoStoreTest, ADamagedDocumentIsKeptAsideWhole) {
    // The four texts fail at different levels: broken syntax, tasks that are an object, moods that
    // are a text, and a top level that is an array.
    for (const char* text : {"{not json", R"({"tasks":{"a":1}})", R"({"moods":"x"})", "[1,2]"}) {
        SCOPED_TRACE(text);
        // Each round needs an unloaded store and no backup, or the copy left by the round before
        // could be mistaken for this one's.
        store().resetForTests();
        waitTask(Prefs::setString(TodoStore::kPrefKey + "_backup", std::nullopt));
        seed(text);
        init();
        EXPECT_TRUE(store().tasks().isEmpty());
        EXPECT_EQ(store().categories().size(), 4);
        flush();
        // Compared as text and not as JSON, because some of these documents cannot be parsed at
        // all.
        EXPECT_EQ(Prefs::getString(TodoStore::kPrefKey + "_backup"), QString::fromUtf8(text));
    }
}

TEST_F(TodoStoreTest, ClearLocalLeavesTheEmptyTextAndAnUnloadedStore) {
    init();
    make("a");
    flush();
    waitTask(store().clearLocal());
    // The preference must still hold a text: an absent value would compare unequal to any QString.
    EXPECT_EQ(Prefs::getString(TodoStore::kPrefKey), QString());
    EXPECT_FALSE(store().loaded());
    EXPECT_TRUE(store().tasks().isEmpty());
    // After clearing, a new load has to start from the defaults again, without the task made
    // before.
    init();
    EXPECT_TRUE(store().loaded());
    EXPECT_EQ(store().lists(), QList<TodoList>{TodoList::defaultList()});
    EXPECT_EQ(store().categories(), TodoCategory::builtIns());
}

// The stored text is read without Qt's tree of its tasks; whatever it takes
// on, it must read exactly as the tree reader does, and anything else it leaves.
TEST_F(TodoStoreTest, TheTextReaderReadsAsTheTreeReaderOrLeavesTheText) {
    Clock::setFixed(local(2026, 12, 15, 10, 0));  // a task without createdAt is stamped now
    // With taken set, readDocumentText() must accept the text and agree with the tree reader.
    // Without it the reader must return nothing, as for a number beyond the range of a double, a
    // lone surrogate, a byte that is not UTF-8, a top-level array or a text cut short.
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {
        {R"({"tasks":[{"id":"a","title":"复习\n\"英语\" 🎉","note":"第三章","kind":"task","categoryId":"work","listId":"l-9",)"
         R"("remindAt":null,"dueAt":1765000000000,"leadMinutes":[60,15,15,-1,"30"],"habitDays":[3,1,9],"habitTime":"07:30",)"
         R"("done":true,"doing":false,"doneAt":"1765000000001","createdAt":"2026-12-01T08:00:00","subtasks":[{"id":"s","title":"单词","done":true},7],)"
         R"("priority":1.9,"source":"zuzu","extra":{"x":[1]}},{"id":"b","title":"跑步","kind":"habit","habitDays":[1,2]}],)"
         R"("lists":[{"id":"l-9","name":"我的"}],"categories":[{"id":"work","name":"工作"}],"reviews":{"2026-12-14":{"text":"ok"}},)"
         R"("moods":[{"id":"m","date":"2026-12-15","kind":"calm","ts":1765000000000}],"autoReviewEnabled":false,"autoReviewTime":"22:00","updatedAt":5})",
         true},
        // repeated names: the last counts, for members and for the task list
        {R"({"tasks":[{"id":"a","title":"x","title":"y","done":false,"done":true}]})", true},
        {R"({"tasks":[{"id":"a","title":"x"}],"tasks":{"a":1}})", true},
        {R"({"tasks":{"a":1},"tasks":[{"id":"a","title":"x"}]})", true},
        {R"({"tasks":null,"updatedAt":"7"})", true},
        // lenient members: numbers and texts of every form
        {R"({"tasks":[{"id":12,"title":3.5,"note":true,"categoryId":null,"priority":"2","done":"true","doing":1,"remindAt":"soon","dueAt":""}]})", true},
        // bad records are skipped (and carried), the rest load; ids met twice get their own
        {R"({"tasks":[{"id":"k","title":"x","kind":2},{"id":"ok","title":"x"},{"id":"late","title":"x","dueAt":1e20},)"
         R"({"id":"","title":"x"},{"id":"t","title":""},{"id":"l","title":"x","leadMinutes":"15"},{"id":"s","title":"x","subtasks":"a"},)"
         R"(7,"x",null,[1],{"id":"ok","title":"again"},{"title":"no id"}]})",
         true},
        {R"({"tasks":[{"id":"a","title":"x"}],"moods":"x"})", true},
        // left to the tree reader
        {R"({"tasks":[{"id":"a","title":"x","priority":1e400}]})", false},
        {R"({"tasks":[{"id":"\ud800","title":"x"}]})", false},
        {"{\"tasks\":[{\"id\":\"\xff\",\"title\":\"x\"}]}", false},
        {R"([1,2])", false},
        {R"({"tasks":[)", false},
    };
    for (const auto& c : cases) {
        const QByteArray text(c.text);
        const auto fast = TodoStore::readDocumentText(text);
        ASSERT_EQ(fast.has_value(), c.taken) << c.text;
        if (!fast) continue;
        const QJsonObject tree = QJsonDocument::fromJson(text).object();
        SyncedReadReport report;
        const auto slow = TodoStore::readDocument(tree, report);
        // Accepting a text does not promise a state: both readers may find the document unusable,
        // but then they must agree on it.
        ASSERT_EQ(fast->state.has_value(), slow.has_value()) << c.text;
        // The head keeps the raw value, so an updatedAt stored as the text "7" must come back as a
        // text and not as a number.
        EXPECT_EQ(fast->head.value(u"updatedAt"), tree.value(u"updatedAt")) << c.text;
        // The sets ignore the order in which records were skipped; the size check that follows
        // catches a record reported twice or a repeated one lost.
        EXPECT_EQ(QSet<QString>(fast->report.skipped().cbegin(), fast->report.skipped().cend()),
                  QSet<QString>(report.skipped().cbegin(), report.skipped().cend()))
            << c.text;
        EXPECT_EQ(fast->report.skipped().size(), report.skipped().size()) << c.text;
        if (!slow) continue;
        EXPECT_EQ(fast->state->tasks, slow->tasks) << c.text;
        EXPECT_EQ(fast->state->lists, slow->lists) << c.text;
        EXPECT_EQ(fast->state->categories, slow->categories) << c.text;
        EXPECT_EQ(fast->state->reviews, slow->reviews) << c.text;
        EXPECT_EQ(fast->state->moods, slow->moods) << c.text;
        EXPECT_EQ(fast->state->autoReviewEnabled, slow->autoReviewEnabled) << c.text;
        EXPECT_EQ(fast->state->autoReviewTime, slow->autoReviewTime) << c.text;
    }
    Clock::reset();
}

// Tasks read from rows in runs side by side come out as one reader makes
// them: bad tasks in several runs, the same id in the first and the last run
// (a fresh id for the later one), fewer tasks than runs.
TEST_F(TodoStoreTest, TasksReadInRunsAsInOne) {
    // These tasks have no createdAt and are stamped with the current time, so two reads only
    // compare equal while the clock stands still.
    Clock::setFixed(local(2026, 12, 15, 10, 0));
    // Builds a stored document of n rows, one task in each, with text(i) as the content of row i.
    // The slot is padded to three digits, s000, s001 and so on, so that order by text is also
    // order by number.
    const auto rowsOf = [](int n, const std::function<QByteArray(int)>& text) {
        RecordRows::Stored stored;
        stored.head = R"([["tasks",0],["updatedAt",-1,"5"]])";
        for (int i = 0; i < n; ++i) {
            const QString slot = QStringLiteral("s%1").arg(i, 3, 10, QChar(u'0'));
            stored.rows.insert(RecordRows::idOf(QStringLiteral("tasks"), slot),
                               RecordRows::Row{QStringLiteral("tasks"), slot, RecordRows::Kind::list, double(i), text(i)});
        }
        return stored;
    };
    // Without an id the task gets one from its number, t0, t1 and so on; a given id is how two
    // rows come to share one.
    const auto task = [](int i, const char* id = nullptr) {
        return R"({"id":")" + (id ? QByteArray(id) : "t" + QByteArray::number(i)) + R"(","title":"事)" + QByteArray::number(i) + R"("})";
    };
    const RecordRows::Stored cases[] = {
        rowsOf(40, [&](int i) { return i % 7 == 3 ? R"({"id":"b)" + QByteArray::number(i) + R"(","title":""})" : task(i); }),
        rowsOf(30, [&](int i) { return i == 1 || i == 28 ? task(i, "dup") : task(i); }),
        rowsOf(2, [&](int i) { return task(i); }),
    };
    const auto format = TodoStore::documentFormat();
    for (const RecordRows::Stored& rows : cases) {
        // Reading in one run gives the result that every other number of runs is held against.
        const auto one = SyncedDocument<TodoData>::readItems(format, nullptr, &rows, 1);
        ASSERT_TRUE(one && one->state);
        for (qsizetype runs : {2, 3, 7}) {
            const auto many = SyncedDocument<TodoData>::readItems(format, nullptr, &rows, runs);
            ASSERT_TRUE(many && many->state) << runs;
            EXPECT_EQ(many->state->tasks, one->state->tasks) << runs;
            EXPECT_EQ(many->report.skipped().size(), one->report.skipped().size()) << runs;
        }
    }
    const auto bad = SyncedDocument<TodoData>::readItems(format, nullptr, &cases[0], 7);
    // The rows where i % 7 is 3 have an empty title: 3, 10, 17, 24, 31 and 38, six of the 40.
    EXPECT_EQ(bad->state->tasks.size(), 40 - 6);
    EXPECT_EQ(bad->report.skipped().size(), 6);
    const auto dup = SyncedDocument<TodoData>::readItems(format, nullptr, &cases[1], 7);
    ASSERT_EQ(dup->state->tasks.size(), 30);
    EXPECT_EQ(dup->state->tasks[1].id, QStringLiteral("dup"));
    // The repeated id is noticed only across runs, as rows 1 and 28 of 30 are far apart. The
    // earlier row keeps its id, the later one gets a suffix, and neither task is lost.
    EXPECT_EQ(dup->state->tasks[28].id, QStringLiteral("dup~2"));
    // The same documents read from Qt's tree in runs of a few tasks: the same
    // tasks, and what was skipped in the same order.
    for (const RecordRows::Stored& rows : cases) {
        // Puts the rows back together into one document text, so the tree reader gets the same
        // tasks as the row reader above.
        const QJsonObject tree = QJsonDocument::fromJson(RecordRows::assemble(rows)).object();
        TodoStore::setRunsForTests(std::nullopt, 1);
        SyncedReadReport oneReport;
        const auto one = TodoStore::readDocument(tree, oneReport);
        ASSERT_TRUE(one);
        for (qsizetype runs : {2, 4}) {
            TodoStore::setRunsForTests(3, runs);
            SyncedReadReport report;
            const auto many = TodoStore::readDocument(tree, report);
            ASSERT_TRUE(many) << runs;
            EXPECT_EQ(many->tasks, one->tasks) << runs;
            EXPECT_EQ(report.skipped(), oneReport.skipped()) << runs;
        }
    }
    // The run settings belong to the class and not to this test's store, so they would carry over
    // into later tests if not put back.
    TodoStore::setRunsForTests(std::nullopt, std::nullopt);
    Clock::reset();
}

// A document's tasks are written and a pull's merge copies them in runs side
// by side (here of 16 tasks): the text is each task's own in order, and the
// merge by the tasks that differ gives, in any number of runs, what the merge
// of the whole documents gives in one, with changes in every run.
TEST_F(TodoStoreTest, TasksWrittenAndMergedInRunsAsInOne) {
    Clock::setFixed(local(2026, 12, 15, 10, 0));
    const int n = 70;
    TodoData base = TodoStore::defaults();
    // The remainders vary the tasks: four kinds in turn, a due time on every third, a subtask on
    // every fifth. A day of at most 28 is valid in every month.
    for (int i = 0; i < n; ++i) {
        TodoTask t;
        t.id = QStringLiteral("t-%1").arg(i);
        t.title = QStringLiteral("第 %1 件事").arg(i);
        t.kind = TodoKind(i % 4);
        t.createdAt = local(2026, 1 + i % 12, 1 + i % 28, i % 24);
        if (i % 3 == 0) t.dueAt = t.createdAt.addDays(2);
        if (i % 5 == 0) t.subtasks = {{QStringLiteral("s-%1").arg(i), QStringLiteral("一步"), i % 2 == 0}};
        base.tasks.append(t);
    }
    // The expected text is put together task by task, without any runs. The comma is left out only
    // while the text is still the opening bracket.
    QByteArray oneByOne = "[";
    for (const TodoTask& t : base.tasks) {
        TodoTask fresh = t;
        fresh.written = {};
        oneByOne += (oneByOne.size() > 1 ? "," : "") + fresh.toJson().toJson();
    }
    oneByOne += "]";

    TodoData mine = base, theirs = base;
    // Field edits come before any insertion or removal, so at this point an index is also the
    // number in the task's id.
    for (int at : {5, 20, 50}) mine.tasks[at].title += u"（本机）"_s;
    for (int at : {6, 40, n - 1}) theirs.tasks[at].note = u"另一台"_s;
    // Task 33 is changed on both sides, in different fields, and is the one conflict expected
    // below.
    mine.tasks[33].done = true;
    theirs.tasks[33].priority = 2;
    TodoTask added = base.tasks[1];
    added.id = u"mine-new"_s;
    mine.tasks.insert(25, added);
    added.id = u"theirs-new"_s;
    theirs.tasks.append(added);
    // The insertion at 25 has moved the later tasks up by one, so this removes t-59 and not t-60.
    // On the other side index 3 is still t-3. Two tasks added and two removed leave the merged
    // document at n again.
    mine.tasks.removeAt(60);
    theirs.tasks.removeAt(3);

    const auto format = TodoStore::documentFormat();
    SyncedDocumentCore::MergePlan plan;
    plan.mode = SyncedDocumentCore::MergeMode::threeWay;
    plan.baseText = TodoStore::documentOf(base, 1).toJsonString();
    plan.remoteAt = 2;
    plan.remoteField = u"todo"_s;
    plan.changeStamps = {{u"task/t-33"_s, 5}};
    const QByteArray theirsText = TodoStore::documentOf(theirs, 2).toJson();
    // The reference merge: one run, with the other side given as a fully parsed document. The
    // reply text is put into the plan only afterwards, so it plays no part here.
    TodoStore::setRunsForTests(n, 1);
    const auto whole = SyncedDocument<TodoData>::mergeWith(format, mine, {}, 3, QJsonDocument::fromJson(theirsText).object(), plan);
    ASSERT_TRUE(whole.second);
    ASSERT_EQ(whole.second->tasks.size(), n);
    ASSERT_EQ(whole.first.conflicts.size(), 1);
    // Wraps the other side's document under the name given in remoteField, which is where the
    // skeleton is looked up below.
    plan.replyText = "{\"todo\":" + theirsText + ",\"at\":2}";
    for (qsizetype runs : {1, 2, 4}) {
        TodoStore::setRunsForTests(16, runs);
        EXPECT_EQ(TodoStore::documentOf(base, 1).find(u"tasks"_s)->toJson(), oneByOne) << runs;
        bool emptied = false;
        std::shared_ptr<const RecordMerge::BulkReply> read;
        const QJsonObject skeleton =
            RecordMerge::replySkeleton(plan.replyText, plan.remoteField, u"tasks"_s, &emptied, &read)->toObject().value(plan.remoteField).toObject();
        // Each round works on its own copy of the plan, since emptied and read belong to the reply
        // as read in that round. Both have to go along with the skeleton, which takes the place of
        // the full remote document.
        SyncedDocumentCore::MergePlan fast = plan;
        fast.remoteEmptied = emptied;
        fast.replyRead = read;
        const auto parts = SyncedDocument<TodoData>::mergeWith(format, mine, {}, 3, skeleton, fast);
        ASSERT_TRUE(parts.second) << runs;
        EXPECT_TRUE(parts.second->tasks == whole.second->tasks) << runs;
        // Both results are written with the same stamp, 4, so any difference in the bytes comes
        // from the merged content.
        EXPECT_EQ(TodoStore::documentOf(*parts.second, 4).toJson(), TodoStore::documentOf(*whole.second, 4).toJson()) << runs;
        EXPECT_EQ(parts.first.sameAsRemote, whole.first.sameAsRemote) << runs;
        ASSERT_EQ(parts.first.conflicts.size(), 1) << runs;
        EXPECT_EQ(parts.first.conflicts[0].key, whole.first.conflicts[0].key) << runs;
        // Parsed before comparing, so only the content has to match and not the order of members
        // in the text.
        EXPECT_EQ(QJsonDocument::fromJson(parts.first.remoteText), QJsonDocument::fromJson(whole.first.remoteText)) << runs;
    }
    TodoStore::setRunsForTests(std::nullopt, std::nullopt);
    Clock::reset();
}
