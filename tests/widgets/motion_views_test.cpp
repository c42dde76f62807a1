/*
 * Checks the entrance, exit and flight animations of a family of widgets at chosen moments. The
 * fixture's stepping clock stands in for real time: a test shows or changes a widget, advances the
 * clock by some milliseconds and compares opacity, offset, scale or height with what the easing
 * curve gives at that point. Reduced motion is a switch shared by the whole process, so a test may
 * leave it on and the fixture's teardown turns it off. The hero test adds a navigator, where two
 * pages holding the same tag make a picture fly between them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "theme/crisp_page_route.h"
#include "theme/motion.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/motion_views.h"

using tovra::test::SteppingAnimationDriver;

namespace {

// Eased fraction at linear progress t. Expected values are built as from + (to - from) * E(t), so
// an opacity going from 0.35 to 1 is 0.35 + 0.65 * E(0.5) halfway through.
double E(double t) { return TovraCurves::easeOutQuint().valueForProgress(t); }

// The box has no parent, so the widget it is handed to has to adopt it. The fixed height gives
// rows a known full size, such as 40, to measure against.
QWidget* box(int h, const QString& name = {}) {
    auto* w = new QWidget;
    w->setFixedHeight(h);
    w->setObjectName(name);
    return w;
}

struct MotionViews : tovra::test::AppFixture {
    void TearDown() override {
        // The switch outlives the test that set it. Left on, the next test's widgets would appear
        // at rest and its timing checks would fail.
        Motion::setReduced(false);
        AppFixture::TearDown();
    }
    // Moves animations on only when a test calls advance(), so a check made between two calls sees
    // an exact moment however slow the machine is.
    SteppingAnimationDriver clock;
};

}  // namespace

TEST_F(MotionViews, StaggerTotalsAndChildTimings) {
    // One child takes 220 ms and each further one starts 28 ms after the one before: 220 + 2 * 28
    // = 276 for three, 220 + 9 * 28 = 472 for ten. With no children the total is still 220.
    struct Case { int n; int total; } cases[] = {{0, 220}, {1, 220}, {3, 276}, {10, 472}};
    for (const auto& c : cases) {
        QList<QWidget*> kids;
        for (int i = 0; i < c.n; ++i) kids.append(box(20));
        TovraStagger s(kids);
        EXPECT_EQ(s.totalMs(), c.total) << c.n;
        if (c.n == 0) EXPECT_EQ(s.sizeHint(), QSize(0, 0));
    }

    QList<QWidget*> kids;
    for (int i = 0; i < 10; ++i) kids.append(box(20));
    TovraStagger s(kids);
    s.resize(200, 200);
    // Before it is shown nothing moves; the first show starts it once.
    EXPECT_TRUE(s.lookOf(0).atRest());
    s.show();
    EXPECT_NEAR(s.lookOf(0).opacity, 0.35, 1e-9);
    EXPECT_NEAR(s.lookOf(0).offset.y(), 10, 1e-9);
    // Half of child 0's own 220 ms, hence E(0.5) in the next checks.
    clock.advance(110);
    EXPECT_NEAR(s.lookOf(0).opacity, 0.35 + 0.65 * E(0.5), 1e-3);
    EXPECT_NEAR(s.lookOf(0).offset.y(), 10 * (1 - E(0.5)), 1e-3);
    EXPECT_NE(motionLookOf(s.findChildren<QWidget*>().first()).opacity, 1.0) << "drawn through a look while moving";
    // 110 + 142 = 252 = 9 * 28. Child 0 ended at 220, so it is already at rest while child 9
    // stands at its starting look.
    clock.advance(142);  // 252 ms: child 9 starts now
    EXPECT_NEAR(s.lookOf(9).opacity, 0.35, 1e-3);
    EXPECT_NEAR(s.lookOf(9).offset.y(), 10, 1e-3);
    EXPECT_TRUE(s.lookOf(0).atRest());
    clock.advance(110);
    EXPECT_NEAR(s.lookOf(9).offset.y(), 10 * (1 - E(0.5)), 1e-2);
    // 252 + 110 + 110 = 472, the total for ten children, so the last one finishes exactly here.
    clock.advance(110);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(s.lookOf(i).atRest()) << i;
    EXPECT_FALSE(s.isRunning());
    // At rest nothing wraps the children any more.
    for (QWidget* w : s.findChildren<QWidget*>()) EXPECT_EQ(w->graphicsEffect(), nullptr);

    // It never replays; children added later come in at rest.
    s.hide();
    s.show();
    EXPECT_FALSE(s.isRunning());
    // The ten children above have indexes 0 to 9, so this one is index 10.
    s.addChild(box(20));
    EXPECT_TRUE(s.lookOf(10).atRest());
}

TEST_F(MotionViews, RevealWaitsItsDelayThenRises) {
    // The whole run lasts 40 + 220 = 260 ms, stepped below as 40 + 77 + 143.
    TovraReveal r(box(30), {.dy = 14, .dx = 0, .delayMs = 40, .durationMs = 220, .enabled = true});
    r.show();
    EXPECT_NEAR(r.look().opacity, 0.35, 1e-9);
    EXPECT_NEAR(r.look().offset.y(), 14, 1e-9);
    clock.advance(40);
    EXPECT_NEAR(r.look().opacity, 0.35, 1e-6) << "still waiting at the end of the delay";
    EXPECT_NEAR(r.look().offset.y(), 14, 1e-6);
    clock.advance(77);  // 35 % of the rise
    // progress() is linear and counts from the end of the delay: 77 / 220 = 0.35. The curve is
    // applied only in the look, which is why the offset is checked with E(0.35).
    EXPECT_NEAR(r.progress(), 0.35, 1e-3);
    EXPECT_NEAR(r.look().offset.y(), 14 * (1 - E(0.35)), 1e-2);
    clock.advance(143);
    EXPECT_TRUE(r.look().atRest());
    EXPECT_EQ(r.graphicsEffect(), nullptr);

    // With enabled off the child is at rest from the first show, without the clock moving and
    // without an effect left on the widget.
    TovraReveal off(box(30), {.dy = 8, .dx = 0, .delayMs = 0, .durationMs = 220, .enabled = false});
    off.show();
    EXPECT_TRUE(off.look().atRest());
    EXPECT_EQ(off.graphicsEffect(), nullptr);
}

TEST_F(MotionViews, PopScalesFromSeventyTwoPercent) {
    TovraPop p(box(16));
    p.resize(16, 16);
    p.show();
    EXPECT_NEAR(p.look().scale, 0.72, 1e-9);
    EXPECT_NEAR(p.look().opacity, 0.4, 1e-9);
    // Half of the pop's 180 ms; the second 90 ms finishes it.
    clock.advance(90);
    EXPECT_NEAR(p.look().scale, 0.72 + 0.28 * E(0.5), 1e-3);
    clock.advance(90);
    EXPECT_TRUE(p.look().atRest());
    EXPECT_EQ(p.graphicsEffect(), nullptr);

    // Held back by reduced motion, it plays once motion is allowed again.
    Motion::setReduced(true);
    TovraPop held(box(16));
    held.show();
    EXPECT_FALSE(held.started());
    EXPECT_TRUE(held.look().atRest());
    // Lifting reduced motion is enough to start the held pop. There is no second show(), and the
    // clock has not moved, so the scale is still at its first value.
    Motion::setReduced(false);
    EXPECT_TRUE(held.started());
    EXPECT_NEAR(held.look().scale, 0.72, 1e-9);
}

TEST_F(MotionViews, AnimatedColumnPlacesEnteringAndLeavingRows) {
    // Makes a fresh box for each key and names it after the key. Calls that must keep an existing
    // row pass the old widget back instead of using this.
    auto kids = [](const QStringList& keys) {
        QList<TovraAnimatedColumn::Child> out;
        for (const QString& k : keys) out.append({k, box(40, k)});
        return out;
    };
    TovraAnimatedColumn col(kids({"a", "b", "c"}));
    col.resize(300, 400);
    col.show();
    QApplication::processEvents();
    EXPECT_EQ(col.keys(), QStringList({"a", "b", "c"}));
    EXPECT_DOUBLE_EQ(col.rowValue("b"), 1.0) << "the first build is at rest";
    // QPointer turns null when its widget is destroyed, which lets the test watch for the deletion
    // of b without touching freed memory.
    QPointer<QWidget> a = col.childOf("a"), b = col.childOf("b"), c = col.childOf("c");

    // Insert in the middle: it grows from nothing in its place.
    col.setChildren({{"a", a}, {"n", box(40, "n")}, {"b", b}, {"c", c}});
    EXPECT_EQ(col.keys(), QStringList({"a", "n", "b", "c"}));
    EXPECT_NEAR(col.rowOf("n")->heightForWidth(300), 0, 1e-9);
    clock.advance(100);
    // Entering takes 200 ms, so this is its midpoint. Heights are whole pixels, so the eased value
    // is rounded and one pixel of difference is allowed.
    EXPECT_NEAR(col.rowOf("n")->heightForWidth(300), std::lround(40 * E(0.5)), 1);
    EXPECT_NEAR(motionLookOf(col.rowOf("n")).opacity, E(0.5), 1e-3);
    clock.advance(100);
    EXPECT_EQ(col.rowOf("n")->heightForWidth(300), 40);
    EXPECT_EQ(col.rowOf("n")->graphicsEffect(), nullptr);

    // Remove the middle of three: it shrinks where it was, then goes.
    QPointer<QWidget> n = col.childOf("n");
    // The list handed in no longer has b, yet keys() goes on reporting it between n and c until
    // its exit ends.
    col.setChildren({{"a", a}, {"n", n}, {"c", c}});
    EXPECT_EQ(col.keys(), QStringList({"a", "n", "b", "c"}));
    EXPECT_TRUE(col.isLeaving("b"));
    // A row on its way out lets the mouse through, so it cannot be clicked while it shrinks.
    EXPECT_TRUE(col.rowOf("b")->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(80);
    // Leaving takes 160 ms, and rowValue() is the linear progress, not the eased one: 1 - 80 / 160
    // = 0.5.
    EXPECT_NEAR(col.rowValue("b"), 0.5, 1e-3);
    clock.advance(80);
    QApplication::processEvents();
    EXPECT_EQ(col.keys(), QStringList({"a", "n", "c"}));
    // processEvents() does not run deleteLater() requests posted at this level, so they are sent
    // explicitly before b is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull()) << "a removed child is deleted once it has left";

    // Removing the first row keeps it at the top; a move just reorders.
    col.setChildren({{"c", c}, {"n", n}});
    EXPECT_EQ(col.keys(), QStringList({"a", "c", "n"}));
    EXPECT_TRUE(col.isLeaving("a"));
    EXPECT_FALSE(col.isLeaving("c"));
    // The moved row keeps its full value: changing place does not count as entering.
    EXPECT_DOUBLE_EQ(col.rowValue("c"), 1.0);

    // A key handed back while it leaves enters again from nothing.
    clock.advance(50);
    col.setChildren({{"a", a}, {"c", c}, {"n", n}});
    EXPECT_FALSE(col.isLeaving("a"));
    // After 50 of 160 ms the exit still stood near 0.69. The returning row does not pick up from
    // there but restarts at 0.
    EXPECT_DOUBLE_EQ(col.rowValue("a"), 0.0);
    EXPECT_EQ(col.childOf("a"), a.data()) << "the same child, in a fresh row";
    clock.advance(100);
    // Removing a row still entering starts its exit from full height.
    col.setChildren({{"c", c}, {"n", n}});
    // Only 100 of the 200 ms of entering had passed, so the value jumps from 0.5 to 1 before the
    // exit begins.
    EXPECT_DOUBLE_EQ(col.rowValue("a"), 1.0);
    EXPECT_EQ(col.rowOf("a")->heightForWidth(300), 40);
    clock.advance(200);
    EXPECT_EQ(col.keys(), QStringList({"c", "n"}));

    // An instant change (a view's first fill) puts rows in and out at once.
    col.setChildren({{"x", box(40, "x")}, {"c", c}}, true);
    // Both halves of the change are immediate: x is at full height and n is gone, with no step of
    // the clock.
    EXPECT_EQ(col.keys(), QStringList({"x", "c"}));
    EXPECT_DOUBLE_EQ(col.rowValue("x"), 1.0);
    EXPECT_EQ(col.rowOf("x")->heightForWidth(300), 40);
    EXPECT_EQ(col.rowOf("x")->graphicsEffect(), nullptr);
}

TEST_F(MotionViews, ReducedMotionShowsEverythingAtRest) {
    Motion::setReduced(true);
    TovraStagger s({box(20), box(20)});
    s.show();
    EXPECT_TRUE(s.lookOf(1).atRest());
    EXPECT_FALSE(s.isRunning());
    TovraReveal r(box(20), {.dy = 8, .dx = 0, .delayMs = 40, .durationMs = 220, .enabled = true});
    r.show();
    EXPECT_TRUE(r.look().atRest());
    TovraAnimatedColumn col({{"a", box(20)}});
    col.show();
    // The clock is never advanced in this test, so a row that still animated would show up as an
    // extra key or a value below 1.
    col.setChildren({{"b", box(20)}});
    EXPECT_EQ(col.keys(), QStringList({"b"})) << "added and removed at once";
    EXPECT_DOUBLE_EQ(col.rowValue("b"), 1.0);
}

TEST_F(MotionViews, HeroTagFormat) {
    // The id may hold a single colon of its own; the two parts are joined by a double one.
    EXPECT_EQ(TovraHero::tagOf("post", "p42:0"), QStringLiteral("post::p42:0"));
    EXPECT_EQ(TovraHero::tagOf("game-title", "g2048"), QStringLiteral("game-title::g2048"));
}

namespace {

// A page with one hero placed at `at`.
QWidget* heroPage(const QString& tag, QRect at, QColor colour) {
    auto* page = new QWidget;
    auto* pic = new QLabel;
    // A label does not paint its background by default. Filling it with the palette's Window
    // colour makes the picture a solid block.
    pic->setAutoFillBackground(true);
    QPalette pal = pic->palette();
    pal.setColor(QPalette::Window, colour);
    pic->setPalette(pal);
    auto* hero = new TovraHero(tag, pic, page);
    // Placed directly instead of by a layout, so the flight's start and end rectangles are known
    // exactly.
    hero->setGeometry(at);
    return page;
}

}  // namespace

TEST_F(MotionViews, HeroFliesBetweenRoutesAndBack) {
    Navigator nav;
    nav.resize(800, 600);
    Route::Options first;
    // The first page comes in without a transition, so the flight measured below belongs to the
    // second push alone.
    first.transition = Route::Transition::None;
    nav.push(new Route(first, [](Route&) { return heroPage("post::1:0", QRect(20, 30, 100, 100), Qt::red); }));
    nav.show();
    QApplication::processEvents();

    nav.push(new Route(Route::Options{}, [](Route&) { return heroPage("post::1:0", QRect(200, 100, 400, 300), Qt::blue); }));
    // The flight lasts as long as the page transition, which depends on the host platform, so the
    // duration is looked up instead of written as a number.
    const int ms = tovraPageTransitionFor(tovraHostPlatform(), false).forwardMs();
    ASSERT_EQ(TovraHero::flightCount(), 1);
    EXPECT_EQ(TovraHero::currentFlightRect(), QRectF(20, 30, 100, 100));
    auto heroes = nav.findChildren<TovraHero*>();
    ASSERT_EQ(heroes.size(), 2);
    for (TovraHero* h : heroes) EXPECT_TRUE(h->inFlight());
    clock.advance(ms / 2);
    const double e = TovraCurves::fastOutSlowIn().valueForProgress(0.5);
    const QRectF mid = TovraHero::currentFlightRect();
    // Left runs from 20 to 200 and width from 100 to 400, hence the spans 180 and 300. Half a
    // pixel of slack also covers ms / 2 rounding down when ms is odd.
    EXPECT_NEAR(mid.left(), 20 + 180 * e, 0.5);
    EXPECT_NEAR(mid.width(), 100 + 300 * e, 0.5);
    // The remainder, not ms / 2 again: for an odd duration two halves would stop 1 ms short of
    // landing.
    clock.advance(ms - ms / 2);
    EXPECT_EQ(TovraHero::flightCount(), 0);
    for (TovraHero* h : heroes) EXPECT_EQ(h->graphicsEffect(), nullptr) << "both places show their child again";

    // Back: from the page's hero to the one below.
    nav.pop();
    ASSERT_EQ(TovraHero::flightCount(), 1);
    EXPECT_EQ(TovraHero::currentFlightRect(), QRectF(200, 100, 400, 300));
    // Going back has its own duration, which need not equal the forward one.
    clock.advance(tovraPageTransitionFor(tovraHostPlatform(), false).reverseMs());
    EXPECT_EQ(TovraHero::flightCount(), 0);

    // Reduced motion: no flight at all.
    Motion::setReduced(true);
    nav.push(new Route(Route::Options{}, [](Route&) { return heroPage("post::1:0", QRect(200, 100, 400, 300), Qt::blue); }));
    EXPECT_EQ(TovraHero::flightCount(), 0);
}
