/*
 * Searches a puzzle depth first over candidate bit masks, either counting solutions up to two or
 * finding one in random digit order. With the fast engine and a full set of domains, the work goes
 * to a table-driven search if the index has a matching table; otherwise the recursion here does
 * it. Each level propagates, picks a cell and tries its digits on a copy. m_nodes is reset by each
 * public call and compared with the node limit, so one object must not run two searches at once.
 */
#include "games/sudoku/sudoku_search.h"

#include "games/sudoku/sudoku_random.h"
#include "games/sudoku/sudoku_search_engines.h"

#include <cstring>

using namespace sudoku_mask;

// One domain buffer per depth, reused across siblings: a branch copies its
// parent's block into the next slot instead of allocating.
struct SudokuSearch::Stack {
    explicit Stack(int cells) : width(size_t(cells)) {}
    std::uint32_t* at(int depth) {
        const size_t need = (size_t(depth) + 1) * width;
        // Grows by eight spare levels at a time: depth 2 at width 81 needs 243 entries and gets
        // 891. Growing may move the buffer, so pointers from earlier calls to at become stale.
        if (buffer.size() < need) buffer.resize(need + 8 * width);
        return buffer.data() + size_t(depth) * width;
    }
    size_t width;
    std::vector<std::uint32_t> buffer;
};

// Two is enough to tell a unique puzzle from an ambiguous one, so a result of 2 means two or more.
int SudokuSearch::countSolutions(const SudokuDomains& domains, int nodeLimit) const {
    m_nodes = 0;
    if (m_engine == SudokuSearchEngine::fast && int(domains.size()) == m_index.cellCount()) {
        const auto& t = m_index.searchTables();
        if (t.band) return sudoku_search_detail::bandCount(domains.data(), 2, nodeLimit, m_nodes);
        if (t.bits) return sudoku_search_detail::bitCount(*t.bits, domains.data(), 2, nodeLimit, m_nodes);
        if (t.cells) return sudoku_search_detail::cellCount(*t.cells, domains.data(), 2, nodeLimit, m_nodes);
    }
    Stack stack(m_index.cellCount());
    // The search narrows its own copy, leaving the caller's domains unchanged.
    std::memcpy(stack.at(0), domains.data(), domains.size() * sizeof(std::uint32_t));
    return count(stack, 0, 2, nodeLimit);
}

int SudokuSearch::count(Stack& stack, int depth, int cap, int nodeLimit) const {
    // -1 means the limit ran out and the count is unknown, which differs from 0, no solution.
    if (++m_nodes > nodeLimit) return -1;
    std::uint32_t* d = stack.at(depth);
    // Propagation comes before branching so that every child copied from this slot starts from its
    // result.
    if (!m_index.propagate(d)) return 0;
    const int cell = m_index.chooseBranchCell(d);
    if (cell == SudokuConstraintIndex::kDeadEnd) return 0;
    if (cell == SudokuConstraintIndex::kSolved) return 1;
    int total = 0;
    std::uint32_t mask = d[cell];
    while (mask) {
        // Isolates the lowest candidate: mask 0110 gives 0010 and leaves 0100 for the next round.
        const std::uint32_t bit = mask & (0u - mask);
        mask &= mask - 1;
        // The child slot is requested first because that call may grow the buffer; the parent
        // pointer is fetched again afterwards.
        std::uint32_t* child = stack.at(depth + 1);
        d = stack.at(depth);  // the buffer may have moved
        std::memcpy(child, d, stack.width * sizeof(std::uint32_t));
        child[cell] = bit;
        // The child gets only the remaining allowance: after one solution under a cap of 2, it
        // stops at its first.
        const int r = count(stack, depth + 1, cap - total, nodeLimit);
        // A partial count would be misleading, so the failure is passed all the way up.
        if (r < 0) return -1;
        total += r;
        if (total >= cap) break;
    }
    return total;
}

std::optional<std::vector<int>> SudokuSearch::findSolution(const SudokuDomains& domains, SudokuRandom& random) const {
    m_nodes = 0;
    if (m_engine == SudokuSearchEngine::fast && int(domains.size()) == m_index.cellCount()) {
        const auto& t = m_index.searchTables();
        std::vector<int> out;
        if (t.bits) {
            if (sudoku_search_detail::bitFind(*t.bits, domains.data(), random, kFindNodeLimit, m_nodes, out)) return out;
            // A failed table search is final and does not fall back to the recursion below.
            return std::nullopt;
        }
        if (t.cells) {
            if (sudoku_search_detail::cellFind(*t.cells, domains.data(), random, kFindNodeLimit, m_nodes, out)) return out;
            return std::nullopt;
        }
    }
    Stack stack(m_index.cellCount());
    std::memcpy(stack.at(0), domains.data(), domains.size() * sizeof(std::uint32_t));
    std::vector<int> out;
    if (find(stack, 0, random, out)) return out;
    return std::nullopt;
}

bool SudokuSearch::find(Stack& stack, int depth, SudokuRandom& random, std::vector<int>& out) const {
    // Running out of nodes looks the same as having no solution. The counter stays above the
    // limit, so all pending branches end at once.
    if (++m_nodes > kFindNodeLimit) return false;
    std::uint32_t* d = stack.at(depth);
    if (!m_index.propagate(d)) return false;
    const int cell = m_index.chooseBranchCell(d);
    if (cell == SudokuConstraintIndex::kDeadEnd) return false;
    if (cell == SudokuConstraintIndex::kSolved) {
        out = m_index.solutionFromDomains(SudokuDomains(d, d + stack.width));
        return true;
    }
    std::vector<int> digits;
    for (int dg = 1; dg <= 9; ++dg)
        if (d[cell] & bitOf(dg)) digits.push_back(dg);
    // The digits are gathered in ascending order first, so the order tried depends only on the
    // state of the random source.
    random.shuffle(digits);
    for (int dg : digits) {
        std::uint32_t* child = stack.at(depth + 1);
        // As in count, the parent is fetched again because the line above may have moved the
        // buffer.
        d = stack.at(depth);
        std::memcpy(child, d, stack.width * sizeof(std::uint32_t));
        child[cell] = bitOf(dg);
        if (find(stack, depth + 1, random, out)) return true;
    }
    return false;
}
