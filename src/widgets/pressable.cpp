#include "widgets/pressable.h"

#include "theme/motion.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/notifier.h"

#include <QAccessibleWidget>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace {

constexpr int kLongPressMs = 500;

// The shadow under a hovered Pressable.
TovraShadows hoverShadows(const TovraColors& c) {
    QColor tone = AppShadows::tone(c);
    tone.setAlpha(c.dark ? 102 : 46);
    return {TovraShadow{tone, QPointF(0, 9), 12, -12}};
}

// Screen readers and tests see every Pressable as a button with a press
// action, disabled while it takes no taps.
class PressableAccessible : public QAccessibleWidget {
public:
    explicit PressableAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {
        addControllingSignal(QStringLiteral("activated()"));
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* p = qobject_cast<Pressable*>(widget()); p && !p->isActive()) s.disabled = true;
        // Tabs and segments say whether they are the selected one.
        if (const QVariant sel = widget()->property("tovraSelected"); sel.isValid()) {
            s.selectable = true;
            s.selected = sel.toBool();
        }
        // Switches and tick boxes say whether they are on.
        if (const QVariant on = widget()->property("tovraChecked"); on.isValid()) {
            s.checkable = true;
            s.checked = on.toBool();
        }
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction()) return;
        if (auto* p = qobject_cast<Pressable*>(widget()); p && p->isActive()) emit p->activated();
    }
};

QAccessibleInterface* pressableFactory(const QString& key, QObject* o) {
    Q_UNUSED(key);
    if (auto* p = qobject_cast<Pressable*>(o)) return new PressableAccessible(p);
    return nullptr;
}

}  // namespace

// Paints a surface's layers where Qt asks: shadows beyond the rectangle,
// the content through its transform, child widgets with it.
class SurfaceEffect : public QGraphicsEffect {
public:
    explicit SurfaceEffect(TovraSurface* owner) : QGraphicsEffect(owner), m_owner(owner) {}
    QRectF boundingRectFor(const QRectF& r) const override { return r.marginsAdded(m_owner->bleed()); }

protected:
    void draw(QPainter* p) override {
        const bool children = !m_owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
        m_owner->paintLayers(*p, [this, children](QPainter& painter) {
            if (!children) return;
            const QTransform t = painter.transform();
            const bool moved = t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy());
            if (moved && painter.opacity() >= 1.0) {
                drawChildrenInPlace(painter);
                return;
            }
            // Scaled, between pixels or faded: the children come as a
            // picture of themselves, drawn once through the transform.
            QPoint offset;
            const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(QRectF(offset, pm.deviceIndependentSize()), pm, QRectF(pm.rect()));
        });
    }

private:
    // Merely moved: each child renders straight onto the painter, clipped to
    // the surface as its picture would be. Rendered from the device's origin
    // with the offset spelled out, since Qt places and clips nested effects
    // in device coordinates; a child with an effect of its own gets that
    // effect's reach.
    void drawChildrenInPlace(QPainter& painter) {
        const QPoint at(int(painter.transform().dx()), int(painter.transform().dy()));
        painter.setClipRect(m_owner->rect(), Qt::IntersectClip);
        painter.resetTransform();
        const QRect visible = painter.clipBoundingRect().toAlignedRect();
        for (QObject* o : m_owner->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || w->isHidden()) continue;
            QRect area = w->rect();
            if (QGraphicsEffect* e = w->graphicsEffect(); e && e->isEnabled())
                area = e->boundingRectFor(QRectF(area)).toAlignedRect();
            const QRect placed = area.translated(at + w->pos());
            if (!visible.intersects(placed)) continue;
            w->render(&painter, placed.topLeft(), QRegion(area), QWidget::DrawChildren);
        }
    }

    TovraSurface* m_owner;
};

TovraSurface::TovraSurface(QWidget* parent) : QWidget(parent) {
    m_effect = new SurfaceEffect(this);
    setGraphicsEffect(m_effect);
}

TovraSurface::~TovraSurface() {
    // QWidget's destructor still repaints (a focus handed on), and the
    // effect would ask this half-destroyed surface for its bleed.
    setGraphicsEffect(nullptr);
    m_effect = nullptr;
}

