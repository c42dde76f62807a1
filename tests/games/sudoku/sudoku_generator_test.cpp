/*
 * Checks generated puzzles against rules that hold for any seed, and against a few exact values
 * that must not drift. Most tests take a mode by its key, call the generator with a difficulty and
 * a seed, then measure the returned puzzle with independent tools: the search counts its
 * solutions, the grader rates it again, and the engine accepts its solution. Since a fixed seed
 * gives a fixed board, each test repeats the same puzzles on every run. The remaining tests read
 * the target tables directly, or expect generation to end in an exception.
 */
#include <gtest/gtest.h>

#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_engine.h"
#include "games/sudoku/sudoku_generator.h"
#include "games/sudoku/sudoku_search.h"
#include "sudoku_test_util.h"

#include <QStringList>
#include <set>

using namespace sudoku_test;
using D = SudokuDifficulty;

namespace {

// Covers the givens only, so callers must compare regions, cages, inequalities and the solution
// themselves.
QString fingerprint(const SudokuPuzzle& p) {
    QStringList parts;
    for (int g : p.givens) parts << QString::number(g);
    return parts.join(u',');
}

int clues(const SudokuPuzzle& p) { return SudokuGrader::clueCount(p); }

// Clues that yield no starting domains return false before any search. Otherwise the count must be
// exactly 1, so both an unsolvable and an ambiguous board fail.
bool hasOneSolution(const SudokuPuzzle& p) {
    const SudokuConstraintIndex idx(p);
    const auto d = idx.initialDomains();
    return d && SudokuSearch(idx).countSolutions(*d, 5'000'000) == 1;
}

}  // namespace

TEST(SudokuGenerator, SameSeedSamePuzzle) {
    for (const char* key : {"classic", "jigsaw", "killer", "ineq", "evenodd", "diag", "cube3d", "overlap-3", "windmill"}) {
        const SudokuModeSpec& mode = sudokuModeByKey(key);
        // Takes the last difficulty the mode lists; the list must not be empty, as back() would
        // then be undefined.
        const D d = mode.difficulties.back();
        const SudokuPuzzle a = SudokuGenerator::generate(mode, d, 12345);
        const SudokuPuzzle b = SudokuGenerator::generate(mode, d, 12345);
        const SudokuPuzzle c = SudokuGenerator::generate(mode, d, 12346);
        EXPECT_EQ(fingerprint(a), fingerprint(b)) << key;
        EXPECT_EQ(a.regions, b.regions) << key;
        EXPECT_EQ(a.cages, b.cages) << key;
        EXPECT_EQ(a.inequalities, b.inequalities) << key;
        EXPECT_EQ(a.evenCells, b.evenCells) << key;
        EXPECT_EQ(a.solution, b.solution) << key;
        // Appending the first solution digit lets two boards with identical clues still count as
        // different when that digit differs.
        EXPECT_NE(fingerprint(a) + QString::number(a.solution[0]), fingerprint(c) + QString::number(c.solution[0])) << key;
    }
}

// These pin the whole chain (random source, layouts, search order, digging)
// for one seed: a change here breaks every saved game.
TEST(SudokuGenerator, PinnedPuzzleForASeed) {
    const SudokuPuzzle p = SudokuGenerator::generate(sudokuModeByKey("classic"), D::hard, 7);
    QString text;
    // Works for values 0 to 9 only, one character per cell, with an empty cell written as 0.
    for (int g : p.givens) text += QChar(u'0' + g);
    EXPECT_EQ(text, QStringLiteral("005030790420090000000100004704080500200700000098000000302974000506000000040508100"));
}

TEST(SudokuGenerator, EveryReachableModeGivesAUniqueRatedPuzzle) {
    for (const auto& mode : sudokuModes()) {
        // Generation throws for this variant, which SnowflakeHasNoGenerator covers.
        if (mode.variant == SudokuVariant::snowflake) continue;
        for (D d : mode.difficulties) {
            SCOPED_TRACE(mode.key.toStdString() + " " + sudokuName(d).toStdString());
            const SudokuPuzzle p = SudokuGenerator::generate(mode, d, 2024);
            EXPECT_EQ(p.difficulty, d);
            EXPECT_TRUE(hasOneSolution(p));
            EXPECT_TRUE(SudokuEngine::isSolved(p, p.solution));
            const SudokuRating r = SudokuGrader::rate(p);
            EXPECT_EQ(p.difficultyScore, r.score);
            const int target = SudokuGenerator::targetTier(mode, d);
            // Targets below 3 need an exact match, so a board rated 3 misses a target of 2. Tier 3
            // is open at the top.
            const bool tierOk = target < 3 ? r.tier == target : r.tier >= 3;
            const auto top = SudokuGenerator::maxLevel(mode, d);
            // An empty maximum means no upper limit. Classic medium has a maximum of 2, so a level
            // 3 board there must report false even when its tier fits. The test does not demand
            // that the target was met, only that the flag tells the truth.
            const bool met = tierOk && r.level >= SudokuGenerator::requiredLevel(mode, d) && (!top || r.level <= *top);
            EXPECT_EQ(p.difficultyMet, met);
            for (int i = 0; i < p.cellCount(); ++i) {
                if (p.givens[size_t(i)]) EXPECT_EQ(p.givens[size_t(i)], p.solution[size_t(i)]);
                if (!p.isActive(i)) EXPECT_EQ(p.givens[size_t(i)], 0);
            }
        }
    }
}

