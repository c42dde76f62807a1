#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "games/game_board.h"
#include "games/nono_game.h"
#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_nono_page.h"
#include "games/ui/game_scaffold.h"
#include "support/app_state_fixture.h"
#include "support/game_page_shots.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;

namespace {

class GameNonoPageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
        server.route("GET", "/plenkapi/api/games/board", {.body = R"({"board":[]})"});
    }
    GameResultsLog log;
};

// A board alone (no frame) in a room of the given size.
struct NonoBoardRig {
    NonoGame game;
    NonoBoard board;
    explicit NonoBoardRig(GameResults r, QSize room, const QString& diff = u"std"_s)
        : game(std::move(r)), board(game, [this](int row, int col) { game.tap(row, col); }) {
        game.changeDiff(diff);
        if (diff == u"std"_s) game.newGame(5);
        QObject::connect(&game, &Notifier::changed, &board, &NonoBoard::sync);
        board.resize(room);
        board.show();
        board.sync();
        QApplication::processEvents();
    }
};

void nonoWheel(QWidget* w, QPointF at, int delta) {
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

QPointF nonoOnScreen(const NonoBoard& b, int row, int col) {
    return b.viewTransform().map(b.cellRect(row, col).center());
}

}  // namespace

TEST_F(GameNonoPageTest, CellsAndClueSizesFollowTheRoomAndTheViewerFitsWhatDoesNotFit) {
    const struct {
        const char* diff;
        QSize room;
        double cell;
        bool viewer;
    } cases[] = {
        {"easy", {760, 600}, 72, false},  // room enough: the largest cells, centred
        {"hard", {360, 600}, 32, true},   // a phone: the smallest cells, in the viewer
        {"std", {360, 600}, 32, true},
        {"std", {760, 900}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.diff);
        NonoBoardRig rig(log.results(), c.room, QString::fromLatin1(c.diff));
        NonoBoard& b = rig.board;
        const int k = [&] {
            int m = 1;
            for (const NonoClue& h : rig.game.rowHints()) m = std::max(m, int(h.size()));
            return m;
        }();
        EXPECT_DOUBLE_EQ(b.hintColWidth(), 8.5 * k + 3 * (k - 1) + 6);
        const double expected = c.cell > 0 ? c.cell
                                           : std::clamp((760 - 16 - b.hintColWidth() - 2 * 10) / 10, 32.0, 72.0);
        EXPECT_DOUBLE_EQ(b.cellSide(), expected);
        EXPECT_EQ(b.inViewer(), c.viewer);
        const QRectF shown = b.shownBoardRect();
        if (!c.viewer) {
            EXPECT_DOUBLE_EQ(b.scale(), 1);
            EXPECT_NEAR(shown.center().x(), c.room.width() / 2.0, 0.5);
        } else {
            // Scaled down to fit, centred, never squeezed out of shape.
            const double f = std::min({c.room.width() / b.boardSize().width(), c.room.height() / b.boardSize().height(), 1.0});
            EXPECT_NEAR(b.scale(), f, 1e-9);
            EXPECT_NEAR(shown.center().x(), c.room.width() / 2.0, 0.5);
            EXPECT_NEAR(shown.center().y(), c.room.height() / 2.0, 0.5);
            EXPECT_LE(shown.width(), c.room.width() + 0.5);
            EXPECT_LE(shown.height(), c.room.height() + 0.5);
        }
    }
}

