/*
 * Turns a mode, a difficulty and a seed into a finished puzzle. Each attempt builds a full
 * solution with its constraints, chooses clues that a search proves to give one solution, and
 * rates the result; generate repeats this until a rating fits the request, else it returns the
 * best attempt. Clues are mostly found by removing them from the solution, except in killer, which
 * starts from an empty board. One SudokuRandom runs through all attempts, so adding, dropping or
 * reordering a draw changes what a seed yields. Cancelling works by an exception thrown between
 * searches.
 */
#include "games/sudoku/sudoku_generator.h"

#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_layouts.h"
#include "games/sudoku/sudoku_random.h"
#include "games/sudoku/sudoku_search.h"

#include <cmath>

namespace {

using V = SudokuVariant;
using D = SudokuDifficulty;

// Outcome of one attempt. An attempt with met false is not thrown away, as generate may fall back
// on it.
struct Candidate {
    SudokuPuzzle puzzle;
    SudokuRating rating;
    bool met = false;
};

// What the builders of one generate call share. The mode and the random source are references to
// objects of that call, so a Context must not outlive it; builders take it const and still advance
// the random stream.
struct Context {
    const SudokuModeSpec& mode;
    D difficulty;
    SudokuRandom& random;
    const std::atomic<bool>* cancel;
    SudokuSearchEngine engine;
    // Throws so that a cancel unwinds from any depth of a builder. The search is not handed the
    // flag, so a cancel takes effect only once the running uniqueness test returns. A null flag
    // means the run cannot be cancelled.
    void checkCancel() const {
        if (cancel && cancel->load(std::memory_order_relaxed)) throw SudokuCancelled();
    }
};

// The windmill is told by its key, not its variant, so code that chooses by variant has to rule it
// out first.
bool isWindmill(const SudokuModeSpec& mode) { return mode.key == QLatin1String("windmill"); }

// Builds the constraint index once per puzzle and reuses it for every board tested, since digging
// changes the clues but not the constraints.
class UniqueChecker {
public:
    UniqueChecker(const SudokuPuzzle& puzzle, SudokuSearchEngine engine) : index(puzzle), engine(engine) {}
    // Counts the solutions from the board's starting domains. A board without domains, or with any
    // count other than 1, is treated as not unique, and dig then puts the clues back.
    bool isUnique(const std::vector<int>& board, int nodeLimit) const {
        const auto d = index.initialDomains(board, false);
        return d && SudokuSearch(index, engine).countSolutions(*d, nodeLimit) == 1;
    }
    const SudokuConstraintIndex index;
    const SudokuSearchEngine engine;
};

// Staging area for a puzzle. The constructor takes what each variant must supply; the defaults
// describe a 9 by 9 board without extras, and a builder overwrites those it needs before
// buildPuzzle.
struct PuzzleParts {
    PuzzleParts(V v, D d, std::vector<bool> a, std::vector<int> r, std::vector<int> s, std::vector<std::vector<int>> u)
        : variant(v), difficulty(d), active(std::move(a)), regions(std::move(r)), solution(std::move(s)),
          units(std::move(u)) {}
    V variant;
    D difficulty;
    std::vector<bool> active;
    std::vector<int> regions;
    std::vector<int> solution;
    std::vector<std::vector<int>> units;
    int rows = 9;
    int cols = 9;
    int overlapCount = 0;
    std::vector<SudokuSubGrid> grids;
    std::vector<SudokuCage> cages;
    std::vector<SudokuEdge> inequalities;
    std::vector<SudokuCubeFaceMap> cubeFaces;
    std::set<int> evenCells;
    std::set<int> oddCells;
    bool windmill = false;
    // Set by cube3d alone, whose rows and cols stay at 9 while its cell count comes from the face
    // layout.
    std::optional<int> cellCountOverride;
};

SudokuPuzzle buildPuzzle(PuzzleParts parts) {
    SudokuPuzzle p;
    p.variant = parts.variant;
    p.difficulty = parts.difficulty;
    p.overlapCount = parts.overlapCount;
    p.rows = parts.rows;
    p.cols = parts.cols;
    p.layers = 1;
    p.solution = std::move(parts.solution);
    // Sized from p.solution, because parts.solution has been moved from by now.
    p.givens.assign(p.solution.size(), 0);
    p.regions = std::move(parts.regions);
    p.active = std::move(parts.active);
    p.grids = std::move(parts.grids);
    p.units = std::move(parts.units);
    p.cages = std::move(parts.cages);
    p.inequalities = std::move(parts.inequalities);
    p.evenCells = std::move(parts.evenCells);
    p.oddCells = std::move(parts.oddCells);
    // This score and the flag below are placeholders until finalize has rated the puzzle with its
    // clues.
    p.difficultyScore = 0;
    p.difficultyMet = true;
    p.windmill = parts.windmill;
    p.cubeFaces = std::move(parts.cubeFaces);
    p.cellCountOverride = parts.cellCountOverride;
    return p;
}

// Digit d becomes digits[d - 1], so with digits starting 4, 7 a 1 turns into 4 and a 2 into 7.
// Renaming by a permutation keeps different digits different, so a valid grid stays valid. Values
// outside 1 to 9 become 0.
std::vector<int> relabel(const std::vector<int>& grid, const std::vector<int>& digits) {
    std::vector<int> out(grid.size());
    for (size_t i = 0; i < grid.size(); ++i) out[i] = grid[i] >= 1 && grid[i] <= 9 ? digits[size_t(grid[i] - 1)] : 0;
    return out;
}

std::vector<int> shuffledDigits(SudokuRandom& random) {
    std::vector<int> digits{1, 2, 3, 4, 5, 6, 7, 8, 9};
    random.shuffle(digits);
    return digits;
}

// Varies one fixed solution by renaming its digits and reordering its rows and columns. Callers
// use the result as a solution without checking it, so it must stay valid for the classic units.
std::vector<int> randomClassicSolution(SudokuRandom& random) {
    const std::vector<int> digits = shuffledDigits(random);
    const std::vector<int> grid = relabel(standardSolution(), digits);
    // The two draws are separate statements because C++ leaves the order of argument evaluation
    // open; inside the call below, one seed could give different grids on different compilers.
    const std::vector<int> rows = bandRows(random);
    const std::vector<int> cols = bandCols(random);
    return permuteGrid(grid, rows, cols);
}

// Searches for a complete grid from an empty board, under just the units and regions passed in.
// Gives nothing when the domains contradict each other or the search finds no grid, and the caller
// then drops the attempt.
std::optional<std::vector<int>> solveFull(const std::vector<std::vector<int>>& units, const Context& ctx,
                                          const std::vector<int>& regions) {
    SudokuPuzzle work;
    work.variant = V::jigsaw;
    work.difficulty = D::expert;
    work.solution.assign(81, 0);
    work.givens.assign(81, 0);
    work.active.assign(81, true);
    work.regions = regions;
    work.units = units;
    const SudokuConstraintIndex index(work);
    const auto d = index.initialDomains();
    if (!d) return std::nullopt;
    return SudokuSearch(index, ctx.engine).findSolution(*d, ctx.random);
}

// Splits the whole board into cages: cells are visited in random order, and each one still free
// starts a cage that grows through side neighbours. Every cell ends in exactly one cage, and no
// cage repeats a digit.
std::vector<SudokuCage> randomCages(const std::vector<int>& solution, SudokuRandom& random, int largest) {
    std::vector<bool> free(81, true);
    std::vector<int> order(81);
    for (int i = 0; i < 81; ++i) order[size_t(i)] = i;
    random.shuffle(order);
    std::vector<SudokuCage> cages;
    for (int start : order) {
        if (!free[size_t(start)]) continue;
        // For largest 3 the draw is 0 or 1, so the size is 2 or 3; for largest 4 it is 2 to 4.
        // This is an upper goal, as growth can stop earlier.
        const int size = random.nextInt(std::max(largest - 1, 1)) + 2;
        SudokuCage cage{{start}, 0};
        // Bit d stands for digit d, so a 5 sets 32. SudokuNotes uses bit d - 1 instead; do not mix
        // the two.
        unsigned digits = 1u << solution[size_t(start)];
        free[size_t(start)] = false;
        while (int(cage.cells.size()) < size) {
            // Collected afresh for each added cell, since both the cage's edge and its used digits
            // have changed. A cell touching two cage cells is listed twice and so is twice as
            // likely to be picked.
            std::vector<int> candidates;
            for (int c : cage.cells) {
                const int r = c / 9, col = c % 9;
                const int nr[4] = {r + 1, r - 1, r, r};
                const int nc[4] = {col, col, col + 1, col - 1};
                for (int k = 0; k < 4; ++k) {
                    if (nr[k] < 0 || nr[k] > 8 || nc[k] < 0 || nc[k] > 8) continue;
                    const int n = 9 * nr[k] + nc[k];
                    if (free[size_t(n)] && !(digits & (1u << solution[size_t(n)]))) candidates.push_back(n);
                }
            }
            // No free neighbour with a new digit: the cage stays smaller than planned. A start
            // cell that is boxed in becomes a cage of one, whose sum gives its digit away.
            if (candidates.empty()) break;
            random.shuffle(candidates);
            const int pick = candidates.front();
            free[size_t(pick)] = false;
            digits |= 1u << solution[size_t(pick)];
            cage.cells.push_back(pick);
        }
        for (int c : cage.cells) cage.sum += solution[size_t(c)];
        cages.push_back(std::move(cage));
    }
    return cages;
}

// Looks only right and down, so each neighbouring pair appears once: 72 across and 72 down, 144 in
// all, of which 34 random ones are kept. The cell with the smaller digit comes first in an edge;
// neighbours in a valid solution are never equal.
std::vector<SudokuEdge> randomEdges(const std::vector<int>& solution, SudokuRandom& random) {
    std::vector<SudokuEdge> edges;
    auto edge = [&](int a, int b) {
        edges.push_back(solution[size_t(a)] < solution[size_t(b)] ? SudokuEdge{a, b} : SudokuEdge{b, a});
    };
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            const int i = 9 * r + c;
            if (c < 8) edge(i, i + 1);
            if (r < 8) edge(i, i + 9);
        }
    random.shuffle(edges);
    edges.resize(34);
    return edges;
}

