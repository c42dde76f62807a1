// The planner page and what it opens, driven as a user would: the frame,
// the today view, tiles and their menus, the editor, the lead picker and
// the date and time pickers, and a keyboard-only round.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "widgets/lazy_page.h"
#include "app/routes.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_store.h"
#include "todo/ui/todo_editor_sheet.h"
#include "todo/ui/todo_focus_page.h"
#include "todo/ui/todo_page.h"
#include "todo/ui/todo_pickers.h"
#include "todo/ui/todo_schedule_view.h"
#include "todo/ui/todo_shared.h"
#include "todo/ui/todo_task_tile.h"
#include "todo/ui/todo_today_view.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "velmor/ui/pomodoro_card.h"
#include "widgets/date_picker.h"
#include "widgets/figures.h"
#include "widgets/glass_tab_bar.h"
#include "widgets/menu.h"
#include "widgets/module_rail.h"
#include "widgets/motion_views.h"
#include "widgets/tab_bar.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/toggles.h"
#include "widgets/tovra_label.h"
#include "widgets/wheel_picker.h"
#include "support/route_walk.h"

using namespace Qt::StringLiterals;

namespace {

// A Tuesday morning. Relative labels and overdue checks hang on it: a task due at 18:00 today is
// still ahead, one due at 9:00 is already late.
const QDateTime kScreensNow(QDate(2026, 12, 15), QTime(10, 0));

// Puts a phone-sized Navigator over a loaded, empty store, with the wall clock fixed. Animations
// move when a test steps the driver, mostly through settle(), so a test can look at a transition
// at a chosen moment. Sheets, menus and pickers open as routes of this navigator, and topFind()
// looks only into the topmost one.
class TodoScreens : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Clock::setFixed(kScreensNow);
        TodoStore::instance().resetForTests();
        // Waiting here means pages open on a planner that has been read; otherwise they would
        // start with the skeleton that a later test brings about on purpose.
        tovra::test::waitTask(TodoStore::instance().ensureInit());
        nav = new Navigator;
        nav->resize(390, 844);
        Route::Options o;
        o.transition = Route::Transition::None;
        // A plain page at the bottom of the stack, so popping the page under test still leaves
        // something to show.
        nav->push(new Route(o, [](Route&) { return new QLabel(u"底页"_s); }));
        nav->show();
        // Keyboard focus belongs to the active window; without this QApplication::focusWidget()
        // stays null, and key() and tabTo() depend on it.
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        QApplication::processEvents();
    }
    void TearDown() override {
        // Cleared before the delete, so the root never points at a destroyed navigator.
        Navigator::setRoot(nullptr);
        delete nav;
        // Reduced motion and the theme are process-wide settings that tests change freely, so both
        // go back to the values the next test expects.
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        TodoStore::instance().resetForTests();
        AppFixture::TearDown();
    }
    TodoPage* openPage(int tab = 0, QSize size = {390, 844}) {
        nav->resize(size);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [tab](Route&) { return new TodoPage(tab); }));
        settle(300);
        // The overdue question may already stand above it.
        return qobject_cast<TodoPage*>(TovraLazyPage::contentOf(nav->topPage()->widget()));
    }
    // Without a valid time the task is due today at 18:00, eight hours after the fixed clock, so
    // it counts for today and is not overdue. The reminder time is the due time.
    static TodoTask add(const QString& title, TodoKind kind = TodoKind::task, QDateTime at = {}) {
        TodoTaskInput in;
        in.title = title;
        in.kind = kind;
        in.dueAt = at.isValid() ? at : QDateTime(kScreensNow.date(), QTime(18, 0));
        in.remindAt = in.dueAt;
        return TodoStore::instance().createTask(in);
    }
    // Searches the top route only. A null result after a tap or Escape is therefore how the tests
    // see that a sheet or menu has closed, even though the page below still exists.
    template <typename T>
    T* topFind(const QString& name = {}) const {
        Route* r = nav->top();
        if (!r || !r->widget()) return nullptr;
        if (name.isEmpty()) return r->widget()->findChild<T*>();
        return r->widget()->findChild<T*>(name);
    }
    // Steps the animations frame by frame and then delivers the events they caused. Under reduced
    // motion it mainly serves to let layouts and deferred work finish.
    void settle(int ms = 500) {
        clock.advanceInFrames(ms);
        QApplication::processEvents();
    }
    static void tap(QWidget* w) {
        // Stops a click on a control that was not found. The ASSERT leaves only tap(), so the
        // failure is reported and the test goes on.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QApplication::processEvents();
    }
    // To the focused widget; to the navigator when nothing has the focus.
    void key(int k, Qt::KeyboardModifiers m = {}) {
        QWidget* f = QApplication::focusWidget();
        QTest::keyClick(f ? f : nav, Qt::Key(k), m);
        QApplication::processEvents();
    }
    // Typed text as key presses carrying it (QTest's key clicks take ASCII only).
    static void type(QWidget* w, const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &release);
        }
        QApplication::processEvents();
    }
    // Tabs until the focus is on w (at most 120 presses).
    static bool tabTo(QWidget* w) {
        for (int i = 0; i < 120; ++i) {
            // Checked before each press, so a widget that already has the focus needs no Tab at
            // all.
            if (QApplication::focusWidget() == w) return true;
            QWidget* f = QApplication::focusWidget();
            // With no focus there is nowhere to send the Tab, so the search ends instead of using
            // up its presses.
            if (!f) return false;
            QTest::keyClick(f, Qt::Key_Tab);
            QApplication::processEvents();
        }
        return QApplication::focusWidget() == w;
    }

    tovra::test::SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
};

TEST_F(TodoScreens, RouteTabClampAndWidthRule) {
    // Numbers are clamped to the three tabs: 7 becomes 2 and -3 becomes 0. Text is not converted,
    // so "1" opens tab 0 while the number 1 opens tab 1.
    const struct { QVariant arg; int tab; const char* title; } cases[] = {
        {QVariant(7), 2, "专注"}, {QVariant(-3), 0, "待办"}, {QVariant(u"1"_s), 0, "待办"}, {QVariant(1), 1, "数据"},
    };
    for (const auto& k : cases) {
        std::unique_ptr<QWidget> w(TovraRoutes::pageFor(u"/todo"_s, k.arg));
        // The deferred page arrives through its lazy page.
        waitUntil([&] { return qobject_cast<TodoPage*>(TovraLazyPage::contentOf(w.get())) != nullptr; });
        auto* page = qobject_cast<TodoPage*>(TovraLazyPage::contentOf(w.get()));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->tab(), k.tab);
        EXPECT_EQ(page->titleLabel()->text(), QString::fromUtf8(k.title));
        // The page has not been shown, so isVisible() would be false for every child;
        // isVisibleTo() asks whether the button would show along with the page.
        EXPECT_EQ(page->createButton()->isVisibleTo(page), k.tab == 0);
    }
    TodoPage* page = openPage(0);
    ASSERT_NE(page, nullptr);
    // The layout turns wide at exactly 900. The order of the widths makes the page cross that
    // limit in both directions, so the change back is covered as well.
    const struct { int width; bool wide; } widths[] = {{899, false}, {900, true}, {390, false}, {1440, true}};
    for (const auto& k : widths) {
        nav->resize(k.width, 800);
        settle(50);
        EXPECT_EQ(page->isWide(), k.wide) << k.width;
        EXPECT_EQ(page->rail()->isVisible(), k.wide);
        EXPECT_EQ(page->tabBar()->isVisible(), !k.wide);
        EXPECT_EQ(page->backButton()->isVisible(), !k.wide);
        EXPECT_EQ(page->headerSegments()->isVisible(), k.wide);
        EXPECT_EQ(page->tabSegments()->isVisible(), !k.wide);
        EXPECT_EQ(page->todayView()->isWide(), k.wide);
        // The create button is there in both layouts, unlike the controls above, which swap with
        // the width.
        EXPECT_TRUE(page->createButton()->isVisible());
    }
    EXPECT_EQ(page->subtitleLabel()->text(), u"12 月 15 日 · 周二"_s);
}

