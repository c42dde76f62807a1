/*
 * Checks the sudoku search and the constraint index it runs on. Each case builds a SudokuPuzzle,
 * wraps it in a SudokuConstraintIndex, takes starting domains from that index or makes them by
 * hand, and passes them to SudokuSearch. The search then either counts solutions within a node
 * budget or finds one with a seeded random source. everyBoard() supplies finished boards of
 * different shapes and extra rules, so one test can put them all through the same steps.
 */
#include <gtest/gtest.h>

#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_random.h"
#include "games/sudoku/sudoku_search.h"
#include "sudoku_test_util.h"

using namespace sudoku_test;

namespace {

// Seventeen is the fewest clues that can pin a classic grid to one solution, so taking any one
// away must leave more than one.
const char* k17Clues = "000000010400000000020000000000050407008000300001090000300400200050100000000806000";
// Needs a good deal of branching.
const char* kHard = "800000000003600000070090200050007000000045700000100030001000068008500010090000400";

// Cells are stored row by row over the whole rows by cols rectangle, including the gaps between
// grids. Each region is -1, so units has to carry the rules of the board.
SudokuPuzzle overlapBoard(const OverlapLayout& l, int count, bool windmill) {
    SudokuPuzzle p;
    p.variant = SudokuVariant::overlap;
    p.overlapCount = count;
    p.windmill = windmill;
    p.rows = l.rows;
    p.cols = l.cols;
    p.grids = l.grids;
    p.active = overlapActive(l.grids, l.rows, l.cols);
    p.solution = overlapSolution(l.rows, l.cols);
    // The solution is laid out over the full rectangle, so the gaps are cleared to 0, the value
    // the tests expect in an inactive cell. p.active has to be filled before this loop.
    for (size_t i = 0; i < p.solution.size(); ++i)
        if (!p.active[i]) p.solution[i] = 0;
    p.givens.assign(p.solution.size(), 0);
    p.regions.assign(p.solution.size(), -1);
    p.units = overlapUnits(l.grids, l.cols);
    return p;
}

// One puzzle per kind of board, with its full solution and no clues.
std::vector<std::pair<std::string, SudokuPuzzle>> everyBoard() {
    std::vector<std::pair<std::string, SudokuPuzzle>> out;
    out.emplace_back("classic", classic(std::vector<int>(81, 0), standardSolution()));
    {
        SudokuRandom r(3);
        const JigsawLayout l = randomJigsawLayout(r);
        SudokuPuzzle p = classic(std::vector<int>(81, 0), l.solution);
        p.variant = SudokuVariant::jigsaw;
        p.regions = l.regions;
        // Keeps the first 18 classic units and drops the rest, then adds the jigsaw regions in
        // their place. This relies on classicUnits() listing rows and columns before the boxes.
        p.units.resize(18);
        for (auto& u : regionUnits(l.regions)) p.units.push_back(u);
        out.emplace_back("jigsaw", p);
    }
    for (int n : {2, 3, 4, 5, 8, 13}) out.emplace_back("overlap-" + std::to_string(n), overlapBoard(overlapLayout(n), n, false));
    out.emplace_back("windmill", overlapBoard({21, 21, windmillGrids()}, 5, true));
    {
        SudokuPuzzle p = classic(std::vector<int>(81, 0), standardSolution());
        p.variant = SudokuVariant::evenOdd;
        // Marks every third cell, 27 in all, as odd or even according to its solution digit, so
        // the marks agree with the solution.
        for (int c = 0; c < 81; c += 3) (p.solution[size_t(c)] % 2 ? p.oddCells : p.evenCells).insert(c);
        out.emplace_back("evenOdd", p);
    }
    {
        SudokuPuzzle p = classic(std::vector<int>(81, 0));
        p.variant = SudokuVariant::diagonal;
        p.units = classicUnits(true);
        // The diagonals add a rule beyond the classic units, so the solution is found by the
        // search under a fixed seed. The index has to be built after the units are replaced, or
        // the search would ignore the diagonals.
        SudokuConstraintIndex idx(p);
        SudokuRandom r(11);
        p.solution = *SudokuSearch(idx).findSolution(*idx.initialDomains(), r);
        out.emplace_back("diagonal", p);
    }
    {
        SudokuPuzzle p = classic(std::vector<int>(81, 0), standardSolution());
        p.variant = SudokuVariant::inequality;
        // Pairs neighbours within a row. When c is 8, c + 1 is 9 and starts the next row, so that
        // pair is skipped. The cell with the smaller digit goes first in the edge.
        for (int c = 0; c + 1 < 81; c += 2)
            if (c % 9 != 8) {
                const bool lt = p.solution[size_t(c)] < p.solution[size_t(c + 1)];
                p.inequalities.push_back(lt ? SudokuEdge{c, c + 1} : SudokuEdge{c + 1, c});
            }
        out.emplace_back("inequality", p);
    }
    {
        SudokuPuzzle p = classic(std::vector<int>(81, 0), standardSolution());
        p.variant = SudokuVariant::killer;
        // Cuts each row into three cages of three cells and sums them from the solution. With r =
        // 1 and c = 3, a is 12 and the cage holds cells 12, 13 and 14.
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 9; c += 3) {
                const int a = 9 * r + c;
                p.cages.push_back({{a, a + 1, a + 2}, p.solution[size_t(a)] + p.solution[size_t(a + 1)] + p.solution[size_t(a + 2)]});
            }
        out.emplace_back("killer", p);
    }
    {
        const CubeFaceLayout l = cubeFaceLayout();
        SudokuPuzzle p;
        p.variant = SudokuVariant::cube3d;
        p.cubeFaces = l.faces;
        p.cellCountOverride = l.cellCount;
        p.units = l.units;
        p.regions = l.regions;
        // The cube is not a rows by cols sheet, so its per-cell vectors are sized directly and
        // must match the cell count taken from the layout.
        p.active.assign(217, true);
        p.givens.assign(217, 0);
        p.solution = decodeSolution(cubeSolutions()[2]);
        out.emplace_back("cube3d", p);
    }
    return out;
}

}  // namespace

