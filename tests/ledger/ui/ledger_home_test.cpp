/*
 * Drives the ledger's overview tab and the entry, plan, draft and scan option sheets. Tests fill
 * the single LedgerStore, build a tab or page, and read the result from named child widgets,
 * pixels, toasts and the store itself. Sheets are pushed on the fixture's nav, so a tap that opens
 * one is followed by settle before top looks for it. The month figures hang together: fillMonth's
 * amounts lead to the totals, percentages and daily allowance asserted in the first test, which
 * also rely on the clock standing at 15 December 2026. The assistant is replaced through
 * LedgerInsight by one that counts its calls.
 */
#include <gtest/gtest.h>

#include <QFuture>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QCoro/QCoroFuture>

#include "ledger/ledger_insight.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_view_rules.h"
#include "theme/ui/tovra_context.h"
#include "ledger_screen_support.h"
#include "ledger/ui/ledger_charts.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_draft_sheet.h"
#include "ledger/ui/ledger_entry_sheet.h"
#include "ledger/ui/ledger_home_tab.h"
#include "ledger/ui/ledger_page.h"
#include "ledger/ui/ledger_plan_sheet.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "toolkit/clock.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using namespace Qt::StringLiterals;

namespace {

using ledger_screens::ScreenFixture;

QDateTime homeAt(int d, int h = 12, int m = 0, int month = 12) { return QDateTime(QDate(2026, month, d), QTime(h, m)); }

class LedgerHomeTest : public ScreenFixture {
protected:
    // The analyzer outlives the test body, while quickAi keeps a pointer to a counter local to it.
    // Clearing it here keeps a later test from calling through a dangling pointer.
    void TearDown() override {
        LedgerInsight::setAnalyzerForTests({});
        ScreenFixture::TearDown();
    }
    static LedgerStore& store() { return LedgerStore::instance(); }
    // A full December: salary, spending in seven categories, a plan with
    // category budgets, and one November entry.
    static void fillMonth() {
        // In cents, income is 1,850,000 + 120,000 = 1,970,000 and December spending 631,150, from
        // 2 and 13 entries. Changing an amount moves many of the figures in the overview test.
        store().addEntry(1850000, u"salary"_s, LedgerKind::income, u"十二月工资"_s, homeAt(1, 9));
        store().addEntry(120000, u"bonus"_s, LedgerKind::income, u"年终奖预发"_s, homeAt(10, 18));
        const struct { const char* cat; qint64 cents; int day; const char* note; } spend[] = {
            {"home", 420000, 1, "房租"},       {"food", 3850, 2, "早餐"},       {"food", 6800, 3, "午饭"},
            {"transport", 1200, 3, "地铁"},    {"shopping", 129900, 5, "羽绒服"}, {"food", 15800, 7, "火锅"},
            {"fun", 9900, 8, "电影"},         {"health", 4500, 9, "感冒药"},    {"study", 8800, 11, "专业书"},
            {"social", 20000, 12, "同事随礼"}, {"food", 2600, 13, "奶茶"},       {"transport", 3600, 14, "打车"},
            {"food", 4200, 15, "午饭"},
        };
        for (const auto& s : spend)
            store().addEntry(s.cents, QString::fromUtf8(s.cat), LedgerKind::expense, QString::fromUtf8(s.note), homeAt(s.day, 12, 30));
        store().addEntry(5000, u"food"_s, LedgerKind::expense, u"上月"_s, homeAt(28, 19, 0, 11));
        LedgerPlan plan;
        plan.monthKey = u"2026-12"_s;
        plan.budget = 800000;
        plan.income = 2500000;
        // Use against budget is about 1.30 for shopping, 1.11 for food and 0.50 for fun, which
        // puts shopping first on the budget card.
        plan.categoryBudgets = {{u"food"_s, 30000}, {u"shopping"_s, 100000}, {u"fun"_s, 20000}};
        store().setPlan(plan);
    }
    template <typename T = QWidget>
    static T* named(QWidget* root, const QString& name) {
        return root->findChild<T*>(name);
    }
    // A missing label gives an empty string, so a comparison with real text fails instead of
    // crashing on a null pointer.
    static QString textOf(QWidget* root, const QString& name) {
        auto* l = named<QLabel>(root, name);
        return l ? l->text() : QString();
    }
};

// An assistant that answers at once.
LedgerInsight::Analyzer quickAi(int* calls) {
    // The body uses calls through the closure, which a coroutine lambda does not copy into its
    // frame, so the closure must live until the body is done. It returns without suspending, which
    // keeps that span short.
    return [calls](QList<LedgerCategoryBudget>, QList<LedgerCategory>, QList<LedgerEntry>, QString, LedgerPlan, QList<LedgerEntry>,
                   LedgerSummary) -> QCoro::Task<QString> {
        ++*calls;
        // Three lines with three different bullets, ·, - and *. The overview test checks that the
        // dash is dropped and that no fourth line appears.
        co_return u"· 餐饮已用 ¥332.50，超过预算 ¥30 的一成多\n- 购物一笔羽绒服 ¥1,299，本月已超购物预算\n* 房租占支出六成，其余开销稳定"_s;
    };
}

TEST_F(LedgerHomeTest, FixtureMonthThroughTheOverview) {
    fillMonth();
    int calls = 0;
    // Set before the tab is built, as the tab asks for its insight by itself.
    LedgerInsight::setAnalyzerForTests(quickAi(&calls));
    LedgerHomeTab tab(u"2026-12"_s);
    tab.resize(390, 1800);
    tab.show();
    QApplication::processEvents();
    tovra::test::spin(20);

    EXPECT_EQ(named<QWidget>(&tab, u"ledger-balance"_s)->accessibleName(), ledgerMoney(1970000 - 631150));
    EXPECT_EQ(textOf(&tab, u"ledger-count"_s), u"15 笔"_s);
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-stat-expense"_s)->accessibleName(), u"支出 6,311.50"_s);
    // 1,970,000 of the planned 2,500,000 is 78.8 %, shown as 79. The saving rate is (1,970,000 -
    // 631,150) / 1,970,000, close to 68 %.
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-stat-income"_s)->accessibleDescription(), u"目标完成 79%"_s);
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-stat-saving"_s)->accessibleName(), u"储蓄率 68%"_s);
    // 800,000 - 631,150 = 168,850 cents are left. Spread over the 17 days from the 15th to the
    // 31st, today included, that is 9,932 cents a day.
    EXPECT_EQ(textOf(&tab, u"ledger-budget-left"_s), u"剩余 ¥1,688.50"_s);
    EXPECT_EQ(textOf(&tab, u"ledger-budget-used"_s), u"已用 79%"_s);
    EXPECT_EQ(textOf(&tab, u"ledger-allowance"_s), u"日均可用 ¥99.32"_s);
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-plan-button"_s)->accessibleName(), u"调整预算"_s);
    EXPECT_EQ(textOf(&tab, u"ledger-chart-total"_s), u"合计 ¥6,311.50"_s);
    EXPECT_EQ(named<LedgerBarChart>(&tab, u"ledger-bar-chart"_s)->days().size(), 7);
    EXPECT_EQ(textOf(&tab, u"ledger-share-label-0"_s), u"居住"_s);
    // Five categories get rows of their own, and the sixth row stands for the rest.
    EXPECT_EQ(textOf(&tab, u"ledger-share-label-5"_s), u"其他分类"_s);
    EXPECT_NE(named<QWidget>(&tab, u"ledger-budget-card"_s), nullptr);
    EXPECT_EQ(textOf(&tab, u"ledger-budget-figures"_s), u"¥1,299 / ¥1,000"_s);  // the most used first
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(textOf(&tab, u"ledger-insight-line-1"_s), u"购物一笔羽绒服 ¥1,299，本月已超购物预算"_s);
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-insight-line-3"_s), nullptr);

    // The range toggle: the whole month, and back.
    tap(named<Pressable>(&tab, u"ledger-range-1"_s));
    EXPECT_EQ(tab.chartRange(), 1);
    EXPECT_EQ(named<LedgerBarChart>(&tab, u"ledger-bar-chart"_s)->days().size(), 31);
    tap(named<Pressable>(&tab, u"ledger-range-0"_s));
    EXPECT_EQ(named<LedgerBarChart>(&tab, u"ledger-bar-chart"_s)->days().size(), 7);

    // A month without entries: the empty texts, the newest entries stay.
    tab.setMonth(u"2027-01"_s);
    tovra::test::spin(20);
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-balance"_s)->accessibleName(), u"¥0"_s);
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-count"_s), nullptr);
    // Without income the rate has no divisor, so a dash stands in for a number.
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-stat-saving"_s)->accessibleName(), u"储蓄率 —"_s);
    EXPECT_EQ(textOf(&tab, u"ledger-share-empty"_s), u"还没有支出，记一笔就能看到分布"_s);
    EXPECT_NE(named<QWidget>(&tab, u"ledger-plan-hint"_s), nullptr);
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-budget-card"_s), nullptr);
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-plan-button"_s)->accessibleName(), u"设置预算"_s);
    // The recent list is not tied to the month shown: January is empty, yet five entries are
    // there.
    EXPECT_EQ(tab.findChildren<LedgerEntryRow*>().size(), 5);
    EXPECT_EQ(textOf(&tab, u"ledger-insight-line-0"_s), u"本月还没有账单，先记一笔，zuzu 才能看出你的消费习惯。"_s);
    // Still 1: an empty month gets a fixed text and the analyzer is not asked.
    EXPECT_EQ(calls, 1);
}

// A day with a salary and a coffee: the coffee's bar (today: the app's
// stamp) stands at the foot of the column, the salary's mark (3 px, the app's
// mint, not the field's ink) at the top, the space between them empty; the
// legend's 收入 dot is the same mint. Read by pixel
// off the overview as it is shown, light and dark.
TEST_F(LedgerHomeTest, DailyChartShowsTheSpendingBarAndTheIncomeMark) {
    store().addEntry(800000, u"salary"_s, LedgerKind::income, u"工资"_s, homeAt(15, 9));
    store().addEntry(3550, u"food"_s, LedgerKind::expense, u"咖啡"_s, homeAt(15, 10));
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        const QColor mint = TovraContext::theme().skin.colors.mintInk;
        for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}) {
            LedgerPage page(0);
            page.resize(size);
            page.show();
            QApplication::processEvents();
            tovra::test::spin(20);
            settle(400);
            const QString what = u"%1x%2 %3"_s.arg(size.width()).arg(size.height()).arg(dark ? u"dark"_s : u"light"_s);
            auto* chart = named<LedgerBarChart>(&page, u"ledger-bar-chart"_s);
            ASSERT_NE(chart, nullptr);
            // The grab shows what the scroll area shows, so the chart has to be in view, and its
            // origin is mapped after scrolling.
            page.homeTab()->scrollArea()->ensureWidgetVisible(chart, 0, 40);
            QApplication::processEvents();
            tovra::test::saveShot(&page, u"ledger-chart-income-"_s + QString(what).replace(u' ', u'-'));
            const QImage shot = page.grab().toImage();
            const QPoint o = chart->mapTo(&page, QPoint(0, 0));
            // Seven days up to today (15th): today's column is the last.
            const LedgerBarGeometry g = ledgerBarGeometry(chart->days(), chart->width(), chart->height(), Clock::now());
            ASSERT_EQ(g.days.size(), 7);
            const LedgerBarDay& today = g.days.last();
            ASSERT_TRUE(today.today);
            const int x = o.x() + int(today.expense.center().x());
            const QColor stamp = TovraContext::theme().skin.colors.stamp;
            // One pixel below the top is the middle row of the 3 px mark, away from its blended
            // edges; likewise plot - 1 falls inside the 2 px bar at the foot.
            EXPECT_EQ(shot.pixelColor(x, o.y() + int(today.income.top()) + 1).rgb(), mint.rgb()) << qPrintable(what) << ": the income mark";
            EXPECT_LE(today.income.height(), 3.0);
            EXPECT_EQ(shot.pixelColor(x, o.y() + int(g.plot) - 1).rgb(), stamp.rgb()) << qPrintable(what) << ": today's spending";
            EXPECT_LE(today.expense.height(), 2.0) << "¥35.50 beside ¥8,000";
            const QColor mid = shot.pixelColor(x, o.y() + int(g.plot / 2));
            EXPECT_NE(mid.rgb(), stamp.rgb()) << qPrintable(what) << ": the column between them is empty";
            EXPECT_NE(mid.rgb(), mint.rgb()) << qPrintable(what);
            // The legend's 收入 dot: 7 px, 4 px left of its label.
            QLabel* income = nullptr;
            for (QLabel* l : chart->parentWidget()->findChildren<QLabel*>())
                if (l->text() == u"收入"_s) income = l;
            ASSERT_NE(income, nullptr);
            // The dot spans 4 to 11 px left of the label, so 8 px left is close to its middle.
            const QPoint dot = income->mapTo(&page, QPoint(-4 - 4, income->height() / 2));
            EXPECT_EQ(shot.pixelColor(dot).rgb(), mint.rgb()) << qPrintable(what) << ": the legend dot";
        }
    }
}

