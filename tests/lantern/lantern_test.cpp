/*
 * Checks the lantern event's opening window and day key, the lenient parsing of its state, and the
 * HTTP calls behind it. The clock tests pass an instant straight to windowAt and dayKey or fix the
 * process-wide Clock, which they reset at the end because later tests share it. The parsing tests
 * feed literal JSON to LanternSnapshot and need no server. The API tests put a reply in place on a
 * test server, wait for the coroutine task, then compare either the error it raised or the request
 * the server recorded.
 */
#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "lantern/lantern_api.h"
#include "services/api.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"
#include "utils/lunar.h"

using tovra::test::HttpReply;
using tovra::test::waitTask;

namespace {

// The literals end in Z, which Qt::ISODate reads as UTC. Without the suffix the text would be
// local time and the results would depend on the machine's zone.
QDateTime utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// Text that does not parse to a JSON object yields an empty QJsonObject, so a typo in a literal
// shows up as default values and not as a parse error.
LanternSnapshot snap(const char* json) {
    return LanternSnapshot::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// One date per year from 2025 to 2040, in ascending order. The list is compared with the table's
// rows in order, so a change to those rows needs the same change here.
const char* kZhongqiu[] = {"2025-10-06", "2026-09-25", "2027-09-15", "2028-10-03", "2029-09-22", "2030-09-12",
                           "2031-10-01", "2032-09-19", "2033-09-08", "2034-09-27", "2035-09-16", "2036-10-04",
                           "2037-09-24", "2038-09-13", "2039-10-02", "2040-09-20"};

}  // namespace

TEST(LanternClock, WindowEdgesOf2025InEveryTimeZone) {
    // The window of 2025-10-06 opens at 00:00 UTC+8, which is 16:00Z the day before, and closes 27
    // hours later at 19:00Z. The opening second belongs to it, the closing second does not. The
    // last two rows lie outside the years 2025 to 2040.
    struct Case {
        const char* at;
        const char* window;  // empty: none
    } cases[] = {
        {"2025-10-05T15:59:59Z", ""},
        {"2025-10-05T16:00:00Z", "2025-10-06"},
        {"2025-10-06T18:59:59Z", "2025-10-06"},
        {"2025-10-06T19:00:00Z", ""},
        {"2041-09-20T12:00:00Z", ""},
        {"2024-09-17T12:00:00Z", ""},
    };
    // The offsets put one instant on different calendar days: 2025-10-05T16:00:00Z is 06:00 on the
    // 5th at -10 hours and 06:00 on the 6th at +14. Reading the date without converting to UTC+8
    // first would fail here.
    const QTimeZone zones[] = {QTimeZone::utc(), QTimeZone(-10 * 3600), QTimeZone(8 * 3600), QTimeZone(14 * 3600)};
    for (const Case& c : cases) {
        for (const QTimeZone& z : zones) {
            SCOPED_TRACE(std::string(c.at) + " seen at offset " + z.id().toStdString());
            Clock::setFixed(utc(c.at).toTimeZone(z));
            const auto w = LanternApi::currentWindow();
            EXPECT_EQ(w ? w->dateKey : QString(), QString::fromLatin1(c.window));
        }
    }
    // Reached even when a case fails, because the loop uses EXPECT only. An ASSERT there would
    // return early and leave the fixed time to later tests.
    Clock::reset();
}

TEST(LanternClock, EveryZhongqiuRowOfTheLunarTableOpensA27HourWindow) {
    QStringList fromTable;
    for (const FestivalDay& row : kFestivalDays)
        if (QByteArray(row.id) == "zhongqiu") fromTable << QString::fromLatin1(row.key);
    QStringList expected;
    for (const char* d : kZhongqiu) expected << QString::fromLatin1(d);
    ASSERT_EQ(fromTable, expected);

    for (const QString& key : expected) {
        SCOPED_TRACE(key.toStdString());
        const QDate day = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
        // The festival is the fifteenth of the eighth lunar month.
        ASSERT_TRUE(lunarOf(day));
        EXPECT_EQ(lunarOf(day)->label, QStringLiteral("八月十五"));

        // Midnight at UTC+8 plus 27 hours is 03:00 on the following day, so the 2026-09-25 window
        // closes at 2026-09-26 03:00.
        const QDateTime start(day, QTime(0, 0), QTimeZone(8 * 3600));
        const auto w = LanternApi::windowAt(start);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->dateKey, key);
        EXPECT_EQ(start.secsTo(w->closesAt), 27 * 3600);
        // The window is half-open to the millisecond: closed 1 ms before the start, open 1 ms
        // before closesAt, closed at closesAt itself.
        EXPECT_FALSE(LanternApi::windowAt(start.addMSecs(-1)));
        EXPECT_TRUE(LanternApi::windowAt(w->closesAt.addMSecs(-1)));
        EXPECT_FALSE(LanternApi::windowAt(w->closesAt));
        // Other festival days never open it.
        EXPECT_FALSE(LanternApi::windowAt(start.addDays(-40)));
    }
}

