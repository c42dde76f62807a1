/*
 * Checks dialogs, sheets and the date picker as popups on the root navigator, from opening to the
 * value their caller awaits. A popup is shown with a null context, its task is awaited into an
 * optional owned by the test, the stepped clock runs the transition, and mouse or key events close
 * it. An empty optional therefore means the popup is still open. Events have to be processed after
 * a close before the result is read, and the exit animation has to run before the popup is really
 * gone. Root navigator, theme and reduced motion are process-wide and are put back after each
 * test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

#include "app/tovra_app.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/date_picker.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_button.h"

using tovra::test::SteppingAnimationDriver;

namespace {

// Leaves *out empty until the popup closes. After that it holds a QVariant, which is invalid when
// the popup was dismissed without a value. The target must outlive the wait.
QCoro::Task<> awaitInto(QCoro::Task<QVariant> task, std::optional<QVariant>* out) { *out = co_await std::move(task); }
// The outer optional says whether the picker has closed, the inner one whether a day was chosen.
// Cancelling gives a filled outer and an empty inner optional.
QCoro::Task<> awaitDate(QCoro::Task<std::optional<QDate>> task, std::optional<std::optional<QDate>>* out) {
    *out = co_await std::move(task);
}

// A shown root navigator with one page.
class ModalTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        nav = new Navigator;
        nav->resize(390, 760);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) {
            auto* page = new QLabel(QStringLiteral("首页"));
            page->setAlignment(Qt::AlignCenter);
            return page;
        }));
        nav->show();
        // Keyboard focus needs an active window, and key() sends to the focus widget.
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        QApplication::processEvents();
    }
    void TearDown() override {
        // Cleared before the delete, so the root never points at a destroyed navigator.
        Navigator::setRoot(nullptr);
        delete nav;
        Motion::setReduced(false);
        // One test switches the app to the dark palette, which would otherwise carry over to the
        // tests after it.
        TovraContext::applyAppTheme(false);
        AppFixture::TearDown();
    }
    // The default of 400 ms is longer than any transition used here, the longest being 300 ms, and
    // it is stepped frame by frame instead of in one jump.
    void settle(int ms = 400) { clock.advanceInFrames(ms); }
    // Falls back to the navigator when nothing has focus, so Esc and Tab still have a receiver.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : nav;
        QTest::keyClick(target, k, m);
    }

    SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
};

// A PaperDialog with one "确定" button that closes it with 42.
QWidget* okDialog(Route&, bool close = true) {
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->addWidget(new QLabel(QStringLiteral("确定要删除这条记录吗？")));
    auto* ok = new AccentButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("ok"));
    l->addWidget(ok);
    auto* d = new PaperDialog(body, {.showClose = close});
    // The 42 travels as the route's result to whoever awaits the dialog. With the button as
    // context, the connection ends when the button is destroyed.
    QObject::connect(ok, &Pressable::activated, ok, [ok] { tovraCloseRoute(ok, 42); });
    // Return activates this button even if the focus is elsewhere in the dialog.
    d->setDefaultButton(ok);
    return d;
}

QPoint inWindow(QWidget* w, QPoint p, QWidget* top) { return w->mapTo(top, p); }

}  // namespace

TEST_F(ModalTest, DialogOpensOnTheRootNavigatorAndReturnsItsResult) {
    std::optional<QVariant> result;
    // A null context makes the popup open on the navigator set with Navigator::setRoot().
    awaitInto(showTovraDialog(nullptr, [](Route& r) { return okDialog(r); }), &result);
    ASSERT_EQ(nav->popupCount(), 1);
    Route* route = nav->top();
    // Alpha 0x66 is 102, and 102 / 255 is 0.4.
    EXPECT_EQ(route->options().barrierColor.rgba(), 0x66000000u) << "40 % black over a light palette";
    EXPECT_EQ(route->options().barrierLabel, QStringLiteral("关闭"));
    EXPECT_TRUE(route->hasBackdrop()) << "blurred once at opening";
    // 280 ms in: scaling up from 0.965 on ease-out-quint.
    clock.advance(140);
    // The value follows plain time, 140 of 280 ms. The easing is applied later, when look() turns
    // it into a scale.
    EXPECT_NEAR(route->animationValue(), 0.5, 0.02);
    tovra::test::saveShot(nav, QStringLiteral("dialog-opening"));
    const PopupLook mid = route->options().look(0.5);
    EXPECT_GT(mid.scale, 0.965);
    EXPECT_LT(mid.scale, 1.0);
    // The opening starts slightly small and 2.2 % low, but at full opacity.
    EXPECT_NEAR(route->options().look(0).scale, 0.965, 1e-9);
    EXPECT_NEAR(route->options().look(0).offsetFraction.y(), 0.022, 1e-9);
    EXPECT_NEAR(route->options().look(0).opacity, 1.0, 1e-9) << "the page itself does not fade";
    // Together with the first 140 ms this reaches 279, one short of the end, which pins the
    // duration to exactly 280 ms.
    clock.advance(139);
    EXPECT_TRUE(nav->isAnimating());
    clock.advance(1);
    EXPECT_FALSE(nav->isAnimating());
    // Tracks the widget beyond the close, so its deletion can be checked at the end.
    QPointer<QWidget> content = route->widget();
    auto* ok = content->findChild<AccentButton*>(QStringLiteral("ok"));
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    // Lets the awaiting coroutine resume. The result is there before the exit animation has taken
    // a single step.
    QApplication::processEvents();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toInt(), 42);
    // 200 ms out, then nothing of the dialog is left.
    clock.advance(199);
    EXPECT_TRUE(nav->isAnimating());
    clock.advance(1);
    EXPECT_FALSE(nav->isAnimating());
    // The finished dialog is removed by a deferred delete, which has to be delivered explicitly
    // here because no event loop is running.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(content.isNull());
    EXPECT_EQ(nav->popupCount(), 0);
}

TEST_F(ModalTest, DialogBarrierFollowsThePaletteAndReducedMotionIsInstant) {
    TovraContext::applyAppTheme(true);
    Route* dark = pushTovraDialog(nullptr, [](Route& r) { return okDialog(r); });
    // Alpha 0x99 is 153, and 153 / 255 is 0.6.
    EXPECT_EQ(dark->options().barrierColor.rgba(), 0x99000000u) << "60 % black over a dark palette";
    nav->pop();
    settle();
    TovraContext::applyAppTheme(false);
    // Set before the push. From here on the clock stands still, so opening and closing must both
    // be complete at once.
    Motion::setReduced(true);
    Route* r = pushTovraDialog(nullptr, [](Route& r) { return okDialog(r); });
    EXPECT_FALSE(nav->isAnimating());
    EXPECT_DOUBLE_EQ(r->animationValue(), 1.0);
    EXPECT_FALSE(r->hasBackdrop()) << "no backdrop blur with reduced motion";
    nav->pop();
    EXPECT_FALSE(nav->isAnimating());
    EXPECT_EQ(nav->popupCount(), 0);
}

TEST_F(ModalTest, PaperDialogClosesOnATapOutsideTheCardOnly) {
    struct Case {
        const char* name;
        QPoint from;     // relative to the dialog's top-left
        int travel;      // pixels the pointer moves before release
        bool inside;     // press inside the card
        bool closes;
    };
    // The pair of 14 and 15 px marks the border between a tap, which closes, and a drag, which
    // does not.
    const Case cases[] = {
        {"tap outside", QPoint(6, 6), 0, false, true},
        {"14 px outside", QPoint(6, 6), 14, false, true},
        {"15 px is a drag", QPoint(6, 6), 15, false, false},
        {"tap on the card's padding", QPoint(), 0, true, false},
    };
    for (const Case& c : cases) {
        std::optional<QVariant> result;
        awaitInto(showTovraDialog(nullptr, [](Route& r) { return okDialog(r); }), &result);
        settle();
        auto* d = qobject_cast<PaperDialog*>(nav->top()->widget());
        ASSERT_TRUE(d) << c.name;
        // Four pixels in from the card's corner is padding, clear of both the button and the
        // barrier.
        const QPoint from = c.inside ? d->cardRect().topLeft() + QPoint(4, 4) : c.from;
        // The press lands on the scroll view's viewport and travels up to the dialog.
        QWidget* target = d->childAt(from) ? d->childAt(from) : d;
        const QPoint local = target->mapFrom(d, from);
        QTest::mousePress(target, Qt::LeftButton, {}, local);
        // The release lands the given distance from the press with no move event between, so the
        // two end points alone decide whether it was a tap.
        QTest::mouseRelease(target, Qt::LeftButton, {}, local + QPoint(c.travel, 0));
        QApplication::processEvents();
        // A closing popup is no longer counted, even though its exit animation has not run yet.
        EXPECT_EQ(nav->popupCount() == 0, c.closes) << c.name;
        if (c.closes) {
            ASSERT_TRUE(result) << c.name;
            // Dismissing still completes the await, but with an invalid QVariant, which is how a
            // caller tells it from an answer.
            EXPECT_FALSE(result->isValid()) << "closed without a value: " << c.name;
        } else {
            nav->pop();
        }
        // Runs out the exit, so the next case does not meet a dialog that is still leaving.
        settle();
    }
}

TEST_F(ModalTest, MustConfirmDialogIgnoresOutsideTapsAndEscButEnterRunsTheDefault) {
    std::optional<QVariant> result;
    // The two flags are separate: okDialog's false drops the close button, and the last argument
    // makes the dialog refuse taps outside and Esc.
    awaitInto(showTovraDialog(nullptr, [](Route& r) { return okDialog(r, false); }, false), &result);
    settle();
    auto* d = qobject_cast<PaperDialog*>(nav->top()->widget());
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->closeButton());
    QWidget* target = d->childAt(QPoint(6, 6)) ? d->childAt(QPoint(6, 6)) : d;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(d, QPoint(6, 6)));
    key(Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(nav->popupCount(), 1) << "dismissible: false holds for taps and Esc";
    // Still empty, so neither the tap nor Esc has ended the wait.
    EXPECT_FALSE(result);
    key(Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toInt(), 42);
}

TEST_F(ModalTest, EscAndTheCloseButtonDismissADialog) {
    std::optional<QVariant> first;
    awaitInto(showTovraDialog(nullptr, [](Route& r) { return okDialog(r); }), &first);
    settle();
    key(Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isValid());
    settle();

    std::optional<QVariant> second;
    awaitInto(showTovraDialog(nullptr, [](Route& r) { return okDialog(r); }), &second);
    settle();
    auto* d = qobject_cast<PaperDialog*>(nav->top()->widget());
    ASSERT_TRUE(d && d->closeButton());
    EXPECT_EQ(d->closeButton()->accessibleName(), QStringLiteral("关闭"));
    // A pop guard may keep it open.
    bool allow = false;
    // The guard is asked again at each attempt and reads the local by reference, so the same click
    // is refused first and accepted after the flag changes.
    nav->top()->setPopGuard([&allow] { return allow; });
    QTest::mouseClick(d->closeButton(), Qt::LeftButton, {}, d->closeButton()->rect().center());
    EXPECT_EQ(nav->popupCount(), 1);
    allow = true;
    QTest::mouseClick(d->closeButton(), Qt::LeftButton, {}, d->closeButton()->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isValid());
}

TEST_F(ModalTest, TabStaysInsideTheTopPopup) {
    // Controls on the page below must never take focus while a dialog is up.
    auto* below = new TovraTextButton(QStringLiteral("页面按钮"), nav->top()->widget());
    below->show();
    // The dialog stays open until TearDown deletes the navigator, which is after this body has
    // ended, so the result cannot be a local here.
    awaitInto(showTovraDialog(nullptr, [](Route& r) { return okDialog(r); }), new std::optional<QVariant>);
    settle();
    QWidget* popup = nav->top()->widget();
    // Six presses go past the dialog's two buttons, so focus has to wrap round inside the popup
    // instead of reaching the button below.
    for (int i = 0; i < 6; ++i) {
        key(Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_TRUE(popup->isAncestorOf(QApplication::focusWidget())) << "Tab " << i;
    }
    // The reverse direction must stay inside as well.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(popup->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(ModalTest, GeneralDialogUsesTheCallersTransitionAndClosesIn200ms) {
    std::optional<QVariant> result;
    QList<double> seen;
    // Records each progress value it is asked for, then maps it: 0.5 gives half opacity and a 20
    // px shift down, and 1 gives the page at rest.
    TovraTransitionBuilder fadeUp = [&seen](double t) {
        seen.append(t);
        return PopupLook{.opacity = t, .offset = QPointF(0, (1 - t) * 40)};
    };
    awaitInto(showTovraGeneralDialog(nullptr,
                                     {.barrierColor = QColor(0, 0, 0, 0xCC), .barrierDismissible = false,
                                      .barrierLabel = "关闭呼吸", .transitionDuration = 300},
                                     [](Route&) { return new QLabel(QStringLiteral("呼吸")); }, fadeUp),
              &result);
    Route* r = nav->top();
    EXPECT_EQ(r->kind(), Route::Kind::GeneralDialog);
    EXPECT_EQ(r->options().barrierLabel, QStringLiteral("关闭呼吸"));
    EXPECT_EQ(r->widget()->geometry(), nav->rect()) << "the page covers the window";
    clock.advance(150);
    ASSERT_FALSE(seen.isEmpty());
    // Halfway through the 300 ms the caller asked for, so the builder receives plain progress and
    // any easing is left to it.
    EXPECT_NEAR(seen.last(), 0.5, 0.02);
    EXPECT_TRUE(r->widget()->graphicsEffect()) << "drawn through the transition while it moves";
    clock.advance(150);
    EXPECT_FALSE(nav->isAnimating());
    EXPECT_FALSE(r->widget()->graphicsEffect()) << "the live page at rest";
    // False means Esc was not used here. A pop from code, as below, still closes the dialog.
    EXPECT_FALSE(nav->handleEscape()) << "not dismissible";
    nav->pop(7);
    // The exit takes 200 ms although the caller chose 300 for the opening, so the duration applies
    // to one direction only.
    clock.advance(199);
    EXPECT_TRUE(nav->isAnimating());
    clock.advance(1);
    EXPECT_FALSE(nav->isAnimating());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toInt(), 7);
}

TEST_F(ModalTest, SheetSlidesUpAndDragsDownToDismiss) {
    auto sheetBody = [](Route&) {
        auto* w = new QWidget;
        w->setMinimumHeight(300);
        return w;
    };
    std::optional<QVariant> result;
    awaitInto(showTovraSheet(nullptr, {}, sheetBody), &result);
    Route* r = nav->top();
    EXPECT_EQ(r->options().forwardMs, 300);
    EXPECT_EQ(r->options().reverseMs, 220);
    QWidget* sheet = r->widget();
    clock.advance(150);
    tovra::test::saveShot(nav, QStringLiteral("sheet-opening"));
    // At rest the sheet's bottom edge meets the window's, so any larger y means it is still partly
    // below.
    const int restTop = nav->height() - sheet->height();
    EXPECT_GT(sheet->y(), restTop) << "still sliding up";
    settle();
    EXPECT_EQ(sheet->y(), restTop);
    EXPECT_EQ(sheet->width(), nav->width());

    // A short drag springs back; a drag past half its height closes it.
    QWidget* layer = sheet->parentWidget();
    // The press point in the layer's coordinates. The sheet moves with the drag and the layer does
    // not, so later positions are given relative to the layer.
    const QPoint start = sheet->geometry().topLeft() + QPoint(40, 40);
    QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(40, 40));
    // Carries the left button as held, which marks the move as part of a drag, and goes directly
    // to the layer.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 60)), QPointF(layer->mapToGlobal(start + QPoint(0, 60))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(layer, &move);
    EXPECT_EQ(sheet->y(), restTop + 60);
    // The pointer rests 400 ms before it lets go, so the drag does not end in a quick flick.
    QTest::mouseRelease(layer, Qt::LeftButton, {}, start + QPoint(0, 60), 400);
    settle();
    EXPECT_EQ(sheet->y(), restTop) << "back in place";
    EXPECT_EQ(nav->popupCount(), 1);

    QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(40, 40));
    // Six tenths of the height is just past the halfway mark. The first drag covered only 60 px of
    // a sheet at least 300 px tall.
    const QPoint far = start + QPoint(0, sheet->height() * 6 / 10);
    QMouseEvent move2(QEvent::MouseMove, QPointF(far), QPointF(layer->mapToGlobal(far)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(layer, &move2);
    QTest::mouseRelease(layer, Qt::LeftButton, {}, far, 400);
    QApplication::processEvents();
    ASSERT_TRUE(result);
    // Dragging a sheet away completes the await without a value, just like dismissing a dialog.
    EXPECT_FALSE(result->isValid());
    settle();
    EXPECT_EQ(nav->popupCount(), 0);
}

TEST_F(ModalTest, SheetBarrierAndEscFollowIsDismissible) {
    auto body = [](Route&) { return new QLabel(QStringLiteral("选项")); };
    // With this option off, neither the barrier tap nor Esc closes the sheet, while pop() from
    // code still does.
    pushTovraSheet(nullptr, {.isDismissible = false}, body);
    settle();
    // The sheet sits at the bottom of its parent layer, so a point near the layer's top-left
    // corner hits the barrier.
    QTest::mouseClick(nav->top()->widget()->parentWidget(), Qt::LeftButton, {}, QPoint(10, 10));
    key(Qt::Key_Escape);
    EXPECT_EQ(nav->popupCount(), 1);
    nav->pop();
    settle();
    pushTovraSheet(nullptr, {}, body);
    settle();
    QTest::mouseClick(nav->top()->widget()->parentWidget(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(nav->popupCount(), 0) << "a barrier tap closes it";
    settle();
    pushTovraSheet(nullptr, {}, body);
    settle();
    key(Qt::Key_Escape);
    EXPECT_EQ(nav->popupCount(), 0);
    settle();
    // Not scroll-controlled: at most 9/16 of the height.
    pushTovraSheet(nullptr, {}, [](Route&) {
        auto* w = new QWidget;
        w->setMinimumHeight(2000);
        return w;
    });
    settle();
    // The body asks for 2000 px in a 760 px window. 760 * 9 / 16 is 427 in integers, and the extra
    // pixel allows for rounding.
    EXPECT_LE(nav->top()->widget()->height(), nav->height() * 9 / 16 + 1);
}

TEST_F(ModalTest, OpaqueSurfaceMakesTranslucentPalettesOpaque) {
    for (const TovraColors* p : {&TovraColors::lightPalette(), &TovraColors::darkPalette()}) {
        // The input must be translucent, or the checks below would pass without any conversion.
        ASSERT_LT(p->surface.alphaF(), 0.999);
        const TovraColors o = tovraOpaqueColors(*p);
        // Surface and background both become the sheet colour, tints lose their transparency, and
        // surface2 is kept as it is.
        EXPECT_EQ(o.surface.rgba(), p->sheet().rgba());
        EXPECT_EQ(o.bg.rgba(), p->sheet().rgba());
        EXPECT_EQ(o.tintBlue.alpha(), 255);
        EXPECT_EQ(o.accent.rgba(), p->accent.rgba()) << "inks and accents stay";
        EXPECT_EQ(o.surface2.rgba(), p->surface2.rgba());
    }
    // A palette whose surface is already opaque comes back equal to the input in every compared
    // colour.
    const TovraColors solid = TovraColors::lightPalette().copyWith({.surface = QColor(250, 250, 250)});
    EXPECT_TRUE(tovraOpaqueColors(solid) == solid);
    // Content inside a dialog reads the opaque palette.
    Route* r = pushTovraDialog(nullptr, [](Route& r) { return okDialog(r); });
    EXPECT_EQ(TovraContext::c(r->widget()).surface.alpha(), 255);
}

TEST_F(ModalTest, DatePickerPagesWithinItsLimitsAndReturnsThePickedDay) {
    std::optional<std::optional<QDate>> result;
    // The arguments are the initial day, the first day and the last day. This range touches three
    // months, so paging can meet both ends.
    awaitDate(showTovraDatePicker(nullptr, QDate(2026, 12, 15), QDate(2026, 11, 20), QDate(2027, 1, 10)), &result);
    settle();
    auto* picker = qobject_cast<TovraDatePicker*>(nav->top()->widget());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->selected(), QDate(2026, 12, 15));
    EXPECT_EQ(TovraDatePicker::headerText(picker->selected()), QStringLiteral("12月15日周二"));
    EXPECT_EQ(TovraDatePicker::monthText(picker->shownMonth()), QStringLiteral("2026年12月"));
    // Month paging stops at the months of the limits.
    EXPECT_TRUE(picker->canPagePrevious());
    QTest::mouseClick(picker->previousButton(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(picker->shownMonth(), QDate(2026, 11, 1));
    EXPECT_FALSE(picker->canPagePrevious());
    EXPECT_FALSE(picker->previousButton()->isActive());
    // Calling the method directly at the first month changes nothing, so the limit does not depend
    // on the button being inactive.
    picker->pagePrevious();
    EXPECT_EQ(picker->shownMonth(), QDate(2026, 11, 1));
    // Days before the first day cannot be picked by mouse.
    TovraCalendarGrid* grid = picker->grid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(QDate(2026, 11, 19)).center());
    // The refused click leaves December's day selected although November is on show: paging moves
    // the view and not the selection.
    EXPECT_EQ(picker->selected(), QDate(2026, 12, 15));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(QDate(2026, 11, 25)).center());
    EXPECT_EQ(picker->selected(), QDate(2026, 11, 25));
    // November to January takes two steps, and January holds the last allowed day, so paging ends
    // there.
    picker->pageNext();
    picker->pageNext();
    EXPECT_EQ(picker->shownMonth(), QDate(2027, 1, 1));
    EXPECT_FALSE(picker->canPageNext());

    // The keyboard: arrows, a month with Page Down, limits clamp.
    grid->setFocus();
    // Each step starts from the day the one before left. The first starts from 25 November
    // although January is on show, so keys act on the selection and bring its month back into
    // view. Down adds a week: 26 November becomes 3 December.
    struct Step { Qt::Key key; Qt::KeyboardModifiers mods; QDate expect; } steps[] = {
        {Qt::Key_Right, Qt::NoModifier, QDate(2026, 11, 26)},
        {Qt::Key_Down, Qt::NoModifier, QDate(2026, 12, 3)},
        {Qt::Key_Up, Qt::NoModifier, QDate(2026, 11, 26)},
        {Qt::Key_Home, Qt::NoModifier, QDate(2026, 11, 20)},   // the 1st is before the limit
        {Qt::Key_Left, Qt::NoModifier, QDate(2026, 11, 20)},   // stays on the first day
        {Qt::Key_PageDown, Qt::NoModifier, QDate(2026, 12, 20)},
        {Qt::Key_PageDown, Qt::ShiftModifier, QDate(2027, 1, 10)},  // a year on, clamped to the last day
        {Qt::Key_End, Qt::NoModifier, QDate(2027, 1, 10)},
        {Qt::Key_PageUp, Qt::NoModifier, QDate(2026, 12, 10)},
    };
    for (const Step& s : steps) {
        QTest::keyClick(grid, s.key, s.mods);
        EXPECT_EQ(picker->selected(), s.expect) << QTest::toString(s.expect);
        EXPECT_EQ(picker->shownMonth(), QDate(s.expect.year(), s.expect.month(), 1));
    }
    // Tab runs through the picker's controls only.
    for (int i = 0; i < 8; ++i) {
        key(Qt::Key_Tab);
        EXPECT_TRUE(picker->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == picker);
    }
    grid->setFocus();
    // Return on the grid accepts the selection, which the last step left at 10 December.
    QTest::keyClick(grid, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(result);
    // The first check shows the picker has closed, this one that a day was chosen.
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, QDate(2026, 12, 10));
}

TEST_F(ModalTest, DatePickerYearListAndCancel) {
    std::optional<std::optional<QDate>> result;
    awaitDate(showTovraDatePicker(nullptr, QDate(2030, 5, 31), QDate(2020, 1, 1), QDate(2035, 3, 15)), &result);
    settle();
    auto* picker = qobject_cast<TovraDatePicker*>(nav->top()->widget());
    ASSERT_TRUE(picker);
    QTest::mouseClick(picker->yearToggle(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(picker->yearMode());
    TovraCalendarGrid* grid = picker->grid();
    EXPECT_FALSE(grid->yearRect(2030).isEmpty()) << "the year on show is in the list";
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->yearRect(2032).center());
    EXPECT_FALSE(picker->yearMode());
    // Choosing a year keeps month and day and switches back to the calendar.
    EXPECT_EQ(picker->selected(), QDate(2032, 5, 31));
    // Picking the last year keeps the day within the limit.
    picker->setYearMode(true);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);  // three years on
    QTest::keyClick(grid, Qt::Key_Return);
    // Down moves one row, from 2032 to 2035. 31 May 2035 lies past the last day, so the selection
    // is pulled back to 15 March.
    EXPECT_EQ(picker->selected(), QDate(2035, 3, 15));
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton, {}, picker->cancelButton()->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(result);
    // The selection had changed twice by now, yet cancelling reports none of it.
    EXPECT_FALSE(*result) << "cancel gives no day";
    // An initial day outside the range is moved into it; Esc cancels.
    std::optional<std::optional<QDate>> second;
    awaitDate(showTovraDatePicker(nullptr, QDate(2019, 6, 1), QDate(2020, 1, 1), QDate(2020, 12, 31)), &second);
    settle();
    picker = qobject_cast<TovraDatePicker*>(nav->top()->widget());
    // 1 June 2019 is before the range, so the picker starts on its first day.
    EXPECT_EQ(picker->selected(), QDate(2020, 1, 1));
    key(Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);
}

// The app's own root view: popups land on its navigator, are awaited, and
// take the keyboard.
class AppRootModalTest : public tovra::test::AppFixture {
protected:
    SteppingAnimationDriver clock;
};

TEST_F(AppRootModalTest, PopupsOpenOnTheAppRootAndCloseByKeyboard) {
    // Replaces the theme applier with one that does nothing before the app is built. The inner
    // block destroys the app before the applier is reset at the end.
    TovraApp::setThemeApplier([](bool) {});
    {
        TovraApp app;
        app.resize(1200, 720);
        app.show();
        QApplication::setActiveWindow(&app);
        // The app registers its own navigator as the root, which is why the null contexts below
        // open on it.
        ASSERT_EQ(Navigator::root(), app.navigator());
        std::optional<QVariant> result;
        awaitInto(showTovraDialog(nullptr, [](Route& r) { return okDialog(r); }), &result);
        // 300 ms covers the dialog's 280 ms opening and, further down, its 200 ms exit.
        clock.advanceInFrames(300);
        EXPECT_EQ(app.navigator()->popupCount(), 1);
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->toInt(), 42);
        clock.advanceInFrames(300);
        std::optional<std::optional<QDate>> day;
        awaitDate(showTovraDatePicker(nullptr, QDate(2026, 12, 15), QDate(2026, 1, 1), QDate(2026, 12, 31)), &day);
        clock.advanceInFrames(300);
        // Nothing has been clicked, so the picker itself must have put the focus where Left moves
        // the day, from the 15th to the 14th.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_TRUE(day && *day);
        EXPECT_EQ(**day, QDate(2026, 12, 14));
        clock.advanceInFrames(300);
        EXPECT_EQ(app.navigator()->popupCount(), 0);
    }
    TovraApp::setThemeApplier({});
}

TEST_F(ModalTest, DatePickerTakesATypedDateWithinItsLimits) {
    std::optional<std::optional<QDate>> result;
    awaitDate(showTovraDatePicker(nullptr, QDate(2026, 12, 15), QDate(2026, 1, 1), QDate(2026, 12, 31)), &result);
    settle();
    auto* picker = qobject_cast<TovraDatePicker*>(nav->top()->widget());
    ASSERT_TRUE(picker);
    // The label names the mode a press leads to and not the current one, so it changes with each
    // switch.
    EXPECT_EQ(picker->modeToggle()->accessibleName(), QStringLiteral("切换到输入模式"));
    QTest::mouseClick(picker->modeToggle(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(picker->inputMode());
    // The field starts with the selected day written with slashes.
    EXPECT_EQ(picker->inputField()->text(), QStringLiteral("2026/12/15"));
    EXPECT_EQ(picker->modeToggle()->accessibleName(), QStringLiteral("切换到日历模式"));
    // A thirteenth month and a word are both format errors. 2 January 2027 is a real date but
    // comes after the last day, so it gets the range error instead.
    struct Case { const char* typed; const char* error; } cases[] = {
        {"2026/13/01", "格式无效。"}, {"明天", "格式无效。"}, {"2027/01/02", "超出范围。"},
    };
    QLineEdit* edit = picker->inputField()->lineEdit();
    // A rejected entry leaves the picker open and the wait unfinished, so the cases can all use
    // the same field.
    for (const Case& c : cases) {
        edit->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(picker->inputError(), QString::fromUtf8(c.error)) << c.typed;
        EXPECT_FALSE(result) << "stays open: " << c.typed;
    }
    // Parsing is a static step that knows nothing of the limits. It accepts dashes, single digits
    // and the Chinese date form as well as slashes.
    EXPECT_EQ(TovraDatePicker::parseTyped(QStringLiteral("2026-3-7")), QDate(2026, 3, 7));
    EXPECT_EQ(TovraDatePicker::parseTyped(QStringLiteral("2026年3月7日")), QDate(2026, 3, 7));
    // After three rejected entries a valid date in range is accepted with Return, so an earlier
    // error does not block the field.
    edit->setText(QStringLiteral("2026/03/07"));
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, QDate(2026, 3, 7));
}
