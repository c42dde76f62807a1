/*
 * Checks the board shapes the sudoku modes are built on: which cells form a unit, which cells are
 * live and whether a known solution fits. Each test builds a layout, compares selected cells with
 * fixed numbers and then mostly hands units and solution to satisfiesUnits. Flat boards number
 * cells row by row across the whole rectangle, holes included, while the cube numbers a cell
 * shared by several faces once. Random layouts draw from a seeded SudokuRandom, so a failing round
 * can be repeated.
 */
#include <gtest/gtest.h>

#include "games/sudoku/sudoku_random.h"
#include "sudoku_test_util.h"

#include <algorithm>
#include <set>

using namespace sudoku_test;

// The order of the units is part of the contract: rows at 0 to 8, columns from 9, boxes from 18,
// then the two diagonals at 27 and 28. Index 22 is therefore box 22 - 18 = 4, the centre one.
TEST(SudokuLayouts, ClassicUnitsAndStandardSolution) {
    const auto units = classicUnits();
    ASSERT_EQ(units.size(), 27u);
    for (const auto& u : units) EXPECT_EQ(u.size(), 9u);
    EXPECT_EQ(units[9], (std::vector<int>{0, 9, 18, 27, 36, 45, 54, 63, 72}));
    EXPECT_EQ(units[22], (std::vector<int>{30, 31, 32, 39, 40, 41, 48, 49, 50}));
    const auto diag = classicUnits(true);
    ASSERT_EQ(diag.size(), 29u);
    EXPECT_EQ(diag[27], (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80}));
    EXPECT_EQ(diag[28], (std::vector<int>{8, 16, 24, 32, 40, 48, 56, 64, 72}));

    // The rows compared here fit a cyclic shift of 3 * (row % 3) + row / 3: row 1 starts at 4, row
    // 3 at 2.
    const auto s = standardSolution();
    EXPECT_TRUE(satisfiesUnits(units, s));
    EXPECT_EQ(std::vector<int>(s.begin(), s.begin() + 9), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(std::vector<int>(s.begin() + 9, s.begin() + 18), (std::vector<int>{4, 5, 6, 7, 8, 9, 1, 2, 3}));
    EXPECT_EQ(std::vector<int>(s.begin() + 27, s.begin() + 36), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 1}));
    EXPECT_EQ(standardRegions()[80], 8);
    EXPECT_EQ(standardRegions()[33], 5);
    EXPECT_TRUE(decodeSolution("").empty());
    EXPECT_EQ(decodeSolution("905"), (std::vector<int>{9, 0, 5}));
}

TEST(SudokuLayouts, BandPermutationsKeepSudokuValid) {
    SudokuRandom r(99);
    for (int i = 0; i < 20; ++i) {
        const auto rows = bandRows(r), cols = bandCols(r);
        // k / 3 * 3 is the first slot of k's band, so rows[5] is compared with rows[3]: bands may
        // move, but rows may not leave their band or some boxes would break.
        for (int k = 0; k < 9; ++k) EXPECT_EQ(rows[size_t(k)] / 3, rows[size_t(k / 3 * 3)] / 3);
        auto sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        // Sorting back to 0..8 proves that no row was dropped or used twice.
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
        const auto g = digitsPermuted(permuteGrid(standardSolution(), rows, cols), r);
        EXPECT_TRUE(satisfiesUnits(classicUnits(), g));
    }
}

TEST(SudokuLayouts, EveryJigsawSeedIsConnectedAndMatchesTheStandardSolution) {
    ASSERT_EQ(jigsawRegionSeeds().size(), 24u);
    for (size_t i = 0; i < jigsawRegionSeeds().size(); ++i) {
        const auto regions = decodeRegionSeed(jigsawRegionSeeds()[i]);
        ASSERT_EQ(regions.size(), 81u) << i;
        for (int k = 0; k < 9; ++k) EXPECT_TRUE(regionConnected(regions, k)) << "seed " << i << " region " << k;
        EXPECT_TRUE(regionsMatchSolution(regions, standardSolution())) << i;
        for (const auto& u : regionUnits(regions)) EXPECT_EQ(u.size(), 9u);
    }
    // All cells carry label 0, so region 3 has no cells; an absent region counts as not connected.
    std::vector<int> missing(81, 0);
    EXPECT_FALSE(regionConnected(missing, 3));
    std::vector<int> split = decodeRegionSeed(jigsawRegionSeeds()[0]);
    // Trading the labels of a corner and the centre cell must tear at least one of the two regions
    // apart. This needs cells 0 and 40 to lie in different regions of the first seed, otherwise
    // the swap changes nothing.
    std::swap(split[0], split[40]);
    EXPECT_FALSE(regionConnected(split, split[0]) && regionConnected(split, split[40]));
    EXPECT_FALSE(regionsMatchSolution(standardRegions(), std::vector<int>(81, 1)));
}

