// The play-challenge draw's rules against a real HTTP back end on
// 127.0.0.1: the spin, the server's rule, the 429 cooldown kept across a
// restart, the poll and the countdown on a stepped clock, the merge of the
// own fresh draw and the list's parsing.
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "games/play_draw.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;
using tovra::test::SteppingAnimationDriver;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Common start of the PlayDraw tests: a stored device id and guest name, an empty list on GET and
// no requests on record. The POST route is left to the tests that draw, since its reply is what
// varies.
struct PlayDraw : tovra::test::AppStateFixture {
    SteppingAnimationDriver driver;

    void SetUp() override {
        AppStateFixture::SetUp();
        waitTask(Prefs::setString(u"tovra_gid"_s, u"dev-play"_s));
        waitTask(Prefs::setString(u"tovra_guest_name"_s, u"游客·松"_s));
        waitTask(app().init());
        // Drops whatever init sent, so a test's counts start at its own open().
        server.clearRequests();
        server.route("GET", "/plenkapi/api/play", {.body = R"({"cd":0,"records":[]})"});
    }
    // Moves the app's clock and the motion layer together.
    void advance(int ms) {
        // The wall clock goes first, so a callback that runs inside driver.advance already reads
        // the new time.
        Clock::advance(ms);
        driver.advance(ms);
    }
    // The same in frames of 16 ms, so chained timers (the spin) run on.
    void advanceFrames(int ms) {
        // Rounds up to whole frames: 700 ms becomes 44 frames, that is 704 ms.
        for (int t = 0; t < ms; t += 16) advance(16);
    }
    // Counts by method and path, so other calls of the app do not disturb a test.
    int requestsOf(const QByteArray& method) const {
        int n = 0;
        for (const auto& r : server.requests())
            if (r.method == method && r.path() == "/plenkapi/api/play") ++n;
        return n;
    }
    // The records go in as raw JSON, not as a quoted string. The fixed cd of 300000 ms is the 5:00
    // the button shows after a draw.
    static QByteArray drawReply(const QString& t, qint64 ts, const QString& records = u"[]"_s) {
        return QStringLiteral(R"({"t":"%1","ts":%2,"cd":300000,"records":%3})").arg(t).arg(ts).arg(records).toUtf8();
    }
};

}  // namespace

TEST(PlayRules, TableFormatsAndSizes) {
    const QStringList& table = PlayDrawController::spinTable();
    // Asserted rather than expected, because first(), last() and at() below would be out of bounds
    // on a list that is too short.
    ASSERT_EQ(table.size(), 80);
    EXPECT_EQ(table.first(), u"使用技能要说技能"_s);
    EXPECT_EQ(table.at(66), u"夹子音（用夹子音说一整局话）"_s);
    EXPECT_EQ(table.at(68), u"不吸二手烟（只能选择烟位且只能给脚下的烟）"_s);
    EXPECT_EQ(table.last(), u"反向报点（例如：敌人在A你需要报B）"_s);
    for (const QString& rule : table) EXPECT_FALSE(rule.trimmed().isEmpty());
    struct Cd {
        qint64 ms;
        const char* text;
    };
    // Seconds round up, so 1 ms still reads 0:01 and a countdown does not show 0:00 before its
    // end. Minutes stay unpadded, seconds take two digits.
    for (const Cd& c : {Cd{95000, "1:35"}, Cd{1, "0:01"}, Cd{600000, "10:00"}, Cd{90000, "1:30"}, Cd{0, "0:00"}})
        EXPECT_EQ(PlayDrawController::fmtCd(c.ms), QString::fromLatin1(c.text)) << c.ms;
    // Built from a local date and time, so the expected text holds in whatever time zone the test
    // runs.
    EXPECT_EQ(PlayDrawController::timeText(QDateTime(QDate(2026, 3, 7), QTime(9, 5)).toMSecsSinceEpoch()), u"3/7 09:05"_s);
    struct Size {
        int length;
        double size;
    };
    // Lengths on both sides of the limits: 14 characters still get 30, 15 to 24 get 24, 25 to 36
    // get 20, and 37 gets 17.
    for (const Size& s : {Size{14, 30}, Size{15, 24}, Size{24, 24}, Size{25, 20}, Size{36, 20}, Size{37, 17}})
        EXPECT_EQ(PlayDrawController::resultTextSize(QString(s.length, u'字')), s.size) << s.length;
}

