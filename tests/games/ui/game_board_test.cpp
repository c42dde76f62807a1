/*
 * Runs the game leaderboard and the guest account dialog against a test server whose replies each
 * test prepares. The loader turns a game and a difficulty into a rank key and requests that board;
 * the board, panel and rail widgets then show its state. Tests either await loadNow or trigger a
 * load through the widgets and wait for the loader to settle, then compare the requests received
 * with what is displayed. The account tests also need the full app root, and step its animations
 * by hand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTest>
#include <QUrlQuery>

#include "app/tovra_app.h"
#include "games/game_board_loader.h"
#include "games/ui/game_account.h"
#include "games/ui/game_leaderboard.h"
#include "state/app_state.h"
#include "account/ui/me_page.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "widgets/app_toast.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/modal.h"

using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;
using namespace Qt::StringLiterals;

namespace {

const QList<GameDifficulty> kDiffs = {{u"easy"_s, u"简单"_s}, {u"std"_s, u"标准"_s}};

// Decodes the query fully, so a colon sent as %3A still compares equal to the plain key.
QString rankKeyAsked(const HttpRequest& r) {
    return QUrlQuery(QString::fromUtf8(r.query())).queryItemValue(u"game"_s, QUrl::FullyDecoded);
}

// Ranks follow the order of the rows, starting at 1, whatever the scores are. An empty list makes
// the reply of a board nobody is on.
QByteArray boardOf(std::initializer_list<std::pair<const char*, int>> rows) {
    QJsonArray list;
    int rank = 1;
    for (const auto& [name, score] : rows)
        list.append(QJsonObject{{u"rank"_s, rank++}, {u"name"_s, QString::fromUtf8(name)}, {u"score"_s, score}});
    return QJsonDocument(QJsonObject{{u"board"_s, list}}).toJson(QJsonDocument::Compact);
}

class GameBoardTest : public tovra::test::AppStateFixture {
protected:
    QList<HttpRequest> boardRequests() const { return requestsTo("/plenkapi/api/games/board"); }
};

// With the app root, so toasts, dialogs and side panels have a navigator.
class GameAccountTest : public tovra::test::AppStateFixture {
protected:
    // The theme applier is set before the app root is built, and the events are processed once so
    // that the shown window has settled before a test uses it.
    void SetUp() override {
        AppStateFixture::SetUp();
        TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
        root = std::make_unique<TovraApp>();
        root->resize(1200, 800);
        root->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The root goes first, while the app state its widgets use is still up.
        root.reset();
        AppStateFixture::TearDown();
    }
    Navigator* nav() const { return root->navigator(); }
    // Gives an empty string when no toast is showing, so a missing toast fails a text comparison
    // instead of crashing.
    QString toast() const {
        auto* t = qobject_cast<ToastBubble*>(AppToast::current());
        return t ? t->message() : QString();
    }
    std::unique_ptr<TovraApp> root;
    // Dialogs and panels slide on this clock, so tests move it on with advanceInFrames and need
    // not wait in real time.
    tovra::test::SteppingAnimationDriver clock;
};

}  // namespace

TEST_F(GameBoardTest, TheRankKeyFollowsTheDifficulty) {
    struct Case {
        QList<GameDifficulty> diffs;
        QString initial;
        QString asked;
    };
    // No initial choice falls back to the first difficulty. An initial one that is not in the list
    // is still requested, and a game without difficulties asks for its bare name even when one is
    // given.
    const Case cases[] = {
        {kDiffs, QString(), u"snake:easy"_s},
        {kDiffs, u"hard"_s, u"snake:hard"_s},  // no chip is selected then
        {{}, u"hard"_s, u"snake"_s},
    };
    for (const Case& c : cases) {
        // The server outlives each case, so requests of the previous one are cleared to keep the
        // count at one.
        server.clearRequests();
        GameBoardLoader loader(u"snake"_s, c.diffs, c.initial, false);
        waitTask(loader.loadNow());
        ASSERT_EQ(boardRequests().size(), 1);
        EXPECT_EQ(rankKeyAsked(boardRequests()[0]), c.asked);
        const QUrlQuery q(QString::fromUtf8(boardRequests()[0].query()));
        EXPECT_EQ(q.queryItemValue(u"name"_s), app().guestName()) << "a guest sends the nickname";
        EXPECT_EQ(q.queryItemValue(u"gid"_s), app().gid());
    }
}

TEST_F(GameBoardTest, ErrorThenEmptyThenRowsThenAFailedRefreshKeepsThem) {
    GameBoardLoader loader(u"jump"_s, {}, QString(), false);
    GameRankBoard board(&loader);
    board.resize(320, 480);
    board.show();
    // Nothing has been loaded yet, so the board starts with the spinner and not with the text for
    // an empty board.
    EXPECT_TRUE(board.showsSpinner());

    server.enqueue({.status = 500, .body = R"({"err":"x"})"});
    waitTask(loader.loadNow());
    EXPECT_EQ(loader.view(), GameBoardLoader::View::Error);
    EXPECT_EQ(board.placeholderText(), u"排行榜暂时无法加载"_s);
    EXPECT_TRUE(board.retryButton()->isVisible());

    server.enqueue({.body = R"({"board":[]})"});
    // The button starts the load itself and gives the test no task to await, so it waits until the
    // loader is idle.
    emit board.retryButton()->activated();
    ASSERT_TRUE(waitUntil([&] { return !loader.loading(); }));
    EXPECT_EQ(board.placeholderText(), u"还没有人上榜，快来抢第一"_s);
    EXPECT_FALSE(board.retryButton()->isVisible());

    server.enqueue({.body = boardOf({{"阿青", 500}, {"一叶", 300}})});
    waitTask(loader.loadNow());
    ASSERT_EQ(board.rowViews().size(), 2);
    EXPECT_EQ(board.rowViews()[0]->entry().name, u"阿青"_s);

    int toasts = 0;
    QObject::connect(&loader, &GameBoardLoader::refreshFailed, [&] { ++toasts; });
    // The delay holds the reply back long enough to look at the board while the refresh is still
    // running.
    server.enqueue({.status = 502, .body = "{}", .delayMs = 200});
    loader.load();
    EXPECT_TRUE(board.showsProgressBar()) << "the old rows stay under the bar while loading";
    EXPECT_EQ(board.rowViews().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return !loader.loading(); }));
    // With rows on screen a failure is only announced through refreshFailed. The view stays at
    // Rows, unlike the first failure, which had nothing to keep and showed the error.
    EXPECT_EQ(toasts, 1);
    EXPECT_EQ(board.rowViews().size(), 2);
    EXPECT_EQ(loader.view(), GameBoardLoader::View::Rows);
}

TEST_F(GameBoardTest, AReplyForADifficultyNoLongerShownIsDropped) {
    // The easy board answers 400 ms late and the other at once, so the reply to the first request
    // arrives after the one to the second.
    server.setHandler([](const HttpRequest& r) {
        HttpReply reply;
        if (rankKeyAsked(r) == u"snake:easy"_s) {
            reply.body = boardOf({{"慢的", 1}});
            reply.delayMs = 400;
        } else {
            reply.body = boardOf({{"新的", 2}});
        }
        return reply;
    });
    GameBoardLoader loader(u"snake"_s, kDiffs, QString(), false);
    loader.load();
    // The first request must have reached the server before the switch, or there would be no late
    // reply to drop.
    ASSERT_TRUE(waitUntil([&] { return boardRequests().size() == 1; }));
    loader.selectDifficulty(u"std"_s);
    ASSERT_TRUE(waitUntil([&] { return !loader.rows().isEmpty(); }));
    EXPECT_EQ(loader.rows()[0].name, u"新的"_s);
    // Waits for the late reply to be counted as dropped; checking the rows earlier would pass
    // before it had a chance to overwrite them.
    ASSERT_TRUE(waitUntil([&] { return loader.droppedReplies() == 1; }));
    EXPECT_EQ(loader.rows()[0].name, u"新的"_s) << "the old difficulty's rows never show";
    EXPECT_FALSE(loader.loading());
    // The same chip again loads nothing.
    loader.selectDifficulty(u"std"_s);
    // Gives an unwanted request time to arrive before the count is checked.
    spin(20);
    EXPECT_EQ(boardRequests().size(), 2);
}

TEST_F(GameBoardTest, TheAiSplitCutsAndReranksAndTheFooterReadsMe) {
    server.route("GET", "/plenkapi/api/games/board",
                 {.body = R"({"board":[{"rank":1,"name":"Kimi-K3","score":9},{"rank":2,"name":"甲","score":8},)"
                          R"({"rank":3,"name":"乙","score":200000},{"rank":4,"name":"丙","score":7}],"me":{"rank":12,"score":3400}})"});
    GameBoardLoader loader(u"2048"_s, {}, QString(), true);
    GameBoardPanel panel(GameBoardPanel::Kind::Sheet, &loader);
    panel.resize(360, 560);
    panel.show();
    waitTask(loader.loadNow());
    ASSERT_EQ(panel.board()->rowViews().size(), 2);
    // Four rows fall into two lists of two, and each list is ranked from 1 again, so the row with
    // rank 4 in the reply is shown as 2.
    EXPECT_EQ(panel.board()->rowViews()[1]->entry().name, u"丙"_s);
    EXPECT_EQ(panel.board()->rowViews()[1]->entry().rank, 2);
    // The footer takes rank and score from the reply's own me entry, which the split leaves as it
    // is.
    EXPECT_EQ(panel.footerText(), u"我的排名：第 12 名 · 3400 分"_s);
    EXPECT_TRUE(panel.splitChips()->isVisible());
    // The loader was given no difficulties, so there is nothing to choose from.
    EXPECT_FALSE(panel.difficultyChips()->isVisible());
    // The second chip switches to the other list, which starts with the row left out before.
    emit static_cast<Pressable*>(panel.splitChips()->chipAt(1))->activated();
    ASSERT_EQ(panel.board()->rowViews().size(), 2);
    EXPECT_EQ(panel.board()->rowViews()[0]->entry().name, u"Kimi-K3"_s);
    EXPECT_EQ(panel.board()->rowViews()[1]->entry().rank, 2);
    EXPECT_EQ(boardRequests().size(), 1) << "the split loads nothing";
}

TEST_F(GameBoardTest, TheRailFollowsThePlayedDifficulty) {
    GameTabletRankRail rail(u"nono"_s, kDiffs, u"easy"_s, false);
    rail.resize(240, 600);
    rail.show();
    // The rail loads by itself; no load is requested here.
    ASSERT_TRUE(waitUntil([&] { return boardRequests().size() == 1 && !rail.loader()->loading(); }));
    rail.setConfig(u"nono"_s, kDiffs, u"easy"_s, false);
    spin(20);
    EXPECT_EQ(boardRequests().size(), 1) << "same values: no load";
    // A changed difficulty alone is enough for a new load under the new key.
    rail.setConfig(u"nono"_s, kDiffs, u"std"_s, false);
    ASSERT_TRUE(waitUntil([&] { return boardRequests().size() == 2; }));
    EXPECT_EQ(rankKeyAsked(boardRequests()[1]), u"nono:std"_s);
}

// A finished game's accepted score shows on the rail beside it at once: no
// more "还没有人上榜" until the next visit. A score of another board leaves it.
TEST_F(GameBoardTest, TheRailReloadsOnceAScoreOfItsBoardIsAccepted) {
    server.route("GET", "/plenkapi/api/games/board", {.body = boardOf({})});
    server.route("POST", "/plenkapi/api/games/score", {.body = R"({"ok":true,"best":30,"rank":1})"});
    GameTabletRankRail rail(u"nono"_s, kDiffs, u"easy"_s, false);
    rail.resize(240, 600);
    rail.show();
    ASSERT_TRUE(waitUntil([&] { return boardRequests().size() == 1 && !rail.loader()->loading(); }));
    EXPECT_EQ(rail.loader()->view(), GameBoardLoader::View::Empty);
    // The route is changed only after the first load has ended, so the new row can appear only if
    // the rail asks again.
    server.route("GET", "/plenkapi/api/games/board", {.body = boardOf({{"游客·阿福", 30}})});
    // The rail shows the easy board, so an accepted score for std must not make it reload.
    waitTask(AppState::instance().submitScore(u"nono:std"_s, 12));
    spin(20);
    EXPECT_EQ(boardRequests().size(), 1) << "another board's score";
    waitTask(AppState::instance().submitScore(u"nono:easy"_s, 30));
    ASSERT_TRUE(waitUntil([&] { return boardRequests().size() == 2 && !rail.loader()->loading(); }));
    EXPECT_EQ(rankKeyAsked(boardRequests()[1]), u"nono:easy"_s);
    EXPECT_EQ(rail.loader()->view(), GameBoardLoader::View::Rows);
    EXPECT_EQ(rail.loader()->rows().size(), 1);
}

TEST_F(GameAccountTest, TheGuestNicknameRules) {
    struct Case {
        QString typed;
        std::optional<QString> saved;
    };
    // Surrounding spaces are trimmed and the prefix is added on saving. One character is too few,
    // and Latin letters, a digit among Chinese characters or an empty field are refused.
    const Case cases[] = {
        {u"小鱼儿"_s, u"游客·小鱼儿"_s}, {u"  青山 "_s, u"游客·青山"_s}, {u"鱼"_s, std::nullopt},
        {u"ab"_s, std::nullopt},         {u"小1鱼"_s, std::nullopt},      {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        const QString before = app().guestName();
        // The dialog starts from the nickname held now, which an earlier case may have changed.
        auto* route = pushTovraDialog(root.get(), [](Route&) -> QWidget* {
            return new GameGuestDialog(AppState::instance().guestName());
        });
        clock.advanceInFrames(400);
        auto* dialog = nav()->findChild<GameGuestDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->field()->setText(c.typed);
        emit dialog->saveButton()->activated();
        if (c.saved) {
            ASSERT_TRUE(waitUntil([&] { return app().guestName() == *c.saved; })) << c.typed.toStdString();
            clock.advanceInFrames(400);
            // A saved name also closes the dialog, and waiting for that keeps the next case from
            // finding the old one.
            EXPECT_TRUE(waitUntil([&] { return nav()->findChild<GameGuestDialog*>() == nullptr; }));
        } else {
            spin(20);
            EXPECT_EQ(app().guestName(), before) << c.typed.toStdString();
            EXPECT_EQ(toast(), u"请输入 2-5 个中文"_s);
            EXPECT_NE(nav()->findChild<GameGuestDialog*>(), nullptr) << "the dialog stays open";
            // A refused name leaves the dialog open, so the test removes its route; otherwise the
            // next lookup could return this dialog.
            nav()->removeRoute(route);
            clock.advanceInFrames(400);
            ASSERT_TRUE(waitUntil([&] { return nav()->findChild<GameGuestDialog*>() == nullptr; }));
        }
    }
}

TEST_F(GameAccountTest, TheFieldTakesFiveCharactersAfterTheFixedPrefix) {
    GameGuestDialog dialog(u"游客·小鱼"_s);
    EXPECT_EQ(dialog.field()->text(), u"小鱼"_s);
    GameGuestDialog bare(u"老王"_s);
    EXPECT_EQ(bare.field()->text(), u"老王"_s) << "a nickname without the prefix fills the field whole";
    dialog.show();
    dialog.field()->setText(QString());
    // Sends key events to the inner line edit, as typing does, because the limit is about typed
    // input. The character travels in the event's text, so no real key code is needed.
    for (const QChar ch : u"一二三四五六"_s) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(dialog.field()->lineEdit(), &press);
    }
    EXPECT_EQ(dialog.field()->text(), u"一二三四五"_s) << "a sixth character cannot be typed";
}

TEST_F(GameAccountTest, ASignedInPlayerGetsTheAccountPanel) {
    signInAs(u"阿青"_s);
    showGameAccount(root.get());
    // Lets the panel's entrance run before looking for it; a signed-in player must get the sidebar
    // and no nickname dialog.
    clock.advanceInFrames(600);
    EXPECT_TRUE(waitUntil([&] { return nav()->findChild<MeSidebar*>() != nullptr; }));
    EXPECT_EQ(nav()->findChild<GameGuestDialog*>(), nullptr);
}
