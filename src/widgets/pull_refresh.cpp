/*
 * Draws a round pull-to-refresh spinner over the top of a host widget and tells its owner when to
 * reload. eventFilter() turns mouse drags, wheel turns and scroller overshoot into calls to
 * follow(), which sets the pull distance; letting go runs release(), which either slides the disc
 * back or enters the refreshing state and emits refreshRequested(). That state lasts until
 * finish() is called, and no new pull starts during it. begin() enters it without the signal.
 */
#include "widgets/pull_refresh.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScroller>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_timer.h"
#include "toolkit/motion_value.h"
#include "widgets/tovra_button.h"
#include "widgets/window_insets.h"

namespace {

constexpr int kPullDisc = 36;       // the spinner's round
constexpr int kPullBand = 120;      // the band over the host's top it draws in
constexpr int kPullSpinMs = 900;
constexpr int kPullSettleMs = 220;  // going back or to where it spins

}  // namespace

TovraPullRefresh::TovraPullRefresh(QWidget* host, QAbstractScrollArea* area) : QWidget(host), m_host(host), m_area(area) {
    setObjectName(QStringLiteral("tovra-pull-refresh"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_pull = new MotionValue(this, 0.0);
    m_spin = new MotionValue(this, 0.0);
    m_wheelRest = new MotionTimer(this);
    host->installEventFilter(this);
    // Presses land on whatever stands under the pointer inside the host
    // (cards take them), so the pull watches them on their way there.
    qApp->installEventFilter(this);
    if (m_area) {
        m_area->installEventFilter(this);
        // Touch is hooked up only if the viewport already has a scroller at this point.
        if (QScroller::hasScroller(m_area->viewport())) {
            connect(QScroller::scroller(m_area->viewport()), &QScroller::stateChanged, this, [this](QScroller::State s) {
                if (s == QScroller::Dragging) {
                    m_touchDragging = true;
                } else if (m_touchDragging) {
                    m_touchDragging = false;
                    release();
                }
            });
        }
    }
    place();
    hide();
}

TovraPullRefresh::~TovraPullRefresh() = default;

double TovraPullRefresh::pull() const { return m_pull->value(); }

bool TovraPullRefresh::atTop() const {
    // Without a visible scroll area nothing can be scrolled down, so the host counts as being at
    // its top.
    if (!m_area || !m_area->isVisible()) return true;
    const QScrollBar* bar = m_area->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

bool TovraPullRefresh::inside(QObject* o) const {
    auto* w = qobject_cast<QWidget*>(o);
    return w && (w == m_host || m_host->isAncestorOf(w)) && w->window() == m_host->window();
}

void TovraPullRefresh::place() {
    // Under the window's buttons nothing would be seen.
    const QPoint top = m_host->mapFrom(m_host->window(), QPoint(0, TovraWindowInsets::top()));
    setGeometry(0, std::max(0, top.y()), m_host->width(), kPullBand);
    raise();
}

void TovraPullRefresh::follow(double dragged) {
    // Half the drag counts, so reaching kThreshold takes a drag of twice that; upward drags give 0
    // and long ones stop at 1.5 times kThreshold.
    const double v = std::clamp(dragged * 0.5, 0.0, kThreshold * 1.5);
    m_pull->jumpTo(v);
    if (!isVisible()) {
        place();
        show();
    }
    update();
}

void TovraPullRefresh::release() {
    m_pulling = false;
    m_armed = false;
    if (m_pull->value() >= kThreshold && !m_refreshing) {
        m_refreshing = true;
        m_pull->animateTo(kThreshold, kPullSettleMs, TovraCurves::easeOutCubic());
        m_spin->loop(kPullSpinMs);
        // Emitted last, with the flag set and both motions started, so a slot that calls finish()
        // straight away still ends the refresh.
        emit refreshRequested();
        return;
    }
    if (m_refreshing) return;
    m_pull->animateTo(0, kPullSettleMs, TovraCurves::easeOutCubic(), [this] {
        // A refresh or a mouse pull may have begun while the disc slid back, and then it has to
        // stay visible.
        if (!m_refreshing && !m_pulling) hide();
    });
}

void TovraPullRefresh::begin() {
    if (m_refreshing) return;
    m_refreshing = true;
    m_pulling = false;
    m_armed = false;
    place();
    show();
    m_pull->animateTo(kThreshold, kPullSettleMs, TovraCurves::easeOutCubic());
    m_spin->loop(kPullSpinMs);
    update();
}

void TovraPullRefresh::finish() {
    if (!m_refreshing) return;
    m_refreshing = false;
    m_spin->jumpTo(0);
    m_pull->animateTo(0, kPullSettleMs, TovraCurves::easeOutCubic(), [this] {
        if (!m_refreshing && !m_pulling) hide();
    });
}

void TovraPullRefresh::setPreview(double pulled, bool refreshing) {
    m_refreshing = refreshing;
    // follow() halves its argument, so the doubling makes pulled the distance shown, up to the
    // cap.
    follow(pulled * 2);
}

bool TovraPullRefresh::eventFilter(QObject* o, QEvent* e) {
    const QEvent::Type t = e->type();
    if (o == m_host && t == QEvent::Resize) place();
    // A touch drag past the top: the scroller's over-shoot is the pull.
    if (m_area && o == m_area && t == QEvent::Scroll && !m_refreshing) {
        const double over = -static_cast<QScrollEvent*>(e)->overshootDistance().y();
        if (m_touchDragging && over > 0) follow(over * 2);
        else if (m_touchDragging && isVisible()) follow(0);
    }
    // The wheel turned on upwards at the top pulls like a drag; it lets go
    // once the wheel rests.
    if (t == QEvent::Wheel && inside(o) && m_host->isVisible()) {
        auto* we = static_cast<QWheelEvent*>(e);
        // A notch is 40 px where the device reports pixels, otherwise 120 angle units.
        const double notches = we->pixelDelta().y() != 0 ? we->pixelDelta().y() / 40.0 : we->angleDelta().y() / 120.0;
        const bool pulled = m_wheelDragged > 0;
        // A pull starts only on an upward turn at the top; once begun, downward turns wind it
        // back, and at 0 the wheel scrolls the content again.
        if (m_refreshing || m_pulling || notches == 0 || (!pulled && (notches < 0 || !atTop()))) return false;
        m_wheelDragged = std::max(0.0, m_wheelDragged + notches * kWheelNotch);
        follow(m_wheelDragged);
        m_wheelRest->start(kWheelRestMs, [this] {
            m_wheelDragged = 0;
            release();
        });
        return true;
    }
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease) return false;
    auto* me = static_cast<QMouseEvent*>(e);
    if (t == QEvent::MouseButtonPress) {
        if (me->button() != Qt::LeftButton || !inside(o) || !m_host->isVisible()) return false;
        m_armed = !m_refreshing && atTop();
        m_pulling = false;
        m_startX = me->globalPosition().x();
        m_startY = me->globalPosition().y();
        return false;
    }
    if (!m_armed || !inside(o)) return false;
    if (t == QEvent::MouseMove) {
        if (!(me->buttons() & Qt::LeftButton)) {
            m_armed = false;
            return false;
        }
        const double dy = me->globalPosition().y() - m_startY;
        const double dx = me->globalPosition().x() - m_startX;
        if (!m_pulling) {
            // Within the slop, or while the move is more sideways than down, the widget keeps the
            // drag: dx 30 with dy 20 is no pull.
            if (dy <= kSlop || std::abs(dx) > dy) return false;
            m_pulling = true;
            // What the press started on lets go of it, as when dragged off.
            if (auto* w = qobject_cast<QWidget*>(o)) {
                const QPointF away(-100000, -100000);
                QMouseEvent off(QEvent::MouseMove, away, w->mapToGlobal(away), Qt::NoButton, me->buttons(), me->modifiers());
                // The sent move comes back through this same filter. Still armed, it would be
                // taken for a pull far upwards and swallowed, and the widget would keep its press
                // and could fire on release.
                m_armed = false;
                QCoreApplication::sendEvent(w, &off);
                m_armed = true;
            }
        }
        follow(dy);
        return true;
    }
    // Release.
    if (me->button() != Qt::LeftButton) return false;
    // The release still goes on to the widget; a Pressable dropped its press when the pull began,
    // so it does not activate.
    if (m_pulling) release();
    m_armed = false;
    return false;
}

void TovraPullRefresh::paintEvent(QPaintEvent*) {
    const double v = m_pull->value();
    if (v <= 0.5) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const double progress = std::clamp(v / kThreshold, 0.0, 1.0);
    p.setOpacity(std::clamp(progress * 1.6, 0.0, 1.0));
    // The top lies at v - 28, so the disc slides in from above; its bottom at v + 8 has to fit in
    // kPullBand together with the shadow.
    const QRectF disc(width() / 2.0 - kPullDisc / 2.0, v - kPullDisc - 4 + 12, kPullDisc, kPullDisc);
    TovraShadowPainter::paint(p, disc, kPullDisc / 2.0, AppShadows::sm(c));
    p.setPen(QPen(c.line, 1));
    p.setBrush(c.sheet());
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF ring = disc.adjusted(10, 10, -10, -10);
    if (m_refreshing) {
        paintTovraSpinner(p, ring, c.accent, m_spin->value());
        return;
    }
    // Pulling: the arc grows towards the threshold and turns with the pull.
    QPen pen(progress >= 1.0 ? c.accent : ColorMath::withAlpha(c.accent, 170), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. At half progress
    // the arc starts at 90 - 100 = -10 degrees and runs 40 + 115 = 155 degrees clockwise.
    const int start = int(std::lround(90 * 16 - progress * 200 * 16));
    p.drawArc(ring.adjusted(1, 1, -1, -1), start, -int(std::lround((40 + 230 * progress) * 16)));
}
