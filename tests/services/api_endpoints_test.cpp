// Every endpoint method against the test back end: the exact method, path
// with query, body text (key order included) and token header it sends.
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

#include "services/api_fixture.h"

using tovra::test::HttpReply;
using tovra::test::waitTask;

namespace {

// Awaits a task and drops its result, so that endpoints with different result types fit the one
// signature EndpointCase::call has. The task is taken by value: it then lives in this coroutine's
// frame, not in the lambda's finished expression. An exception passes through co_await, so the
// caller still sees a failed request.
template <typename T>
QCoro::Task<> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}

// One table row: how to make the call and what the server must then have received. The pointers
// refer to string literals, so a row owns no text.
struct EndpointCase {
    const char* name;
    // A function rather than a ready task, because a QCoro task starts running as soon as it is
    // created. Tasks stored in the table would all send their requests while it was being built.
    std::function<QCoro::Task<>()> call;
    const char* method;
    // Compared with the raw request target, so a query is written here in its encoded form, as in
    // "deviceId=d%261" for the id "d&1".
    const char* target;  // after "/plenkapi"
    // Also decides whether a Content-Type header is expected: "{}" counts as a body, "" does not.
    const char* body;    // exact text; "" for no body
    // False means that the header must be absent even though a token is set at the time.
    bool token;
};

// Mixes fields that are sent with ones that must be left out, and leaves others unset so that the
// expected body also pins their defaults, such as visibility "private" and servings 0.
Recipe sampleRecipe() {
    Recipe r;
    r.id = "r1";
    r.name = "番茄炒蛋";
    r.tags = {"快手"};
    r.prepMin = 5;
    r.ingredients = {CookIngredient{"番茄", "2个", "main"}};
    r.steps = {CookStep{"炒", "", 3}};
    r.owner = "Ann";  // the back end's: never sent
    r.updatedAt = 9;
    // Like owner and updatedAt, missing from the expected saveRecipe body.
    r.mine = true;
    return r;
}

}  // namespace

