/*
 * Drives the calendar screens inside a real Navigator with synthetic clicks and keys, then checks
 * what the widgets and the CalendarStore hold. The fixture puts a plain label at the bottom of the
 * stack and the tests push pages, sheets and cards above it; the lookup helpers search just the
 * top route, so their answers change as a sheet opens or closes. Animation time is stepped by hand
 * through settle and tap, while the current date comes from Clock. The store, the theme, reduced
 * motion and the root navigator are process-wide, so the fixture puts them back after each test.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "widgets/lazy_page.h"
#include "app/routes.h"
#include "calendar/ui/calendar_mark_sheet.h"
#include "calendar/ui/calendar_page.h"
#include "calendar/calendar_store.h"
#include "calendar/ui/calendar_today_card.h"
#include "shell/plan_page.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/wait_task.h"
#include "support/route_walk.h"
#include <QInputMethodEvent>
#include "widgets/app_toast.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/toggles.h"
#include "widgets/tovra_label.h"
#include "widgets/feedback.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using namespace Qt::StringLiterals;

namespace {

QDate screenDay(int y, int m, int d) { return QDate(y, m, d); }

CalendarMark screenMark(const QString& id, const QString& title, QDate date, CalendarMarkKind kind = CalendarMarkKind::countdown,
                  bool yearly = false, const QString& note = {}) {
    CalendarMark m;
    m.id = id;
    m.title = title;
    m.date = date;
    m.kind = kind;
    m.yearly = yearly;
    m.note = note;
    // The creation time is the same for every mark made here, so it cannot decide the tile order
    // that the tests expect.
    m.createdAt = 1;
    return m;
}

class CalendarScreensTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The store is a singleton: marks left by an earlier test would show up in this one's
        // grid, counts and tiles.
        CalendarStore::instance().resetForTests();
        nav = new Navigator;
        nav->setRouteFactory(&TovraRoutes::onGenerateRoute);
        nav->resize(390, 844);
        Route::Options o;
        o.transition = Route::Transition::None;
        // This route stays below whatever a test pushes, so after a page is popped the stack still
        // holds one route with a widget.
        nav->push(new Route(o, [](Route&) { return new QLabel(u"底页"_s); }));
        nav->show();
        // Qt reports a focus widget only inside the active window, and the keyboard test reads
        // QApplication::focusWidget().
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The root is cleared before the navigator is deleted, so the global pointer never refers
        // to a dead object.
        Navigator::setRoot(nullptr);
        delete nav;
        // Single tests switch on reduced motion or the dark theme. Both are global and would carry
        // over into later tests.
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        CalendarStore::instance().resetForTests();
        AppFixture::TearDown();
    }
    // Waits until the save task has finished, so the mark is in the store when this returns.
    void save(const CalendarMark& m) { tovra::test::waitTask(CalendarStore::instance().saveMark(m)); }
    // Pushes a fresh page at the given window size and lets it settle before returning it. The
    // resize comes first, so the page is built at its final size. The result is null if the top
    // route does not hold a CalendarPage, and the page belongs to the route: popping it ends the
    // pointer's use.
    CalendarPage* openPage(int w = 390, int h = 844) {
        nav->resize(w, h);
        Route::Options o;
        o.transition = Route::Transition::None;
        o.name = u"/calendar"_s;
        nav->push(new Route(o, [](Route&) { return new CalendarPage; }));
        settle();
        return qobject_cast<CalendarPage*>(TovraLazyPage::contentOf(nav->top()->widget()));
    }
    // Steps the animations in frames rather than in one jump, so that work chained from one frame
    // to the next gets its turn.
    void settle(int ms = 700) { clock.advanceInFrames(ms); }
    // Looks the sheet up anew on each call. It returns null once the sheet's route is gone,
    // because the route below has no such child, and the tests use that to check that a sheet has
    // closed.
    CalendarMarkSheet* sheet() const {
        Route* r = nav->top();
        return r && r->widget() ? r->widget()->findChild<CalendarMarkSheet*>() : nullptr;
    }
    // The text of the toast now showing, or an empty string when there is none or it is not a
    // ToastBubble.
    static QString toast() {
        auto* bubble = qobject_cast<ToastBubble*>(AppToast::current());
        return bubble ? bubble->message() : QString();
    }
    void tap(QWidget* w) {
        // A fatal assertion leaves only the function it stands in. With a null widget this helper
        // records the failure and returns, and the calling test carries on.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Searches by object name under the top route alone, so a page's controls are not found while
    // a sheet's route covers it.
    template <typename T>
    T* find(const QString& name) const {
        Route* r = nav->top();
        return r && r->widget() ? r->widget()->findChild<T*>(name) : nullptr;
    }

    // As a member, the driver exists before SetUp runs and outlives TearDown, so the navigator and
    // its animations are gone before it is destroyed.
    tovra::test::SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
};

}  // namespace

TEST_F(CalendarScreensTest, TheGridShowsLabelsAndDotsAndFollowsTheKeys) {
    save(screenMark(u"a"_s, u"考试"_s, screenDay(2026, 12, 20)));
    save(screenMark(u"b"_s, u"在一起"_s, screenDay(2020, 12, 22), CalendarMarkKind::anniversary, true));
    CalendarPage* page = openPage();
    ASSERT_NE(page, nullptr);
    CalendarMonthGrid* grid = page->grid();

    // Asks the grid for the cell on every call instead of keeping cell pointers, so it stays
    // usable after the month has changed.
    const auto look = [&](QDate d) { return grid->cellFor(d)->look(); };
    EXPECT_TRUE(look(screenDay(2026, 12, 15)).today);
    EXPECT_TRUE(look(screenDay(2026, 12, 15)).selected);
    EXPECT_EQ(look(screenDay(2026, 12, 20)).dot, CalendarMarkKind::countdown);
    // The mark is dated 2020 but repeats yearly, so its dot appears on 22 December 2026. The label
    // on that day still names the winter solstice: the mark adds a dot and does not replace the
    // text.
    EXPECT_EQ(look(screenDay(2026, 12, 22)).dot, CalendarMarkKind::anniversary);
    EXPECT_EQ(look(screenDay(2026, 12, 22)).label.text, u"冬至"_s);
    // The first day of a lunar month is labelled with the month's name as well as the day.
    EXPECT_EQ(look(screenDay(2026, 12, 9)).label.text, u"冬月初一"_s);
    EXPECT_EQ(look(screenDay(2026, 11, 30)).label.text, QString());  // outside days carry no label
    EXPECT_FALSE(look(screenDay(2026, 12, 16)).dot.has_value());
    EXPECT_EQ(find<QLabel>(u"calendar-month-label"_s)->text(), u"2026年12月"_s);

    grid->setFocus();
    // Right moves one day and Down one week: 15 to 16, then 16 to 23 December.
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(page->controller()->selected(), screenDay(2026, 12, 23));
    EXPECT_TRUE(look(screenDay(2026, 12, 23)).selected);
    EXPECT_TRUE(look(screenDay(2026, 12, 23)).ring);
    EXPECT_TRUE(look(screenDay(2026, 12, 15)).today);  // today stays filled
    QTest::keyClick(grid, Qt::Key_PageDown);
    EXPECT_EQ(page->controller()->month(), screenDay(2027, 1, 1));
    EXPECT_EQ(find<QLabel>(u"calendar-month-label"_s)->text(), u"2027年1月"_s);
    // Paging forward and back must bring the selection back to 23 December, since Up then takes
    // off seven days and lands on the 16th.
    QTest::keyClick(grid, Qt::Key_PageUp);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(page->controller()->selected(), screenDay(2026, 12, 16));

    // A tap on a grey day of the next month selects it and brings its month.
    tap(grid->cellFor(screenDay(2027, 1, 2)));
    EXPECT_EQ(page->controller()->month(), screenDay(2027, 1, 1));
    EXPECT_EQ(page->controller()->selected(), screenDay(2027, 1, 2));

    // Enter opens a new mark on the selected day.
    QTest::keyClick(page->grid(), Qt::Key_Return);
    settle();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->form().isNew());
    // The new mark takes its date from the selection, 2 January, and not from today.
    EXPECT_EQ(sheet()->form().date().date(), screenDay(2027, 1, 2));
}

TEST_F(CalendarScreensTest, TheHeaderAndTheMarksCardFollowMonthAndMarks) {
    CalendarPage* page = openPage(1000, 760);
    EXPECT_TRUE(page->isWide());
    ASSERT_NE(page->emptyMarks(), nullptr);
    EXPECT_TRUE(page->emptyMarks()->isVisible());
    EXPECT_FALSE(find<QLabel>(u"calendar-mark-count"_s)->isVisible());
    EXPECT_EQ(page->syncBadge()->text(), u"仅本机"_s);
    EXPECT_FALSE(page->syncBadge()->isCompact());
    EXPECT_FALSE(page->todayPill()->isVisible());
    // Going back to November takes the page off the current month, which is what makes the pill
    // appear; tapping it returns to December and hides it again.
    tap(find<QWidget>(u"calendar-prev-month"_s));
    EXPECT_TRUE(page->todayPill()->isVisible());
    tap(page->todayPill());
    EXPECT_FALSE(page->todayPill()->isVisible());
    EXPECT_EQ(page->controller()->month(), screenDay(2026, 12, 1));

    // These saves happen while the page is open, so the card has to pick them up from the store
    // without being reopened.
    save(screenMark(u"a"_s, u"在一起"_s, screenDay(2020, 5, 1), CalendarMarkKind::anniversary, true, u"第一次见面"_s));
    save(screenMark(u"b"_s, u"考试"_s, screenDay(2026, 12, 20)));
    save(screenMark(u"c"_s, u"已过"_s, screenDay(2026, 12, 12)));
    QApplication::processEvents();
    EXPECT_EQ(page->emptyMarks(), nullptr);
    EXPECT_EQ(find<QLabel>(u"calendar-mark-count"_s)->text(), u"3 个日子"_s);
    // Tiles are ordered by distance from today, 15 December 2026, in either direction: the 12th is
    // 3 days away, the 20th is 5, and the yearly mark's next date, 1 May 2027, is 137.
    const QList<CalendarMarkTile*> tiles = page->tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->mark().title, u"已过"_s);  // 3 days past is nearer than 5 days ahead
    EXPECT_EQ(tiles[0]->unitText(), u"已过"_s);
    EXPECT_EQ(tiles[1]->figureText(), u"5"_s);
    EXPECT_EQ(tiles[1]->unitText(), u"还有"_s);
    // Six full years have passed since 1 May 2020, so the seventh is running.
    EXPECT_EQ(tiles[2]->yearText(), u"第 7 年"_s);
    EXPECT_EQ(tiles[2]->dateLine(), u"2020年5月1日 · 每年"_s);

    // Narrow windows: the badge shows its dot and the pill stays away.
    nav->resize(400, 800);
    settle();
    EXPECT_FALSE(page->isWide());
    EXPECT_TRUE(page->syncBadge()->isCompact());
    EXPECT_EQ(page->syncBadge()->toolTip(), u"仅本机"_s);
    // Paging to January first gives the check its meaning: on a wide page the pill would show for
    // any month but the current one, so here it is the width that hides it.
    QTest::keyClick(page->grid(), Qt::Key_PageDown);
    EXPECT_FALSE(page->todayPill()->isVisible());
}

TEST_F(CalendarScreensTest, TheMarkSheetAddsEditsAndDeletes) {
    // Late in the evening a new mark must still be dated 15 December, which is checked after the
    // save.
    Clock::setFixed(QDateTime(screenDay(2026, 12, 15), QTime(21, 30)));
    CalendarPage* page = openPage();
    auto& store = CalendarStore::instance();

    tap(page->addButton());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->heading()->text(), u"记录一个日子"_s);
    EXPECT_EQ(sheet()->deleteButton(), nullptr);
    EXPECT_EQ(sheet()->saveButton()->label(), u"添加"_s);
    // A blank title is refused and the sheet stays.
    QTest::keyClicks(sheet()->titleField()->lineEdit(), u"   "_s);
    tap(sheet()->saveButton());
    EXPECT_EQ(toast(), u"给这个日子起个名字"_s);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(store.marks().isEmpty());

    sheet()->titleField()->setText(u"搬家"_s);
    // Switching the kind changes the placeholder's examples but must keep the title already typed.
    tap(sheet()->segment(CalendarMarkKind::anniversary));
    EXPECT_EQ(sheet()->titleField()->lineEdit()->placeholderText(), u"例如：在一起、妈妈生日、搬家"_s);
    EXPECT_EQ(sheet()->titleField()->text(), u"搬家"_s);
    EXPECT_TRUE(sheet()->segment(CalendarMarkKind::anniversary)->isChosen());
    // The tap goes to the row, not to the switch inside it, so the whole row has to act as the
    // toggle.
    tap(sheet()->yearlyRow());
    EXPECT_TRUE(sheet()->yearlySwitch()->isOn());
    tap(sheet()->saveButton());
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(toast(), u"已添加到日历"_s);
    ASSERT_EQ(store.marks().size(), 1);
    // A copy, so the id can still be compared after the edit: saving an existing mark must update
    // it under the same id, not add a second one.
    const CalendarMark added = store.marks().first();
    EXPECT_EQ(added.kind, CalendarMarkKind::anniversary);
    EXPECT_TRUE(added.yearly);
    EXPECT_EQ(added.date, screenDay(2026, 12, 15));
    ASSERT_EQ(page->tiles().size(), 1);

    // Edit: the tile opens the sheet on the mark.
    tap(page->tiles().first());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->heading()->text(), u"编辑这个日子"_s);
    EXPECT_EQ(sheet()->saveButton()->label(), u"保存修改"_s);
    sheet()->titleField()->setText(u"搬新家"_s);
    // Cancelling the delete question keeps the sheet and its edits.
    tap(sheet()->deleteButton());
    // The answer buttons are found through the top route. After "no" that lookup must reach the
    // sheet again, with the unsaved title in place.
    tap(find<QWidget>(u"calendar-delete-no"_s));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->titleField()->text(), u"搬新家"_s);
    tap(sheet()->saveButton());
    EXPECT_EQ(toast(), u"已保存"_s);
    ASSERT_EQ(store.marks().size(), 1);
    EXPECT_EQ(store.marks().first().title, u"搬新家"_s);
    EXPECT_EQ(store.marks().first().id, added.id);

    // The tiles are fetched again, as the save may have replaced the widgets held before it.
    tap(page->tiles().first());
    tap(sheet()->deleteButton());
    tap(find<QWidget>(u"calendar-delete-yes"_s));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(toast(), u"已删除"_s);
    EXPECT_TRUE(store.marks().isEmpty());
    ASSERT_NE(page->emptyMarks(), nullptr);
}

TEST_F(CalendarScreensTest, TheTodayCardShowsTheWeekAndFollowsTheStore) {
    save(screenMark(u"a"_s, u"发工资"_s, screenDay(2026, 12, 17)));
    auto* card = new CalendarTodayCard;
    Route::Options o;
    o.transition = Route::Transition::None;
    // The builder hands out the one card made above, so it can serve a single build; the test
    // keeps the pointer to inspect the card later.
    nav->push(new Route(o, [card](Route&) { return card; }));
    settle();
    EXPECT_EQ(card->headline(), u"12 月 15 日 · 周二"_s);
    // This list is used through later saves and refreshes, so the card has to update its seven
    // cells in place. Recreating them would leave the pointers dangling.
    const QList<CalendarWeekCell*> cells = card->cells();
    ASSERT_EQ(cells.size(), 7);
    // The week runs from Sunday the 13th to Saturday the 19th, which puts Tuesday the 15th at
    // index 2.
    EXPECT_EQ(cells[0]->day(), screenDay(2026, 12, 13));
    EXPECT_EQ(cells[6]->day(), screenDay(2026, 12, 19));
    EXPECT_TRUE(cells[2]->isToday());
    EXPECT_DOUBLE_EQ(cells[2]->fill(), 1.0);
    EXPECT_DOUBLE_EQ(cells[3]->fill(), 0.0);
    // A mark's title takes the place of the lunar day. The 18th has no mark and shows the lunar
    // date: the lunar month began on the 9th, so the 18th is its tenth day.
    EXPECT_EQ(cells[4]->label(), (CalendarDayLabel{u"发工资"_s, CalendarLabelTone::mark}));
    EXPECT_EQ(cells[5]->label(), (CalendarDayLabel{u"初十"_s, CalendarLabelTone::lunar}));

    // A mark saved elsewhere shows without leaving the card.
    save(screenMark(u"b"_s, u"聚会"_s, screenDay(2026, 12, 19)));
    EXPECT_EQ(cells[6]->label().text, u"聚会"_s);

    // At midnight the fill eases to the new day; with reduced motion at once.
    // (A running value keeps the stepping clock awake: its first step after
    // an idle spell would otherwise catch up in one jump.)
    MotionValue awake(card, 0);
    // The long duration keeps this value running through all the time stepped in the rest of the
    // test, less than one second.
    awake.animateTo(1, 100000);
    clock.advance(16);
    Clock::setFixed(QDateTime(screenDay(2026, 12, 16), QTime(0, 1)));
    // The refresh makes the card read the clock again; changing the fixed time does not by itself
    // move the highlight here.
    card->refresh();
    clock.advance(32);
    // After 32 ms the new day's fill must be strictly between its end values, and after 160 ms
    // more both fills must be exactly at rest. A longer ease than 192 ms would fail below.
    EXPECT_GT(cells[3]->fill(), 0.0);
    EXPECT_LT(cells[3]->fill(), 1.0);
    clock.advanceInFrames(160);
    EXPECT_DOUBLE_EQ(cells[3]->fill(), 1.0);
    EXPECT_DOUBLE_EQ(cells[2]->fill(), 0.0);
    Motion::setReduced(true);
    Clock::setFixed(QDateTime(screenDay(2026, 12, 17), QTime(0, 1)));
    card->refresh();
    // No time is stepped after this refresh, so the fills can only be right if they were set
    // directly.
    EXPECT_DOUBLE_EQ(cells[4]->fill(), 1.0);
    EXPECT_DOUBLE_EQ(cells[3]->fill(), 0.0);
    EXPECT_EQ(card->headline(), u"12 月 17 日 · 周四"_s);

    tap(card);
    ASSERT_NE(nav->top(), nullptr);
    EXPECT_EQ(nav->top()->name(), u"/calendar"_s);
    EXPECT_NE(qobject_cast<CalendarPage*>(TovraLazyPage::contentOf(nav->top()->widget())), nullptr);
}

TEST_F(CalendarScreensTest, TheCalendarRouteAndThePlanTabHoldTheseScreens) {
    nav->pushNamed(u"/calendar"_s);
    settle();
    EXPECT_NE(qobject_cast<CalendarPage*>(TovraLazyPage::contentOf(nav->top()->widget())), nullptr);
    // Going back must remove the calendar route and leave just the bottom label.
    tap(find<QWidget>(u"calendar-back"_s));
    EXPECT_EQ(nav->routes().size(), 1);
    PlanPage plan;
    EXPECT_NE(plan.todayCard()->findChild<CalendarTodayCard*>(), nullptr);
}

// A month with a leap lunar month and several marks, at the three sizes,
// light and dark; then the sheet and the plan tab's card.
TEST_F(CalendarScreensTest, Shots) {
    // The sixth lunar month of 2025 is repeated, and the leap month starts on 25 July, the day
    // selected for the shots. The yearly mark from 2021 falls on that day too.
    Clock::setFixed(QDateTime(screenDay(2025, 7, 28), QTime(10, 0)));
    save(screenMark(u"a"_s, u"出发去大理"_s, screenDay(2025, 8, 2)));
    save(screenMark(u"b"_s, u"在一起"_s, screenDay(2021, 7, 25), CalendarMarkKind::anniversary, true, u"第一次一起看海"_s));
    save(screenMark(u"c"_s, u"考试"_s, screenDay(2025, 7, 30)));
    save(screenMark(u"d"_s, u"妈妈生日"_s, screenDay(1968, 7, 28), CalendarMarkKind::countdown, true));
    save(screenMark(u"e"_s, u"搬家"_s, screenDay(2024, 7, 12), CalendarMarkKind::anniversary));
    struct Size {
        const char* name;
        int w, h;
    } sizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};
    for (bool dark : {false, true}) {
        // The theme is applied before any page of this round is built, so each page is created
        // under the theme it is shown in.
        TovraContext::applyAppTheme(dark);
        for (const auto& s : sizes) {
            CalendarPage* page = openPage(s.w, s.h);
            page->controller()->selectDay(screenDay(2025, 7, 25));
            settle();
            tovra::test::saveShot(nav, u"calendar-%1-%2"_s.arg(QLatin1String(s.name), dark ? u"dark"_s : u"light"_s));
            if (s.w == 390) {
                // Five marks were saved, so index 1 exists; the shot shows whichever mark the
                // store lists second.
                page->openSheet(CalendarStore::instance().marks()[1]);
                settle();
                tovra::test::saveShot(nav, u"calendar-sheet-%1"_s.arg(dark ? u"dark"_s : u"light"_s));
                // The sheet is popped here and the page after it, so each size starts again from
                // the bottom route alone.
                nav->pop();
                settle();
            }
            nav->pop();
            settle();
        }
        for (int w : {390, 1024}) {
            PlanPage plan;
            plan.resize(w, 700);
            plan.show();
            settle();
            tovra::test::saveShot(&plan, u"plan-today-%1-%2"_s.arg(w).arg(dark ? u"dark"_s : u"light"_s));
        }
    }
}

// Keyboard only: the page opens on the grid; Tab then reaches the back
// button, the month arrows, 今天, + and every mark card, and each does its
// job with Enter; the mark sheet opens ready to type its title.
TEST_F(CalendarScreensTest, TabReachesEveryControlAndTheSheetOpensOnItsTitle) {
    save(screenMark(u"a"_s, u"考试"_s, screenDay(2026, 12, 20)));
    save(screenMark(u"b"_s, u"在一起"_s, screenDay(2020, 12, 22), CalendarMarkKind::anniversary, true));
    for (const QSize size : {QSize(390, 844), QSize(1440, 900)}) {
        SCOPED_TRACE(size.width());
        CalendarPage* page = openPage(size.width(), size.height());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), page->grid()) << "the page opens on the grid";
        const QList<QWidget*> chain = tovra::test::tabChain(page->grid());
        QStringList missed;
        // Compares the controls that react to the mouse with those reached by Tab, and names each
        // one missed. A new clickable control without tab focus therefore fails here without being
        // listed by hand.
        for (QWidget* w : tovra::test::missedByTab(tovra::test::mouseControls(page), chain)) missed << tovra::test::describe(w);
        EXPECT_TRUE(missed.isEmpty()) << missed.join(u'\n').toStdString();
        for (const QString& name : {u"calendar-back"_s, u"calendar-prev-month"_s, u"calendar-next-month"_s,
                                    u"calendar-today"_s, u"calendar-add"_s})
            EXPECT_TRUE(chain.contains(page->findChild<QWidget*>(name))) << name.toStdString();
        int cards = 0;
        for (QWidget* w : chain) cards += w->inherits("CalendarMarkTile") ? 1 : 0;
        EXPECT_EQ(cards, 2);

        // Enter on the next-month arrow, then on 今天.
        page->findChild<QWidget*>(u"calendar-next-month"_s)->setFocus(Qt::TabFocusReason);
        // The key goes to whatever holds the focus, not to the button directly, so a button that
        // refuses focus fails the test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        EXPECT_EQ(page->findChild<TovraLabel*>(u"calendar-month-label"_s)->text(), u"2027年1月"_s);
        page->findChild<QWidget*>(u"calendar-today"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        EXPECT_EQ(page->findChild<TovraLabel*>(u"calendar-month-label"_s)->text(), u"2026年12月"_s);

        // + opens the sheet with its title focused: what is typed lands there.
        page->findChild<QWidget*>(u"calendar-add"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        ASSERT_NE(sheet(), nullptr);
        auto* title = sheet()->findChild<TovraField*>(u"calendar-mark-title"_s);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), title->editor());
        // Chinese text arrives from an input method as a commit string, not as key presses, so the
        // event is built by hand and sent to the focused editor.
        QInputMethodEvent commit;
        commit.setCommitString(u"搬家"_s);
        QApplication::sendEvent(QApplication::focusWidget(), &commit);
        EXPECT_EQ(title->text(), u"搬家"_s);
        // Leaves the sheet without saving, then the page. A saved mark would make three cards in
        // the second round, where two are expected.
        nav->pop();
        settle();
        nav->pop();
        settle();
    }
}
