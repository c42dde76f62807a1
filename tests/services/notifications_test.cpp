#include <QCoro/QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include "services/api.h"
#include "services/notifications.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Notifications::resetForTests();
        Notifications::setToastSink([this](const QString& text, int ms) {
            toasts << text;
            durations << ms;
        });
        Clock::setFixed(start);
    }
    void TearDown() override {
        Notifications::setToastSink(nullptr);
        Notifications::resetForTests();
        Clock::reset();
    }
    const QDateTime start{QDate(2026, 12, 15), QTime(10, 0)};
    QStringList toasts;
    QList<int> durations;
};

}  // namespace

TEST_F(NotificationsTest, ShowUsesTheToastFormForFourSeconds) {
    waitTask(Notifications::show(QStringLiteral("提醒"), QStringLiteral("<i>喝水</i>")));
    waitTask(Notifications::show(QString(), QStringLiteral("只有正文")));
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("提醒 · <i>喝水</i>"), QStringLiteral("只有正文")}));
    EXPECT_EQ(durations, (QList<int>{4000, 4000}));

    Notifications::setEnabled(false);
    waitTask(Notifications::show(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(toasts.size(), 2);
    EXPECT_FALSE(waitTask(Notifications::requestPermission()));
    EXPECT_FALSE(waitTask(Notifications::areEnabled()));
}

TEST_F(NotificationsTest, ScheduleReplacesPastTimesFireAtOnce) {
    waitTask(Notifications::schedule(9001, QStringLiteral("旧"), QStringLiteral("x"), start.addSecs(3600)));
    waitTask(Notifications::schedule(9001, QStringLiteral("新"), QStringLiteral("y"), start.addSecs(-60)));
    EXPECT_EQ(Notifications::timerCount(), 1);
    EXPECT_TRUE(toasts.isEmpty());  // on the next turn of the event loop, not inside schedule
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    spin(30);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("新 · y")});
    EXPECT_FALSE(Notifications::hasTimer(9001));

    waitTask(Notifications::schedule(9002, QStringLiteral("a"), QStringLiteral("b"), start.addSecs(3600)));
    waitTask(Notifications::schedule(9003, QStringLiteral("a"), QStringLiteral("b"), start.addSecs(3600)));
    waitTask(Notifications::cancel(9002));
    waitTask(Notifications::cancel(4242));  // unknown ids are ignored
    EXPECT_EQ(Notifications::timerCount(), 1);
    waitTask(Notifications::cancelAll());
    EXPECT_EQ(Notifications::timerCount(), 0);
}

TEST_F(NotificationsTest, LongWaitsAreReArmedInSteps) {
    // Months ahead: each step waits at most the cap and re-arms until due.
    Notifications::setMaxStepMsForTests(20);
    const QDateTime due = start.addDays(90);
    waitTask(Notifications::schedule(9100, QStringLiteral("纪念日"), QStringLiteral("到了"), due));
    spin(120);  // several steps; the pinned clock says it is not time yet
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(Notifications::hasTimer(9100));
    Clock::setFixed(due);
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }, 1000));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("纪念日 · 到了")});
    EXPECT_FALSE(Notifications::hasTimer(9100));
}

TEST_F(NotificationsTest, DueRemindersShowInScheduledOrderBeforeLaterOnes) {
    // One far ahead first: the ones due now must not wait behind it.
    waitTask(Notifications::schedule(9301, QStringLiteral("远"), QStringLiteral("x"), start.addSecs(3600)));
    waitTask(Notifications::schedule(9302, QStringLiteral("二"), QStringLiteral("b"), start));
    waitTask(Notifications::schedule(9303, QStringLiteral("一"), QStringLiteral("a"), start.addSecs(-60)));
    waitTask(Notifications::schedule(9304, QStringLiteral("撤"), QStringLiteral("c"), start.addSecs(-120)));
    waitTask(Notifications::cancel(9304));
    waitTask(Notifications::schedule(9305, QStringLiteral("三"), QStringLiteral("d"), start));
    ASSERT_TRUE(waitUntil([&] { return toasts.size() >= 3; }, 2000));
    spin(30);
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("二 · b"), QStringLiteral("一 · a"), QStringLiteral("三 · d")}));
    EXPECT_TRUE(Notifications::hasTimer(9301));
    EXPECT_EQ(Notifications::timerCount(), 1);
}