// Covers the four results of a count: 0 for none, 1 for exactly one, 2 for more than one, and -1
// when the budget runs out first. The empty board shows that 2 is a cap and not a total.
TEST(SudokuSearch, CountSolutionsOutcomes) {
    const SudokuConstraintIndex empty(classic(std::vector<int>(81, 0)));
    const SudokuSearch search(empty);
    EXPECT_EQ(search.countSolutions(*empty.initialDomains(), 100000), 2);
    EXPECT_EQ(search.countSolutions(*empty.initialDomains(standardSolution(), false), 100000), 1);
    EXPECT_EQ(search.countSolutions(*empty.initialDomains(), 0), -1);
    // 511 has nine bits set, one per digit, so each cell starts open. Cells 0 and 1 share a row
    // and are both reduced to the same single digit, which leaves no solution.
    SudokuDomains broken(81, 511u);
    broken[0] = broken[1] = 1u;
    EXPECT_EQ(search.countSolutions(broken, 100000), 0);

    const SudokuConstraintIndex easy17(classic(grid(k17Clues)));
    EXPECT_EQ(SudokuSearch(easy17).countSolutions(*easy17.initialDomains(), 1000000), 1);

    const SudokuConstraintIndex hard(classic(grid(kHard)));
    const SudokuSearch hs(hard);
    const auto d = *hard.initialDomains();
    EXPECT_EQ(hs.countSolutions(d, 1000000), 1);
    // Saved before further counts run on the same search, because the budgets below are built from
    // this figure.
    const long long nodes = hs.lastNodes();
    EXPECT_GT(nodes, 2);
    EXPECT_EQ(hs.countSolutions(d, 2), -1);
    EXPECT_EQ(hs.countSolutions(d, int(nodes)), 1);      // exactly enough
    EXPECT_EQ(hs.countSolutions(d, int(nodes) - 1), -1);  // one short
    EXPECT_EQ(d, *hard.initialDomains());                 // the caller's domains are untouched

    // Dropping one clue of a 17-clue puzzle leaves several solutions.
    std::vector<int> sixteen = grid(k17Clues);
    // Index 7 holds the 1 in the top row.
    sixteen[7] = 0;
    const SudokuConstraintIndex loose(classic(sixteen));
    EXPECT_EQ(SudokuSearch(loose).countSolutions(*loose.initialDomains(), 1000000), 2);
}