TEST(SudokuGenerator, ClueTargetsAndTiers) {
    const auto& classicMode = sudokuModeByKey("classic");
    for (int seed = 0; seed < 5; ++seed) {
        EXPECT_GE(clues(SudokuGenerator::generate(classicMode, D::easy, seed)), 42);
        EXPECT_GE(clues(SudokuGenerator::generate(classicMode, D::hard, seed)), 28);
    }
    // The active column is the number of playable cells, with shared cells counted once: 153 is
    // two grids of 81 less 9 in common.
    struct Case { const char* key; int active; int target; } cases[] = {
        {"overlap-2", 153, 89}, {"overlap-3", 207, 120}, {"overlap-4", 288, 158}, {"overlap-5", 369, 192},
        {"overlap-8", 432, 225}, {"overlap-13", 909, 509}, {"windmill", 333, 183},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SudokuGenerator::targetClues(sudokuModeByKey(c.key), D::expert, c.active), c.target) << c.key;
    // The same windmill board has a target of 183 at expert, so the difficulty moves the target
    // and not just the cell count.
    EXPECT_EQ(SudokuGenerator::targetClues(sudokuModeByKey("windmill"), D::hard, 333), 200);
    const SudokuPuzzle o2 = SudokuGenerator::generate(sudokuModeByKey("overlap-2"), D::hard, 3);
    // 89 is the expert target from the table, less five, which gives a floor of 84. The ceiling of
    // 153 is every active cell.
    EXPECT_GE(clues(o2), 89 - 5);
    EXPECT_LE(clues(o2), 153);

    // Plain overlap boards take their tier from the grid count whatever the difficulty, while the
    // windmill follows the difficulty as classic does.
    for (D d : kSudokuDifficulties) {
        EXPECT_EQ(SudokuGenerator::targetTier(sudokuModeByKey("overlap-2"), d), 2);
        EXPECT_EQ(SudokuGenerator::targetTier(sudokuModeByKey("overlap-3"), d), 2);
        EXPECT_EQ(SudokuGenerator::targetTier(sudokuModeByKey("overlap-4"), d), 3);
        EXPECT_EQ(SudokuGenerator::targetTier(sudokuModeByKey("overlap-13"), d), 3);
        EXPECT_EQ(SudokuGenerator::targetTier(sudokuModeByKey("windmill"), d), sudokuIndex(d));
        EXPECT_EQ(SudokuGenerator::targetTier(classicMode, d), sudokuIndex(d));
    }
    EXPECT_EQ(SudokuGenerator::attempts(classicMode), 120);
    EXPECT_EQ(SudokuGenerator::attempts(sudokuModeByKey("windmill")), 8);
    EXPECT_EQ(SudokuGenerator::attempts(sudokuModeByKey("overlap-4")), 30);
    EXPECT_EQ(SudokuGenerator::attempts(sudokuModeByKey("overlap-5")), 20);
    EXPECT_EQ(SudokuGenerator::attempts(sudokuModeByKey("cube3d")), 24);
    EXPECT_EQ(SudokuGenerator::attempts(sudokuModeByKey("killer")), 80);
    EXPECT_EQ(SudokuGenerator::requiredLevel(classicMode, D::expert), 3);
    EXPECT_EQ(SudokuGenerator::maxLevel(classicMode, D::medium), std::optional<int>(2));
    EXPECT_EQ(SudokuGenerator::maxLevel(classicMode, D::expert), std::nullopt);
}

