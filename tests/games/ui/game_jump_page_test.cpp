/*
 * Plays the jump game through its page, with time moved by hand. One stepped clock drives the
 * animation frames and also serves as the game's own clock, so holding Space for a given number of
 * milliseconds gives a charge that can be worked out beforehand. The painter test checks the
 * projection by itself. The page tests then press, let go, step through the flight, and compare
 * the landing, the drawn piece, the end panel and the submitted result with the game's state.
 * Nothing moves unless the clock is advanced, so steps are needed between a press and its release.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "games/jump_game.h"
#include "games/jump_painter.h"
#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_jump_page.h"
#include "games/ui/game_loader.h"
#include "games/ui/game_scaffold.h"
#include "support/app_state_fixture.h"
#include "support/game_page_shots.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;

namespace {

class GameJumpPageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // Both endpoints answer with empty lists, so opening the page needs no further setup for
        // presence or the leaderboard.
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
        server.route("GET", "/plenkapi/api/games/board", {.body = R"({"board":[]})"});
    }
    // Takes the place of the real results: tests put best scores in and read submissions back. As
    // a fixture member, it outlives the pages made in the tests.
    GameResultsLog log;
    tovra::test::SteppingAnimationDriver clock;
    // Reads the clock that also steps the animations, so the charge time and the drawn frames
    // cannot drift apart. The function keeps a pointer to the fixture.
    JumpGame::PageClock pageClock() {
        return [this] { return double(clock.elapsed()); };
    }
};

// How long Space must be held for a jump of d px (42 px at once, 322 px at full charge).
int jumpHoldFor(double d) { return int(std::lround((d - 42) / 280 * JumpGame::kFullChargeMs)); }

// Space held for `ms`, then let go, then frames until the piece stands again or the game ends.
void jumpWithSpace(QWidget* board, tovra::test::SteppingAnimationDriver& clock, const JumpGame& g, int ms) {
    QTest::keyPress(board, Qt::Key_Space);
    clock.advanceInFrames(ms);
    QTest::keyRelease(board, Qt::Key_Space);
    // At most 200 frames of 16 ms, or 3.2 seconds, so a piece that never comes to rest fails the
    // test instead of hanging it.
    for (int i = 0; i < 200 && (g.phase() != u"ready"_s) && !g.over(); ++i) clock.advance(16);
    // Extra time for what follows the landing or the fall, so the next jump starts from a still
    // scene.
    clock.advanceInFrames(400);
}

QColor pixelAt(const QImage& img, QPointF p) { return img.pixelColor(p.toPoint()); }

}  // namespace

TEST(JumpPainterTest, TheScaleFollowsTheBoardAndHeightsDoNot) {
    JumpFrameData frame;
    const GameIdentity& id = identityOf(u"gjump"_s);
    struct Case {
        QSizeF board;
        double k;
    };
    // The scale is the smallest of width / 700, height / 300 and 1. For 700x240 that is 240 / 300
    // = 0.8, and for a 140-wide board 140 / 700 = 0.2.
    const Case cases[] = {
        {{360, 360 / 0.62}, 360.0 / 700},  // a 360-wide board: k ≈ 0.514
        {{700, 700 / 0.62}, 1},
        {{1000, 1000 / 0.62}, 1},  // never above 1
        {{700, 240}, 0.8},          // a short board: its height decides
        {{140, 140 / 0.62}, 0.2},
    };
    // A tiny image will do, because the painter measures by the board size passed to paint() and
    // not by the device.
    QImage sink(8, 8, QImage::Format_ARGB32_Premultiplied);
    for (const Case& c : cases) {
        JumpPainter painter(frame, id, false);
        QPainter p(&sink);
        // Must come before scale(), proj() and isoRect() are read, since they answer for the board
        // painted last.
        painter.paint(p, c.board);
        EXPECT_NEAR(painter.scale(), c.k, 1e-9) << c.board.width() << "×" << c.board.height();
        // The painter and the rules share one projection; z moves the point up unscaled.
        for (const auto& [x, y, z] : {std::tuple{0.0, 0.0, 0.0}, {120.0, 30.0, 34.0}, {-50.0, 200.0, 0.0}}) {
            const QPointF a = painter.proj(x, y, z), b = JumpGame::project(x, y, z, c.board, 0, 0);
            EXPECT_NEAR(a.x(), b.x(), 1e-9);
            EXPECT_NEAR(a.y(), b.y(), 1e-9);
        }
        // A height of 34 lifts the point by 34 pixels in each case, even on the board where k is
        // 0.2.
        EXPECT_NEAR(painter.proj(10, 10, 0).y() - painter.proj(10, 10, 34).y(), 34, 1e-9);
        // For a half-size of 56 this is about 136.2 pixels at k = 1 and about 27.2 at k = 0.2.
        EXPECT_NEAR(painter.isoRect(0, 0, 56, 0).width(), 2 * 1.414 * 0.86 * 56 * c.k, 1e-9);
    }
}

TEST_F(GameJumpPageTest, AChargeOfFixedLengthLandsWhereTheRulesSayAndIsDrawnThere) {
    GameJumpPage page(log.results(), 7, pageClock());
    page.resize(390, 844);
    page.show();
    QApplication::processEvents();
    clock.advanceInFrames(200);
    JumpGame& g = page.game();
    JumpBoard* board = page.board();
    // The board takes the keyboard without a click, so Space works as soon as the page is open.
    ASSERT_TRUE(board->hasFocus());
    EXPECT_NEAR(board->cardRect().width() / board->cardRect().height(), 0.62, 1e-9);
    // The game measures in card coordinates, so the card's top left corner has to be added
    // wherever a projected point is looked up in the widget.
    EXPECT_EQ(g.boardSize(), board->cardRect().size());

    // The opening block is the box with the grid; the first jump goes along +x.
    ASSERT_EQ(g.blocks()[0].style.kind, u"box"_s);
    const JumpBlock next = g.blocks()[1];
    // The next block lies along one axis from the current one, so adding both differences gives
    // the distance to jump.
    const double d = std::abs(next.x - g.player().x()) + std::abs(next.y - g.player().y());
    QTest::keyPress(board, Qt::Key_Space);
    // For blocks 182 px apart, the hold is (182 - 42) / 280 = 0.5 of the full charge time. A
    // distance under 42 would give a negative time.
    clock.advanceInFrames(jumpHoldFor(d));
    EXPECT_TRUE(g.frame().charging);
    QTest::keyRelease(board, Qt::Key_Space);
    ASSERT_TRUE(g.fly().has_value());
    // The landing point is fixed at the moment of release, so it can be read before the flight has
    // been stepped through.
    const QPointF target(g.fly()->x1, g.fly()->y1);
    // The hold is rounded to whole milliseconds, so the target may be slightly off the block's
    // centre. The 6 px leave room for that.
    EXPECT_NEAR(QLineF(target, QPointF(next.x, next.y)).length(), 0, 6);
    for (int i = 0; i < 200 && g.phase() != u"ready"_s; ++i) clock.advance(16);
    clock.advanceInFrames(600);  // the landing squash and the camera settle
    EXPECT_EQ(g.cur(), 1);
    // The piece stays exactly where the flight ended: it is not pulled to the centre of the block.
    EXPECT_NEAR(g.player().x(), target.x(), 1e-6);
    EXPECT_NEAR(g.player().y(), target.y(), 1e-6);
    EXPECT_GE(g.score(), 1);

    // Drawn at the projection of where it stands: the body's middle is the piece's ink.
    const QImage shot = board->grab().toImage();
    const QRectF card = board->cardRect();
    // The same scale the painter uses, worked out again here for the card's size.
    const double k = std::min({card.width() / 700, card.height() / 300, 1.0});
    // The projection gives the piece's foot. Moving up by 12 scaled pixels reaches the body, and
    // scaleY keeps the point inside it when the piece is squashed.
    const QPointF at = card.topLeft() +
                       JumpGame::project(g.frame().px, g.frame().py, g.frame().pz, card.size(), g.frame().camU, g.frame().camV) +
                       QPointF(0, -12 * k * g.frame().scaleY);
    EXPECT_EQ(pixelAt(shot, at).rgb(), QColor::fromRgba(identityOf(u"gjump"_s).ink).rgb());
}

TEST_F(GameJumpPageTest, AWholeGameWithSpaceEndsOnAMissWithItsPanelAndOneSubmission) {
    // Put in before the page is built, so that the page opens with 3 as its best score.
    log.bests.insert(u"jump"_s, 3);
    GameJumpPage page(log.results(), 7, pageClock());
    page.resize(1024, 768);
    page.show();
    QApplication::processEvents();
    clock.advanceInFrames(200);
    JumpGame& g = page.game();
    EXPECT_EQ(page.bestPill()->value(), u"3"_s);
    EXPECT_TRUE(page.board()->hint()->isVisible());

    // Three good jumps at the next block's centre.
    for (int i = 0; i < 3; ++i) {
        const JumpBlock next = g.blocks()[g.cur() + 1];
        // Measured from where the piece really stands, so a small error in one landing does not
        // add to the next.
        const double d = std::abs(next.x - g.player().x()) + std::abs(next.y - g.player().y());
        jumpWithSpace(page.board(), clock, g, jumpHoldFor(d));
        ASSERT_FALSE(g.over());
    }
    const int score = g.score();
    EXPECT_GE(score, 3);
    EXPECT_EQ(page.scorePill()->value(), QString::number(score));
    EXPECT_EQ(g.scoreLabel().value(), u"分数 "_s + QString::number(score));

    // Then a full charge past everything: a fall, then the end panel.
    for (int i = 0; i < 6 && !g.over(); ++i) jumpWithSpace(page.board(), clock, g, 1600);
    ASSERT_TRUE(g.over());
    clock.advanceInFrames(400);
    auto* end = qobject_cast<GameEndOverlay*>(page.board()->overlay()->panel());
    ASSERT_NE(end, nullptr);
    const QString combo = g.bestCombo() > 0 ? u" · 最高连击 ×%1"_s.arg(g.bestCombo()) : QString();
    // Beating the stored 3 adds the record text; equalling it does not. A score of 5 with a best
    // combo of 2 reads 本局得分 5 · 最高连击 ×2· 新纪录诞生！, with no space before the last dot.
    const QString expected = u"本局得分 %1"_s.arg(g.score()) + combo + (g.score() > 3 ? u"· 新纪录诞生！"_s : QString());
    EXPECT_EQ(end->messageText(), expected);
    // The whole round, including the time the end panel has been up, must send a single result.
    EXPECT_EQ(log.submitted.size(), 1);
    EXPECT_EQ(log.submitted.value(0).first, u"jump"_s);

    // Presses do nothing under the panel; its restart works from the keyboard.
    QTest::mousePress(page.board(), Qt::LeftButton, {}, page.board()->cardRect().center().toPoint());
    EXPECT_FALSE(g.frame().charging);
    end->restartButton()->setFocus();
    QTest::keyClick(end->restartButton(), Qt::Key_Return);
    EXPECT_FALSE(g.over());
    // The restart takes effect within the key press: the score and its pill are back at 0 without
    // a frame being stepped.
    EXPECT_EQ(g.score(), 0);
    EXPECT_EQ(page.scorePill()->value(), u"0"_s);
}

// A fall on the first jump ends a round with no combo: the panel names none.
TEST_F(GameJumpPageTest, ARoundWithoutACombosNamesNoCombo) {
    GameJumpPage page(log.results(), 7, pageClock());
    page.resize(1024, 768);
    page.show();
    QApplication::processEvents();
    clock.advanceInFrames(200);
    JumpGame& g = page.game();
    // A full charge may still happen to land, so up to six are tried. The loop stops at the first
    // fall.
    for (int i = 0; i < 6 && !g.over(); ++i) jumpWithSpace(page.board(), clock, g, 1600);
    ASSERT_TRUE(g.over());
    // Makes sure the round really had no combo, since otherwise the missing text below would prove
    // nothing.
    ASSERT_EQ(g.bestCombo(), 0);
    clock.advanceInFrames(400);
    auto* end = qobject_cast<GameEndOverlay*>(page.board()->overlay()->panel());
    ASSERT_NE(end, nullptr);
    EXPECT_FALSE(end->messageText().contains(u"最高连击"_s)) << end->messageText().toStdString();
    EXPECT_TRUE(end->messageText().startsWith(u"本局得分 "_s + QString::number(g.score())));
}

TEST_F(GameJumpPageTest, FocusLossLetsGoOfASpaceCharge) {
    GameJumpPage page(log.results(), 7, pageClock());
    page.resize(390, 844);
    page.show();
    QApplication::processEvents();
    clock.advanceInFrames(100);
    JumpGame& g = page.game();
    QTest::keyPress(page.board(), Qt::Key_Space);
    clock.advanceInFrames(300);
    ASSERT_TRUE(g.spaceHeld());
    // The board never gets a key release here. Losing the focus has to end the charge, or Space
    // would count as held with nobody pressing it.
    page.frame()->backButton()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(g.spaceHeld());
    EXPECT_NE(g.phase(), u"charge"_s);
}

TEST_F(GameJumpPageTest, TheGameKeyOpensThisPage) {
    std::unique_ptr<QWidget> page(buildGamePage(u"gjump"_s));
    EXPECT_NE(qobject_cast<GameJumpPage*>(page.get()), nullptr);
}

TEST_F(GameJumpPageTest, Shots) {
    tovra::test::shootGamePage(u"gjump"_s, [this] { return new GameJumpPage(log.results(), 7, pageClock()); },
                               [this](QWidget* w) {
                                   auto* page = static_cast<GameJumpPage*>(w);
                                   clock.advanceInFrames(100);
                                   // Mid-charge, with a float and sparks in the air.
                                   page->game().pressDown();
                                   // pressDown() has no matching release, so the picture is taken
                                   // in the middle of the charge.
                                   clock.advanceInFrames(700);
                                   page->game().addFloat(u"+2 连击"_s, true);
                                   page->game().burst(20);
                                   // A few more frames move the float and the sparks away from
                                   // where they started.
                                   clock.advanceInFrames(80);
                               });
}
