/*
 * Pins the parts of the sudoku model that other code looks up by text or by index: the mode table
 * and its rank keys, enum texts, the cell helpers of SudokuPuzzle and the number sequence of
 * SudokuRandom. Modes are fetched by key and then asked for their rank entries; puzzles are filled
 * with units and faces from the layout helpers before their cells are queried. Changing an
 * expected string or number here changes what callers see, not just how a test reads.
 */
#include <gtest/gtest.h>

#include "games/sudoku/sudoku_mode_spec.h"
#include "games/sudoku/sudoku_random.h"
#include "sudoku_test_util.h"

#include <set>
#include <stdexcept>

using namespace sudoku_test;

TEST(SudokuModes, TableOrderAndLookup) {
    const auto& modes = sudokuModes();
    ASSERT_EQ(modes.size(), 15u);
    QStringList keys;
    for (const auto& m : modes) keys << m.key;
    // Joining the keys checks content and order in one comparison, so a mode inserted in the
    // middle fails as well.
    EXPECT_EQ(keys.join(','), QStringLiteral("classic,jigsaw,windmill,snowflake,overlap-2,overlap-3,overlap-4,"
                                             "overlap-5,overlap-8,overlap-13,evenodd,diag,ineq,killer,cube3d"));
    // A key that is not in the table yields the classic mode instead of an error, so a caller that
    // must reject unknown keys has to compare the returned key itself.
    EXPECT_EQ(sudokuModeByKey("gjigsaw").key, "classic");
    EXPECT_EQ(sudokuModeByKey("").key, "classic");
    EXPECT_EQ(sudokuModeByKey("overlap-13").overlap, 13);
    // Windmill shares the overlap variant and the count of 5 with overlap-5, so only the key tells
    // the two apart.
    EXPECT_EQ(sudokuModeByKey("windmill").overlap, 5);
    EXPECT_EQ(sudokuModeByKey("windmill").variant, SudokuVariant::overlap);
    EXPECT_TRUE(sudokuModeByKey("snowflake").hidden);
    EXPECT_EQ(sudokuModeByKey("cube3d").title, QStringLiteral("3D 数独"));

    QStringList advanced;
    for (const auto& m : sudokuModesInGroup()) advanced << m.key;
    EXPECT_EQ(advanced.join(','), QStringLiteral("evenodd,diag,ineq,killer,cube3d"));
    for (const auto& m : modes) {
        ASSERT_FALSE(m.difficulties.empty()) << m.key.toStdString();
        // Strictly rising enum values rule out duplicates as well as a wrong order. The loop
        // starts at 1 because each step looks back at i - 1.
        for (size_t i = 1; i < m.difficulties.size(); ++i)
            EXPECT_LT(int(m.difficulties[i - 1]), int(m.difficulties[i])) << m.key.toStdString();
    }
}

