// The fast searches must walk the literal search's tree exactly: same
// counts, same node counts (so the same node-limit outcomes), same seeded
// solutions, and so the same generated puzzles. The one exception is
// counting on the classic board, where the band search prunes harder: the
// same counts from a smaller tree.

#include <gtest/gtest.h>

#include "games/sudoku/sudoku_constraint_index.h"
#include "games/sudoku/sudoku_generator.h"
#include "games/sudoku/sudoku_random.h"
#include "games/sudoku/sudoku_search.h"
#include "games/sudoku/sudoku_search_engines.h"
#include "sudoku_test_util.h"

#include <functional>
#include <set>

using namespace sudoku_test;
using D = SudokuDifficulty;
using E = SudokuSearchEngine;

namespace {

// The board of one mode, with its full solution and no clues.
struct Board {
    std::string name;
    std::function<SudokuPuzzle(SudokuRandom&)> make;
};

SudokuPuzzle flat(SudokuVariant v, std::vector<int> solution) {
    SudokuPuzzle p = classic(std::vector<int>(81, 0), std::move(solution));
    p.variant = v;
    return p;
}

std::vector<int> randomSolution(SudokuRandom& r) {
    return digitsPermuted(permuteGrid(standardSolution(), bandRows(r), bandCols(r)), r);
}

SudokuPuzzle overlapBoard(int count, bool windmill, SudokuRandom& r) {
    const OverlapLayout l = windmill ? OverlapLayout{21, 21, windmillGrids()} : overlapLayout(count);
    SudokuPuzzle p;
    p.variant = SudokuVariant::overlap;
    p.overlapCount = count;
    p.windmill = windmill;
    p.rows = l.rows;
    p.cols = l.cols;
    p.grids = l.grids;
    p.active = overlapActive(l.grids, l.rows, l.cols);
    p.solution = digitsPermuted(overlapSolution(l.rows, l.cols), r);
    for (size_t i = 0; i < p.solution.size(); ++i)
        if (!p.active[i]) p.solution[i] = 0;
    p.givens.assign(p.solution.size(), 0);
    p.regions.assign(p.solution.size(), -1);
    p.units = overlapUnits(l.grids, l.cols);
    return p;
}

std::vector<Board> boards() {
    std::vector<Board> out;
    out.push_back({"classic", [](SudokuRandom& r) { return flat(SudokuVariant::classic, randomSolution(r)); }});
    out.push_back({"jigsaw", [](SudokuRandom& r) {
                       const JigsawLayout l = randomJigsawLayout(r);
                       SudokuPuzzle p = flat(SudokuVariant::jigsaw, l.solution);
                       p.regions = l.regions;
                       p.units.resize(18);
                       for (auto& u : regionUnits(l.regions)) p.units.push_back(u);
                       return p;
                   }});
    out.push_back({"diagonal", [](SudokuRandom& r) {
                       SudokuPuzzle p = flat(SudokuVariant::diagonal, {});
                       p.units = classicUnits(true);
                       const SudokuConstraintIndex idx(p);
                       p.solution = *SudokuSearch(idx, E::literal).findSolution(*idx.initialDomains(), r);
                       return p;
                   }});
    out.push_back({"evenOdd", [](SudokuRandom& r) {
                       SudokuPuzzle p = flat(SudokuVariant::evenOdd, randomSolution(r));
                       for (int c = 0; c < 81; ++c)
                           if (r.nextInt(3) == 0) (p.solution[size_t(c)] % 2 ? p.oddCells : p.evenCells).insert(c);
                       return p;
                   }});
    out.push_back({"inequality", [](SudokuRandom& r) {
                       SudokuPuzzle p = flat(SudokuVariant::inequality, randomSolution(r));
                       for (int c = 0; c < 81; ++c) {
                           for (int n : {c + 1, c + 9}) {
                               if ((n == c + 1 && c % 9 == 8) || n >= 81 || r.nextInt(3) != 0) continue;
                               const bool lt = p.solution[size_t(c)] < p.solution[size_t(n)];
                               p.inequalities.push_back(lt ? SudokuEdge{c, n} : SudokuEdge{n, c});
                           }
                       }
                       return p;
                   }});
    out.push_back({"killer", [](SudokuRandom& r) {
                       SudokuPuzzle p = flat(SudokuVariant::killer, randomSolution(r));
                       for (int row = 0; row < 9; ++row)
                           for (int c = 0; c < 9; c += 3) {
                               const int a = 9 * row + c;
                               if (r.nextInt(4) == 0) continue;
                               p.cages.push_back({{a, a + 1, a + 2},
                                                  p.solution[size_t(a)] + p.solution[size_t(a + 1)] +
                                                      p.solution[size_t(a + 2)]});
                           }
                       return p;
                   }});
    for (int n : {2, 3, 4, 5, 8, 13})
        out.push_back({"overlap-" + std::to_string(n), [n](SudokuRandom& r) { return overlapBoard(n, false, r); }});
    out.push_back({"windmill", [](SudokuRandom& r) { return overlapBoard(5, true, r); }});
    out.push_back({"cube3d", [](SudokuRandom& r) {
                       const CubeFaceLayout l = cubeFaceLayout();
                       SudokuPuzzle p;
                       p.variant = SudokuVariant::cube3d;
                       p.cubeFaces = l.faces;
                       p.cellCountOverride = l.cellCount;
                       p.units = l.units;
                       p.regions = l.regions;
                       p.active.assign(size_t(l.cellCount), true);
                       p.givens.assign(size_t(l.cellCount), 0);
                       p.solution = digitsPermuted(decodeSolution(cubeSolutions()[size_t(r.nextInt(4))]), r);
                       return p;
                   }});
    return out;
}

// Keeps each clue with the given chance; now and then a wrong digit, so
// contradictions are covered as well as unique and open boards.
std::vector<int> someClues(const SudokuPuzzle& p, SudokuRandom& r, int keepPercent) {
    std::vector<int> board(p.solution.size(), 0);
    for (size_t i = 0; i < board.size(); ++i)
        if (p.isActive(int(i)) && r.nextInt(100) < keepPercent) board[i] = p.solution[i];
    if (r.nextInt(6) == 0) {
        const int c = r.nextInt(int(board.size()));
        if (p.isActive(c)) board[size_t(c)] = r.nextInt(9) + 1;
    }
    return board;
}

}  // namespace

