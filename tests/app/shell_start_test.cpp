// Signed-in starts of the whole window, twenty in a row, each with the theme
// and the home background changing while the home page builds its first
// layout: the start must not crash and the page must end laid out once, with
// every widget where its layout puts it.
#include <QApplication>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

#include "app/splash_gate.h"
#include "app/tovra_app.h"
#include "cards/card_catalog.h"
#include "home_background/ambient_background_state.h"
#include "home_background/blend_image_state.h"
#include "home/ui/home_bento.h"
#include "home/ui/home_header.h"
#include "home/home_layout.h"
#include "home/ui/home_page.h"
#include "shell/root_shell.h"
#include "services/background_cache.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "theme/ambient_palette.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/image_cache.h"
#include "home_background/ui/home_background.h"

using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

const QByteArray kStartMe = R"({"user":{"name":"小满","av":null,"bday":{"month":3,"day":7},"profileDone":true}})";

// While a home page is between its page background and its scroll view (its
// body is being built), flips the theme, steps the background and re-tones
// the palette (the notices a new background raises from its constructor),
// then delivers a resize to the page and its shell, as a picture of the
// window taken there would.
class MidBuildChanges : public QObject {
public:
    explicit MidBuildChanges(int run) : m_run(run) {}
    TovraApp* root = nullptr;
    int fired = 0;
    int rebuildsInside = 0;  // theme rebuilds run inside the notices

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::ChildAdded || m_inside) return false;
        auto* home = qobject_cast<HomePage*>(watched);
        if (!home || !home->pageBackground() || home->scrollArea()) return false;
        m_inside = true;
        ++fired;
        const int before = root ? root->themeRebuilds() : 0;
        AppState& app = AppState::instance();
        app.setThemeMode(app.themeMode() == ThemeModeSetting::Dark ? ThemeModeSetting::Light : ThemeModeSetting::Dark);
        AmbientBackgroundState::cycle();
        AmbientPalette::apply(QColor::fromHsv((m_run * 47 + fired * 113) % 360, 190, 210));
        if (root && root->themeRebuilds() != before) ++rebuildsInside;
        for (QWidget* w = home; w; w = w->parentWidget()) {
            if (w != home && !qobject_cast<RootShell*>(w)) continue;
            QResizeEvent resize(w->size(), w->size());
            QCoreApplication::sendEvent(w, &resize);
        }
        m_inside = false;
        return false;
    }

private:
    int m_run;
    bool m_inside = false;
};

class ShellStartTest : public tovra::test::AppStateFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        freshBackgrounds();
        TovraMotion::setReduced(false);
        TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
        TovraApp::setPaletteRevisionSource([] { return AmbientPalette::revision().value(); });
        server.route("GET", "/plenkapi/api/auth/me", {.body = kStartMe});
        waitTask(CredentialStore::instance().write(QStringLiteral("stored-token")));
        waitTask(Prefs::setString(QStringLiteral("vorel_auth_user"), QStringLiteral(R"({"name":"小满","profileDone":true})")));
        // The picture list is known, so a double-tap step changes the picture.
        AmbientBackgroundState::applyOwned();
    }
    void TearDown() override {
        qApp->removeEventFilter(&changes);
        app.reset();
        TovraApp::setBootHooksForTests(std::nullopt);
        TovraApp::setPaletteRevisionSource({});
        TovraApp::setThemeApplier({});
        AmbientPalette::apply(QColor(128, 128, 128));  // the built-in palettes again
        TovraContext::applyAppTheme(false);
        AppStateFixture::TearDown();
        freshBackgrounds();
    }
    static void freshBackgrounds() {
        BackgroundCache::resetForTests();
        BlendImageState::resetForTests();
        AmbientBackgroundState::resetForTests();
        CardCatalog::resetForTests();
        ImageCache::instance().clearLiveImages();
        ImageCache::instance().clear();
    }

    SteppingAnimationDriver clock;
    MidBuildChanges changes{GetParam()};
    std::unique_ptr<TovraApp> app;
};

