#include "games/sudoku/sudoku_search_engines.h"

#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_random.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace sudoku_search_detail {

namespace {

using sudoku_mask::bitOf;
using sudoku_mask::digitOf;
using sudoku_mask::isSingle;
using sudoku_mask::lowestDigit;

// ---------------------------------------------------------------- tables

// `mark` is -2 on inactive cells; a cell marked `stamp` was seen in this list.
bool distinctActive(const std::vector<int>& cells, std::vector<int>& mark, int stamp) {
    for (int c : cells) {
        if (c < 0 || size_t(c) >= mark.size() || mark[size_t(c)] == -2 || mark[size_t(c)] == stamp) return false;
        mark[size_t(c)] = stamp;
    }
    return true;
}

void toCsr(const std::vector<std::vector<int>>& lists, std::vector<int>& start, std::vector<int>& flat) {
    start.assign(1, 0);
    flat.clear();
    for (const auto& l : lists) {
        flat.insert(flat.end(), l.begin(), l.end());
        start.push_back(int(flat.size()));
    }
}

// ---------------------------------------------------------------- bit search

// One board per digit in two 64-bit words, `lo` and `hi` (see BitTables).
struct BitState {
    std::uint64_t lo[9], hi[9];
    std::uint64_t doneLo, doneHi;  // singles already taken out of their peers
    std::uint64_t placed[9];       // per digit, the units it is placed in
};

// Cells per digit that lost it since its units were last checked, and the
// digits with any such cell.
struct Pending {
    std::uint64_t lo[9], hi[9];
    unsigned digits;
};

class BitEngine {
public:
    BitEngine(const BitTables& t, long long limit, long long& nodes) : t(t), limit(limit), nodes(nodes) {}

    // A word at a time, and an open cell (all nine digits) in one step.
    void load(const std::uint32_t* domains, BitState& s) const {
        std::uint64_t open[2] = {}, some[9][2] = {};
        for (int w = 0; w < 2; ++w) {
            std::uint64_t m = w ? t.activeHi : t.activeLo;
            const std::uint32_t* row = domains + (w ? t.split : 0);
            while (m) {
                const int c = std::countr_zero(m);
                const std::uint64_t bit = m & (0 - m);
                m &= m - 1;
                std::uint32_t v = row[c] & 511u;
                if (v == 511u) {
                    open[w] |= bit;
                    continue;
                }
                while (v) {
                    some[std::countr_zero(v)][w] |= bit;
                    v &= v - 1;
                }
            }
        }
        for (int d = 0; d < 9; ++d) {
            s.lo[d] = open[0] | some[d][0];
            s.hi[d] = open[1] | some[d][1];
            s.placed[d] = 0;
        }
        s.doneLo = s.doneHi = 0;
    }

    // The fixpoint of naked and hidden singles. Only the units of cells in
    // `p` can hold new hidden singles; with `all` (the root), every unit is
    // looked at once.
    bool propagate(BitState& s, Pending& p, bool all) const {
        for (;;) {
            // Naked singles, a wave at a time. The count pass also gives each
            // cell's digit index bit by bit (exact for a cell with one digit).
            for (;;) {
                std::uint64_t oneLo = 0, twoLo = 0, oneHi = 0, twoHi = 0;
                std::uint64_t iLo[4] = {}, iHi[4] = {};
#pragma GCC unroll 9
                for (int d = 0; d < 9; ++d) {
                    const std::uint64_t xl = s.lo[d], xh = s.hi[d];
                    twoLo |= oneLo & xl;
                    oneLo |= xl;
                    twoHi |= oneHi & xh;
                    oneHi |= xh;
#pragma GCC unroll 4
                    for (int k = 0; k < 4; ++k)
                        if (d >> k & 1) {
                            iLo[k] ^= xl;
                            iHi[k] ^= xh;
                        }
                }
                if ((t.activeLo & ~oneLo) | (t.activeHi & ~oneHi)) return false;
                std::uint64_t fLo = oneLo & ~twoLo & ~s.doneLo, fHi = oneHi & ~twoHi & ~s.doneHi;
                if (!(fLo | fHi)) break;
                s.doneLo |= fLo;
                s.doneHi |= fHi;
                for (; fLo; fLo &= fLo - 1) {
                    const int c = std::countr_zero(fLo);
                    settle(s, p, digitAt(iLo, c), c);
                }
                for (; fHi; fHi &= fHi - 1) {
                    const int c = std::countr_zero(fHi);
                    settle(s, p, digitAt(iHi, c), 64 + c);
                }
            }
            // Hidden singles. Every single is taken out now, so the placed
            // cells are `done`.
            std::uint64_t hLo[9] = {}, hHi[9] = {};
            std::uint64_t foundLo = 0, foundHi = 0, twice = 0;
            unsigned digits = all ? 511u : p.digits;
            p.digits = 0;
            for (; digits; digits &= digits - 1) {
                const int d = std::countr_zero(digits);
                std::uint64_t check = t.allUnits;
                if (!all) {
                    // A few cells: their own units; many: every unit.
                    std::uint64_t xl = p.lo[d], xh = p.hi[d];
                    check = 0;
                    int k = 0;
                    for (; xl && k < 6; ++k, xl &= xl - 1) check |= t.posUnits[std::countr_zero(xl)];
                    for (; xh && k < 6; ++k, xh &= xh - 1) check |= t.posUnits[64 + std::countr_zero(xh)];
                    if (xl | xh) check = t.allUnits;
                }
                p.lo[d] = p.hi[d] = 0;
                // A unit where the digit is placed holds it only there.
                check &= ~s.placed[d];
                const std::uint64_t bl = s.lo[d], bh = s.hi[d];
                std::uint64_t hl = 0, hh = 0;
                // Units within the low word, within the high word, then across both.
                for (std::uint64_t c = check & t.loUnits; c; c &= c - 1) {
                    const std::uint64_t x = bl & t.unitLo[std::countr_zero(c)];
                    if (!x) return false;
                    hl |= (x & (x - 1)) ? 0 : x;
                }
                for (std::uint64_t c = check & t.hiUnits; c; c &= c - 1) {
                    const std::uint64_t x = bh & t.unitHi[std::countr_zero(c)];
                    if (!x) return false;
                    hh |= (x & (x - 1)) ? 0 : x;
                }
                for (std::uint64_t c = check & t.bothUnits; c; c &= c - 1) {
                    const int u = std::countr_zero(c);
                    const std::uint64_t xl = bl & t.unitLo[u], xh = bh & t.unitHi[u];
                    if (!(xl | xh)) return false;
                    // One cell: one bit in one word, none in the other.
                    const bool many = ((xl & (xl - 1)) | (xh & (xh - 1))) != 0 || (xl != 0 && xh != 0);
                    const std::uint64_t keep = many ? 0 : ~std::uint64_t(0);
                    hl |= xl & keep;
                    hh |= xh & keep;
                }
                hl &= ~s.doneLo;
                hh &= ~s.doneHi;
                hLo[d] = hl;
                hHi[d] = hh;
                // One cell the only place of two digits.
                twice |= (foundLo & hl) | (foundHi & hh);
                foundLo |= hl;
                foundHi |= hh;
            }
            all = false;
            if (twice) return false;
            if (!(foundLo | foundHi)) return true;
            // The found cells keep their digit and leave their peers.
            for (int d = 0; d < 9; ++d) {
                const std::uint64_t dl = foundLo & ~hLo[d] & s.lo[d], dh = foundHi & ~hHi[d] & s.hi[d];
                s.lo[d] &= ~dl;
                s.hi[d] &= ~dh;
                p.lo[d] |= dl;
                p.hi[d] |= dh;
                p.digits |= unsigned((dl | dh) != 0) << d;
            }
            s.doneLo |= foundLo;
            s.doneHi |= foundHi;
            for (int d = 0; d < 9; ++d) {
                for (std::uint64_t x = hLo[d]; x; x &= x - 1) settle(s, p, d, std::countr_zero(x));
                for (std::uint64_t x = hHi[d]; x; x &= x - 1) settle(s, p, d, 64 + std::countr_zero(x));
            }
        }
    }