// Runs the table row by row against one server. Bodies are compared as text, not as parsed JSON,
// so a changed key order, a new default or an extra key fails the row.
TEST_F(ApiFixture, EveryEndpointSendsItsContract) {
    // Set once for all rows. Login, register and the two qr calls must therefore leave the header
    // out by themselves; with no token set, their rows would prove nothing.
    Api::setToken(QStringLiteral("tok"));
    // Replies that the typed endpoints need.
    server.route("POST", "/plenkapi/api/posts", {.body = R"({"post":{"id":"p9","text":"hi"}})"});
    // createPost and saveRecipe raise an error when the reply has no object under "post" or
    // "recipe", so without these two routes their rows could not pass the no-throw check.
    server.route("POST", "/plenkapi/api/cook/recipe", {.body = R"({"recipe":{"id":"r1","name":"x"}})"});

    // deviceId is given here as "d2" and in the checkinTake call as "d1", to pin which of the two
    // wins.
    OrderedJson snapshot = OrderedJson::object({{"date", "2025-05-01"}, {"deviceId", "d2"}, {"mood", 3}});
    // "z" stands before "a" on purpose: QJsonObject sorts its keys, so a document that passed
    // through one would come out as {"a":[true],"z":1} and fail the save rows.
    OrderedJson doc = OrderedJson::object({{"z", 1}, {"a", OrderedJson::array({true})}});
    OrderedJson::Array history{OrderedJson::object({{"id", "h1"}, {"type", "INFJ"}})};
    OrderedJson cardsPayload = OrderedJson::object({{"owned", OrderedJson::array({"c1"})}, {"credits", 2}});

    // Lambdas that use the documents above capture them by reference, which holds because the rows
    // run inside this function. Several endpoints have a row per optional argument, since an
    // absent value is not treated alike everywhere: an empty phone or email drops its key, a
    // birthday is sent when both day and month are given, and a missing replyId is sent as null.
    // saveProfile takes the day first, so (3, 7) becomes {"month":7,"day":3}.
    const EndpointCase cases[] = {
        // Accounts and profile
        {"login", [] { return discard(Api::login("ann", "pw")); }, "POST", "/api/auth/login",
         R"({"account":"ann","password":"pw"})", false},
        {"register, all", [] { return discard(Api::registerAccount({"a@b.c", "Ann", "pw", "138"})); }, "POST",
         "/api/auth/register", R"({"phone":"138","email":"a@b.c","name":"Ann","password":"pw"})", false},
        {"register, no email",
         [] { return discard(Api::registerAccount({.email = "", .name = "Ann", .password = "pw", .phone = "138"})); },
         "POST", "/api/auth/register", R"({"phone":"138","name":"Ann","password":"pw"})", false},
        {"register, no phone", [] { return discard(Api::registerAccount({.email = "a@b.c", .name = "A", .password = "p"})); },
         "POST", "/api/auth/register", R"({"email":"a@b.c","name":"A","password":"p"})", false},
        {"me", [] { return discard(Api::me()); }, "GET", "/api/auth/me", "", true},
        {"deleteAccount", [] { return discard(Api::deleteAccount("pw")); }, "POST", "/api/auth/delete",
         R"({"password":"pw"})", true},
        {"saveProfile, both", [] { return discard(Api::saveProfile(3, 7, "Ann")); }, "POST", "/api/auth/profile",
         R"({"name":"Ann","bday":{"month":7,"day":3}})", true},
        {"saveProfile, month only", [] { return discard(Api::saveProfile(std::nullopt, 7, "Ann")); }, "POST",
         "/api/auth/profile", R"({"name":"Ann"})", true},
        {"saveProfile, day only", [] { return discard(Api::saveProfile(3, std::nullopt, "Ann")); }, "POST",
         "/api/auth/profile", R"({"name":"Ann"})", true},
        {"uploadAvatar", [] { return discard(Api::uploadAvatar("data:image/jpeg;base64,AA==")); }, "POST",
         "/api/auth/avatar", R"({"img":"data:image/jpeg;base64,AA=="})", true},
        {"qrCreate", [] { return discard(Api::qrCreate()); }, "POST", "/api/auth/qr/create", "{}", false},
        {"qrPoll", [] { return discard(Api::qrPoll("q1")); }, "POST", "/api/auth/qr/poll", R"({"id":"q1"})", false},

        // Community
        {"posts", [] { return discard(Api::posts()); }, "GET", "/api/posts", "", true},
        {"createPost", [] { return discard(Api::createPost({"a.jpg", "b.jpg"}, "你好")); }, "POST", "/api/posts",
         R"({"text":"你好","imgs":["a.jpg","b.jpg"],"anon":false})", true},
        {"createPost, voice",
         [] { return discard(Api::createPost({}, "t", {.voice = "data:audio/mp4;base64,AA", .voiceDur = 4})); },
         "POST", "/api/posts", R"({"text":"t","imgs":[],"voice":"data:audio/mp4;base64,AA","voiceDur":4,"anon":false})",
         true},
        {"comment, no reply target", [] { return discard(Api::comment("p1", {.text = "好"})); }, "POST",
         "/api/posts/p1/comment", R"({"text":"好","replyId":null,"imgs":[],"anon":false})", true},
        {"comment, all",
         [] {
             // The initialisers follow the struct's field order, the body its own: text, replyId,
             // imgs, then voice and voiceDur. Without a recording, as in the row above, the two
             // voice keys are left out altogether.
             return discard(Api::comment(
                 "p1", {.imgs = {"x.jpg"}, .replyId = "c2", .text = "re", .voice = "v", .voiceDur = 2}));
         },
         "POST", "/api/posts/p1/comment",
         R"({"text":"re","replyId":"c2","imgs":["x.jpg"],"voice":"v","voiceDur":2,"anon":false})", true},
        {"deleteComment", [] { return discard(Api::deleteComment("p1", "c2")); }, "DELETE",
         "/api/posts/p1/comments/c2", "", true},
        {"deletePost", [] { return discard(Api::deletePost("p1")); }, "DELETE", "/api/posts/p1", "", true},
        {"toggleLike", [] { return discard(Api::toggleLike("p1")); }, "POST", "/api/posts/p1/like", "", true},
        {"notifications", [] { return discard(Api::notifications()); }, "GET", "/api/notifications", "", true},
        {"readNotifications", [] { return discard(Api::readNotifications()); }, "POST", "/api/notifications/read", "",
         true},
        {"report, on a post",
         [] {
             // No commentId is given, and the body has no such key, neither null nor "".
             return discard(Api::report(
                 {.detail = "d", .postId = "p1", .reason = "spam", .targetNick = "Bob", .type = "post"}));
         },
         "POST", "/api/report", R"({"type":"post","postId":"p1","targetNick":"Bob","reason":"spam","detail":"d"})",
         true},
        {"report, on a comment",
         [] {
             // The empty detail is still sent as "", unlike a commentId that was not given.
             return discard(Api::report({.commentId = "c2", .detail = "", .postId = "p1", .reason = "r",
                                         .targetNick = "Bob", .type = "comment"}));
         },
         "POST", "/api/report",
         R"({"type":"comment","postId":"p1","commentId":"c2","targetNick":"Bob","reason":"r","detail":""})", true},

        // Check-in, cards and draws
        {"checkinTake, none", [] { return discard(Api::checkinTake()); }, "POST", "/api/checkin", "{}", true},
        {"checkinTake, all",
         [&snapshot] {
             // The snapshot is laid over the named arguments. deviceId keeps its first place but
             // takes the snapshot's "d2" in place of "d1"; date and mood, which are new keys,
             // follow after streak in the snapshot's order.
             return discard(
                 Api::checkinTake({.deviceId = "d1", .last = "2025-04-30", .snapshot = snapshot, .streak = 4}));
         },
         "POST", "/api/checkin", R"({"deviceId":"d2","last":"2025-04-30","streak":4,"date":"2025-05-01","mood":3})",
         true},
        {"checkinAction, no link",
         [] {
             // Without a linkedId the key is dropped, and rev follows actionType directly.
             return discard(Api::checkinAction(
                 {.actionText = "走路", .actionType = "walk", .date = "2025-05-01", .done = true, .rev = 2}));
         },
         "PUT", "/api/checkin/action",
         R"({"date":"2025-05-01","done":true,"actionText":"走路","actionType":"walk","rev":2})", true},
        {"checkinAction, linked",
         [] {
             // done is not set here and goes out as false, and rev 0 is sent like any other
             // number; linkedId is the one key here that depends on being given.
             return discard(Api::checkinAction(
                 {.actionText = "a", .actionType = "todo", .date = "d", .linkedId = "t1", .rev = 0}));
         },
         "PUT", "/api/checkin/action",
         R"({"date":"d","done":false,"actionText":"a","actionType":"todo","linkedId":"t1","rev":0})", true},
        {"checkinBootstrap", [] { return discard(Api::checkinBootstrap()); }, "GET", "/api/checkin/bootstrap?days=84",
         "", true},
        {"checkinStats, no device", [] { return discard(Api::checkinStats()); }, "GET", "/api/checkin/stats", "", true},
        {"checkinStats, device", [] { return discard(Api::checkinStats("g 1")); }, "GET",
         "/api/checkin/stats?deviceId=g+1", "", true},
        {"cardsSync", [&cardsPayload] { return discard(Api::cardsSync(cardsPayload)); }, "POST", "/api/cards/sync",
         R"({"owned":["c1"],"credits":2})", true},
        {"cardsDraw", [] { return discard(Api::cardsDraw({"c1", "c2"})); }, "POST", "/api/cards/draw",
         R"({"candidates":["c1","c2"]})", true},
        {"cardsGrant", [] { return discard(Api::cardsGrant("gameRound")); }, "POST", "/api/cards/grant",
         R"({"source":"gameRound"})", true},
        {"cardsToday", [] { return discard(Api::cardsToday({"c1"}, true)); }, "POST", "/api/cards/today",
         R"({"candidates":["c1"],"reroll":true})", true},
        {"draw", [] { return discard(Api::draw("d&1")); }, "GET", "/api/draw?deviceId=d%261", "", true},
        {"drawTake", [] { return discard(Api::drawTake("d1")); }, "POST", "/api/draw", R"({"deviceId":"d1"})", true},
        {"drawReroll", [] { return discard(Api::drawReroll("d1")); }, "POST", "/api/draw/reroll",
         R"({"deviceId":"d1"})", true},
        {"playRecords", [] { return discard(Api::playRecords("d1")); }, "GET", "/api/play?deviceId=d1", "", true},
        {"playDraw", [] { return discard(Api::playDraw("d1")); }, "POST", "/api/play", R"({"deviceId":"d1"})", true},
        {"playDraw, named", [] { return discard(Api::playDraw("d1", "Ann")); }, "POST", "/api/play",
         R"({"deviceId":"d1","name":"Ann"})", true},

        // Games
        {"gameBoard, guest", [] { return discard(Api::gameBoard("snake", "g1", "Ann")); }, "GET",
         "/api/games/board?game=snake&name=Ann&gid=g1", "", true},
        {"gameBoard, signed in", [] { return discard(Api::gameBoard("snake")); }, "GET", "/api/games/board?game=snake",
         "", true},
        {"gameScore, guest", [] { return discard(Api::gameScore("g2048", 1024, "g1", "Ann")); }, "POST",
         "/api/games/score", R"({"game":"g2048","score":1024,"name":"Ann","gid":"g1"})", true},
        {"gameScore, signed in", [] { return discard(Api::gameScore("g2048", 8)); }, "POST", "/api/games/score",
         R"({"game":"g2048","score":8})", true},
        {"gameLive, defaults", [] { return discard(Api::gameLive("gsnake")); }, "POST", "/api/games/live",
         R"({"game":"gsnake","progress":"","leave":false})", true},
        {"gameLive, all",
         [] { return discard(Api::gameLive("gsnake", "g1", "Ann", {.leave = true, .progress = "3/10"})); }, "POST",
         "/api/games/live", R"({"game":"gsnake","progress":"3/10","leave":true,"name":"Ann","gid":"g1"})", true},

        // Whole-document stores
        {"todoGet", [] { return discard(Api::todoGet()); }, "GET", "/api/todo", "", true},
        {"todoGetText", [] { return discard(Api::todoGetText()); }, "GET", "/api/todo", "", true},
        {"todoSave", [&doc] { return discard(Api::todoSave(doc)); }, "POST", "/api/todo",
         R"({"todo":{"z":1,"a":[true]}})", true},
        {"ledgerGet", [] { return discard(Api::ledgerGet()); }, "GET", "/api/ledger", "", true},
        {"ledgerGetText", [] { return discard(Api::ledgerGetText()); }, "GET", "/api/ledger", "", true},
        {"ledgerSave", [&doc] { return discard(Api::ledgerSave(doc)); }, "POST", "/api/ledger",
         R"({"ledger":{"z":1,"a":[true]}})", true},
        {"calendarGet", [] { return discard(Api::calendarGet()); }, "GET", "/api/calendar", "", true},
        {"calendarSave", [&doc] { return discard(Api::calendarSave(doc)); }, "POST", "/api/calendar",
         R"({"calendar":{"z":1,"a":[true]}})", true},
        {"mbtiGet", [] { return discard(Api::mbtiGet()); }, "GET", "/api/mbti", "", true},
        {"mbtiSave", [&history] { return discard(Api::mbtiSave(history)); }, "POST", "/api/mbti",
         R"({"history":[{"id":"h1","type":"INFJ"}]})", true},
        {"keiGet", [] { return discard(Api::keiGet()); }, "GET", "/api/kei", "", true},
        {"keiSave", [] { return discard(Api::keiSave({})); }, "POST", "/api/kei", R"({"history":[]})", true},

        // Recipe diary
        {"cookData", [] { return discard(Api::cookData()); }, "GET", "/api/cook", "", true},
        {"cookSquare", [] { return discard(Api::cookSquare()); }, "GET", "/api/cook/square", "", true},
        {"saveRecipe", [] { return discard(Api::saveRecipe(sampleRecipe())); }, "POST", "/api/cook/recipe",
         R"({"recipe":{"id":"r1","name":"番茄炒蛋","emoji":"🍳","tags":["快手"],"cuisine":"","dishType":"","cover":"",)"
         R"("prepMin":5,"cookMin":0,"calories":0,"source":"","servings":0,)"
         R"("ingredients":[{"name":"番茄","amount":"2个","group":"main"}],"steps":[{"text":"炒","img":"","timer":3}],)"
         R"("note":"","diary":[],"fromOwner":"","visibility":"private","createdAt":0}})",
         true},
        {"deleteRecipe", [] { return discard(Api::deleteRecipe("r1")); }, "POST", "/api/cook/recipe/delete",
         R"({"id":"r1"})", true},
        {"uploadCookImage", [] { return discard(Api::uploadCookImage("data:image/jpeg;base64,AA")); }, "POST",
         "/api/cook/img", R"({"img":"data:image/jpeg;base64,AA"})", true},
        {"saveShopping", [] { return discard(Api::saveShopping({ShoppingItem{"s1", "蛋", true}})); }, "POST",
         "/api/cook/shopping", R"({"shopping":[{"id":"s1","text":"蛋","done":true}]})", true},
        {"saveFridge", [] { return discard(Api::saveFridge({FridgeItem{}})); }, "POST", "/api/cook/fridge",
         R"({"fridge":[{"id":"","name":"","qty":"1","unit":"个","buyDate":"","expDate":""}]})", true},
    };

    // Rows share the server and its routes, so each pass has to start from an empty request log.
    for (const auto& c : cases) {
        // Adds the row's name to a failure, which otherwise would point at the same few lines for
        // the whole table.
        SCOPED_TRACE(c.name);
        // Without this the count below would include the requests of earlier rows.
        server.clearRequests();
        // The call is made here, not when the table was built. A failed ASSERT leaves the test, so
        // the rows after it do not run.
        ASSERT_NO_THROW(waitTask(c.call()));
        // Exactly one: a repeated or additional request fails too. It also makes sure that
        // lastRequest has something to return.
        ASSERT_EQ(server.requestCount(), 1);
        const auto r = server.lastRequest();
        EXPECT_EQ(r.method, c.method);
        // The prefix comes from the base URL set in the fixture; the rows leave it out.
        EXPECT_EQ(r.target, QByteArray("/plenkapi") + c.target);
        // Both sides are decoded so that a mismatch prints readable Chinese text instead of
        // escaped bytes.
        EXPECT_EQ(QString::fromUtf8(r.body), QString::fromUtf8(c.body));
        // Looks at the first character of the expected text, so "" means no header. A POST alone
        // does not call for one: toggleLike posts without a body and must not send Content-Type.
        EXPECT_EQ(r.hasHeader("Content-Type"), *c.body != '\0');
        EXPECT_EQ(r.hasHeader("X-Plenk-Token"), c.token);
        // The value is checked just for rows that expect the header; for the others its absence
        // was checked above.
        if (c.token) EXPECT_EQ(r.header("X-Plenk-Token"), "tok");
    }
}

