#include "games/sudoku/sudoku_search_engines.h"

#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_random.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

inline int lowCell(Bits x) {
    const auto lo = std::uint64_t(x);
    return lo ? std::countr_zero(lo) : 64 + std::countr_zero(std::uint64_t(x >> 64));
}
inline bool oneBit(Bits x) { return (x & (x - 1)) == 0; }

struct BitState {
    Bits b[9];
    Bits done;  // singles already taken out of their peers
};

class BitEngine {
public:
    BitEngine(const BitTables& t, long long limit, long long& nodes) : t(t), limit(limit), nodes(nodes) {}

    // A word at a time, and an open cell (all nine digits) in one step:
    // 128-bit shifts per cell and digit cost more than a small search.
    void load(const std::uint32_t* domains, BitState& s) const {
        std::uint64_t open[2] = {}, some[9][2] = {};
        for (int w = 0; w < 2; ++w) {
            std::uint64_t m = std::uint64_t(t.active >> (64 * w));
            const std::uint32_t* row = domains + 64 * w;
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
        for (int d = 0; d < 9; ++d) s.b[d] = Bits(open[1] | some[d][1]) << 64 | (open[0] | some[d][0]);
        s.done = 0;
    }

    // The fixpoint of naked and hidden singles. `pending[d]` holds the cells
    // that lost digit d since its units were last checked for hidden singles
    // (with `all`, nothing was checked yet): only their units can have changed.
    bool propagate(BitState& s, Bits* pending, bool all) const {
        const Bits* units = t.units.data();
        for (;;) {
            Bits one = 0, two = 0;
            for (const Bits x : s.b) {
                two |= one & x;
                one |= x;
            }
            if (t.active & ~one) return false;
            const Bits fresh = one & ~two & ~s.done;
            if (fresh) {
                s.done |= fresh;
                for (int d = 0; d < 9; ++d) {
                    Bits x = s.b[d] & fresh;
                    if (!x) continue;
                    Bits keep = s.b[d];
                    while (x) {
                        keep &= ~t.peers[size_t(lowCell(x))];
                        x &= x - 1;
                    }
                    pending[d] |= s.b[d] & ~keep;
                    s.b[d] = keep;
                }
                continue;
            }
            const Bits solved = one & ~two;
            Bits hidden[9];
            Bits found = 0, twice = 0;
            for (int d = 0; d < 9; ++d) {
                hidden[d] = 0;
                std::uint64_t check = t.allUnits;
                if (!all) {
                    Bits x = pending[d];
                    if (!x) continue;
                    check = 0;
                    // A few cells: their own units; many: every unit.
                    for (int k = 0; x && k < 6; ++k) {
                        check |= t.cellUnits[size_t(lowCell(x))];
                        x &= x - 1;
                    }
                    if (x) check = t.allUnits;
                }
                pending[d] = 0;
                const Bits bd = s.b[d];
                Bits h = 0;
                while (check) {
                    const Bits x = bd & units[std::countr_zero(check)];
                    check &= check - 1;
                    if (!x) return false;
                    if (oneBit(x)) h |= x;
                }
                hidden[d] = h & ~solved;
                twice |= found & hidden[d];
                found |= hidden[d];
            }
            all = false;
            // One cell the only place of two digits.
            if (twice) return false;
            if (!found) return true;
            for (int d = 0; d < 9; ++d) {
                const Bits drop = found & ~hidden[d] & s.b[d];
                s.b[d] &= ~drop;
                pending[d] |= drop;
            }
        }
    }

    // First active cell with the fewest candidates (two or more); -1 when
    // every cell is placed.
    int choose(const BitState& s) const {
        Bits c0 = 0, c1 = 0, c2 = 0, c3 = 0;
        for (Bits x : s.b) {
            Bits k = c0 & x;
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
            const Bits m = t.active & ((n & 1) ? c0 : ~c0) & ((n & 2) ? c1 : ~c1) & ((n & 4) ? c2 : ~c2) &
                           ((n & 8) ? c3 : ~c3);
            if (m) return lowCell(m);
        }
        return -1;
    }

    // The cell keeps only `digit`; `pending` gets the digits it lost.
    static void place(BitState& s, int cell, int digit, Bits* pending) {
        const Bits bit = Bits(1) << cell;
        for (int e = 0; e < 9; ++e) {
            pending[e] = e != digit ? s.b[e] & bit : 0;
            if (e != digit) s.b[e] &= ~bit;
        }
    }

    int count(BitState& s, Bits* pending, bool all, int cap) const {
        if (++nodes > limit) return -1;
        if (!propagate(s, pending, all)) return 0;
        const int cell = choose(s);
        if (cell < 0) return 1;
        const Bits bit = Bits(1) << cell;
        int total = 0;
        for (int d = 0; d < 9; ++d) {
            if (!(s.b[d] & bit)) continue;
            BitState child = s;
            Bits childPending[9];
            place(child, cell, d, childPending);
            const int r = count(child, childPending, false, cap - total);
            if (r < 0) return -1;
            total += r;
            if (total >= cap) break;
        }
        return total;
    }

    bool find(BitState& s, Bits* pending, bool all, SudokuRandom& random, std::vector<int>& out) const {
        if (++nodes > limit) return false;
        if (!propagate(s, pending, all)) return false;
        const int cell = choose(s);
        if (cell < 0) {
            out.assign(size_t(t.cells), 0);
            for (int d = 0; d < 9; ++d) {
                Bits x = s.b[d];
                while (x) {
                    out[size_t(lowCell(x))] = d + 1;
                    x &= x - 1;
                }
            }
            return true;
        }
        const Bits bit = Bits(1) << cell;
        int digits[9];
        int n = 0;
        for (int d = 0; d < 9; ++d)
            if (s.b[d] & bit) digits[n++] = d;
        random.shuffle(digits, size_t(n));
        for (int k = 0; k < n; ++k) {
            BitState child = s;
            Bits childPending[9];
            place(child, cell, digits[k], childPending);
            if (find(child, childPending, false, random, out)) return true;
        }
        return false;
    }

private:
    const BitTables& t;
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
        for (int c : activeCells) bt.active |= Bits(1) << c;
        bt.peers.assign(size_t(n), 0);
        for (const auto& u : unitList) {
            Bits m = 0;
            for (int c : u) m |= Bits(1) << c;
            bt.units.push_back(m);
            for (int c : u) bt.peers[size_t(c)] |= m;
        }
        for (int c = 0; c < n; ++c) bt.peers[size_t(c)] &= ~(Bits(1) << c);
        bt.cellUnits.assign(size_t(n), 0);
        for (size_t u = 0; u < unitList.size(); ++u) {
            bt.allUnits |= std::uint64_t(1) << u;
            for (int c : unitList[u]) bt.cellUnits[size_t(c)] |= std::uint64_t(1) << u;
        }
        out->bits = std::move(bt);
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
    Bits pending[9] = {};
    return engine.count(s, pending, true, cap);
}

bool bitFind(const BitTables& t, const std::uint32_t* domains, SudokuRandom& random, long long nodeLimit,
             long long& nodes, std::vector<int>& out) {
    const BitEngine engine(t, nodeLimit, nodes);
    BitState s;
    engine.load(domains, s);
    Bits pending[9] = {};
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
