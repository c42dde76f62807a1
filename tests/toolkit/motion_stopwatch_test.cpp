/*
 * Steps a stopwatch with a hand-driven animation clock, so that elapsed times can be checked to
 * the millisecond across starts, stops, resets and reduced motion.
 */
#include <gtest/gtest.h>

#include "support/stepping_driver.h"
#include "toolkit/motion_stopwatch.h"
#include "toolkit/motion_value.h"

using tovra::test::SteppingAnimationDriver;

namespace {

struct StopwatchTest : ::testing::Test {
    // The last part of the test turns reduced motion on through a static setter, so it is put back
    // here or later tests would inherit it.
    void TearDown() override { Motion::setReduced(false); }
    SteppingAnimationDriver clock;
};

}  // namespace

TEST_F(StopwatchTest, CountsOnlyRunningTimeFromTheFirstFrameAfterEachStart) {
    int frames = 0;
    MotionStopwatch watch(nullptr, [&frames] { ++frames; });
    EXPECT_EQ(watch.elapsedMs(), 0);
    watch.start();
    clock.advance(16);  // the origin frame
    EXPECT_EQ(watch.elapsedMs(), 0);
    clock.advanceInFrames(1000);
    EXPECT_EQ(watch.elapsedMs(), 1000);
    watch.stop();
    const int seen = frames;
    clock.advanceInFrames(5000);
    EXPECT_EQ(watch.elapsedMs(), 1000) << "a pause is not counted";
    EXPECT_EQ(frames, seen) << "no frames while stopped";
    watch.start();
    // The first 16 ms set the new origin and the other 500 count, giving 1000 + 500 = 1500.
    clock.advanceInFrames(516);
    EXPECT_EQ(watch.elapsedMs(), 1500) << "one origin frame after the start, then time";

    // Reset: zero at once, running on from zero when running.
    watch.reset();
    EXPECT_EQ(watch.elapsedMs(), 0);
    // Reset asks for a fresh origin frame too: 216 - 16 = 200.
    clock.advanceInFrames(216);
    EXPECT_EQ(watch.elapsedMs(), 200);
    watch.stop();
    watch.reset();
    clock.advanceInFrames(300);
    EXPECT_EQ(watch.elapsedMs(), 0);
    EXPECT_FALSE(watch.isRunning());

    // Reduced motion does not hold it: it measures time.
    Motion::setReduced(true);
    watch.start();
    clock.advanceInFrames(116);
    EXPECT_EQ(watch.elapsedMs(), 100);
}
