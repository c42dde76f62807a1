/*
 * Checks the index that turns a puzzle into lookup tables and narrows candidate sets with them. A
 * test builds a puzzle, constructs the index, takes domains from initialDomains or writes them by
 * hand, and passes them to propagate, which edits them in place and returns false when it gives
 * up. Domains are bit masks with digit 1 in the lowest bit, so 511 means all nine digits. The last
 * test compares table addresses to see which indexes share storage.
 */
#include <gtest/gtest.h>

#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_search_engines.h"
#include "sudoku_test_util.h"

using namespace sudoku_test;
using namespace sudoku_mask;

namespace {
// Digit d sits at bit d - 1, so mask({8, 9}) is 128 + 256 = 384.
std::uint32_t mask(std::initializer_list<int> digits) {
    std::uint32_t m = 0;
    for (int d : digits) m |= bitOf(d);
    return m;
}

// An overlap puzzle with no clues. Its solution keeps digits outside the grids too, so active
// alone tells which cells count.
SudokuPuzzle overlapIndexPuzzle(int count) {
    const OverlapLayout l = overlapLayout(count);
    SudokuPuzzle p;
    p.variant = SudokuVariant::overlap;
    p.overlapCount = count;
    p.rows = l.rows;
    p.cols = l.cols;
    p.grids = l.grids;
    p.active = overlapActive(l.grids, l.rows, l.cols);
    p.solution = overlapSolution(l.rows, l.cols);
    p.givens.assign(size_t(l.rows * l.cols), 0);
    p.regions.assign(size_t(l.rows * l.cols), -1);
    p.units = overlapUnits(l.grids, l.cols);
    return p;
}
}  // namespace

TEST(SudokuConstraintIndex, ClassicTables) {
    const SudokuConstraintIndex idx(classic(std::vector<int>(81, 0)));
    // Units are numbered rows 0 to 8, columns 9 to 17, boxes 18 to 26; the indexes used below
    // depend on this order.
    EXPECT_EQ(idx.units().size(), 27u);
    EXPECT_EQ(idx.activeCells().size(), 81u);
    EXPECT_EQ(idx.rowUnits().size(), 9u);
    EXPECT_EQ(idx.colUnits().size(), 9u);
    EXPECT_EQ(idx.regionUnits().size(), 9u);
    ASSERT_EQ(idx.xwingGroups().size(), 1u);
    EXPECT_EQ(idx.xwingGroups()[0].second.size(), 9u);
    ASSERT_EQ(idx.xwingColGroups().size(), 1u);
    EXPECT_EQ(idx.xwingColGroups()[0].second.size(), 9u);
    // Each of the 9 boxes meets 3 rows and 3 columns, which gives 9 * 6 = 54 pairs of three cells.
    ASSERT_EQ(idx.lockedPairs().size(), 54u);
    for (const auto& lp : idx.lockedPairs()) EXPECT_EQ(lp.cells.size(), 3u);
    // Box 0 with row 0 comes first, its cells in row order.
    EXPECT_EQ(idx.lockedPairs()[0].lineUnit, 0);
    EXPECT_EQ(idx.lockedPairs()[0].regionUnit, 18);
    EXPECT_EQ(idx.lockedPairs()[0].cells, (std::vector<int>{0, 1, 2}));
    // The three row pairs of box 0 come before its column pairs, so entry 3 is column 0, unit 9.
    EXPECT_EQ(idx.lockedPairs()[3].lineUnit, 9);
    EXPECT_EQ(idx.lockedPairs()[3].cells, (std::vector<int>{0, 9, 18}));
    // Row key: signature of columns 0..8 (17, then *31 + c, low 30 bits).
    std::uint32_t h = 17;
    // The product may wrap in 32 bits, but unsigned wrapping leaves the low 30 bits correct, and
    // the mask makes the key fit a non-negative int.
    for (int c = 0; c < 9; ++c) h = (h * 31 + std::uint32_t(c)) & ((1u << 30) - 1);
    EXPECT_EQ(idx.unitInfos()[0].groupKey, int(h));
    EXPECT_EQ(idx.unitInfos()[18].groupKey, 0);
}

