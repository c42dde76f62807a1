/*
 * Runs the Api client against a local test server and checks both what the caller gets and what
 * went over the wire. A test queues a reply or sets a default one, starts a call, waits for its
 * task with waitTask or failure, then compares the result with the requests the server recorded.
 * Errors that come from an HTTP answer keep its status, while timeouts, broken connections and
 * refused verbs have status 0 and no body. The base URL, the token and the network belong to Api
 * as a whole, not to a call, so a test sets them before the call that depends on them. The later
 * tests close or end the network while calls are running.
 */
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QThreadPool>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>

#include "services/api_fixture.h"
#include "services/public_http.h"

using namespace std::chrono_literals;
using tovra::test::HttpReply;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// One reply and the error it must turn into. The body is compared as a parsed object, so spacing
// and key order in the JSON text do not matter.
struct FailureCase {
    const char* name;
    HttpReply reply;
    const char* message;
    int status;
    const char* body;  // the expected body object as JSON, or nullptr for none
};

}  // namespace

TEST_F(ApiFixture, FailureTableAgainstARealServer) {
    // The message depends on how far the reply can be read. Text that is not one valid JSON value
    // gives 服务未响应 with the status, even for a 200. An error status with an object gives its err as
    // text (42 becomes "42"), or plain 请求失败 if err is null or absent. An error status with JSON of
    // another kind gives 请求失败 with the status, and no body is kept.
    const FailureCase cases[] = {
        {"empty 200", {.status = 200, .body = ""}, "服务未响应（200）", 200, nullptr},
        {"non-JSON 200", {.status = 200, .body = "<html>oops</html>"}, "服务未响应（200）", 200, nullptr},
        {"non-JSON 502", {.status = 502, .body = "Bad Gateway"}, "服务未响应（502）", 502, nullptr},
        {"bad UTF-8 in a string", {.status = 200, .body = "{\"a\":\"\xff\xfe\"}"}, "服务未响应（200）", 200, nullptr},
        {"two JSON values", {.status = 200, .body = "1 2"}, "服务未响应（200）", 200, nullptr},
        {"401 with err", {.status = 401, .body = R"({"err":"请先登录","code":7})"}, "请先登录", 401,
         R"({"err":"请先登录","code":7})"},
        {"404 with null err", {.status = 404, .body = R"({"err":null})"}, "请求失败", 404, R"({"err":null})"},
        {"409 without err", {.status = 409, .body = R"({"ok":false})"}, "请求失败", 409, R"({"ok":false})"},
        {"429 with a numeric err", {.status = 429, .body = R"({"err":42})"}, "42", 429, R"({"err":42})"},
        {"500 with a JSON string", {.status = 500, .body = R"("boom")"}, "请求失败（500）", 500, nullptr},
        {"400 with a list", {.status = 400, .body = "[1,2]"}, "请求失败（400）", 400, nullptr},
        {"503 with null", {.status = 503, .body = "null"}, "请求失败（503）", 503, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        const auto e = failure(Api::get(QStringLiteral("/api/x")));
        // The checks below dereference the error, so a call that succeeded by mistake must stop
        // the test here.
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message, QString::fromUtf8(c.message));
        EXPECT_EQ(e->status, c.status);
        EXPECT_EQ(e->toString(), e->message);
        EXPECT_STREQ(e->what(), c.message);
        if (c.body) {
            ASSERT_TRUE(e->body);
            EXPECT_EQ(*e->body, QJsonDocument::fromJson(c.body).object());
        } else {
            EXPECT_FALSE(e->body);
        }
    }
}

TEST_F(ApiFixture, TimeOutIsATotalLimitNotAnIdleOne) {
    // The reply trickles in steadily, so only a limit on the whole exchange catches it.
    HttpReply slow{.chunks = {}, .chunkIntervalMs = 100};
    // Twenty single spaces and then {} at 100 ms intervals take about two seconds. Leading spaces
    // are valid JSON, so the reply would succeed if it were awaited, and gaps of 100 ms would not
    // trip an idle limit of 400 ms.
    for (int i = 0; i < 20; ++i) slow.chunks.append(" ");
    slow.chunks.append("{}");
    server.enqueue(slow);
    QElapsedTimer t;
    t.start();
    const auto e = failure(Api::request(QStringLiteral("GET"), QStringLiteral("/api/slow"), {.timeout = 400ms}));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, QStringLiteral("网络超时，请稍后再试"));
    EXPECT_EQ(e->toString(), QStringLiteral("网络超时，请稍后再试"));
    EXPECT_EQ(e->status, 0);
    EXPECT_FALSE(e->body);
    // The lower bound leaves 10 ms for timer inaccuracy. The upper one stays well under the two
    // seconds of the full reply, which shows that the call was cut short.
    EXPECT_GE(t.elapsed(), 390);
    EXPECT_LT(t.elapsed(), 1500);
}

