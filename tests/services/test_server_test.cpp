// The test back end itself, driven by a bare QNetworkAccessManager so that
// its behaviour does not depend on the client it is used to test.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <memory>

#include "support/test_env.h"
#include "support/test_server.h"

using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::TestServer;

namespace {

// What one finished exchange left behind, copied out because the reply itself dies inside fetch().
// A status of 0 means that no HTTP status was received.
struct Fetched {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QByteArray> pieces;  // what arrived with each readyRead
    QByteArray contentType;
};

// Sends one request and returns when its reply has finished. If ten seconds pass first, the test
// is marked as failed but goes on, and the caller gets whatever had arrived by then.
Fetched fetch(QNetworkAccessManager& nam, const QString& url, const QByteArray& verb = "GET",
              const QByteArray& body = {}) {
    QNetworkRequest req{QUrl(url)};
    if (!body.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // An empty body goes through the overload without data, so a plain GET carries no body at all.
    std::unique_ptr<QNetworkReply> reply(body.isEmpty() ? nam.sendCustomRequest(req, verb)
                                                        : nam.sendCustomRequest(req, verb, body));
    Fetched out;
    // The lambda holds references to locals, so the reply is also its context object: the
    // connection ends with the reply when this function returns.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        const QByteArray piece = reply->readAll();
        out.pieces.append(piece);
        out.body += piece;
    });
    EXPECT_TRUE(tovra::test::waitUntil([&] { return reply->isFinished(); }, 10000));
    // Bytes that were not read in a readyRead are collected here. They count in body but not in
    // pieces.
    out.body += reply->readAll();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.error = reply->error();
    out.contentType = reply->rawHeader("Content-Type");
    return out;
}

}  // namespace

// The raw target has to come through undecoded: the plus sign in c+d stays a plus sign, and path()
// and query() split the target at the question mark.
TEST(TestServer, RecordsEveryRequestAsSent) {
    TestServer server;
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(server.url("/plenkapi/api/x?a=1&b=c+d"))};
    req.setRawHeader("X-Plenk-Token", "tok");
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(nam.put(req, QByteArray(R"({"z":1,"a":[true]})")));
    ASSERT_TRUE(tovra::test::waitUntil([&] { return reply->isFinished(); }));

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest r = server.lastRequest();
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.target, "/plenkapi/api/x?a=1&b=c+d");
    EXPECT_EQ(r.path(), "/plenkapi/api/x");
    EXPECT_EQ(r.query(), "a=1&b=c+d");
    // Header names are matched without regard to case: the token went out as X-Plenk-Token and is
    // looked up in lower case, the content type in upper case.
    EXPECT_EQ(r.header("x-plenk-token"), "tok");
    EXPECT_TRUE(r.hasHeader("CONTENT-TYPE"));
    EXPECT_FALSE(r.hasHeader("X-Missing"));
    EXPECT_EQ(r.body, R"({"z":1,"a":[true]})");
    EXPECT_TRUE(r.json().isObject());
    // Default reply: 200 with {}.
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), "{}");
    EXPECT_EQ(reply->rawHeader("Content-Type"), "application/json; charset=utf-8");
}

