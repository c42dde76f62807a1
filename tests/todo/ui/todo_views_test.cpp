// The planner's schedule and data tabs and what they open, driven as a user
// would: the calendar and timeline, the list and category managers, the data
// board and its automatic review, the day detail, the mood journal, the mood
// face and the review sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include "app/feature_entries.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "support/test_gateway.h"
#include "support/wait_task.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_planner_rules.h"
#include "todo/todo_store.h"
#include "todo/ui/mood_face.h"
#include "todo/ui/todo_board.h"
#include "todo/ui/todo_editor_sheet.h"
#include "todo/ui/todo_focus_page.h"
#include "todo/ui/todo_managers.h"
#include "todo/ui/todo_mood_sheets.h"
#include "todo/ui/todo_page.h"
#include "todo/ui/todo_pickers.h"
#include "todo/ui/todo_review_sheet.h"
#include "todo/ui/todo_schedule_view.h"
#include "todo/ui/todo_shared.h"
#include "todo/ui/todo_today_view.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "widgets/app_toast.h"
#include "widgets/fit_text.h"
#include "widgets/hint_chip.h"
#include "widgets/motion_views.h"
#include "widgets/text_view.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"
#include "widgets/wheel_picker.h"
#include "services/prefs.h"

using namespace Qt::StringLiterals;

namespace {

// Drives the planner's widgets in a real navigator and compares labels, rows and geometry with
// what the store holds. The clock is pinned to this instant, so "today", overdue tasks and week
// titles come out the same on every run. A test typically fills the store, pushes a page or opens
// a sheet, taps or types, lets the animation clock run, then reads the widgets and the store.
// Store, focus service and theme are process-wide, so the fixture resets them on both sides of a
// test or puts them back afterwards.
const QDateTime kViewsNow(QDate(2026, 12, 15), QTime(10, 0));  // a Tuesday

// Owns the window the tests act on. SetUp leaves a loaded store and one plain base route, so a
// pushed page or sheet can be popped again without emptying the navigator. Tests turn on reduced
// motion themselves where animation is not what they check.
class PlannerViews : public tovra::test::AppFixture {
protected:
    // The clock is pinned before the store loads, so nothing read during the load sees the real
    // date. The store is reset and then waited for, because the tests create tasks synchronously
    // right afterwards.
    void SetUp() override {
        AppFixture::SetUp();
        Clock::setFixed(kViewsNow);
        PomodoroState::resetForTests();
        TodoStore::instance().resetForTests();
        tovra::test::waitTask(TodoStore::instance().ensureInit());
        nav = new Navigator;
        nav->resize(390, 844);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QLabel(u"底页"_s); }));
        nav->show();
        // Qt reports a focus widget only for the active window. Without this line
        // QApplication::focusWidget() could be null and the tests that send keys to it would have
        // no target.
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        QApplication::processEvents();
    }
    // The root pointer is cleared before the navigator is deleted, so it does not dangle. The
    // widgets go before the store is reset, so no page is still showing tasks while they are taken
    // away. Reduced motion and the dark theme are global switches and go back to their defaults
    // for the next test.
    void TearDown() override {
        Navigator::setRoot(nullptr);
        delete nav;
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        TodoStore::instance().resetForTests();
        PomodoroState::resetForTests();
        AppFixture::TearDown();
    }
    // Finished focus sessions as stored, read by a fresh service.
    static void seedSessions(const QList<PomoSession>& sessions) {
        // The sessions take the same way as real ones: encoded to text, written to the
        // preferences, then loaded by a service that has been reset. The write is waited for
        // first, otherwise the fresh service could read the old list.
        QStringList texts;
        for (const PomoSession& s : sessions) texts.append(s.encode());
        tovra::test::waitTask(Prefs::setStringList(u"tovra_pomo_sessions"_s, texts));
        PomodoroState::resetForTests();
        PomodoroState::instance().ensureInit();
    }
    // A widget of the test shown on its own route, at a window size.
    template <typename T, typename... A>
    T* show(QSize size, A... args) {
        // The window is resized before the push, so the widget is laid out at the wanted size from
        // the start. The lambda copies the arguments because the route calls it as a factory.
        nav->resize(size);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [=](Route&) { return new TodoScope(new T(args...)); }));
        settle(100);
        return nav->topPage()->widget()->findChild<T*>();
    }
    // Creates a task whose reminder falls on its due time. The returned task is a value from the
    // moment of creation: later state changes show in the store, so tests read the task again by
    // its id.
    static TodoTask add(const QString& title, QDateTime due, TodoKind kind = TodoKind::task) {
        TodoTaskInput in;
        in.title = title;
        in.kind = kind;
        in.dueAt = due;
        in.remindAt = due;
        return TodoStore::instance().createTask(in);
    }
    // Searches the top route, which is the sheet or dialog when one is open, while show() goes
    // through topPage(). A null result therefore means "not on top", and tests use it to prove
    // that a sheet has closed. With two layers open, the upper one must be closed before the lower
    // one can be found.
    template <typename T>
    T* topFind(const QString& name = {}) const {
        Route* r = nav->top();
        if (!r || !r->widget()) return nullptr;
        if (name.isEmpty()) return r->widget()->findChild<T*>();
        return r->widget()->findChild<T*>(name);
    }
    // Runs the animations forward frame by frame and then handles the events they posted. The time
    // of day is separate: it moves through Clock::setFixed and Clock::advance.
    void settle(int ms = 400) {
        clock.advanceInFrames(ms);
        QApplication::processEvents();
    }
    static void tap(QWidget* w) {
        // A fatal assertion leaves only this helper. A null widget marks the test as failed and
        // skips the click, but the test body goes on, so callers that use the pointer afterwards
        // need their own check.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QApplication::processEvents();
    }
    // Sends the events straight to the widget with the character as the event's text, because
    // Chinese characters have no key code of their own. Each UTF-16 unit becomes one press and
    // release, so length limits meet the text one character at a time, as with real typing.
    static void type(QWidget* w, const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &release);
        }
        QApplication::processEvents();
    }
    // Gives an empty string both without a toast and when the current one is not a ToastBubble, so
    // a test can claim silence by checking for empty.
    QString toastText() const {
        auto* t = qobject_cast<ToastBubble*>(AppToast::current());
        return t ? t->message() : QString();
    }

    // Takes the place of real time for animations: a value moves when a test advances it. That
    // lets a test read a state before, during or after a transition without sleeping.
    tovra::test::SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
};

// ---------------------------------------------------------------- schedule

TEST_F(PlannerViews, ScheduleCellTitlesByModeAndWidth) {
    // Three tasks on one day are more than the smaller cells hold. In each case the titles shown
    // and the "more" number add up to three, for example two titles and 1 more in the narrow week.
    Motion::setReduced(true);
    const QDate day = kViewsNow.date();
    add(u"早会"_s, QDateTime(day, QTime(9, 0)));
    add(u"午饭"_s, QDateTime(day, QTime(12, 0)));
    add(u"健身"_s, QDateTime(day, QTime(19, 0)));
    const struct { bool wide, week; QStringList titles; int more; int height; } cases[] = {
        {false, true, {u"早会"_s, u"午饭"_s}, 1, 104},
        {false, false, {u"早会"_s}, 2, 78},
        {true, true, {u"早会"_s, u"午饭"_s, u"健身"_s}, 0, 132},
        {true, false, {u"早会"_s, u"午饭"_s}, 1, 96},
    };
    // The window stays at 1024 px for the whole test while setWide() switches the layout, so the
    // figures depend on the flag and not on the window's width.
    auto* view = show<TodoScheduleView>({1024, 900}, false);
    ASSERT_NE(view, nullptr);
    for (const auto& k : cases) {
        view->setWide(k.wide);
        view->setWeekMode(k.week);
        settle(50);
        // The cell is fetched again after each switch, so no pointer is carried from one layout
        // into the next.
        TodoDayCell* cell = view->cell(day);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->titles(), k.titles) << k.wide << k.week;
        EXPECT_EQ(cell->more(), k.more) << k.wide << k.week;
        EXPECT_EQ(cell->height(), k.height) << k.wide << k.week;
    }
    // December 2026 begins on a Tuesday: one blank before the 1st.
    EXPECT_EQ(view->blankCells(), 1);
    // The loop ends on a month case, and the checks after it rely on that: 31 day cells, with the
    // leading blank counted apart. Reordering the cases so that a week comes last would break
    // them.
    EXPECT_EQ(view->cells().size(), 31);
    EXPECT_EQ(view->titleLabel()->text(), u"2026 年 12 月"_s);
}

