#include <QApplication>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/resource_open.h"
#include "services/web_engine_module.h"
#include "theme/ui/tovra_context.h"
#include "utilities/ui/in_app_web_error.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "toolkit/ui/navigator.h"
#include "utilities/ui/in_app_web_page.h"
#include "widgets/pressable.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using tovra::test::spin;
using tovra::test::waitUntil;

namespace {

class InAppWebPageTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The lambda holds this fixture, so the opener must come out again in TearDown, before the
        // list it appends to is gone.
        setExternalOpener([this](const QUrl& u) { external.append(u); });
    }
    void TearDown() override {
        setExternalOpener({});
        AppFixture::TearDown();
    }
    // Grows through a test and is not emptied between steps, so later checks count the earlier
    // links too.
    QList<QUrl> external;
};

// The two links are the two ways out of the page: a relative one to a file on the same host, and
// one that asks for a new window on another host. The relative one resolves against the test
// server, whatever its port.
const QByteArray kPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>本地</title></head><body>
<a id="dl" href="/files/tool.exe">下载</a>
<a id="away" href="https://www.kookapp.cn/" target="_blank">别处</a>
<p id="p">在这里</p></body></html>)";

// Lives on the test's stack. The navigator is a child of root and is deleted with it, so nav and
// page are plain pointers that must not outlive the Host.
struct Host {
    QWidget root;
    Navigator* nav;
    InAppWebPage* page = nullptr;
    Host(const QString& url, int width = 900) {
        root.resize(width, 700);
        nav = new Navigator(&root);
        nav->setGeometry(root.rect());
        Route::Options o;
        // Without a transition the page takes its place at once, so positions and visibility are
        // not read halfway through an animation.
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QWidget; }));
        nav->push(new Route(o, [this, url](Route&) { return page = new InAppWebPage(url, u"本地页面"_s); }));
        root.show();
        spin(10);
    }
    // The engine answers a script later, through a callback, so the event loop has to run until
    // the answer is in. After 10 seconds without one the result is an invalid QVariant, which
    // toBool() reads as false.
    QVariant eval(const QString& script) {
        QVariant out;
        bool done = false;
        page->view()->page()->runJavaScript(script, [&](const QVariant& v) {
            out = v;
            done = true;
        });
        waitUntil([&] { return done; }, 10000);
        return out;
    }
};

}  // namespace

TEST_F(InAppWebPageTest, LoadStatesAndBar) {
    tovra::test::TestServer server;
    server.route("GET", "/page", {.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = kPage});
    Host h(server.url(u"/page"_s), 480);
    InAppWebPage* p = h.page;
    // The route builder sets the pointer; if it had not run, the lines below would dereference
    // null.
    ASSERT_NE(p, nullptr);
    // A profile apart from the app's data, kept in memory only.
    EXPECT_TRUE(p->profile()->isOffTheRecord());
    EXPECT_NE(p->profile(), QWebEngineProfile::defaultProfile());
    // Narrow bar: the back button without its label, 92 clear on each side.
    EXPECT_TRUE(InAppWebPage::narrowBar(479));
    // The widths lie on both sides of the switch: 480 still gives the narrow clearance of 92,
    // while 520 gives 118.
    EXPECT_FALSE(InAppWebPage::narrowBar(520));
    EXPECT_EQ(InAppWebPage::titleClearance(480), 92);
    EXPECT_EQ(InAppWebPage::titleClearance(520), 118);
    EXPECT_EQ(h.root.findChild<TovraLabel*>(u"web-title"_s)->text(), u"本地页面"_s);
    // The host is 480 wide, so the laid-out title has to start exactly at titleClearance(480).
    EXPECT_EQ(h.root.findChild<TovraLabel*>(u"web-title"_s)->x(), 92);

    // The state table, driven as the web view would.
    p->onLoadStarted();
    // The test runs no event loop between these handler calls, so the flags it reads come from the
    // calls and not from signals of the real load.
    EXPECT_TRUE(p->loading());
    EXPECT_TRUE(p->loadingCover()->isVisible());
    p->onProgress(100);
    EXPECT_FALSE(p->loading()) << "progress 100 ends the loading state";
    // Sets an error on purpose, so that the finished load below has something to clear.
    p->onMainFrameError(u"连接被拒绝"_s);
    EXPECT_TRUE(p->errorCover()->isVisible());
    p->onLoadFinished();
    EXPECT_FALSE(p->error().has_value()) << "a finished load clears the error";
    p->refresh();
    EXPECT_FALSE(p->loading()) << "refresh leaves the loading flag to the next load start";
}