TEST(SudokuConstraintIndex, DiagonalAndOverlapAndCubeClassification) {
    SudokuPuzzle d = classic(std::vector<int>(81, 0));
    d.variant = SudokuVariant::diagonal;
    // The two diagonals are appended after the 27 ordinary units, so they are units 27 and 28.
    // They add no locked pairs.
    d.units = classicUnits(true);
    const SudokuConstraintIndex di(d);
    EXPECT_EQ(di.unitInfos()[27].kind, SudokuUnitKind::diagonal);
    EXPECT_EQ(di.unitInfos()[27].groupKey, 1);
    EXPECT_EQ(di.unitInfos()[28].groupKey, 2);
    EXPECT_EQ(di.regionUnits().size(), 9u);
    EXPECT_EQ(di.lockedPairs().size(), 54u);

    const SudokuConstraintIndex o2(overlapIndexPuzzle(2));
    // Two grids have 54 units, but the box they share is kept once: 53. The active cells follow
    // the same way, 2 * 81 - 9 = 153.
    EXPECT_EQ(o2.units().size(), 53u);
    EXPECT_TRUE(o2.lockedPairs().empty());
    EXPECT_EQ(o2.xwingGroups().size(), 2u);  // the two grids cover different columns
    EXPECT_EQ(o2.activeCells().size(), 153u);

    const CubeFaceLayout l = cubeFaceLayout();
    SudokuPuzzle c;
    c.variant = SudokuVariant::cube3d;
    c.cubeFaces = l.faces;
    // Three faces of 81 cells share three edges of 9 and one corner: 243 - 27 + 1 = 217. Each
    // shared edge is one unit instead of two, so 81 units become 78.
    c.cellCountOverride = 217;
    c.units = l.units;
    c.active.assign(217, true);
    c.givens.assign(217, 0);
    c.regions = l.regions;
    const SudokuConstraintIndex ci(c);
    EXPECT_EQ(ci.units().size(), 78u);
    EXPECT_EQ(ci.rowUnits().size(), 9u + 8 + 8);   // frontLeft's top row is top's bottom row
    EXPECT_EQ(ci.colUnits().size(), 9u + 8 + 9);   // frontRight's right column is frontLeft's
    EXPECT_EQ(ci.regionUnits().size(), 27u);
    ASSERT_EQ(ci.xwingGroups().size(), 3u);
    EXPECT_EQ(ci.xwingGroups()[1].first, 100001);
    EXPECT_EQ(ci.unitInfos()[26].groupKey, 0);
    EXPECT_EQ(ci.unitInfos()[26].layer, 0);
}

TEST(SudokuConstraintIndex, InitialDomainsRejectImpossibleStarts) {
    SudokuPuzzle p = classic(std::vector<int>(81, 0));
    p.variant = SudokuVariant::evenOdd;
    // Cell 500 is off the board and has to be ignored, not make the start impossible.
    p.evenCells = {0, 500};
    p.oddCells = {1};
    const SudokuConstraintIndex idx(p);
    auto d = idx.initialDomains();
    ASSERT_TRUE(d);
    // 170 is 2 + 8 + 32 + 128, the bits of 2, 4, 6 and 8; 341 holds the odd digits.
    EXPECT_EQ((*d)[0], 170u);
    EXPECT_EQ((*d)[1], 341u);
    EXPECT_EQ((*d)[2], 511u);

    std::vector<int> board(81, 0);
    board[0] = 3;  // odd digit on an even cell
    EXPECT_FALSE(idx.initialDomains(board, false));
    board[0] = 4;
    EXPECT_TRUE(idx.initialDomains(board, false));
    board[5] = 10;
    EXPECT_FALSE(idx.initialDomains(board, false));
    // A board of the wrong length is refused outright.
    EXPECT_FALSE(idx.initialDomains(std::vector<int>(80, 0), false));

    SudokuPuzzle q = p;
    q.givens[0] = 5;
    // q is a copy of p, so cell 0 still demands an even digit and the clue 5 cannot stand.
    EXPECT_FALSE(SudokuConstraintIndex(q).initialDomains());
    // With false as the second argument the clues are left out, so the bad 5 goes unnoticed. The
    // clash case further down passes true to bring them in.
    EXPECT_TRUE(SudokuConstraintIndex(q).initialDomains(nullptr, false));

    SudokuPuzzle o = overlapIndexPuzzle(2);
    // Two grids sharing a box span 9 + 9 - 3 = 15 columns, so index 14 ends row 0.
    o.givens[14] = 1;  // top-right corner, outside both grids
    EXPECT_FALSE(SudokuConstraintIndex(o).initialDomains());

    // Board digits that clash with a given are impossible too.
    SudokuPuzzle g = classic(std::vector<int>(81, 0));
    g.givens[3] = 7;
    std::vector<int> clash(81, 0);
    clash[3] = 6;
    EXPECT_FALSE(SudokuConstraintIndex(g).initialDomains(clash, true));

    SudokuPuzzle none = classic(std::vector<int>(81, 0));
    // A cell that must be both even and odd has no candidate left.
    none.evenCells = {4};
    none.oddCells = {4};
    EXPECT_FALSE(SudokuConstraintIndex(none).initialDomains());
}

