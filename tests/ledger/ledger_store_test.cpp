/*
 * Exercises the ledger store against a real preferences database: what it loads and repairs, how
 * each change is ordered, saved and notified, and how a stored text turns into database rows.
 * Fixture tests put a document in place with seed(), load it with init(), change it through
 * store() and look at what was written with stored(). The LedgerTextRead tests need no store and
 * compare one way of reading a document with another. The clock is pinned, so stamps and month
 * sums can be checked exactly. A restart is played in a fixed order: let the writes land, reset
 * and reopen Prefs where the file itself matters, reset the store, then init() again.
 */
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <sqlite3.h>
#include <gtest/gtest.h>

#include "ledger/ledger_dates.h"
#include "services/notifications.h"
#include "ledger_test_support.h"
#include "support/test_env.h"
#include "toolkit/clock.h"

using ledger_test::StoreFixture;
using ledger_test::LoadHold;
using tovra::test::waitTask;

namespace {

// Local time, with noon as the default so that an ordinary entry lies far from midnight. Tests of
// day and month borders pass the hour and minute themselves.
QDateTime at(int y, int m, int d, int h = 12, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// Adds nothing to the fixture, but the crash test starts a second process with this name in its
// gtest filter, so renaming the class means changing that string too.
class LedgerStoreTest : public StoreFixture {};

// Keeps the order of the entries, so one comparison of the result checks both which entries are
// there and how they are sorted.
QStringList notesOf(const QList<LedgerEntry>& entries) {
    QStringList out;
    for (const auto& e : entries) out.append(e.note());
    return out;
}

}  // namespace

// An empty store still has to offer usable categories: 9 for expenses and 6 for income make the
// 15, and loading them notifies exactly once.
TEST_F(LedgerStoreTest, StartsWithTheBuiltInCategories) {
    init();
    const auto cats = store().categories();
    ASSERT_EQ(cats.size(), 15);
    EXPECT_EQ(cats.first().id, QStringLiteral("food"));
    EXPECT_EQ(cats.last().id, QStringLiteral("other_income"));
    EXPECT_EQ(store().expenseCategories().size(), 9);
    EXPECT_EQ(store().incomeCategories().size(), 6);
    EXPECT_EQ(store().categoryOf(QStringLiteral("gift")).name, QStringLiteral("红包"));
    // An unknown id resolves to a catch-all instead of failing. Without a kind that is the expense
    // one, so a caller looking up income has to pass the kind, as the next line does.
    EXPECT_EQ(store().categoryOf(QStringLiteral("nope")).id, QStringLiteral("other_expense"));
    EXPECT_EQ(store().categoryOf(QStringLiteral("nope"), LedgerKind::income).id, QStringLiteral("other_income"));
    EXPECT_EQ(notes, 1);
}

// Entries are ordered by when they occurred, not by when they were added, and each real change
// costs one save and one notification.
TEST_F(LedgerStoreTest, EntriesStayNewestFirstAndEveryChangeSavesAndNotifies) {
    init();
    // Loading has already notified once, so the count starts again here and shows only the
    // changes.
    notes = 0;
    const auto a = store().addEntry(1850, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("  午饭 "), at(2026, 12, 10));
    // Added after a but dated four days later, so it has to go in front of it. The income entry
    // that follows is dated first of the month and goes last.
    const auto b = store().addEntry(500, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("早饭"), at(2026, 12, 14));
    const auto c = store().addEntry(9000, QStringLiteral("salary"), LedgerKind::income, QStringLiteral("工资"), at(2026, 12, 1), LedgerSource::zuzu);
    EXPECT_EQ(notes, 3);
    EXPECT_EQ(a.note(), QStringLiteral("午饭"));
    EXPECT_TRUE(a.id().startsWith(QStringLiteral("exp-")));
    EXPECT_TRUE(c.id().startsWith(QStringLiteral("inc-")));
    // same microsecond on the pinned clock: the counter keeps ids apart
    EXPECT_NE(a.id(), b.id());
    // The creation time comes from the clock, while the date passed in is only the time of the
    // event.
    EXPECT_EQ(a.createdAt(), Clock::now());
    EXPECT_EQ(c.source(), LedgerSource::zuzu);
    EXPECT_EQ(notesOf(store().entries()), (QStringList{"早饭", "午饭", "工资"}));
    // Three saves on a pinned clock: the stamp still moves on with each.
    EXPECT_EQ(store().updatedAt(), Clock::nowMs() + 2);

    const QJsonObject doc = stored();
    EXPECT_EQ(doc.value("entries").toArray().size(), 3);
    EXPECT_EQ(doc.value("updatedAt").toInteger(), Clock::nowMs() + 2);
    // Compares the raw text, not the parsed object: a QJsonObject sorts its names and would put
    // categories first, so this pins that the store writes entries at the front. The compared
    // prefix is 12 characters long.
    EXPECT_EQ(Prefs::getString(LedgerStore::kPrefKey)->left(12), QStringLiteral(R"({"entries":[)"));

    // Moving a from the 10th to the 15th takes it past b on the 14th, so an update has to sort
    // again and not only replace the entry in place.
    store().updateEntry(a.copyWith({.occurredAt = at(2026, 12, 15)}));
    EXPECT_EQ(notesOf(store().entries()), (QStringList{"午饭", "早饭", "工资"}));
    EXPECT_EQ(notes, 4);

    // unknown ids change nothing and do not save
    Clock::advance(5000);
    // The clock has just moved on, so a save made by mistake below would show as a later stamp and
    // not only as an extra notification.
    const qint64 stamp = store().updatedAt();
    store().updateEntry(LedgerEntry(QStringLiteral("ghost"), LedgerKind::expense, 1, {}, {}, at(2026, 1, 1), at(2026, 1, 1), LedgerSource::manual));
    store().removeEntry(QStringLiteral("ghost"));
    store().updateCategory(LedgerCategory{QStringLiteral("ghost"), QStringLiteral("x")});
    store().removeCategory(QStringLiteral("ghost"));
    EXPECT_EQ(store().updatedAt(), stamp);
    EXPECT_EQ(notes, 4);

    store().removeEntry(b.id());
    EXPECT_EQ(store().entries().size(), 2);
    // Four saves on the pinned clock had pushed the stamp 3 ms ahead of it. The clock has since
    // gone 5000 ms further, so the stamp is simply the current time again.
    EXPECT_EQ(store().updatedAt(), Clock::nowMs());
    EXPECT_EQ(notes, 5);
    EXPECT_EQ(store().recentEntries(1).size(), 1);
    // Asking for more entries than there are gives all of them, and a negative count gives none.
    EXPECT_EQ(store().recentEntries(10).size(), 2);
    EXPECT_TRUE(store().recentEntries(-1).isEmpty());
}

// init() is left out on purpose. If the change did not load the stored ledger first, its save
// would replace the old entry with a document holding only the new one.
TEST_F(LedgerStoreTest, AChangeBeforeTheFirstLoadKeepsTheStoredLedger) {
    seed(R"({"entries":[{"id":"old","kind":"expense","amount":100,"category":"food","occurredAt":1700000000000}]})");
    store().addEntry(200, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 15));
    EXPECT_EQ(store().entries().size(), 2);
    EXPECT_EQ(stored().value("entries").toArray().size(), 2);
}

