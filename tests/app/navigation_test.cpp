/*
 * Exercises the navigator, the observer that counts its routes and the app's route table, using
 * cheap label pages instead of real screens. NavHarness joins a Navigator to a TovraRouteObserver:
 * tests push, pop or replace on the navigator and read the outcome from its stack, the observer's
 * counts or the popup flag in AppState. Results of awaited dialogs arrive through the event loop,
 * so those tests wait for them instead of reading them at once. The route table tests check name
 * clean-up and transition lengths, the latter on a hand-driven animation clock.
 */
#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "app/app_keys.h"
#include "app/friendly_error.h"
#include "app/routes.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"

namespace {

// The builder copies the name because it runs when the route is pushed, after this helper has
// returned. Pushing hands the route to the navigator; a route that is never pushed has to be
// deleted by the test.
Route* page(const QString& name) {
    Route::Options o;
    o.name = name;
    return new Route(o, [name](Route&) { return new QLabel(name); });
}

// The content is 200 by 120 in a navigator of 390 by 844, which leaves barrier around it for the
// tests to click on.
Route* dialog(const QString& name, bool dismissible = true) {
    Route::Options o;
    o.name = name;
    o.kind = Route::Kind::Dialog;
    o.barrierDismissible = dismissible;
    return new Route(o, [](Route&) {
        auto* w = new QLabel(QStringLiteral("dialog"));
        w->setFixedSize(200, 120);
        return w;
    });
}

struct NavHarness {
    // The observer and its sink are connected before the first push, so /home is already counted
    // and each test starts at page depth 1. The sink captures this, so the harness has to stay
    // where it was built.
    NavHarness() {
        nav.resize(390, 844);
        obs.attach(&nav);
        obs.setPopupActiveSink([this](bool a) {
            popupActive = a;
            AppState::instance().setPopupActive(a);
        });
        nav.push(page(QStringLiteral("/home")));  // the gate's route
    }
    Navigator nav;
    TovraRouteObserver obs;
    bool popupActive = false;
};

}  // namespace

// Pages and popups are counted apart: opening the dialog raises only the popup depth, and closing
// it leaves page depth 2 until the page itself is popped.
TEST(RouteObserver, PageDialogSequence) {
    NavHarness h;
    ASSERT_EQ(h.obs.pageDepth.value(), 1);
    h.nav.push(page(QStringLiteral("/ledger")));
    EXPECT_EQ(h.obs.pageDepth.value(), 2);
    EXPECT_EQ(h.obs.pageName.value(), QStringLiteral("/ledger"));
    h.nav.push(dialog(QStringLiteral("d")));
    EXPECT_EQ(h.obs.popupDepth.value(), 1);
    EXPECT_TRUE(h.popupActive);
    EXPECT_TRUE(AppState::instance().popupActive());
    EXPECT_EQ(h.obs.pageName.value(), QStringLiteral("/ledger"));  // a popup is no page
    h.nav.pop();
    EXPECT_EQ(h.obs.popupDepth.value(), 0);
    EXPECT_FALSE(AppState::instance().popupActive());
    h.nav.pop();
    EXPECT_EQ(h.obs.pageDepth.value(), 1);
    EXPECT_EQ(h.obs.popupDepth.value(), 0);
    EXPECT_EQ(h.obs.pageName.value(), QStringLiteral("/home"));
}

// The process keeps one observer while root views come and go (a new sign-in
// gate, each test): a navigator that goes never pops its routes.
TEST(RouteObserver, AttachingANewNavigatorStartsItsCountsAfresh) {
    TovraRouteObserver obs;
    {
        // The scope ends with two pages and a dialog still on the stack, so the observer is left
        // at 2 and 1 with no pop to bring it down. Attaching the next navigator has to clear that.
        Navigator old;
        obs.attach(&old);
        old.push(page(QStringLiteral("/home")));
        old.push(page(QStringLiteral("/ledger")));
        old.push(dialog(QStringLiteral("d")));
        ASSERT_EQ(obs.pageDepth.value(), 2);
        ASSERT_EQ(obs.popupDepth.value(), 1);
    }
    Navigator fresh;
    obs.attach(&fresh);
    EXPECT_EQ(obs.pageDepth.value(), 0);
    EXPECT_EQ(obs.popupDepth.value(), 0);
    EXPECT_EQ(obs.pageName.value(), std::nullopt);
    fresh.push(page(QStringLiteral("/home")));
    EXPECT_EQ(obs.pageDepth.value(), 1);
    EXPECT_EQ(obs.pageName.value(), QStringLiteral("/home"));
}