TEST_F(TodoScreens, TabSwitchEntranceAndRail) {
    TodoPage* page = openPage(0, {1440, 900});
    page->switchTab(0);
    // Choosing the tab that is already open is not a switch: nothing is counted and no entrance
    // runs.
    EXPECT_EQ(page->switchCount(), 0);
    EXPECT_FALSE(page->entranceRunning());
    tap(page->rail()->item(u"focus"_s));
    EXPECT_EQ(page->tab(), 2);
    EXPECT_TRUE(page->entranceRunning());
    EXPECT_EQ(page->rail()->title(), u"专注"_s);
    EXPECT_FALSE(page->createButton()->isVisible());
    EXPECT_TRUE(page->tabPage(2)->isVisible());
    EXPECT_FALSE(page->tabPage(0)->isVisible());
    // Long enough for the entrance to end; the page must then be at rest, with no leftover offset
    // or fade.
    settle(400);
    EXPECT_FALSE(page->entranceRunning());
    EXPECT_TRUE(motionLookOf(page->tabPage(2)).atRest());
    Motion::setReduced(true);
    page->switchTab(1);
    EXPECT_FALSE(page->entranceRunning());
    // The tap on the rail was the first switch and this the second: reduced motion drops the
    // entrance but not the count.
    EXPECT_EQ(page->switchCount(), 2);
    // The schedule view and today's view are both kept.
    page->switchTab(0);
    page->setTodoView(1);
    EXPECT_TRUE(page->schedulePage()->isVisible());
    EXPECT_TRUE(page->createButton()->isVisible());
    page->setTodoView(0);
    EXPECT_TRUE(page->todayView()->isVisible());
}

// The focus tab stands on the page's own background in both themes: a
// window taller than wide whose tab area is wider than tall once showed a
// black block there in the dark theme.
TEST_F(TodoScreens, TheFocusTabStandsOnThePageBackground) {
    Motion::setReduced(true);
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        // 899 keeps the narrow layout, and with the header and tab bar taken off the height the
        // tab area becomes wider than tall. The window itself stays portrait, which is the mix
        // this test needs.
        TodoPage* page = openPage(2, {899, 940});
        ASSERT_NE(page, nullptr);
        QWidget* tab = page->tabPage(2);
        ASSERT_TRUE(tab->isVisible());
        ASSERT_GT(tab->width(), tab->height()) << "the tab area is landscape";
        // The tab must not bring a background of its own; the only one is the page's, which judges
        // its shape by the page and not by the tab area.
        EXPECT_EQ(tab->findChild<TovraBackground*>(), nullptr);
        auto* backdrop = page->findChild<TovraBackground*>();
        ASSERT_NE(backdrop, nullptr);
        EXPECT_FALSE(backdrop->isLandscape());
        const QImage shot = nav->grab().toImage();
        // Twelve pixels in from the tab's corner, translated to the navigator because the picture
        // is taken of the whole window.
        const QPoint corner = tab->mapTo(nav, QPoint(12, 12));
        EXPECT_EQ(shot.pixelColor(corner), backdrop->baseColor()) << (dark ? "dark" : "light");
        EXPECT_NE(qobject_cast<TodoFocusPage*>(tab), nullptr);
        // The theme changes next, so the page is taken away and a new one is built under the new
        // theme.
        nav->pop();
        settle(50);
    }
}

TEST_F(TodoScreens, TodayViewCountsAndPanels) {
    Motion::setReduced(true);
    const TodoTask a = add(u"写周报"_s);
    const TodoTask b = add(u"交水费"_s, TodoKind::task, QDateTime(kScreensNow.date(), QTime(9, 0)));  // overdue
    const TodoTask c = add(u"早上跑步"_s, TodoKind::reminder, QDateTime(kScreensNow.date(), QTime(20, 0)));
    add(u"昨天的事"_s, TodoKind::task, kScreensNow.addDays(-1));  // not today's
    // c is done by now, so today holds a and b open and c finished, while yesterday's task is left
    // out of the counts.
    TodoStore::instance().setTaskState(c, TodoTaskState::done);
    TodoTodayView view(false);
    view.resize(390, 1400);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.summary()->progressLabel()->text(), u"1 / 3"_s);
    // The large number is what remains, 3 - 1 = 2, not the total.
    EXPECT_EQ(view.summary()->bigNumber()->value(), 2);
    EXPECT_EQ(view.summary()->counts()[0]->label(), u"待办 2"_s);
    EXPECT_EQ(view.summary()->counts()[2]->label(), u"已完成 1"_s);
    // b comes first although it was added after a: it is due at 9:00, a at 18:00.
    EXPECT_EQ(view.panel(TodoTaskState::todo)->keys(), (QStringList{u"todo-"_s + b.id, u"todo-"_s + a.id}));
    EXPECT_EQ(view.panel(TodoTaskState::doing)->keys(), QStringList{u"todo-empty"_s});
    EXPECT_EQ(view.panel(TodoTaskState::doing)->countLabel()->text(), u"0"_s);
    EXPECT_EQ(view.panel(TodoTaskState::done)->keys(), QStringList{u"todo-"_s + c.id});

    // A tile keeps its state while its task stays in the panel; a moved task enters anew.
    TodoTaskTile* tileA = view.panel(TodoTaskState::todo)->tileOf(a.id);
    TodoStore::instance().setTaskState(b, TodoTaskState::doing);
    // Comparing the pointers shows that the tile was kept and not replaced by an equal one; an
    // open fold or a running effect would be lost otherwise.
    EXPECT_EQ(view.panel(TodoTaskState::todo)->tileOf(a.id), tileA);
    EXPECT_EQ(view.panel(TodoTaskState::doing)->keys(), QStringList{u"todo-"_s + b.id});
    EXPECT_EQ(view.summary()->counts()[1]->label(), u"进行中 1"_s);
    // A task in progress is still unfinished, so moving b from one panel to the other leaves the
    // number at 2.
    EXPECT_EQ(view.summary()->bigNumber()->value(), 2);
    // A focus tick rebuilds without any task change.
    const int before = view.rebuildCount();
    // Emits the signal by hand, so the view's link to the timer is tested without running a focus
    // phase.
    emit PomodoroState::instance().changed();
    EXPECT_EQ(view.rebuildCount(), before + 1);
    EXPECT_EQ(view.panel(TodoTaskState::todo)->tileOf(a.id), tileA);
    tovra::test::saveShot(&view, u"todo-today-narrow"_s);

    // With motion on, a fresh view shows the day at once; a new task then enters.
    Motion::setReduced(false);
    TodoTodayView fresh(true);
    TovraAnimatedColumn* todoColumn = fresh.panel(TodoTaskState::todo)->column();
    EXPECT_DOUBLE_EQ(todoColumn->rowValue(u"todo-"_s + a.id), 1.0);
    // A row at rest carries no graphics effect; the effect belongs to the entrance, which the
    // first fill skips.
    EXPECT_EQ(todoColumn->rowOf(u"todo-"_s + a.id)->graphicsEffect(), nullptr);
    const TodoTask late = add(u"睡前关灯"_s, TodoKind::task, QDateTime(kScreensNow.date(), QTime(23, 0)));
    EXPECT_TRUE(todoColumn->keys().contains(u"todo-"_s + late.id));
    // Looked at before any step of the animation clock, so the new row must still be on its way
    // in; the 300 ms below bring it to 1.
    EXPECT_LT(todoColumn->rowValue(u"todo-"_s + late.id), 1.0);
    settle(300);
    EXPECT_DOUBLE_EQ(todoColumn->rowValue(u"todo-"_s + late.id), 1.0);
}