// Loading is asynchronous but shows no half state: until the reading is taken, the store is empty,
// says it is loading and has notified nobody.
TEST_F(LedgerStoreTest, TheLedgerIsReadOffTheUiThreadAndTakenInOneStep) {
    seed(R"({"entries":[{"id":"a","kind":"expense","amount":100,"category":"food","occurredAt":1700000000000},)"
         R"({"id":"b","kind":"income","amount":900,"category":"salary","occurredAt":1700000100000}]})");
    // Held as a slow disk would hold it, however fast the worker is.
    LoadHold hold;
    // The hold has to exist before this call, or a fast worker could finish before the checks
    // below run.
    auto first = store().ensureInit();
    // The call returns before the document is read: nothing is there yet.
    EXPECT_TRUE(store().loading());
    EXPECT_FALSE(store().loaded());
    EXPECT_TRUE(store().entries().isEmpty());
    EXPECT_EQ(notes, 0);
    // A second caller waits for the same reading instead of starting one.
    auto second = store().ensureInit();
    EXPECT_FALSE(store().loaded());
    hold.release();
    // The second caller is waited for first, which shows that it is served by the shared reading
    // and not by a later one of its own.
    tovra::test::waitTask(std::move(second));
    EXPECT_TRUE(store().loaded());
    EXPECT_FALSE(store().loading());
    EXPECT_EQ(store().entries().size(), 2);
    tovra::test::waitTask(std::move(first));
    // Two callers but one reading, so there is one notification.
    EXPECT_EQ(notes, 1);
    // 1700000000000 ms is 14 November 2023 in UTC, far enough from either end of the month to
    // count as November in any time zone.
    EXPECT_EQ(store().summaryFor(QStringLiteral("2023-11")).expense, 100);
}

// A change cannot wait for the worker, so the store loads on the spot and applies the change to
// that. The worker's result is then out of date and must not be taken.
TEST_F(LedgerStoreTest, AChangeWhileTheLedgerIsReadLoadsAtOnceAndTheReadingIsDropped) {
    seed(R"({"entries":[{"id":"old","kind":"expense","amount":100,"category":"food","occurredAt":1700000000000}]})");
    LoadHold hold;
    auto init = store().ensureInit();
    ASSERT_TRUE(store().loading());
    // The worker is still held here, so finding two entries right after this call proves that the
    // old one came from a load made by the change itself.
    store().addEntry(200, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 15));
    EXPECT_EQ(store().entries().size(), 2);
    // Released only after the change, so that the worker's reading of one entry arrives last, when
    // it could do harm.
    hold.release();
    tovra::test::waitTask(std::move(init));
    // The worker's older reading did not replace the change.
    EXPECT_EQ(store().entries().size(), 2);
    EXPECT_EQ(stored().value("entries").toArray().size(), 2);
}

// Summaries are cached per month, so each kind of change has to be seen by the next question:
// adding, setting a plan, removing and clearing.
TEST_F(LedgerStoreTest, SummariesFollowEveryChange) {
    init();
    const QString dec = QStringLiteral("2026-12");
    // Asked before there are entries, so that an empty summary for December already exists and
    // would be returned again if the cache went stale.
    EXPECT_EQ(store().summaryFor(dec).count, 0);
    store().addEntry(1000, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 1, 0, 0));
    // The last minute of December still belongs to it, as does the first minute in the entry
    // above. The 999 entry at 23:59 on 30 November does not.
    store().addEntry(2000, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 31, 23, 59));
    store().addEntry(700, QStringLiteral("fun"), LedgerKind::expense, {}, at(2026, 12, 2));
    store().addEntry(50000, QStringLiteral("salary"), LedgerKind::income, {}, at(2026, 12, 5));
    store().addEntry(999, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 11, 30, 23, 59));
    // the pinned clock gives every save the same stamp; the cache must still follow
    auto s = store().summaryFor(dec);
    EXPECT_EQ(s.count, 4);
    // 1000 + 2000 + 700 = 3700; the 999 falls in November and the 50000 is income.
    EXPECT_EQ(s.expense, 3700);
    EXPECT_EQ(s.income, 50000);
    EXPECT_EQ(s.byCategory.value("food"), 3000);
    EXPECT_EQ(s.byCategory.value("fun"), 700);
    // The split by category covers expenses only, so income shows in the total but not here.
    EXPECT_FALSE(s.byCategory.contains("salary"));
    EXPECT_EQ(s.budget, 0);

    LedgerPlan plan;
    plan.monthKey = dec;
    plan.budget = 10000;
    plan.income = 40000;
    store().setPlan(plan);
    s = store().summaryFor(dec);
    EXPECT_EQ(s.budget, 10000);
    EXPECT_EQ(s.incomeTarget, 40000);
    // 3700 spent of a budget of 10000.
    EXPECT_DOUBLE_EQ(s.budgetProgress(), 0.37);

    // Newest first, so this removes the 2000 entry of 31 December and leaves three of the four.
    store().removeEntry(store().entriesInMonth(dec).first().id());
    EXPECT_EQ(store().summaryFor(dec).count, 3);
    EXPECT_EQ(store().summaryFor(QStringLiteral("2026-11")).expense, 999);
    // a key that no entry can have
    EXPECT_EQ(store().summaryFor(QStringLiteral("2026-12-01")).count, 0);
    // A month key has to match in full. 2026-1 must not be taken as a prefix of 2026-11 and find
    // the November entry.
    EXPECT_EQ(store().summaryFor(QStringLiteral("2026-1")).count, 0);

    waitTask(store().clearLocal());
    EXPECT_EQ(store().summaryFor(dec).count, 0);
    // The plan goes with the entries: the budget of 10000 set above must not survive in a cached
    // summary.
    EXPECT_EQ(store().summaryFor(dec).budget, 0);
}

// Uses a leap-year February, whose length and last day are easy to get wrong, and entries at the
// very edges of a day.
TEST_F(LedgerStoreTest, MonthQuestions) {
    init();
    store().addEntry(1000, QStringLiteral("food"), LedgerKind::expense, {}, at(2024, 2, 29, 23, 59));
    store().addEntry(300, QStringLiteral("food"), LedgerKind::expense, {}, at(2024, 2, 1, 0, 0));
    store().addEntry(5000, QStringLiteral("bonus"), LedgerKind::income, {}, at(2024, 2, 1, 9, 0));
    const auto days = store().dailyTotals(QStringLiteral("2024-02"));
    // A total for each day of the month, those without entries included, so a day's index is its
    // date less one: index 28 is the 29th.
    ASSERT_EQ(days.size(), 29);
    EXPECT_EQ(days[0].day, at(2024, 2, 1, 0, 0));
    EXPECT_EQ(days[0].expense, 300);
    EXPECT_EQ(days[0].income, 5000);
    EXPECT_EQ(days[28].day, at(2024, 2, 29, 0, 0));
    EXPECT_EQ(days[28].expense, 1000);
    EXPECT_EQ(store().entriesInMonth(QStringLiteral("2024-02")).size(), 3);
    // The expense at midnight and the income at nine; entriesOnDay() counts both kinds.
    EXPECT_EQ(store().entriesOnDay(QDate(2024, 2, 1)).size(), 2);

    // today is 2026-12-15 on the pinned clock
    store().addEntry(800, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 15, 0, 0));
    store().addEntry(200, QStringLiteral("transport"), LedgerKind::expense, {}, at(2026, 12, 15, 23, 59));
    store().addEntry(9999, QStringLiteral("gift"), LedgerKind::income, {}, at(2026, 12, 15, 9, 0));
    store().addEntry(1, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 16, 0, 0));
    // 800 at midnight plus 200 at 23:59. The 9999 is income and the last entry already belongs to
    // the 16th, so neither counts.
    EXPECT_EQ(store().todayExpense(), 1000);
}