QMarginsF TovraSurface::reach(const TovraShadows& list) {
    QMarginsF m;
    for (const TovraShadow& s : list) {
        const double r = std::ceil(TovraShadowPainter::sigmaFor(s.blur) * 3) + s.spread;
        m.setLeft(std::max(m.left(), r - s.offset.x()));
        m.setRight(std::max(m.right(), r + s.offset.x()));
        m.setTop(std::max(m.top(), r - s.offset.y()));
        m.setBottom(std::max(m.bottom(), r + s.offset.y()));
    }
    return m;
}

QMarginsF TovraSurface::bleed() const {
    const QMarginsF s = reach(surfaceShadows());
    auto up = [](double v) { return std::max(0.0, std::ceil(v)); };
    return QMarginsF(up(s.left()), up(s.top()), up(s.right()), up(s.bottom()));
}

void TovraSurface::paintEvent(QPaintEvent*) {
    // The effect paints everything; without it (effect switched off by an
    // ancestor's grab) paint in place.
    if (graphicsEffect() == m_effect && m_effect->isEnabled()) return;
    QPainter p(this);
    paintLayers(p, {});
}

void TovraSurface::setEffectOn(bool on) {
    if (m_effect->isEnabled() == on) return;
    // What reached outside is the parent's to repaint.
    if (QWidget* parent = parentWidget()) {
        const QMarginsF b = bleed();
        parent->update(geometry().adjusted(-int(std::ceil(b.left())), -int(std::ceil(b.top())), int(std::ceil(b.right())),
                                           int(std::ceil(b.bottom()))));
    }
    m_effect->setEnabled(on);
    update();
}

bool TovraSurface::effectOn() const { return m_effect->isEnabled(); }

bool TovraSurface::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    // Until the first paint, the shadow's pictures are made on the thread
    // pool while the rest of the screen is built.
    if (!m_painted && e->type() == QEvent::Resize) {
        const TovraShadows own = surfaceShadows();
        if (!own.isEmpty()) TovraShadowPainter::prepare(contentRect(), surfaceRadius(), own);
    }
    return QWidget::event(e);
}

void TovraSurface::paintLayers(QPainter& p, const std::function<void(QPainter&)>& drawChildren) {
    m_painted = true;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(p.opacity() * surfaceOpacity());
    const QTransform base = p.transform();
    p.setTransform(contentTransform() * base);
    const TovraShadows own = surfaceShadows();
    if (!own.isEmpty()) TovraShadowPainter::paint(p, contentRect(), surfaceRadius(), own);
    p.save();
    paintUnder(p);
    p.restore();
    p.save();
    paintContent(p);
    p.restore();
    if (drawChildren) {
        p.save();
        drawChildren(p);
        p.restore();
    }
    p.save();
    paintOver(p);
    p.restore();
    p.setTransform(base);
    paintRing(p);
    p.restore();
}

Pressable::Pressable(QWidget* parent) : TovraSurface(parent) {
    static const bool factory = (QAccessible::installFactory(pressableFactory), true);
    Q_UNUSED(factory);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    m_scale = new MotionValue(this, 1.0);
    m_lift = new MotionValue(this, 0.0);
    m_shadow = new MotionValue(this, 0.0);
    m_hover = new MotionValue(this, 0.0);
    m_hover->setFade(true);  // hover colours still fade with reduced motion
    m_longTimer = new QTimer(this);
    m_longTimer->setSingleShot(true);
    m_longTimer->setInterval(kLongPressMs);
    connect(m_longTimer, &QTimer::timeout, this, [this] {
        if (!isPressed() || !m_active || !m_longPressEnabled) return;
        m_longFired = true;
        emit longPressed();
    });
    connect(&Motion::changes(), &Notifier::changed, this, [this] { retarget(true); });
    m_state |= Disabled;
}

Pressable::~Pressable() = default;

void Pressable::setStyle(const PressableStyle& s) {
    m_style = s;
    retarget(false);
    updateGeometry();
    update();
}

void Pressable::setActive(bool on) {
    m_active = on;
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!on && hasFocus()) clearFocus();
    if (!on) setFlag(Hovered, false, Cause::Enable);
    setFlag(Disabled, !on, Cause::Enable);
}

double Pressable::currentScale() const { return m_scale->value(); }
double Pressable::currentLift() const { return m_lift->value(); }
double Pressable::shadowOpacity() const { return m_shadow->value(); }
double Pressable::hoverLayerOpacity() const { return m_hover->value(); }