// Follows one view through a chain of taps, so each step starts from the day the previous one
// left: the 15th, the 17th, the 16th, then the 23rd. Inserting or removing a step shifts the dates
// expected after it.
TEST_F(PlannerViews, ScheduleMarkersTapsPagingAndTimeline) {
    Motion::setReduced(true);
    const QDate today = kViewsNow.date();
    // Monday: overdue and in progress; Wednesday: all done; Thursday: nothing.
    const TodoTask late = add(u"交报告"_s, QDateTime(today.addDays(-1), QTime(9, 0)));
    const TodoTask going = add(u"改方案"_s, QDateTime(today.addDays(-1), QTime(15, 0)));
    TodoStore::instance().setTaskState(going, TodoTaskState::doing);
    const TodoTask done = add(u"寄快递"_s, QDateTime(today.addDays(1), QTime(11, 0)));
    TodoStore::instance().setTaskState(done, TodoTaskState::done);
    add(u"早读"_s, QDateTime(today, QTime(8, 0)));
    add(u"晚跑"_s, QDateTime(today, QTime(20, 0)));
    auto* view = show<TodoScheduleView>({390, 844}, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->titleLabel()->text(), u"12 月 14 日 - 12 月 20 日"_s);
    // Monday holds an unfinished task from yesterday and one in progress, and its single marker
    // has to be the overdue one.
    EXPECT_EQ(view->cell(today.addDays(-1))->marker(), TodoScheduleRules::Marker::overdue);
    EXPECT_EQ(view->cell(today.addDays(1))->marker(), TodoScheduleRules::Marker::allDone);
    EXPECT_EQ(view->cell(today.addDays(2))->marker(), TodoScheduleRules::Marker::none);
    EXPECT_TRUE(view->cell(today)->isSelected());
    EXPECT_TRUE(view->cell(today)->isToday());

    // Today's timeline at 10:00: the now row between 08:00 and 20:00.
    QStringList rows;
    for (TodoTimelineRow* r : view->timelineRows()) rows.append(r->timeText());
    EXPECT_EQ(rows, (QStringList{u"08:00"_s, u"10:00"_s, u"20:00"_s}));
    EXPECT_EQ(view->timelineRows()[1]->kind(), TodoScheduleRules::Row::Kind::now);
    // The count covers tasks, so the three timeline rows still make two: the now row is left out.
    EXPECT_EQ(view->countLabel()->text(), u"2 条"_s);

    // A tap selects; a day without tasks shows the empty state.
    tap(view->cell(today.addDays(2)));
    EXPECT_EQ(view->view().day, today.addDays(2));
    EXPECT_NE(view->emptyState(), nullptr);
    EXPECT_TRUE(view->timelineRows().isEmpty());
    EXPECT_EQ(view->dayLabel()->text(), u"12 月 17 日"_s);
    // Arrows move the focus a day or a week; Enter selects.
    view->cell(today.addDays(2))->setFocus();
    QTest::keyClick(view->cell(today.addDays(2)), Qt::Key_Left);
    // Moving the focus does not select yet. Left goes from Thursday to Wednesday, and the view's
    // day changes with Return on the newly focused cell.
    EXPECT_EQ(QApplication::focusWidget(), view->cell(today.addDays(1)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(view->view().day, today.addDays(1));

    // Paging a week, then month mode, then paging a month keeps the day.
    tap(view->nextButton());
    // A week forward from Wednesday the 16th gives the 23rd, eight days after today, so paging by
    // week carries the selection along.
    EXPECT_EQ(view->view().day, today.addDays(8));
    tap(view->modeToggle()->segment(0));
    EXPECT_FALSE(view->view().week);
    tap(view->nextButton());
    // Paging by month moves the title but not the selection: January is on screen while the
    // selected day is still 23 December. The add pill below must hand over that selected day and
    // not a date of the visible month.
    EXPECT_EQ(view->titleLabel()->text(), u"2027 年 1 月"_s);
    EXPECT_EQ(view->view().day, today.addDays(8));

    // The add pill hands the selected day to the page.
    QDate asked;
    QObject::connect(view, &TodoScheduleView::addRequested, view, [&](QDate d) { asked = d; });
    tap(view->addPill());
    EXPECT_EQ(asked, today.addDays(8));
}

// Checks that a long list is built in batches over several event turns. No settle() follows the
// push, because handling events there would let further batches in before the first screen is
// counted.
TEST_F(PlannerViews, ALongDayShowsItsFirstScreenAtOnceAndTheRestOnTheNextTurns) {
    nav->resize(1440, 900);
    TodoStore& store = TodoStore::instance();
    // The times are distinct and after 10:00, so the order is fixed and nothing is overdue. The
    // first 59 tasks run from 10:01 to 10:59; number 59, counted from zero, wraps to 10:01:01 and
    // so sorts second.
    for (int i = 0; i < 60; ++i) add(u"第 %1 件"_s.arg(i), QDateTime(kViewsNow.date(), QTime(10, 1 + i % 59, i / 59)));
    // Reads the expected keys from the store at the moment of the call. It is called again after
    // the store changes, so the tile order is compared with the planner's own rules and not with a
    // copied list.
    auto keysOf = [&store] {
        QStringList keys;
        for (const TodoTask& t : TodoTodayRules::inState(store.todayTasks(), TodoTaskState::todo)) keys.append(u"todo-"_s + t.id);
        return keys;
    };
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [](Route&) { return new TodoPage(0); }));
    auto* page = qobject_cast<TodoPage*>(nav->topPage()->widget());
    ASSERT_NE(page, nullptr);
    // Opened: the top of the list stands; the schedule and the focus tab are not built.
    TodoStatePanel* todo = page->todayView()->panel(TodoTaskState::todo);
    // The header counts the whole list at once, although 12 tiles stand and 48 are still to come.
    EXPECT_EQ(todo->countLabel()->text(), u"60"_s);
    EXPECT_EQ(todo->keys(), keysOf().mid(0, 12));
    EXPECT_EQ(todo->pendingTiles(), 48);
    EXPECT_EQ(page->findChild<TodoScheduleView*>(), nullptr);
    EXPECT_EQ(page->findChild<TodoFocusPage*>(), nullptr);
    // A task added meanwhile takes its place; the rest follows, standing at once.
    const TodoTask first = add(u"最早的一件"_s, QDateTime(kViewsNow.date(), QTime(10, 0, 30)));
    // The number of turns is bounded, so a list that stops filling fails the next check instead of
    // hanging the test.
    for (int i = 0; i < 20 && page->todayView()->pendingTiles() > 0; ++i) QApplication::processEvents();
    EXPECT_EQ(page->todayView()->pendingTiles(), 0);
    const QStringList all = keysOf();
    ASSERT_EQ(all.size(), 61);
    EXPECT_EQ(all.first(), u"todo-"_s + first.id);
    EXPECT_EQ(todo->keys(), all);
    // Read before the animation clock moves: a late tile must already be at its full value, 1.0,
    // and not play an entrance.
    EXPECT_DOUBLE_EQ(todo->column()->rowValue(all.last()), 1.0);
    settle(300);
    EXPECT_EQ(todo->keys(), all);

    // The schedule is built when first shown, its timeline a screen at a time.
    page->setTodoView(1);
    TodoScheduleView* schedule = page->findChild<TodoScheduleView*>();
    ASSERT_NE(schedule, nullptr);
    EXPECT_TRUE(schedule->isVisible());
    EXPECT_EQ(schedule->countLabel()->text(), u"61 条"_s);
    EXPECT_EQ(schedule->timelineRows().size(), 24);
    for (int i = 0; i < 10 && schedule->pendingRows() > 0; ++i) QApplication::processEvents();
    ASSERT_EQ(schedule->timelineRows().size(), 62);  // and the now row
    QStringList ids;
    for (TodoTimelineRow* r : schedule->timelineRows())
        if (!r->taskId().isEmpty()) ids.append(u"todo-"_s + r->taskId());
    EXPECT_EQ(ids, all);
    page->switchTab(2);
    ASSERT_NE(page->findChild<TodoFocusPage*>(), nullptr);
    EXPECT_TRUE(page->tabPage(2)->isVisible());
}