TEST(SudokuLayouts, RandomJigsawLayoutIsAlwaysValidAndDeterministic) {
    for (int seed = 0; seed < 200; ++seed) {
        SudokuRandom r(seed);
        const JigsawLayout l = randomJigsawLayout(r);
        for (int k = 0; k < 9; ++k) ASSERT_TRUE(regionConnected(l.regions, k)) << seed;
        ASSERT_TRUE(regionsMatchSolution(l.regions, l.solution)) << seed;
        auto units = classicUnits();
        // Keeps the rows and columns and drops the nine boxes, whose place the jigsaw regions
        // take.
        units.resize(18);
        for (auto& u : regionUnits(l.regions)) units.push_back(u);
        ASSERT_TRUE(satisfiesUnits(units, l.solution)) << seed;
    }
    // Two separate sources are needed: a second layout from the same one would continue its
    // sequence instead of repeating it.
    SudokuRandom a(5), b(5);
    const auto la = randomJigsawLayout(a), lb = randomJigsawLayout(b);
    EXPECT_EQ(la.regions, lb.regions);
    EXPECT_EQ(la.solution, lb.solution);
}

TEST(SudokuLayouts, OverlapBoards) {
    // The active count is 81 per grid less the cells counted more than once: two grids give 162 -
    // 9 = 153, five give 405 - 36 = 369.
    struct Case { int count; int rows; int cols; int active; size_t grids; } cases[] = {
        {2, 15, 15, 153, 2}, {3, 21, 15, 207, 3}, {4, 21, 21, 288, 4},
        {5, 21, 21, 369, 5}, {8, 21, 21, 432, 8}, {13, 33, 33, 909, 13},
    };
    for (const auto& c : cases) {
        const OverlapLayout l = overlapLayout(c.count);
        EXPECT_EQ(l.rows, c.rows) << c.count;
        EXPECT_EQ(l.cols, c.cols) << c.count;
        ASSERT_EQ(l.grids.size(), c.grids) << c.count;
        const auto active = overlapActive(l.grids, l.rows, l.cols);
        EXPECT_EQ(std::count(active.begin(), active.end(), true), c.active) << c.count;
        const auto units = overlapUnits(l.grids, l.cols);
        // Each grid brings its full 27 units, even where grids share a box, so two grids give 54.
        EXPECT_EQ(units.size(), 27 * c.grids);
        EXPECT_TRUE(satisfiesUnits(units, overlapSolution(l.rows, l.cols))) << c.count;
    }
    // Counts without a layout of their own fall back to two grids side by side that share columns
    // 6 to 8, hence 9 by 15.
    for (int other : {1, 6, 7, 12}) {
        const OverlapLayout l = overlapLayout(other);
        EXPECT_EQ(l.rows, 9);
        EXPECT_EQ(l.cols, 15);
        EXPECT_EQ(l.grids, (std::vector<SudokuSubGrid>{{0, 0, 9}, {0, 6, 9}}));
    }
    const auto l13 = overlapLayout(13);
    EXPECT_EQ(l13.grids[4], (SudokuSubGrid{6, 18, 9}));
    EXPECT_EQ(l13.grids[12], (SudokuSubGrid{24, 24, 9}));

    const OverlapLayout four = overlapLayout(4);
    const auto a4 = overlapActive(four.grids, four.rows, four.cols);
    // The four grids surround a 3 by 3 hole in the middle of the board.
    for (int r = 9; r <= 11; ++r)
        for (int c = 9; c <= 11; ++c) EXPECT_FALSE(a4[size_t(r * 21 + c)]);
    const OverlapLayout two = overlapLayout(2);
    const auto a2 = overlapActive(two.grids, two.rows, two.cols);
    // The two grids leave a 6 by 6 corner dead at the top right and the bottom left: 225 - 2 * 36
    // = 153 live cells.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            EXPECT_FALSE(a2[size_t(r * 15 + 9 + c)]);
            EXPECT_FALSE(a2[size_t((9 + r) * 15 + c)]);
        }
    // A grid poking out of the rectangle is clipped, not an error.
    const auto clipped = overlapActive({{6, 6, 9}}, 10, 10);
    // From row and column 6 of a 10 by 10 rectangle, 4 by 4 cells remain.
    EXPECT_EQ(std::count(clipped.begin(), clipped.end(), true), 16);
}