TEST(PlayRules, ParsingKeepsOrderAndDropsBlanks) {
    // Seven entries, of which three survive: the blank rule goes, and so do the three that are not
    // objects.
    const QJsonArray list = QJsonDocument::fromJson(R"([
        {"t":" 只能刀人 ","ts":"1700","name":"阿木","you":true},
        {"t":"   ","ts":1,"name":"x"},
        3, "text", null,
        {"t":"无准星","ts":"oops","you":"true"},
        {"t":"唱一首歌","ts":1800.7,"name":""}
    ])").array();
    const QList<PlayRecord> records = PlayDrawController::parseRemote(list);
    ASSERT_EQ(records.size(), 3);
    // The rule is trimmed, and a ts sent as a string of digits is read as a number.
    EXPECT_EQ(records[0], (PlayRecord{u"只能刀人"_s, 1700, u"阿木"_s, true}));
    // An unreadable ts becomes 0, a missing name becomes the guest name, and you needs a JSON
    // true: the string "true" does not count.
    EXPECT_EQ(records[1], (PlayRecord{u"无准星"_s, 0, u"游客"_s, false}));
    // The fraction is cut off, not rounded: 1800.7 gives 1800.
    EXPECT_EQ(records[2].ts, 1800);
    // An empty name stays empty; the guest name stands in for a missing one.
    EXPECT_TRUE(records[2].name.isEmpty());
    EXPECT_TRUE(PlayDrawController::parseRemote(QJsonValue()).isEmpty());
}

TEST_F(PlayDraw, SpinRunsItsEightStepsThenShowsTheServersRule) {
    // The held reply keeps the draw open until release(), so the text shown while it is being
    // recorded can be checked.
    server.route("POST", "/plenkapi/api/play", {.body = drawReply(u"只能跳着走路"_s, Clock::nowMs()), .held = true});
    PlayDrawController c(42);
    c.open();
    ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
    EXPECT_EQ(c.result(), PlayDrawController::initialHint());
    EXPECT_EQ(c.buttonLabel(), u"开始抽取"_s);
    EXPECT_TRUE(c.buttonAccent());
    c.press();
    EXPECT_EQ(c.buttonLabel(), u"停止抽取"_s);
    ASSERT_EQ(c.spin().size(), 8);
    const QStringList& table = PlayDrawController::spinTable();
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(c.result(), table.at(c.spin().at(k))) << k;
        // Stops 1 ms short of the step's end, where the rule must still stand. The last
        // millisecond moves on to the next rule, or after the eighth step to the recording text.
        advance(PlayDrawController::spinStepMs(k) - 1);
        EXPECT_EQ(c.result(), table.at(c.spin().at(k))) << k;
        advance(1);
    }
    EXPECT_EQ(c.result(), u"正在记录这次抽签…"_s);
    // The first request is the GET of open(), the second the POST.
    ASSERT_TRUE(server.waitForRequests(2));
    const auto post = server.lastRequest();
    EXPECT_EQ(post.json().toObject(), (QJsonObject{{u"deviceId"_s, u"dev-play"_s}, {u"name"_s, u"游客·松"_s}}));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return !c.drawing(); }));
    EXPECT_EQ(c.result(), u"只能跳着走路"_s);
    // The list lagged behind: the own draw shows first, as yours.
    ASSERT_EQ(c.records().size(), 1);
    EXPECT_TRUE(c.records().first().you);
    EXPECT_EQ(c.records().first().name, u"游客·松"_s);
    EXPECT_EQ(c.buttonLabel(), u"冷却中 5:00"_s);
    EXPECT_FALSE(c.buttonAccent());
    // Stored is the moment the cooldown ends, not its length, so a later start can work out what
    // is left.
    EXPECT_EQ(Prefs::getInt(u"tovra_play_cooldown"_s), Clock::nowMs() + 300000);
}

