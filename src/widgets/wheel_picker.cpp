#include "widgets/wheel_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"

TovraWheelPicker::TovraWheelPicker(QStringList items, int selected, int itemHeight, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_itemHeight(itemHeight) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("滚轮选择"));
    m_selected = std::clamp(selected, 0, std::max(0, int(m_items.size()) - 1));
    m_offset = new MotionValue(this, m_selected);
}

void TovraWheelPicker::setItems(QStringList items, int selected) {
    m_items = std::move(items);
    const int s = std::clamp(selected, 0, std::max(0, int(m_items.size()) - 1));
    m_offset->jumpTo(s);
    if (s != m_selected) {
        m_selected = s;
        emit selectedChanged(s);
    }
    update();
}

void TovraWheelPicker::setSelectedIndex(int i, bool animate) {
    if (m_items.isEmpty()) return;
    i = std::clamp(i, 0, int(m_items.size()) - 1);
    if (animate) m_offset->animateTo(i, 220, TovraCurves::easeOutCubic());
    else m_offset->jumpTo(i);
    if (i != m_selected) {
        m_selected = i;
        setAccessibleDescription(m_items.value(i));
        emit selectedChanged(i);
    }
    update();
}

void TovraWheelPicker::settle() { setSelectedIndex(int(std::lround(m_offset->value())), true); }

void TovraWheelPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const double mid = height() / 2.0;
    const QRectF band(8, mid - m_itemHeight / 2.0, width() - 16, m_itemHeight);
    p.setPen(m_bandTinted ? QPen(ColorMath::withAlpha(c.accent, 120), 1) : QPen(Qt::NoPen));
    p.setBrush(m_bandTinted ? ColorMath::withAlpha(c.accent, 34) : c.surface2);
    p.drawRoundedRect(m_bandTinted ? band.adjusted(0.5, 0.5, -0.5, -0.5) : band, 12, 12);
    if (hasFocus()) {
        p.setPen(QPen(ColorMath::withAlpha(c.accent, 140), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(band.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    }
    const double off = m_offset->value();
    const int first = std::max(0, int(std::floor(off - mid / m_itemHeight)) - 1);
    const int last = std::min(int(m_items.size()) - 1, int(std::ceil(off + mid / m_itemHeight)) + 1);
    for (int i = first; i <= last; ++i) {
        const double y = mid + (i - off) * m_itemHeight;
        const double dist = std::abs(y - mid) / std::max(1.0, mid);
        p.setOpacity(std::clamp(1.0 - dist * 0.75, 0.15, 1.0));
        const bool marked = m_marked && *m_marked == i;
        const TovraTextStyle st = TovraContext::body(
            c, {.color = marked ? c.accentInk : c.ink2, .size = m_fontSize, .weight = marked ? 500 : 400});
        TovraText::paint(p, QRectF(0, y - m_itemHeight / 2.0, width(), m_itemHeight), m_items[i], st,
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
    }
}

void TovraWheelPicker::wheelEvent(QWheelEvent* e) {
    m_wheelRest += e->angleDelta().y() / 120.0;
    const int steps = int(m_wheelRest);
    if (steps != 0) {
        m_wheelRest -= steps;
        setSelectedIndex(m_selected - steps, true);
    }
    e->accept();
}

void TovraWheelPicker::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    m_dragY = e->position().y();
    m_dragStart = m_offset->value();
    m_offset->jumpTo(m_dragStart);
}

void TovraWheelPicker::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragY || m_items.isEmpty()) return;
    const double v = m_dragStart - (e->position().y() - *m_dragY) / m_itemHeight;
    m_offset->jumpTo(std::clamp(v, 0.0, double(m_items.size() - 1)));
    update();
}

void TovraWheelPicker::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragY) return;
    const double moved = std::abs(e->position().y() - *m_dragY);
    m_dragY.reset();
    if (moved < 4) {
        // A tap on an item turns the wheel to it.
        const double mid = height() / 2.0;
        setSelectedIndex(int(std::lround(m_offset->value() + (e->position().y() - mid) / m_itemHeight)), true);
        return;
    }
    settle();
}

void TovraWheelPicker::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up: setSelectedIndex(m_selected - 1); return;
    case Qt::Key_Down: setSelectedIndex(m_selected + 1); return;
    case Qt::Key_PageUp: setSelectedIndex(m_selected - 5); return;
    case Qt::Key_PageDown: setSelectedIndex(m_selected + 5); return;
    case Qt::Key_Home: setSelectedIndex(0); return;
    case Qt::Key_End: setSelectedIndex(int(m_items.size()) - 1); return;
    default: QWidget::keyPressEvent(e);
    }
}

bool TovraWheelPicker::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}
