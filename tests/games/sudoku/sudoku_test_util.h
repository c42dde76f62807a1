/*
 * Turns text into cell values, fills in SudokuPuzzle objects and checks a finished grid against a
 * list of units. The builders set the fields directly and do not check sizes, so a classic board
 * needs 81 givens from its caller.
 */
#pragma once
// Small builders for sudoku tests.

#include "games/sudoku/sudoku_layouts.h"
#include "games/sudoku/sudoku_puzzle.h"

#include <QString>
#include <vector>

namespace sudoku_test {

// 81 characters, digits or '.'/'0' for empty.
inline std::vector<int> grid(const char* text) {
    std::vector<int> out;
    for (const char* p = text; *p; ++p) {
        // Other characters are skipped, so text may be split by spaces or line breaks. Nothing
        // pads a short text.
        if (*p >= '1' && *p <= '9') out.push_back(*p - '0');
        else if (*p == '.' || *p == '0') out.push_back(0);
    }
    return out;
}

inline SudokuPuzzle classic(const std::vector<int>& givens, const std::vector<int>& solution = {}) {
    SudokuPuzzle p;
    p.variant = SudokuVariant::classic;
    p.givens = givens;
    p.solution = solution.empty() ? std::vector<int>(81, 0) : solution;
    p.regions = standardRegions();
    p.active.assign(81, true);
    p.units = classicUnits();
    return p;
}

// A board without units: only the cages and edges given constrain it.
inline SudokuPuzzle bare(int cells) {
    SudokuPuzzle p;
    p.variant = SudokuVariant::killer;
    p.rows = 1;
    p.cols = cells;
    p.givens.assign(size_t(cells), 0);
    p.solution.assign(size_t(cells), 0);
    p.regions.assign(size_t(cells), -1);
    p.active.assign(size_t(cells), true);
    return p;
}

// Bit d of seen marks digit d, so a second 5 meets 1 << 5 = 32 already set and fails. A 0 fails
// too, so unfinished grids are rejected. Cells outside the units are not looked at.
inline bool satisfiesUnits(const std::vector<std::vector<int>>& units, const std::vector<int>& values) {
    for (const auto& u : units) {
        unsigned seen = 0;
        for (int c : u) {
            const int d = values[size_t(c)];
            if (d < 1 || d > 9 || (seen & (1u << d))) return false;
            seen |= 1u << d;
        }
    }
    return true;
}

// A well-known classic puzzle with one solution, solvable by singles.
inline const char* kSinglesPuzzle =
    "53..7....6..195....98....6.8...6...34..8.3..17...2...6.6....28....419..5....8..79";
// Uses the same cell order as the puzzle above, so the two can be compared index by index.
inline const char* kSinglesSolution =
    "534678912672195348198342567859761423426853791713924856961537284287419635345286179";

}  // namespace sudoku_test
