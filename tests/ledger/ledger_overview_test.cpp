/*
 * Checks the texts and figures of the month overview and the insight lines under it, with entries
 * and plans written to a store and read back as summaries. The card tests pass the current time in
 * as an argument, while the insight tests fix the global clock. The gating test replaces the
 * assistant with FakeAi, whose calls stay open until the test answers them, so it can act while a
 * run is in progress. Those steps build on one another: each answer assumes the calls counted
 * before it.
 */
#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <QCoro/QCoroFuture>

#include "assistant/ai_service.h"
#include "ledger/ledger_dates.h"
#include "ledger/ledger_insight.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_overview.h"
#include "ledger_test_support.h"
#include "support/test_env.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// Local time, at ten in the morning by default, which keeps entries well away from the day
// boundary.
QDateTime overviewAt(int y, int mo, int d, int h = 10, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

class LedgerOverviewTest : public ledger_test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        init();
    }
    void TearDown() override {
        // The analyzer outlives a single test, and the one set below points at a FakeAi local to
        // its test, so it is cleared before the next test can call it.
        LedgerInsight::setAnalyzerForTests({});
        StoreFixture::TearDown();
    }
    // Returns the stored entry, whose id a test needs to update or remove it later.
    LedgerEntry spend(qint64 cents, const QString& cat, const QDateTime& t) {
        return store().addEntry(cents, cat, LedgerKind::expense, QString(), t);
    }
    void earn(qint64 cents, const QDateTime& t) { store().addEntry(cents, u"salary"_s, LedgerKind::income, QString(), t); }
    // Replaces the whole plan of the month: an argument left out becomes 0 or empty, so a later
    // call with only a budget also clears the income target.
    void plan(const QString& month, qint64 budget, qint64 income = 0, QMap<QString, qint64> cats = {}) {
        LedgerPlan p;
        p.monthKey = month;
        p.budget = budget;
        p.income = income;
        p.categoryBudgets = cats;
        store().setPlan(p);
    }
    // Computes the card anew from the store. A card taken earlier does not follow later entries,
    // so tests call this again after each change.
    LedgerOverview::Card card(const QString& month, const QDateTime& now = overviewAt(2026, 12, 15)) {
        return LedgerOverview::card(store().summaryFor(month), store().planFor(month), month, now);
    }
};