// A document's text is handed on as it came, whatever it holds: reading it is
// the synced document's part. A failed request still fails as any other.
TEST_F(ApiFixture, DocumentTextComesAsItCame) {
    // Each body would suffer if the client read it. In the first, "ledger" comes before "at",
    // which QJsonObject would swap; the others are not JSON, not an object, not valid UTF-8, or
    // empty.
    const QByteArray bodies[] = {
        R"({"ledger":{"entries":[{"id":"a"}]},"at":2})",
        "no JSON at all",
        "[1,2]",
        QByteArray("\xff\xfe{", 3),
        "",
    };
    // Setting the routes again on each pass replaces the previous reply for the same method and
    // path.
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        server.route("GET", "/plenkapi/api/ledger", {.body = body});
        server.route("GET", "/plenkapi/api/todo", {.body = body});
        // Compares bytes with bytes. Decoding on the way would already have turned 0xff 0xfe into
        // replacement characters.
        EXPECT_EQ(waitTask(Api::ledgerGetText()), body);
        EXPECT_EQ(waitTask(Api::todoGetText()), body);
    }
    // Raw text applies to successful replies. With status 500 the body is read after all, and its
    // "err" becomes the exception's message.
    server.route("GET", "/plenkapi/api/ledger", {.status = 500, .body = R"({"err":"账本暂不可用"})"});
    const auto e = failure(Api::ledgerGetText());
    // The optional must be checked before it is dereferenced, so this is an ASSERT, not an EXPECT.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, QStringLiteral("账本暂不可用"));
    EXPECT_EQ(e->status, 500);
}