TEST_F(LedgerHomeTest, EntrySheetEditAndDelete) {
    const LedgerEntry e = store().addEntry(1250, u"food"_s, LedgerKind::expense, u"午饭"_s, homeAt(14, 12, 5));
    int calls = 0;
    LedgerInsight::setAnalyzerForTests(quickAi(&calls));
    LedgerHomeTab tab(u"2026-12"_s);
    // Placed inside the navigator's page so that a tap on the tab opens its sheets on nav. As a
    // local it is destroyed before the fixture, and a QObject then leaves its parent by itself.
    tab.setParent(nav->top()->widget());
    tab.resize(390, 1400);
    tab.show();
    QApplication::processEvents();
    tap(named<Pressable>(&tab, u"ledger-recent-"_s + e.id()));
    settle();
    auto* sheet = top<LedgerEntrySheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->amountEdit()->text(), u"12.50"_s);
    EXPECT_EQ(sheet->timeChip()->label(), u"12月14日 12:05"_s);

    // Refused, then saved through the keyboard.
    sheet->amountEdit()->setFocus();
    sheet->amountEdit()->selectAll();
    QTest::keyClicks(sheet->amountEdit(), u"abc"_s);
    tap(sheet->saveButton());
    EXPECT_EQ(toast(), u"金额需要大于 0"_s);
    sheet->amountEdit()->selectAll();
    QTest::keyClicks(sheet->amountEdit(), u"20"_s);
    // Food belongs to expense, so switching to income also moves the entry to salary, as the
    // stored entry shows.
    tap(sheet->kindToggle()->segment(LedgerKind::income));
    sheet->noteField()->setText(u"  "_s);
    QTest::keyClick(sheet->amountEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(top<LedgerEntrySheet>(), nullptr);
    EXPECT_EQ(toast(), u"账单已更新"_s);
    LedgerEntry stored = store().entries().first();
    EXPECT_EQ(stored.amountCents(), 2000);
    EXPECT_EQ(stored.kind(), LedgerKind::income);
    EXPECT_EQ(stored.categoryId(), u"salary"_s);
    EXPECT_TRUE(stored.note().isEmpty());

    // Delete: cancelled, then confirmed; the line shows the stored values.
    tap(named<Pressable>(&tab, u"ledger-recent-"_s + e.id()));
    settle();
    sheet = top<LedgerEntrySheet>();
    ASSERT_NE(sheet, nullptr);
    // 999 is typed but not saved, so a confirmation that read the form would show it instead of
    // ¥20.
    sheet->amountEdit()->setText(u"999"_s);
    tap(sheet->deleteButton());
    settle();
    ASSERT_NE(nav->top()->widget()->findChild<QLabel*>(u"ledger-delete-line"_s), nullptr);
    EXPECT_EQ(nav->top()->widget()->findChild<QLabel*>(u"ledger-delete-line"_s)->text(), u"收入 ¥20，删除后本月统计会立即变化。"_s);
    tap(nav->top()->widget()->findChild<Pressable*>(u"ledger-delete-no"_s));
    settle();
    ASSERT_NE(top<LedgerEntrySheet>(), nullptr);
    EXPECT_EQ(store().entries().size(), 1);
    // The dialog was its own route, and cancelling led back to the sheet; confirming takes both
    // down.
    tap(top<LedgerEntrySheet>()->deleteButton());
    settle();
    tap(nav->top()->widget()->findChild<Pressable*>(u"ledger-delete-yes"_s));
    settle();
    EXPECT_TRUE(store().entries().isEmpty());
    EXPECT_EQ(top<LedgerEntrySheet>(), nullptr);
    EXPECT_EQ(toast(), u"已删除这笔账单"_s);
    // The test does not tell the tab of the deletion; it follows the store.
    EXPECT_NE(named<QWidget>(&tab, u"ledger-recent-empty"_s), nullptr);
}

