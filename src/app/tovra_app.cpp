/*
 * Builds the root window and keeps its look in step with the app state. The constructor records
 * the theme mode, reduced-motion flag and palette revision, then builds the navigator with the
 * boot gate as its first route. Later notices are compared with those recorded values, and a real
 * difference queues one rebuild on the event loop. The rebuild runs the installed theme applier,
 * with a picture of the old look fading out on top when motion is allowed. The applier, revision
 * source and test hooks are process-wide and read during construction, so they are installed
 * before the window is created.
 */
#include "app/tovra_app.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>

#include "app/app_keys.h"
#include "app/friendly_error.h"
#include "app/memory_guard.h"
#include "app/routes.h"
#include "app/splash_gate.h"
#include "cook/ui/timer_overlay.h"
#include "app/sync_retry.h"
#include "services/notifications.h"
#include "services/platform_native.h"
#include "theme/ambient_palette.h"
#include "widgets/app_toast.h"
#include "theme/desktop_visual.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "velmor/ui/pomodoro_done_watcher.h"
#include "shell/tablet_shell.h"
#include "widgets/corner_guard.h"

namespace {
// A function-local static is built on first use, so the applier can be installed before any window
// exists. It starts empty, and callers test it before calling.
std::function<void(bool)>& themeApplier() {
    static std::function<void(bool)> f;
    return f;
}
std::function<int()>& paletteRevision() {
    static std::function<int()> f;
    return f;
}

// Lightness runs from 0 to 255, so 128 splits it in half: a window colour of #202020 has lightness
// 32 and counts as dark, white has 255 and counts as light.
bool isDark(ThemeModeSetting m) {
    if (m == ThemeModeSetting::Dark) return true;
    if (m == ThemeModeSetting::Light) return false;
    // Follow the system: a dark window colour means a dark desktop theme.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// The old look, fading out over the new one.
class ThemeFade : public QWidget {
public:
    ThemeFade(QWidget* parent, QPixmap shot) : QWidget(parent), opacity(this, 1.0), m_shot(std::move(shot)) {
        // The fade covers the whole window, so clicks must pass through to the live page beneath
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("themeFade"));
    }
    MotionValue opacity;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity.value());
        p.drawPixmap(rect(), m_shot);
    }

private:
    QPixmap m_shot;
};
}  // namespace

namespace {
std::optional<BootGateHooks>& testHooks() {
    static std::optional<BootGateHooks> h;
    return h;
}
}  // namespace

// The constructor reads the hooks once, so a call after the window exists has no effect on that
// window. Passing nullopt restores the normal choice.
void TovraApp::setBootHooksForTests(std::optional<BootGateHooks> hooks) { testHooks() = std::move(hooks); }

SplashGate* TovraApp::gate() const {
    return m_nav->findChild<SplashGate*>(QString(), Qt::FindChildrenRecursively);
}

void TovraApp::setThemeApplier(std::function<void(bool)> applier) { themeApplier() = std::move(applier); }
void TovraApp::setPaletteRevisionSource(std::function<int()> source) { paletteRevision() = std::move(source); }

