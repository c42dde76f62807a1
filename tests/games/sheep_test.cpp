/*
 * Checks a tile-matching game on two levels: the static level functions (dealing, covering, peel
 * order, geometry) run on seeded tile lists, and whole games are driven through SheepGame. A game
 * reports outwards through the callbacks that sheepResults builds, which write into a SheepLog
 * owned by the test, so the log must outlive its games. Wins are played by picking tiles in the
 * order of peelIds, while the bar, revive and undo cases replace the deal with a hand-made row
 * through useTilesForTests. Time is moved by Clock::advance instead of by waiting.
 */
#include <gtest/gtest.h>

#include <QMap>

#include "games/sheep_game.h"
#include "games/sheep_level.h"
#include "support/app_fixture.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// Builds an unpicked tile of type 0, for cases where only id, position and layer matter.
SheepTile at(int id, double x, double y, int layer) { return {id, x, y, layer, 0, false}; }

// A type that does not occur gets no key, so values() has one entry per type present, in ascending
// type order.
QMap<int, int> typeCounts(const QList<SheepTile>& tiles) {
    QMap<int, int> out;
    for (const SheepTile& t : tiles) ++out[t.type];
    return out;
}

// What games reported through their callbacks, in call order. Two games may share one log, and
// their counts then add up.
struct SheepLog {
    QStringList sounds;
    QList<std::pair<QString, int>> submitted;
    int rounds = 0;
};

// The lambdas hold log by reference but best by value. Each key gets the same best and saving is
// ignored, so a result saved during a game never comes back through localBest.
GameResults sheepResults(SheepLog& log, int best = 0) {
    GameResults r;
    r.play = [&log](const QString& s) { log.sounds.append(s); };
    r.localBest = [best](const QString&) { return best; };
    r.saveLocalBest = [](const QString&, int) {};
    r.submitScore = [&log](const QString& k, int s, bool) { log.submitted.append({k, s}); };
    r.noteGameRound = [&log] { ++log.rounds; };
    return r;
}

// Neighbours a whole cell apart sit 11 apart at size 10 and stay clear of each other, while half a
// cell gives 5.5 and overlaps. The ratio of 1.1 is the one SheepGeom::compute gives for level one.
const SheepGeom kGeom = [] {
    SheepGeom g;
    g.tileSize = 10;
    g.stepX = g.stepY = 11;
    return g;
}();

// Takes the level off in the order its types were dealt along.
void clearByPeel(SheepGame& game) {
    // A failing ASSERT leaves only this helper, so the calling test goes on and reports its own
    // failures as well.
    const QList<int> peel = game.peelIds();
    ASSERT_EQ(peel.size(), game.tiles().size());
    for (int id : peel) {
        ASSERT_TRUE(game.pick(id, kGeom)) << id;
        // Empty slots hold -1, so ids from 0 up count as taken. The bar has seven slots, and seven
        // tiles in it end the game, so a peel order must never leave more than six after a pick.
        ASSERT_LE(int(std::count_if(game.bar().cbegin(), game.bar().cend(), [](int id) { return id >= 0; })), 6);
    }
}

}  // namespace

TEST(SheepLevelTest, LevelOneGeometryAndCovers) {
    GameRandom random(7);
    const QList<SheepTile> tiles = SheepLevels::genLevel(0, random);
    ASSERT_EQ(tiles.size(), 12);
    // The bottom layer is a 3 by 3 grid filled row by row: index 5 is column 2, row 1.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(tiles[i].layer, 0);
        EXPECT_EQ(tiles[i].x, i % 3);
        EXPECT_EQ(tiles[i].y, i / 3);
    }
    // The upper tiles stand at x 0.5, 1.5 and 2.5, all at y 1.5, half a cell off the grid below.
    for (int i = 9; i < 12; ++i) {
        EXPECT_EQ(tiles[i].layer, 1);
        EXPECT_EQ(tiles[i].x, 0.5 + (i - 9));
        EXPECT_EQ(tiles[i].y, 1.5);
    }
    // At y 1.5 the upper row overlaps rows 1 and 2, which locks ids 3 to 8. Row 0 and the upper
    // tiles themselves stay free.
    const QSet<int> locked = SheepLevels::lockedIds(tiles);
    EXPECT_EQ(locked, (QSet<int>{3, 4, 5, 6, 7, 8}));
    // The top tile at x = 2.5 covers only the bottom tiles at x = 2.
    QSet<int> byLast;
    for (const SheepTile& t : tiles)
        if (SheepLevels::covers(tiles[11], t)) byLast.insert(t.id);
    EXPECT_EQ(byLast, (QSet<int>{5, 8}));
    const QMap<int, int> counts = typeCounts(tiles);
    // Sorting makes the check independent of which type has six tiles. Each count is a multiple of
    // three, so every tile can leave in a triple.
    QList<int> sizes = counts.values();
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (QList<int>{3, 3, 6}));
}

