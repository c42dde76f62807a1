/*
 * Plays the snake page through its widgets: key presses go to the board and a stepping animation
 * driver moves time forward, so no test waits for a real clock. The long test steers to the food
 * until the score is 30, crashes on purpose, then checks the submitted result, the end panel and a
 * restart on another difficulty. Later tests cover the board's size limits and two prepared
 * positions for screenshots. The fixture's log stands in for the results service and must be
 * passed to each page.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "games/snake/snake_game.h"
#include "games/snake/ui/game_snake_page.h"
#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_scaffold.h"
#include "support/app_state_fixture.h"
#include "support/game_page_shots.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;

namespace {

class GameSnakePageTest : public tovra::test::AppStateFixture {
protected:
    // The base class sets up first, then the two routes answer with empty lists.
    void SetUp() override {
        AppStateFixture::SetUp();
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
        server.route("GET", "/plenkapi/api/games/board", {.body = R"({"board":[]})"});
    }
    GameResultsLog log;
};

// The key that steers toward the food without reversing.
Qt::Key snakeKeyToward(const SnakeGame& g) {
    const SnakePoint h = g.snake().first(), f = g.food(), d = g.dir();
    // The last body cell counts as free because the tail is expected to leave it in the same step.
    auto ok = [&](int dx, int dy) {
        const int x = h.x + dx, y = h.y + dy;
        return !(dx == -d.x && dy == -d.y) && x >= 0 && x < 17 && y >= 0 && y < 17 &&
               (!g.snake().contains(SnakePoint{x, y}) || SnakePoint{x, y} == g.snake().last());
    };
    QList<std::pair<int, int>> wants;
    // Order is preference: the horizontal gap, then the vertical one, then any open side. With the
    // head at (8, 8) and food at (11, 5) it tries right, up, down, up, right, left.
    if (f.x != h.x) wants.append({f.x > h.x ? 1 : -1, 0});
    if (f.y != h.y) wants.append({0, f.y > h.y ? 1 : -1});
    wants += {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    for (const auto& [dx, dy] : wants)
        if (ok(dx, dy)) return dx > 0 ? Qt::Key_Right : dx < 0 ? Qt::Key_Left : dy > 0 ? Qt::Key_Down : Qt::Key_Up;
    return Qt::Key_Up;
}

}  // namespace

TEST_F(GameSnakePageTest, AWholeGamePlayedWithKeysEatsEndsAndIsSubmittedOnce) {
    tovra::test::SteppingAnimationDriver clock;
    GameSnakePage page(log.results(), 2026);
    page.resize(390, 844);
    page.show();
    QApplication::processEvents();
    SnakeGame& g = page.game();
    EXPECT_EQ(g.live().value(), u"得分 0 · 长度 3"_s);
    // Both loops share this counter, so the crash still has at least 100 rounds when the first
    // loop stops early, far more than 17 rows need.
    int ticks = 0;
    while (g.score() < 30 && !g.over() && ticks++ < 600) {
        QTest::keyClick(page.board(), snakeKeyToward(g));
        clock.advance(110);
    }
    ASSERT_EQ(g.score(), 30);
    ASSERT_EQ(g.snake().size(), 6);
    // Then up into the wall.
    while (!g.over() && ticks++ < 700) {
        // Up would be a reversal while the snake heads down, so it turns left first and up a round
        // later.
        QTest::keyClick(page.board(), g.dir().y == 1 ? Qt::Key_Left : Qt::Key_W);
        clock.advance(110);
    }
    ASSERT_TRUE(g.over());
    // Comparing the whole list also catches a second submission.
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"snake:std"_s, 30}}));
    clock.advance(300);
    auto* end = qobject_cast<GameEndOverlay*>(page.board()->overlay()->panel());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->messageText(), u"得分 30 · 蛇长 6"_s);
    EXPECT_DOUBLE_EQ(page.board()->overlay()->opacity(), 1);
    const auto pills = page.frame()->stats();
    EXPECT_EQ(static_cast<GameScorePill*>(pills[0])->value(), u"30"_s);
    EXPECT_EQ(static_cast<GameScorePill*>(pills[1])->value(), u"30"_s);

    // "再来一局" with the keyboard; then the hard tab: its own best, still 0.
    end->restartButton()->setFocus();
    QTest::keyClick(end->restartButton(), Qt::Key_Space);
    EXPECT_FALSE(g.over());
    EXPECT_EQ(g.live().value(), u"得分 0 · 长度 3"_s);
    Pressable* hard = page.tabs()->tabAt(2);
    hard->setFocus();
    QTest::keyClick(hard, Qt::Key_Return);
    EXPECT_EQ(g.difficulty(), u"hard"_s);
    EXPECT_EQ(page.frame()->args().rankInitial, u"hard"_s);
    EXPECT_EQ(static_cast<GameScorePill*>(page.frame()->stats()[1])->value(), u"0"_s);
    QTest::keyClick(page.board(), Qt::Key_D);
    clock.advance(70);
    EXPECT_EQ(g.snake().first(), (SnakePoint{10, 8}));
}

TEST_F(GameSnakePageTest, TheBoardSideStaysWithinItsLimits) {
    // Too small a width is raised to 140 and too large a one cut to 520. Both cell sizes below
    // equal (side - 30) / 17, for example 110 / 17 = 6.47.
    EXPECT_DOUBLE_EQ(SnakeBoard::sideFor(100), 140);
    EXPECT_DOUBLE_EQ(SnakeBoard::sideFor(900), 520);
    EXPECT_NEAR(SnakeBoard::cellFor(140), 6.47, 0.01);
    EXPECT_NEAR(SnakeBoard::cellFor(520), 28.82, 0.01);
}

TEST_F(GameSnakePageTest, Shots) {
    auto make = [this] { return new GameSnakePage(log.results(), 7); };
    tovra::test::shootGamePage(u"gsnake"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameSnakePage*>(w);
        page->game().setSnake({{6, 4}, {5, 4}, {4, 4}, {4, 5}, {4, 6}, {5, 6}, {6, 6}, {7, 6}}, {1, 0});
        page->game().setFood({11, 4});
    });
    tovra::test::shootGamePage(u"gsnake-over"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameSnakePage*>(w);
        // The head is in column 16, the last of 17, so one tick to the right ends the game.
        page->game().setSnake({{16, 4}, {15, 4}, {14, 4}, {13, 4}}, {1, 0});
        page->game().turn(1, 0);
        page->game().tick();
    });
}