// An id is data and must fill one path segment, whatever characters it holds. Two ids are followed
// to the wire in encoded form; those that encoding cannot help must be refused before sending.
TEST_F(ApiFixture, PathIdsStayOneSegment) {
    Api::setToken(QStringLiteral("tok"));
    // Unencoded, the two ".." would climb from posts/a to /plenkapi/api and the request would go
    // to auth/delete. Encoded, "/" becomes %2F, "?" %3F, "=" %3D and "#" %23, while the dots may
    // stay because they no longer form a segment of their own.
    waitTask(Api::deletePost(QStringLiteral("a/../../auth/delete?x=1#f")));
    EXPECT_EQ(server.lastRequest().target, "/plenkapi/api/posts/a%2F..%2F..%2Fauth%2Fdelete%3Fx%3D1%23f");
    // In a path a space becomes %20, not the "+" that the checkinStats query uses. The second id
    // is encoded as its three UTF-8 bytes, E7 AD BE.
    waitTask(Api::deleteComment(QStringLiteral("p 1"), QStringLiteral("签")));
    EXPECT_EQ(server.lastRequest().target, "/plenkapi/api/posts/p%201/comments/%E7%AD%BE");

    // Ids that Qt would resolve away, or that name the collection itself,
    // never reach the network.
    server.clearRequests();
    // deleteComment appears twice, with the bad id in one position and a good one in the other, so
    // that both arguments are proved to be checked.
    const std::function<QCoro::Task<QJsonObject>(QString)> calls[] = {
        [](QString id) { return Api::deletePost(id); },
        [](QString id) { return Api::toggleLike(id); },
        [](QString id) { return Api::comment(id, {.text = "x"}); },
        [](QString id) { return Api::deleteComment(QStringLiteral("p1"), id); },
        [](QString id) { return Api::deleteComment(id, QStringLiteral("c1")); },
    };
    for (const auto& call : calls) {
        // Dots are not changed by percent-encoding, so "." and ".." would still act as path steps;
        // "" would leave the segment empty.
        for (const char* id : {"", ".", ".."}) {
            SCOPED_TRACE(id);
            const auto e = failure(call(QString::fromLatin1(id)));
            ASSERT_TRUE(e);
            EXPECT_EQ(e->message, QStringLiteral("请求失败"));
            // Status 0 stands for a failure without an HTTP answer.
            EXPECT_EQ(e->status, 0);
        }
    }
    // The count is read after a wait, so that a request still under way would be seen as well.
    tovra::test::spin(50);
    EXPECT_EQ(server.requestCount(), 0);
}

