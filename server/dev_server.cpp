#include "dev_server.h"

#include <QHostAddress>
#include <QHttpServerResponder>
#include <QTcpServer>

#include "server_core.h"

class DevServerImpl : public devserver::Server {
public:
    using Server::Server;
    QString error;
    quint16 port = 0;
};

DevServer::DevServer(DevServerOptions options, QObject* parent)
    : QAbstractHttpServer(parent), d(std::make_unique<DevServerImpl>(std::move(options))) {}

DevServer::~DevServer() = default;

bool DevServer::start(quint16 port) {
    if (!d->open(&d->error)) return false;
    // Loopback only: this server has no TLS and is not meant for a network.
    auto* tcp = new QTcpServer(this);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        d->error = tcp->errorString();
        delete tcp;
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
    return d->options().memory ? QString() : d->db().databaseName();
}

bool DevServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const devserver::Reply reply = d->dispatch(request);
    QHttpServerResponder responder = makeResponder(request, socket);
    const QByteArray body = request.method() == QHttpServerRequest::Method::Head ? QByteArray() : reply.body;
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
    responder.writeBody(body);
    return true;
}

void DevServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(QByteArray(R"({"err":"接口不存在"})"), "application/json; charset=utf-8",
                    QHttpServerResponder::StatusCode::NotFound);
}
