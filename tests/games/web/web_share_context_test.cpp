// The app loads the web engine as a module after its application object and
// its window exist, so the OpenGL context that the engine's pages share with
// the windows is made only on the first web view. A game must still run its
// WebGL scene on the system's GL then, as in a program linking the engine.
// A program that links the engine (this one) has that context from its start:
// the check drops it and runs in a fresh process of its own, where no page
// has started the engine yet.
#include <QApplication>
#include <QOpenGLContext>
#include <QProcess>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include "games/brake_web.h"
#include "games/web_boot_state.h"
#include "games/ui/game_brake_web_page.h"
#include "games/ui/game_web_view.h"
#include "services/web_engine_module.h"
#include "support/app_state_fixture.h"
#include "support/web_display.h"

using namespace Qt::StringLiterals;
using tovra::test::waitTask;
using tovra::test::waitUntil;

Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

constexpr char kFreshProcess[] = "TOVRA_WEB_SHARE_FRESH_PROCESS";

class WebShareContextTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        TOVRA_REQUIRE_WEB_DISPLAY();
        if (!qEnvironmentVariableIsSet(kFreshProcess)) GTEST_SKIP() << "runs in the process the outer check starts";
        AppStateFixture::SetUp();
        BrakeBundle::resetForTests();
        server.route("POST", "/plenkapi/api/games/live", {.body = R"({"list":[]})"});
    }
    void TearDown() override {
        if (!tovra::test::webDisplayAvailable() || !qEnvironmentVariableIsSet(kFreshProcess)) return;
        BrakeBundle::resetForTests();
        AppStateFixture::TearDown();
    }
};

}  // namespace

TEST(WebShareContext, WebGLRunsWhenTheSharedContextComesWithTheFirstView) {
    TOVRA_REQUIRE_WEB_DISPLAY();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kFreshProcess), u"1"_s);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=WebShareContextTest.*"_s, u"--gtest_brief=1"_s});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}

TEST_F(WebShareContextTest, InAFreshProcessTheGameDrawsOnTheSystemGl) {
    // As in the app: no shared context at start, a window already shown.
    qt_gl_set_global_share_context(nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed(); }));

    WebEngineModule::ensureShareContext();
    ASSERT_TRUE(QOpenGLContext::globalShareContext());
    EXPECT_TRUE(QOpenGLContext::globalShareContext()->isValid());
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

    auto* page = new GameBrakeWebPage;
    layout->addWidget(page);
    ASSERT_TRUE(waitUntil([&] { return page->bootPhase() == 2 && !page->boot()->bootLoading(); }, 60000))
        << (page->boot()->bootError() ? page->boot()->bootError()->toStdString() : "boot did not finish");
    auto eval = [&](const QString& js) { return waitTask(page->webView()->evaluate(js)); };
    // The scene exists only with WebGL (without it the page shows its notice).
    ASSERT_TRUE(eval(u"!!window.dazo"_s).toBool());
    const int frames = eval(u"window.dazo.frames"_s).toInt();
    ASSERT_TRUE(waitUntil([&] { return eval(u"window.dazo.frames"_s).toInt() > frames + 2; }, 60000));
    const QString renderer = eval(u"(() => { const gl = document.createElement('canvas').getContext('webgl');"
                                  " const i = gl && gl.getExtension('WEBGL_debug_renderer_info');"
                                  " return i ? String(gl.getParameter(i.UNMASKED_RENDERER_WEBGL)) : ''; })()"_s)
                                 .toString();
    EXPECT_FALSE(renderer.contains(u"SwiftShader"_s, Qt::CaseInsensitive)) << renderer.toStdString();
    EXPECT_FALSE(renderer.isEmpty());
    tovra::test::saveShot(&window, u"brake-game-late-share"_s);
}