TEST(SudokuGenerator, VariantConstraints) {
    for (int seed = 0; seed < 4; ++seed) {
        const SudokuPuzzle eo = SudokuGenerator::generate(sudokuModeByKey("evenodd"), D::hard, seed);
        // A full solution has 36 even and 45 odd digits, so the 48 marks leave cells of both kinds
        // unmarked.
        EXPECT_EQ(eo.evenCells.size(), 24u);
        EXPECT_EQ(eo.oddCells.size(), 24u);
        for (int c : eo.evenCells) EXPECT_EQ(eo.solution[size_t(c)] % 2, 0);
        for (int c : eo.oddCells) EXPECT_EQ(eo.solution[size_t(c)] % 2, 1);

        const SudokuPuzzle iq = SudokuGenerator::generate(sudokuModeByKey("ineq"), D::expert, seed);
        ASSERT_EQ(iq.inequalities.size(), 34u);
        std::set<std::pair<int, int>> seen;
        for (const auto& e : iq.inequalities) {
            const int a = std::min(e.less, e.greater), b = std::max(e.less, e.greater);
            // Ordering the pair first makes the test independent of which side is smaller. The
            // column check stops wrapping: cells 8 and 9 differ by 1 but lie in different rows.
            EXPECT_TRUE((b == a + 1 && a % 9 != 8) || b == a + 9);
            EXPECT_LT(iq.solution[size_t(e.less)], iq.solution[size_t(e.greater)]);
            // Keyed by the ordered pair, so a repeat of the same edge is caught even when it
            // points the other way.
            EXPECT_TRUE(seen.insert({a, b}).second);
        }

        for (D d : {D::hard, D::expert}) {
            const SudokuPuzzle k = SudokuGenerator::generate(sudokuModeByKey("killer"), d, seed);
            std::vector<int> covered(81, 0);
            for (const auto& cage : k.cages) {
                EXPECT_LE(int(cage.cells.size()), d == D::expert ? 4 : 3);
                std::set<int> digits;
                int sum = 0;
                for (int c : cage.cells) {
                    ++covered[size_t(c)];
                    EXPECT_TRUE(digits.insert(k.solution[size_t(c)]).second);
                    sum += k.solution[size_t(c)];
                }
                EXPECT_EQ(sum, cage.sum);
                // By induction this proves the cage is one connected piece, but it depends on the
                // stored order: cells 1, 10, 9 pass, while the same cage sorted as 1, 9, 10 would
                // fail at 9.
                for (size_t i = 1; i < cage.cells.size(); ++i) {
                    // Each cell joined next to an earlier cell of its cage.
                    bool touches = false;
                    for (size_t j = 0; j < i; ++j) {
                        const int a = cage.cells[i], b = cage.cells[j];
                        touches = touches || std::abs(a - b) == 9 || (std::abs(a - b) == 1 && a / 9 == b / 9);
                    }
                    EXPECT_TRUE(touches);
                }
            }
            // Exactly one visit per cell means the cages cover the whole board without
            // overlapping.
            for (int n : covered) EXPECT_EQ(n, 1);
            EXPECT_LE(clues(k), d == D::expert ? 10 : 15);
        }
    }

    const SudokuPuzzle w = SudokuGenerator::generate(sudokuModeByKey("windmill"), D::expert, 1);
    EXPECT_EQ(w.rows, 21);
    EXPECT_EQ(w.cols, 21);
    EXPECT_EQ(w.overlapCount, 5);
    EXPECT_TRUE(w.windmill);
    EXPECT_EQ(w.activeCount(), 333);
    EXPECT_EQ(w.grids, windmillGrids());
    // Also five grids, but with 36 more active cells than the windmill, so the two layouts must
    // stay distinct.
    const SudokuPuzzle o5 = SudokuGenerator::generate(sudokuModeByKey("overlap-5"), D::expert, 1);
    EXPECT_FALSE(o5.windmill);
    EXPECT_EQ(o5.activeCount(), 369);

    const SudokuPuzzle cubeHard = SudokuGenerator::generate(sudokuModeByKey("cube3d"), D::hard, 1);
    EXPECT_EQ(cubeHard.cellCount(), 217);
    EXPECT_EQ(cubeHard.cubeFaces.size(), 3u);
    EXPECT_GE(clues(cubeHard), 96 - 5);
    const SudokuPuzzle cubeExpert = SudokuGenerator::generate(sudokuModeByKey("cube3d"), D::expert, 1);
    EXPECT_LT(clues(cubeExpert), 96);
    // Expert digging goes on while uniqueness allows: no single clue more can go.
    const SudokuConstraintIndex idx(cubeExpert);
    int removable = 0;
    for (int c = 0; c < 217; ++c) {
        if (!cubeExpert.givens[size_t(c)]) continue;
        std::vector<int> board = cubeExpert.givens;
        board[size_t(c)] = 0;
        // The index is built once and reused; only the board with one clue blanked changes between
        // rounds.
        const auto d = idx.initialDomains(board, false);
        if (d && SudokuSearch(idx).countSolutions(*d, 320000) == 1) ++removable;
    }
    EXPECT_EQ(removable, 0);
}

TEST(SudokuGenerator, SnowflakeHasNoGenerator) {
    for (D d : {D::hard, D::expert}) {
        try {
            SudokuGenerator::generate(sudokuModeByKey("snowflake"), d, 1);
            // Reached only if generation returns normally.
            ADD_FAILURE() << "expected an error";
        } catch (const SudokuStateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("无法生成 雪花数独 · ") + sudokuDifficultyLabel(d) +
                                       QStringLiteral("，请稍后重试"));
        }
    }
}

TEST(SudokuGenerator, CancelFlagStopsGeneration) {
    std::atomic<bool> cancel{true};
    EXPECT_THROW(SudokuGenerator::generate(sudokuModeByKey("classic"), D::expert, 1, &cancel), SudokuCancelled);
    // Passing a flag that stays false must give the same clues as passing none.
    std::atomic<bool> keepGoing{false};
    EXPECT_EQ(fingerprint(SudokuGenerator::generate(sudokuModeByKey("classic"), D::expert, 1, &keepGoing)),
              fingerprint(SudokuGenerator::generate(sudokuModeByKey("classic"), D::expert, 1)));
}