// Hiding a category must not hide what was spent in it: its budget line stays, marked inactive.
TEST_F(LedgerStoreTest, CategoryBudgetsByUseHiddenIncluded) {
    init();
    const QString dec = QStringLiteral("2026-12");
    LedgerPlan plan;
    plan.monthKey = dec;
    // The budgets are equal, so the order of the lines follows from the spending alone. The one
    // for salary is on an income category and gets no line, which leaves three.
    plan.categoryBudgets = {{"food", 10000}, {"fun", 10000}, {"shopping", 10000}, {"salary", 10000}};
    store().setPlan(plan);
    store().addEntry(9000, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 3));
    store().addEntry(15000, QStringLiteral("fun"), LedgerKind::expense, {}, at(2026, 12, 3));
    store().removeCategory(QStringLiteral("fun"));
    const auto lines = store().categoryBudgets(dec);
    ASSERT_EQ(lines.size(), 3);
    // Fun comes first with 15000 of 10000, then food with 9000, then shopping with nothing. A
    // budget without spending still has its line.
    EXPECT_EQ(lines[0].category.id, QStringLiteral("fun"));
    EXPECT_EQ(lines[0].spent, 15000);
    EXPECT_FALSE(lines[0].category.active);
    EXPECT_EQ(lines[1].category.id, QStringLiteral("food"));
    EXPECT_EQ(lines[2].category.id, QStringLiteral("shopping"));
    EXPECT_EQ(lines[2].spent, 0);
}

// Removing means two things. A built-in category is only hidden, while one the user added is
// deleted and whatever referred to it is put right in the same step.
TEST_F(LedgerStoreTest, RemovingACategory) {
    init();
    const QString dec = QStringLiteral("2026-12");
    // The name is trimmed, and the id gets a prefix that depends on the kind: cat- for an expense
    // category, incat- for an income one.
    const auto mine = store().addCategory(0xFF112233, QStringLiteral("cart"), LedgerKind::expense, QStringLiteral(" 猫粮 "));
    const auto gig = store().addCategory(0xFF445566, QStringLiteral("clock"), LedgerKind::income, QStringLiteral("稿费"));
    EXPECT_TRUE(mine.id.startsWith(QStringLiteral("cat-")));
    EXPECT_TRUE(gig.id.startsWith(QStringLiteral("incat-")));
    EXPECT_EQ(mine.name, QStringLiteral("猫粮"));
    EXPECT_EQ(store().categories().size(), 17);
    const auto e1 = store().addEntry(100, mine.id, LedgerKind::expense, QStringLiteral("a"), at(2026, 12, 1));
    const auto e2 = store().addEntry(200, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("b"), at(2026, 12, 2));
    const auto e3 = store().addEntry(300, gig.id, LedgerKind::income, QStringLiteral("c"), at(2026, 12, 3));
    LedgerPlan plan;
    plan.monthKey = dec;
    plan.budget = 5000;
    plan.categoryBudgets = {{mine.id, 1000}, {"food", 2000}};
    store().setPlan(plan);
    // The same category budgets under a second month, so that a removal that cleans up only one
    // plan is noticed.
    LedgerPlan other = plan;
    other.monthKey = QStringLiteral("2026-11");
    store().setPlan(other);

    // built-in: hidden, still resolvable, entries and budgets untouched
    notes = 0;
    store().removeCategory(QStringLiteral("food"));
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(store().categories().size(), 17);
    EXPECT_FALSE(store().expenseCategories().contains(store().categoryOf("food")));
    const auto food = store().categoryOf(QStringLiteral("food"));
    // The lookup gives the hidden category back as active and under its usual name, while the list
    // holds it as inactive. Whether a category is hidden therefore has to be read from the list.
    EXPECT_TRUE(food.active);
    EXPECT_EQ(food.name, QStringLiteral("餐饮"));
    EXPECT_FALSE(store().categories().first().active);
    EXPECT_EQ(store().planFor(dec).categoryBudgets.value("food"), 2000);

    // the user's own: gone, entries moved to the catch-all of its kind, budgets dropped everywhere
    notes = 0;
    store().removeCategory(mine.id);
    store().removeCategory(gig.id);
    // One notification for each removal, although each one changes a category, entries and, for
    // the expense category, two plans as well.
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(store().categories().size(), 15);
    for (const auto& e : store().entries()) {
        if (e.id() == e1.id()) EXPECT_EQ(e.categoryId(), QStringLiteral("other_expense"));
        if (e.id() == e2.id()) EXPECT_EQ(e.categoryId(), QStringLiteral("food"));
        if (e.id() == e3.id()) EXPECT_EQ(e.categoryId(), QStringLiteral("other_income"));
        // A moved entry is the same entry with another category: its id and creation time stay.
        if (e.id() == e1.id()) EXPECT_EQ(e.createdAt(), e1.createdAt());
    }
    for (const QString& key : {dec, QStringLiteral("2026-11")}) {
        EXPECT_FALSE(store().planFor(key).categoryBudgets.contains(mine.id)) << key.toStdString();
        EXPECT_EQ(store().planFor(key).categoryBudgets.value("food"), 2000);
        // The month's total is a figure of its own, so dropping the category's 1000 does not lower
        // it.
        EXPECT_EQ(store().planFor(key).budget, 5000);
    }
    // an unset month is not stored
    EXPECT_EQ(store().planFor(QStringLiteral("2020-01")).monthKey, QStringLiteral("2020-01"));
    // Asking for a month without a plan gives an empty plan with the key filled in, but the
    // question must not add it to the ledger.
    EXPECT_FALSE(store().plans().contains(QStringLiteral("2020-01")));
}

// One document with many kinds of damage: usable records load, built-in categories that are
// missing are added, and what cannot be read is carried along.
TEST_F(LedgerStoreTest, LoadRepairsAStoredDocument) {
    seed(R"({"categories":[{"id":"cat-1","name":"猫粮","kind":"expense"},{"id":"","name":"x"},{"id":"y","name":""},3,
                           {"id":"food","name":"吃饭","builtIn":true,"active":false}],
             "entries":[{"id":"a","amount":100,"category":"cat-1","occurredAt":1000},
                        {"id":"b","amount":0,"occurredAt":3000},{"id":"c","amount":-5},{"id":"","amount":5},
                        {"id":"d","amount":"300","category":"gone","occurredAt":2000},"junk"],
             "plans":{"2026-12":{"budget":100},"2026-11":5},
             "updatedAt":1234.9})");
    init();
    const auto cats = store().categories();
    // Two of the stored categories are usable, cat-1 and food. The 14 built-ins that are missing
    // are added, which makes 16.
    ASSERT_EQ(cats.size(), 16);
    EXPECT_EQ(cats[0].id, QStringLiteral("cat-1"));
    // Stored categories keep their place, and a built-in among them keeps the name and hidden
    // state it was saved with. The missing ones follow in their usual order, so transport comes
    // next.
    EXPECT_EQ(cats[1].name, QStringLiteral("吃饭"));
    EXPECT_FALSE(cats[1].active);
    EXPECT_EQ(cats[2].id, QStringLiteral("transport"));
    const auto entries = store().entries();
    ASSERT_EQ(entries.size(), 2);
    // Only a and d load. The amount of d is a number written as text, which is accepted, and it
    // occurred later than a, so it comes first.
    EXPECT_EQ(entries[0].id(), QStringLiteral("d"));
    // Its category is not in the ledger. The entry loads all the same and the lookup falls back to
    // the catch-all.
    EXPECT_EQ(store().categoryOf(entries[0].categoryId()).id, QStringLiteral("other_expense"));
    EXPECT_EQ(store().plans().size(), 1);
    EXPECT_EQ(store().planFor("2026-12").budget, 100);
    // The fraction is cut off, not rounded: 1234.9 becomes 1234.
    EXPECT_EQ(store().updatedAt(), 1234);
    // The entries that cannot be read as they stand are not dropped: they stay
    // in the document, and the text as it was is kept aside.
    EXPECT_TRUE(Prefs::contains(QStringLiteral("tovra_ledger_v1_backup")));
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, QString(), at(2026, 12, 10));
    const QJsonArray kept = stored().value("entries").toArray();
    // Three that read (a, d and the new one) and four that do not: the amounts 0 and -5, the empty
    // id and the bare string.
    EXPECT_EQ(kept.size(), 3 + 4);
    EXPECT_TRUE(kept.contains(QJsonValue(QStringLiteral("junk"))));
}

