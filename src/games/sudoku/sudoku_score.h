#pragma once
// The score of a solved game: base by mode and difficulty, scaled by time,
// errors and hints, with a bonus for a clean game.

#include "games/sudoku/sudoku_puzzle.h"

#include <QString>

struct SudokuScore {
    int base = 0;
    double timeFactor = 1.0;
    double errorFactor = 1.0;
    double hintFactor = 1.0;
    int total = 1;
    // "基础 9000 · 时间 ×1.03 · 失误 ×1.00"
    QString detailLabel() const;
};

int sudokuBaseScore(const SudokuPuzzle& puzzle);
// Expected seconds for a game of that size and kind, at least 60.
int sudokuReferenceSeconds(const SudokuPuzzle& puzzle);
SudokuScore sudokuScoreOf(const SudokuPuzzle& puzzle, int errors, int hintsUsed, int seconds);