// Lists skip entries that are not objects, fields convert between numbers and strings, and a list
// that is missing reads as empty. Results are taken from the reply, not from the arguments sent.
TEST_F(ApiFixture, TypedRepliesAreReadLeniently) {
    server.route("GET", "/plenkapi/api/posts",
                 {.body = R"({"posts":[{"id":1,"nick":"A","likes":"3"},"junk",null,{"id":"p2"}]})"});
    // Of the four entries "junk" and null are dropped, leaving two posts; the id 1 becomes "1" and
    // the likes "3" become 3.
    const auto posts = waitTask(Api::posts());
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].id, QStringLiteral("1"));
    EXPECT_EQ(posts[0].likes, 3);
    EXPECT_EQ(posts[1].id, QStringLiteral("p2"));

    // The three ways a reply can lack its list: no key, a value of another type, or a top level
    // that is no object.
    struct Empty {
        const char* name;
        const char* body;
    } empties[] = {{"missing", R"({})"}, {"not a list", R"({"posts":{"a":1}})"}, {"a list reply", "[1]"}};
    for (const auto& e : empties) {
        SCOPED_TRACE(e.name);
        server.route("GET", "/plenkapi/api/posts", {.body = e.body});
        // Reuses the body with the key this endpoint reads, so {"posts":{"a":1}} becomes
        // {"recipes":{"a":1}}. Bodies without the key stay as they are.
        server.route("GET", "/plenkapi/api/cook/square", {.body = QByteArray(e.body).replace("posts", "recipes")});
        server.route("POST", "/plenkapi/api/cook/shopping", {.body = QByteArray(e.body).replace("posts", "shopping")});
        server.route("POST", "/plenkapi/api/cook/fridge", {.body = QByteArray(e.body).replace("posts", "fridge")});
        EXPECT_TRUE(waitTask(Api::posts()).isEmpty());
        EXPECT_TRUE(waitTask(Api::cookSquare()).isEmpty());
        EXPECT_TRUE(waitTask(Api::saveShopping({})).isEmpty());
        EXPECT_TRUE(waitTask(Api::saveFridge({})).isEmpty());
    }

    server.route("GET", "/plenkapi/api/cook/square",
                 {.body = R"({"recipes":[{"id":"r1","name":"粥","owner":"Bob","cookCount":9},7]})"});
    const auto square = waitTask(Api::cookSquare());
    ASSERT_EQ(square.size(), 1);
    EXPECT_EQ(square[0].owner, QStringLiteral("Bob"));

    server.route("POST", "/plenkapi/api/cook/shopping", {.body = R"({"shopping":[{"id":"s1","text":"盐","done":true}]})"});
    // An empty list is sent and one item comes back, so the result can only be the server's list.
    const auto shopping = waitTask(Api::saveShopping({}));
    ASSERT_EQ(shopping.size(), 1);
    EXPECT_TRUE(shopping[0].done);

    server.route("POST", "/plenkapi/api/cook/fridge", {.body = R"({"fridge":[{"name":"蛋","qty":6}]})"});
    // The numeric qty 6 turns into "6", and the unit, absent from the reply, takes its default.
    const auto fridge = waitTask(Api::saveFridge({}));
    ASSERT_EQ(fridge.size(), 1);
    EXPECT_EQ(fridge[0].qty, QStringLiteral("6"));
    EXPECT_EQ(fridge[0].unit, QStringLiteral("个"));

    // A missing or null url reads as "" rather than as an error; a number is turned into text.
    struct Url {
        const char* body;
        const char* url;
    } urls[] = {{R"({"url":"/img/c.jpg"})", "/img/c.jpg"}, {R"({})", ""}, {R"({"url":null})", ""}, {R"({"url":5})", "5"}};
    for (const auto& u : urls) {
        server.enqueue({.body = u.body});
        EXPECT_EQ(waitTask(Api::uploadCookImage(QStringLiteral("x"))), QString::fromUtf8(u.url)) << u.body;
    }

    server.enqueue({.body = R"({"post":{"id":"p9","text":"hi","imgs":["a"]}})"});
    // No images are passed in, so the "a" in imgs shows that the reply was read.
    const Post created = waitTask(Api::createPost({}, QStringLiteral("hi")));
    EXPECT_EQ(created.id, QStringLiteral("p9"));
    EXPECT_EQ(created.imgs, QStringList{QStringLiteral("a")});

    server.enqueue({.body = R"({"recipe":{"id":"r7","updatedAt":5,"owner":"Ann","ownerAv":"/av.jpg"}})"});
    const Recipe saved = waitTask(Api::saveRecipe(Recipe{}));
    EXPECT_EQ(saved.id, QStringLiteral("r7"));
    EXPECT_EQ(saved.updatedAt, 5);
    EXPECT_EQ(saved.ownerAv, QStringLiteral("/av.jpg"));
}

