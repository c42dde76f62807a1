/*
 * Accepts loopback connections, parses HTTP requests from the bytes that arrive and answers with
 * scripted replies, all on the thread's event loop with no thread of its own. The server hands
 * each accepted socket to a Connection, which buffers input, records a complete request with the
 * server, asks it for a reply and writes that reply out, possibly through timers or after a hold.
 * A busy flag keeps replies on one socket in request order, while separate sockets progress
 * independently. The server shares the queue, routes, recorded requests and held callbacks between
 * its connections, so a queued reply goes to whichever connection completes a request first.
 */
#include "support/test_server.h"

#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace tovra::test {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool hasHeaderIn(const HeaderList& headers, const QByteArray& name) {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

// Cuts at the first question mark, as query() does, so "/a?x=1?y" gives the path "/a" and the
// query "x=1?y".
QByteArray HttpRequest::path() const {
    const int q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray HttpRequest::query() const {
    const int q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

bool HttpRequest::hasHeader(const QByteArray& name) const { return hasHeaderIn(headers, name); }

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QJsonValue HttpRequest::json() const {
    // Wrapped in a list so that scalars parse too.
    QJsonParseError err{};
    // A body of 5 becomes [5] and yields 5. An empty body becomes [] and a body of 1,2 becomes
    // [1,2]; the size check below turns both into undefined, because neither holds exactly one
    // value.
    const auto doc = QJsonDocument::fromJson("[" + body + "]", &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

// One accepted socket: parses requests one after another and writes their
// replies; further requests wait in the buffer while a reply is under way.
class TestServer::Connection : public QObject {
public:
    Connection(TestServer* server, QTcpSocket* socket) : QObject(server), m_server(server), m_socket(socket) {
        // The accepted socket starts out as a child of the QTcpServer. Reparenting ties its life
        // to this object, which deletes itself once the socket disconnects.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        // Deletion is deferred because the signal can be emitted from inside one of this object's
        // own methods, for example when send() aborts the socket.
        connect(socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    }

private:
    void onReadyRead() {
        m_buffer += m_socket->readAll();
        next();
    }

    // Parses one complete request from the buffer, or returns false.
    bool parse(HttpRequest& out, bool& close) {
        // Nothing is removed from the buffer until the whole request has arrived, so returning
        // false on a partial one is harmless: the next readyRead appends more bytes and parsing
        // starts again from the beginning.
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        // Lines are split at the line feed alone, so trimming also removes the carriage return
        // left at the end.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() < 3) {
            m_socket->abort();
            return false;
        }
        HttpRequest req;
        req.method = first[0];
        req.target = first[1];
        const bool http10 = first[2] == "HTTP/1.0";
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0) continue;
            req.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        qsizetype pos = end + 4;
        // Chunked framing takes precedence over Content-Length, which is not looked at in this
        // branch.
        if (req.header("Transfer-Encoding").toLower().contains("chunked")) {
            QByteArray body;
            for (;;) {
                const qsizetype lineEnd = m_buffer.indexOf("\r\n", pos);
                if (lineEnd < 0) return false;
                bool ok = false;
                // The size is hexadecimal and anything after a semicolon is a chunk extension, so
                // "1a;x=y" means 26 bytes.
                const qsizetype size = m_buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok) {
                    m_socket->abort();
                    return false;
                }
                // The two extra pairs of bytes are the line ends after the size and after the
                // data. For "5", CRLF, "hello", CRLF, the size line ends at pos + 1 and the chunk
                // at pos + 10. For the final zero chunk the same sum covers the closing blank
                // line.
                if (m_buffer.size() < lineEnd + 2 + size + 2) return false;
                body += m_buffer.mid(lineEnd + 2, size);
                pos = lineEnd + 2 + size + 2;
                if (size == 0) break;
            }
            req.body = body;
        } else {
            // A missing header converts to 0, so a GET without a body is complete as soon as its
            // head is.
            const qsizetype length = req.header("Content-Length").toLongLong();
            if (m_buffer.size() < pos + length) return false;
            req.body = m_buffer.mid(pos, length);
            pos += length;
        }
        // Only this request's bytes go; whatever follows belongs to a pipelined request and stays
        // for the next call.
        m_buffer.remove(0, pos);
        const QByteArray connection = req.header("Connection").toLower();
        close = connection.contains("close") || (http10 && !connection.contains("keep-alive"));
        out = std::move(req);
        return true;
    }

    void next() {
        if (m_busy || !m_socket) return;
        HttpRequest req;
        bool close = false;
        if (!parse(req, close)) return;
        // Set before the reply is chosen and cleared only by finish() on a connection that stays
        // open. It therefore spans holds, delays and chunk waits, and after a closing reply
        // further input is left unparsed.
        m_busy = true;
        // Recording comes first, so a handler that calls requestCount() already counts the request
        // it is answering.
        m_server->record(req);
        const HttpReply reply = m_server->replyFor(req);
        if (reply.held) {
            // The callback is stored in the server and may outlive this connection. If the client
            // has gone by the time of release(), the guarded pointer is null and nothing is sent.
            QPointer<Connection> self(this);
            m_server->m_held.append([self, reply, close] {
                HttpReply now = reply;
                now.held = false;
                if (self) self->start(now, close);
            });
            return;
        }
        start(reply, close);
    }

    void start(const HttpReply& reply, bool close) {
        // Passing this as the timer's context cancels the call if the connection is destroyed
        // during the wait.
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, [this, reply, close] { send(reply, close); });
        else
            send(reply, close);
    }

    void send(const HttpReply& reply, bool close) {
        if (!m_socket) return;
        if (reply.dropConnection) {
            m_socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        HeaderList headers = reply.headers;
        if (!hasHeaderIn(headers, "Content-Type")) headers.prepend(std::pair<QByteArray, QByteArray>("Content-Type", "application/json; charset=utf-8"));
        // The chunk list alone decides the framing; when it is not empty, the reply's body is
        // ignored.
        const bool chunked = !reply.chunks.isEmpty();
        if (chunked) headers.emplaceBack("Transfer-Encoding", "chunked");
        else headers.emplaceBack("Content-Length", QByteArray::number(reply.body.size()));
        if (close) headers.emplaceBack("Connection", "close");
        for (const auto& h : headers) head += h.first + ": " + h.second + "\r\n";
        head += "\r\n";
        m_socket->write(head);

        if (!chunked) {
            if (reply.closeMidReply) {
                // The header has already announced the full size: a 10-byte body is declared as
                // 10, 5 bytes are sent and the connection closes, so the client sees a truncated
                // reply.
                m_socket->write(reply.body.left(reply.body.size() / 2));
                finish(true);
                return;
            }
            m_socket->write(reply.body);
            finish(close);
            return;
        }
        // The head has already been written here, so this wait separates the headers from the
        // first chunk, unlike delayMs, which holds back both.
        if (!reply.chunkDelaysMs.isEmpty() && reply.chunkDelaysMs[0] > 0)
            QTimer::singleShot(reply.chunkDelaysMs[0], this, [this, reply, close] { sendChunk(reply, 0, close); });
        else
            sendChunk(reply, 0, close);
    }

    void sendChunk(const HttpReply& reply, int index, bool close) {
        if (!m_socket) return;
        if (index >= reply.chunks.size()) {
            if (reply.closeMidReply) {
                finish(true);
                return;
            }
            m_socket->write("0\r\n\r\n");
            finish(close);
            return;
        }
        const QByteArray& chunk = reply.chunks[index];
        if (!chunk.isEmpty())  // an empty chunk would end the body early
            m_socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        // Pushes the chunk towards the network now, so that it is not left to be written together
        // with the next one.
        m_socket->flush();
        // An explicit delay wins over the interval. With three chunks, delays {0, 50} and an
        // interval of 10, the waits are 50 after the first chunk, 10 after the second and none
        // before the end marker.
        const int wait = index + 1 < reply.chunkDelaysMs.size() ? reply.chunkDelaysMs[index + 1]
                         : index + 1 < reply.chunks.size()      ? reply.chunkIntervalMs
                                                                : 0;
        if (wait > 0)
            QTimer::singleShot(wait, this, [this, reply, index, close] { sendChunk(reply, index + 1, close); });
        else
            sendChunk(reply, index + 1, close);
    }

    void finish(bool close) {
        m_socket->flush();
        if (close) {
            // Unlike abort(), this lets data still waiting to be written go out before the socket
            // closes.
            m_socket->disconnectFromHost();
            return;
        }
        m_busy = false;
        // A pipelined request may already be waiting.
        QTimer::singleShot(0, this, [this] { next(); });
    }

    TestServer* m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    bool m_busy = false;
};

TestServer::TestServer() {
    // Port 0 lets the system pick a free port, so test processes running side by side do not
    // collide.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) qFatal("TestServer: cannot listen on 127.0.0.1");
    // Kept in a member because serverPort() reports 0 once the listener is closed, while url()
    // must still name the old port after stop().
    m_port = m_server.serverPort();
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_accepted;
            m_sockets.append(socket);
            new Connection(this, socket);
        }
    });
}

