#pragma once
// The local back end in memory, the app's client pointed at it, an
// in-memory keychain and a fresh app state; plus raw requests for bodies
// the client would never send.

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "dev_server.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/wait_task.h"

namespace devserver_test {

struct RawReply {
    int status = 0;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString err() const { return json().value(QStringLiteral("err")).toString(); }
};

class DevServerFixture : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startServer({.memory = true, .passwordIterations = 1000});
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        AppState::instance().resetForTests();
    }
    void TearDown() override {
        tovra::test::spin(20);
        AppState::instance().resetForTests();
        CredentialStore::setInstance(nullptr);
        Api::setToken({});
        Api::setBaseUrl({});
        server.reset();
        AppFixture::TearDown();
    }

    void startServer(DevServerOptions options) {
        server = std::make_unique<DevServer>(options);
        ASSERT_TRUE(server->start(0)) << server->errorString().toStdString();
        Api::setBaseUrl(server->baseUrl());
    }

    // Registers through the client and returns the token (the client keeps none).
    QString signUp(const QString& phone, const QString& name, const QString& password = QStringLiteral("secret-1")) {
        const QJsonObject reply = tovra::test::waitTask(
            Api::registerAccount({.name = name, .password = password, .phone = phone}));
        return reply.value(QStringLiteral("token")).toString();
    }

    // One request with exactly these bytes; the token header only when given.
    RawReply raw(const QByteArray& verb, const QString& path, const QByteArray& body = {}, const QString& token = {}) {
        QNetworkRequest req(QUrl(path.startsWith(QLatin1String("http")) ? path : server->baseUrl() + path));
        req.setRawHeader("Content-Type", "application/json");
        if (!token.isEmpty()) req.setRawHeader("X-Plenk-Token", token.toUtf8());
        QNetworkReply* reply = Api::network()->sendCustomRequest(req, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Only a guard against a server that never answers: on a loaded machine
        // a body of several MiB through the in-process server takes well over 10 s.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        RawReply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return out;
    }

    // The ApiException a call raises (status -1 when it did not raise).
    template <typename T>
    ApiException failure(QCoro::Task<T> task) {
        try {
            tovra::test::waitTask(std::move(task));
        } catch (const ApiException& e) {
            return e;
        }
        return ApiException(QStringLiteral("no failure"), -1);
    }

    std::unique_ptr<DevServer> server;
};

}  // namespace devserver_test