// Counts rebuilds to show that hidden tabs do no work when the store changes and do exactly one
// refresh when shown. The counters are read before the task is added, so whatever the opening of
// the page cost does not matter.
TEST_F(PlannerViews, PageShowsTheScheduleAndTheBoardAndAddsForTheDay) {
    Motion::setReduced(true);
    nav->resize(1440, 900);
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [](Route&) { return new TodoPage(0); }));
    settle(200);
    auto* page = qobject_cast<TodoPage*>(nav->topPage()->widget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->tabPage(1), page->board());
    EXPECT_TRUE(page->board()->isWide());
    // Hidden tabs read the store again only when they show.
    const int boardBuilds = page->board()->rebuildCount();
    const int scheduleBuilds = page->schedulePage()->refreshCount();
    add(u"交房租"_s, QDateTime(kViewsNow.date(), QTime(9, 0)));
    EXPECT_EQ(page->board()->rebuildCount(), boardBuilds);
    EXPECT_EQ(page->schedulePage()->refreshCount(), scheduleBuilds);
    page->switchTab(1);
    EXPECT_EQ(page->board()->rebuildCount(), boardBuilds + 1);
    // The task was due at 09:00 and is already late at 10:00, yet it counts among today's: none of
    // one done.
    EXPECT_EQ(page->board()->ratioLabel()->text(), u"0 / 1"_s);
    page->switchTab(0);
    page->setTodoView(1);
    EXPECT_TRUE(page->schedulePage()->isVisible());
    EXPECT_EQ(page->schedulePage()->refreshCount(), scheduleBuilds + 1);
    EXPECT_EQ(page->schedulePage()->countLabel()->text(), u"1 条"_s);
    EXPECT_TRUE(page->schedulePage()->isWide());
    // The selected day is set directly to the 18th, so the editor's date below has to be the 19th.
    // The pill's signal, the page and the new form all take part in that result.
    page->schedulePage()->select(kViewsNow.date().addDays(3));
    tap(page->schedulePage()->addPill());
    settle(100);
    auto* editor = topFind<TodoEditorSheet>();
    ASSERT_NE(editor, nullptr);
    // A new task is due the day after the day it is made for.
    EXPECT_EQ(editor->form().timeField().date(), kViewsNow.date().addDays(4));
}

// ---------------------------------------------------------------- managers

TEST_F(PlannerViews, ListManagerLocksTheLastListAndDeletesWithoutAsking) {
    Motion::setReduced(true);
    TodoStore& store = TodoStore::instance();
    tovra::test::waitTask(TodoStore::instance().ensureInit());
    auto shown = showListManager(nav);
    settle(100);
    auto* sheet = topFind<TodoManagerSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->rows().size(), 1);
    // With a single list left there is no edit or delete button at all, so the last list cannot be
    // removed from here and tasks have a list to fall back on.
    EXPECT_EQ(sheet->editButton(u"default"_s), nullptr);
    EXPECT_EQ(sheet->deleteButton(u"default"_s), nullptr);

    // A new list: the dialog starts with the first colour and "list".
    tap(sheet->addButton());
    settle(100);
    auto* dialog = topFind<TodoEditManageDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->color(), 0xFFE8935Au);
    EXPECT_EQ(dialog->icon(), u"list"_s);
    EXPECT_EQ(dialog->ringedColor(), 0xFFE8935Au);
    // Blank names cannot be saved; the field stops at twelve characters.
    type(dialog->nameField()->lineEdit(), u"   "_s);
    // Three spaces are not a name. The tap must leave the same dialog on top, which comparing the
    // pointers proves.
    tap(dialog->saveButton());
    EXPECT_EQ(topFind<TodoEditManageDialog>(), dialog);
    dialog->nameField()->lineEdit()->clear();
    // Sixteen characters are typed, two spaces and fourteen signs, and twelve stay. The limit thus
    // counts the leading spaces, which are cut off only when the name is saved.
    type(dialog->nameField()->lineEdit(), u"  本周要做的事情还有很多很多呢"_s);
    EXPECT_EQ(dialog->nameField()->text().size(), 12);
    dialog->nameField()->setText(u"  本周  "_s);
    tap(dialog->colorChoice(0xFF4F7F8C));
    tap(dialog->iconChoice(u"star"_s));
    tap(dialog->saveButton());
    settle(100);
    ASSERT_EQ(store.lists().size(), 2);
    // Taken as a copy, since the list is deleted further down and its id is still needed until
    // then.
    const TodoList made = store.lists()[1];
    EXPECT_EQ(made.name, u"本周"_s);
    EXPECT_EQ(made.color, 0xFF4F7F8Cu);
    EXPECT_EQ(made.icon, u"star"_s);
    ASSERT_EQ(sheet->rows().size(), 2);
    // The second list brings the buttons back on the default row of the sheet that is already
    // open; it has not been reopened.
    EXPECT_NE(sheet->editButton(u"default"_s), nullptr);
    ASSERT_NE(sheet->deleteButton(made.id), nullptr);

    // Delete at once; its tasks move to the first list.
    TodoTaskInput in;
    in.title = u"买牛奶"_s;
    in.listId = made.id;
    const TodoTask t = store.createTask(in);
    tap(sheet->deleteButton(made.id));
    EXPECT_EQ(store.lists().size(), 1);
    // Looked up again by id, because the local task still names the deleted list.
    EXPECT_EQ(store.taskById(t.id)->listId, u"default"_s);
    EXPECT_EQ(sheet->rows().size(), 1);
    tap(sheet->closeButton());
    settle(100);
    EXPECT_EQ(topFind<TodoManagerSheet>(), nullptr);
}