    // First active cell with the fewest candidates (two or more), as a bit
    // position; -1 when every cell is placed.
    int choose(const BitState& s) const {
        const int lo = fewest(s.lo, t.activeLo, 0), hi = fewest(s.hi, t.activeHi, 1);
        // The low word holds the earlier cells, so it wins ties.
        if (hi < 0 || (lo >= 0 && (lo >> 8) <= (hi >> 8))) return lo < 0 ? -1 : lo & 255;
        return hi & 255;
    }

    // The cell at `pos` keeps only `digit` and leaves its peers.
    void place(BitState& s, int pos, int digit, Pending& p) const {
        const int w = pos >> 6;
        const std::uint64_t bit = std::uint64_t(1) << (pos & 63);
        std::uint64_t* b = w ? s.hi : s.lo;
        std::uint64_t* q = w ? p.hi : p.lo;
        std::uint64_t* other = w ? p.lo : p.hi;
        unsigned lost = 0;
        for (int e = 0; e < 9; ++e) {
            other[e] = 0;
            q[e] = b[e] & bit;
            lost |= unsigned(q[e] != 0) << e;
            b[e] &= ~bit;
        }
        q[digit] = 0;
        b[digit] |= bit;
        p.digits = lost & ~(1u << digit);
        (w ? s.doneHi : s.doneLo) |= bit;
        settle(s, p, digit, pos);
    }

    int count(BitState& s, Pending& p, bool root, int cap) const {
        if (++nodes > limit) return -1;
        if (!propagate(s, p, root)) return 0;
        const int pos = choose(s);
        if (pos < 0) return 1;
        const int w = pos >> 6;
        const std::uint64_t bit = std::uint64_t(1) << (pos & 63);
        int total = 0;
        for (int d = 0; d < 9; ++d) {
            if (!((w ? s.hi[d] : s.lo[d]) & bit)) continue;
            BitState child = s;
            Pending childPending;
            place(child, pos, d, childPending);
            const int r = count(child, childPending, false, cap - total);
            if (r < 0) return -1;
            total += r;
            if (total >= cap) break;
        }
        return total;
    }

    bool find(BitState& s, Pending& p, bool root, SudokuRandom& random, std::vector<int>& out) const {
        if (++nodes > limit) return false;
        if (!propagate(s, p, root)) return false;
        const int pos = choose(s);
        if (pos < 0) {
            out.assign(size_t(t.cells), 0);
            for (int d = 0; d < 9; ++d) {
                for (std::uint64_t x = s.lo[d]; x; x &= x - 1) out[size_t(std::countr_zero(x))] = d + 1;
                for (std::uint64_t x = s.hi[d]; x; x &= x - 1) out[size_t(t.split + std::countr_zero(x))] = d + 1;
            }
            return true;
        }
        const int w = pos >> 6;
        const std::uint64_t bit = std::uint64_t(1) << (pos & 63);
        int digits[9];
        int n = 0;
        for (int d = 0; d < 9; ++d)
            if ((w ? s.hi[d] : s.lo[d]) & bit) digits[n++] = d;
        random.shuffle(digits, size_t(n));
        for (int k = 0; k < n; ++k) {
            BitState child = s;
            Pending childPending;
            place(child, pos, digits[k], childPending);
            if (find(child, childPending, false, random, out)) return true;
        }
        return false;
    }

    static void clear(Pending& p) {
        for (int d = 0; d < 9; ++d) p.lo[d] = p.hi[d] = 0;
        p.digits = 0;
    }

private:
    static int digitAt(const std::uint64_t* index, int c) {
        return int((index[0] >> c & 1) | (index[1] >> c & 1) << 1 | (index[2] >> c & 1) << 2 |
                   (index[3] >> c & 1) << 3);
    }

