// Pictures of the sign-in screens at the phone, tablet and wide sizes, light
// and dark, under <build>/test-shots; the test checks that each screen has
// its main control on screen.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "app/splash_screen.h"
#include "account/ui/legal_page.h"
#include "account/ui/login_page.h"
#include "account/ui/profile_dialog.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/modal.h"
#include "widgets/glass_surface.h"
#include "widgets/paper.h"

#include <QVBoxLayout>

using tovra::test::spin;

namespace {

struct Size {
    const char* name;
    int w, h;
};
const Size kSizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};

// Every picture is taken in one test body, so the fixture only has to set the process-wide state
// that the shots share and put it back afterwards.
class ScreensShotTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        TovraMotion::setReduced(true);
    }
    // Theme and reduced motion are set through static calls and would outlive this test, so both
    // go back to light and full motion before the base fixture is torn down.
    void TearDown() override {
        TovraContext::applyAppTheme(false);
        TovraMotion::setReduced(false);
        AppFixture::TearDown();
    }
    // Builds the screen on a fresh navigator at every size and theme.
    void shoot(const QString& name, const std::function<void(Navigator*)>& build, const char* mustHave) {
        // One call takes 2 themes times 3 sizes, so 6 pictures. The theme is applied before the
        // screen is built, so the widgets are constructed under the theme they are shown in.
        for (bool dark : {false, true}) {
            TovraContext::applyAppTheme(dark);
            for (const Size& s : kSizes) {
                // Root lives for one picture and owns the navigator as its child. Each size and
                // theme therefore starts from new widgets, and nothing scrolled or typed carries
                // over.
                QWidget root;
                root.resize(s.w, s.h);
                auto* nav = new Navigator(&root);
                nav->setGeometry(root.rect());
                Navigator::setRoot(nav);
                root.show();
                build(nav);
                spin(30);
                // The lookup goes by object name through all descendants of root. EXPECT rather
                // than ASSERT lets the picture be saved even when the control is missing, which
                // helps to see why.
                EXPECT_TRUE(root.findChild<QWidget*>(QString::fromLatin1(mustHave))) << name.toStdString();
                // A wrapping label shorter than its text needs is clipped on screen.
                for (QLabel* l : root.findChildren<QLabel*>()) {
                    // Hidden, single-line and empty labels are skipped, because the height check
                    // only makes sense for wrapped text that is shown.
                    if (!l->isVisibleTo(&root) || !l->wordWrap() || l->text().isEmpty()) continue;
                    EXPECT_GE(l->height(), l->heightForWidth(l->width()))
                        << name.toStdString() << " " << s.name << ": " << l->text().left(20).toStdString();
                }
                tovra::test::saveShot(&root, QStringLiteral("screen-%1-%2-%3").arg(name, QString::fromLatin1(s.name),
                                                                                  dark ? QStringLiteral("dark") : QStringLiteral("light")));
                // The static root pointer is cleared before root goes out of scope and deletes the
                // navigator, otherwise it would dangle between two pictures.
                Navigator::setRoot(nullptr);
            }
        }
    }
    // Pushes a page with no transition, so the picture does not catch it half way in. The route's
    // builder keeps its own copy of make and does not depend on the caller's closure.
    static void page(Navigator* nav, std::function<QWidget*()> make) {
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [make](Route&) { return make(); }));
    }
};

// QR operations that answer at once without a server: create gives a fixed session id, and each
// poll says pending, so no sign-in result ever arrives to change the view. The lambdas capture
// nothing, so their coroutines do not depend on the closure objects staying alive.
AuthFormArgs quietQr() {
    AuthFormArgs a;
    a.qrOps.create = []() -> QCoro::Task<QJsonObject> { co_return QJsonObject{{"id", "demo-session-7f3a"}}; };
    a.qrOps.poll = [](QString) -> QCoro::Task<QJsonObject> { co_return QJsonObject{{"status", "pending"}}; };
    return a;
}

}  // namespace

