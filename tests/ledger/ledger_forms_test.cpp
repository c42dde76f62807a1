/*
 * Drives the ledger's forms without widgets, giving them text as a user would type it and checking
 * the messages they return and what reaches the store. Forms hold amounts as text, the store holds
 * them in cents, and edits stay in the form until save or confirm is called. In the scan tests a
 * picture comes from a picker, from raw bytes or from the intake queue; the gateway's queued
 * answer becomes drafts, a draft list edits them, and its confirm books the entries. The picker
 * and the intake are shared by the whole process, so the tests have to leave them empty.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "ledger/ledger_drafts.h"
#include "ledger/ledger_entry_form.h"
#include "ledger/ledger_intake.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_plan_form.h"
#include "ledger_test_support.h"
#include "services/media.h"
#include "support/test_env.h"
#include "support/test_gateway.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// Local time; the default of 10:00 serves the cases where only the day matters.
QDateTime formsAt(int y, int mo, int d, int h = 10, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

class LedgerFormsTest : public ledger_test::StoreFixture {
protected:
    // The base setup has to run before init(), which makes store() ready for each test of this
    // fixture and of the scan fixture built on it.
    void SetUp() override {
        StoreFixture::SetUp();
        init();
    }
};

TEST_F(LedgerFormsTest, EntryEditAndDelete) {
    const LedgerEntry e = store().addEntry(1200, u"food"_s, LedgerKind::expense, u"午饭"_s, formsAt(2026, 3, 5, 9, 30));
    LedgerEntryForm form(e);
    // Whole amounts lose their decimals and others keep two: 1200 gives 12 and 1250 gives 12.50.
    EXPECT_EQ(form.amountText(), u"12"_s);
    EXPECT_EQ(LedgerEntryForm::timeChipLabel(form.at()), u"3月5日 09:30"_s);
    EXPECT_EQ(LedgerEntryForm(store().addEntry(1250, u"food"_s, LedgerKind::expense, {}, formsAt(2026, 3, 5))).amountText(), u"12.50"_s);

    QString toast;
    // Empty, unreadable, zero, negative and over-precise amounts are refused alike, with one
    // message. A refusal leaves the form usable, since the same form is saved further down.
    for (const QString& bad : {u""_s, u"abc"_s, u"0"_s, u"-3"_s, u"12.345"_s}) {
        form.setAmountText(bad);
        EXPECT_EQ(form.save(&toast), LedgerEntryForm::Result::refused) << bad.toStdString();
        EXPECT_EQ(toast, u"金额需要大于 0"_s);
    }
    // The kind shown again: its first category.
    form.selectCategory(u"shopping"_s);
    // Choosing the kind that is already set is not a no-op: it drops the chosen shopping category.
    form.switchKind(LedgerKind::expense);
    EXPECT_EQ(form.categoryId(), u"food"_s);
    form.switchKind(LedgerKind::income);
    EXPECT_EQ(form.categoryId(), u"salary"_s);
    form.setAmountText(u"88.8"_s);
    // A note of blanks only is stored as an empty one.
    form.setNote(u"   "_s);
    form.setAt(formsAt(2026, 3, 6, 8, 0));
    // The line keeps the stored kind and amount.
    EXPECT_EQ(form.deleteLine(), u"支出 ¥12，删除后本月统计会立即变化。"_s);
    EXPECT_EQ(form.save(&toast), LedgerEntryForm::Result::saved);
    EXPECT_EQ(toast, u"账单已更新"_s);
    const QList<LedgerEntry> all = store().entries();
    // Found by its id, as the store also holds the 1250 entry. The list is copied first so that
    // both iterators belong to the same container.
    const LedgerEntry stored = *std::find_if(all.begin(), all.end(), [&](const LedgerEntry& x) { return x.id() == e.id(); });
    EXPECT_EQ(stored.amountCents(), 8880);
    EXPECT_EQ(stored.kind(), LedgerKind::income);
    EXPECT_EQ(stored.categoryId(), u"salary"_s);
    EXPECT_TRUE(stored.note().isEmpty());
    EXPECT_EQ(stored.occurredAt(), formsAt(2026, 3, 6, 8, 0));
    // Saving edits the entry in place: its id and creation time survive.
    EXPECT_EQ(stored.createdAt(), e.createdAt());

    // A hidden category keeps its id when nothing else is chosen.
    store().removeCategory(u"fun"_s);
    const LedgerEntry fun = store().addEntry(500, u"fun"_s, LedgerKind::expense, {}, formsAt(2026, 3, 7));
    LedgerEntryForm keep(fun);
    EXPECT_EQ(keep.save(&toast), LedgerEntryForm::Result::saved);
    // Entries come newest first, and 7 March is the latest date here, so the first one is the
    // entry just saved.
    EXPECT_EQ(store().entries().first().categoryId(), u"fun"_s);

    // Meanwhile gone: nothing stored, and it says so.
    LedgerEntryForm late(fun);
    store().removeEntry(fun.id());
    const auto before = store().entries();
    late.setAmountText(u"9"_s);
    EXPECT_EQ(late.save(&toast), LedgerEntryForm::Result::gone);
    EXPECT_EQ(toast, LedgerEntryForm::goneMessage());
    EXPECT_NE(toast, u"账单已更新"_s);
    EXPECT_EQ(store().entries(), before);

    EXPECT_EQ(form.remove(), u"已删除这笔账单"_s);
    const QList<LedgerEntry> left = store().entries();
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [&](const LedgerEntry& x) { return x.id() == e.id(); }));
}

TEST_F(LedgerFormsTest, PlanSheetRules) {
    LedgerPlan p;
    p.monthKey = u"2026-12"_s;
    p.budget = 300050;
    p.categoryBudgets = {{u"fun"_s, 20000}, {u"food"_s, 50000}};
    store().setPlan(p);
    store().removeCategory(u"fun"_s);  // hidden: no field, budget kept

    LedgerPlanForm form(u"2026-12"_s);
    // The field's text has no thousands separator, unlike the amount in the footer note.
    EXPECT_EQ(form.budgetText(), u"3000.50"_s);
    EXPECT_EQ(form.incomeText(), QString());
    EXPECT_FALSE(form.categoryIds().contains(u"fun"_s));
    EXPECT_EQ(form.categoryText(u"food"_s), u"500"_s);
    EXPECT_EQ(form.footerNote(), u"当前总预算 ¥3,000.50"_s);

    form.setBudgetText(u"1000"_s);
    form.setCategoryText(u"food"_s, u"600"_s);
    form.setCategoryText(u"transport"_s, u"500"_s);
    // 600 + 500 = 1100 against a budget of 1000, so 100 over. The ¥200 kept for the hidden fun
    // category is not part of the sum. Going over only warns and does not block saving.
    EXPECT_TRUE(form.overBudget());
    EXPECT_EQ(form.totalText(), u"合计 ¥1,100"_s);
    EXPECT_EQ(form.warningText(), u"分类预算合计超过总预算 ¥100，保存后仍可继续使用。"_s);
    // Without a total budget there is nothing to exceed, whatever the categories add up to.
    form.setBudgetText(QString());
    EXPECT_FALSE(form.overBudget());
    EXPECT_TRUE(form.warningText().isEmpty());
    form.setBudgetText(u"1000"_s);
    form.setCategoryText(u"food"_s, QString());  // cleared: removed on save
    // Unlike the amount of an entry, an unreadable income does not stop the save; it is stored as
    // 0.
    form.setIncomeText(u"abc"_s);
    EXPECT_EQ(form.save(), u"本月预算已保存"_s);
    const LedgerPlan saved = store().planFor(u"2026-12"_s);
    EXPECT_EQ(saved.budget, 100000);
    EXPECT_EQ(saved.income, 0);
    // Fun survives though the form had no field for it, the cleared food is gone, and transport is
    // new.
    EXPECT_EQ(saved.categoryBudgets, (QMap<QString, qint64>{{u"fun"_s, 20000}, {u"transport"_s, 50000}}));

    // Copying: none, then a month of category budgets only.
    LedgerPlanForm next(u"2027-02"_s);
    QSignalSpy refilled(&next, &LedgerPlanForm::refilled);
    next.setBudgetText(u"77"_s);
    // December has a plan, but only the month directly before is looked at, and January has none
    // yet. A failed copy leaves the typed 77 alone and sends no signal.
    EXPECT_EQ(next.copyLastMonth(), u"上个月还没有设置预算"_s);
    EXPECT_EQ(next.budgetText(), u"77"_s);
    EXPECT_EQ(refilled.size(), 0);
    LedgerPlan jan;
    jan.monthKey = u"2027-01"_s;
    jan.categoryBudgets = {{u"food"_s, 12345}};
    store().setPlan(jan);
    // Typed before the copy to show that copying replaces all fields and does not merge: both
    // values are gone afterwards, as January has neither.
    next.setIncomeText(u"5"_s);
    next.setCategoryText(u"transport"_s, u"9"_s);
    EXPECT_EQ(next.copyLastMonth(), u"已填入 1 月 的预算"_s);
    EXPECT_EQ(next.budgetText(), QString());
    EXPECT_EQ(next.incomeText(), QString());
    EXPECT_EQ(next.categoryText(u"food"_s), u"123.45"_s);
    EXPECT_EQ(next.categoryText(u"transport"_s), QString());
    // One signal for the whole refill, not one for each field.
    EXPECT_EQ(refilled.size(), 1);
    EXPECT_EQ(next.footerNote(), u"设置后，首页会显示预算进度与日均可用"_s);
    EXPECT_EQ(store().planFor(u"2027-02"_s).categoryBudgets.size(), 0);  // nothing stored yet
}

// The default confidence is high enough not to ask for a check; the tests lower it where that
// matters.
LedgerDraft draft(qint64 cents, const QString& cat, double confidence = 0.9, LedgerKind kind = LedgerKind::expense) {
    LedgerDraft d;
    d.kind = kind;
    d.amountCents = cents;
    d.categoryId = cat;
    d.note = u"店"_s;
    d.occurredAt = formsAt(2026, 12, 14, 12);
    d.confidence = confidence;
    return d;
}

TEST_F(LedgerFormsTest, DraftList) {
    // The middle draft has an unknown category, which is shown as other_expense. Of the three
    // confidences only 0.5 asks for a check: 0.7 is enough, and 0 is not flagged at all.
    LedgerDraftList list({draft(1850, u"food"_s, 0.5), draft(1200, u"nope"_s, 0), draft(3000, u"shopping"_s, 0.7)});
    EXPECT_EQ(list.headerLine(), u"识别到 3 笔，确认前都可以修改"_s);
    EXPECT_EQ(list.selectLabel(), u"已选 3 笔"_s);
    EXPECT_EQ(list.total(), 6050);
    EXPECT_EQ(list.edits()[0].amount, u"18.50"_s);
    EXPECT_EQ(list.shownCategoryId(1), u"other_expense"_s);
    EXPECT_TRUE(list.needsCheck(0));
    EXPECT_FALSE(list.needsCheck(1));
    EXPECT_FALSE(list.needsCheck(2));
    list.toggle(2);
    EXPECT_EQ(list.confirmLabel(), u"确认入账 2 笔"_s);
    // Only selected drafts count: 6050 - 3000 = 3050.
    EXPECT_EQ(list.total(), 3050);
    // From a partial selection this selects everything; from a full one it clears. The three calls
    // therefore give 3, 0 and 3 selected.
    list.toggleAll();
    EXPECT_EQ(list.selectedCount(), 3);
    list.toggleAll();
    EXPECT_EQ(list.confirmLabel(), u"请选择账单"_s);
    EXPECT_FALSE(list.canConfirm());
    list.toggleAll();

    // Kind switches always move to the kind's first category.
    list.selectCategory(2, u"transport"_s);
    list.switchKind(2, LedgerKind::expense);
    EXPECT_EQ(list.edits()[2].draft.categoryId, u"food"_s);
    list.switchKind(0, LedgerKind::income);
    EXPECT_EQ(list.edits()[0].draft.categoryId, u"salary"_s);
    list.switchKind(0, LedgerKind::expense);
    EXPECT_EQ(list.edits()[0].draft.categoryId, u"food"_s);

    // Only the selected drafts with an amount are booked.
    list.toggle(2);
    list.setAmount(1, u"12.345"_s);
    QString toast;
    LedgerDraftList only({draft(100, u"food"_s)});
    only.setAmount(0, QString());
    // With nothing to book, confirm returns an empty optional and puts the reason in the toast.
    // The store is still empty at this point, so none of the edits above has written to it.
    EXPECT_FALSE(only.confirm(&toast));
    EXPECT_EQ(toast, u"没有可入账的账单，请检查金额"_s);
    EXPECT_TRUE(store().entries().isEmpty());
    list.setNote(0, u"  瑞幸  "_s);
    list.setAt(0, formsAt(2026, 12, 13, 8, 30));
    EXPECT_EQ(list.confirm(&toast), 1);
    ASSERT_EQ(store().entries().size(), 1);
    const LedgerEntry e = store().entries().first();
    EXPECT_EQ(e.amountCents(), 1850);
    EXPECT_EQ(e.source(), LedgerSource::scan);
    EXPECT_EQ(e.note(), u"瑞幸"_s);
    EXPECT_EQ(e.occurredAt(), formsAt(2026, 12, 13, 8, 30));
}

// Takes the place of the platform's file dialog. An empty path stands for a cancelled pick.
class FilePicker : public MediaPicker {
public:
    explicit FilePicker(std::optional<QString> path) : m_path(std::move(path)) {}
    // Returns a copy and keeps the member, because one picker serves several scans in a row.
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return std::optional<QString>(m_path); }

private:
    std::optional<QString> m_path;
};

class LedgerScanTest : public LedgerFormsTest {
protected:
    // The picker is set through a static call and would otherwise outlive this test and answer in
    // the next one.
    void TearDown() override {
        MediaService::setPickerForTests(nullptr);
        LedgerFormsTest::TearDown();
    }
    // Writes a real PNG, since the scanner has to decode it before it sends anything. The folder
    // belongs to the fixture and goes with it.
    QString picture() {
        QImage img(320, 480, QImage::Format_RGB32);
        img.fill(Qt::white);
        const QString path = m_dir.filePath(u"bill.png"_s);
        img.save(path);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(LedgerScanTest, ReceiptThroughTheGateway) {
    tovra::test::TestGateway gw;
    MediaService::setPickerForTests(std::make_unique<FilePicker>(picture()));
    LedgerScanner scanner;
    QStringList toasts;
    QObject::connect(&scanner, &LedgerScanner::toast, &scanner, [&](const QString& t) { toasts.append(t); });
    QSignalSpy booked(&scanner, &LedgerScanner::booked);
    int sheetCalls = 0;
    bool busyInSheet = false;
    // Plays the user at the draft sheet. It captures locals by reference, so these have to live
    // until the scan ends, and it returns the number of entries booked, 0 when confirm refuses.
    scanner.setDraftSheet([&](QList<LedgerDraft> drafts) -> QCoro::Task<int> {
        ++sheetCalls;
        // Noted while the sheet is open: the scanner has to stay busy until the user is done, not
        // just until the gateway answers.
        busyInSheet = scanner.scanning();
        LedgerDraftList list(drafts);
        EXPECT_EQ(list.headerLine(), u"识别到 3 笔，确认前都可以修改"_s);
        // The income of 999 is added like the expenses; the total does not net the kinds.
        EXPECT_EQ(list.total(), 1850 + 3200 + 999);
        // Drafts are ordered newest first, so index 1 is the 08:30 coffee. What remains is the
        // 09:00 ride of 3200 and the income of the day before, in that order in the store.
        list.toggle(1);
        QString t;
        co_return list.confirm(&t).value_or(0);
    });
    // The second item has its amount as text and no confidence; it has to come through like the
    // others.
    gw.complete(
        uR"({"entries":[{"kind":"expense","amount":18.50,"category":"餐饮","note":"瑞幸","at":"2026-12-14 08:30","confidence":0.92},)"
        uR"({"kind":"expense","amount":"32","category":"交通","note":"打车","at":"2026-12-14 09:00"},)"
        uR"({"kind":"income","amount":9.99,"category":"红包","note":"群红包","at":"2026-12-13 20:00","confidence":0.5}]})"_s);
    tovra::test::waitTask(scanner.scan(true));
    EXPECT_EQ(sheetCalls, 1);
    EXPECT_TRUE(busyInSheet);
    EXPECT_FALSE(scanner.scanning());
    EXPECT_EQ(toasts, QStringList{u"已确认入账 2 笔"_s});
    // Sent once for the whole batch, although two entries were booked.
    EXPECT_EQ(booked.size(), 1);
    ASSERT_EQ(store().entries().size(), 2);
    for (const LedgerEntry& e : store().entries()) EXPECT_EQ(e.source(), LedgerSource::scan);
    EXPECT_EQ(store().entries()[0].amountCents(), 3200);
    EXPECT_EQ(store().entries()[1].kind(), LedgerKind::income);
    // What went to the gateway: the picture as a JPEG data URL.
    const QString body = QString::fromUtf8(QJsonDocument(gw.lastBody()).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(body.contains(u"data:image/jpeg;base64,"_s));

    // Nothing readable, then a gateway failure: a toast each, no sheet.
    toasts.clear();
    gw.complete(uR"({"entries":[]})"_s);
    tovra::test::waitTask(scanner.scan(false));
    gw.reply({.status = 500, .body = "{}"});
    tovra::test::waitTask(scanner.scan(false));
    // Still the one call from the first scan. The scanner also has to be idle again after a
    // failure, or no later scan could start.
    EXPECT_EQ(sheetCalls, 1);
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[0], u"没有识别到账单，换一张更清晰的截图试试"_s);
    EXPECT_FALSE(toasts[1].isEmpty());
    EXPECT_FALSE(scanner.scanning());

    // Not a picture: the media error's text.
    toasts.clear();
    // Hands over the bytes directly, without the picker, to reach the decoding error.
    tovra::test::waitTask(scanner.scanBytes("not a picture"));
    EXPECT_EQ(toasts, QStringList{u"图片读取失败"_s});

    // A cancelled pick: nothing at all.
    MediaService::setPickerForTests(std::make_unique<FilePicker>(std::nullopt));
    toasts.clear();
    tovra::test::waitTask(scanner.scan(false));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(store().entries().size(), 2);
}

TEST_F(LedgerScanTest, OneScanAtATimeAndTheIntakeQueue) {
    tovra::test::TestGateway gw;
    LedgerScanner scanner;
    QStringList toasts;
    QObject::connect(&scanner, &LedgerScanner::toast, &scanner, [&](const QString& t) { toasts.append(t); });
    // Two answers for three pictures: the scan refused while busy must not use one up.
    gw.complete(uR"({"entries":[]})"_s);
    gw.complete(uR"({"entries":[]})"_s);
    QFile f(picture());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The task runs as soon as it is called, up to its first wait, so the scanner is busy before
    // anything is awaited.
    auto first = scanner.scanBytes(bytes);
    EXPECT_TRUE(scanner.scanning());
    tovra::test::waitTask(scanner.scanBytes(bytes));  // ignored while busy
    // Tasks can only be moved. Waiting for the first scan here leaves the scanner idle for the
    // queue below.
    tovra::test::waitTask(std::move(first));
    EXPECT_EQ(gw.requestCount(), 1);

    // Queued pictures and errors are taken one by one.
    LedgerIntake::instance().enqueueError(u"分享的图片太大"_s);
    LedgerIntake::instance().enqueue({bytes});
    toasts.clear();
    // Returns while the scan is still running, so the test waits for the scanner to become idle
    // before it looks at the results.
    scanner.consumeIntake();
    EXPECT_TRUE(scanner.scanning());
    EXPECT_TRUE(tovra::test::waitUntil([&] { return !scanner.scanning(); }));
    EXPECT_EQ(gw.requestCount(), 2);
    EXPECT_EQ(toasts.first(), u"分享的图片太大"_s);
    // The queue is shared, so it has to be empty when the test ends.
    EXPECT_FALSE(LedgerIntake::instance().takePending());
    tovra::test::spin(10);  // the intake's queued announcements
}

}  // namespace
