/*
 * Turns a puzzle into flat tables and runs constraint propagation over nine-bit candidate masks.
 * Building an index first fetches a Shape, the part that follows from the layout, from a small
 * process-wide cache, then adds the puzzle's own givens, cages, inequalities and parity. Solving
 * code gets starting masks from initialDomains, narrows them in place with propagate, picks a cell
 * to guess with chooseBranchCell and reads digits back with solutionFromDomains. Shapes are shared
 * between indexes and threads, so they stay constant once built, apart from the locked pairs,
 * which are filled in once on demand.
 */
#include "games/sudoku/sudoku_constraint_index.h"

#include "games/sudoku/sudoku_search_engines.h"

#include <algorithm>
#include <optional>
#include <set>

using namespace sudoku_mask;

namespace {

// Order-dependent polynomial hash, so callers sort first when order should not matter. The mask
// keeps 30 bits, which makes the conversion to int non-negative; the multiplication may wrap,
// which is well defined for unsigned values. For {0, 1} it goes 17, 527, 16338.
int signature(const int* b, const int* e) {
    std::uint32_t h = 17;
    for (const int* p = b; p != e; ++p) h = (h * 31u + std::uint32_t(*p)) & ((1u << 30) - 1);
    return int(h);
}

// A linear search instead of a map, because the groups must keep the order in which their keys
// were first seen.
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
        // nullopt means a contradiction, while a result of 0 only means that nothing is placed
        // yet. Callers have to tell the two apart.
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
        // Single cells are where the placed bits came from, so masking them would wipe out their
        // own digit.
        if (isSingle(m)) continue;
        const std::uint32_t nm = m & ~placed;
        // An already empty mask also lands here and is skipped, so placedDigits must have run over
        // the same cells first to reject it.
        if (nm == m) continue;
        if (!nm) return false;
        // With digits 1, 2, 3 open and 1, 2 placed, 0b111 becomes 0b100 and the cell is now
        // single. Its digit is not in `placed`, so the other cells lose it on a later visit.
        d[*p] = nm;
        changed = true;
        if (newSingles && isSingle(nm)) ++*newSingles;
    }
    return true;
}

}  // namespace

struct SudokuConstraintIndex::Shape {
    // What the shape is made of; a cached one is reused only when all of it matches.
    SudokuVariant variant = SudokuVariant::classic;
    int rows = 0, cols = 0, cellCount = 0;
    std::vector<bool> active;
    std::vector<std::vector<int>> rawUnits;
    std::vector<SudokuCubeFaceMap> cubeFaces;  // only on the cube, where they name the units
    // Result of keyOf, stored so that a cache lookup can reject most other layouts with one
    // integer comparison.
    std::uint64_t key = 0;

    std::vector<int> activeCells;
    std::vector<std::vector<int>> units;
    std::vector<SudokuUnitInfo> unitInfos;
    // Indices into units and unitInfos, which run in parallel.
    std::vector<int> rowUnits, colUnits, regionUnits;
    std::vector<std::pair<int, std::vector<int>>> xwingGroups, xwingColGroups;
    // Units laid end to end: the cells of unit u are unitCells[unitStart[u]] up to, but not
    // including, unitCells[unitStart[u + 1]]. unitStart therefore has one entry more than there
    // are units.
    std::vector<int> unitCells, unitStart;
    std::vector<std::uint32_t> openParity;  // every digit allowed everywhere
    // The search tables of the board without cages or edges.
    std::shared_ptr<const sudoku_search_detail::SearchTables> plainTables;

    // Mutable because the pairs are filled in later through a pointer to a const Shape; the flag
    // makes that happen once even when several threads ask together.
    mutable std::once_flag lockedPairsOnce;
    mutable std::vector<LockedPair> lockedPairs;

    explicit Shape(const SudokuPuzzle& p);
    // The integer tests come first and the vector contents last, so a mismatch usually costs
    // little. The sizes of `active` are compared before the loop indexes both.
    bool matches(const SudokuPuzzle& p, std::uint64_t k) const {
        if (k != key || p.variant != variant || p.rows != rows || p.cols != cols || p.cellCount() != cellCount ||
            p.active.size() != active.size() || p.units != rawUnits)
            return false;
        // vector<bool>'s own comparison goes bit by bit through iterators.
        for (size_t i = 0; i < active.size(); ++i)
            if (p.active[i] != active[i]) return false;
        return variant != SudokuVariant::cube3d || p.cubeFaces == cubeFaces;
    }
    static std::uint64_t keyOf(const SudokuPuzzle& p);
    void classifyFlat(const std::vector<int>& cells, SudokuUnitInfo& info, const std::vector<int>& coords) const;
    void classifyCube(const std::vector<int>& cells, SudokuUnitInfo& info) const;
};