TEST_F(PlayDraw, StopAfterTheThirdStepHoldsThatRule) {
    server.route("POST", "/plenkapi/api/play", {.body = drawReply(u"无准星"_s, Clock::nowMs()), .held = true});
    PlayDrawController c(7);
    c.open();
    // Pressed without waiting for the list: a draw does not depend on it having loaded.
    c.press();
    // One advance per spin step, because the second step's timer starts when the first one fires.
    // After both, the third rule, index 2, is showing.
    advance(55);
    advance(61);
    const QString third = PlayDrawController::spinTable().at(c.spin().at(2));
    EXPECT_EQ(c.result(), third);
    c.press();  // "停止抽取"
    EXPECT_EQ(c.result(), u"正在记录这次抽签…"_s);
    // Long enough for a spin that was still running to change the text.
    advance(500);
    EXPECT_EQ(c.result(), u"正在记录这次抽签…"_s);
    // The POST has to be at the server first; before that there is no held reply to let go.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return c.result() == u"无准星"_s; }));
}

TEST_F(PlayDraw, ACooldownRefusalIsKeptAcrossARestart) {
    // The cd arrives as a string here and is still read as 90000 ms, shown as 1:30.
    server.route("POST", "/plenkapi/api/play", {.status = 429, .body = R"({"err":"冷却中","cd":"90000","records":[]})"});
    std::optional<QString> toast;
    qint64 until = 0;
    {
        // The end of this block destroys the controller, which stands for closing the app. The
        // next one learns of the cooldown from the prefs.
        PlayDrawController c(1);
        c.onToast = [&](const QString& t) { toast = t; };
        c.open();
        c.press();
        advanceFrames(700);
        ASSERT_TRUE(waitUntil([&] { return toast.has_value(); }));
        EXPECT_EQ(*toast, u"服务器还在冷却，稍后再抽"_s);
        EXPECT_EQ(c.result(), u"服务器还在冷却，剩余 1:30"_s);
        EXPECT_EQ(c.cooldownLine(), u"冷却中 · 剩余 1:30"_s);
        until = c.cooldownUntil();
        // The label rounds up, so the end time is checked by itself, to within a second of the
        // full 90000 ms.
        EXPECT_LE(until - Clock::nowMs(), 90000);
        EXPECT_GT(until - Clock::nowMs(), 89000);
    }
    EXPECT_EQ(Prefs::getInt(u"tovra_play_cooldown"_s), until);
    // The app starts again 20 s later: the page opens cooling down, and a
    // press asks nothing of the server.
    advance(20000);
    PlayDrawController again(2);
    again.onToast = [&](const QString& t) { toast = t; };
    again.open();
    // Of the 90 s, 20 s have passed, which leaves 70 s.
    EXPECT_EQ(again.buttonLabel(), u"冷却中 1:10"_s);
    const int posts = requestsOf("POST");
    again.press();
    EXPECT_FALSE(again.drawing());
    EXPECT_EQ(requestsOf("POST"), posts);
    // 429 without a cooldown but with the list: a failed draw, no countdown.
    Clock::advance(70000);
    driver.advance(1000);
    server.route("POST", "/plenkapi/api/play", {.status = 429, .body = R"({"records":[]})"});
    again.press();
    advanceFrames(700);
    ASSERT_TRUE(waitUntil([&] { return !again.drawing(); }));
    EXPECT_EQ(again.result(), u"抽签失败，请联网后重试"_s);
    // The variable still held the cooldown text, so this also shows that a new toast came.
    EXPECT_EQ(*toast, u"云端抽签失败，请稍后重试"_s);
    EXPECT_EQ(again.remaining(), 0);
}

TEST_F(PlayDraw, AnEmptyRuleIsAFailedDraw) {
    // The status is fine but the rule is blank once trimmed. Its cd of 1000 is dropped with it: no
    // countdown starts and the button offers a draw again.
    server.route("POST", "/plenkapi/api/play", {.body = R"({"t":"  ","ts":5,"cd":1000})"});
    QStringList toasts;
    PlayDrawController c(3);
    c.onToast = [&](const QString& t) { toasts.append(t); };
    c.open();
    c.press();
    advanceFrames(700);
    ASSERT_TRUE(waitUntil([&] { return !c.drawing(); }));
    EXPECT_EQ(c.result(), u"抽签失败，请联网后重试"_s);
    // Comparing the whole list also rules out a second toast.
    EXPECT_EQ(toasts, QStringList{u"云端抽签失败，请稍后重试"_s});
    EXPECT_EQ(c.remaining(), 0);
    EXPECT_EQ(c.buttonLabel(), u"开始抽取"_s);
}

