/*
 * Runs the memory page as a player sees it: key presses go to the board, the board flips cards in
 * the game, and the end overlay and the stat pills are read back. A stepping driver moves both the
 * card turns and the game's miss delay, so states in the middle of a turn can be checked. Board
 * geometry and the turning transform are tested as plain functions. The last test plays fixed
 * deals into the states wanted for pictures.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QTest>

#include "games/memory/memory_game.h"
#include "games/memory/ui/game_memory_page.h"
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

class GameMemoryPageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // Both routes answer with empty lists, so the live and board requests bring no entries
        // into the page.
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
        server.route("GET", "/plenkapi/api/games/board", {.body = R"({"board":[]})"});
    }
    GameResultsLog log;
};

// Walks the board's cursor to card k with the arrows.
void memoryWalkTo(MemoryBoard* board, int cols, int k) {
    while (board->cursor() % cols < k % cols) QTest::keyClick(board, Qt::Key_Right);
    while (board->cursor() % cols > k % cols) QTest::keyClick(board, Qt::Key_Left);
    while (board->cursor() / cols < k / cols) QTest::keyClick(board, Qt::Key_Down);
    while (board->cursor() / cols > k / cols) QTest::keyClick(board, Qt::Key_Up);
}

}  // namespace

TEST_F(GameMemoryPageTest, AWholeGamePlayedWithTheKeyboardShowsTheWinAndIsSubmittedOnce) {
    tovra::test::SteppingAnimationDriver clock;
    GameMemoryPage page(log.results(), 2026);
    page.resize(1440, 900);
    page.show();
    // Let the show and resize events arrive before the board gets keys.
    QApplication::processEvents();
    MemoryGame& g = page.game();
    MemoryBoard* board = page.board();
    const int cols = g.size().cols;
    // Find both cards of each pair by index; -1 marks a place not yet filled.
    QList<std::pair<int, int>> pairs(g.size().pairs, {-1, -1});
    for (int k = 0; k < int(g.cards().size()); ++k) {
        auto& p = pairs[g.cards()[k].pair];
        (p.first < 0 ? p.first : p.second) = k;
    }
    // One miss first: the pair turns back on the clock.
    memoryWalkTo(board, cols, pairs[0].first);
    QTest::keyClick(board, Qt::Key_Return);
    // 0 is the back and 1 the face. After 160 ms the card is between them, and after 360 ms in all
    // it lies face up.
    clock.advance(160);
    EXPECT_GT(board->turnOf(pairs[0].first), 0.3);
    EXPECT_LT(board->turnOf(pairs[0].first), 1);
    clock.advance(200);
    EXPECT_DOUBLE_EQ(board->turnOf(pairs[0].first), 1);
    memoryWalkTo(board, cols, pairs[1].first);
    // Space flips a card just as Return does. This one is from another pair, so the attempt is a
    // miss.
    QTest::keyClick(board, Qt::Key_Space);
    // 800 ms is past the miss delay of 760, so the game already counts the card as closed. The
    // board still has to turn it back, which is why its turn is read 400 ms later.
    clock.advance(800);
    EXPECT_FALSE(g.cards()[pairs[0].first].open);
    clock.advance(400);
    EXPECT_DOUBLE_EQ(board->turnOf(pairs[0].first), 0);
    // A match does not block the next flip, so the pairs can follow one another. The wait lets the
    // cards finish turning. Eight matched pairs and the miss make the nine moves expected below.
    for (const auto& [a, b] : pairs) {
        memoryWalkTo(board, cols, a);
        QTest::keyClick(board, Qt::Key_Return);
        memoryWalkTo(board, cols, b);
        QTest::keyClick(board, Qt::Key_Return);
        clock.advance(400);
    }
    ASSERT_TRUE(g.won());
    EXPECT_EQ(g.moves(), 9);
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"memory:std"_s, g.score()}}));
    auto* end = qobject_cast<GameEndOverlay*>(board->overlay()->panel());
    // The cast gives null if the overlay shows another panel, and the lines below use the pointer.
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->messageText(), u"用时 "_s + QString::number(g.seconds()) + u" 秒 · 步数 9 · 得分 "_s +
                                      QString::number(g.score()));
    // The casts rely on the order of the stats: moves, seconds, score.
    const auto pills = page.frame()->stats();
    EXPECT_EQ(static_cast<GameScorePill*>(pills[0])->value(), u"9"_s);
    EXPECT_EQ(static_cast<GameScorePill*>(pills[1])->value(), QString::number(g.seconds()) + u"s"_s);
    EXPECT_EQ(static_cast<GameScorePill*>(pills[2])->value(), QString::number(g.score()));

    // "再来一局": every card turns back to its back.
    end->restartButton()->setFocus();
    QTest::keyClick(end->restartButton(), Qt::Key_Space);
    EXPECT_FALSE(g.won());
    // 400 ms is enough for a full turn, so the cards of the won game, all face up before, now lie
    // on their backs.
    clock.advance(400);
    for (int k = 0; k < int(g.cards().size()); ++k) EXPECT_DOUBLE_EQ(board->turnOf(k), 0);
}

TEST_F(GameMemoryPageTest, TheBoardKeepsCardsUprightInTheRoomGiven) {
    // For width 358 the card is (329.36 - 48) / 4 = 70.34 wide and the board about 439.1 high. At
    // 760 the width alone would allow cards of 162.8, so the height decides: cards of 78 by 104
    // give 4 * 104 + 30 + 34 = 480.
    const struct {
        int cols, rows;
        double width;
        double cardW, boardH;
    } cases[] = {
        {4, 4, 358, (0.92 * 358 - 18 - 30) / 4, 4 * ((0.92 * 358 - 18 - 30) / 4 * 4 / 3 - 0.01) + 30 + 34},
        {4, 4, 760, 78, 480},  // the height rules: 480 high at most
        {5, 4, 1000, 78, 480},
    };
    for (const auto& c : cases) {
        const auto g = MemoryBoard::geometryFor(c.cols, c.rows, c.width, 0);
        EXPECT_NEAR(g.cardW, c.cardW, 0.01);
        EXPECT_NEAR(g.boardH, c.boardH, 0.01);
        // The cards keep three to four whichever rule set their size.
        EXPECT_NEAR(g.cardH / g.cardW, 4.0 / 3.0, 0.01);
    }
    // Mid-turn the card narrows on its perspective; at rest it is flat.
    const QRectF card(0, 0, 80, 106);
    EXPECT_TRUE(MemoryBoard::flipTransform(card, 0).isIdentity());
    // At 60 degrees a flat projection would halve the width to 40. The mapped bounding box allows
    // for perspective, so only a width under 60 and a height that has not shrunk are asked for.
    const QRectF turned = MemoryBoard::flipTransform(card, M_PI / 3).mapRect(card);
    EXPECT_LT(turned.width(), 60);
    EXPECT_GT(turned.height(), 105);
}

TEST_F(GameMemoryPageTest, Shots) {
    // The fixed seed gives each page the same deal, so the pictures can be compared from run to
    // run.
    auto make = [this] { return new GameMemoryPage(log.results(), 7); };
    tovra::test::shootGamePage(u"gmem"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameMemoryPage*>(w);
        MemoryGame& g = page->game();
        // Match pairs 0 and 1, flipping both cards of a pair one after the other, so no miss gets
        // in the way.
        for (int k = 0; k < int(g.cards().size()); ++k)
            for (int j = k + 1; j < int(g.cards().size()); ++j)
                if (g.cards()[k].pair == g.cards()[j].pair && g.cards()[k].pair < 2) {
                    g.flip(k);
                    g.flip(j);
                }
        // Then open a single unmatched card and stop. A second one would finish the attempt.
        for (int k = 0; k < int(g.cards().size()); ++k)
            if (!g.cards()[k].matched) {
                g.flip(k);
                break;
            }
    });
    tovra::test::shootGamePage(u"gmem-won"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameMemoryPage*>(w);
        MemoryGame& g = page->game();
        // The same search without the limit on the pair number matches every pair, which ends the
        // game as won.
        for (int k = 0; k < int(g.cards().size()); ++k)
            for (int j = k + 1; j < int(g.cards().size()); ++j)
                if (g.cards()[k].pair == g.cards()[j].pair) {
                    g.flip(k);
                    g.flip(j);
                }
    });
}
