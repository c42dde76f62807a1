/*
 * Sizes and paints a one-line text action whose label colour, hover fill and corner radius follow
 * the theme and the widget's height. sync() pushes the fill and radius into Pressable as stored
 * values, so it must run again whenever the colour, height or skin changes; the label's ink is
 * looked up afresh at each paint. Measuring and painting share one style helper, which keeps the
 * size hint in step with what is drawn.
 */
#include "widgets/text_button.h"

#include "theme/color_math.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"

#include <QPainter>
#include <cmath>

TovraTextButton::TovraTextButton(const QString& label, QWidget* parent) : Pressable(parent), m_label(label) {
    setAccessibleName(label);
    setActive(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sync();
}

void TovraTextButton::sync() {
    const TovraColors c = TovraContext::c(this);
    const QColor ink = m_color.value_or(c.accentInk);
    setStyle({.pressedScale = 0.96, .radius = height() / 2.0, .hoverFill = ColorMath::withAlpha(ink, 26),
              .hoverLift = 0, .hoverShadow = false});
}

void TovraTextButton::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void TovraTextButton::setColor(std::optional<QColor> c) {
    m_color = c;
    sync();
    update();
}

void TovraTextButton::setFontSize(double size) {
    m_size = size;
    updateGeometry();
}

void TovraTextButton::setBold(bool on) {
    m_bold = on;
    updateGeometry();
}

static TovraTextStyle textButtonStyle(const QWidget* w, double size, bool bold, const QColor& color) {
    return TovraContext::body(w, {.color = color, .height = 1.2, .size = size, .weight = bold ? 600 : 500});
}

QSize TovraTextButton::sizeHint() const {
    // Black will do here, since colour does not affect the size. A label 55.2 px wide gives 56 + 2
    // * 14 = 84 px at the default padding; the height stays 40 until the text is taller than 24
    // px.
    const QSizeF t = TovraText::measure(m_label, textButtonStyle(this, m_size, m_bold, Qt::black), 0, {.maxLines = 1});
    return QSize(int(std::ceil(t.width())) + 2 * m_side, std::max(40, int(std::ceil(t.height())) + 16));
}

void TovraTextButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QColor ink = m_color.value_or(c.accentInk);
    TovraText::paint(p, contentRect(), m_label, textButtonStyle(this, m_size, m_bold, isActive() ? ink : c.inkSoft),
                     {.alignment = Qt::AlignCenter, .maxLines = 1});
}

bool TovraTextButton::event(QEvent* e) {
    if (e->type() == QEvent::Resize || e->type() == TovraContext::skinChangeEvent()) sync();
    return Pressable::event(e);
}