TEST(SheepLevelTest, LevelTwoLayersTypesAndPeelOrder) {
    GameRandom random(11);
    const QList<SheepTile> tiles = SheepLevels::genLevel(1, random);
    ASSERT_EQ(tiles.size(), 300);
    QMap<int, int> perLayer;
    for (const SheepTile& t : tiles) {
        ++perLayer[t.layer];
        EXPECT_GE(t.x, 0);
        EXPECT_LE(t.x, 5);
        EXPECT_GE(t.y, 0);
        EXPECT_LE(t.y, 5);
        // Twice a coordinate must be a whole number: tiles stand only on whole or half cells.
        EXPECT_EQ(t.x * 2, std::floor(t.x * 2));
    }
    // Eight layers of 36 and one of 12 make 300. QMap sorts by key, so the list runs from layer 0
    // to layer 8.
    EXPECT_EQ(perLayer.values(), (QList<int>{36, 36, 36, 36, 36, 36, 36, 36, 12}));
    const QMap<int, int> counts = typeCounts(tiles);
    // Ten types of 21 and five of 18 make 210 + 90 = 300, again all in threes.
    for (int type = 0; type < 15; ++type) EXPECT_EQ(counts.value(type), type < 10 ? 21 : 18) << type;
    // Layers 4 to 8 stand exactly on positions of layer 3.
    QSet<std::pair<double, double>> layer3;
    // Comparing doubles exactly works here because whole and half cells have exact binary values.
    for (const SheepTile& t : tiles)
        if (t.layer == 3) layer3.insert({t.x, t.y});
    for (const SheepTile& t : tiles)
        if (t.layer >= 4) EXPECT_TRUE(layer3.contains({t.x, t.y}));

    // Every tile of the peel order is free once those before it are gone.
    GameRandom order(3);
    QList<SheepTile> board = tiles;
    const QList<SheepTile> peel = SheepLevels::peelOrder(tiles, order);
    ASSERT_EQ(peel.size(), 300);
    for (const SheepTile& t : peel) {
        ASSERT_FALSE(SheepLevels::lockedIds(board).contains(t.id));
        // Indexing by id relies on each tile's id being its place in the list. Once marked as
        // picked, the tile no longer locks others when the next round works out the locks afresh.
        board[t.id].picked = true;
    }
}