// Uses a category that the dialog's palette and icon tiles cannot represent, to show that renaming
// does not replace what the dialog cannot show. Built-in categories offer no edit button.
TEST_F(PlannerViews, CategoryManagerKeepsBuiltInsAndEditsKeepWhatIsNotOffered) {
    Motion::setReduced(true);
    TodoStore& store = TodoStore::instance();
    const TodoCategory own = store.addCategory(0xFF123456, u"board"_s, u"阅读"_s);
    auto shown = showCategoryManager(nav);
    settle(100);
    auto* sheet = topFind<TodoManagerSheet>();
    ASSERT_NE(sheet, nullptr);
    for (const TodoCategory& c : store.categories()) {
        if (c.builtIn) EXPECT_EQ(sheet->editButton(c.id), nullptr) << c.id.toStdString();
        else EXPECT_NE(sheet->editButton(c.id), nullptr);
    }
    // An off-palette colour and an icon not offered: no ring, no tile; both kept.
    tap(sheet->editButton(own.id));
    settle(100);
    auto* dialog = topFind<TodoEditManageDialog>();
    ASSERT_NE(dialog, nullptr);
    // Nothing is marked as chosen, which must not be taken for a choice. The save below changes
    // the name and has to pass the old colour and icon through.
    EXPECT_EQ(dialog->ringedColor(), std::nullopt);
    EXPECT_EQ(dialog->selectedIcon(), std::nullopt);
    dialog->nameField()->setText(u"  读书  "_s);
    tap(dialog->saveButton());
    settle(100);
    const TodoCategory after = store.categoryOf(own.id);
    // The id stays the same, so tasks that refer to the category keep it after the rename.
    EXPECT_EQ(after.id, own.id);
    EXPECT_EQ(after.name, u"读书"_s);
    EXPECT_EQ(after.color, 0xFF123456u);
    EXPECT_EQ(after.icon, u"board"_s);
    EXPECT_FALSE(after.builtIn);
    // A new category starts with the flag; dismissing changes nothing.
    tap(sheet->addButton());
    settle(100);
    EXPECT_EQ(topFind<TodoEditManageDialog>()->icon(), u"flag"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle(100);
    // The built-in categories plus the one added at the start: the dismissed dialog left none
    // behind.
    EXPECT_EQ(store.categories().size(), TodoCategory::builtIns().size() + 1);
    // Its tasks move to the first category when it goes.
    TodoTaskInput in;
    in.title = u"看书"_s;
    in.categoryId = own.id;
    const TodoTask t = store.createTask(in);
    tap(sheet->deleteButton(own.id));
    EXPECT_EQ(store.taskById(t.id)->categoryId, store.categories().first().id);
}

// Opens each manager from the editor and returns to it, then deletes a list from its chip. Here a
// confirmation comes first, unlike in the list manager, where the delete button acts at once.
TEST_F(PlannerViews, EditorOpensTheManagersAndAsksBeforeDeletingAList) {
    Motion::setReduced(true);
    TodoStore& store = TodoStore::instance();
    const TodoList extra = store.addList(0xFF6E9A78, u"cart"_s, u"采购"_s);
    auto editor = showTodoEditor(nav, std::nullopt, std::nullopt);
    settle(100);
    auto* sheet = topFind<TodoEditorSheet>();
    ASSERT_NE(sheet, nullptr);
    tap(sheet->findChild<TodoPill*>(u"todo-editor-list-manage"_s));
    settle(100);
    ASSERT_NE(topFind<TodoManagerSheet>(), nullptr);
    EXPECT_EQ(topFind<TodoManagerSheet>()->kind(), TodoManagerKind::list);
    tap(topFind<TodoManagerSheet>()->closeButton());
    settle(100);
    tap(sheet->findChild<TodoPill*>(u"todo-editor-category-manage"_s));
    settle(100);
    ASSERT_NE(topFind<TodoManagerSheet>(), nullptr);
    EXPECT_EQ(topFind<TodoManagerSheet>()->kind(), TodoManagerKind::category);
    tap(topFind<TodoManagerSheet>()->closeButton());
    settle(100);
    // Delete on a list chip asks with the card; cancel keeps, delete removes.
    auto* chip = sheet->findChild<TodoPill*>(u"todo-editor-list-"_s + extra.id);
    ASSERT_NE(chip, nullptr);
    // The chip needs the focus before Delete is pressed, as it would have for a keyboard user.
    chip->setFocus();
    QTest::keyClick(chip, Qt::Key_Delete);
    settle(100);
    ASSERT_NE(topFind<QWidget>(u"todo-confirm-card"_s), nullptr);
    EXPECT_NE(tovra::test::findLabel(topFind<QWidget>(u"todo-confirm-card"_s), u"「采购」里的任务会移到第一个清单。"_s), nullptr);
    tap(topFind<AccentButton>(u"todo-confirm-no"_s));
    settle(100);
    EXPECT_EQ(store.lists().size(), 2);
    // The chip is looked up again by its name after the card closes, so the test does not depend
    // on the row having kept the old widget.
    chip = sheet->findChild<TodoPill*>(u"todo-editor-list-"_s + extra.id);
    chip->setFocus();
    QTest::keyClick(chip, Qt::Key_Delete);
    settle(100);
    tap(topFind<AccentButton>(u"todo-confirm-yes"_s));
    settle(100);
    EXPECT_EQ(store.lists().size(), 1);
}

// ---------------------------------------------------------------- data board

TEST_F(PlannerViews, BoardFiguresForAFixedStoreAndClock) {
    Motion::setReduced(true);
    TodoStore& store = TodoStore::instance();
    const QDate today = kViewsNow.date();
    const TodoTask a = add(u"读完一章"_s, QDateTime(today, QTime(9, 0)));
    const TodoTask b = add(u"回邮件"_s, QDateTime(today, QTime(11, 0)));
    add(u"买菜"_s, QDateTime(today, QTime(18, 0)));
    store.setTaskState(a, TodoTaskState::done);
    store.setTaskState(b, TodoTaskState::doing);
    store.addMood(MoodKind::happy, QDateTime(today, QTime(8, 0)), {});
    store.addMood(MoodKind::calm, QDateTime(today, QTime(9, 0)), {});
    store.addMood(MoodKind::happy, QDateTime(today, QTime(9, 30)), {});
    auto* board = show<TodoBoard>({390, 844}, false);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->percentLabel()->text(), u"33%"_s);
    EXPECT_EQ(board->ratioLabel()->text(), u"1 / 3"_s);
    EXPECT_EQ(board->statValue(0)->text(), u"1"_s);
    EXPECT_EQ(board->statValue(1)->text(), u"2"_s);
    EXPECT_EQ(board->statValue(2)->text(), u"1 天"_s);
    EXPECT_EQ(board->statValue(3)->text(), u"3 条"_s);
    EXPECT_EQ(board->weekSumLabel()->text(), u"合计 1 条"_s);
    // Seven days with today at the end, so the one finished task stands in the last bar.
    EXPECT_EQ(board->taskBars()->values(), (QList<int>{0, 0, 0, 0, 0, 0, 1}));
    ASSERT_EQ(board->highlightRows().size(), 4);
    EXPECT_EQ(board->highlightRows()[0]->text(), u"完成 1 / 3 条任务，1 条进行中"_s);
    EXPECT_EQ(board->highlightRows()[1]->text(), u"做完：读完一章"_s);
    // Happy was recorded twice and calm once. A kind is named once, while the number in brackets
    // counts the three records.
    EXPECT_EQ(board->highlightRows()[2]->text(), u"心情 开心、平静（3 次）"_s);
    EXPECT_EQ(board->highlights().last().text, u"今天还没打卡"_s);
    EXPECT_EQ(board->dayChipButton()->label(), u"今天 · 12月15日"_s);
    EXPECT_FALSE(board->todayChip()->isVisible());
    EXPECT_EQ(board->autoLine()->text(), u"每天 21:30 自动总结"_s);

    // A focus session ending rebuilds the board.
    PomodoroState& pomo = PomodoroState::instance();
    pomo.start();
    // Twenty-five minutes in milliseconds. The service notices that the time is up when tick() is
    // called, so moving the clock alone ends nothing; the rebuild count is read in between.
    Clock::advance(25 * 60 * 1000);
    const int before = board->rebuildCount();
    pomo.tick();
    ASSERT_EQ(pomo.sessions().size(), 1);
    // The service tells its listeners once the session is stored.
    EXPECT_TRUE(tovra::test::waitUntil([&] { return board->rebuildCount() > before; }));
    pomo.finished.setValue(std::nullopt);
    pomo.settleFinished();
    EXPECT_EQ(board->focusBigLabel()->text(), u"25"_s);
    EXPECT_EQ(board->focusWeekLabel()->text(), u"25 分钟"_s);

    // Yesterday: no check-in line, the footer and "回到今天"; the week stays on today.
    tap(board->backArrow());
    EXPECT_EQ(board->day(), today.addDays(-1));
    EXPECT_EQ(board->dayChipButton()->label(), u"2026年12月14日"_s);
    EXPECT_TRUE(board->todayChip()->isVisible());
    EXPECT_EQ(board->footerLabel()->text(), u"正在查看 12 月 14 日 的记录"_s);
    EXPECT_TRUE(board->noHighlightLabel()->isVisible());
    // Yesterday has no tasks, so none of none has to read as 0%.
    EXPECT_EQ(board->percentLabel()->text(), u"0%"_s);
    EXPECT_EQ(board->focusBigLabel()->text(), u"25"_s);
    // The bars still end on today although the board shows the 14th. Stepping back changes the
    // day's own figures and leaves the weekly ones where they were.
    EXPECT_EQ(board->taskBars()->values(), (QList<int>{0, 0, 0, 0, 0, 0, 1}));
    tap(board->todayChip());
    EXPECT_EQ(board->day(), today);

    // The day detail shows every highlight whole and leads to the review sheet.
    tap(board->detailAction());
    settle(100);
    auto* detail = topFind<TodoDayDetailSheet>();
    ASSERT_NE(detail, nullptr);
    // One more than the four rows the board had before the focus session ended.
    EXPECT_EQ(detail->highlightTexts().size(), 5);
    EXPECT_EQ(detail->reviewText()->text(), u"还没有写复盘。"_s);
    tap(detail->editButton());
    settle(200);
    // The detail has to be gone and not lie beneath: the edit button replaces it with the review
    // sheet for the same day.
    EXPECT_EQ(topFind<TodoDayDetailSheet>(), nullptr);
    ASSERT_NE(topFind<TodoReviewSheet>(), nullptr);
    EXPECT_EQ(topFind<TodoReviewSheet>()->day(), today);
}

