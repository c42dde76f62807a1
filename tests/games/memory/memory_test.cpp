/*
 * Plays the memory card game without a page and checks dealing, the miss delay, the score formula
 * and what a win reports. Tests read the dealt cards, look up where the two cards of each pair
 * lie, and flip them by index. Sounds, submissions and best scores go to a shared log in the
 * fixture, which stands in for the real results. Time moves by a stepping driver, or by direct
 * second ticks where a long game is needed.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "games/memory/memory_game.h"
#include "support/app_fixture.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;

namespace {

class MemoryGameTest : public tovra::test::AppFixture {
protected:
    GameResultsLog log;
};

// Indices of the two cards of each pair, in pair order.
QList<std::pair<int, int>> memoryPairs(const MemoryGame& g) {
    // Both places start at -1, which marks them as not yet found; the first card met fills first,
    // the other second. This relies on pair numbers running from 0 to pairs - 1.
    QList<std::pair<int, int>> out(g.size().pairs, {-1, -1});
    for (int k = 0; k < int(g.cards().size()); ++k) {
        auto& p = out[g.cards()[k].pair];
        (p.first < 0 ? p.first : p.second) = k;
    }
    return out;
}

}  // namespace

TEST_F(MemoryGameTest, DealsEachSymbolTwiceAndNeverTheLastTwo) {
    QSet<QString> orders;
    for (const MemorySize& s : MemoryGame::sizes()) {
        MemoryGame g(log.results(), 17);
        g.setDifficulty(s.key);
        // "std" is selected from the start, and choosing the selected size again deals nothing, so
        // this size needs its own first deal.
        if (s.key == u"std"_s) g.newGame();
        for (int deal = 0; deal < 60; ++deal) {
            ASSERT_EQ(g.cards().size(), s.cols * s.rows);
            ASSERT_EQ(g.cards().size(), 2 * s.pairs);
            QHash<QString, int> count;
            for (const MemoryCard& c : g.cards()) {
                // The pair number is also the symbol's place in the symbol string, one character
                // each.
                EXPECT_EQ(c.symbol, MemoryGame::symbols().mid(c.pair, 1));
                EXPECT_NE(c.symbol, u"龙"_s);
                EXPECT_NE(c.symbol, u"凤"_s);
                EXPECT_FALSE(c.open || c.matched);
                ++count[c.symbol];
            }
            EXPECT_EQ(count.size(), s.pairs);
            for (int n : count) EXPECT_EQ(n, 2);
            QString order;
            for (const MemoryCard& c : g.cards()) order += c.symbol;
            orders.insert(order);
            g.newGame();
        }
    }
    // At 60 deals a size, more than 170 different orders needs at least three sizes and leaves
    // room for few repeats.
    EXPECT_GT(orders.size(), 170) << "deals differ from game to game";
}

TEST_F(MemoryGameTest, AMissTurnsBackAfter760MsAndBlocksTapsMeanwhile) {
    // Declared before the game, so that the clock is destroyed after it.
    tovra::test::SteppingAnimationDriver clock;
    MemoryGame g(log.results(), 3);
    g.newGame();
    const auto pairs = memoryPairs(g);
    // One card from each of three pairs: a and b make a miss, and c is the tap tried while they
    // are still up.
    const int a = pairs[0].first, b = pairs[1].first, c = pairs[2].first;
    EXPECT_TRUE(g.flip(a));
    EXPECT_EQ(g.moves(), 0) << "the first card of an attempt is no move";
    EXPECT_FALSE(g.flip(a)) << "an open card";
    EXPECT_TRUE(g.flip(b));
    EXPECT_EQ(g.moves(), 1);
    EXPECT_TRUE(g.busy());
    EXPECT_EQ(log.sounds, (QStringList{u"flip"_s, u"flip"_s, u"miss"_s}));
    // 700, 59 and 1 add up to 760: the cards are still open at 759 ms and closed one step later.
    clock.advance(700);
    EXPECT_FALSE(g.flip(c));
    EXPECT_EQ(log.sounds.size(), 3);
    clock.advance(59);
    EXPECT_TRUE(g.cards()[a].open && g.cards()[b].open);
    clock.advance(1);
    EXPECT_FALSE(g.cards()[a].open || g.cards()[b].open);
    EXPECT_FALSE(g.busy());
    EXPECT_TRUE(g.openCards().isEmpty());
    // A match stays up; a matched card takes no tap.
    g.flip(pairs[0].first);
    g.flip(pairs[0].second);
    EXPECT_TRUE(g.cards()[pairs[0].first].matched);
    EXPECT_EQ(g.found(), 1);
    EXPECT_EQ(g.moves(), 2);
    EXPECT_EQ(log.sounds.last(), u"match"_s);
    EXPECT_FALSE(g.flip(pairs[0].second));
    EXPECT_EQ(g.progress().value(), u"步数 2"_s);
    // The clock ran from the first flip.
    EXPECT_EQ(g.seconds(), 0);
    // The first flip was 760 ms ago, still short of a second; with 1000 more it is 1760, so one
    // full second counts.
    clock.advance(1000);
    EXPECT_EQ(g.seconds(), 1);
}

TEST_F(MemoryGameTest, ScoreFormula) {
    // The score is 20000 times pairs over moves, less 6 a second in the timed rows, all of which
    // have six pairs. It is then rounded and kept at 0 or above. For 6 pairs, 12 moves and 60
    // seconds that is 10000 - 360 = 9640.
    const struct {
        int pairs, moves, seconds, score;
    } cases[] = {
        {6, 6, 30, 19820}, {6, 12, 60, 9640}, {6, 100, 5000, 0}, {8, 8, 0, 20000},
        {10, 15, 0, 13333}, {6, 7, 0, 17143}, {1, 8000, 0, 3},  // 2.5 rounds away from zero
        {6, 3, 0, 20000},  // fewer attempts than pairs count as the pairs
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemoryGame::scoreFor(c.pairs, c.moves, c.seconds), c.score)
            << c.pairs << " " << c.moves << " " << c.seconds;
}

TEST_F(MemoryGameTest, AWinIsStoredAndSubmittedOnceAndAZeroScoreIsNoBest) {
    tovra::test::SteppingAnimationDriver clock;
    MemoryGame g(log.results(), 9);
    g.setDifficulty(u"easy"_s);
    const auto pairs = memoryPairs(g);
    g.flip(pairs[0].first);
    // The first flip starts the clock, and the half-made attempt waits while 30 seconds pass. The
    // rest is played without moving the clock, so the perfect game scores 20000 - 180 = 19820.
    for (int i = 0; i < 30; ++i) clock.advance(1000);
    g.flip(pairs[0].second);
    for (int p = 1; p < 6; ++p) {
        g.flip(pairs[p].first);
        g.flip(pairs[p].second);
    }
    EXPECT_TRUE(g.won());
    EXPECT_FALSE(g.clockRunning());
    EXPECT_EQ(g.score(), 19820);
    EXPECT_EQ(log.sounds.last(), u"win"_s);
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"memory:easy"_s, 19820}}));
    EXPECT_EQ(g.best(), 19820);
    EXPECT_FALSE(g.flip(0));
    clock.advance(3000);
    EXPECT_EQ(g.seconds(), 30);

    // Choosing the selected size again keeps the game; another deals anew.
    g.setDifficulty(u"easy"_s);
    EXPECT_TRUE(g.won());
    g.setDifficulty(u"hard"_s);
    EXPECT_FALSE(g.won());
    EXPECT_EQ(g.cards().size(), 20);
    // A very slow game scores 0: submitted, never a best.
    const auto hard = memoryPairs(g);
    g.flip(hard[0].first);
    // The seconds are ticked directly instead of through the driver. At 6 a second 3400 of them
    // cost 20400, more than the 20000 of a perfect game, so the score stops at 0.
    for (int i = 0; i < 3400; ++i) g.tickSecond();
    g.flip(hard[0].second);
    for (int p = 1; p < 10; ++p) {
        g.flip(hard[p].first);
        g.flip(hard[p].second);
    }
    EXPECT_TRUE(g.won());
    EXPECT_EQ(log.submitted.last(), (std::pair<QString, int>{u"memory:hard"_s, 0}));
    EXPECT_FALSE(log.bests.contains(u"memory:hard"_s));
}
