/*
 * Tests the sliding-tile puzzle without a window: the deal, the moves and timing of a game, and
 * the best time derived from stored scores. Boards are flat lists in row order with 0 as the gap,
 * and slideReachable judges by parity whether one can be solved. Scoring cases use setTiles to put
 * the board a move or two from solved, then follow the result into GameResultsLog, whose bests the
 * game reads back.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "games/slide/slide_game.h"
#include "support/app_fixture.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;

namespace {

// Every legal move swaps the gap with a neighbour: it flips the permutation's
// parity and the gap's distance from the last cell together.
bool slideReachable(const QList<int>& t, int n) {
    // Giving the gap the highest value makes the solved board the identity: value v belongs at
    // index v - 1.
    QList<int> perm = t;
    for (int& v : perm)
        if (v == 0) v = n * n;
    int swaps = 0;
    for (int i = 0; i < int(perm.size()); ++i)
        while (perm[i] != i + 1) {
            // Each swap puts one value in its final cell, so the loop ends, provided that t holds
            // 0 to n * n - 1 once each. The number of swaps has the parity of the permutation.
            std::swap(perm[i], perm[perm[i] - 1]);
            ++swaps;
        }
    const int gap = int(t.indexOf(0));
    // Rows plus columns from the gap to the last cell. For {2, 1, 3, ..., 8, 0} one swap meets
    // distance 0, the parities differ, and the board is unreachable.
    const int distance = (n - 1 - gap / n) + (n - 1 - gap % n);
    return swaps % 2 == distance % 2;
}

class SlideGameTest : public tovra::test::AppFixture {
protected:
    GameResultsLog log;
};

}  // namespace

TEST_F(SlideGameTest, ShufflesAreNeverSolvedAndAlwaysSolvable) {
    for (int n : {3, 4, 5}) {
        for (std::uint64_t seed = 1; seed <= 150; ++seed) {
            GameRandom random(seed);
            int blank = -1;
            const QList<int> t = SlideGame::shuffled(n, random, &blank);
            ASSERT_EQ(t.size(), n * n);
            EXPECT_EQ(t[blank], 0);
            EXPECT_FALSE(SlideGame::solved(t));
            EXPECT_TRUE(slideReachable(t, n)) << "n " << n << " seed " << seed;
            QList<int> sorted = t;
            std::sort(sorted.begin(), sorted.end());
            for (int i = 0; i < n * n; ++i) EXPECT_EQ(sorted[i], i);
        }
    }
    EXPECT_FALSE(slideReachable({2, 1, 3, 4, 5, 6, 7, 8, 0}, 3));  // the checker can say no
    // The order wanted is up, down, left, right, skipping cells off the board: cell 0 of a 3 by 3
    // board has only 3 below and 1 to the right.
    const struct {
        int cell, n;
        QList<int> want;
    } neighbours[] = {{0, 3, {3, 1}}, {4, 3, {1, 7, 3, 5}}, {8, 3, {5, 7}}, {15, 4, {11, 14}}, {2, 5, {7, 1, 3}}};
    for (const auto& c : neighbours) EXPECT_EQ(SlideGame::neighbors(c.cell, c.n), c.want);
    // The same seed deals the same board; every size deals its n.
    SlideGame a(log.results(), 5), b(log.results(), 5);
    a.setDifficulty(u"hard"_s);
    b.setDifficulty(u"hard"_s);
    EXPECT_EQ(a.n(), 5);
    EXPECT_EQ(a.tiles(), b.tiles());
}

TEST_F(SlideGameTest, MovesClockScoreAndOneSubmissionPerGame) {
    tovra::test::SteppingAnimationDriver clock;
    SlideGame g(log.results(), 8);
    g.setDifficulty(u"easy"_s);
    clock.advance(5000);
    EXPECT_EQ(g.seconds(), 0) << "the clock waits for the first move";
    g.setTiles({1, 2, 3, 4, 5, 6, 0, 7, 8});
    EXPECT_FALSE(g.tap(0));  // not next to the gap
    EXPECT_TRUE(g.key(Qt::Key_Right, false));  // an arrow, but nothing lies left of the gap
    EXPECT_TRUE(log.sounds.isEmpty());
    EXPECT_EQ(g.moves(), 0);
    // An arrow names the way the tile travels, so Left brings in the tile to the right of the gap.
    EXPECT_TRUE(g.key(Qt::Key_Left, false));  // 7 moves left
    EXPECT_EQ(g.tiles(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 0, 8}));
    EXPECT_EQ(g.progress().value(), u"步数 1"_s);
    for (int i = 0; i < 3; ++i) clock.advance(1000);
    EXPECT_EQ(g.seconds(), 3);
    EXPECT_TRUE(g.tap(8));
    EXPECT_TRUE(g.won());
    EXPECT_FALSE(g.clockRunning());
    // The easy base of 1200 loses one point per second: 1200 - 3.
    EXPECT_EQ(g.score(), 1197);
    EXPECT_EQ(log.sounds, (QStringList{u"move"_s, u"move"_s, u"win"_s}));
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"slide:easy"_s, 1197}}));
    EXPECT_EQ(g.bestSeconds(), 3);
    EXPECT_FALSE(g.tap(7));  // nothing after the win
    g.key(Qt::Key_Right, false);
    EXPECT_EQ(g.moves(), 2);
    EXPECT_EQ(log.sounds.size(), 3);

    // The same tab deals anew and allows the next submission; a slow solve scores 1.
    g.setDifficulty(u"easy"_s);
    EXPECT_FALSE(g.won());
    EXPECT_EQ(g.moves(), 0);
    g.setTiles({1, 2, 3, 4, 5, 6, 7, 0, 8});
    g.tap(8);
    EXPECT_EQ(log.submitted.size(), 2);
    EXPECT_EQ(log.bests.value(u"slide:easy"_s), 1200);
    g.newGame();
    g.setTiles({1, 2, 3, 4, 5, 6, 7, 0, 8});
    // 1200 - 1300 would be negative, so the lower bound of 1 takes over.
    for (int i = 0; i < 1300; ++i) g.tickSecond();
    g.tap(8);
    EXPECT_EQ(log.submitted.last().second, 1);
}

TEST_F(SlideGameTest, TheBestTimeIsTheBaseLessTheBestScore) {
    log.bests.insert(u"slide:easy"_s, 1170);
    SlideGame g(log.results(), 1);
    g.setDifficulty(u"easy"_s);
    // 1200 - 1170 = 30 seconds.
    EXPECT_EQ(g.bestSeconds(), 30);
    g.setDifficulty(u"std"_s);
    // Without a stored best the answer is 0, not the full base. The insert below takes effect
    // without another setDifficulty, so the best is looked up on each call.
    EXPECT_EQ(g.bestSeconds(), 0);
    log.bests.insert(u"slide:std"_s, 3000);
    EXPECT_EQ(g.bestSeconds(), 1);
}
