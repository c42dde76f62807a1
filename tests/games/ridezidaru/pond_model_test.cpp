#include <gtest/gtest.h>

#include "games/ridezidaru/pond_model.h"

#include <cmath>
#include <numbers>

using namespace ridezidaru;

namespace {
constexpr double kPi = std::numbers::pi;
}

TEST(PondRim, LimitsAtKnownAngles) {
    struct Case {
        int shape;
        double angle;
        double limit;
    } cases[] = {
        {0, 0, 1.022286},       {1, 0, 1.083127},       {2, 0, 1.10955},  {3, 0, 1.054325},
        {4, 0, 1.136633},       {5, 0, 1.090465},       {0, kPi / 2, 1.022667},
        {5, kPi / 2, 1.064453},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(pondLimitAtAngle(c.shape, c.angle), c.limit, 5e-7) << "shape " << c.shape << " angle " << c.angle;
}

TEST(PondRim, ShapeIsTakenModSix) {
    for (int shape = -13; shape <= 13; ++shape) {
        const int base = ((shape % 6) + 6) % 6;
        EXPECT_EQ(pondShapeIndex(shape), base);
        for (double a : {0.0, 0.7, 2.0, -2.9, 3.1})
            EXPECT_EQ(pondLimitAtAngle(shape, a), pondLimitAtAngle(base, a)) << shape << " " << a;
    }
}

TEST(PondRim, BoundsOverTheWholeRim) {
    double lo0 = 9, hi0 = 0, lo4 = 9;
    for (int i = 0; i < 20000; ++i) {
        const double a = -kPi + 2 * kPi * i / 20000;
        lo0 = std::min(lo0, pondLimitAtAngle(0, a));
        hi0 = std::max(hi0, pondLimitAtAngle(0, a));
        lo4 = std::min(lo4, pondLimitAtAngle(4, a));
    }
    EXPECT_GT(lo0, 0.943);
    EXPECT_LT(hi0, 1.057);
    EXPECT_GT(lo4, 1.038);  // shape 4 is everywhere at least as wide as the plain ellipse
}

TEST(PondRim, MetricMeasuresInNormalisedSpace) {
    const PondMetric centre = pondMetric(3, kPondCenterX, kPondCenterY);
    EXPECT_EQ(centre.dist, 0);
    EXPECT_TRUE(inWater(3, kPondCenterX, kPondCenterY, 0.9));

    // Due east on the half-axis: dist 1, angle 0; due south: angle pi/2.
    const PondMetric east = pondMetric(0, kPondCenterX + kPondHalfWidth, kPondCenterY);
    EXPECT_NEAR(east.dist, 1, 1e-12);
    EXPECT_NEAR(east.limit, 1.022286, 5e-7);
    const PondMetric south = pondMetric(5, kPondCenterX, kPondCenterY + kPondHalfHeight * 0.5);
    EXPECT_NEAR(south.dist, 0.5, 1e-12);
    EXPECT_NEAR(south.limit, 1.064453, 5e-7);
}

TEST(PondRim, MarginsWidenAndNarrowTheWater) {
    // A point just beyond the rim due east of shape 0 (limit 1.022286).
    const double x = kPondCenterX + kPondHalfWidth * 1.05;
    EXPECT_FALSE(inWater(0, x, kPondCenterY, 0));
    EXPECT_TRUE(inWater(0, x, kPondCenterY, kWalkMargin));   // the bell may stand a little past the rim
    const double inside = kPondCenterX + kPondHalfWidth * 1.0;
    EXPECT_TRUE(inWater(0, inside, kPondCenterY, 0));
    EXPECT_FALSE(inWater(0, inside, kPondCenterY, kStrandMargin));  // a petal here strands
    // The test is strict: a point exactly on limit - margin is dry.
    const PondMetric m = pondMetric(0, inside, kPondCenterY);
    EXPECT_FALSE(inWater(0, inside, kPondCenterY, m.limit - m.dist));
}