TEST(SheepLevelTest, CoverRelationAndGeometry) {
    // All four others are compared with low at (1, 1). sameLayerLater differs from it only in its
    // higher id, so within a layer the later tile counts as the upper one. oneApart merely adjoins
    // low, halfApart overlaps a quarter of its cell.
    const SheepTile low = at(0, 1, 1, 0), sameSpotHigher = at(1, 1, 1, 1), sameLayerLater = at(2, 1, 1, 0),
                    oneApart = at(3, 2, 1, 1), halfApart = at(4, 1.5, 1.5, 1);
    EXPECT_TRUE(SheepLevels::covers(sameSpotHigher, low));
    EXPECT_FALSE(SheepLevels::covers(low, sameSpotHigher));
    EXPECT_TRUE(SheepLevels::covers(sameLayerLater, low));
    EXPECT_FALSE(SheepLevels::covers(oneApart, low));
    EXPECT_TRUE(SheepLevels::covers(halfApart, low));
    QList<SheepTile> two{low, sameSpotHigher};
    two[1].picked = true;  // picked tiles cover nothing
    EXPECT_TRUE(SheepLevels::lockedIds(two).isEmpty());

    GameRandom random(1);
    const QList<SheepTile> level1 = SheepLevels::genLevel(0, random);
    // The level spans 2 cells in y and 2.5 in x; a step is 1.1 sizes and the inset 0.16 sizes on
    // each side. In y, 300 / (1.1 * 2 + 1.32) = 85.227; in x, 458 / 4.07 = 112.5, so the smaller y
    // result wins. The spare width, 458 - 4.07 * 85.227 = 111.1, is halved into offsetX.
    const SheepGeom g = SheepGeom::compute(level1, 300, 458);
    EXPECT_NEAR(g.tileSize, 85.227, 0.01);
    EXPECT_NEAR(g.stepX, 93.75, 0.01);
    EXPECT_NEAR(g.inset, 13.636, 0.01);
    EXPECT_NEAR(g.offsetX, 55.56, 0.01);
    EXPECT_EQ(g.offsetY, 0);
    // The geometry's own lock check must agree with lockedIds: a picked cover does not count, the
    // centre tile 4 is locked and the corner tile 0 is free.
    EXPECT_FALSE(g.isLocked(two, two[0]));
    EXPECT_TRUE(g.isLocked(level1, level1[4]));
    EXPECT_FALSE(g.isLocked(level1, level1[0]));
    // 20 / 4.07 would be about 4.9, so the 16 is a lower bound on the tile size.
    EXPECT_EQ(SheepGeom::compute(level1, 5, 20).tileSize, 16);
    // The first limit of 5 does not shrink the tiles here; the size follows from 400 alone, about
    // 98.28.
    EXPECT_NEAR(SheepGeom::compute(level1, 5, 400).tileSize, 400 / (1.1 * 2.5 + 1.32), 1e-9);

    // No stack fractions: each layer keeps its own shifted grid.
    const QList<SheepCell> pile = SheepLevels::buildPile({{2, 1}, {2, 1}}, {}, random);
    EXPECT_EQ(pile, (QList<SheepCell>{{0, 0, 0}, {1, 0, 0}, {0.5, 0.5, 1}, {1.5, 0.5, 1}}));
}

class SheepGameTest : public tovra::test::AppFixture {};

TEST_F(SheepGameTest, AFreshGame) {
    SheepLog log;
    SheepGame game(sheepResults(log));
    EXPECT_EQ(game.timeText(), u"0.0s"_s);
    EXPECT_EQ(game.levelText(), u"1 / 2"_s);
    EXPECT_EQ(game.statusText(), u"第 1 关 · 剩 12 张"_s);
    EXPECT_EQ(game.bestText(), u"--"_s);
    EXPECT_EQ(std::tuple(game.shufflesLeft(), game.undosLeft(), game.removesLeft()), std::tuple(2, 3, 1));
    EXPECT_TRUE(game.canShuffle());
    EXPECT_FALSE(game.canUndo());
    EXPECT_FALSE(game.canRemove());
    // A refused pick must also stay silent, which the empty sound list checks.
    EXPECT_FALSE(game.pick(4, kGeom));  // covered
    EXPECT_TRUE(log.sounds.isEmpty());
    // The argument is in milliseconds. The clock runs from the start of the game, as no pick has
    // succeeded yet.
    Clock::advance(73400);
    EXPECT_EQ(game.timeText(), u"73.4s"_s);
}

TEST_F(SheepGameTest, BothLevelsByPeelOrderWinOnce) {
    SheepLog log;
    SheepGame game(sheepResults(log), 5);
    clearByPeel(game);
    EXPECT_TRUE(game.levelCleared());
    EXPECT_EQ(game.overlayTitle(), u"第1关通过！"_s);
    EXPECT_FALSE(game.canUndo());  // nothing reaches back into a cleared level
    EXPECT_FALSE(game.canShuffle());
    EXPECT_FALSE(game.shuffle());
    // Fires the change of level by hand; until then the cleared level and its overlay stay in
    // place.
    game.fireNextLevelForTests();
    EXPECT_EQ(game.level(), 1);
    EXPECT_FALSE(game.overlayTitle());
    EXPECT_EQ(game.tiles().size(), 300);
    // 125.9 seconds are cut to 125, shown as 2:05 and scored as 99999 - 125 = 99874.
    Clock::advance(125900);
    clearByPeel(game);
    EXPECT_TRUE(game.won());
    EXPECT_EQ(game.overlayTitle(), u"全部通关！"_s);
    EXPECT_EQ(game.overlayText(), u"总用时 2:05 · 已同步全站排行"_s);
    ASSERT_EQ(log.submitted.size(), 1);
    EXPECT_EQ(log.submitted[0], std::pair(u"sheep"_s, 99999 - 125));
    EXPECT_EQ(log.sounds.last(), u"win"_s);
    EXPECT_FALSE(game.undo());
    // localBest still answers 0 here, so this time comes from what the game itself remembers.
    EXPECT_EQ(game.bestText(), u"2:05"_s);
}

