#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QVariantAnimation>

#include "app/tovra_app.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "widgets/app_toast.h"
#include "theme/motion.h"
#include "toolkit/motion_timer.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"

using tovra::test::SteppingAnimationDriver;

namespace {

struct MotionTest : ::testing::Test {
    void TearDown() override { Motion::setReduced(false); }
    SteppingAnimationDriver clock;
};

// Counts the repaints a value asks for.
struct Frames {
    QObject owner;
    int frames = 0;
};

}  // namespace

TEST_F(MotionTest, ValuesMidFlightFollowTheCurveAtExactTimes) {
    Frames f;
    MotionValue v(&f.owner, [&] { ++f.frames; });
    v.animate(0, 100, 200);
    EXPECT_TRUE(v.isRunning());
    EXPECT_DOUBLE_EQ(v.value(), 0);
    clock.advance(50);
    EXPECT_NEAR(v.value(), 25, 1e-9);
    clock.advance(50);
    EXPECT_NEAR(v.value(), 50, 1e-9);

    // A curve: the value at 100 of 200 ms is the curve at 0.5.
    const QEasingCurve quint = TovraCurves::easeOutQuint();
    v.animate(0, 1, 200, quint);
    clock.advance(100);
    EXPECT_NEAR(v.value(), quint.valueForProgress(0.5), 1e-9);
    EXPECT_GT(v.value(), 0.8) << "ease-out-quint is well past half by then";

    int done = 0;
    v.animateTo(1, 0, quint);  // an instant run finishes at once
    v.animate(0, 10, 100, TovraCurves::linear(), [&] { ++done; });
    clock.advanceInFrames(99);
    EXPECT_EQ(done, 0);
    clock.advance(1);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(v.isRunning());
    EXPECT_DOUBLE_EQ(v.value(), 10);
    EXPECT_GT(f.frames, 5) << "every frame asks for a repaint";
}

// A driver installed while Qt's own clock runs (an earlier test's animation
// still going) starts with no head start: a press held 599 of 600 ms has not
// fired, whatever time passed since Qt's last frame.
TEST(SteppingDriverTest, InstalledWhileAnimationsRunItStepsExactly) {
    QVariantAnimation earlier;
    earlier.setDuration(1000);
    earlier.setLoopCount(-1);
    earlier.start();
    ASSERT_TRUE(tovra::test::waitUntil([&] { return earlier.currentTime() > 0; }));
    // Time passes with no frame, as while a test runs without the event loop.
    // Qt itself catches up a gap of over 50 ms when an animation starts; a
    // shorter one would ride on the first step.
    QThread::msleep(20);
    SteppingAnimationDriver clock;
    int fired = 0;
    MotionTimer press;
    press.start(600, [&] { ++fired; });
    clock.advance(599);
    EXPECT_EQ(fired, 0);
    clock.advance(2);
    EXPECT_EQ(fired, 1);
    earlier.stop();
}

TEST_F(MotionTest, RetargetStartsFromTheCurrentValueAndReusesTheOneRun) {
    Frames f;
    MotionValue v(&f.owner, [] {});
    int firstDone = 0, secondDone = 0;
    v.animate(0, 1, 160, TovraCurves::linear(), [&] { ++firstDone; });
    clock.advance(80);
    ASSERT_NEAR(v.value(), 0.5, 1e-9);
    const int before = Motion::runningCount();
    v.animateTo(0, 160, TovraCurves::linear(), [&] { ++secondDone; });
    EXPECT_EQ(Motion::runningCount(), before) << "the same run, not a second one";
    EXPECT_NEAR(v.value(), 0.5, 1e-9) << "no jump to an end";
    clock.advance(80);
    EXPECT_NEAR(v.value(), 0.25, 1e-9);
    clock.advance(80);
    EXPECT_DOUBLE_EQ(v.value(), 0);
    EXPECT_EQ(firstDone, 0) << "a replaced run never reports its end";
    EXPECT_EQ(secondDone, 1);
    EXPECT_EQ(v.findChildren<QAbstractAnimation*>().size(), 1);
}

