/*
 * Plays G2048Game without a window: a test lays out a board with setGrid(), makes moves and reads
 * back the tiles and the score. GameResultsLog takes the place of the app's results and collects
 * the sounds, saved bests and submitted scores, so the order of those effects can be checked too.
 * The 16 cells are numbered row by row, and cells left out of a grid are empty. New tiles come
 * from the seed given to the constructor, so two games with one seed and the same moves stay
 * equal, which several tests use to get their expected board.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "games/g2048/g2048_game.h"
#include "support/game_results_log.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;

namespace {

// The board without the tile the last move spawned.
G2048Grid g2048WithoutSpawn(const G2048Game& g) {
    // The new tile lands on a cell the test cannot name beforehand, so it is left out and the rest
    // can be compared exactly.
    G2048Grid out{};
    for (const G2048Tile& t : g.tiles())
        if (!t.spawn) out[size_t(t.index)] = t.value;
    return out;
}

// A line laid into row 1 (horizontal moves) or column 2 (vertical ones).
int g2048Cell(bool vertical, int k) { return vertical ? k * 4 + 2 : 4 + k; }

}  // namespace

TEST(G2048RulesTest, LinesMergeOncePerTileFromTheWallSide) {
    // Lines are written from the left or the top even when the move goes right or down. In
    // {4,2,2,4} moved right, the two 2s become a 4 that stops beside the old 4, giving {0,4,4,4}
    // and a gain of 4, not 12.
    const struct {
        int dx, dy;
        std::array<int, 4> line, want;  // from top or left
        int gain;
    } cases[] = {
        {-1, 0, {2, 2, 2, 2}, {4, 4, 0, 0}, 8},
        {-1, 0, {2, 2, 4, 0}, {4, 4, 0, 0}, 4},  // the new 4 does not merge again
        {-1, 0, {4, 4, 8, 8}, {8, 16, 0, 0}, 24},
        {-1, 0, {2, 0, 2, 0}, {4, 0, 0, 0}, 4},
        {-1, 0, {8, 0, 0, 8}, {16, 0, 0, 0}, 16},
        {1, 0, {2, 2, 2, 0}, {0, 0, 2, 4}, 4},  // pairs form at the wall moved toward
        {1, 0, {4, 2, 2, 4}, {0, 4, 4, 4}, 4},
        {0, -1, {2, 2, 4, 4}, {4, 8, 0, 0}, 12},
        {0, 1, {2, 0, 0, 2}, {0, 0, 0, 4}, 4},
        {0, 1, {2, 2, 2, 2}, {0, 0, 4, 4}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy << " line " << c.line[0] << c.line[1]
                                        << c.line[2] << c.line[3]);
        GameResultsLog log;
        G2048Game g(log.results(), 7);
        const bool vertical = c.dy != 0;
        G2048Grid grid{};
        // Cell k of the line is 4 + k across and k * 4 + 2 down, so k = 3 is cell 7 or cell 14.
        for (int k = 0; k < 4; ++k) grid[size_t(g2048Cell(vertical, k))] = c.line[size_t(k)];
        g.setGrid(grid);
        // The survivor of a merge keeps its id: the tile nearer the wall.
        const int wall = (c.dx < 0 || c.dy < 0) ? 0 : 3;
        // 0 stands for an empty wall cell, as in {2,2,2,0} moved right; there is no tile to follow
        // then and the id check is skipped.
        int wallId = 0;
        for (const G2048Tile& t : g.tiles())
            if (t.index == g2048Cell(vertical, wall)) wallId = t.id;
        ASSERT_TRUE(g.move(c.dx, c.dy));
        const G2048Grid after = g2048WithoutSpawn(g);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(after[size_t(g2048Cell(vertical, k))], c.want[size_t(k)]) << "cell " << k;
        EXPECT_EQ(g.score(), c.gain);
        for (const G2048Tile& t : g.tiles()) {
            if (wallId != 0 && t.id == wallId) {
                EXPECT_EQ(t.index, g2048Cell(vertical, wall));
            }
        }
        // One sound for the whole move, even when two pairs merge, and the merge sound takes the
        // place of the move sound.
        EXPECT_EQ(log.sounds, QStringList{c.gain > 0 ? u"merge"_s : u"move"_s});
        int spawned = 0;
        for (const G2048Tile& t : g.tiles()) spawned += t.spawn;
        EXPECT_EQ(spawned, 1);
        EXPECT_TRUE(g.canUndo());
    }
}

TEST(G2048RulesTest, AMoveThatChangesNothingIsRefusedSilently) {
    GameResultsLog log;
    G2048Game g(log.results(), 1);
    // The four tiles fill the top row and all differ, so neither left nor up can shift or merge
    // anything.
    g.setGrid({2, 4, 8, 16});
    EXPECT_FALSE(g.move(-1, 0));
    EXPECT_FALSE(g.move(0, -1));
    // Still four tiles: a refused move brings no new one.
    EXPECT_EQ(g.tiles().size(), 4);
    EXPECT_FALSE(g.canUndo());
    EXPECT_TRUE(log.sounds.isEmpty());
    EXPECT_EQ(g.score(), 0);
}

TEST(G2048RulesTest, SpawnsAFourOneTimeInTenOnAFreeCellFromTheSeed) {
    GameResultsLog log;
    G2048Game g(log.results(), 2026);
    int fours = 0, tiles = 0;
    for (int game = 0; game < 2000; ++game) {
        g.newGame();
        ASSERT_EQ(g.tiles().size(), 2);
        EXPECT_NE(g.tiles()[0].index, g.tiles()[1].index);
        for (const G2048Tile& t : g.tiles()) {
            EXPECT_TRUE(t.spawn);
            fours += t.value == 4;
            ++tiles;
        }
    }
    // 2000 games with two tiles each give 4000 draws. The standard deviation of the share is then
    // about 0.005, so 0.012 leaves some 2.5 of them, and the fixed seed makes the result the same
    // on each run.
    EXPECT_NEAR(double(fours) / tiles, 0.1, 0.012);
    // The same seed deals the same games.
    G2048Game a(log.results(), 99), b(log.results(), 99);
    for (int i = 0; i < 20; ++i) {
        a.newGame();
        b.newGame();
        EXPECT_EQ(a.grid(), b.grid());
    }
    // A spawn lands on the only cell a move frees.
    G2048Game full(log.results(), 3);
    // Only the two 2s can merge when moving left. The top row becomes 4, 4, 8 and leaves cell 3 as
    // the one place for the new tile.
    full.setGrid({2, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 4, 8, 16, 32, 64});
    ASSERT_TRUE(full.move(-1, 0));
    const G2048Grid after = full.grid();
    EXPECT_TRUE(after[3] == 2 || after[3] == 4);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), 0);
}

TEST(G2048RulesTest, UndoGoesBackOneMoveOnly) {
    GameResultsLog log;
    G2048Game g(log.results(), 5);
    // Moving left merges 2+2 and 4+4, which gives 4 + 8 = 12, the score expected after the undo.
    const G2048Grid start{2, 2, 0, 0, 0, 4, 0, 4};
    g.setGrid(start);
    ASSERT_TRUE(g.move(-1, 0));
    ASSERT_TRUE(g.move(0, 1));
    const int score = g.score();
    // A second game with the same seed makes just the first move, so the expected board includes
    // the tile that move brought in.
    const G2048Grid before = [&] {
        G2048Game copy(log.results(), 5);
        copy.setGrid(start);
        copy.move(-1, 0);
        return copy.grid();
    }();
    log.clear();
    g.undo();
    EXPECT_EQ(g.grid(), before);
    EXPECT_EQ(g.score(), 12);
    // The second move may or may not have merged something, depending on where the new tile fell,
    // so its score is at least 12.
    EXPECT_LE(g.score(), score);
    EXPECT_EQ(log.sounds, QStringList{u"tap"_s});
    EXPECT_FALSE(g.canUndo());
    g.undo();  // a second undo in a row does nothing
    EXPECT_EQ(g.grid(), before);
    EXPECT_EQ(log.sounds.size(), 1);
    // The restored tiles carry neither mark, so going back does not look like a fresh merge or a
    // new tile.
    for (const G2048Tile& t : g.tiles()) EXPECT_FALSE(t.pop || t.spawn);
}

TEST(G2048RulesTest, WinAtTheFirst2048AndOverWhenNoMoveIsLeft) {
    GameResultsLog log;
    G2048Game g(log.results(), 8);
    g.start();
    g.setGrid({1024, 1024});
    ASSERT_TRUE(g.move(-1, 0));
    EXPECT_TRUE(g.won());
    EXPECT_EQ(g.resultTitle(), u"2048！"_s);
    EXPECT_EQ(g.resultSubtitle(), u"本局得分 2048"_s);
    EXPECT_EQ(log.sounds, (QStringList{u"merge"_s, u"win"_s}));
    // The win submits the score at once, though the game can go on.
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"2048"_s, 2048}}));
    // Playing on: the jingle again, no second submission, the best follows.
    log.clear();
    // Down is tried only if the move to the right is refused.
    ASSERT_TRUE(g.move(1, 0) || g.move(0, 1));
    EXPECT_TRUE(log.sounds.contains(u"win"_s));
    EXPECT_TRUE(log.submitted.isEmpty());
    EXPECT_EQ(g.best(), g.score());

    // Full and locked after the move: over, the move sound then the loss.
    G2048Game o(log.results(), 8);
    o.start();
    log.clear();
    // Moving right shifts the last row to 8, 16, 8 and frees its first cell. A new 2 or 4 there
    // matches neither the 8 above nor the 8 beside it, so the board is locked whichever comes.
    o.setGrid({2, 4, 2, 4, 4, 2, 4, 2, 8, 4, 2, 4, 8, 16, 8, 0});
    EXPECT_FALSE(o.over());
    ASSERT_TRUE(o.move(1, 0));
    EXPECT_TRUE(o.over());
    EXPECT_EQ(o.resultTitle(), u"游戏结束"_s);
    EXPECT_EQ(log.sounds, (QStringList{u"move"_s, u"lose"_s}));
    EXPECT_EQ(log.submitted.size(), 1);
    EXPECT_FALSE(o.move(-1, 0));  // refused once over
    o.undo();  // undo after the loss plays on
    EXPECT_FALSE(o.over());
    EXPECT_TRUE(o.resultTitle().isEmpty());
    EXPECT_TRUE(G2048Game::canMove(o.grid()));

    // No equal neighbours and no gap. The next board has a pair of 4s in its last corner, and the
    // one after it has two 2s one above the other in the first column, each enough for a move.
    EXPECT_FALSE(G2048Game::canMove({2, 4, 2, 4, 4, 2, 4, 2, 2, 4, 2, 4, 4, 2, 4, 2}));
    EXPECT_TRUE(G2048Game::canMove({2, 4, 2, 4, 4, 2, 4, 2, 2, 4, 2, 4, 4, 2, 4, 4}));
    EXPECT_TRUE(G2048Game::canMove({2, 4, 2, 4, 4, 2, 4, 2, 2, 4, 2, 4, 2, 8, 16, 32}));
}

TEST(G2048RulesTest, BestIsSavedAsSoonAsPassedAndANewGameKeepsBestAndIds) {
    GameResultsLog log;
    log.bests.insert(u"2048"_s, 20);
    G2048Game g(log.results(), 11);
    g.start();
    EXPECT_EQ(g.best(), 20);
    g.setGrid({4, 4});
    g.move(-1, 0);  // 8
    EXPECT_TRUE(log.saved.isEmpty());
    g.setGrid({8, 8});
    // setGrid() leaves the score alone, so this 16 adds to the 8 from before and makes 24.
    g.move(-1, 0);  // 24 passes 20
    EXPECT_EQ(log.saved, (QList<std::pair<QString, int>>{{u"2048"_s, 24}}));
    EXPECT_EQ(g.best(), 24);
    int maxId = 0;
    for (const G2048Tile& t : g.tiles()) maxId = std::max(maxId, t.id);
    g.newGame();
    EXPECT_EQ(g.score(), 0);
    EXPECT_EQ(g.best(), 24);
    // Ids go on counting through a new game, so a new tile cannot be taken for one from the old
    // board.
    for (const G2048Tile& t : g.tiles()) EXPECT_GT(t.id, maxId);
}

TEST(G2048RulesTest, ArrowsAndWasdMoveAndRepeatsAreIgnored) {
    const struct {
        int key;
        int dx, dy;
    } keys[] = {{Qt::Key_Left, -1, 0}, {Qt::Key_A, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_D, 1, 0},
                {Qt::Key_Up, 0, -1},   {Qt::Key_W, 0, -1}, {Qt::Key_Down, 0, 1},  {Qt::Key_S, 0, 1}};
    GameResultsLog log;
    for (const auto& k : keys) {
        G2048Game g(log.results(), 4), want(log.results(), 4);
        // The tile sits at cell 5, away from all four walls, so each direction has somewhere to
        // move it.
        g.setGrid({0, 0, 0, 0, 0, 2, 0, 0});
        want.setGrid({0, 0, 0, 0, 0, 2, 0, 0});
        // A repeat still reports the key as handled although the board stays as it is; keys the
        // game does not use return false.
        EXPECT_TRUE(g.key(k.key, true));
        EXPECT_EQ(g.grid(), want.grid()) << "a repeat moves nothing";
        EXPECT_TRUE(g.key(k.key, false));
        want.move(k.dx, k.dy);
        EXPECT_EQ(g.grid(), want.grid()) << k.key;
    }
    G2048Game g(log.results(), 4);
    EXPECT_FALSE(g.key(Qt::Key_Q, false));
    EXPECT_FALSE(g.key(Qt::Key_Space, false));
}