// A cheap first filter: `matches` compares everything else.
std::uint64_t SudokuConstraintIndex::Shape::keyOf(const SudokuPuzzle& p) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(std::uint64_t(p.variant));
    mix(std::uint64_t(std::uint32_t(p.rows)) << 32 | std::uint32_t(p.cols));
    mix(std::uint64_t(std::uint32_t(p.cellCount())) << 32 | std::uint32_t(p.active.size()));
    mix(p.units.size());
    // Samples just the length and the two end cells of a unit. {0, 1, 8} and {0, 2, 8} thus give
    // the same key, and the full comparison of units in `matches` separates them.
    for (const auto& u : p.units)
        mix(u.empty() ? 0 : std::uint64_t(u.size()) << 48 | std::uint64_t(std::uint32_t(u.front())) << 24 |
                                 std::uint32_t(u.back()));
    return h;
}

// Builds the tables in dependency order: coordinates, then the deduplicated units with their
// kinds, then the groups and flat arrays derived from those, and last the search tables, which
// read the finished units.
SudokuConstraintIndex::Shape::Shape(const SudokuPuzzle& p)
    : variant(p.variant), rows(p.rows), cols(p.cols), cellCount(p.cellCount()), active(p.active), rawUnits(p.units),
      key(keyOf(p)) {
    if (variant == SudokuVariant::cube3d) cubeFaces = p.cubeFaces;
    activeCells.reserve(size_t(std::max(cellCount, 0)));
    // Ascending cell order, which later decides ties in chooseBranchCell.
    for (int i = 0; i < cellCount; ++i)
        if (p.isActive(i)) activeCells.push_back(i);

    // Holds three ints per cell and is needed only while the units are classified. It stays empty
    // on the cube, where units are matched against faces instead.
    std::vector<int> coords;
    if (variant != SudokuVariant::cube3d && rows > 0 && cols > 0) {
        const int area = std::max(1, rows * cols);
        coords.resize(size_t(cellCount) * 3);
        // Counts layer, row and column upwards rather than dividing for each cell. On a 9x9 board,
        // after cell 80 the column wraps, the row reaches 9, 9 * 9 equals the area, and cell 81
        // starts layer 1 at row 0, column 0.
        for (int c = 0, layer = 0, row = 0, col = 0; c < cellCount; ++c) {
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
    units.reserve(p.units.size());
    unitInfos.reserve(p.units.size());
    // Duplicates dropped, first-seen order kept; boards have few units, so
    // comparing with the kept ones beats building a set of copies.
    for (const auto& u : p.units) {
        // Classification reads the first cell of a unit, as does the duplicate test below, so an
        // empty unit must not get that far.
        if (u.empty()) continue;
        bool repeated = false;
        // Units count as equal only when they list the same cells in the same order. Size and
        // first cell are compared before the whole vector to keep the usual mismatch cheap.
        for (const auto& k : units)
            if (k.size() == u.size() && k.front() == u.front() && k == u) {
                repeated = true;
                break;
            }
        if (repeated) continue;
        SudokuUnitInfo info;
        if (variant == SudokuVariant::cube3d)
            classifyCube(u, info);
        else
            classifyFlat(u, info, coords);
        // Both vectors grow together, so one index addresses a unit and its info.
        units.push_back(u);
        unitInfos.push_back(info);
    }
    for (int u = 0; u < int(units.size()); ++u) {
        switch (unitInfos[size_t(u)].kind) {
        case SudokuUnitKind::row: rowUnits.push_back(u); break;
        case SudokuUnitKind::col: colUnits.push_back(u); break;
        case SudokuUnitKind::region: regionUnits.push_back(u); break;
        default: break;
        }
    }
    for (int u : rowUnits) appendGroup(xwingGroups, unitInfos[size_t(u)].groupKey, u);
    for (int u : colUnits) appendGroup(xwingColGroups, unitInfos[size_t(u)].groupKey, u);

    unitStart.reserve(units.size() + 1);
    // Nine cells per unit is just a size estimate; other lengths work, since unitStart records the
    // real ends.
    unitCells.reserve(units.size() * 9);
    unitStart.push_back(0);
    for (const auto& u : units) {
        unitCells.insert(unitCells.end(), u.begin(), u.end());
        unitStart.push_back(int(unitCells.size()));
    }
    // 511 has bits 0 to 8 set, one for each digit from 1 to 9.
    openParity.assign(size_t(std::max(cellCount, 0)), 511u);
    plainTables = sudoku_search_detail::buildSearchTables(cellCount, activeCells, units, {}, {});
}

// Looks the layout up under the lock, builds it without the lock when absent, then stores it. Two
// threads that miss on the same layout may both build it; each gets a valid Shape and the
// duplicate merely occupies another slot.
std::shared_ptr<const SudokuConstraintIndex::Shape> SudokuConstraintIndex::shapeOf(const SudokuPuzzle& puzzle) {
    // A few recent layouts; a miss only costs the build it would have cost anyway.
    constexpr size_t kKept = 16;
    static std::mutex lock;
    static std::shared_ptr<const Shape> kept[kKept];
    static size_t next = 0;
    const std::uint64_t key = Shape::keyOf(puzzle);
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Slots start out null and fill in turn, hence the test of the pointer before its use.
        for (const auto& s : kept)
            if (s && s->matches(puzzle, key)) return s;
    }
    auto made = std::make_shared<const Shape>(puzzle);
    const std::lock_guard<std::mutex> guard(lock);
    // Overwrites the oldest slot, with `next` going from 15 back to 0. An index that still uses
    // the evicted Shape keeps it alive through its own shared_ptr.
    kept[next] = made;
    next = (next + 1) % kKept;
    return made;
}

// m_shape has to be set before the body runs, because isActive and the table setup below read it.
SudokuConstraintIndex::SudokuConstraintIndex(const SudokuPuzzle& puzzle)
    : m_cellCount(puzzle.cellCount()), m_shape(shapeOf(puzzle)), m_givens(puzzle.givens) {
    for (const auto& c : puzzle.cages) m_cages.push_back({c.cells, c.sum});
    // Inactive cells have an empty mask, and propagate treats an empty mask on an inequality as a
    // contradiction. Keeping such an edge would make the puzzle unsolvable.
    for (const auto& e : puzzle.inequalities)
        if (isActive(e.less) && isActive(e.greater)) m_edges.emplace_back(e.less, e.greater);

    // Without even or odd cells m_parity stays empty and parity() hands out the shared all-open
    // table, which saves an allocation per index.
    if (!puzzle.evenCells.empty() || !puzzle.oddCells.empty()) {
        m_parity.assign(size_t(m_cellCount), 511u);
        // 170 is 0b010101010, the digits 2, 4, 6, 8; 341 further down is 0b101010101, the digits
        // 1, 3, 5, 7, 9. A cell listed as both ends at 0, and initialDomains then reports the
        // puzzle as impossible if that cell is active.
        for (int c : puzzle.evenCells)
            if (c >= 0 && c < m_cellCount) m_parity[size_t(c)] &= 170u;
        for (int c : puzzle.oddCells)
            if (c >= 0 && c < m_cellCount) m_parity[size_t(c)] &= 341u;
    }

    // Raw pointers into the Shape's vectors. They stay valid because m_shape keeps the Shape alive
    // and its vectors do not change after construction.
    m_unitCells = m_shape->unitCells.data();
    m_unitStart = m_shape->unitStart.data();
    m_unitCount = int(m_shape->units.size());
    // Same start-offset layout as the units. Without cages both arrays stay empty, and the cage
    // loop in propagate has nothing to visit.
    if (!m_cages.empty()) {
        m_cageStart.push_back(0);
        for (const auto& c : m_cages) {
            m_cageCells.insert(m_cageCells.end(), c.cells.begin(), c.cells.end());
            m_cageStart.push_back(int(m_cageCells.size()));
        }
    }
    // Cages and inequalities belong to the puzzle, not the layout, so the shared tables fit only
    // when there are neither; otherwise this index gets its own.
    if (m_cages.empty() && m_edges.empty())
        m_searchTables = m_shape->plainTables;
    else
        m_searchTables = sudoku_search_detail::buildSearchTables(m_cellCount, m_shape->activeCells, m_shape->units,
                                                                 m_cages, m_edges);
}

bool SudokuConstraintIndex::isActive(int cell) const {
    const auto& a = m_shape->active;
    return cell >= 0 && cell < m_cellCount && size_t(cell) < a.size() && a[size_t(cell)];
}

const std::vector<std::uint32_t>& SudokuConstraintIndex::parity() const {
    return m_parity.empty() ? m_shape->openParity : m_parity;
}

const std::vector<int>& SudokuConstraintIndex::activeCells() const { return m_shape->activeCells; }
const std::vector<std::vector<int>>& SudokuConstraintIndex::units() const { return m_shape->units; }
const std::vector<SudokuUnitInfo>& SudokuConstraintIndex::unitInfos() const { return m_shape->unitInfos; }
const std::vector<int>& SudokuConstraintIndex::rowUnits() const { return m_shape->rowUnits; }
const std::vector<int>& SudokuConstraintIndex::colUnits() const { return m_shape->colUnits; }
const std::vector<int>& SudokuConstraintIndex::regionUnits() const { return m_shape->regionUnits; }
const std::vector<std::pair<int, std::vector<int>>>& SudokuConstraintIndex::xwingGroups() const {
    return m_shape->xwingGroups;
}
const std::vector<std::pair<int, std::vector<int>>>& SudokuConstraintIndex::xwingColGroups() const {
    return m_shape->xwingColGroups;
}

// The list belongs to the Shape, so the first call pays for every index that shares it. Pairs come
// out region by region, with row lines before column lines; for the overlap variant the list stays
// empty.
const std::vector<LockedPair>& SudokuConstraintIndex::lockedPairs() const {
    const Shape& s = *m_shape;
    std::call_once(s.lockedPairsOnce, [&s] {
        std::vector<LockedPair>& out = s.lockedPairs;
        if (s.variant != SudokuVariant::overlap) {
            std::vector<int> lines = s.rowUnits;
            lines.insert(lines.end(), s.colUnits.begin(), s.colUnits.end());
            // Cells of r are marked just before the lines are tested against r. A later region may
            // overwrite the marks of an earlier one, but by then the earlier one is finished, so
            // no reset is needed.
            std::vector<int> regionOf(size_t(s.cellCount), -1);
            for (int r : s.regionUnits) {
                for (int c : s.units[size_t(r)])
                    if (c >= 0 && c < s.cellCount) regionOf[size_t(c)] = r;
                for (int l : lines) {
                    if (s.unitInfos[size_t(l)].layer != s.unitInfos[size_t(r)].layer) continue;
                    // Counting first avoids allocating a vector for the many pairs that barely
                    // meet. On a plain 9x9 board, the top row shares three cells with the top left
                    // box and none with the middle left one.
                    int n = 0;
                    for (int c : s.units[size_t(l)]) n += c >= 0 && c < s.cellCount && regionOf[size_t(c)] == r;
                    if (n < 2) continue;
                    std::vector<int> shared;
                    shared.reserve(size_t(n));
                    for (int c : s.units[size_t(l)])
                        if (c >= 0 && c < s.cellCount && regionOf[size_t(c)] == r) shared.push_back(c);
                    out.push_back({l, r, std::move(shared)});
                }
            }
        }
    });
    return s.lockedPairs;
}

// The tests run from most to least specific: spanning layers, then a row or column, then a
// diagonal. Whatever matches none of them is taken as a region.
void SudokuConstraintIndex::Shape::classifyFlat(const std::vector<int>& cells, SudokuUnitInfo& info,
                                                const std::vector<int>& coords) const {
    const int width = std::max(1, cols);
    const int area = std::max(1, rows * cols);
    // coords holds (layer, row, column) per cell of the board.
    auto at = [&](int c, int k) {
        // Cells outside the coordinate table fall back to division, with `width` and `area` held
        // to at least 1 so that it cannot divide by zero.
        if (c >= 0 && size_t(c) * 3 + 2 < coords.size()) return coords[size_t(c) * 3 + size_t(k)];
        return k == 0 ? c / area : k == 1 ? (c % area) / width : c % width;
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
        // On a 9x9 board, cell 8 sits at row 0, column 8, and 0 + 8 equals rows - 1, so it lies on
        // the anti-diagonal.
        anti = anti && r + k == rows - 1;
    }
    const int base = layer * 100000;
    // A unit of one cell satisfies both tests and counts as a row.
    if (sameRow || sameCol) {
        // The key is the sorted other coordinate, so lines over the same span group together.
        int local[16];
        // Units of up to 16 cells are sorted in the stack array; the vector allocates only for
        // longer ones.
        std::vector<int> heap;
        int* sorted = local;
        if (cells.size() > 16) {
            heap.resize(cells.size());
            sorted = heap.data();
        }
        // Rows 0 and 1 of a 9x9 board both yield columns 0 to 8, so they get the same key and end
        // up in one X-wing group. A row covering other columns hashes its own list.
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

// Compares sorted cell lists, so the order in which the unit names its cells does not matter. Rows
// and columns of the faces are tried before any 3x3 box.
void SudokuConstraintIndex::Shape::classifyCube(const std::vector<int>& cells, SudokuUnitInfo& info) const {
    std::vector<int> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    auto line = [](const SudokuCubeFaceMap& f, bool row, int i) {
        std::vector<int> u;
        for (int j = 0; j < 9; ++j) u.push_back(row ? f.cellAt(i, j) : f.cellAt(j, i));
        std::sort(u.begin(), u.end());
        return u;
    };
    for (const auto& f : cubeFaces) {
        const int k = int(f.face);
        for (int i = 0; i < 9; ++i)
            if (line(f, true, i) == sorted) {
                // Rows of a face cover the same nine columns, so a fixed key per face is enough to
                // group them, with no signature needed.
                info = {SudokuUnitKind::row, k * 100000 + 1, k};
                return;
            }
        for (int i = 0; i < 9; ++i)
            if (line(f, false, i) == sorted) {
                info = {SudokuUnitKind::col, k * 100000 + 2, k};
                return;
            }
    }
    for (const auto& f : cubeFaces) {
        const int k = int(f.face);
        for (int b = 0; b < 9; ++b) {
            std::vector<int> u;
            // Box b = 5 covers rows 3 to 5 and columns 6 to 8, from 5 / 3 = 1 and 5 % 3 = 2.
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

// Checks each cell by itself; two equal digits in one unit pass here and are caught by propagate.
std::optional<SudokuDomains> SudokuConstraintIndex::initialDomains(const std::vector<int>* board, bool useGivens) const {
    SudokuDomains d(size_t(m_cellCount), 0u);
    const std::uint32_t* parity = this->parity().data();
    for (int c : m_shape->activeCells) {
        d[size_t(c)] = parity[size_t(c)];
        if (!d[size_t(c)]) return std::nullopt;
    }
    // Inactive cells hold no digit, so a clue there fails the bit test below.
    auto place = [&](int cell, int digit) {
        if (digit < 1 || digit > 9) return false;
        const std::uint32_t bit = bitOf(digit);
        // Testing against the narrowed mask lets the board repeat a given but not contradict it:
        // after a given 5, a 5 on the board passes and a 3 fails.
        if (!(d[size_t(cell)] & bit)) return false;
        d[size_t(cell)] = bit;
        return true;
    };
    if (useGivens) {
        const int n = std::min(m_cellCount, int(m_givens.size()));
        for (int i = 0; i < n; ++i)
            if (m_givens[size_t(i)] != 0 && !place(i, m_givens[size_t(i)])) return std::nullopt;
    }
    if (board) {
        if (int(board->size()) != m_cellCount) return std::nullopt;
        for (int i = 0; i < m_cellCount; ++i)
            if ((*board)[size_t(i)] != 0 && !place(i, (*board)[size_t(i)])) return std::nullopt;
    }
    return d;
}

// Narrows the masks in place, and each rule sees what earlier rules removed in the same pass.
// Every pass except the last removes at least one candidate. A true result means that no rule
// applies any more, not that the puzzle is solved.
bool SudokuConstraintIndex::propagate(std::uint32_t* d, SolveStats* stats, bool countTechniques) const {
    const bool counting = countTechniques && stats;
    const int unitCount = m_unitCount;
    const int* cellsBase = m_unitCells;
    const int* starts = m_unitStart;
    int passes = 0;
    for (;;) {
        if (++passes > kMaxPasses) return false;
        if (stats) ++stats->passes;
        bool changed = false;

        // Naked singles: placed digits leave the rest of the unit.
        for (int u = 0; u < unitCount; ++u) {
            const int* b = cellsBase + starts[u];
            const int* e = cellsBase + starts[u + 1];
            // Three outcomes: a contradiction ends the run, an empty set skips the unit, and
            // otherwise the placed digits are struck from its open cells.
            const std::optional<std::uint32_t> placed = placedDigits(b, e, d);
            if (!placed) return false;
            if (!*placed) continue;
            if (!removePlaced(b, e, d, *placed, changed, counting ? &stats->nakedSingles : nullptr)) return false;
        }

        // Hidden singles: a missing digit with one possible cell goes there.
        for (int u = 0; u < unitCount; ++u) {
            const int* b = cellsBase + starts[u];
            const int* e = cellsBase + starts[u + 1];
            // `once` collects digits seen in at least one open cell, `twice` those seen in two or
            // more. Open cells {1, 2} and {2, 3} give once = {1, 2, 3} and twice = {2}, leaving 1
            // and 3 as hidden singles.
            std::uint32_t placed = 0, once = 0, twice = 0;
            for (const int* p = b; p != e; ++p) {
                const std::uint32_t m = d[*p];
                if (isSingle(m)) {
                    placed |= m;
                } else {
                    // Must come before `once` is updated, or each digit would count itself as a
                    // second sighting.
                    twice |= once & m;
                    once |= m;
                }
            }
            const std::uint32_t missing = 511u & ~placed;
            // A unit has to hold all nine digits, so a missing one without an open cell is a
            // contradiction. It follows that a unit of fewer than nine cells can never be
            // completed.
            if (missing & ~once) return false;
            std::uint32_t exact = missing & once & ~twice;
            while (exact) {
                // Isolates the lowest set bit, and the next line clears it: 0b10100 yields 0b00100
                // and leaves 0b10000.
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
            // Kept apart from `changed` so that a cage adds at most one cage step per pass,
            // however many candidates it loses.
            bool cageChanged = false;
            const std::optional<std::uint32_t> placed = placedDigits(b, e, d);
            if (!placed) return false;
            if (*placed && !removePlaced(b, e, d, *placed, cageChanged, nullptr)) return false;
            // `low` and `high` add up the smallest and largest candidates of the open cells. They
            // ignore the ban on repeats, so the bounds may be loose but do not exclude a valid
            // filling.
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
                    // The last open cell must supply exactly the remainder. The range test comes
                    // first because bitOf shifts by digit - 1.
                    if (rest < 1 || rest > 9 || !(d[lastOpen] & bitOf(rest))) return false;
                    d[lastOpen] = bitOf(rest);
                    cageChanged = true;
                } else {
                    for (const int* p = b; p != e; ++p) {
                        const std::uint32_t m = d[*p];
                        if (isSingle(m)) continue;
                        // Take sum 10 with open cells {1..9} and {1, 2}: low is 2 and high is 11.
                        // For the first cell, maxDigit is 10 - (2 - 1) = 9 and minDigit is 10 -
                        // (11 - 9) = 8, so it keeps 8 and 9.
                        const int a = lowestDigit(m), z = digitOf(m);
                        // The others must make up rest - digit within their own bounds.
                        const int maxDigit = rest - (low - a);
                        const int minDigit = rest - (high - z);
                        std::uint32_t keep = 0;
                        for (int dg = std::max(1, minDigit); dg <= std::min(9, maxDigit); ++dg) keep |= bitOf(dg);
                        const std::uint32_t nm = m & keep;
                        if (nm == m) continue;
                        if (!nm) return false;
                        // `low` and `high` are not updated here. For the cells that follow they
                        // are merely looser than necessary, and the next pass works with the
                        // tighter values.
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
            // Also protects the shift below: an empty G would give maxG = 0 and a shift by a huge
            // unsigned count.
            if (!L || !G) return false;
            const int maxG = digitOf(G);
            const int minL = lowestDigit(L);
            // If G reaches up to 5, the mask is 0b1111 and L keeps 1 to 4. If L starts at 3, the
            // next line strikes 1 to 3 from G. When G can only be 1, nothing remains for L and the
            // run fails.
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

        // A pass without changes has checked every rule against the final masks, so no unit or
        // cage holds a repeated digit at this point.
        if (!changed) return true;
    }
}

// Cells that are inactive or still have several candidates come out as 0, so a partly solved board
// can be read back too.
std::vector<int> SudokuConstraintIndex::solutionFromDomains(const SudokuDomains& domains) const {
    std::vector<int> out(size_t(m_cellCount), 0);
    for (int c : m_shape->activeCells)
        if (size_t(c) < domains.size() && isSingle(domains[size_t(c)])) out[size_t(c)] = digitOf(domains[size_t(c)]);
    return out;
}

// Meant for masks that propagate has accepted: the scan stops at the first cell with two
// candidates and does not look for empty cells beyond it.
int SudokuConstraintIndex::chooseBranchCell(const std::uint32_t* d) const {
    // 10 is above the nine candidates a cell can have, so the first open cell always replaces the
    // kSolved default.
    int best = kSolved, bestCount = 10;
    for (int c : m_shape->activeCells) {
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