TEST_F(TodoScreens, TileTapsMenusAndStateChip) {
    Motion::setReduced(true);
    TodoTask t = add(u"整理书架"_s);
    TodoTask withSteps = add(u"搬家"_s);
    withSteps.subtasks = {{u"s-1"_s, u"打包"_s, false}, {u"s-2"_s, u"叫车"_s, false}};
    // createTask knows nothing of these steps; they were set on the local copy, so the store needs
    // the update before the page is opened.
    TodoStore::instance().updateTask(withSteps);
    TodoPage* page = openPage(0);
    TodoStatePanel* todo = page->todayView()->panel(TodoTaskState::todo);
    TodoTaskTile* steps = todo->tileOf(withSteps.id);
    ASSERT_NE(steps, nullptr);
    // Steps fold open and shut; ticking one leaves the task's state alone.
    tap(steps->card());
    EXPECT_TRUE(steps->expanded());
    ASSERT_EQ(steps->subtaskRows().size(), 2);
    tap(steps->subtaskRows()[0]);
    EXPECT_TRUE(TodoStore::instance().taskById(withSteps.id)->subtasks[0].done);
    // Ticking a step changes the task, but the tile must survive the rebuild, or the fold would
    // snap shut under the pointer.
    EXPECT_EQ(todo->tileOf(withSteps.id), steps);
    EXPECT_TRUE(steps->expanded());
    tap(steps->card());
    EXPECT_FALSE(steps->expanded());
    // The top route is still the page: for a task with steps, a tap on the card folds and opens no
    // editor.
    EXPECT_EQ(nav->top()->widget()->objectName(), u"TodoPage"_s);

    // Without steps a tap opens the editor on the task.
    tap(todo->tileOf(t.id)->card());
    auto* editor = topFind<TodoEditorSheet>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->titleField()->text(), u"整理书架"_s);
    tap(editor->closeButton());
    EXPECT_EQ(topFind<TodoEditorSheet>(), nullptr);

    // Right click: the task menu at the pointer.
    TodoTileCard* card = todo->tileOf(t.id)->card();
    // The click is sent without tap(), which knows only the left button; the point lies near the
    // card's corner, away from its centre.
    QTest::mouseClick(card, Qt::RightButton, {}, QPoint(20, 10));
    auto* mark = topFind<TovraMenuRow>(u"todo-menu-focus"_s);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->accessibleName(), u"标记重点"_s);
    tap(mark);
    EXPECT_EQ(TodoStore::instance().taskById(t.id)->priority, 1);
    EXPECT_TRUE(todo->tileOf(t.id)->card()->chipTexts().contains(u"重点"_s));
    // The tile is looked up again after each change to the task, so the click goes to the card now
    // on show rather than to a remembered one.
    QTest::mouseClick(todo->tileOf(t.id)->card(), Qt::RightButton, {}, QPoint(20, 10));
    ASSERT_NE(topFind<TovraMenuRow>(u"todo-menu-focus"_s), nullptr);
    EXPECT_EQ(topFind<TovraMenuRow>(u"todo-menu-focus"_s)->accessibleName(), u"取消重点"_s);
    key(Qt::Key_Escape);
    EXPECT_EQ(topFind<TovraMenuRow>(), nullptr);
    // Escape closes the menu without carrying out the row it offered, so the priority set before
    // is still 1.
    EXPECT_EQ(TodoStore::instance().taskById(t.id)->priority, 1);

    // The state chip: "标记为进行中" moves the tile to the doing panel.
    tap(todo->tileOf(t.id)->card()->stateChip());
    auto* doing = topFind<TovraMenuRow>(u"todo-state-doing"_s);
    ASSERT_NE(doing, nullptr);
    EXPECT_EQ(doing->accessibleName(), u"标记为进行中"_s);
    tap(doing);
    EXPECT_EQ(TodoStore::instance().taskById(t.id)->state(), TodoTaskState::doing);
    // The task has left the first panel, so from here on its tile must be looked up in this one.
    TodoStatePanel* doingPanel = page->todayView()->panel(TodoTaskState::doing);
    ASSERT_NE(doingPanel->tileOf(t.id), nullptr);
    EXPECT_EQ(doingPanel->tileOf(t.id)->card()->look().border, TodoColorRole::accent);

    // Edit from the menu, then delete without asking.
    QTest::mouseClick(doingPanel->tileOf(t.id)->card(), Qt::RightButton, {}, QPoint(20, 10));
    tap(topFind<TovraMenuRow>(u"todo-menu-edit"_s));
    ASSERT_NE(topFind<TodoEditorSheet>(), nullptr);
    EXPECT_TRUE(topFind<TodoEditorSheet>()->form().editing());
    tap(topFind<TodoEditorSheet>()->closeButton());
    QTest::mouseClick(doingPanel->tileOf(t.id)->card(), Qt::RightButton, {}, QPoint(20, 10));
    // The menu deletes at once. The delete button in the editor asks first, as the editor test
    // checks.
    tap(topFind<TovraMenuRow>(u"todo-menu-delete"_s));
    EXPECT_FALSE(TodoStore::instance().taskById(t.id));
    EXPECT_EQ(doingPanel->keys(), QStringList{u"todo-empty"_s});
}

