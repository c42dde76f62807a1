/*
 * Tests the rules of a snake game on a 17 by 17 board whose y grows downwards. An input from turn,
 * key or swipe is only noted in nextDir; the next tick makes it the direction, moves the head and
 * settles walls, body and food. setSnake and setFood stage positions so that the outcome of a step
 * is known. One test lets the timer run on a stepped clock; elsewhere steps come from direct tick
 * calls. Sounds and scores are read from the fixture's GameResultsLog.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "games/snake/snake_game.h"
#include "support/app_fixture.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;

namespace {

class SnakeGameTest : public tovra::test::AppFixture {
protected:
    GameResultsLog log;
};

}  // namespace

TEST_F(SnakeGameTest, ATurnIsCheckedAgainstTheLastStepNotTheQueuedOne) {
    // Each case starts with the head at (9, 8) going right. In the second, up is noted and left is
    // then refused, although a check against the noted up would let it through. In the third, down
    // replaces up, since it does not reverse right.
    const struct {
        QList<SnakePoint> turns;
        SnakePoint after;
    } cases[] = {
        {{{-1, 0}}, {1, 0}},          // the first input starts the game, a reversal is still refused
        {{{0, -1}, {-1, 0}}, {0, -1}}, // left reverses the last step (right)
        {{{0, -1}, {0, 1}}, {0, 1}},   // the last accepted input wins
        {{{1, 0}}, {1, 0}},
        {{{0, 1}}, {0, 1}},
    };
    for (const auto& c : cases) {
        SnakeGame g(log.results(), 1);
        g.newGame();
        EXPECT_FALSE(g.running());
        for (SnakePoint t : c.turns) g.turn(t.x, t.y);
        EXPECT_TRUE(g.running());
        g.tick();
        EXPECT_EQ(g.dir(), c.after);
        EXPECT_EQ(g.snake().first(), (SnakePoint{9 + c.after.x, 8 + c.after.y}));
    }
    // Holding a key does not repeat; other keys pass on.
    SnakeGame g(log.results(), 1);
    g.newGame();
    EXPECT_TRUE(g.key(Qt::Key_W, true));
    EXPECT_FALSE(g.running());
    EXPECT_TRUE(g.key(Qt::Key_W, false));
    EXPECT_EQ(g.nextDir(), (SnakePoint{0, -1}));
    EXPECT_FALSE(g.key(Qt::Key_Space, false));
}

TEST_F(SnakeGameTest, TicksByDifficultyOnTheSteppedClockFromTheFirstInput) {
    for (const auto& [key, ms] : {std::pair{u"easy"_s, 160}, std::pair{u"std"_s, 110}, std::pair{u"hard"_s, 70}}) {
        SCOPED_TRACE(key.toStdString());
        tovra::test::SteppingAnimationDriver clock;
        EXPECT_EQ(SnakeGame::intervalFor(key), ms);
        SnakeGame g(log.results(), 2);
        g.setDifficulty(key);
        // Keeps the food off the column the snake goes down, so no step eats.
        g.setFood({0, 0});
        clock.advance(1000);
        EXPECT_EQ(g.snake().first(), (SnakePoint{9, 8})) << "stands still until steered";
        g.turn(0, 1);
        int waited = 0;
        // The limit of two intervals ends the loop if no tick ever comes.
        while (g.snake().first().y == 8 && waited < 2 * ms) {
            clock.advance(1);
            ++waited;
        }
        EXPECT_LE(waited, ms + 1) << "the first step comes within one tick";
        EXPECT_EQ(g.snake().first(), (SnakePoint{9, 9}));
        // From then on one step per tick of the difficulty.
        for (int step = 10; step <= 12; ++step) {
            // The loop above stopped right on a step, so 2 ms before the next interval is up the
            // head must not have moved, and the remaining 2 ms must bring exactly one step.
            clock.advance(ms - 2);
            EXPECT_EQ(g.snake().first().y, step - 1);
            clock.advance(2);
            EXPECT_EQ(g.snake().first().y, step);
        }
        g.newGame();  // a new game stops the tick
        EXPECT_FALSE(g.timerActive());
        clock.advance(3 * ms);
        EXPECT_EQ(g.snake().first(), (SnakePoint{9, 8}));
    }
}

TEST_F(SnakeGameTest, FoodLandsOnAFreeCellEvenOnAFullishBoard) {
    SnakeGame g(log.results(), 3);
    QList<SnakePoint> all;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) all.append({(y % 2) ? 16 - x : x, y});  // a winding body
    // 17 * 17 = 289 cells. Odd rows run backwards, so cells next to each other in the list touch
    // on the board, and the last two are the ones left free.
    const SnakePoint a = all[287], b = all[288];
    g.setSnake(all.mid(0, 287), {1, 0});
    QSet<int> seen;
    // With equal chances, 40 draws would all hit the same cell only once in 2^39 runs.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(g.spawnFood());
        EXPECT_TRUE(g.food() == a || g.food() == b);
        seen.insert(g.food().x * 17 + g.food().y);
    }
    EXPECT_EQ(seen.size(), 2) << "either free cell can be drawn";
    g.setSnake(all, {1, 0});
    // With no free cell, spawnFood must report failure rather than go on looking.
    EXPECT_FALSE(g.spawnFood());
    // A fresh game's food is never on the snake.
    for (int i = 0; i < 50; ++i) {
        g.newGame();
        EXPECT_FALSE(g.snake().contains(g.food()));
    }
}

TEST_F(SnakeGameTest, WallsAndBodyEndTheGameButTheTailCellIsFree) {
    // In the tail case the head turns right from (1, 1) into (2, 1), which the tail leaves in the
    // same step. With a fifth segment at (3, 1), that cell is still body after the step, and the
    // game ends.
    const struct {
        const char* name;
        QList<SnakePoint> snake;
        SnakePoint dir, turn;
        bool over;
    } cases[] = {
        {"right wall", {{16, 8}, {15, 8}, {14, 8}}, {1, 0}, {1, 0}, true},
        {"left wall", {{0, 8}, {1, 8}, {2, 8}}, {-1, 0}, {-1, 0}, true},
        {"top wall", {{5, 0}, {5, 1}, {5, 2}}, {0, -1}, {0, -1}, true},
        {"bottom wall", {{5, 16}, {5, 15}, {5, 14}}, {0, 1}, {0, 1}, true},
        {"into the tail's cell", {{1, 1}, {1, 2}, {2, 2}, {2, 1}}, {0, -1}, {1, 0}, false},
        {"into the body", {{1, 1}, {1, 2}, {2, 2}, {2, 1}, {3, 1}}, {0, -1}, {1, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by the cases, so a "lose" from an earlier one would otherwise be found
        // again.
        log.clear();
        SnakeGame g(log.results(), 4);
        g.newGame();
        g.setSnake(c.snake, c.dir);
        // No head reaches this cell in its one step. Eating would grow the snake and so spoil the
        // length check below.
        g.setFood({16, 16});
        g.turn(c.turn.x, c.turn.y);
        g.tick();
        EXPECT_EQ(g.over(), c.over);
        EXPECT_EQ(log.sounds.contains(u"lose"_s), c.over);
        if (!c.over) {
            EXPECT_EQ(g.snake().size(), c.snake.size());
        }
    }
}

TEST_F(SnakeGameTest, EatingGrowsByOneAndScoresTenAndTheEndIsSubmittedOnceUnderItsDifficulty) {
    SnakeGame g(log.results(), 5);
    g.setDifficulty(u"hard"_s);
    EXPECT_EQ(g.live().value(), u"得分 0 · 长度 3"_s);
    // Right in front of the head, which starts at (9, 8).
    g.setFood({10, 8});
    g.turn(1, 0);
    g.tick();
    EXPECT_EQ(g.score(), 10);
    EXPECT_EQ(g.snake().size(), 4);
    EXPECT_EQ(log.sounds, QStringList{u"eat"_s});
    EXPECT_FALSE(g.snake().contains(g.food()));
    EXPECT_EQ(g.live().value(), u"得分 10 · 长度 4"_s);
    // Eating has put new food at a random place; moving it to the corner keeps the score at 10 on
    // the way along row 8 to the wall.
    g.setFood({0, 0});
    while (!g.over()) g.tick();  // into the right wall
    EXPECT_EQ(log.saved, (QList<std::pair<QString, int>>{{u"snake:hard"_s, 10}}));
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"snake:hard"_s, 10}}));
    EXPECT_EQ(g.best(), 10);
    EXPECT_EQ(g.live().value(), u"得分 10 · 已结束"_s);
    const QList<SnakePoint> body = g.snake();
    EXPECT_TRUE(g.key(Qt::Key_Up, false));  // taken, but nothing moves
    g.tick();
    g.swipe(0, -400);
    EXPECT_EQ(g.snake(), body);
    EXPECT_EQ(log.submitted.size(), 1);
    // A game ending at 0 is submitted too.
    g.newGame();
    // The head is at the right edge, so a single tick ends the game before anything is eaten. No
    // turn comes first: a direct tick steps even when no input has started the game.
    g.setSnake({{16, 3}, {15, 3}, {14, 3}}, {1, 0});
    g.tick();
    EXPECT_EQ(log.submitted.last(), (std::pair<QString, int>{u"snake:hard"_s, 0}));
}

// The faster axis decides and a tie goes to the vertical one. There, only a positive vy means
// down, so a swipe with no speed at all steers up.
TEST_F(SnakeGameTest, SwipesSteerByReleaseVelocity) {
    const struct {
        double vx, vy;
        SnakePoint want;
    } cases[] = {
        {300, 10, {1, 0}}, {-300, 10, {-1, 0}}, {10, 300, {0, 1}}, {10, -300, {0, -1}},
        {200, 200, {0, 1}}, {200, -200, {0, -1}}, {0, 0, {0, -1}},
    };
    for (const auto& c : cases) {
        SnakeGame g(log.results(), 6);
        g.newGame();
        // Face a way the swipe does not reverse.
        if (c.want.x != 0) g.setSnake({{8, 8}, {8, 9}, {8, 10}}, {0, -1});
        g.swipe(c.vx, c.vy);
        EXPECT_EQ(g.nextDir(), c.want) << c.vx << "," << c.vy;
    }
}
