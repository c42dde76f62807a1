// The brake page's boot: the shared document, the three phases, the canvas
// check and the error view with its retry. The documents here are small
// stand-ins (one with a canvas element, one without), so no WebGL is needed.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "games/brake_web.h"
#include "games/web_boot_state.h"
#include "games/ui/game_brake_web_page.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_loader.h"
#include "games/ui/game_web_boot.h"
#include "games/ui/game_web_view.h"
#include "games/ui/held_key_filter.h"
#include "support/app_state_fixture.h"
#include "support/game_page_shots.h"
#include "toolkit/notifier.h"
#include "toolkit/ui/navigator.h"

#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Stands in for the bundled assets. The reader it hands out keeps a pointer to this struct, so the
// tests declare it before the page and it is destroyed after the page.
struct BrakePageAssets {
    bool withCanvas = true;
    // Looked at once, when a read starts. A read that already waits goes on through release(), not
    // through clearing this flag.
    bool held = false;
    // Compared with the whole path. Clearing it lets a later assembly get past that asset.
    QString failOn;
    // Counted before the wait and the throw, so held and failed reads are included. One complete
    // assembly makes 4.
    int reads = 0;
    Notifier released;

    // The lambda is itself the coroutine and `this` lives in the lambda object, so the stored
    // reader as well as the struct must stay alive until waiting reads finish. The path is taken
    // by value because a reference could be gone after the wait.
    BrakeBundle::Reader reader() {
        return [this](QString path) -> QCoro::Task<QString> {
            ++reads;
            if (held) co_await qCoro(&released, &Notifier::changed);
            if (path == failOn) throw std::runtime_error(("无法读取 " + path).toStdString());
            if (path.endsWith(u"index.html"_s))
                co_return withCanvas ? u"<html><head></head><body><canvas></canvas></body></html>"_s
                                     : u"<html><head></head><body><p>no canvas</p></body></html>"_s;
            co_return QString();
        };
    }
    // The flag falls before the signal goes out, so reads started by the resumed ones do not stop
    // and wait again.
    void release() {
        held = false;
        released.notify();
    }
};

// BrakeBundle is reached through static calls, so a reader or a kept document would carry over
// into the next test. Both ends of a test therefore reset it.
class BrakePageTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        BrakeBundle::resetForTests();
        server.setDefaultReply({.body = R"({"list":[]})"});
    }
    void TearDown() override {
        BrakeBundle::resetForTests();
        AppStateFixture::TearDown();
    }
    std::unique_ptr<GameBrakeWebPage> open() {
        auto page = std::make_unique<GameBrakeWebPage>();
        page->resize(1024, 768);
        page->show();
        return page;
    }
    // Phase 2 alone is not enough: the boot must also have stopped loading.
    static bool ready(const GameBrakeWebPage& p) { return p.bootPhase() == 2 && !p.boot()->bootLoading(); }
};

}  // namespace

TEST_F(BrakePageTest, OpeningAfterTheWarmUpStartsTheSceneWithoutAssembling) {
    BrakePageAssets assets;
    BrakeBundle::setReaderForTests(assets.reader());
    waitTask(prewarmBrakeBundle());
    ASSERT_TRUE(BrakeBundle::cached());
    auto page = open();
    // The document is there at once: phase 1, loaded into the web view.
    EXPECT_EQ(page->bootPhase(), 1);
    EXPECT_EQ(page->arcBoot()->label(), u"正在初始化三维场景"_s);
    EXPECT_EQ(page->webView()->loads(), 1);
    EXPECT_TRUE(page->arcBoot()->isVisible());
    EXPECT_FALSE(page->errorView()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return ready(*page); }, 20000));
    EXPECT_EQ(page->arcBoot()->label(), u"准备就绪"_s);
    EXPECT_FALSE(page->arcBoot()->isVisible());
    EXPECT_EQ(BrakeBundle::assemblies(), 1);
    // The 4 reads belong to the warm-up. A page that assembled for itself would have brought them
    // to 8.
    EXPECT_EQ(assets.reads, 4);
    EXPECT_EQ(buildGamePage(u"gbrake"_s)->objectName(), u"gbrake-page"_s);
}

TEST_F(BrakePageTest, OpeningDuringTheWarmUpWaitsForTheSameAssembly) {
    BrakePageAssets assets;
    assets.held = true;
    BrakeBundle::setReaderForTests(assets.reader());
    // The returned task is not awaited. The assembly has already started and stands at a held
    // read, so the page opens while it is under way.
    prewarmBrakeBundle();
    auto page = open();
    EXPECT_EQ(page->bootPhase(), 0);
    EXPECT_EQ(page->arcBoot()->label(), u"正在准备赛道资源"_s);
    EXPECT_EQ(page->arcBoot()->subtitle(), u"dazo · 原版赛道"_s);
    EXPECT_EQ(page->webView()->loads(), 0);
    assets.release();
    // Tests for at least 1, since the page may already have moved on to phase 2 when the condition
    // is looked at.
    ASSERT_TRUE(waitUntil([&] { return page->bootPhase() >= 1; }));
    EXPECT_EQ(page->webView()->loads(), 1);
    EXPECT_EQ(BrakeBundle::assemblies(), 1);
    EXPECT_EQ(assets.reads, 4);
    ASSERT_TRUE(waitUntil([&] { return ready(*page); }, 20000));
}