TEST_F(LedgerHomeTest, PlanSheetFromTheOverview) {
    // fun is hidden but has a budget of 20,000 for December. The sheet's total leaves it out, and
    // saving has to keep it.
    store().removeCategory(u"fun"_s);
    LedgerPlan p;
    p.monthKey = u"2026-12"_s;
    p.categoryBudgets = {{u"fun"_s, 20000}};
    store().setPlan(p);
    LedgerHomeTab tab(u"2026-12"_s);
    tab.setParent(nav->top()->widget());
    tab.resize(390, 1400);
    tab.show();
    QApplication::processEvents();
    // A plan with category budgets but no overall budget still counts as unset, so the hint is
    // what opens the sheet.
    tap(named<Pressable>(&tab, u"ledger-plan-hint"_s));
    settle();
    auto* sheet = top<LedgerPlanSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->footerNote()->text(), u"设置后，首页会显示预算进度与日均可用"_s);
    EXPECT_EQ(sheet->budgetEdit()->placeholderText(), u"还没设置"_s);
    QTest::keyClicks(sheet->budgetEdit(), u"1000"_s);
    QTest::keyClicks(sheet->categoryEdit(u"food"_s), u"600"_s);
    QTest::keyClicks(sheet->categoryEdit(u"transport"_s), u"500"_s);
    // 600 + 500 = 1,100 yuan, 100 over the 1,000 entered above. The fields take yuan while the
    // store keeps cents, so 600 is saved as 60,000.
    EXPECT_EQ(sheet->totalLabel()->text(), u"合计 ¥1,100"_s);
    EXPECT_TRUE(sheet->warningLabel()->isVisible());
    EXPECT_EQ(sheet->warningLabel()->text(), u"分类预算合计超过总预算 ¥100，保存后仍可继续使用。"_s);
    EXPECT_EQ(sheet->totalLabel()->textStyle().color, TovraContext::c(sheet->totalLabel()).danger);
    // November has no plan, so the chip reports that and leaves the typed figures alone.
    tap(sheet->copyChip());
    EXPECT_EQ(toast(), u"上个月还没有设置预算"_s);
    tap(sheet->saveButton());
    settle();
    EXPECT_EQ(toast(), u"本月预算已保存"_s);
    EXPECT_EQ(store().planFor(u"2026-12"_s).categoryBudgets,
              (QMap<QString, qint64>{{u"food"_s, 60000}, {u"fun"_s, 20000}, {u"transport"_s, 50000}}));
    EXPECT_EQ(named<QWidget>(&tab, u"ledger-plan-button"_s)->accessibleName(), u"调整预算"_s);
    ASSERT_NE(named<QWidget>(&tab, u"ledger-budget-card"_s), nullptr);

    // Next month: copy December, clear one field, save.
    tab.setMonth(u"2027-01"_s);
    tap(named<Pressable>(&tab, u"ledger-plan-button"_s));
    settle();
    sheet = top<LedgerPlanSheet>();
    ASSERT_NE(sheet, nullptr);
    tap(sheet->copyChip());
    EXPECT_EQ(toast(), u"已填入 12 月 的预算"_s);
    EXPECT_EQ(sheet->budgetEdit()->text(), u"1000"_s);
    EXPECT_EQ(sheet->categoryEdit(u"food"_s)->text(), u"600"_s);
    sheet->categoryEdit(u"food"_s)->selectAll();
    // An emptied field drops its category from the plan. The hidden fun budget does not come along
    // from December either, so transport alone is saved.
    QTest::keyClick(sheet->categoryEdit(u"food"_s), Qt::Key_Backspace);
    QTest::keyClick(sheet->categoryEdit(u"food"_s), Qt::Key_Return);
    settle();
    EXPECT_EQ(toast(), u"本月预算已保存"_s);
    EXPECT_EQ(store().planFor(u"2027-01"_s).categoryBudgets, (QMap<QString, qint64>{{u"transport"_s, 50000}}));
}

