#include <gtest/gtest.h>

#include "games/sudoku/sudoku_grader.h"
#include "sudoku_test_util.h"

using namespace sudoku_test;

namespace {
// Technique paths cross-checked with qqwing's own solver statistics where it
// has the technique: the pair puzzle needs naked pairs but no hidden pair
// and no guess; the X-Wing puzzle is one qqwing can only finish by guessing.
const char* kNakedPair = ".92....68.........8..3..1..2.8.5.....169..3...4...3......5...1...1..8..5....629.4";
const char* kXWing = "700020000000601008050008300032805070800400000009030000080007000000900240200000006";
const char* kGuess = "800000000003600000070090200050007000000045700000100030001000068008500010090000400";
const char* k17 = "000000010400000000020000000000050407008000300001090000300400200050100000000806000";
}  // namespace

TEST(SudokuGrader, TechniquePaths) {
    const SudokuRating singles = SudokuGrader::rate(classic(grid(kSinglesPuzzle)));
    EXPECT_LE(singles.level, 1);
    EXPECT_EQ(singles.guesses, 0);
    EXPECT_EQ(singles.clues, 30);
    EXPECT_LT(singles.score, 130);
    EXPECT_EQ(singles.tier, 1);  // from the clue count alone (30 to 35)

    const SudokuRating pair = SudokuGrader::rate(classic(grid(kNakedPair)));
    EXPECT_EQ(pair.level, 3);
    EXPECT_EQ(pair.guesses, 0);
    EXPECT_GE(pair.tier, 2);

    const SudokuRating xwing = SudokuGrader::rate(classic(grid(kXWing)));
    EXPECT_EQ(xwing.level, 4);
    EXPECT_EQ(xwing.guesses, 0);
    EXPECT_EQ(xwing.tier, 3);

    const SudokuRating guess = SudokuGrader::rate(classic(grid(kGuess)));
    EXPECT_EQ(guess.level, 5);
    EXPECT_GT(guess.guesses, 0);
    EXPECT_GE(guess.score, 730);
    EXPECT_EQ(guess.tier, 3);

    // Many clues but a hard path: hidden singles alone solve this 17-clue
    // puzzle, and its clue count makes it expert.
    const SudokuRating few = SudokuGrader::rate(classic(grid(k17)));
    EXPECT_EQ(few.level, 1);
    EXPECT_EQ(few.tier, 3);
    EXPECT_TRUE(few.toString().startsWith("SudokuRating(tier=3, level=1, clues=17, guesses=0, score="));
}

TEST(SudokuGrader, ContradictoryCluesGetTheFixedRating) {
    std::vector<int> g(81, 0);
    g[0] = 5;
    g[4] = 5;  // two 5s in row 0
    const SudokuRating r = SudokuGrader::rate(classic(g));
    EXPECT_EQ(r.level, 6);
    EXPECT_EQ(r.tier, 3);
    EXPECT_EQ(r.score, 99999);
    EXPECT_EQ(r.clues, 0);
    EXPECT_EQ(r.guesses, 0);

    SudokuPuzzle parity = classic(grid(kSinglesPuzzle));
    parity.evenCells = {0};  // the clue there is a 5
    EXPECT_EQ(SudokuGrader::rate(parity).level, 6);
}

TEST(SudokuGrader, TierFromClueCountForSinglesPuzzles) {
    // Adding solution digits to a singles puzzle keeps it singles-only; only
    // the clue count then moves the tier.
    const auto solution = grid(kSinglesSolution);
    struct Case { int clues; int tier; } cases[] = {{36, 0}, {40, 0}, {35, 1}, {30, 1}, {29, 2}, {25, 2}};
    for (const auto& c : cases) {
        std::vector<int> g = grid(kSinglesPuzzle);
        for (int i = 0, have = 30; i < 81 && have < c.clues; ++i)
            if (!g[size_t(i)]) {
                g[size_t(i)] = solution[size_t(i)];
                ++have;
            }
        if (c.clues < 30) {
            // Fewer clues: drop some while the puzzle stays singles-only.
            int have = 30;
            for (int i = 80; i >= 0 && have > c.clues; --i) {
                if (!g[size_t(i)]) continue;
                std::vector<int> trial = g;
                trial[size_t(i)] = 0;
                const SudokuRating r = SudokuGrader::rate(classic(trial));
                if (r.level <= 1 && r.score < 130 && r.guesses == 0) {
                    g = trial;
                    --have;
                }
            }
            if (have > c.clues) continue;
        }
        const SudokuRating r = SudokuGrader::rate(classic(g));
        ASSERT_LE(r.level, 1) << c.clues;
        ASSERT_LT(r.score, 130) << c.clues;
        EXPECT_EQ(r.clues, c.clues);
        EXPECT_EQ(r.tier, c.tier) << c.clues;
    }
}