TEST_F(TodoScreens, EditorSheetFlow) {
    Motion::setReduced(true);
    TodoPage* page = openPage(0);
    tap(page->createButton());
    auto* sheet = topFind<TodoEditorSheet>();
    ASSERT_NE(sheet, nullptr);
    // What a new task starts with under the fixed clock: due tomorrow at 18:00, reminded 15
    // minutes before, no priority, first category.
    EXPECT_EQ(sheet->dateField()->label(), u"明天"_s);
    EXPECT_EQ(sheet->timeField()->label(), u"18:00"_s);
    EXPECT_EQ(sheet->leadField()->label(), u"提醒：提前 15 分钟"_s);
    EXPECT_TRUE(sheet->priorityChip(0)->isSelected());
    EXPECT_TRUE(sheet->categoryChip(TodoStore::instance().categories().first().id)->isSelected());
    EXPECT_EQ(sheet->hintLabel()->text(), u"有截止时间，可以勾完成"_s);

    // Kind switches show each kind's block and keep the fields.
    tap(sheet->kindTabs()->segment(2));
    EXPECT_TRUE(sheet->habitBlock()->isVisible());
    // Days count from 1 for Monday, so the preset has day 1 on and day 6 off.
    EXPECT_TRUE(sheet->dayChip(1)->isSelected());
    EXPECT_FALSE(sheet->dayChip(6)->isSelected());
    EXPECT_EQ(sheet->habitTimeField()->label(), u"执行时间 20:00"_s);
    tap(sheet->kindTabs()->segment(3));
    EXPECT_FALSE(sheet->priorityBlock()->isVisible());
    EXPECT_FALSE(sheet->subtaskBlock()->isVisible());
    EXPECT_TRUE(sheet->quickBlock()->isVisible());
    tap(sheet->kindTabs()->segment(0));
    // Each kind has its own default time. This one shows 11:00, an hour after the fixed clock, and
    // going back to segment 1 brings 18:00 again instead of carrying 11:00 over.
    EXPECT_EQ(sheet->timeField()->label(), u"11:00"_s);
    EXPECT_FALSE(sheet->leadField()->isVisible());
    tap(sheet->kindTabs()->segment(1));
    EXPECT_EQ(sheet->timeField()->label(), u"18:00"_s);

    // A blank title: the error, gone at the next keystroke.
    sheet->titleField()->setText(u"   "_s);
    // Three spaces are text but no title, so the save is refused and the sheet stays open with its
    // message.
    tap(sheet->saveButton());
    EXPECT_EQ(sheet->errorLabel()->text(), u"先写一个任务名"_s);
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    // Sent as a real key press to the inner editor, since the message has to go when the user
    // types.
    QTest::keyClicks(sheet->titleField()->editor(), u"x"_s);
    EXPECT_FALSE(sheet->errorLabel()->isVisible());
    sheet->titleField()->setText(u"复习第三章"_s);

    // Steps: Enter adds, blanks do not, the cross removes.
    type(sheet->subtaskInput(), u"看笔记"_s);
    QTest::keyClick(sheet->subtaskInput(), Qt::Key_Return);
    QTest::keyClicks(sheet->subtaskInput(), u"   "_s);
    QTest::keyClick(sheet->subtaskInput(), Qt::Key_Return);
    type(sheet->subtaskInput(), u"做题"_s);
    tap(sheet->addSubtaskButton());
    QApplication::processEvents();
    // The blank entry in between added nothing, so only the two real steps are listed. Enter and
    // the add button lead to the same result.
    EXPECT_EQ(sheet->subtaskTitles(), (QStringList{u"看笔记"_s, u"做题"_s}));
    // The buttons are named by position, so index 0 removes the first step and the second moves
    // up.
    tap(sheet->findChild<Pressable*>(u"todo-editor-step-remove-0"_s));
    QApplication::processEvents();
    EXPECT_EQ(sheet->subtaskTitles(), QStringList{u"做题"_s});

    // The lead picker: toggles, keeps nothing it was not given, sorted back.
    tap(sheet->leadField());
    auto* leads = topFind<TodoLeadPicker>();
    ASSERT_NE(leads, nullptr);
    EXPECT_TRUE(leads->row(15)->isSelected());
    // 15 is already on; 60 and 0 are added in that order. The result comes back sorted as 0, 15,
    // 60, and the label names the smallest and then the count: "截止时 等 3 项".
    tap(leads->row(60));
    tap(leads->row(0));
    tap(leads->okButton());
    EXPECT_EQ(topFind<TodoLeadPicker>(), nullptr);
    EXPECT_EQ(sheet->leadField()->label(), u"提醒：截止时 等 3 项"_s);
    tap(sheet->leadField());
    key(Qt::Key_Escape);  // dismissed: the leads stay
    EXPECT_EQ(sheet->form().leadMinutes, (QList<int>{0, 15, 60}));

    tap(sheet->saveButton());
    EXPECT_EQ(topFind<TodoEditorSheet>(), nullptr);
    ASSERT_EQ(TodoStore::instance().tasks().size(), 1);
    const TodoTask made = TodoStore::instance().tasks().first();
    EXPECT_EQ(made.title, u"复习第三章"_s);
    EXPECT_EQ(made.leadMinutes, (QList<int>{0, 15, 60}));
    EXPECT_EQ(made.subtasks.size(), 1);
    // Tomorrow at 18:00 is the default shown when the sheet opened; the trips through the other
    // kinds did not alter it.
    EXPECT_EQ(made.dueAt, QDateTime(QDate(2026, 12, 16), QTime(18, 0)));

    // Editing: "保存修改", and delete asks first.
    auto edited = showTodoEditor(page, std::nullopt, made);
    QApplication::processEvents();
    sheet = topFind<TodoEditorSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->saveButton()->label(), u"保存修改"_s);
    tap(sheet->deleteButton());
    // Declining closes only the question: the task remains and the same sheet can be asked again.
    tap(topFind<AccentButton>(u"todo-confirm-no"_s));
    EXPECT_TRUE(TodoStore::instance().taskById(made.id));
    tap(sheet->deleteButton());
    tap(topFind<AccentButton>(u"todo-confirm-yes"_s));
    EXPECT_FALSE(TodoStore::instance().taskById(made.id));
    EXPECT_EQ(topFind<TodoEditorSheet>(), nullptr);
    // Deleting from the editor completes the task with false, so the caller does not take it for a
    // saved edit.
    EXPECT_FALSE(tovra::test::waitTask(std::move(edited)));
}

// The sheet's height on screen, and whether its bottom sits on the window's.
struct EditorFit {
    int height = 0;
    bool anchored = false;
    bool scrolls = false;
    bool formFits = false;  // the form fills the scroll area exactly
};

// Pending events run first, because a kind switch may leave layout work in the queue and the
// height read would be the old one. The form is asked for its height at the viewport's current
// width, as wrapped rows need more height when the width is smaller.
EditorFit editorFitOf(TodoEditorSheet* sheet, Navigator* nav) {
    QApplication::processEvents();
    QScrollArea* scroll = sheet->formScroll();
    QWidget* form = scroll->widget();
    const int viewW = scroll->viewport()->width();
    const int formH = form->hasHeightForWidth() ? form->heightForWidth(viewW) : form->sizeHint().height();
    return {.height = sheet->height(),
            .anchored = sheet->mapTo(nav, QPoint(0, sheet->height())).y() == nav->height(),
            .scrolls = scroll->verticalScrollBar()->maximum() > 0,
            .formFits = scroll->viewport()->height() == formH};
}

TEST_F(TodoScreens, EditorSheetIsAsTallAsItsKindsForm) {
    Motion::setReduced(true);
    // The whole 待办 form with two steps needs more than a phone's 92 %: tall windows show it all.
    const struct { QSize window; bool capped; } cases[] = {
        {{390, 1300}, false}, {{1024, 1366}, false}, {{390, 844}, true}, {{1440, 900}, true}, {{390, 520}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.window.width()) + "x" + ::testing::PrintToString(c.window.height()));
        nav->resize(c.window);
        settle(50);
        auto shown = showTodoEditor(nav, std::nullopt, std::nullopt);
        settle(50);
        auto* sheet = topFind<TodoEditorSheet>();
        ASSERT_NE(sheet, nullptr);
        // The sheet takes the full width up to 720: 390 in a 390 window, 720 in a 1440 one.
        EXPECT_EQ(sheet->width(), std::min(720, c.window.width()));
        type(sheet->subtaskInput(), u"看笔记"_s);
        QTest::keyClick(sheet->subtaskInput(), Qt::Key_Return);
        type(sheet->subtaskInput(), u"做题"_s);
        QTest::keyClick(sheet->subtaskInput(), Qt::Key_Return);
        const EditorFit task = editorFitOf(sheet, nav);
        // Reduced motion: the new height stands at once, without a step of the clock.
        tap(sheet->kindTabs()->segment(3));
        const EditorFit quick = editorFitOf(sheet, nav);
        EXPECT_TRUE(task.anchored);
        EXPECT_TRUE(quick.anchored);
        // Truncated to whole pixels: a height of 844 gives 776.48 and so 776, and 1366 gives 1256.
        const int cap = int(c.window.height() * 0.92);
        if (c.capped) {
            // At most 92 % of the window; the form scrolls between header and bottom bar.
            EXPECT_EQ(task.height, cap);
            EXPECT_TRUE(task.scrolls);
            // Only an upper bound, since in a very low window the short form may reach the cap as
            // well.
            EXPECT_LE(quick.height, task.height);
            // The button's rectangle in the sheet's own coordinates. The sheet must contain it
            // whole, which shows that the bar does not scroll away with the form.
            const QRect save(sheet->saveButton()->mapTo(sheet, QPoint(0, 0)), sheet->saveButton()->size());
            EXPECT_TRUE(sheet->rect().contains(save)) << "the bottom bar stays in view";
            QScrollBar* bar = sheet->formScroll()->verticalScrollBar();
            bar->setValue(bar->maximum());
            QApplication::processEvents();
            // The lower edge of the note field as seen from the viewport; it has to lie within the
            // viewport once the bar is at its end.
            const QPoint noteAt = sheet->noteField()->mapTo(sheet->formScroll()->viewport(), QPoint(0, sheet->noteField()->height()));
            EXPECT_LE(noteAt.y(), sheet->formScroll()->viewport()->height()) << "scrolled down, the note shows";
        } else {
            EXPECT_LT(task.height, cap);
            EXPECT_FALSE(task.scrolls);
            EXPECT_TRUE(task.formFits);
            // The margin of 100 pixels makes sure that whole blocks went away, not merely that
            // some spacing changed.
            EXPECT_LT(quick.height, task.height - 100) << "no priority, steps or dates for a quick one";
            EXPECT_FALSE(quick.scrolls);
            EXPECT_TRUE(quick.formFits);
        }
        tap(sheet->closeButton());
        settle(50);
        // Awaits the editor's task after closing, so nothing from this window size is still open
        // when the next one starts.
        tovra::test::waitTask(std::move(shown));
    }
}

