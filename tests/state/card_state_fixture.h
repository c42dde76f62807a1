#pragma once
// Shared by the card and daily-draw tests of the app state: fresh preferences,
// a scriptable back end, an in-memory keychain and a started app state.

#include <QJsonObject>
#include <gtest/gtest.h>

#include "cards/card_catalog.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"

namespace tovra::test {

class CardStateFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Api::setBaseUrl(server.url(QStringLiteral("/plenkapi")));
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        app().resetForTests();
        server.setDefaultReply({.body = "{}"});
        waitTask(app().init());
    }
    void TearDown() override {
        spin(20);  // let background follow-ups finish
        app().resetForTests();
        CredentialStore::setInstance(nullptr);
        Api::setBaseUrl({});
        AppFixture::TearDown();
    }
    static AppState& app() { return AppState::instance(); }

    // Signs in without a request and waits for the card sync of the sign-in.
    void signIn(const QString& name) {
        waitTask(app().applyQrLogin(QStringLiteral("t-") + name, QJsonObject{{QStringLiteral("name"), name}}));
        ASSERT_TRUE(waitUntil([&] { return Prefs::getString(QStringLiteral("tovra_card_owner")) == name; }));
        spin(30);
        server.clearRequests();
    }

    // Requests to one path, in order.
    QList<HttpRequest> requestsTo(const QByteArray& path) const {
        QList<HttpRequest> out;
        for (const HttpRequest& r : server.requests())
            if (r.path() == path) out.append(r);
        return out;
    }

    TestServer server;
};

}  // namespace tovra::test
