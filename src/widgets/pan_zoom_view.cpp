/*
 * Turns wheel, key and mouse input into a scale and an offset, and paints a subclass's scene
 * through them. Wheel and keys go through zoomBy and drags through panBy; both end in setView,
 * which clamps the scale, signals and repaints. Left presses share three flags (pressed, dragging,
 * long press fired) that let one press end as a drag, a long press or a tap, but not two of them.
 */
#include "widgets/pan_zoom_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "toolkit/motion_timer.h"

TovraPanZoomView::TovraPanZoomView(QWidget* parent) : QWidget(parent), m_longPress(new MotionTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
}

TovraPanZoomView::~TovraPanZoomView() = default;

QTransform TovraPanZoomView::viewTransform() const {
    return QTransform(m_scale, 0, 0, m_scale, m_offset.x(), m_offset.y());
}

void TovraPanZoomView::setView(double scale, QPointF offset) {
    const double s = std::clamp(scale, m_min, m_max);
    if (s == m_scale && offset == m_offset) return;
    m_scale = s;
    m_offset = offset;
    emit viewChanged();
    update();
}

void TovraPanZoomView::setScaleLimits(double minScale, double maxScale) {
    m_min = minScale;
    // std::clamp needs a lower bound no higher than the upper one, so a maximum below the minimum
    // is raised to it.
    m_max = std::max(minScale, maxScale);
    setView(m_scale, m_offset);
}

QPointF TovraPanZoomView::toScene(QPointF viewPoint) const { return (viewPoint - m_offset) / m_scale; }

void TovraPanZoomView::zoomBy(double factor, QPointF at) {
    // The scale is clamped before the offset is derived, or the point would drift at a limit. From
    // scale 1 and offset 0, factor 2 about x = 100 gives offset 100 - 100 * 2 = -100, and scene x
    // 100 still lands on 100.
    const double s = std::clamp(m_scale * factor, m_min, m_max);
    const QPointF scenePoint = toScene(at);
    setView(s, at - scenePoint * s);
}

void TovraPanZoomView::panBy(QPointF delta) { setView(m_scale, m_offset + delta); }

void TovraPanZoomView::userMove() { emit moved(); }

void TovraPanZoomView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    p.setTransform(viewTransform(), true);
    paintScene(p);
    p.restore();
    paintOver(p);
}

void TovraPanZoomView::wheelEvent(QWheelEvent* e) {
    if (!m_enabled) return QWidget::wheelEvent(e);
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0) return QWidget::wheelEvent(e);
    userMove();
    zoomBy(std::pow(1.15, steps), e->position());
    e->accept();
}

void TovraPanZoomView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::RightButton) {
        sceneLongPress(toScene(e->position()));
        return;
    }
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    m_pressed = true;
    m_dragging = false;
    m_longFired = false;
    m_pressAt = m_lastAt = e->position();
    m_longPress->start(kLongPressMs, [this] {
        if (!m_pressed || m_dragging) return;
        m_longFired = true;
        sceneLongPress(toScene(m_pressAt));
    });
}

void TovraPanZoomView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed) return QWidget::mouseMoveEvent(e);
    const QPointF d = e->position() - m_pressAt;
    if (!m_dragging && !m_longFired && m_enabled && std::hypot(d.x(), d.y()) > kDragSlop) {
        m_dragging = true;
        m_longPress->stop();
        userMove();
    }
    // m_lastAt also follows moves inside the slop, so the slop is not made up in one jump: moves
    // to 5 and then 9 pixels pan by 4.
    if (m_dragging) panBy(e->position() - m_lastAt);
    m_lastAt = e->position();
}

void TovraPanZoomView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_pressed) return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    m_longPress->stop();
    if (!m_dragging && !m_longFired) sceneTap(toScene(e->position()));
    m_dragging = m_longFired = false;
}

void TovraPanZoomView::keyPressEvent(QKeyEvent* e) {
    const QPointF mid = QRectF(rect()).center();
    if (m_enabled && (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Equal)) {
        userMove();
        zoomBy(1.25, mid);
    } else if (m_enabled && e->key() == Qt::Key_Minus) {
        userMove();
        zoomBy(1 / 1.25, mid);
    } else {
        QWidget::keyPressEvent(e);
    }
}