TEST_F(TodoScreens, EditorSheetHeightFollowsAKindSwitch) {
    // Tall enough that no form meets the cap, so each height below is the form's own and the
    // animation has room in both directions.
    nav->resize(390, 1300);
    // A value looping all along keeps the animation clock ticking: a run
    // started later then joins at its own start (the stepping driver hands
    // steps taken while nothing ran to the next run that starts).
    MotionValue ticking(nav, [] {}, 0);
    ticking.loop(1000);
    settle(50);
    auto shown = showTodoEditor(nav, std::nullopt, std::nullopt);
    settle(400);  // past the opening
    auto* sheet = topFind<TodoEditorSheet>();
    ASSERT_NE(sheet, nullptr);
    // Taken once the opening is over; a sheet still sliding in would give a wrong starting height.
    const EditorFit task = editorFitOf(sheet, nav);
    ASSERT_TRUE(task.formFits);

    // Shrinking to 随手做 over 200 ms, fast first (ease-out quint).
    tap(sheet->kindTabs()->segment(3));

    EXPECT_EQ(sheet->height(), task.height) << "the step that starts it moves nothing yet";
    QList<int> heights;
    // Ten steps of 20 ms make up the 200 ms of the run. The bottom edge is checked at each step,
    // because only the top edge may move.
    for (int i = 0; i < 10; ++i) {
        clock.advance(20);
        QApplication::processEvents();
        heights.append(sheet->height());
        EXPECT_TRUE(editorFitOf(sheet, nav).anchored);
    }
    const EditorFit quick = editorFitOf(sheet, nav);
    EXPECT_TRUE(quick.formFits) << "ends at the new kind's own height";
    EXPECT_LT(quick.height, task.height - 100);
    EXPECT_EQ(heights.last(), quick.height);
    // Each height is at most the one before, so the sheet shrinks without bouncing back.
    for (int i = 1; i < heights.size(); ++i) EXPECT_LE(heights[i], heights[i - 1]) << ::testing::PrintToString(heights);
    EXPECT_LT(heights[0], task.height);
    EXPECT_GT(heights[0], quick.height);
    // heights[4] is the height after 100 ms, half the run. Ease-out quint has then covered 1 -
    // 0.5^5, about 97 % of the way, while a linear run would be at 50 % and fail the 85 % asked
    // for here.
    EXPECT_GT(task.height - heights[4], (task.height - quick.height) * 0.85) << "half the time, most of the way";
    // More than four distinct heights show that the sheet really passed through steps in between
    // instead of jumping to its end.
    EXPECT_GT(std::set<int>(heights.begin(), heights.end()).size(), 4u) << ::testing::PrintToString(heights);

    // Back to 待办 it grows again, from where a switch mid-way leaves it.
    tap(sheet->kindTabs()->segment(1));
    // 40 ms are a fifth of the run, so the sheet is caught between the two heights.
    clock.advance(40);
    QApplication::processEvents();
    const int midway = sheet->height();
    EXPECT_GT(midway, quick.height);
    EXPECT_LT(midway, task.height);
    tap(sheet->kindTabs()->segment(2));
    // The new run starts from the height on screen. Starting from either kind's full height would
    // make the sheet jump at the tap.
    EXPECT_EQ(sheet->height(), midway);
    // Slightly more than one whole run, so the sheet is at the habit form's own height.
    clock.advanceInFrames(220);
    const EditorFit habit = editorFitOf(sheet, nav);
    EXPECT_TRUE(habit.formFits);
    EXPECT_FALSE(sheet->formScroll()->verticalScrollBar()->maximum() > 0);

    tap(sheet->closeButton());
    settle(400);
    tovra::test::waitTask(std::move(shown));
}

TEST_F(TodoScreens, EditorKindShots) {
    Motion::setReduced(true);
    const struct { const char* name; QSize size; } sizes[] = {{"phone", {390, 844}}, {"wide", {1440, 900}}};
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const auto& s : sizes) {
            nav->resize(s.size);
            settle(50);
            auto shown = showTodoEditor(nav, std::nullopt, std::nullopt);
            settle(50);
            auto* sheet = topFind<TodoEditorSheet>();
            ASSERT_NE(sheet, nullptr);
            sheet->titleField()->setText(u"复习第三章"_s);
            type(sheet->subtaskInput(), u"看笔记"_s);
            QTest::keyClick(sheet->subtaskInput(), Qt::Key_Return);
            // The longest of the forms shown here and the shortest one; the title and the step
            // typed before stay in place across the switch.
            for (int kind : {1, 3}) {
                tap(sheet->kindTabs()->segment(kind));
                settle(50);
                // A focused field shows a caret and its focus look, which would make the pictures
                // differ from run to run.
                if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
                tovra::test::saveShot(nav, u"todo-editor-kind%1-%2-%3"_s.arg(kind).arg(QString::fromLatin1(s.name),
                                                                              dark ? u"dark"_s : u"light"_s));
            }
            tap(sheet->closeButton());
            settle(50);
            tovra::test::waitTask(std::move(shown));
        }
    }
}