TEST(RouteObserver, ClampsAndReplacements) {
    NavHarness h;
    Route* d = dialog(QStringLiteral("d"));
    // Called directly on the observer, without a push before it: the depth must stop at 0 and not
    // go to -1, or the next real popup would count as none.
    h.obs.didPop(d, nullptr);  // a stray pop with no popup open
    EXPECT_EQ(h.obs.popupDepth.value(), 0);
    // It was never pushed, so no navigator owns it.
    delete d;

    // page replaces page: only the name changes
    Route* top = h.nav.push(page(QStringLiteral("/todo")));
    // /home stays below, so the depth is 2 before and after; a replace that counted only the new
    // page would give 3.
    h.nav.replace(top, page(QStringLiteral("/cook")));
    EXPECT_EQ(h.obs.pageDepth.value(), 2);
    EXPECT_EQ(h.obs.pageName.value(), QStringLiteral("/cook"));
    // popup replaces page: popup count rises
    h.nav.replace(h.nav.top(), dialog(QStringLiteral("d2")));
    EXPECT_EQ(h.obs.popupDepth.value(), 1);
    EXPECT_TRUE(h.popupActive);
    // page replaces popup: it drops again
    h.nav.replace(h.nav.top(), page(QStringLiteral("/kei")));
    EXPECT_EQ(h.obs.popupDepth.value(), 0);
    EXPECT_FALSE(h.popupActive);
    EXPECT_EQ(h.obs.pageName.value(), QStringLiteral("/kei"));
}

TEST(Navigator, ResultsReachTheAwaitingPusher) {
    NavHarness h;
    std::optional<QVariant> got;
    // The coroutine reaches got and h through this lambda's captures, so the lambda must live
    // until the coroutine has finished. Keeping it in a local variable does that.
    auto task = [&]() -> QCoro::Task<> {
        got = co_await h.nav.pushAndWait(dialog(QStringLiteral("ask")));
    };
    // A QCoro task starts running when called, so the dialog is already pushed and the coroutine
    // suspended when this line is done.
    auto t = task();
    EXPECT_FALSE(got.has_value());
    h.nav.pop(QStringLiteral("yes"));
    ASSERT_TRUE(tovra::test::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->toString(), QStringLiteral("yes"));

    // Dismissal by the barrier and by Esc complete with no result.
    got.reset();
    auto t2 = task();
    // The key is sent straight to the navigator, so the test needs neither a shown window nor
    // keyboard focus.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&h.nav, &esc);
    ASSERT_TRUE(tovra::test::waitUntil([&] { return got.has_value(); }));
    // Two levels of empty: the optional says whether the waiter resumed, the QVariant whether a
    // result was given. A dismissal resumes the waiter with an invalid variant.
    EXPECT_FALSE(got->isValid());
    EXPECT_EQ(h.nav.popupCount(), 0);
}

TEST(Navigator, ARouteThatGoesWithItsNavigatorStillReleasesItsWaiter) {
    // The waiter's state outlives the harness: it resumes on a later turn.
    auto got = std::make_shared<std::optional<QVariant>>();
    auto h = std::make_unique<NavHarness>();
    // The shared pointer is passed by value, so the coroutine's own frame keeps the result slot
    // alive. The navigator is used only before the suspension, since it is gone by the time the
    // waiter resumes.
    auto wait = [](Navigator& nav, std::shared_ptr<std::optional<QVariant>> out) -> QCoro::Task<> {
        *out = co_await nav.pushAndWait(dialog(QStringLiteral("ask")));
    };
    auto t = wait(h->nav, got);
    EXPECT_EQ(h->nav.popupCount(), 1);
    h.reset();
    EXPECT_FALSE(got->has_value()) << "not inside the navigator's destructor";
    ASSERT_TRUE(tovra::test::waitUntil([&] { return got->has_value(); }));
    EXPECT_FALSE((*got)->isValid());
}