TEST_F(NotificationsTest, SwitchOffSilencesAndCancelsOnReschedule) {
    // A timer that fires while the switch is off shows nothing and is gone.
    waitTask(Notifications::schedule(7801, QStringLiteral("番茄钟"), QStringLiteral("完成"), start));
    Notifications::setEnabled(false);
    spin(50);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(Notifications::hasTimer(7801));

    // Scheduling with the switch off cancels the older timer of that id, so
    // it cannot fire later at its old time.
    Notifications::setEnabled(true);
    waitTask(Notifications::schedule(9200, QStringLiteral("旧提醒"), QStringLiteral("x"), start.addSecs(1)));
    Notifications::setEnabled(false);
    waitTask(Notifications::schedule(9200, QStringLiteral("新提醒"), QStringLiteral("y"), start.addSecs(2)));
    EXPECT_FALSE(Notifications::hasTimer(9200));
    Notifications::setEnabled(true);
    Clock::setFixed(start.addSecs(5));
    spin(100);
    EXPECT_TRUE(toasts.isEmpty());
}

namespace {

// A token source whose answers the test releases one by one.
struct SlowTokens {
    QList<int> delaysMs;
    int asked = 0;
    QCoro::Task<std::optional<std::pair<QString, QString>>> next() {
        const int delay = delaysMs.value(asked);
        const QString token = QStringLiteral("tok%1").arg(++asked);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
        co_return std::make_pair(token, QStringLiteral("production"));
    }
};

}  // namespace

TEST(PushBinding, StepsRunInOrderAndOnlyTheLatestRegisters) {
    tovra::test::TestServer server;
    Api::setBaseUrl(server.url(QStringLiteral("/plenkapi")));
    SlowTokens tokens{.delaysMs = {150, 10, 10}};
    PushBindingCoordinator binding([&] { return tokens.next(); }, &PushNotifications::registerDevice,
                                   &PushNotifications::unregisterDevice);

    // The first step is slow; a newer call is made meanwhile, so it gives up.
    auto first = binding.setActive(QStringLiteral("alice"), true);
    auto second = binding.setActive(QStringLiteral(" alice "), true);
    waitTask(std::move(second));
    waitTask(std::move(first));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().method, QByteArray("POST"));
    EXPECT_EQ(server.lastRequest().path(), QByteArray("/plenkapi/api/push/devices"));
    EXPECT_EQ(server.lastRequest().body, QByteArray(R"({"token":"tok2","environment":"production"})"));

    // Switching off unregisters the token that was registered.
    waitTask(binding.setActive(QStringLiteral("alice"), false));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.lastRequest().method, QByteArray("DELETE"));
    EXPECT_EQ(server.lastRequest().body, QByteArray(R"({"token":"tok2"})"));

    // A blank key or active false sends nothing more; a failing step never blocks the next.
    waitTask(binding.setActive(QStringLiteral("   "), true));
    waitTask(binding.setActive(std::nullopt, false));
    EXPECT_EQ(server.requestCount(), 2);
    server.enqueue({.status = 500, .body = R"({"err":"x"})"});
    waitTask(binding.setActive(QStringLiteral("bob"), true));
    waitTask(binding.setActive(QStringLiteral("bob"), true));
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_EQ(binding.sequence(), 7);

    // The desktop has no push token: the app's own binding never sends anything.
    server.clearRequests();
    waitTask(PushNotifications::setActive(QStringLiteral("alice"), true));
    EXPECT_EQ(server.requestCount(), 0);
    Api::setBaseUrl({});
}
