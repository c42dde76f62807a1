/*
 * Checks how GameFrameTicker turns the elapsed time of the motion clock into bounded millisecond
 * steps, and how it lives and ends with the page it is bound to. The arithmetic is tested by
 * calling dtMs directly. The other tests bind a ticker to a QObject and push frames through it
 * with a stepping driver, covering stop, restart, dispose and an owner that goes first.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <stdexcept>
#include <vector>

#include "games/game_frame_ticker.h"
#include "support/stepping_driver.h"
#include "toolkit/motion_value.h"

using namespace std::chrono;
using tovra::test::SteppingAnimationDriver;

TEST(GameFrameTicker, StepsAreBoundedMilliseconds) {
    struct Case {
        const char* what;
        microseconds last, now;
        double maxMs, step;
    };
    const Case cases[] = {
        {"first frame after bind", 0us, 0us, 50, 16},
        {"one 60 Hz frame", 0us, 16667us, 50, 16.667},
        {"a stall counts as the bound", 1000000us, 1500000us, 50, 50},
        {"the ball game's bound", 0us, 200000us, 60, 60},
        {"two ticks 0.4 ms apart", 100000us, 100400us, 50, 1},
        {"time going backwards", 500000us, 400000us, 50, 16},
    };
    for (const Case& c : cases) {
        GameFrameTicker t;
        // The first call only sets the last frame time; its result is ignored. The second is
        // measured from there: no progress or a step back gives 16, and anything else is held
        // between 1 and the bound.
        t.dtMs(c.last, 1000);
        EXPECT_DOUBLE_EQ(t.dtMs(c.now, c.maxMs), c.step) << c.what;
    }
    GameFrameTicker t;
    // A new ticker counts from zero, so 300 ms is cut to 50. After the reset a frame at zero shows
    // no progress and gives 16.
    EXPECT_DOUBLE_EQ(t.dtMs(300000us, 50), 50);
    t.resetElapsed();
    EXPECT_DOUBLE_EQ(t.dtMs(0us, 50), 16);
}

struct GameFrameTickerDriven : ::testing::Test {
    SteppingAnimationDriver clock;
    QObject page;
};

TEST_F(GameFrameTickerDriven, TheMotionClockDrivesFramesAndAGameOverRestartsFresh) {
    GameFrameTicker t;
    std::vector<double> steps;
    int painted = 0;
    QObject::connect(&t.frame(), &Notifier::changed, &page, [&] { ++painted; });
    t.bind(&page, [&](microseconds elapsed) {
        steps.push_back(t.dtMs(elapsed, 50));
        t.bumpFrame();
    });
    EXPECT_TRUE(t.bound());
    ASSERT_TRUE(t.ticker()->isRunning());
    clock.advance(16);  // the first frame reports zero elapsed time
    clock.advance(17);
    clock.advance(500);  // a dragged window
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_DOUBLE_EQ(steps[0], 16);
    EXPECT_DOUBLE_EQ(steps[1], 17);
    EXPECT_DOUBLE_EQ(steps[2], 50);
    EXPECT_EQ(t.frame().value(), 3);
    EXPECT_EQ(painted, 3);

    // Game over: the game stops the ticker and forgets the last frame.
    t.ticker()->stop();
    t.resetElapsed();
    clock.advance(16);
    EXPECT_EQ(steps.size(), 3u);
    t.restartIfNeeded();
    // The restarted ticker counts from zero again, which matches the reset above. Had it carried
    // on past the 500 ms stall, the next step would be the bound of 50.
    ASSERT_TRUE(t.ticker()->isRunning());
    clock.advance(16);
    clock.advance(16);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_DOUBLE_EQ(steps[3], 16);
    EXPECT_DOUBLE_EQ(steps[4], 16);

    // Running already: nothing changes, the step goes on from the last frame.
    t.restartIfNeeded();
    clock.advance(20);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_DOUBLE_EQ(steps[5], 20);

    t.dispose();
    clock.advance(16);
    EXPECT_EQ(steps.size(), 6u);
}

// Frames drive the game itself, not decoration, so both advances must still arrive.
TEST_F(GameFrameTickerDriven, ReducedMotionDoesNotStopTheGameClock) {
    Motion::setReduced(true);
    GameFrameTicker t;
    int frames = 0;
    t.bind(&page, [&](microseconds) { ++frames; });
    clock.advance(16);
    clock.advance(16);
    Motion::setReduced(false);
    EXPECT_EQ(frames, 2);
    t.dispose();
}

// Disposing before bind and binding twice throw, while a restart before bind is allowed and does
// nothing.
TEST_F(GameFrameTickerDriven, MisuseIsAProgrammingError) {
    GameFrameTicker unbound;
    EXPECT_THROW(unbound.dispose(), std::logic_error);
    unbound.restartIfNeeded();  // before bind: nothing
    EXPECT_EQ(unbound.ticker(), nullptr);

    GameFrameTicker t;
    t.bind(&page, [](microseconds) {});
    EXPECT_THROW(t.bind(&page, [](microseconds) {}), std::logic_error);
    t.dispose();
}

TEST_F(GameFrameTickerDriven, APageClosingFirstTakesItsTickerAlong) {
    auto* owner = new QObject;
    GameFrameTicker t;
    int frames = 0;
    t.bind(owner, [&](microseconds) { ++frames; });
    delete owner;
    clock.advance(16);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(t.ticker(), nullptr);
    // The owner took the ticker with it, so this restart must find nothing to start.
    t.restartIfNeeded();
}
