// What every endpoint of the contract owes: a sign-in check, one error shape
// for bad JSON, a size cap, and ids that stay inside one user's data.
#include <QHostAddress>
#include <QJsonArray>
#include <QTcpSocket>

#include "devserver_fixture.h"

using namespace devserver_test;
using tovra::test::waitTask;

namespace {

// One row of the tables below, which the sign-in and body tests loop over. The path may carry its
// query string, and ids such as abc or def in it name nothing that exists, so the 401 and 400
// answers expected for those rows have to come before any lookup that would give 404.
struct Endpoint {
    const char* verb;
    const char* path;
    // Used only to build a body a little larger than this, so it matters only for rows whose verb
    // is not GET. A server cap raised well above this value makes the size test fail until the row
    // is raised too.
    qint64 limit;  // the body cap this endpoint enforces
};

// Caps are in bytes: 256 * 1024 is 262144. GET rows carry this value as filler, since no body is
// ever sent for them.
constexpr qint64 kSmall = 256 * 1024;
constexpr qint64 kDoc = 4 * 1024 * 1024;
constexpr qint64 kStore = 64 * 1024 * 1024;
constexpr qint64 kMedia = 12 * 1024 * 1024;

// Every endpoint that needs a sign-in, one or more per group.
const Endpoint kSignedIn[] = {
    {"GET", "/api/auth/me", kSmall},
    {"POST", "/api/auth/logout", kSmall},
    {"POST", "/api/auth/delete", kSmall},
    {"POST", "/api/auth/profile", kSmall},
    {"POST", "/api/auth/avatar", kMedia},
    {"POST", "/api/auth/qr/confirm", kSmall},
    {"GET", "/api/todo", kSmall},
    {"POST", "/api/todo", kStore},
    {"GET", "/api/ledger", kSmall},
    {"POST", "/api/ledger", kStore},
    {"GET", "/api/calendar", kSmall},
    {"POST", "/api/calendar", kStore},
    {"GET", "/api/mbti", kSmall},
    {"POST", "/api/mbti", kDoc},
    {"GET", "/api/kei", kSmall},
    {"POST", "/api/kei", kDoc},
    {"POST", "/api/checkin", kSmall},
    {"PUT", "/api/checkin/action", kSmall},
    {"PUT", "/api/checkin/reflection", kSmall},
    {"GET", "/api/checkin/bootstrap?days=84", kSmall},
    {"GET", "/api/checkin/stats", kSmall},
    {"POST", "/api/cards/sync", kSmall},
    {"POST", "/api/cards/draw", kSmall},
    {"POST", "/api/cards/grant", kSmall},
    {"POST", "/api/cards/today", kSmall},
    {"GET", "/api/posts", kSmall},
    {"POST", "/api/posts", kMedia},
    {"POST", "/api/posts/abc/comment", kMedia},
    {"DELETE", "/api/posts/abc/comments/def", kSmall},
    {"DELETE", "/api/posts/abc", kSmall},
    {"POST", "/api/posts/abc/like", kSmall},
    {"GET", "/api/notifications", kSmall},
    {"POST", "/api/notifications/read", kSmall},
    {"POST", "/api/report", kSmall},
    {"GET", "/api/cook", kSmall},
    {"GET", "/api/cook/square", kSmall},
    {"POST", "/api/cook/recipe", kDoc},
    {"POST", "/api/cook/recipe/delete", kSmall},
    {"POST", "/api/cook/img", kMedia},
    {"POST", "/api/cook/shopping", kDoc},
    {"POST", "/api/cook/fridge", kDoc},
    {"POST", "/api/lantern/answer", kSmall},
    {"POST", "/api/lantern/emoji/draw", kSmall},
    {"POST", "/api/lantern/emoji/answer", kSmall},
    {"POST", "/api/push/devices", kSmall},
    {"DELETE", "/api/push/devices", kSmall},
};

// Endpoints that guests may call too (a sent token must still be good).
const Endpoint kGuestToo[] = {
    {"GET", "/api/games/board?game=snake", kSmall},
    {"POST", "/api/games/score", kSmall},
    {"POST", "/api/games/live", kSmall},
    {"GET", "/api/draw?deviceId=dev-1", kSmall},
    {"POST", "/api/draw", kSmall},
    {"POST", "/api/draw/reroll", kSmall},
    {"GET", "/api/play?deviceId=dev-1", kSmall},
    {"POST", "/api/play", kSmall},
    {"GET", "/api/lantern", kSmall},
};

// Endpoints that work before there is an account. They are left out of the 401 test and take part
// only in the body checks.
const Endpoint kPublic[] = {
    {"POST", "/api/auth/register", kSmall},
    {"POST", "/api/auth/login", kSmall},
    {"POST", "/api/auth/qr/create", kSmall},
    {"POST", "/api/auth/qr/poll", kSmall},
};

// Well-formed JSON on purpose, so that size is the only ground for refusing it. The wrapping adds
// 10 bytes to the padding, so the body is limit + 26 bytes long: 262170 for a cap of 262144.
QByteArray oversized(qint64 limit) { return "{\"pad\":\"" + QByteArray(limit + 16, 'x') + "\"}"; }

// Goes through QByteArray to compare the text, as comparing two const char* would compare
// addresses. DELETE counts as having a body, so those rows get the malformed and oversized bodies
// too.
bool hasBody(const char* verb) { return QByteArray(verb) != "GET"; }

}  // namespace