TEST_F(MotionTest, ReducedMotionJumpsToTheEndAndFinishesRunningValues) {
    Frames f;
    MotionValue moving(&f.owner, [] {});
    MotionValue fade(&f.owner, [] {});
    fade.setFade(true);
    int done = 0;
    moving.animate(0, 1, 300, TovraCurves::linear(), [&] { ++done; });
    fade.animate(0, 1, 300);
    clock.advance(30);
    Motion::setReduced(true);
    EXPECT_FALSE(moving.isRunning());
    EXPECT_DOUBLE_EQ(moving.value(), 1);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(fade.isRunning()) << "a pure fade keeps easing";

    moving.animateTo(0, 300);
    EXPECT_FALSE(moving.isRunning());
    EXPECT_DOUBLE_EQ(moving.value(), 0);
    // TovraMotion is the same switch.
    EXPECT_TRUE(TovraMotion::reduced());
    TovraMotion::setReduced(false);
    EXPECT_FALSE(Motion::reduced());
}

TEST_F(MotionTest, NavigatorPageTransitionRunsOnTheDriver) {
    Navigator nav;
    nav.resize(320, 480);
    Route::Options o;
    o.transition = Route::Transition::None;
    nav.push(new Route(o, [](Route&) { return new QLabel(QStringLiteral("首页")); }));
    nav.show();
    // A page follows the theme's standard transition (300 ms here).
    Route::Options next;
    nav.push(new Route(next, [](Route&) { return new QLabel(QStringLiteral("下一页")); }));
    EXPECT_TRUE(nav.isAnimating());
    clock.advance(299);
    EXPECT_TRUE(nav.isAnimating());
    clock.advance(1);
    EXPECT_FALSE(nav.isAnimating());

    // A dialog closed halfway through its entry leaves from where it is.
    Route::Options d;
    d.kind = Route::Kind::Dialog;
    d.forwardMs = 200;
    d.reverseMs = 100;
    nav.push(new Route(d, [](Route&) { return new QLabel(QStringLiteral("对话框")); }));
    clock.advance(100);
    EXPECT_TRUE(nav.isAnimating());
    nav.pop();
    clock.advance(100);
    EXPECT_FALSE(nav.isAnimating()) << "one animation per popup, counted once";
}

TEST_F(MotionTest, ToastFadesOnTheDriver) {
    Navigator nav;
    nav.resize(390, 844);
    Route::Options o;
    o.transition = Route::Transition::None;
    nav.push(new Route(o, [](Route&) { return new QWidget; }));
    nav.show();
    Navigator::setRoot(&nav);
    AppToast::show(nullptr, QStringLiteral("已保存"), 5000);
    auto* b = qobject_cast<ToastBubble*>(AppToast::current());
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->opacity(), 0, 1e-9);
    clock.advance(90);
    EXPECT_NEAR(b->opacity(), TovraCurves::easeOutQuint().valueForProgress(0.5), 1e-6);
    const double midTop = b->pillRect().translated(b->pos()).top();
    EXPECT_LT(midTop, 88) << "still sliding down into place";
    clock.advance(90);
    EXPECT_NEAR(b->opacity(), 1, 1e-9);
    EXPECT_NEAR(b->pillRect().translated(b->pos()).top(), 88, 1);

    // Reduced motion: the pill rests in place and only fades.
    Motion::setReduced(true);
    AppToast::show(nullptr, QStringLiteral("已复制"), 5000);
    b = qobject_cast<ToastBubble*>(AppToast::current());
    clock.advance(90);
    EXPECT_GT(b->opacity(), 0.5);
    EXPECT_LT(b->opacity(), 1);
    EXPECT_NEAR(b->pillRect().translated(b->pos()).top(), 88, 1);
    Navigator::setRoot(nullptr);
}

class RootFadeTest : public tovra::test::AppFixture {
protected:
    SteppingAnimationDriver clock;
};

TEST_F(RootFadeTest, ThemeChangeCrossFadesOnTheDriver) {
    TovraApp::setThemeApplier([](bool) {});
    {
        TovraApp root;
        root.resize(390, 844);
        root.show();
        AppState::instance().setThemeMode(ThemeModeSetting::Dark);
        QCoreApplication::sendPostedEvents();  // the rebuild waits for the event loop
        QPointer<QWidget> fade = root.findChild<QWidget*>(QStringLiteral("themeFade"));
        ASSERT_TRUE(fade);
        clock.advance(TovraApp::kThemeChangeMs - 1);
        EXPECT_TRUE(fade);
        clock.advance(1);
        EXPECT_TRUE(fade.isNull()) << "the snapshot leaves when the fade ends";
        AppState::instance().setThemeMode(ThemeModeSetting::System);
    }
    TovraApp::setThemeApplier({});
}