TEST_F(TodoScreens, DatePickerRangeAndTimeWheels) {
    Motion::setReduced(true);
    // The outer optional tells whether the picker has answered at all, the inner one whether a
    // date was chosen. After a cancel the outer has a value and the inner is empty.
    std::optional<std::optional<QDate>> picked;
    // The lambda is a coroutine, and its captures live in the lambda object rather than in the
    // coroutine frame. Both run and the returned task must therefore outlive the open picker,
    // which is why they are kept in named variables.
    auto run = [&]() -> QCoro::Task<> { picked = co_await showTodoDatePicker(nav, QDate(2026, 12, 20)); };
    auto t1 = run();
    QApplication::processEvents();
    auto* cal = topFind<TodoCalendar>();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->monthTitle(), u"2026 年 12 月"_s);
    EXPECT_TRUE(cal->grid()->mondayFirst());
    // 1 December 2026 is a Tuesday: one blank cell before it.
    EXPECT_EQ(cal->grid()->cellRect(QDate(2026, 12, 1)).left(), TovraCalendarGrid::kCell);
    // Months beyond the range stay reachable; their days are inert.
    for (int i = 0; i < 25; ++i) tap(cal->nextButton());
    // December 2026 plus 25 months is January 2029.
    EXPECT_EQ(cal->shownMonth(), QDate(2029, 1, 1));
    QTest::mouseClick(cal->grid(), Qt::LeftButton, {}, cal->grid()->cellRect(QDate(2029, 1, 10)).center());
    // The click on a day beyond the range changes nothing, so the date the picker was opened with
    // is still picked.
    EXPECT_EQ(cal->picked(), QDate(2026, 12, 20));
    tap(cal->todayButton());
    // The button does two things: it turns back to the current month and picks the 15th, the day
    // of the fixed clock.
    EXPECT_EQ(cal->shownMonth(), QDate(2026, 12, 1));
    EXPECT_EQ(cal->picked(), QDate(2026, 12, 15));
    QTest::mouseClick(cal->grid(), Qt::LeftButton, {}, cal->grid()->cellRect(QDate(2026, 12, 24)).center());
    tap(cal->okButton());
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, QDate(2026, 12, 24));
    auto t2 = run();
    QApplication::processEvents();
    tap(topFind<TodoCalendar>()->cancelButton());
    // picked still held the 24th from the first run, so an empty inner value shows that the cancel
    // overwrote it.
    EXPECT_FALSE(picked->has_value());

    // Each part is read by itself: "8:5" is padded to 08:05, and "25:70" is held to the largest
    // hour and minute, 23:59. Text without a time falls back to 20:00.
    const struct { const char* in; const char* out; } times[] = {{"8:5", "08:05"}, {"25:70", "23:59"}, {"ab", "20:00"}};
    for (const auto& k : times) {
        std::optional<std::optional<QString>> got;
        auto runTime = [&]() -> QCoro::Task<> { got = co_await showTodoTimePicker(nav, QString::fromUtf8(k.in)); };
        auto t = runTime();
        QApplication::processEvents();
        auto* sheet = topFind<TodoTimeSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->hourWheel()->items().size(), 24);
        EXPECT_EQ(sheet->minuteWheel()->items().size(), 60);
        tap(sheet->doneButton());
        ASSERT_TRUE(got.has_value());
        // The wheels were not touched, so what comes back is the time they were set to at opening.
        EXPECT_EQ(got->value_or(QString()), QString::fromUtf8(k.out)) << k.in;
    }
}

TEST_F(TodoScreens, OverduePromptAsksOnceAndMarksDone) {
    Motion::setReduced(true);
    // Two tasks are overdue, by two days and by one. The reminder is ten minutes past but is not
    // among the questions.
    const TodoTask first = add(u"报销"_s, TodoKind::task, kScreensNow.addDays(-2));
    add(u"退货"_s, TodoKind::task, kScreensNow.addDays(-1));
    add(u"提醒过了"_s, TodoKind::reminder, kScreensNow.addSecs(-600));
    TodoPage* page = openPage(0);
    settle(50);
    auto* done = topFind<AccentButton>(u"todo-overdue-done"_s);
    ASSERT_NE(done, nullptr);
    EXPECT_NE(tovra::test::findLabel(nav->top()->widget(), u"报销"_s), nullptr);
    tap(done);
    EXPECT_TRUE(TodoStore::instance().taskById(first.id)->done);
    // Only the older task was asked about. Its answer does not bring up a second question for the
    // one from yesterday, which the check below confirms.
    EXPECT_EQ(page->askedOverdue(), QSet<QString>{first.id});
    EXPECT_EQ(topFind<AccentButton>(u"todo-overdue-done"_s), nullptr);
}

TEST_F(TodoScreens, KeyboardOnlyRound) {
    Motion::setReduced(true);
    TodoPage* page = openPage(0);
    // A known starting point for the Tab presses; with nothing focused tabTo() would give up at
    // once.
    page->backButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabTo(page->createButton()));
    key(Qt::Key_Return);
    auto* sheet = topFind<TodoEditorSheet>();
    ASSERT_NE(sheet, nullptr);
    // The focus may move into the sheet by a queued event, so the queue is run before asking where
    // it is.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), sheet->titleField()->editor());
    type(QApplication::focusWidget(), u"交读书笔记"_s);

    // The time: the wheels turn with the arrows, Enter confirms.
    ASSERT_TRUE(tabTo(sheet->timeField()));
    key(Qt::Key_Return);
    auto* wheels = topFind<TodoTimeSheet>();
    ASSERT_NE(wheels, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), wheels->hourWheel());
    // Up turns the wheel towards the earlier hour: two presses take 18 to 16.
    key(Qt::Key_Up);
    key(Qt::Key_Up);  // 16 时
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), wheels->minuteWheel());
    // Down goes the other way, from 00 to 30 in thirty presses.
    for (int i = 0; i < 30; ++i) key(Qt::Key_Down);  // 30 分
    key(Qt::Key_Return);
    EXPECT_EQ(topFind<TodoTimeSheet>(), nullptr);
    EXPECT_EQ(sheet->timeField()->label(), u"16:30"_s);

    // The date: tomorrow is picked; Left moves to today, Enter confirms.
    ASSERT_TRUE(tabTo(sheet->dateField()));
    key(Qt::Key_Return);
    auto* cal = topFind<TodoCalendar>();
    ASSERT_NE(cal, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), cal->grid());
    // One day to the left of the 16th is the 15th, the fixed clock's today, hence the label "今天".
    key(Qt::Key_Left);
    key(Qt::Key_Return);
    EXPECT_EQ(topFind<TodoCalendar>(), nullptr);
    EXPECT_EQ(sheet->dateField()->label(), u"今天"_s);

    // A lead: Space toggles a row, Enter on "确定".
    ASSERT_TRUE(tabTo(sheet->leadField()));
    key(Qt::Key_Return);
    auto* leads = topFind<TodoLeadPicker>();
    ASSERT_NE(leads, nullptr);
    ASSERT_TRUE(tabTo(leads->row(60)));
    key(Qt::Key_Space);
    ASSERT_TRUE(tabTo(leads->okButton()));
    key(Qt::Key_Return);
    // 15 was on from the start and 60 was added; the label names the smaller one and counts both.
    EXPECT_EQ(sheet->leadField()->label(), u"提醒：提前 15 分钟 等 2 项"_s);

    ASSERT_TRUE(tabTo(sheet->saveButton()));
    key(Qt::Key_Return);
    ASSERT_EQ(TodoStore::instance().tasks().size(), 1);
    const TodoTask made = TodoStore::instance().tasks().first();
    EXPECT_EQ(made.title, u"交读书笔记"_s);
    // The date and the time were chosen in two separate pickers and must come together in the one
    // due time.
    EXPECT_EQ(made.dueAt, QDateTime(QDate(2026, 12, 15), QTime(16, 30)));
    EXPECT_EQ(made.leadMinutes, (QList<int>{15, 60}));

    // Done: the state chip's menu, Down to "标记为已完成", Enter.
    TodoTaskTile* tile = page->todayView()->panel(TodoTaskState::todo)->tileOf(made.id);
    ASSERT_NE(tile, nullptr);
    // The editor that had the focus is gone, so the search for the chip starts from a control that
    // exists for certain.
    page->createButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabTo(tile->card()->stateChip()));
    key(Qt::Key_Return);
    ASSERT_NE(topFind<TovraMenuRow>(u"todo-state-done"_s), nullptr);
    // The menu opens with the task's present state focused. From there two steps down pass the
    // doing row and reach the done row.
    EXPECT_EQ(QApplication::focusWidget(), topFind<TovraMenuRow>(u"todo-state-todo"_s));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), topFind<TovraMenuRow>(u"todo-state-done"_s));
    key(Qt::Key_Return);
    EXPECT_TRUE(TodoStore::instance().taskById(made.id)->done);
}