TestServer::~TestServer() { stop(); }

QString TestServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port) + path;
}

void TestServer::enqueue(HttpReply reply) { m_queue.append(std::move(reply)); }

void TestServer::route(const QByteArray& method, const QByteArray& path, HttpReply reply) {
    m_routes.append({{method, path}, std::move(reply)});
}

void TestServer::setHandler(std::function<HttpReply(const HttpRequest&)> handler) { m_handler = std::move(handler); }

void TestServer::setDefaultReply(HttpReply reply) { m_default = std::move(reply); }

// A queued reply is used up by whichever request comes next, whatever its path, whereas routes and
// the default can answer repeatedly. Routes are searched from the newest, so registering the same
// method and path again overrides the earlier reply.
HttpReply TestServer::replyFor(const HttpRequest& request) {
    if (!m_queue.isEmpty()) return m_queue.takeFirst();
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it)
        if (it->first.first == request.method && it->first.second == request.path()) return it->second;
    if (m_handler) return m_handler(request);
    return m_default;
}

bool TestServer::waitForRequests(int n, int timeoutMs) const {
    return waitUntil([&] { return requestCount() >= n; }, timeoutMs);
}

// The callbacks leave m_held before any of them runs. With three held, release(2) sends the two
// oldest and returns 2; release(5) sends all three and returns 3. Replies whose connection has
// gone still count.
int TestServer::release(int count) {
    QList<std::function<void()>> held;
    if (count < 0 || count >= m_held.size()) {
        held = std::exchange(m_held, {});
    } else {
        held = m_held.first(count);
        m_held.remove(0, count);
    }
    for (const auto& send : held) send();
    return int(held.size());
}

int TestServer::openConnectionCount() const {
    int n = 0;
    // Entries for deleted sockets become null by themselves and are skipped; sockets still closing
    // are not counted either.
    for (const auto& s : m_sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

// Aborting discards data not yet written. Recorded requests, the accepted count, the queue and the
// routes are left as they are, so tests can still inspect them.
void TestServer::stop() {
    m_server.close();
    for (const auto& s : m_sockets)
        if (s) s->abort();
    m_sockets.clear();
}

}  // namespace tovra::test