TEST(SudokuConstraintIndex, SinglesSolveAnEasyPuzzleAndAreCounted) {
    const SudokuConstraintIndex idx(classic(grid(kSinglesPuzzle)));
    auto d = idx.initialDomains();
    ASSERT_TRUE(d);
    SolveStats stats;
    // The third argument turns on the step counters.
    ASSERT_TRUE(idx.propagate(*d, &stats, true));
    EXPECT_EQ(idx.solutionFromDomains(*d), grid(kSinglesSolution));
    EXPECT_GT(stats.nakedSingles + stats.hiddenSingles, 0);
    // The last pass only confirms that nothing changes any more, so a puzzle that needs work takes
    // at least two.
    EXPECT_GE(stats.passes, 2);
    EXPECT_EQ(stats.cageSteps, 0);

    // Without counting only the pass counter moves.
    auto d2 = idx.initialDomains();
    SolveStats quiet;
    ASSERT_TRUE(idx.propagate(*d2, &quiet, false));
    EXPECT_EQ(quiet.nakedSingles + quiet.hiddenSingles, 0);
    // Counting must not alter the work itself, so both runs take the same number of passes.
    EXPECT_EQ(quiet.passes, stats.passes);
}

TEST(SudokuConstraintIndex, NakedAndHiddenSingleRules) {
    // Row 0 holds 1..8: the last cell can only be 9 (a naked single).
    std::vector<int> g(81, 0);
    for (int c = 0; c < 8; ++c) g[size_t(c)] = c + 1;
    const SudokuConstraintIndex idx(classic(g));
    auto d = idx.initialDomains();
    SolveStats s;
    ASSERT_TRUE(idx.propagate(*d, &s, true));
    EXPECT_EQ((*d)[8], bitOf(9));
    EXPECT_GE(s.nakedSingles, 1);

    // Digit 5 fits only cell 0 of row 0: placed there as a hidden single.
    const SudokuConstraintIndex empty(classic(std::vector<int>(81, 0)));
    // These domains are written by hand and skip initialDomains, so each one isolates a single
    // rule.
    SudokuDomains h(81, 511u);
    for (int c = 1; c < 9; ++c) h[size_t(c)] = 511u & ~bitOf(5);
    SolveStats hs;
    ASSERT_TRUE(empty.propagate(h, &hs, true));
    EXPECT_EQ(h[0], bitOf(5));
    EXPECT_GE(hs.hiddenSingles, 1);
    EXPECT_EQ(h[9] & bitOf(5), 0u);  // and the placed 5 leaves column 0

    // Contradictions: two placed 5s, a digit nobody can take, two digits whose only cell is the same.
    SudokuDomains two(81, 511u);
    // Cells 0 and 4 share row 0.
    two[0] = two[4] = bitOf(5);
    EXPECT_FALSE(empty.propagate(two));
    SudokuDomains nowhere(81, 511u);
    for (int c = 0; c < 9; ++c) nowhere[size_t(c)] = 511u & ~bitOf(7);
    EXPECT_FALSE(empty.propagate(nowhere));
    SudokuDomains shared(81, 511u);
    for (int c = 1; c < 9; ++c) shared[size_t(c)] = mask({1, 2, 3, 4, 6, 7, 8});
    EXPECT_FALSE(empty.propagate(shared));  // 5 and 9 both only fit cell 0
    SudokuDomains emptyCell(81, 511u);
    emptyCell[40] = 0;
    EXPECT_FALSE(empty.propagate(emptyCell));
}

