/*
 * Checks how ledger entries, categories and month plans are read from loosely typed JSON and
 * written back, and the summary ratios, month keys and local-day lookups beside them. Reading
 * tests pass raw text through obj() into a fromJson and compare field by field; writing tests
 * compare the exact text, so member order counts as much as the values. Tables carry many of the
 * cases, and a failing row is named by its own JSON, key or label. The closing test follows the
 * written text that copies of an entry share, and checks that edits leave the original's text
 * alone.
 */
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <simdjson.h>

#include "ledger/ledger_dates.h"
#include "ledger/ledger_models.h"

namespace {

// Qt gives an empty object for text it cannot parse, so a typo in a case shows up as missing
// fields, not as a parse error.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

}  // namespace

// A member of the wrong type falls back to its default instead of refusing the entry: an amount of
// true reads as 0, an unknown kind as expense, an unknown source as manual. Names are
// case-sensitive, so "Income" and "SCAN" fall back too. Only the last three rows refuse the whole
// entry: a number too large for 64 bits, and two stamps out of range.
TEST(LedgerEntryJson, ReadsLeniently) {
    struct Case {
        const char* json;
        bool readable;
        // Text and numbers follow different rules. The text "18.5" is no whole number and gives 0,
        // while the number 18.9 is cut toward zero to 18, and -18.9 to -18. Text may carry blanks,
        // one sign and a hex prefix: "  -0x10 " gives -16, but "+-12" gives 0. Text too large for
        // 64 bits gives 0, where the number 1e300 refuses the entry.
        qint64 amount;
        const char* id;
        LedgerKind kind;
        LedgerSource source;
    } cases[] = {
        {R"({"id":"a","amount":1850,"kind":"income","source":"zuzu"})", true, 1850, "a", LedgerKind::income, LedgerSource::zuzu},
        {R"({"id":7,"amount":"1850"})", true, 1850, "7", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":"a","amount":"18.5"})", true, 0, "a", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":"a","amount":"  -0x10 "})", true, -16, "a", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":"a","amount":"+12"})", true, 12, "a", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":"a","amount":"+-12"})", true, 0, "a", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":"a","amount":"99999999999999999999"})", true, 0, "a", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":"a","amount":18.9})", true, 18, "a", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":"a","amount":-18.9})", true, -18, "a", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":"a","amount":true,"kind":"Income","source":"SCAN"})", true, 0, "a", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":null,"amount":null,"kind":1,"source":["scan"]})", true, 0, "", LedgerKind::expense, LedgerSource::manual},
        {R"({"amount":9223372036854775807})", true, 9223372036854775807LL, "", LedgerKind::expense, LedgerSource::manual},
        // read failures
        {R"({"id":"a","amount":1e300})", false, 0, "", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":"a","amount":1,"occurredAt":8640000000000001})", false, 0, "", LedgerKind::expense, LedgerSource::manual},
        {R"({"id":"a","amount":1,"createdAt":-8640000000000001})", false, 0, "", LedgerKind::expense, LedgerSource::manual},
    };
    for (const auto& c : cases) {
        const auto e = LedgerEntry::fromJson(obj(c.json));
        // Stops the test at the first row whose readability differs, so the loop never goes on to
        // dereference an entry that should have been there.
        ASSERT_EQ(e.has_value(), c.readable) << c.json;
        // A row expected to be unreadable ends here; its amount, id, kind and source columns are
        // placeholders that nothing compares.
        if (!e) continue;
        EXPECT_EQ(e->amountCents(), c.amount) << c.json;
        EXPECT_EQ(e->id(), QString::fromUtf8(c.id)) << c.json;
        EXPECT_EQ(e->kind(), c.kind) << c.json;
        EXPECT_EQ(e->source(), c.source) << c.json;
    }
}

