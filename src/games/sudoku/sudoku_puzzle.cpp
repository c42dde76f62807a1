/*
 * Answers questions about a puzzle's geometry and makes altered copies of it. Peers come from
 * scanning units and cube positions from scanning cubeFaces, with nothing cached, so the answers
 * follow the fields as they stand. Repeated calls in a hot loop repeat the whole scan.
 */
#include "games/sudoku/sudoku_puzzle.h"

#include <algorithm>
#include <stdexcept>

namespace {
// The % operator keeps the sign of the dividend, so a negative remainder is lifted into range:
// floorMod(-1, 9) turns -1 into 8. A zero divisor gives 0 instead of undefined behaviour.
int floorMod(int a, int b) {
    if (b == 0) return 0;
    int m = a % b;
    return m < 0 ? m + (b < 0 ? -b : b) : m;
}
}  // namespace

int SudokuPuzzle::rowOf(int i) const {
    if (cols == 0) return 0;
    // Indices wrap around the board: on 9x9, -1 becomes 80 and so row 8, while 81 becomes row 0.
    return floorMod(i, rows * cols) / cols;
}

int SudokuPuzzle::colOf(int i) const { return floorMod(i, cols); }

bool SudokuPuzzle::isActive(int i) const {
    // active may be shorter than cellCount, so both bounds are checked before indexing.
    return i >= 0 && i < cellCount() && size_t(i) < active.size() && active[size_t(i)];
}

std::vector<int> SudokuPuzzle::peersOf(int i) const {
    std::vector<int> out;
    for (const auto& u : units) {
        if (std::find(u.begin(), u.end(), i) == u.end()) continue;
        for (int c : u)
            if (c != i) out.push_back(c);
    }
    // A cell that shares both a row and a box with i was added twice, and unique only drops
    // neighbours, hence the sort.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int SudokuPuzzle::cubeIndex(SudokuCubeFace face, int row, int col) const {
    for (const auto& f : cubeFaces)
        if (f.face == face) return f.cellAt(row, col);
    throw std::invalid_argument(("cube face " + sudokuName(face) + " not found").toStdString());
}

std::vector<SudokuCubeCellRef> SudokuPuzzle::cubeRefsOf(int i) const {
    std::vector<SudokuCubeCellRef> out;
    for (const auto& f : cubeFaces)
        for (int p = 0; p < int(f.cells.size()); ++p)
            if (f.cells[size_t(p)] == i) out.push_back({f.face, p / 9, p % 9});
    return out;
}

int SudokuPuzzle::activeCount() const { return int(std::count(active.begin(), active.end(), true)); }

SudokuPuzzle SudokuPuzzle::copyWith(std::optional<SudokuDifficulty> difficulty_, std::optional<bool> difficultyMet_,
                                    std::optional<int> difficultyScore_,
                                    std::optional<std::vector<int>> givens_) const {
    SudokuPuzzle p = *this;
    if (difficulty_) p.difficulty = *difficulty_;
    if (difficultyMet_) p.difficultyMet = *difficultyMet_;
    if (difficultyScore_) p.difficultyScore = *difficultyScore_;
    if (givens_) p.givens = std::move(*givens_);
    p.layers = 1;
    return p;
}

QString SudokuPuzzle::toString() const {
    const int clues = int(std::count_if(givens.begin(), givens.end(), [](int g) { return g != 0; }));
    return QStringLiteral("SudokuPuzzle(%1, %2, %3x%4x%5, clues=%6, score=%7)")
        .arg(sudokuName(variant), sudokuName(difficulty))
        .arg(rows)
        .arg(cols)
        .arg(layers)
        .arg(clues)
        .arg(difficultyScore);
}
