#pragma once
// Compact tables over one puzzle that every solver runs over, plus the
// candidate domains (one 9-bit mask per cell, bit d-1 for digit d) and the
// propagation loop shared by the search, the grader and the generator.

#include "games/sudoku/sudoku_puzzle.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using SudokuDomains = std::vector<std::uint32_t>;

namespace sudoku_search_detail {
struct SearchTables;
}

enum class SudokuUnitKind { row, col, region, diagonal, vertical };

struct SudokuUnitInfo {
    SudokuUnitKind kind = SudokuUnitKind::region;
    int groupKey = 0;
    int layer = 0;
};

struct CageConstraint {
    std::vector<int> cells;
    int sum = 0;
};

// A line and a region of the same layer (cube face) sharing two or more cells.
struct LockedPair {
    int lineUnit = 0;
    int regionUnit = 0;
    std::vector<int> cells;  // in line order
};

struct SolveStats {
    int nakedSingles = 0;
    int hiddenSingles = 0;
    int lockedCandidates = 0;
    int nakedPairs = 0;
    int hiddenPairs = 0;
    int xWings = 0;
    int cageSteps = 0;
    int inequalitySteps = 0;
    int guesses = 0;
    int branches = 0;
    int deadEnds = 0;
    int passes = 0;
};

namespace sudoku_mask {
inline bool isSingle(std::uint32_t m) { return m != 0 && (m & (m - 1)) == 0; }
// Digit of a single-bit mask; for any mask, its highest digit.
inline int digitOf(std::uint32_t m) { return m ? 32 - std::countl_zero(m) : 0; }
inline int lowestDigit(std::uint32_t m) { return m ? std::countr_zero(m) + 1 : 0; }
inline int count(std::uint32_t m) { return std::popcount(m); }
inline std::uint32_t bitOf(int digit) { return 1u << unsigned(digit - 1); }
}  // namespace sudoku_mask

class SudokuConstraintIndex {
public:
    static constexpr int kMaxPasses = 2048;
    static constexpr int kSolved = -1;
    static constexpr int kDeadEnd = -2;

    explicit SudokuConstraintIndex(const SudokuPuzzle& puzzle);

    int cellCount() const { return m_cellCount; }
    const std::vector<int>& activeCells() const;
    const std::vector<std::vector<int>>& units() const;
    const std::vector<SudokuUnitInfo>& unitInfos() const;
    const std::vector<CageConstraint>& cages() const { return m_cages; }
    const std::vector<std::pair<int, int>>& edges() const { return m_edges; }
    const std::vector<std::uint32_t>& parity() const;
    const std::vector<int>& rowUnits() const;
    const std::vector<int>& colUnits() const;
    const std::vector<int>& regionUnits() const;
    // groupKey -> unit indices, keys in first-seen order.
    const std::vector<std::pair<int, std::vector<int>>>& xwingGroups() const;
    const std::vector<std::pair<int, std::vector<int>>>& xwingColGroups() const;
    // Made on first use: only the grader needs them.
    const std::vector<LockedPair>& lockedPairs() const;

    // Start domains from parity, then givens (when useGivens), then the
    // board's digits; nothing when a cell is already impossible.
    std::optional<SudokuDomains> initialDomains(const std::vector<int>* board = nullptr, bool useGivens = true) const;
    std::optional<SudokuDomains> initialDomains(const std::vector<int>& board, bool useGivens) const {
        return initialDomains(&board, useGivens);
    }

    // Runs naked singles, hidden singles, cages and inequalities, pass after
    // pass, until nothing changes (true) or a contradiction or the pass cap
    // (false; the domains are then garbage).
    bool propagate(SudokuDomains& domains, SolveStats* stats = nullptr, bool countTechniques = false) const {
        return propagate(domains.data(), stats, countTechniques);
    }
    bool propagate(std::uint32_t* domains, SolveStats* stats = nullptr, bool countTechniques = false) const;

    std::vector<int> solutionFromDomains(const SudokuDomains& domains) const;

    // The branching cell: first cell with the fewest candidates (stopping
    // at the first with two), kDeadEnd for an empty cell, kSolved when every
    // active cell is placed.
    int chooseBranchCell(const std::uint32_t* domains) const;

    // Tables of the fast search, made once with the index.
    const sudoku_search_detail::SearchTables& searchTables() const { return *m_searchTables; }

private:
    // Everything that follows from the board's geometry alone (units, their
    // kinds, the search tables of a board without cages or edges). Boards of
    // one layout share it: a generator or a benchmark builds thousands of
    // indexes over the same layout, and this part costs more than a search.
    struct Shape;
    static std::shared_ptr<const Shape> shapeOf(const SudokuPuzzle& puzzle);

    bool isActive(int cell) const;

    // Only what the solvers read is kept, not a copy of the whole puzzle:
    // callers build an index per puzzle, and the copy cost more than a search.
    int m_cellCount = 0;
    std::shared_ptr<const Shape> m_shape;
    std::vector<int> m_givens;
    std::vector<CageConstraint> m_cages;
    std::vector<std::pair<int, int>> m_edges;
    std::vector<std::uint32_t> m_parity;  // empty when no cell is even or odd

    // Flat copies for the hot loop.
    const int* m_unitCells = nullptr;
    const int* m_unitStart = nullptr;
    int m_unitCount = 0;
    std::vector<int> m_cageCells;
    std::vector<int> m_cageStart;
    std::shared_ptr<const sudoku_search_detail::SearchTables> m_searchTables;
};