// Each bad record costs only itself: the others load, it stays in the stored
// document as it was (and in the text kept aside, byte for byte), and it is
// never read as something it is not.
TEST_F(LedgerStoreTest, ABadRecordCostsOnlyItself) {
    // The reasons for failing: amounts that are no positive whole number or are too large, missing
    // or unusable ids, other members with a wrong type or an unknown value, and items that are not
    // objects at all.
    const char* bad[] = {
        R"({"id":"x","amount":"abc","occurredAt":1000})",
        R"({"id":"x","amount":0})",
        R"({"id":"x","amount":-300})",
        R"({"id":"x","amount":true})",
        R"({"id":"x","amount":{}})",
        R"({"id":"x","amount":12.5})",
        R"({"id":"x","amount":100000000001})",
        R"({"id":"","amount":5})",
        R"({"amount":5})",
        R"({"id":"x","amount":5,"kind":"Income"})",
        R"({"id":"x","amount":5,"kind":1})",
        R"({"id":"x","amount":5,"occurredAt":"abc"})",
        R"({"id":"x","amount":5,"createdAt":[1]})",
        R"({"id":"x","amount":5,"source":"fax"})",
        R"({"id":"x","amount":5,"note":{"n":1}})",
        R"({"id":{"x":1},"amount":5})",
        R"("not an entry")",
        R"(17)",
        R"(null)",
        R"([1,2])",
    };
    for (const char* record : bad) {
        SCOPED_TRACE(record);
        // Each round starts over without the backup of the round before, so the backup checked
        // below can only have come from this record.
        store().resetForTests();
        waitTask(Prefs::remove(QStringLiteral("tovra_ledger_v1_backup")));
        // The bad record stands between two good ones, so a reader that stops at it loses g2 and
        // fails the count.
        const QByteArray text = QByteArray(R"({"entries":[{"id":"g1","amount":100,"occurredAt":2000},)") + record +
                                R"(,{"id":"g2","kind":"income","amount":200,"occurredAt":1000}],"updatedAt":9})";
        seed(text);
        init();
        const auto entries = store().entries();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0].id(), QStringLiteral("g1"));
        EXPECT_EQ(entries[1].kind(), LedgerKind::income);
        EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_ledger_v1_backup")), QString::fromUtf8(text));
        store().addEntry(300, QStringLiteral("food"), LedgerKind::expense, QString(), at(2026, 12, 10));
        const QJsonArray saved = stored().value("entries").toArray();
        // The two good entries, the new one and the bad record, which a save has to write out
        // again.
        EXPECT_EQ(saved.size(), 4);
        // QJsonDocument parses only an object or an array at the top level, so the record is
        // wrapped in an array to get the value even of a bare 17 or null.
        EXPECT_TRUE(saved.contains(QJsonDocument::fromJson(QByteArray("[") + record + "]").array().at(0)));
    }
}

// Two entries under one id load as two, each editable and deletable alone.
TEST_F(LedgerStoreTest, DuplicateIdsGetAFreshIdOnLoad) {
    // The third entry already uses d~2, the form a fresh id takes, so the ids have to be told
    // apart from the whole list and not only from the entry they repeat.
    seed(R"({"entries":[{"id":"d","amount":100,"note":"一","occurredAt":3000},{"id":"d","amount":200,"note":"二","occurredAt":2000},
                        {"id":"d~2","amount":300,"note":"三","occurredAt":1000}],"updatedAt":9})");
    init();
    const auto entries = store().entries();
    ASSERT_EQ(entries.size(), 3);
    QSet<QString> ids;
    for (const auto& e : entries) ids.insert(e.id());
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(entries[0].id(), QStringLiteral("d"));
    // Goes by the id given on load. If the entries still shared one, this would remove the wrong
    // entry or both.
    store().removeEntry(entries[1].id());
    EXPECT_EQ(notesOf(store().entries()), (QStringList{"一", "三"}));
    EXPECT_EQ(stored().value("entries").toArray().size(), 2);
}

// A category list with nothing usable in it counts like no list at all: the result is exactly the
// default one, in the same order.
TEST_F(LedgerStoreTest, CategoriesThatAllFailFallBackToTheBuiltIns) {
    seed(R"({"categories":[{"id":"x","name":""}],"updatedAt":"5"})");
    init();
    EXPECT_EQ(store().categories(), LedgerStore::defaultCategories());
    // The stamp here is text and not a number, so it is not taken and the ledger counts as never
    // saved.
    EXPECT_EQ(store().updatedAt(), 0);
}

// Nothing usable can be loaded from these texts, so the store starts out empty. The text has to
// survive both that start and the first save after it.
TEST_F(LedgerStoreTest, AnUnreadableLedgerIsKeptAside) {
    // Members of the wrong type, numbers outside the range of a double, a date or an amount, an
    // array in place of the document, and a text that breaks off.
    const char* unreadable[] = {
        R"({"categories":{"id":"x"},"entries":[{"id":"a","amount":100}]})",
        R"({"entries":{"a":1}})",
        R"({"entries":[{"id":"a","amount":1e400}]})",
        R"({"entries":[{"id":"a","amount":1,"occurredAt":9e15}]})",
        R"({"plans":{"2026-12":{"budget":1e300}}})",
        R"([1,2])",
        R"({"entries":[)",
    };
    for (const char* text : unreadable) {
        // The store keeps its state between rounds and does not read again once loaded, so it has
        // to be reset before each text.
        store().resetForTests();
        waitTask(Prefs::remove(QStringLiteral("tovra_ledger_v1_backup")));
        seed(text);
        init();
        EXPECT_TRUE(store().entries().isEmpty()) << text;
        EXPECT_EQ(store().categories().size(), 15) << text;
        EXPECT_EQ(store().updatedAt(), 0) << text;
        // kept aside before anything else is written under the key (the queue may still be busy)
        waitTask(store().syncedDocument().flushWrites());
        EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_ledger_v1_backup")), QString::fromUtf8(text)) << text;
        // the next change writes a sound ledger (records it could not read are carried along); the backup stays
        store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 1));
        // Only the new entry counts as loaded, even where the document still carries a record that
        // could not be read.
        EXPECT_EQ(store().entries().size(), 1) << text;
        waitTask(store().syncedDocument().flushWrites());
        // Checked a second time because the save has now replaced the text under the main key,
        // which leaves the backup as the only full copy of the original.
        EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_ledger_v1_backup")), QString::fromUtf8(text)) << text;
    }
}

// Clearing takes the store back to its defaults in memory and removes the key, and the store then
// counts as loaded with nothing in it.
TEST_F(LedgerStoreTest, ClearLocalForgetsEverythingAndStaysLoaded) {
    init();
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 1));
    // Adding a category and hiding a built-in makes the list differ from the defaults in two ways,
    // so the comparison below shows that both are undone.
    store().addCategory(0xFF000000, QStringLiteral("flag"), LedgerKind::expense, QStringLiteral("x"));
    store().removeCategory(QStringLiteral("food"));
    notes = 0;
    waitTask(store().clearLocal());
    EXPECT_EQ(notes, 1);
    // The key itself is gone, which differs from an empty ledger being saved under it.
    EXPECT_FALSE(Prefs::contains(LedgerStore::kPrefKey));
    EXPECT_TRUE(store().entries().isEmpty());
    EXPECT_EQ(store().categories(), LedgerStore::defaultCategories());
    EXPECT_TRUE(store().plans().isEmpty());
    EXPECT_EQ(store().updatedAt(), 0);
    // a document written by someone else is not read again in this run
    seed(R"({"entries":[{"id":"a","amount":100}]})");
    // The store is still loaded after clearing, so this call finds nothing to do and the seeded
    // entry stays unread.
    init();
    EXPECT_TRUE(store().entries().isEmpty());
    EXPECT_TRUE(store().loaded());
}

