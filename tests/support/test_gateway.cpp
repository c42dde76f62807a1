/*
 * Points AiService at a local HTTP server for as long as the object lives. The static helpers
 * build the JSON, and the queueing methods wrap it in replies that the server hands out. The URL
 * and the limits are static settings of AiService, so two gateways alive at once would overwrite
 * each other's.
 */
#include "support/test_gateway.h"

#include <QJsonDocument>

#include "toolkit/ordered_json.h"

namespace tovra::test {

// Long enough that no reply waits them out on a loaded machine: a reply held
// while a test goes on must still be read. Tests of the limits set their own.
AiLimits TestGateway::testLimits() {
    // Each limit is 120 s, four times the default wait of waitUntil, so a waiting test gives up
    // first.
    AiLimits l;
    l.streamHead = std::chrono::milliseconds(120000);
    l.streamLine = std::chrono::milliseconds(120000);
    l.completeHead = std::chrono::milliseconds(120000);
    l.completeBody = std::chrono::milliseconds(120000);
    return l;
}

TestGateway::TestGateway(AiLimits limits) : m_savedLimits(AiService::limits()) {
    AiService::setLimits(limits);
    AiService::setGatewayUrl(url());
    m_server.setDefaultReply({.body = completion(QString())});
}

TestGateway::~TestGateway() {
    // Runs before m_server is destroyed, so the client no longer points at it by then. The URL is
    // cleared, while the limits return to their saved values.
    AiService::setGatewayUrl({});
    AiService::setLimits(m_savedLimits);
}

QString TestGateway::url() const { return m_server.url(QStringLiteral("/api/ai")); }

QByteArray TestGateway::delta(const QString& text) {
    const OrderedJson event = OrderedJson::object(
        {{"choices", OrderedJson::array({OrderedJson::object({{"delta", OrderedJson::object({{"content", text}})}})})}});
    return "data: " + event.toJson() + "\n";
}

QByteArray TestGateway::completion(const QString& text) {
    return OrderedJson::object(
               {{"choices", OrderedJson::array({OrderedJson::object({{"message", OrderedJson::object({{"content", text}})}})})}})
        .toJson();
}

void TestGateway::stream(const QList<QByteArray>& lines, SseOptions options) {
    HttpReply r;
    r.status = options.status;
    r.headers = options.headers;
    r.headers.prepend({"Content-Type", "text/event-stream; charset=utf-8"});
    r.chunks = lines;
    // A cut wins over done, which is true by default. After two lines the marker is chunk 2,
    // counted from 0.
    if (options.done && !options.cut) r.chunks.append("data: [DONE]\n");
    r.chunkDelaysMs = options.pausesMs;
    r.closeMidReply = options.cut;
    m_server.enqueue(r);
}

void TestGateway::complete(const QString& text) { m_server.enqueue({.body = completion(text)}); }

void TestGateway::reply(HttpReply reply) { m_server.enqueue(std::move(reply)); }

// A body that is not a JSON object gives an empty object here.
QJsonObject TestGateway::lastBody() const { return QJsonDocument::fromJson(m_server.lastRequest().body).object(); }

}  // namespace tovra::test