// A fixture December driven through the overview card's texts.
TEST_F(LedgerOverviewTest, FixtureMonthTexts) {
    const QString dec = u"2026-12"_s;
    LedgerOverview::Card k = card(dec);
    EXPECT_EQ(k.balanceText, u"¥0"_s);
    EXPECT_FALSE(k.negative);
    EXPECT_TRUE(k.countText.isEmpty());
    // Without income there is no rate to show, so a dash stands in place of a percentage.
    EXPECT_EQ(k.savingText, u"—"_s);
    EXPECT_EQ(k.planLabel, u"设置预算"_s);
    EXPECT_FALSE(k.hasBudget);

    earn(1000000, overviewAt(2026, 12, 1));
    k = card(dec);
    EXPECT_EQ(k.savingText, u"100%"_s);
    EXPECT_EQ(k.countText, u"1 笔"_s);

    spend(300000, u"food"_s, overviewAt(2026, 12, 3));
    spend(150050, u"transport"_s, overviewAt(2026, 12, 14));
    plan(dec, 600000, 1200000);
    // Income 10,000 less 4,500.50 spent leaves 5,499.50, a saving rate of 54.995 % shown as 55 %.
    // Spending is 75.008 % of the 6,000 budget, and income is 83.3 % of its 12,000 target.
    k = card(dec);
    EXPECT_EQ(k.balanceText, u"¥5,499.50"_s);
    EXPECT_EQ(k.expenseText, u"4,500.50"_s);
    EXPECT_EQ(k.incomeText, u"10,000"_s);
    EXPECT_EQ(k.incomeNote, u"目标完成 83%"_s);
    EXPECT_EQ(k.savingText, u"55%"_s);
    EXPECT_EQ(k.savingNote, u"目标 ¥1.2万"_s);
    EXPECT_EQ(k.planLabel, u"调整预算"_s);
    EXPECT_EQ(k.budgetLeftText, u"剩余 ¥1,499.50"_s);
    EXPECT_EQ(k.usedText, u"已用 75%"_s);
    EXPECT_EQ(k.allowanceText, u"日均可用 ¥88.21"_s);  // 149950 / 17 days
    // On the last day one day is left, so the whole remainder is that day's allowance.
    EXPECT_EQ(card(dec, overviewAt(2026, 12, 31)).allowanceText, u"日均可用 ¥1,499.50"_s);
    EXPECT_TRUE(card(dec, overviewAt(2027, 1, 2)).allowanceText.isEmpty());  // a past month

    // Spending equal to the budget is not over it; the next plan, one cent lower, is.
    plan(dec, 450050);  // exactly spent
    k = card(dec);
    EXPECT_FALSE(k.over);
    EXPECT_EQ(k.budgetLeftText, u"剩余 ¥0"_s);
    EXPECT_TRUE(k.expenseNote.isEmpty());
    EXPECT_EQ(k.usedText, u"已用 100%"_s);
    EXPECT_TRUE(k.incomeNote.isEmpty());

    plan(dec, 450049);  // one cent over
    k = card(dec);
    EXPECT_TRUE(k.over);
    EXPECT_EQ(k.budgetLeftText, u"超 ¥0.01"_s);
    EXPECT_EQ(k.expenseNote, u"已超预算"_s);
    EXPECT_TRUE(k.allowanceText.isEmpty());

    // Spending is now 24,500.50 against an income of 10,000, a rate of about -145 % before the
    // limit.
    spend(2000000, u"shopping"_s, overviewAt(2026, 12, 15));
    k = card(dec);
    EXPECT_TRUE(k.negative);
    EXPECT_EQ(k.savingText, u"-100%"_s);  // never below -100 %

    // Whole percents only, near full and near nothing too.
    const QString nov = u"2026-11"_s;
    earn(800000, overviewAt(2026, 11, 1));
    spend(3550, u"food"_s, overviewAt(2026, 11, 2));
    // 796450 of 800000 cents saved is 99.56 %, which rounds up to a full 100 % although something
    // was spent.
    EXPECT_EQ(card(nov).savingText, u"100%"_s);
    const QString oct = u"2026-10"_s;
    earn(100000, overviewAt(2026, 10, 1));
    spend(99990, u"food"_s, overviewAt(2026, 10, 2));
    // Ten cents saved of 100000 is 0.01 %, which rounds to 0 %.
    EXPECT_EQ(card(oct).savingText, u"0%"_s);
}

TEST_F(LedgerOverviewTest, ChartDaysAndDaysLeft) {
    const QList<LedgerDayTotal> dec = store().dailyTotals(u"2026-12"_s);
    // With 0 as second argument the chart keeps at most seven days. In the current month they end
    // today, so the 3rd gives only three; in another month, past or future, they are its last
    // seven.
    const struct { const char* month; QDateTime now; int first, last; } cases[] = {
        {"2026-12", overviewAt(2026, 12, 3), 1, 3},
        {"2026-12", overviewAt(2026, 12, 20), 14, 20},
        {"2026-11", overviewAt(2026, 12, 20), 24, 30},
        {"2027-02", overviewAt(2026, 12, 20), 22, 28},
    };
    for (const auto& k : cases) {
        const QString m = QString::fromUtf8(k.month);
        const QList<LedgerDayTotal> kept = LedgerOverview::chartDays(store().dailyTotals(m), 0, m, k.now);
        // Calling first() or last() on an empty list is undefined, so the test stops here if no
        // days come back.
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(kept.first().day.date().day(), k.first) << k.month;
        EXPECT_EQ(kept.last().day.date().day(), k.last) << k.month;
    }
    // With 1 the whole month is kept, including the days after today.
    EXPECT_EQ(LedgerOverview::chartDays(dec, 1, u"2026-12"_s, overviewAt(2026, 12, 3)).size(), 31);
    // Today counts as a day left, so the 31st gives 1 and the 1st gives 31. A month other than the
    // current one gives its full length.
    EXPECT_EQ(LedgerOverview::budgetDaysLeft(u"2026-12"_s, overviewAt(2026, 12, 31)), 1);
    EXPECT_EQ(LedgerOverview::budgetDaysLeft(u"2026-12"_s, overviewAt(2026, 12, 1)), 31);
    EXPECT_EQ(LedgerOverview::budgetDaysLeft(u"2026-11"_s, overviewAt(2026, 12, 1)), 30);
}

