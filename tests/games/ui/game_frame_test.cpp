/*
 * Checks the frame that surrounds a game. Plain rules turn a size into an arrangement and panel
 * widths, and GameScaffold applies them to its header, bars and side panels. While it is open, the
 * frame also reports the player's presence to the server, and the answered list fills the live bar
 * and rail. The presence tests read the requests a test server has recorded, so a reply is queued
 * before the step that asks for it. The loader tests cover the way from a game key to its page.
 * Desktop chrome, the page registry and the play log switch outlive a single frame, so they are
 * put back after use.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "games/game_live_presence.h"
#include "games/game_scaffold_rules.h"
#include "games/play_log.h"
#include "services/refresh_rate.h"
#include "toolkit/clock.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/game_live_views.h"
#include "games/ui/game_loader.h"
#include "games/ui/word_game_page.h"
#include "games/ui/game_page_shell.h"
#include "games/ui/game_scaffold.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"

using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::spin;
using tovra::test::waitUntil;

using namespace Qt::StringLiterals;

namespace {

class GameFrameTest : public tovra::test::AppStateFixture {
protected:
    // The chrome switch is static. Resetting it here works even when a test stops early at a
    // failed ASSERT, so later tests do not get the landscape arrangement by surprise.
    void TearDown() override {
        GameScaffold::setDesktopChromeForTests(false);
        AppStateFixture::TearDown();
    }
    // Counts the presence endpoint alone, so other traffic from a page does not disturb the
    // numbers.
    QList<HttpRequest> liveRequests() const { return requestsTo("/plenkapi/api/games/live"); }

    // A board of a fixed size.
    static QWidget* board(int w = 300, int h = 300) {
        // Created without a parent, since the scaffold takes it in. The object name lets a test
        // find it again inside the frame.
        auto* b = new QWidget;
        b->setObjectName(u"board"_s);
        b->setFixedSize(w, h);
        return b;
    }
};

QJsonObject body(const HttpRequest& r) { return r.json().toObject(); }

}  // namespace

TEST(GameScaffoldRules, ArrangementsAndPanelsBySize) {
    struct Case {
        int w, h;
        bool side;
        GameArrangement arrangement;
    };
    // A width of 600 is still compact and 601 is not. Landscape needs both a width above the
    // height and the side flag: 1000x800 without the flag stays Portrait.
    const Case cases[] = {
        {600, 900, true, GameArrangement::CompactPortrait},
        {601, 900, true, GameArrangement::Portrait},
        {900, 900, true, GameArrangement::Portrait},  // equal sides are not landscape
        {1000, 800, true, GameArrangement::Landscape},
        {1000, 800, false, GameArrangement::Portrait},
        {390, 844, false, GameArrangement::CompactPortrait},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gameArrangementFor(QSizeF(c.w, c.h), c.side), c.arrangement) << c.w << "x" << c.h << " " << c.side;
    // Neither panel grows in proportion to the window. From 800 to 1000 to 2000 the rank panel
    // goes 210, 240, 248, while the dashboard stays at 270 and then reaches 340.
    const std::tuple<int, double, double> widths[] = {{1000, 240, 270}, {800, 210, 270}, {2000, 248, 340}};
    for (const auto& [w, left, right] : widths) {
        EXPECT_DOUBLE_EQ(gameRankPanelWidth(w), left) << w;
        EXPECT_DOUBLE_EQ(gameDashboardPanelWidth(w), right) << w;
    }
    // The rank key is not simply the page key without its g: gmem becomes memory, and an unknown
    // key comes back whole.
    EXPECT_EQ(gameRankKeyOf(u"g2048"_s), u"2048"_s);
    EXPECT_EQ(gameRankKeyOf(u"gmem"_s), u"memory"_s);
    EXPECT_EQ(gameRankKeyOf(u"gzzz"_s), u"gzzz"_s);
    EXPECT_EQ(gameRankBoardKey(u"gsudoku"_s, u"sudoku"_s), u"sudoku"_s);
    // The two calls differ in the last argument alone. When it is true, the dashboard is hidden at
    // a size that would otherwise show it.
    EXPECT_FALSE(gameSideDashboardVisible(QSizeF(1000, 800), true, true));
    EXPECT_TRUE(gameSideDashboardVisible(QSizeF(1000, 800), true, false));
}

TEST_F(GameFrameTest, TheFrameArrangesItsPartsBySizeAndLiftsTheLeaderboardAction) {
    server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
    int ranks = 0, news = 0;
    GameScaffoldArgs a;
    a.game = u"gsnake"_s;
    a.title = u"贪吃蛇"_s;
    auto* frame = new GameScaffold(a, board());
    frame->setStats({new GameScorePill(u"分数"_s, u"12"_s), new GameScorePill(u"最高分"_s, u"40"_s, true)});
    auto* newGame = new GameActionButton({.label = u"新游戏"_s, .onTap = [&] { ++news; }, .primary = true});
    auto* rank = new GameActionButton({.label = u"排行榜"_s, .onTap = [&] { ++ranks; }});
    // The wrapper marks the button as the leaderboard action, which is how the frame can tell it
    // from the others, lift it into the header or leave it out.
    frame->setActions({newGame, new GameRankAction(rank)});
    std::unique_ptr<QWidget> holder(frame);

    // Compact portrait: statistics in the header, no HUD bar, one action.
    frame->resize(390, 844);
    frame->show();
    // Runs the pending layout work, so the checks see the arrangement for the new size.
    QApplication::processEvents();
    EXPECT_EQ(frame->arrangement(), GameArrangement::CompactPortrait);
    EXPECT_TRUE(frame->headerShowsStats());
    EXPECT_FALSE(frame->hudBar()->isVisible());
    ASSERT_EQ(frame->compactStats().size(), 2);
    EXPECT_EQ(frame->compactStats()[1].value, u"40"_s);
    EXPECT_EQ(frame->visibleActions(), QList<QWidget*>{newGame});
    EXPECT_TRUE(newGame->isVisible());
    EXPECT_FALSE(rank->isVisible());
    ASSERT_TRUE(frame->headerRankButton()->isVisible());
    // The leaderboard button itself is hidden here, yet its handler must run: the header button
    // passes the tap on to it.
    emit frame->headerRankButton()->activated();
    EXPECT_EQ(ranks, 1);
    emit newGame->activated();
    EXPECT_EQ(news, 1);
    // Compares addresses, not values: a lookup from the board upwards has to reach the one shared
    // identity object for this game.
    EXPECT_EQ(&GameIdentityScope::of(frame->findChild<QWidget*>(u"board"_s)), &identityOf(u"gsnake"_s));
    // A pill that changes shows in the header at once.
    qobject_cast<GameScorePill*>(frame->stats()[0])->setValue(u"13"_s);
    EXPECT_EQ(frame->compactStats()[0].value, u"13"_s);

    // Regular portrait: the HUD bar carries the pills.
    frame->resize(700, 900);
    QApplication::processEvents();
    EXPECT_EQ(frame->arrangement(), GameArrangement::Portrait);
    EXPECT_FALSE(frame->headerShowsStats());
    EXPECT_TRUE(frame->hudBar()->isVisible());
    EXPECT_TRUE(frame->liveBar()->isVisible());

    // Landscape: the two side panels, no header, the rank action nowhere.
    GameScaffold::setDesktopChromeForTests(true);
    // The chrome switch is set before this resize so that the new layout takes it into account. At
    // the same size without side panels the rules give Portrait.
    frame->resize(1000, 800);
    QApplication::processEvents();
    EXPECT_EQ(frame->arrangement(), GameArrangement::Landscape);
    EXPECT_FALSE(frame->header()->isVisible());
    // The same 240 and 270 the rules give for a width of 1000.
    EXPECT_EQ(frame->rankPanel()->width(), 240);
    EXPECT_EQ(frame->dashboardPanel()->width(), 270);
    EXPECT_TRUE(frame->liveRail()->isVisible());
    EXPECT_FALSE(rank->isVisible());
    EXPECT_TRUE(newGame->isVisible());
    EXPECT_FALSE(frame->hudBar()->isVisible()) << "the dashboard shows the statistics";
    // The pills are moved, not copied: the widget given to setStats() now sits inside the
    // dashboard.
    EXPECT_TRUE(frame->dashboardPanel()->isAncestorOf(frame->stats()[0]));
}

TEST_F(GameFrameTest, KeyboardAndLiveOffHideTheBarAndTheStrip) {
    GameScaffoldArgs a;
    a.game = u"gidiom"_s;
    a.title = u"成语接龙"_s;
    a.live = false;
    a.hideActionsWithKeyboard = true;
    auto* frame = new GameScaffold(a, board());
    std::unique_ptr<QWidget> holder(frame);
    auto* submit = new GameActionButton({.label = u"提交"_s});
    frame->setActions({submit});
    frame->resize(390, 844);
    frame->show();
    QApplication::processEvents();
    EXPECT_FALSE(frame->liveBar()->isVisible()) << "live off";
    EXPECT_FALSE(frame->headerRankButton()->isVisible()) << "no leaderboard action: an empty slot";
    EXPECT_TRUE(frame->actionsStrip()->isVisible());
    // Hides the strip at once, with no event loop turn, because hideActionsWithKeyboard was set
    // above.
    frame->setKeyboardUpForTests(true);
    EXPECT_FALSE(frame->actionsStrip()->isVisible());
    // Gives a stray report time to arrive. Checked straight away, the list would be empty even if
    // one were on its way.
    spin(30);
    EXPECT_TRUE(liveRequests().isEmpty()) << "live off: no report, no leave";
    // Closing the frame is the moment a leave message would be sent, so the silence is checked
    // again afterwards.
    holder.reset();
    spin(30);
    EXPECT_TRUE(liveRequests().isEmpty());
}

TEST_F(GameFrameTest, PresenceJoinsPollsSkipsWhileInFlightAndLeaves) {
    // The first answer comes late, so a tick meanwhile must be skipped.
    server.setHandler([](const HttpRequest& r) {
        const bool leave = r.json().toObject().value(u"leave"_s).toBool();
        HttpReply reply;
        reply.body = leave ? QByteArray("{}") : QByteArray(R"({"list":[{"name":"游客·小鱼","progress":"12 分","you":1}]})");
        return reply;
    });
    // The queued reply goes to the first report, and its 400 ms delay keeps that report in flight
    // during the checks below. Later requests fall to the handler above.
    server.enqueue({.body = R"({"list":[{"name":"游客·小鱼","progress":"12 分","you":1}]})", .delayMs = 400});
    ValueNotifier<QString> progress(u"第 3 关"_s);
    GameScaffoldArgs a;
    a.game = u"gjump"_s;
    a.title = u"跳一跳"_s;
    // The frame gets a pointer to the notifier, which is declared before the holder and so
    // outlives the frame.
    a.liveProgress = &progress;
    auto* frame = new GameScaffold(a, board());
    std::unique_ptr<QWidget> holder(frame);
    frame->resize(700, 900);
    frame->show();
    ASSERT_TRUE(server.waitForRequests(1));
    // Goes away with the frame, so this pointer is not used after holder.reset().
    GameLivePresence* live = frame->presence();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->inFlight());
    EXPECT_FALSE(live->timerRunning()) << "the timer starts after the first answer";
    // Ticks by hand while the first report is unanswered. The tick is counted as skipped and not
    // queued: there is still one request.
    live->tick();
    EXPECT_EQ(live->skippedTicks(), 1);
    EXPECT_EQ(liveRequests().size(), 1);
    const QJsonObject first = body(liveRequests()[0]);
    // QJsonObject keeps its keys sorted, so this comparison proves the exact set of fields and
    // their values but says nothing of their order. The raw body is checked for that next.
    EXPECT_EQ(QJsonDocument(first).toJson(QJsonDocument::Compact),
              QJsonDocument(QJsonObject{{u"game"_s, u"gjump"_s},
                                        {u"progress"_s, u"第 3 关"_s},
                                        {u"leave"_s, false},
                                        {u"name"_s, app().guestName()},
                                        {u"gid"_s, app().gid()}})
                  .toJson(QJsonDocument::Compact));
    EXPECT_TRUE(liveRequests()[0].body.startsWith(R"({"game":"gjump","progress":)")) << "fields in their order";
    ASSERT_TRUE(waitUntil([&] { return live->timerRunning(); }));
    ASSERT_EQ(frame->liveBar()->chips().size(), 1);
    // The entry with "you":1 in the answer is the player's own chip.
    EXPECT_TRUE(frame->liveBar()->chips()[0]->player().own);
    EXPECT_FALSE(frame->liveBar()->showsEmptyText());

    // A tick reads the progress line afresh.
    progress.setValue(u"第 4 关"_s);
    live->tick();
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(body(liveRequests()[1]).value(u"progress"_s).toString(), u"第 4 关"_s);
    // Waits for the answer before closing, so that the third request can only be the leave
    // message.
    ASSERT_TRUE(waitUntil([&] { return !live->inFlight(); }));

    holder.reset();
    ASSERT_TRUE(server.waitForRequests(3));
    const QJsonObject leave = body(liveRequests().last());
    EXPECT_TRUE(leave.value(u"leave"_s).toBool());
    // The leave message carries no progress, although the notifier still holds a line.
    EXPECT_EQ(leave.value(u"progress"_s).toString(), QString());
    spin(30);
    EXPECT_EQ(liveRequests().size(), 3) << "nothing after closing";
}

TEST_F(GameFrameTest, ASignedInPlayerSendsNoGuestFieldsAndClosingBeforeTheFirstAnswerLeavesNoTimer) {
    signInAs(u"阿青"_s);
    // The delay leaves time to delete the object while its first report is still unanswered.
    server.enqueue({.body = R"({"list":[]})", .delayMs = 300});
    auto* live = new GameLivePresence(u"g2048"_s);
    live->start();
    ASSERT_TRUE(waitUntil([&] { return liveRequests().size() == 1; }));
    const HttpRequest r = liveRequests()[0];
    EXPECT_FALSE(body(r).contains(u"name"_s));
    EXPECT_FALSE(body(r).contains(u"gid"_s));
    EXPECT_EQ(body(r).value(u"progress"_s).toString(), QString()) << "no progress notifier";
    // A signed-in player is known by the token header, which is why the body has no name and no
    // gid.
    EXPECT_FALSE(r.header("X-Plenk-Token").isEmpty());
    delete live;
    ASSERT_TRUE(waitUntil([&] { return liveRequests().size() == 2; }));
    EXPECT_TRUE(body(liveRequests()[1]).value(u"leave"_s).toBool());
    // Longer than the 300 ms delay, so the late answer arrives with its object gone. It must start
    // no timer, and the count stays at one report and one leave.
    spin(400);
    EXPECT_EQ(liveRequests().size(), 2);
}

TEST_F(GameFrameTest, AFailedReportKeepsTheListAndAMissingListEmptiesIt) {
    GameLivePresence live(u"gsnake"_s);
    server.enqueue({.body = R"({"list":[{"name":"甲"},{"name":"乙"}]})"});
    live.start();
    // Waits for the end of the request as well as for the list, because a tick during a request
    // would be skipped and the next reply left in the queue.
    ASSERT_TRUE(waitUntil([&] { return live.list().size() == 2 && !live.inFlight(); }));
    // The queue hands out one reply per request, so the failure is queued just before the tick
    // that should meet it.
    server.enqueue({.status = 500, .body = "{}"});
    live.tick();
    ASSERT_TRUE(waitUntil([&] { return !live.inFlight(); }));
    EXPECT_EQ(live.list().size(), 2);
    server.enqueue({.body = R"({"list":"nope"})"});
    live.tick();
    ASSERT_TRUE(waitUntil([&] { return !live.inFlight(); }));
    EXPECT_EQ(live.list().size(), 2) << "a list that is no array changes nothing";
    server.enqueue({.body = R"({})"});
    // An answer without the field counts as an empty list, unlike one whose field has the wrong
    // type, which was ignored above.
    live.tick();
    ASSERT_TRUE(waitUntil([&] { return !live.inFlight(); }));
    EXPECT_TRUE(live.list().isEmpty());
}

TEST_F(GameFrameTest, LiveBarShowsSixChipsAndTheRailAll) {
    QJsonArray nine;
    // Nine players are more than the bar has room for: it stops at six chips, while the rail gives
    // each player a row.
    for (int i = 0; i < 9; ++i) nine.append(QJsonObject{{u"name"_s, u"玩家%1"_s.arg(i)}});
    GameLiveBar bar;
    bar.setPlayers(nine);
    EXPECT_EQ(bar.chips().size(), 6);
    GameLiveRail rail;
    rail.setPlayers(nine);
    EXPECT_EQ(rail.rows().size(), 9);
    bar.setPlayers({});
    EXPECT_TRUE(bar.showsEmptyText());
    // A missing name and an empty one are handled differently. The first becomes the guest name
    // with the initial 客, the second gets the initial 游.
    bar.setPlayers(QJsonArray{QJsonObject{}, QJsonObject{{u"name"_s, QString()}}});
    EXPECT_EQ(bar.chips()[0]->player().name, u"游客"_s);
    EXPECT_EQ(bar.chips()[0]->player().initial, u"客"_s);
    EXPECT_EQ(bar.chips()[1]->player().initial, u"游"_s);
}

TEST_F(GameFrameTest, TheLoaderOpensRegisteredPagesAndTheMissingGameOtherwise) {
    server.setDefaultReply({.body = R"({"list":[]})"});
    // Keys must match exactly. A leading slash, an empty key, a missing g or a capital letter
    // leads to the missing page, not to a null pointer.
    for (const QString key : {u"/gsudoku"_s, QString(), u"missing"_s, u"G2048"_s}) {
        std::unique_ptr<QWidget> page(buildGamePage(key));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), u"missingGame"_s) << key.toStdString();
    }
    EXPECT_TRUE(hasGamePage(u"gsudoku"_s));
    for (const QString key :
         {u"g2048"_s, u"gsnake"_s, u"gslide"_s, u"gmem"_s, u"gsheep"_s, u"gnono"_s, u"gidiom"_s, u"gfeihua"_s}) {
        EXPECT_TRUE(hasGamePage(key));
        std::unique_ptr<QWidget> page(buildGamePage(key));
        // A page's object name is its key with -page added, so gmem gives gmem-page.
        EXPECT_EQ(page->objectName(), key + u"-page"_s);
    }
    // A key's page can be replaced, and removed (then the key opens the
    // missing page); the real one is put back after.
    registerGamePage(GamePage::Idiom, [] {
        auto* w = new QWidget;
        w->setObjectName(u"idiomPage"_s);
        return w;
    });
    // The registry is asked at build time, so the replacement shows in the next page built.
    std::unique_ptr<QWidget> idiom(buildGamePage(u"gidiom"_s));
    EXPECT_EQ(idiom->objectName(), u"idiomPage"_s);
    EXPECT_TRUE(hasGamePage(u"gidiom"_s));
    std::unique_ptr<QWidget> notIdiom(buildGamePage(u"/gidiom"_s));
    EXPECT_EQ(notIdiom->objectName(), u"missingGame"_s);
    // An empty function takes the entry out, after which hasGamePage() says no.
    registerGamePage(GamePage::Idiom, {});
    EXPECT_FALSE(hasGamePage(u"gidiom"_s));
    std::unique_ptr<QWidget> removed(buildGamePage(u"gidiom"_s));
    EXPECT_EQ(removed->objectName(), u"missingGame"_s);
    registerGamePage(GamePage::Idiom, [] { return new GameIdiomPage; });

    // The missing page: its texts, and presence as "missing".
    std::unique_ptr<QWidget> missing(buildGamePage(u"gzzz"_s));
    missing->resize(390, 844);
    missing->show();
    EXPECT_NE(tovra::test::findLabel(missing.get(), u"这个游戏还没准备好"_s), nullptr);
    EXPECT_NE(tovra::test::findLabel(missing.get(), u"敬请期待"_s), nullptr);
    // The pages built above were never shown, so the first report recorded here is the one from
    // the missing page.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(body(liveRequests()[0]).value(u"game"_s).toString(), u"missing"_s);
}

TEST_F(GameFrameTest, OpenTimeIsLoggedAndTheRefreshRateHeldWhileOpen) {
    server.setDefaultReply({.body = R"({"list":[]})"});
    PlayLog::setWritesInTestsForTests(true);
    // Taken as a starting point, so the checks hold even if something else already keeps the
    // refresh rate up.
    const int holders = RefreshRate::holders();
    GameScaffoldArgs a;
    a.game = u"gpeng"_s;
    a.title = u"淘气小球"_s;
    auto* frame = new GameScaffold(a, board());
    frame->resize(390, 844);
    frame->show();
    EXPECT_EQ(RefreshRate::holders(), holders + 1);
    // Moves the clock by hand instead of waiting: 90'000 ms must turn up as 90 seconds once the
    // frame is deleted.
    Clock::advance(90'000);
    delete frame;
    EXPECT_EQ(RefreshRate::holders(), holders);
    EXPECT_EQ(PlayLog::secondsOn(Clock::now()), 90);
    PlayLog::setWritesInTestsForTests(false);
}
