/*
 * Describes the rim as a limit on distance from the centre that varies with angle, in a space
 * where the pond's ellipse is a unit circle. inWater compares the two values that pondMetric
 * returns, and pondMetric gets its limit from pondLimitAtAngle.
 */
#include "games/ridezidaru/pond_model.h"

#include <cmath>

namespace ridezidaru {

namespace {

// A wave between 0 and 1 around the rim.
double wobble(double theta, double k, double phase) { return 0.5 + 0.5 * std::sin(k * theta + phase); }

}  // namespace

int pondShapeIndex(qint64 shape) {
    const qint64 r = shape % 6;
    // The C++ remainder keeps the sign: -1 % 6 is -1, which becomes 5.
    return int(r < 0 ? r + 6 : r);
}

double pondLimitAtAngle(qint64 shape, double angle) {
    double extra = 0;
    switch (pondShapeIndex(shape)) {
    case 1: extra = 0.04 + 0.03 * wobble(angle, 4, 0.4); break;
    case 2: extra = 0.05 + 0.04 * wobble(angle, 3, 2.1); break;
    case 3: extra = 0.03 + 0.06 * wobble(angle, 5, -1.2); break;
    case 4: extra = 0.08 + 0.04 * wobble(angle, 6, 0.8); break;
    case 5: extra = 0.04 + 0.08 * wobble(angle, 7, -0.3); break;
    default: break;
    }
    // Whole multiples of the angle make the rim meet itself after a full turn.
    return 1 + 0.035 * std::sin(3 * angle + 1.7) + 0.022 * std::sin(5 * angle - 0.6) + extra;
}

PondMetric pondMetric(qint64 shape, double x, double y) {
    const double u = (x - kPondCenterX) / kPondHalfWidth;
    const double v = (y - kPondCenterY) / kPondHalfHeight;
    return {std::sqrt(u * u + v * v), pondLimitAtAngle(shape, std::atan2(v, u))};
}

bool inWater(qint64 shape, double x, double y, double margin) {
    const PondMetric m = pondMetric(shape, x, y);
    return m.dist < m.limit - margin;
}

}  // namespace ridezidaru
