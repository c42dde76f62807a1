#pragma once
// Makes the puzzle of one mode, difficulty and seed: a full solution with
// the variant's extra constraints, clues removed while the solution stays
// provably unique, rated by the grader. Deterministic in the seed (saved
// games are rebuilt from it) and free of shared state, so it may run on a
// worker thread.

#include "games/sudoku/sudoku_grader.h"
#include "games/sudoku/sudoku_mode_spec.h"
#include "games/sudoku/sudoku_puzzle.h"
#include "games/sudoku/sudoku_search.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>

// No attempt produced a puzzle ("无法生成 …，请稍后重试").
class SudokuStateError : public std::runtime_error {
public:
    explicit SudokuStateError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The caller raised the cancel flag; the half-made puzzle is dropped.
class SudokuCancelled : public std::runtime_error {
public:
    SudokuCancelled() : std::runtime_error("sudoku generation cancelled") {}
};

class SudokuGenerator {
public:
    // The cancel flag is only looked at, never drawn from: a run that is not
    // cancelled gives exactly the puzzle of an inline run.
    // `engine` is there so tests can hold the fast search to the literal one.
    static SudokuPuzzle generate(const SudokuModeSpec& mode, SudokuDifficulty difficulty, std::int64_t seed,
                                 const std::atomic<bool>* cancel = nullptr,
                                 SudokuSearchEngine engine = SudokuSearchEngine::fast);
    static int targetTier(const SudokuModeSpec& mode, SudokuDifficulty difficulty);

    // Settings per mode, exposed for tests and the benchmark.
    static int attempts(const SudokuModeSpec& mode);
    static int targetClues(const SudokuModeSpec& mode, SudokuDifficulty difficulty, int activeCells);
    static int requiredLevel(const SudokuModeSpec& mode, SudokuDifficulty difficulty);
    static std::optional<int> maxLevel(const SudokuModeSpec& mode, SudokuDifficulty difficulty);
};
