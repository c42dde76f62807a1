#include "dev_server.h"

#include <QHostAddress>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <deque>

#include "server_core.h"

// The server's own thread accepts connections, reads requests and writes
// replies; the database thread runs the handlers, so a slow request never
// holds up reading and answering the others.
class DevServerImpl : public devserver::Server {
public:
    using Server::Server;
    QString error;
    quint16 port = 0;
    QThread dbThread;
    std::unique_ptr<QObject> dbHome;

    // Replies go out in the order their requests came on each connection.
    struct Pending {
        std::optional<QHttpServerResponder> responder;
        bool head = false;
        std::optional<devserver::Reply> reply;
    };
    QHash<QTcpSocket*, std::deque<std::shared_ptr<Pending>>> pending;

    void stopDatabaseThread() {
        if (!dbThread.isRunning()) return;
        QMetaObject::invokeMethod(dbHome.get(), [this] { close(); }, Qt::BlockingQueuedConnection);
        dbThread.quit();
        dbThread.wait();
        dbHome.reset();
    }
};

namespace {

// Watches each connection's bytes ahead of the HTTP layer, which buffers a
// whole body before anyone sees it: a request whose announced length (or
// whose chunked body, as it arrives) exceeds its route's cap is answered 413
// at once, its body read and thrown away, and the connection closed.
class BodyGuard : public QObject {
public:
    BodyGuard(QTcpSocket* socket, const devserver::Server& server) : QObject(socket), m_socket(socket), m_server(server) {
        connect(socket, &QTcpSocket::readyRead, this, &BodyGuard::onReadyRead);
    }

private:
    enum class State { headers, body, chunked, refusing };

    void onReadyRead() {
        if (m_state == State::refusing) {
            drop();
            return;
        }
        const qint64 available = m_socket->bytesAvailable();
        // A body of known length is only counted: its bytes are looked at
        // (copied) only where headers or chunks follow it.
        if (m_state == State::body && m_left >= available) {
            m_left -= available;
            if (m_left == 0) m_state = State::headers;
            return;
        }
        const QByteArray chunk = m_socket->peek(available);
        qsizetype at = 0;
        while (at < chunk.size() && m_state != State::refusing) {
            if (m_state == State::headers) {
                // The blank line may straddle two chunks.
                const qsizetype before = m_head.size();
                m_head += chunk.mid(at);
                const qsizetype end = m_head.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
                if (end < 0) {
                    // Headers never run this long; the HTTP layer refuses them itself.
                    if (m_head.size() > 64 * 1024) m_head.clear();
                    break;
                }
                at += end + 4 - before;
                m_head.truncate(end + 4);
                startBody();
                // The chunk's header bytes are read with the body that is dropped.
                if (m_state == State::refusing) m_left += at;
            } else if (m_state == State::body) {
                const qint64 take = std::min<qint64>(m_left, chunk.size() - at);
                m_left -= take;
                at += take;
                if (m_left == 0) m_state = State::headers;
            } else {
                // Chunked: counted as it comes; the end is the empty last chunk.
                const QByteArray part = chunk.mid(at);
                m_left += part.size();
                m_tail = (m_tail + part).right(7);
                at = chunk.size();
                if (m_left > m_limit) {
                    m_left = 0;
                    refuse();
                }
                else if (m_tail.endsWith("\r\n0\r\n\r\n") || m_tail == "0\r\n\r\n") m_state = State::headers;
            }
        }
        if (m_state == State::refusing) drop();
    }

    // A refused body is read and thrown away, never buffered; once all of it
    // has come the connection closes.
    void drop() {
        m_left -= m_socket->skip(m_socket->bytesAvailable());
        if (m_left <= 0) m_socket->disconnectFromHost();
    }

    void startBody() {
        const QByteArray head = std::exchange(m_head, {}).trimmed();
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        const QByteArray method = request.value(0);
        const QString path = QUrl(QString::fromLatin1(request.value(1))).path(QUrl::FullyEncoded);
        m_limit = m_server.bodyLimit(method, path);
        m_left = 0;
        m_state = State::headers;
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length > m_limit) {
                    m_left = ok ? length : 0;
                    refuse();
                    return;
                }
                m_left = length;
                if (length > 0) m_state = State::body;
            } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
                m_state = State::chunked;
                m_tail.clear();
            }
        }
    }

    void refuse() {
        m_state = State::refusing;
        // The HTTP layer reads inside a transaction, which keeps every byte
        // read until its request is whole: it must not see this body at all,
        // and what it holds of it goes.
        QObject::disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(m_socket, &QTcpSocket::readyRead, this, &BodyGuard::onReadyRead);
        if (m_socket->isTransactionStarted()) m_socket->commitTransaction();
        const QByteArray body = QStringLiteral(R"({"err":"请求内容过大"})").toUtf8();
        QByteArray reply = "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json; charset=utf-8\r\n"
                           "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        m_socket->write(reply);
        // The client may still be sending: what it sends is dropped until the
        // announced end, so it reads the reply; a client that never stops is cut off.
        QTimer::singleShot(10000, m_socket, [s = m_socket] { s->disconnectFromHost(); });
    }

    QTcpSocket* m_socket;
    const devserver::Server& m_server;
    State m_state = State::headers;
    QByteArray m_head;
    QByteArray m_tail;
    qint64 m_limit = devserver::kSmallBody;
    qint64 m_left = 0;
};