TEST_F(InAppWebPageTest, RealLoadLinkGuardAndErrorCover) {
    tovra::test::TestServer server;
    server.route("GET", "/page", {.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = kPage});
    Host h(server.url(u"/page"_s));
    // The error is part of the condition because a failed load is no longer loading either. The
    // long limit leaves room for the engine to start.
    ASSERT_TRUE(waitUntil([&] { return !h.page->loading() && !h.page->error(); }, 30000))
        << "the web view did not load a page from 127.0.0.1";
    EXPECT_FALSE(h.page->loadingCover()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return h.eval(u"window.__tovraLinkGuard === true"_s).toBool(); }, 10000));

    // A download link goes to the system; the page stays.
    h.eval(u"document.getElementById('dl').click(); true"_s);
    ASSERT_TRUE(waitUntil([&] { return !external.isEmpty(); }, 10000));
    EXPECT_TRUE(external.last().path().endsWith(u"/files/tool.exe"_s));
    // Gives a navigation that was wrongly let through time to start before the address is
    // compared.
    spin(100);
    EXPECT_EQ(h.page->view()->url().path(), u"/page"_s);
    // A new-window link to another host: the system browser, the page stays.
    h.eval(u"document.getElementById('away').click(); true"_s);
    // The download link is the first entry, so this link has to make it two.
    ASSERT_TRUE(waitUntil([&] { return external.size() == 2; }, 10000));
    EXPECT_EQ(external.last().host(), u"www.kookapp.cn"_s);
    EXPECT_EQ(h.page->view()->url().path(), u"/page"_s);
    // No bridge objects in the page.
    EXPECT_FALSE(h.eval(u"typeof qt !== 'undefined' && !!qt.webChannelTransport"_s).toBool());
    tovra::test::saveShot(&h.root, u"in-app-web-loaded"_s);

    // The server goes away: the reload fails and the error cover offers 重试.
    server.stop();
    // The click takes the user's way through the button; with the server stopped nothing answers
    // the reload.
    QTest::mouseClick(h.root.findChild<Pressable*>(u"web-refresh"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.page->error().has_value(); }, 30000));
    EXPECT_TRUE(h.page->errorCover()->isVisible());
    // Checks that there is a text and not which one, as the wording of a network failure is not
    // fixed here.
    EXPECT_FALSE(h.root.findChild<TovraLabel*>(u"web-error-text"_s)->text().isEmpty());
    tovra::test::saveShot(&h.root, u"in-app-web-error"_s);
}

// As root, with no sandbox switch in the environment: the engine starts (its
// sandbox off, said once) and the page loads; before, Chromium ended the app.
// ctest runs each test in a process of its own, so the engine starts here.
TEST_F(InAppWebPageTest, RootStartsTheEngineWithoutItsSandbox) {
    // qgetenv gives an empty array both for an unset variable and for an empty one; the last line
    // of the test treats the two alike.
    const QByteArray kept = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Static because a Qt message handler is a plain function pointer: its lambda can capture
    // nothing. It outlives the test body, hence the clear for a repeated run.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (m.contains(u"sandbox"_s)) logged.append(m);
    });
    // The order of the three calls matters: the first must leave the variable unset, the second
    // sets it to 1 and reports true, the third finds it done and reports false.
    EXPECT_FALSE(WebEngineModule::sandboxOffForRoot(false)) << "not root: the sandbox stays on";
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    EXPECT_TRUE(WebEngineModule::sandboxOffForRoot(true));
    EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
    EXPECT_FALSE(WebEngineModule::sandboxOffForRoot(true)) << "said once";
    // The old handler goes back before the count is checked, so later messages take their usual
    // way. Three calls must have logged one line about the sandbox.
    qInstallMessageHandler(before);
    EXPECT_EQ(logged.size(), 1);

    // The real start needs a root process; for other users the test ends with the checks above.
    if (::geteuid() == 0) {
        // The real start, as the route does it.
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        tovra::test::TestServer server;
        server.route("GET", "/page", {.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = kPage});
        QWidget root;
        root.resize(900, 700);
        auto* nav = new Navigator(&root);
        nav->setGeometry(root.rect());
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QWidget; }));
        QWidget* content = nullptr;
        const QString url = server.url(u"/page"_s);
        // Captures locals by reference, which holds because the builder runs before this block
        // ends; content is read right after the window is shown.
        nav->push(new Route(o, [&](Route&) { return content = makeInAppWebContent(url, u"本地页面"_s); }));
        root.show();
        auto* page = qobject_cast<InAppWebPage*>(content);
        ASSERT_NE(page, nullptr) << "the engine's page, not the stand-in";
        // The variable was unset just above, so the value 1 shows that making the content switched
        // the sandbox off.
        EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
        ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->error(); }, 30000)) << "the page loads as root";
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", kept.isEmpty() ? QByteArray("1") : kept);
}