// Writes are queued and run later, so clearing has to cancel those still waiting. Otherwise a late
// one would bring the forgotten ledger back.
TEST_F(LedgerStoreTest, ASlowWriteQueuedBeforeClearLocalIsDropped) {
    init();
    // Slows the writes down enough for both additions to be still in the queue when clearLocal()
    // is called.
    SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds(80));
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 1));
    store().addEntry(200, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 2));
    EXPECT_FALSE(Prefs::contains(LedgerStore::kPrefKey));
    // watch the key while the queue drains: the forgotten ledger never reaches it
    bool written = false;
    // Looks at the key every 5 ms for as long as the event loop runs. Checking only at the end
    // would miss a write that landed and was then removed.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { written = written || Prefs::contains(LedgerStore::kPrefKey); });
    watch.start(5);
    waitTask(store().clearLocal());
    // The delay is static and outlives this test, so it has to be set back.
    SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds(0));
    // Longer than the two writes would have taken at 80 ms each, so one that was not cancelled
    // would have landed by now.
    tovra::test::spin(200);
    EXPECT_FALSE(written);
    EXPECT_FALSE(Prefs::contains(LedgerStore::kPrefKey));
    EXPECT_TRUE(store().entries().isEmpty());
    // the cleared store writes again afterwards
    store().addEntry(300, QStringLiteral("food"), LedgerKind::expense, {}, at(2026, 12, 3));
    // Only the entry added after clearing; the dropped ones must not come back with the next save.
    EXPECT_EQ(stored().value("entries").toArray().size(), 1);
}

// Saves, forgets and loads again, then compares whole lists and not single fields, so a member
// lost on the way out or in shows up.
TEST_F(LedgerStoreTest, DocumentRoundTripsThroughTheStore) {
    init();
    store().addEntry(1850, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("面"), at(2026, 12, 1), LedgerSource::scan);
    store().addCategory(0xFFC08A4A, QStringLiteral("fork"), LedgerKind::income, QStringLiteral("租金"));
    LedgerPlan plan;
    plan.monthKey = QStringLiteral("2026-12");
    plan.budget = 300000;
    plan.categoryBudgets = {{"food", 50000}};
    store().setPlan(plan);
    // Copies taken before the reset, since the store they came from is emptied below.
    const auto entries = store().entries();
    const auto categories = store().categories();
    const auto plans = store().plans();
    const qint64 stamp = store().updatedAt();
    stored();  // a fresh process starts after the writes have landed
    store().resetForTests();
    init();
    EXPECT_EQ(store().entries(), entries);
    EXPECT_EQ(store().categories(), categories);
    EXPECT_EQ(store().plans(), plans);
    EXPECT_EQ(store().updatedAt(), stamp);
    // Pins the stored text itself: an income of 0 is written out too, the members have a fixed
    // order, and updatedAt follows the plans.
    EXPECT_TRUE(Prefs::getString(LedgerStore::kPrefKey)->contains(QStringLiteral(R"("plans":{"2026-12":{"budget":300000,"income":0,"categoryBudgets":{"food":50000}}},"updatedAt":)")));
}

// The stored text is read without Qt's JSON tree; whatever it takes on, it
// must read exactly as the tree reader does, and anything else it leaves.
TEST(LedgerTextRead, ReadsAsTheTreeReaderDoesOrLeavesTheText) {
    // The flag says whether the fast reader is expected to take the text. A case with false is a
    // text it has to hand over, not one it may read in its own way.
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {
        {R"({"updatedAt":5,"categories":[{"id":"x","name":"书","kind":"expense","color":4278190080,"icon":"book"}],
             "plans":{"2026-12":{"budget":120000,"income":5,"categoryBudgets":{"x":300}}},
             "entries":[{"id":"b","kind":"income","amount":18.9,"category":"x","note":"工资\n\"月底\" 🎉","occurredAt":1765000000000,"createdAt":"1765000000001","source":"zuzu"},
                        {"id":"a","amount":1850,"occurredAt":1766000000000}]})", true},
        // repeated names: the last counts, for members and for the entry list
        {R"({"entries":[{"id":"a","amount":1,"amount":2}]})", true},
        {R"({"entries":[{"id":"a","amount":1}],"entries":{"a":1}})", true},
        {R"({"entries":{"a":1},"entries":[{"id":"a","amount":3}]})", true},
        {R"({"entries":null,"updatedAt":"7"})", true},
        // unknown and nested members, items that are no entries, numbers of every form
        {R"({"entries":[{"id":"a","amount":5,"extra":[1,{"x":2}],"note":{"n":1}},7,"x",null,[1]]})", true},
        {R"({"entries":[{"id":7,"amount":1e2},{"id":"u","amount":18446744073709551615},{"id":"v","amount":"0x10"}]})", true},
        // bad records are skipped, the rest load
        {R"({"entries":[{"id":"bad","amount":1e300},{"id":"ok","amount":1},{"id":"late","amount":1,"occurredAt":9e15}]})", true},
        {R"({"entries":[{"id":"z","amount":0},{"id":"","amount":4}]})", true},
        {R"({"categories":{"id":"x"},"entries":[{"id":"a","amount":100}]})", true},
        {R"({"entries":[{"id":"a","amount":-0,"note":-0.0,"category":-0}]})", true},
        // left to the tree reader
        {R"({"entries":[{"id":"a","amount":1e400}]})", false},
        {R"({"entries":[{"id":"\ud800","amount":1}]})", false},
        {"{\"entries\":[{\"id\":\"\xff\",\"amount\":1}]}", false},
        {R"([1,2])", false},
        {R"({"entries":[)", false},
    };
    for (const auto& c : cases) {
        const QByteArray text(c.text);
        const auto fast = LedgerStore::readDocumentText(text);
        // Compared with the expected flag before anything is skipped. Without this a reader that
        // turned down every text would pass the test.
        ASSERT_EQ(fast.has_value(), c.taken) << c.text;
        if (!fast) continue;
        // The tree reader serves as the reference: the same bytes go through QJsonDocument and
        // then through readDocument().
        const QJsonObject tree = QJsonDocument::fromJson(text).object();
        SyncedReadReport report;
        const auto slow = LedgerStore::readDocument(tree, report);
        ASSERT_EQ(fast->state.has_value(), slow.has_value()) << c.text;
        EXPECT_EQ(fast->head.value(u"updatedAt"), tree.value(u"updatedAt")) << c.text;
        // Compared as sets, so the two readers may report skipped records in a different order,
        // but not different records.
        EXPECT_EQ(QSet<QString>(fast->report.skipped().cbegin(), fast->report.skipped().cend()),
                  QSet<QString>(report.skipped().cbegin(), report.skipped().cend()))
            << c.text;
        // Both readers agree that the document holds no usable state, so there is nothing left to
        // compare.
        if (!slow) continue;
        EXPECT_EQ(fast->state->entries, slow->entries) << c.text;
        EXPECT_EQ(fast->state->categories, slow->categories) << c.text;
        EXPECT_EQ(fast->state->plans, slow->plans) << c.text;
    }
}

