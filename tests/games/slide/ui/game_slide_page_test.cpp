/*
 * Drives the sliding puzzle page with key presses and mouse clicks and compares its widgets with
 * the state of its SlideGame. Two server routes answer with empty lists during each test. The
 * whole-game test finds a solution by breadth-first search over board positions and plays it key
 * by key. The glide test steps an animation driver to catch a tile between two cells, and the last
 * test hands a fresh and a won page to shootGamePage.
 */
#include <gtest/gtest.h>

#include "games/game_board.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <deque>
#include <unordered_map>

#include "games/slide/slide_game.h"
#include "games/slide/ui/game_slide_page.h"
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

class GameSlidePageTest : public tovra::test::AppStateFixture {
protected:
    // Overriding replaces the base SetUp, so it has to be called here, before the routes are
    // added.
    void SetUp() override {
        AppStateFixture::SetUp();
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
        server.route("GET", "/plenkapi/api/games/board", {.body = R"({"board":[]})"});
    }
    GameResultsLog log;
};

// Reads the nine cells as digits of a base 9 number, so each 3 by 3 board gets its own code below
// 9^9. Larger boards hold values above 8, and their codes could collide.
std::uint64_t slideCode(const QList<int>& t) {
    std::uint64_t c = 0;
    for (int v : t) c = c * 9 + std::uint64_t(v);
    return c;
}

// The arrow keys that solve a 3×3 board, shortest first (a search from it).
QList<int> slideSolveKeys(const QList<int>& start) {
    // How a board was first reached: the code of the board before it and the key pressed there.
    struct Step {
        std::uint64_t from;
        int key;
    };
    // The start's own entry is a filler that is never read, because the walk back stops at the
    // start.
    std::unordered_map<std::uint64_t, Step> seen{{slideCode(start), {0, 0}}};
    std::deque<QList<int>> queue{start};
    const std::uint64_t goal = slideCode({1, 2, 3, 4, 5, 6, 7, 8, 0});
    while (!queue.empty()) {
        const QList<int> t = queue.front();
        queue.pop_front();
        const std::uint64_t code = slideCode(t);
        if (code == goal) {
            QList<int> keys;
            // Walks from the goal back to the start; prepending puts the keys in playing order. A
            // start that is already solved gives an empty list, just like a board with no
            // solution.
            for (std::uint64_t c = code; c != slideCode(start); c = seen[c].from) keys.prepend(seen[c].key);
            return keys;
        }
        // gap % 3 is its column and gap / 3 its row; -1 marks an arrow with no tile to move. With
        // the gap at 8, Left and Up give -1, Right takes cell 7 and Down cell 5.
        const int gap = int(t.indexOf(0));
        // Each arrow moves the tile beyond the gap into it.
        const std::pair<int, int> moves[] = {{Qt::Key_Left, gap % 3 < 2 ? gap + 1 : -1},
                                             {Qt::Key_Right, gap % 3 > 0 ? gap - 1 : -1},
                                             {Qt::Key_Up, gap / 3 < 2 ? gap + 3 : -1},
                                             {Qt::Key_Down, gap / 3 > 0 ? gap - 3 : -1}};
        for (const auto& [key, cell] : moves) {
            if (cell < 0) continue;
            QList<int> next = t;
            std::swap(next[gap], next[cell]);
            // emplace keeps an existing entry. Breadth-first order reaches a board first by a
            // shortest way, so a later way must not replace it, and the board is not queued twice.
            if (seen.emplace(slideCode(next), Step{code, key}).second) queue.push_back(next);
        }
    }
    return {};
}

}  // namespace

