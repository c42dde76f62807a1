/*
 * Makes repeatable puzzle sets for four variants by starting from full solutions and removing
 * clues. Each maker fills in the solution, units and any cages first, because dig() tests
 * uniqueness against those rules and takes its starting board from the solution. build() passes
 * one random source through all the puzzles of a set, and variantSets() keeps the finished sets
 * for the life of the process.
 */
#include "bench_variants.h"

#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_layouts.h"
#include "games/sudoku/sudoku_random.h"
#include "games/sudoku/sudoku_search.h"

namespace sudoku_bench {
namespace {

// Clears clues in batches, then one by one, while the solution stays unique.
SudokuPuzzle dig(SudokuPuzzle p, SudokuRandom& random, int batch, int target) {
    const SudokuConstraintIndex index(p);
    const SudokuSearch search(index);
    std::vector<int> board = p.solution;
    std::vector<int> cells = index.activeCells();
    random.shuffle(cells);
    int remaining = int(cells.size());
    auto unique = [&] {
        // An empty result from initialDomains() counts as not unique, so the clues just taken are
        // put back.
        const auto d = index.initialDomains(board, false);
        return d && search.countSolutions(*d, 400000) == 1;
    };
    // The second pass retries singly the cells whose batch failed; those already cleared are
    // skipped. The target is checked before a batch, not within it, so the count can end below it:
    // with batches of 12 and a target of 509, 513 clues can drop to 501.
    for (int size : {batch, 1}) {
        for (size_t at = 0; at < cells.size() && remaining > target; at += size_t(size)) {
            std::vector<int> taken;
            for (size_t k = at; k < at + size_t(size) && k < cells.size(); ++k)
                if (board[size_t(cells[k])]) taken.push_back(cells[k]);
            if (taken.empty()) continue;
            for (int c : taken) board[size_t(c)] = 0;
            if (unique()) {
                remaining -= int(taken.size());
            } else {
                for (int c : taken) board[size_t(c)] = p.solution[size_t(c)];
            }
        }
    }
    p.givens = board;
    return p;
}

SudokuPuzzle jigsaw(SudokuRandom& r) {
    const JigsawLayout l = randomJigsawLayout(r);
    SudokuPuzzle p = classicPuzzle(std::vector<int>(81, 0));
    p.variant = SudokuVariant::jigsaw;
    p.solution = l.solution;
    p.regions = l.regions;
    // Keeps the first 18 classic units and puts the jigsaw regions in place of the boxes. This
    // relies on classicUnits() listing rows and columns first.
    p.units.resize(18);
    for (auto& u : regionUnits(l.regions)) p.units.push_back(u);
    return dig(p, r, 1, 0);
}

SudokuPuzzle killer(SudokuRandom& r) {
    SudokuPuzzle p = classicPuzzle(std::vector<int>(81, 0));
    p.variant = SudokuVariant::killer;
    p.solution = digitsPermuted(permuteGrid(standardSolution(), bandRows(r), bandCols(r)), r);
    for (int row = 0; row < 9; ++row)
        for (int c = 0; c < 9; c += 3) {
            // Cuts each row into three cages of three cells, so row 1, column 3 gives cells 12, 13
            // and 14. The sum comes from the solution, and stays valid whatever clues dig()
            // removes.
            const int a = 9 * row + c;
            const int sum = p.solution[size_t(a)] + p.solution[size_t(a + 1)] + p.solution[size_t(a + 2)];
            p.cages.push_back({{a, a + 1, a + 2}, sum});
        }
    return dig(p, r, 1, 0);
}

SudokuPuzzle overlap13(SudokuRandom& r) {
    const OverlapLayout l = overlapLayout(13);
    SudokuPuzzle p;
    p.variant = SudokuVariant::overlap;
    p.overlapCount = 13;
    p.rows = l.rows;
    p.cols = l.cols;
    p.grids = l.grids;
    p.active = overlapActive(l.grids, l.rows, l.cols);
    p.solution = digitsPermuted(overlapSolution(l.rows, l.cols), r);
    for (size_t i = 0; i < p.solution.size(); ++i)
        if (!p.active[i]) p.solution[i] = 0;
    p.givens.assign(p.solution.size(), 0);
    p.regions.assign(p.solution.size(), -1);
    p.units = overlapUnits(l.grids, l.cols);
    return dig(p, r, 12, 509);  // the generator's clue target for this board
}

SudokuPuzzle cube(SudokuRandom& r) {
    const CubeFaceLayout l = cubeFaceLayout();
    SudokuPuzzle p;
    p.variant = SudokuVariant::cube3d;
    p.cellCountOverride = l.cellCount;
    p.cubeFaces = l.faces;
    p.units = l.units;
    p.regions = l.regions;
    p.active.assign(size_t(l.cellCount), true);
    p.givens.assign(size_t(l.cellCount), 0);
    // Picks one of four stored solutions, then relabels its digits, so puzzles from the same base
    // still differ.
    p.solution = digitsPermuted(decodeSolution(cubeSolutions()[size_t(r.nextInt(4))]), r);
    return dig(p, r, 6, 0);
}

PuzzleSet build(const std::string& name, int count, SudokuPuzzle (*make)(SudokuRandom&)) {
    PuzzleSet set{name, {}};
    // Each set starts from the same seed with its own source, so changing one set leaves the
    // others as they were.
    SudokuRandom r(20240601);
    for (int i = 0; i < count; ++i) set.puzzles.push_back(make(r));
    return set;
}

}  // namespace

std::vector<PuzzleSet>& variantSets() {
    static std::vector<PuzzleSet> sets = {
        build("jigsaw-minimal", 20, jigsaw),
        build("killer-rows", 10, killer),
        build("overlap-13", 3, overlap13),
        build("cube-minimal", 10, cube),
    };
    return sets;
}

}  // namespace sudoku_bench