TEST(LanternClock, TextsAndDayKey) {
    // 04:00Z is noon at UTC+8, well inside the window. Both texts name the day after dateKey;
    // closedAfter pads with zeros and carries the year, welcomeDeadline does neither.
    const auto w25 = LanternApi::windowAt(utc("2025-10-06T04:00:00Z"));
    ASSERT_TRUE(w25);
    EXPECT_EQ(w25->closedAfter(), QStringLiteral("2025-10-07 03:00"));
    EXPECT_EQ(w25->welcomeDeadline(), QStringLiteral("10月7日 03:00"));
    const auto w26 = LanternApi::windowAt(utc("2026-09-25T04:00:00Z"));
    ASSERT_TRUE(w26);
    EXPECT_EQ(w26->closedAfter(), QStringLiteral("2026-09-26 03:00"));
    EXPECT_EQ(w26->welcomeDeadline(), QStringLiteral("9月26日 03:00"));

    // The day key is the calendar date at UTC+8, so it turns at 16:00Z. It is not the window's
    // dateKey: at 2025-10-06T16:30:00Z the key is already 2025-10-07 while the window of
    // 2025-10-06 still has hours to run.
    EXPECT_EQ(LanternApi::dayKey(utc("2025-12-31T16:00:00Z")), QStringLiteral("2026-01-01"));
    EXPECT_EQ(LanternApi::dayKey(utc("2025-10-06T16:30:00Z")), QStringLiteral("2025-10-07"));
    EXPECT_EQ(LanternApi::dayKey(utc("2025-10-06T16:30:00Z").toTimeZone(QTimeZone(-5 * 3600))), QStringLiteral("2025-10-07"));
    // One second before midnight at UTC+8. The form without an argument takes its instant from
    // Clock.
    Clock::setFixed(utc("2025-12-31T15:59:59Z"));
    EXPECT_EQ(LanternApi::dayKey(), QStringLiteral("2025-12-31"));
    Clock::reset();
}

TEST(LanternSnapshot, LenientParsing) {
    const LanternSnapshot empty = snap("{}");
    EXPECT_EQ(empty.date, QString());
    EXPECT_FALSE(empty.open);
    EXPECT_EQ(empty.closedAfter, QStringLiteral("次日 03:00"));
    EXPECT_FALSE(empty.myName);
    EXPECT_TRUE(empty.mySolved.isEmpty());
    EXPECT_FALSE(empty.emoji);

    // A missing or null closing time takes the stock text, but an empty string that was sent is
    // kept as it is.
    EXPECT_EQ(snap(R"({"closedAfter":null})").closedAfter, QStringLiteral("次日 03:00"));
    EXPECT_EQ(snap(R"({"closedAfter":""})").closedAfter, QString());
    // Only a JSON true opens the event; the string "true" and the number 1 do not count.
    EXPECT_FALSE(snap(R"({"open":"true"})").open);
    EXPECT_FALSE(snap(R"({"open":1})").open);
    EXPECT_TRUE(snap(R"({"open":true})").open);

    // Ids are read leniently: a numeric string is parsed, 7.9 is cut to 7, and null or unreadable
    // text becomes 0. A negative id is kept.
    struct IntCase {
        const char* json;
        qint64 id;
    } ids[] = {{R"({"riddles":[{"id":"7"}]})", 7}, {R"({"riddles":[{"id":7.9}]})", 7}, {R"({"riddles":[{"id":null}]})", 0},
               {R"({"riddles":[{"id":"x"}]})", 0}, {R"({"riddles":[{"id":-3}]})", -3}};
    for (const IntCase& c : ids) {
        SCOPED_TRACE(c.json);
        const LanternSnapshot s = snap(c.json);
        ASSERT_EQ(s.riddles.size(), 1);
        EXPECT_EQ(s.riddles[0].id, c.id);
    }

    // The total falls back to 30 when it is absent or unreadable. An emoji value that is not an
    // object leaves the whole optional empty, so callers must test it before use.
    EXPECT_EQ(snap(R"({"emoji":{}})").emoji->total, 30);
    EXPECT_EQ(snap(R"({"emoji":{"total":"25"}})").emoji->total, 25);
    EXPECT_EQ(snap(R"({"emoji":{"total":"x"}})").emoji->total, 30);
    EXPECT_FALSE(snap(R"({"emoji":[]})").emoji);
    const LanternSnapshot e = snap(R"({"emoji":{"current":{"id":"4","emoji":"🌕🐇"},"solved":[1,"2",null],"score":"1.5"}})");
    ASSERT_TRUE(e.emoji->current);
    EXPECT_EQ(e.emoji->current->emoji, QStringLiteral("🌕🐇"));
    // A null entry is read as 0, like a null id, and stays in the set instead of being dropped.
    EXPECT_EQ(e.emoji->solved, (QSet<qint64>{1, 2, 0}));
    EXPECT_DOUBLE_EQ(e.emoji->score, 1.5);
    EXPECT_FALSE(snap(R"({"emoji":{"current":null}})").emoji->current);

    // An object without a name gives a present but empty name, while a "me" that is no object
    // gives no name at all. The first check would fail on an empty optional, so the two states
    // stay distinct.
    EXPECT_EQ(snap(R"({"me":{}})").myName, QString());
    EXPECT_TRUE(snap(R"({"me":{}})").mySolved.isEmpty());
    EXPECT_FALSE(snap(R"({"me":"someone"})").myName);

    // List entries that are not objects are skipped: 1 among the riddles, "x" among the solvers, 7
    // on the board. The solver at index 1 is therefore the one with uid u9, whose missing name
    // reads as empty. A score of true counts as 0.
    const LanternSnapshot r = snap(R"({"riddles":[1,{"id":2,"q":"月下独酌（打一字）","solvers":[{"name":"甲"},"x",{"uid":"u9"}]}],
                                       "board":[{"name":"甲","score":"2.5","solvedCount":3},{"score":true},7]})");
    ASSERT_EQ(r.riddles.size(), 1);
    EXPECT_EQ(r.riddles[0].q, QStringLiteral("月下独酌（打一字）"));
    ASSERT_EQ(r.riddles[0].solvers.size(), 2);
    EXPECT_EQ(r.riddles[0].solvers[1].name, QString());
    ASSERT_EQ(r.board.size(), 2);
    EXPECT_DOUBLE_EQ(r.board[0].score, 2.5);
    EXPECT_DOUBLE_EQ(r.board[1].score, 0);
    EXPECT_TRUE(snap(R"({"riddles":{}})").riddles.isEmpty());
}

