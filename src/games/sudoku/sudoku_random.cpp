/*
 * A seeded generator of repeatable numbers. The constructor spreads one seed over four state words
 * with splitmix64, nextU64 advances them by a xoshiro256** step, and nextInt scales the upper 32
 * bits of a draw to a range. Results depend on the seed and on the order of calls.
 */
#include "games/sudoku/sudoku_random.h"

namespace {
std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

SudokuRandom::SudokuRandom(std::int64_t seed) {
    std::uint64_t x = static_cast<std::uint64_t>(seed);
    for (auto& s : m_s) s = splitmix64(x);
}

std::uint64_t SudokuRandom::nextU64() {
    const std::uint64_t result = rotl(m_s[1] * 5, 7) * 9;
    const std::uint64_t t = m_s[1] << 17;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = rotl(m_s[3], 45);
    return result;
}

int SudokuRandom::nextInt(int n) {
    // Returns without drawing, so such a call does not shift later numbers.
    if (n <= 1) return 0;
    // Multiply-shift with rejection: exact uniformity, integer arithmetic only.
    const std::uint32_t bound = std::uint32_t(n);
    std::uint64_t m = (nextU64() >> 32) * bound;
    std::uint32_t low = std::uint32_t(m);
    if (low < bound) {
        // This is 2^32 mod bound: for 6 it is 4, so low values 0 to 3 are redrawn, while for 8 it
        // is 0 and nothing is.
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            m = (nextU64() >> 32) * bound;
            low = std::uint32_t(m);
        }
    }
    return int(m >> 32);
}