QTransform Pressable::contentTransform() const {
    const QRectF r = contentRect();
    const double s = m_scale->value();
    QTransform t;
    t.translate(0, -m_lift->value());
    t.translate(r.center().x(), r.center().y());
    t.scale(s, s);
    t.translate(-r.center().x(), -r.center().y());
    return t;
}

QMarginsF Pressable::bleed() const {
    // Content may grow by 2 % and rise by its lift, the focus ring sits 4 px
    // out; shadows reach further.
    // Too much is harmless: it only widens the repainted area.
    const QRectF r = contentRect();
    const double grow = std::max(r.width(), r.height()) * 0.011 + 4;  // and the focus ring
    const double lift = std::abs(m_style.hoverLift);
    QMarginsF s = TovraSurface::bleed();
    if (m_style.hoverShadow && m_style.radius) {
        const QMarginsF h = reach(hoverShadows(TovraContext::c(this)));
        s = QMarginsF(std::max(s.left(), h.left()), std::max(s.top(), h.top()), std::max(s.right(), h.right()),
                      std::max(s.bottom(), h.bottom()));
    }
    auto up = [](double v) { return std::max(0.0, std::ceil(v)); };
    return QMarginsF(up(s.left() + grow), up(s.top() + grow + lift), up(s.right() + grow), up(s.bottom() + grow));
}

void Pressable::setPlainAtRest(bool on) {
    m_plainAtRest = on;
    syncEffect();
}

void Pressable::syncEffect() {
    const bool rest = !(m_state & (Hovered | Pressed | Focused)) && !m_scale->isRunning() && !m_lift->isRunning() &&
                      !m_shadow->isRunning() && !m_hover->isRunning() && m_scale->value() == 1.0 && m_lift->value() == 0.0 &&
                      m_shadow->value() <= 0.001 && m_hover->value() <= 0.001;
    setEffectOn(!(m_plainAtRest && rest));
}

void Pressable::stateChanged(State, Cause) {}

namespace {

// The focus ring's gap outside the content: outside the 2 % growth of
// focused content, with 2 px to spare.
QPointF ringGap(const QRectF& content) { return {2 + content.width() * 0.01, 2 + content.height() * 0.01}; }

}  // namespace

bool Pressable::focusRingInside() const {
    // The ring's outer edge, in window coordinates, against what every
    // ancestor leaves visible.
    const QWidget* win = window();
    const QPointF gap = ringGap(contentRect());
    const QRectF outer = contentRect().adjusted(-gap.x() - 1, -gap.y() - 1, gap.x() + 1, gap.y() + 1)
                             .translated(mapTo(win, QPoint(0, 0)));
    QRectF room(outer);
    for (const QWidget* a = parentWidget(); a; a = a->parentWidget()) {
        room &= QRectF(QRect(a->mapTo(win, QPoint(0, 0)), a->size()));
        if (a == win) break;
    }
    return room != outer;
}

QRectF Pressable::focusRingRect() const {
    const QRectF cr = contentRect();
    if (focusRingInside()) return cr.adjusted(2, 2, -2, -2);
    const QPointF gap = ringGap(cr);
    return cr.adjusted(-gap.x(), -gap.y(), gap.x(), gap.y());
}

void Pressable::paintRing(QPainter& p) {
    // The gap keeps the ring visible on an accent fill; inside, it runs
    // just within the edge.
    if (!hasFocusRing() || !m_active) return;
    const TovraColors c = TovraContext::c(this);
    p.setPen(QPen(c.accent, 2));
    p.setBrush(Qt::NoBrush);
    // Every stop shows the ring; a target without a radius of its own gets
    // its surface's, or a small one.
    const double base = m_style.radius ? *m_style.radius : std::max(surfaceRadius(), 8.0);
    const QRectF cr = contentRect();
    const QRectF ring = focusRingRect();
    // Outside the corners grow by the gap, inside they shrink by the inset.
    const double r = std::max(0.0, base + std::min(cr.left() - ring.left(), cr.top() - ring.top()));
    p.drawRoundedRect(ring, r, r);
}

void Pressable::paintUnder(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    if (m_style.hoverShadow && m_style.radius && m_shadow->value() > 0.001) {
        p.save();
        p.setOpacity(p.opacity() * std::clamp(m_shadow->value(), 0.0, 1.0));
        TovraShadowPainter::paint(p, contentRect(), *m_style.radius, hoverShadows(c));
        p.restore();
    }
    if (m_style.hoverFill && m_hover->value() > 0.001) {
        const double r = m_style.radius.value_or(16);
        QPainterPath clip;
        clip.addRoundedRect(contentRect(), r, r);
        p.setOpacity(p.opacity() * std::clamp(m_hover->value(), 0.0, 1.0));
        p.fillPath(clip, *m_style.hoverFill);
    }
}