// Removes clues, in batches and then one by one, while the solution stays unique.
std::vector<int> dig(const SudokuPuzzle& puzzle, const Context& ctx, int batch, int nodeLimit, int target) {
    // The index is made from the puzzle's constraints, so cages, marks and edges must be in the
    // puzzle before dig is called.
    const UniqueChecker checker(puzzle, ctx.engine);
    std::vector<int> board = puzzle.solution;
    for (int i = 0; i < int(board.size()); ++i)
        if (!puzzle.isActive(i)) board[size_t(i)] = 0;
    std::vector<int> cells;
    for (int c : checker.index.activeCells())
        if (board[size_t(c)] != 0) cells.push_back(c);
    ctx.random.shuffle(cells);
    int remaining = int(cells.size());
    const size_t step = size_t(std::max(batch, 1));

    // The target is checked only before a batch, so a batch can pass it: with 113 clues left, a
    // target of 110 and batches of 12, one success leaves 101. Larger batches need fewer searches
    // on big boards.
    for (size_t pos = 0; pos < cells.size() && remaining > target; pos += step) {
        std::vector<int> taken;
        for (size_t k = pos; k < pos + step && k < cells.size(); ++k)
            if (board[size_t(cells[k])] != 0) taken.push_back(cells[k]);
        if (taken.empty()) continue;
        ctx.checkCancel();
        std::vector<int> digits;
        for (int c : taken) {
            digits.push_back(board[size_t(c)]);
            board[size_t(c)] = 0;
        }
        if (checker.isUnique(board, nodeLimit)) {
            remaining -= int(taken.size());
        } else {
            // A failed batch goes back whole, which keeps the rule that the board has one solution
            // after each step.
            for (size_t k = 0; k < taken.size(); ++k) board[size_t(taken[k])] = digits[k];
        }
    }
    if (remaining <= target) return board;

    // Tries the clues of refused batches singly: a batch of 6 fails if just one clue is needed,
    // and the other five may still go. If uniqueness gives out first, the board keeps more clues
    // than the target.
    for (int c : cells) {
        if (remaining <= target) break;
        if (board[size_t(c)] == 0) continue;
        ctx.checkCancel();
        const int digit = board[size_t(c)];
        board[size_t(c)] = 0;
        if (checker.isUnique(board, nodeLimit)) --remaining;
        else board[size_t(c)] = digit;
    }
    return board;
}

