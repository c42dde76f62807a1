#pragma once
// One saved, unfinished game: enough to regenerate the puzzle from its seed,
// a fingerprint of the clues to prove it is the same puzzle, and the
// player's progress. Valid for two hours after it was saved.

#include "games/sudoku/sudoku_types.h"
#include "toolkit/ordered_json.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class SudokuResume {
public:
    static constexpr qint64 kValidSeconds = 7200;

    QString mode;
    SudokuDifficulty difficulty = SudokuDifficulty::easy;
    std::int64_t seed = 0;
    QString fp;
    std::vector<int> board;
    std::vector<QString> notes;
    std::vector<bool> given;
    int errors = 0;
    int hints = 3;
    int seconds = 0;
    int layer = 0;
    int focusGrid = 0;
    int selected = -1;
    bool noteMode = false;
    SudokuCubeFace face = SudokuCubeFace::top;
    QDateTime savedAt;

    QString encode() const;
    OrderedJson toJson() const;
    // Nothing for any text that is not a valid save; never throws.
    static std::optional<SudokuResume> decode(const QString& text);

    bool isExpired(const QDateTime& now) const;
    std::chrono::milliseconds remaining(const QDateTime& now) const;
    // "剩余 1 小时 5 分", "剩余 1 分", "已过期".
    QString remainingLabel(const QDateTime& now) const;
    QString difficultyLabel() const;
    QString modeLabel() const;

    bool operator==(const SudokuResume&) const = default;
};
