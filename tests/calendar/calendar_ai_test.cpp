/*
 * Checks how the assistant and the calendar exchange text. In one direction, [[CAL]] command lines
 * are taken out of a reply and turned into drafts, while the remaining text goes back to the user.
 * In the other, the saved marks and the current date are written out as context for the model.
 * Both are tested first as plain functions on fixed input. The last test goes through
 * AssistantCalendar, which must be installed before use, and checks that a mark saved there ends
 * up in CalendarStore.
 */
#include <gtest/gtest.h>

#include "assistant/assistant_calendar.h"
#include "calendar/calendar_ai.h"
#include "calendar/calendar_store.h"
#include "support/app_fixture.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

namespace {

// Sets every field that the draft checks look at, with values other than the defaults where
// possible, so a field that is not read shows up.
const QString kLine = QStringLiteral(R"([[CAL]]{"title":"妈妈生日","date":"2027-03-08","kind":"countdown","yearly":true,"note":"买花"})");

CalendarParsedReply parse(const QString& s) { return CalendarAi::parseReply(s); }

// The id doubles as the title, so a mark can be found in the context text by the name it was given
// here.
CalendarMark aiMark(const QString& id, QDate date, CalendarMarkKind kind = CalendarMarkKind::countdown, bool yearly = false) {
    CalendarMark m;
    m.id = id;
    m.title = id;
    m.date = date;
    m.kind = kind;
    m.yearly = yearly;
    return m;
}

}  // namespace

// The command line leaves together with its line break, so the sentences around it become
// neighbours with no empty line between them. The blanks at the end are trimmed as well.
TEST(CalendarAiTest, ReadsACommandLine) {
    const auto r = parse(QStringLiteral("好的，帮你记下：\n") + kLine + QStringLiteral("\n到时候提醒你。  "));
    EXPECT_EQ(r.text, QStringLiteral("好的，帮你记下：\n到时候提醒你。"));
    ASSERT_EQ(r.drafts.size(), 1);
    const CalendarMarkDraft& d = r.drafts[0];
    EXPECT_EQ(d.title, QStringLiteral("妈妈生日"));
    // A draft's date is a QDateTime at midnight, although the command carries only a day.
    EXPECT_EQ(d.date, QDateTime(QDate(2027, 3, 8), QTime(0, 0)));
    EXPECT_EQ(d.kind, CalendarMarkKind::countdown);
    EXPECT_TRUE(d.yearly);
    EXPECT_EQ(d.note, QStringLiteral("买花"));
}

