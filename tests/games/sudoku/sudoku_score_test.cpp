/*
 * Pins the scoring of a finished game: base points times a time factor, an error factor and a hint
 * factor, with a bonus of 15 % when there were neither errors nor hints. The shaped helper builds
 * a puzzle with just the fields scoring reads, so no generator run is needed. One test walks a
 * table of modes, the others trace single games and the limits of each factor.
 */
#include <gtest/gtest.h>

#include "games/sudoku/sudoku_generator.h"
#include "games/sudoku/sudoku_layouts.h"
#include "games/sudoku/sudoku_score.h"
#include "sudoku_test_util.h"

using namespace sudoku_test;

namespace {
// A puzzle of the mode's shape: what scoring reads is variant, difficulty,
// overlap count and active cells.
SudokuPuzzle shaped(const SudokuModeSpec& mode, SudokuDifficulty d) {
    // Windmill is picked out by key before the variant is looked at: it is an overlap mode with
    // count 5, and overlapLayout(5) would give 369 active cells instead of 333.
    SudokuPuzzle p;
    p.variant = mode.variant;
    p.difficulty = d;
    p.overlapCount = mode.overlap;
    int active = 81;
    if (mode.key == "windmill") active = 333;
    else if (mode.variant == SudokuVariant::overlap) {
        const auto l = overlapLayout(mode.overlap);
        const auto a = overlapActive(l.grids, l.rows, l.cols);
        active = int(std::count(a.begin(), a.end(), true));
    } else if (mode.variant == SudokuVariant::cube3d) active = 217;
    // A single row of live cells will do, because only their number matters and not where they
    // lie.
    p.rows = 1;
    p.cols = active;
    p.active.assign(size_t(active), true);
    return p;
}
}  // namespace

TEST(SudokuScoring, BaseReferenceAndCeilingPerMode) {
    // The ceiling is the base times 1.15 for the fastest time and 1.15 for the bonus: 3600 *
    // 1.3225 = 4761. The reference time is in seconds and grows with the active cells; classic
    // easy takes 4 per cell, 81 * 4 = 324.
    struct Row { const char* key; SudokuDifficulty d; int base; int ref; int ceiling; };
    using D = SudokuDifficulty;
    const Row rows[] = {
        {"classic", D::easy, 3600, 324, 4761},      {"classic", D::medium, 5400, 405, 7141},
        {"classic", D::hard, 7200, 567, 9522},      {"classic", D::expert, 9000, 729, 11902},
        {"jigsaw", D::medium, 3900, 446, 5158},     {"jigsaw", D::hard, 4800, 624, 6348},
        {"jigsaw", D::expert, 5700, 802, 7538},     {"windmill", D::expert, 7500, 3447, 9919},
        {"overlap-2", D::hard, 5640, 1135, 7459},   {"overlap-3", D::hard, 5760, 1579, 7618},
        {"overlap-4", D::expert, 7380, 2903, 9760}, {"overlap-5", D::expert, 7500, 3819, 9919},
        {"overlap-8", D::expert, 8460, 4821, 11188}, {"overlap-13", D::expert, 9660, 11372, 12775},
        {"evenodd", D::hard, 5400, 652, 7141},      {"evenodd", D::expert, 6300, 838, 8332},
        {"diag", D::hard, 4800, 624, 6348},         {"diag", D::expert, 5700, 802, 7538},
        {"ineq", D::hard, 6000, 737, 7935},         {"ineq", D::expert, 6900, 948, 9125},
        {"killer", D::hard, 6600, 851, 8728},       {"killer", D::expert, 7500, 1094, 9919},
        {"cube3d", D::hard, 7200, 2127, 9522},      {"cube3d", D::expert, 8100, 2734, 10712},
    };
    for (const auto& r : rows) {
        const SudokuPuzzle p = shaped(sudokuModeByKey(r.key), r.d);
        SCOPED_TRACE(std::string(r.key) + " " + sudokuName(r.d).toStdString());
        EXPECT_EQ(sudokuBaseScore(p), r.base);
        EXPECT_EQ(sudokuReferenceSeconds(p), r.ref);
        // A clean game at 1 s comes close to the ceiling, never above it.
        const int best = sudokuScoreOf(p, 0, 0, 1).total;
        EXPECT_LE(best, r.ceiling);
        // One second still costs a sliver of the time factor, so the total falls just short of the
        // ceiling; the 0.3 % margin also absorbs rounding.
        EXPECT_GE(best, r.ceiling * 0.997);
    }
    SudokuPuzzle tiny = shaped(sudokuModeByKey("classic"), D::easy);
    // Four cells at 4 s would give 16 s, so the lower limit of 60 applies. The columns still say
    // 81, which shows that active cells are counted.
    tiny.active.assign(4, true);
    EXPECT_EQ(sudokuReferenceSeconds(tiny), 60);
}