TEST(LanternSnapshot, SolvedByMeComparesUserIdsNotNames) {
    const LanternSnapshot s = snap(R"({"me":{"uid":"u1","name":"小月","solved":[3]},
        "riddles":[{"id":3},{"id":4,"solvers":[{"uid":"u2","name":"小月"}]},{"id":5,"solvers":[{"uid":"u1","name":"改过名"}]}]})");
    ASSERT_EQ(s.riddles.size(), 3);
    EXPECT_TRUE(s.solvedByMe(s.riddles[0]));   // in my solved list
    EXPECT_FALSE(s.solvedByMe(s.riddles[1]));  // someone else with my name
    EXPECT_TRUE(s.solvedByMe(s.riddles[2]));   // me under another name
    EXPECT_TRUE(s.isMe(QStringLiteral("u1")));
    EXPECT_FALSE(s.isMe(QStringLiteral("u2")));

    // Without my id nobody is me, not even a solver without an id.
    const LanternSnapshot anon = snap(R"({"me":{"name":""},"riddles":[{"id":1,"solvers":[{"name":""}]}]})");
    // Both names are empty here, so a bare comparison would call them equal. An empty name must
    // not identify anyone.
    EXPECT_FALSE(anon.solvedByMe(anon.riddles[0]));
    EXPECT_FALSE(anon.isMe(QString()));

    // A reply without ids (the local back end's) is matched by my name.
    const LanternSnapshot named = snap(R"({"me":{"name":"小月","solved":[]},
        "riddles":[{"id":6,"solvers":[{"name":"阿秋"},{"name":"小月"}]},{"id":7,"solvers":[{"name":"阿秋"}]}]})");
    EXPECT_TRUE(named.solvedByMe(named.riddles[0]));
    EXPECT_FALSE(named.solvedByMe(named.riddles[1]));
    // The name is the second argument and decides when there are no ids to compare. With ids on
    // both sides it is ignored, as the solver u2 with my name shows above.
    EXPECT_TRUE(named.isMe(QString(), QStringLiteral("小月")));
    EXPECT_FALSE(named.isMe(QString(), QStringLiteral("阿秋")));
}

// Api keeps its base URL and token in static state, so both are set before and cleared after each
// test; otherwise a token from one test would be sent by the next. The server is a member and thus
// new for each test, with no replies left over.
class LanternApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Api::setBaseUrl(server.url(QStringLiteral("/plenkapi")));
        Api::setToken(QString());
    }
    void TearDown() override {
        Api::setBaseUrl(QString());
        Api::setToken(QString());
    }
    // Waits for the task and turns its ApiException into a message and status. A task that
    // succeeds gives a status of -1, which no expectation uses, so an unexpected success fails the
    // comparison.
    std::pair<QString, int> failureOf(QCoro::Task<QJsonObject> task) {
        try {
            waitTask(std::move(task));
        } catch (const ApiException& e) {
            EXPECT_FALSE(e.body) << "no reply body travels with a lantern error";
            return {e.message, e.status};
        }
        return {QStringLiteral("<no error>"), -1};
    }
    tovra::test::TestServer server;
};

