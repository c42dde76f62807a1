/*
 * Synthesises loopable sound as float buffers at kRate. Noise beds and slow envelopes are made at
 * the loop's full length, while ping and burst make short events of their own length that addEvent
 * lays into a loop. Filters and gain steps then work on the buffer in place, and normalise sets
 * the final level, so anything mixed in after it shifts that level again. Randomness comes from
 * the caller's Rng, which advances with each draw, so reordering noisy calls or changing their
 * length alters whatever is drawn later.
 */
#include "synth.h"

#include <algorithm>

namespace synth {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

Biquad Biquad::lowpass(double f, double q) {
    const double w = 2 * kPi * f / kRate, c = std::cos(w), a = std::sin(w) / (2 * q), a0 = 1 + a;
    Biquad b;
    b.b0 = (1 - c) / 2 / a0;
    b.b1 = (1 - c) / a0;
    b.b2 = b.b0;
    b.a1 = -2 * c / a0;
    b.a2 = (1 - a) / a0;
    return b;
}

Biquad Biquad::highpass(double f, double q) {
    const double w = 2 * kPi * f / kRate, c = std::cos(w), a = std::sin(w) / (2 * q), a0 = 1 + a;
    Biquad b;
    b.b0 = (1 + c) / 2 / a0;
    b.b1 = -(1 + c) / a0;
    b.b2 = b.b0;
    b.a1 = -2 * c / a0;
    b.a2 = (1 - a) / a0;
    return b;
}

Biquad Biquad::bandpass(double f, double q) {
    const double w = 2 * kPi * f / kRate, c = std::cos(w), a = std::sin(w) / (2 * q), a0 = 1 + a;
    Biquad b;
    b.b0 = a / a0;
    b.b1 = 0;
    b.b2 = -a / a0;
    b.a1 = -2 * c / a0;
    b.a2 = (1 - a) / a0;
    return b;
}

// A is the square root of the linear gain, hence 40 rather than 20: the numerator is widened by A
// and the denominator narrowed by it, so the two multiply at f. For +6 dB, A is about 1.41 and the
// gain at f about 2.
Biquad Biquad::peak(double f, double q, double gainDb) {
    const double A = std::pow(10.0, gainDb / 40), w = 2 * kPi * f / kRate, c = std::cos(w),
                 a = std::sin(w) / (2 * q), a0 = 1 + a / A;
    Biquad b;
    b.b0 = (1 + a * A) / a0;
    b.b1 = -2 * c / a0;
    b.b2 = (1 - a * A) / a0;
    b.a1 = -2 * c / a0;
    b.a2 = (1 - a / A) / a0;
    return b;
}

Buf white(int n, Rng& rng) {
    Buf x(static_cast<size_t>(n));
    for (float& v : x) v = float(rng.gauss() * 0.3);
    return x;
}

Buf pink(int n, Rng& rng) {
    Buf w = white(n, rng), x(static_cast<size_t>(n));
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    // The first pass only warms up the filter state; the second overwrites x. b6 is updated after
    // the sum, so it adds the previous sample's share.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            const double v = w[size_t(i)];
            b0 = 0.99886 * b0 + v * 0.0555179;
            b1 = 0.99332 * b1 + v * 0.0750759;
            b2 = 0.96900 * b2 + v * 0.1538520;
            b3 = 0.86650 * b3 + v * 0.3104856;
            b4 = 0.55000 * b4 + v * 0.5329522;
            b5 = -0.7616 * b5 - v * 0.0168980;
            x[size_t(i)] = float((b0 + b1 + b2 + b3 + b4 + b5 + b6 + v * 0.5362) * 0.11);
            b6 = v * 0.115926;
        }
    }
    return x;
}

Buf brown(int n, Rng& rng) {
    Buf w = white(n, rng), x(static_cast<size_t>(n));
    double s = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            s = s * 0.998 + w[size_t(i)] * 0.06;
            x[size_t(i)] = float(s);
        }
    }
    highpass(x, 18.0);
    return x;
}