    // The single at `pos` (digit d) leaves its peers.
    void settle(BitState& s, Pending& p, int d, int pos) const {
        const std::uint64_t bl = s.lo[d], bh = s.hi[d];
        const std::uint64_t kl = bl & t.keepLo[pos], kh = bh & t.keepHi[pos];
        s.lo[d] = kl;
        s.hi[d] = kh;
        s.placed[d] |= t.posUnits[pos];
        const std::uint64_t rl = bl & ~kl, rh = bh & ~kh;
        p.lo[d] |= rl;
        p.hi[d] |= rh;
        p.digits |= unsigned((rl | rh) != 0) << d;
    }

    // The first position in one word with the fewest candidates (two or
    // more), as count << 8 | position; -1 when none has two.
    static int fewest(const std::uint64_t* b, std::uint64_t active, int word) {
        std::uint64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
#pragma GCC unroll 9
        for (int d = 0; d < 9; ++d) {
            std::uint64_t x = b[d];
            std::uint64_t k = c0 & x;
            c0 ^= x;
            x = k;
            k = c1 & x;
            c1 ^= x;
            x = k;
            k = c2 & x;
            c2 ^= x;
            c3 |= k;
        }
        for (int n = 2; n <= 9; ++n) {
            const std::uint64_t m = active & ((n & 1) ? c0 : ~c0) & ((n & 2) ? c1 : ~c1) & ((n & 4) ? c2 : ~c2) &
                                    ((n & 8) ? c3 : ~c3);
            if (m) return n << 8 | (64 * word + std::countr_zero(m));
        }
        return -1;
    }

    const BitTables& t;
    long long limit;
    long long& nodes;
};

// ---------------------------------------------------------------- band search
// A band is three rows: 27 bits, bit 9 * row + column. Within a band a digit
// sits once in each row and once in each box, so which box each row puts it
// in is a permutation of three; the same holds for a stack's boxes and
// columns. A 3x3 presence matrix (bit 3 * line + segment) keeps only the
// entries some permutation inside it uses: that is every pointing and
// claiming elimination at once, and an empty result is a contradiction.
//
// A digit's board is one vector of four 32-bit lanes, a band per lane (the
// fourth stays empty): the compiler's portable vector types, so the release
// build's baseline (SSE2 on x86-64, NEON on arm64) runs three bands per
// instruction without code for one processor.
constexpr std::uint32_t kBandFull = (1u << 27) - 1;
using BandVec = std::uint32_t __attribute__((vector_size(16)));

struct BandTables {
    std::uint8_t rowSegments[512] = {};  // 9 cells of a row -> its 3 box segments
    std::uint16_t permutations[512] = {};
    std::uint32_t expand[512] = {};      // 9 segments -> their 27 cells
    // Per band and cell: what a single there keeps of its digit's board (not
    // its row and box in its band, not its column in the others).
    alignas(16) std::uint32_t keep[3][27][4] = {};

    constexpr BandTables() {
        for (int m = 0; m < 512; ++m) {
            int seg = 0;
            for (int k = 0; k < 3; ++k)
                if (m >> (3 * k) & 7) seg |= 1 << k;
            rowSegments[m] = std::uint8_t(seg);
            std::uint32_t cells = 0;
            for (int i = 0; i < 9; ++i)
                if (m >> i & 1) cells |= 7u << (9 * (i / 3) + 3 * (i % 3));
            expand[m] = cells;
            constexpr int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
            int allowed = 0;
            for (const auto& o : orders) {
                const int p = 1 << o[0] | 1 << (3 + o[1]) | 1 << (6 + o[2]);
                if ((m & p) == p) allowed |= p;
            }
            permutations[m] = std::uint16_t(allowed);
        }
        for (int p = 0; p < 27; ++p) {
            const int row = p / 9, col = p % 9, box = col / 3;
            std::uint32_t peers = 511u << (9 * row);
            for (int r = 0; r < 3; ++r) peers |= 7u << (9 * r + 3 * box);
            peers &= ~(1u << p);
            const std::uint32_t column = 1u << col | 1u << (9 + col) | 1u << (18 + col);
            for (int band = 0; band < 3; ++band) {
                for (int lane = 0; lane < 3; ++lane) keep[band][p][lane] = ~(lane == band ? peers : column);
                keep[band][p][3] = ~0u;
            }
        }
    }
};
constexpr BandTables kBand;

inline BandVec bandLoad(const std::uint32_t* four) {
    BandVec v;
    std::memcpy(&v, four, sizeof v);
    return v;
}
inline bool bandAny(BandVec v) {
#ifdef __SSE2__
    // One compare and a byte mask instead of folding the lanes.
    const __m128i x = reinterpret_cast<__m128i>(v);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(x, _mm_setzero_si128())) != 0xFFFF;
#else
    return (v[0] | v[1] | v[2] | v[3]) != 0;
#endif
}
// The lanes with one bit set, the others zero.
inline BandVec bandSingleOrZero(BandVec x) { return x & ((x & (x - 1)) == 0); }

// Each digit's board, the cells whose single already left its peers, and
// which digits the next steps have to look at again.
struct BandState {
    BandVec b[9];
    BandVec done;
    unsigned fresh;    // digits that lost cells since their hidden singles were looked for
    unsigned unmoved;  // digits whose permutations hold for their boards as they are
};

class BandEngine {
public:
    BandEngine(long long limit, long long& nodes) : limit(limit), nodes(nodes) {}

    // Open cells (all nine digits) in one step.
    static void load(const std::uint32_t* domains, BandState& s) {
        // Band b holds cells 27 b .. 27 b + 26 in order.
        std::uint32_t open[4] = {}, some[9][4] = {};
        for (int band = 0; band < 3; ++band) {
            const std::uint32_t* cell = domains + 27 * band;
            for (int p = 0; p < 27; ++p) {
                std::uint32_t v = cell[p] & 511u;
                const std::uint32_t bit = 1u << p;
                if (v == 511u) {
                    open[band] |= bit;
                    continue;
                }
                for (; v; v &= v - 1) some[std::countr_zero(v)][band] |= bit;
            }
        }
        const BandVec o = bandLoad(open);
        for (int d = 0; d < 9; ++d) s.b[d] = o | bandLoad(some[d]);
        s.done = BandVec{0, 0, 0, 0};
        s.fresh = 511u;
        s.unmoved = 0;
    }

