/*
 * Plays the 2048 page from the outside: keys and mouse drags go to its board widget, then the game
 * model, the widgets and a results log are checked. A page is built from the fixture's log and a
 * seed, so a finished score ends up where a test can read it. Tests that need a known position put
 * it straight into the model with setGrid. One test steps the animation clock by hand to catch
 * tiles in mid-slide, and the last takes pictures of a mixed board and of a lost one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "games/g2048/g2048_game.h"
#include "games/g2048/ui/game_2048_page.h"
#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_scaffold.h"
#include "support/app_state_fixture.h"
#include "support/game_page_shots.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"
#include "toolkit/motion_value.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;

namespace {

class Game2048PageTest : public tovra::test::AppStateFixture {
protected:
    // The base fixture is set up first, then its server gets empty answers for the live list and
    // the score board, so no rows from there appear beside the game.
    void SetUp() override {
        AppStateFixture::SetUp();
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
        server.route("GET", "/plenkapi/api/games/board", {.body = R"({"board":[]})"});
    }
    // Shows the page and runs the pending events before handing it over, because the tests read
    // the board's geometry and send input to it straight away. The default size is a tall, narrow
    // one.
    std::unique_ptr<Game2048Page> open(std::uint64_t seed, QSize size = {390, 844}) {
        auto page = std::make_unique<Game2048Page>(log.results(), seed);
        page->resize(size);
        page->show();
        QApplication::processEvents();
        return page;
    }
    GameResultsLog log;
};

// Sends a press, three moves at one third, two thirds and the whole of the way, and a release. A
// drag by 9 therefore reports offsets 3, 6 and 9 and stays under ten throughout. sendEvent
// delivers at once, so the model can be read as soon as this returns.
void g2048Drag(QWidget* w, QPointF from, QPointF by) {
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    for (int i = 1; i <= 3; ++i) {
        const QPointF at = from + by * (i / 3.0);
        // As Qt has it for moves, no button caused the event while the left one is still held; the
        // release below is the reverse, with left as the cause and none held.
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, from + by, w->mapToGlobal(from + by), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

}  // namespace

TEST_F(Game2048PageTest, AWholeGamePlayedWithKeysEndsOnTheBoardAndIsSubmittedOnce) {
    auto page = open(2026);
    G2048Game& g = page->game();
    ASSERT_EQ(g.tiles().size(), 2);
    // Two letter keys are mixed in with the arrows. The six repeat in turn until no move is left,
    // and the cap of 6000 turns a board that ignores keys into a failure instead of an endless
    // loop.
    const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Left, Qt::Key_S, Qt::Key_Right, Qt::Key_A, Qt::Key_Up};
    int presses = 0;
    while (!g.over() && presses < 6000) QTest::keyClick(page->board(), keys[presses++ % 6]);
    ASSERT_TRUE(g.over()) << "after " << presses << " keys";
    EXPECT_GT(g.score(), 100);
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"2048"_s, g.score()}}));
    EXPECT_EQ(log.bests.value(u"2048"_s), g.score());

    // What the player sees: the result panel and the pills.
    QWidget* panel = page->board()->overlay()->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(page->board()->findChild<QWidget*>(u"g2048-result-panel"_s), panel);
    auto* end = qobject_cast<GameEndOverlay*>(panel);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->messageText(), u"本局得分 "_s + QString::number(g.score()));
    // Both pills show the same number, since this first finished game is also the best; the
    // highlight belongs to the first pill alone.
    const auto pills = page->frame()->stats();
    ASSERT_EQ(pills.size(), 2);
    EXPECT_EQ(static_cast<GameScorePill*>(pills[0])->value(), QString::number(g.score()));
    EXPECT_TRUE(static_cast<GameScorePill*>(pills[0])->highlight());
    EXPECT_EQ(static_cast<GameScorePill*>(pills[1])->value(), QString::number(g.score()));
    EXPECT_FALSE(static_cast<GameScorePill*>(pills[1])->highlight());

    // Undo is an action the keyboard reaches: it lifts the loss.
    auto* undo = page->findChild<GameActionButton*>(u"g2048-undo"_s);
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabledButton());
    undo->setFocus();
    QTest::keyClick(undo, Qt::Key_Space);
    EXPECT_FALSE(g.over());
    // A single undo uses the button up: it is disabled again although earlier moves were played.
    EXPECT_FALSE(undo->isEnabledButton());

    // "再来一局" on the panel (gone after the undo) and "新游戏" deal anew.
    auto* fresh = page->findChild<GameActionButton*>(u"g2048-new"_s);
    ASSERT_NE(fresh, nullptr);
    fresh->setFocus();
    QTest::keyClick(fresh, Qt::Key_Return);
    EXPECT_EQ(g.score(), 0);
    EXPECT_EQ(g.tiles().size(), 2);
    // The undone loss and the new deal must not submit the score a second time.
    EXPECT_EQ(log.submitted.size(), 1);
}

TEST_F(Game2048PageTest, SwipesMoveFromTenPixelsAlongTheirAxis) {
    auto page = open(3);
    G2048Game& g = page->game();
    // Cell 5 is row 1, column 1 of the four by four board, counted from zero. Right ends at 7,
    // left at 4, down at 13 and up at 1. The longer axis decides: {-40, 6} goes left, {8, -30}
    // goes up.
    const struct {
        QPointF by;
        bool moves;
        int cell;  // where the tile from cell 5 ends
    } cases[] = {
        {{9, 0}, false, 5}, {{10, 0}, true, 7}, {{-40, 6}, true, 4}, {{0, 12}, true, 13}, {{8, -30}, true, 1},
        {{-9.5, 0}, false, 5},
    };
    for (const auto& c : cases) {
        g.setGrid({0, 0, 0, 0, 0, 2});
        const QPointF mid = page->board()->boardRect().center();
        g2048Drag(page->board(), mid, c.by);
        SCOPED_TRACE(testing::Message() << c.by.x() << "," << c.by.y());
        bool there = false;
        // Spawned tiles are left out, as a new 2 landing on the expected cell would otherwise pass
        // for the one that slid.
        for (const G2048Tile& t : g.tiles())
            if (!t.spawn && t.value == 2 && t.index == c.cell) there = true;
        EXPECT_TRUE(there);
        // A move that counts adds one spawned tile, so two tiles mean it was played and one means
        // the drag was ignored.
        EXPECT_EQ(g.tiles().size(), c.moves ? 2 : 1);
    }
}

TEST_F(Game2048PageTest, TilesSlideSpawnAndPulseOnTheSteppedClockAndJumpUnderReducedMotion) {
    // Declared before the page, so it is destroyed after it.
    tovra::test::SteppingAnimationDriver clock;
    auto page = open(9, {1440, 900});
    G2048Game& g = page->game();
    G2048Board* board = page->board();
    g.setGrid({2, 2, 0, 0, 0, 0, 0, 4});
    clock.advance(400);
    int merged = 0, slid = 0;
    // The tiles of cells 1 and 7 both land in slid; it ends as the 4 from cell 7 because that one
    // comes later in the list. The tile of cell 0 keeps its id through the merge.
    for (const G2048Tile& t : g.tiles()) (t.index == 0 ? merged : slid) = t.id;
    ASSERT_TRUE(g.move(-1, 0));
    int spawned = 0;
    for (const G2048Tile& t : g.tiles())
        if (t.spawn) spawned = t.id;
    ASSERT_NE(spawned, 0);
    // At 80 ms the 4 must be strictly between cell 7 and cell 4, a pixel clear of either end. By
    // 240 ms everything has to be at rest.
    clock.advance(80);
    const auto mid = board->lookOf(slid);
    ASSERT_TRUE(mid);
    EXPECT_GT(mid->rect.left(), board->cellRect(4).left() + 1);
    EXPECT_LT(mid->rect.left(), board->cellRect(7).left() - 1);
    EXPECT_GT(board->lookOf(merged)->scale, 1.1);  // the pulse near its top
    EXPECT_GT(board->lookOf(spawned)->scale, 0.4);
    EXPECT_LT(board->lookOf(spawned)->scale, 1);
    clock.advance(160);
    EXPECT_FALSE(board->animating());
    EXPECT_EQ(board->lookOf(slid)->rect.topLeft(), board->cellRect(4).topLeft());
    EXPECT_DOUBLE_EQ(board->lookOf(merged)->scale, 1);
    EXPECT_DOUBLE_EQ(board->lookOf(spawned)->opacity, 1);

    Motion::setReduced(true);
    ASSERT_TRUE(g.move(1, 0));
    // No clock step comes first: under reduced motion the tiles must be in their final cells as
    // soon as the move returns.
    for (const G2048Tile& t : g.tiles()) {
        const auto look = board->lookOf(t.id);
        EXPECT_EQ(look->rect.topLeft(), board->cellRect(t.index).topLeft());
        EXPECT_DOUBLE_EQ(look->scale, 1);
    }
    Motion::setReduced(false);
}

TEST_F(Game2048PageTest, Shots) {
    tovra::test::shootGamePage(u"g2048"_s, [this] { return new Game2048Page(log.results(), 12); },
                               [](QWidget* w) {
                                   auto* page = static_cast<Game2048Page*>(w);
                                   page->game().setGrid({2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 0, 2, 0, 4, 0});
                               });
    // The bottom row 8, 16, 8, 0 moves right to leave one gap, at cell 12, which the spawn fills.
    // Its neighbours are both 8, so neither a 2 nor a 4 can merge there, and no other pair
    // matches: the game is over.
    tovra::test::shootGamePage(u"g2048-over"_s, [this] { return new Game2048Page(log.results(), 12); },
                               [](QWidget* w) {
                                   auto* page = static_cast<Game2048Page*>(w);
                                   page->game().setGrid({2, 4, 2, 4, 4, 2, 4, 2, 8, 4, 2, 4, 8, 16, 8, 0});
                                   page->game().move(1, 0);
                               });
}