// Heights are relative to the largest value: 4 gets the full 98 px, 2 gets 49 and 1 gets 24.5. A
// zero still draws a stub of 3 px, so an empty day stays visible.
TEST_F(PlannerViews, BoardMiniBarsDrawTheirGeometry) {
    Motion::setReduced(true);
    // The types are written out because a braced list cannot be deduced through the helper's
    // parameter pack.
    auto* bars = show<TodoMiniBars>({390, 844}, QList<int>{1, 0, 2, 0, 0, 0, 4}, QStringList{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s},
                                    std::function<QColor(const TovraColors&)>([](const TovraColors& c) { return c.accent; }), 132, true);
    ASSERT_NE(bars, nullptr);
    const QList<QRectF> rects = bars->barRects();
    ASSERT_EQ(rects.size(), 7);
    const QList<double> heights = {24.5, 3, 49, 3, 3, 3, 98};
    for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(rects[i].height(), heights[i]) << i;
    EXPECT_DOUBLE_EQ(rects[1].left() - rects[0].right(), 6);
    // The bottoms line up on the bar area.
    EXPECT_DOUBLE_EQ(rects[0].bottom(), rects[6].bottom());
    EXPECT_DOUBLE_EQ(rects[6].top(), rects[6].bottom() - 98);
    // A change of values moves the bars over 200 ms, from where they stand.
    Motion::setReduced(false);
    bars->setValues({4, 0, 4, 0, 0, 0, 2}, QStringList(7, u"一"_s));
    // Read before the clock moves: the last bar is still at its old 98 px. After 250 ms, past the
    // end of the move, the new value 2 out of 4 gives 49, and the first bar has grown to 98.
    EXPECT_DOUBLE_EQ(bars->barRects()[6].height(), 98);
    clock.advance(250);
    EXPECT_DOUBLE_EQ(bars->barRects()[6].height(), 49);
    EXPECT_DOUBLE_EQ(bars->barRects()[0].height(), 98);
}

// Opens one board after another, since a board tries just once in its life. Each stage sets the
// clock, the stored review and the gateway's answer before opening, because the board starts its
// attempt on its own. The request count runs on through the test: 0, then 1, then 2.
TEST_F(PlannerViews, AutoReviewRunsOnceAndOnlyInItsWindow) {
    Motion::setReduced(true);
    TodoStore& store = TodoStore::instance();
    tovra::test::TestGateway gw;
    const QDate today = kViewsNow.date();
    add(u"写周报"_s, QDateTime(today, QTime(9, 0)));
    auto openBoard = [&] {
        auto* board = show<TodoBoard>({390, 844}, false);
        settle(50);
        return board;
    };
    auto wait = [&](TodoBoard* board, const std::function<bool()>& done) {
        tovra::test::waitUntil([&] { return done(); }, 5000);
        Q_UNUSED(board);
    };
    // 21:29: too early, nothing asked.
    Clock::setFixed(QDateTime(today, QTime(21, 29)));
    TodoBoard* early = openBoard();
    // The attempt is used up even though it was too early, so the next stage needs a new board and
    // not just a later clock.
    EXPECT_TRUE(early->autoReviewTried());
    EXPECT_EQ(gw.requestCount(), 0);
    EXPECT_FALSE(store.reviewFor(today));
    nav->pop();
    settle(50);

    // 21:31 on a new board: the assistant's text, flagged, shown on the board.
    Clock::setFixed(QDateTime(today, QTime(21, 31)));
    gw.complete(u"今天完成不多，但写周报开了头。明天先把它收尾。"_s);
    TodoBoard* board = openBoard();
    // The answer arrives asynchronously, so the stored review is the sign that the request has run
    // its course.
    wait(board, [&] { return store.reviewFor(today).has_value(); });
    ASSERT_TRUE(store.reviewFor(today));
    EXPECT_EQ(store.reviewFor(today)->text, u"今天完成不多，但写周报开了头。明天先把它收尾。"_s);
    EXPECT_TRUE(store.reviewFor(today)->ai);
    EXPECT_TRUE(store.reviewFor(today)->autoMade);
    EXPECT_EQ(gw.requestCount(), 1);
    EXPECT_TRUE(board->reviewLine()->text().startsWith(u"复盘："_s));
    // Tried once per board: no second request from it.
    tovra::test::waitTask(board->maybeAutoReview());
    EXPECT_EQ(gw.requestCount(), 1);
    nav->pop();
    settle(50);

    // A review already stored: a new board writes nothing.
    tovra::test::waitTask(store.saveReview(today, u"自己写的"_s));
    openBoard();
    settle(50);
    EXPECT_EQ(gw.requestCount(), 1);
    EXPECT_EQ(store.reviewFor(today)->text, u"自己写的"_s);
    nav->pop();
    settle(50);

    // A failing assistant stores nothing and shows nothing.
    tovra::test::waitTask(store.saveReview(today, QString()));
    gw.reply({.status = 500, .body = "{}"});
    TodoBoard* failing = openBoard();
    // A failure leaves nothing in the store to wait for, so the request count is the signal here.
    // The turns after it give the error reply time to be handled before the checks for silence.
    tovra::test::waitUntil([&] { return gw.requestCount() == 2; }, 5000);
    settle(50);
    QApplication::processEvents();
    EXPECT_FALSE(store.reviewFor(today));
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_EQ(failing->autoLine()->text(), u"每天 21:30 自动总结"_s);
    nav->pop();
    settle(50);

    // The planner page builds its board at once: the review comes while the todo tab shows.
    gw.complete(u"页面打开时写下的复盘。"_s);
    nav->resize(390, 844);
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [](Route&) { return new TodoPage(0); }));
    settle(50);
    EXPECT_TRUE(tovra::test::waitUntil([&] { return store.reviewFor(today).has_value(); }));
    EXPECT_EQ(store.reviewFor(today)->text, u"页面打开时写下的复盘。"_s);
    auto* page = qobject_cast<TodoPage*>(nav->topPage()->widget());
    ASSERT_NE(page, nullptr);
    // Still on the first tab: the review was written without the board being brought to the front.
    EXPECT_EQ(page->tab(), 0);
}

// ---------------------------------------------------------------- review sheet