TEST_F(BrakePageTest, APageWithoutACanvasShowsTheErrorAndRetryReloads) {
    BrakePageAssets assets;
    assets.withCanvas = false;
    BrakeBundle::setReaderForTests(assets.reader());
    auto page = open();
    ASSERT_TRUE(waitUntil([&] { return page->boot()->bootError().has_value(); }, 20000));
    EXPECT_EQ(*page->boot()->bootError(), u"页面已加载但画布未初始化（WebGL 不可用？）"_s);
    // Still booting, yet the error view shows and the boot view does not.
    EXPECT_TRUE(page->boot()->bootLoading());
    EXPECT_TRUE(page->errorView()->isVisible());
    EXPECT_FALSE(page->arcBoot()->isVisible());
    EXPECT_EQ(page->errorView()->title(), u"游戏加载失败"_s);
    EXPECT_EQ(page->errorView()->actionButton()->label(), u"重新加载"_s);
    tovra::test::saveShot(page.get(), u"brake-no-canvas"_s);

    // "重新加载" loads the kept document again; no new assembly.
    page->errorView()->actionButton()->trigger();
    EXPECT_FALSE(page->boot()->bootError());
    EXPECT_TRUE(page->arcBoot()->isVisible());
    // The second load has begun by the time trigger() returns, before the event loop runs again.
    EXPECT_EQ(page->webView()->loads(), 2);
    // The kept document still has no canvas, so the same error coming back shows that the check
    // runs after a retry too.
    ASSERT_TRUE(waitUntil([&] { return page->boot()->bootError().has_value(); }, 20000));
    EXPECT_EQ(BrakeBundle::assemblies(), 1);
}

TEST_F(BrakePageTest, AFailedAssemblyShowsItsTextAndRetryAssemblesAgain) {
    BrakePageAssets assets;
    assets.failOn = u"assets/shache/app.css"_s;
    BrakeBundle::setReaderForTests(assets.reader());
    auto page = open();
    ASSERT_TRUE(waitUntil([&] { return page->boot()->bootError().has_value(); }));
    EXPECT_EQ(*page->boot()->bootError(), u"内置页面构建失败：无法读取 assets/shache/app.css"_s);
    // Unlike the canvas failure, this one ends the loading. No document was made, so the phase
    // stays 0 and the web view is never asked to load.
    EXPECT_FALSE(page->boot()->bootLoading());
    EXPECT_EQ(page->bootPhase(), 0);
    EXPECT_EQ(page->webView()->loads(), 0);
    tovra::test::saveShot(page.get(), u"brake-build-failed"_s);

    assets.failOn.clear();
    // A failed assembly leaves no document to reuse, so retry() reads the assets again. The count
    // of 2 includes the attempt that failed.
    waitTask(page->retry());
    EXPECT_EQ(BrakeBundle::assemblies(), 2);
    EXPECT_EQ(page->bootPhase(), 1);
    ASSERT_TRUE(waitUntil([&] { return ready(*page); }, 20000));
}

TEST_F(BrakePageTest, BootAndErrorViewsAtEverySize) {
    BrakePageAssets held;
    held.held = true;
    BrakeBundle::setReaderForTests(held.reader());
    tovra::test::shootGamePage(u"brake-boot"_s, [] { return new GameBrakeWebPage; });
    // Lets the waiting reads go before the bundle is reset and the second reader takes over.
    held.release();
    BrakeBundle::resetForTests();
    BrakePageAssets broken;
    broken.failOn = u"assets/shache/index.html"_s;
    BrakeBundle::setReaderForTests(broken.reader());
    tovra::test::shootGamePage(u"brake-error"_s, [] { return new GameBrakeWebPage; }, [](QWidget* w) {
        waitUntil([w] { return static_cast<GameBrakeWebPage*>(w)->boot()->bootError().has_value(); });
    });
}

// Esc on the game's web view leaves the page as on every page (the view
// would keep it), and the view's keys pass the held-key filter.
TEST_F(BrakePageTest, EscOnTheGameLeavesThePage) {
    BrakePageAssets assets;
    BrakeBundle::setReaderForTests(assets.reader());
    QWidget window;
    window.resize(1024, 768);
    auto* nav = new Navigator(&window);
    nav->setGeometry(window.rect());
    Route::Options below;
    below.name = u"/games"_s;
    below.transition = Route::Transition::None;
    // A page below gives Esc somewhere to land: one route must be left, named /games.
    nav->push(new Route(below, [](Route&) { return new QWidget; }));
    Route::Options o;
    o.name = u"/gbrake"_s;
    o.transition = Route::Transition::None;
    QPointer<GameBrakeWebPage> page;
    // The builder also notes the page in a QPointer, which turns null when the page is deleted
    // with its route.
    nav->push(new Route(o, [&page](Route&) { return page = new GameBrakeWebPage; }));
    window.show();
    // A widget has the keyboard focus only in the active window, which the hasFocus() check below
    // relies on.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return ready(*page); }, 20000));
    QWidget* view = page->webView()->focusProxy();
    ASSERT_NE(view, nullptr);
    QWidget* proxy = view->focusProxy();  // the engine's widget that takes the keys
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->hasFocus()) << "the game has the keyboard once it is ready";
    EXPECT_NE(proxy->findChild<HeldKeyFilter*>(), nullptr);
    // The key goes to the engine's own widget, where a real key press would arrive, not to the
    // page.
    QTest::keyClick(proxy, Qt::Key_Escape);
    EXPECT_EQ(nav->routes().size(), 1);
    EXPECT_EQ(nav->top()->name(), u"/games"_s);
}