// Each row is one command line. Dates need the year first and must exist: 2028-02-29 passes,
// 2027-02-29 does not. One-digit months and days are accepted and a time of day is dropped. "YES"
// and "Year" count in any of the spellings tried, whereas "Anniversary" with a capital is not
// recognised as a kind. Two objects on a line give no draft, because the slice from the first to
// the last brace is not valid JSON.
TEST(CalendarAiTest, LineTable) {
    struct Case {
        const char* name;
        const char* line;
        // Rows with false leave out the remaining fields, which are then not looked at.
        bool draft;
        const char* title = "";
        QDate date{};
        // Countdown is also what the parser falls back to when the kind is absent or not
        // recognised, so most rows need not name it.
        CalendarMarkKind kind = CalendarMarkKind::countdown;
        bool yearly = false;
    } cases[] = {
        {"words before the marker go too", R"(好的[[CAL]]{"title":"A","date":"2026-12-05"})", true, "A", QDate(2026, 12, 5)},
        {"slashes", R"([[CAL]]{"title":"A","date":"2026/12/05"})", true, "A", QDate(2026, 12, 5)},
        {"time after the date", R"([[CAL]]{"title":"A","date":"2026-12-05T08:30:00"})", true, "A", QDate(2026, 12, 5)},
        {"single digits", R"([[CAL]]{"title":"A","date":"2026-2-3"})", true, "A", QDate(2026, 2, 3)},
        {"30 February", R"([[CAL]]{"title":"A","date":"2026-2-30"})", false},
        {"29 February of a common year", R"([[CAL]]{"title":"A","date":"2027-02-29"})", false},
        {"29 February of a leap year", R"([[CAL]]{"title":"A","date":"2028-02-29"})", true, "A", QDate(2028, 2, 29)},
        {"day first", R"([[CAL]]{"title":"A","date":"05/12/2026"})", false},
        {"month 13", R"([[CAL]]{"title":"A","date":"2026-13-01"})", false},
        {"empty date", R"([[CAL]]{"title":"A","date":""})", false},
        {"date as number", R"([[CAL]]{"title":"A","date":20261205})", false},
        {"at fallback", R"([[CAL]]{"title":"A","at":"2026-12-05"})", true, "A", QDate(2026, 12, 5)},
        {"null title falls back to name", R"([[CAL]]{"title":null,"name":" 名字 ","date":"2026-12-05"})", true, "名字", QDate(2026, 12, 5)},
        {"blank title", R"([[CAL]]{"title":"   ","date":"2026-12-05"})", false},
        {"numeric title", R"([[CAL]]{"title":520,"date":"2026-12-05"})", true, "520", QDate(2026, 12, 5)},
        {"anniversary", R"([[CAL]]{"title":"A","date":"2020-05-01","kind":"anniversary"})", true, "A", QDate(2020, 5, 1),
         CalendarMarkKind::anniversary},
        {"Anniversary in capitals is a countdown", R"([[CAL]]{"title":"A","date":"2020-05-01","kind":"Anniversary"})", true, "A",
         QDate(2020, 5, 1)},
        {"yearly YES", R"([[CAL]]{"title":"A","date":"2026-12-05","yearly":"YES"})", true, "A", QDate(2026, 12, 5),
         CalendarMarkKind::countdown, true},
        {"yearly 1", R"([[CAL]]{"title":"A","date":"2026-12-05","yearly":1})", true, "A", QDate(2026, 12, 5), CalendarMarkKind::countdown,
         true},
        {"yearly false", R"([[CAL]]{"title":"A","date":"2026-12-05","yearly":false})", true, "A", QDate(2026, 12, 5)},
        {"repeat Year", R"([[CAL]]{"title":"A","date":"2026-12-05","repeat":"Year"})", true, "A", QDate(2026, 12, 5),
         CalendarMarkKind::countdown, true},
        {"unclosed brace", R"([[CAL]]{"title":"A","date":"2026-12-05")", false},
        {"invalid json", R"([[CAL]]{title:A})", false},
        // the object is the text from the first "{" to the last "}"
        {"inside a list", R"([[CAL]][{"title":"A","date":"2026-12-05"}])", true, "A", QDate(2026, 12, 5)},
        {"two objects", R"([[CAL]]{"title":"A","date":"2026-12-05"} {"title":"B"})", false},
        {"no payload", "[[CAL]]", false},
        {"garbage around the object", R"([[CAL]] 这样 {"title":"A","date":"2026-12-05"} 可以吗)", true, "A", QDate(2026, 12, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A line of text on either side shows that only the command line is removed, and that it
        // goes whether or not it gave a draft.
        const auto r = parse(QStringLiteral("前\n") + QString::fromUtf8(c.line) + QStringLiteral("\n后"));
        EXPECT_EQ(r.text, QStringLiteral("前\n后"));
        // An assertion and not an expectation, since drafts[0] is read below and must exist.
        ASSERT_EQ(r.drafts.size(), c.draft ? 1 : 0);
        if (!c.draft) continue;
        EXPECT_EQ(r.drafts[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(r.drafts[0].date.date(), c.date);
        EXPECT_EQ(r.drafts[0].date.time(), QTime(0, 0));
        EXPECT_EQ(r.drafts[0].kind, c.kind);
        EXPECT_EQ(r.drafts[0].yearly, c.yearly);
    }
}

// Six good commands and a broken one: the first five become drafts in their order, while the sixth
// and the broken one still vanish from the text. The limit applies to drafts, not to the cleaning.
TEST(CalendarAiTest, AtMostFiveDraftsAndEveryCommandLineLeaves) {
    QStringList lines{QStringLiteral("看看这些：")};
    // arg() replaces both places of %1, so i = 3 gives 第3个 on 2027-01-03. The fixed zero in the
    // date works because i stays below 10.
    for (int i = 1; i <= 6; ++i)
        lines.append(QStringLiteral(R"([[CAL]]{"title":"第%1个","date":"2027-01-0%1"})").arg(i));
    lines.append(QStringLiteral("[[CAL]] 坏的"));
    const auto r = parse(lines.join(u'\n'));
    EXPECT_EQ(r.text, QStringLiteral("看看这些："));
    ASSERT_EQ(r.drafts.size(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.drafts[i].title, QStringLiteral("第%1个").arg(i + 1));
    // a reply without command lines only comes back trimmed
    EXPECT_EQ(parse(QStringLiteral("  你好\n")).text, QStringLiteral("你好"));
    EXPECT_TRUE(parse(QStringLiteral("  你好\n")).drafts.isEmpty());
}

TEST(CalendarAiTest, ContextText) {
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0));  // a Tuesday
    EXPECT_EQ(CalendarAi::contextFor({}, now), QStringLiteral("当前日期：2026-12-15 周二\n还没有记录任何倒数日或纪念日。\n"));

    QList<CalendarMark> marks;
    // A yearly mark counts to its next occurrence and not from its first year: 1970-12-20 is taken
    // as 2026-12-20, 5 days after the 15th. The anniversary below counts upwards, from the 10th to
    // the 15th, also 5 days.
    CalendarMark yearly = aiMark(QStringLiteral("妈妈生日"), QDate(1970, 12, 20), CalendarMarkKind::countdown, true);
    marks.append(yearly);
    marks.append(aiMark(QStringLiteral("在一起"), QDate(2026, 12, 10), CalendarMarkKind::anniversary));
    EXPECT_EQ(CalendarAi::contextFor(marks, now), QStringLiteral("当前日期：2026-12-15 周二\n"
                                                                 "已有 2 个倒数日 / 纪念日：\n"
                                                                 "- 妈妈生日（倒数日，每年重复，1970-12-20，还有 5 天）\n"
                                                                 "- 在一起（纪念日，2026-12-10，已经 5 天）\n"));

    // twelve marks: all counted, the nearest ten listed
    marks.clear();
    // Appended from the farthest (m12, 24 days ahead) to the nearest (m1, 2 days ahead), so the
    // order in the text can only come from sorting.
    for (int i = 12; i >= 1; --i) marks.append(aiMark(QStringLiteral("m%1").arg(i), QDate(2026, 12, 15).addDays(i * 2)));
    const QString text = CalendarAi::contextFor(marks, now);
    EXPECT_TRUE(text.contains(QStringLiteral("已有 12 个倒数日 / 纪念日：\n")));
    // Each line ends in a break: one for the date, one for the count and ten for the listed marks.
    EXPECT_EQ(text.count(u'\n'), 12);
    // The bracket after the name matters: "- m1" alone would also match m10.
    EXPECT_TRUE(text.contains(QStringLiteral("- m1（")));
    EXPECT_TRUE(text.contains(QStringLiteral("- m10（")));
    EXPECT_FALSE(text.contains(QStringLiteral("- m11（")));
    EXPECT_LT(text.indexOf(QStringLiteral("- m1（")), text.indexOf(QStringLiteral("- m2（")));
}

// Puts the store-backed calendar in place for each test and takes it out again. The installed
// calendar and the store are shared by the whole process, so either would otherwise leak into
// later tests.
class CalendarAssistantTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        // The base fixture comes first here and last in TearDown, so its environment is there
        // whenever the store is reset.
        AppFixture::SetUp();
        CalendarStore::instance().resetForTests();
        CalendarAi::install();
    }
    void TearDown() override {
        // The calendar is taken out before the store behind it is reset.
        AssistantCalendar::install(nullptr);
        CalendarStore::instance().resetForTests();
        AppFixture::TearDown();
    }
};

TEST_F(CalendarAssistantTest, TheInstalledCalendarIsTheStore) {
    AssistantCalendar& cal = AssistantCalendar::current();
    // A null result of the cast shows that install() has replaced the UnavailableCalendar.
    ASSERT_EQ(dynamic_cast<UnavailableCalendar*>(&cal), nullptr);
    // Initialising through the interface must load the store itself, which the next line checks.
    cal.ensureInit();
    EXPECT_TRUE(CalendarStore::instance().loaded());
    const auto r = cal.parseReply(kLine);
    ASSERT_EQ(r.drafts.size(), 1);
    // The mark is built by the caller, which supplies the id; only the date is taken over from the
    // draft.
    CalendarMark m = aiMark(QStringLiteral("cal-1"), r.drafts[0].date.date());
    tovra::test::waitTask(cal.saveMark(m));
    EXPECT_EQ(cal.marks(), QList<CalendarMark>{m});
    // Read from both sides, so a calendar that kept its own copy and never wrote to the store
    // would fail here.
    EXPECT_EQ(CalendarStore::instance().marks(), QList<CalendarMark>{m});
    EXPECT_TRUE(cal.contextFor(cal.marks(), Clock::now()).contains(QStringLiteral("已有 1 个")));
}