TEST_F(PlannerViews, ReviewSheetSavesRemovesAndSetsTheAutomaticReview) {
    Motion::setReduced(true);
    TodoStore& store = TodoStore::instance();
    const QDate day = kViewsNow.date();
    auto saveAndWait = [&](TodoReviewSheet* sheet) {
        tap(sheet->saveButton());
        // Saving is asynchronous, so the helper waits until the sheet has left the top instead of
        // trusting a fixed number of frames.
        EXPECT_TRUE(tovra::test::waitUntil([&] { return topFind<TodoReviewSheet>() == nullptr; }));
        settle(50);
    };
    auto open = [&] {
        // The returned task goes out of scope with the lambda while the sheet stays open. These
        // checks read the store and not the task's result.
        auto shown = showReviewEditor(nav, day);
        settle(100);
        return topFind<TodoReviewSheet>();
    };
    // No review: an empty field; saving it removes nothing and still says so.
    TodoReviewSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->field()->text().isEmpty());
    saveAndWait(sheet);
    EXPECT_EQ(topFind<TodoReviewSheet>(), nullptr);
    EXPECT_EQ(toastText(), u"已保存"_s);
    EXPECT_FALSE(store.reviewFor(day));

    // Editing an automatic review stores a manual one.
    tovra::test::waitTask(store.saveReview(day, u"自动的草稿"_s, true, true));
    sheet = open();
    EXPECT_EQ(sheet->field()->text(), u"自动的草稿"_s);
    sheet->field()->setText(u"改过的复盘"_s);
    saveAndWait(sheet);
    ASSERT_TRUE(store.reviewFor(day));
    EXPECT_EQ(store.reviewFor(day)->text, u"改过的复盘"_s);
    EXPECT_FALSE(store.reviewFor(day)->ai);
    EXPECT_FALSE(store.reviewFor(day)->autoMade);
    // A blank text removes it.
    sheet = open();
    sheet->field()->setText(u"   "_s);
    saveAndWait(sheet);
    EXPECT_FALSE(store.reviewFor(day));
    // At most 1200 characters.
    sheet = open();
    // Of 1300 typed characters the last 100 are refused. They go in as key events, so this covers
    // the limit on typing and not one applied when saving.
    type(sheet->field()->textEdit(), QString(1300, u'记'));
    EXPECT_EQ(sheet->field()->text().size(), 1200);

    // The switch and the time chip write the settings; the row follows at once.
    EXPECT_TRUE(sheet->timeChip()->isVisible());
    // The switch and the time act without the save button; the long text typed above is still
    // unsaved at this point.
    tap(sheet->autoSwitch());
    EXPECT_FALSE(store.autoReviewEnabled());
    EXPECT_FALSE(sheet->timeChip()->isVisible());
    EXPECT_EQ(sheet->autoCaption()->text(), u"关闭后不再自动生成"_s);
    tap(sheet->autoSwitch());
    EXPECT_TRUE(sheet->timeChip()->isVisible());
    EXPECT_EQ(sheet->timeChip()->label(), u"21:30"_s);
    tap(sheet->timeChip());
    settle(100);
    auto* time = topFind<TodoTimeSheet>();
    ASSERT_NE(time, nullptr);
    // The wheels count from zero in steps of one, so the index is the value: 22 and 15 give 22:15.
    time->hourWheel()->setSelectedIndex(22);
    time->minuteWheel()->setSelectedIndex(15);
    tap(time->doneButton());
    settle(100);
    EXPECT_EQ(store.autoReviewTime(), u"22:15"_s);
    EXPECT_EQ(sheet->autoCaption()->text(), u"到 22:15 生成一版草稿"_s);
}

// ---------------------------------------------------------------- mood journal

TEST_F(PlannerViews, MoodSheetRecordsTheTimeOfTheDayItWasOpenedFor) {
    Motion::setReduced(true);
    TodoStore& store = TodoStore::instance();
    // The odd seconds make the two ways of stamping a mood distinguishable: one drops them and the
    // other keeps them.
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(14, 5, 33)));
    // For yesterday: yesterday at the current hour and minute.
    auto shown = showMoodSheet(nav, QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    settle(100);
    auto* sheet = topFind<TodoMoodSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->kind(), MoodKind::calm);
    EXPECT_TRUE(sheet->face(MoodKind::calm)->isSelected());
    // The tiles' tint moves over 160 ms; at once with reduced motion.
    Motion::setReduced(false);
    // The resting colour is read before the tap, so it can be used to check the start of the
    // change and, later, the way back.
    const QColor restFill = sheet->tile(MoodKind::tired)->fillColor();
    tap(sheet->tile(MoodKind::tired));
    const QColor target = ColorMath::withAlpha(ColorMath::argb(MoodKindX::colorFor(MoodKind::tired, false)), 34);
    // No frame has run since the tap, so the tile has to look as before. The 200 ms that follow go
    // past the end of the 160 ms change.
    EXPECT_EQ(sheet->tile(MoodKind::tired)->fillColor(), restFill);
    clock.advance(200);
    EXPECT_EQ(sheet->tile(MoodKind::tired)->fillColor(), target);
    Motion::setReduced(true);
    tap(sheet->tile(MoodKind::low));
    EXPECT_EQ(sheet->tile(MoodKind::tired)->fillColor(), restFill);
    // Picks tired again after the detour over low, because this is the mood the saved record is
    // checked for.
    tap(sheet->tile(MoodKind::tired));
    EXPECT_TRUE(sheet->face(MoodKind::tired)->isSelected());
    EXPECT_FALSE(sheet->face(MoodKind::calm)->isSelected());
    type(sheet->noteField()->textEdit(), QString(130, u'累'));
    EXPECT_EQ(sheet->noteField()->text().size(), 120);
    tap(sheet->saveButton());
    settle(100);
    // The task is moved in and its result taken out: an optional that holds the entry once the
    // sheet has been saved.
    const auto saved = tovra::test::waitTask(std::move(shown));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kind, MoodKind::tired);
    EXPECT_EQ(saved->ts, QDateTime(QDate(2026, 12, 14), QTime(14, 5)));
    EXPECT_EQ(saved->date, u"2026-12-14"_s);
    // Without a day: the exact time, under today; blank notes are stored empty.
    auto again = showMoodSheet(nav);
    settle(100);
    topFind<TodoMoodSheet>()->noteField()->setText(u"   "_s);
    tap(topFind<TodoMoodSheet>()->saveButton());
    settle(100);
    const auto second = tovra::test::waitTask(std::move(again));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ts, QDateTime(QDate(2026, 12, 15), QTime(14, 5, 33)));
    // The sheet starts on calm again and does not remember that tired was recorded last.
    EXPECT_EQ(second->kind, MoodKind::calm);
    EXPECT_TRUE(second->note.isEmpty());
    EXPECT_EQ(store.moods().size(), 2);
}