TEST(SudokuConstraintIndex, CageBounds) {
    struct Case {
        const char* name;
        std::vector<int> cells;
        int sum;
        // in may list fewer cells than the puzzle has; the loop pads it to three with full
        // domains. out stays empty for a failing case, since nothing is promised about the domains
        // then.
        std::vector<std::uint32_t> in;
        bool ok;
        std::vector<std::uint32_t> out;
    };
    const std::uint32_t all = 511u;
    // The bounds follow from what the other cells can hold. For 17 over two cells the partner is
    // at most 9, so each cell is at least 8; 20 exceeds 9 + 8. With 3 placed and a total of 9 the
    // other cell needs 6, which {5, 7} lacks. With 1 placed and a total of 6 the other two share 5
    // without using 1, so only 2 and 3 fit. Three different digits add up to at least 6, so 3 is
    // impossible.
    const std::vector<Case> cases = {
        {"17 over two cells", {0, 1}, 17, {all, all}, true, {mask({8, 9}), mask({8, 9})}},
        {"one placed at 8", {0, 1}, 17, {bitOf(8), all}, true, {bitOf(8), bitOf(9)}},
        {"20 over two cells", {0, 1}, 20, {all, all}, false, {}},
        {"repeated placed digit", {0, 1, 2}, 10, {bitOf(3), bitOf(3), all}, false, {}},
        {"full cage, wrong total", {0, 1}, 9, {bitOf(3), bitOf(5)}, false, {}},
        {"rest not allowed", {0, 1}, 9, {bitOf(3), mask({5, 7})}, false, {}},
        {"placed digit leaves the cage", {0, 1, 2}, 6, {bitOf(1), all, all}, true, {bitOf(1), mask({2, 3}), mask({2, 3})}},
        {"3 over three cells is impossible", {0, 1, 2}, 3, {all, all, all}, false, {}},
    };
    for (const auto& c : cases) {
        SudokuPuzzle p = bare(3);
        p.cages = {{c.cells, c.sum}};
        const SudokuConstraintIndex idx(p);
        SudokuDomains d = c.in;
        d.resize(3, all);
        SolveStats s;
        EXPECT_EQ(idx.propagate(d, &s, true), c.ok) << c.name;
        if (!c.ok) continue;
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(d[i], c.out[i]) << c.name << " cell " << i;
        EXPECT_GE(s.cageSteps, 1) << c.name;
    }
    // A cage that changes nothing is not a step.
    SudokuPuzzle p = bare(2);
    // With a partner between 1 and 9, a total of 10 allows 1 to 9 in each cell, so the bounds
    // remove nothing.
    p.cages = {{{0, 1}, 10}};
    SudokuDomains d(2, all);
    SolveStats s;
    ASSERT_TRUE(SudokuConstraintIndex(p).propagate(d, &s, true));
    EXPECT_EQ(s.cageSteps, 0);
    // One pass that finds no change is enough to stop.
    EXPECT_EQ(s.passes, 1);
}

TEST(SudokuConstraintIndex, InequalityBounds) {
    SudokuPuzzle p = bare(2);
    // The pair {a, b} means that cell a holds the smaller digit.
    p.inequalities = {{0, 1}};
    const SudokuConstraintIndex idx(p);
    // Cell 0 must stay below a maximum of 2, so it becomes 1; cell 1 must then exceed 1, so it
    // becomes 2.
    SudokuDomains d{511u, mask({1, 2})};
    SolveStats s;
    ASSERT_TRUE(idx.propagate(d, &s, true));
    EXPECT_EQ(d[0], bitOf(1));
    EXPECT_EQ(d[1], bitOf(2));
    EXPECT_EQ(s.inequalitySteps, 2);  // both sides narrowed

    // Nothing is larger than 9, so the smaller side can never be 9.
    SudokuDomains nine{bitOf(9), 511u};
    EXPECT_FALSE(idx.propagate(nine));
    SudokuDomains equal{bitOf(4), bitOf(4)};
    EXPECT_FALSE(idx.propagate(equal));
    SudokuDomains both{511u, 511u};
    ASSERT_TRUE(idx.propagate(both));
    EXPECT_EQ(both[0], 255u);        // 1..8
    EXPECT_EQ(both[1], 511u & ~1u);  // 2..9

    // Edges touching an inactive cell are dropped.
    SudokuPuzzle q = bare(2);
    q.active[1] = false;
    q.inequalities = {{0, 1}};
    EXPECT_TRUE(SudokuConstraintIndex(q).edges().empty());
}