// Every screen of the page at three sizes, light and dark, for looking at.
TEST_F(TodoScreens, Shots) {
    Motion::setReduced(true);
    // The tasks cover what the pictures should show: an overdue one, a long title with note,
    // priority and half-done steps, a finished one and a daily habit.
    const TodoTask a = add(u"给妈妈打电话"_s, TodoKind::task, QDateTime(kScreensNow.date(), QTime(9, 0)));  // overdue
    TodoTask b = add(u"周会准备：整理本周进度和下周计划，顺便把上次遗留的问题列出来"_s, TodoKind::task,
                     QDateTime(kScreensNow.date(), QTime(15, 0)));
    b.note = u"带上笔记本电脑"_s;
    b.priority = 1;
    b.subtasks = {{u"s-a"_s, u"汇总数据"_s, true}, {u"s-b"_s, u"做三页幻灯片"_s, false}};
    // Saved before the state change below, so the note, the priority and the steps are part of the
    // task when it moves to the doing panel.
    TodoStore::instance().updateTask(b);
    const TodoTask c = add(u"晚上读书"_s, TodoKind::reminder, QDateTime(kScreensNow.date(), QTime(21, 0)));
    TodoTaskInput h;
    h.title = u"拉伸十分钟"_s;
    h.kind = TodoKind::habit;
    h.habitDays = QList<int>{1, 2, 3, 4, 5, 6, 7};
    h.habitTime = u"07:30"_s;
    TodoStore::instance().createTask(h);
    TodoStore::instance().setTaskState(b, TodoTaskState::doing);
    TodoStore::instance().setTaskState(c, TodoTaskState::done);
    const struct { const char* name; QSize size; } sizes[] = {{"phone", {390, 844}}, {"tablet", {1024, 768}}, {"wide", {1440, 900}}};
    // Two themes by three sizes with eight pictures each, 48 in all; the size and theme in the
    // names keep them from overwriting one another.
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        const QString look = dark ? u"dark"_s : u"light"_s;
        for (const auto& s : sizes) {
            // A new page is opened for each picture set. Dismissing the overdue question is
            // remembered per page and not in the task, so it comes up again each time.
            TodoPage* page = openPage(0, s.size);
            settle(50);
            // The overdue question comes first; dismissed, it leaves the task as it is.
            ASSERT_NE(topFind<AccentButton>(u"todo-overdue-done"_s), nullptr);
            tovra::test::saveShot(nav, u"todo-overdue-%1-%2"_s.arg(QString::fromLatin1(s.name), look));
            key(Qt::Key_Escape);
            settle(50);
            EXPECT_FALSE(TodoStore::instance().taskById(a.id)->done);
            if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
            tovra::test::saveShot(nav, u"todo-page-%1-%2"_s.arg(QString::fromLatin1(s.name), look));
            // Kept in a variable so that the editor's coroutine lives on while the pickers open
            // and close above it.
            auto sheet = showTodoEditor(page, std::nullopt, TodoStore::instance().taskById(b.id));
            settle(50);
            tovra::test::saveShot(nav, u"todo-editor-%1-%2"_s.arg(QString::fromLatin1(s.name), look));
            tap(topFind<TodoEditorSheet>()->leadField());
            settle(50);
            tovra::test::saveShot(nav, u"todo-leads-%1-%2"_s.arg(QString::fromLatin1(s.name), look));
            // The picker has to go before the next step: topFind() searches only the top route and
            // would not find the editor beneath it.
            key(Qt::Key_Escape);
            tap(topFind<TodoEditorSheet>()->dateField());
            settle(50);
            tovra::test::saveShot(nav, u"todo-date-%1-%2"_s.arg(QString::fromLatin1(s.name), look));
            key(Qt::Key_Escape);
            tap(topFind<TodoEditorSheet>()->timeField());
            settle(50);
            tovra::test::saveShot(nav, u"todo-time-%1-%2"_s.arg(QString::fromLatin1(s.name), look));
            key(Qt::Key_Escape);
            tap(topFind<TodoEditorSheet>()->closeButton());
            // Looked up on the page of this round, in the doing panel, where b was moved before
            // the loop.
            TodoTaskTile* tile = page->todayView()->panel(TodoTaskState::doing)->tileOf(b.id);
            tap(tile->card()->stateChip());
            settle(50);
            tovra::test::saveShot(nav, u"todo-menu-%1-%2"_s.arg(QString::fromLatin1(s.name), look));
            key(Qt::Key_Escape);
            page->switchTab(2);
            settle(50);
            tovra::test::saveShot(nav, u"todo-focus-tab-%1-%2"_s.arg(QString::fromLatin1(s.name), look));
            nav->pop();
            settle(50);
        }
    }
}

}  // namespace

TEST_F(TodoScreens, FocusPageShowsTheTimerTasksAndFigures) {
    Motion::setReduced(true);
    // The timer is a singleton with its own figures, so it is reset before the test and again at
    // its end; minutes from another test would spoil the checks for zero.
    PomodoroState::resetForTests();
    const TodoTask a = add(u"写周报"_s);
    add(u"交水费"_s);
    TodoStore::instance().setTaskState(a, TodoTaskState::doing);
    nav->resize(1440, 900);
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [](Route&) { return TovraRoutes::pageFor(u"/todo/focus"_s); }));
    // The route delivers its page lazily, so the content is awaited before anything is read from
    // it.
    tovra::test::waitUntil([&] { return qobject_cast<TodoFocusPage*>(TovraLazyPage::contentOf(nav->topPage()->widget())) != nullptr; });
    settle(300);
    auto* page = qobject_cast<TodoFocusPage*>(TovraLazyPage::contentOf(nav->topPage()->widget()));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->embedded());
    EXPECT_TRUE(page->rail()->isVisible());
    EXPECT_TRUE(page->sideBySide());
    // Only the task in progress is listed; the open one is left out of both the titles and the
    // count.
    EXPECT_EQ(page->doingTitles(), QStringList{u"写周报"_s});
    EXPECT_EQ(page->doingCount(), u"1"_s);
    EXPECT_EQ(page->rhythmText(), u"25 分钟专注 · 5 分钟短休 · 每 4 轮长休"_s);
    EXPECT_EQ(page->statValue(u"today"_s), u"—"_s);
    EXPECT_EQ(page->todayPillText(), QString()) << "no pill at 0 minutes";
    EXPECT_EQ(page->mixToggleText(), u"播放混音"_s);
    ASSERT_NE(page->card(), nullptr);
    EXPECT_GE(page->card()->height(), 520);

    // A finished focus phase reaches the figures and the pill.
    PomodoroState& p = PomodoroState::instance();
    p.start();
    // remaining() is in seconds. A 25-minute phase moves the clock by 1,500,000 ms plus one, just
    // past its end, and the tick() that follows is what notices it.
    Clock::advance(qint64(p.remaining() * 1000) + 1);
    p.tick();
    // The phase counts once its session list is written, which a loaded
    // machine may take a while to do.
    ASSERT_TRUE(tovra::test::waitUntil([&] { return page->statValue(u"count"_s) == u"1 段"_s; }));
    settle(100);
    // One finished phase of 25 minutes appears in today's and the week's figures alike, as nothing
    // else was recorded.
    EXPECT_EQ(page->statValue(u"today"_s), u"25 分钟"_s);
    EXPECT_EQ(page->statValue(u"week"_s), u"25 分钟"_s);
    EXPECT_EQ(page->statValue(u"count"_s), u"1 段"_s);
    EXPECT_EQ(page->todayPillText(), u"今日 25 分钟"_s);

    // The fold opens with its four switches, which call the timer.
    EXPECT_FALSE(page->fold()->rows()->isVisible());
    tap(page->fold()->header());
    settle(300);
    // The rows are checked after the fold has run open; a tap on a switch that is still hidden
    // would not reach it.
    EXPECT_TRUE(page->fold()->rows()->isVisible());
    tap(page->switchFor(u"auto"_s));
    EXPECT_TRUE(p.autoStart());

    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}) {
            nav->resize(size);
            settle(100);
            tovra::test::saveShot(nav, u"todo-focus-%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(size.width()));
        }
    }
    nav->resize(390, 844);
    settle(100);
    // The page is the same one that was wide at first, so this checks the change back to the
    // narrow layout and not a page built small.
    EXPECT_FALSE(page->rail()->isVisible());
    EXPECT_FALSE(page->sideBySide());
    PomodoroState::resetForTests();
}

