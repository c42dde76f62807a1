/*
 * Checks how a ledger entry gets booked, first on the bare form object and then through the tab's
 * widgets with taps and key presses. Text, note, category and time go into the form, a save turns
 * them into a store entry or a refusal with a toast, and the tests read both sides afterwards. The
 * store is a process-wide singleton, so entries booked earlier within a test remain visible to its
 * later steps. Times are compared for exact equality with the test clock, which has to stand still
 * unless a test advances it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QSignalSpy>

#include "ledger/ledger_add_form.h"
#include "ledger/ledger_money.h"
#include "ledger_screen_support.h"
#include "ledger/ui/ledger_add_tab.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_picker.h"
#include "toolkit/clock.h"
#include "widgets/tovra_button.h"

namespace {

using ledger_screens::ScreenFixture;
using LedgerAddFormTest = ScreenFixture;

LedgerStore& addTabStore() { return LedgerStore::instance(); }

// All rows book into the same store, each through a new form, so the refused rows compare the
// entry count with the one taken just before the save.
TEST_F(LedgerAddFormTest, SaveTable) {
    // Zero cents marks a row that must be refused. Three decimals, a missing leading digit and an
    // inner space are rejected, while a currency sign, a grouping comma, a trailing point and
    // outer spaces are accepted: "¥1,234.5" reads as 1234.50, which is 123450 cents.
    const struct { const char* text; qint64 cents; } cases[] = {
        {"12.345", 0}, {".5", 0}, {"1 2", 0}, {"abc", 0}, {"0", 0}, {"0.00", 0}, {"", 0},
        {"¥1,234.5", 123450}, {"12.", 1200}, {" 8 ", 800},
    };
    for (const auto& k : cases) {
        LedgerAddForm form;
        QSignalSpy toasts(&form, &LedgerAddForm::toast);
        const int before = int(addTabStore().entries().size());
        form.setAmountText(QString::fromUtf8(k.text));
        form.setNote(QStringLiteral("  午饭 "));
        const bool saved = form.save();
        // One save gives one toast, whether it books or refuses. The assertion also guards the
        // indexing of the spy below.
        ASSERT_EQ(toasts.size(), 1) << k.text;
        if (k.cents == 0) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("先填一个金额吧")) << k.text;
            EXPECT_EQ(addTabStore().entries().size(), before);
            // A refused save leaves the typed text in place so the user can correct it.
            EXPECT_EQ(form.amountText(), QString::fromUtf8(k.text));
            EXPECT_FALSE(form.savedAmount());
        } else {
            EXPECT_TRUE(saved);
            // Entries at the same moment keep their booking order.
            const LedgerEntry e = addTabStore().entries().last();
            EXPECT_EQ(e.amountCents(), k.cents) << k.text;
            EXPECT_EQ(e.note(), QStringLiteral("午饭"));
            // No row selects a category, so this is the one a new form starts with.
            EXPECT_EQ(e.categoryId(), QStringLiteral("food"));
            EXPECT_EQ(e.source(), LedgerSource::manual);
            EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("已记下 支出 ") + ledgerMoney(k.cents));
            EXPECT_TRUE(form.amountText().isEmpty());
            EXPECT_TRUE(form.note().isEmpty());
            EXPECT_EQ(*form.savedAmount(), k.cents);
            EXPECT_EQ(form.savedBannerText(), QStringLiteral("刚记下 ") + ledgerMoney(k.cents) + QStringLiteral("，可以继续记下一笔"));
        }
    }
}

// The limit is inclusive: 1,000,000,000 is 100,000,000,000 cents and still books, one cent more is
// refused. The second text is far beyond the range of qint64, so it must be recognised as too
// large without overflowing into a plausible amount.
TEST_F(LedgerAddFormTest, AmountsBeyondTheLimitAreRefused) {
    LedgerAddForm form;
    QSignalSpy toasts(&form, &LedgerAddForm::toast);
    for (const QString& text : {QStringLiteral("1000000000.01"), QStringLiteral("99999999999999999999999")}) {
        form.setAmountText(text);
        EXPECT_FALSE(form.save());
        EXPECT_EQ(toasts.last()[0].toString(), LedgerAddForm::tooLargeMessage());
        form.quickAdd(1000);
        EXPECT_EQ(form.amountText(), text);  // never wraps
    }
    form.setAmountText(QStringLiteral("1000000000"));
    EXPECT_TRUE(form.save());
    EXPECT_EQ(addTabStore().entries().first().amountCents(), LedgerStore::kMaxAmountCents);
}

// Taps are in cents and add to whatever the text parses to; text that does not parse counts as
// zero. "12.5" is 1250, plus 1000 gives 2250 and shows as "22.50", whereas a whole sum such as
// 3000 drops its decimals and shows as "30".
TEST_F(LedgerAddFormTest, QuickAddTable) {
    const struct { const char* start; QList<qint64> taps; const char* result; } cases[] = {
        {"", {1000, 2000}, "30"}, {"12.5", {1000}, "22.50"}, {"abc", {1000}, "10"}, {"12.345", {5000}, "50"},
    };
    for (const auto& k : cases) {
        LedgerAddForm form;
        QSignalSpy replaced(&form, &LedgerAddForm::amountReplaced);
        form.setAmountText(QString::fromUtf8(k.start));
        for (qint64 c : k.taps) form.quickAdd(c);
        EXPECT_EQ(form.amountText(), QString::fromUtf8(k.result)) << k.start;
        // The signal comes once per tap, not once per run of taps.
        EXPECT_EQ(replaced.size(), k.taps.size());
    }
    EXPECT_EQ(LedgerAddForm::quickAmounts(LedgerKind::expense).size(), 4);
    QStringList labels;
    for (qint64 c : LedgerAddForm::quickAmounts(LedgerKind::income)) labels << LedgerAddForm::quickLabel(c);
    // Labels show whole units, not cents, so "+1,000" stands for 100000 cents.
    EXPECT_EQ(labels, (QStringList{"+1,000", "+5,000", "+10,000"}));
    EXPECT_EQ(LedgerAddForm::quickLabel(1000), QStringLiteral("+10"));
}

TEST_F(LedgerAddFormTest, KindSwitchKeepsOrResetsTheCategory) {
    LedgerAddForm form;
    form.setAmountText(QStringLiteral("42"));
    // The starting category belongs to the expense side, so the switch has to pick a new one,
    // while the typed amount survives.
    form.switchKind(LedgerKind::income);
    const QString firstIncome = addTabStore().incomeCategories().first().id;
    EXPECT_EQ(form.categoryId(), firstIncome);
    EXPECT_EQ(form.amountText(), QStringLiteral("42"));
    EXPECT_EQ(form.amountCaption(), QStringLiteral("收到多少"));
    form.switchKind(LedgerKind::expense);
    EXPECT_EQ(form.categoryId(), addTabStore().expenseCategories().first().id);
    // The same kind again keeps an offered selection ...
    const QString second = addTabStore().expenseCategories()[1].id;
    form.selectCategory(second);
    form.switchKind(LedgerKind::expense);
    EXPECT_EQ(form.categoryId(), second);
    // ... and replaces one that was hidden meanwhile.
    addTabStore().removeCategory(second);
    form.switchKind(LedgerKind::expense);
    EXPECT_EQ(form.categoryId(), addTabStore().expenseCategories().first().id);

    // A kind without any active category takes its catch-all: an income is
    // never booked under an expense category.
    for (const LedgerCategory& c : addTabStore().incomeCategories()) addTabStore().removeCategory(c.id);
    ASSERT_TRUE(addTabStore().incomeCategories().isEmpty());
    form.switchKind(LedgerKind::income);
    EXPECT_EQ(form.categoryId(), QStringLiteral("other_income"));
    EXPECT_TRUE(form.save());
    EXPECT_EQ(addTabStore().entries().first().categoryId(), QStringLiteral("other_income"));
    EXPECT_EQ(addTabStore().entries().first().kind(), LedgerKind::income);
}

TEST_F(LedgerAddFormTest, DateAndTimeKeepEachOther) {
    LedgerAddForm form;
    EXPECT_EQ(form.at(), Clock::now());
    // Seconds are dropped, 07:05:44 becoming 07:05. Setting the date afterwards must not disturb
    // the time already picked.
    form.setTime(QTime(7, 5, 44));
    form.setDate(QDate(2026, 3, 5));
    EXPECT_EQ(form.at(), QDateTime(QDate(2026, 3, 5), QTime(7, 5)));
    EXPECT_EQ(form.dateLabel(), QStringLiteral("2026年3月5日"));
    EXPECT_EQ(form.timeLabel(), QStringLiteral("07:05"));
    form.setAmountText(QStringLiteral("3"));
    form.save();
    EXPECT_EQ(addTabStore().entries().first().occurredAt(), QDateTime(QDate(2026, 3, 5), QTime(7, 5)));
    // Saving forgets the picked date and time, so the next entry follows the clock again.
    EXPECT_EQ(form.at(), Clock::now());
}

// An entry is stamped when it is saved, not when the form opened; only what
// the user picked is kept from earlier.
TEST_F(LedgerAddFormTest, AnEntryCarriesTheTimeItWasSaved) {
    LedgerAddForm form;
    const QDateTime opened = Clock::now();
    // The clock advances in milliseconds, so this is 25 minutes.
    Clock::advance(25 * 60 * 1000);
    // Looks entries up by amount, so the test does not depend on where the store sorts them. With
    // no match it returns an invalid date-time, which fails the comparison.
    auto bookedAt = [](qint64 cents) {
        for (const LedgerEntry& e : addTabStore().entries())
            if (e.amountCents() == cents) return e.occurredAt();
        return QDateTime();
    };
    form.setAmountText(QStringLiteral("8"));
    ASSERT_TRUE(form.save());
    EXPECT_EQ(bookedAt(800), opened.addSecs(25 * 60));
    // Just the time is picked here; the date still comes from the clock at the moment of saving.
    form.setTime(QTime(8, 15));
    Clock::advance(3 * 3600 * 1000);
    form.setAmountText(QStringLiteral("9"));
    ASSERT_TRUE(form.save());
    EXPECT_EQ(bookedAt(900), QDateTime(Clock::now().date(), QTime(8, 15)));
}

// The tab opens ready to type the amount; Tab then walks the form in reading
// order to the save button, every stop showing its focus, and typing plus
// Enter books the entry without the mouse.
TEST_F(LedgerAddFormTest, OpensOnTheAmountAndTabsToSave) {
    LedgerAddTab tab;
    tab.resize(390, 1400);
    tab.show();
    tab.activateWindow();
    // Keyboard focus can be checked only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), tab.amountEdit());
    int tabs = 0;
    QWidget* before = nullptr;
    // The cap of 40 ends the walk if focus never reaches the save button; the check after the loop
    // then fails instead of the test hanging.
    while (QApplication::focusWidget() != tab.saveButton() && tabs < 40) {
        before = QApplication::focusWidget();
        QTest::keyClick(before, Qt::Key_Tab);
        ++tabs;
        ASSERT_NE(QApplication::focusWidget(), before) << "Tab moves on at stop " << tabs;
        if (auto* p = qobject_cast<Pressable*>(QApplication::focusWidget()))
            EXPECT_TRUE(p->hasFocusRing()) << p->accessibleName().toStdString();
        if (QApplication::focusWidget() == tab.noteEdit()) EXPECT_LT(tabs, 30) << "the note comes before the save";
    }
    EXPECT_EQ(QApplication::focusWidget(), tab.saveButton());
    tab.amountEdit()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(tab.amountEdit(), QStringLiteral("12.5"));
    QTest::keyClick(tab.amountEdit(), Qt::Key_Return);
    ASSERT_EQ(addTabStore().entries().size(), 1);
    EXPECT_EQ(addTabStore().entries().first().amountCents(), 1250);
}

TEST_F(LedgerAddFormTest, TabDrivenByTheUser) {
    LedgerAddTab tab;
    tab.resize(390, 1400);
    tab.show();
    QApplication::processEvents();
    // Quick amounts, a category, a note, then save.
    tap(tab.quickChips()[0]);
    tap(tab.quickChips()[1]);
    EXPECT_EQ(tab.amountEdit()->text(), QStringLiteral("30"));
    // The cursor ends up behind the last digit, so further typing continues the amount.
    EXPECT_EQ(tab.amountEdit()->cursorPosition(), 2);
    // The loop runs on without a break, so this ends as the last cell that is not "food". Any
    // category other than the starting one proves that the tap took effect.
    LedgerCategoryCell* transport = nullptr;
    for (LedgerCategoryCell* c : tab.picker()->cells())
        if (c->category().id != QLatin1String("food")) transport = c;
    tap(transport);
    EXPECT_TRUE(transport->isSelected());
    // Types 45 characters into a field that keeps 40, and the booked note must have the same
    // length.
    QTest::keyClicks(tab.noteEdit(), QString(45, QLatin1Char('a')));
    EXPECT_EQ(tab.noteEdit()->text().size(), 40);
    tap(tab.saveButton());
    ASSERT_EQ(addTabStore().entries().size(), 1);
    EXPECT_EQ(addTabStore().entries().first().categoryId(), transport->category().id);
    EXPECT_EQ(addTabStore().entries().first().note().size(), 40);
    EXPECT_TRUE(tab.savedBanner()->isVisible());
    EXPECT_TRUE(tab.amountEdit()->text().isEmpty());
    EXPECT_TRUE(tab.noteEdit()->text().isEmpty());

    // The income side swaps chips and keeps the typed amount.
    QTest::keyClicks(tab.amountEdit(), QStringLiteral("7"));
    tap(tab.kindToggle()->segment(LedgerKind::income));
    // The list still holds four chips although the income side offers three amounts, so the label
    // is what shows the swap.
    EXPECT_EQ(tab.quickChips().size(), 4);
    EXPECT_EQ(tab.quickChips()[0]->label(), QStringLiteral("+1,000"));
    EXPECT_EQ(tab.amountEdit()->text(), QStringLiteral("7"));
    QTest::keyClick(tab.amountEdit(), Qt::Key_Return);
    // Both entries carry the same moment, so the later booking comes last.
    EXPECT_EQ(addTabStore().entries().last().kind(), LedgerKind::income);

    QSignalSpy home(&tab, &LedgerAddTab::openHome);
    tap(tab.bannerLink());
    // Following the link emits the signal once and does not dismiss the banner.
    EXPECT_EQ(home.size(), 1);
    EXPECT_TRUE(tab.savedBanner()->isVisible());

    // An empty save explains itself.
    tap(tab.saveButton());
    EXPECT_EQ(toast(), QStringLiteral("先填一个金额吧"));
}

TEST_F(LedgerAddFormTest, DateButtonOpensThePicker) {
    auto* tab = new LedgerAddTab;
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [tab](Route&) { return tab; }));
    settle();
    // Set beforehand to show that picking a date in the dialog keeps the time.
    tab->form().setTime(QTime(13, 20));
    tap(tab->dateButton());
    settle();
    auto* dialog = top<LedgerDateTimeDialog>();
    ASSERT_NE(dialog, nullptr);
    // December 2026 begins on a Tuesday, so a grid starting on Monday has one cell before the 1st.
    // The 1st is at index 1 and the 3rd at 1 + 2. This relies on the test clock being in that
    // month when the dialog opens.
    tap(dialog->dayCells()[1 + 2]);  // 3 December
    tap(dialog->okButton());
    settle();
    EXPECT_EQ(tab->form().at(), QDateTime(QDate(2026, 12, 3), QTime(13, 20)));
    tap(tab->timeButton());
    settle();
    // The dialog is fetched again because the earlier pointer belongs to the one already
    // confirmed.
    dialog = top<LedgerDateTimeDialog>();
    ASSERT_NE(dialog, nullptr);
    // Cancelling must leave both the date and the time as they were.
    tap(dialog->cancelButton());
    settle();
    EXPECT_EQ(tab->form().at(), QDateTime(QDate(2026, 12, 3), QTime(13, 20)));
}

}  // namespace
