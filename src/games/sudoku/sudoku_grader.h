#pragma once
// Rates a puzzle the way a person would solve it: which techniques it needs,
// how much guessing, and what tier (0 easy .. 3 expert) that makes.

#include "games/sudoku/sudoku_puzzle.h"

#include <QString>

struct SudokuRating {
    int level = 0;    // 0 naked singles .. 5 guessing, 6 contradictory clues
    int guesses = 0;
    int clues = 0;
    int tier = 0;
    int score = 0;
    QString toString() const;
};

class SudokuGrader {
public:
    static constexpr int kNodeLimit = 40000;
    static constexpr int kPatternCellLimit = 320;

    static SudokuRating rate(const SudokuPuzzle& puzzle);
    // Active cells holding a clue.
    static int clueCount(const SudokuPuzzle& puzzle);
    // The tier a score, hardest level and clue count give on this puzzle's
    // board (its variant, overlap count and requested difficulty).
    static int tierFor(const SudokuPuzzle& puzzle, int score, int level, int clues);
};
