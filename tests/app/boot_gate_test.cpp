// The boot gate's view table against the test back end, its minimum splash
// time on a pinned clock, and a sign-out from deep inside the app.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/splash_gate.h"
#include "app/tovra_app.h"
#include "account/ui/login_page.h"
#include "shell/root_shell.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "widgets/tovra_button.h"

using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// The server's answer about the signed-in user. Its name is what the unreadable-user test expects
// to find in the app state.
const QByteArray kMe = R"({"user":{"name":"小满","av":null,"bday":{"month":3,"day":7},"profileDone":true}})";

// Runs a real TovraApp with the gate's waiting replaced by hooks. Tests prepare storage and hooks,
// call start(), then wait with reach() and compare the views recorded in keys or the waits
// recorded in delays.
class BootGateTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // An applier that does nothing, so starting the app does not restyle the test process.
        TovraApp::setThemeApplier([](bool) {});
        server.route("GET", "/plenkapi/api/auth/me", {.body = kMe});
    }
    void TearDown() override {
        // The app goes first, while its hooks, theme applier and the base fixture's state still
        // exist.
        app.reset();
        TovraApp::setBootHooksForTests(std::nullopt);
        TovraApp::setThemeApplier({});
        AppStateFixture::TearDown();
    }
    BootGateHooks hooks() {
        BootGateHooks h;
        h.prepareBackground = []() -> QCoro::Task<> { co_return; };
        // Records how long the gate asked to wait, then calls back on the next event loop turn.
        // The minimum splash time can be checked without spending it.
        h.delay = [this](int ms, std::function<void()> done) {
            delays.append(ms);
            QTimer::singleShot(0, std::move(done));
        };
        return h;
    }
    // The hooks must be in place before TovraApp is constructed. A failed ASSERT here leaves only
    // this helper, not the calling test.
    void start(BootGateHooks h) {
        TovraApp::setBootHooksForTests(std::move(h));
        app = std::make_unique<TovraApp>();
        app->resize(390, 844);
        app->show();
        gate = app->gate();
        ASSERT_TRUE(gate);
        // The first view exists before the signal is connected, so it is noted by hand.
        keys.append(gate->currentKey());
        QObject::connect(gate->gate(), &BootGate::viewChanged, gate, [this] {
            // A signal that leaves the key unchanged adds nothing, but a view that comes back
            // later is listed again, as in splash, boot-error, splash, login.
            if (keys.last() != gate->currentKey()) keys.append(gate->currentKey());
        });
    }
    // Call this before start(). Both writes are awaited, so the token and the user are stored by
    // the time the gate reads them.
    void storeSignIn(const QString& userJson) {
        waitTask(CredentialStore::instance().write(QStringLiteral("stored-token")));
        waitTask(Prefs::setString(QStringLiteral("vorel_auth_user"), userJson));
    }
    bool reach(const QString& key) { return waitUntil([&] { return gate && gate->currentKey() == key; }); }

    std::unique_ptr<TovraApp> app;
    // Belongs to app's widget tree and is valid only as long as app is; start() sets it anew.
    SplashGate* gate = nullptr;
    QStringList keys;
    QList<int> delays;
};

}  // namespace

TEST_F(BootGateTest, SignedOutStartShowsTheSignInPage) {
    start(hooks());
    // Holds because start() returns before the event loop has moved the gate on from its first
    // view.
    EXPECT_EQ(gate->currentKey(), QStringLiteral("splash"));
    ASSERT_TRUE(reach(QStringLiteral("login")));
    auto* page = qobject_cast<TovraLoginPage*>(gate->currentView());
    ASSERT_TRUE(page);
    EXPECT_TRUE(tovra::test::findLabel(page, QStringLiteral("欢迎回来")));
    // Comparing the whole list also proves that no other view appeared in between.
    EXPECT_EQ(keys, (QStringList{"splash", "login"}));
    tovra::test::saveShot(app.get(), QStringLiteral("gate-login"));
}

TEST_F(BootGateTest, StoredSignInEntersTheShellWithoutTheSignInPage) {
    storeSignIn(QStringLiteral(R"({"name":"小满","profileDone":true})"));
    start(hooks());
    ASSERT_TRUE(reach(QStringLiteral("shell")));
    EXPECT_EQ(keys, (QStringList{"splash", "entering", "shell"}));
    auto* shell = qobject_cast<RootShell*>(gate->currentView());
    ASSERT_TRUE(shell) << "the root shell on Home";
    EXPECT_EQ(shell->currentIndex(), 0);
}

TEST_F(BootGateTest, UnreadableStoredUserWaitsForTheConfirmation) {
    storeSignIn(QStringLiteral("{not json"));
    // A loaded machine may take longer than the real half second to answer.
    BootGateHooks h = hooks();
    h.sessionWaitMs = 30000;
    start(h);
    ASSERT_TRUE(reach(QStringLiteral("shell")));
    EXPECT_FALSE(keys.contains(QStringLiteral("login")));
    // The stored text is not JSON and carries no name, so this one can only have come from the
    // server's answer.
    EXPECT_EQ(AppState::instance().user()->name, QStringLiteral("小满"));
}