class DevServerContractTest : public DevServerFixture {};

TEST_F(DevServerContractTest, EverySignedInEndpointAnswers401WithoutOrWithABadToken) {
    for (const Endpoint& e : kSignedIn) {
        SCOPED_TRACE(std::string(e.verb) + " " + e.path);
        // The body is valid JSON, so a 401 here can only come from the missing token and not from
        // a parse error.
        const RawReply none = raw(e.verb, QString::fromLatin1(e.path), hasBody(e.verb) ? "{}" : "");
        EXPECT_EQ(none.status, 401);
        EXPECT_EQ(none.err(), QStringLiteral("请先登录"));
        const RawReply forged = raw(e.verb, QString::fromLatin1(e.path), hasBody(e.verb) ? "{}" : "", QStringLiteral("not-a-token"));
        EXPECT_EQ(forged.status, 401);
    }
    // Leaving the token out is fine for these, but a bad one must not be quietly treated as a
    // guest: it is refused just as on the signed-in endpoints.
    for (const Endpoint& e : kGuestToo) {
        SCOPED_TRACE(std::string(e.verb) + " " + e.path);
        EXPECT_EQ(raw(e.verb, QString::fromLatin1(e.path), hasBody(e.verb) ? "{}" : "", QStringLiteral("forged")).status, 401);
    }
}

TEST_F(DevServerContractTest, MalformedJsonIs400AndOversizedBodiesAre413InTheClientsErrorShape) {
    // One account serves every row, and the rows include logout and account deletion. Both must
    // refuse the bad bodies before acting on them; if either went ahead, the token would stop
    // working and later rows would answer 401 instead of 400.
    const QString token = signUp(QStringLiteral("13800000001"), QStringLiteral("阿青"));
    auto check = [&](const Endpoint& e) {
        if (!hasBody(e.verb)) return;
        SCOPED_TRACE(std::string(e.verb) + " " + e.path);
        // The first is not JSON at all. The other two hold a proper JSON value, but not an object
        // at the top level, and must get the same answer.
        for (const QByteArray& bad : {QByteArray("{not json"), QByteArray("[1,2]"), QByteArray("\"text\"")}) {
            const RawReply r = raw(e.verb, QString::fromLatin1(e.path), bad, token);
            EXPECT_EQ(r.status, 400);
            EXPECT_EQ(r.err(), QStringLiteral("请求格式有误"));
        }
        const RawReply big = raw(e.verb, QString::fromLatin1(e.path), oversized(e.limit), token);
        EXPECT_EQ(big.status, 413);
        EXPECT_EQ(big.err(), QStringLiteral("请求内容过大"));
    };
    for (const Endpoint& e : kSignedIn) check(e);
    for (const Endpoint& e : kGuestToo) check(e);
    // The token goes along to the public endpoints as well; a valid one must not change how they
    // judge a body.
    for (const Endpoint& e : kPublic) check(e);
}

