#pragma once
// For tests of the app state against the test back end: fresh preferences,
// a scriptable back end under "/plenkapi", an in-memory keychain and an app
// state reset as in a fresh process (before and after each test).

#include <QJsonObject>
#include <gtest/gtest.h>

#include "services/api.h"
#include "services/credential_store.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"

namespace tovra::test {

class AppStateFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Api::setBaseUrl(server.url(QStringLiteral("/plenkapi")));
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        app().resetForTests();
        server.setDefaultReply({.body = "{}"});
    }
    void TearDown() override {
        spin(20);  // let background follow-ups finish
        app().resetForTests();
        CredentialStore::setInstance(nullptr);
        Api::setBaseUrl({});
        AppFixture::TearDown();
    }
    static AppState& app() { return AppState::instance(); }

    // Signs in without a request (as a QR sign-in does).
    void signInAs(const QString& name) {
        waitTask(app().applyQrLogin(QStringLiteral("t-") + name, QJsonObject{{QStringLiteral("name"), name}}));
        ASSERT_TRUE(app().signedIn());
    }

    // Requests to one path, in order.
    QList<HttpRequest> requestsTo(const QByteArray& path) const {
        QList<HttpRequest> out;
        for (const HttpRequest& r : server.requests())
            if (r.path() == path) out.append(r);
        return out;
    }

    // The last request of this method to this path (an empty one when none):
    // a poll arriving late never stands in for what a test sent.
    HttpRequest lastRequestTo(const QByteArray& method, const QByteArray& path) const {
        const QList<HttpRequest> all = server.requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->method == method && it->path() == path) return *it;
        return {};
    }

    TestServer server;
};

}  // namespace tovra::test