namespace {

// Rows as the preferences hold them: the head's entries, then (member, slot, ord, bytes) per row.
RecordRows::Stored ledgerRowsOf(const QByteArray& head, std::initializer_list<std::tuple<const char*, const char*, double, const char*>> rows) {
    RecordRows::Stored stored;
    stored.head = head;
    for (const auto& [member, slot, ord, bytes] : rows) {
        const QString name = QString::fromUtf8(member);
        // Plans are found by their month and form a map, while the other members are lists placed
        // by their ord value.
        const RecordRows::Kind kind = name == u"plans" ? RecordRows::Kind::map : RecordRows::Kind::list;
        // The row's id is made from member and slot together, so the same slot can occur under
        // entries and under categories.
        stored.rows.insert(RecordRows::idOf(name, QString::fromUtf8(slot)), RecordRows::Row{name, QString::fromUtf8(slot), kind, ord, bytes});
    }
    return stored;
}

}  // namespace

// Rows are read one by one without their whole text being made: the same
// reading as of the text they make, or none where the text reader leaves it.
TEST(LedgerTextRead, RowsReadAsTheTextTheyMake) {
    // The head names the members in document order: 0 goes with the lists and 1 with the map of
    // plans, whose contents are in rows, while a plain member has -1 and carries its JSON text
    // itself.
    const QByteArray head = R"([["entries",0],["categories",0],["plans",1],["updatedAt",-1,"5"]])";
    const RecordRows::Stored cases[] = {
        // entries in their place order (ties by slot), a bad one skipped, the other members read as text
        ledgerRowsOf(head, {{"entries", "b", 1, R"({"id":"b","amount":2,"occurredAt":1765000000000})"},
                            {"entries", "a", 0, R"({"id":"a","amount":1,"occurredAt":1766000000000,"note":"早饭"})"},
                            {"entries", "a2", 1, R"({"id":"a","amount":3,"amount":4})"},
                            {"entries", "z", 2, R"({"id":"z","amount":0})"},
                            {"entries", "#4", 3, R"(7)"},
                            {"categories", "x", 0, R"({"id":"x","name":"书","kind":"expense","color":1,"icon":"book"})"},
                            {"plans", "2026-12", 0, R"({"budget":120000})"}}),
        // a later plain member of the same name counts, a list or not
        ledgerRowsOf(R"([["entries",0],["entries",-1,"[{\"id\":\"p\",\"amount\":5}]"]])", {{"entries", "a", 0, R"({"id":"a","amount":1})"}}),
        ledgerRowsOf(R"([["entries",0],["entries",-1,"{\"a\":1}"]])", {{"entries", "a", 0, R"({"id":"a","amount":1})"}}),
        ledgerRowsOf(R"([["entries",-1,"{\"a\":1}"],["entries",0]])", {{"entries", "a", 0, R"({"id":"a","amount":1})"}}),
        // rows the head does not name come last
        ledgerRowsOf(R"([["updatedAt",-1,"9"]])", {{"entries", "a", 0, R"({"id":"a","amount":1})"}}),
        ledgerRowsOf(R"([["entries",0]])", {}),
        ledgerRowsOf({}, {}),
        // left to the tree reader
        ledgerRowsOf(head, {{"entries", "a", 0, R"({"id":"\ud800","amount":1})"}}),
        ledgerRowsOf(head, {{"entries", "a", 0, R"({"id":"a","amount":1e400})"}}),
    };
    const auto format = LedgerStore::documentFormat();
    for (const RecordRows::Stored& rows : cases) {
        // The text made from the rows is the reference: whatever reading it gives, reading the
        // rows directly has to give too.
        const QByteArray text = RecordRows::assemble(rows);
        const auto fromRows = SyncedDocument<LedgerData>::readItems(format, nullptr, &rows);
        const auto fromText = SyncedDocument<LedgerData>::readItems(format, &text, nullptr);
        // Also fails if only one of the two ways gives up, so rows the text reader would leave to
        // the tree reader must be left here as well.
        ASSERT_EQ(fromRows.has_value(), fromText.has_value()) << text.constData();
        if (!fromRows) continue;
        EXPECT_EQ(fromRows->head, fromText->head) << text.constData();
        // Compared as lists, so unlike in the test above the order of the skipped records has to
        // match too.
        EXPECT_EQ(fromRows->report.skipped(), fromText->report.skipped()) << text.constData();
        ASSERT_EQ(fromRows->state.has_value(), fromText->state.has_value()) << text.constData();
        if (!fromRows->state) continue;
        EXPECT_EQ(fromRows->state->entries, fromText->state->entries) << text.constData();
        EXPECT_EQ(fromRows->state->categories, fromText->state->categories) << text.constData();
        EXPECT_EQ(fromRows->state->plans, fromText->state->plans) << text.constData();
    }
    // and the text as the tree reads it
    const QByteArray text = RecordRows::assemble(cases[0]);
    SyncedReadReport report;
    const auto tree = LedgerStore::readDocument(QJsonDocument::fromJson(text).object(), report);
    const auto fromRows = SyncedDocument<LedgerData>::readItems(format, nullptr, &cases[0]);
    ASSERT_TRUE(tree && fromRows && fromRows->state);
    EXPECT_EQ(fromRows->state->entries, tree->entries);
    // Of the five entry rows a, b and a2 load, the last with a fresh id since it repeats a. The
    // two skipped are z with an amount of 0 and the bare 7.
    EXPECT_EQ(fromRows->state->entries.size(), 3);
    EXPECT_EQ(fromRows->report.skipped().size(), 2);
}