    int count(BandState& s, int cap) const {
        if (++nodes > limit) return -1;
        if (!propagate(s)) return 0;
        int band = 0;
        std::uint32_t bit = 0;
        if (!choose(s, band, bit)) return 1;
        int total = 0;
        for (int d = 0; d < 9; ++d) {
            if (!(s.b[d][band] & bit)) continue;
            BandState child = s;
            unsigned lost = 0;
            for (int e = 0; e < 9; ++e) {
                lost |= unsigned((child.b[e][band] & bit) != 0) << e;
                child.b[e][band] &= ~bit;
            }
            child.b[d][band] |= bit;
            lost &= ~(1u << d);
            child.fresh |= lost;
            child.unmoved &= ~lost;
            const int r = count(child, cap - total);
            if (r < 0) return -1;
            total += r;
            if (total >= cap) break;
        }
        return total;
    }

private:
    // Naked singles leave their peers, a wave at a time, until no new one
    // appears; false on an empty cell. A count pass also gives each cell's
    // digit index bit by bit (exact for a cell with one digit).
    static bool nakedSingles(BandState& s) {
        const BandVec full = {kBandFull, kBandFull, kBandFull, 0};
        for (;;) {
            BandVec one = {}, two = {}, i0 = {}, i1 = {}, i2 = {}, i3 = {};
#pragma GCC unroll 9
            for (int d = 0; d < 9; ++d) {
                const BandVec x = s.b[d];
                two |= one & x;
                one |= x;
                if (d & 1) i0 ^= x;
                if (d & 2) i1 ^= x;
                if (d & 4) i2 ^= x;
                if (d & 8) i3 ^= x;
            }
            const BandVec empty = full & ~one, fresh = one & ~two & ~s.done;
            if (!bandAny(empty | fresh)) return true;
            if (bandAny(empty)) return false;
            s.done |= fresh;
            unsigned placed = 0;
            for (int band = 0; band < 3; ++band)
                for (std::uint32_t f = fresh[band]; f; f &= f - 1) {
                    const int p = std::countr_zero(f);
                    const int d = int((i0[band] >> p & 1) | (i1[band] >> p & 1) << 1 | (i2[band] >> p & 1) << 2 |
                                      (i3[band] >> p & 1) << 3);
                    s.b[d] &= bandLoad(kBand.keep[band][p]);
                    placed |= 1u << d;
                }
            s.fresh |= placed;
            s.unmoved &= ~placed;
        }
    }

    // Hidden singles of the digits in `digits`: a digit's only cell in a
    // row, box or column loses every other digit. False on a digit without
    // a place in a column or a cell that is the only place of two digits;
    // `found` when a cell changed.
    static bool hiddenSingles(BandState& s, unsigned digits, bool& found) {
        const BandVec row0 = {511u, 511u, 511u, 0}, box0 = {0x1C0E07u, 0x1C0E07u, 0x1C0E07u, 0};
        BandVec once = {}, twice = {};
        BandVec hidden[9] = {};
        for (; digits; digits &= digits - 1) {
            const int d = std::countr_zero(digits);
            const BandVec x = s.b[d];
            // Per band, the columns the digit has in it and those it has twice.
            const BandVec c = (x | x >> 9 | x >> 18) & 511u;
            const BandVec t = ((x & x >> 9) | (x & x >> 18) | (x >> 9 & x >> 18)) & 511u;
            const std::uint32_t seen = c[0] | c[1] | c[2];
            if (seen != 511u) return false;
            const std::uint32_t many = t[0] | t[1] | t[2] | (c[0] & c[1]) | (c[0] & c[2]) | (c[1] & c[2]);
            const std::uint32_t lone = seen & ~many;
            BandVec h = x & (lone | lone << 9 | lone << 18);
            h |= bandSingleOrZero(x & row0) | bandSingleOrZero(x & (row0 << 9)) | bandSingleOrZero(x & (row0 << 18));
            h |= bandSingleOrZero(x & box0) | bandSingleOrZero(x & (box0 << 3)) | bandSingleOrZero(x & (box0 << 6));
            h &= ~s.done;
            hidden[d] = h;
            twice |= once & h;
            once |= h;
        }
        found = false;
        if (bandAny(twice)) return false;
        if (!bandAny(once)) return true;
        unsigned lost = 0;
        for (int d = 0; d < 9; ++d) {
            const BandVec gone = s.b[d] & once & ~hidden[d];
            s.b[d] &= ~gone;
            lost |= unsigned(bandAny(gone)) << d;
        }
        found = lost != 0;
        s.fresh |= lost;
        s.unmoved &= ~lost;
        return true;
    }

    // The band and stack permutations of the digits not `unmoved`.
    static bool permutations(BandState& s, bool& changed) {
        changed = false;
        for (unsigned digits = 511u & ~s.unmoved; digits; digits &= digits - 1) {
            const int d = std::countr_zero(digits);
            std::uint32_t w[3];
            std::uint32_t cols[3];
            for (int band = 0; band < 3; ++band) {
                const std::uint32_t x = s.b[d][band];
                const unsigned seg = kBand.rowSegments[x & 511u] | kBand.rowSegments[(x >> 9) & 511u] << 3 |
                                     kBand.rowSegments[x >> 18] << 6;
                const unsigned allowed = kBand.permutations[seg];
                if (!allowed) return false;
                w[band] = x & kBand.expand[allowed];
                cols[band] = (w[band] | w[band] >> 9 | w[band] >> 18) & 511u;
            }
            std::uint32_t keep[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const unsigned m = (cols[0] >> (3 * k) & 7) | (cols[1] >> (3 * k) & 7) << 3 |
                                   (cols[2] >> (3 * k) & 7) << 6;
                const unsigned allowed = kBand.permutations[m];
                if (!allowed) return false;
                for (int band = 0; band < 3; ++band) keep[band] |= (allowed >> (3 * band) & 7) << (3 * k);
            }
            std::uint32_t diff = 0;
            for (int band = 0; band < 3; ++band) {
                const std::uint32_t x = w[band] & (keep[band] | keep[band] << 9 | keep[band] << 18);
                diff |= s.b[d][band] ^ x;
                s.b[d][band] = x;
            }
            if (diff) {
                changed = true;
                s.fresh |= 1u << d;  // and its permutations are looked at again next round
            } else {
                s.unmoved |= 1u << d;
            }
        }
        return true;
    }