TEST(LedgerEntryJson, StampsAndTextForms) {
    // createdAt is left out on purpose to exercise its fallback, and the stamp is text, which must
    // read like the number.
    const auto e = LedgerEntry::fromJson(obj(R"({"id":"a","amount":5,"category":12,"note":null,"occurredAt":"1700000000000"})"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->categoryId(), QStringLiteral("12"));
    // QString compares a null string equal to an empty one, so this accepts either for a null
    // note.
    EXPECT_EQ(e->note(), QString());
    EXPECT_EQ(e->occurredMs(), 1700000000000);
    // createdAt falls back to occurredAt
    EXPECT_EQ(e->createdAt().toMSecsSinceEpoch(), 1700000000000);
    // The millisecond checks would pass for a UTC value as well. The time spec matters because
    // date() gives the calendar day in the value's own zone.
    EXPECT_EQ(e->occurredAt().timeSpec(), Qt::LocalTime);
}

TEST(LedgerEntryJson, WritesKeysInOrderAndReadsBack) {
    // Built from local wall time, so the day key checked below is the same in whatever zone the
    // test runs.
    const QDateTime modelsAt(QDate(2026, 11, 9), QTime(8, 5));
    // createdAt lies 60 seconds after occurredAt, so swapping the two stamps would change the text
    // and break the comparison.
    const LedgerEntry e(QStringLiteral("exp-1-0"), LedgerKind::income, 1850, QStringLiteral("salary"), QStringLiteral("工资"), modelsAt,
                        modelsAt.addSecs(60), LedgerSource::scan);
    EXPECT_EQ(e.toJson().toJsonString(),
              QStringLiteral(R"({"id":"exp-1-0","kind":"income","amount":1850,"category":"salary","note":"工资","occurredAt":%1,"createdAt":%2,"source":"scan"})")
                  .arg(modelsAt.toMSecsSinceEpoch())
                  .arg(modelsAt.addSecs(60).toMSecsSinceEpoch()));
    // Goes through bytes and Qt's parser, whose objects do not keep the written order, so reading
    // back must find members by name.
    const auto back = LedgerEntry::fromJson(QJsonDocument::fromJson(e.toJson().toJson()).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, e);
    EXPECT_EQ(e.dayKey(), QStringLiteral("2026-11-09"));

    // Only the fields named here may change. The checks below cover the rest, createdAt and source
    // included, which an edit must carry over.
    const LedgerEntry moved = e.copyWith({.amountCents = 99, .categoryId = QStringLiteral("bonus")});
    EXPECT_EQ(moved.amountCents(), 99);
    EXPECT_EQ(moved.categoryId(), QStringLiteral("bonus"));
    EXPECT_EQ(moved.id(), e.id());
    EXPECT_EQ(moved.createdAt(), e.createdAt());
    EXPECT_EQ(moved.source(), LedgerSource::scan);
    EXPECT_EQ(moved.note(), e.note());
}

// Flags accept only real JSON booleans: the text "false" leaves active at its default of true, and
// the number 1 leaves builtIn at false. A colour may be a number or "0x" text, and "red" falls
// back to the default colour. A null icon gives "flag", while the number 3 becomes the text "3".
TEST(LedgerCategoryJson, FlagsColourAndIcon) {
    struct Case {
        const char* json;
        bool builtIn;
        bool active;
        // Unsigned because opaque colours exceed the signed 32-bit range: 0xFFC08A4A is
        // 4290808394, the number the JSON carries.
        quint32 color;
        const char* icon;
    } cases[] = {
        {R"({"id":"x","name":"n"})", false, true, 0xFF8A7F6A, "flag"},
        {R"({"id":"x","name":"n","active":"false","builtIn":1})", false, true, 0xFF8A7F6A, "flag"},
        {R"({"id":"x","name":"n","active":false,"builtIn":true,"color":4290808394,"icon":"fork"})", true, false, 0xFFC08A4A, "fork"},
        {R"({"id":"x","name":"n","color":"0xFF112233","icon":null})", false, true, 0xFF112233, "flag"},
        {R"({"id":"x","name":"n","color":"red","icon":3})", false, true, 0xFF8A7F6A, "3"},
    };
    for (const auto& c : cases) {
        const auto cat = LedgerCategory::fromJson(obj(c.json));
        ASSERT_TRUE(cat) << c.json;
        EXPECT_EQ(cat->builtIn, c.builtIn) << c.json;
        EXPECT_EQ(cat->active, c.active) << c.json;
        EXPECT_EQ(cat->color, c.color) << c.json;
        EXPECT_EQ(cat->iconKey, QString::fromUtf8(c.icon)) << c.json;
    }
    const LedgerCategory food{QStringLiteral("food"), QStringLiteral("餐饮"), LedgerKind::expense, 0xFFC08A4A, QStringLiteral("fork"), true, true};
    EXPECT_EQ(food.toJson().toJsonString(),
              QStringLiteral(R"({"id":"food","name":"餐饮","kind":"expense","color":4290808394,"icon":"fork","builtIn":true,"active":true})"));
    // copyWith has to tell a false that was passed from a flag that was left out: active turns
    // false, while builtIn, not named, stays true.
    const auto hidden = food.copyWith({.active = false, .name = QStringLiteral("吃")});
    EXPECT_FALSE(hidden.active);
    EXPECT_EQ(hidden.name, QStringLiteral("吃"));
    EXPECT_TRUE(hidden.builtIn);
    EXPECT_EQ(hidden.iconKey, food.iconKey);
}

// The month key comes from the caller and is not part of the written text. Of the seven category
// budgets three survive: food as given, home read from the text "5000", and y cut from 99.9 to 99.
// The empty id, the zero, the negative amount and the boolean are dropped.
TEST(LedgerPlanJson, KeepsPositiveCategoryBudgetsOnly) {
    const auto plan = LedgerPlan::fromJson(
        QStringLiteral("2026-11"),
        obj(R"({"budget":"300000","income":12.7,"categoryBudgets":{"food":30000,"":100,"fun":0,"home":"5000","study":-3,"x":true,"y":99.9}})"));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->monthKey, QStringLiteral("2026-11"));
    EXPECT_EQ(plan->budget, 300000);
    EXPECT_EQ(plan->income, 12);
    // QMap iterates in key order, which is also the order the written text below expects.
    const QMap<QString, qint64> expected{{QStringLiteral("food"), 30000}, {QStringLiteral("home"), 5000}, {QStringLiteral("y"), 99}};
    EXPECT_EQ(plan->categoryBudgets, expected);
    EXPECT_EQ(plan->toJson().toJsonString(),
              QStringLiteral(R"({"budget":300000,"income":12,"categoryBudgets":{"food":30000,"home":5000,"y":99}})"));
    // A list where an object belongs reads as no category budgets and does not refuse the plan.
    const auto empty = LedgerPlan::fromJson(QStringLiteral("2026-12"), obj(R"({"categoryBudgets":[1]})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->categoryBudgets.isEmpty());
}

// One summary is changed step by step, so each check depends on the values set above it. 15000 of
// 10000 is 1.5, capped at 1. Income 10000 with expense 30000 gives -2, held at -1; with expense
// 2500 it gives 7500/10000, or 0.75.
TEST(LedgerSummary, Progress) {
    LedgerSummary s;
    // With no budget there is nothing to divide by, and the progress is defined as 0.
    EXPECT_EQ(s.budgetProgress(), 0);
    s.expense = 15000;
    s.budget = 10000;
    EXPECT_EQ(s.budgetProgress(), 1.0);
    s.income = 10000;
    s.expense = 30000;
    EXPECT_EQ(s.savingRate(), -1.0);
    s.expense = 2500;
    EXPECT_DOUBLE_EQ(s.savingRate(), 0.75);
    s.incomeTarget = 40000;
    EXPECT_DOUBLE_EQ(s.incomeProgress(), 0.25);
}

TEST(LedgerDates, KeysAndMonths) {
    EXPECT_EQ(LedgerDates::monthKey(QDate(2026, 11, 9)), QStringLiteral("2026-11"));
    // The year is padded to four digits, which keeps keys in date order when they are sorted as
    // text.
    EXPECT_EQ(LedgerDates::monthKey(QDate(987, 1, 9)), QStringLiteral("0987-01"));
    EXPECT_EQ(LedgerDates::dayKey(QDate(2026, 11, 9)), QStringLiteral("2026-11-09"));

    // A year that is missing or unreadable gives January 2000, and a missing or unreadable month
    // gives January. A month outside 1 to 12 rolls over into other years: 2026-13 is January 2027,
    // 2026-0 is December 2025, and 2026-25 is 24 months after January 2026.
    const std::pair<const char*, QDate> starts[] = {
        {"", QDate(2000, 1, 1)},        {"abc", QDate(2000, 1, 1)},     {"2026", QDate(2026, 1, 1)},
        {"2026-x", QDate(2026, 1, 1)},  {"2026-13", QDate(2027, 1, 1)}, {"2026-0", QDate(2025, 12, 1)},
        {"2026-11", QDate(2026, 11, 1)}, {"2026-25", QDate(2028, 1, 1)}, {"99999999999-1", QDate(2000, 1, 1)},
    };
    for (const auto& [key, date] : starts) {
        EXPECT_EQ(LedgerDates::monthStart(QString::fromUtf8(key)), QDateTime(date, QTime(0, 0))) << key;
    }
    EXPECT_EQ(LedgerDates::daysInMonth(QStringLiteral("2024-02")), 29);
    EXPECT_EQ(LedgerDates::daysInMonth(QStringLiteral("2026-02")), 28);
    // The end is the month's last millisecond, not the first instant of the next month, so a range
    // check against it must include it.
    EXPECT_EQ(LedgerDates::monthEnd(QStringLiteral("2024-02")), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)));
    EXPECT_EQ(LedgerDates::monthKeyOfOffset(QStringLiteral("2026-01"), -1), QStringLiteral("2025-12"));
    EXPECT_EQ(LedgerDates::monthKeyOfOffset(QStringLiteral("2026-12"), 1), QStringLiteral("2027-01"));
    // 27 months are two years and three months: March 2026 goes back to March 2024, then to
    // December 2023.
    EXPECT_EQ(LedgerDates::monthKeyOfOffset(QStringLiteral("2026-03"), -27), QStringLiteral("2023-12"));
    EXPECT_EQ(LedgerDates::monthLabel(QStringLiteral("2026-03")), QStringLiteral("2026 年 3 月"));
    EXPECT_EQ(LedgerDates::shortMonthLabel(QStringLiteral("2026-11")), QStringLiteral("11 月"));
    EXPECT_EQ(LedgerDates::timeLabel(QDateTime(QDate(2026, 1, 1), QTime(8, 5))), QStringLiteral("08:05"));
}