TEST_F(LedgerOverviewTest, CategorySlices) {
    const QStringList ids = {u"food"_s, u"transport"_s, u"shopping"_s, u"home"_s, u"fun"_s, u"health"_s, u"study"_s};
    // Amounts rise with the index, so the largest category is entered last, yet it must come first
    // among the slices.
    for (int i = 0; i < 5; ++i) spend(1000 * (i + 1), ids[i], overviewAt(2026, 12, 2));
    QList<LedgerOverview::Slice> s = LedgerOverview::slices(store().summaryFor(u"2026-12"_s), store());
    ASSERT_EQ(s.size(), 5);
    EXPECT_EQ(s.first().amount, 5000);
    EXPECT_FALSE(s.last().rest);
    spend(700, ids[5], overviewAt(2026, 12, 2));
    spend(300, ids[6], overviewAt(2026, 12, 2));
    s = LedgerOverview::slices(store().summaryFor(u"2026-12"_s), store());
    // Seven categories give six slices: the five largest, then one joining the remaining 700 and
    // 300 into 1000. Of the 16000 total that is 6.25 %, shown as 6 %.
    ASSERT_EQ(s.size(), 6);
    EXPECT_TRUE(s.last().rest);
    EXPECT_EQ(s.last().label, u"其他分类"_s);
    EXPECT_EQ(s.last().amount, 1000);
    EXPECT_EQ(LedgerOverview::percentText(1000.0 / 16000.0), u"6%"_s);
}