// The records are added out of order on purpose: 21:00, 08:00, then 12:00. Rows must sort by time,
// and the trend must take the latest time and not the latest insertion.
TEST_F(PlannerViews, MoodDetailListsStepsDeletesAndShowsTheTrend) {
    Motion::setReduced(true);
    TodoStore& store = TodoStore::instance();
    const QDate day(2026, 12, 13);
    store.addMood(MoodKind::calm, QDateTime(day, QTime(21, 0)), u"散步回来"_s);
    store.addMood(MoodKind::happy, QDateTime(day, QTime(8, 0)), {});
    const MoodEntry low = store.addMood(MoodKind::low, QDateTime(day, QTime(12, 0)), u"  "_s);
    auto shown = showMoodDetail(nav, QDateTime(day, QTime(12, 0)));
    settle(100);
    auto* detail = topFind<TodoMoodDetail>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->dateLabel()->text(), u"2026 年 12 月 13 日"_s);
    QStringList order;
    for (QWidget* row : detail->rows()) order.append(row->findChild<TovraLabel*>(u"todo-mood-row-time"_s)->text());
    EXPECT_EQ(order, (QStringList{u"08:00"_s, u"12:00"_s, u"21:00"_s}));
    // The note of the 12:00 record is two spaces, so it gets no note view at all, while the 21:00
    // row does.
    EXPECT_EQ(detail->rows()[1]->findChild<TovraTextView*>(u"todo-mood-row-note"_s), nullptr);
    EXPECT_NE(detail->rows()[2]->findChild<TovraTextView*>(u"todo-mood-row-note"_s), nullptr);
    // The trend ends today; the 13th shows its latest record, calm.
    ASSERT_EQ(detail->trendCells().size(), 7);
    // Seven cells end on the 15th at index 6, so index 4 is the 13th and index 0 the 9th.
    EXPECT_EQ(detail->trendCells()[4]->objectName(), u"todo-mood-trend-calm"_s);
    EXPECT_EQ(detail->trendCells()[6]->objectName(), u"todo-mood-trend-empty"_s);
    // Deleting asks nothing.
    tap(detail->deleteButton(1));
    settle(50);
    EXPECT_EQ(store.moodsOn(day).size(), 2);
    // The count alone would not tell which record went. Row 1 is the 12:00 one, so it has to be
    // the low mood that is missing.
    EXPECT_FALSE(std::any_of(store.moods().begin(), store.moods().end(), [&](const MoodEntry& m) { return m.id == low.id; }));
    // A day on, nothing recorded; stepping into the future and recording there.
    tap(detail->forwardButton());
    EXPECT_TRUE(detail->emptyLabel()->isVisible());
    // One step has led to the 14th; four more reach the 18th, three days after today.
    for (int i = 0; i < 4; ++i) tap(detail->forwardButton());
    EXPECT_EQ(detail->day(), QDate(2026, 12, 18));
    tap(detail->recordButton());
    settle(100);
    ASSERT_NE(topFind<TodoMoodSheet>(), nullptr);
    tap(topFind<TodoMoodSheet>()->saveButton());
    settle(100);
    ASSERT_EQ(store.moodsOn(QDate(2026, 12, 18)).size(), 1);
    // The record takes the day on show and the clock's 10:00, so it lies in the future.
    EXPECT_EQ(store.moodsOn(QDate(2026, 12, 18))[0].ts, QDateTime(QDate(2026, 12, 18), QTime(10, 0)));
    ASSERT_NE(topFind<TodoMoodDetail>(), nullptr);
    EXPECT_EQ(topFind<TodoMoodDetail>()->rows().size(), 1);
    // Deleting the only record of a day in the trend empties its circle.
    store.addMood(MoodKind::anxious, QDateTime(kViewsNow.date(), QTime(9, 0)), {});
    // The open detail follows the store by itself. It shows the 18th, but the trend still ends on
    // today, so index 6 changes with a record of the 15th.
    EXPECT_EQ(topFind<TodoMoodDetail>()->trendCells()[6]->objectName(), u"todo-mood-trend-anxious"_s);
    store.deleteMood(store.moodsOn(kViewsNow.date())[0].id);
    EXPECT_EQ(topFind<TodoMoodDetail>()->trendCells()[6]->objectName(), u"todo-mood-trend-empty"_s);
}

// The sheets are installed first, so the entries used on the home page have something to open.
// Both ways in are tried: the feature entry and the direct call with a date.
TEST_F(PlannerViews, HomeMoodEntriesOpenTheRealSheets) {
    Motion::setReduced(true);
    installTodoMoodSheets();
    openFeature(FeatureEntry::moodSheet, nav);
    settle(100);
    ASSERT_NE(topFind<TodoMoodSheet>(), nullptr);
    // Escape goes to whatever has the focus, so this also depends on the sheet having taken it
    // when it opened.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle(100);
    openMoodDetail(nav, kViewsNow);
    settle(100);
    ASSERT_NE(topFind<TodoMoodDetail>(), nullptr);
    EXPECT_EQ(topFind<TodoMoodDetail>()->day(), kViewsNow.date());
}

// Without the mouse: a mood picked with Tab and Space and saved from the
// keyboard; a list named and saved with Enter.
TEST_F(PlannerViews, KeyboardRecordsAMoodAndNamesAList) {
    Motion::setReduced(true);
    TodoStore& store = TodoStore::instance();
    // Asks for the focus widget at each press, so a Tab that moves the focus decides where the
    // next key goes.
    auto key = [](int k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        QApplication::processEvents();
    };
    auto mood = showMoodSheet(nav);
    settle(100);
    auto* sheet = topFind<TodoMoodSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sheet->tile(MoodKind::calm));
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->tile(MoodKind::neutral));
    key(Qt::Key_Space);
    EXPECT_EQ(sheet->kind(), MoodKind::neutral);
    // The number of tabs between tile and button is left open but bounded, so a new control in the
    // sheet does not break the test, while an unreachable button does.
    for (int i = 0; i < 12 && QApplication::focusWidget() != sheet->saveButton(); ++i) key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), sheet->saveButton());
    key(Qt::Key_Return);
    settle(100);
    ASSERT_EQ(store.moods().size(), 1);
    EXPECT_EQ(store.moods()[0].kind, MoodKind::neutral);

    auto lists = showListManager(nav);
    settle(100);
    tap(topFind<TodoManagerSheet>()->addButton());
    settle(100);
    auto* dialog = topFind<TodoEditManageDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), dialog->nameField()->editor());
    type(dialog->nameField()->lineEdit(), u"周末"_s);
    // Return inside the name field saves the dialog; the save button is not touched.
    key(Qt::Key_Return);
    settle(100);
    ASSERT_EQ(store.lists().size(), 2);
    EXPECT_EQ(store.lists()[1].name, u"周末"_s);
    // The confirmation card starts on "取消".
    auto card = showTodoConfirmCard(nav, u"删除清单"_s, u"「周末」里的任务会移到第一个清单。"_s);
    settle(100);
    EXPECT_EQ(QApplication::focusWidget(), topFind<AccentButton>(u"todo-confirm-no"_s));
    key(Qt::Key_Return);
    settle(100);
    // The answer is an optional that holds false, which differs from an empty one: the card was
    // answered and not merely closed.
    EXPECT_EQ(tovra::test::waitTask(std::move(card)), std::optional<bool>(false));
}

// ---------------------------------------------------------------- mood face

// Rendered at 100 px over white: the features stand where the geometry puts
// them, in ink, and being selected deepens only the disc.
TEST_F(PlannerViews, MoodFaceFeaturesStandAtTheirGeometry) {
    // At 20 px the proportional width would be 0.9, so the lower bound of 1.2 applies; at 36 px it
    // is 1.62 and stands.
    EXPECT_DOUBLE_EQ(MoodFace::strokeWidth(20), 1.2);
    EXPECT_DOUBLE_EQ(MoodFace::strokeWidth(36), 0.045 * 36);
    const TovraColors c = TovraContext::theme().colors();
    // Paints one face over opaque white on 100 by 100 pixels, so a coordinate reads directly as a
    // percentage of the width. The painter is ended before the image is returned, since it must
    // not still be active on it.
    auto render = [&](MoodKind k, bool selected) {
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        MoodFace::paint(p, QRectF(0, 0, 100, 100), k, c, selected);
        p.end();
        return img;
    };
    // A pixel counts as ink when each channel lies within 60 of the ink colour, which allows for
    // softened edges. Fractions are cut off: 44.5 probes row 44.
    auto inky = [&](const QImage& img, double x, double y) {
        const QColor px = img.pixelColor(int(x), int(y));
        return std::abs(px.red() - c.ink.red()) < 60 && std::abs(px.green() - c.ink.green()) < 60 && std::abs(px.blue() - c.ink.blue()) < 60;
    };
    struct Probe { double x, y; bool ink; };
    // With eyes at 42 and mouth at 63, the formulas give the probed rows: happy eyes 42 + 2 - 8 =
    // 36, the calm smile 63 - 2 + 11 = 72, the low arc 63 + 7 - 13 = 57. The probes that expect no
    // ink tell one shape from another, such as a line from an arc.
    const struct { MoodKind kind; QList<Probe> probes; } cases[] = {
        // Closed eyes: the top of the arc at y_e + 0.02w - 0.08w; no dot at the eye centre's level below it.
        {MoodKind::happy, {{34, 36, true}, {66, 36, true}, {34, 44.5, false}, {50, 74, true}, {50, 57, false}}},
        // Dots at (34, 42); the small smile's low point at y_m - 0.02w + 0.11w.
        {MoodKind::calm, {{34, 42, true}, {66, 42, true}, {50, 72, true}, {50, 63, false}}},
        {MoodKind::neutral, {{34, 42, true}, {45, 63, true}, {55, 63, true}, {50, 70, false}}},
        // Tired eyes are strokes, no dot; the same mouth as neutral.
        {MoodKind::tired, {{30, 42.2, true}, {38, 42.8, true}, {45, 63, true}, {34, 46, false}}},
        // The low arc: its top near y_m + 0.07w - 0.13w, from the left.
        {MoodKind::low, {{34, 42, true}, {48, 57.3, true}, {50, 74, false}}},
        // Brows slant down to the middle; the wave dips and rises.
        {MoodKind::anxious, {{28.5, 32.2, true}, {71.5, 32.2, true}, {34, 42, true}, {44, 61.8, true}, {56, 64.2, true}}},
    };
    for (const auto& k : cases) {
        const QImage img = render(k.kind, false);
        for (const Probe& pr : k.probes)
            EXPECT_EQ(inky(img, pr.x, pr.y), pr.ink) << MoodKindX::name(k.kind).toStdString() << " at " << pr.x << "," << pr.y;
    }
    // The disc: alpha 32 unselected, 54 selected, over white, at a bare spot.
    const QColor base = ColorMath::argb(MoodKindX::colorFor(MoodKind::calm, c.dark));
    // Blends one channel over white in whole numbers. A channel of 0 gives 223 at alpha 32 and 201
    // at alpha 54; the tolerance of 3 below covers rounding in the painter.
    auto over = [&](int alpha, int ch) { return (ch * alpha + 255 * (255 - alpha)) / 255; };
    const QColor plain = render(MoodKind::calm, false).pixelColor(50, 88);
    const QColor chosen = render(MoodKind::calm, true).pixelColor(50, 88);
    EXPECT_NEAR(plain.red(), over(32, base.red()), 3);
    EXPECT_NEAR(chosen.red(), over(54, base.red()), 3);
    EXPECT_NEAR(chosen.blue(), over(54, base.blue()), 3);
    // The features are the same in both states.
    EXPECT_EQ(render(MoodKind::calm, false).pixelColor(34, 42), render(MoodKind::calm, true).pixelColor(34, 42));
}