TEST_F(ApiFixture, SilentServerTimesOut) {
    // Here not one byte arrives before the 200 ms limit, the opposite of the trickling reply
    // above.
    server.enqueue({.delayMs = 5000});
    const auto e = failure(Api::request(QStringLiteral("POST"), QStringLiteral("/api/x"), {.timeout = 200ms}));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, QStringLiteral("网络超时，请稍后再试"));
    EXPECT_EQ(e->status, 0);
}

TEST_F(ApiFixture, TransportFailuresAreConnectionFailures) {
    // A reply cut off midway counts as no reply. The 400 with half a body therefore gives status 0
    // and the connection message, not 400 and its err text.
    struct Case {
        const char* name;
        HttpReply reply;
    } cases[] = {
        {"closed before any reply", {.dropConnection = true}},
        {"closed in the middle of the body", {.body = R"({"posts":[1,2,3,4,5,6]})", .closeMidReply = true}},
        {"closed in the middle of a 400 body", {.status = 400, .body = R"({"err":"bad request"})", .closeMidReply = true}},
        {"closed in the middle of a chunked body", {.chunks = {"{\"a\":", "1"}, .closeMidReply = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every attempt fails: Qt itself sends a request once more when a
        // kept-alive connection turns out to be closed.
        server.setDefaultReply(c.reply);
        // Forgetting the earlier requests makes the count below belong to this case: one attempt
        // plus at most one resend by Qt.
        server.clearRequests();
        const auto e = failure(Api::get(QStringLiteral("/api/x")));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message, QStringLiteral("网络连接失败，请检查网络"));
        EXPECT_EQ(e->status, 0);
        EXPECT_FALSE(e->body);
        EXPECT_LE(server.requestCount(), 2);
    }
}

TEST_F(ApiFixture, RefusedConnectionIsAConnectionFailure) {
    // The address is taken while the server still runs. After stop() nothing listens on that port,
    // so the connection is refused.
    const QString base = server.url(QStringLiteral("/plenkapi"));
    server.stop();
    Api::setBaseUrl(base);
    const auto e = failure(Api::post(QStringLiteral("/api/x"), OrderedJson::object({{"a", 1}})));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, QStringLiteral("网络连接失败，请检查网络"));
    EXPECT_EQ(e->status, 0);
}

TEST_F(ApiFixture, TlsFailureIsNeverIgnored) {
    // A peer that answers a TLS hello with plain text: the handshake must fail.
    QTcpServer plain;
    // Port 0 lets the system pick a free port, which serverPort() reports below.
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        // One newConnection signal can stand for several waiting connections, so the loop takes
        // them until none is left.
        while (QTcpSocket* s = plain.nextPendingConnection()) {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
            s->disconnectFromHost();
        }
    });
    Api::setBaseUrl(QStringLiteral("https://127.0.0.1:%1/plenkapi").arg(plain.serverPort()));
    // The five seconds are only a bound. The connection message expected below, rather than the
    // timeout one, shows that the failed handshake ended the call.
    const auto e = failure(Api::request(QStringLiteral("GET"), QStringLiteral("/api/x"), {.timeout = 5s}));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, QStringLiteral("网络连接失败，请检查网络"));
    EXPECT_EQ(e->status, 0);
}