// Rates the puzzle with its clues and checks it against the request. Two copies are needed: the
// grader must see the clues, and the verdict can only be stored after grading. Both level bounds
// are inclusive, and no highest means no upper bound.
Candidate finalize(const SudokuPuzzle& puzzle, const std::vector<int>& givens, D difficulty, int targetTier,
                   int lowest = 0, std::optional<int> highest = std::nullopt) {
    const SudokuPuzzle withClues = puzzle.copyWith(difficulty, {}, {}, givens);
    const SudokuRating rating = SudokuGrader::rate(withClues);
    // Tiers below 3 must match exactly, so a tier 2 request refuses a tier 3 puzzle; a target of 3
    // accepts anything from 3 up.
    const bool tierOk = targetTier < 3 ? rating.tier == targetTier : rating.tier >= 3;
    const bool met = tierOk && rating.level >= lowest && (!highest || rating.level <= *highest);
    return {withClues.copyWith({}, met, rating.score), rating, met};
}

Candidate judge(const Context& ctx, const SudokuPuzzle& puzzle, const std::vector<int>& givens) {
    return finalize(puzzle, givens, ctx.difficulty, SudokuGenerator::targetTier(ctx.mode, ctx.difficulty),
                    SudokuGenerator::requiredLevel(ctx.mode, ctx.difficulty),
                    SudokuGenerator::maxLevel(ctx.mode, ctx.difficulty));
}

