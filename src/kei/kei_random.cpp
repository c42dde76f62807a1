/*
 * Adapts the app's shared generator and its SplitMix64 step to quint64.
 */
#include "kei/kei_random.h"

KeiRng KeiRng::fromSystem() { return KeiRng(GameRandom::create()); }

quint64 KeiRng::splitMix64(quint64& state) {
    std::uint64_t s = state;
    const std::uint64_t v = SplitMix64::step(s);
    state = s;
    return v;
}
