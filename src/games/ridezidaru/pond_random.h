#pragma once
// A small seeded generator for the pond's decoration (sparks, painted motes):
// splitmix64, so one seed gives the same draws on every compiler and standard
// library, which std's distributions do not promise.

#include <cstdint>

namespace ridezidaru {

class PondRandom {
public:
    explicit PondRandom(std::uint64_t seed = 0) : m_state(seed) {}

    std::uint64_t nextU64() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), 53 bits.
    double nextDouble() { return double(nextU64() >> 11) * 0x1.0p-53; }

    bool operator==(const PondRandom&) const = default;

private:
    std::uint64_t m_state;
};

}  // namespace ridezidaru