// The active cell count matters only to overlap boards and the windmill, whose targets are a share
// of it.
int cluesFor(const Context& ctx, const SudokuPuzzle& p) {
    return SudokuGenerator::targetClues(ctx.mode, ctx.difficulty, p.activeCount());
}

// Base for the 9 by 9 variants with standard boxes. The solution must hold 81 digits that fit the
// classic units, as nothing here checks it.
PuzzleParts flatParts(V variant, D difficulty, std::vector<int> solution) {
    PuzzleParts parts{variant, difficulty, std::vector<bool>(81, true), standardRegions(), std::move(solution),
                      classicUnits()};
    return parts;
}

std::optional<Candidate> classic(const Context& ctx) {
    const SudokuPuzzle p = buildPuzzle(flatParts(V::classic, ctx.difficulty, randomClassicSolution(ctx.random)));
    return judge(ctx, p, dig(p, ctx, 1, 90000, cluesFor(ctx, p)));
}

std::optional<Candidate> jigsaw(const Context& ctx) {
    const JigsawLayout layout = randomJigsawLayout(ctx.random);
    // A layout whose regions do not fit its solution costs one attempt rather than producing a
    // puzzle that contradicts itself.
    if (!regionsMatchSolution(layout.regions, layout.solution)) return std::nullopt;
    std::vector<std::vector<int>> units = classicUnits();
    // Keeps the first 18 classic units and lets the layout's regions replace the rest. This relies
    // on classicUnits listing the rows and columns before the boxes.
    units.resize(18);
    for (auto& u : regionUnits(layout.regions)) units.push_back(std::move(u));
    PuzzleParts parts{V::jigsaw, ctx.difficulty, std::vector<bool>(81, true), layout.regions, layout.solution,
                      std::move(units)};
    const SudokuPuzzle p = buildPuzzle(std::move(parts));
    return judge(ctx, p, dig(p, ctx, 1, 120000, cluesFor(ctx, p)));
}

std::optional<Candidate> evenOdd(const Context& ctx) {
    const std::vector<int> solution = randomClassicSolution(ctx.random);
    std::vector<int> evens, odds;
    for (int i = 0; i < 81; ++i) (solution[size_t(i)] % 2 == 0 ? evens : odds).push_back(i);
    ctx.random.shuffle(evens);
    ctx.random.shuffle(odds);
    PuzzleParts parts = flatParts(V::evenOdd, ctx.difficulty, solution);
    // A valid solution has 36 even and 45 odd cells, so this comes to 24 marks of each kind, 48 in
    // all. They are read off the solution and cannot contradict it.
    const int evenMarks = std::min<int>(24, int(evens.size()));
    parts.evenCells.insert(evens.begin(), evens.begin() + evenMarks);
    parts.oddCells.insert(odds.begin(), odds.begin() + std::min<int>(48 - evenMarks, int(odds.size())));
    const SudokuPuzzle p = buildPuzzle(std::move(parts));
    return judge(ctx, p, dig(p, ctx, 1, 120000, cluesFor(ctx, p)));
}

