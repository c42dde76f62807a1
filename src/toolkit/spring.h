#pragma once
// A damped spring moving a value from start to end: the closed-form solution
// of m x'' + c x' + k (x - end) = 0, for under-, critically and over-damped
// springs. Done once both the distance to the end and the speed are within
// the tolerance.

struct SpringDescription {
    double mass = 1;
    double stiffness = 100;
    double damping = 10;
    double dampingRatio() const;
};

class SpringSimulation {
public:
    SpringSimulation(const SpringDescription& spring, double start, double end, double velocity = 0,
                     double tolerance = 1e-3);

    double x(double seconds) const;
    double dx(double seconds) const;
    bool isDone(double seconds) const;
    // The first moment (in seconds, to the millisecond) at which isDone holds.
    double settleTime() const;
    double end() const { return m_end; }

private:
    enum class Kind { Critical, Over, Under };
    Kind m_kind;
    double m_end, m_tolerance;
    // Critical: (c1 + c2 t) e^(r t); over: c1 e^(r1 t) + c2 e^(r2 t);
    // under: e^(r t) (c1 cos(w t) + c2 sin(w t)).
    double m_r1 = 0, m_r2 = 0, m_w = 0, m_c1 = 0, m_c2 = 0;
};
