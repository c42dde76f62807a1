/*
 * Solves a puzzle with countable techniques and turns the counts into a level, a score and a tier.
 * rate() builds the constraint index and starting domains, runs HumanSolver on a copy, then passes
 * the collected SolveStats through levelOf, scoreOf and tierFor. The solver goes back to
 * propagation after each pattern step and guesses only when it has no other step left. Clues that
 * contradict each other skip the solver and get a fixed rating.
 */
#include "games/sudoku/sudoku_grader.h"

#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_engine.h"

#include <algorithm>

using namespace sudoku_mask;

QString SudokuRating::toString() const {
    return QStringLiteral("SudokuRating(tier=%1, level=%2, clues=%3, guesses=%4, score=%5)")
        .arg(tier)
        .arg(level)
        .arg(clues)
        .arg(guesses)
        .arg(score);
}

namespace {

// Keeps a reference to the index, which must outlive it, and serves one solve: m_nodes, stats and
// limitHit add up over the whole recursion and are not reset.
class HumanSolver {
public:
    HumanSolver(const SudokuConstraintIndex& index, const SudokuPuzzle& p) : m_index(index) {
        const int n = index.cellCount();
        // Row and column of every cell as X-Wing sees them: on the board, or
        // within the face the line belongs to on the cube.
        const bool cube = p.variant == SudokuVariant::cube3d;
        // One table per layer, with -1 where a cell is not on that face. Shared cube edges need
        // this: cell 80 is row 8, column 8 on the top face but row 0, column 8 on the front left
        // one.
        m_cellRow.assign(3, std::vector<int>(size_t(n), -1));
        m_cellCol.assign(3, std::vector<int>(size_t(n), -1));
        for (int layer = 0; layer < 3; ++layer)
            for (int c = 0; c < n; ++c) {
                if (!cube) {
                    m_cellRow[size_t(layer)][size_t(c)] = p.rowOf(c);
                    m_cellCol[size_t(layer)][size_t(c)] = p.colOf(c);
                }
            }
        if (cube)
            for (const auto& f : p.cubeFaces)
                for (int pos = 0; pos < int(f.cells.size()); ++pos) {
                    const int cell = f.cells[size_t(pos)];
                    m_cellRow[size_t(f.face)][size_t(cell)] = pos / 9;
                    m_cellCol[size_t(f.face)][size_t(cell)] = pos % 9;
                }
    }

    SolveStats stats;
    bool limitHit = false;

    // On success d holds the first solution found, which says nothing about uniqueness. On failure
    // d keeps the eliminations made so far, which is why each guess works on its own copy.
    bool solve(SudokuDomains& d) {
        // Counts calls, not depth, and keeps growing past the limit, so from then on every further
        // call fails at once and the search unwinds.
        if (++m_nodes > SudokuGrader::kNodeLimit) {
            limitHit = true;
            return false;
        }
        // Larger boards get propagation and guessing only. Five grids sharing four boxes cover 5 *
        // 81 - 4 * 9 = 369 cells, above the limit of 320, while the cube's 217 stay below it.
        const bool patterns = int(m_index.activeCells().size()) <= SudokuGrader::kPatternCellLimit;
        for (;;) {
            if (!m_index.propagate(d, &stats, true)) return false;
            const int cell = m_index.chooseBranchCell(d.data());
            if (cell == SudokuConstraintIndex::kDeadEnd) return false;
            if (cell == SudokuConstraintIndex::kSolved) return true;
            if (!patterns) break;
            // Runs from easier to harder, and one success goes back to propagation. So a pair or
            // an X-Wing is not counted where a simpler step would have done, and levelOf depends
            // on that.
            if (locked(d) || nakedPair(d) || hiddenPair(d) || xWing(d)) continue;
            break;
        }
        // Chosen again because d may have changed since the loop's choice: a pattern step that
        // empties a cell returns false, like one that found nothing, and leaves the empty cell in
        // d.
        const int cell = m_index.chooseBranchCell(d.data());
        if (cell == SudokuConstraintIndex::kDeadEnd) return false;
        if (cell == SudokuConstraintIndex::kSolved) return true;
        std::uint32_t mask = d[size_t(cell)];
        while (mask) {
            const std::uint32_t bit = mask & (0u - mask);
            mask &= mask - 1;
            // The right try counts too. A cell whose second candidate is correct adds two guesses,
            // two branches and one dead end, worth 140 + 20 + 6 = 166 points in scoreOf before any
            // deeper guesses.
            ++stats.guesses;
            ++stats.branches;
            SudokuDomains child = d;
            child[size_t(cell)] = bit;
            if (solve(child)) {
                d = std::move(child);
                return true;
            }
            ++stats.deadEnds;
        }
        return false;
    }

private:
    // Removes bit from the cells; Empty when one is left without candidates.
    enum class Removal { None, Some, Empty };
    // Cells for which skip is true keep their candidates. The walk stops at the first emptied
    // cell, so on Empty the cells before it are already changed.
    template <typename Pred>
    static Removal removeFrom(SudokuDomains& d, const std::vector<int>& cells, std::uint32_t bits, Pred skip) {
        Removal r = Removal::None;
        for (int c : cells) {
            if (skip(c) || !(d[size_t(c)] & bits)) continue;
            d[size_t(c)] &= ~bits;
            if (!d[size_t(c)]) return Removal::Empty;
            r = Removal::Some;
        }
        return r;
    }