TEST(Navigator, BarrierTapAndNonDismissible) {
    NavHarness h;
    h.nav.show();
    h.nav.push(dialog(QStringLiteral("sticky"), false));
    // The content's parent widget is the barrier, and the point (5, 5) lies in its corner, clear
    // of the dialog.
    QTest::mouseClick(h.nav.top()->widget()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(h.nav.popupCount(), 1);  // not dismissible
    EXPECT_FALSE(h.nav.handleEscape());
    // The dismissible flag stops only the user's taps and Esc; a pop from code still closes the
    // dialog.
    h.nav.pop();
    h.nav.push(dialog(QStringLiteral("soft")));
    QTest::mouseClick(h.nav.top()->widget()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(h.nav.popupCount(), 0);
    // A tap on the content itself keeps it open.
    h.nav.push(dialog(QStringLiteral("soft2")));
    QTest::mouseClick(h.nav.top()->widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(h.nav.popupCount(), 1);
}

TEST(Navigator, PopGuardsAndStackOperations) {
    NavHarness h;
    Route* form = h.nav.push(page(QStringLiteral("/ledger")));
    bool allow = false;
    // The guard reads allow by reference each time it is asked, so changing the variable is enough
    // to let the next maybePop() through.
    form->setPopGuard([&] { return allow; });
    EXPECT_FALSE(h.nav.maybePop());
    EXPECT_EQ(h.nav.top(), form);
    allow = true;
    EXPECT_TRUE(h.nav.maybePop());
    EXPECT_EQ(h.nav.routes().size(), 1);
    // The last route is never popped.
    EXPECT_FALSE(h.nav.pop());
    EXPECT_FALSE(h.nav.maybePop());

    h.nav.push(page(QStringLiteral("/a")));
    Route* b = h.nav.push(page(QStringLiteral("/b")));
    h.nav.push(dialog(QStringLiteral("d")));
    // Takes a page out from under the open dialog: /home, /a, /b and d become three routes. The
    // counts at the end are right only if this removal and popToFirst() both reach the observer.
    h.nav.removeRoute(b);
    EXPECT_EQ(h.nav.routes().size(), 3);
    h.nav.popToFirst();
    EXPECT_EQ(h.nav.routes().size(), 1);
    EXPECT_EQ(h.obs.pageDepth.value(), 1);
    EXPECT_EQ(h.obs.popupDepth.value(), 0);
}

TEST(Navigator, FailingPageShowsFriendlyError) {
    NavHarness h;
    h.nav.setErrorViewBuilder([](const QString& d) { return new FriendlyError(d); });
    Route::Options o;
    o.name = QStringLiteral("/broken");
    // The return type has to be written out, because a lambda that only throws would be deduced as
    // void. The exception does not leave push(): the route gets the error view as its widget,
    // built with the exception's text.
    Route* r = h.nav.push(new Route(o, [](Route&) -> QWidget* { throw std::runtime_error("boom: bad data"); }));
    auto* err = qobject_cast<FriendlyError*>(r->widget());
    ASSERT_NE(err, nullptr);
    EXPECT_NE(tovra::test::findLabel(err, QStringLiteral("页面加载出了点问题")), nullptr);
    EXPECT_NE(tovra::test::findLabel(err, QStringLiteral("boom: bad data")), nullptr);
    // The app goes on: the next page opens normally.
    h.nav.pop();
    Route* ok = h.nav.push(page(QStringLiteral("/todo")));
    EXPECT_NE(qobject_cast<QLabel*>(ok->widget()), nullptr);
    h.nav.show();
    tovra::test::saveShot(err, QStringLiteral("friendly_error"));
}

TEST(Navigator, ReducedMotionMeansNoAnimation) {
    NavHarness h;
    h.nav.show();
    // The flag is read when a route is pushed and holds for the whole process, so it is switched
    // back before the second push shows the normal case.
    Motion::setReduced(true);
    h.nav.push(page(QStringLiteral("/todo")));
    EXPECT_FALSE(h.nav.isAnimating());
    Motion::setReduced(false);
    h.nav.push(page(QStringLiteral("/cook")));
    EXPECT_TRUE(h.nav.isAnimating());
    EXPECT_TRUE(tovra::test::waitUntil([&] { return !h.nav.isAnimating(); }, 2000));
}

TEST(Routes, Normalize) {
    struct Case { std::optional<QString> in; const char* out; } cases[] = {
        {std::nullopt, "/home"}, {QString(""), "/home"}, {QString("   "), "/home"}, {QString("/"), "/home"},
        {QString("#"), "/home"}, {QString("home"), "/home"}, {QString("ledger"), "/ledger"},
        {QString("#/ledger?tab=1#x"), "/ledger"}, {QString("/todo/focus/"), "/home"}, {QString("/todo/focus"), "/todo/focus"},
        {QString("/gjigsaw"), "/gsudoku"}, {QString("/g2049"), "/home"}, {QString("/Ledger"), "/home"},
        {QString(" /res "), "/res"}, {QString("/gridezidaru"), "/gridezidaru"}, {QString("/checkin/scroll"), "/checkin/scroll"},
    };
    for (const auto& c : cases) EXPECT_EQ(TovraRoutes::normalize(c.in), QString::fromUtf8(c.out)) << c.in.value_or("<null>").toStdString();
    EXPECT_EQ(TovraRoutes::tabIndexOf(QStringLiteral("/res")), 4);
    EXPECT_EQ(TovraRoutes::tabIndexOf(QStringLiteral("/plenk")), 3);
    // onGenerateRoute() hands back a route that nobody owns yet. These two are only inspected, so
    // they are deleted at the end.
    Route* crisp = TovraRoutes::onGenerateRoute(QStringLiteral("/mbti"));
    EXPECT_EQ(crisp->options().transition, Route::Transition::Crisp);
    // An unknown name is normalised first, so the route is really the /home one and carries that
    // name.
    Route* plain = TovraRoutes::onGenerateRoute(QStringLiteral("nowhere"));
    EXPECT_EQ(plain->name(), QStringLiteral("/home"));
    EXPECT_EQ(plain->options().transition, Route::Transition::Fade) << "the theme's standard page transition";
    delete crisp;
    delete plain;
}

TEST(Routes, StandardPagesOpenIn220AndCloseIn150Milliseconds) {
    // Declared before the harness, so it is destroyed after it and drives the animations for the
    // navigator's whole life.
    tovra::test::SteppingAnimationDriver clock;
    // With reduced motion left on, a push would not animate and there would be no length to
    // measure.
    Motion::setReduced(false);
    NavHarness h;
    h.nav.show();
    struct Case { const char* name; int forward, reverse; } cases[] = {
        {"/ledger", 220, 150}, {"/calendar", 220, 150}, {"/mbti", 220, 120} /* the crisp route */,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's options with a cheap page.
        std::unique_ptr<Route> made(TovraRoutes::onGenerateRoute(QString::fromUtf8(c.name)));
        // Only the options are taken from the table's route. Its own builder never runs, so the
        // real screen is not built, and made deletes the unused route.
        h.nav.push(new Route(made->options(), [](Route&) { return new QLabel(QStringLiteral("page")); }));
        // The zero step lets the new animation take its start time. After that 219 ms must leave
        // it running and 1 ms more must end it, which pins the length at exactly 220. Closing is
        // measured the same way, with 149 and 1 for a standard page.
        clock.advance(0);
        clock.advance(c.forward - 1);
        EXPECT_TRUE(h.nav.isAnimating());
        clock.advance(1);
        EXPECT_FALSE(h.nav.isAnimating());
        h.nav.pop();
        clock.advance(0);
        clock.advance(c.reverse - 1);
        EXPECT_TRUE(h.nav.isAnimating());
        clock.advance(1);
        EXPECT_FALSE(h.nav.isAnimating());
    }
}

TEST(Routes, PopOrHomeNeverEmptiesTheNavigator) {
    Navigator nav;
    // popOrHome() has to open /home by name when nothing can be popped, so this bare navigator
    // needs the app's route table.
    nav.setRouteFactory([](const QString& n, const QVariant& a) { return TovraRoutes::onGenerateRoute(n, a); });
    nav.push(page(QStringLiteral("/todo")));
    QWidget* only = nav.top()->widget();
    // With a single route it cannot pop, so /home is pushed on top and the stack grows to 2. The
    // second call has a route to pop and brings it back to 1.
    popOrHome(only);
    ASSERT_EQ(nav.routes().size(), 2);
    EXPECT_EQ(nav.top()->name(), QStringLiteral("/home"));
    popOrHome(nav.top()->widget());
    EXPECT_EQ(nav.routes().size(), 1);
}