TEST_F(ApiFixture, UnsupportedVerbFailsBeforeSending) {
    // The verbs are matched by case, so "get" is refused just like an unknown verb or an empty
    // one.
    for (const char* verb : {"PATCH", "get", "HEAD", ""}) {
        SCOPED_TRACE(verb);
        const auto e = failure(Api::request(QString::fromLatin1(verb), QStringLiteral("/api/x")));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message, QStringLiteral("不支持的请求方法"));
        EXPECT_EQ(e->status, 0);
        EXPECT_FALSE(e->body);
    }
    // A request that had gone out would need a moment to arrive, so the event loop runs for a
    // while before the count is trusted to be zero.
    tovra::test::spin(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ApiFixture, RequestReturnsAnyJsonAndVerbsReturnObjectsOnly) {
    server.setDefaultReply({.body = "[1,2]"});
    // request() hands back the JSON value as it came. The verb helpers below turn anything that is
    // not an object into an empty object without failing.
    EXPECT_EQ(waitTask(Api::request(QStringLiteral("GET"), QStringLiteral("/api/x"))), QJsonValue(QJsonArray{1, 2}));
    EXPECT_TRUE(waitTask(Api::get(QStringLiteral("/api/x"))).isEmpty());
    EXPECT_TRUE(waitTask(Api::post(QStringLiteral("/api/x"))).isEmpty());
    EXPECT_TRUE(waitTask(Api::put(QStringLiteral("/api/x"), OrderedJson::object())).isEmpty());
    EXPECT_TRUE(waitTask(Api::del(QStringLiteral("/api/x"))).isEmpty());

    for (const char* scalar : {"7", "\"text\"", "null", "true"}) {
        server.setDefaultReply({.body = scalar});
        EXPECT_TRUE(waitTask(Api::get(QStringLiteral("/api/x"))).isEmpty()) << scalar;
    }
    // A status of 201 counts as success just like 200.
    server.setDefaultReply({.status = 201, .body = R"({"ok":true,"n":3})"});
    const QJsonObject reply = waitTask(Api::post(QStringLiteral("/api/x")));
    EXPECT_EQ(reply.value(u"n").toInt(), 3);
    EXPECT_TRUE(reply.value(u"ok").toBool());
}

// The calls are awaited one after another, so the server records them in the order of the expected
// table and the two can be compared by index.
TEST_F(ApiFixture, HeadersFollowAuthBodyAndToken) {
    const auto& requests = [this] { return server.requests(); };
    waitTask(Api::get(QStringLiteral("/api/a")));  // signed out: no token
    Api::setToken(QStringLiteral("tok-1"));
    waitTask(Api::get(QStringLiteral("/api/b")));
    waitTask(Api::post(QStringLiteral("/api/c"), OrderedJson::object({{"k", "v"}})));
    // The last argument turns authentication off: the token stays out although one is set, while
    // the body and its Content-Type still go.
    waitTask(Api::post(QStringLiteral("/api/d"), OrderedJson::object({{"k", "v"}}), false));
    waitTask(Api::del(QStringLiteral("/api/e")));
    waitTask(Api::put(QStringLiteral("/api/f"), OrderedJson::array({1})));
    // This string is empty but not null, so the case covers a token that was set to nothing.
    Api::setToken(QString(""));
    waitTask(Api::get(QStringLiteral("/api/g")));  // an empty token is no token

    struct Expect {
        const char* method;
        const char* path;
        const char* token;  // nullptr: no header
        bool body;
    } expected[] = {
        {"GET", "/plenkapi/api/a", nullptr, false},   {"GET", "/plenkapi/api/b", "tok-1", false},
        {"POST", "/plenkapi/api/c", "tok-1", true},   {"POST", "/plenkapi/api/d", nullptr, true},
        {"DELETE", "/plenkapi/api/e", "tok-1", false}, {"PUT", "/plenkapi/api/f", "tok-1", true},
        {"GET", "/plenkapi/api/g", nullptr, false},
    };
    const auto got = requests();
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].path);
        const auto& r = got[qsizetype(i)];
        EXPECT_EQ(r.method, expected[i].method);
        EXPECT_EQ(r.target, expected[i].path);
        EXPECT_EQ(r.header("Accept"), "application/json");
        EXPECT_EQ(r.hasHeader("X-Plenk-Token"), expected[i].token != nullptr);
        if (expected[i].token) EXPECT_EQ(r.header("X-Plenk-Token"), expected[i].token);
        // Content-Type goes along exactly when there is a body; GET and DELETE send neither.
        EXPECT_EQ(r.hasHeader("Content-Type"), expected[i].body);
        if (expected[i].body) EXPECT_EQ(r.header("Content-Type"), "application/json");
        else EXPECT_TRUE(r.body.isEmpty());
    }
}

