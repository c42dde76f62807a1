#pragma once
// The constant mode table: what the picker lists and what saved games and
// leaderboards refer to by key.

#include "games/sudoku/sudoku_types.h"

#include <QString>
#include <utility>
#include <vector>

struct SudokuModeSpec {
    SudokuVariant variant = SudokuVariant::classic;
    SudokuGroup group = SudokuGroup::classic;
    QString key;
    QString title;
    QString subtitle;
    std::vector<SudokuDifficulty> difficulties;
    int overlap = 0;
    bool hidden = false;

    // The mode's part of a leaderboard key ("sudoku:" + it).
    QString rankKey(SudokuDifficulty difficulty) const;
    // (rank key, label) per offered difficulty.
    std::vector<std::pair<QString, QString>> rankDifficulties() const;
};

// All 15 rows in table order.
const std::vector<SudokuModeSpec>& sudokuModes();
// The row with that key; unknown keys give the classic row.
const SudokuModeSpec& sudokuModeByKey(const QString& key);
// The visible rows of the advanced group, in table order.
std::vector<SudokuModeSpec> sudokuModesInGroup();