TEST(SudokuScoring, WorkedExamples) {
    const SudokuPuzzle expert = shaped(sudokuModeByKey("classic"), SudokuDifficulty::expert);
    const SudokuScore clean = sudokuScoreOf(expert, 0, 0, 600);
    // Under the reference of 729 s the factor fits 1 + 0.15 * (1 - 600 / 729). The total is then
    // 9000 * 1.0265 * 1.15, about 10625.
    EXPECT_NEAR(clean.timeFactor, 1.0265, 1e-4);
    EXPECT_EQ(clean.errorFactor, 1.0);
    EXPECT_EQ(clean.hintFactor, 1.0);
    EXPECT_EQ(clean.total, 10625);
    EXPECT_EQ(clean.detailLabel(), QStringLiteral("基础 9000 · 时间 ×1.03 · 失误 ×1.00"));

    const SudokuScore messy = sudokuScoreOf(expert, 2, 1, 900);
    // Over the reference the factor is reference / time, 729 / 900. Two errors cost 0.06 each and
    // one hint 0.1, so 9000 * 0.81 * 0.88 * 0.9 = 5773.68, rounded to 5774.
    EXPECT_DOUBLE_EQ(messy.timeFactor, 0.81);
    EXPECT_DOUBLE_EQ(messy.errorFactor, 0.88);
    EXPECT_DOUBLE_EQ(messy.hintFactor, 0.9);
    EXPECT_EQ(messy.total, 5774);
    // The label has no hint part of its own; its last factor is errors times hints, 0.88 * 0.9 =
    // 0.79.
    EXPECT_EQ(messy.detailLabel(), QStringLiteral("基础 9000 · 时间 ×0.81 · 失误 ×0.79"));

    const SudokuPuzzle easy = shaped(sudokuModeByKey("classic"), SudokuDifficulty::easy);
    EXPECT_EQ(sudokuScoreOf(easy, 0, 0, 0).total, 4759);
    // A time of 0 is treated as 1 second.
    EXPECT_EQ(sudokuScoreOf(easy, 0, 0, 0).timeFactor, sudokuScoreOf(easy, 0, 0, 1).timeFactor);

    const SudokuPuzzle killer = shaped(sudokuModeByKey("killer"), SudokuDifficulty::hard);
    const SudokuScore slow = sudokuScoreOf(killer, 10, 3, 5000);
    // 851 / 5000 = 0.1702; the time factor has no floor near this value, unlike errors and hints,
    // which have reached theirs.
    EXPECT_NEAR(slow.timeFactor, 0.1702, 1e-4);
    EXPECT_DOUBLE_EQ(slow.errorFactor, 0.55);
    EXPECT_DOUBLE_EQ(slow.hintFactor, 0.7);
    EXPECT_EQ(slow.total, 432);
}

TEST(SudokuScoring, Floors) {
    const SudokuPuzzle p = shaped(sudokuModeByKey("classic"), SudokuDifficulty::medium);
    // Eight errors at 0.06 would leave 0.52, so the floor of 0.55 takes over; hints stop at 0.7
    // from the third on.
    EXPECT_DOUBLE_EQ(sudokuScoreOf(p, 8, 0, 100).errorFactor, 0.55);
    EXPECT_DOUBLE_EQ(sudokuScoreOf(p, 50, 0, 100).errorFactor, 0.55);
    EXPECT_DOUBLE_EQ(sudokuScoreOf(p, 0, 3, 100).hintFactor, 0.7);
    EXPECT_DOUBLE_EQ(sudokuScoreOf(p, 0, 9, 100).hintFactor, 0.7);
    // At exactly the reference time both branches of the time factor meet at 1.
    EXPECT_DOUBLE_EQ(sudokuScoreOf(p, 0, 0, 405).timeFactor, 1.0);
    // Negative counts are taken as zero, so they cannot raise the score.
    EXPECT_EQ(sudokuScoreOf(p, -3, -1, 405).total, sudokuScoreOf(p, 0, 0, 405).total);
    // The product here is far below 1, yet a finished game still earns one point.
    EXPECT_EQ(sudokuScoreOf(p, 99, 99, 100000000).total, 1);
    // The clean-game bonus is in the total, not in the label.
    const SudokuScore clean = sudokuScoreOf(p, 0, 0, 405);
    // 5400 * 1.15 = 6210, all other factors being 1.
    EXPECT_EQ(clean.total, 6210);
    EXPECT_TRUE(clean.detailLabel().endsWith(QStringLiteral("失误 ×1.00")));
}
