#pragma once
// The checks the game screen runs on the player's board after every move.

#include "games/sudoku/sudoku_puzzle.h"

#include <optional>
#include <vector>

// Cell indices without repeats, kept in insertion order.
class SudokuCellSet {
public:
    explicit SudokuCellSet(int cellCount = 0) : m_member(size_t(std::max(0, cellCount)), false) {}
    void add(int cell);
    bool contains(int cell) const { return cell >= 0 && size_t(cell) < m_member.size() && m_member[size_t(cell)]; }
    bool isEmpty() const { return m_order.empty(); }
    int size() const { return int(m_order.size()); }
    const std::vector<int>& values() const { return m_order; }
    int first() const { return m_order.front(); }

private:
    std::vector<int> m_order;
    std::vector<bool> m_member;
};

class SudokuEngine {
public:
    static SudokuCellSet conflicts(const SudokuPuzzle& puzzle, const std::vector<int>& board);
    static bool isSolved(const SudokuPuzzle& puzzle, const std::vector<int>& board);
    // The cell a hint should fill, or nothing.
    static std::optional<int> hintCell(const SudokuPuzzle& puzzle, const std::vector<int>& board);
};
