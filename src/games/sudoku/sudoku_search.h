#pragma once
// Depth-first search over candidate domains: proving uniqueness and
// completing a board into one random full solution.

#include "games/sudoku/sudoku_constraint_index.h"

#include <optional>
#include <vector>

class SudokuRandom;

// `fast` picks the bit or cell search the board allows; `literal` runs the
// index's own sweeping propagation, the reference the fast ones must match
// node for node.
enum class SudokuSearchEngine { fast, literal };

class SudokuSearch {
public:
    static constexpr int kFindNodeLimit = 300000;

    explicit SudokuSearch(const SudokuConstraintIndex& index, SudokuSearchEngine engine = SudokuSearchEngine::fast)
        : m_index(index), m_engine(engine) {}

    // 0, 1, 2 (two or more) or -1 when the node limit ran out first.
    int countSolutions(const SudokuDomains& domains, int nodeLimit) const;
    // A full solution (0 on inactive cells), or nothing when there is none
    // or the node limit ran out. Candidate order is shuffled per node.
    std::optional<std::vector<int>> findSolution(const SudokuDomains& domains, SudokuRandom& random) const;

    // Nodes used by the last call on this object (for benchmarks).
    long long lastNodes() const { return m_nodes; }

    const SudokuConstraintIndex& index() const { return m_index; }

private:
    struct Stack;
    int count(Stack& stack, int depth, int cap, int nodeLimit) const;
    bool find(Stack& stack, int depth, SudokuRandom& random, std::vector<int>& out) const;

    const SudokuConstraintIndex& m_index;
    SudokuSearchEngine m_engine;
    mutable long long m_nodes = 0;
};