TEST(SudokuConstraintIndex, PassCapEndsEndlessPropagation) {
    // A chain of two-cell cages listed front to back, fed from the back:
    // each pass settles one more cell, so settling 2100 cells needs more
    // passes than allowed.
    auto chain = [](int n) {
        SudokuPuzzle p = bare(n);
        // A total of 4 leaves {1, 2, 3} as it is until a neighbour is settled: then 1 forces 3 and
        // 3 forces 1.
        for (int i = 0; i + 1 < n; ++i) p.cages.push_back({{i, i + 1}, 4});
        return p;
    };
    auto run = [&](int n, SolveStats* s) {
        const SudokuConstraintIndex idx(chain(n));
        SudokuDomains d(size_t(n), mask({1, 2, 3}));
        // Settling only the last cell makes the news travel against the order in which the cages
        // are listed.
        d.back() = bitOf(1);
        const bool ok = idx.propagate(d, s);
        return std::make_pair(ok, d);
    };
    SolveStats small;
    auto [ok, d] = run(100, &small);
    ASSERT_TRUE(ok);
    // The digits alternate back from the final 1, so with 100 cells the first is an odd number of
    // steps away and holds 3.
    EXPECT_EQ(d[0], bitOf(d.size() % 2 == 0 ? 3 : 1));
    EXPECT_GE(small.passes, 99);
    SolveStats big;
    // The chain has a solution, yet propagate returns false at the cap of 2048 passes. A false
    // result therefore does not always prove a contradiction.
    EXPECT_FALSE(run(2100, &big).first);
    EXPECT_EQ(big.passes, 2048);
}

TEST(SudokuConstraintIndex, SolutionFromDomainsLeavesOpenCellsEmpty) {
    const SudokuConstraintIndex idx(classic(std::vector<int>(81, 0)));
    SudokuDomains d(81, 511u);
    d[0] = bitOf(9);
    // Two candidates are still open, so the cell is reported as 0, not as either digit.
    d[1] = mask({2, 3});
    const auto s = idx.solutionFromDomains(d);
    EXPECT_EQ(s[0], 9);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 0);
}

// Indexes of one layout share what follows from the layout alone; what a
// puzzle adds (cages, parity) and any other layout stay its own.
TEST(SudokuConstraintIndex, LayoutTablesAreSharedOnlyByTheSameLayout) {
    // caged changes only what a puzzle adds, while otherUnits and fewerCells change the layout
    // itself.
    SudokuPuzzle plain = classic(std::vector<int>(81, 0));
    SudokuPuzzle caged = plain;
    caged.variant = SudokuVariant::killer;
    caged.cages.push_back({{0, 1}, 3});
    caged.evenCells.insert(5);
    SudokuPuzzle otherUnits = plain;
    std::swap(otherUnits.units[18][0], otherUnits.units[19][0]);  // two boxes trade a cell
    SudokuPuzzle fewerCells = plain;
    fewerCells.active[80] = false;

    // All five indexes are alive together, so equal addresses mean real sharing and not reused
    // memory.
    const SudokuConstraintIndex a(plain), b(plain), killer(caged), swapped(otherUnits), holed(fewerCells);
    EXPECT_EQ(&a.units(), &b.units());
    EXPECT_EQ(&a.searchTables(), &b.searchTables());
    EXPECT_NE(&a.searchTables(), &killer.searchTables());
    EXPECT_TRUE(killer.searchTables().cells);
    // Parity stays with its own puzzle: cell 5 is limited to even digits in killer and remains
    // open in a.
    EXPECT_EQ(killer.parity()[5], 170u);
    EXPECT_EQ(a.parity()[5], 511u);
    EXPECT_EQ(swapped.units()[18], otherUnits.units[18]);
    EXPECT_EQ(a.units()[18], plain.units[18]);
    EXPECT_EQ(holed.activeCells().size(), 80u);
    EXPECT_EQ(a.activeCells().size(), 81u);
}
