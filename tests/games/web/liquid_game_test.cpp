// The shipped jelly game in a real web view: it boots, reports its live
// state to the pills, restarts from the action strip, follows the app's
// theme without a new document and submits one score at a time.
#include <QApplication>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "games/liquid_web.h"
#include "games/web_boot_state.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_liquid_page.h"
#include "games/ui/game_web_boot.h"
#include "games/ui/game_web_view.h"
#include "support/app_state_fixture.h"
#include "support/web_display.h"
#include "theme/ui/tovra_context.h"

using namespace Qt::StringLiterals;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

class LiquidGameTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        TOVRA_REQUIRE_WEB_DISPLAY();
        AppStateFixture::SetUp();
        server.setDefaultReply({.body = R"({"list":[]})"});
        GameLiquidPage::setWebInTestsForTests(true);
        page = std::make_unique<GameLiquidPage>();
        page->resize(1024, 900);
        page->show();
        ASSERT_NE(page->webView(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return !page->boot()->bootLoading(); }, 60000));
        ASSERT_FALSE(page->boot()->bootError());
        ASSERT_TRUE(waitUntil([&] { return eval(u"!!window.__gulu && window.__gulu.state"_s).toString() == u"start"_s; }, 20000));
    }
    void TearDown() override {
        page.reset();
        if (!tovra::test::webDisplayAvailable()) return;
        GameLiquidPage::setWebInTestsForTests(false);
        TovraContext::applyAppTheme(false);
        AppStateFixture::TearDown();
    }
    QVariant eval(const QString& js) { return waitTask(page->webView()->evaluate(js)); }
    QString pill(int i) const { return page->pills()[i]->value(); }
    std::unique_ptr<GameLiquidPage> page;
};

}  // namespace

TEST_F(LiquidGameTest, ThePageDrivesThePillsRestartsAndFollowsTheTheme) {
    // Set up by the host after the load.
    EXPECT_EQ(eval(u"document.body.classList.contains('tovra-standard')"_s).toBool(), true);
    EXPECT_EQ(eval(u"window.__tovraSelectionGuard === true"_s).toBool(), true);
    EXPECT_EQ(eval(u"getComputedStyle(document.documentElement).userSelect"_s).toString(), u"none"_s);

    // "重开" starts the game from its start screen; the page then reports
    // its next pieces, which the third pill shows.
    page->restartGame();
    ASSERT_TRUE(waitUntil([&] { return eval(u"window.__gulu.state"_s).toString() == u"play"_s; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return pill(2) != u"—"_s; }, 20000));
    EXPECT_TRUE(pill(2).contains(u"·"_s)) << pill(2).toStdString();
    EXPECT_EQ(page->live()->liveProgress().value(), u"最大果冻 2"_s);

    // Dropping jellies scores once they melt together.
    for (int i = 0; i < 12 && page->live()->liveScore() == 0; ++i) {
        eval(u"window.dispatchEvent(new KeyboardEvent('keydown', { code: 'ArrowDown' }))"_s);
        waitUntil([&] { return eval(u"window.__gulu.phase"_s).toString() == u"aim"_s; }, 10000);
    }
    tovra::test::saveShot(page.get(), u"liquid-game-light"_s);

    // Light to dark: the page toggles its class and the game's palette; the
    // document is not loaded again.
    const int loads = page->webView()->loads();
    TovraContext::applyAppTheme(true);
    ASSERT_TRUE(waitUntil([&] { return eval(u"document.documentElement.classList.contains('tovra-dark')"_s).toBool(); }, 20000));
    EXPECT_TRUE(page->darkMode());
    EXPECT_EQ(page->webView()->loads(), loads);
    // Once the page has painted a few frames in its dark palette.
    eval(u"window.__f = 0; (function c() { window.__f++; if (window.__f < 30) requestAnimationFrame(c); })()"_s);
    ASSERT_TRUE(waitUntil([&] { return eval(u"window.__f"_s).toInt() >= 30; }, 20000));
    tovra::test::saveShot(page.get(), u"liquid-game-dark"_s);

    // A restart mid-round starts afresh.
    eval(u"window.__gulu.startNewRound('restart')"_s);
    ASSERT_TRUE(waitUntil([&] { return eval(u"window.__gulu.score"_s).toInt() == 0; }, 20000));
}

TEST_F(LiquidGameTest, TwoFinishesMakeOneSubmission) {
    server.enqueue({.body = R"({"ok":true,"rank":4})", .held = true});
    eval(u"window.__a = undefined; window.__b = undefined;"
         "tovraCall('tovraScore', [{score: 640}]).then(v => window.__a = JSON.stringify(v));"
         "tovraCall('tovraScore', [{score: 640}]).then(v => window.__b = JSON.stringify(v));"_s);
    ASSERT_TRUE(waitUntil([&] { return eval(u"window.__b"_s).typeId() == QMetaType::QString; }, 20000));
    EXPECT_EQ(eval(u"window.__b"_s).toString(), u"{\"ok\":false}"_s);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 20000));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return eval(u"window.__a"_s).typeId() == QMetaType::QString; }, 20000));
    EXPECT_EQ(eval(u"window.__a"_s).toString(), u"{\"ok\":true,\"rank\":4}"_s);
    int scores = 0;
    for (const auto& r : server.requests()) scores += r.path() == "/plenkapi/api/games/score";
    EXPECT_EQ(scores, 1);
    // A malformed live report is answered and counts as empty.
    EXPECT_EQ(eval(u"window.__c = undefined; tovraCall('tovraLiveState', ['x']).then(v => window.__c = v); 1"_s).toInt(), 1);
    ASSERT_TRUE(waitUntil([&] { return eval(u"window.__c"_s).typeId() == QMetaType::Bool; }, 20000));
    EXPECT_EQ(page->pills()[0]->value(), u"0"_s);
}

TEST_F(LiquidGameTest, ThePageStartsFromTheBestTheAppKeepsAndNamesItselfOnce) {
    waitTask(app().saveLocalBest(QString::fromLatin1(LiquidWeb::kBoard), 2468));
    page->retry();
    ASSERT_TRUE(waitUntil([&] { return !page->boot()->bootLoading(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return eval(u"!!window.__gulu && window.__gulu.state"_s).toString() == u"start"_s; }, 20000));
    // The page's own best and the frame's pill both start from it.
    EXPECT_EQ(eval(u"document.getElementById('best').textContent"_s).toString(), u"2468"_s);
    ASSERT_TRUE(waitUntil([&] { return pill(1) == u"2468"_s; }, 20000)) << pill(1).toStdString();
    // The start card and the document carry the frame's title, not another name.
    EXPECT_EQ(eval(u"document.querySelector('#start .title').textContent"_s).toString(), u"rezar"_s);
    EXPECT_EQ(eval(u"document.title"_s).toString(), u"rezar"_s);
}
