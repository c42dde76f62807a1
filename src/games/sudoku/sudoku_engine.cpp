/*
 * Checks a board against a puzzle's rules and picks a cell for a hint. conflicts gathers offending
 * cells from the units, cages, inequalities, parity marks and givens into one insertion-ordered
 * set. isSolved asks for a full board that agrees with the givens, then for that set to be empty.
 * hintCell walks the same set first and turns to the constraint index when no cell there
 * qualifies. The functions keep no state between calls.
 */
#include "games/sudoku/sudoku_engine.h"

#include "games/sudoku/sudoku_constraint_index.h"

void SudokuCellSet::add(int cell) {
    if (cell < 0) return;
    // A cell past the size given at construction grows the flags: with 81 flags, adding cell 90
    // makes 91.
    if (size_t(cell) >= m_member.size()) m_member.resize(size_t(cell) + 1, false);
    if (m_member[size_t(cell)]) return;
    m_member[size_t(cell)] = true;
    m_order.push_back(cell);
}

namespace {

bool holdsDigit(const std::vector<int>& board, int cell) {
    return cell >= 0 && size_t(cell) < board.size() && board[size_t(cell)] >= 1 && board[size_t(cell)] <= 9;
}

// Sorts the filled active cells into one bucket per digit and adds every bucket of two or more, so
// 5, 3, 5 reports both fives but not the 3.
void addDuplicates(const SudokuPuzzle& puzzle, const std::vector<int>& board, const std::vector<int>& cells,
                   SudokuCellSet& out) {
    std::vector<int> byDigit[10];
    for (int c : cells)
        if (puzzle.isActive(c) && holdsDigit(board, c)) byDigit[board[size_t(c)]].push_back(c);
    for (int dg = 1; dg <= 9; ++dg)
        if (byDigit[dg].size() >= 2)
            for (int c : byDigit[dg]) out.add(c);
}

}  // namespace

SudokuCellSet SudokuEngine::conflicts(const SudokuPuzzle& puzzle, const std::vector<int>& board) {
    const int n = puzzle.cellCount();
    SudokuCellSet out(n);
    if (int(board.size()) != n) return out;
    for (const auto& u : puzzle.units) addDuplicates(puzzle, board, u, out);
    for (const auto& cage : puzzle.cages) {
        addDuplicates(puzzle, board, cage.cells, out);
        bool full = true;
        int total = 0;
        for (int c : cage.cells) {
            // An unfinished cage is not judged by its sum; one holding 9 and 5 with a sum of 15 is
            // reported whole, as 14 differs.
            if (!holdsDigit(board, c)) {
                full = false;
                break;
            }
            total += board[size_t(c)];
        }
        if (full && total != cage.sum)
            for (int c : cage.cells) out.add(c);
    }
    for (const auto& e : puzzle.inequalities) {
        if (!holdsDigit(board, e.less) || !holdsDigit(board, e.greater)) continue;
        // Equal digits break the inequality too.
        if (board[size_t(e.less)] >= board[size_t(e.greater)]) {
            out.add(e.less);
            out.add(e.greater);
        }
    }
    for (int c : puzzle.evenCells)
        if (holdsDigit(board, c) && board[size_t(c)] % 2 == 1) out.add(c);
    for (int c : puzzle.oddCells)
        if (holdsDigit(board, c) && board[size_t(c)] % 2 == 0) out.add(c);
    for (int c = 0; c < n && size_t(c) < puzzle.givens.size(); ++c) {
        const int g = puzzle.givens[size_t(c)];
        if (puzzle.isActive(c) && g != 0 && board[size_t(c)] != 0 && board[size_t(c)] != g) out.add(c);
    }
    return out;
}

bool SudokuEngine::isSolved(const SudokuPuzzle& puzzle, const std::vector<int>& board) {
    const int n = puzzle.cellCount();
    if (int(board.size()) != n) return false;
    for (int c = 0; c < n; ++c) {
        if (!puzzle.isActive(c)) continue;
        if (!holdsDigit(board, c)) return false;
        const int g = size_t(c) < puzzle.givens.size() ? puzzle.givens[size_t(c)] : 0;
        if (g != 0 && board[size_t(c)] != g) return false;
    }
    return conflicts(puzzle, board).isEmpty();
}

std::optional<int> SudokuEngine::hintCell(const SudokuPuzzle& puzzle, const std::vector<int>& board) {
    const SudokuCellSet bad = conflicts(puzzle, board);
    // A hint is never spent on a clue or on a digit that is already right.
    for (int c : bad.values()) {
        const bool given = size_t(c) < puzzle.givens.size() && puzzle.givens[size_t(c)] != 0;
        const bool right = size_t(c) < puzzle.solution.size() && puzzle.solution[size_t(c)] == board[size_t(c)];
        if (!given && !right) return c;
    }
    // conflicts returns an empty set for a board of the wrong length, so the mismatch has to be
    // caught here before cells are indexed below.
    if (int(board.size()) != puzzle.cellCount()) return std::nullopt;
    const SudokuConstraintIndex index(puzzle);
    auto domains = index.initialDomains(&board, true);
    if (!domains || !index.propagate(*domains)) return std::nullopt;
    std::optional<int> best;
    // One more than the nine possible digits, so the first empty cell becomes the best so far.
    // Ties keep the earlier cell: counts 4, 3, 3 choose the second.
    int bestCount = 10;
    for (int c : index.activeCells()) {
        if (board[size_t(c)] != 0) continue;
        const int n = sudoku_mask::count((*domains)[size_t(c)]);
        if (n == 1) return c;
        if (n < bestCount) {
            best = c;
            bestCount = n;
        }
    }
    return best;
}
