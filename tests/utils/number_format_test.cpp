/*
 * Checks the rounding helpers and the number-to-text helpers of NumberFormat, mostly by running a
 * table of inputs through one function and naming the failing input. Ties are judged on the double
 * as it is stored, not on the decimal as it is written, so some rows that look like ties are none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "utils/number_format.h"

using namespace NumberFormat;

TEST(NumberFormat, RoundHalfAwayFromZero) {
    struct Case { double in; qint64 out; } cases[] = {
        {0.5, 1}, {-0.5, -1}, {1.5, 2}, {2.5, 3}, {-2.5, -3}, {56.94, 57}, {0.49999999999999994, 0},
        {-0.4, 0}, {1e300, std::numeric_limits<qint64>::max()}, {-1e300, std::numeric_limits<qint64>::min()},
    };
    // 0.49999999999999994 is the largest double below one half; adding 0.5 and flooring would give
    // 1. Values beyond the qint64 range stop at its limits.
    for (const auto& c : cases) EXPECT_EQ(roundHalfAway(c.in), c.out) << c.in;
    EXPECT_EQ(roundHalfAway(std::nan("")), 0);
}

TEST(NumberFormat, RoundRatioIsExactAtTheHalf) {
    struct Case { qint64 num, den, out; } cases[] = {
        {1, 2, 1}, {-1, 2, -1}, {1, -2, -1}, {5, 2, 3}, {-5, 2, -3}, {1, 3, 0}, {2, 3, 1},
        {0, 7, 0}, {57 * 100, 600, 10},  // 9.5 -> 10
        {100 * 41, 82 * 1, 50}, {119, 24, 5}, {117, 24, 5}, {115, 24, 5}, {113, 24, 5}, {108, 24, 5},
        {std::numeric_limits<qint64>::max(), 2, std::numeric_limits<qint64>::max() / 2 + 1},
    };
    // The maximum is odd, so halving it is a tie that goes up; adding half the divisor first would
    // overflow.
    for (const auto& c : cases) EXPECT_EQ(roundRatio(c.num, c.den), c.out) << c.num << "/" << c.den;
}

TEST(NumberFormat, FixedRoundsTheExactValueHalvesAway) {
    struct Case { double in; int decimals; const char* out; } cases[] = {
        {0.125, 2, "0.13"},    // an exact tie: printf would give 0.12
        {-0.125, 2, "-0.13"},
        {2.5, 0, "3"},
        {0.5, 0, "1"},
        {1.005, 2, "1.00"},    // 1.005 is stored just below the tie
        {0.45, 1, "0.5"},      // stored as 0.450000000000000011...
        {12.345, 1, "12.3"},
        {9.96, 1, "10.0"},
        {99.95, 1, "100.0"},   // stored as 99.9500000000000028...
        {999.5, 0, "1000"},
        {0.0, 2, "0.00"},
        {-0.001, 2, "0.00"},   // no "-0.00"
        {-0.0, 1, "0.0"},
        {0.4499, 2, "0.45"},
        {1.0, 1, "1.0"},
        {-3.0, 2, "-3.00"},
        {123456789.0, 0, "123456789"},
        {1e-320, 3, "0.000"},
        {1e22, 1, "10000000000000000000000.0"},
        {0.7, -1, "1"},
    };
    // A carry may lengthen the whole part, as 9.96 to 10.0, and a negative count of decimals acts
    // as 0.
    for (const auto& c : cases) EXPECT_EQ(fixed(c.in, c.decimals), QString::fromLatin1(c.out)) << c.in;
    EXPECT_EQ(fixed(std::nan(""), 2), "NaN");
    EXPECT_EQ(fixed(-INFINITY, 2), "-Infinity");
}

TEST(NumberFormat, RoundToReadsTheFixedTextBack) {
    // The comparison is exact, so the result must be the very double the literal names.
    EXPECT_EQ(roundTo(12.345, 1), 12.3);
    EXPECT_EQ(roundTo(0.125, 2), 0.13);
    EXPECT_EQ(roundTo(-0.125, 2), -0.13);
    EXPECT_EQ(roundTo(2.0 / 3.0, 2), 0.67);
    EXPECT_EQ(roundTo(0.95, 1), 0.9);  // stored as 0.94999999999999995...
    EXPECT_TRUE(std::isnan(roundTo(std::nan(""), 1)));
}

TEST(NumberFormat, ShortestRoundTripText) {
    struct Case { double in; const char* out; } cases[] = {
        {0.8, "0.8"}, {1.0, "1.0"}, {0.35, "0.35"}, {-0.4, "-0.4"}, {5.0, "5.0"}, {0.1 + 0.2, "0.30000000000000004"},
        {21.4735, "21.4735"}, {109.1193, "109.1193"}, {-0.0, "-0.0"}, {1e21, "1000000000000000000000.0"},
        {1e-7, "0.0000001"}, {123.0, "123.0"},
    };
    // Unlike fixed, this keeps the sign of -0.0; large and tiny values are written without an
    // exponent.
    for (const auto& c : cases) EXPECT_EQ(shortest(c.in), QString::fromLatin1(c.out)) << c.in;
    EXPECT_EQ(shortest(INFINITY), "Infinity");
}
