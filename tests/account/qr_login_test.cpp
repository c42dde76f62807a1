// QR sign-in as a state machine, ticked by hand, against the test back end.
#include "account/qr_login_controller.h"
#include "services/qr_code.h"
#include "support/app_state_fixture.h"

using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Walks a QrLoginController through creation, countdown, polling and confirmation by calling
// create(), poll() and countdownTick() directly. Replies are queued on the fixture's server ahead
// of the request meant to receive them, and the requests it saw are compared afterwards. The apply
// hook notes the token and then hands it to AppState, so a test can check both what the controller
// passed on and who ended up signed in. The last test stands apart and checks the QR matrix and
// its image.
class QrLoginTest : public tovra::test::AppStateFixture {
protected:
    // A machine whose ticks only run when the test says so.
    std::unique_ptr<QrLoginController> make() {
        // Only apply is replaced. Creation and polling keep their default operations, which is why
        // they show up as requests on the server.
        QrLoginController::Ops ops;
        ops.apply = [this](QString token, QJsonObject user) -> QCoro::Task<> {
            // Noted before the await, so the token is listed even if the sign-in suspends or
            // throws.
            applied << token;
            co_await AppState::instance().applyQrLogin(token, user);
        };
        auto c = std::make_unique<QrLoginController>(ops, false);
        // The lambda captures the fixture. The connection ends with the controller, which is a
        // local of the test and so goes first.
        QObject::connect(c.get(), &QrLoginController::confirmed, [this] { ++confirmations; });
        return c;
    }
    void createReply(const QByteArray& body) { server.enqueue({.body = body}); }
    QStringList applied;
    int confirmations = 0;
};

}  // namespace

TEST_F(QrLoginTest, CreatesCountsDownAndExpires) {
    auto qr = make();
    EXPECT_EQ(qr->status(), QStringLiteral("creating"));
    EXPECT_EQ(qr->statusLine(), QStringLiteral("正在生成二维码…"));
    // No expiresIn in the reply, so the default validity applies: 300 seconds, shown as 05:00.
    createReply(R"({"id":"s-1"})");
    waitTask(qr->create());
    EXPECT_EQ(qr->status(), QStringLiteral("pending"));
    EXPECT_EQ(qr->countdown(), QStringLiteral("05:00"));
    EXPECT_EQ(qr->payload(), QStringLiteral("tovra://qr?id=s-1"));
    EXPECT_TRUE(qr->timersRunning());
    EXPECT_EQ(requestsTo("/plenkapi/api/auth/qr/create").size(), 1);
    // 300 - 299 leaves one second, so the code is still valid here and the next tick is the one
    // that expires it.
    for (int i = 0; i < 299; ++i) qr->countdownTick();
    EXPECT_EQ(qr->countdown(), QStringLiteral("00:01"));
    qr->countdownTick();
    EXPECT_EQ(qr->status(), QStringLiteral("expired"));
    EXPECT_EQ(qr->statusLine(), QStringLiteral("二维码已过期"));
    EXPECT_EQ(qr->refreshLabel(), QStringLiteral("刷新二维码"));
    EXPECT_FALSE(qr->timersRunning());
    EXPECT_EQ(QrLoginController::countdownText(61), QStringLiteral("01:01"));

    // Refresh: a new session; one second of validity expires at the first tick.
    createReply(R"({"id":42,"expiresIn":1.9})");
    waitTask(qr->create());
    // A numeric id is accepted and kept as text.
    EXPECT_EQ(qr->id(), QStringLiteral("42"));
    // 1.9 is cut to 1, not rounded to 2.
    EXPECT_EQ(qr->secondsLeft(), 1);
    qr->countdownTick();
    EXPECT_EQ(qr->status(), QStringLiteral("expired"));
}

