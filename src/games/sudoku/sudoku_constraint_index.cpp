#include "games/sudoku/sudoku_constraint_index.h"

#include "games/sudoku/sudoku_search_engines.h"

#include <algorithm>
#include <optional>
#include <set>

using namespace sudoku_mask;

namespace {

int signature(const int* b, const int* e) {
    std::uint32_t h = 17;
    for (const int* p = b; p != e; ++p) h = (h * 31u + std::uint32_t(*p)) & ((1u << 30) - 1);
    return int(h);
}

void appendGroup(std::vector<std::pair<int, std::vector<int>>>& groups, int key, int unit) {
    for (auto& g : groups)
        if (g.first == key) {
            g.second.push_back(unit);
            return;
        }
    groups.push_back({key, {unit}});
}

// The digits placed in cells [b, e), or nullopt when a cell has no digit
// left or a digit is placed twice.
inline std::optional<std::uint32_t> placedDigits(const int* b, const int* e, const std::uint32_t* d) {
    std::uint32_t placed = 0;
    for (const int* p = b; p != e; ++p) {
        const std::uint32_t m = d[*p];
        if (!m) return std::nullopt;
        if (isSingle(m)) {
            if (placed & m) return std::nullopt;
            placed |= m;
        }
    }
    return placed;
}

// Removes the placed digits from the open cells of [b, e). False when a cell
// is left without a digit; `changed` is set on any removal and `newSingles`
// (when given) counts the cells that became single.
inline bool removePlaced(const int* b, const int* e, std::uint32_t* d, std::uint32_t placed, bool& changed,
                         int* newSingles) {
    for (const int* p = b; p != e; ++p) {
        const std::uint32_t m = d[*p];
        if (isSingle(m)) continue;
        const std::uint32_t nm = m & ~placed;
        if (nm == m) continue;
        if (!nm) return false;
        d[*p] = nm;
        changed = true;
        if (newSingles && isSingle(nm)) ++*newSingles;
    }
    return true;
}

}  // namespace

SudokuConstraintIndex::SudokuConstraintIndex(const SudokuPuzzle& puzzle) : m_puzzle(puzzle) {
    m_cellCount = m_puzzle.cellCount();
    m_activeCells.reserve(size_t(std::max(m_cellCount, 0)));
    for (int i = 0; i < m_cellCount; ++i)
        if (m_puzzle.isActive(i)) m_activeCells.push_back(i);

    std::vector<int> coords;
    if (m_puzzle.variant != SudokuVariant::cube3d && m_puzzle.rows > 0 && m_puzzle.cols > 0) {
        const int cols = m_puzzle.cols;
        const int area = std::max(1, m_puzzle.rows * m_puzzle.cols);
        coords.resize(size_t(m_cellCount) * 3);
        for (int c = 0, layer = 0, row = 0, col = 0; c < m_cellCount; ++c) {
            coords[size_t(c) * 3] = layer;
            coords[size_t(c) * 3 + 1] = row;
            coords[size_t(c) * 3 + 2] = col;
            if (++col == cols) {
                col = 0;
                if (++row * cols == area) {
                    row = 0;
                    ++layer;
                }
            }
        }
    }
    m_units.reserve(m_puzzle.units.size());
    m_unitInfos.reserve(m_puzzle.units.size());
    // Duplicates dropped, first-seen order kept; boards have few units, so
    // comparing with the kept ones beats building a set of copies.
    for (const auto& u : m_puzzle.units) {
        if (u.empty()) continue;
        bool repeated = false;
        for (const auto& k : m_units)
            if (k.size() == u.size() && k.front() == u.front() && k == u) {
                repeated = true;
                break;
            }
        if (repeated) continue;
        SudokuUnitInfo info;
        if (m_puzzle.variant == SudokuVariant::cube3d)
            classifyCube(u, info);
        else
            classifyFlat(u, info, coords);
        m_units.push_back(u);
        m_unitInfos.push_back(info);
    }

    for (const auto& c : m_puzzle.cages) m_cages.push_back({c.cells, c.sum});
    for (const auto& e : m_puzzle.inequalities)
        if (m_puzzle.isActive(e.less) && m_puzzle.isActive(e.greater)) m_edges.emplace_back(e.less, e.greater);

    m_parity.assign(size_t(m_cellCount), 511u);
    for (int c : m_puzzle.evenCells)
        if (c >= 0 && c < m_cellCount) m_parity[size_t(c)] &= 170u;
    for (int c : m_puzzle.oddCells)
        if (c >= 0 && c < m_cellCount) m_parity[size_t(c)] &= 341u;

    for (int u = 0; u < int(m_units.size()); ++u) {
        switch (m_unitInfos[size_t(u)].kind) {
        case SudokuUnitKind::row: m_rowUnits.push_back(u); break;
        case SudokuUnitKind::col: m_colUnits.push_back(u); break;
        case SudokuUnitKind::region: m_regionUnits.push_back(u); break;
        default: break;
        }
    }
    for (int u : m_rowUnits) appendGroup(m_xwingGroups, m_unitInfos[size_t(u)].groupKey, u);
    for (int u : m_colUnits) appendGroup(m_xwingColGroups, m_unitInfos[size_t(u)].groupKey, u);

    m_lazy = std::make_shared<Lazy>();

    m_unitStart.reserve(m_units.size() + 1);
    m_unitCells.reserve(m_units.size() * 9);
    m_unitStart.push_back(0);
    for (const auto& u : m_units) {
        m_unitCells.insert(m_unitCells.end(), u.begin(), u.end());
        m_unitStart.push_back(int(m_unitCells.size()));
    }
    m_cageStart.push_back(0);
    for (const auto& c : m_cages) {
        m_cageCells.insert(m_cageCells.end(), c.cells.begin(), c.cells.end());
        m_cageStart.push_back(int(m_cageCells.size()));
    }
    m_searchTables = sudoku_search_detail::buildSearchTables(*this);
}