TEST_F(DevServerContractTest, GameBoardsOfEachDifficultyAreKeptApart) {
    // The order matters: 40 comes before 30 on the same board from the same gid, so a board that
    // kept the latest score instead of the best would show 30.
    const struct {
        const char* game;
        int score;
    } posts[] = {{"snake:hard", 40}, {"snake:std", 10}, {"snake:hard", 30}, {"2048", 512}};
    for (const auto& p : posts) {
        // Sent without a token, so the player is a guest known by gid alone.
        const QByteArray body = QStringLiteral(R"({"game":"%1","score":%2,"gid":"g-1","name":"小鱼"})")
                                    .arg(QLatin1String(p.game))
                                    .arg(p.score)
                                    .toUtf8();
        EXPECT_EQ(raw("POST", QStringLiteral("/api/games/score"), body).status, 200) << p.game;
    }
    // %3A is the encoded colon of snake:hard. The gid in the query lets the server mark the
    // asker's own row, which the "you" check below relies on.
    const RawReply hard = raw("GET", QStringLiteral("/api/games/board?game=snake%3Ahard&gid=g-1"));
    ASSERT_EQ(hard.status, 200);
    const QJsonArray rows = hard.json().value(QStringLiteral("board")).toArray();
    // Two scores went to this board from one gid, yet it holds one row. The 10 posted to snake:std
    // must not show up here either.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("score")).toInt(), 40);
    EXPECT_TRUE(rows[0].toObject().value(QStringLiteral("you")).toBool());
    // Scores of snake:hard and snake:std do not count towards plain snake, which nobody has posted
    // to.
    const RawReply plain = raw("GET", QStringLiteral("/api/games/board?game=snake"));
    EXPECT_TRUE(plain.json().value(QStringLiteral("board")).toArray().isEmpty());
    // In turn: an empty difficulty, an empty game, a second colon, and characters that belong to a
    // path.
    for (const char* bad : {"snake:", ":hard", "snake:a:b", "snake:../x"})
        EXPECT_EQ(raw("POST", QStringLiteral("/api/games/score"),
                      QStringLiteral(R"({"game":"%1","score":1,"gid":"g-1"})").arg(QLatin1String(bad)).toUtf8())
                      .status,
                  400)
            << bad;
}

