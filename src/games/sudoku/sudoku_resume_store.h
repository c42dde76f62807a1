#pragma once
// Keeps at most one saved game, as JSON text in one preference.

#include "games/sudoku/sudoku_resume.h"

#include <QCoro/QCoroTask>
#include <optional>

class SudokuResumeStore {
public:
    static inline const QString kKey = QStringLiteral("tovra_sudoku_resume");

    static QCoro::Task<> save(const SudokuResume& resume);
    // The stored game when it decodes and has not expired; anything else is
    // removed and reads as none.
    static std::optional<SudokuResume> load();
    static QCoro::Task<> clear();
};