TEST_F(ApiFixture, CallKeepsTheTokenItStartedWith) {
    Api::setToken(QStringLiteral("old"));
    // The delay keeps the call in flight while the token changes. The call reads its token when it
    // starts, so the server must see the old one.
    server.enqueue({.delayMs = 100});
    auto pending = Api::get(QStringLiteral("/api/x"));
    Api::setToken(QStringLiteral("new"));
    waitTask(std::move(pending));
    EXPECT_EQ(server.lastRequest().header("X-Plenk-Token"), "old");
}

TEST_F(ApiFixture, HeadersHelper) {
    Api::setToken(QStringLiteral("t"));
    using H = Api::Headers;
    // The first flag asks for the token and the second for the JSON content type. Without a third
    // argument the stored token "t" is used; with one, the given token replaces it, and a null
    // string means no token header. If the first flag is false, a given token is ignored.
    EXPECT_EQ(Api::headers(false, false), (H{{"Accept", "application/json"}}));
    EXPECT_EQ(Api::headers(true, true),
              (H{{"Accept", "application/json"}, {"Content-Type", "application/json"}, {"X-Plenk-Token", "t"}}));
    EXPECT_EQ(Api::headers(true, false, QStringLiteral("o")), (H{{"Accept", "application/json"}, {"X-Plenk-Token", "o"}}));
    EXPECT_EQ(Api::headers(true, false, QString()), (H{{"Accept", "application/json"}}));
    EXPECT_EQ(Api::headers(false, false, QStringLiteral("o")), (H{{"Accept", "application/json"}}));
}

TEST_F(ApiFixture, LogoutSendsTheGivenTokenAndGivesUpAfterEightSeconds) {
    // With no stored token, the header checked below can only come from the argument.
    Api::setToken({});  // the app state has already signed out
    waitTask(Api::logoutWithToken(QStringLiteral("old-token")));
    auto r = server.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/plenkapi/api/auth/logout");
    EXPECT_EQ(r.header("X-Plenk-Token"), "old-token");
    EXPECT_FALSE(r.hasHeader("Content-Type"));
    EXPECT_TRUE(r.body.isEmpty());

    // The reply would take twelve seconds, so the client's own limit of eight ends the call first.
    // This makes the test run for about eight seconds.
    server.enqueue({.delayMs = 12000});
    QElapsedTimer t;
    t.start();
    const auto e = failure(Api::logoutWithToken(QStringLiteral("old-token")));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, QStringLiteral("网络超时，请稍后再试"));
    EXPECT_GE(t.elapsed(), 7900);
    EXPECT_LT(t.elapsed(), 10000);
}

TEST_F(ApiFixture, QueryEncoding) {
    // Parameters keep their given order and are joined with & when the path already has a query. A
    // space becomes + and a real + becomes %2B, so "a&b=c+d%" turns into a%26b%3Dc%2Bd%25. Of the
    // punctuation tried here only - . _ ~ stay as they are, and an empty value keeps its "k=".
    struct Case {
        const char* path;
        Api::Query query;
        const char* target;
    } cases[] = {
        {"/api/x?a=1", {{"b", "c d"}}, "/api/x?a=1&b=c+d"},
        {"/api/x", {}, "/api/x"},
        {"/api/x?a=1", {}, "/api/x?a=1"},
        {"/api/x", {{"z", "1"}, {"a", "2"}}, "/api/x?z=1&a=2"},
        {"/api/x", {{"k", "a&b=c+d%"}}, "/api/x?k=a%26b%3Dc%2Bd%25"},
        {"/api/x", {{"名", "中文 签"}}, "/api/x?%E5%90%8D=%E4%B8%AD%E6%96%87+%E7%AD%BE"},
        {"/api/x", {{"k", "-._~*'()!/?#"}}, "/api/x?k=-._~%2A%27%28%29%21%2F%3F%23"},
        {"/api/x", {{"k", ""}}, "/api/x?k="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Api::withQuery(QString::fromUtf8(c.path), c.query), QString::fromUtf8(c.target));
        // The same query is also sent, which shows that the URL classes do not encode it a second
        // time or undo the escapes on the way out.
        waitTask(Api::get(QString::fromUtf8(c.path), c.query));
        EXPECT_EQ(server.lastRequest().target, QByteArray("/plenkapi") + c.target);
    }
}