TEST(SudokuSearchEquivalence, FastSearchIsTheLiteralTreeOnEveryBoard) {
    for (const auto& board : boards()) {
        SCOPED_TRACE(board.name);
        SudokuRandom r(std::hash<std::string>{}(board.name) & 0xffff);
        const bool big = board.name.rfind("overlap", 0) == 0 || board.name == "windmill" || board.name == "cube3d";
        const int puzzles = big ? 24 : 400;
        int outcomes[4] = {0, 0, 0, 0};  // -1, 0, 1, 2
        for (int i = 0; i < puzzles; ++i) {
            const SudokuPuzzle p = board.make(r);
            const SudokuConstraintIndex index(p);
            const SudokuSearch fast(index), literal(index, E::literal);
            // Density from very open to nearly full.
            const int keep = 15 + r.nextInt(70);
            const std::vector<int> clues = someClues(p, r, keep);
            const auto d = index.initialDomains(clues, false);
            if (!d) continue;
            // Every fourth run on a short node limit, so limits that run out are compared too.
            const int limit = i % 4 == 0 ? 1 + r.nextInt(i % 8 == 0 ? 3 : 40) : 200000;
            const int a = fast.countSolutions(*d, limit);
            const int b = literal.countSolutions(*d, limit);
            if (index.searchTables().band) {
                // Another tree: a limit may run out in one search and not the
                // other. (The unlimited runs compare the band search's counts.)
                const int full = limit == 200000 ? b : fast.countSolutions(*d, 200000);
                ASSERT_TRUE(a == -1 || a == full) << "puzzle " << i;
                ASSERT_TRUE(b == -1 || b == full) << "puzzle " << i;
                if (limit == 200000) ASSERT_EQ(a, b) << "puzzle " << i;
            } else {
                ASSERT_EQ(a, b) << "puzzle " << i;
                ASSERT_EQ(fast.lastNodes(), literal.lastNodes()) << "puzzle " << i;
            }
            ++outcomes[a + 1];
            const std::int64_t seed = r.nextInt(1 << 30);
            SudokuRandom ra(seed), rb(seed);
            const auto sa = fast.findSolution(*d, ra);
            const auto sb = literal.findSolution(*d, rb);
            ASSERT_EQ(sa, sb) << "puzzle " << i;
            ASSERT_EQ(fast.lastNodes(), literal.lastNodes()) << "puzzle " << i;
            ASSERT_EQ(ra.nextU64(), rb.nextU64()) << "puzzle " << i;  // the same draws were taken
        }
        // The sample reaches every outcome, so each path was compared.
        EXPECT_GT(outcomes[0], 0);
        EXPECT_GT(outcomes[1], 0);
        EXPECT_GT(outcomes[2], 0);
        EXPECT_GT(outcomes[3], 0);
    }
}