// A renderer that ends leaves the page's error view with the cause and 重试.
TEST_F(InAppWebPageTest, EngineEndShowsTheErrorView) {
    Host h(u"about:blank"_s);
    // Calls the handler directly instead of ending a process; 133 must come back as the exit code
    // in the text.
    h.page->onEngineEnded(133);
    EXPECT_TRUE(h.page->errorCover()->isVisible());
    EXPECT_FALSE(h.page->loadingCover()->isVisible());
    EXPECT_EQ(h.root.findChild<TovraLabel*>(u"web-error-text"_s)->text(), u"网页引擎的进程意外退出了（退出码 133），点重试再加载一次"_s);
    auto* retry = h.root.findChild<Pressable*>(u"web-retry"_s);
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    EXPECT_FALSE(h.page->errorCover()->isVisible()) << "重试 loads again";
}

// The engine cannot start: the route holds the stand-in (back, the error
// view with the reason, focus on 重试); a retry that finds the engine puts
// the page in its place.
TEST_F(InAppWebPageTest, StandInWhenTheEngineCannotStart) {
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}) {
            QWidget root;
            root.resize(size);
            auto* nav = new Navigator(&root);
            nav->setGeometry(root.rect());
            Route::Options o;
            o.transition = Route::Transition::None;
            nav->push(new Route(o, [](Route&) { return new QWidget; }));
            InAppWebStandIn* standIn = nullptr;
            nav->push(new Route(o, [&](Route&) {
                // The reason is handed in, so the view can be checked although the engine works
                // here.
                return standIn = new InAppWebStandIn(u"https://example.com/"_s, u"示例"_s, u"网页引擎没能启动：libtovra_web.so: cannot open shared object file"_s);
            }));
            root.show();
            spin(10);
            ASSERT_NE(standIn, nullptr);
            EXPECT_TRUE(standIn->errorView()->isVisible());
            EXPECT_EQ(standIn->errorView()->reason(), u"网页引擎没能启动：libtovra_web.so: cannot open shared object file"_s);
            EXPECT_EQ(QApplication::focusWidget(), standIn->errorView()->retryButton()) << "Enter tries again";
            EXPECT_GE(standIn->backButton()->y(), 0);
            tovra::test::saveShot(&root, u"in-app-web-stand-in-%1x%2%3"_s.arg(size.width()).arg(size.height()).arg(dark ? u"-dark"_s : QString()));
            // The retry part runs in one of the six rounds, the light one at 1024 wide.
            if (dark || size.width() != 1024) continue;
            // Shift+Tab from the retry button has to reach the back button, so both can be used
            // from the keyboard.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            EXPECT_EQ(QApplication::focusWidget(), standIn->backButton());
            // The engine is here in tests: the retry opens the page in place.
            QTest::mouseClick(standIn->errorView()->retryButton(), Qt::LeftButton, {},
                              standIn->errorView()->retryButton()->rect().center());
            ASSERT_NE(qobject_cast<InAppWebPage*>(standIn->page()), nullptr);
            EXPECT_FALSE(standIn->errorView()->isVisible());
            EXPECT_EQ(standIn->page()->geometry(), standIn->rect());
        }
    }
    // The theme belongs to the application and would carry over into the next test of this
    // process.
    TovraContext::applyAppTheme(false);
}
