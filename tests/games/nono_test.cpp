/*
 * Checks the picture-logic game: how a line turns into clues, how fills and crosses change the
 * grid, and when a game counts as won. Most tests deal a small hand-made grid, then tap and mark
 * cells and read the state back. Results go to a log through callbacks, and the clock is moved by
 * calling tick once for each second.
 */
#include <gtest/gtest.h>

#include "games/nono_game.h"
#include "support/app_fixture.h"

using namespace Qt::StringLiterals;

namespace {

// Saved and submitted scores are kept apart, as the two go through different callbacks.
struct NonoLog {
    QStringList sounds;
    QList<std::pair<QString, int>> submitted, saved;
};

// The callbacks hold the log by reference, so it has to outlive the game. The given best is
// returned for any key, which makes every difficulty see the same stored score.
GameResults nonoResults(NonoLog& log, int best = 0) {
    GameResults r;
    r.play = [&log](const QString& s) { log.sounds.append(s); };
    r.localBest = [best](const QString&) { return best; };
    r.saveLocalBest = [&log](const QString& k, int s) { log.saved.append({k, s}); };
    r.submitScore = [&log](const QString& k, int s, bool) { log.submitted.append({k, s}); };
    r.noteGameRound = [] {};
    return r;
}

}  // namespace

TEST(NonoRulesTest, CluesAndLines) {
    // A clue lists the lengths of the filled runs in order. A line without fills, even one of
    // length zero, has the clue 0 rather than an empty list.
    const struct {
        QList<int> line;
        NonoClue clue;
    } cases[] = {
        {{0, 0, 0}, {0}}, {{1, 1, 0, 1}, {2, 1}}, {{1, 1, 1}, {3}}, {{0, 1, 0, 1, 1}, {1, 2}}, {{}, {0}},
    };
    for (const auto& c : cases) EXPECT_EQ(NonoGame::hints(c.line), c.clue);
    EXPECT_TRUE(NonoGame::lineDone({0, 0}, {0}));
    EXPECT_FALSE(NonoGame::lineDone({1, 0}, {0}));
    EXPECT_TRUE(NonoGame::lineDone({1, 1, 0}, {2}));
    EXPECT_FALSE(NonoGame::lineDone({1, 0, 1}, {2}));

    GameRandom random(1);
    int set = 0;
    for (const auto& row : NonoGame::picture(15, random)) set += int(std::count(row.cbegin(), row.cend(), 1));
    // The bounds are wide around the expected 101 or so, because a single draw is counted.
    EXPECT_GT(set, 60);  // about 45 % of 225
    EXPECT_LT(set, 145);
}

class NonoGameTest : public tovra::test::AppFixture {};

TEST_F(NonoGameTest, FillMarkWinAndScore) {
    NonoLog log;
    NonoGame game(nonoResults(log));
    game.newGame(42);
    EXPECT_EQ(game.n(), 10);
    EXPECT_EQ(game.progress(), u"标准 10×10 · 用时 0:00"_s);
    EXPECT_TRUE(game.clockRunning());

    // An empty draw becomes a single cell at row 1, column 1.
    NonoGrid one(3, QList<int>(3, 0));
    one[1][1] = 1;
    // A dealt grid leaves the difficulty alone: this 3×3 board is still labelled and scored as the
    // standard level.
    game.deal(one);
    EXPECT_EQ(game.rowHints(), (QList<NonoClue>{{0}, {1}, {0}}));
    EXPECT_EQ(game.colHints(), (QList<NonoClue>{{0}, {1}, {0}}));
    // Rows 0 and 2 ask for nothing, so they are done before the first tap, and a fill there undoes
    // them.
    EXPECT_EQ(game.rowsDone(), (QList<bool>{true, false, true}));
    game.tap(0, 0);
    EXPECT_EQ(game.rowsDone()[0], false);
    game.mark(0, 0);  // crossing a filled cell removes the fill
    EXPECT_EQ(game.filled()[0][0], 0);
    EXPECT_EQ(game.crossed()[0][0], 1);
    game.tap(0, 0);  // filling a crossed cell removes the cross
    EXPECT_EQ(game.crossed()[0][0], 0);
    // A tap on a filled cell empties it. Without this, row 0 would break its clue and the tap on
    // the middle cell could not win.
    game.tap(0, 0);
    for (int i = 0; i < 75; ++i) game.tick();
    EXPECT_EQ(game.progress(), u"标准 10×10 · 用时 1:15"_s);
    game.tap(1, 1);
    EXPECT_TRUE(game.won());
    EXPECT_FALSE(game.clockRunning());
    // The standard level starts at 3600 and loses one point a second.
    EXPECT_EQ(game.score(), 3600 - 75);
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"nono:std"_s, 3525}}));
    EXPECT_EQ(log.saved.size(), 1);
    EXPECT_EQ(log.sounds.last(), u"win"_s);
    game.tap(2, 2);  // ignored once won
    EXPECT_EQ(game.filled()[2][2], 0);
    game.tick();
    EXPECT_EQ(game.seconds(), 75);
}

TEST_F(NonoGameTest, AnyGridMeetingTheCluesWinsAndMarksTestToo) {
    NonoLog log;
    NonoGame game(nonoResults(log));
    // Two solutions: the diagonal and the anti-diagonal.
    game.deal({{1, 0}, {0, 1}});
    game.tap(0, 1);
    EXPECT_FALSE(game.won());
    game.tap(1, 0);
    EXPECT_TRUE(game.won());

    // A cross that clears a wrong fill can complete the grid.
    game.deal({{1, 0}, {0, 0}});
    game.tap(0, 1);
    // Row 0 now has two fills against a clue of 1. The cross takes away the wrong one, and the
    // grid is tested again after it.
    game.tap(0, 0);
    EXPECT_FALSE(game.won());
    game.mark(0, 1);
    EXPECT_TRUE(game.won());
}

TEST_F(NonoGameTest, DifficultiesScoresAndBest) {
    NonoLog log;
    NonoGame game(nonoResults(log, 1700));
    game.newGame(1);
    // The best time is worked back from the stored score, as the level's base less the score. On
    // the easy level the same 1700 leaves 100, so its base is 1800.
    EXPECT_EQ(game.bestSeconds(), 3600 - 1700);
    game.changeDiff(u"easy"_s);
    EXPECT_EQ(game.n(), 5);
    EXPECT_EQ(game.progress(), u"简单 5×5 · 用时 0:00"_s);
    EXPECT_EQ(game.bestSeconds(), 100);
    for (int i = 0; i < 5; ++i) game.tick();
    game.changeDiff(u"easy"_s);  // the same key keeps the puzzle and the clock
    EXPECT_EQ(game.seconds(), 5);
    // With the five before, 2005 seconds are more than the easy base of 1800; the score stops at 1
    // instead of reaching 0.
    for (int i = 0; i < 2000; ++i) game.tick();
    EXPECT_EQ(game.score(), 1);
    EXPECT_EQ(NonoGame::levelOf(u"hard"_s).n, 15);
    EXPECT_EQ(NonoGame::levelOf(u"hard"_s).base, 7200);
}
