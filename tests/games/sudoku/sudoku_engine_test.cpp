#include <gtest/gtest.h>

#include "games/sudoku/sudoku_engine.h"
#include "sudoku_test_util.h"

using namespace sudoku_test;

namespace {
std::vector<int> values(const SudokuCellSet& s) { return s.values(); }
}  // namespace

TEST(SudokuEngine, UnitConflictsInInsertionOrder) {
    const SudokuPuzzle p = classic(std::vector<int>(81, 0), standardSolution());
    std::vector<int> board(81, 0);
    EXPECT_TRUE(SudokuEngine::conflicts(p, board).isEmpty());
    board[1] = 5;
    board[4] = 5;
    EXPECT_EQ(values(SudokuEngine::conflicts(p, board)), (std::vector<int>{1, 4}));
    board[7] = 5;
    EXPECT_EQ(values(SudokuEngine::conflicts(p, board)), (std::vector<int>{1, 4, 7}));
    board[9] = 5;  // same box as cell 1, so it joins through the box
    const auto s = SudokuEngine::conflicts(p, board);
    EXPECT_EQ(values(s), (std::vector<int>{1, 4, 7, 9}));
    EXPECT_TRUE(s.contains(9));
    EXPECT_FALSE(s.contains(0));
    EXPECT_TRUE(SudokuEngine::conflicts(p, std::vector<int>(80, 0)).isEmpty());
    EXPECT_FALSE(SudokuEngine::isSolved(p, std::vector<int>(80, 0)));
}

TEST(SudokuEngine, VariantConflicts) {
    SudokuPuzzle k = classic(std::vector<int>(81, 0), standardSolution());
    k.variant = SudokuVariant::killer;
    k.cages = {{{0, 1, 2}, 6}};
    std::vector<int> board(81, 0);
    board[0] = 1;
    board[1] = 2;
    EXPECT_TRUE(SudokuEngine::conflicts(k, board).isEmpty());  // partly filled: no sum check
    board[2] = 4;
    EXPECT_EQ(values(SudokuEngine::conflicts(k, board)), (std::vector<int>{0, 1, 2}));
    board[2] = 3;
    EXPECT_TRUE(SudokuEngine::conflicts(k, board).isEmpty());

    SudokuPuzzle cage = k;
    cage.cages = {{{0, 9}, 10}};  // cage across two rows: repeats count inside it
    std::vector<int> b2(81, 0);
    b2[0] = 5;
    b2[9] = 5;
    EXPECT_EQ(values(SudokuEngine::conflicts(cage, b2)), (std::vector<int>{0, 9}));

    SudokuPuzzle q = classic(std::vector<int>(81, 0));
    q.inequalities = {{3, 4}};
    std::vector<int> b3(81, 0);
    b3[3] = 6;
    b3[4] = 6;
    // Equal digits break the edge too (and the row, first).
    EXPECT_EQ(values(SudokuEngine::conflicts(q, b3)), (std::vector<int>{3, 4}));
    b3[4] = 2;
    EXPECT_EQ(values(SudokuEngine::conflicts(q, b3)), (std::vector<int>{3, 4}));
    b3[4] = 7;
    EXPECT_TRUE(SudokuEngine::conflicts(q, b3).isEmpty());

    SudokuPuzzle eo = classic(std::vector<int>(81, 0));
    eo.evenCells = {10};
    eo.oddCells = {20};
    std::vector<int> b4(81, 0);
    EXPECT_TRUE(SudokuEngine::conflicts(eo, b4).isEmpty());
    b4[10] = 3;
    b4[20] = 4;
    EXPECT_EQ(values(SudokuEngine::conflicts(eo, b4)), (std::vector<int>{10, 20}));

    SudokuPuzzle g = classic(std::vector<int>(81, 0));
    g.givens[30] = 8;
    std::vector<int> b5(81, 0);
    b5[30] = 2;
    EXPECT_EQ(values(SudokuEngine::conflicts(g, b5)), (std::vector<int>{30}));
}

TEST(SudokuEngine, SolvedMeansEveryConstraintHolds) {
    const auto solution = grid(kSinglesSolution);
    SudokuPuzzle p = classic(grid(kSinglesPuzzle), solution);
    EXPECT_TRUE(SudokuEngine::isSolved(p, solution));
    auto partial = solution;
    partial[2] = 0;
    EXPECT_FALSE(SudokuEngine::isSolved(p, partial));
    // Another valid filling counts, even against a different stored solution.
    SudokuPuzzle open = classic(std::vector<int>(81, 0), solution);
    EXPECT_TRUE(SudokuEngine::isSolved(open, standardSolution()));
    // A filling that contradicts a clue does not.
    EXPECT_FALSE(SudokuEngine::isSolved(p, standardSolution()));

    // Inactive cells are ignored.
    SudokuPuzzle holes = open;
    holes.active[0] = false;
    auto b = standardSolution();
    b[0] = 0;
    EXPECT_TRUE(SudokuEngine::isSolved(holes, b));
}

TEST(SudokuEngine, HintCell) {
    const auto solution = grid(kSinglesSolution);
    const SudokuPuzzle p = classic(grid(kSinglesPuzzle), solution);

    // No conflict: the first empty cell with one candidate left.
    std::vector<int> board = p.givens;
    auto hint = SudokuEngine::hintCell(p, board);
    ASSERT_TRUE(hint);
    EXPECT_EQ(board[size_t(*hint)], 0);

    // A conflict with a clue: the player's cell, not the clue (cell 0 is a clue 5).
    board[2] = 5;
    EXPECT_EQ(SudokuEngine::hintCell(p, board), std::optional<int>(2));

    // Two player digits clash; the one that already holds its solution digit is kept.
    board = p.givens;
    board[2] = 4;   // right
    board[18] = 4;  // wrong, same box
    EXPECT_EQ(SudokuEngine::hintCell(p, board), std::optional<int>(18));
    // A clash between a clue and a right digit leaves nothing worth a hint.
    board = p.givens;
    board[2] = 4;
    board[20] = 4;  // cell 20 is a clue 8: the board contradicts it
    EXPECT_EQ(SudokuEngine::hintCell(p, board), std::nullopt);

    // A full valid board needs no hint.
    EXPECT_EQ(SudokuEngine::hintCell(p, solution), std::nullopt);
    // A wrong digit that clashes with nothing yet but makes the position impossible.
    board = p.givens;
    board[2] = 2;  // the solution has 4 here
    ASSERT_TRUE(SudokuEngine::conflicts(p, board).isEmpty());
    EXPECT_EQ(SudokuEngine::hintCell(p, board), std::nullopt);
    EXPECT_EQ(SudokuEngine::hintCell(p, std::vector<int>(80, 0)), std::nullopt);

    // With no single left the first cell with the fewest candidates is chosen.
    const SudokuPuzzle empty = classic(std::vector<int>(81, 0), standardSolution());
    EXPECT_EQ(SudokuEngine::hintCell(empty, std::vector<int>(81, 0)), std::optional<int>(0));
}