// Each fetch peels off one source of replies. The two queued replies go first, then the route,
// then the handler, and the default is left when nothing else answers.
TEST(TestServer, ChoosesQueueThenRouteThenHandlerThenDefault) {
    TestServer server;
    QNetworkAccessManager nam;
    server.setDefaultReply({.status = 418, .body = "default"});
    server.setHandler([](const HttpRequest& r) {
        return HttpReply{.status = 202, .body = "handler " + r.method};
    });
    server.route("GET", "/r", {.body = "route one"});
    server.route("GET", "/r", {.body = "route two"});  // the last registered wins
    server.enqueue({.status = 201, .body = "first"});
    server.enqueue({.status = 201, .body = "second"});

    EXPECT_EQ(fetch(nam, server.url("/r")).body, "first");
    // /other has no route, and before that /r did have one; both got a queued reply, so the queue
    // is used in order whatever the path.
    EXPECT_EQ(fetch(nam, server.url("/other")).body, "second");
    // The query takes no part in matching a route: /r?q=1 still finds /r.
    EXPECT_EQ(fetch(nam, server.url("/r?q=1")).body, "route two");
    // The route was registered for GET only, so a POST to the same path falls through to the
    // handler.
    EXPECT_EQ(fetch(nam, server.url("/r"), "POST", "{}").body, "handler POST");
    // Taking the handler away is what lets the default reply show, since this handler answers
    // whatever reaches it.
    server.setHandler(nullptr);
    const Fetched d = fetch(nam, server.url("/elsewhere"));
    EXPECT_EQ(d.status, 418);
    EXPECT_EQ(d.body, "default");
    EXPECT_EQ(server.requestCount(), 5);
    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(TestServer, HeadersAndStatusAreScriptable) {
    TestServer server;
    QNetworkAccessManager nam;
    // The scripted Content-Type takes the place of the JSON one that a reply has by default.
    server.enqueue({.status = 503, .headers = {{"Content-Type", "text/plain"}, {"X-Extra", "1"}}, .body = "down"});
    const Fetched f = fetch(nam, server.url("/x"));
    EXPECT_EQ(f.status, 503);
    EXPECT_EQ(f.contentType, "text/plain");
    EXPECT_EQ(f.body, "down");
}

TEST(TestServer, DelaysTheReply) {
    TestServer server;
    QNetworkAccessManager nam;
    server.enqueue({.body = R"({"late":true})", .delayMs = 300});
    QElapsedTimer t;
    t.start();
    const Fetched f = fetch(nam, server.url("/x"));
    // The bound lies 10 ms under the scripted 300 so that timer rounding does not fail the test.
    EXPECT_GE(t.elapsed(), 290);
    EXPECT_EQ(f.body, R"({"late":true})");
}

TEST(TestServer, StreamsChunksOverTime) {
    TestServer server;
    QNetworkAccessManager nam;
    server.enqueue({.headers = {{"Content-Type", "text/event-stream"}},
                    .chunks = {"data: a\n\n", "data: b\n\n", "data: [DONE]\n\n"},
                    .chunkIntervalMs = 120});
    const Fetched f = fetch(nam, server.url("/api/ai"), "POST", "{}");
    // A stream that ran to its proper end must not look like a broken one; compare the cut streams
    // in the next test.
    EXPECT_EQ(f.error, QNetworkReply::NoError);
    EXPECT_EQ(f.body, "data: a\n\ndata: b\n\ndata: [DONE]\n\n");
    EXPECT_EQ(f.contentType, "text/event-stream");
    // The gaps make the client see the chunks one by one.
    EXPECT_GE(f.pieces.size(), 3);
}

TEST(TestServer, ClosesMidReplyAndDropsConnections) {
    TestServer server;
    QNetworkAccessManager nam;
    // A default reply, unlike a queued one, is not used up, so a request that the network manager
    // sends again meets the same fault.
    server.setDefaultReply({.body = "0123456789", .closeMidReply = true});
    Fetched f = fetch(nam, server.url("/x"));
    EXPECT_NE(f.error, QNetworkReply::NoError);
    // A plain body is cut in half: 5 of its 10 bytes arrive.
    EXPECT_EQ(f.body, "01234");

    // With chunks the cut comes after the listed ones, so the whole chunk arrives and only the
    // error tells that the stream did not end properly.
    server.setDefaultReply({.chunks = {"part one,"}, .closeMidReply = true});
    f = fetch(nam, server.url("/y"));
    EXPECT_NE(f.error, QNetworkReply::NoError);
    EXPECT_EQ(f.body, "part one,");

    server.setDefaultReply({.dropConnection = true});
    f = fetch(nam, server.url("/z"));
    EXPECT_NE(f.error, QNetworkReply::NoError);
    // The connection went before any status line, so the status keeps its 0.
    EXPECT_EQ(f.status, 0);
}

// A bare socket is used here because the test needs to decide exactly which bytes share one write.
TEST(TestServer, KeepsConnectionsAliveAndParsesPipelinedRequests) {
    TestServer server;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(tovra::test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // Two requests in one write, the second with a chunked body.
    socket.write("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
                 "POST /b HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n3\r\n!!!\r\n0\r\n\r\n");
    ASSERT_TRUE(server.waitForRequests(2));
    QByteArray received;
    // The two replies may arrive in pieces, so the text is gathered over several reads until both
    // status lines are in it.
    ASSERT_TRUE(tovra::test::waitUntil([&] {
        received += socket.readAll();
        return received.count("HTTP/1.1 200 OK") == 2;
    }));
    EXPECT_EQ(server.requests()[0].body, "abc");
    // The chunks of 2 and 3 bytes, "hi" and "!!!", are joined and their size lines dropped.
    EXPECT_EQ(server.requests()[1].body, "hi!!!");
    EXPECT_EQ(server.requests()[1].path(), "/b");
    // One connection carried both requests and is still open after the second reply.
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.openConnectionCount(), 1);
}

TEST(TestServer, StopRefusesLaterConnections) {
    auto server = std::make_unique<TestServer>();
    // The address is taken while the server runs and used again after the stop, so both fetches
    // aim at the same port.
    const QString url = server->url("/x");
    QNetworkAccessManager nam;
    // This success shows that the address works, so the later failure comes from the stop.
    EXPECT_EQ(fetch(nam, url).status, 200);
    server->stop();
    // Stopping also closes the connection that the first fetch may have left open.
    EXPECT_EQ(server->openConnectionCount(), 0);
    const Fetched f = fetch(nam, url);
    EXPECT_NE(f.error, QNetworkReply::NoError);
    EXPECT_EQ(f.status, 0);
}