TEST(SudokuSearchEquivalence, EachBoardTakesTheSearchItsRulesAllow) {
    for (const auto& board : boards()) {
        SudokuRandom r(1);
        const SudokuConstraintIndex index(board.make(r));
        const auto& t = index.searchTables();
        const bool bits = board.name == "classic" || board.name == "jigsaw" || board.name == "diagonal" ||
                          board.name == "evenOdd";
        EXPECT_EQ(bool(t.bits), bits) << board.name;
        EXPECT_EQ(bool(t.cells), !bits) << board.name;
        EXPECT_EQ(t.band, board.name == "classic" || board.name == "evenOdd") << board.name;
    }
}

// Contradictions the bit search (finding a solution) and the band search
// (counting) have to find on their own: a cell that is the only place of two
// digits, a digit with no place, two equal clues.
TEST(SudokuSearchEquivalence, BitSearchContradictionsAndOpenBoards) {
    const SudokuConstraintIndex index(classic(std::vector<int>(81, 0)));
    const SudokuSearch fast(index), literal(index, E::literal);
    auto both = [&](const SudokuDomains& d) {
        const int a = fast.countSolutions(d, 100000);
        EXPECT_EQ(a, literal.countSolutions(d, 100000));
        SudokuRandom ra(7), rb(7);
        EXPECT_EQ(fast.findSolution(d, ra), literal.findSolution(d, rb));
        EXPECT_EQ(fast.lastNodes(), literal.lastNodes());
        return a;
    };
    // Row 0: digits 1 and 2 both only fit cell 0.
    SudokuDomains twoInOne(81, 511u);
    for (int c = 1; c < 9; ++c) twoInOne[size_t(c)] = 511u & ~3u;
    EXPECT_EQ(both(twoInOne), 0);
    // Digit 9 has no place in row 4.
    SudokuDomains missing(81, 511u);
    for (int c = 36; c < 45; ++c) missing[size_t(c)] = 255u;
    EXPECT_EQ(both(missing), 0);
    // Two equal clues in one box.
    SudokuDomains twins(81, 511u);
    twins[0] = twins[10] = 16u;
    EXPECT_EQ(both(twins), 0);
    // An empty cell.
    SudokuDomains empty(81, 511u);
    empty[40] = 0;
    EXPECT_EQ(both(empty), 0);
    // Digit 3 has no place in column 7, nor in box 4.
    SudokuDomains noColumn(81, 511u), noBox(81, 511u);
    for (int r = 0; r < 9; ++r) noColumn[size_t(9 * r + 7)] = 511u & ~4u;
    for (int c : {30, 31, 32, 39, 40, 41, 48, 49, 50}) noBox[size_t(c)] = 511u & ~4u;
    EXPECT_EQ(both(noColumn), 0);
    EXPECT_EQ(both(noBox), 0);
    // The same in the last band (the search keeps it in a word of its own):
    // digit 5 without a place in row 8, and in box 8.
    SudokuDomains noLastRow(81, 511u), noLastBox(81, 511u);
    for (int c = 72; c < 81; ++c) noLastRow[size_t(c)] = 511u & ~16u;
    for (int c : {60, 61, 62, 69, 70, 71, 78, 79, 80}) noLastBox[size_t(c)] = 511u & ~16u;
    EXPECT_EQ(both(noLastRow), 0);
    EXPECT_EQ(both(noLastBox), 0);
    // Open and solved boards.
    EXPECT_EQ(both(*index.initialDomains()), 2);
    EXPECT_EQ(both(*index.initialDomains(standardSolution(), false)), 1);
    // Emptying the four cells of a swappable rectangle (x y over y x, in two
    // boxes) leaves exactly two solutions.
    bool found = false;
    for (std::int64_t seed = 1; seed < 50 && !found; ++seed) {
        SudokuRandom r(seed);
        const std::vector<int> full = *literal.findSolution(*index.initialDomains(), r);
        auto box = [](int cell) { return (cell / 27) * 3 + (cell % 9) / 3; };
        for (int a = 0; a < 81 && !found; ++a)
            for (int e = a + 10; e < 81 && !found; ++e) {
                const int b = 9 * (a / 9) + e % 9, c = 9 * (e / 9) + a % 9;
                if (e / 9 == a / 9 || e % 9 <= a % 9) continue;
                const std::set<int> boxes{box(a), box(b), box(c), box(e)};
                if (boxes.size() != 2 || full[size_t(a)] != full[size_t(e)] || full[size_t(b)] != full[size_t(c)])
                    continue;
                found = true;
                std::vector<int> open = full;
                for (int x : {a, b, c, e}) open[size_t(x)] = 0;
                EXPECT_EQ(both(*index.initialDomains(open, false)), 2);
            }
    }
    EXPECT_TRUE(found);
}