void Pressable::paintOver(QPainter& p) {
    if (!m_style.hoverOverlay || m_hover->value() <= 0.001) return;
    const double r = m_style.radius.value_or(16);
    QPainterPath clip;
    clip.addRoundedRect(contentRect(), r, r);
    p.setOpacity(p.opacity() * std::clamp(m_hover->value(), 0.0, 1.0));
    p.fillPath(clip, *m_style.hoverOverlay);
}

void Pressable::setFlag(StateFlag f, bool on, Cause cause) {
    const State old = m_state;
    m_state.setFlag(f, on);
    if (m_state == old) return;
    stateChanged(old, cause);
    // Leaving rest needs the layers at once; they go when the motion settles.
    if (m_plainAtRest) setEffectOn(true);
    retarget(true);
    emit stateChangedSignal(old, m_state);
    update();
}

void Pressable::retarget(bool animate) {
    const bool reduced = TovraMotion::reduced();
    const bool hovered = isHovered(), pressed = isPressed(), focused = hasFocusRing();
    const double scale = reduced ? 1.0 : pressed ? m_style.pressedScale : (hovered || focused) ? 1.02 : 1.0;
    const double lift = (hovered && !pressed && !reduced) ? m_style.hoverLift : 0.0;
    const double shadow = (hovered && !pressed && !reduced) ? 1.0 : 0.0;
    const int press = animate ? TovraMotion::pressScale : 0;
    const int fade = animate ? TovraMotion::hoverFade : 0;
    const auto settled = [this] {
        if (m_plainAtRest) syncEffect();
    };
    if (m_scale->target() != scale) m_scale->animateTo(scale, press, TovraCurves::easeOutQuint(), settled);
    if (m_lift->target() != lift) m_lift->animateTo(lift, press, TovraCurves::easeOutQuint(), settled);
    if (m_shadow->target() != shadow) m_shadow->animateTo(shadow, fade, TovraCurves::softOut(), settled);
    const double hover = hovered ? 1.0 : 0.0;
    if (m_hover->target() != hover) m_hover->animateTo(hover, fade, TovraCurves::softOut(), settled);
    if (m_plainAtRest) syncEffect();
}

void Pressable::setPreviewState(State s) {
    setFlag(Hovered, s.testFlag(Hovered) && m_active, Cause::Style);
    setFlag(Pressed, s.testFlag(Pressed), Cause::Style);
    setFlag(Focused, s.testFlag(Focused) && m_active, Cause::Style);
}

void Pressable::activate() {
    if (!m_active) return;
    emit activated();
}

void Pressable::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (m_active) setFlag(Hovered, true, Cause::Mouse);
}

void Pressable::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    setFlag(Hovered, false, Cause::Mouse);
}

void Pressable::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    e->accept();
    m_longFired = false;
    // Pressed follows the button even without a handler.
    setFlag(Pressed, true, Cause::Mouse);
    if (m_active && m_longPressEnabled) m_longTimer->start();
}

void Pressable::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    // Dragging out of the control cancels the tap.
    if (isPressed() && !rect().contains(e->position().toPoint())) {
        m_longTimer->stop();
        setFlag(Pressed, false, Cause::Mouse);
    }
}

void Pressable::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    m_longTimer->stop();
    const bool wasPressed = isPressed();
    setFlag(Pressed, false, Cause::Mouse);
    if (wasPressed && !m_longFired && rect().contains(e->position().toPoint())) activate();
}

void Pressable::keyPressEvent(QKeyEvent* e) {
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    // A box that takes no taps lets Enter from a field inside it go on to the screen.
    if (plain && m_active && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        e->accept();
        activate();
        return;
    }
    if (e->key() == Qt::Key_Escape && isPressed()) {
        e->accept();
        m_longTimer->stop();
        setFlag(Pressed, false, Cause::Keyboard);
        return;
    }
    QWidget::keyPressEvent(e);
}

void Pressable::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    setFlag(Focused, m_active, Cause::Focus);
}

void Pressable::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    setFlag(Focused, false, Cause::Focus);
}