    // Singles first, the permutations once they run dry.
    static bool propagate(BandState& s) {
        const BandVec full = {kBandFull, kBandFull, kBandFull, 0};
        for (;;) {
            if (!nakedSingles(s)) return false;
            // Every cell placed and no empty one: a solution.
            if (!bandAny(full & ~s.done)) return true;
            if (s.fresh) {
                bool found = false;
                const unsigned digits = s.fresh;
                s.fresh = 0;
                if (!hiddenSingles(s, digits, found)) return false;
                if (found) continue;
            }
            bool changed = false;
            if (!permutations(s, changed)) return false;
            if (!changed) return true;
        }
    }

    // Open cells among a cell's peers, summed over the lanes (a portable
    // popcount: the baseline build has no popcount instruction).
    static int openPeers(const BandState& s, int band, int p) {
        BandVec v = ~bandLoad(kBand.keep[band][p]) & ~s.done & BandVec{kBandFull, kBandFull, kBandFull, 0};
        v = v - ((v >> 1) & 0x55555555u);
        v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
        v = (v + (v >> 4)) & 0x0F0F0F0Fu;
        v = v + (v >> 8);
        v = v + (v >> 16);
        return int((v[0] + v[1] + v[2]) & 255u);
    }

    // Of the first few cells with two candidates, the one with the most open
    // peers (its choice settles the most); else the first with the fewest.
    // False when every cell is placed.
    static bool choose(const BandState& s, int& band, std::uint32_t& bit) {
        constexpr int kLooked = 8;
        const BandVec open = BandVec{kBandFull, kBandFull, kBandFull, 0} & ~s.done;
        if (!bandAny(open)) return false;
        BandVec c0 = {}, c1 = {}, c2 = {}, c3 = {};
#pragma GCC unroll 9
        for (int d = 0; d < 9; ++d) {
            BandVec x = s.b[d];
            BandVec k = c0 & x;
            c0 ^= x;
            x = k;
            k = c1 & x;
            c1 ^= x;
            x = k;
            k = c2 & x;
            c2 ^= x;
            c3 |= k;
        }
        const BandVec pairs = open & ~c0 & c1 & ~c2 & ~c3;
        int best = -1, looked = 0;
        for (int b = 0; b < 3 && looked < kLooked; ++b)
            for (std::uint32_t x = pairs[b]; x && looked < kLooked; x &= x - 1, ++looked) {
                const int score = openPeers(s, b, std::countr_zero(x));
                if (score > best) {
                    best = score;
                    band = b;
                    bit = x & (0u - x);
                }
            }
        if (best >= 0) return true;
        for (int n = 3; n <= 9; ++n) {
            const BandVec m = open & ((n & 1) ? c0 : ~c0) & ((n & 2) ? c1 : ~c1) & ((n & 4) ? c2 : ~c2) &
                              ((n & 8) ? c3 : ~c3);
            for (int b = 0; b < 3; ++b)
                if (m[b]) {
                    band = b;
                    bit = m[b] & (0u - m[b]);
                    return true;
                }
        }
        return true;
    }

    long long limit;
    long long& nodes;
};

// ---------------------------------------------------------------- cell search

using Mask = std::uint16_t;

// A set of indices with O(1) membership, emptied as it is worked off.
struct WorkSet {
    void resize(size_t n) {
        flag.assign(n, 0);
        items.clear();
        if (items.capacity() < n) items.reserve(n);
    }
    void add(int i) {
        if (!flag[size_t(i)]) {
            flag[size_t(i)] = 1;
            items.push_back(i);
        }
    }
    bool empty() const { return items.empty(); }
    int take() {
        const int i = items.back();
        items.pop_back();
        flag[size_t(i)] = 0;
        return i;
    }
    void clear() {
        for (int i : items) flag[size_t(i)] = 0;
        items.clear();
    }
    std::vector<std::uint8_t> flag;
    std::vector<int> items;
};

inline bool single(Mask m) { return (m & (m - 1)) == 0; }

// Without a popcount instruction in the portable build, a table is faster
// than the library call.
struct CountTable {
    constexpr CountTable() : n() {
        for (int m = 0; m < 512; ++m) n[m] = std::uint8_t(std::popcount(unsigned(m)));
    }
    std::uint8_t n[512];
};
constexpr CountTable kCount;

// Scratch space of one thread's searches, kept between calls: the generator
// runs thousands of short searches on one board, and fresh buffers for each
// cost more than the search.
struct CellWork {
    std::vector<Mask> buffer;
    std::vector<Mask> placed;  // the root's placed digits per unit
    WorkSet changed, units, cages, edges;
};

class CellEngine {
public:
    CellEngine(const CellTables& t, long long limit, long long& nodes, CellWork& work)
        : t(t), limit(limit), nodes(nodes), unitCount(int(t.unitStart.size()) - 1), width(size_t(t.cells)),
          buffer(work.buffer), placed(work.placed), changed(work.changed), units(work.units), cages(work.cages),
          edges(work.edges) {
        if (placed.size() < size_t(unitCount)) placed.resize(size_t(unitCount));
        changed.resize(size_t(t.cells));
        units.resize(size_t(unitCount));
        cages.resize(t.cageStart.size() - 1);
        edges.resize(t.edgeLess.size());
        const size_t start = 32 * width;
        if (buffer.size() < start) buffer.resize(start);
    }

