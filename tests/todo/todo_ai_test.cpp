#include <gtest/gtest.h>

#include "todo/todo_ai.h"
#include "todo_test_support.h"
#include "toolkit/clock.h"

using tovra::test::waitTask;

namespace {

QDateTime aiLocal(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// The id is built from the title, so two tasks made with the same title share an id.
TodoTask existing(const QString& title, TodoKind kind = TodoKind::task) {
    TodoTask t;
    t.id = "t-" + title;
    t.title = title;
    t.kind = kind;
    t.createdAt = Clock::now();
    return t;
}

class TodoAiTest : public todo_test::StoreFixture {};

}  // namespace

TEST_F(TodoAiTest, ParseReply) {
    const QList<TodoTask> tasks{existing("复习英语"), existing("跑步")};
    // text is what remains to show. Marker lines vanish from it even when their JSON is broken,
    // and if no prose is left it is made from the counts. drafts is what was parsed, so an update
    // of an unknown title still adds one there while the sentence leaves it out.
    struct Case {
        const char* name;
        QString reply;
        QString text;
        int drafts;
    } cases[] = {
        {"prose and a create", "好的，已安排。\n[[TODO]] {\"title\":\"复习英语\",\"kind\":\"task\",\"at\":\"2026-11-08 18:00\"}", "好的，已安排。", 1},
        {"only commands", "[[TODO]]{\"title\":\"a\"}\n[[TODO]]{\"title\":\"b\"}\n[[TODO-UPDATE]]{\"title\":\"跑步\",\"note\":\"慢跑\"}",
         "已为你创建 2 条任务。 已更新 1 条任务。", 3},
        {"update of no task is not counted", "[[TODO]]{\"title\":\"a\"}\n[[TODO-UPDATE]]{\"title\":\"不存在\"}", "已为你创建 1 条任务。", 2},
        {"only a missed update", "[[TODO-UPDATE]]{\"title\":\"不存在\"}", "", 1},
        {"broken json disappears", "[[TODO]] {\"title\": 复习", "", 0},
        {"prose before a marker is not shown", "看这里 [[TODO]] {\"title\":\"x\"}\n好", "好", 1},
        {"blank title", "[[TODO]]{\"title\":\"   \"}", "", 0},
        {"not an object", "[[TODO]][1,2]", "", 0},
        {"garbage lines stay", "{\"title\":\"not a command\"}\n[[TOD]] x", "{\"title\":\"not a command\"}\n[[TOD]] x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TodoReply r = TodoAi::parseReply(c.reply, tasks);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.drafts.size(), c.drafts);
    }
    const TodoReply first = TodoAi::parseReply(cases[0].reply, tasks);
    EXPECT_EQ(first.drafts[0].kind, TodoKind::task);
    EXPECT_EQ(first.drafts[0].at, aiLocal(2026, 11, 8, 18, 0));
    EXPECT_FALSE(first.drafts[0].update);
    EXPECT_TRUE(TodoAi::parseReply(cases[1].reply, tasks).drafts[2].update);
}

TEST_F(TodoAiTest, DraftFieldsAndCaps) {
    QString reply;
    for (int i = 0; i < 12; ++i) reply += QStringLiteral("[[TODO]]{\"title\":\"t%1\"}\n").arg(i);
    const TodoReply r = TodoAi::parseReply(reply, {});
    // Twelve commands come in and the first ten are kept, so the last title is t9 and the sentence
    // says 10.
    ASSERT_EQ(r.drafts.size(), TodoAi::kMaxDrafts);
    EXPECT_EQ(r.drafts.last().title, "t9");
    EXPECT_EQ(r.text, "已为你创建 10 条任务。");

    const QString longTitle(80, QChar(u'长'));
    const TodoReply d = TodoAi::parseReply(
        QStringLiteral("[[TODO]]{\"title\":\"%1\",\"kind\":\"habit\",\"subtasks\":[\"1\",\" \",2,\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\"],"
                       "\"category\":\" 学习 \",\"note\":\" 备注 \",\"priority\":\"1.5\"}")
            .arg(longTitle),
        {});
    ASSERT_EQ(d.drafts.size(), 1);
    EXPECT_EQ(d.drafts[0].title.size(), 60);
    EXPECT_EQ(d.drafts[0].kind, TodoKind::habit);
    // The blank entry goes and the number 2 becomes text before the cap of 8 applies. Cutting the
    // raw list to eight first would have left seven steps, ending at 7.
    EXPECT_EQ(d.drafts[0].subtasks, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(d.drafts[0].category, "学习");
    EXPECT_EQ(d.drafts[0].note, "备注");
    // A priority given as text that is not a whole number reads as 0.
    EXPECT_EQ(d.drafts[0].priority, 0);
    EXPECT_EQ(TodoAi::parseReply("[[TODO]]{\"title\":\"x\",\"kind\":\"nope\",\"priority\":2}", {}).drafts[0].kind, TodoKind::task);
}

TEST_F(TodoAiTest, TimesOfDrafts) {
    // Month, day, hour and minute are first held to 12, 31, 23 and 59; then a day the month lacks
    // runs on into the next one. 31 February 2026 is three days past the 28th, so it becomes 3
    // March. A date without a time gets 09:00, and a value without a date gives an invalid
    // QDateTime.
    struct Case {
        QJsonValue value;
        QDateTime expected;
    } cases[] = {
        {"2026-11-08", aiLocal(2026, 11, 8, 9, 0)},
        {"2026-13-40 25:99", aiLocal(2026, 12, 31, 23, 59)},
        {"2026-4-31", aiLocal(2026, 5, 1, 9, 0)},
        {"2026-02-31", aiLocal(2026, 3, 3, 9, 0)},
        {"2026-11-08T07:30 whatever", aiLocal(2026, 11, 8, 7, 30)},
        {"null", {}},
        {"", {}},
        {QJsonValue(), {}},
        {"tomorrow", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.value.toString()));
        EXPECT_EQ(TodoAi::parseDateTime(c.value), c.expected);
    }
}

TEST_F(TodoAiTest, WriteDraftsIntoTheStore) {
    init();
    const TodoTask run = make("跑步", TodoKind::task, aiLocal(2026, 12, 16, 7));
    TodoTask withNote = *store().taskById(run.id);
    withNote.note = "五公里";
    store().updateTask(withNote);
    make("跑步", TodoKind::task);  // a second one of the same title stays as it is
    store().addCategory(0xFF000000, "flag", "家务");
    // Four drafts with four outcomes: a new task with no time given, a quick one with an explicit
    // null, an update that finds its task and an update that finds none.
    const TodoReply r = TodoAi::parseReply(
        "[[TODO]]{\"title\":\"洗碗\",\"category\":\"家务\",\"subtasks\":[\"擦桌\"]}\n"
        "[[TODO]]{\"title\":\"买菜\",\"kind\":\"quick\",\"at\":null}\n"
        "[[TODO-UPDATE]]{\"title\":\"跑步\",\"note\":\"慢一点\",\"at\":\"2026-12-17 06:30\"}\n"
        "[[TODO-UPDATE]]{\"title\":\"游泳\"}",
        store().tasks());
    const QStringList written = TodoAi::writeDrafts(store(), r.drafts);
    // The update of 游泳 matches nothing, so it is not listed, and no task is created in its place.
    EXPECT_EQ(written, (QStringList{"洗碗", "买菜", "跑步"}));
    const auto& tasks = store().tasks();
    ASSERT_EQ(tasks.size(), 4);
    // An update puts its note behind the old one but replaces the time.
    EXPECT_EQ(tasks[0].note, "五公里；慢一点");
    EXPECT_EQ(tasks[0].dueAt, aiLocal(2026, 12, 17, 6, 30));
    EXPECT_TRUE(tasks[1].note.isEmpty());
    EXPECT_EQ(tasks[2].title, "洗碗");
    EXPECT_EQ(tasks[2].source, "zuzu");
    EXPECT_EQ(tasks[2].categoryId, store().categories().last().id);
    // With no time in the draft, this task falls due one day from now; the quick one below stays
    // without any.
    EXPECT_EQ(tasks[2].dueAt, Clock::now().addDays(1));
    EXPECT_EQ(tasks[2].subtasks.size(), 1);
    EXPECT_EQ(tasks[3].kind, TodoKind::quick);
    EXPECT_FALSE(tasks[3].dueAt.isValid());
    EXPECT_FALSE(tasks[3].remindAt.isValid());
}

TEST_F(TodoAiTest, ContextText) {
    const QDateTime now = Clock::now();  // 2026-12-15 10:00
    EXPECT_EQ(TodoAi::contextFor({}, now, 0, {}),
              "当前时间：2026-12-15 10:00\n今日任务 0 条，已完成 0 条，未完成 0 条。\n今日专注：0 分钟；连续完成：0 天。\n");
    QList<TodoTask> tasks;
    // These fifteen open tasks and the done one below make 16 for today. The weekly meeting is due
    // on the 18th and shows up only among the coming days. Of the 15 open ones the text lists 12.
    for (int i = 0; i < 15; ++i) tasks.append(existing(QStringLiteral("任务%1").arg(i), TodoKind::quick));
    tasks[0].note = "带伞";
    TodoTask later = existing("周会");
    later.dueAt = aiLocal(2026, 12, 18, 9);
    tasks.append(later);
    TodoTask done = existing("已办", TodoKind::quick);
    done.done = true;
    tasks.append(done);
    // Only the mood dated today reaches the text; the one of the 14th is left out.
    const QList<MoodEntry> moods{{"m1", "2026-12-15", MoodKind::happy, "", aiLocal(2026, 12, 15, 8, 5)},
                                 {"m2", "2026-12-14", MoodKind::low, "", aiLocal(2026, 12, 14, 8, 5)}};
    const QString text = TodoAi::contextFor(moods, now, 3, tasks, 25);
    EXPECT_TRUE(text.contains("今日任务 16 条，已完成 1 条，未完成 15 条。\n未完成：\n- 任务0（随手做，无时间，带伞）\n- 任务1（随手做，无时间，无备注）\n"));
    EXPECT_EQ(text.count("\n- "), 12);
    EXPECT_TRUE(text.contains("未来 7 天还有：周会\n"));
    EXPECT_TRUE(text.endsWith("今日专注：25 分钟；连续完成：3 天。\n今日心情：08:05 开心\n"));
    EXPECT_EQ(TodoAi::upcoming(tasks, now).size(), 1);
}

TEST_F(TodoAiTest, SummaryAsksOnceWithTheReviewPrompt) {
    TodoTask a = existing("写报告");
    a.done = true;
    a.note = "第二版";
    const TodoTask b = existing("健身");
    const QList<MoodEntry> moods{{"m1", "2026-12-15", MoodKind::tired, "困", aiLocal(2026, 12, 15, 22, 0)}};
    QString content, system;
    int tokens = 0;
    double temperature = 0;
    // The callback plays the model: it records the four arguments it is asked with and answers
    // with spaces at both ends, which summary must trim.
    const QString answer = waitTask(TodoAi::summary(QDate(2026, 12, 15), 50, moods, 4, {a, b},
                                                    [&](QString c, int t, QString s, double temp) -> QCoro::Task<QString> {
                                                        content = c;
                                                        tokens = t;
                                                        system = s;
                                                        temperature = temp;
                                                        co_return QStringLiteral("  完成一半。  ");
                                                    }));
    EXPECT_EQ(answer, "完成一半。");
    EXPECT_EQ(tokens, 520);
    EXPECT_DOUBLE_EQ(temperature, 0.3);
    EXPECT_TRUE(system.contains("不写\"你真棒\"\"太厉害了\"\"继续保持\"这类句子。"));
    // Compared in full, because order and line breaks are part of the prompt. Only 写报告 has a note,
    // so the notes section has a single line.
    EXPECT_EQ(content,
              "根据以下数据写今日复盘。先给一句结论，再说依据，最后指出一个具体的改进点。\n\n"
              "日期：2026-12-15\n任务总数：2，已完成：1，未完成：1\n已完成：写报告\n未完成：健身\n任务备注：\n- 写报告：第二版\n"
              "专注时长：50 分钟\n连续完成天数：4\n心情记录：22:00 疲惫（困）\n");
}