TEST_F(ScreensShotTest, Screens) {
    shoot(QStringLiteral("splash"), [](Navigator* nav) { page(nav, [] { return new SplashScreen; }); }, "splash");
    shoot(QStringLiteral("boot-error"), [](Navigator* nav) {
        page(nav, [] { return new BootError(QStringLiteral("偏好数据库无法打开"), {}); });
    }, "bootRetry");
    // Gives the names login-login and login-register. The mode is picked on the form's controller
    // before the page is handed to the route, so the page never opens in the other mode.
    for (const char* mode : {"login", "register"}) {
        shoot(QStringLiteral("login-%1").arg(QString::fromLatin1(mode)), [mode](Navigator* nav) {
            page(nav, [mode] {
                auto* p = new TovraLoginPage(QStringLiteral("login"), {});
                p->form()->controller()->selectMode(QString::fromLatin1(mode));
                return p;
            });
        }, "authForm");
    }
    shoot(QStringLiteral("login-qr"), [](Navigator* nav) {
        page(nav, [] {
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("qrPage"));
            auto* box = new QVBoxLayout(w);
            // Created without a parent; adding it to the box layout below makes w its parent and
            // owner.
            auto* card = new TovraGlass(nullptr, AppRadii::modal());
            card->setPadding(QMargins(24, 28, 24, 22));
            AuthFormArgs a = quietQr();
            a.qrHint = QStringLiteral("用手机 Tovra App 扫一扫，这里立即登录");
            auto* form = new AuthFormKit(a);
            card->setChild(form);
            card->setFixedWidth(372);
            box->addStretch();
            box->addWidget(card, 0, Qt::AlignHCenter);
            box->addStretch();
            form->controller()->setQrMode(true);
            return w;
        });
    }, "qrLoginView");
    shoot(QStringLiteral("legal"), [](Navigator* nav) {
        // An empty page goes in first, so the legal page opens on top of an existing route. The
        // dialogs below get the same base.
        page(nav, [] { return new QWidget; });
        showLegalPage(nav, LegalDoc::terms);
    }, "legalPage");
    // The privacy policy scrolled to its recipients table.
    shoot(QStringLiteral("legal-privacy"), [](Navigator* nav) {
        page(nav, [] { return new QWidget; });
        showLegalPage(nav, LegalDoc::privacy);
        // The layout has to run before the table has a real position to scroll to; shoot() spins
        // again only after this builder returns.
        spin(30);
        auto* table = nav->findChild<QWidget*>(QStringLiteral("legalTable"));
        auto* scroll = table ? nav->findChild<LegalPage*>()->findChild<QScrollArea*>() : nullptr;
        // Puts the table's top 200 pixels below the top of the viewport: a table at y 1500 scrolls
        // to 1300. One at y 120 gives -80, which the scroll bar clamps to its minimum. Without a
        // table nothing scrolls, and shoot() reports the missing control.
        if (scroll) scroll->verticalScrollBar()->setValue(table->mapTo(scroll->widget(), QPoint(0, 0)).y() - 200);
    }, "legalTable");
    shoot(QStringLiteral("profile"), [](Navigator* nav) {
        page(nav, [] { return new QWidget; });
        ProfileEditor::Ops ops;
        // A user whose profile is not done yet, answered from memory instead of from the app's
        // state.
        ops.currentUser = [] { return std::optional<User>(User{.name = QStringLiteral("新友m3x9"), .profileDone = false}); };
        // The builder takes ops by value, so the dialog's callbacks do not refer to this
        // function's locals.
        showTovraDialog(nav, [ops](Route&) {
            PaperDialogArgs a;
            return new PaperDialog(new ProfileDialog(ops), a);
        });
    }, "profileDialog");
    shoot(QStringLiteral("auth-dialog"), [](Navigator* nav) {
        page(nav, [] { return new QWidget; });
        showAuthModal(nav);
    }, "authDialog");
}
