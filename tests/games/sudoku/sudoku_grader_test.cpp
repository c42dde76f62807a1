#include <gtest/gtest.h>

#include "games/sudoku/sudoku_grader.h"
#include "sudoku_test_util.h"

using namespace sudoku_test;

namespace {
// Technique paths cross-checked with qqwing's own solver statistics where it
// has the technique: the pair puzzle needs naked pairs but no hidden pair
// and no guess; the hidden-pair puzzle needs one hidden pair, no naked pair
// and no guess; the X-Wing puzzle is one qqwing can only finish by guessing.
const char* kNakedPair = ".92....68.........8..3..1..2.8.5.....169..3...4...3......5...1...1..8..5....629.4";
const char* kHiddenPair = ".......6.583..2..7.2...4..3.7..2..41...1......9..87..6.648.1.3.....9.1.8.1...5...";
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

    // Without its one hidden pair this puzzle takes guessing. The score is
    // 300 for the level, 60 for the singles (capped), 18 for the one
    // box-line step and 40 for the pair: any more or less, or a wrong
    // elimination that leaves it unsolved, shows.
    const SudokuRating hidden = SudokuGrader::rate(classic(grid(kHiddenPair)));
    EXPECT_EQ(hidden.level, 3);
    EXPECT_EQ(hidden.guesses, 0);
    EXPECT_EQ(hidden.score, 418);
    EXPECT_EQ(hidden.tier, 2);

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

TEST(SudokuGrader, TierEdges) {
    enum Board { plain, killer, pinwheel, overlap3, overlap4, cube };
    auto board = [](Board b, SudokuDifficulty d) {
        SudokuPuzzle p = classic(std::vector<int>(81, 0));
        p.difficulty = d;
        if (b == killer) p.variant = SudokuVariant::killer;
        if (b == pinwheel || b == overlap3 || b == overlap4) {
            p.variant = SudokuVariant::overlap;
            p.overlapCount = b == overlap3 ? 3 : b == overlap4 ? 4 : 5;
            p.windmill = b == pinwheel;
        }
        if (b == cube) p.variant = SudokuVariant::cube3d;
        return p;
    };
    using D = SudokuDifficulty;
    const struct {
        const char* what;
        Board board;
        D difficulty;
        int score, level, clues, tier;
    } cases[] = {
        // Score alone (level 0 and 36 clues add nothing).
        {"score 129", plain, D::easy, 129, 0, 36, 0},
        {"score 130", plain, D::easy, 130, 0, 36, 1},
        {"score 349", plain, D::easy, 349, 0, 36, 1},
        {"score 350", plain, D::easy, 350, 0, 36, 2},
        {"score 599", plain, D::easy, 599, 0, 36, 2},
        {"score 600", plain, D::easy, 600, 0, 36, 3},
        // The hardest level raises, never lowers.
        {"level 1", plain, D::easy, 0, 1, 36, 0},
        {"level 2", plain, D::easy, 0, 2, 36, 1},
        {"level 3", plain, D::easy, 0, 3, 36, 2},
        {"level 4", plain, D::easy, 0, 4, 36, 3},
        {"level 5", plain, D::easy, 0, 5, 36, 3},
        {"level 2 under a high score", plain, D::easy, 600, 2, 36, 3},
        // The clue count raises too.
        {"36 clues", plain, D::easy, 0, 0, 36, 0},
        {"35 clues", plain, D::easy, 0, 0, 35, 1},
        {"30 clues", plain, D::easy, 0, 0, 30, 1},
        {"29 clues", plain, D::easy, 0, 0, 29, 2},
        {"25 clues", plain, D::easy, 0, 0, 25, 2},
        {"24 clues", plain, D::easy, 0, 0, 24, 3},
        {"35 clues under level 3", plain, D::easy, 0, 3, 35, 2},
        // Killer: no clues is expert, 1 to 12 clues hard whatever else says.
        {"killer, no clues", killer, D::easy, 0, 0, 0, 3},
        {"killer, 1 clue", killer, D::easy, 0, 0, 1, 2},
        {"killer, 12 clues and a guess", killer, D::easy, 900, 5, 12, 2},
        {"killer, 13 clues", killer, D::easy, 0, 0, 13, 3},
        {"killer, 36 clues", killer, D::easy, 0, 0, 36, 0},
        // Boards that rate at their own difficulty or grid count.
        {"pinwheel, expert", pinwheel, D::expert, 0, 0, 200, 3},
        {"pinwheel, hard with a guess", pinwheel, D::hard, 900, 5, 10, 2},
        {"pinwheel, easy", pinwheel, D::easy, 0, 0, 200, 2},
        {"three grids", overlap3, D::easy, 0, 0, 200, 2},
        {"three grids, high score", overlap3, D::easy, 600, 0, 200, 3},
        {"four grids", overlap4, D::easy, 0, 0, 200, 3},
        {"cube, expert", cube, D::expert, 0, 0, 200, 3},
        {"cube, hard with a guess", cube, D::hard, 900, 5, 0, 2},
        {"cube, easy", cube, D::easy, 0, 0, 200, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SudokuGrader::tierFor(board(c.board, c.difficulty), c.score, c.level, c.clues), c.tier) << c.what;
}