TEST(SudokuModes, RankKeys) {
    // Three schemes are covered. Classic uses bare words with medium and expert shortened, the
    // numbered overlap modes use the mode key whatever the difficulty, and the others join key and
    // difficulty. Windmill follows the last scheme despite its overlap variant.
    struct Case { const char* key; SudokuDifficulty d; const char* rank; } cases[] = {
        {"classic", SudokuDifficulty::expert, "exp"},   {"classic", SudokuDifficulty::medium, "med"},
        {"classic", SudokuDifficulty::easy, "easy"},    {"classic", SudokuDifficulty::hard, "hard"},
        {"windmill", SudokuDifficulty::expert, "windmill-expert"},
        {"overlap-13", SudokuDifficulty::easy, "overlap-13"}, {"overlap-13", SudokuDifficulty::expert, "overlap-13"},
        {"jigsaw", SudokuDifficulty::medium, "jigsaw-medium"}, {"cube3d", SudokuDifficulty::hard, "cube3d-hard"},
        {"killer", SudokuDifficulty::expert, "killer-expert"}, {"evenodd", SudokuDifficulty::hard, "evenodd-hard"},
        {"diag", SudokuDifficulty::hard, "diag-hard"},     {"ineq", SudokuDifficulty::expert, "ineq-expert"},
        {"snowflake", SudokuDifficulty::hard, "snowflake-hard"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sudokuModeByKey(c.key).rankKey(c.d), QString::fromUtf8(c.rank)) << c.key;

    // An overlap mode has a single ranking, so its one entry is labelled with the mode's title
    // rather than a difficulty.
    const auto o2 = sudokuModeByKey("overlap-2").rankDifficulties();
    ASSERT_EQ(o2.size(), 1u);
    EXPECT_EQ(o2[0].first, "overlap-2");
    EXPECT_EQ(o2[0].second, QStringLiteral("双重叠"));
    const auto cl = sudokuModeByKey("classic").rankDifficulties();
    ASSERT_EQ(cl.size(), 4u);
    // The keys listed here must equal what rankKey returns, or a ranking would be looked up under
    // a name no result is stored by.
    EXPECT_EQ(cl[0], std::make_pair(QStringLiteral("easy"), QStringLiteral("简单")));
    EXPECT_EQ(cl[3], std::make_pair(QStringLiteral("exp"), QStringLiteral("专家")));
    EXPECT_EQ(sudokuModeByKey("windmill").rankDifficulties()[0].second, QStringLiteral("风车数独"));
}

TEST(SudokuModes, EnumTexts) {
    EXPECT_EQ(sudokuText(SudokuVariant::classic), "SudokuVariant.classic");
    EXPECT_EQ(sudokuText(SudokuDifficulty::hard), "SudokuDifficulty.hard");
    EXPECT_EQ(sudokuText(SudokuGroup::advanced), "SudokuGroup.advanced");
    EXPECT_EQ(sudokuText(SudokuCubeFace::frontLeft), "SudokuCubeFace.frontLeft");
    // The third number is the grid's side. In the cell reference below, the face appears without
    // its type name, unlike in sudokuText.
    EXPECT_EQ(SudokuSubGrid({6, 12, 9}).toString(), "SudokuSubGrid(6,12,9)");
    EXPECT_EQ(SudokuCubeCellRef({SudokuCubeFace::frontRight, 0, 8}).toString(), "SudokuCubeCellRef(frontRight,0,8)");
}

TEST(SudokuPuzzleModel, IndexHelpers) {
    const SudokuPuzzle p = classic(std::vector<int>(81, 0));
    // isActive checks the range, while rowOf and colOf wrap: 81 gives row 0 and -1 gives row 8,
    // column 8. Plain C++ division would yield row 0 and column -1 for -1.
    EXPECT_FALSE(p.isActive(-1));
    EXPECT_FALSE(p.isActive(81));
    EXPECT_TRUE(p.isActive(80));
    EXPECT_EQ(p.rowOf(81), 0);
    EXPECT_EQ(p.rowOf(-1), 8);
    EXPECT_EQ(p.colOf(-1), 8);
    EXPECT_EQ(p.rowOf(40), 4);
    EXPECT_EQ(p.colOf(40), 4);
    // Eight others in the row, eight in the column and the four box cells not already among them.
    EXPECT_EQ(p.peersOf(0).size(), 20u);
    EXPECT_EQ(p.activeCount(), 81);
    EXPECT_EQ(p.toString(), "SudokuPuzzle(classic, easy, 9x9x1, clues=0, score=0)");
    EXPECT_TRUE(p.cubeRefsOf(0).empty());
    // A flat puzzle has no faces: asking for a cell's cube references gives an empty list, but
    // asking for a face's cell throws, and the message names the face.
    EXPECT_THROW(p.cubeIndex(SudokuCubeFace::top, 0, 0), std::invalid_argument);
    try {
        p.cubeIndex(SudokuCubeFace::frontLeft, 0, 0);
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "cube face frontLeft not found");
    }

    // The arguments are difficulty, whether it was met, score and givens. Everything else, such as
    // units and layers, is carried over, and a call without arguments keeps the givens too.
    SudokuPuzzle q = p.copyWith(SudokuDifficulty::expert, false, 731, grid(kSinglesPuzzle));
    EXPECT_EQ(q.difficulty, SudokuDifficulty::expert);
    EXPECT_FALSE(q.difficultyMet);
    EXPECT_EQ(q.difficultyScore, 731);
    EXPECT_EQ(q.layers, 1);
    EXPECT_EQ(q.units, p.units);
    EXPECT_EQ(q.toString(), "SudokuPuzzle(classic, expert, 9x9x1, clues=30, score=731)");
    EXPECT_EQ(p.copyWith().givens, p.givens);
}