TEST_F(BootGateTest, StartUpFailureShowsRetryThatBootsAgain) {
    BootGateHooks h = hooks();
    int runs = 0;
    // The first run fails and the second does the real initialisation, so the counter shows that
    // the retry button ran init again.
    h.init = [&runs]() -> QCoro::Task<> {
        if (++runs == 1) throw ApiException(QStringLiteral("存储打不开"));
        co_await AppState::instance().init();
    };
    start(h);
    ASSERT_TRUE(reach(QStringLiteral("boot-error")));
    EXPECT_TRUE(tovra::test::findLabel(gate, QStringLiteral("Tovra 启动失败")));
    EXPECT_TRUE(tovra::test::findLabel(gate, QStringLiteral("存储打不开")));
    auto* retry = gate->findChild<TovraButton*>(QStringLiteral("bootRetry"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(reach(QStringLiteral("login")));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(keys, (QStringList{"splash", "boot-error", "splash", "login"}));
}

// The gate asks only for what is left of 450 ms after init: 100 ms of work leaves 350, no work
// leaves 450, and 3000 ms leaves nothing, so the delay hook must not be called at all.
TEST_F(BootGateTest, SplashStaysAtLeast450Milliseconds) {
    struct Case {
        qint64 initMs;
        QList<int> waits;
    };
    for (const Case& c : {Case{100, {350}}, Case{3000, {}}, Case{0, {450}}}) {
        SCOPED_TRACE(c.initMs);
        // Each case needs a first start: the old app is destroyed before the state under it is
        // reset, and the recorded waits and views are emptied.
        app.reset();
        AppState::instance().resetForTests();
        delays.clear();
        keys.clear();
        BootGateHooks h = hooks();
        const qint64 ms = c.initMs;
        h.init = [ms]() -> QCoro::Task<> {
            // Moves the pinned clock, so init seems to take this long without any real waiting.
            Clock::advance(ms);
            co_await AppState::instance().init();
        };
        start(h);
        ASSERT_TRUE(reach(QStringLiteral("login")));
        EXPECT_EQ(delays, c.waits);
    }
}

TEST_F(BootGateTest, TheSignInPageTakesInputWhileItFadesIn) {
    // Created before start(), so the gate's fade moves only when the test advances it.
    tovra::test::SteppingAnimationDriver clock;
    start(hooks());
    ASSERT_TRUE(reach(QStringLiteral("login")));
    QWidget* page = gate->currentView();
    ASSERT_TRUE(page);
    // Held at the switch's first frame: the fade has only begun.
    clock.advance(16);
    ASSERT_TRUE(gate->switching());
    auto* layer = gate->findChild<QWidget*>(QStringLiteral("gateSwitch"));
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the pointer reaches the page";

    // Keys: the focus is in the page at once.
    QWidget* focus = app->focusWidget();
    // This is the window's own focus widget, which is set even when the window is not active on
    // the test machine.
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus == page || page->isAncestorOf(focus)) << focus->metaObject()->className();
    // The pointer: a press on the form's first field finds the field itself.
    QLineEdit* field = nullptr;
    for (QLineEdit* e : page->findChildren<QLineEdit*>())
        if (e->isVisible() && !field) field = e;
    ASSERT_TRUE(field);
    const QPoint at = field->mapTo(app.get(), field->rect().center());
    // childAt skips widgets that are transparent for the mouse, so it finds the field under the
    // fade layer. This check matters because the click below is sent straight to the field and
    // would arrive even if something covered it.
    EXPECT_EQ(app->childAt(at), field);
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QTest::keyClicks(field, QStringLiteral("138"));
    EXPECT_EQ(field->text(), QStringLiteral("138"));
    EXPECT_TRUE(gate->switching()) << "all of it while the page fades in";
    // From then on the fade draws the live page, so what is typed shows.
    EXPECT_TRUE(layer->property("followsPage").toBool());
    clock.advanceInFrames(120);
    tovra::test::saveShot(app.get(), QStringLiteral("gate-login-typed-while-fading-in"));

    // A full switch length on top of the time already spent is sure to pass the end of the fade.
    // The events processed next let the gate finish the switch.
    clock.advanceInFrames(SplashGate::kSwitchMs);
    QCoreApplication::processEvents();
    EXPECT_FALSE(gate->switching());
    // The text is still there, so the page typed into during the fade is the one that stays.
    EXPECT_EQ(field->text(), QStringLiteral("138"));
}

TEST_F(BootGateTest, SignOutOnADeepPageReturnsToTheSignInPage) {
    storeSignIn(QStringLiteral(R"({"name":"小满","profileDone":true})"));
    start(hooks());
    ASSERT_TRUE(reach(QStringLiteral("shell")));
    Navigator* nav = app->navigator();
    nav->pushNamed(QStringLiteral("/ledger"));
    // A dialog over a pushed page gives the sign-out both kinds of route to clear above the gate's
    // own.
    Route::Options d;
    d.kind = Route::Kind::Dialog;
    nav->push(new Route(d, [](Route&) { return new QWidget; }));
    ASSERT_TRUE(waitUntil([&] { return nav->popupCount() == 1; }));
    waitTask(AppState::instance().logout());
    ASSERT_TRUE(reach(QStringLiteral("login")));
    // Waited for separately from the login view, so the test does not depend on which of the two
    // happens first. Only the gate's route may remain.
    ASSERT_TRUE(waitUntil([&] { return !nav->canPop(); }));
    EXPECT_EQ(nav->popupCount(), 0);
    EXPECT_TRUE(qobject_cast<TovraLoginPage*>(gate->currentView()));
}
