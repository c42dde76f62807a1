/*
 * Lets the user pick a number from a range by mouse or keyboard, and paints the track, thumb and
 * value bubble itself. User input goes through change(), which snaps, repaints, tells
 * accessibility and emits valueChanged; setValue() is the program's way in and emits nothing.
 * trackRect() is the shared geometry: thumbCenter() maps the value onto it and valueAt() maps a
 * pointer position back. m_dragging runs from press to release or loss of focus, and dragEnded
 * marks its end.
 */
#include "widgets/tovra_slider.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "theme/color_math.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"

// The maximum is kept at least 1e-9 above the minimum, because the range is a divisor in
// thumbCenter(): 5 to 5 becomes 5 to 5.000000001.
TovraSlider::TovraSlider(double minimum, double maximum, QWidget* parent)
    : QWidget(parent), m_min(minimum), m_max(std::max(maximum, minimum + 1e-9)), m_value(minimum) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("slider"));
}

// Ignored during a drag, so that a program update cannot pull the thumb from under the pointer.
// The value is clamped but not snapped to the divisions.
void TovraSlider::setValue(double v) {
    if (m_dragging) return;
    v = std::clamp(v, m_min, m_max);
    if (v == m_value) return;
    m_value = v;
    update();
}

void TovraSlider::setActiveColor(std::optional<QColor> c) {
    m_active = c;
    update();
}

QRectF TovraSlider::trackRect() const {
    const double inset = kThumbRadius + 7;
    // A width of at least 1 keeps the division in valueAt() valid in a very narrow widget.
    return QRectF(inset, height() / 2.0 - kTrackHeight / 2, std::max(1.0, width() - 2 * inset), kTrackHeight);
}

QPointF TovraSlider::thumbCenter() const {
    const QRectF t = trackRect();
    const double f = (m_value - m_min) / (m_max - m_min);
    return {t.left() + f * t.width(), height() / 2.0};
}

double TovraSlider::valueAt(double x) const {
    const QRectF t = trackRect();
    // Positions beyond the track's ends count as the ends, so a drag may leave the widget.
    const double f = std::clamp((x - t.left()) / t.width(), 0.0, 1.0);
    return snap(m_min + f * (m_max - m_min));
}

double TovraSlider::snap(double v) const {
    v = std::clamp(v, m_min, m_max);
    if (m_divisions <= 0) return v;
    const double step = (m_max - m_min) / m_divisions;
    // For 0 to 10 in 4 divisions the step is 2.5: a value of 6 is 2.4 steps, rounds to 2 and gives
    // 5.
    return m_min + std::round((v - m_min) / step) * step;
}

void TovraSlider::change(double v) {
    v = snap(v);
    // Pointer moves within the same step end here, so valueChanged fires only for a new value.
    if (v == m_value) return;
    m_value = v;
    update();
    QAccessibleValueChangeEvent ev(this, m_value);
    QAccessible::updateAccessibility(&ev);
    emit valueChanged(m_value);
}

void TovraSlider::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = trackRect();
    const QPointF thumb = thumbCenter();
    const QColor active = m_active.value_or(c.dark ? c.accent : c.accent2);
    QColor inactive = c.surface2;
    inactive.setAlphaF(inactive.alphaF() * (c.dark ? 0.9 : 0.7));
    // A track that would be nearly invisible gets a mix of line2 and surface2 instead: in the
    // dark, an alpha of 0.2 becomes 0.18, which is under 0.25.
    if (inactive.alphaF() < 0.25) inactive = ColorMath::lerp(c.line2, c.surface2, 0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(inactive);
    p.drawRoundedRect(t, t.height() / 2, t.height() / 2);
    p.setBrush(active);
    // The filled part ends at the thumb's centre, and the thumb is painted later to cover that
    // end.
    p.drawRoundedRect(QRectF(t.left(), t.top(), thumb.x() - t.left(), t.height()), t.height() / 2, t.height() / 2);
    if (m_dragging || hasFocus()) {
        QColor halo = active;
        // A press also takes focus, so the drag is tested as well to give it the fainter halo.
        halo.setAlphaF(hasFocus() && !m_dragging ? 0.2 : 0.12);
        p.setBrush(halo);
        p.drawEllipse(thumb, 18, 18);
    }
    const double shadow = m_dragging ? 5 : 3;
    p.setBrush(QColor(0, 0, 0, 38));
    // The shadow drops by a third of its size: 1 px at rest, about 1.7 px while dragging.
    p.drawEllipse(thumb + QPointF(0, shadow / 3), kThumbRadius + 0.5, kThumbRadius + 0.5);
    p.setBrush(QColor(Qt::white));
    p.drawEllipse(thumb, kThumbRadius, kThumbRadius);
    if (m_dragging && m_label) {
        const QString text = m_label(m_value);
        const TovraTextStyle s = TovraContext::body(c, {.color = c.onAccent, .size = 12, .weight = 700});
        const QSizeF m = TovraText::measure(text, s, 0);
        // The bubble has 8 px of padding on each side and is at most 18 high, less if the space
        // above the thumb is smaller.
        const QRectF bubble(thumb.x() - m.width() / 2 - 8, 0, m.width() + 16, std::min(18.0, thumb.y() - kThumbRadius - 1));
        p.setBrush(active);
        p.drawRoundedRect(bubble, bubble.height() / 2, bubble.height() / 2);
        TovraText::paint(p, bubble, text, s, {.alignment = Qt::AlignCenter, .maxLines = 1});
    }
}

void TovraSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Set before change(), so a valueChanged handler that calls setValue() is already ignored.
    m_dragging = true;
    setFocus(Qt::MouseFocusReason);
    change(valueAt(e->position().x()));
    // change() does not repaint when the value stays the same, but the halo and bubble still have
    // to appear.
    update();
}

void TovraSlider::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging) change(valueAt(e->position().x()));
}

void TovraSlider::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragging || e->button() != Qt::LeftButton) return;
    // The last position is applied while the drag still counts, so dragEnded carries the final
    // value.
    change(valueAt(e->position().x()));
    m_dragging = false;
    update();
    emit dragEnded(m_value);
}

void TovraSlider::keyPressEvent(QKeyEvent* e) {
    // Without divisions a step is a hundredth of the range: for 0 to 10, arrows move by 0.1 and
    // the page keys by 1. change() clamps what goes past the ends.
    const double step = m_divisions > 0 ? (m_max - m_min) / m_divisions : (m_max - m_min) / 100;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: change(m_value - step); break;
    case Qt::Key_Right:
    case Qt::Key_Up: change(m_value + step); break;
    case Qt::Key_PageDown: change(m_value - 10 * step); break;
    case Qt::Key_PageUp: change(m_value + 10 * step); break;
    case Qt::Key_Home: change(m_min); break;
    case Qt::Key_End: change(m_max); break;
    // Other keys go to the base class and skip accept(), so a parent can still handle them.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void TovraSlider::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void TovraSlider::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    // A drag cut short by losing focus still reports its end. The later release then finds
    // m_dragging false and does not report it twice.
    if (m_dragging) {
        m_dragging = false;
        emit dragEnded(m_value);
    }
    update();
}

bool TovraSlider::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}
