#pragma once
// The random source of the relationship test's error simulation. Scoring
// takes it as an interface so tests can script the draws or fix a seed;
// production seeds a fresh generator from the system for every analysis.

#include <QtGlobal>

#include "games/game_random.h"

class KeiRandom {
public:
    virtual ~KeiRandom() = default;
    // A uniform integer in 0..bound-1; bound is at least 1.
    virtual quint32 nextBelow(quint32 bound) = 0;
};

// The app's one seeded generator behind the scoring interface.
class KeiRng final : public KeiRandom {
public:
    explicit KeiRng(quint64 seed) : m_random(seed) {}
    // A generator seeded unpredictably by the platform.
    static KeiRng fromSystem();

    quint64 next64() { return m_random.nextU64(); }
    quint32 nextBelow(quint32 bound) override { return m_random.nextBelow(bound); }

    // One step of SplitMix64 on `state`, as used for seeding.
    static quint64 splitMix64(quint64& state);

private:
    explicit KeiRng(GameRandom random) : m_random(random) {}
    GameRandom m_random;
};