TEST_F(ApiFixture, ImageUrl) {
    Api::setBaseUrl(QStringLiteral("https://h.example/plenkapi"));
    // Only a path with a leading slash gets the base URL in front. Other text passes through
    // unchanged, even "httpish/x.png", and a missing, null or empty value gives an empty string.
    struct Case {
        std::optional<QString> in;
        const char* out;
    } cases[] = {
        {QStringLiteral("/img/a.jpg"), "https://h.example/plenkapi/img/a.jpg"},
        {QStringLiteral("img/a.jpg"), "img/a.jpg"},
        {std::nullopt, ""},
        {QString(), ""},
        {QStringLiteral(""), ""},
        {QStringLiteral("https://cdn.example/x.png"), "https://cdn.example/x.png"},
        {QStringLiteral("http://cdn.example/x.png"), "http://cdn.example/x.png"},
        {QStringLiteral("httpish/x.png"), "httpish/x.png"},
        {QStringLiteral("data:image/jpeg;base64,AAAA"), "data:image/jpeg;base64,AAAA"},
    };
    for (const auto& c : cases) EXPECT_EQ(Api::imageUrl(c.in), QString::fromUtf8(c.out)) << c.out;
}

TEST_F(ApiFixture, BaseUrlFromEnvironmentAndSetter) {
    const QByteArray given = qgetenv("TOVRA_API_BASE");
    // An empty base URL clears the setter's value, so the environment decides. The order tested
    // here is setter, then environment, then the built-in host, and the trailing slash of the
    // environment value is dropped.
    Api::setBaseUrl({});
    qputenv("TOVRA_API_BASE", "http://127.0.0.1:1/plenkapi/");
    EXPECT_EQ(Api::baseUrl(), QStringLiteral("http://127.0.0.1:1/plenkapi"));
    Api::setBaseUrl(QStringLiteral("http://x/plenkapi"));
    EXPECT_EQ(Api::baseUrl(), QStringLiteral("http://x/plenkapi"));
    Api::setBaseUrl({});
    qunsetenv("TOVRA_API_BASE");
    EXPECT_EQ(Api::baseUrl(), QStringLiteral(TOVRA_API_HOST "/plenkapi"));
    EXPECT_TRUE(Api::baseUrl().endsWith(QStringLiteral("/plenkapi")));
    // The environment is shared by the whole process, so the value saved at the start goes back
    // for the later tests.
    qputenv("TOVRA_API_BASE", given);
}

TEST_F(ApiFixture, ManyCallsInFlightShareConnections) {
    server.setDefaultReply({.body = R"({"ok":true})", .delayMs = 30});
    std::vector<QCoro::Task<QJsonObject>> tasks;
    // A QCoro task starts running when it is called, not when it is awaited. The twelve calls
    // therefore overlap, helped by the 30 ms each reply takes.
    for (int i = 0; i < 12; ++i) tasks.push_back(Api::get(QStringLiteral("/api/n"), {{"i", QString::number(i)}}));
    for (auto& t : tasks) EXPECT_TRUE(waitTask(std::move(t)).value(u"ok").toBool());
    EXPECT_EQ(server.requestCount(), 12);
    // Qt opens at most six connections per host and keeps them alive.
    EXPECT_LE(server.connectionCount(), 6);
    // Six more calls, one at a time, must find a kept-alive connection; a new one for each would
    // push the count past six.
    for (int i = 0; i < 6; ++i) waitTask(Api::get(QStringLiteral("/api/again")));
    EXPECT_LE(server.connectionCount(), 6);
}

