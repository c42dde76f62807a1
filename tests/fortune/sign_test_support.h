#pragma once
// Shared set-up of the daily-sign dialog's tests: a fresh app state and
// check-in store against the test back end, fake activity sources, a card
// index, a loopback gateway, and the day's level stored by hand.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cards/card_catalog.h"
#include "fortune/fortune_ai.h"
#include "checkin/checkin_store.h"
#include "fortune/fortune_tables.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_gateway.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "toolkit/motion_value.h"
#include "toolkit/clock.h"
#include "velmor/pomodoro_state.h"
#include "../checkin/checkin_test_support.h"

namespace sign_test {

inline const char* kSignCardIndex =
    R"({"categories":[{"id":"shan","name":"山野","cards":[{"id":"shan/1","file":"shan/1.webp"},{"id":"shan/2","file":"shan/2.webp"}]}]})";

// A whole reading in the seven sections.
inline QList<QByteArray> signReplyLines(const QString& step = QStringLiteral("把桌上那三个杯子洗掉")) {
    const QStringList pieces{
        QStringLiteral("@@签题\n先递一句话\n"),
        QStringLiteral("@@诗\n案头积了三日的稿\n今日先发第一版\n"),
        QStringLiteral("@@读签\n你今天大概会把那封邮件改到第四遍。先把第一版发出去，附一句细节我再补，比继续磨更省力。\n"),
        QStringLiteral("@@关键词\n先发初版、少改两遍、留补的余地\n"),
        QStringLiteral("@@今日一小步\n") + step + QStringLiteral("\n"),
        QStringLiteral("@@忌\n再改第四遍。\n"),
        QStringLiteral("@@便签\n稿子怕的不是粗，是停在手里。"),
    };
    QList<QByteArray> out;
    for (const QString& p : pieces) out << tovra::test::TestGateway::delta(p);
    return out;
}

class SignFixture : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        CardCatalog::resetForTests();
        CardCatalog::setStorageBase(server.url(QStringLiteral("/storage")));
        ASSERT_TRUE(CardCatalog::_applyRaw(QString::fromUtf8(kSignCardIndex)));
        PomodoroState::resetForTests();
        store().resetForTests();
        auto t = std::make_unique<checkin_test::FakeTimers>();
        store().setTimers(std::move(t));
        store().setSources({&planner, &focus, &ledger, &mixer, &community});
        tovra::test::waitTask(store().ensureInit());
    }
    void TearDown() override {
        Motion::setReduced(false);
        // A reading still fetched (a retry's pause) ends before the next test.
        EXPECT_TRUE(tovra::test::waitUntil([] { return FortuneAi::running() == 0; }));
        tovra::test::spin(20);
        store().resetForTests();
        PomodoroState::resetForTests();
        CardCatalog::resetForTests();
        CardCatalog::setStorageBase(QString());
        AppStateFixture::TearDown();
    }
    static CheckinStore& store() { return CheckinStore::instance(); }
    // Today's draw as the app state keeps it: level, card slot, owner.
    static void storeLevel(int level, int slot) {
        const QString value = Clock::dayKey(Clock::today()) + QStringLiteral(":%1:%2:guest").arg(level).arg(slot);
        tovra::test::waitTask(Prefs::setString(QStringLiteral("tovra_checkin_fortune"), value));
    }
    // The gateway has nothing to say: both attempts fail.
    void gatewayDown() {
        gateway.reply({.status = 503, .body = "{}"});
        gateway.reply({.status = 503, .body = "{}"});
    }

public:
    SteppingAnimationDriver clock;
    tovra::test::TestGateway gateway;
    checkin_test::FakePlanner planner;
    checkin_test::FakeFocus focus;
    checkin_test::FakeLedger ledger;
    checkin_test::FakeMixer mixer;
    checkin_test::FakeCommunity community;
};

}  // namespace sign_test