// Days of many instants in a row, across both daylight-saving changes and
// back in time, match a plain conversion of each instant.
TEST(LedgerLocalDaysTest, MatchesAPlainConversionAcrossZoneChanges) {
    // New York shifts by an hour and Lord Howe by only half an hour, while Shanghai and UTC have
    // no change in this span.
    for (const char* id : {"America/New_York", "Asia/Shanghai", "Australia/Lord_Howe", "UTC"}) {
        const QTimeZone zone(id);
        // A system without data for this zone skips it instead of failing.
        if (!zone.isValid()) continue;
        // One object answers both sweeps, so anything it carries over from an earlier instant
        // would show up as a wrong day.
        LedgerLocalDays days(zone);
        const qint64 from = QDateTime(QDate(2026, 3, 7), QTime(0, 0), zone).toMSecsSinceEpoch();
        const qint64 to = QDateTime(QDate(2026, 11, 3), QTime(0, 0), zone).toMSecsSinceEpoch();
        // The odd step of 37 minutes and 11 milliseconds makes the samples drift through the day,
        // so they fall at varying distances from midnight.
        for (qint64 ms = to; ms >= from; ms -= 37 * 60 * 1000 + 11) {
            ASSERT_EQ(days.dayOf(ms), QDateTime::fromMSecsSinceEpoch(ms, zone).date()) << id << " " << ms;
        }
        // Forward again, with jumps of several days.
        for (qint64 ms = from; ms <= to; ms += 3 * 86'400'000 + 3'600'000)
            ASSERT_EQ(days.dayOf(ms), QDateTime::fromMSecsSinceEpoch(ms, zone).date()) << id << " " << ms;
    }
}