TEST_F(QrLoginTest, FailedCreationOffersReload) {
    struct Case {
        tovra::test::HttpReply reply;
        QString line;
    };
    // In order: no id, an empty id, a refusal whose own err text is shown, and a validity that is
    // not a number.
    const Case cases[] = {
        {{.body = R"({"expiresIn":300})"}, QStringLiteral("二维码创建失败")},
        {{.body = R"({"id":""})"}, QStringLiteral("二维码创建失败")},
        {{.status = 429, .body = R"({"err":"操作太频繁"})"}, QStringLiteral("操作太频繁")},
        {{.body = R"({"id":"x","expiresIn":"soon"})"}, QStringLiteral("二维码有效期无效")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        auto qr = make();
        server.enqueue(c.reply);
        waitTask(qr->create());
        EXPECT_EQ(qr->status(), QStringLiteral("error"));
        EXPECT_EQ(qr->statusLine(), c.line);
        EXPECT_EQ(qr->refreshLabel(), QStringLiteral("重新加载"));
        EXPECT_FALSE(qr->timersRunning());
        // No id survives a failure, not even in the last case, where the reply did carry "x".
        EXPECT_FALSE(qr->id());
    }
}

TEST_F(QrLoginTest, PollWaitsThenSignsInOnConfirmation) {
    auto qr = make();
    createReply(R"({"id":"s-2"})");
    waitTask(qr->create());
    server.enqueue({.body = R"({"status":"pending"})"});
    waitTask(qr->poll());
    // "scanned" is not a state of its own here: the machine stays pending until it is confirmed.
    server.enqueue({.body = R"({"status":"scanned"})"});
    waitTask(qr->poll());
    EXPECT_EQ(qr->status(), QStringLiteral("pending"));
    // A network failure is invisible: the next tick polls again.
    server.enqueue({.dropConnection = true});
    waitTask(qr->poll());
    EXPECT_EQ(qr->status(), QStringLiteral("pending"));
    // The flag has to fall after a failure too, because a poll made while it is set sends nothing.
    EXPECT_FALSE(qr->pollInFlight());
    server.enqueue({.body = R"({"status":"confirmed","token":"tok-9","user":{"name":"阿青","profileDone":true}})"});
    waitTask(qr->poll());
    EXPECT_EQ(qr->status(), QStringLiteral("confirmed"));
    EXPECT_EQ(qr->statusLine(), QStringLiteral("扫码成功，正在登录…"));
    EXPECT_EQ(applied, QStringList{QStringLiteral("tok-9")});
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(app().user()->name, QStringLiteral("阿青"));
    const auto polls = requestsTo("/plenkapi/api/auth/qr/poll");
    ASSERT_GE(polls.size(), 4);  // the dropped connection may be retried by the client
    EXPECT_EQ(polls.first().body, QByteArray(R"({"id":"s-2"})"));
    EXPECT_TRUE(polls.first().header("X-Plenk-Token").isEmpty());
}

TEST_F(QrLoginTest, ConfirmationWithoutTokenSignsNobodyIn) {
    auto qr = make();
    createReply(R"({"id":"s-3"})");
    waitTask(qr->create());
    // Confirmed but without a token: the status changes and the timers stop, yet the confirmed
    // signal is not emitted.
    server.enqueue({.body = R"({"status":"confirmed","user":{"name":"x"}})"});
    waitTask(qr->poll());
    EXPECT_EQ(qr->status(), QStringLiteral("confirmed"));
    EXPECT_FALSE(qr->timersRunning());
    EXPECT_EQ(confirmations, 0);
    EXPECT_FALSE(app().signedIn());
}

TEST_F(QrLoginTest, LateConfirmationOfARefreshedCodeIsIgnored) {
    auto qr = make();
    createReply(R"({"id":"old"})");
    waitTask(qr->create());
    // The 200 ms delay keeps this answer on its way while the code is replaced below.
    server.enqueue({.body = R"({"status":"confirmed","token":"t-old","user":{"name":"x"}})", .delayMs = 200});
    // Not awaited on purpose: the call returns with its request still in flight.
    qr->poll();
    ASSERT_TRUE(qr->pollInFlight());
    qr->poll();  // a tick while one is in flight sends nothing
    createReply(R"({"id":"new"})");
    waitTask(qr->create());
    EXPECT_EQ(qr->id(), QStringLiteral("new"));
    // Exactly one request, although poll() was called twice.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/plenkapi/api/auth/qr/poll").size() == 1; }));
    // Longer than the 200 ms delay, so the old answer has arrived by now. Without this wait the
    // checks below would pass merely because nothing had come yet.
    tovra::test::spin(400);
    EXPECT_EQ(qr->status(), QStringLiteral("pending"));
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_FALSE(app().signedIn());
    // The new code polls on its own.
    server.enqueue({.body = R"({"status":"pending"})"});
    waitTask(qr->poll());
    EXPECT_EQ(requestsTo("/plenkapi/api/auth/qr/poll").last().body, QByteArray(R"({"id":"new"})"));
}

TEST(QrCode, EncodesThePayload) {
    const QrMatrix m = qrEncode(QStringLiteral("tovra://qr?id=0123456789abcdef"));
    // 21 modules a side is the smallest standard QR code.
    EXPECT_GE(m.size, 21);
    // A finder pattern is 7 modules wide, so its dark corners sit at 0 and 6.
    EXPECT_TRUE(m.at(0, 0) && m.at(6, 0) && m.at(0, 6));  // a finder pattern's corners
    const QImage img = qrCodeImage(QStringLiteral("tovra://qr?id=x"), 160);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(160, 160));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::white));  // the quiet zone
}