TEST_F(SheepGameTest, MatchFullBarReviveToolsAndUndo) {
    SheepLog log;
    SheepGame game(sheepResults(log), 2);
    // Twelve free tiles in a row: types 5, 1, 1, 1, 2, 3, 4, 6, 0, 7, 8, 9.
    const int types[] = {5, 1, 1, 1, 2, 3, 4, 6, 0, 7, 8, 9};
    QList<SheepTile> row;
    // Two cells apart on one layer, no tile covers another, so they can be picked in any order.
    // Ids equal list positions, which the bar lambda below needs to look up types.
    for (int i = 0; i < 12; ++i) row.append({i, 2.0 * i, 0, 0, types[i], false});
    game.useTilesForTests(row);
    auto bar = [&] {
        QList<int> t;
        for (int id : game.bar()) t.append(id < 0 ? -1 : game.tiles()[id].type);
        return t;
    };
    ASSERT_TRUE(game.pick(0, kGeom));
    ASSERT_TRUE(game.pick(1, kGeom));
    ASSERT_TRUE(game.pick(4, kGeom));
    EXPECT_EQ(bar(), (QList<int>{1, 2, 5, -1, -1, -1, -1}));  // ascending type
    EXPECT_TRUE(game.canRemove());
    // Id 2 is the second tile of type 1; it goes in at slot 1 and pushes types 2 and 5 to the
    // right.
    ASSERT_TRUE(game.pick(2, kGeom));
    EXPECT_EQ(game.bar()[1], 2);  // after the tile of its own type
    ASSERT_TRUE(game.pick(3, kGeom));  // the third 1: the triple vanishes
    EXPECT_EQ(bar(), (QList<int>{2, 5, -1, -1, -1, -1, -1}));
    EXPECT_EQ(game.clearing().size(), 3);
    EXPECT_TRUE(log.sounds.contains(u"match"_s));
    // A matched triple leaves the bar at once but stays in clearing() until it expires, which is
    // forced here.
    game.expireClearingForTests();
    EXPECT_TRUE(game.clearing().isEmpty());

    // The bar holds types 2 and 5; these picks add 3, 4, 6, 0 and 7. Seven different types fill
    // all slots without a triple.
    for (int id : {5, 6, 7, 8, 9}) ASSERT_TRUE(game.pick(id, kGeom));
    EXPECT_TRUE(game.over());
    EXPECT_EQ(game.overlayTitle(), u"槽位已满"_s);
    EXPECT_EQ(game.overlayText(), u"可复活一次：移出 3 张牌继续"_s);
    EXPECT_TRUE(game.overlayRevive());
    EXPECT_FALSE(game.clockRunning());
    EXPECT_FALSE(game.pick(10, kGeom));
    EXPECT_FALSE(game.canShuffle());

    // Undo resumes from before the last pick; the loss comes back on the same pick.
    ASSERT_TRUE(game.undo());
    EXPECT_FALSE(game.over());
    EXPECT_TRUE(game.clockRunning());
    ASSERT_TRUE(game.pick(9, kGeom));
    ASSERT_TRUE(game.revive());
    EXPECT_FALSE(game.over());
    EXPECT_EQ(game.holdingRow().size(), 3);
    // The three leftmost tiles, types 0, 2 and 3, went to the holding row.
    EXPECT_EQ(bar(), (QList<int>{4, 5, 6, 7, -1, -1, -1}));
    EXPECT_FALSE(game.revive());
    // Undoing the revive shows the offer again.
    ASSERT_TRUE(game.undo());
    EXPECT_TRUE(game.over());
    EXPECT_TRUE(game.overlayRevive());
    ASSERT_TRUE(game.revive());
    // Undo gave the revive back, but the undos themselves stay spent: 3 - 2 = 1.
    EXPECT_EQ(game.undosLeft(), 1);

    // A tile of the holding row goes back into the bar.
    ASSERT_TRUE(game.takeBack(game.holdingRow().first()));
    EXPECT_EQ(game.holdingRow().size(), 2);
    // The bar has five tiles after the take-back. The single remove moves three out to join the
    // two held, so the last two picks cannot fill it.
    ASSERT_TRUE(game.remove());
    EXPECT_FALSE(game.remove());
    EXPECT_EQ(game.holdingRow().size(), 5);
    for (int id : {10, 11}) ASSERT_TRUE(game.pick(id, kGeom));
    // Board empty with tiles waiting in the holding row: the level is cleared.
    EXPECT_TRUE(game.levelCleared());
    EXPECT_EQ(log.rounds, 0);

    // A second full bar after the revive ends the game and counts it once.
    SheepGame second(sheepResults(log), 3);
    second.useTilesForTests(row);
    // Seven different types fill the bar. The revive leaves four, and types 8, 9 and 1 fill it
    // again.
    for (int id : {0, 4, 5, 6, 7, 8, 9}) ASSERT_TRUE(second.pick(id, kGeom));
    ASSERT_TRUE(second.revive());
    for (int id : {10, 11, 1}) ASSERT_TRUE(second.pick(id, kGeom));
    EXPECT_TRUE(second.over());
    EXPECT_EQ(second.overlayText(), u"复活已用完，再试一次吧"_s);
    EXPECT_FALSE(second.overlayRevive());
    EXPECT_EQ(log.rounds, 1);
    // The loss without a revive left was counted at once, so starting anew must not count it
    // again.
    second.newGame();
    EXPECT_EQ(log.rounds, 1);
}