TEST_F(LanternApiTest, RequestErrorMapping) {
    // The expected mapping: an err in a JSON object becomes the message, even when it is a number.
    // An error status with JSON but no usable err gives the "请求失败" text. A body that is not JSON,
    // or a 200 whose JSON is not an object, gives the "服务未响应" text. The HTTP status is kept in
    // every row.
    struct Case {
        const char* what;
        HttpReply reply;
        const char* message;
        int status;
    } cases[] = {
        {"502 with an HTML body", {.status = 502, .headers = {{"Content-Type", "text/html"}}, .body = "<html>bad gateway</html>"},
         "服务未响应（502）", 502},
        {"403 with a reason", {.status = 403, .body = R"({"err":"活动未开始"})"}, "活动未开始", 403},
        {"401 keeps its status", {.status = 401, .body = R"({"err":"请先登录"})"}, "请先登录", 401},
        {"500 with an empty object", {.status = 500, .body = "{}"}, "请求失败（500）", 500},
        {"500 with a null reason", {.status = 500, .body = R"({"err":null})"}, "请求失败（500）", 500},
        {"400 with a list", {.status = 400, .body = "[1]"}, "请求失败（400）", 400},
        {"reason that is a number", {.status = 409, .body = R"({"err":42})"}, "42", 409},
        {"200 with a list is no answer", {.body = "[]"}, "服务未响应（200）", 200},
        {"200 with a bare string", {.body = R"("ok")"}, "服务未响应（200）", 200},
        {"200 not JSON", {.body = "ok"}, "服务未响应（200）", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.enqueue(c.reply);
        const auto [message, status] = failureOf(LanternApi::answer(3, QStringLiteral("月")));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_EQ(status, c.status);
    }
    const auto [message, status] = failureOf(LanternApi::request(QStringLiteral("PUT"), QStringLiteral("/api/lantern")));
    EXPECT_EQ(message, QStringLiteral("不支持的请求方法"));
    EXPECT_EQ(status, 0);
    // Stopped last, because the calls above need a listening server. Status 0 stands for a failure
    // without an HTTP answer, here a failed connection and above an unsupported method.
    server.stop();
    EXPECT_EQ(failureOf(LanternApi::drawEmoji()), std::make_pair(QStringLiteral("网络连接失败，请检查网络"), 0));
}

TEST_F(LanternApiTest, RequestsAndHeaders) {
    // The base URL carries the path /plenkapi, which must stay in front of the API path in the
    // request.
    server.route("GET", "/plenkapi/api/lantern", {.body = R"({"date":"2025-10-06","open":true,"riddles":[{"id":1,"q":"谜"}]})"});
    const LanternSnapshot s = waitTask(LanternApi::state());
    EXPECT_EQ(s.date, QStringLiteral("2025-10-06"));
    EXPECT_TRUE(s.open);
    auto req = server.lastRequest();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.header("Accept"), "application/json");
    EXPECT_FALSE(req.hasHeader("Content-Type"));
    // Signed out: still sent, without a token.
    EXPECT_FALSE(req.hasHeader("X-Plenk-Token"));

    Api::setToken(QStringLiteral("tok"));
    server.enqueue({.body = R"({"ok":true})"});
    EXPECT_EQ(waitTask(LanternApi::answer(12, QStringLiteral("明月"))).value(u"ok"), QJsonValue(true));
    req = server.lastRequest();
    EXPECT_EQ(req.target, "/plenkapi/api/lantern/answer");
    // The body is compared byte for byte, so the compact form and the order of id before answer
    // both matter. A QJsonObject writes its keys sorted and would put answer first.
    EXPECT_EQ(req.body, QByteArray(R"({"id":12,"answer":"明月"})"));
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.header("X-Plenk-Token"), "tok");

    // No reply is set up for the two emoji calls; the server's default has to be acceptable to the
    // client, as waitTask would throw otherwise. A draw sends an empty object, not an empty body.
    waitTask(LanternApi::drawEmoji());
    EXPECT_EQ(server.lastRequest().target, "/plenkapi/api/lantern/emoji/draw");
    EXPECT_EQ(server.lastRequest().body, "{}");
    waitTask(LanternApi::answerEmoji(QStringLiteral("一帆风顺")));
    EXPECT_EQ(server.lastRequest().target, "/plenkapi/api/lantern/emoji/answer");
    EXPECT_EQ(server.lastRequest().body, QByteArray(R"({"answer":"一帆风顺"})"));
}
