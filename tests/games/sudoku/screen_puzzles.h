/*
 * Assembles SudokuPuzzle values by hand instead of running the generator, so tests get the same
 * board each time. The overlap and cube builders must set solution and active before they call
 * openEveryThird, which reads both. The classic builder takes its clues from a fixed string.
 */
#pragma once
// Finished puzzles for screen tests, built straight from the layouts: the
// solution is known, and every third active cell (by index) is left open.

#include "games/sudoku/sudoku_layouts.h"
#include "games/sudoku/sudoku_mode_spec.h"
#include "games/sudoku/sudoku_puzzle.h"

#include <QString>
#include <vector>

namespace screen_test {

// Any character outside 1 to 9 becomes 0, an open cell: "530" gives 5, 3, 0.
inline std::vector<int> digits(const char* text) {
    std::vector<int> out;
    for (const char* p = text; *p; ++p) out.push_back(*p >= '1' && *p <= '9' ? *p - '0' : 0);
    return out;
}

inline const char* kClassicGivens =
    "530070000600195000098000060800060003400803001700020006060000280000419005000080079";
inline const char* kClassicSolution =
    "534678912672195348198342567859761423426853791713924856961537284287419635345286179";

// The variant is only a label here: a killer puzzle from this builder has no cages.
inline SudokuPuzzle classicPuzzle(SudokuVariant variant = SudokuVariant::classic) {
    SudokuPuzzle p;
    p.variant = variant;
    p.difficulty = SudokuDifficulty::medium;
    p.solution = digits(kClassicSolution);
    p.givens = digits(kClassicGivens);
    p.regions = standardRegions();
    p.active.assign(81, true);
    p.units = classicUnits();
    return p;
}

// k advances on active cells only. If cells 0 to 8 are active, 9 to 11 are not and 12 is, cell 12
// has k = 9 and is opened.
inline void openEveryThird(SudokuPuzzle& p) {
    p.givens = p.solution;
    int k = 0;
    for (size_t i = 0; i < p.givens.size(); ++i)
        if (i < p.active.size() && p.active[i] && (k++ % 3 == 0)) p.givens[i] = 0;
}

inline SudokuPuzzle overlapPuzzle(int count) {
    const OverlapLayout layout = overlapLayout(count);
    SudokuPuzzle p;
    p.variant = SudokuVariant::overlap;
    p.difficulty = SudokuDifficulty::expert;
    p.overlapCount = count;
    p.rows = layout.rows;
    p.cols = layout.cols;
    p.grids = layout.grids;
    p.active = overlapActive(layout.grids, layout.rows, layout.cols);
    const std::vector<int> base = overlapSolution(layout.rows, layout.cols);
    // overlapSolution covers the whole rectangle, so digits outside the grids are left at 0.
    p.solution.assign(base.size(), 0);
    for (size_t i = 0; i < base.size(); ++i)
        if (p.active[i]) p.solution[i] = base[i];
    p.regions.assign(base.size(), -1);
    p.units = overlapUnits(layout.grids, layout.cols);
    openEveryThird(p);
    return p;
}

inline SudokuPuzzle cubePuzzle() {
    const CubeFaceLayout layout = cubeFaceLayout();
    SudokuPuzzle p;
    p.variant = SudokuVariant::cube3d;
    p.difficulty = SudokuDifficulty::hard;
    // The stored solution has to hold one digit per layout cell, since active is sized from
    // cellCount.
    p.solution = decodeSolution(cubeSolutions().front());
    p.active.assign(size_t(layout.cellCount), true);
    p.regions = layout.regions;
    p.units = layout.units;
    p.cubeFaces = layout.faces;
    p.cellCountOverride = layout.cellCount;
    openEveryThird(p);
    return p;
}

inline const SudokuModeSpec& modeKey(const char* key) { return sudokuModeByKey(QString::fromUtf8(key)); }

}  // namespace screen_test