TEST_F(SheepGameTest, ShuffleKeepsTheTypeCounts) {
    SheepLog log;
    SheepGame game(sheepResults(log), 4);
    QMap<int, int> before, after;
    for (const SheepTile& t : game.tiles()) ++before[t.type];
    ASSERT_TRUE(game.shuffle());
    for (const SheepTile& t : game.tiles()) ++after[t.type];
    EXPECT_EQ(before, after);
    EXPECT_EQ(game.shufflesLeft(), 1);
    ASSERT_TRUE(game.shuffle());
    EXPECT_FALSE(game.shuffle());
    EXPECT_TRUE(log.sounds.isEmpty());
}

// While the revive is still on offer a loss is not yet counted as a round; leaving it through
// newGame settles it.
TEST_F(SheepGameTest, ALostGameLeftByANewGameCountsOnce) {
    SheepLog log;
    SheepGame game(sheepResults(log), 6);
    QList<SheepTile> row;
    for (int i = 0; i < 9; ++i) row.append({i, 2.0 * i, 0, 0, i, false});
    game.useTilesForTests(row);
    for (int id = 0; id < 7; ++id) ASSERT_TRUE(game.pick(id, kGeom));
    EXPECT_TRUE(game.over());
    EXPECT_EQ(log.rounds, 0);
    game.newGame();
    EXPECT_EQ(log.rounds, 1);
    // A stored best is a score, turned back into time: 99999 - 99874 = 125 seconds.
    SheepGame best(sheepResults(log, 99999 - 125), 1);
    EXPECT_EQ(best.bestText(), u"2:05"_s);
}

// A missing and an infinite time look the same. Fractions are cut, not rounded, seconds are padded
// to two digits after a minute part, and a negative time counts as 0.
TEST(SheepTimeTest, Format) {
    EXPECT_EQ(SheepGame::fmtTime(std::nullopt), u"--"_s);
    EXPECT_EQ(SheepGame::fmtTime(std::numeric_limits<double>::infinity()), u"--"_s);
    EXPECT_EQ(SheepGame::fmtTime(42.9), u"42s"_s);
    EXPECT_EQ(SheepGame::fmtTime(65), u"1:05"_s);
    EXPECT_EQ(SheepGame::fmtTime(-3), u"0s"_s);
}
