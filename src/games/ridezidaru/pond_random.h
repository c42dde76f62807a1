#pragma once
// The pond's decoration (sparks, painted motes) draws from the light
// SplitMix64 stream of the app's one seeded generator: one word of state, so
// an engine compares and copies it cheaply, and one seed gives the same
// sparks on every compiler and standard library.

#include <cstdint>

#include "games/game_random.h"

namespace ridezidaru {

class PondRandom {
public:
    explicit PondRandom(std::uint64_t seed = 0) : m_mix(seed) {}

    std::uint64_t nextU64() { return m_mix.next(); }
    // Uniform in [0, 1), 53 bits.
    double nextDouble() { return GameRandom::unitDouble(nextU64()); }

    bool operator==(const PondRandom&) const = default;

private:
    SplitMix64 m_mix;
};

}  // namespace ridezidaru
