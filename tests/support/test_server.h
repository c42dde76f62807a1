#pragma once
// TestServer: a real HTTP/1.1 back end on 127.0.0.1 for network tests.
//
// It listens on a free port as soon as it is constructed and runs on the
// test's own event loop (QCoro::waitFor, waitUntil and spin drive it).
//
//     TestServer server;
//     Api::setBaseUrl(server.url("/plenkapi"));
//     server.enqueue({.status = 401, .body = R"({"err":"请先登录"})"});
//     server.route("GET", "/plenkapi/api/posts", {.body = R"({"posts":[]})"});
//     ... call the client ...
//     EXPECT_EQ(server.lastRequest().target, "/plenkapi/api/posts");
//
// Choosing a reply, for each complete request, first match wins:
//   1. the next reply queued with enqueue() (first in, first out);
//   2. the last route() registered for the request's method and path
//      (path without the query);
//   3. the handler set with setHandler();
//   4. the default reply (200 with the body {}; setDefaultReply changes it).
//
// HttpReply fields, in declaration order (designated initialisers):
//   status          HTTP status (the reason phrase is filled in)
//   headers         extra headers; "Content-Type" defaults to
//                   "application/json; charset=utf-8" unless given here
//   body            sent with Content-Length when `chunks` is empty
//   chunks          when non-empty: sent with Transfer-Encoding chunked,
//                   one HTTP chunk per element (streamed replies, SSE)
//   delayMs         wait before anything of the reply is sent
//   chunkIntervalMs wait between two chunks
//   chunkDelaysMs   when given: the wait before chunk i (index chunks.size():
//                   before the body's end), in place of chunkIntervalMs
//   closeMidReply   drop the connection part-way: a Content-Length reply
//                   announces the whole body but sends only its first half;
//                   a chunked reply sends every chunk but not the final one
//   dropConnection  read the request, then close without any reply
//   held            nothing is sent until release() is called (then as if
//                   just chosen, delayMs included): the test decides when
//                   this reply comes relative to others, whatever the load
//
// Every complete request is recorded (HttpRequest: method, target = the path
// with its query exactly as sent, headers in the order received, body) before
// its reply is chosen. Connections are kept alive unless the request asks
// otherwise, as HTTP/1.1 clients expect. stop() closes the listener and every
// open connection, so a later request to the same port is refused.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <functional>
#include <utility>

class QTcpSocket;

namespace tovra::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method{};
    QByteArray target{};
    HeaderList headers{};
    QByteArray body{};

    QByteArray path() const;   // target without "?query"
    QByteArray query() const;  // text after the first "?", empty when none
    bool hasHeader(const QByteArray& name) const;  // case-insensitive
    QByteArray header(const QByteArray& name) const;  // first match, empty when absent
    QJsonValue json() const;  // body parsed as JSON; undefined when it is not JSON
};

struct HttpReply {
    int status = 200;
    HeaderList headers{};
    QByteArray body = "{}";
    QList<QByteArray> chunks{};
    int delayMs = 0;
    int chunkIntervalMs = 0;
    QList<int> chunkDelaysMs{};
    bool closeMidReply = false;
    bool dropConnection = false;
    bool held = false;
};

class TestServer : public QObject {
public:
    TestServer();
    ~TestServer() override;
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path.
    QString url(const QString& path = {}) const;

    void enqueue(HttpReply reply);
    void route(const QByteArray& method, const QByteArray& path, HttpReply reply);
    void setHandler(std::function<HttpReply(const HttpRequest&)> handler);
    void setDefaultReply(HttpReply reply);

    QList<HttpRequest> requests() const { return m_requests; }
    HttpRequest lastRequest() const { return m_requests.isEmpty() ? HttpRequest{} : m_requests.last(); }
    int requestCount() const { return int(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until at least n requests have been recorded; the
    // limit only ends a wait that would never end.
    bool waitForRequests(int n, int timeoutMs = 30000) const;

    // Connections accepted so far, and those still open.
    int connectionCount() const { return m_accepted; }
    int openConnectionCount() const;

    // Sends the oldest `count` held replies (all when negative); how many.
    int release(int count = -1);
    int heldCount() const { return int(m_held.size()); }

    void stop();

private:
    class Connection;
    friend class Connection;
    HttpReply replyFor(const HttpRequest& request);
    void record(const HttpRequest& request) { m_requests.append(request); }

    QTcpServer m_server;
    quint16 m_port = 0;
    int m_accepted = 0;
    QList<HttpReply> m_queue;
    QList<std::pair<std::pair<QByteArray, QByteArray>, HttpReply>> m_routes;
    std::function<HttpReply(const HttpRequest&)> m_handler;
    HttpReply m_default;
    QList<HttpRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<std::function<void()>> m_held;
};

}  // namespace tovra::test