// Entries read in runs side by side come out as one reader makes them:
// a bad entry in each run, entries at the runs' borders, the same id in the
// first and the last run (a fresh id for the later one), fewer entries than
// runs, and a row simdjson refuses in the last run (left to the tree reader).
TEST(LedgerTextRead, RowsReadInRunsAsInOne) {
    const QByteArray head = R"([["entries",0],["categories",0],["plans",1],["updatedAt",-1,"5"]])";
    // Entry i of n: its row text; "bad" ones have no amount the ledger takes.
    const auto rowsOf = [&](int n, const std::function<QByteArray(int)>& text) {
        // Starts with one plan and no entries, so the case of no entries still has something
        // besides the head to read.
        RecordRows::Stored stored = ledgerRowsOf(head, {{"plans", "2026-12", 0, R"({"budget":120000})"}});
        for (int i = 0; i < n; ++i) {
            // Padded to three digits so that the slots sort as text in the same order as by
            // number: s002 comes before s010.
            const QString slot = QStringLiteral("s%1").arg(i, 3, 10, QChar(u'0'));
            stored.rows.insert(RecordRows::idOf(QStringLiteral("entries"), slot),
                               RecordRows::Row{QStringLiteral("entries"), slot, RecordRows::Kind::list, double(i), text(i)});
        }
        return stored;
    };
    // The amount is i + 1, so that no good entry has the refused amount of 0. Each entry is a
    // minute older than the one before, so newest first is the same order as that of the rows. A
    // given id replaces the usual one to make duplicates.
    const auto entry = [](int i, const char* id = nullptr) {
        const QByteArray own = id ? QByteArray(id) : QByteArray("e") + QByteArray::number(i);
        return R"({"id":")" + own + R"(","amount":)" + QByteArray::number(i + 1) + R"(,"occurredAt":)" + QByteArray::number(1766000000000 - i * 60000) + "}";
    };
    struct Case {
        const char* name;
        RecordRows::Stored rows;
    };
    // Every sixth row is bad, so if the 42 rows are split evenly into 7 runs, each run ends on
    // one. Rows 0 and 41 put bad ones at both ends of the whole list.
    const Case cases[] = {
        {"a bad entry in each run and at the borders",
         rowsOf(42, [&](int i) { return i % 6 == 5 || i == 0 || i == 41 ? R"({"id":"b)" + QByteArray::number(i) + R"(","amount":0})" : entry(i); })},
        {"the same id in the first and the last run", rowsOf(30, [&](int i) { return i == 1 || i == 28 ? entry(i, "dup") : entry(i); })},
        {"fewer entries than runs", rowsOf(2, [&](int i) { return entry(i); })},
        {"no entries", rowsOf(0, [&](int i) { return entry(i); })},
        {"a row simdjson refuses in the last run", rowsOf(30, [&](int i) { return i == 29 ? QByteArray(R"({"id":"\ud800","amount":1})") : entry(i); })},
    };
    const auto format = LedgerStore::documentFormat();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A single run is the reference for all the splits below.
        const auto one = SyncedDocument<LedgerData>::readItems(format, nullptr, &c.rows, 1);
        // With the two-entry case, 3 and 7 runs leave some of them without an entry.
        for (qsizetype runs : {2, 3, 7}) {
            SCOPED_TRACE(runs);
            const auto many = SyncedDocument<LedgerData>::readItems(format, nullptr, &c.rows, runs);
            ASSERT_EQ(many.has_value(), one.has_value());
            if (!one) continue;
            EXPECT_EQ(many->head, one->head);
            // The order counts: what the runs skip has to be joined in row order, no matter which
            // of them finishes first.
            EXPECT_EQ(many->report.skipped(), one->report.skipped());
            ASSERT_TRUE(many->state && one->state);
            EXPECT_EQ(many->state->entries, one->state->entries);
            EXPECT_EQ(many->state->plans, one->state->plans);
        }
    }
    const auto bad = SyncedDocument<LedgerData>::readItems(format, nullptr, &cases[0].rows, 7);
    ASSERT_TRUE(bad && bad->state);
    // Bad are the seven rows 5, 11, 17, 23, 29, 35 and 41, and row 0, which leaves 34.
    EXPECT_EQ(bad->state->entries.size(), 42 - 8);
    QStringList skipped;
    for (int i : {0, 5, 11, 17, 23, 29, 35, 41}) skipped.append(QStringLiteral("entry b%1").arg(i));
    EXPECT_EQ(bad->report.skipped(), skipped);
    const auto dup = SyncedDocument<LedgerData>::readItems(format, nullptr, &cases[1].rows, 7);
    ASSERT_TRUE(dup && dup->state);
    QStringList ids;
    for (const LedgerEntry& e : dup->state->entries) ids.append(e.id());
    // Rows 1 and 28 share the id but fall into different runs, so a run on its own cannot see the
    // clash. It has to be settled when the runs are joined.
    EXPECT_EQ(ids.count(QStringLiteral("dup")), 1);
    EXPECT_EQ(ids.count(QStringLiteral("dup~2")), 1);
    // The earlier row keeps the id and its place, and the later one becomes dup~2, just as in a
    // single run.
    EXPECT_EQ(ids.indexOf(QStringLiteral("dup")), 1);
    // Only the last run meets the refused row, yet the whole reading is given up: the entries of
    // the other runs must not be returned as a partial ledger.
    EXPECT_FALSE(SyncedDocument<LedgerData>::readItems(format, nullptr, &cases[4].rows, 3));
}

// ---- the move of a stored ledger of an earlier version into rows

