/*
 * Checks the local best scores and times, which are kept as JSON text in the preferences, and the
 * score and leaderboard calls to the server. Local tests plant stored text directly and read it
 * back through the app, while server tests set a reply and look at both the returned object and
 * the request that was sent. Submitting a score also updates the local best, whether or not the
 * server accepts it.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "services/prefs.h"
#include "support/app_state_fixture.h"

using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Works on the raw stored text, so a test can plant values the app would not write itself and see
// whether the text was touched.
class ScoresTest : public tovra::test::AppStateFixture {
protected:
    // A missing key reads as an empty string, the same as a stored empty text.
    static QString stored(const char* key) { return Prefs::getString(QString::fromUtf8(key)).value_or(QString()); }
    static void store(const char* key, const char* text) { waitTask(Prefs::setString(QString::fromUtf8(key), QString::fromUtf8(text))); }

};

}  // namespace

TEST_F(ScoresTest, BestScoreOnlyRises) {
    store("tovra_game_best", R"({"g2048":120,"gsnake":"40"})");
    EXPECT_EQ(app().localBest("gsnake"), 40);  // text is parsed
    EXPECT_EQ(app().localBest("gmem"), 0);

    // Equal: the stored text is left exactly as it was.
    waitTask(app().saveLocalBest("g2048", 120));
    EXPECT_EQ(stored("tovra_game_best"), QStringLiteral(R"({"g2048":120,"gsnake":"40"})"));
    // 90 is below the stored 120, so nothing changes.
    waitTask(app().saveLocalBest("g2048", 90));
    EXPECT_EQ(app().localBest("g2048"), 120);
    // Higher: rewritten, the other games kept.
    waitTask(app().saveLocalBest("g2048", 121));
    EXPECT_EQ(app().localBest("g2048"), 121);
    EXPECT_EQ(app().localBest("gsnake"), 40);

    // A map that is not JSON reads as 0 and is replaced by the new entry alone.
    store("tovra_game_best", "{oops");
    EXPECT_EQ(app().localBest("g2048"), 0);
    waitTask(app().saveLocalBest("gmem", 7));
    // The parsed objects are compared, so spacing in the written JSON does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(stored("tovra_game_best").toUtf8()).object(), (QJsonObject{{"gmem", 7}}));
}

TEST_F(ScoresTest, BestTimeOnlyFalls) {
    // The steps build on each other, so their order matters: 90 is stored first, 120 leaves it
    // alone, and 45 replaces it. A result of 0 means no time is stored yet.
    struct Step { int time; int expected; } steps[] = {
        {0, 0}, {-5, 0},   // never stored
        {90, 90},          // the first positive time always is
        {120, 90},         // a longer one is not
        {90, 90}, {45, 45},
    };
    for (const auto& s : steps) {
        waitTask(app().saveLocalBestTime("gsudoku:9", s.time));
        EXPECT_EQ(app().localBestTime("gsudoku:9"), s.expected) << s.time;
    }
    store("tovra_game_best_time", R"({"gsudoku:9":0.6})");  // rounds to 1
    EXPECT_EQ(app().localBestTime("gsudoku:9"), 1);
}

TEST_F(ScoresTest, GuestScoreCarriesNameAndGidSignedInNeither) {
    // The guest name and gid compared below are in place once init has run.
    waitTask(app().init());
    server.route("POST", "/plenkapi/api/games/score", {.body = R"({"ok":true,"rank":3})"});
    const QJsonObject guestReply = waitTask(app().submitScore("gbrake", 55, false));
    EXPECT_EQ(guestReply.value("rank").toInt(), 3);
    const QJsonObject guestBody = server.lastRequest().json().toObject();
    EXPECT_EQ(guestBody.value("game").toString(), QStringLiteral("gbrake"));
    EXPECT_EQ(guestBody.value("score").toInt(), 55);
    EXPECT_EQ(guestBody.value("name").toString(), app().guestName());
    EXPECT_EQ(guestBody.value("gid").toString(), app().gid());
    // Without this, the gid comparison above would also pass with two empty strings.
    EXPECT_FALSE(app().gid().isEmpty());
    EXPECT_EQ(app().localBest("gbrake"), 55);

    signInAs("me");
    server.clearRequests();
    waitTask(app().submitScore("gbrake", 60, false));
    // Filtering by path leaves out other requests that a signed-in app may send in the meantime.
    const auto sent = requestsTo("/plenkapi/api/games/score");
    ASSERT_EQ(sent.size(), 1);
    // QJsonObject returns its keys sorted, and comparing the whole list proves that neither name
    // nor gid was sent. The token in the header identifies the player instead.
    EXPECT_EQ(sent[0].json().toObject().keys(), (QStringList{"game", "score"}));
    EXPECT_EQ(sent[0].header("X-Plenk-Token"), QByteArray("t-me"));
}

TEST_F(ScoresTest, FailuresBecomeTheErrorObject) {
    waitTask(app().init());
    server.route("POST", "/plenkapi/api/games/score", {.status = 500, .body = R"({"err":"排行榜维护中"})"});
    const QJsonObject failed = waitTask(app().submitScore("gjump", 12, false));
    // Comparing with a JSON false also catches a missing field, which toBool would quietly turn
    // into false.
    EXPECT_EQ(failed.value("ok"), QJsonValue(false));
    EXPECT_EQ(failed.value("err").toString(), QStringLiteral("排行榜维护中"));
    EXPECT_EQ(app().localBest("gjump"), 12);  // the local best is kept anyway

    server.route("GET", "/plenkapi/api/games/board", {.status = 503, .body = R"({"err":"稍后再试"})"});
    const QJsonObject board = waitTask(app().fetchBoard());
    EXPECT_EQ(board.value("ok"), QJsonValue(false));
    EXPECT_EQ(board.value("err").toString(), QStringLiteral("稍后再试"));
    const QByteArray query = server.lastRequest().query();
    // Called without a game, fetchBoard asks for brake and puts it first; the other two parts may
    // come in either order.
    EXPECT_TRUE(query.startsWith("game=brake")) << query.constData();
    EXPECT_TRUE(query.contains("gid=")) << query.constData();
    EXPECT_TRUE(query.contains("name=")) << query.constData();

    server.route("GET", "/plenkapi/api/games/board", {.body = R"({"ok":true,"rows":[]})"});
    EXPECT_EQ(waitTask(app().fetchBoard()).value("ok"), QJsonValue(true));
}

TEST_F(ScoresTest, OnlyCountedRoundsTowardCards) {
    waitTask(app().init());
    waitTask(app().submitScore("g2048", 10, false));
    // Counting a round may finish after submitScore returns, so a wrong write gets time to appear.
    spin(50);
    EXPECT_FALSE(Prefs::contains("tovra_card_game_rounds"));
    waitTask(app().submitScore("g2048", 10));
    // Leaving out the last argument counts the round. Only the ending is compared, so the test
    // does not depend on what is stored in front of the count.
    EXPECT_TRUE(waitUntil([] { return Prefs::getString("tovra_card_game_rounds").value_or(QString()).endsWith(":1"); }));
}