struct SudokuConstraintIndex::Lazy {
    std::once_flag lockedPairsOnce;
    std::vector<LockedPair> lockedPairs;
};

const std::vector<LockedPair>& SudokuConstraintIndex::lockedPairs() const {
    std::call_once(m_lazy->lockedPairsOnce, [this] {
        std::vector<LockedPair>& out = m_lazy->lockedPairs;
        if (m_puzzle.variant != SudokuVariant::overlap) {
            std::vector<int> lines = m_rowUnits;
            lines.insert(lines.end(), m_colUnits.begin(), m_colUnits.end());
            std::vector<int> regionOf(size_t(m_cellCount), -1);
            for (int r : m_regionUnits) {
                for (int c : m_units[size_t(r)])
                    if (c >= 0 && c < m_cellCount) regionOf[size_t(c)] = r;
                for (int l : lines) {
                    if (m_unitInfos[size_t(l)].layer != m_unitInfos[size_t(r)].layer) continue;
                    int n = 0;
                    for (int c : m_units[size_t(l)]) n += c >= 0 && c < m_cellCount && regionOf[size_t(c)] == r;
                    if (n < 2) continue;
                    std::vector<int> shared;
                    shared.reserve(size_t(n));
                    for (int c : m_units[size_t(l)])
                        if (c >= 0 && c < m_cellCount && regionOf[size_t(c)] == r) shared.push_back(c);
                    out.push_back({l, r, std::move(shared)});
                }
            }
        }
    });
    return m_lazy->lockedPairs;
}

void SudokuConstraintIndex::classifyFlat(const std::vector<int>& cells, SudokuUnitInfo& info,
                                         const std::vector<int>& coords) const {
    const int cols = std::max(1, m_puzzle.cols);
    const int area = std::max(1, m_puzzle.rows * m_puzzle.cols);
    // coords holds (layer, row, column) per cell of the board.
    auto at = [&](int c, int k) {
        if (c >= 0 && size_t(c) * 3 + 2 < coords.size()) return coords[size_t(c) * 3 + size_t(k)];
        return k == 0 ? c / area : k == 1 ? (c % area) / cols : c % cols;
    };
    const int layer = at(cells.front(), 0);
    for (int c : cells)
        if (at(c, 0) != layer) {
            info = {SudokuUnitKind::vertical, layer, -1};
            return;
        }
    auto rowOf = [&](int c) { return at(c, 1); };
    auto colOf = [&](int c) { return at(c, 2); };
    bool sameRow = true, sameCol = true, main = true, anti = true;
    const int firstRow = rowOf(cells.front()), firstCol = colOf(cells.front());
    for (int c : cells) {
        const int r = rowOf(c), k = colOf(c);
        sameRow = sameRow && r == firstRow;
        sameCol = sameCol && k == firstCol;
        main = main && r == k;
        anti = anti && r + k == m_puzzle.rows - 1;
    }
    const int base = layer * 100000;
    if (sameRow || sameCol) {
        // The key is the sorted other coordinate, so lines over the same span group together.
        int local[16];
        std::vector<int> heap;
        int* sorted = local;
        if (cells.size() > 16) {
            heap.resize(cells.size());
            sorted = heap.data();
        }
        for (size_t i = 0; i < cells.size(); ++i) sorted[i] = sameRow ? colOf(cells[i]) : rowOf(cells[i]);
        if (!std::is_sorted(sorted, sorted + cells.size())) std::sort(sorted, sorted + cells.size());
        info = {sameRow ? SudokuUnitKind::row : SudokuUnitKind::col, base + signature(sorted, sorted + cells.size()),
                layer};
        return;
    }
    if (main) info = {SudokuUnitKind::diagonal, base + 1, layer};
    else if (anti) info = {SudokuUnitKind::diagonal, base + 2, layer};
    else info = {SudokuUnitKind::region, base, layer};
}