std::optional<Candidate> diagonal(const Context& ctx) {
    const auto units = classicUnits(true);
    // An ordinary classic solution need not have nine different digits on its diagonals, so the
    // grid is searched for under the extended units.
    const auto full = solveFull(units, ctx, standardRegions());
    if (!full) return std::nullopt;
    PuzzleParts parts = flatParts(V::diagonal, ctx.difficulty, digitsPermuted(*full, ctx.random));
    // Replaces the plain units from flatParts; otherwise dig would test uniqueness without the
    // diagonals.
    parts.units = units;
    const SudokuPuzzle p = buildPuzzle(std::move(parts));
    return judge(ctx, p, dig(p, ctx, 1, 120000, cluesFor(ctx, p)));
}

std::optional<Candidate> inequality(const Context& ctx) {
    const std::vector<int> solution = randomClassicSolution(ctx.random);
    PuzzleParts parts = flatParts(V::inequality, ctx.difficulty, solution);
    parts.inequalities = randomEdges(solution, ctx.random);
    const SudokuPuzzle p = buildPuzzle(std::move(parts));
    return judge(ctx, p, dig(p, ctx, 1, 140000, cluesFor(ctx, p)));
}

// Works the other way round from dig: starts with no clues, relying on the cages, and adds
// solution digits until one solution is left. The target clue count is not used.
std::optional<Candidate> killer(const Context& ctx) {
    constexpr int kNodeLimit = 220000;
    const std::vector<int> solution = randomClassicSolution(ctx.random);
    PuzzleParts parts = flatParts(V::killer, ctx.difficulty, solution);
    parts.cages = randomCages(solution, ctx.random, ctx.difficulty == D::expert ? 4 : 3);
    const SudokuPuzzle p = buildPuzzle(std::move(parts));
    const UniqueChecker checker(p, ctx.engine);
    std::vector<int> board(81, 0);
    ctx.checkCancel();
    if (!checker.isUnique(board, kNodeLimit)) {
        std::vector<int> cells(81);
        for (int i = 0; i < 81; ++i) cells[size_t(i)] = i;
        ctx.random.shuffle(cells);
        bool unique = false;
        int placed = 0;
        for (int c : cells) {
            ctx.checkCancel();
            board[size_t(c)] = solution[size_t(c)];
            ++placed;
            if (checker.isUnique(board, kNodeLimit)) {
                unique = true;
                break;
            }
            // The tenth clue is still tested above before the attempt is given up, so up to ten
            // are allowed.
            if (placed >= 10) return std::nullopt;
        }
        if (!unique) return std::nullopt;
    }
    // Hard puzzles get five more clues. Digits from the same solution cannot add a second one, so
    // no new uniqueness test is needed.
    if (ctx.difficulty == D::hard) {
        std::vector<int> empty;
        for (int i = 0; i < 81; ++i)
            if (board[size_t(i)] == 0) empty.push_back(i);
        ctx.random.shuffle(empty);
        for (size_t k = 0; k < empty.size() && k < 5; ++k) board[size_t(empty[k])] = solution[size_t(empty[k])];
    }
    return judge(ctx, p, board);
}

// Cuts the board out of one solution pattern that spans the full rows by cols rectangle, so grids
// that share cells agree on their digits. Cells outside the grids get 0 and are inactive.
PuzzleParts overlapParts(const Context& ctx, int rows, int cols, std::vector<SudokuSubGrid> grids, int count) {
    std::vector<bool> active = overlapActive(grids, rows, cols);
    const std::vector<int> base = overlapSolution(rows, cols);
    const std::vector<int> digits = shuffledDigits(ctx.random);
    std::vector<int> solution(base.size(), 0);
    for (size_t i = 0; i < base.size(); ++i)
        if (active[i]) solution[i] = digits[size_t(base[i] - 1)];
    // Regions are all -1 because a shared cell can belong to more than one grid; the units carry
    // the constraints. The grids are read here, so they may be moved only afterwards.
    PuzzleParts parts{V::overlap, ctx.difficulty, std::move(active), std::vector<int>(base.size(), -1),
                      std::move(solution), overlapUnits(grids, cols)};
    parts.rows = rows;
    parts.cols = cols;
    parts.overlapCount = count;
    parts.grids = std::move(grids);
    return parts;
}