// An entry keeps what it wrote, shared by its copies; every edit makes a
// value that writes itself, and the original still writes as it did.
TEST(LedgerEntryJson, WrittenTextFollowsTheEntry) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1767225600000);
    const LedgerEntry original(QStringLiteral("e-1"), LedgerKind::expense, 1850, QStringLiteral("food"), QStringLiteral("午饭"), when, when,
                               LedgerSource::manual);
    // Taken before any edit; every round of the loop below compares the original with it again.
    const QByteArray first = original.toJson().toJson();
    const LedgerEntry copy = original;
    // Two null forms would compare equal, and the sharing check on the next line would then prove
    // nothing.
    ASSERT_NE(original.toJson().writtenForm(), nullptr);
    EXPECT_EQ(copy.toJson().writtenForm(), original.toJson().writtenForm());
    struct Case {
        const char* what;
        LedgerEntry edited;
        const char* member;
        QJsonValue value;
    } cases[] = {
        {"kind", original.copyWith({.kind = LedgerKind::income}), "kind", QStringLiteral("income")},
        {"amount", original.copyWith({.amountCents = 7}), "amount", 7},
        {"category", original.copyWith({.categoryId = QStringLiteral("fun")}), "category", QStringLiteral("fun")},
        {"note", original.copyWith({.note = QStringLiteral("晚饭")}), "note", QStringLiteral("晚饭")},
        {"occurredAt", original.copyWith({.occurredAt = when.addSecs(60)}), "occurredAt", 1767225660000.0},
        {"id", original.withId(QStringLiteral("e-2")), "id", QStringLiteral("e-2")},
        {"nothing", original.copyWith({}), "amount", 1850},
    };
    for (const Case& c : cases) {
        const OrderedJson written = c.edited.toJson();
        const QJsonObject read = QJsonDocument::fromJson(written.toJson()).object();
        EXPECT_EQ(read.value(QLatin1String(c.member)), c.value) << c.what;
        // An edit must still write the entry's eight members, from id to source.
        EXPECT_EQ(read.size(), 8) << c.what;
        // The parsed element points into its parser's storage, so the parser has to live until the
        // hash is taken.
        simdjson::dom::parser parser;
        simdjson::dom::element e;
        const QByteArray text = written.toJson();
        // get returns an error code, and zero means success, hence the check for false.
        ASSERT_FALSE(parser.parse(text.constData(), size_t(text.size())).get(e)) << c.what;
        // The hash kept with the text must match one computed from that text. A hash carried over
        // from the original after an edit would differ here.
        EXPECT_EQ(written.writtenForm()->hash, SimdJson::hashOf(e)) << c.what;
        EXPECT_EQ(original.toJson().toJson(), first) << c.what;
    }
}