TovraApp::TovraApp(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Tovra"));
    auto& app = AppState::instance();
    m_themeMode = app.themeMode();
    m_reduceMotion = app.reduceMotion();
    // This baseline keeps the first palette notice from causing a rebuild when the revision has
    // not moved since construction.
    m_paletteRevision = paletteRevision() ? paletteRevision()() : 0;

    m_guard = new MemoryGuard(this);
    new SyncRetry(this);
    m_nav = new Navigator;
    Navigator::setRoot(m_nav);
    // On dual-screen sizes the content keeps clear of the corners and pushed
    // pages get the back rail; elsewhere both wrappers stand aside.
    QPointer<Navigator> nav(m_nav);
    m_duo = new TovraDuoBackRailOverlay(new TovraDuoCornerGuard(m_nav, true), [nav] {
        if (nav) nav->maybePop();
    }, this);
    m_nav->setRouteFactory([](const QString& name, const QVariant& args) { return TovraRoutes::onGenerateRoute(name, args); });
    m_nav->setErrorViewBuilder([](const QString& details) { return new FriendlyError(details); });
    TovraMotion::setReduced(m_reduceMotion);
    connect(&AmbientPalette::revision(), &Notifier::changed, this, &TovraApp::onPaletteChanged);
    tovraRouteObserver().attach(m_nav);
    tovraRouteObserver().setPopupActiveSink([](bool active) { AppState::instance().setPopupActive(active); });
    // In-app notifications appear as toasts on the root navigator.
    Notifications::setToastSink([](const QString& text, int ms) { AppToast::show(nullptr, text, ms); });

    // The first route never goes through the route factory: it is the gate.
    const QString initial = TovraRoutes::normalize(std::nullopt);
    Route::Options o;
    o.name = initial;
    o.transition = Route::Transition::None;
    BootGateHooks hooks;
    // Hooks from a test win outright; otherwise the test platform only turns the automatic start
    // off, and a normal run keeps the defaults.
    if (testHooks()) hooks = *testHooks();
    else if (Platform::isTest()) hooks.autoStart = false;
    m_nav->push(new Route(o, [initial, hooks](Route&) { return new SplashGate(initial, hooks); }));
    // Above every page and popup: the cooking countdown's capsule, then the
    // watcher whose finished pomodoro phase opens its dialog wherever the user is.
    m_nav->addOverlay(new TimerCapsuleOverlay, false);
    m_nav->addOverlay(new PomodoroDoneWatcher, false);

    connect(&app, &AppState::changed, this, &TovraApp::syncTheme);
    // The first look is applied directly, without the queue, so it neither fades nor counts in
    // m_themeRebuilds.
    if (themeApplier()) themeApplier()(isDark(m_themeMode));
}

TovraApp::~TovraApp() {
    // Clears the root only if it is still this window's navigator; a window created later may have
    // installed its own.
    if (Navigator::root() == m_nav) Navigator::setRoot(nullptr);
}

void TovraApp::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The new size is published before the overlay is resized, so layout code triggered by
    // setGeometry already reads it.
    TovraDesktopVisual::setSize(QSizeF(size()));
    m_duo->setGeometry(rect());
}

void TovraApp::syncTheme() {
    auto& app = AppState::instance();
    // The app state signals every kind of change, so only a difference from the recorded values
    // leads to a rebuild.
    if (app.themeMode() != m_themeMode || app.reduceMotion() != m_reduceMotion) {
        m_themeMode = app.themeMode();
        m_reduceMotion = app.reduceMotion();
        TovraMotion::setReduced(m_reduceMotion);
        requestThemeRebuild();
        return;
    }
    onPaletteChanged();
}

void TovraApp::onPaletteChanged() {
    const int rev = paletteRevision() ? paletteRevision()() : 0;
    if (rev == m_paletteRevision) return;
    m_paletteRevision = rev;
    requestThemeRebuild();
}

void TovraApp::requestThemeRebuild() {
    if (m_rebuildQueued) return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so a notice raised while it runs queues another one
            // instead of being dropped.
            m_rebuildQueued = false;
            rebuildTheme(!m_reduceMotion);
        },
        Qt::QueuedConnection);
}

void TovraApp::rebuildTheme(bool animate) {
    ++m_themeRebuilds;
    ThemeFade* fade = nullptr;
    // The picture must be taken before the applier runs, or it would show the new look. If an
    // earlier fade is still running, it is a child of this window and appears in the picture too,
    // so the new fade starts from what the user currently sees.
    if (animate && isVisible() && width() > 0) {
        fade = new ThemeFade(this, grab());
        fade->setGeometry(rect());
        fade->show();
        fade->raise();
    }
    if (themeApplier()) themeApplier()(isDark(m_themeMode));
    if (!fade) return;
    // The fade is a child of the window and can be destroyed with it before the animation ends, so
    // the callback checks a guarded pointer.
    QPointer<ThemeFade> f(fade);
    fade->opacity.animateTo(0.0, kThemeChangeMs, TovraCurves::easeOutQuint(), [f] {
        if (f) f->deleteLater();
    });
}
