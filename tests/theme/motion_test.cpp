/*
 * Checks the easing curves, the durations under normal and reduced motion, and the page
 * transitions built from both. Expected curve values come from a small solver here that does not
 * use QEasingCurve, backed by a few fixed numbers. Transitions are sampled at chosen progress
 * values, and their horizontal shifts are fractions of the page width. Reduced motion is a
 * process-wide switch, so the tests that flip it share a fixture that turns it off again.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>

#include "theme/crisp_page_route.h"
#include "theme/motion.h"
#include "toolkit/notifier.h"

namespace {

// The value of the cubic Bézier (0,0) (x1,y1) (x2,y2) (1,1) at x, by bisection.
double bezier(double x1, double y1, double x2, double y2, double x) {
    // One coordinate of the curve at parameter m, with the end points fixed at 0 and 1. The same
    // formula serves x and y, depending on which pair of control values is passed.
    auto at = [](double a, double b, double m) { return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m; };
    // Halving the range works because x never falls as m grows, which holds as long as x1 and x2
    // lie between 0 and 1. y has no such limit and may pass 1. A hundred halvings go down to the
    // precision of a double.
    double lo = 0, hi = 1;
    for (int i = 0; i < 100; ++i) {
        const double m = (lo + hi) / 2;
        (at(x1, x2, m) < x ? lo : hi) = m;
    }
    return at(y1, y2, (lo + hi) / 2);
}

struct ReducedMotion : ::testing::Test {
    // Runs after a failed check too, so reduced motion cannot leak into the next test.
    void TearDown() override { TovraMotion::setReduced(false); }
};

}  // namespace

TEST(TovraCurves, CubicsFollowTheirControlPoints) {
    // The four numbers are the control points (x1,y1) and (x2,y2). A y2 of 1.275 is what lifts
    // easeOutBack above its end value.
    struct Case { const char* name; QEasingCurve c; double x1, y1, x2, y2; } cases[] = {
        {"easeOutQuint", TovraCurves::easeOutQuint(), 0.23, 1.0, 0.32, 1.0},
        {"easeIn", TovraCurves::easeIn(), 0.42, 0.0, 1.0, 1.0},
        {"easeInOutCubic", TovraCurves::easeInOutCubic(), 0.645, 0.045, 0.355, 1.0},
        {"easeInOutQuart", TovraCurves::easeInOutQuart(), 0.77, 0.0, 0.175, 1.0},
        {"fastOutSlowIn", TovraCurves::fastOutSlowIn(), 0.4, 0.0, 0.2, 1.0},
        {"emphasizedDecelerate", TovraCurves::emphasizedDecelerate(), 0.05, 0.7, 0.1, 1.0},
        {"legacyAccelerate", TovraCurves::legacyAccelerate(), 0.4, 0.0, 1.0, 1.0},
        {"sheetEnter", TovraCurves::sheetEnter(), 0.32, 0.72, 0.0, 1.0},
        {"softOut", TovraCurves::softOut(), 0.33, 1.0, 0.68, 1.0},
        {"easeOutCubic", TovraCurves::easeOutCubic(), 0.215, 0.61, 0.355, 1.0},
        {"easeOutBack", TovraCurves::easeOutBack(), 0.175, 0.885, 0.32, 1.275},
    };
    for (const auto& c : cases) {
        // The ends are held far tighter than the middle, so that an animation starts and stops
        // exactly on its values.
        EXPECT_NEAR(c.c.valueForProgress(0), 0, 1e-9) << c.name;
        EXPECT_NEAR(c.c.valueForProgress(1), 1, 1e-9) << c.name;
        for (double x : {0.1, 0.25, 0.5, 0.75, 0.9})
            // Qt solves the spline to within about 1e-3: under a pixel on any
            // distance the app animates.
            EXPECT_NEAR(c.c.valueForProgress(x), bezier(c.x1, c.y1, c.x2, c.y2, x), 1e-3) << c.name << " at " << x;
    }
    // A few fixed points, so a wrong control point cannot hide behind the
    // reference above.
    EXPECT_NEAR(TovraCurves::easeOutQuint().valueForProgress(0.5), 0.966, 0.002);
    EXPECT_NEAR(TovraCurves::easeIn().valueForProgress(0.5), 0.315, 0.002);
    EXPECT_NEAR(TovraCurves::fastOutSlowIn().valueForProgress(0.5), 0.7749, 0.002);
    EXPECT_GT(TovraCurves::easeOutBack().valueForProgress(0.7), 1.0);  // overshoots
    // 0.75 is 1 - (1 - 0.5)², a quadratic slow-down.
    EXPECT_NEAR(TovraCurves::decelerate().valueForProgress(0.5), 0.75, 1e-9);
    EXPECT_NEAR(TovraCurves::linear().valueForProgress(0.3), 0.3, 1e-9);
}

TEST(TovraCurves, IntervalIsFlatOutsideAndTheCurveInside) {
    const QEasingCurve q = TovraCurves::easeOutQuint();
    struct Case { double a, b; } cases[] = {{0.32, 1.0}, {0.0, 0.5}, {0.12, 1.0}, {0.45, 1.0}, {0.0, 0.34}, {0.2, 0.6}};
    for (const auto& c : cases) {
        const QEasingCurve iv = TovraCurves::interval(c.a, c.b, q);
        for (int i = 0; i <= 20; ++i) {
            const double t = i / 20.0;
            // Progress is rescaled to the interval and clamped before the curve is applied. For
            // 0.2 to 0.6, t = 0.3 gives u = 0.25, while t = 0.1 gives 0 and t = 0.8 gives 1.
            const double u = std::clamp((t - c.a) / (c.b - c.a), 0.0, 1.0);
            EXPECT_NEAR(iv.valueForProgress(t), bezier(0.23, 1.0, 0.32, 1.0, u), 1e-3) << c.a << ".." << c.b << " t=" << t;
        }
    }
    const QEasingCurve lin = TovraCurves::interval(0.25, 0.75, TovraCurves::linear());
    // The middle of the interval maps to the middle of the line; 0.2 lies before the start and 0.8
    // past the end, so those two stay flat.
    EXPECT_NEAR(lin.valueForProgress(0.5), 0.5, 1e-4);
    EXPECT_NEAR(lin.valueForProgress(0.2), 0, 1e-9);
    EXPECT_NEAR(lin.valueForProgress(0.8), 1, 1e-9);
}

TEST_F(ReducedMotion, GuardCurveAndSheet) {
    TovraMotion::setReduced(false);
    EXPECT_EQ(TovraMotion::guard(220), 220);
    EXPECT_FALSE(TovraMotion::lite());
    EXPECT_EQ(TovraMotion::curveFor(TovraCurves::easeOutQuint()), TovraCurves::easeOutQuint());
    TovraSheetStyle sheet = TovraMotion::sheetStyle();
    EXPECT_TRUE(sheet.animated);
    EXPECT_EQ(sheet.forwardMs, 300);
    EXPECT_EQ(sheet.reverseMs, 220);
    EXPECT_EQ(sheet.forward, TovraCurves::sheetEnter());
    EXPECT_EQ(sheet.reverse, TovraCurves::legacyAccelerate());

    // Attached after the switch is known to be off, so that it counts just the two calls below.
    // The second sets the same value again and must not notify.
    QSignalSpy spy(&TovraMotion::changes(), &Notifier::changed);
    TovraMotion::setReduced(true);
    TovraMotion::setReduced(true);
    EXPECT_EQ(spy.count(), 1);
    // Under reduced motion a duration becomes zero however long it was, rather than being
    // shortened.
    for (int ms : {0, 1, 120, 220, 100000}) EXPECT_EQ(TovraMotion::guard(ms), 0);
    EXPECT_TRUE(TovraMotion::lite());
    EXPECT_EQ(TovraMotion::curveFor(TovraCurves::easeOutQuint()).type(), QEasingCurve::Linear);
    sheet = TovraMotion::sheetStyle();
    EXPECT_FALSE(sheet.animated);
    EXPECT_EQ(sheet.forwardMs, 0);
    EXPECT_EQ(sheet.reverseMs, 0);
}

TEST_F(ReducedMotion, CrispRoute) {
    // The second argument states reduced motion directly, so this part does not depend on the
    // global switch.
    const TovraPageTransition t = TovraCrispPageRoute::transition(TovraPlatform::windows, false);
    EXPECT_EQ(t.kind(), TovraPageTransitionKind::slide);
    EXPECT_EQ(t.forwardMs(), 220);
    EXPECT_EQ(t.reverseMs(), 120);
    EXPECT_EQ(t.forwardCurve(), TovraCurves::easeOutQuint());
    EXPECT_EQ(t.reverseCurve(), TovraCurves::legacyAccelerate());
    // Shifted right by (1 - v) x 5.5 % of the page width; no fade, the page below still.
    EXPECT_NEAR(t.frameAt(0, false).dx, 0.055, 1e-12);
    EXPECT_NEAR(t.frameAt(1, false).dx, 0, 1e-12);
    // At half time easeOutQuint has reached about 0.966, which leaves about 0.034 x 0.055 = 0.0019
    // of the width to go. The second argument of frameAt selects the reverse curve, so the next
    // line differs at the same progress.
    EXPECT_NEAR(t.frameAt(0.5, false).dx, (1 - bezier(0.23, 1, 0.32, 1, 0.5)) * 0.055, 1e-5);
    EXPECT_NEAR(t.frameAt(0.5, true).dx, (1 - bezier(0.4, 0, 1, 1, 0.5)) * 0.055, 1e-5);
    EXPECT_NEAR(t.frameAt(-1, true).dx, 0.055, 1e-12);  // raw progress is clamped
    EXPECT_NEAR(t.frameAt(2, true).dx, 0, 1e-12);
    for (double x : {0.0, 0.3, 1.0}) {
        EXPECT_EQ(t.frameAt(x, true).opacity, 1);
        EXPECT_EQ(t.frameAt(x, false).belowDx, 0);
    }
    // Apple platforms get the platform's own slide.
    EXPECT_EQ(TovraCrispPageRoute::transition(TovraPlatform::iOS, false).kind(), TovraPageTransitionKind::cupertino);
    EXPECT_EQ(TovraCrispPageRoute::transition(TovraPlatform::macOS, false).kind(), TovraPageTransitionKind::cupertino);

    // Reduced motion: the page at once.
    for (TovraPlatform p : {TovraPlatform::windows, TovraPlatform::linuxDesktop, TovraPlatform::iOS}) {
        // Reduced motion wins over the platform: even iOS, which otherwise has its own slide, gets
        // no animation and no shift at progress 0.
        const TovraPageTransition r = TovraCrispPageRoute::transition(p, true);
        EXPECT_FALSE(r.animates());
        EXPECT_EQ(r.forwardMs(), 0);
        EXPECT_EQ(r.reverseMs(), 0);
        EXPECT_EQ(r.frameAt(0, false).dx, 0);
    }
    TovraMotion::setReduced(true);
    // Called without arguments, the route follows the global switch at the moment of the call.
    EXPECT_FALSE(TovraCrispPageRoute::transition().animates());
    TovraMotion::setReduced(false);
    EXPECT_TRUE(TovraCrispPageRoute::transition().animates());
}

TEST(PageTransitions, ThemeBuildersByPlatform) {
    // The offset is the part of the page width a new page starts from: 4.5 % or 2.8 % for the
    // short slides, the full width for the Apple one.
    struct Case { TovraPlatform p; TovraPageTransitionKind kind; double offset; } cases[] = {
        {TovraPlatform::windows, TovraPageTransitionKind::slide, 0.045},
        {TovraPlatform::android, TovraPageTransitionKind::slide, 0.045},
        {TovraPlatform::linuxDesktop, TovraPageTransitionKind::slide, 0.028},
        {TovraPlatform::fuchsia, TovraPageTransitionKind::slide, 0.028},
        {TovraPlatform::iOS, TovraPageTransitionKind::cupertino, 1.0},
        {TovraPlatform::macOS, TovraPageTransitionKind::cupertino, 1.0},
    };
    for (const auto& c : cases) {
        const TovraPageTransition t = tovraPageTransitionFor(c.p, false);
        EXPECT_EQ(t.kind(), c.kind);
        EXPECT_DOUBLE_EQ(t.startOffset(), c.offset);
        // The curve is 0 at the start, so the first frame shows the whole offset.
        EXPECT_DOUBLE_EQ(t.frameAt(0, false).dx, c.offset);
        EXPECT_FALSE(tovraPageTransitionFor(c.p, true).animates());
    }
    const TovraPageTransition slide = TovraFastSlidePageTransitionsBuilder::build(false);
    // Unlike the crisp route, this slide uses the same curve in both directions.
    EXPECT_EQ(slide.forwardCurve(), TovraCurves::easeOutQuint());
    EXPECT_EQ(slide.reverseCurve(), TovraCurves::easeOutQuint());
    const TovraPageTransition cup = tovraPageTransitionFor(TovraPlatform::iOS, false);
    // As the new page arrives, the one below has moved a third of the width to the left.
    EXPECT_NEAR(cup.frameAt(1, false).belowDx, -1.0 / 3, 1e-9);
    EXPECT_EQ(cup.frameAt(0, false).belowDx, 0);
    // The desktop builds behave as the Windows build.
    EXPECT_EQ(tovraHostPlatform(), TovraPlatform::windows);
}
