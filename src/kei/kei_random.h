#pragma once
// The random source of the relationship test's error simulation. Scoring
// takes it as an interface so tests can script the draws or fix a seed;
// production seeds a fresh generator from the system for every analysis.

#include <QtGlobal>

class KeiRandom {
public:
    virtual ~KeiRandom() = default;
    // A uniform integer in 0..bound-1; bound is at least 1.
    virtual quint32 nextBelow(quint32 bound) = 0;
};

// xoshiro256** seeded through SplitMix64: our own generator, so a seed gives
// the same draws with every compiler and standard library.
class KeiRng final : public KeiRandom {
public:
    explicit KeiRng(quint64 seed);
    // A generator seeded unpredictably by the platform.
    static KeiRng fromSystem();

    quint64 next64();
    // Unbiased bounded draw (multiply-and-reject).
    quint32 nextBelow(quint32 bound) override;

    // One step of SplitMix64 on `state`, as used for seeding.
    static quint64 splitMix64(quint64& state);

private:
    quint64 m_s[4];
};
