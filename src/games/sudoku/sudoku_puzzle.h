#pragma once
// One immutable puzzle: its geometry (units, regions, active cells, grids,
// cube faces), its extra constraints and its clues.

#include "games/sudoku/sudoku_types.h"

#include <QString>
#include <optional>
#include <set>
#include <vector>

class SudokuPuzzle {
public:
    SudokuVariant variant = SudokuVariant::classic;
    SudokuDifficulty difficulty = SudokuDifficulty::easy;
    int overlapCount = 0;
    int rows = 9;
    int cols = 9;
    int layers = 1;
    std::vector<int> solution;
    std::vector<int> givens;
    std::vector<int> regions;
    std::vector<bool> active;
    std::vector<SudokuSubGrid> grids;
    std::vector<std::vector<int>> units;
    std::vector<SudokuCage> cages;
    std::vector<SudokuEdge> inequalities;
    std::set<int> evenCells;
    std::set<int> oddCells;
    int difficultyScore = 0;
    bool difficultyMet = true;
    bool windmill = false;
    std::vector<SudokuCubeFaceMap> cubeFaces;
    std::optional<int> cellCountOverride;

    int cellCount() const { return cellCountOverride ? *cellCountOverride : rows * cols; }
    int rowOf(int i) const;
    int colOf(int i) const;
    bool isActive(int i) const;
    // Every cell that shares a unit with i, ascending, without i.
    std::vector<int> peersOf(int i) const;
    // Throws std::invalid_argument when the puzzle has no map for the face.
    int cubeIndex(SudokuCubeFace face, int row, int col) const;
    std::vector<SudokuCubeCellRef> cubeRefsOf(int i) const;
    int activeCount() const;

    SudokuPuzzle copyWith(std::optional<SudokuDifficulty> difficulty = {}, std::optional<bool> difficultyMet = {},
                          std::optional<int> difficultyScore = {},
                          std::optional<std::vector<int>> givens = {}) const;
    QString toString() const;
};