// The filter is taken by value, so the two passes share one state while the caller's copy stays
// unchanged.
void circular(Buf& x, Biquad f) {
    for (float v : x) f.run(v);
    for (float& v : x) v = f.run(v);
}

void lowpass(Buf& x, double f, double q) { circular(x, Biquad::lowpass(f, q)); }
void highpass(Buf& x, double f, double q) { circular(x, Biquad::highpass(f, q)); }
void bandpass(Buf& x, double f, double q) { circular(x, Biquad::bandpass(f, q)); }

Buf wander(int n, Rng& rng, double cutoffHz) {
    // Coarse control points, smoothed twice: cheap and periodic.
    Buf x = white(n, rng);
    lowpass(x, cutoffHz, 0.5);
    lowpass(x, cutoffHz, 0.5);
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    // The floor on span keeps a constant buffer from dividing by zero. The buffer must hold at
    // least one sample, since lo and hi are dereferenced.
    const float a = *lo, span = std::max(1e-9f, *hi - *lo);
    for (float& v : x) v = (v - a) / span;
    return x;
}

Buf lfo(int n, int cycles, double phase) {
    Buf x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[size_t(i)] = float(0.5 + 0.5 * std::sin(2 * kPi * cycles * i / n + phase));
    return x;
}

void mixInto(Buf& x, const Buf& y, double g) {
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) x[i] += float(y[i] * g);
}

void multiply(Buf& x, const Buf& env) {
    for (size_t i = 0; i < x.size() && i < env.size(); ++i) x[i] *= env[i];
}

void addEvent(Buf& x, long at, const Buf& event, double gain) {
    const long n = long(x.size());
    // The second modulo brings negative positions into range: at = -3 with n = 10 gives 7. An
    // event longer than the loop wraps repeatedly and piles up on itself. x must not be empty.
    long p = ((at % n) + n) % n;
    for (float v : event) {
        x[size_t(p)] += float(v * gain);
        if (++p == n) p = 0;
    }
}

Buf ping(double freq, double decay, double seconds, double glide, double attack) {
    const int n = int(seconds * kRate);
    Buf x(static_cast<size_t>(n));
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double f = std::max(20.0, freq + glide * t);
        // Phase is accumulated rather than computed as f * t, so a glide bends the pitch without
        // jumps. With freq 100 and glide -200, f reaches the 20 Hz floor after 0.4 s and stays
        // there.
        phase += 2 * kPi * f / kRate;
        const double env = std::min(1.0, t / std::max(1e-4, attack)) * std::exp(-t / decay);
        x[size_t(i)] = float(std::sin(phase) * env);
    }
    return x;
}

Buf burst(Rng& rng, double seconds, double decay, double lo, double hi) {
    const int n = std::max(8, int(seconds * kRate));
    Buf x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[size_t(i)] = float(rng.gauss() * std::exp(-double(i) / kRate / decay));
    // The upper cutoff is held to 0.45 of the sample rate, below the Nyquist limit where the
    // filter formula stops working. One pass is enough: an event starts from silence.
    Biquad h = Biquad::highpass(lo), l = Biquad::lowpass(std::min(hi, kRate * 0.45));
    for (float& v : x) v = l.run(h.run(v));
    return x;
}

double rms(const Buf& x) {
    double s = 0;
    for (float v : x) s += double(v) * v;
    return std::sqrt(s / std::max<size_t>(1, x.size()));
}

double peak(const Buf& x) {
    double p = 0;
    for (float v : x) p = std::max(p, double(std::fabs(v)));
    return p;
}

void normalise(Buf& x, double rmsDb, double peakDb) {
    const double r = rms(x), p = peak(x);
    if (r <= 0 || p <= 0) return;
    // The smaller gain wins. With an RMS of 0.05, a peak of 0.8 and a target of -20 dB, loudness
    // asks for 2.0 but a -1 dB ceiling allows about 1.11.
    const double g = std::min(std::pow(10.0, rmsDb / 20) / r, std::pow(10.0, peakDb / 20) / p);
    for (float& v : x) v = float(v * g);
}

}  // namespace synth