TEST(SudokuLayouts, WindmillBoard) {
    const auto& grids = windmillGrids();
    ASSERT_EQ(grids.size(), 5u);
    const auto active = overlapActive(grids, 21, 21);
    EXPECT_EQ(std::count(active.begin(), active.end(), true), 333);
    const auto units = overlapUnits(grids, 21);
    EXPECT_TRUE(satisfiesUnits(units, overlapSolution(21, 21)));
    // Cell numbers use the board width of 21, so they can be compared between grids.
    auto cellsOf = [](const SudokuSubGrid& g) {
        std::set<int> s;
        for (int r = g.top; r < g.top + 9; ++r)
            for (int c = g.left; c < g.left + 9; ++c) s.insert(r * 21 + c);
        return s;
    };
    const auto centre = cellsOf(grids[4]);
    for (int i = 0; i < 4; ++i) {
        const auto outer = cellsOf(grids[size_t(i)]);
        int shared = 0;
        for (int c : outer) shared += int(centre.count(c));
        // Each outer grid shares two boxes' worth of cells with the centre and none with another
        // outer grid, which explains the total above: 405 - 4 * 18 = 333.
        EXPECT_EQ(shared, 18) << i;
        for (int j = i + 1; j < 4; ++j)
            for (int c : cellsOf(grids[size_t(j)])) EXPECT_EQ(outer.count(c), 0u);
    }
}

TEST(SudokuLayouts, CubeFaces) {
    const CubeFaceLayout l = cubeFaceLayout();
    // The first face owns 81 cells, the second adds 72 because its top row is borrowed, and the
    // third adds 64 because it borrows a row and a column: 217.
    EXPECT_EQ(l.cellCount, 217);
    ASSERT_EQ(l.faces.size(), 3u);
    // Three faces of 27 units would make 81; the three shared edge lines count once, which leaves
    // 78.
    ASSERT_EQ(l.units.size(), 78u);
    for (const auto& u : l.units) {
        EXPECT_EQ(u.size(), 9u);
        EXPECT_TRUE(std::is_sorted(u.begin(), u.end()));
    }
    std::set<int> cells;
    for (const auto& f : l.faces) cells.insert(f.cells.begin(), f.cells.end());
    EXPECT_EQ(cells.size(), 217u);
    EXPECT_EQ(l.faces[0].cellAt(8, 8), 80);
    EXPECT_EQ(l.faces[1].cellAt(0, 8), 80);
    EXPECT_EQ(l.faces[2].cellAt(0, 8), 80);
    EXPECT_EQ(l.faces[1].cellAt(1, 0), 81);
    EXPECT_EQ(l.faces[2].cellAt(1, 0), 153);
    // The third face's top row runs down the first face's right column, so column 3 is cell 3 * 9
    // + 8 = 35.
    EXPECT_EQ(l.faces[2].cellAt(0, 3), 35);
    EXPECT_EQ(l.faces[2].cellAt(4, 8), l.faces[1].cellAt(4, 8));
    EXPECT_EQ(l.faces[0].edgeCells.size(), 17u);
    EXPECT_TRUE(l.faces[0].isEdge(72));
    // isEdge takes a position within the face, 9 * row + column, not a board cell number. Position
    // 3 is in this face's shared top row; position 72 is its bottom left, although board cell 72
    // does lie on the edge.
    EXPECT_TRUE(l.faces[1].isEdge(3));
    EXPECT_FALSE(l.faces[1].isEdge(72));

    ASSERT_EQ(l.regions.size(), 217u);
    std::map<int, int> sizes;
    for (int r : l.regions) ++sizes[r];
    // Must come before the loop, since sizes[b] would add any missing box.
    EXPECT_EQ(sizes.size(), 27u);
    for (int b = 0; b < 27; ++b) {
        int expected = 9;
        // A shared cell belongs to one box only, so boxes of later faces lose a row or column (6
        // left), and box 20 loses both (4 left). The sum is 19 * 9 + 7 * 6 + 4 = 217.
        if (b == 9 || b == 10 || b == 11 || b == 18 || b == 19 || b == 23 || b == 26) expected = 6;
        if (b == 20) expected = 4;
        EXPECT_EQ(sizes[b], expected) << "box " << b;
    }

    ASSERT_EQ(cubeSolutions().size(), 4u);
    for (const auto& text : cubeSolutions()) {
        const auto s = decodeSolution(text);
        ASSERT_EQ(s.size(), 217u);
        EXPECT_TRUE(satisfiesUnits(l.units, s));
    }
}
