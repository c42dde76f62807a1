/*
 * Saves, loads and clears the single stored game, each save replacing the last.
 */
#include "games/sudoku/sudoku_resume_store.h"

#include "services/prefs.h"
#include "toolkit/clock.h"

QCoro::Task<> SudokuResumeStore::save(const SudokuResume& resume) {
    co_await Prefs::setString(kKey, resume.encode());
}

std::optional<SudokuResume> SudokuResumeStore::load() {
    const std::optional<QString> text = Prefs::getString(kKey);
    // Nothing is stored, so no clearing write is needed.
    if (!text || text->isEmpty()) return std::nullopt;
    // Undecodable and expired saves both fall through to the removal below.
    if (auto r = SudokuResume::decode(*text); r && !r->isExpired(Clock::now())) return r;
    clear();  // not awaited: the write runs on its own
    return std::nullopt;
}

QCoro::Task<> SudokuResumeStore::clear() { co_await Prefs::setString(kKey, std::nullopt); }