    Mask* level(int depth) {
        const size_t need = (size_t(depth) + 1) * width;
        if (buffer.size() < need) buffer.resize(need + 8 * width);
        return buffer.data() + size_t(depth) * width;
    }

    void load(const std::uint32_t* domains) {
        Mask* d = level(0);
        std::memset(d, 0, width * sizeof(Mask));
        for (int c : t.active) d[c] = Mask(domains[c] & 511u);
        root = true;
        for (int u = 0; u < unitCount; ++u) units.add(u);
        for (size_t k = 0; k + 1 < t.cageStart.size(); ++k) cages.add(int(k));
        for (size_t e = 0; e < t.edgeLess.size(); ++e) edges.add(int(e));
    }

    int count(int depth, int cap) {
        if (++nodes > limit) return -1;
        Mask* d = level(depth);
        if (!propagate(d)) return 0;
        const int cell = choose(d);
        if (cell == SudokuConstraintIndex::kDeadEnd) return 0;
        if (cell == SudokuConstraintIndex::kSolved) return 1;
        int total = 0;
        Mask mask = d[cell];
        while (mask) {
            const Mask bit = mask & Mask(0u - mask);
            mask &= Mask(mask - 1);
            Mask* child = level(depth + 1);
            d = level(depth);  // the buffer may have moved
            std::memcpy(child, d, width * sizeof(Mask));
            child[cell] = bit;
            changed.add(cell);
            const int r = count(depth + 1, cap - total);
            if (r < 0) return -1;
            total += r;
            if (total >= cap) break;
        }
        return total;
    }

    bool find(int depth, SudokuRandom& random, std::vector<int>& out) {
        if (++nodes > limit) return false;
        Mask* d = level(depth);
        if (!propagate(d)) return false;
        const int cell = choose(d);
        if (cell == SudokuConstraintIndex::kDeadEnd) return false;
        if (cell == SudokuConstraintIndex::kSolved) {
            out.assign(size_t(t.cells), 0);
            for (int c : t.active) out[size_t(c)] = digitOf(d[c]);
            return true;
        }
        int digits[9];
        int n = 0;
        for (int dg = 1; dg <= 9; ++dg)
            if (d[cell] & bitOf(dg)) digits[n++] = dg;
        random.shuffle(digits, size_t(n));
        for (int k = 0; k < n; ++k) {
            Mask* child = level(depth + 1);
            d = level(depth);
            std::memcpy(child, d, width * sizeof(Mask));
            child[cell] = Mask(bitOf(digits[k]));
            changed.add(cell);
            if (find(depth + 1, random, out)) return true;
        }
        return false;
    }

private:
    void touch(int c) { changed.add(c); }

    bool fail() {
        root = false;
        changed.clear();
        units.clear();
        cages.clear();
        edges.clear();
        return false;
    }

    // The root's singles, a unit at a time: each unit's placed digits leave
    // its open cells. Far cheaper than walking every single's peers when
    // most of a big board is given.
    bool start(Mask* d) {
        root = false;
        for (int u = 0; u < unitCount; ++u) {
            unsigned p = 0;
            for (int i = t.unitStart[size_t(u)]; i < t.unitStart[size_t(u) + 1]; ++i) {
                const Mask m = d[t.unitCells[size_t(i)]];
                if (!m) return false;
                if (single(m)) {
                    if (p & m) return false;
                    p |= m;
                }
            }
            placed[u] = Mask(p);
        }
        for (int c : t.active) {
            const Mask m = d[c];
            if (single(m)) continue;
            unsigned out = 0;
            for (int i = t.cellUnitStart[size_t(c)]; i < t.cellUnitStart[size_t(c) + 1]; ++i)
                out |= placed[t.cellUnits[size_t(i)]];
            if (!(m & out)) continue;
            if (!set(d, c, Mask(m & ~out))) return false;
        }
        return true;
    }

    // A cell's digits shrank: a single leaves its peers, and the cell's
    // units, cages and edges are looked at again.
    bool settle(Mask* d, int c) {
        const Mask m = d[c];
        if (single(m)) {
            for (int i = t.peerStart[size_t(c)]; i < t.peerStart[size_t(c) + 1]; ++i) {
                const int p = t.peers[size_t(i)];
                if (!(d[p] & m)) continue;
                const Mask nm = d[p] & Mask(~m);
                if (!nm) return false;
                d[p] = nm;
                touch(p);
            }
        }
        for (int i = t.cellUnitStart[size_t(c)]; i < t.cellUnitStart[size_t(c) + 1]; ++i) units.add(t.cellUnits[size_t(i)]);
        for (int i = t.cellCageStart[size_t(c)]; i < t.cellCageStart[size_t(c) + 1]; ++i) cages.add(t.cellCages[size_t(i)]);
        for (int i = t.cellEdgeStart[size_t(c)]; i < t.cellEdgeStart[size_t(c) + 1]; ++i) edges.add(t.cellEdges[size_t(i)]);
        return true;
    }

    bool hiddenSingles(Mask* d, int u) {
        const int* b = t.unitCells.data() + t.unitStart[size_t(u)];
        const int* e = t.unitCells.data() + t.unitStart[size_t(u) + 1];
        unsigned placed = 0, once = 0, twice = 0;
        for (const int* p = b; p != e; ++p) {
            const unsigned m = d[*p];
            if (!m) return false;
            if (single(Mask(m))) {
                if (placed & m) return false;
                placed |= m;
            } else {
                twice |= once & m;
                once |= m;
            }
        }
        const unsigned missing = 511u & ~placed;
        if (missing & ~once) return false;
        unsigned exact = missing & once & ~twice;
        while (exact) {
            const unsigned bit = exact & (0u - exact);
            exact &= exact - 1;
            const int* p = b;
            while (p != e && (single(d[*p]) || !(d[*p] & bit))) ++p;
            if (p == e) return false;
            d[*p] = Mask(bit);
            touch(*p);
        }
        return true;
    }