    static bool contains(const std::vector<int>& v, int c) { return std::find(v.begin(), v.end(), c) != v.end(); }

    // If a digit's places in a line all lie in the cells shared with a region, it must go there
    // and leaves the rest of the region; the reverse is tried next. With 5 possible in a row only
    // at two cells of one box, the box's six cells outside that row lose 5.
    bool locked(SudokuDomains& d) {
        const auto& units = m_index.units();
        for (const auto& lp : m_index.lockedPairs()) {
            const auto& line = units[size_t(lp.lineUnit)];
            const auto& region = units[size_t(lp.regionUnit)];
            auto confined = [&](const std::vector<int>& cells, std::uint32_t bit) {
                int n = 0;
                bool inside = true;
                for (int c : cells)
                    if (d[size_t(c)] & bit) {
                        ++n;
                        inside = inside && contains(lp.cells, c);
                    }
                // Asks for two places because a digit with one place left is a hidden single, not
                // a locked candidate.
                return n >= 2 && inside;
            };
            for (int digit = 1; digit <= 9; ++digit) {
                const std::uint32_t bit = bitOf(digit);
                Removal r = Removal::None;
                if (confined(line, bit)) {
                    r = removeFrom(d, region, bit, [&](int c) { return contains(lp.cells, c); });
                    if (r == Removal::Empty) return false;
                }
                if (r == Removal::None && confined(region, bit)) {
                    r = removeFrom(d, line, bit, [&](int c) { return contains(lp.cells, c); });
                    if (r == Removal::Empty) return false;
                }
                if (r == Removal::Some) {
                    ++stats.lockedCandidates;
                    return true;
                }
            }
        }
        return false;
    }

    // Two cells with the same two candidates use up both digits for the unit: beside {2,7} and
    // {2,7}, a cell with {2,5,7} becomes {5}.
    bool nakedPair(SudokuDomains& d) {
        for (const auto& unit : m_index.units()) {
            std::vector<int> twos;
            for (int c : unit)
                if (count(d[size_t(c)]) == 2) twos.push_back(c);
            for (size_t i = 0; i < twos.size(); ++i)
                for (size_t j = i + 1; j < twos.size(); ++j) {
                    const int a = twos[i], b = twos[j];
                    if (d[size_t(a)] != d[size_t(b)]) continue;
                    const Removal r = removeFrom(d, unit, d[size_t(a)], [&](int c) { return c == a || c == b; });
                    if (r == Removal::Empty) return false;
                    if (r == Removal::Some) {
                        ++stats.nakedPairs;
                        return true;
                    }
                }
        }
        return false;
    }

