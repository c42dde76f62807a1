// The running app against the local back end: a new user registers, completes
// the profile and lands on the shell route; signs out, signs in with the form,
// then by QR code confirmed from another device; the legal texts open.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/splash_gate.h"
#include "app/tovra_app.h"
#include "devserver_fixture.h"
#include "account/ui/legal_page.h"
#include "account/ui/login_page.h"
#include "account/ui/profile_dialog.h"
#include "account/ui/qr_login_view.h"
#include "shell/root_shell.h"
#include "theme/motion.h"
#include "toolkit/ui/navigator.h"
#include "widgets/pressable.h"
#include "widgets/tovra_field.h"

using namespace devserver_test;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

const QString kFlowPhone = QStringLiteral("13600000022");
const QString kFlowPassword = QStringLiteral("Orange-22");

// Runs the whole app window against the fixture's server. The helpers find widgets by object name
// in whatever view the gate shows at that moment.
class LoginFlowTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        // This and the next settings are static and outlive the app, so they are made before it is
        // built and undone in TearDown.
        TovraMotion::setReduced(true);
        TovraApp::setThemeApplier([](bool) {});
        BootGateHooks h;
        // A task that finishes at once, so start-up has nothing to wait for in this step.
        h.prepareBackground = []() -> QCoro::Task<> { co_return; };
        TovraApp::setBootHooksForTests(h);
        root = std::make_unique<TovraApp>();
        root->resize(1024, 768);
        root->show();
        gate = root->gate();
    }
    void TearDown() override {
        // The app goes first, while its hooks are still set and before the base fixture is torn
        // down.
        root.reset();
        TovraApp::setBootHooksForTests(std::nullopt);
        TovraApp::setThemeApplier({});
        TovraMotion::setReduced(false);
        DevServerFixture::TearDown();
    }
    // Polls until the gate shows the route, and gives false once the time is up. The gate pointer
    // turns null if the widget is destroyed, so it is tested on each poll.
    bool reach(const QString& key, int ms = 8000) {
        return waitUntil([&] { return gate && gate->currentKey() == key; }, ms);
    }
    // Looked up afresh on each call and null unless the sign-in page is showing. Callers wait for
    // the "login" route first, because type and click use the widget without a check.
    AuthFormKit* form() {
        auto* page = gate ? qobject_cast<TovraLoginPage*>(gate->currentView()) : nullptr;
        return page ? page->form() : nullptr;
    }
    void type(QWidget* in, const char* name, const QString& text) {
        auto* f = in->findChild<TovraField*>(QString::fromLatin1(name));
        ASSERT_TRUE(f) << name;
        // Selecting everything first makes the insert replace any text already in the field.
        f->lineEdit()->selectAll();
        f->lineEdit()->insert(text);  // as typed (QTest cannot type Chinese)
    }
    void click(QWidget* in, const char* name) {
        auto* b = in->findChild<Pressable*>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    Navigator* nav() const { return root->navigator(); }

    std::unique_ptr<TovraApp> root;
    QPointer<SplashGate> gate;
};

}  // namespace

// One account and one app run through all the steps, so each relies on where the last one ended:
// registering makes the user that both later sign-ins need.
TEST_F(LoginFlowTest, RegisterProfileSignOutSignInAndQr) {
    ASSERT_TRUE(reach(QStringLiteral("login")));

    // The legal texts open over the sign-in page and close again.
    click(form(), "auth-terms");
    ASSERT_TRUE(waitUntil([&] { return nav()->findChild<LegalPage*>() != nullptr; }));
    EXPECT_TRUE(tovra::test::findLabel(nav()->findChild<LegalPage*>(), QStringLiteral("用户协议")));
    nav()->maybePop();
    // The form must be uncovered again before the next step uses it.
    ASSERT_TRUE(waitUntil([&] { return !nav()->canPop(); }));

    // Register: the profile dialog follows the shell.
    form()->controller()->selectMode(QStringLiteral("register"));
    // Lets the event loop run so the form can take on register mode before its confirm field is
    // looked up.
    spin(5);
    type(form(), "auth-account", kFlowPhone);
    type(form(), "auth-password", kFlowPassword);
    type(form(), "auth-password-confirm", kFlowPassword);
    click(form(), "auth-agree");
    click(form(), "auth-submit");
    ASSERT_TRUE(reach(QStringLiteral("shell")));
    auto* shell = qobject_cast<RootShell*>(gate->currentView());
    ASSERT_TRUE(shell) << "the root shell on Home";
    EXPECT_EQ(shell->currentIndex(), 0);
    ProfileDialog* profile = nullptr;
    // The dialog may come later than the shell, so the search is repeated, and the assignment in
    // the condition keeps the pointer it finds.
    ASSERT_TRUE(waitUntil([&] { return (profile = nav()->findChild<ProfileDialog*>()); }));
    EXPECT_TRUE(tovra::test::findLabel(profile, QStringLiteral("完善资料")));
    type(profile, "profile-name", QStringLiteral("小橙"));
    click(profile, "profile-save");
    ASSERT_TRUE(waitUntil([&] { return nav()->findChild<ProfileDialog*>() == nullptr; }));
    ASSERT_TRUE(AppState::instance().user());
    EXPECT_EQ(AppState::instance().user()->name, QStringLiteral("小橙"));
    EXPECT_TRUE(AppState::instance().user()->profileDone);

    // Sign out, then in with the form: no profile dialog this time.
    waitTask(AppState::instance().logout());
    ASSERT_TRUE(reach(QStringLiteral("login")));
    type(form(), "auth-account", kFlowPhone);
    type(form(), "auth-password", kFlowPassword);
    click(form(), "auth-submit");
    ASSERT_TRUE(reach(QStringLiteral("shell")));
    // Absence cannot be waited for, so the dialog gets 50 ms in which it could still appear.
    spin(50);
    EXPECT_FALSE(nav()->findChild<ProfileDialog*>());

    // Sign out, then in by QR code, confirmed by another signed-in device.
    waitTask(AppState::instance().logout());
    ASSERT_TRUE(reach(QStringLiteral("login")));
    const QString otherDevice =
        waitTask(Api::login(kFlowPhone, kFlowPassword)).value(QStringLiteral("token")).toString();
    // Drops whatever token the app holds, so the one checked at the end must come from the QR
    // sign-in.
    Api::setToken({});
    click(form(), "auth-qr");
    QrLoginView* qr = nullptr;
    // The view is fetched again on each poll as it may not exist right after the click. The id is
    // read only once the status is "pending".
    ASSERT_TRUE(waitUntil([&] {
        qr = form() ? form()->qrView() : nullptr;
        return qr && qr->controller()->status() == QLatin1String("pending");
    }));
    const QString id = *qr->controller()->id();
    EXPECT_EQ(raw("POST", QStringLiteral("/api/auth/qr/confirm"), R"({"id":")" + id.toUtf8() + "\"}", otherDevice).status,
              200);
    // The confirmation went to the server from outside the app, which has to learn of it by
    // itself, hence 15 seconds instead of 8.
    ASSERT_TRUE(reach(QStringLiteral("shell"), 15000));
    EXPECT_EQ(AppState::instance().user()->name, QStringLiteral("小橙"));
    EXPECT_FALSE(Api::token().isEmpty());
    // The confirming device lends only its approval: this device must get a token of its own.
    EXPECT_NE(Api::token(), otherDevice);
}