void SudokuConstraintIndex::classifyCube(const std::vector<int>& cells, SudokuUnitInfo& info) const {
    std::vector<int> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    auto line = [](const SudokuCubeFaceMap& f, bool row, int i) {
        std::vector<int> u;
        for (int j = 0; j < 9; ++j) u.push_back(row ? f.cellAt(i, j) : f.cellAt(j, i));
        std::sort(u.begin(), u.end());
        return u;
    };
    for (const auto& f : m_puzzle.cubeFaces) {
        const int k = int(f.face);
        for (int i = 0; i < 9; ++i)
            if (line(f, true, i) == sorted) {
                info = {SudokuUnitKind::row, k * 100000 + 1, k};
                return;
            }
        for (int i = 0; i < 9; ++i)
            if (line(f, false, i) == sorted) {
                info = {SudokuUnitKind::col, k * 100000 + 2, k};
                return;
            }
    }
    for (const auto& f : m_puzzle.cubeFaces) {
        const int k = int(f.face);
        for (int b = 0; b < 9; ++b) {
            std::vector<int> u;
            for (int r = 3 * (b / 3); r < 3 * (b / 3) + 3; ++r)
                for (int c = 3 * (b % 3); c < 3 * (b % 3) + 3; ++c) u.push_back(f.cellAt(r, c));
            std::sort(u.begin(), u.end());
            if (u == sorted) {
                info = {SudokuUnitKind::region, k * 100000, k};
                return;
            }
        }
    }
    info = {SudokuUnitKind::region, 0, 0};
}

std::optional<SudokuDomains> SudokuConstraintIndex::initialDomains(const std::vector<int>* board, bool useGivens) const {
    SudokuDomains d(size_t(m_cellCount), 0u);
    for (int c : m_activeCells) {
        d[size_t(c)] = m_parity[size_t(c)];
        if (!d[size_t(c)]) return std::nullopt;
    }
    auto place = [&](int cell, int digit) {
        if (!m_puzzle.isActive(cell) || digit < 1 || digit > 9) return false;
        const std::uint32_t bit = bitOf(digit);
        if (!(d[size_t(cell)] & bit)) return false;
        d[size_t(cell)] = bit;
        return true;
    };
    if (useGivens) {
        const int n = std::min(m_cellCount, int(m_puzzle.givens.size()));
        for (int i = 0; i < n; ++i)
            if (m_puzzle.givens[size_t(i)] != 0 && !place(i, m_puzzle.givens[size_t(i)])) return std::nullopt;
    }
    if (board) {
        if (int(board->size()) != m_cellCount) return std::nullopt;
        for (int i = 0; i < m_cellCount; ++i)
            if ((*board)[size_t(i)] != 0 && !place(i, (*board)[size_t(i)])) return std::nullopt;
    }
    return d;
}