// What singles cannot see but the band search's permutations do, at the
// root: digit 1 kept to box 0 in two rows of band 0 (the box would need it
// twice), and the same down a stack (box 0 in two columns of stack 0).
TEST(SudokuSearchEquivalence, BandSearchPermutationsAtTheRoot) {
    const SudokuConstraintIndex index(classic(std::vector<int>(81, 0)));
    ASSERT_TRUE(index.searchTables().band);
    const SudokuSearch fast(index), literal(index, E::literal);
    SudokuDomains rows(81, 511u), cols(81, 511u);
    for (int c = 3; c < 9; ++c) rows[size_t(c)] = rows[size_t(9 + c)] = 511u & ~1u;
    for (int r = 3; r < 9; ++r) cols[size_t(9 * r)] = cols[size_t(9 * r + 1)] = 511u & ~1u;
    for (const auto* d : {&rows, &cols}) {
        EXPECT_EQ(fast.countSolutions(*d, 100000), 0);
        EXPECT_EQ(fast.lastNodes(), 1);
        EXPECT_EQ(literal.countSolutions(*d, 1000), -1);  // singles alone branch on and on
    }
}

// Units beyond rows, columns and boxes (here the diagonals): a digit without
// a place on one, two digits with one place.
TEST(SudokuSearchEquivalence, BitSearchOtherUnits) {
    SudokuPuzzle p = classic(std::vector<int>(81, 0));
    p.variant = SudokuVariant::diagonal;
    p.units = classicUnits(true);
    const SudokuConstraintIndex index(p);
    const SudokuSearch fast(index), literal(index, E::literal);
    auto both = [&](const SudokuDomains& d) {
        const int a = fast.countSolutions(d, 100000);
        EXPECT_EQ(a, literal.countSolutions(d, 100000));
        EXPECT_EQ(fast.lastNodes(), literal.lastNodes());
        return a;
    };
    SudokuDomains noPlace(81, 511u), onePlace(81, 511u);
    for (int i = 0; i < 9; ++i) noPlace[size_t(10 * i)] = 511u & ~64u;
    for (int i = 1; i < 9; ++i) onePlace[size_t(8 * i + 8)] = 511u & ~(1u | 256u);  // the anti-diagonal but its first cell
    EXPECT_EQ(both(noPlace), 0);
    EXPECT_EQ(both(onePlace), 0);
    EXPECT_EQ(both(*index.initialDomains()), 2);
}

