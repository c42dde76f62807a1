#pragma once
// Building blocks for loops that wrap without a seam: every noise bed is
// filtered circularly (the filter runs over the loop twice and keeps the
// second pass, so its state at the end meets its start), every modulation
// has a whole number of cycles per loop, and every event that runs past the
// end continues at the start.

#include <cmath>
#include <cstdint>
#include <vector>

namespace synth {

constexpr int kRate = 44100;
using Buf = std::vector<float>;

// splitmix64: the same numbers on every machine and compiler.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_s(seed) {}
    uint64_t next() {
        uint64_t z = (m_s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double a, double b) { return a + (b - a) * uniform(); }
    // Irwin-Hall approximation: close enough to Gaussian for noise, and exact across libraries.
    double gauss() {
        double s = 0;
        for (int i = 0; i < 12; ++i) s += uniform();
        return s - 6.0;
    }
    bool chance(double p) { return uniform() < p; }

private:
    uint64_t m_s;
};

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    float run(float x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return float(y);
    }
    static Biquad lowpass(double f, double q = 0.7071);
    static Biquad highpass(double f, double q = 0.7071);
    static Biquad bandpass(double f, double q);
    static Biquad peak(double f, double q, double gainDb);
};

Buf white(int n, Rng& rng);
// Kellet's pink filter over white noise, circular.
Buf pink(int n, Rng& rng);
// Leaky integration of white noise, circular, with the DC taken out.
Buf brown(int n, Rng& rng);

// Runs a filter over the loop twice and keeps the second pass.
void circular(Buf& x, Biquad f);
void lowpass(Buf& x, double f, double q = 0.7071);
void highpass(Buf& x, double f, double q = 0.7071);
void bandpass(Buf& x, double f, double q);

// A slow random curve in [0, 1], periodic over the loop: circularly low-passed
// noise, normalised.
Buf wander(int n, Rng& rng, double cutoffHz);
// 0.5 + 0.5 sin over `cycles` whole cycles per loop.
Buf lfo(int n, int cycles, double phase);

// x += g * y, sample by sample.
void mixInto(Buf& x, const Buf& y, double g = 1.0);
void multiply(Buf& x, const Buf& env);
// Adds an event at `at`, wrapping past the end to the start.
void addEvent(Buf& x, long at, const Buf& event, double gain = 1.0);

// Decaying sine with optional glide (Hz per second) and attack in seconds.
Buf ping(double freq, double decay, double seconds, double glide = 0.0, double attack = 0.002);
// A filtered noise burst with an exponential decay.
Buf burst(Rng& rng, double seconds, double decay, double lo, double hi);

double rms(const Buf& x);
double peak(const Buf& x);
// Scales to the RMS level (dBFS) unless that would push the peak past `peakDb`.
void normalise(Buf& x, double rmsDb, double peakDb = -1.0);

}  // namespace synth