TEST_F(TodoScreens, FocusDurationsDialogStepsWithinItsOwnBounds) {
    Motion::setReduced(true);
    PomodoroState::resetForTests();
    PomodoroState& p = PomodoroState::instance();
    p.ensureInit();
    // Each value starts one step inside a limit: 29 below the 30 for the short break, 6 above the
    // 5 for focus, and 3 above the 2 for the rounds. A single step then reaches the limit.
    p.setDuration(u"short"_s, 29);
    p.setDuration(u"focus"_s, 6);
    p.setLongEvery(3);
    auto shown = TodoFocusPage::openDurations(nav);
    settle(300);
    auto* d = topFind<TodoFocusDurations>();
    ASSERT_NE(d, nullptr);
    tovra::test::saveShot(nav, u"todo-focus-durations"_s);
    auto step = [&](const QString& row, bool plus) { tap(d->stepButton(row, plus)); };
    auto active = [&](const QString& row, bool plus) { return static_cast<Pressable*>(d->stepButton(row, plus))->isActive(); };
    step(u"short"_s, true);
    EXPECT_EQ(p.shortMinutes(), 30);
    // At the limit the button turns inactive, while the opposite one stays usable, as the check on
    // the focus row shows.
    EXPECT_FALSE(active(u"short"_s, true));
    step(u"short"_s, true);
    EXPECT_EQ(p.shortMinutes(), 30) << "a step past the bound does nothing";
    step(u"focus"_s, false);
    EXPECT_EQ(p.focusMinutes(), 5);
    EXPECT_FALSE(active(u"focus"_s, false));
    EXPECT_TRUE(active(u"focus"_s, true));
    step(u"every"_s, false);
    EXPECT_EQ(p.longEvery(), 2);
    EXPECT_FALSE(active(u"every"_s, false));
    EXPECT_EQ(d->valueText(u"every"_s), u"2"_s);
    // Set on the timer and not through the dialog, so the row can only show 60 if the dialog
    // listens to the timer's changes.
    p.setDuration(u"long"_s, 60);
    settle(50);
    EXPECT_FALSE(active(u"long"_s, true)) << "the dialog follows the stored settings";
    EXPECT_EQ(d->valueText(u"long"_s), u"60"_s);
    auto* done = d->findChild<AccentButton*>(u"todo-focus-durations-done"_s);
    ASSERT_NE(done, nullptr);
    tap(done);
    settle(300);
    EXPECT_EQ(topFind<TodoFocusDurations>(), nullptr);
    PomodoroState::resetForTests();
}

TEST_F(TodoScreens, TheSkeletonStandsInUntilThePlannerIsRead) {
    const TodoTask made = add(u"写周报"_s);
    // The resets below drop what is in memory, so the task must be written out first; otherwise
    // there would be nothing to read back.
    tovra::test::waitTask(TodoStore::instance().syncedDocument().flushWrites());
    const QSize sizes[] = {{390, 844}, {1024, 768}, {1440, 900}};
    for (int shot = 0; shot < 6; ++shot) {
        // The six rounds pair each size with both themes: round 3 is 3 / 2 = 1, so 1024 x 768, and
        // 3 % 2 = 1, so dark.
        const QSize size = sizes[shot / 2];
        const bool dark = shot % 2;
        SCOPED_TRACE(shot);
        // A fresh run: the planner is on disk, not yet read.
        TodoStore::instance().resetForTests();
        TovraContext::applyAppTheme(dark);
        // The reading is held back as a slow disk would: the page is built meanwhile.
        struct Hold {
            // Released by the destructor too, so a failed ASSERT that leaves the test early does
            // not keep loads held for the tests that follow.
            Hold() { SyncedDocumentCore::holdLoadsForTests(true); }
            ~Hold() { SyncedDocumentCore::holdLoadsForTests(false); }
        } hold;
        TodoPage page(0);
        page.resize(size);
        page.show();
        EXPECT_TRUE(page.showsSkeleton());
        EXPECT_TRUE(page.skeleton()->isVisible());
        EXPECT_FALSE(page.todayView()->isVisible());
        // Narrow windows have the back button and wide ones the rail, so one of them must be there
        // for leaving even before the planner is read.
        EXPECT_TRUE(page.backButton()->isVisible() || page.rail()->isVisible());
        tovra::test::saveShot(&page, u"todo-skeleton-%1x%2-%3"_s.arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light"));
        // Asked again after the picture, because taking it may run events; the skeleton must hold
        // as long as the load does.
        EXPECT_TRUE(page.showsSkeleton());
        SyncedDocumentCore::holdLoadsForTests(false);
        ASSERT_TRUE(tovra::test::waitUntil([&] { return !page.showsSkeleton(); }));
        EXPECT_FALSE(page.skeleton()->isVisible());
        EXPECT_TRUE(page.todayView()->isVisible());
        // The tile is awaited separately, since the view can be on show a moment before its rows
        // are made.
        EXPECT_TRUE(tovra::test::waitUntil([&] { return page.todayView()->panel(TodoTaskState::todo)->tileOf(made.id) != nullptr; }));
    }
}

// Every control of the editor sheet a mouse can use is a Tab stop, the
// category and list chips and their "+ 分类" and "+ 清单" among them, for a
// new task and again after the chips were made anew.
TEST_F(TodoScreens, EditorSheetControlsAreAllTabStops) {
    Motion::setReduced(true);
    TodoPage* page = openPage(0, {1024, 768});
    tap(page->createButton());
    settle();
    auto* sheet = topFind<TodoEditorSheet>();
    ASSERT_NE(sheet, nullptr);
    // The first round looks at the sheet as opened, the second at the chips rebuilt after the new
    // category. Chips made later could easily fall out of the Tab order or land at its end.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QList<QWidget*> controls = tovra::test::mouseControls(sheet);
        // Follows the Tab order from the title's editor, the place where the sheet puts the focus
        // when it opens.
        const QList<QWidget*> chain = tovra::test::tabChain(sheet->titleField()->editor());
        QStringList missed;
        for (QWidget* w : tovra::test::missedByTab(controls, chain)) missed << tovra::test::describe(w);
        EXPECT_TRUE(missed.isEmpty()) << missed.join(u'\n').toStdString();
        // In reading order: the chips after the priority, before the steps and 创建任务.
        QStringList order;
        for (QWidget* w : chain) order << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        const QStringList wanted{u"todo-editor-priority-2"_s, u"todo-editor-category-study"_s,
                                 u"todo-editor-category-manage"_s, u"todo-editor-list-default"_s,
                                 u"todo-editor-list-manage"_s, u"todo-editor-step-add"_s, u"todo-editor-save"_s};
        // Starting at -1 also catches a missing name: indexOf() then gives -1, which is not
        // greater than any earlier position.
        qsizetype last = -1;
        for (const QString& name : wanted) {
            const qsizetype at = order.indexOf(name);
            EXPECT_GT(at, last) << name.toStdString() << " in " << order.join(u", "_s).toStdString();
            last = at;
        }
        EXPECT_FALSE(order.contains(u"QScrollArea"_s)) << "a stop that shows nothing";
        // A new category makes the chips anew.
        TodoStore::instance().addCategory(0xFF5B8DEF, u"book"_s, u"读书"_s);
        // Gives the sheet time to rebuild its chips, so the next round walks over the new ones.
        settle();
    }
}