// Every mode and difficulty gives the same puzzle with either search.
TEST(SudokuSearchEquivalence, GeneratedPuzzlesAreUnchanged) {
    for (const auto& mode : sudokuModes()) {
        if (mode.variant == SudokuVariant::snowflake) continue;
        const bool big = mode.variant == SudokuVariant::overlap || mode.variant == SudokuVariant::cube3d;
        for (D d : mode.difficulties) {
            const int seeds = big ? 4 : 30;
            for (int s = 0; s < seeds; ++s) {
                const std::int64_t seed = 5000 + 37 * s + sudokuIndex(d);
                const SudokuPuzzle a = SudokuGenerator::generate(mode, d, seed);
                const SudokuPuzzle b = SudokuGenerator::generate(mode, d, seed, nullptr, E::literal);
                ASSERT_EQ(a.givens, b.givens) << mode.key.toStdString() << " " << int(d) << " " << seed;
                ASSERT_EQ(a.solution, b.solution) << mode.key.toStdString();
                ASSERT_EQ(a.cages, b.cages) << mode.key.toStdString();
                ASSERT_EQ(a.inequalities, b.inequalities) << mode.key.toStdString();
                ASSERT_EQ(a.difficultyScore, b.difficultyScore) << mode.key.toStdString();
                ASSERT_EQ(a.difficultyMet, b.difficultyMet) << mode.key.toStdString();
            }
        }
    }
}

// The cell search takes the root's givens out a unit at a time: two equal
// givens in a unit, a cell the givens leave empty, and a unique board.
TEST(SudokuSearchEquivalence, CellSearchRootGivens) {
    SudokuRandom r(3);
    const SudokuPuzzle p = overlapBoard(2, false, r);
    const SudokuConstraintIndex index(p);
    ASSERT_TRUE(index.searchTables().cells);
    const SudokuSearch fast(index), literal(index, E::literal);
    auto both = [&](const std::vector<int>& board) {
        const auto d = index.initialDomains(board, false);
        EXPECT_TRUE(d);
        const int a = fast.countSolutions(*d, 100000);
        EXPECT_EQ(a, literal.countSolutions(*d, 100000));
        EXPECT_EQ(fast.lastNodes(), literal.lastNodes());
        return a;
    };
    const std::vector<int>& u = index.units().front();
    std::vector<int> twins(p.solution.size(), 0);
    twins[size_t(u[0])] = twins[size_t(u[1])] = 4;
    EXPECT_EQ(both(twins), 0);
    // Every digit but the cell's own around it, and the cell's own in another unit of it.
    std::vector<int> boxedIn = p.solution;
    const int cell = u[0];
    for (int c : u) boxedIn[size_t(c)] = 0;
    for (size_t k = 1; k < u.size(); ++k) boxedIn[size_t(u[k])] = p.solution[size_t(u[k])];
    boxedIn[size_t(cell)] = 0;
    std::vector<int> wrong = boxedIn;
    for (const auto& other : index.units())
        if (&other != &u && std::find(other.begin(), other.end(), cell) != other.end()) {
            for (int c : other)
                if (c != cell && std::find(u.begin(), u.end(), c) == u.end()) {
                    wrong[size_t(c)] = p.solution[size_t(cell)];
                    break;
                }
            break;
        }
    EXPECT_EQ(both(wrong), 0);
    EXPECT_EQ(both(p.solution), 1);
    EXPECT_EQ(both(boxedIn), 1);
}