TEST_F(GameSlidePageTest, AWholeGameSolvedWithArrowKeysShowsTheWinAndIsSubmittedOnce) {
    tovra::test::SteppingAnimationDriver clock;
    GameSlidePage page(log.results(), 2026);
    page.resize(1024, 768);
    page.show();
    QApplication::processEvents();
    SlideGame& g = page.game();
    // The easy tab by keyboard.
    Pressable* easy = page.tabs()->tabAt(0);
    easy->setFocus();
    QTest::keyClick(easy, Qt::Key_Space);
    // The solver works only for 3 by 3 boards, so the test cannot go on if the tab did not switch.
    ASSERT_EQ(g.n(), 3);
    const auto pills = page.frame()->stats();
    EXPECT_EQ(static_cast<GameScorePill*>(pills[1])->value(), u"0:00"_s);
    EXPECT_EQ(static_cast<GameScorePill*>(pills[2])->value(), u"--"_s);
    const QList<int> keys = slideSolveKeys(g.tiles());
    // Deals are never solved already, so an empty list here would mean that no solution was found.
    ASSERT_FALSE(keys.isEmpty());
    for (int key : keys) {
        QTest::keyClick(page.board(), Qt::Key(key));
        // Time passes between keys so that the game clock and the tile movement advance during
        // play.
        clock.advance(500);
    }
    ASSERT_TRUE(g.won());
    EXPECT_EQ(g.moves(), keys.size());
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"slide:easy"_s, g.score()}}));
    auto* end = qobject_cast<GameEndOverlay*>(page.board()->overlay()->panel());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->messageText(), u"用时 "_s + fmtDuration(g.seconds()) + u" · 步数 "_s +
                                      QString::number(g.moves()) + u" · 得分 "_s + QString::number(g.score()));
    // The pill shows the best as a time: the easy base of 1200 less the score, and at least one
    // second.
    EXPECT_EQ(static_cast<GameScorePill*>(page.frame()->stats()[2])->value(),
              fmtDuration(std::max(1200 - g.score(), 1)));
    // Keys after the win do nothing; "再来一局" deals a new board.
    QTest::keyClick(page.board(), Qt::Key_Down);
    EXPECT_EQ(g.moves(), keys.size());
    // Restarting by keyboard must clear the win and the moves without submitting the finished game
    // again.
    end->restartButton()->setFocus();
    QTest::keyClick(end->restartButton(), Qt::Key_Return);
    EXPECT_FALSE(g.won());
    EXPECT_EQ(g.moves(), 0);
    EXPECT_EQ(log.submitted.size(), 1);
}

TEST_F(GameSlidePageTest, ATapNextToTheGapGlidesTheTileOthersDoNothing) {
    tovra::test::SteppingAnimationDriver clock;
    GameSlidePage page(log.results(), 4);
    page.resize(390, 844);
    page.show();
    QApplication::processEvents();
    SlideGame& g = page.game();
    SlideBoard* board = page.board();
    g.setTiles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15});
    // The tiles were set on the game directly, so the board widget has to catch up before it is
    // clicked or measured.
    board->sync();
    auto tap = [&](int cell) {
        QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, board->cellRect(cell).center().toPoint());
    };
    tap(0);
    EXPECT_EQ(g.moves(), 0);
    EXPECT_TRUE(log.sounds.isEmpty());
    tap(13);  // 14 moves right into the gap
    EXPECT_EQ(g.tiles()[14], 14);
    // At 60 ms the tile must be more than a pixel away from both its old and its new cell; 80 ms
    // later it must rest exactly in the new one.
    clock.advance(60);
    const QRectF mid = board->tileRect(14);
    EXPECT_GT(mid.left(), board->cellRect(13).left() + 1);
    EXPECT_LT(mid.left(), board->cellRect(14).left() - 1);
    clock.advance(80);
    EXPECT_EQ(board->tileRect(14).topLeft(), board->cellRect(14).topLeft());
    EXPECT_EQ(log.sounds, QStringList{u"move"_s});
}

TEST_F(GameSlidePageTest, Shots) {
    auto make = [this] { return new GameSlidePage(log.results(), 7); };
    tovra::test::shootGamePage(u"gslide"_s, make);
    tovra::test::shootGamePage(u"gslide-won"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameSlidePage*>(w);
        // One tap from solved: 15 slides from cell 15 into the gap at 14.
        page->game().setTiles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15});
        page->game().tap(15);
    });
}
