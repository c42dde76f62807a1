#pragma once
// TestGateway: the AI gateway as a real HTTP server on 127.0.0.1, with the
// gateway client pointed at it and its time limits scaled down.
//
//     TestGateway gw;
//     gw.stream({TestGateway::delta("你"), TestGateway::delta("好")}, {.pausesMs = {0, 50}});
//     gw.complete("好的");
//     gw.reply({.status = 429, .body = "{}"});
//     ... call AiService ...
//     gw.lastBody()  // the request body, parsed
//
// Replies are queued (first in, first out); without one the gateway answers
// 200 with an empty completion. Everything TestServer offers stays available
// through server().
#include <QJsonObject>
#include <QStringList>

#include "assistant/ai_service.h"
#include "support/test_server.h"

namespace tovra::test {

struct SseOptions {
    // The wait before each line (index lines.size(): before the body ends).
    QList<int> pausesMs{};
    // Drop the connection after the lines instead of ending the body.
    bool cut = false;
    // End a body that is not cut with "data: [DONE]", as gateways do.
    bool done = true;
    HeaderList headers{};
    int status = 200;
};

class TestGateway {
public:
    // Limits of a test: short enough to run quickly, long enough that a
    // loaded machine does not trip them by accident.
    static AiLimits testLimits();

    explicit TestGateway(AiLimits limits = testLimits());
    ~TestGateway();

    // "data: {"choices":[{"delta":{"content":text}}]}" and a line feed.
    static QByteArray delta(const QString& text);
    // A completion body whose message content is text.
    static QByteArray completion(const QString& text);

    // An event stream: one HTTP chunk per line, in order, then the end line.
    void stream(const QList<QByteArray>& lines, SseOptions options = {});
    void complete(const QString& text);
    void reply(HttpReply reply);

    QString url() const;
    int requestCount() const { return m_server.requestCount(); }
    HttpRequest lastRequest() const { return m_server.lastRequest(); }
    QJsonObject lastBody() const;
    TestServer& server() { return m_server; }

private:
    TestServer m_server;
    AiLimits m_savedLimits;
};

}  // namespace tovra::test
