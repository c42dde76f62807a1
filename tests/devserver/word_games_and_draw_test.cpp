// The word games and the play draw against the local back end: its scripted
// gateway judges an idiom the bank does not know and answers the poem game
// when the corpus has nothing left; its play route draws and then refuses
// with the cooldown, which the page keeps.
#include "assistant/ai_service.h"
#include "devserver_fixture.h"
#include "games/feihua_game.h"
#include "games/idiom_game.h"
#include "games/play_draw.h"
#include "games/poems.h"
#include "services/prefs.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"
#include "toolkit/clock.h"

using namespace devserver_test;
using namespace Qt::StringLiterals;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

class LocalBackEndGames : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        server.reset();
        startServer({.memory = true, .passwordIterations = 1000, .scriptedGateway = true});
        AiService::setGatewayUrl(server->aiGatewayUrl());
        waitTask(Prefs::setString(u"tovra_gid"_s, u"dev-words"_s));
        waitTask(Prefs::setString(u"tovra_guest_name"_s, u"游客·竹"_s));
        waitTask(AppState::instance().init());
    }
    void TearDown() override {
        AiService::setGatewayUrl({});
        DevServerFixture::TearDown();
    }
    tovra::test::SteppingAnimationDriver driver;
    tovra::test::GameResultsLog log;
};

}  // namespace

TEST_F(LocalBackEndGames, TheGatewayJudgesAnIdiomTheBankDoesNotKnow) {
    IdiomGame g(log.results(), WordAi::service(), 1);
    g.setSeedForTests(u"守株待兔"_s);
    g.start();
    g.submitFromEnter(true, u"兔死狗烹"_s);
    EXPECT_TRUE(g.verifying());
    ASSERT_TRUE(waitUntil([&] { return !g.verifying(); }));
    EXPECT_EQ(g.accepted(), 1) << g.feedback().toStdString();
    // Nothing in the bank sounds like 烹: the gateway is asked for one.
    driver.advance(650);
    ASSERT_TRUE(waitUntil([&] { return g.chain().size() == 3 || g.phase() == 2; }));
}

TEST_F(LocalBackEndGames, ThePoemGameAsksTheGatewayOnceTheCorpusIsSaid) {
    FeihuaGame g(log.results(), WordAi::service(), 3);
    g.setNextKeyForTests(u"酒"_s);
    g.start();
    for (int turn = 0; turn < 4 && g.playing(); ++turn) {
        QString line;
        for (const PoemLine& row : poemCorpus())
            if (row.line.contains(u"酒"_s) && !g.isUsed(row.line)) {
                line = row.line;
                break;
            }
        ASSERT_FALSE(line.isEmpty());
        g.submitFromEnter(true, line);
        driver.advance(650);
        ASSERT_TRUE(waitUntil([&] { return !g.waitingForAi() || g.phase() == 2; }));
    }
    // The stand-in either answers with a line that holds 酒 or cannot: both end the AI's turn.
    if (g.playing()) EXPECT_TRUE(g.chain().last().text.contains(u"酒"_s));
    else EXPECT_TRUE(g.won());
}

TEST_F(LocalBackEndGames, TheDrawAndItsCooldownComeFromTheBackEnd) {
    {
        PlayDrawController c(4);
        c.open();
        c.press();
        for (int t = 0; t < 700; t += 16) driver.advance(16);
        ASSERT_TRUE(waitUntil([&] { return !c.drawing(); }));
        EXPECT_TRUE(PlayDrawController::spinTable().size() == 80);
        ASSERT_FALSE(c.records().isEmpty());
        EXPECT_EQ(c.records().first().t, c.result());
        EXPECT_TRUE(c.records().first().you);
        EXPECT_GT(c.remaining(), 0);
    }
    // A device that forgot its countdown asks again and is refused by the server.
    waitTask(Prefs::setString(u"tovra_play_cooldown"_s, std::nullopt));
    PlayDrawController again(5);
    QStringList toasts;
    again.onToast = [&](const QString& t) { toasts.append(t); };
    again.open();
    ASSERT_TRUE(waitUntil([&] { return !again.loading(); }));
    // The list's cooldown already moved the countdown back.
    EXPECT_GT(again.remaining(), 0);
    waitTask(Prefs::setString(u"tovra_play_cooldown"_s, std::nullopt));
    PlayDrawController third(6);
    third.onToast = [&](const QString& t) { toasts.append(t); };
    third.press();
    for (int t = 0; t < 700; t += 16) driver.advance(16);
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts.last(), u"服务器还在冷却，稍后再抽"_s);
    EXPECT_TRUE(third.result().startsWith(u"服务器还在冷却，剩余 "_s));
    EXPECT_GT(Prefs::getInt(u"tovra_play_cooldown"_s), Clock::nowMs());
}
