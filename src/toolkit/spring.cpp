/*
 * Solves the spring's motion once, in the constructor, then only evaluates the solution. The sign
 * of the discriminant picks one of three forms and fixes its rates and coefficients. Position and
 * speed are computed from these for whatever time is asked, in any order, since no call changes
 * them. The settling search samples both, millisecond by millisecond.
 */
#include "toolkit/spring.h"

#include <cmath>

// Below 1 the spring overshoots: the defaults give 10 / (2 * sqrt(100)) = 0.5.
double SpringDescription::dampingRatio() const { return damping / (2 * std::sqrt(mass * stiffness)); }

SpringSimulation::SpringSimulation(const SpringDescription& s, double start, double end, double velocity,
                                   double tolerance)
    : m_end(end), m_tolerance(tolerance) {
    const double d = start - end;
    // The defaults give 100 - 400 = -300: under-damped, with m_r1 = -5 and m_w about 8.66.
    const double cmk = s.damping * s.damping - 4 * s.mass * s.stiffness;
    if (cmk == 0) {
        m_kind = Kind::Critical;
        m_r1 = -s.damping / (2 * s.mass);
        m_c1 = d;
        m_c2 = velocity - m_r1 * d;
    } else if (cmk > 0) {
        m_kind = Kind::Over;
        m_r1 = (-s.damping - std::sqrt(cmk)) / (2 * s.mass);
        m_r2 = (-s.damping + std::sqrt(cmk)) / (2 * s.mass);
        // Solves c1 + c2 = d and r1 c1 + r2 c2 = velocity, the conditions at t = 0.
        m_c2 = (velocity - m_r1 * d) / (m_r2 - m_r1);
        m_c1 = d - m_c2;
    } else {
        m_kind = Kind::Under;
        m_w = std::sqrt(4 * s.mass * s.stiffness - s.damping * s.damping) / (2 * s.mass);
        m_r1 = -s.damping / (2 * s.mass);
        m_c1 = d;
        m_c2 = (velocity - m_r1 * d) / m_w;
    }
}

double SpringSimulation::x(double t) const {
    switch (m_kind) {
    case Kind::Critical: return m_end + (m_c1 + m_c2 * t) * std::exp(m_r1 * t);
    case Kind::Over: return m_end + m_c1 * std::exp(m_r1 * t) + m_c2 * std::exp(m_r2 * t);
    case Kind::Under: return m_end + std::exp(m_r1 * t) * (m_c1 * std::cos(m_w * t) + m_c2 * std::sin(m_w * t));
    }
    return m_end;
}

double SpringSimulation::dx(double t) const {
    switch (m_kind) {
    case Kind::Critical: {
        const double e = std::exp(m_r1 * t);
        return m_r1 * (m_c1 + m_c2 * t) * e + m_c2 * e;
    }
    case Kind::Over: return m_c1 * m_r1 * std::exp(m_r1 * t) + m_c2 * m_r2 * std::exp(m_r2 * t);
    case Kind::Under: {
        const double e = std::exp(m_r1 * t);
        const double c = std::cos(m_w * t), s = std::sin(m_w * t);
        return e * (m_c2 * m_w * c - m_c1 * m_w * s) + m_r1 * e * (m_c2 * s + m_c1 * c);
    }
    }
    return 0;
}

bool SpringSimulation::isDone(double t) const {
    // Both tests are needed: an under-damped spring crosses the end at speed and stands still at
    // each turning point.
    return std::abs(x(t) - m_end) < m_tolerance && std::abs(dx(t)) < m_tolerance;
}

double SpringSimulation::settleTime() const {
    // Springs of the app settle within a second or two; a minute bounds the
    // search for any spring that is not wildly under-damped.
    for (int ms = 0; ms <= 60000; ++ms)
        if (isDone(ms / 1000.0)) return ms / 1000.0;
    // Also the answer for a spring still moving after a minute.
    return 60.0;
}
