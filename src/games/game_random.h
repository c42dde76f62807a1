#pragma once
// The one seeded random source of the app. Sudoku puzzles are rebuilt from
// their seed and test results are pinned by seed, so a seed must give the
// same draws on every compiler and standard library: our own generator
// (xoshiro256** seeded through SplitMix64), our own bounded draw and our own
// Fisher-Yates, never the std distributions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// SplitMix64: the seeding step of GameRandom, and on its own a light stream
// of one word of state (the pond's decoration draws from it).
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t state = 0) : m_state(state) {}
    std::uint64_t next() { return step(m_state); }
    // One step on `state`, which it advances.
    static std::uint64_t step(std::uint64_t& state) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    bool operator==(const SplitMix64&) const = default;

private:
    std::uint64_t m_state;
};

class GameRandom {
public:
    explicit GameRandom(std::uint64_t seed);

    // Seeded with `seed` when given, else unpredictably by the system: every
    // game deals from an unseeded one, so each new game differs.
    static GameRandom create(std::optional<std::uint64_t> seed = std::nullopt);

    std::uint64_t nextU64();
    // Uniform in 0 .. bound - 1; 0 when bound <= 1.
    std::uint32_t nextBelow(std::uint32_t bound);
    // Uniform in 0 .. n - 1; 0 when n <= 1.
    int nextInt(int n) { return n <= 1 ? 0 : int(nextBelow(std::uint32_t(n))); }
    // Uniform in [0, 1), 53 bits.
    double nextDouble() { return unitDouble(nextU64()); }
    bool nextBool() { return (nextU64() >> 63) != 0; }

    // The top 53 bits of a draw as a real in [0, 1).
    static double unitDouble(std::uint64_t bits) { return double(bits >> 11) * 0x1.0p-53; }

    // From the last index down to 1, swap with a uniform index at or below it.
    template <typename T>
    void shuffle(T* items, std::size_t count) {
        for (int i = int(count) - 1; i >= 1; --i) {
            const int j = nextInt(i + 1);
            std::swap(items[std::size_t(i)], items[std::size_t(j)]);
        }
    }
    template <typename List>
    void shuffle(List& list) {
        shuffle(list.data(), std::size_t(list.size()));
    }

    bool operator==(const GameRandom&) const = default;

private:
    std::uint64_t m_s[4];
};
