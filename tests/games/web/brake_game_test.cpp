// The shipped brake game in a real web view with WebGL (software GL under a
// virtual display): it boots its scene, talks to the app through the bridge
// and reports one score per run. Waits are on events from the page.
#include <QApplication>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "games/brake_web.h"
#include "games/web_boot_state.h"
#include "games/ui/game_brake_web_page.h"
#include "games/ui/game_web_view.h"
#include "support/app_state_fixture.h"
#include "support/web_display.h"

using namespace Qt::StringLiterals;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

class BrakeGameTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        TOVRA_REQUIRE_WEB_DISPLAY();
        AppStateFixture::SetUp();
        BrakeBundle::resetForTests();
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[{"name":"游客·阿福"},{"name":"游客·小满"}]})"});
        server.route("POST", "/plenkapi/api/games/score", {.body = R"({"ok":true,"best":777,"rank":2})"});
        server.route("GET", "/plenkapi/api/games/board",
                     {.body = R"({"board":[{"rank":1,"name":"老司机","score":980},{"rank":2,"name":"游客·阿福","score":777}]})"});
        page = std::make_unique<GameBrakeWebPage>();
        page->resize(1280, 800);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->bootPhase() == 2 && !page->boot()->bootLoading(); }, 60000))
            << (page->boot()->bootError() ? page->boot()->bootError()->toStdString() : "boot did not finish");
    }
    void TearDown() override {
        page.reset();
        if (!tovra::test::webDisplayAvailable()) return;
        BrakeBundle::resetForTests();
        AppStateFixture::TearDown();
    }
    QVariant eval(const QString& js) { return waitTask(page->webView()->evaluate(js)); }
    // Runs an expression that gives a promise; its JSON once it settles.
    QJsonValue awaitPromise(const QString& expr) {
        eval(u"window.__t = undefined; Promise.resolve(%1).then(v => window.__t = JSON.stringify({ok: true, v}), "
             "e => window.__t = JSON.stringify({ok: false, v: String(e && e.message)}));"_s.arg(expr));
        QVariant out;
        waitUntil([&] { return (out = eval(u"window.__t"_s)).typeId() == QMetaType::QString; }, 20000);
        return QJsonDocument::fromJson(out.toString().toUtf8()).object().value(u"v"_s);
    }
    int scoreRequests() const { return int(requestsTo("/plenkapi/api/games/score").size()); }
    std::unique_ptr<GameBrakeWebPage> page;
};

}  // namespace

TEST_F(BrakeGameTest, TheSceneRunsAndTheHandlersAnswerThePage) {
    EXPECT_EQ(eval(u"!!document.querySelector('#stage canvas')"_s).toBool(), true);
    EXPECT_EQ(eval(u"window.dazo.state"_s).toString(), u"ready"_s);
    const int frames = eval(u"window.dazo.frames"_s).toInt();
    ASSERT_TRUE(waitUntil([&] { return eval(u"window.dazo.frames"_s).toInt() > frames + 2; }, 60000));
    tovra::test::saveShot(page.get(), u"brake-game-ready"_s);

    const QJsonValue board = awaitPromise(u"tovra.leaderboard(1)"_s);
    EXPECT_EQ(board.toObject().value(u"entries"_s).toArray(),
              QJsonDocument::fromJson(R"([{"nickname":"老司机","score":980,"v0":0,"stopTime":0}])").array());
    const QJsonValue live = awaitPromise(u"tovra.live()"_s);
    EXPECT_EQ(live.toObject().value(u"list"_s).toArray().size(), 2);
    // The page shows who else is on the track.
    ASSERT_TRUE(waitUntil([&] { return eval(u"document.getElementById('live').textContent"_s).toString() == u"同场 2 人"_s; }, 20000));
    // A report of the wrong type and an unknown handler fail the page's promise.
    EXPECT_EQ(awaitPromise(u"tovra.score({v0: 'fast'}).then(() => 'answered', e => 'rejected: ' + e.message)"_s).toString(),
              u"rejected: 成绩字段不是数字：v0"_s);
    EXPECT_EQ(awaitPromise(u"tovraCall('tovraNope', []).then(() => 'answered', e => 'rejected: ' + e.message)"_s).toString(),
              u"rejected: 未知的调用：tovraNope"_s);
}