TEST_F(GameNonoPageTest, TheFitIsArmedOnlyForANewPuzzleAndTheWheelAndDragMoveTheView) {
    tovra::test::SteppingAnimationDriver clock;
    NonoBoardRig rig(log.results(), {360, 600}, u"hard"_s);
    NonoBoard& b = rig.board;
    ASSERT_TRUE(b.inViewer());
    const double fit = b.scale();
    EXPECT_LT(fit, 1);

    // A resize before any pan or zoom fits again.
    b.resize(340, 560);
    QApplication::processEvents();
    EXPECT_LT(b.scale(), fit);
    const double fit2 = b.scale();

    // The wheel zooms about the pointer: the point under it stays put.
    const QPointF at(120, 200);
    const QPointF sceneAt = b.toScene(at);
    nonoWheel(&b, at, 120);
    EXPECT_TRUE(b.userMoved());
    EXPECT_NEAR(b.scale(), fit2 * 1.15, 1e-9);
    EXPECT_NEAR((b.viewTransform().map(sceneAt) - at).manhattanLength(), 0, 1e-6);
    // Zooming out stops at a quarter.
    for (int i = 0; i < 40; ++i) nonoWheel(&b, at, -120);
    EXPECT_DOUBLE_EQ(b.scale(), NonoBoard::kMinScale);

    // A drag pans by what the pointer moved, and fills no cell.
    const QPointF before = b.offset();
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&b, QPoint(110, 104));
    QTest::mouseMove(&b, QPoint(140, 130));
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(140, 130));
    // The board follows the pointer from where it was pressed.
    EXPECT_NEAR(b.offset().x() - before.x(), 40, 1e-9);
    EXPECT_NEAR(b.offset().y() - before.y(), 30, 1e-9);
    for (const auto& row : rig.game.filled()) EXPECT_FALSE(row.contains(1));

    // The clock's rebuilds and a resize keep the player's view.
    const double scale = b.scale();
    const QPointF offset = b.offset();
    rig.game.tick();
    rig.game.tick();
    b.resize(360, 600);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(b.scale(), scale);
    EXPECT_EQ(b.offset(), offset);

    // A new puzzle fits again.
    rig.game.newGame(77);
    EXPECT_FALSE(b.userMoved());
    EXPECT_NEAR(b.scale(), std::min({360 / b.boardSize().width(), 600 / b.boardSize().height(), 1.0}), 1e-9);
    EXPECT_NEAR(b.shownBoardRect().center().x(), 180, 0.5);
}

TEST_F(GameNonoPageTest, TapsFillOrCrossByModeLongPressAlwaysCrossesAndAWinLocksTheBoard) {
    tovra::test::SteppingAnimationDriver clock;
    GameNonoPage page(log.results(), 3);
    page.resize(1024, 768);
    page.show();
    QApplication::processEvents();
    NonoGame& g = page.game();
    NonoBoard* b = page.board();
    // A picture of our own: row 0 filled, the rest empty.
    NonoGrid pic(5, QList<int>(5, 0));
    g.changeDiff(u"easy"_s);
    for (int c = 0; c < 5; ++c) pic[0][c] = 1;
    g.deal(pic);
    ASSERT_FALSE(b->inViewer());

    // Fill mode: a tap fills; a long press (held 500 ms on the clock) crosses.
    QTest::mouseClick(b, Qt::LeftButton, {}, nonoOnScreen(*b, 0, 0).toPoint());
    EXPECT_EQ(g.filled()[0][0], 1);
    QTest::mousePress(b, Qt::LeftButton, {}, nonoOnScreen(*b, 2, 2).toPoint());
    clock.advance(300);
    EXPECT_EQ(g.crossed()[2][2], 0) << "not yet at 300 ms";
    clock.advance(300);
    EXPECT_EQ(g.crossed()[2][2], 1);
    QTest::mouseRelease(b, Qt::LeftButton, {}, nonoOnScreen(*b, 2, 2).toPoint());
    EXPECT_EQ(g.filled()[2][2], 0) << "the release after a long press is no tap";
    EXPECT_EQ(log.sounds, (QStringList{u"move"_s, u"tap"_s}));

    // Mark mode: a tap crosses (and a long press still crosses: toggles back).
    QTest::mouseClick(page.modeTabs()->tabAt(1), Qt::LeftButton);
    ASSERT_TRUE(page.markMode());
    QTest::mouseClick(b, Qt::LeftButton, {}, nonoOnScreen(*b, 3, 3).toPoint());
    EXPECT_EQ(g.crossed()[3][3], 1);
    EXPECT_EQ(g.filled()[3][3], 0);
    // The mode outlives a size change.
    g.changeDiff(u"std"_s);
    EXPECT_TRUE(page.markMode());
    g.changeDiff(u"easy"_s);
    g.deal(pic);
    QTest::mouseClick(page.modeTabs()->tabAt(0), Qt::LeftButton);

    // The keyboard: arrows walk the cells, Enter fills in fill mode, X crosses.
    b->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(b, Qt::Key_Up);
        QTest::keyClick(b, Qt::Key_Left);
    }
    EXPECT_EQ(b->cursor(), (std::pair{0, 0}));
    for (int c = 0; c < 4; ++c) {
        QTest::keyClick(b, Qt::Key_Return);
        QTest::keyClick(b, Qt::Key_Right);
    }
    EXPECT_EQ(b->cursor(), (std::pair{0, 4}));
    QTest::keyClick(b, Qt::Key_Down);
    QTest::keyClick(b, Qt::Key_X);
    EXPECT_EQ(g.crossed()[1][4], 1);
    QTest::keyClick(b, Qt::Key_Up);
    QTest::keyClick(b, Qt::Key_Space);
    ASSERT_TRUE(g.won());
    auto* panel = qobject_cast<GameEndOverlay*>(b->overlay()->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->titleText(), u"恭喜完成！"_s);
    // The clock runs on real seconds: the figures are read from the rules.
    EXPECT_EQ(g.score(), std::max(1800 - g.seconds(), 1));
    EXPECT_EQ(panel->messageText(), u"用时 "_s + fmtDuration(g.seconds()) + u" · 得分 "_s + QString::number(g.score()));
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"nono:easy"_s, g.score()}}));
    // After the win the cells take nothing.
    const NonoGrid filled = g.filled(), crossed = g.crossed();
    QTest::mouseClick(b, Qt::LeftButton, {}, nonoOnScreen(*b, 4, 4).toPoint());
    QTest::mousePress(b, Qt::LeftButton, {}, nonoOnScreen(*b, 4, 0).toPoint());
    clock.advance(600);
    QTest::mouseRelease(b, Qt::LeftButton, {}, nonoOnScreen(*b, 4, 0).toPoint());
    EXPECT_EQ(g.filled(), filled);
    EXPECT_EQ(g.crossed(), crossed);
    // The pills.
    const auto pills = page.frame()->stats();
    EXPECT_EQ(static_cast<GameScorePill*>(pills[0])->value(), fmtDuration(g.seconds()));
    EXPECT_EQ(static_cast<GameScorePill*>(pills[1])->value(), fmtDuration(std::max(1800 - g.score(), 1)));
}