// Unlike a list, a single created record has no sensible empty form: a reply without it must raise
// an error, not yield a blank Post or Recipe.
TEST_F(ApiFixture, CreatedPostOrSavedRecipeMustBeAnObject) {
    // [{}] is included because an object inside a list must not be accepted in place of the object
    // itself.
    for (const char* body : {R"({})", R"({"post":null})", R"({"post":"p1"})", R"({"post":[{}]})", "[]"}) {
        SCOPED_TRACE(body);
        server.enqueue({.body = body});
        const auto e = failure(Api::createPost({}, QStringLiteral("t")));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message, QStringLiteral("服务未响应（0）"));
        // The status is 0 although the server did answer: the failure lies in the reply's shape,
        // not in its HTTP status.
        EXPECT_EQ(e->status, 0);

        // The same shapes for the other endpoint, with the key renamed: {"post":"p1"} becomes
        // {"recipe":"p1"}.
        server.enqueue({.body = QByteArray(body).replace("post", "recipe")});
        const auto r = failure(Api::saveRecipe(Recipe{}));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->message, QStringLiteral("服务未响应（0）"));
        EXPECT_EQ(r->status, 0);
    }
    // The back end's own refusal passes through unchanged.
    server.enqueue({.status = 429, .body = R"({"err":"发帖太频繁"})"});
    // An error status is handled before the missing "post" matters, so the message and 429 come
    // from the server's reply.
    const auto e = failure(Api::createPost({}, QStringLiteral("t")));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, QStringLiteral("发帖太频繁"));
    EXPECT_EQ(e->status, 429);
}