TEST_F(DevServerContractTest, WrongFieldTypesAreRefusedWithAMessageTheClientShows) {
    const QString token = signUp(QStringLiteral("13800000002"), QStringLiteral("阿蓝"));
    Api::setToken(token);
    // Each body is a well-formed JSON object, so it passes the general format check and has to be
    // refused for a field's value. The second profile row repeats the first with a good name,
    // which leaves 30 February as its only fault. In the ledger rows, 9223372036854775807 is 2^63
    // - 1; as a double it rounds up to 2^63, one more than a qint64 can hold.
    const struct {
        const char* verb;
        const char* path;
        const char* body;
    } cases[] = {
        {"POST", "/api/ledger", R"({"ledger":[1,2]})"},
        {"POST", "/api/mbti", R"({"history":{"a":1}})"},
        {"POST", "/api/games/score", R"({"game":"snake","score":"lots"})"},
        {"POST", "/api/games/score", R"({"game":"../etc","score":1})"},
        {"POST", "/api/cards/draw", R"({"candidates":"spring/01"})"},
        {"POST", "/api/auth/profile", R"({"name":"","bday":{"month":2,"day":30}})"},
        {"POST", "/api/auth/profile", R"({"name":"阿蓝","bday":{"month":2,"day":30}})"},
        {"POST", "/api/auth/avatar", R"({"img":"data:text/html;base64,PGI+"})"},
        {"POST", "/api/posts", R"({"text":"   ","imgs":[]})"},
        {"POST", "/api/posts", R"({"text":"hi","imgs":["http://elsewhere/x.png"]})"},
        {"PUT", "/api/checkin/action", R"({"date":"2026-13-01","done":true,"rev":0})"},
        // Stamps a double cannot hold as milliseconds, or before 1970.
        {"POST", "/api/ledger", R"({"ledger":{"entries":[],"updatedAt":1e300}})"},
        {"POST", "/api/ledger", R"({"ledger":{"entries":[],"updatedAt":9223372036854775807}})"},
        {"POST", "/api/todo", R"({"todo":{"tasks":[],"updatedAt":-5}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        const RawReply r = raw(c.verb, QString::fromLatin1(c.path), c.body, token);
        EXPECT_EQ(r.status, 400);
        // The wording differs from field to field, so only its presence is checked.
        EXPECT_FALSE(r.err().isEmpty());
    }
}

TEST_F(DevServerContractTest, IdsInPathsAreCheckedAndStayOneSegment) {
    const QString token = signUp(QStringLiteral("13800000003"), QStringLiteral("阿紫"));
    // Encoded dot segments never reach a handler (Qt resolves even encoded ones).
    for (const char* path : {"/api/posts/%2e%2e/like", "/api/posts/a%2Fb/like", "/api/posts/a%00b/like"}) {
        SCOPED_TRACE(path);
        const RawReply r = raw("POST", QString::fromLatin1(path), "", token);
        // Which of the two comes back depends on where the path is stopped, and either will do.
        // The reply must still carry an error message in the usual shape.
        EXPECT_TRUE(r.status == 400 || r.status == 404) << r.status;
        EXPECT_FALSE(r.err().isEmpty());
    }
    // This id is well formed but names no post. The next two lines tell an unknown path (404) from
    // a known path with the wrong verb (405). All three send a good token, so a 401 cannot hide
    // the answer.
    EXPECT_EQ(raw("POST", QStringLiteral("/api/posts/nope/like"), "", token).status, 404);
    EXPECT_EQ(raw("GET", QStringLiteral("/api/nothing-here"), "", token).status, 404);
    EXPECT_EQ(raw("PUT", QStringLiteral("/api/ledger"), "{}", token).status, 405);
    // The client itself refuses such ids before sending.
    Api::setToken(token);
    EXPECT_EQ(failure(Api::toggleLike(QStringLiteral(".."))).message, QStringLiteral("请求失败"));
}

TEST_F(DevServerContractTest, OneUserNeverReadsOrChangesAnothersData) {
    const QString alice = signUp(QStringLiteral("13800000004"), QStringLiteral("Alice"));
    const QString bob = signUp(QStringLiteral("13800000005"), QStringLiteral("Bob"));

    // The Api token is shared state: whoever was set last is the caller of every Api call that
    // follows, so each change of user below needs its own setToken.
    Api::setToken(alice);
    // The stamp 5 is a marker, looked for again at the end to show that Alice's ledger came
    // through untouched.
    waitTask(Api::ledgerSave(OrderedJson::object({{"entries", OrderedJson::array()}, {"updatedAt", 5}})));
    waitTask(Api::mbtiSave({OrderedJson::object({{"type", "INTJ"}})}));
    const Post post = waitTask(Api::createPost({}, QStringLiteral("Alice 的动态")));
    Recipe r;
    r.name = QStringLiteral("番茄炒蛋");
    r.visibility = QStringLiteral("private");
    const Recipe saved = waitTask(Api::saveRecipe(r));
    waitTask(Api::saveShopping({ShoppingItem{QStringLiteral("s1"), QStringLiteral("鸡蛋"), false}}));

    Api::setToken(bob);
    // Null, not an empty ledger: nothing has ever been saved for Bob.
    EXPECT_TRUE(waitTask(Api::ledgerGet()).toObject().value(QStringLiteral("ledger")).isNull());
    EXPECT_TRUE(waitTask(Api::mbtiGet()).value(QStringLiteral("history")).toArray().isEmpty());
    EXPECT_TRUE(waitTask(Api::cookData()).value(QStringLiteral("shopping")).toArray().isEmpty());
    EXPECT_TRUE(waitTask(Api::cookSquare()).isEmpty());  // a private recipe stays private
    EXPECT_EQ(failure(Api::deletePost(post.id)).status, 403);
    EXPECT_EQ(failure(Api::deleteRecipe(saved.id)).status, 403);
    // The copy keeps the id of Alice's recipe, so saving it is an attempt to overwrite hers, not
    // to add one of Bob's.
    Recipe hijack = saved;
    hijack.name = QStringLiteral("改名");
    EXPECT_EQ(failure(Api::saveRecipe(hijack)).status, 403);
    // Bob's comment may go by Bob or by the post's owner, not by a third user.
    const QJsonObject c = waitTask(Api::comment(post.id, {.text = QStringLiteral("路过")}));
    const QString commentId = c.value(QStringLiteral("comment")).toObject().value(QStringLiteral("id")).toString();
    const QString carol = signUp(QStringLiteral("13800000006"), QStringLiteral("Carol"));
    Api::setToken(carol);
    // Carol has to try before Alice deletes the comment; afterwards there would be nothing left to
    // refuse.
    EXPECT_EQ(failure(Api::deleteComment(post.id, commentId)).status, 403);
    Api::setToken(alice);
    EXPECT_EQ(waitTask(Api::deleteComment(post.id, commentId)).value(QStringLiteral("nComments")).toInt(), 0);
    EXPECT_EQ(waitTask(Api::ledgerGet()).toObject().value(QStringLiteral("at")).toInteger(), 5);
}

// A body far over its route's cap is refused on its announced length, before
// the server reads it: the reply comes while the client has sent only headers.
TEST_F(DevServerContractTest, AnOversizedBodyIsRefusedBeforeItIsRead) {
    // The first case announces 1 GiB against a cap of 64 MiB, the second 300000 bytes against
    // 262144. Neither sends a token, so for the ledger the size must be judged before the sign-in,
    // or the answer would be 401.
    const struct {
        QByteArray head;
    } cases[] = {
        {"POST /plenkapi/api/ledger HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n{\"pad\":\""},
        // The blank line split across two writes.
        {"POST /plenkapi/api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 300000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head.left(40).toStdString());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        ASSERT_TRUE(tovra::test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(c.head);
        // True only for the second case, whose headers still lack the closing blank line. Flushing
        // and waiting sends the first part off before the last two bytes are written, so the
        // server meets the end of the headers in a separate write.
        if (!c.head.endsWith("\r\n\r\n") && !c.head.endsWith("\"")) {
            socket.flush();
            tovra::test::spin(20);
            socket.write("\r\n");
        }
        QByteArray reply;
        // The reply may arrive in pieces, so it is gathered until the headers have ended and the
        // JSON body has begun.
        ASSERT_TRUE(tovra::test::waitUntil([&] {
            reply += socket.readAll();
            return reply.contains("\r\n\r\n{");
        }));
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 413")) << reply.toStdString();
        EXPECT_TRUE(reply.contains("请求内容过大"));
        // The announced body was never read, so the connection cannot be reused: whatever arrived
        // next would be body bytes, not a new request.
        EXPECT_TRUE(reply.contains("Connection: close"));
    }
    // The server goes on answering others.
    EXPECT_EQ(raw("GET", QStringLiteral("/api/auth/me"), {}, QStringLiteral("forged")).status, 401);
}