TEST_F(LedgerHomeTest, DraftSheetConfirmsTheTicked) {
    auto draft = [](qint64 cents, const QString& cat, double conf) {
        LedgerDraft d;
        d.amountCents = cents;
        d.categoryId = cat;
        d.note = u"便利店"_s;
        d.occurredAt = homeAt(14, 8, 30);
        d.confidence = conf;
        return d;
    };
    // The outer optional tells that the sheet has finished, the inner one holds the number of
    // entries booked.
    std::optional<std::optional<int>> result;
    ledger_screens::awaitInto(showLedgerDraftsSheet(nav, {draft(1850, u"food"_s, 0.92), draft(3200, u"unknown"_s, 0.5),
                                                          draft(999, u"shopping"_s, 0.7)}),
                              &result);
    settle();
    auto* sheet = top<LedgerDraftSheet>();
    ASSERT_NE(sheet, nullptr);
    // 1,850 + 3,200 + 999 = 6,049 cents; the drafts start out ticked.
    EXPECT_EQ(sheet->selectChip()->label(), u"已选 3 笔"_s);
    EXPECT_EQ(sheet->totalLabel()->text(), u"¥60.49"_s);
    // The check chip appears at a confidence of 0.5 and not at 0.92. The second card also has a
    // category the store does not know, which falls back to other_expense.
    EXPECT_FALSE(sheet->cards()[0]->checkChip()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->cards()[1]->checkChip()->isVisibleTo(sheet));
    auto* other = sheet->cards()[1]->findChild<LedgerChip*>(u"ledger-draft-cat-other_expense"_s);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->isFilled());

    tap(sheet->cards()[2]->tick());
    EXPECT_EQ(sheet->confirmButton()->label(), u"确认入账 2 笔"_s);
    EXPECT_EQ(sheet->totalLabel()->text(), u"¥50.50"_s);
    settle(300);
    EXPECT_NEAR(sheet->cards()[2]->opacity(), 0.55, 1e-6);
    // With some drafts unticked the chip ticks the rest; with the full set ticked, the next tap
    // clears it.
    tap(sheet->selectChip());
    EXPECT_EQ(sheet->selectChip()->label(), u"已选 3 笔"_s);
    tap(sheet->selectChip());
    EXPECT_EQ(sheet->confirmButton()->label(), u"请选择账单"_s);
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    tap(sheet->cards()[0]->tick());
    tap(sheet->cards()[1]->tick());
    tap(sheet->cards()[1]->kindToggle()->segment(LedgerKind::income));
    EXPECT_TRUE(sheet->cards()[1]->findChild<LedgerChip*>(u"ledger-draft-cat-salary"_s)->isFilled());
    sheet->cards()[0]->amountEdit()->setText(u"12.345"_s);  // skipped on confirm
    QInputMethodEvent typed;  // how Chinese text arrives from an input method
    typed.setCommitString(u"退款"_s);
    sheet->cards()[1]->noteEdit()->setFocus();
    // Moves the cursor to the end without selecting, so the committed text is added to the note
    // and does not replace it.
    sheet->cards()[1]->noteEdit()->end(false);
    QApplication::sendEvent(sheet->cards()[1]->noteEdit(), &typed);
    tap(sheet->confirmButton());
    settle();
    ASSERT_TRUE(result.has_value());
    // One booked of three drafts: the first has three decimals in its amount, and the third is
    // unticked.
    EXPECT_EQ(**result, 1);
    ASSERT_EQ(store().entries().size(), 1);
    EXPECT_EQ(store().entries().first().kind(), LedgerKind::income);
    EXPECT_EQ(store().entries().first().source(), LedgerSource::scan);
    EXPECT_EQ(store().entries().first().note(), u"便利店退款"_s);

    std::optional<std::optional<int>> none;
    // With no drafts the call finishes at once with 0 and opens no sheet, so there is nothing to
    // settle.
    ledger_screens::awaitInto(showLedgerDraftsSheet(nav, {}), &none);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(**none, 0);
    EXPECT_EQ(top<LedgerDraftSheet>(), nullptr);
}