TEST(SudokuGrader, VariantOverrides) {
    const auto solution = standardSolution();

    // Even/odd: singles only, level raised to 2, score keeps the low base.
    SudokuPuzzle eo = classic(grid(kSinglesPuzzle), grid(kSinglesSolution));
    eo.variant = SudokuVariant::evenOdd;
    for (int c : {2, 3, 5}) (grid(kSinglesSolution)[size_t(c)] % 2 ? eo.oddCells : eo.evenCells).insert(c);
    const SudokuRating eor = SudokuGrader::rate(eo);
    EXPECT_EQ(eor.level, 2);
    EXPECT_LT(eor.score, 140 + 30);

    // Killer: no clues is expert, a few clues is hard, whatever the score.
    SudokuPuzzle k = classic(std::vector<int>(81, 0), solution);
    k.variant = SudokuVariant::killer;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; c += 3) {
            const int a = 9 * r + c;
            k.cages.push_back({{a, a + 1, a + 2}, solution[size_t(a)] + solution[size_t(a + 1)] + solution[size_t(a + 2)]});
        }
    EXPECT_EQ(SudokuGrader::rate(k).tier, 3);
    SudokuPuzzle k5 = k;
    for (int c : {0, 20, 40, 60, 80}) k5.givens[size_t(c)] = solution[size_t(c)];
    EXPECT_EQ(SudokuGrader::rate(k5).clues, 5);
    EXPECT_EQ(SudokuGrader::rate(k5).tier, 2);

    // Overlap boards: two grids at least tier 2, four or more grids tier 3.
    auto overlap = [](int count, bool windmill, SudokuDifficulty d) {
        const OverlapLayout l = windmill ? OverlapLayout{21, 21, windmillGrids()} : overlapLayout(count);
        SudokuPuzzle p;
        p.variant = SudokuVariant::overlap;
        p.difficulty = d;
        p.overlapCount = count;
        p.windmill = windmill;
        p.rows = l.rows;
        p.cols = l.cols;
        p.grids = l.grids;
        p.active = overlapActive(l.grids, l.rows, l.cols);
        p.solution = overlapSolution(l.rows, l.cols);
        p.givens = p.solution;  // everything given: the easiest possible board
        for (size_t i = 0; i < p.givens.size(); ++i)
            if (!p.active[i]) p.givens[i] = p.solution[i] = 0;
        p.regions.assign(p.givens.size(), -1);
        p.units = overlapUnits(l.grids, l.cols);
        return p;
    };
    EXPECT_EQ(SudokuGrader::rate(overlap(2, false, SudokuDifficulty::hard)).tier, 2);
    EXPECT_EQ(SudokuGrader::rate(overlap(3, false, SudokuDifficulty::easy)).tier, 2);
    EXPECT_EQ(SudokuGrader::rate(overlap(4, false, SudokuDifficulty::easy)).tier, 3);
    EXPECT_EQ(SudokuGrader::rate(overlap(13, false, SudokuDifficulty::hard)).tier, 3);
    EXPECT_EQ(SudokuGrader::rate(overlap(5, true, SudokuDifficulty::expert)).tier, 3);
    EXPECT_EQ(SudokuGrader::rate(overlap(5, true, SudokuDifficulty::hard)).tier, 2);
    // The pinwheel's bonus: 80 instead of the overlap's 0.
    EXPECT_EQ(SudokuGrader::rate(overlap(5, true, SudokuDifficulty::hard)).score -
                  SudokuGrader::rate(overlap(5, false, SudokuDifficulty::hard)).score,
              80);

    // Cube: the tier of its own difficulty.
    const CubeFaceLayout l = cubeFaceLayout();
    SudokuPuzzle cube;
    cube.variant = SudokuVariant::cube3d;
    cube.cubeFaces = l.faces;
    cube.cellCountOverride = 217;
    cube.units = l.units;
    cube.regions = l.regions;
    cube.active.assign(217, true);
    cube.solution = decodeSolution(cubeSolutions()[0]);
    cube.givens = cube.solution;
    cube.difficulty = SudokuDifficulty::expert;
    EXPECT_EQ(SudokuGrader::rate(cube).tier, 3);
    cube.difficulty = SudokuDifficulty::hard;
    EXPECT_EQ(SudokuGrader::rate(cube).tier, 2);
}
