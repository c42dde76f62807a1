#pragma once
// Shared by the card and daily-draw tests of the app state: fresh preferences,
// a scriptable back end, an in-memory keychain and a started app state.

#include <QJsonObject>
#include <gtest/gtest.h>

#include "cards/card_catalog.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"

namespace tovra::test {

class CardStateFixture : public AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        waitTask(app().init());
    }

    // Signs in without a request and waits for the card sync of the sign-in.
    void signIn(const QString& name) {
        signInAs(name);
        ASSERT_TRUE(waitUntil([&] { return Prefs::getString(QStringLiteral("tovra_card_owner")) == name; }));
        spin(30);
        server.clearRequests();
    }
};

}  // namespace tovra::test