TEST(SudokuPuzzleModel, CubeCellRefs) {
    const CubeFaceLayout l = cubeFaceLayout();
    SudokuPuzzle p;
    p.variant = SudokuVariant::cube3d;
    p.cubeFaces = l.faces;
    // The cube is no rows by columns rectangle, so its cell count has to be set explicitly.
    p.cellCountOverride = l.cellCount;
    p.units = l.units;
    p.active.assign(217, true);
    EXPECT_EQ(p.cellCount(), 217);
    const auto corner = p.cubeRefsOf(80);
    ASSERT_EQ(corner.size(), 3u);
    // References come in face order, which the loop below relies on when it uses the enum value as
    // an index. The loop then maps each reference back to cell 80.
    EXPECT_EQ(corner[0], (SudokuCubeCellRef{SudokuCubeFace::top, 8, 8}));
    EXPECT_EQ(corner[1], (SudokuCubeCellRef{SudokuCubeFace::frontLeft, 0, 8}));
    EXPECT_EQ(corner[2], (SudokuCubeCellRef{SudokuCubeFace::frontRight, 0, 8}));
    for (auto f : kSudokuCubeFaces) EXPECT_EQ(p.cubeIndex(f, corner[size_t(f)].row, corner[size_t(f)].col), 80);
    EXPECT_EQ(p.cubeRefsOf(0).size(), 1u);
    // Cell 75 is row 8, column 3 of the top face and also row 0, column 3 of frontLeft.
    EXPECT_EQ(p.cubeRefsOf(75).size(), 2u);   // top's bottom row
    EXPECT_EQ(p.cubeRefsOf(8).size(), 2u);    // top's right column
    EXPECT_EQ(p.cubeRefsOf(89).size(), 2u);   // frontLeft (1, 8), shared with frontRight
    EXPECT_EQ(p.cubeRefsOf(216).size(), 1u);
}

// These values pin the random source: saved games are rebuilt from their
// seed, so the sequence must never change between builds or compilers.
TEST(SudokuRandomSource, FixedSequenceForASeed) {
    SudokuRandom r(20240601);
    std::vector<int> draws;
    for (int i = 0; i < 12; ++i) draws.push_back(r.nextInt(1000));
    std::vector<int> list{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The shuffle continues the stream after the twelve draws, so a change in how many raw values
    // a draw consumes shows up here too.
    r.shuffle(list);
    const std::vector<int> expectedDraws = {349, 493, 900, 576, 692, 341, 68, 426, 905, 387, 416, 358};
    const std::vector<int> expectedShuffle = {5, 7, 1, 8, 9, 4, 6, 2, 3};
    EXPECT_EQ(draws, expectedDraws);
    EXPECT_EQ(list, expectedShuffle);

    SudokuRandom a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 50; ++i) {
        const int x = a.nextInt(97);
        EXPECT_EQ(x, b.nextInt(97));
        // Once a difference is found, the short circuit stops drawing from c; only a and b stay in
        // step to the end.
        differs = differs || x != c.nextInt(97);
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 97);
    }
    EXPECT_TRUE(differs);
    // Bounds of 1 and 0 both give 0, so a caller can pass an empty range without a division by
    // zero.
    EXPECT_EQ(a.nextInt(1), 0);
    EXPECT_EQ(a.nextInt(0), 0);
}

TEST(SudokuRandomSource, BoundedDrawIsUniform) {
    SudokuRandom r(1);
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 30000; ++i) ++counts[r.nextInt(3)];
    // The standard deviation of each count is about 82, so 400 allows nearly five of them; the
    // fixed seed makes the outcome repeatable.
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
}