class GuardedTcpServer : public QTcpServer {
public:
    GuardedTcpServer(const devserver::Server& server, QObject* parent) : QTcpServer(parent), m_server(server) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Connected before the HTTP layer's own reader, so it sees each chunk first.
        new BodyGuard(socket, m_server);
        addPendingConnection(socket);
    }

private:
    const devserver::Server& m_server;
};

}  // namespace

DevServer::DevServer(DevServerOptions options, QObject* parent)
    : QAbstractHttpServer(parent), d(std::make_unique<DevServerImpl>(std::move(options))) {}

DevServer::~DevServer() { d->stopDatabaseThread(); }

bool DevServer::start(quint16 port) {
    if (d->dbThread.isRunning()) {
        d->error = QStringLiteral("already started");
        return false;
    }
    d->dbThread.setObjectName(QStringLiteral("devserver-db"));
    d->dbHome = std::make_unique<QObject>();
    d->dbHome->moveToThread(&d->dbThread);
    d->dbThread.start();
    bool opened = false;
    QMetaObject::invokeMethod(d->dbHome.get(), [this, &opened] { opened = d->open(&d->error); }, Qt::BlockingQueuedConnection);
    if (!opened) {
        d->stopDatabaseThread();
        return false;
    }
    // Loopback only: this server has no TLS and is not meant for a network.
    auto* tcp = new GuardedTcpServer(*d, this);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        d->error = tcp->errorString();
        delete tcp;
        d->stopDatabaseThread();
        return false;
    }
    bind(tcp);
    d->port = tcp->serverPort();
    return true;
}

QString DevServer::errorString() const { return d->error; }
quint16 DevServer::port() const { return d->port; }
QString DevServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/plenkapi").arg(d->port); }
QString DevServer::storageUrl() const { return QStringLiteral("http://127.0.0.1:%1/storage").arg(d->port); }
QString DevServer::aiGatewayUrl() const { return baseUrl() + QStringLiteral("/api/ai"); }

QString DevServer::databasePath() const {
    return d->databaseFile();
}

bool DevServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    auto slot = std::make_shared<DevServerImpl::Pending>();
    slot->responder.emplace(makeResponder(request, socket));
    slot->head = request.method() == QHttpServerRequest::Method::Head;
    auto it = d->pending.find(socket);
    if (it == d->pending.end()) {
        it = d->pending.insert(socket, {});
        connect(socket, &QObject::destroyed, this, [this, socket] { d->pending.remove(socket); });
    }
    it->push_back(slot);

    QPointer<QTcpSocket> alive(socket);
    std::weak_ptr<DevServerImpl::Pending> weak = slot;
    auto copy = std::make_shared<const devserver::Request>(request);
    QMetaObject::invokeMethod(d->dbHome.get(), [this, copy, alive, weak] {
        d->dispatch(copy, [this, alive, weak](devserver::Reply reply) {
            QMetaObject::invokeMethod(this, [this, alive, weak, reply = std::move(reply)]() mutable {
                const auto done = weak.lock();
                if (!alive || !done) return;
                done->reply = std::move(reply);
                flushReplies(alive);
            }, Qt::QueuedConnection);
        });
    }, Qt::QueuedConnection);
    return true;
}

void DevServer::flushReplies(QTcpSocket* socket) {
    auto it = d->pending.find(socket);
    if (it == d->pending.end()) return;
    while (!it->empty() && it->front()->reply) {
        const std::shared_ptr<DevServerImpl::Pending> next = it->front();
        it->pop_front();
        const devserver::Reply& reply = *next->reply;
        QHttpServerResponder& responder = *next->responder;
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder.writeHeader("Content-Type", reply.mime);
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        bool cacheSet = false;
        for (const auto& [k, v] : reply.headers) {
            responder.writeHeader(k, v);
            if (k.compare("Cache-Control", Qt::CaseInsensitive) == 0) cacheSet = true;
        }
        if (!cacheSet) responder.writeHeader("Cache-Control", "no-store");
        responder.writeBody(next->head ? QByteArray() : reply.body);
    }
}

void DevServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(QByteArray(R"({"err":"接口不存在"})"), "application/json; charset=utf-8",
                    QHttpServerResponder::StatusCode::NotFound);
}
