#pragma once
// DevServer: the local back end that speaks the app's API contract, for
// running the app on a fresh machine and for end-to-end tests. A development
// and test companion, not a production service: plain HTTP, 127.0.0.1 only.
//
//     DevServer server({.memory = true});
//     if (!server.start(0)) ...;            // opens the database, listens
//     Api::setBaseUrl(server.baseUrl());    // http://127.0.0.1:N/plenkapi
//
// Everything runs on the thread that owns the server (its event loop).

#include <QAbstractHttpServer>
#include <QString>
#include <memory>

struct DevServerOptions {
    // Folder of the SQLite file (devserver.sqlite); ignored with `memory`.
    QString dataDir{};
    bool memory = false;
    // Object storage root; empty takes the source tree's server/storage.
    QString storageDir{};
    // The app's assets (card index); empty takes the source tree's assets.
    QString assetsDir{};
    // Cost of the password hash. Tests may lower it; the stored hash names
    // its own count, so any count still verifies.
    int passwordIterations = 100000;
    // How long a sign-in token is good for.
    qint64 tokenLifetimeMs = 30LL * 24 * 3600 * 1000;
    // Answers "/plenkapi/api/ai" in the AI gateway's format with scripted
    // replies that say they come from the local stand-in. Off: no such route.
    bool scriptedGateway = false;
};

class DevServerImpl;

class DevServer : public QAbstractHttpServer {
public:
    explicit DevServer(DevServerOptions options = {}, QObject* parent = nullptr);
    ~DevServer() override;

    // Opens the database and listens on 127.0.0.1:port (0 picks a free
    // port). False with errorString() set when either fails.
    bool start(quint16 port = 0);
    QString errorString() const;

    quint16 port() const;
    // "http://127.0.0.1:N/plenkapi" and "http://127.0.0.1:N/storage".
    QString baseUrl() const;
    QString storageUrl() const;
    // baseUrl() + "/api/ai", the value for TOVRA_AI_GATEWAY.
    QString aiGatewayUrl() const;
    // The database file; empty in memory.
    QString databasePath() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    std::unique_ptr<DevServerImpl> d;
};
