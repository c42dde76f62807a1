/*
 * Steps a four-word state to make 64-bit draws and reduces them to unbiased bounded ones. The
 * order of the operations and the number of draws used both shape the sequence, so changing either
 * changes what an existing seed yields.
 */
#include "games/game_random.h"

#include <QRandomGenerator>

namespace {
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

GameRandom::GameRandom(std::uint64_t seed) {
    std::uint64_t x = seed;
    for (auto& s : m_s) s = SplitMix64::step(x);
}

GameRandom GameRandom::create(std::optional<std::uint64_t> seed) {
    return GameRandom(seed ? *seed : QRandomGenerator::system()->generate64());
}

std::uint64_t GameRandom::nextU64() {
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

std::uint32_t GameRandom::nextBelow(std::uint32_t bound) {
    if (bound <= 1) return 0;
    // Multiply-shift on the high 32 bits with rejection: the product's high
    // word is the draw; low words under the threshold would bias it.
    std::uint64_t m = (nextU64() >> 32) * bound;
    std::uint32_t low = std::uint32_t(m);
    if (low < bound) {
        // This is 2^32 modulo bound: for bound 6 it is 4, so low words 0 to 3 are drawn again. It
        // is always below bound, so the division is needed only when low is too.
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            m = (nextU64() >> 32) * bound;
            low = std::uint32_t(m);
        }
    }
    return std::uint32_t(m >> 32);
}