// ---------------------------------------------------------------- shots

TEST_F(PlannerViews, Shots) {
    // Saves ten pictures for each of three sizes in light and dark, sixty in all. Nothing compares
    // them here; the test fails if a page or a tapped widget is missing.
    Motion::setReduced(true);
    TodoStore& store = TodoStore::instance();
    const QDate today = kViewsNow.date();
    const TodoTask a = add(u"给妈妈打电话"_s, QDateTime(today, QTime(9, 0)));
    const TodoTask b = add(u"周会准备：整理本周进度和下周计划"_s, QDateTime(today, QTime(15, 0)));
    add(u"晚上读书"_s, QDateTime(today, QTime(21, 0)), TodoKind::reminder);
    add(u"去图书馆还书"_s, QDateTime(today.addDays(1), QTime(10, 0)));
    add(u"体检"_s, QDateTime(today.addDays(3), QTime(8, 30)));
    const TodoTask old = add(u"交水电费"_s, QDateTime(today.addDays(-1), QTime(10, 0)));
    // A quick entry gets no due time, unlike the tasks made with add().
    TodoTaskInput q;
    q.title = u"随手记账"_s;
    q.kind = TodoKind::quick;
    store.createTask(q);
    store.setTaskState(a, TodoTaskState::done);
    store.setTaskState(old, TodoTaskState::done);
    store.setTaskState(b, TodoTaskState::doing);
    store.addList(0xFF6F8CA8, u"book"_s, u"读书计划"_s);
    store.addCategory(0xFF9A8FA6, u"heart"_s, u"家人"_s);
    store.addMood(MoodKind::happy, QDateTime(today, QTime(8, 10)), u"早上阳光很好"_s);
    store.addMood(MoodKind::tired, QDateTime(today, QTime(9, 40)), {});
    store.addMood(MoodKind::calm, QDateTime(today.addDays(-2), QTime(21, 0)), {});
    store.addMood(MoodKind::anxious, QDateTime(today.addDays(-4), QTime(21, 0)), {});
    tovra::test::waitTask(store.saveReview(today, u"上午把电话打了，周会的材料还差一半。明天先把幻灯片做完。"_s));
    // Resets the focus service, so it runs before a page exists that might be listening to it.
    seedSessions({{QDateTime(today.addDays(-1), QTime(16, 0)), 50}, {QDateTime(today, QTime(9, 30)), 25}});
    const struct { const char* name; QSize size; } sizes[] = {{"phone", {390, 844}}, {"tablet", {1024, 768}}, {"wide", {1440, 900}}};
    for (bool dark : {false, true}) {
        // The theme is applied before the page is made, and a new page is built for each size, so
        // no picture carries over state from the one before.
        TovraContext::applyAppTheme(dark);
        const QString look = dark ? u"dark"_s : u"light"_s;
        for (const auto& s : sizes) {
            const QString tag = QString::fromLatin1(s.name) + u'-' + look;
            nav->resize(s.size);
            Route::Options o;
            o.transition = Route::Transition::None;
            nav->push(new Route(o, [](Route&) { return new TodoPage(0); }));
            settle(100);
            // Should the overdue prompt be on top, Escape closes it; left open, it would lie over
            // the pictures and take the later lookups.
            if (topFind<AccentButton>(u"todo-overdue-done"_s)) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                settle(50);
            }
            auto* page = qobject_cast<TodoPage*>(nav->topPage()->widget());
            ASSERT_NE(page, nullptr);
            // Takes the focus away so that a focused control does not look different in the
            // pictures.
            if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
            page->setTodoView(1);
            settle(50);
            tovra::test::saveShot(nav, u"todo-schedule-week-"_s + tag);
            page->schedulePage()->setWeekMode(false);
            settle(50);
            tovra::test::saveShot(nav, u"todo-schedule-month-"_s + tag);
            page->switchTab(1);
            settle(50);
            tovra::test::saveShot(nav, u"todo-board-"_s + tag);
            tap(page->board()->detailAction());
            settle(50);
            tovra::test::saveShot(nav, u"todo-day-detail-"_s + tag);
            tap(topFind<TodoDayDetailSheet>()->editButton());
            settle(100);
            tovra::test::saveShot(nav, u"todo-review-"_s + tag);
            tap(topFind<TodoReviewSheet>()->closeButton());
            settle(50);
            auto lists = showListManager(page);
            settle(50);
            tovra::test::saveShot(nav, u"todo-list-manager-"_s + tag);
            tap(topFind<TodoManagerSheet>()->addButton());
            settle(50);
            tovra::test::saveShot(nav, u"todo-manage-dialog-"_s + tag);
            // The dialog has to close first: the lookup on the top route would not find the
            // manager sheet while the dialog covers it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle(50);
            tap(topFind<TodoManagerSheet>()->closeButton());
            settle(50);
            auto card = showTodoConfirmCard(page, u"删除清单"_s, u"「读书计划」里的任务会移到第一个清单。"_s);
            settle(50);
            tovra::test::saveShot(nav, u"todo-confirm-"_s + tag);
            tap(topFind<AccentButton>(u"todo-confirm-no"_s));
            settle(50);
            auto mood = showMoodSheet(page);
            settle(50);
            tap(topFind<TodoMoodSheet>()->tile(MoodKind::happy));
            // No frames are needed after the tap, because with reduced motion the tile takes its
            // colour at once.
            tovra::test::saveShot(nav, u"todo-mood-sheet-"_s + tag);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle(50);
            auto detail = showMoodDetail(page, kViewsNow);
            settle(50);
            tovra::test::saveShot(nav, u"todo-mood-detail-"_s + tag);
            // Falls back to the navigator when nothing has the focus, as a key press needs a
            // widget to go to.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(nav), Qt::Key_Escape);
            settle(50);
            // Removes this round's page, so pages do not pile up and the next push starts from the
            // base route.
            nav->pop();
            settle(50);
        }
    }
}

}  // namespace