// Turns of the event loop, not time: queued rebuilds and layouts run.
void settleStart() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One body, one of each background, every part inside the page's rectangle
// at the place this size gives it.
void expectLaidOut(HomePage* home) {
    const int W = home->width(), H = home->height();
    const int top = int(HomeLayout::kTopBarHeight);
    ASSERT_GT(W, 0);
    ASSERT_GT(H, top);
    EXPECT_EQ(home->isSplit(), home->decision().split);
    const QList<QWidget*> bodies = home->findChildren<QWidget*>(QStringLiteral("home-body"), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bodies.size(), 1) << "a body left over from a nested build";
    QWidget* body = bodies.first();
    EXPECT_EQ(body->geometry(), QRect(0, top, W, H - top));
    EXPECT_EQ(home->topBar()->geometry(), QRect(0, 0, W, top));
    EXPECT_EQ(home->findChildren<TovraAmbientBackground*>(QStringLiteral("home-page-background")).size(), 1);
    EXPECT_EQ(home->findChildren<TovraAmbientBackground*>(QStringLiteral("home-panel-backdrop")).size(),
              home->isSplit() ? 0 : 1);
    EXPECT_EQ(home->findChildren<TovraAmbientBackground*>(QStringLiteral("home-hero-background")).size(),
              home->isSplit() ? 1 : 0);

    QScrollArea* scroll = home->scrollArea();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(home->findChildren<QScrollArea*>(QStringLiteral("home-scroll")).size(), 1);
    EXPECT_EQ(scroll->parentWidget(), body);
    EXPECT_FALSE(scroll->geometry().isEmpty());
    EXPECT_TRUE(body->rect().contains(scroll->geometry()));
    ASSERT_TRUE(home->heroArea());
    EXPECT_TRUE(body->isAncestorOf(home->heroArea()));
    EXPECT_FALSE(home->heroArea()->geometry().isEmpty());
    ASSERT_TRUE(home->header());
    EXPECT_EQ(home->header()->geometry(), home->heroArea()->rect());
    HomeBento* bento = home->bento();
    ASSERT_TRUE(bento);
    EXPECT_TRUE(scroll->isAncestorOf(bento));
    EXPECT_TRUE(bento->isVisible());
    EXPECT_GT(bento->width(), 0);
    EXPECT_FALSE(bento->entrances().isEmpty());
}

}  // namespace

TEST_P(ShellStartTest, SignedInStartSurvivesThemeAndBackgroundChangesDuringTheFirstLayout) {
    BootGateHooks h;
    h.prepareBackground = []() -> QCoro::Task<> { co_return; };
    h.delay = [](int, std::function<void()> done) { QTimer::singleShot(0, std::move(done)); };
    TovraApp::setBootHooksForTests(h);
    qApp->installEventFilter(&changes);

    app = std::make_unique<TovraApp>();
    changes.root = app.get();
    app->resize(1200, 720);  // the window's first size: the shell's side bar, the split home
    app->show();
    QPointer<SplashGate> gate = app->gate();
    ASSERT_TRUE(gate);
    ASSERT_TRUE(waitUntil([&] { return gate && gate->currentKey() == QStringLiteral("shell"); }, 15000));
    ASSERT_GE(changes.fired, 1) << "the changes came while the home page was building";
    qApp->removeEventFilter(&changes);
    EXPECT_EQ(changes.rebuildsInside, 0) << "no theme rebuild inside a layout";

    // Queued rebuilds and layouts run, then every fade and entrance ends.
    settleStart();
    EXPECT_GE(app->themeRebuilds(), 1);
    clock.advanceInFrames(1200);
    settleStart();

    auto* shell = qobject_cast<RootShell*>(gate->currentView());
    ASSERT_TRUE(shell);
    EXPECT_FALSE(gate->switching());
    auto* home = qobject_cast<HomePage*>(shell->page(0));
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->size(), shell->pageArea()->size());
    EXPECT_TRUE(home->isSplit()) << "built stacked alone, then split in the shell";
    expectLaidOut(home);
    EXPECT_EQ(TovraContext::theme().colors().dark, AppState::instance().themeMode() == ThemeModeSetting::Dark)
        << "the last theme asked for is the one on screen";
}

INSTANTIATE_TEST_SUITE_P(TwentyStarts, ShellStartTest, ::testing::Range(0, 20));