TEST_F(BrakeGameTest, ARunReportsItsScoreOnce) {
    // An autopilot lets go where the car will stop mid-box. It runs the game's
    // own step itself instead of waiting for frames, so a slow renderer under
    // load delays only the pictures, never the run.
    EXPECT_EQ(eval(uR"((() => {
      const g = window.dazo, dt = 1 / 120;
      const stopsAt = () => {
        let v = g.v, s = g.s;
        const d = g.surface.decel;
        while (v > 0) { v -= d * (1 + 0.08 * (1 - v / 72)) * dt; if (v > 0) s += v * dt; }
        return s;
      };
      window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space' }));
      while (g.state === 'drive' && stopsAt() + 2.2 < g.zoneStart + 4.5) g.step(dt);
      window.dispatchEvent(new KeyboardEvent('keyup', { code: 'Space' }));
      while (g.state === 'brake' || g.state === 'crash') g.step(dt);
      return g.state;
    })())"_s).toString(), u"done"_s);
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return scoreRequests() == 1; }, 60000)) << eval(u"window.dazo.state"_s).toString().toStdString();
    const QJsonObject sent = requestsTo("/plenkapi/api/games/score")[0].json().toObject();
    EXPECT_EQ(sent.value(u"game"_s).toString(), u"brake"_s);
    EXPECT_EQ(sent.value(u"score"_s).toInt(), eval(u"window.dazo.outcome.score"_s).toInt());
    EXPECT_GT(sent.value(u"score"_s).toInt(), 0);
    // The answer and the board reach the result card.
    ASSERT_TRUE(waitUntil([&] { return eval(u"document.getElementById('r-rank').textContent"_s).toString() == u"全站第 2 名 · 最佳 777"_s; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return eval(u"document.querySelectorAll('#r-board li').length"_s).toInt() == 2; }, 20000));
    const int shown = eval(u"window.dazo.frames"_s).toInt();
    ASSERT_TRUE(waitUntil([&] { return eval(u"window.dazo.frames"_s).toInt() > shown + 2; }, 60000));
    tovra::test::saveShot(page.get(), u"brake-game-result"_s);
    // Holding the throttle on the result card starts nothing and sends nothing.
    eval(u"for (let i = 0; i < 3; i++) { window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space' })); window.dispatchEvent(new KeyboardEvent('keyup', { code: 'Space' })); }"_s);
    EXPECT_EQ(eval(u"window.dazo.state"_s).toString(), u"done"_s);
    const int before = server.requestCount();
    awaitPromise(u"tovra.live()"_s);  // a round trip after the presses
    ASSERT_TRUE(server.waitForRequests(before + 1));
    EXPECT_EQ(scoreRequests(), 1);
    // Enter starts the next run.
    eval(u"window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter' }))"_s);
    EXPECT_EQ(eval(u"window.dazo.state"_s).toString(), u"ready"_s);
    EXPECT_EQ(eval(u"document.getElementById('result').classList.contains('hidden')"_s).toBool(), true);
}

TEST_F(BrakeGameTest, ThePageStartsFromTheBestTheAppKeeps) {
    // The web profile forgets its storage with the app; the app's own best
    // carries the "本机最佳" over a restart.
    waitTask(app().saveLocalBest(QString::fromLatin1(BrakeWeb::kBoard), 4321));
    waitTask(page->retry());
    ASSERT_TRUE(waitUntil([&] { return page->bootPhase() == 2 && !page->boot()->bootLoading(); }, 60000));
    EXPECT_EQ(eval(u"window.tovraKeptBest"_s).toInt(), 4321);
    EXPECT_EQ(eval(u"window.dazo.best"_s).toInt(), 4321);
}
