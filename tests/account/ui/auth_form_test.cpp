// The sign-in form: the local checks in their order, what a sign-in and a
// registration send, and the form driven like a user would.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "account/ui/auth_form_kit.h"
#include "account/auth_rules.h"
#include "account/ui/qr_login_view.h"
#include "services/api.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "theme/motion.h"
#include "toolkit/ui/navigator.h"
#include "widgets/menu.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using tovra::test::spin;
using tovra::test::waitUntil;

// Tests the sign-in form on two levels: a table of inputs goes through validateAuth alone, then an
// AuthFormKit hosted by a Navigator is driven with keys and clicks. The fixture's callbacks write
// to calls and registered, and its fail flag makes a sign-in throw, so tests can compare what the
// form shows with what it sends. Widgets are found by object name, and the event loop gets time to
// run after a click before state is read.
TEST(ValidateAuth, ChecksInOrder) {
    struct Case {
        const char* mode;
        const char* method;
        QString account;
        QString password;
        QString confirm;
        bool agreed;
        std::optional<QString> error;
    };
    const QString pw = QStringLiteral("secret1");
    // Left empty: no error means the input is accepted.
    const std::optional<QString> ok;
    const QString badPhone = QStringLiteral("请填写正确的 11 位手机号"), badMail = QStringLiteral("请填写正确的邮箱地址"),
                  agree = QStringLiteral("请先阅读并同意《用户协议》和《隐私政策》"), len = QStringLiteral("密码需 6-32 位"),
                  mismatch = QStringLiteral("两次输入的密码不一致");
    // The method counts only when registering. At login the text decides: "a@b" is judged as an
    // e-mail address although the method says phone, while a registration by phone rejects even a
    // valid address. Spaces and dashes are dropped from a number, so "139 0000 0001" passes as 11
    // digits, but "+86" is not stripped and fails.
    const Case cases[] = {
        {"login", "phone", "", pw, "", false, QStringLiteral("请填写手机号或邮箱")},
        {"login", "phone", "   ", pw, "", false, QStringLiteral("请填写手机号或邮箱")},
        {"register", "phone", "", pw, pw, true, badPhone},
        {"login", "phone", "139 0000 0001", pw, "", false, ok},
        {"login", "phone", "139-0000-0001", pw, "", false, ok},
        {"login", "phone", "+86 139 0000 0001", pw, "", false, badPhone},
        {"login", "phone", "12900000001", pw, "", false, badPhone},
        {"login", "phone", "1390000000", pw, "", false, badPhone},
        {"login", "phone", "a@b.cn", pw, "", false, ok},
        {"login", "phone", "a@b", pw, "", false, badMail},
        {"login", "phone", " A.b+c@mail.Example.COM ", pw, "", false, ok},
        {"login", "phone", "13900000001", "12345", "", false, len},
        {"login", "phone", "13900000001", "123456", "", false, ok},
        {"login", "phone", "13900000001", QString(32, QLatin1Char('x')), "", false, ok},
        {"login", "phone", "13900000001", QString(33, QLatin1Char('x')), "", false, len},
        {"login", "phone", "13900000001", "  sp  ", "", false, ok},  // white space counts
        {"register", "phone", "13900000001", "123", "", false, agree},  // agreement before length
        {"register", "phone", "13900000001", pw, "other1", true, mismatch},
        {"register", "phone", "13900000001", pw, pw, true, ok},
        {"register", "email", "13900000001", pw, pw, true, badMail},
        {"register", "email", "me@tovra.app", pw, pw, true, ok},
        {"register", "phone", "me@tovra.app", pw, pw, true, badPhone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.toStdString() + " / " + c.password.toStdString() + " / " + c.mode);
        // Filled by position, so the order has to follow the fields of AuthInput.
        AuthInput in{QString::fromLatin1(c.mode), QString::fromLatin1(c.method), c.account, c.password, c.confirm, c.agreed};
        EXPECT_EQ(validateAuth(in), c.error);
    }
    // The account as it is sent: a phone number loses its inner spaces and dashes, while an
    // address is trimmed at the ends.
    EXPECT_EQ(authAccount({QStringLiteral("login"), QStringLiteral("phone"), QStringLiteral(" 139 0000-0001 ")}),
              QStringLiteral("13900000001"));
    EXPECT_EQ(authAccount({QStringLiteral("login"), QStringLiteral("phone"), QStringLiteral(" a@b.cn ")}), QStringLiteral("a@b.cn"));
    // Both numbers are written in base 36 after the prefix: 36 * 36 + 1 = 1297 gives "101" and 35
    // gives "z".
    EXPECT_EQ(authTemporaryName(36 * 36 + 1, 35), QStringLiteral("新友101z"));
}