TEST_F(PlayDraw, PollAndCountdownFollowTheClock) {
    const qint64 now = Clock::nowMs();
    server.route("GET", "/plenkapi/api/play",
                 {.body = QStringLiteral(R"({"cd":3000,"records":[{"t":"只能刀人","ts":%1,"name":"阿木"}]})").arg(now).toUtf8()});
    int haptics = 0;
    PlayDrawController c(5);
    c.onHaptic = [&] { ++haptics; };
    c.open();
    ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
    EXPECT_EQ(requestsOf("GET"), 1);
    EXPECT_EQ(c.buttonLabel(), u"冷却中 0:03"_s);
    server.route("GET", "/plenkapi/api/play", {.body = R"({"cd":0,"records":[]})"});
    advance(1000);
    EXPECT_EQ(c.buttonLabel(), u"冷却中 0:02"_s);
    advance(1000);
    advance(1000);
    EXPECT_EQ(c.buttonLabel(), u"开始抽取"_s);
    // At 3 s the label already offers a draw. One more second passes before the end time is
    // checked as cleared and the ticker as stopped.
    advance(1000);
    EXPECT_EQ(c.cooldownUntil(), 0);
    EXPECT_EQ(haptics, 1);
    EXPECT_FALSE(c.tickerRunning());
    // The poll: every 10 s, quietly, and not while the page is hidden.
    advance(5999);
    EXPECT_EQ(requestsOf("GET"), 1);
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("GET") == 2; }));
    // The server has seen the request, but the answer may still be on its way, so the records are
    // read after the refresh ends.
    ASSERT_TRUE(waitUntil([&] { return !c.refreshing(); }));
    EXPECT_TRUE(c.records().isEmpty());
    bool shown = false;
    // Set as late as this on purpose of order: with no isShown the page counted as shown, as the
    // first poll proved.
    c.isShown = [&] { return shown; };
    advance(10000);
    // Gives a request sent by mistake time to arrive; a count taken at once could miss it.
    tovra::test::spin(20);
    EXPECT_EQ(requestsOf("GET"), 2);
    shown = true;
    advance(10000);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("GET") == 3; }));
}

TEST_F(PlayDraw, TheOwnDrawStaysOnTopForTwoMinutes) {
    const qint64 now = Clock::nowMs();
    server.route("POST", "/plenkapi/api/play", {.body = drawReply(u"唱一首歌"_s, now)});
    PlayDrawController c(9);
    c.isShown = [] { return false; };  // no poll in between
    c.open();
    c.press();
    advanceFrames(700);
    ASSERT_TRUE(waitUntil([&] { return !c.drawing(); }));
    // A later list without the draw still shows it first.
    server.route("GET", "/plenkapi/api/play",
                 {.body = QStringLiteral(R"({"cd":0,"records":[{"t":"无准星","ts":%1,"name":"阿木"},{"t":"x","ts":1,"you":false}]})")
                              .arg(now - 5000)
                              .toUtf8()});
    // By its ts the draw is about 60.7 s old here, the spin's 704 ms included, and about 120.7 s
    // old at the next refresh, so the two calls lie on either side of the two minutes.
    advance(60000);
    waitTask(c.refreshRemote(false));
    // The two listed records plus the own draw, which the server's list lacks.
    ASSERT_EQ(c.records().size(), 3);
    EXPECT_EQ(c.records()[0].t, u"唱一首歌"_s);
    EXPECT_TRUE(c.records()[0].you);
    advance(60000);
    waitTask(c.refreshRemote(false));
    EXPECT_EQ(c.records().size(), 2);
    EXPECT_EQ(c.records()[0].t, u"无准星"_s);
    // A failed list keeps what is shown.
    server.route("GET", "/plenkapi/api/play", {.status = 500, .body = R"({"err":"坏了"})"});
    waitTask(c.refreshRemote(false));
    EXPECT_EQ(c.records().size(), 2);
    // The err text of the failed reply is passed on as it came.
    EXPECT_EQ(c.remoteError(), u"坏了"_s);
}