TEST_F(GameNonoPageTest, DoneLinesAreStruckThroughAndUndoneWhenAFillBreaksThem) {
    NonoBoardRig rig(log.results(), {760, 600}, u"easy"_s);
    NonoGrid pic(5, QList<int>(5, 0));
    pic[0][0] = pic[0][1] = pic[2][3] = 1;
    rig.game.deal(pic);
    // Lines whose clue is 0 are done while empty, from the start.
    EXPECT_EQ(rig.game.rowsDone(), (QList<bool>{false, true, false, true, true}));
    const QImage start = rig.board.grab().toImage();
    rig.game.tap(1, 4);
    EXPECT_FALSE(rig.game.rowsDone()[1]);
    const QImage broken = rig.board.grab().toImage();
    // The row's clue cell looks different once its strike is gone.
    const QRect clue = rig.board.viewTransform()
                           .mapRect(QRectF(8, rig.board.cellRect(1, 0).top(), rig.board.hintColWidth(), rig.board.cellSide()))
                           .toAlignedRect()
                           .adjusted(2, 2, -2, -2);
    EXPECT_NE(start.copy(clue), broken.copy(clue));
    rig.game.tap(1, 4);
    EXPECT_EQ(rig.board.grab().toImage().copy(clue), start.copy(clue));
}

TEST_F(GameNonoPageTest, Shots) {
    auto make = [this] { return new GameNonoPage(log.results(), 9); };
    tovra::test::shootGamePage(u"gnono"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameNonoPage*>(w);
        NonoGame& g = page->game();
        // Row 0 and column 0 as the picture has them, a cross or two.
        for (int c = 0; c < g.n(); ++c)
            if (g.solution()[0][c]) g.tap(0, c);
        for (int r = 1; r < g.n(); ++r)
            if (g.solution()[r][0]) g.tap(r, 0);
            else g.mark(r, 0);
    });
    tovra::test::shootGamePage(u"gnono-hard"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameNonoPage*>(w);
        page->game().changeDiff(u"hard"_s);
        page->game().newGame(4);
    });
    tovra::test::shootGamePage(u"gnono-won"_s, make, [](QWidget* w) {
        auto* page = static_cast<GameNonoPage*>(w);
        NonoGame& g = page->game();
        g.changeDiff(u"easy"_s);
        g.newGame(12);
        for (int r = 0; r < g.n(); ++r)
            for (int c = 0; c < g.n(); ++c)
                if (g.solution()[r][c]) g.tap(r, c);
    });
}