std::optional<Candidate> overlap(const Context& ctx) {
    const OverlapLayout layout = overlapLayout(ctx.mode.overlap);
    const SudokuPuzzle p = buildPuzzle(overlapParts(ctx, layout.rows, layout.cols, layout.grids, ctx.mode.overlap));
    // Fewer, larger batches from five grids up, where each uniqueness search covers more cells.
    const int batch = ctx.mode.overlap < 5 ? 6 : 12;
    return judge(ctx, p, dig(p, ctx, batch, 220000, cluesFor(ctx, p)));
}

std::optional<Candidate> windmill(const Context& ctx) {
    PuzzleParts parts = overlapParts(ctx, 21, 21, windmillGrids(), 5);
    parts.windmill = true;
    const SudokuPuzzle p = buildPuzzle(std::move(parts));
    return judge(ctx, p, dig(p, ctx, 12, 220000, cluesFor(ctx, p)));
}

std::optional<Candidate> cube3d(const Context& ctx) {
    const CubeFaceLayout layout = cubeFaceLayout();
    // Draws 0 to 3, so cubeSolutions must hold at least four entries. Renaming the digits then
    // varies the stored solution without breaking its units.
    const int pick = ctx.random.nextInt(4);
    const std::vector<int> decoded = decodeSolution(cubeSolutions()[size_t(pick)]);
    const std::vector<int> digits = shuffledDigits(ctx.random);
    PuzzleParts parts{V::cube3d, ctx.difficulty, std::vector<bool>(size_t(layout.cellCount), true), layout.regions,
                      relabel(decoded, digits), layout.units};
    parts.cubeFaces = layout.faces;
    parts.cellCountOverride = layout.cellCount;
    const SudokuPuzzle p = buildPuzzle(std::move(parts));
    return judge(ctx, p, dig(p, ctx, 6, 320000, cluesFor(ctx, p)));
}

// An empty result means this attempt failed, not that the run is over; generate simply tries
// again.
std::optional<Candidate> runBuilder(const Context& ctx) {
    if (isWindmill(ctx.mode)) return windmill(ctx);
    switch (ctx.mode.variant) {
    case V::classic: return classic(ctx);
    case V::jigsaw: return jigsaw(ctx);
    case V::overlap: return overlap(ctx);
    case V::evenOdd: return evenOdd(ctx);
    case V::diagonal: return diagonal(ctx);
    case V::inequality: return inequality(ctx);
    case V::killer: return killer(ctx);
    case V::cube3d: return cube3d(ctx);
    case V::snowflake: return std::nullopt;  // no board layout exists for it
    }
    return std::nullopt;
}

}  // namespace

// Returns the first candidate that meets the request. Otherwise the highest tier wins, then the
// highest score, and a tie keeps the earlier one: tier 2 with score 200 beats tier 1 with score
// 300. Such a fallback carries a met flag of false. Throws SudokuCancelled on cancel and
// SudokuStateError when no attempt gave a candidate.
SudokuPuzzle SudokuGenerator::generate(const SudokuModeSpec& mode, SudokuDifficulty difficulty, std::int64_t seed,
                                       const std::atomic<bool>* cancel, SudokuSearchEngine engine) {
    // Made once, outside the loop: seeding it again for each attempt would repeat the same
    // attempt.
    SudokuRandom random(seed);
    const Context ctx{mode, difficulty, random, cancel, engine};
    const int n = attempts(mode);
    std::optional<Candidate> best;
    for (int i = 0; i < n; ++i) {
        ctx.checkCancel();
        std::optional<Candidate> c = runBuilder(ctx);
        if (!c) continue;
        if (!best || c->rating.tier > best->rating.tier ||
            (c->rating.tier == best->rating.tier && c->rating.score > best->rating.score))
            best = *c;
        if (c->met) return c->puzzle;
    }
    if (best) return best->puzzle;
    throw SudokuStateError(QStringLiteral("无法生成 ") + mode.title + QStringLiteral(" · ") +
                           sudokuDifficultyLabel(difficulty) + QStringLiteral("，请稍后重试"));
}