    bool set(Mask* d, int c, Mask nm) {
        if (!nm) return false;
        if (nm != d[c]) {
            d[c] = nm;
            touch(c);
        }
        return true;
    }

    bool cage(Mask* d, int k) {
        const int* b = t.cageCells.data() + t.cageStart[size_t(k)];
        const int* e = t.cageCells.data() + t.cageStart[size_t(k) + 1];
        const int sum = t.cageSum[size_t(k)];
        unsigned placed = 0;
        for (const int* p = b; p != e; ++p) {
            const Mask m = d[*p];
            if (!m) return false;
            if (single(m)) {
                if (placed & m) return false;
                placed |= m;
            }
        }
        if (placed)
            for (const int* p = b; p != e; ++p)
                if (!single(d[*p]) && !set(d, *p, Mask(d[*p] & ~placed))) return false;
        int open = 0, low = 0, high = 0, fixed = 0, lastOpen = -1;
        for (const int* p = b; p != e; ++p) {
            const Mask m = d[*p];
            if (single(m)) {
                fixed += digitOf(m);
            } else {
                ++open;
                low += lowestDigit(m);
                high += digitOf(m);
                lastOpen = *p;
            }
        }
        if (open == 0) return fixed == sum;
        if (sum < low + fixed || high + fixed < sum) return false;
        const int rest = sum - fixed;
        if (open == 1) {
            if (rest < 1 || rest > 9 || !(d[lastOpen] & bitOf(rest))) return false;
            return set(d, lastOpen, Mask(bitOf(rest)));
        }
        for (const int* p = b; p != e; ++p) {
            const Mask m = d[*p];
            if (single(m)) continue;
            const int a = lowestDigit(m), z = digitOf(m);
            const int maxDigit = std::min(9, rest - (low - a));
            const int minDigit = std::max(1, rest - (high - z));
            if (minDigit > maxDigit) return false;
            const unsigned keep = ((1u << unsigned(maxDigit)) - 1u) & ~((1u << unsigned(minDigit - 1)) - 1u);
            if (!set(d, *p, Mask(m & keep))) return false;
        }
        return true;
    }

    bool edge(Mask* d, int k) {
        const int l = t.edgeLess[size_t(k)], g = t.edgeGreater[size_t(k)];
        const Mask L = d[l], G = d[g];
        if (!L || !G) return false;
        const Mask nl = Mask(L & ((1u << unsigned(digitOf(G) - 1)) - 1u));
        const Mask ng = Mask(G & ~((1u << unsigned(lowestDigit(L))) - 1u));
        return set(d, l, nl) && set(d, g, ng);
    }

    bool propagate(Mask* d) {
        if (root && !start(d)) return fail();
        for (;;) {
            if (!changed.empty()) {
                if (!settle(d, changed.take())) return fail();
                continue;
            }
            if (!units.empty()) {
                while (!units.empty())
                    if (!hiddenSingles(d, units.take())) return fail();
                continue;
            }
            if (!cages.empty()) {
                while (!cages.empty())
                    if (!cage(d, cages.take())) return fail();
                continue;
            }
            if (!edges.empty()) {
                while (!edges.empty())
                    if (!edge(d, edges.take())) return fail();
                continue;
            }
            return true;
        }
    }

    int choose(const Mask* d) const {
        int best = SudokuConstraintIndex::kSolved, bestCount = 10;
        for (int c : t.active) {
            const Mask m = d[c];
            if (!m) return SudokuConstraintIndex::kDeadEnd;
            const int n = kCount.n[m & 511u];
            if (n < 2) continue;
            if (n < bestCount) {
                best = c;
                bestCount = n;
                if (n == 2) break;
            }
        }
        return best;
    }

    const CellTables& t;
    long long limit;
    long long& nodes;
    int unitCount;
    size_t width;
    bool root = false;
    std::vector<Mask>& buffer;
    std::vector<Mask>& placed;
    WorkSet &changed, &units, &cages, &edges;
};

}  // namespace

bool isClassicUnitSet(int cellCount, const std::vector<int>& activeCells, const std::vector<std::vector<int>>& units) {
    if (cellCount != 81 || activeCells.size() != 81) return false;
    std::set<std::vector<int>> want, have;
    for (int i = 0; i < 9; ++i) {
        std::vector<int> row, col, box;
        for (int j = 0; j < 9; ++j) {
            row.push_back(9 * i + j);
            col.push_back(9 * j + i);
            box.push_back(9 * (3 * (i / 3) + j / 3) + 3 * (i % 3) + j % 3);
        }
        std::sort(box.begin(), box.end());
        want.insert(row);
        want.insert(col);
        want.insert(box);
    }
    for (auto u : units) {
        std::sort(u.begin(), u.end());
        have.insert(std::move(u));
    }
    return have == want;
}

int bandCount(const std::uint32_t* domains, int cap, long long nodeLimit, long long& nodes) {
    BandState s;
    BandEngine::load(domains, s);
    return BandEngine(nodeLimit, nodes).count(s, cap);
}

