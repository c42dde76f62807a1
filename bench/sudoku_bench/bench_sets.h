#pragma once
// Fixed puzzle sets for the sudoku benchmark.

#include "games/sudoku/sudoku_puzzle.h"

#include <string>
#include <vector>

namespace sudoku_bench {

struct PuzzleSet {
    std::string name;
    std::vector<SudokuPuzzle> puzzles;  // clues in givens
    bool roundRobin = false;            // an iteration solves one puzzle, the next in turn
};

// Folder of the kept puzzle files (bench/data), or $TOVRA_SUDOKU_BENCH_DATA.
std::string dataDir();
// One classic puzzle per line (81 characters, '.' or '0' for empty).
PuzzleSet loadClassic(const std::string& name, const std::string& file);
std::vector<int> parseGrid(const std::string& line);
// A classic board with the standard boxes and the given clues.
SudokuPuzzle classicPuzzle(const std::vector<int>& givens);

long peakRssKb();

}  // namespace sudoku_bench