namespace {

// Hosts the form in a real window and records its callbacks. The form pointer is set when the
// route builds its page, so it is valid only once SetUp has pushed the route.
class AuthFormTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A global switch, so TearDown turns it off again for the tests that follow.
        TovraMotion::setReduced(true);
        root.resize(420, 900);
        // Owned by root, like the pages inside it. Nothing here deletes it by hand.
        nav = new Navigator(&root);
        nav->setGeometry(root.rect());
        Navigator::setRoot(nav);
        Route::Options o;
        // No transition, so the page does not have to slide in before a test can click on it.
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [this](Route&) {
            AuthFormArgs a;
            // In a lambda coroutine the captured this lives in the closure, not in the coroutine's
            // frame, so the stored callback has to outlive a call that is still running.
            a.onLogin = [this](QString account, QString password) -> QCoro::Task<> {
                // Recorded before the throw, so a failed attempt is in the list as well.
                calls << QStringLiteral("login %1 %2").arg(account, password);
                if (fail) throw ApiException(QStringLiteral("账号或密码错误"), 401);
                co_return;
            };
            a.onRegister = [this](AppRegisterForm f) -> QCoro::Task<> {
                registered = f;
                co_return;
            };
            a.onSuccess = [this](bool reg) -> QCoro::Task<> {
                // The flag prints as a digit: "success 0" after a sign-in, "success 1" after a
                // registration.
                calls << QStringLiteral("success %1").arg(reg);
                co_return;
            };
            a.onOpenLegal = [this](AuthLegalDoc d) { calls << (d == AuthLegalDoc::terms ? "terms" : "privacy"); };
            a.qrHint = QStringLiteral("扫一扫");
            // The QR operations answer from memory, so the QR view reaches pending without a
            // server reply.
            a.qrOps.create = []() -> QCoro::Task<QJsonObject> { co_return QJsonObject{{"id", "abc"}}; };
            a.qrOps.poll = [](QString) -> QCoro::Task<QJsonObject> { co_return QJsonObject{{"status", "pending"}}; };
            form = new AuthFormKit(a);
            return form;
        }));
        root.show();
        spin(10);
    }
    void TearDown() override {
        // The global pointer is cleared while the navigator still exists. It dies with root, after
        // TearDown.
        Navigator::setRoot(nullptr);
        TovraMotion::setReduced(false);
        AppFixture::TearDown();
    }
    // Null when the field is not in the form, which lets tests also use it to ask whether a field
    // is present.
    QLineEdit* edit(const char* name) {
        auto* f = form->findChild<TovraField*>(QString::fromLatin1(name));
        return f ? f->lineEdit() : nullptr;
    }
    Pressable* button(const char* name) { return form->findChild<Pressable*>(QString::fromLatin1(name)); }
    // The ASSERT leaves only this helper. The calling test records the failure and carries on.
    void click(const char* name) {
        Pressable* b = button(name);
        ASSERT_TRUE(b) << name;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        spin(5);
    }
    // The text counts only while its box is on screen, so wording left in a hidden label reads as
    // no error. isVisible() needs every ancestor shown, which is one reason SetUp shows root.
    QString error() {
        auto* l = form->findChild<TovraLabel*>(QStringLiteral("auth-error-text"));
        return l && l->parentWidget()->isVisible() ? l->text() : QString();
    }

    QWidget root;
    Navigator* nav = nullptr;
    AuthFormKit* form = nullptr;
    QStringList calls;
    std::optional<AppRegisterForm> registered;
    bool fail = false;
};

}  // namespace

// The form opens with the account field focused; Tab walks the form in
// reading order, every stop showing its focus, and reaches the submit button.
TEST_F(AuthFormTest, OpensOnTheAccountFieldAndTabsInReadingOrder) {
    // Qt reports a focus widget only for the active window, so the test has to wait for activation
    // first.
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    spin(5);
    EXPECT_EQ(QApplication::focusWidget(), edit("auth-account"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit("auth-password"));
    // Starts at 1 for the Tab already pressed above.
    int tabs = 1;
    // The limit of 12 ends the loop if the button can never be reached.
    while (QApplication::focusWidget() != button("auth-submit") && tabs < 12) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ++tabs;
        // Line edits are stops as well, but the ring is checked only on Pressables.
        if (auto* p = qobject_cast<Pressable*>(QApplication::focusWidget()))
            EXPECT_TRUE(p->hasFocusRing()) << p->accessibleName().toStdString();
    }
    EXPECT_EQ(QApplication::focusWidget(), button("auth-submit"));
    EXPECT_LE(tabs, 4) << "account, password, then the way to the submit button is short";
    EXPECT_TRUE(button("auth-submit")->hasFocusRing());
}

// One failed and one successful attempt in the same form, to show that an error leaves it usable.
TEST_F(AuthFormTest, SignInSendsTheDigitsAndReportsFailures) {
    QTest::keyClicks(edit("auth-account"), QStringLiteral("139 0000 0001"));
    QTest::keyClicks(edit("auth-password"), QStringLiteral("pass word"));
    fail = true;
    // Return in the password field submits, just like the button used for the second attempt.
    QTest::keyClick(edit("auth-password"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), QStringLiteral("账号或密码错误"));
    // Busy has to be released after a failure, since a busy form ignores the next submit.
    EXPECT_FALSE(form->controller()->busy());
    fail = false;
    QTest::keyClick(edit("auth-account"), Qt::Key_1);  // typing clears the error
    EXPECT_EQ(error(), QString());
    // Takes back the extra "1", which would have made the number 12 digits long.
    QTest::keyClick(edit("auth-account"), Qt::Key_Backspace);
    click("auth-submit");
    ASSERT_TRUE(waitUntil([&] { return calls.contains(QStringLiteral("success 0")); }));
    // The first entry stems from the failed attempt. The number went out without its spaces, while
    // the password kept the one inside it.
    EXPECT_EQ(calls.first(), QStringLiteral("login 13900000001 pass word"));
    tovra::test::saveShot(&root, QStringLiteral("auth-login"));
}