std::shared_ptr<const SearchTables> buildSearchTables(int cellCount, const std::vector<int>& activeCells,
                                                      const std::vector<std::vector<int>>& unitList,
                                                      const std::vector<CageConstraint>& cages,
                                                      const std::vector<std::pair<int, int>>& edges) {
    auto out = std::make_shared<SearchTables>();
    const int n = cellCount;
    std::vector<int> mark(size_t(std::max(n, 0)), -2);
    for (int c : activeCells) mark[size_t(c)] = -1;
    int stamp = 0;
    for (const auto& u : unitList)
        if (!distinctActive(u, mark, stamp++)) return out;  // the literal search handles odd boards
    for (const auto& c : cages)
        if (c.cells.empty() || !distinctActive(c.cells, mark, stamp++)) return out;

    const bool allNine = std::all_of(unitList.begin(), unitList.end(), [](const auto& u) { return u.size() == 9; });
    if (n <= 128 && unitList.size() <= 64 && allNine && cages.empty() && edges.empty()) {
        BitTables bt;
        bt.cells = n;
        bt.split = std::min(n, 64);
        if (n > 64) {
            int best = -1;
            for (int split = 64; split >= n - 64; --split) {
                int within = 0;
                for (const auto& u : unitList) {
                    const auto [lo, hi] = std::minmax_element(u.begin(), u.end());
                    within += *hi < split || *lo >= split;
                }
                if (within > best) {
                    best = within;
                    bt.split = split;
                }
            }
        }
        const int split = bt.split;
        auto pos = [split](int c) { return c < split ? c : 64 + c - split; };
        auto set = [](std::uint64_t& lo, std::uint64_t& hi, int p) {
            (p < 64 ? lo : hi) |= std::uint64_t(1) << (p & 63);
        };
        for (int c : activeCells) set(bt.activeLo, bt.activeHi, pos(c));
        std::vector<std::uint64_t> peerLo(128, 0), peerHi(128, 0);
        bt.posUnits.assign(128, 0);
        for (size_t k = 0; k < unitList.size(); ++k) {
            const auto& u = unitList[k];
            std::uint64_t lo = 0, hi = 0;
            for (int c : u) set(lo, hi, pos(c));
            bt.unitLo.push_back(lo);
            bt.unitHi.push_back(hi);
            const std::uint64_t bit = std::uint64_t(1) << k;
            bt.allUnits |= bit;
            (hi == 0 ? bt.loUnits : lo == 0 ? bt.hiUnits : bt.bothUnits) |= bit;
            for (int c : u) {
                const int p = pos(c);
                peerLo[size_t(p)] |= lo;
                peerHi[size_t(p)] |= hi;
                bt.posUnits[size_t(p)] |= bit;
            }
        }
        bt.keepLo.assign(128, ~std::uint64_t(0));
        bt.keepHi.assign(128, ~std::uint64_t(0));
        for (int p = 0; p < 128; ++p) {
            std::uint64_t lo = peerLo[size_t(p)], hi = peerHi[size_t(p)];
            std::uint64_t self[2] = {};
            self[p >> 6] = std::uint64_t(1) << (p & 63);
            bt.keepLo[size_t(p)] = ~(lo & ~self[0]);
            bt.keepHi[size_t(p)] = ~(hi & ~self[1]);
        }
        out->bits = std::move(bt);
        out->band = isClassicUnitSet(n, activeCells, unitList);
        return out;
    }

    CellTables ct;
    ct.cells = n;
    ct.active = activeCells;
    toCsr(unitList, ct.unitStart, ct.unitCells);
    const size_t cellTotal = size_t(n);
    std::vector<std::vector<int>> cellUnits(cellTotal), peers(cellTotal), cellCages(cellTotal), cellEdges(cellTotal);
    for (int u = 0; u < int(unitList.size()); ++u)
        for (int c : unitList[size_t(u)]) cellUnits[size_t(c)].push_back(u);
    for (int c = 0; c < n; ++c) {
        ++stamp;
        mark[size_t(c)] = stamp;
        for (int u : cellUnits[size_t(c)])
            for (int p : unitList[size_t(u)])
                if (mark[size_t(p)] != stamp) {
                    mark[size_t(p)] = stamp;
                    peers[size_t(c)].push_back(p);
                }
    }
    std::vector<std::vector<int>> cageLists;
    for (int k = 0; k < int(cages.size()); ++k) {
        const auto& cage = cages[size_t(k)];
        cageLists.push_back(cage.cells);
        ct.cageSum.push_back(cage.sum);
        for (int c : cage.cells) cellCages[size_t(c)].push_back(k);
    }
    for (int k = 0; k < int(edges.size()); ++k) {
        const auto [l, g] = edges[size_t(k)];
        ct.edgeLess.push_back(l);
        ct.edgeGreater.push_back(g);
        cellEdges[size_t(l)].push_back(k);
        if (g != l) cellEdges[size_t(g)].push_back(k);
    }
    toCsr(cellUnits, ct.cellUnitStart, ct.cellUnits);
    toCsr(peers, ct.peerStart, ct.peers);
    toCsr(cageLists, ct.cageStart, ct.cageCells);
    toCsr(cellCages, ct.cellCageStart, ct.cellCages);
    toCsr(cellEdges, ct.cellEdgeStart, ct.cellEdges);
    out->cells = std::move(ct);
    return out;
}

int bitCount(const BitTables& t, const std::uint32_t* domains, int cap, long long nodeLimit, long long& nodes) {
    const BitEngine engine(t, nodeLimit, nodes);
    BitState s;
    engine.load(domains, s);
    Pending pending;
    BitEngine::clear(pending);
    return engine.count(s, pending, true, cap);
}

bool bitFind(const BitTables& t, const std::uint32_t* domains, SudokuRandom& random, long long nodeLimit,
             long long& nodes, std::vector<int>& out) {
    const BitEngine engine(t, nodeLimit, nodes);
    BitState s;
    engine.load(domains, s);
    Pending pending;
    BitEngine::clear(pending);
    return engine.find(s, pending, true, random, out);
}

int cellCount(const CellTables& t, const std::uint32_t* domains, int cap, long long nodeLimit, long long& nodes) {
    thread_local CellWork work;
    CellEngine engine(t, nodeLimit, nodes, work);
    engine.load(domains);
    return engine.count(0, cap);
}

bool cellFind(const CellTables& t, const std::uint32_t* domains, SudokuRandom& random, long long nodeLimit,
              long long& nodes, std::vector<int>& out) {
    thread_local CellWork work;
    CellEngine engine(t, nodeLimit, nodes, work);
    engine.load(domains);
    return engine.find(0, random, out);
}

}  // namespace sudoku_search_detail
