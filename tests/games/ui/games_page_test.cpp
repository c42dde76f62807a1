/*
 * Drives the games page inside a running app against the fixture's server, and checks the layout
 * rules and card pictures beneath it as plain functions. The page tests share one path: openAt
 * builds the app, pushes the games route and returns the page, then a card is activated, keyed or
 * opened and the navigator's routes show the result. Animations move on the stepping clock, so the
 * tests advance it before they look at focus or pixels. A test that opens several apps drops root
 * between passes, and TearDown drops the last one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include "app/tovra_app.h"
#include "games/game_registry.h"
#include "games/games_page_rules.h"
#include "games/ui/game_card_art.h"
#include "games/ui/games_page.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/card_flight.h"
#include "widgets/modal.h"
#include "widgets/motion_views.h"

using tovra::test::waitUntil;
using namespace Qt::StringLiterals;

namespace {

class GamesPageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        server.setDefaultReply({.body = R"({"list":[]})"});
        // The lambda captures nothing, so it stays valid after this fixture is gone.
        TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
    }
    void TearDown() override {
        // The app goes first, while the clock and the base fixture's server still exist.
        root.reset();
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        AppStateFixture::TearDown();
    }
    // Returns null when no games page turned up, so each caller asserts on the result before using
    // it. Reset root before calling this again: the new app is built before the assignment
    // destroys the old one, and the two would overlap.
    GamesPage* openAt(int w, int h) {
        root = std::make_unique<TovraApp>();
        root->resize(w, h);
        root->show();
        QApplication::processEvents();
        root->navigator()->pushNamed(u"/games"_s);
        clock.advanceInFrames(800);
        GamesPage* page = nullptr;
        // The lambda stores what it finds in page, so the last lookup is also the return value.
        // Waiting for visibility as well keeps a page that is built but not yet shown from ending
        // the wait early.
        waitUntil([&] { return (page = root->navigator()->findChild<GamesPage*>()) && page->isVisible(); });
        clock.advanceInFrames(800);
        return page;
    }
    std::unique_ptr<TovraApp> root;
    tovra::test::SteppingAnimationDriver clock;
};

}  // namespace

TEST(GamesPageRules, ColumnsInsetsAndCardMeasures) {
    // The pairs sit on both sides of a step: 679 and 680, 919 and 920, and 459 and 460 with the
    // flag set. The flag shifts the steps: 640 with it already gives the 5 columns that 680 gives
    // without it.
    const std::tuple<double, bool, int> columns[] = {
        {390, false, 3}, {679, false, 3}, {680, false, 5}, {919, false, 5}, {920, false, 6}, {1180, false, 7},
        {459, true, 3},  {460, true, 4},  {640, true, 5},  {900, true, 6},
    };
    for (const auto& [w, dual, n] : columns) EXPECT_EQ(gamesGridColumns(w, dual), n) << w << " " << dual;
    const GamesPageInsets phone = gamesPageInsets(390, false);
    EXPECT_DOUBLE_EQ(phone.side, 20);
    EXPECT_DOUBLE_EQ(phone.top, 24);
    EXPECT_DOUBLE_EQ(phone.bottom, 128);
    const GamesPageInsets wide = gamesPageInsets(1400, true);
    EXPECT_DOUBLE_EQ(wide.side, 140);
    EXPECT_DOUBLE_EQ(wide.bottom, 56);
    // The title bar is 38 for the compact card, 50 for the large one and 42 when neither flag is
    // set.
    const GameCardMetrics compact = gameCardMetrics(false, true, 460);
    EXPECT_TRUE(compact.compact);
    EXPECT_DOUBLE_EQ(compact.artPadding, 6);
    EXPECT_DOUBLE_EQ(compact.titleBar, 38);
    const GameCardMetrics large = gameCardMetrics(true, false, 1200);
    EXPECT_TRUE(large.large);
    EXPECT_DOUBLE_EQ(large.titleBar, 50);
    EXPECT_DOUBLE_EQ(large.titleSize, 19);
    EXPECT_DOUBLE_EQ(gameCardMetrics(false, false, 390).titleBar, 42);
}

TEST(GameCardArtTest, EveryGameHasItsPictureInItsColoursAndOthersGetThe2048One) {
    for (const GameIdentity& id : gameIdentities()) {
        const QString svg = gameCardArtSvg(id);
        ASSERT_FALSE(svg.isEmpty()) << id.key.toStdString();
        // Matched as a prefix, so one check catches any colour from #f00000 to #f0000f left in the
        // picture.
        EXPECT_FALSE(svg.contains(u"#f0000"_s)) << "every placeholder is replaced: " << id.key.toStdString();
        // This would also trip on a real game colour that begins with #f10, so such a colour can't
        // be used in a picture.
        EXPECT_FALSE(svg.contains(u"#f10"_s)) << id.key.toStdString();
        // QColor::name() gives lower-case #rrggbb and the search is case-sensitive, so the picture
        // has to write its colours in that form.
        EXPECT_TRUE(svg.contains(QColor(id.primary).name()) || svg.contains(QColor(id.deep).name()))
            << id.key.toStdString();
        EXPECT_FALSE(gameCardArtSize(id).isEmpty());
    }
    const GameIdentity& fb = fallbackIdentity();
    const QString fallback = gameCardArtSvg(fb);
    EXPECT_TRUE(fallback.contains(QColor(fb.primary).name()));
    EXPECT_TRUE(fallback.contains(u">2048<"_s)) << "a key without a picture gets the 2048 one";
    EXPECT_EQ(gameCardArtSize(identityOf(u"g2048"_s)).width(), 92);
    const QList<QColor> g = gameCardGradient(identityOf(u"gsnake"_s));
    EXPECT_EQ(g[0], QColor(identityOf(u"gsnake"_s).soft));
}

TEST_F(GamesPageTest, GroupsCardsAndOpeningByMorph) {
    Motion::setReduced(false);
    GamesPage* page = openAt(390, 844);
    ASSERT_NE(page, nullptr);
    QList<int> counts, dots;
    // Counts are collected in header order, so moving a group changes the expected lists as much
    // as adding a game does.
    for (GamesGroupHeader* h : page->headers()) {
        counts.append(h->count());
        dots.append(h->dotCount());
    }
    EXPECT_EQ(counts, (QList<int>{5, 5, 2, 2}));
    EXPECT_EQ(dots, (QList<int>{5, 5, 2, 2}));
    EXPECT_EQ(page->grids()[0]->columns(), 3);
    GamesPageCard* snake = page->card(u"gsnake"_s);
    ASSERT_NE(snake, nullptr);
    EXPECT_EQ(snake->titleHero()->tag(), u"game-title::gsnake"_s);

    // Arrow keys move between the cards of a grid.
    GamesPageCard* first = page->card(u"g2048"_s);
    // The expected neighbours depend on the order of the cards and on the three columns checked
    // above. A change to either moves the targets.
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_TRUE(page->card(u"gmem"_s)->hasFocus());
    QTest::keyClick(page->card(u"gmem"_s), Qt::Key_Down);
    EXPECT_TRUE(page->card(u"gslide"_s)->hasFocus());

    // A laid-out card grows into its game.
    const int routes = int(root->navigator()->routes().size());
    emit snake->activated();
    // A short step on purpose: the card's picture is looked for while the morph is still running,
    // and the 800 further on lets it finish.
    clock.advanceInFrames(60);
    ASSERT_TRUE(waitUntil([&] { return int(root->navigator()->routes().size()) == routes + 1; }));
    EXPECT_EQ(root->navigator()->top()->name(), u"/gsnake"_s);
    EXPECT_GE(TovraCardMorph::heldSnapshots(), 1) << "the morph holds a picture of the card";
    clock.advanceInFrames(800);
    QWidget* opened = root->navigator()->top()->widget();
    // The route's widget may be the game page itself or a frame around it, and findChild doesn't
    // look at the widget it is called on.
    EXPECT_TRUE(opened->objectName() == u"gsnake-page"_s || opened->findChild<QWidget*>(u"gsnake-page"_s));
}

TEST_F(GamesPageTest, ACardNotLaidOutPushesTheNamedRoute) {
    GamesPage* page = openAt(1200, 800);
    ASSERT_NE(page, nullptr);
    // This card has no parent and is never shown, so it has no place on the page to grow from. It
    // is a local, destroyed before TearDown drops the app.
    GamesPageCard loose(*catalogEntry(u"gfeihua"_s));
    const int routes = int(root->navigator()->routes().size());
    loose.open();
    ASSERT_TRUE(waitUntil([&] { return int(root->navigator()->routes().size()) == routes + 1; }));
    EXPECT_EQ(root->navigator()->top()->name(), u"/gfeihua"_s);
}

TEST_F(GamesPageTest, ShotsAtThreeSizesLightAndDark) {
    Motion::setReduced(true);
    const std::tuple<const char*, int, int> sizes[] = {{"phone", 390, 844}, {"tablet", 820, 1180}, {"wide", 1440, 900}};
    for (const bool dark : {false, true}) {
        for (const auto& [name, w, h] : sizes) {
            GamesPage* page = openAt(w, h);
            ASSERT_NE(page, nullptr);
            // Applied after the page is open, so it overrides any theme the app set while
            // starting. The step that follows gives the change time to settle before the picture.
            TovraContext::applyAppTheme(dark);
            clock.advanceInFrames(400);
            tovra::test::saveShot(root.get(), u"games-page-%1-%2"_s.arg(QString::fromUtf8(name), dark ? "dark" : "light"));
            root.reset();
        }
    }
}

// Every game, opened from its card with the keyboard, takes the keyboard on
// open: the focus is inside the game's page, not on the frame that holds it,
// and a dialog over the game hands it back when it closes.
TEST_F(GamesPageTest, EveryGameTakesTheKeyboardOnOpenAndAfterADialog) {
    Motion::setReduced(false);
    for (const QString& key : gameKeys()) {
        SCOPED_TRACE(key.toStdString());
        GamesPage* page = openAt(1200, 800);
        ASSERT_NE(page, nullptr);
        // Qt reports a focus widget only for the active window, so without this the focus checks
        // below could see null.
        QApplication::setActiveWindow(root.get());
        GamesPageCard* card = page->card(key);
        ASSERT_NE(card, nullptr);
        card->setFocus(Qt::TabFocusReason);
        const int routes = int(root->navigator()->routes().size());
        QTest::keyClick(card, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return int(root->navigator()->routes().size()) == routes + 1; }));
        clock.advanceInFrames(900);
        QWidget* host = root->navigator()->top()->widget();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Two separate conditions: this one rules out the frame itself, the next one rules out
        // anything outside it.
        EXPECT_NE(focus, host) << "the frame around the game holds the focus";
        EXPECT_TRUE(host->isAncestorOf(focus)) << focus->metaObject()->className();

        // The route is kept so that exactly this dialog can be removed below, leaving the game's
        // own route in place.
        Route* dialog = pushTovraDialog(host, [](Route&) {
            auto* w = new QPushButton(u"好的"_s);
            w->setFixedSize(200, 120);
            return w;
        });
        clock.advanceInFrames(400);
        EXPECT_NE(QApplication::focusWidget(), focus);
        root->navigator()->removeRoute(dialog);
        clock.advanceInFrames(400);
        QWidget* back = QApplication::focusWidget();
        ASSERT_NE(back, nullptr);
        // The focus need not return to the same widget as before, only to one inside the game's
        // page.
        EXPECT_TRUE(back != host && host->isAncestorOf(back)) << "the dialog closed and the game has the keyboard back";
        root.reset();
        // Handles events still queued from the closed app before the next game's app is built.
        QApplication::processEvents();
    }
}

// The arrows move 2048, snake and the sliding puzzle as soon as they open.
TEST_F(GamesPageTest, ArrowsPlayTheBoardGamesWithoutAClick) {
    for (const QString& key : {u"g2048"_s, u"gsnake"_s, u"gslide"_s}) {
        SCOPED_TRACE(key.toStdString());
        GamesPage* page = openAt(1200, 800);
        ASSERT_NE(page, nullptr);
        QApplication::setActiveWindow(root.get());
        emit page->card(key)->activated();
        clock.advanceInFrames(900);
        QWidget* board = root->navigator()->top()->widget()->findChild<QWidget*>(key + u"-board"_s);
        ASSERT_NE(board, nullptr);
        const QImage before = board->grab().toImage();
        // All four directions are tried because a single one may change nothing, as when the 2048
        // tiles already lie against the left edge.
        for (Qt::Key k : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
            // The focus is read again for each key and the key goes there, not straight to the
            // board. That way the test also covers the path from the focused widget to the game.
            QWidget* to = QApplication::focusWidget();
            ASSERT_NE(to, nullptr);
            QTest::keyClick(to, k);
            clock.advanceInFrames(300);
        }
        EXPECT_NE(board->grab().toImage(), before);
        root.reset();
        QApplication::processEvents();
    }
}