// Goes through the refusals in the order a user meets them, fixing one at a time, until the
// registration is sent.
TEST_F(AuthFormTest, RegistrationNeedsTheAgreementAndSendsOneMethod) {
    QTest::keyClicks(edit("auth-password"), QStringLiteral("secret1"));
    form->controller()->selectMode(QStringLiteral("register"));
    spin(5);
    ASSERT_TRUE(edit("auth-password-confirm"));
    EXPECT_EQ(edit("auth-password")->text(), QStringLiteral("secret1"));  // texts stay across modes
    // The account is still empty, the box unticked and the confirmation blank. The account is
    // complained about first.
    click("auth-submit");
    EXPECT_EQ(error(), QStringLiteral("请填写正确的 11 位手机号"));

    // The method menu: e-mail.
    click("auth-method-select");
    ASSERT_TRUE(waitUntil([&] { return nav->popupCount() == 1; }));
    // Searched under the navigator, because the menu is a popup there and not a child of the form.
    auto* option = nav->findChild<Pressable*>(QStringLiteral("auth-method-option-email"));
    ASSERT_TRUE(option);
    QTest::mouseClick(option, Qt::LeftButton, {}, option->rect().center());
    // The choice may arrive after the click has returned, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return form->controller()->method() == QLatin1String("email"); }));
    EXPECT_EQ(error(), QString());  // another method clears the error
    QTest::keyClicks(edit("auth-account"), QStringLiteral("me@tovra.app"));

    // The confirmation is still blank here, yet the error names the agreement, so that check comes
    // before the comparison of the two passwords.
    click("auth-submit");
    EXPECT_EQ(error(), QStringLiteral("请先阅读并同意《用户协议》和《隐私政策》"));
    click("auth-agree");
    EXPECT_TRUE(form->controller()->agreed());
    EXPECT_EQ(error(), QString());
    QTest::keyClicks(edit("auth-password-confirm"), QStringLiteral("secret1"));
    tovra::test::saveShot(&root, QStringLiteral("auth-register"));
    click("auth-submit");
    ASSERT_TRUE(waitUntil([&] { return calls.contains(QStringLiteral("success 1")); }));
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->email, QStringLiteral("me@tovra.app"));
    // Only the chosen method's field is filled; the other one stays empty.
    EXPECT_TRUE(registered->phone.isEmpty());
    // No name was typed in, so the form supplies a temporary one with this prefix.
    EXPECT_TRUE(registered->name.startsWith(QStringLiteral("新友")));
    EXPECT_EQ(registered->password, QStringLiteral("secret1"));

    // Back to login and register again: the box starts unticked.
    form->controller()->selectMode(QStringLiteral("login"));
    form->controller()->selectMode(QStringLiteral("register"));
    EXPECT_FALSE(form->controller()->agreed());
}

TEST_F(AuthFormTest, LegalLinksAndQrMode) {
    click("auth-terms");
    click("auth-privacy");
    // One call for each link, in click order, and nothing else has been called so far.
    EXPECT_EQ(calls, (QStringList{"terms", "privacy"}));
    click("auth-qr");
    ASSERT_TRUE(form->qrView());
    EXPECT_TRUE(tovra::test::findLabel(form, QStringLiteral("扫一扫")));
    // The session is created asynchronously. Only once it is pending is there a payload to draw as
    // a code.
    ASSERT_TRUE(waitUntil([&] { return form->qrView()->controller()->status() == QLatin1String("pending"); }));
    EXPECT_FALSE(form->qrView()->codeImage().isNull());
    tovra::test::saveShot(&root, QStringLiteral("auth-qr"));
    QrLoginView* qr = form->qrView();
    click("auth-qr-back");
    // The view exists only in QR mode, so going back makes this null and brings the account field
    // back.
    EXPECT_FALSE(form->qrView());
    EXPECT_TRUE(edit("auth-account"));
    click("auth-qr");
    EXPECT_NE(form->qrView(), qr);  // a fresh session with every entry
}

TEST_F(AuthFormTest, BusyIgnoresModeChipsAndSubmit) {
    // Calling selectMode() directly shows that the controller itself refuses while busy, not just
    // the chips on screen.
    form->setBusy(true);
    form->controller()->selectMode(QStringLiteral("register"));
    EXPECT_EQ(form->controller()->mode(), QStringLiteral("login"));
    click("auth-submit");
    EXPECT_TRUE(calls.isEmpty());
    // The very same call works once busy is lifted, so busy was what held it back.
    form->setBusy(false);
    form->controller()->selectMode(QStringLiteral("register"));
    EXPECT_EQ(form->controller()->mode(), QStringLiteral("register"));
}