bool SudokuConstraintIndex::propagate(std::uint32_t* d, SolveStats* stats, bool countTechniques) const {
    const bool counting = countTechniques && stats;
    const int unitCount = int(m_units.size());
    const int* cellsBase = m_unitCells.data();
    const int* starts = m_unitStart.data();
    int passes = 0;
    for (;;) {
        if (++passes > kMaxPasses) return false;
        if (stats) ++stats->passes;
        bool changed = false;

        // Naked singles: placed digits leave the rest of the unit.
        for (int u = 0; u < unitCount; ++u) {
            const int* b = cellsBase + starts[u];
            const int* e = cellsBase + starts[u + 1];
            const std::optional<std::uint32_t> placed = placedDigits(b, e, d);
            if (!placed) return false;
            if (!*placed) continue;
            if (!removePlaced(b, e, d, *placed, changed, counting ? &stats->nakedSingles : nullptr)) return false;
        }

        // Hidden singles: a missing digit with one possible cell goes there.
        for (int u = 0; u < unitCount; ++u) {
            const int* b = cellsBase + starts[u];
            const int* e = cellsBase + starts[u + 1];
            std::uint32_t placed = 0, once = 0, twice = 0;
            for (const int* p = b; p != e; ++p) {
                const std::uint32_t m = d[*p];
                if (isSingle(m)) {
                    placed |= m;
                } else {
                    twice |= once & m;
                    once |= m;
                }
            }
            const std::uint32_t missing = 511u & ~placed;
            if (missing & ~once) return false;
            std::uint32_t exact = missing & once & ~twice;
            while (exact) {
                const std::uint32_t bit = exact & (0u - exact);
                exact &= exact - 1;
                const int* p = b;
                while (p != e && (isSingle(d[*p]) || !(d[*p] & bit))) ++p;
                // Its only cell was just taken by another digit of this unit.
                if (p == e) return false;
                d[*p] = bit;
                changed = true;
                if (counting) ++stats->hiddenSingles;
            }
        }

        // Cages: no repeats, and sum bounds.
        const int cageCount = int(m_cages.size());
        for (int k = 0; k < cageCount; ++k) {
            const int* b = m_cageCells.data() + m_cageStart[size_t(k)];
            const int* e = m_cageCells.data() + m_cageStart[size_t(k) + 1];
            const int sum = m_cages[size_t(k)].sum;
            bool cageChanged = false;
            const std::optional<std::uint32_t> placed = placedDigits(b, e, d);
            if (!placed) return false;
            if (*placed && !removePlaced(b, e, d, *placed, cageChanged, nullptr)) return false;
            int open = 0, low = 0, high = 0, fixed = 0, lastOpen = -1;
            for (const int* p = b; p != e; ++p) {
                const std::uint32_t m = d[*p];
                if (isSingle(m)) {
                    fixed += digitOf(m);
                } else {
                    ++open;
                    low += lowestDigit(m);
                    high += digitOf(m);
                    lastOpen = *p;
                }
            }
            if (open == 0) {
                if (fixed != sum) return false;
            } else {
                if (sum < low + fixed || high + fixed < sum) return false;
                const int rest = sum - fixed;
                if (open == 1) {
                    if (rest < 1 || rest > 9 || !(d[lastOpen] & bitOf(rest))) return false;
                    d[lastOpen] = bitOf(rest);
                    cageChanged = true;
                } else {
                    for (const int* p = b; p != e; ++p) {
                        const std::uint32_t m = d[*p];
                        if (isSingle(m)) continue;
                        const int a = lowestDigit(m), z = digitOf(m);
                        // The others must make up rest - digit within their own bounds.
                        const int maxDigit = rest - (low - a);
                        const int minDigit = rest - (high - z);
                        std::uint32_t keep = 0;
                        for (int dg = std::max(1, minDigit); dg <= std::min(9, maxDigit); ++dg) keep |= bitOf(dg);
                        const std::uint32_t nm = m & keep;
                        if (nm == m) continue;
                        if (!nm) return false;
                        d[*p] = nm;
                        cageChanged = true;
                    }
                }
            }
            if (cageChanged) {
                changed = true;
                if (counting) ++stats->cageSteps;
            }
        }

        // Inequalities: the less side stays below the greater side's top.
        for (const auto& [l, g] : m_edges) {
            const std::uint32_t L = d[l], G = d[g];
            if (!L || !G) return false;
            const int maxG = digitOf(G);
            const int minL = lowestDigit(L);
            const std::uint32_t nl = L & ((1u << unsigned(maxG - 1)) - 1u);
            const std::uint32_t ng = G & ~((1u << unsigned(minL)) - 1u);
            if (!nl || !ng) return false;
            if (nl != L) {
                d[l] = nl;
                changed = true;
                if (counting) ++stats->inequalitySteps;
            }
            if (ng != G) {
                d[g] = ng;
                changed = true;
                if (counting) ++stats->inequalitySteps;
            }
        }

        if (!changed) return true;
    }
}

std::vector<int> SudokuConstraintIndex::solutionFromDomains(const SudokuDomains& domains) const {
    std::vector<int> out(size_t(m_cellCount), 0);
    for (int c : m_activeCells)
        if (size_t(c) < domains.size() && isSingle(domains[size_t(c)])) out[size_t(c)] = digitOf(domains[size_t(c)]);
    return out;
}

int SudokuConstraintIndex::chooseBranchCell(const std::uint32_t* d) const {
    int best = kSolved, bestCount = 10;
    for (int c : m_activeCells) {
        const std::uint32_t m = d[c];
        if (!m) return kDeadEnd;
        const int n = count(m);
        if (n < 2) continue;
        if (n < bestCount) {
            best = c;
            bestCount = n;
            if (n == 2) break;
        }
    }
    return best;
}