// A fraction times 100 with no decimals, halves away from zero; nothing
// keeps a decimal near 0 % or 100 %.
TEST(LedgerPercentText, Table) {
    const struct {
        // The fraction is not capped here: 1.25 gives 125 %, so any limit has to be applied before
        // this call.
        double fraction;
        const char* text;
    } cases[] = {
        {0, "0%"}, {0.003, "0%"}, {0.005, "1%"}, {1.0 / 3, "33%"}, {0.125, "13%"},
        {0.997, "100%"}, {1, "100%"}, {1.25, "125%"}, {-0.25, "-25%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LedgerOverview::percentText(c.fraction), QString::fromUtf8(c.text)) << c.fraction;
}

TEST_F(LedgerOverviewTest, FallbackTexts) {
    Clock::setFixed(overviewAt(2026, 12, 15));
    EXPECT_EQ(LedgerInsight::fallback(store(), u"2026-12"_s, Clock::now()), u"· 本月还没有账单，先记一笔，zuzu 才能看出你的消费习惯。"_s);
    earn(500000, overviewAt(2026, 12, 1));
    EXPECT_EQ(LedgerInsight::fallback(store(), u"2026-12"_s, Clock::now()), u"· 本月收支平稳，保持现在的记录节奏就好。"_s);
    spend(1000, u"food"_s, overviewAt(2026, 12, 2));
    spend(2000, u"transport"_s, overviewAt(2026, 12, 2));
    // Transport is 2000 of 3000 cents, or 67 %. Without a budget this is the only line.
    EXPECT_EQ(LedgerInsight::fallback(store(), u"2026-12"_s, Clock::now()), u"· 交通是本月最大支出，¥20，占 67%。"_s);
    // The budget leaves 34000 - 3000 = 31000 cents. Over 17 days that is 1823.5 a day, shown as
    // ¥18.24; over 31 days it is ¥10. From January, December counts with all its 31 days.
    plan(u"2026-12"_s, 34000);
    const struct { QDateTime now; const char* first; } cases[] = {
        {overviewAt(2026, 12, 15), "· 预算还剩 ¥310，按 17 天算每天可用 ¥18.24。"},
        {overviewAt(2026, 12, 31), "· 预算还剩 ¥310，按 1 天算每天可用 ¥310。"},
        {overviewAt(2026, 12, 1), "· 预算还剩 ¥310，按 31 天算每天可用 ¥10。"},
        {overviewAt(2027, 1, 5), "· 预算还剩 ¥310，按 31 天算每天可用 ¥10。"},
    };
    // Only the first line is compared, because the line about the largest category can follow it.
    for (const auto& k : cases)
        EXPECT_EQ(LedgerInsight::fallback(store(), u"2026-12"_s, k.now).split(u'\n').first(), QString::fromUtf8(k.first));
    plan(u"2026-12"_s, 2000);
    EXPECT_EQ(LedgerInsight::fallback(store(), u"2026-12"_s, Clock::now()),
              u"· 本月已超预算 ¥10，接下来先停掉非必要支出。\n· 交通是本月最大支出，¥20，占 67%。"_s);
    // Bullets of three kinds, blank lines and trailing blanks go; the wording and order of the
    // lines stay.
    EXPECT_EQ(LedgerInsight::cleanLines(u"- 一\n\n* 二\n·三\n· 四 \n五"_s), QStringList({u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s}));
    EXPECT_EQ(LedgerInsight::planKey(store().planFor(u"2026-12"_s)), u"2000:0:"_s);
    plan(u"2026-12"_s, 2000, 5, {{u"transport"_s, 9}, {u"food"_s, 7}});
    // Categories appear in id order, not in the order given, so equal plans produce equal keys.
    EXPECT_EQ(LedgerInsight::planKey(store().planFor(u"2026-12"_s)), u"2000:5:food=7,transport=9"_s);
}

// A fake assistant whose replies the test hands out one by one.
struct FakeAi {
    // One open promise per call, in call order. The position is the number answer() takes, and
    // months holds the matching month at the same index.
    QList<std::shared_ptr<QPromise<QString>>> calls;
    QStringList months;
    // The function keeps a plain pointer to this object, so the FakeAi must outlive the calls made
    // through it.
    LedgerInsight::Analyzer fn() {
        return [this](QList<LedgerCategoryBudget>, QList<LedgerCategory>, QList<LedgerEntry>, QString month, LedgerPlan,
                      QList<LedgerEntry>, LedgerSummary) -> QCoro::Task<QString> {
            auto p = std::make_shared<QPromise<QString>>();
            p->start();
            // Recorded before the coroutine suspends, so a test can count the call as soon as the
            // change that started it returns.
            calls.append(p);
            months.append(month);
            QFuture<QString> f = p->future();
            const QString text = co_await f;
            // The reply "fail" stands for a lost connection: it makes the call throw instead of
            // returning text.
            if (text == u"fail") throw AiException(u"AI 连接失败，请检查网络"_s);
            co_return text;
        };
    }
    // The result has to be added before finish(), as a finished promise takes no more. The spin
    // then lets the waiting coroutine resume and a queued run start before the test goes on.
    void answer(int i, const QString& text) {
        calls[i]->addResult(text);
        calls[i]->finish();
        tovra::test::spin(20);
    }
};

TEST_F(LedgerOverviewTest, InsightGating) {
    Clock::setFixed(overviewAt(2026, 12, 15));
    // Declared before the insight, so if an assertion ends the test early the insight is destroyed
    // first.
    FakeAi ai;
    LedgerInsight::setAnalyzerForTests(ai.fn());
    auto insight = std::make_unique<LedgerInsight>(u"2026-12"_s);
    // The insight is the receiver, so Qt drops the connection when it is destroyed. From here on
    // each change to the store reaches it.
    QObject::connect(&store(), &LedgerStore::changed, insight.get(), &LedgerInsight::storeChanged);

    // An empty month: the rule text, no call.
    tovra::test::waitTask(insight->refresh());
    EXPECT_EQ(ai.calls.size(), 0);
    EXPECT_EQ(insight->lines(), QStringList{u"本月还没有账单，先记一笔，zuzu 才能看出你的消费习惯。"_s});

    const LedgerEntry first = spend(1000, u"food"_s, overviewAt(2026, 12, 2));
    ASSERT_EQ(ai.calls.size(), 1);
    EXPECT_TRUE(insight->analyzing());
    EXPECT_EQ(insight->placeholder(), u"正在分析本月账单…"_s);
    // A burst while running collapses into one more run.
    spend(2000, u"food"_s, overviewAt(2026, 12, 3));
    spend(3000, u"food"_s, overviewAt(2026, 12, 4));
    spend(4000, u"food"_s, overviewAt(2026, 12, 5));
    EXPECT_EQ(ai.calls.size(), 1);
    EXPECT_TRUE(insight->refreshQueued());
    ai.answer(0, u"- 一\n* 二\n\n·三\n四\n五"_s);
    // Three entries arrived during the first run, yet finishing it starts a single further run
    // that covers them all.
    ASSERT_EQ(ai.calls.size(), 2);
    ai.answer(1, u"· 新的观察"_s);
    EXPECT_EQ(ai.calls.size(), 2);
    EXPECT_EQ(insight->lines(), QStringList{u"新的观察"_s});

    // Edits that keep the ids and the plan cost nothing; a plan change runs.
    store().updateEntry(first.copyWith({.amountCents = 1500, .note = u"改"_s}));
    // The amount and note changed but the set of ids did not, so no new call is made.
    EXPECT_EQ(ai.calls.size(), 2);
    plan(u"2026-12"_s, 50000);
    ASSERT_EQ(ai.calls.size(), 3);
    ai.answer(2, u"fail"_s);
    // A failed call falls back to the rule text. Entries of 1500, 2000, 3000 and 4000 leave 39500
    // of 50000 cents, and 39500 / 17 is ¥23.24.
    EXPECT_EQ(insight->lines().first(), u"预算还剩 ¥395，按 17 天算每天可用 ¥23.24。"_s);
    tovra::test::waitTask(insight->refresh());  // nothing changed
    // The failed run still counts for this state of the month, so an ordinary refresh does not try
    // again.
    EXPECT_EQ(ai.calls.size(), 3);

    // A month switch while running drops the late result and runs the new month after it.
    store().removeEntry(first.id());
    ASSERT_EQ(ai.calls.size(), 4);
    // Gives November an entry; an empty month would show the rule text without calling the
    // assistant.
    earn(1000, overviewAt(2026, 11, 3));
    insight->setMonth(u"2026-11"_s);
    EXPECT_FALSE(insight->insight().has_value());
    EXPECT_EQ(insight->placeholder(), u"正在分析本月账单…"_s);
    ai.answer(3, u"· 十二月的"_s);
    ASSERT_EQ(ai.calls.size(), 5);
    EXPECT_EQ(ai.months.last(), u"2026-11"_s);
    // December's reply has arrived by now and must not appear under November, whose own run is
    // still open.
    EXPECT_FALSE(insight->insight().has_value());
    ai.answer(4, u"· 十一月的"_s);
    EXPECT_EQ(insight->lines(), QStringList{u"十一月的"_s});
    EXPECT_EQ(*insight->insightMonth(), u"2026-11"_s);

    // Gone while waiting: the reply touches nothing.
    auto pending = insight->refresh(true);
    ASSERT_EQ(ai.calls.size(), 6);
    // Destroys the insight while its call is still waiting. The reply that follows resumes the
    // coroutine, which must not touch the destroyed object.
    insight.reset();
    ai.answer(5, u"· 迟到"_s);
}

}  // namespace