    // Two digits that fit only the same two cells leave no room there for others: if 4 and 8 fit
    // only in A and B, A's {1,4,8} becomes {4,8}.
    bool hiddenPair(SudokuDomains& d) {
        for (const auto& unit : m_index.units()) {
            int n[10] = {};
            int first[10], second[10];
            for (int c : unit)
                for (int digit = 1; digit <= 9; ++digit)
                    if (d[size_t(c)] & bitOf(digit)) {
                        if (n[digit] == 0) first[digit] = c;
                        else if (n[digit] == 1) second[digit] = c;
                        ++n[digit];
                    }
            for (int j = 1; j <= 9; ++j) {
                if (n[j] != 2) continue;
                for (int k = j + 1; k <= 9; ++k) {
                    // The unit is scanned in one order for all digits, so first can be compared
                    // with first and second with second. Both are set whenever n is 2, the only
                    // case that reads them.
                    if (n[k] != 2 || first[k] != first[j] || second[k] != second[j]) continue;
                    const std::uint32_t pair = bitOf(j) | bitOf(k);
                    bool changed = false;
                    for (int c : {first[j], second[j]})
                        if (d[size_t(c)] != pair) {
                            d[size_t(c)] &= pair;
                            changed = true;
                        }
                    if (changed) {
                        ++stats.hiddenPairs;
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Rows (or columns) of one group where a digit fits exactly two lines
    // across: the digit leaves those lines' positions in every other member.
    bool xWingPass(SudokuDomains& d, const std::vector<std::pair<int, std::vector<int>>>& groups, bool rows) {
        const auto& units = m_index.units();
        const auto& infos = m_index.unitInfos();
        for (const auto& [key, members] : groups) {
            if (members.size() < 2) continue;
            for (int digit = 1; digit <= 9; ++digit) {
                const std::uint32_t bit = bitOf(digit);
                struct Record { int a, b; std::vector<int> lines; };
                std::vector<Record> records;
                for (int u : members) {
                    const auto& across = crossOf(infos[size_t(u)].layer, rows);
                    int found = 0, p1 = -1, p2 = -1;
                    for (int c : units[size_t(u)])
                        if (d[size_t(c)] & bit) {
                            ++found;
                            (found == 1 ? p1 : p2) = across[size_t(c)];
                        }
                    if (found != 2) continue;
                    // Sorted so that lines meeting the two positions in opposite order still land
                    // in the same record.
                    if (p1 > p2) std::swap(p1, p2);
                    auto it = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.a == p1 && r.b == p2; });
                    if (it == records.end()) records.push_back({p1, p2, {u}});
                    else it->lines.push_back(u);
                }
                for (const auto& rec : records) {
                    if (rec.lines.size() < 2) continue;
                    // If rows 2 and 6 both allow a digit only in columns 3 and 8, they take one
                    // column each, so the group's other rows lose the digit there.
                    for (size_t i = 0; i < rec.lines.size(); ++i)
                        for (size_t j = i + 1; j < rec.lines.size(); ++j) {
                            bool removed = false;
                            for (int other : members) {
                                if (other == rec.lines[i] || other == rec.lines[j]) continue;
                                const auto& across = crossOf(infos[size_t(other)].layer, rows);
                                const Removal r = removeFrom(d, units[size_t(other)], bit, [&](int c) {
                                    return across[size_t(c)] != rec.a && across[size_t(c)] != rec.b;
                                });
                                if (r == Removal::Empty) return false;
                                removed = removed || r == Removal::Some;
                            }
                            if (removed) {
                                ++stats.xWings;
                                return true;
                            }
                        }
                }
            }
        }
        return false;
    }

    bool xWing(SudokuDomains& d) {
        return xWingPass(d, m_index.xwingGroups(), true) || xWingPass(d, m_index.xwingColGroups(), false);
    }

    // For row lines the position across is the column, for column lines the row.
    const std::vector<int>& crossOf(int layer, bool rows) const {
        const size_t l = size_t(std::clamp(layer, 0, 2));
        return rows ? m_cellCol[l] : m_cellRow[l];
    }

    const SudokuConstraintIndex& m_index;
    int m_nodes = 0;
    std::vector<std::vector<int>> m_cellRow, m_cellCol;
};

// The hardest technique used decides, however rarely it was needed: thirty hidden singles and one
// naked pair give level 3.
int levelOf(const SolveStats& s) {
    if (s.guesses > 0) return 5;
    if (s.xWings > 0) return 4;
    if (s.nakedPairs + s.hiddenPairs > 0) return 3;
    if (s.lockedCandidates + s.cageSteps + s.inequalitySteps > 0) return 2;
    if (s.hiddenSingles > 0) return 1;
    return 0;
}

int variantBonus(const SudokuPuzzle& p) {
    if (p.windmill) return 80;
    switch (p.variant) {
    case SudokuVariant::classic: return 0;
    case SudokuVariant::jigsaw: return 50;
    case SudokuVariant::snowflake: return 0;
    case SudokuVariant::overlap: return 0;
    case SudokuVariant::evenOdd: return 30;
    case SudokuVariant::diagonal: return 30;
    case SudokuVariant::inequality: return 40;
    case SudokuVariant::killer: return 60;
    case SudokuVariant::cube3d: return 100;
    }
    return 0;
}

// Singles and pattern steps are capped, guesses are not. A classic grid with 20 hidden singles, 10
// naked singles, one locked candidate and 200 passes scores 140 + 45 + 18 + 2 = 205.
int scoreOf(const SudokuPuzzle& p, const SolveStats& s, bool solved, bool limitHit) {
    static const int base[] = {0, 30, 140, 300, 470, 650};
    int score = base[levelOf(s)];
    score += std::min(60, 2 * s.hiddenSingles + s.nakedSingles / 2);
    score += std::min(140, 18 * s.lockedCandidates + 35 * s.nakedPairs + 40 * s.hiddenPairs + 90 * s.xWings +
                               12 * s.cageSteps + 2 * s.inequalitySteps);
    score += 70 * s.guesses + 10 * s.branches + 6 * s.deadEnds + std::min(30, s.passes / 100);
    score += variantBonus(p);
    if (!solved || limitHit) score += 40;
    return score;
}

}  // namespace

int SudokuGrader::clueCount(const SudokuPuzzle& puzzle) {
    int n = 0;
    for (int i = 0; i < puzzle.cellCount() && size_t(i) < puzzle.givens.size(); ++i)
        if (puzzle.isActive(i) && puzzle.givens[size_t(i)] != 0) ++n;
    return n;
}

// The score sets a start that level and clue count can only raise; the board rules after them may
// set the tier outright. A classic puzzle with score 205, level 2 and 31 clues gets tier 1 from
// all three.
int SudokuGrader::tierFor(const SudokuPuzzle& p, int s, int v, int c) {
    int tier = s >= 600 ? 3 : s >= 350 ? 2 : s >= 130 ? 1 : 0;
    if (v >= 4) tier = std::max(tier, 3);
    else if (v == 3) tier = std::max(tier, 2);
    else if (v == 2) tier = std::max(tier, 1);
    if (c <= 24) tier = std::max(tier, 3);
    else if (c <= 29) tier = std::max(tier, 2);
    else if (c <= 35) tier = std::max(tier, 1);
    // These lines assign instead of raising: a killer with 10 clues, put at 3 by the clue count
    // above, comes back to 2.
    if (p.variant == SudokuVariant::killer) {
        if (c == 0) tier = 3;
        else if (c <= 12) tier = 2;
    }
    // A windmill, like the cube below, takes its tier from the requested difficulty alone.
    if (p.windmill) tier = p.difficulty == SudokuDifficulty::expert ? 3 : 2;
    else if (p.variant == SudokuVariant::overlap) tier = p.overlapCount >= 4 ? 3 : std::max(tier, 2);
    if (p.variant == SudokuVariant::cube3d) tier = p.difficulty == SudokuDifficulty::expert ? 3 : 2;
    return tier;
}

// The early return fills the fields in order: level 6, no guesses, no clues, tier 3, score 99999.
// A puzzle that proves unsolvable only during the search is rated normally, with scoreOf's extra
// 40.
SudokuRating SudokuGrader::rate(const SudokuPuzzle& puzzle) {
    const SudokuConstraintIndex index(puzzle);
    auto domains = index.initialDomains();
    // Clues that already break a rule (two equal clues in a unit, say) rate
    // as contradictory, like clues no cell can hold.
    if (!domains || !SudokuEngine::conflicts(puzzle, puzzle.givens).isEmpty()) return {6, 0, 0, 3, 99999};
    HumanSolver solver(index, puzzle);
    SudokuDomains work = *domains;
    const bool solved = solver.solve(work);
    const int clues = clueCount(puzzle);
    const int score = scoreOf(puzzle, solver.stats, solved, solver.limitHit);
    int level = levelOf(solver.stats);
    // Applied after scoring, so the score keeps the measured level while tierFor sees the raised
    // one and gives at least tier 1.
    if ((!puzzle.evenCells.empty() || !puzzle.oddCells.empty()) && level < 2) level = 2;
    return {level, solver.stats.guesses, clues, tierFor(puzzle, score, level, clues), score};
}