// Equal seeds must give the same grid and these two different seeds different ones. Clues must
// survive into the result, and impossible domains must give an empty result.
TEST(SudokuSearch, FindSolutionIsValidAndSeeded) {
    const SudokuConstraintIndex empty(classic(std::vector<int>(81, 0)));
    const SudokuSearch search(empty);
    SudokuRandom a(42), b(42), c(43);
    const auto sa = search.findSolution(*empty.initialDomains(), a);
    const auto sb = search.findSolution(*empty.initialDomains(), b);
    const auto sc = search.findSolution(*empty.initialDomains(), c);
    ASSERT_TRUE(sa && sb && sc);
    EXPECT_TRUE(satisfiesUnits(classicUnits(), *sa));
    EXPECT_EQ(*sa, *sb);
    EXPECT_NE(*sa, *sc);

    const SudokuConstraintIndex hard(classic(grid(k17Clues)));
    SudokuRandom r(1);
    const auto solved = SudokuSearch(hard).findSolution(*hard.initialDomains(), r);
    ASSERT_TRUE(solved);
    EXPECT_TRUE(satisfiesUnits(classicUnits(), *solved));
    for (int i = 0; i < 81; ++i)
        if (grid(k17Clues)[size_t(i)]) EXPECT_EQ((*solved)[size_t(i)], grid(k17Clues)[size_t(i)]);

    SudokuDomains broken(81, 511u);
    // A mask of 0 leaves the cell without a candidate.
    broken[0] = 0;
    EXPECT_FALSE(search.findSolution(broken, r));
}

// The board's own solution is checked first, so a badly built board fails there and not in the
// search. The domains made from it must count as one solution, and a search from the clues alone
// must then meet each rule of the board.
TEST(SudokuSearch, EveryBoardKindPropagatesAndSearches) {
    for (auto& [name, p] : everyBoard()) {
        SCOPED_TRACE(name);
        const SudokuConstraintIndex idx(p);
        const SudokuSearch search(idx);
        ASSERT_TRUE(satisfiesUnits(idx.units(), p.solution));
        auto full = idx.initialDomains(p.solution, false);
        ASSERT_TRUE(full);
        EXPECT_EQ(search.countSolutions(*full, 10000), 1);
        auto open = idx.initialDomains();
        ASSERT_TRUE(open);
        // propagate works on open in place, so the search below asks the index for fresh domains.
        EXPECT_TRUE(idx.propagate(*open));
        SudokuRandom r(7);
        const auto found = search.findSolution(*idx.initialDomains(), r);
        ASSERT_TRUE(found);
        EXPECT_TRUE(satisfiesUnits(idx.units(), *found));
        // satisfiesUnits looks only at cells that belong to a unit, so the gaps need their own
        // check.
        for (int i = 0; i < p.cellCount(); ++i)
            if (!p.isActive(i)) EXPECT_EQ((*found)[size_t(i)], 0);
        // From here on the checks cover rules that units cannot express. Boards without such a
        // rule have empty lists and pass through.
        for (const auto& e : p.inequalities) EXPECT_LT((*found)[size_t(e.less)], (*found)[size_t(e.greater)]);
        for (const auto& cage : p.cages) {
            int s = 0;
            for (int c : cage.cells) s += (*found)[size_t(c)];
            EXPECT_EQ(s, cage.sum);
        }
        for (int c : p.evenCells) EXPECT_EQ((*found)[size_t(c)] % 2, 0);
        for (int c : p.oddCells) EXPECT_EQ((*found)[size_t(c)] % 2, 1);
    }
}
