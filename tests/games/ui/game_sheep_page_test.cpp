/*
 * Drives the sheep tile game through its page: clicks and keys go to the stage and the tool
 * buttons, and the tests read the game's bar, holding row and tiles, the stage's geometry and
 * fades, and the sounds and scores in the results log. Most boards are small hand-made tile lists
 * put in place of the dealt level, so that which tiles are free and which types match is known
 * beforehand. One test plays both dealt levels to the end in the game's own peel order. The layout
 * test needs no page, and the icon tests paint straight into images.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <limits>

#include "games/game_identity.h"
#include "games/sheep_game.h"
#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_loader.h"
#include "games/ui/game_scaffold.h"
#include "games/ui/game_sheep_page.h"
#include "support/app_state_fixture.h"
#include "support/game_page_shots.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;

namespace {

class GameSheepPageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
        server.route("GET", "/plenkapi/api/games/board", {.body = R"({"board":[]})"});
    }
    // A page at the wide size, shown.
    std::unique_ptr<GameSheepPage> openPage(QSize size = {1440, 900}) {
        // The pending events are run before the page is handed out, so that the resize and layout
        // are done when a test asks for tile rectangles to click on.
        auto page = std::make_unique<GameSheepPage>(log.results(), 2026);
        page->resize(size);
        page->show();
        QApplication::processEvents();
        return page;
    }
    // Collects the sounds and submitted scores of the pages under test. Pages are given its
    // results object, so they have to be destroyed before the fixture is.
    GameResultsLog log;
};

void sheepClick(QWidget* w, QPointF at) { QTest::mouseClick(w, Qt::LeftButton, {}, at.toPoint()); }

// Empty slots in the bar hold a negative id, so the filled ones have to be counted; the length of
// the list does not tell how many tiles are in it.
int sheepBarCount(const SheepGame& g) {
    return int(std::count_if(g.bar().cbegin(), g.bar().cend(), [](int id) { return id >= 0; }));
}

// Three free tiles of one type side by side, and three more of another.
QList<SheepTile> sheepTwoTriples() {
    QList<SheepTile> tiles;
    // The fields are id, column, row, layer, type and picked. Each id equals the tile's index,
    // which the tests depend on when they write g.tiles()[id]. Ids 0 to 2 get type 4, ids 3 to 5
    // type 9.
    for (int i = 0; i < 6; ++i) tiles.append({i, double(i), 0, 0, i < 3 ? 4 : 9, false});
    return tiles;
}

}  // namespace

TEST(SheepBodyLayoutTest, ThresholdsOfTheBodyBox) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The stage is the height less 58 px, and at least 240. The board is the stage less 92 px, and
    // less another 60 while tiles are held. For 760 x 900 with a holding row: 900 - 58 = 842, then
    // 842 - 92 - 60 = 690. Around the minimum, 297 - 58 = 239 is raised to 240, while 299 - 58 =
    // 241 stands. A size that is NaN, infinite or 0 counts as unknown: the width becomes 362 and
    // the height 1.5 * 362 = 543.
    const struct {
        double width, height;
        bool holding;
        double W, S, B;
    } cases[] = {
        {nan, nan, false, 362, 1.5 * 362 - 58, 1.5 * 362 - 58 - 92},  // nothing known: 362 wide, 1.5 × as high
        {inf, 600, false, 362, 542, 450},
        {0, 0, false, 362, 485, 393},
        {358, 700, false, 358, 642, 550},
        {760, 900, false, 480, 842, 750},   // the column stops at 480
        {760, 900, true, 480, 842, 690},    // the holding row takes 60 px of the board
        {400, 200, false, 400, 240, 148},   // the stage keeps 240 px
        {400, 200, true, 400, 240, 88},
        {400, 297, false, 400, 240, 148},
        {400, 299, false, 400, 241, 149},
    };
    for (const auto& c : cases) {
        const SheepBody::Layout l = SheepBody::layoutFor(c.width, c.height, c.holding);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.holding ? " holding" : ""));
        EXPECT_DOUBLE_EQ(l.width, c.W);
        EXPECT_DOUBLE_EQ(l.stage, c.S);
        EXPECT_DOUBLE_EQ(l.board, c.B);
        // The board is 22 px narrower than the column in every case: 480 leaves 458, and 362
        // leaves 340.
        EXPECT_DOUBLE_EQ(l.boardWidth, c.W - 22);
        EXPECT_GE(l.board, 80);
    }
}

TEST_F(GameSheepPageTest, ToolsShowTheirCountsAndFadeTheirBadgesWhileDisabled) {
    auto page = openPage();
    SheepBody* body = page->body();
    SheepGame& g = page->game();
    // Checks the three tools in the order shuffle, undo, remove-three. The count and the enabled
    // state are separate: a tool can have uses left and still be disabled because there is nothing
    // for it to act on, and then its badge fades to 0.4 but keeps its number.
    const auto expectTools = [&](std::array<int, 3> counts, std::array<bool, 3> on, const char* when) {
        SCOPED_TRACE(when);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(body->badge(i)->count(), counts[i]) << i;
            EXPECT_EQ(body->tool(i)->isEnabledButton(), on[i]) << i;
            EXPECT_DOUBLE_EQ(body->badge(i)->opacity(), on[i] ? 1.0 : 0.4) << i;
            // The badge's top right corner sits 5 px above and right of the button's.
            const QRect b = body->tool(i)->geometry(), d = body->badge(i)->geometry();
            EXPECT_EQ(d.right(), b.right() + 5);
            EXPECT_EQ(d.top(), b.top() - 5);
            EXPECT_GE(d.width(), 18);
        }
    };
    // With an empty bar, undo and remove-three are off in spite of their 3 and 1 uses. Shuffle
    // works on the board, so it is on from the start.
    expectTools({2, 3, 1}, {true, false, false}, "fresh");
    EXPECT_EQ(body->tool(0)->label(), u"洗牌"_s);
    EXPECT_EQ(body->tool(1)->label(), u"撤销"_s);
    EXPECT_EQ(body->tool(2)->label(), u"移出"_s);

    // Three tiles in the bar (none of a type completing): remove and undo open.
    QList<SheepTile> tiles;
    // Six different types, so no three picked tiles can match and clear themselves out of the bar.
    for (int i = 0; i < 6; ++i) tiles.append({i, double(i), 0, 0, i, false});
    g.useTilesForTests(tiles);
    SheepStage* stage = page->stage();
    for (int id = 0; id < 3; ++id) sheepClick(stage, stage->tileRect(g.tiles()[id]).center());
    ASSERT_EQ(sheepBarCount(g), 3);
    expectTools({2, 3, 1}, {true, true, true}, "three in the bar");

    // Spending a tool lowers its badge; a tool used up stays at 0, faded.
    QTest::mouseClick(body->tool(0), Qt::LeftButton);
    QTest::mouseClick(body->tool(0), Qt::LeftButton);
    QTest::mouseClick(body->tool(2), Qt::LeftButton);
    // Two shuffles use up the 2 and one removal uses up the 1. Undo keeps its 3 uses and stays
    // enabled, although the removal has taken the three tiles out of the bar.
    expectTools({0, 3, 0}, {false, true, false}, "used up");
}

TEST_F(GameSheepPageTest, TheHoldingRowTakesSixtyPixelsOfTheBoardWhileItShows) {
    auto page = openPage({1024, 768});
    SheepGame& g = page->game();
    SheepStage* stage = page->stage();
    g.useTilesForTests(sheepTwoTriples());
    // Height and tile geometry are taken before any tile is held, as the reference for the 60 px
    // lost and regained below.
    const double before = stage->boardBox().height();
    const SheepGeom geomBefore = stage->geom();
    // Two of a kind and one other: remove-three moves them to the holding row.
    for (int id : {0, 1, 3}) sheepClick(stage, stage->tileRect(g.tiles()[id]).center());
    QTest::mouseClick(page->body()->tool(2), Qt::LeftButton);
    ASSERT_EQ(g.holdingRow().size(), 3);
    EXPECT_DOUBLE_EQ(stage->boardBox().height(), before - 60);
    // A lower board may shrink the tiles but must not enlarge them. Equality is allowed, because
    // the width can be what limits the tile size.
    EXPECT_LT(stage->geom().tileSize, geomBefore.tileSize + 1e-9);
    EXPECT_TRUE(stage->boardBox().bottom() < stage->holdingBox().top());
    // Taking them back (a tap on each) empties the row: the board gets its height back.
    while (!g.holdingRow().isEmpty()) sheepClick(stage, stage->holdingRect(0).center());
    EXPECT_DOUBLE_EQ(stage->boardBox().height(), before);
}

TEST_F(GameSheepPageTest, TakenTilesLeaveAGhostAndClearedTriplesFadeInTheirSlots) {
    // Created before the page and destroyed after it, so the page's animations run on this clock
    // for their whole life.
    tovra::test::SteppingAnimationDriver clock;
    auto page = openPage();
    SheepGame& g = page->game();
    SheepStage* stage = page->stage();
    g.useTilesForTests(sheepTwoTriples());

    sheepClick(stage, stage->tileRect(g.tiles()[0]).center());
    ASSERT_TRUE(g.tiles()[0].picked);
    ASSERT_TRUE(stage->ghostOf(0));
    // The fade lasts 220 ms on an OutCubic curve. Half way, at 110 ms, the curve stands at 1 -
    // 0.5³ = 0.875, so the opacity is 0.125 and the scale 0.78 + 0.22 * 0.125 = 0.8075.
    const struct {
        int at;  // ms since the tap
        double opacity, scale;
    } ghost[] = {
        {0, 1, 1},
        {110, 1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5),
         0.78 + 0.22 * (1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5))},
        {220, 0, 0.78},
    };
    int now = 0;
    for (const auto& s : ghost) {
        // The table holds times since the tap, while the driver takes steps, so the difference to
        // the previous row is advanced: 0, 110 and 110 ms.
        clock.advance(s.at - now);
        now = s.at;
        const auto look = stage->ghostOf(0);
        ASSERT_TRUE(look) << s.at;
        EXPECT_NEAR(look->opacity, s.opacity, 0.02) << s.at;
        EXPECT_NEAR(look->scale, s.scale, 0.01) << s.at;
    }
    // The ghost outlives its fade: at 220 + 30 = 250 ms it is invisible but still listed, and at
    // 270 ms it has been dropped.
    clock.advance(30);
    EXPECT_TRUE(stage->ghostOf(0)) << "still there at 250 ms";
    clock.advance(20);
    EXPECT_FALSE(stage->ghostOf(0)) << "gone after 260 ms";
    EXPECT_EQ(stage->ghostCount(), 0);

    // The triple: the third tile clears all three at once, each fading in its slot.
    sheepClick(stage, stage->tileRect(g.tiles()[1]).center());
    sheepClick(stage, stage->tileRect(g.tiles()[2]).center());
    // The rules empty the bar at once. The three matched tiles live on in the clearing list just
    // so that the stage can fade them out, which is why both counts are checked together.
    ASSERT_EQ(g.clearing().size(), 3);
    EXPECT_EQ(sheepBarCount(g), 0);
    clock.advance(0);
    // Half of the 360 ms fade. The curve is again at 0.875, which gives an opacity of 0.125 and a
    // scale of 1 + 0.45 * 0.875, about 1.394.
    clock.advance(180);
    for (const SheepClearing& m : g.clearing()) {
        const auto look = stage->clearingOf(m.id);
        ASSERT_TRUE(look);
        const double v = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5);
        EXPECT_NEAR(look->opacity, 1 - v, 0.02);
        EXPECT_NEAR(look->scale, 1 + 0.45 * v, 0.01);
    }
    clock.advance(180);
    for (const SheepClearing& m : g.clearing()) {
        EXPECT_DOUBLE_EQ(stage->clearingOf(m.id)->opacity, 0);
        EXPECT_DOUBLE_EQ(stage->clearingOf(m.id)->scale, 1.45);
    }
    // The entries are still listed when their fade has ended, so the test expires them itself;
    // after that the stage has no look to give for them.
    g.expireClearingForTests();
    EXPECT_FALSE(stage->clearingOf(0));

    // Under reduced motion the ghost is gone at once and a fade is at its end.
    Motion::setReduced(true);
    sheepClick(stage, stage->tileRect(g.tiles()[3]).center());
    EXPECT_EQ(stage->ghostCount(), 0);
    // The reduced motion switch is global and would carry over into later tests. Nothing between
    // the two calls can leave the test early, so it is always put back.
    Motion::setReduced(false);
}

TEST_F(GameSheepPageTest, CoveredTilesAreDimmedAndRefusedAndTheTopmostTileTakesTheTap) {
    auto page = openPage();
    SheepGame& g = page->game();
    SheepStage* stage = page->stage();
    // A tile under another half a unit off: the visible part of the lower one is still covered.
    g.useTilesForTests({{0, 0, 0, 0, 1, false}, {1, 0.5, 0.5, 1, 2, false}, {2, 2, 0, 0, 3, false}});
    EXPECT_EQ(stage->lockedIds(), (QSet<int>{0}));
    const QRectF lower = stage->tileRect(g.tiles()[0]), upper = stage->tileRect(g.tiles()[1]);
    // Three pixels inside the corner is a spot that the upper tile does not reach, so the tap hits
    // tile 0 itself. Being locked, it must leave the tiles, the bar and the sound log as they
    // were.
    sheepClick(stage, lower.topLeft() + QPointF(3, 3));
    EXPECT_FALSE(g.tiles()[0].picked);
    EXPECT_EQ(sheepBarCount(g), 0);
    EXPECT_TRUE(log.sounds.isEmpty());
    // Where they overlap, the upper tile is the one taken.
    EXPECT_EQ(stage->tileAt(lower.intersected(upper).center()), 1);
    sheepClick(stage, lower.intersected(upper).center());
    EXPECT_TRUE(g.tiles()[1].picked);
    EXPECT_EQ(log.sounds, QStringList{u"flip"_s});
    // Taking the upper tile uncovers tile 0, and the locked set follows at once.
    EXPECT_TRUE(stage->lockedIds().isEmpty());
}

TEST_F(GameSheepPageTest, AFullBarShowsTheLossPanelOverTheBoardAndTheReviveButtonPlaysOn) {
    auto page = openPage();
    SheepGame& g = page->game();
    SheepStage* stage = page->stage();
    QList<SheepTile> tiles;
    // Nine types with no repeats, five in the first row and four in the second. Seven picks
    // therefore fill all seven slots without a match, and ids 7 and 8 stay on the board.
    for (int i = 0; i < 9; ++i) tiles.append({i, double(i % 5), double(i / 5), 0, i, false});
    g.useTilesForTests(tiles);
    for (int id = 0; id < 7; ++id) sheepClick(stage, stage->tileRect(g.tiles()[id]).center());
    ASSERT_TRUE(g.over());
    auto* panel = qobject_cast<GameEndOverlay*>(stage->overlay()->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->titleText(), u"槽位已满"_s);
    EXPECT_EQ(panel->messageText(), u"可复活一次：移出 3 张牌继续"_s);
    ASSERT_NE(panel->secondButton(), nullptr);
    EXPECT_EQ(panel->secondButton()->label(), u"复活（移出 3 张）"_s);
    // The panel takes the taps meant for the board beneath it.
    QWidget* hit = stage->childAt(stage->tileRect(g.tiles()[8]).center().toPoint());
    EXPECT_TRUE(hit && stage->overlay()->isAncestorOf(hit));
    // The tools above the stage stay usable: undo resumes play.
    QTest::mouseClick(page->body()->tool(1), Qt::LeftButton);
    EXPECT_FALSE(g.over());
    // Undo has put tile 6 back on the board, so picking it again fills the bar a second time. The
    // undo has not used up the revive.
    sheepClick(stage, stage->tileRect(g.tiles()[6]).center());
    ASSERT_TRUE(g.over());
    // The panel is looked up again, because the pointer from the first loss belongs to a panel
    // that undo has dismissed.
    panel = qobject_cast<GameEndOverlay*>(stage->overlay()->panel());
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->secondButton(), Qt::LeftButton);
    EXPECT_FALSE(g.over());
    // Reviving moves three of the seven tiles to the holding row and leaves four in the bar.
    EXPECT_EQ(g.holdingRow().size(), 3);
    EXPECT_EQ(sheepBarCount(g), 4);
    QApplication::processEvents();
    EXPECT_EQ(stage->overlay()->panel(), nullptr);
}

TEST_F(GameSheepPageTest, BothLevelsClearedByClicksInPeelOrderWinTheGameOnce) {
    auto page = openPage();
    SheepGame& g = page->game();
    SheepStage* stage = page->stage();
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        // The peel order is a sequence of ids in which each tile is free when its turn comes. It
        // is read anew for each level, since the ids belong to the tiles of that level.
        const QList<int> peel = g.peelIds();
        ASSERT_EQ(peel.size(), level == 0 ? 12 : 300);
        for (int id : peel) {
            const QPointF at = stage->tileRect(g.tiles()[id]).center();
            ASSERT_EQ(stage->tileAt(at), id) << "a free tile is the topmost one under its centre";
            sheepClick(stage, at);
            ASSERT_TRUE(g.tiles()[id].picked) << id;
            // A seventh tile would fill the bar and lose the game, so the order must also keep the
            // bar at six or fewer after each pick.
            ASSERT_LE(sheepBarCount(g), 6);
        }
        auto* panel = qobject_cast<GameEndOverlay*>(stage->overlay()->panel());
        ASSERT_NE(panel, nullptr);
        if (level == 0) {
            EXPECT_EQ(panel->titleText(), u"第1关通过！"_s);
            // Moves on to level 2 directly, without waiting for the game to do so by itself.
            g.fireNextLevelForTests();
            QApplication::processEvents();
            EXPECT_EQ(stage->overlay()->panel(), nullptr);
        } else {
            EXPECT_EQ(panel->titleText(), u"全部通关！"_s);
        }
    }
    EXPECT_TRUE(g.won());
    ASSERT_EQ(log.submitted.size(), 1);
    EXPECT_EQ(log.submitted[0].first, u"sheep"_s);
    EXPECT_EQ(log.sounds.count(u"win"_s), 1);
    // Each match takes three tiles: 12 / 3 = 4 in the first level and 300 / 3 = 100 in the second.
    // The win sound and the submitted score come once, so passing level 1 causes neither.
    EXPECT_EQ(log.sounds.count(u"match"_s), 104);
    // The pills: level 2 / 2 and a stopped clock.
    const auto pills = page->frame()->stats();
    EXPECT_EQ(static_cast<GameScorePill*>(pills[0])->value(), u"2 / 2"_s);
}

TEST_F(GameSheepPageTest, TheKeyboardReachesTheToolsAndTakesFreeTilesWithTheArrows) {
    auto page = openPage();
    SheepGame& g = page->game();
    SheepStage* stage = page->stage();
    // Tile 3 sits on layer 1 at (0.5, 0.5) and overlaps tiles 0, 1 and 2, so the arrows can reach
    // just tiles 3 and 4. Picking tile 3 frees the other three.
    g.useTilesForTests({{0, 0, 0, 0, 1, false}, {1, 1, 0, 0, 2, false}, {2, 0, 1, 0, 3, false},
                        {3, 0.5, 0.5, 1, 4, false}, {4, 3, 1, 0, 5, false}});
    stage->setFocus(Qt::TabFocusReason);
    // The first arrow lands on the top-left free tile; only free tiles are visited.
    QTest::keyClick(stage, Qt::Key_Right);
    ASSERT_TRUE(stage->cursorTile());
    EXPECT_EQ(*stage->cursorTile(), 3);
    QTest::keyClick(stage, Qt::Key_Right);
    EXPECT_EQ(*stage->cursorTile(), 4);
    QTest::keyClick(stage, Qt::Key_Left);
    EXPECT_EQ(*stage->cursorTile(), 3);
    QTest::keyClick(stage, Qt::Key_Return);
    EXPECT_TRUE(g.tiles()[3].picked);
    // The cursor moves on to a tile that is free now.
    ASSERT_TRUE(stage->cursorTile());
    EXPECT_TRUE(!stage->lockedIds().contains(*stage->cursorTile()));
    QTest::keyClick(stage, Qt::Key_Space);
    EXPECT_EQ(sheepBarCount(g), 2);
    // Tab walks the tools in their order, then the stage; a disabled tool
    // (remove-three, with two tiles in the bar) is passed over.
    page->activateWindow();
    // Focus starts on the shuffle button, and the names of the focused widgets are recorded
    // through two Tab presses. The window is activated first because focusWidget() reports focus
    // within the active window.
    page->body()->tool(0)->setFocus(Qt::TabFocusReason);
    QStringList order{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    EXPECT_EQ(order, (QStringList{u"gsheep-shuffle"_s, u"gsheep-undo"_s, u"gsheep-stage"_s}));
    EXPECT_FALSE(page->body()->tool(2)->isEnabledButton());
}

TEST_F(GameSheepPageTest, TheLoaderOpensTheTileStackPage) {
    ASSERT_TRUE(hasGamePage(u"gsheep"_s));
    std::unique_ptr<QWidget> page(buildGamePage(u"gsheep"_s));
    EXPECT_EQ(page->objectName(), u"gsheep-page"_s);
    auto* sheep = qobject_cast<GameSheepPage*>(page.get());
    ASSERT_NE(sheep, nullptr);
    EXPECT_EQ(sheep->frame()->args().rankKey, u"sheep"_s);
    // The progress line of a fresh page: level 1 with 12 tiles left, the size of the first level's
    // peel order.
    EXPECT_EQ(sheep->frame()->args().liveProgress->value(), u"第 1 关 · 剩 12 张"_s);
}

TEST_F(GameSheepPageTest, Shots) {
    auto make = [this] { return new GameSheepPage(log.results(), 11); };
    tovra::test::shootGamePage(u"gsheep"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameSheepPage*>(w);
        SheepGame& g = page->game();
        // Two tiles in the bar.
        const QList<int> peel = g.peelIds();
        // Picks through the rules with the stage's current geometry instead of clicking.
        for (int i = 0; i < 2; ++i) g.pick(peel[i], page->stage()->geom());
    });
    tovra::test::shootGamePage(u"gsheep-level2"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameSheepPage*>(w);
        SheepGame& g = page->game();
        for (int id : g.peelIds()) g.pick(id, page->stage()->geom());
        g.fireNextLevelForTests();
        // The ids must be read again here, because the first list belongs to the level just
        // cleared. The 43 picks leave 257 of the 300 tiles on the board before the removal.
        const QList<int> peel = g.peelIds();
        for (int i = 0; i < 40; ++i) g.pick(peel[i], page->stage()->geom());
        for (int i = 40; i < 43; ++i) g.pick(peel[i], page->stage()->geom());
        g.remove();
        QApplication::processEvents();
    });
    tovra::test::shootGamePage(u"gsheep-lost"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameSheepPage*>(w);
        SheepGame& g = page->game();
        QList<SheepTile> tiles;
        // Twelve different types in three rows of four: seven picks lose the game and five tiles
        // remain on the board.
        for (int i = 0; i < 12; ++i) tiles.append({i, double(i % 4), double(i / 4), 0, i, false});
        g.useTilesForTests(tiles);
        for (int id = 0; id < 7; ++id) g.pick(id, page->stage()->geom());
        QApplication::processEvents();
    });
}

// A tile is found by its colour before its shape: the yarn ball's main
// colour (the fill that covers most of the icon, outline aside) is its own.
TEST_F(GameSheepPageTest, TheYarnBallHasAColourOfItsOwn) {
    const QColor outline(0x4B, 0x33, 0x20);
    QList<QColor> mains;
    for (int t = 0; t < 15; ++t) {
        QImage img(64, 64, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        SheepStage::paintTileIcon(p, QRectF(0, 0, 64, 64), t);
        p.end();
        QHash<QRgb, int> counts;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb px = img.pixel(x, y);
                // Half-transparent edge pixels are blends and would scatter the count over many
                // near colours, so just fully opaque ones are counted, and the outline colour is
                // left out.
                if (qAlpha(px) == 255 && (px & 0xFFFFFF) != (outline.rgb() & 0xFFFFFF)) ++counts[px];
            }
        ASSERT_FALSE(counts.isEmpty()) << t;
        // Starts from a key that is never counted, as every counted pixel is opaque and so not 0.
        // Its count reads as 0, and the first real colour replaces it.
        QRgb best = 0;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it.value() > counts.value(best)) best = it.key();
        mains.append(QColor(best));
    }
    // The yarn ball once wore the egg's cream.
    const int yarn = 10;
    for (int b = 0; b < 15; ++b) {
        if (b == yarn) continue;
        // Straight-line distance in RGB. Channel differences of 30, 30 and 0 give about 42 and
        // pass; 20, 20 and 20 give about 35 and fail.
        const double d = std::hypot(mains[yarn].red() - mains[b].red(), mains[yarn].green() - mains[b].green(),
                                    mains[yarn].blue() - mains[b].blue());
        EXPECT_GT(d, 40) << "the yarn ball and tile " << b << " share a colour: " << mains[yarn].name().toStdString()
                         << " " << mains[b].name().toStdString();
    }
}

TEST_F(GameSheepPageTest, IconSheet) {
    // Every icon on its card at three tile sizes, plain, in the bar and dimmed, light and dark.
    for (const bool dark : {false, true}) {
        // The theme is applied before the probe widget and its colours are read, so that both
        // sheets get the colours of their own theme.
        TovraContext::applyAppTheme(dark);
        QWidget probe;
        const TovraColors c = TovraContext::c(&probe);
        const GameIdentity& id = identityOf(u"gsheep"_s);
        // Fifteen columns of 76 px with an 8 px margin on each side, 1156 px wide in all. The
        // smaller cards are centred under the 64 px ones: (64 - 40) / 2 = 12 and (64 - 28) / 2 =
        // 18.
        QImage img(15 * 76 + 16, 3 * 80 + 3 * 44 + 16, QImage::Format_ARGB32_Premultiplied);
        img.fill(c.surface);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        for (int t = 0; t < 15; ++t) {
            const double x = 8 + t * 76;
            SheepStage::paintTileCard(p, QRectF(x, 8, 64, 64), t, false, false, c, id);
            SheepStage::paintTileCard(p, QRectF(x + 12, 88, 40, 40), t, false, true, c, id);
            SheepStage::paintTileCard(p, QRectF(x + 12, 140, 40, 40), t, true, false, c, id);
            SheepStage::paintTileCard(p, QRectF(x + 18, 196, 28, 28), t, false, false, c, id);
        }
        p.end();
        // Saving an image does not create missing folders, so the directory is made first.
        QDir().mkpath(QDir::currentPath() + u"/test-shots"_s);
        EXPECT_TRUE(img.save(QDir::currentPath() + u"/test-shots/gsheep-icons-"_s + (dark ? u"dark"_s : u"light"_s) +
                             u".png"_s));
        // Each icon is a picture of its own: no two types draw alike.
        QSet<QByteArray> docs;
        // A set drops equal entries, so two types with the same drawing would bring the size below
        // 15.
        for (int t = 0; t < 15; ++t) docs.insert(SheepStage::tileSvg(t));
        EXPECT_EQ(docs.size(), 15);
        // Types outside 0 to 14 are clamped to the nearest end: -3 draws as 0 and 99 as 14.
        EXPECT_EQ(SheepStage::tileSvg(-3), SheepStage::tileSvg(0));
        EXPECT_EQ(SheepStage::tileSvg(99), SheepStage::tileSvg(14));
    }
    // The theme is application-wide, so it is set back to light for the tests that follow.
    TovraContext::applyAppTheme(false);
}
