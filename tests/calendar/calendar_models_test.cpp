/*
 * Checks the CalendarMark value and the date arithmetic on it, without a store or a clock. JSON
 * text goes through parse into CalendarMark::fromJson, which either returns a mark, with defaults
 * in place of unusable optional fields, or refuses the entry. The CalendarDates tests build their
 * marks with modelsMark and pass today in explicitly, so the results do not depend on the day they
 * run. One rule runs through both the counts and the hits: a yearly 29 February falls on 28
 * February in a common year.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "calendar/calendar_models.h"

namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }

// Only the date, the kind and the yearly flag vary, as the date functions are tested on these. The
// id and title are filled in so that the mark also survives a trip through JSON.
CalendarMark modelsMark(QDate date, CalendarMarkKind kind, bool yearly) {
    CalendarMark m;
    m.id = QStringLiteral("m1");
    m.title = QStringLiteral("旅行");
    m.date = date;
    m.kind = kind;
    m.yearly = yearly;
    return m;
}

constexpr auto countdown = CalendarMarkKind::countdown;
constexpr auto anniversary = CalendarMarkKind::anniversary;

// The expectation on the document catches a typing error in a test's own JSON, which would
// otherwise look like a correct rejection. Arrays are passed on as well as objects, so that
// fromJson itself has to refuse them.
std::optional<CalendarMark> parse(const char* json) {
    const auto doc = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_FALSE(doc.isNull()) << json;
    return CalendarMark::fromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
}

}  // namespace

TEST(CalendarMarkKind, NamesLabelsAndOrder) {
    EXPECT_EQ(calendarMarkKindName(countdown), QStringLiteral("countdown"));
    EXPECT_EQ(calendarMarkKindName(anniversary), QStringLiteral("anniversary"));
    EXPECT_EQ(calendarMarkKindLabel(countdown), QStringLiteral("倒数日"));
    EXPECT_EQ(calendarMarkKindLabel(anniversary), QStringLiteral("纪念日"));
    // Fixes the order of the two values without fixing the numbers themselves.
    EXPECT_LT(int(countdown), int(anniversary));
    EXPECT_EQ(calendarMarkKindFromName(QStringLiteral("anniversary")), anniversary);
    // The match is exact: a capital letter or a leading space is enough to miss. Whatever is not
    // recognised, the empty name included, becomes a countdown and is not an error.
    for (const char* other : {"countdown", "Anniversary", "ANNIVERSARY", " anniversary", ""})
        EXPECT_EQ(calendarMarkKindFromName(QString::fromLatin1(other)), countdown) << other;
}

TEST(CalendarMark, WritesKeysInOrder) {
    CalendarMark m = modelsMark(D(2025, 3, 5), anniversary, true);
    m.note = QStringLiteral("第一次\"见面\"");
    m.createdAt = 1735689600123;
    // The bytes are compared, not the parsed objects, because QJsonObject sorts its keys and would
    // hide a change of order. The quotes inside the note check the escaping.
    EXPECT_EQ(m.toJson().toJson(),
              QByteArray(R"({"id":"m1","title":"旅行","date":"2025-03-05","kind":"anniversary","yearly":true,)"
                         R"("note":"第一次\"见面\"","createdAt":1735689600123})"));
    // Reading the written value back must give an equal mark, so no field may be lost or altered
    // on the way.
    const auto back = CalendarMark::fromJson(m.toJson().toJsonValue());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
}

TEST(CalendarMark, ReadsLeniently) {
    // The keys come in an unusual order with an unknown one among them, and several values have
    // the wrong type. Only id, title and date are needed for a mark; the others fall back without
    // causing a refusal.
    const auto m = parse(R"({"extra":[1],"createdAt":1.9,"note":5,"yearly":"true","kind":"Anniversary",)"
                         R"("date":"2025-01-01T23:30:00Z","title":"  生日 ","id":"x"})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, QStringLiteral("x"));
    EXPECT_EQ(m->title, QStringLiteral("生日"));
    // The date is taken as written, with no conversion between zones. Converted to UTC+8, 23:30Z
    // would already be 2 January.
    EXPECT_EQ(m->date, D(2025, 1, 1));
    EXPECT_EQ(m->kind, countdown);
    // Only a JSON true switches yearly on. The string "true" here, and 1, null or a missing key in
    // the table below, all leave it off.
    EXPECT_FALSE(m->yearly);
    EXPECT_EQ(m->note, QString());
    EXPECT_EQ(m->createdAt, 1);

    struct Case { const char* json; QDate date; bool yearly; qint64 createdAt; };
    // createdAt is cut towards zero, so -2.7 gives -2 and not -3. A number too large for 64 bits,
    // such as 1e30, stops at the maximum instead of overflowing, and a string or a boolean gives
    // 0. The date column repeats the rule above with an offset, with fractions of a second and
    // with no zone at all.
    const Case cases[] = {
        {R"({"id":"a","title":"t","date":"2024-02-29","yearly":true,"createdAt":1735689600000})", D(2024, 2, 29), true,
         1735689600000},
        {R"({"id":"a","title":"t","date":"2025-06-01T08:00:00.250+08:00","yearly":1,"createdAt":-2.7})", D(2025, 6, 1),
         false, -2},
        {R"({"id":"a","title":"t","date":"2025-06-01T00:00:00","yearly":null,"createdAt":"5"})", D(2025, 6, 1), false,
         0},
        {R"({"id":"a","title":"t","date":"2025-12-31T23:59:59.999Z","createdAt":1e30})", D(2025, 12, 31), false,
         std::numeric_limits<qint64>::max()},
        {R"({"id":"a","title":"t","date":"2025-12-31","createdAt":true})", D(2025, 12, 31), false, 0},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.json);
        ASSERT_TRUE(r) << c.json;
        EXPECT_EQ(r->date, c.date) << c.json;
        EXPECT_EQ(r->yearly, c.yearly) << c.json;
        EXPECT_EQ(r->createdAt, c.createdAt) << c.json;
    }
    EXPECT_EQ(parse(R"({"id":"a","title":"t","date":"2025-01-01","kind":"anniversary"})")->kind, anniversary);
    EXPECT_EQ(parse(R"({"id":"a","title":"t","date":"2025-01-01","kind":1})")->kind, countdown);
    // The note keeps its outer spaces, while the title is trimmed on reading.
    EXPECT_EQ(parse(R"({"id":"a","title":"t","date":"2025-01-01","note":"  留空  "})")->note, QStringLiteral("  留空  "));
}

TEST(CalendarMark, RejectsBrokenEntries) {
    // Each entry breaks one requirement: the value must be an object, the id a non-empty string,
    // the title a string with more than white space in it, and the date a real day in zero-padded
    // form. 30 February is refused and does not roll over into March, and 2025-2-3 fails for want
    // of its zeros.
    const char* rejected[] = {
        R"([1,2])",
        R"({"title":"t","date":"2025-01-01"})",
        R"({"id":"","title":"t","date":"2025-01-01"})",
        R"({"id":7,"title":"t","date":"2025-01-01"})",
        R"({"id":"a","date":"2025-01-01"})",
        R"({"id":"a","title":"   ","date":"2025-01-01"})",
        R"({"id":"a","title":"\n\t","date":"2025-01-01"})",
        R"({"id":"a","title":3,"date":"2025-01-01"})",
        R"({"id":"a","title":"t"})",
        R"({"id":"a","title":"t","date":""})",
        R"({"id":"a","title":"t","date":"2025-02-30"})",
        R"({"id":"a","title":"t","date":"2025-2-3"})",
        R"({"id":"a","title":"t","date":"明天"})",
        R"({"id":"a","title":"t","date":20250101})",
    };
    for (const char* json : rejected) EXPECT_FALSE(parse(json)) << json;
    // parse hands on only objects and arrays, so a bare string and a null value are built
    // directly.
    EXPECT_FALSE(CalendarMark::fromJson(QJsonValue(QStringLiteral("x"))));
    EXPECT_FALSE(CalendarMark::fromJson(QJsonValue()));
}

TEST(CalendarDates, DayArithmetic) {
    const QDateTime late(D(2025, 3, 5), QTime(23, 59));
    const QDateTime early(D(2025, 3, 6), QTime(0, 1));
    // The two times are two minutes apart but lie on different dates, so the difference is a full
    // day. The sign is that of the second argument minus the first.
    EXPECT_EQ(CalendarDates::diffDays(late, early), 1);
    EXPECT_EQ(CalendarDates::diffDays(early, late), -1);
    EXPECT_EQ(CalendarDates::diffDays(D(2025, 12, 31), D(2026, 1, 1)), 1);
    // 366 because the span contains 29 February 2024.
    EXPECT_EQ(CalendarDates::diffDays(D(2024, 1, 1), D(2025, 1, 1)), 366);
    EXPECT_EQ(CalendarDates::diffDays(D(2025, 3, 5), D(2025, 3, 5)), 0);
    // Date-times in different zones still count their own calendar days.
    EXPECT_EQ(CalendarDates::diffDays(QDateTime(D(2025, 3, 29), QTime(23, 0), Qt::UTC),
                                      QDateTime(D(2025, 3, 31), QTime(1, 0), QTimeZone(3600 * 2))),
              2);

    // dayOnly keeps the date and sets the time to midnight, in local time.
    const QDateTime day = CalendarDates::dayOnly(QDateTime(D(2025, 3, 5), QTime(15, 42, 7, 300)));
    EXPECT_EQ(day.date(), D(2025, 3, 5));
    EXPECT_EQ(day.time(), QTime(0, 0));
    EXPECT_EQ(day.timeSpec(), Qt::LocalTime);
}

TEST(CalendarDates, CountsAndWording) {
    // The occurrence is the date that the count runs to or from. For a countdown, days is the
    // occurrence minus today, so it is negative once past; for an anniversary it is today minus
    // the first day, so it is negative while still ahead. The label shows the size of the number
    // and leaves the direction to the unit.
    struct Case {
        const char* what;
        QDate date;
        CalendarMarkKind kind;
        bool yearly;
        QDate today;
        QDate occurrence;
        int days;
        const char* unit;
        const char* label;
    };
    // A yearly countdown moves on to next year the day after it falls: from 6 March 2025 to 5
    // March 2026 is 364 days, and 365 when the span holds a leap day, as from 2027 to 2028. A
    // yearly anniversary does not move; it keeps counting from its first day. From 1 May 2020 to 1
    // May 2025 is 5 × 365 + 1 = 1826 days, the extra one being 29 February 2024.
    const Case cases[] = {
        {"yearly 29 Feb in a common year", D(2020, 2, 29), countdown, true, D(2025, 2, 1), D(2025, 2, 28), 27, "还有",
         "还有 27 天"},
        {"yearly 29 Feb on the 28th of a common year", D(2020, 2, 29), countdown, true, D(2025, 2, 28), D(2025, 2, 28),
         0, "今天", "就是今天"},
        {"yearly 29 Feb after the 28th", D(2020, 2, 29), countdown, true, D(2025, 3, 1), D(2026, 2, 28), 364, "还有",
         "还有 364 天"},
        {"yearly 29 Feb in a leap year", D(2020, 2, 29), countdown, true, D(2028, 2, 28), D(2028, 2, 29), 1, "还有",
         "还有 1 天"},
        {"yearly countdown on its day", D(2020, 3, 5), countdown, true, D(2025, 3, 5), D(2025, 3, 5), 0, "今天",
         "就是今天"},
        {"yearly countdown the day after", D(2020, 3, 5), countdown, true, D(2025, 3, 6), D(2026, 3, 5), 364, "还有",
         "还有 364 天"},
        {"yearly countdown the day after, over a leap day", D(2020, 3, 5), countdown, true, D(2027, 3, 6),
         D(2028, 3, 5), 365, "还有", "还有 365 天"},
        {"yearly countdown across the year end", D(2019, 1, 1), countdown, true, D(2025, 12, 31), D(2026, 1, 1), 1,
         "还有", "还有 1 天"},
        {"yearly countdown set in the future", D(2030, 6, 1), countdown, true, D(2025, 5, 1), D(2025, 6, 1), 31,
         "还有", "还有 31 天"},
        {"one-off countdown a day past", D(2025, 3, 4), countdown, false, D(2025, 3, 5), D(2025, 3, 4), -1, "已过",
         "已过 1 天"},
        {"one-off countdown across the year end", D(2026, 1, 10), countdown, false, D(2025, 12, 25), D(2026, 1, 10),
         16, "还有", "还有 16 天"},
        {"anniversary since", D(2020, 5, 1), anniversary, false, D(2025, 5, 1), D(2020, 5, 1), 1826, "已经",
         "已经 1826 天"},
        {"yearly anniversary counts from its first day", D(2024, 12, 30), anniversary, true, D(2025, 12, 30),
         D(2024, 12, 30), 365, "已经", "已经 365 天"},
        {"anniversary ahead", D(2025, 6, 1), anniversary, false, D(2025, 5, 30), D(2025, 6, 1), -2, "还有",
         "还有 2 天"},
        {"anniversary on its first day", D(2025, 6, 1), anniversary, true, D(2025, 6, 1), D(2025, 6, 1), 0, "今天",
         "就是今天"},
        {"anniversary over the year end", D(2025, 12, 31), anniversary, false, D(2026, 1, 1), D(2025, 12, 31), 1,
         "已经", "已经 1 天"},
    };
    for (const auto& c : cases) {
        const CalendarMark m = modelsMark(c.date, c.kind, c.yearly);
        // The four functions are checked on the same row, so the date, the number, the unit and
        // the wording cannot drift apart.
        EXPECT_EQ(CalendarDates::occurrence(m, c.today), c.occurrence) << c.what;
        EXPECT_EQ(CalendarDates::daysFor(m, c.today), c.days) << c.what;
        EXPECT_EQ(CalendarDates::unitFor(m, c.today), QString::fromUtf8(c.unit)) << c.what;
        EXPECT_EQ(CalendarDates::labelFor(m, c.today), QString::fromUtf8(c.label)) << c.what;
        // The time of day never moves a count.
        for (const QTime t : {QTime(0, 0), QTime(12, 0), QTime(23, 59, 59)})
            EXPECT_EQ(CalendarDates::labelFor(m, QDateTime(c.today, t)), QString::fromUtf8(c.label)) << c.what;
    }
}

TEST(CalendarDates, HitsAndTheLeapDay) {
    struct Case { QDate markDay; bool yearly; QDate day; bool hit; };
    // The leap day rule works in one direction only. A mark on 29 February falls on the 28th in
    // 2025 and 2100, which are common years, but a mark on 28 February stays there in 2024. Other
    // month ends are not moved: 31 January never hits 28 February. A yearly mark also hits in
    // years before its own, as 1 May 2019 shows, while a one-off mark hits only its exact date.
    const Case cases[] = {
        {D(2020, 2, 29), true, D(2024, 2, 29), true},  {D(2020, 2, 29), true, D(2024, 2, 28), false},
        {D(2020, 2, 29), true, D(2025, 2, 28), true},  {D(2020, 2, 29), true, D(2025, 3, 1), false},
        {D(2020, 2, 29), true, D(2100, 2, 28), true},  {D(2020, 2, 29), true, D(2000, 2, 29), true},
        {D(2020, 2, 29), true, D(2000, 2, 28), false}, {D(2021, 2, 28), true, D(2024, 2, 28), true},
        {D(2021, 2, 28), true, D(2024, 2, 29), false}, {D(2020, 5, 1), true, D(2019, 5, 1), true},
        {D(2020, 5, 1), true, D(2031, 5, 1), true},    {D(2020, 5, 1), true, D(2031, 5, 2), false},
        {D(2020, 2, 29), false, D(2020, 2, 29), true}, {D(2020, 2, 29), false, D(2021, 2, 28), false},
        {D(2020, 5, 1), false, D(2021, 5, 1), false},  {D(2020, 5, 1), false, D(2020, 5, 1), true},
        {D(2020, 12, 31), true, D(2025, 12, 31), true}, {D(2020, 1, 31), true, D(2025, 2, 28), false},
    };
    for (const auto& c : cases) {
        // The kind must make no difference to whether a mark falls on a day, so each row runs with
        // both.
        for (const auto kind : {countdown, anniversary}) {
            const CalendarMark m = modelsMark(c.markDay, kind, c.yearly);
            EXPECT_EQ(CalendarDates::hits(m, c.day), c.hit)
                << c.markDay.toString(Qt::ISODate).toStdString() << " on " << c.day.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(CalendarDates::hits(m, QDateTime(c.day, QTime(23, 59))), c.hit);
        }
    }
    // A mark with an invalid date hits nothing, even when it is yearly.
    EXPECT_FALSE(CalendarDates::hits(modelsMark(QDate(), countdown, true), D(2025, 1, 1)));
}

TEST(CalendarDates, YearCount) {
    // The count is the difference of the years plus one, so the starting year is the first: 2025 -
    // 2020 + 1 = 6. It holds for the whole calendar year, both before and after 1 May.
    const CalendarMark yearly = modelsMark(D(2020, 5, 1), anniversary, true);
    EXPECT_EQ(CalendarDates::yearCount(yearly, D(2025, 1, 1)), 6);
    EXPECT_EQ(CalendarDates::yearCount(yearly, D(2025, 12, 31)), 6);
    EXPECT_EQ(CalendarDates::yearCount(yearly, D(2021, 1, 1)), 2);
    // In the starting year, and before it, there is no count to show, so the result is empty
    // rather than 1 or less.
    EXPECT_EQ(CalendarDates::yearCount(yearly, D(2020, 5, 1)), std::nullopt);
    EXPECT_EQ(CalendarDates::yearCount(yearly, D(2020, 12, 31)), std::nullopt);
    EXPECT_EQ(CalendarDates::yearCount(yearly, D(2019, 6, 1)), std::nullopt);
    // Both conditions are needed: a one-off anniversary and a yearly countdown each give no count.
    EXPECT_EQ(CalendarDates::yearCount(modelsMark(D(2020, 5, 1), anniversary, false), D(2025, 5, 1)), std::nullopt);
    EXPECT_EQ(CalendarDates::yearCount(modelsMark(D(2020, 5, 1), countdown, true), D(2025, 5, 1)), std::nullopt);
}

TEST(CalendarDates, ChineseLabels) {
    // Months and days are written without leading zeros.
    EXPECT_EQ(CalendarDates::monthLabel(D(2025, 3, 5)), QStringLiteral("2025年3月"));
    EXPECT_EQ(CalendarDates::monthLabel(QDateTime(D(2025, 12, 1), QTime(9, 0))), QStringLiteral("2025年12月"));
    EXPECT_EQ(CalendarDates::fullDate(D(2025, 3, 5)), QStringLiteral("2025年3月5日"));
    EXPECT_EQ(CalendarDates::fullDate(D(2040, 10, 14)), QStringLiteral("2040年10月14日"));
    const char* week[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    for (int i = 0; i < 7; ++i)  // 2025-03-03 is a Monday
        EXPECT_EQ(CalendarDates::weekday(D(2025, 3, 3 + i)), QString::fromUtf8(week[i]));
}
