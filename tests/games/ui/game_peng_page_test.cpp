/*
 * Checks the peng game at two levels. The painter tests fill in a frame by hand and ask static
 * functions for the warning angle, the wall arcs and the shake offset, with no page involved. The
 * tests that play build a page whose game takes its time from the stepping driver, so animation
 * frames and game time advance together and seconds of play need no waiting. They send key and
 * mouse events to the board, then read the outcome from the game's state, the pills, the end panel
 * and the results log.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "games/peng_game.h"
#include "games/peng_painter.h"
#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_loader.h"
#include "games/ui/game_peng_page.h"
#include "games/ui/game_scaffold.h"
#include "support/app_state_fixture.h"
#include "support/game_page_shots.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;

namespace {

// Turns degrees into radians, the unit of every angle handed to the game: 58 * kPengDeg is about
// 1.012.
constexpr double kPengDeg = 3.141592653589793 / 180;

class GamePengPageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
        server.route("GET", "/plenkapi/api/games/board", {.body = R"({"board":[]})"});
    }
    GameResultsLog log;
    tovra::test::SteppingAnimationDriver clock;
    // Hands the game the driver's elapsed milliseconds as its clock. The lambda holds a pointer to
    // the fixture, so a page built with it must not outlive the test.
    PengGame::PageClock pageClock() {
        return [this] { return double(clock.elapsed()); };
    }
};

// A scene with the given gaps (start, span, born) at time `now`.
struct PengScene {
    // The frame below points at this list instead of holding its own, so a scene has to stay alive
    // while its frame is read. A copied scene's frame would still point into the original.
    QList<PengGap> gaps;
    PengFrameData frame;
    PengScene(QList<PengGap> g, double now, QString phase, double gapClock, double rotation = 0) : gaps(std::move(g)) {
        frame.gaps = &gaps;
        frame.now = now;
        frame.phase = std::move(phase);
        frame.gapClock = gapClock;
        frame.rotation = rotation;
    }
};

}  // namespace

TEST(PengPainterTest, TheWarningShowsOnlyInTheLastThreeSecondsBeforeAThirdOrFourthGap) {
    const QList<PengGap> two = {{0, 58 * kPengDeg, 0}, {M_PI, 58 * kPengDeg, 0}};
    // Adds two 48° gaps at the quarter turns between the opposite pair, which makes the set with
    // no further gap to warn of.
    const QList<PengGap> four = two + QList<PengGap>{{M_PI / 2, 48 * kPengDeg, 0}, {3 * M_PI / 2, 48 * kPengDeg, 0}};
    struct Case {
        QList<PengGap> gaps;
        QString phase;
        double gapClock;
        bool shows;
    };
    // The third gap falls due when gapClock reaches 12000 ms, so the warning covers 9000 up to but
    // not including 12000. `now` stays at 20000 in each case, leaving phase, gap count and
    // gapClock as what decides.
    const Case cases[] = {
        {two, u"play"_s, 8999, false},  // 3001 ms to go
        {two, u"play"_s, 9000, true},   // exactly 3 s to go
        {two, u"play"_s, 11999, true},
        {two, u"play"_s, 12000, false},  // the gap is due now, not warned
        {two, u"ready"_s, 10000, false},
        {two, u"over"_s, 10000, false},
        {four, u"play"_s, 10000, false},
    };
    for (const Case& c : cases) {
        PengScene s(c.gaps, 20000, c.phase, c.gapClock, 0.4);
        EXPECT_EQ(PengPainter::warningAngle(s.frame).has_value(), c.shows) << c.phase.toStdString() << " " << c.gapClock;
    }
    // Where the gap will open, turned with the frame.
    PengScene s(two, 20000, u"play"_s, 10000, 0.4);
    // The pick uses 48°, the span of the added gaps above, not the 58° of the first pair. It is an
    // angle of the unturned frame, so the rotation of 0.4 is added and the sum normalised before
    // comparing.
    const std::optional<double> pick = PengGame::gapPickAngle(two, 48 * kPengDeg);
    ASSERT_TRUE(pick);
    EXPECT_NEAR(*PengPainter::warningAngle(s.frame), pengNormA(*pick + 0.4), 1e-12);
    // Its strength grows toward the opening.
    PengScene early(two, 0, u"play"_s, 9000), late(two, 0, u"play"_s, 11990);
    EXPECT_LT(PengPainter::warningStrength(early.frame), PengPainter::warningStrength(late.frame));
}

TEST(PengPainterTest, WallsRunBetweenTheOpenPartsOfTheGaps) {
    // Two opposite 58° gaps just born: each open 6 %, the walls almost half a turn each.
    PengScene born({{0, 58 * kPengDeg, 1000}, {M_PI, 58 * kPengDeg, 1000}}, 1000, u"play"_s, 0);
    const auto arcs = PengPainter::wallArcs(born.frame);
    ASSERT_EQ(arcs.size(), 2);
    // Each gap takes 6 % of 58°, or 3.48°, out of its half turn, so each wall spans 176.52°.
    for (const auto& [from, to] : arcs) EXPECT_NEAR(to - from, M_PI - 0.06 * 58 * kPengDeg, 1e-9);
    // Gaps whose open parts touch leave no wall between them.
    PengScene touching({{0, 1.0, 0}, {1.01, 1.0, 0}}, 5000, u"play"_s, 0);
    // At full span these gaps would leave 1.01 - 1.0 = 0.01 rad between them. The count of 1 says
    // that such a sliver yields no arc and just the long wall round the other side remains.
    EXPECT_EQ(PengPainter::wallArcs(touching.frame).size(), 1);
}

TEST(PengPainterTest, TheShakeStaysWithinTheRoomAroundTheFrame) {
    PengScene s({}, 0, u"play"_s, 0);
    const QSizeF size(400, 400);
    // The free space between the frame's circle and the edge of the 400 px square, less 8 px: 200
    // - radius - 8.
    const double limit = std::min(size.width(), size.height()) / 2 - PengPainter::radiusFor(size) - 8;
    for (double shake : {0.1, 0.2}) {
        s.frame.shake = shake;
        EXPECT_EQ(PengPainter::shakeOffset(s.frame, size), QPointF()) << shake;
    }
    s.frame.shake = 14;
    double most = 0;
    // Samples about 6.7 s of shaking. Each axis may reach half the shake, 14 / 2 = 7 px, or the
    // free space if that is smaller. The largest x offset is kept because an offset stuck at zero
    // would also pass both limits.
    for (int t = 0; t < 400; ++t) {
        s.frame.now = t * 16.7;
        const QPointF o = PengPainter::shakeOffset(s.frame, size);
        EXPECT_LE(std::abs(o.x()), std::min(7.0, limit) + 1e-9);
        EXPECT_LE(std::abs(o.y()), std::min(7.0, limit) + 1e-9);
        most = std::max(most, std::abs(o.x()));
    }
    EXPECT_GT(most, 3);  // it does move
}

TEST_F(GamePengPageTest, ArrowKeysStartAndTurnTheFrameAndAnEscapeShowsTheResult) {
    // The stored best goes in before the page is built. The second pill is checked against this
    // 500 at the end, next to the run's own score in the first.
    log.bests.insert(u"peng"_s, 500);
    GamePengPage page(log.results(), 11, pageClock());
    page.resize(1024, 768);
    page.show();
    QApplication::processEvents();
    clock.advanceInFrames(100);
    PengGame& g = page.game();
    PengBoard* board = page.board();
    ASSERT_TRUE(board->hasFocus());
    EXPECT_EQ(g.phase(), u"ready"_s);
    EXPECT_NEAR(g.layout().width, board->paintRect().width(), 1e-9);

    // Holding → turns the frame clockwise at a steady speed; the first press starts the game.
    double at = g.rotation();
    QTest::keyPress(board, Qt::Key_Right);
    EXPECT_EQ(g.phase(), u"play"_s);
    EXPECT_FALSE(g.hintActive());
    clock.advanceInFrames(512);
    // kKeyTurn is a rate per second, so 512 ms of holding should turn the frame by 0.512 of it.
    // The tolerance absorbs the start of the turn and the stepping in frames.
    EXPECT_NEAR(g.rotation() - at, PengBoard::kKeyTurn * 0.512, 0.06);
    QTest::keyRelease(board, Qt::Key_Right);
    // Releasing the key clears keyTurn at once, though the frame itself still coasts. That is why
    // the angle is read again after 160 ms, before the left turn is measured.
    EXPECT_EQ(board->keyTurn(), 0);
    clock.advanceInFrames(160);  // the frame keeps its spin a little
    at = g.rotation();
    QTest::keyPress(board, Qt::Key_Left);
    clock.advanceInFrames(256);
    EXPECT_NEAR(g.rotation() - at, -PengBoard::kKeyTurn * 0.256, 0.06);
    QTest::keyRelease(board, Qt::Key_Left);

    // Two seconds of play, then the whole frame opens: the ball flies out.
    clock.advanceInFrames(2000);
    ASSERT_EQ(g.phase(), u"play"_s);
    EXPECT_EQ(page.pills()[2]->value(), QString::number(int(std::floor(g.elapsed()))));
    // One gap covers all but 0.001 rad of the circle. Born at 0, it is already seconds old, so it
    // has no newborn's narrow opening. The loop then allows up to 300 * 16 = 4800 ms for the ball
    // to leave.
    g.gapsForTests() = {{0, 2 * M_PI - 0.001, 0}};
    for (int i = 0; i < 300 && !g.overShown(); ++i) clock.advance(16);
    ASSERT_TRUE(g.overShown());
    clock.advanceInFrames(400);
    auto* end = qobject_cast<GameEndOverlay*>(board->overlay()->panel());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->messageText(), u"坚持了 %1 秒 · 反弹 %2 次 · 得分 %3"_s.arg(g.endSeconds()).arg(g.endBounces()).arg(g.endScore()));
    EXPECT_EQ(page.pills()[0]->value(), QString::number(g.endScore()));
    EXPECT_EQ(page.pills()[1]->value(), u"500"_s);
    EXPECT_EQ(log.submitted.size(), 1);

    // Keys do nothing under the panel; its restart starts a game in play.
    QTest::keyPress(board, Qt::Key_Right);
    EXPECT_EQ(board->keyTurn(), 0);
    // Space goes to the focused restart button, not to the board. The new game must skip the ready
    // phase and begin with a score of 0.
    end->restartButton()->setFocus();
    QTest::keyClick(end->restartButton(), Qt::Key_Space);
    EXPECT_EQ(g.phase(), u"play"_s);
    EXPECT_EQ(g.score(), 0);
}

TEST_F(GamePengPageTest, ADragTurnsTheFrameFromWhereItStarted) {
    GamePengPage page(log.results(), 11, pageClock());
    page.resize(390, 844);
    page.show();
    QApplication::processEvents();
    clock.advanceInFrames(100);
    PengGame& g = page.game();
    PengBoard* board = page.board();
    const QRectF area = board->paintRect();
    const QPointF c = area.center();
    const double r = g.layout().radius();
    // The drag runs from the right of the centre to a point below it. Since y grows downward, that
    // is a clockwise quarter turn, +π/2. toPoint rounds both ends to whole pixels, hence the
    // tolerance of 0.03.
    QTest::mousePress(board, Qt::LeftButton, {}, (c + QPointF(r, 0)).toPoint());
    EXPECT_EQ(g.phase(), u"play"_s);
    clock.advance(16);
    QTest::mouseMove(board, (c + QPointF(0, r)).toPoint());
    QTest::mouseRelease(board, Qt::LeftButton, {}, (c + QPointF(0, r)).toPoint());
    EXPECT_NEAR(g.rotation(), M_PI / 2, 0.03);
}

TEST_F(GamePengPageTest, TheGameKeyOpensThisPage) {
    std::unique_ptr<QWidget> page(buildGamePage(u"gpeng"_s));
    EXPECT_NE(qobject_cast<GamePengPage*>(page.get()), nullptr);
}

TEST_F(GamePengPageTest, Shots) {
    tovra::test::shootGamePage(u"gpeng"_s, [this] { return new GamePengPage(log.results(), 11, pageClock()); },
                               [this](QWidget* w) {
                                   auto* page = static_cast<GamePengPage*>(w);
                                   PengGame& g = page->game();
                                   clock.advanceInFrames(100);
                                   g.newGame(true);
                                   // Narrow openings keep the ball in; at 10 s the third gap is warned.
                                   g.gapsForTests() = {{0, 0.05, g.now()}, {M_PI, 0.05, g.now()}};
                                   // Ten seconds lies inside the 9 to 12 s warning window. The two
                                   // openings of 0.05 rad, about 2.9° each, are there so that play
                                   // lasts that long.
                                   clock.advanceInFrames(10000);  // the warning of the third gap is up
                                   // The burst and the floating text come after the long run, with
                                   // 50 ms to go before the picture, so that they are caught early
                                   // in their course.
                                   g.burst(QColor::fromRgba(identityOf(u"gpeng"_s).primary), 16, g.layout().width / 2,
                                           g.layout().height / 2);
                                   g.addFloat(u"+2"_s, QColor::fromRgba(identityOf(u"gpeng"_s).deep),
                                              g.layout().width / 2, g.layout().height / 2 - 40);
                                   clock.advanceInFrames(50);
                               });
}
