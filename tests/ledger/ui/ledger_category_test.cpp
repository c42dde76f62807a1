/*
 * Exercises the rules and the screens for managing ledger categories. It checks the draft behind
 * the editor, then the remove, restore and create actions, then the same flows by tapping through
 * the sheet, the editor and the delete confirmation, and last takes screenshots. The tests change
 * the single LedgerStore and read the outcome back from it through byId and ids, along with toasts
 * and named child widgets. Screens are pushed onto the fixture's nav, and a test settles after a
 * push or pop before it looks at the top route.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "ledger/ledger_category_rules.h"
#include "ledger_screen_support.h"
#include "ledger/ui/ledger_category_sheet.h"
#include "ledger/ui/ledger_controls.h"
#include "toolkit/clock.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

namespace {

using ledger_screens::awaitInto;
using ledger_screens::ScreenFixture;
using LedgerCategoryTest = ScreenFixture;

LedgerStore& categoryStore() { return LedgerStore::instance(); }

// Returns a default-built category when no id matches, so an empty id in the result is how the
// tests tell that a category is gone.
LedgerCategory byId(const QString& id) {
    for (const LedgerCategory& c : categoryStore().categories())
        if (c.id == id) return c;
    return {};
}

// Keeps the order of the list, so comparing two results checks position as well as membership.
QStringList ids(const QList<LedgerCategory>& list) {
    QStringList out;
    for (const LedgerCategory& c : list) out << c.id;
    return out;
}

TEST_F(LedgerCategoryTest, DraftDefaultsAndValidation) {
    LedgerCategoryDraft add(std::nullopt, LedgerKind::income);
    EXPECT_EQ(add.title(), QStringLiteral("新增分类"));
    EXPECT_EQ(add.color, 0xFFC08A4Au);
    EXPECT_EQ(add.icon, QStringLiteral("flag"));
    EXPECT_EQ(add.kind, LedgerKind::income);
    QString error;
    add.name = QStringLiteral("   ");
    EXPECT_FALSE(add.finish(&error));
    EXPECT_EQ(error, QStringLiteral("给分类起个名字"));
    add.name = QStringLiteral("  宠物 ");
    EXPECT_EQ(add.finish(&error)->name, QStringLiteral("宠物"));

    // The income argument loses to the category's own kind when an existing one is edited: food
    // stays an expense.
    LedgerCategoryDraft edit(byId(QStringLiteral("food")), LedgerKind::income);
    EXPECT_EQ(edit.title(), QStringLiteral("编辑分类"));
    EXPECT_EQ(edit.kind, LedgerKind::expense);
    EXPECT_EQ(edit.name, QStringLiteral("餐饮"));
}

TEST_F(LedgerCategoryTest, HideRestoreAndDeleteWithMigration) {
    const QList<LedgerCategory> before = categoryStore().expenseCategories();
    const LedgerCategory food = byId(QStringLiteral("food"));
    // A built-in category is hidden where an added one is deleted, and the message differs to
    // match; compare the removal of pet below.
    EXPECT_EQ(LedgerCategoryActions::remove(food), QStringLiteral("已隐藏「餐饮」，可在下方恢复"));
    EXPECT_FALSE(ids(categoryStore().expenseCategories()).contains(QStringLiteral("food")));
    ASSERT_EQ(LedgerCategoryActions::hidden().size(), 1);
    EXPECT_EQ(LedgerCategoryActions::hiddenLine(LedgerCategoryActions::hidden().first()), QStringLiteral("餐饮 · 支出"));
    LedgerCategoryActions::restore(LedgerCategoryActions::hidden().first());
    EXPECT_EQ(ids(categoryStore().expenseCategories()), ids(before));  // back at its old place

    LedgerCategoryRecord r{0xFF6E9A78, QStringLiteral("games"), LedgerKind::expense, QStringLiteral(" 宠物 ")};
    EXPECT_EQ(LedgerCategoryActions::create(r), QStringLiteral("已新增分类「宠物」"));
    const LedgerCategory pet = categoryStore().expenseCategories().last();
    EXPECT_EQ(pet.name, QStringLiteral("宠物"));
    // An entry and a budget now hang on the new category, so its removal has both to deal with:
    // the 900-cent entry moves to other_expense and the budget key is dropped from the plan.
    categoryStore().addEntry(900, pet.id, LedgerKind::expense, QString(), Clock::now());
    LedgerPlan plan = categoryStore().planFor(QStringLiteral("2026-12"));
    plan.categoryBudgets.insert(pet.id, 5000);
    categoryStore().setPlan(plan);
    EXPECT_EQ(LedgerCategoryActions::remove(pet), QStringLiteral("分类已删除"));
    EXPECT_TRUE(byId(pet.id).id.isEmpty());
    EXPECT_EQ(categoryStore().entries().first().categoryId(), QStringLiteral("other_expense"));
    EXPECT_FALSE(categoryStore().planFor(QStringLiteral("2026-12")).categoryBudgets.contains(pet.id));
    EXPECT_EQ(LedgerCategoryActions::confirmLine(pet), QStringLiteral("「宠物」下已有的账单会迁移到「其他」，不会丢失。"));
}

TEST_F(LedgerCategoryTest, SheetFlowsThroughTheEditorAndConfirmation) {
    // The raw pointer is kept for lookups through the whole test, so this route has to stay on the
    // stack until the end.
    auto* sheet = new LedgerCategorySheet;
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [sheet](Route&) { return sheet; }));
    settle();

    // Add from the income group, switched to expense in the editor.
    tap(sheet->findChild<Pressable*>(QStringLiteral("ledger-add-income")));
    settle();
    auto* editor = top<LedgerCategoryEditor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->draft().kind, LedgerKind::income);
    ASSERT_NE(editor->kindToggle(), nullptr);
    // An index into the colour circles: 0 is the preselected first one, and -1 further down means
    // the colour matches none.
    EXPECT_EQ(editor->markedColor(), 0);
    tap(editor->saveButton());
    EXPECT_EQ(toast(), QStringLiteral("给分类起个名字"));
    ASSERT_EQ(top<LedgerCategoryEditor>(), editor);  // still open
    editor->nameField()->lineEdit()->insert(QStringLiteral("旅行旅行旅行旅行旅行"));  // typed: stops at 8
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("旅行旅行旅行旅行"));
    tap(editor->kindToggle()->segment(LedgerKind::expense));
    tap(editor->colorCircles()[3]);
    tap(editor->iconTiles()[1]);
    tap(editor->saveButton());
    settle();
    // A new category is appended, so the last one is the trip just saved; circle 3 and tile 1 show
    // up as its colour and icon key.
    const LedgerCategory trip = categoryStore().categories().last();
    EXPECT_EQ(trip.kind, LedgerKind::expense);
    EXPECT_EQ(trip.color, 0xFF6E9A78u);
    EXPECT_EQ(trip.iconKey, QStringLiteral("cart"));
    EXPECT_FALSE(trip.builtIn);
    EXPECT_EQ(toast(), QStringLiteral("已新增分类「旅行旅行旅行旅行」"));
    ASSERT_NE(sheet->findChild<QWidget*>(QStringLiteral("ledger-row-") + trip.id), nullptr);

    // Edit a category coloured elsewhere: no circle, no kind toggle.
    LedgerCategory odd = byId(QStringLiteral("food"));
    odd = odd.copyWith({.active = true, .color = 0xFF123456});
    // Stored before the editor opens, so that saving under a new name can be seen to keep a colour
    // which no circle offers.
    categoryStore().updateCategory(odd);
    sheet->edit(odd);
    settle();
    editor = top<LedgerCategoryEditor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->kindToggle(), nullptr);
    EXPECT_EQ(editor->markedColor(), -1);
    editor->nameField()->setText(QStringLiteral("吃饭"));
    tap(editor->saveButton());
    settle();
    EXPECT_EQ(byId(QStringLiteral("food")).name, QStringLiteral("吃饭"));
    EXPECT_EQ(byId(QStringLiteral("food")).color, 0xFF123456u);
    EXPECT_EQ(toast(), QStringLiteral("分类已更新"));

    // Deleting asks first; "取消" keeps it, "删除" migrates its entries.
    categoryStore().addEntry(1500, trip.id, LedgerKind::expense, QString(), Clock::now());
    // The entry went straight into the store, so the sheet is drawn again before its remove button
    // is looked up.
    sheet->render();
    tap(sheet->findChild<Pressable*>(QStringLiteral("ledger-remove-") + trip.id));
    settle();
    // The confirmation is a route of its own above the sheet, which is why its buttons are
    // searched for in the top route's widget.
    tap(nav->top()->widget()->findChild<Pressable*>(QStringLiteral("ledger-delete-no")));
    settle();
    EXPECT_FALSE(byId(trip.id).id.isEmpty());
    tap(sheet->findChild<Pressable*>(QStringLiteral("ledger-remove-") + trip.id));
    settle();
    tap(nav->top()->widget()->findChild<Pressable*>(QStringLiteral("ledger-delete-yes")));
    settle();
    EXPECT_TRUE(byId(trip.id).id.isEmpty());
    EXPECT_EQ(categoryStore().entries().first().categoryId(), QStringLiteral("other_expense"));
    EXPECT_EQ(toast(), QStringLiteral("分类已删除"));

    // A built-in one hides at once and comes back with "恢复".
    tap(sheet->findChild<Pressable*>(QStringLiteral("ledger-remove-transport")));
    // Checked with no settle in between: hiding a built-in category opens no confirmation.
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("ledger-hidden-transport")), nullptr);
    tap(sheet->findChild<Pressable*>(QStringLiteral("ledger-restore-transport")));
    QApplication::processEvents();
    EXPECT_TRUE(byId(QStringLiteral("transport")).active);
}

TEST_F(LedgerCategoryTest, Snapshots) {
    categoryStore().removeCategory(QStringLiteral("transport"));
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        // The first row names std::tuple and fixes the list's element type; the other braces
        // convert to it.
        for (const auto& [w, h, name] : {std::tuple{390, 844, "phone"}, {1024, 768, "tablet"}, {1440, 900, "wide"}}) {
            nav->resize(w, h);
            QApplication::processEvents();
            auto task = showLedgerCategorySheet(nav);
            settle();
            tovra::test::saveShot(nav, QStringLiteral("ledger-categories-%1-%2").arg(QLatin1String(name), dark ? "dark" : "light"));
            // The outer optional tells whether the editor has finished, the inner one whether it
            // gave a record. It has to outlive the wait, so the editor is popped and settled
            // before the loop body ends.
            std::optional<std::optional<LedgerCategoryRecord>> rec;
            awaitInto(showLedgerCategoryEditor(nav, std::nullopt, LedgerKind::expense), &rec);
            settle();
            tovra::test::saveShot(nav, QStringLiteral("ledger-category-editor-%1-%2").arg(QLatin1String(name), dark ? "dark" : "light"));
            nav->pop();
            settle();
            nav->pop();
            settle();
        }
    }
}

}  // namespace
