/*
 * Shows one full-size child page at a time and cross-fades to the next whenever the boot gate
 * names a different view. showView() does the work: it takes a picture of what is on screen,
 * builds the next page, gives it focus and lays a GateSwitch over it. That layer repaints the old
 * and new pictures until its value reaches 1, then removes itself. Login and retry callbacks lead
 * back into the gate, whose signals may bring the next showView(). Profile prompts and pops are
 * put off to the event loop.
 */
#include "app/splash_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>

#include "app/routes.h"
#include "app/splash_screen.h"
#include "app/startup_probe.h"
#include "home_background/ambient_background_state.h"
#include "account/ui/login_page.h"
#include "account/ui/profile_dialog.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/memory_trim.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"

// Paints the outgoing and the incoming view while the gate switches. The
// live incoming view lies underneath and takes input from the first frame,
// as the switcher lets an incoming view do: keys through its focus, the
// pointer through this layer. Once the user acts on it, its picture is taken
// again every frame, so what they do shows while the fade runs.
class GateSwitch : public QWidget {
public:
    // The live view must already have its final size, because grab() renders it here at its
    // current geometry.
    GateSwitch(QWidget* parent, QPixmap out, QString outKey, QWidget* live, QString inKey)
        : QWidget(parent), t(this, [this] { onFrame(); }, 0), m_out(std::move(out)), m_in(live->grab()),
          m_outKey(std::move(outKey)), m_inKey(std::move(inKey)), m_live(live) {
        setObjectName(QStringLiteral("gateSwitch"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // It covers the live view entirely: nothing beneath it is painted.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Input goes to the live view's inner widgets and not to this layer, so only a filter on
        // the application can see it.
        QCoreApplication::instance()->installEventFilter(this);
    }
    MotionValue t;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The latch is set once and stays set for the rest of the fade. The event is only
        // observed: the base filter lets it through, so the page still receives it.
        if (!m_follow && m_live && watched->isWidgetType() && gateSwitchInput(e->type())) {
            auto* w = static_cast<QWidget*>(watched);
            if (w == m_live || m_live->isAncestorOf(w)) {
                m_follow = true;
                setProperty("followsPage", true);
            }
        }
        return QWidget::eventFilter(watched, e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The opaque attribute means Qt clears nothing first. This fill has to cover the edges
        // that a picture scaled below 1 leaves bare.
        p.fillRect(rect(), TovraContext::c(this).bg);
        const double v = t.value();
        // The outgoing picture gets the reversed value: at v = 0 it is fully shown and the
        // incoming one hidden, at v = 1 the other way round.
        draw(p, m_out, m_outKey, TovraCurves::legacyAccelerate().valueForProgress(1 - v));
        draw(p, m_in, m_inKey, TovraCurves::easeOutQuint().valueForProgress(v));
    }

private:
    static bool gateSwitchInput(QEvent::Type type) {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Enter:
        case QEvent::Leave:
            return true;
        default:
            return false;
        }
    }
    void onFrame() {
        // The live view can be deleted during the fade when another view replaces it; the last
        // picture is then kept.
        if (m_follow && m_live) m_in = m_live->grab();
        update();
    }
    void draw(QPainter& p, const QPixmap& pic, const QString& key, double v) {
        if (pic.isNull()) return;
        const SplashGate::Look look = SplashGate::lookOf(key, v);
        p.save();
        p.setOpacity(look.opacity);
        const QPointF c(width() / 2.0, height() / 2.0);
        // Moving the origin to the centre before scaling makes the picture grow or shrink around
        // its middle. With a height of 720, a dy of 0.025 starts it 18 px low.
        p.translate(c.x(), c.y() + look.dy * height());
        p.scale(look.scale, look.scale);
        p.translate(-c);
        p.drawPixmap(rect(), pic);
        p.restore();
    }
    QPixmap m_out, m_in;
    QString m_outKey, m_inKey;
    QPointer<QWidget> m_live;
    bool m_follow = false;
};

SplashGate::Look SplashGate::lookOf(const QString& key, double v) {
    Look l;
    // Only the opacity is clamped, as a painter takes 0 to 1; scale and offset follow v wherever
    // the curve takes it.
    l.opacity = std::clamp(v, 0.0, 1.0);
    if (key == QLatin1String("splash")) {
        // At v = 1 the scale is 1, at 0.5 it is 1.04 and at 0 it is 1.08, so a leaving splash
        // grows as its value falls.
        l.scale = 1.08 + (1.0 - 1.08) * v;
    } else {
        l.dy = 0.025 * (1 - v);
        l.scale = 0.985 + 0.015 * v;
    }
    return l;
}

SplashGate::SplashGate(const QString& initialRoute, BootGateHooks hooks, QWidget* parent)
    : QWidget(parent), m_initialRoute(initialRoute), m_gate(new BootGate(std::move(hooks), this)) {
    setObjectName(QStringLiteral("splashGate"));
    connect(m_gate, &BootGate::viewChanged, this, &SplashGate::showView);
    connect(m_gate, &BootGate::profilePromptDue, this, &SplashGate::promptProfile);
    connect(m_gate, &BootGate::popToFirstRoute, this, &SplashGate::popToFirstRoute);
    connect(m_gate, &BootGate::backgroundPrepared, this, [] { AmbientBackgroundState::precache(); });
    // The gate's present view is shown by hand, since viewChanged only reports later changes.
    // boot() comes last so that the connections and a first page exist before it can raise
    // signals.
    showView(m_gate->view());
    if (m_gate->autoStart()) {
        StartupProbe::mark("boot-start");
        m_gate->boot();
    }
}

bool SplashGate::switching() const { return m_switch != nullptr; }

QWidget* SplashGate::build(GateView view) {
    switch (view) {
    case GateView::Splash: return new SplashScreen;
    case GateView::Login: {
        // The page may outlast the gate for a moment, so its callback holds a guarded pointer and
        // does nothing once the gate is gone.
        QPointer<BootGate> gate(m_gate);
        return new TovraLoginPage(QStringLiteral("login"), [gate](bool needsProfile) {
            if (gate) gate->handleAuthenticated(needsProfile);
        });
    }
    case GateView::Entering: return new EnteringHome;
    case GateView::Shell: return TovraRoutes::pageFor(m_initialRoute);
    case GateView::BootError: {
        QPointer<BootGate> gate(m_gate);
        return new BootError(m_gate->bootError(), [gate] {
            if (gate) gate->boot();
        });
    }
    }
    // Reached only for a value outside the cases above; showView() uses the result without a null
    // check.
    return new QWidget;
}

void SplashGate::showView(GateView view) {
    const QString key = gateViewKey(view);
    // A repeated signal for the view already shown must not rebuild it, or the page would lose its
    // state. If the page itself has been destroyed, it is built again.
    if (key == m_key && m_view) return;
    const QString oldKey = m_key;
    QPixmap out;
    if (m_switch) {
        // A switch interrupted halfway is captured as the blend on screen, so the next fade starts
        // from there without a jump.
        out = m_switch->grab();
        m_switch->deleteLater();
        m_switch = nullptr;
    } else if (m_view && isVisible()) {
        out = m_view->grab();
    }
    // Deletion is deferred because this call may come from a callback of the very page being
    // replaced.
    if (m_view) m_view->deleteLater();
    m_key = key;
    QWidget* next = build(view);
    // A name the page gave itself wins; the key only fills an empty one.
    next->setObjectName(next->objectName().isEmpty() ? key : next->objectName());
    next->setProperty("gateKey", key);
    // setParent() hides a widget, so show() has to come after it, and the geometry is set in
    // between to make the first paint full size.
    next->setParent(this);
    next->setGeometry(rect());
    next->show();
    m_view = next;
    // The constructor's call finds the gate not yet visible and without an old picture, so the
    // first view appears without a fade.
    const bool animate = !Motion::reduced() && isVisible() && !out.isNull() && width() > 0;
    // The first view that takes input, for the start-up probe.
    static bool probedUsable = false;
    const bool probe = !probedUsable && (view == GateView::Login || view == GateView::Shell);
    // The flag is static: one process reports a usable view once, even if several gates are made.
    if (probe) probedUsable = true;
    if (!animate) {
        next->setFocus();
        if (probe) StartupProbe::afterNextPaint(next, "usable " + key.toLatin1());
        return;
    }
    // The incoming view takes input at once; the outgoing one is only a picture.
    next->setFocus();
    auto* sw = new GateSwitch(this, out, oldKey, next, key);
    sw->setGeometry(rect());
    sw->show();
    sw->raise();
    m_switch = sw;
    if (probe) {
        StartupProbe::afterNextPaint(sw, "shown " + key.toLatin1());
        StartupProbe::afterNextPaint(sw, "usable " + key.toLatin1());
    }
    QPointer<GateSwitch> guard(sw);
    sw->t.animateTo(1.0, kSwitchMs, QEasingCurve(QEasingCurve::Linear), [this, guard] {
        if (!guard) return;
        // A newer switch may have taken the slot by now; only the switch that finished may clear
        // it.
        if (m_switch == guard) m_switch = nullptr;
        guard->deleteLater();
        // The switch's pictures and the views that left are freed.
        MemoryTrim::releaseFreedSoon();
    });
}

void SplashGate::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // No layout manages the page or the switch layer, so both are resized by hand.
    if (m_view) m_view->setGeometry(rect());
    if (m_switch) m_switch->setGeometry(rect());
}

void SplashGate::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), TovraContext::c(this).bg);
}

void SplashGate::promptProfile() {
    QPointer<SplashGate> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        const auto& user = AppState::instance().user();
        // The user is looked up when the timer fires, as they may have signed out or finished the
        // profile since the signal.
        if (!user || user->profileDone) return;
        showProfileModal(self);
    });
}

void SplashGate::popToFirstRoute() {
    QPointer<SplashGate> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        Navigator* nav = Navigator::of(self);
        if (!nav) nav = Navigator::root();
        if (!nav) return;
        // The predicate accepts no real route, so it never stops the popping at one.
        nav->popUntil([](Route* r) { return r == nullptr; });
    });
}