namespace {

// Runs a query on the database file itself, past Prefs and the store, and gives the first column
// of its first row. It opens the file for reading only, so looking at it cannot change what is
// checked.
qint64 ledgerRowsCount(const QString& path, const QByteArray& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Stays -1 when the query cannot be prepared or gives no row, so a failure is not mistaken for
    // the count of 0 that some tests expect.
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Makes a ledger text with the given number of good entries after one unreadable entry, so the
// list is one longer than the argument. It needs at least one good entry, because the unreadable
// one ends with a comma.
QByteArray ledgerOldText(int entries, int noteLength) {
    QByteArray text = R"({"entries":[{"id":"bad","amount":"abc","occurredAt":1},)";
    for (int i = 0; i < entries; ++i) {
        if (i) text += ',';
        // Each entry is a minute older than the one before. The note repeats a character of three
        // bytes in UTF-8, so a length of 600 gives 1800 bytes per entry.
        text += QStringLiteral(R"({"id":"e%1","kind":"expense","amount":%2,"category":"food","note":"%3","occurredAt":%4,"createdAt":%4})")
                    .arg(i)
                    .arg(100 + i)
                    .arg(QString(noteLength, QChar(u'记')))
                    .arg(1765000000000 - qint64(i) * 60000)
                    .toUtf8();
    }
    return text + R"(],"plans":{"2026-12":{"budget":300000}},"updatedAt":1765000000001})";
}

}  // namespace

// The text of an earlier version becomes rows on the first start: every
// record, the one it cannot read among them, untouched; the text stays until
// that has committed, and nothing of it is read from the text after.
TEST_F(LedgerStoreTest, AStoredLedgerOfAnEarlierVersionMovesIntoRows) {
    const QByteArray old = ledgerOldText(5, 4);
    seed(old);
    init();
    EXPECT_EQ(store().entries().size(), 5);
    // The move is written by the queue after init() has returned, so the rows are certain to be
    // there only after this wait.
    waitTask(store().syncedDocument().flushWrites());
    EXPECT_TRUE(Prefs::holdsRows(LedgerStore::kPrefKey));
    // The whole old text is kept as it was, since it holds a record this version cannot read.
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_ledger_v1_backup")), QString::fromUtf8(old));
    // Prefs is reset before the file is opened through a connection of its own. It has to be
    // opened again before the store can be used.
    Prefs::resetForTests();
    const QString db = prefsPath();
    EXPECT_EQ(ledgerRowsCount(db, "SELECT count(*) FROM prefs WHERE key = 'tovra_ledger_v1'"), 0);
    // Head, six entries (the unreadable one too), fifteen categories, one plan.
    EXPECT_EQ(ledgerRowsCount(db, "SELECT count(*) FROM records WHERE doc = 'tovra_ledger_v1'"), 1 + 6 + 15 + 1);
    // The value is cast because LIKE is meant for text. Finding "abc" in the row shows that the
    // bad amount was moved as it stood.
    EXPECT_EQ(ledgerRowsCount(db, "SELECT count(*) FROM records WHERE slot = 'bad' AND CAST(value AS TEXT) LIKE '%\"abc\"%'"), 1);

    // The next start reads the rows; an addition writes its own row only.
    waitTask(Prefs::init(db));
    store().resetForTests();
    init();
    EXPECT_EQ(store().entries().size(), 5);
    EXPECT_EQ(store().planFor(QStringLiteral("2026-12")).budget, 300000);
    store().addEntry(300, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("新"), at(2026, 12, 10));
    const QJsonArray saved = stored().value("entries").toArray();
    // The five old entries, the new one and the unreadable one, which now comes from its row and
    // no longer from the old text.
    EXPECT_EQ(saved.size(), 7);
    bool carried = false;
    // Both id and amount have to match, so a record that was repaired or emptied on the way does
    // not count as carried along.
    for (const QJsonValue& e : saved) carried |= e.toObject().value("id").toString() == QStringLiteral("bad") && e.toObject().value("amount") == QStringLiteral("abc");
    EXPECT_TRUE(carried);
    Prefs::resetForTests();
    // One row more than after the move, 24 instead of 23: the addition neither doubled nor dropped
    // any of the others.
    EXPECT_EQ(ledgerRowsCount(db, "SELECT count(*) FROM records WHERE doc = 'tovra_ledger_v1'"), 1 + 7 + 15 + 1);
    waitTask(Prefs::init(db));
}

// The process ends in the middle of the move (its transaction open, part of
// its rows already in the log): the next start finds the old text as it was
// and no rows, and moves it again.
TEST_F(LedgerStoreTest, ACrashInTheMiddleOfTheMoveIntoRowsKeepsTheOldText) {
    // The test runs twice. The parent finds the variable unset, prepares the database and starts
    // this same program with it set. The child takes the branch below and never gets to the
    // parent's part.
    const QString crashDb = qEnvironmentVariable("TOVRA_LEDGER_ROWS_CRASH_DB");
    if (!crashDb.isEmpty()) {
        // The child: starts over the old text and crashes halfway through its rows.
        Prefs::resetForTests();
        waitTask(Prefs::init(crashDb));
        // The move writes 2018 rows in all, so a crash at 1500 comes after many of them but before
        // the commit. It has to be armed before init(), which starts the move.
        Prefs::crashInRowWriteForTests(1500);
        init();
        // Keeps the child alive while the queue works, so that it ends by the crash and not by the
        // test finishing first.
        waitTask(store().syncedDocument().flushWrites());
        FAIL() << "the move into rows ended without the crash";
        return;
    }
    // Long notes, so the open transaction spills into the log before the crash.
    const QByteArray old = ledgerOldText(2000, 600);
    seed(old);
    // The parent resets its own Prefs before the child opens the same file, so that only one
    // process works on it.
    Prefs::resetForTests();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOVRA_LEDGER_ROWS_CRASH_DB"), prefsPath());
    child.setProcessEnvironment(env);
    // Starts this test program again, with the filter limiting it to this one test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LedgerStoreTest.ACrashInTheMiddleOfTheMoveIntoRowsKeepsTheOldText")});
    ASSERT_TRUE(child.waitForFinished(300000));
    // gtest ends with 0 on success and 1 on failure, so 86 shows that the child died at the
    // planned place. Its output is printed if it did not.
    ASSERT_EQ(child.exitCode(), 86) << child.readAllStandardOutput().toStdString();
    // A log that is not empty shows that the crash really left written data behind. It is checked
    // before another connection opens the database, since SQLite may recover or remove the log
    // then.
    EXPECT_GT(QFileInfo(prefsPath() + QStringLiteral("-wal")).size(), 0);

    // The rows in the log were never committed, so SQLite leaves them out and the table reads as
    // empty.
    EXPECT_EQ(ledgerRowsCount(prefsPath(), "SELECT count(*) FROM records"), 0);
    // SQLite's length() counts bytes for a blob but characters for text. The notes hold three-byte
    // characters, so this matches only if the value is a blob with all its bytes.
    EXPECT_EQ(ledgerRowsCount(prefsPath(), "SELECT length(value) FROM prefs WHERE key = 'tovra_ledger_v1'"), old.size());
    waitTask(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::getString(LedgerStore::kPrefKey), QString::fromUtf8(old));
    store().resetForTests();
    init();
    // The second attempt starts from the complete old text, so nothing depends on how far the
    // first one came.
    EXPECT_EQ(store().entries().size(), 2000);
    waitTask(store().syncedDocument().flushWrites());
    Prefs::resetForTests();
    EXPECT_EQ(ledgerRowsCount(prefsPath(), "SELECT count(*) FROM prefs WHERE key = 'tovra_ledger_v1'"), 0);
    // Head, 2000 good entries with the unreadable one, 15 categories and one plan. Rows left over
    // from the first attempt would make the count too high.
    EXPECT_EQ(ledgerRowsCount(prefsPath(), "SELECT count(*) FROM records WHERE doc = 'tovra_ledger_v1'"), 1 + 2001 + 15 + 1);
    waitTask(Prefs::init(prefsPath()));
    store().resetForTests();
    init();
    // Loaded once more from the rows alone, since the old text is gone by now.
    EXPECT_EQ(store().entries().size(), 2000);
}

// Two damaged rows cost only their own entries: both are listed with their
// bytes; one, mended, is restored; the other is let go; neither comes back.
TEST_F(LedgerStoreTest, DamagedRowsAreListedAndRestoredOrLetGo) {
    // Collects the messages shown to the user, because a damaged record has to be announced and
    // not only skipped.
    QStringList toasts;
    Notifications::setToastSink([&](const QString& text, int) { toasts.append(text); });
    seed(R"({"entries":[{"id":"a","amount":100,"occurredAt":3000},{"id":"b","amount":200,"occurredAt":2000},{"id":"c","amount":300,"occurredAt":1000}],"updatedAt":9})");
    init();
    // The rows have to be on disk before they can be damaged there, and Prefs is reset before the
    // file is changed from outside.
    waitTask(store().syncedDocument().flushWrites());
    Prefs::resetForTests();
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(prefsPath()).constData(), &db);
    // Cuts the value of b and c down to its beginning, such as {"id":"b", for b. The slot stays
    // whole, so the row can still be named although its JSON is broken.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE records SET value = CAST('{\"id\":\"' || slot || '\",' AS BLOB) WHERE doc = 'tovra_ledger_v1' AND slot IN ('b', 'c')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    waitTask(Prefs::init(prefsPath()));
    store().resetForTests();
    init();
    ASSERT_EQ(store().entries().size(), 1);
    // One message covers both records and gives their number.
    EXPECT_TRUE(toasts.contains(QStringLiteral("账本里有 2 条记录无法读取：已原样保留，不会被删除或改动，可在“我的 › 无法读取的记录”里查看和恢复")));
    const QList<SyncedUnreadable> unread = store().syncedDocument().unreadableRecords();
    ASSERT_EQ(unread.size(), 2);
    EXPECT_TRUE(unread[0].damaged);
    // The key is made from the row's slot, since the id cannot be parsed out of broken JSON.
    EXPECT_EQ(unread[0].key, QStringLiteral("entry/b"));
    EXPECT_EQ(unread[0].text, QByteArray(R"({"id":"b",)"));
    using Outcome = SyncedDocumentCore::RestoreOutcome;
    // The damaged text handed back unchanged is still no JSON.
    EXPECT_EQ(store().syncedDocument().restoreUnreadable(unread[0], unread[0].text), Outcome::notJson);
    // This one parses, but an amount of -5 is refused as it is on load, so restoring cannot bring
    // in a record that the next start would skip.
    EXPECT_EQ(store().syncedDocument().restoreUnreadable(unread[0], R"({"id":"b","amount":-5})"), Outcome::stillUnreadable);
    // Neither failed attempt may change the ledger.
    EXPECT_EQ(store().entries().size(), 1);
    // Mended with 250 where 200 was seeded, so the check after the restart can tell the restored
    // record from the original one.
    EXPECT_EQ(store().syncedDocument().restoreUnreadable(unread[0], R"({"id":"b","amount":250,"occurredAt":2000})"), Outcome::restored);
    // Lets the damaged row c go for good; the list was copied before the restore, so its second
    // item is still the right one.
    EXPECT_TRUE(waitTask(store().syncedDocument().forgetDamaged(unread[1])));
    EXPECT_TRUE(store().syncedDocument().unreadableRecords().isEmpty());
    waitTask(store().syncedDocument().flushWrites());
    Prefs::resetForTests();
    waitTask(Prefs::init(prefsPath()));
    store().resetForTests();
    init();
    ASSERT_EQ(store().entries().size(), 2);
    // The entry at 3000 comes first and the restored one at 2000 second, with the mended amount
    // read back from its row.
    EXPECT_EQ(store().entries()[1].amountCents(), 250);
    // Empty after the restart as well: the restored row is sound now and the one let go is gone
    // from the database, not only from memory.
    EXPECT_TRUE(store().syncedDocument().unreadableRecords().isEmpty());
    // The sink refers to the local list, so it is taken off before that list goes out of scope.
    Notifications::setToastSink({});
}
