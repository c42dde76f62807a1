#pragma once
// Pure geometry of every board: units, regions, active cells and a first
// valid solution. Functions that take the random source draw from it in a
// fixed order, so one seed always gives one layout.

#include "games/sudoku/sudoku_types.h"

#include <QString>
#include <vector>

class SudokuRandom;

struct JigsawLayout {
    std::vector<int> regions;   // 81 region indices 0..8
    std::vector<int> solution;  // 81 digits
};

struct OverlapLayout {
    int rows = 0;
    int cols = 0;
    std::vector<SudokuSubGrid> grids;
};

struct CubeFaceLayout {
    std::vector<SudokuCubeFaceMap> faces;  // top, frontLeft, frontRight
    std::vector<std::vector<int>> units;   // 78, each ascending
    std::vector<int> regions;              // 217 box indices 0..26
    int cellCount = 217;
};

// The nine rows, nine columns and nine boxes of a 9x9 board; with the
// diagonal flag the two long diagonals follow.
std::vector<std::vector<int>> classicUnits(bool diagonal = false);
std::vector<int> standardRegions();
std::vector<int> standardSolution();
// A row (column) order that keeps bands (stacks) together.
std::vector<int> bandRows(SudokuRandom& random);
std::vector<int> bandCols(SudokuRandom& random);
std::vector<int> permuteGrid(const std::vector<int>& grid, const std::vector<int>& rowOrder,
                             const std::vector<int>& colOrder);
std::vector<int> digitsPermuted(const std::vector<int>& solution, SudokuRandom& random);
std::vector<int> decodeSolution(const QString& text);

// The 24 stored region maps, "/"-separated rows of region digits.
const std::vector<QString>& jigsawRegionSeeds();
std::vector<int> decodeRegionSeed(const QString& seed);
// Whether region k of an 81-cell map is one orthogonally connected piece
// (a region no cell has is not connected).
bool regionConnected(const std::vector<int>& regions, int k);
JigsawLayout randomJigsawLayout(SudokuRandom& random);
bool regionsMatchSolution(const std::vector<int>& regions, const std::vector<int>& solution);
std::vector<std::vector<int>> regionUnits(const std::vector<int>& regions);

OverlapLayout overlapLayout(int count);
// The five grids of the pinwheel board on its 21 x 21 rectangle.
const std::vector<SudokuSubGrid>& windmillGrids();
std::vector<bool> overlapActive(const std::vector<SudokuSubGrid>& grids, int rows, int cols);
std::vector<int> overlapSolution(int rows, int cols);
std::vector<std::vector<int>> overlapUnits(const std::vector<SudokuSubGrid>& grids, int cols);

CubeFaceLayout cubeFaceLayout();
// The four stored fillings of the cube, 217 digits each in cube cell order.
const std::vector<QString>& cubeSolutions();
