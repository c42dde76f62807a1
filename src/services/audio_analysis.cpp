#include "services/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * kPi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u = 1;
            for (size_t k = 0; k < len / 2; ++k) {
                const auto x = a[i + k], y = a[i + k + len / 2] * u;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
                u *= w;
            }
        }
    }
}

double db(double x) { return x > 0 ? 20 * std::log10(x) : -120; }

}  // namespace

LoopReport analyseLoop(const PcmClip& clip) {
    LoopReport r;
    const qint64 n = clip.frames();
    if (n < 8192) return r;
    std::vector<double> x(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i) x[size_t(i)] = clip.samples[size_t(i) * 2] / 32768.0;
    auto at = [&](qint64 i) { return x[size_t(((i % n) + n) % n)]; };
    r.seconds = double(n) / PcmClip::kRate;

    double sum = 0, pk = 0;
    for (double v : x) {
        sum += v * v;
        pk = std::max(pk, std::fabs(v));
    }
    r.rmsDb = db(std::sqrt(sum / double(n)));
    r.peakDb = db(pk);

    // Welch spectrum over 8192-sample Hann frames.
    constexpr size_t kFrame = 8192;
    std::vector<double> power(kFrame / 2, 0.0);
    for (qint64 start = 0; start + qint64(kFrame) <= n; start += kFrame / 2) {
        std::vector<std::complex<double>> a(kFrame);
        for (size_t i = 0; i < kFrame; ++i)
            a[i] = x[size_t(start) + i] * (0.5 - 0.5 * std::cos(2 * kPi * double(i) / kFrame));
        fft(a);
        for (size_t k = 0; k < kFrame / 2; ++k) power[k] += std::norm(a[k]);
    }
    double total = 0, weighted = 0, lo = 0, mid = 0, hi = 0;
    for (size_t k = 1; k < kFrame / 2; ++k) {
        const double f = double(k) * PcmClip::kRate / kFrame;
        total += power[k];
        weighted += power[k] * f;
        (f < 250 ? lo : f < 2000 ? mid : hi) += power[k];
    }
    if (total > 0) {
        r.centroidHz = weighted / total;
        r.low = lo / total;
        r.mid = mid / total;
        r.high = hi / total;
    }

    // The seam against the rest of the loop: each quantity at the wrap is
    // divided by the largest the loop shows anywhere more than 10 ms away from
    // it. A click or a cut stands above everything else; an event that merely
    // sits on the wrap is no sharper or louder than the loop's other events.
    const qint64 w10 = PcmClip::kRate / 100;
    auto awayFromSeam = [&](qint64 i) { return i > w10 && i < n - w10; };
    double stepMax = 1e-9, curveMax = 1e-9;
    for (qint64 i = 1; i + 1 < n; ++i) {
        if (!awayFromSeam(i)) continue;
        stepMax = std::max(stepMax, std::fabs(x[size_t(i)] - x[size_t(i - 1)]));
        curveMax = std::max(curveMax, std::fabs(x[size_t(i + 1)] - 2 * x[size_t(i)] + x[size_t(i - 1)]));
    }
    r.seamStep = std::fabs(at(0) - at(-1)) / stepMax;
    r.seamCurve = std::max(std::fabs(at(1) - 2 * at(0) + at(-1)), std::fabs(at(0) - 2 * at(-1) + at(-2))) / curveMax;

    // Level: the 50 ms after a boundary against the 50 ms before it, at the
    // wrap and at every millisecond elsewhere.
    std::vector<double> squares(size_t(n) + 1, 0.0);
    for (qint64 i = 0; i < n; ++i) squares[size_t(i) + 1] = squares[size_t(i)] + x[size_t(i)] * x[size_t(i)];
    auto energyOf = [&](qint64 from, qint64 count) {  // circular
        const qint64 a = ((from % n) + n) % n;
        const qint64 b = a + count;
        if (b <= n) return squares[size_t(b)] - squares[size_t(a)];
        return squares[size_t(n)] - squares[size_t(a)] + squares[size_t(b - n)];
    };
    const qint64 w50 = PcmClip::kRate / 20;
    auto levelJump = [&](qint64 at0) {
        const double before = energyOf(at0 - w50, w50), after = energyOf(at0, w50);
        return (before > 0 && after > 0) ? 10 * std::log10(after / before) : (before == after ? 0.0 : 120.0);
    };
    r.seamLevelDb = levelJump(0);
    for (qint64 s = w10; s + w10 < n; s += w10 / 10) r.levelJumpMaxDb = std::max(r.levelJumpMaxDb, std::fabs(levelJump(s)));

    // High-frequency energy (second difference) of the 10 ms straddling the wrap.
    auto energy = [&](qint64 start) {
        double e = 0;
        for (qint64 i = start; i < start + w10; ++i) {
            const double c = at(i + 1) - 2 * at(i) + at(i - 1);
            e += c * c;
        }
        return e;
    };
    double energyMax = 1e-18;
    for (qint64 s = w10; s + 2 * w10 < n; s += w10 / 5) energyMax = std::max(energyMax, energy(s));
    r.seamEnergy = energy(-w10 / 2) / energyMax;
    return r;
}