TEST_F(LedgerHomeTest, Snapshots) {
    fillMonth();
    int calls = 0;
    LedgerInsight::setAnalyzerForTests(quickAi(&calls));
    const LedgerEntry first = store().entries().first();
    LedgerDraft d;
    d.amountCents = 1850;
    d.categoryId = u"food"_s;
    d.note = u"瑞幸咖啡"_s;
    d.occurredAt = homeAt(14, 8, 30);
    LedgerDraft d2 = d;
    d2.amountCents = 3200;
    d2.categoryId = u"transport"_s;
    d2.note = u"打车"_s;
    d2.confidence = 0.5;
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const auto& [w, h, name] : {std::tuple{390, 844, "phone"}, {1024, 768, "tablet"}, {1440, 900, "wide"}}) {
            const QString suffix = QStringLiteral("%1-%2").arg(QLatin1String(name), dark ? "dark" : "light");
            {
                // The page has its own block so that it is gone before nav is resized and used.
                LedgerPage page(0);
                page.resize(w, h);
                page.show();
                QApplication::processEvents();
                tovra::test::spin(20);
                settle(400);
                tovra::test::saveShot(&page, u"ledger-overview-"_s + suffix);
                // The lower cards, scrolled into view.
                auto* tab = page.homeTab();
                tab->scrollArea()->verticalScrollBar()->setValue(tab->scrollArea()->verticalScrollBar()->maximum());
                QApplication::processEvents();
                tovra::test::saveShot(&page, u"ledger-overview-end-"_s + suffix);
            }
            nav->resize(w, h);
            QApplication::processEvents();
            // The returned task is held until the end of the loop body, past the pop that closes
            // its sheet. Each sheet is popped before the next opens, so a shot shows one sheet.
            auto a = showLedgerEntrySheet(nav, first);
            settle();
            tovra::test::saveShot(nav, u"ledger-entry-sheet-"_s + suffix);
            nav->pop();
            settle();
            auto b = showLedgerPlanSheet(nav, u"2026-12"_s);
            settle();
            tovra::test::saveShot(nav, u"ledger-plan-sheet-"_s + suffix);
            nav->pop();
            settle();
            auto c = showLedgerDraftsSheet(nav, {d, d2});
            settle();
            tovra::test::saveShot(nav, u"ledger-draft-sheet-"_s + suffix);
            nav->pop();
            settle();
            auto e = showLedgerScanOptions(nav);
            settle();
            tovra::test::saveShot(nav, u"ledger-scan-options-"_s + suffix);
            nav->pop();
            settle();
        }
    }
}

}  // namespace