// At the end of a run, what awaits a request still in flight runs to its end
// while everything stands (a failure it can handle), never left suspended.
TEST_F(ApiFixture, ClosingTheNetworkEndsTheRequestsInFlight) {
    // A held reply stays back until release(), so the call cannot finish before the network
    // closes.
    server.enqueue({.body = R"({"ok":true})", .held = true});
    QCoro::Task<QJsonObject> call = Api::get(QStringLiteral("/api/slow"));
    // Closing before the request has arrived would not test a transfer in flight.
    ASSERT_TRUE(server.waitForRequests(1));
    Api::closeNetwork();
    // No event loop runs between closing and this check, so the waiting coroutine must have been
    // resumed inside closeNetwork().
    ASSERT_TRUE(call.isReady());
    const auto e = failure(std::move(call));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 0);
    // A later request gets a network of its own.
    server.release();
    server.setDefaultReply({.body = R"({"ok":true})"});
    EXPECT_TRUE(waitTask(Api::get(QStringLiteral("/api/again"))).value(u"ok").toBool());
}

// At the program's end the network ends for good: what still asks fails in
// the same turn, so nothing waits on a transfer no one will see end.
TEST_F(ApiFixture, OnceTheNetworkEndedARequestFailsAtOnce) {
    server.setDefaultReply({.body = R"({"ok":true})"});
    Api::endNetwork();
    QCoro::Task<QJsonObject> call = Api::get(QStringLiteral("/api/late"));
    ASSERT_TRUE(call.isReady());
    const auto e = failure(std::move(call));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 0);
    // The public downloader obeys the same end, but reports it as an outcome in its reply instead
    // of throwing.
    QCoro::Task<PublicReply> download = PublicHttp::get(server.url(QStringLiteral("/late.png")), std::chrono::seconds(5));
    ASSERT_TRUE(download.isReady());
    EXPECT_EQ(waitTask(std::move(download)).outcome, PublicReply::Outcome::NetworkError);
    EXPECT_EQ(server.requestCount(), 0);
    // The end holds until it is lifted, so without this call the requests of later tests in the
    // same process would fail at once.
    Api::reopenNetworkForTests();
    EXPECT_TRUE(waitTask(Api::get(QStringLiteral("/api/again"))).value(u"ok").toBool());
}

// An answer that has come in but still decodes on a worker belongs to its
// request until the request lets it go: closing the network never frees it
// beneath the request (that crashed test runs at their exit).
TEST_F(ApiFixture, ClosingTheNetworkLeavesAnAnswerStillDecodingToItsRequest) {
    server.setDefaultReply({.body = R"({"ok":true})"});
    // Every worker busy, so the answer waits in the pool's queue.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount();
    // The semaphore starts at zero, so each job blocks its worker until the test releases it.
    QSemaphore gate;
    std::atomic<int> busy{0};
    for (int i = 0; i < workers; ++i) pool->start([&] {
        ++busy;
        gate.acquire();
    });
    // Starting a job only queues it. The pool is full once every job has counted itself in.
    ASSERT_TRUE(waitUntil([&] { return busy.load() == workers; }));
    ApiRequestOptions options;
    options.offThread = true;
    QCoro::Task<QJsonValue> call = Api::request(QStringLiteral("GET"), QStringLiteral("/api/doc"), std::move(options));
    // The reply must have finished on the network side while its decoding still waits for a
    // worker. Replies are children of the network manager, which is how the test finds this one.
    ASSERT_TRUE(waitUntil([] {
        const auto replies = Api::network()->findChildren<QNetworkReply*>();
        return !replies.isEmpty() && replies.first()->isFinished();
    }));
    Api::closeNetwork();
    gate.release(workers);
    ASSERT_TRUE(waitUntil([&] { return call.isReady(); }));
    // The call ends with the decoded content and not with a failure, although its network closed
    // before the decoding began.
    EXPECT_TRUE(waitTask(std::move(call)).toObject().value(u"ok").toBool());
    // The jobs use the semaphore and the counter on this stack frame, so they must be done before
    // the function returns.
    pool->waitForDone();
}

TEST_F(ApiFixture, RedirectToAnotherOriginIsNotFollowed) {
    // A second server listens on another port, which makes it another origin.
    tovra::test::TestServer other;
    server.enqueue({.status = 302, .headers = {{"Location", other.url(QStringLiteral("/steal")).toUtf8()}}, .body = ""});
    // With a token set, following the redirect could carry it to the other server. The call must
    // end as a failure with status 0 instead, and the other server must see no request.
    Api::setToken(QStringLiteral("secret"));
    const auto e = failure(Api::get(QStringLiteral("/api/x")));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 0);
    tovra::test::spin(50);
    EXPECT_EQ(other.requestCount(), 0);
}