// For overlap modes the number of grids decides and the chosen difficulty does not; the others,
// windmill included, use the difficulty's index.
int SudokuGenerator::targetTier(const SudokuModeSpec& mode, SudokuDifficulty difficulty) {
    if (mode.variant == V::overlap && !isWindmill(mode)) return mode.overlap >= 4 ? 3 : 2;
    return sudokuIndex(difficulty);
}

// An upper limit, since generate stops at the first candidate that fits.
int SudokuGenerator::attempts(const SudokuModeSpec& mode) {
    if (isWindmill(mode)) return 8;
    switch (mode.variant) {
    case V::classic: return 120;
    case V::cube3d: return 24;
    case V::overlap: return mode.overlap < 5 ? 30 : 20;
    default: return 80;
    }
}

// The clue count dig aims for. Tables are indexed by difficulty; shares are rounded, so 153 active
// cells at 0.58 give 88.74 and thus 89.
int SudokuGenerator::targetClues(const SudokuModeSpec& mode, SudokuDifficulty difficulty, int activeCells) {
    const int d = sudokuIndex(difficulty);
    if (isWindmill(mode)) return int(std::round(activeCells * (difficulty == D::expert ? 0.55 : 0.60)));
    switch (mode.variant) {
    case V::classic: return std::array{42, 34, 28, 24}[size_t(d)];
    case V::jigsaw: return std::array{30, 30, 26, 22}[size_t(d)];
    case V::evenOdd: return std::array{26, 26, 26, 24}[size_t(d)];
    case V::diagonal: return std::array{28, 28, 28, 24}[size_t(d)];
    case V::inequality: return std::array{29, 29, 29, 24}[size_t(d)];
    // With a target of 0, only the loss of uniqueness ends the digging, so the expert cube goes as
    // low as its cell order allows.
    case V::cube3d: return difficulty == D::expert ? 0 : 96;
    case V::overlap: {
        const int n = mode.overlap;
        const double ratio = n == 2 || n == 3 ? 0.58 : n == 5 || n == 8 ? 0.52 : n == 13 ? 0.56 : 0.55;
        return int(std::round(activeCells * ratio));
    }
    case V::killer:
    case V::snowflake: break;
    }
    return 0;
}

// Lowest level accepted, in addition to the tier. Together with maxLevel it forms a window:
// classic at index 1 accepts levels 1 to 2.
int SudokuGenerator::requiredLevel(const SudokuModeSpec& mode, SudokuDifficulty difficulty) {
    const size_t d = size_t(sudokuIndex(difficulty));
    if (isWindmill(mode)) return 0;
    switch (mode.variant) {
    case V::classic: return std::array{0, 1, 2, 3}[d];
    case V::jigsaw: return std::array{1, 1, 2, 3}[d];
    case V::evenOdd: return std::array{1, 1, 1, 2}[d];
    case V::diagonal:
    case V::inequality: return std::array{1, 1, 1, 4}[d];
    case V::killer: return std::array{2, 2, 2, 3}[d];
    case V::cube3d: return std::array{0, 0, 0, 2}[d];
    default: return 0;
    }
}

std::optional<int> SudokuGenerator::maxLevel(const SudokuModeSpec& mode, SudokuDifficulty difficulty) {
    // Expert has no upper bound, and leaving here also protects the tables below, which have three
    // entries and no place for its index.
    if (isWindmill(mode) || difficulty == D::expert) return std::nullopt;
    switch (mode.variant) {
    case V::classic: return std::array{1, 2, 3}[size_t(sudokuIndex(difficulty))];
    case V::jigsaw: return std::array{2, 2, 3}[size_t(sudokuIndex(difficulty))];
    case V::evenOdd:
    case V::diagonal:
    case V::inequality:
    case V::killer: return 3;
    default: return std::nullopt;
    }
}
