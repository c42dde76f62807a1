#include "kei/kei_random.h"

#include <QRandomGenerator>

namespace {
quint64 _rotateLeft(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

quint64 KeiRng::splitMix64(quint64& state) {
    quint64 z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

KeiRng::KeiRng(quint64 seed) {
    quint64 st = seed;
    for (quint64& s : m_s) s = splitMix64(st);
}

KeiRng KeiRng::fromSystem() { return KeiRng(QRandomGenerator::system()->generate64()); }

quint64 KeiRng::next64() {
    const quint64 result = _rotateLeft(m_s[1] * 5, 7) * 9;
    const quint64 t = m_s[1] << 17;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = _rotateLeft(m_s[3], 45);
    return result;
}

quint32 KeiRng::nextBelow(quint32 bound) {
    if (bound <= 1) return 0;
    // Lemire's method on the high 32 bits: the product's high word is the
    // draw; low words under the threshold would bias it and are redrawn.
    quint64 m = quint64(quint32(next64() >> 32)) * bound;
    quint32 low = quint32(m);
    if (low < bound) {
        const quint32 threshold = quint32(-bound) % bound;
        while (low < threshold) {
            m = quint64(quint32(next64() >> 32)) * bound;
            low = quint32(m);
        }
    }
    return quint32(m >> 32);
}
