/*
 * Lays out an icon, a label and a badge in one row as a tap target, and draws a small grip bar.
 * sizeHint() and paintContent() walk the row with the same paddings, gaps and text measure, so a
 * number changed in one must change in the other or the row no longer fits its widget. Press,
 * hover and focus come from Pressable, styled through sync().
 */
#include "widgets/pill_action.h"

#include <QPainter>
#include <cmath>

#include "theme/color_math.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"

namespace {

// Shared by measuring and painting so both use one size and weight; colour has no part in the
// width, so sizeHint() can pass black.
TovraTextStyle pillActionStyle(const QWidget* w, bool large, const QColor& color) {
    return TovraContext::body(w, {.color = color, .height = 1.2, .size = large ? 14.0 : 13.0, .weight = 500});
}

}  // namespace

TovraPillAction::TovraPillAction(const QString& icon, const QString& label, QWidget* parent)
    : Pressable(parent), m_icon(icon), m_label(label) {
    setAccessibleName(label);
    setActive(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sync();
}

// The style holds copies of the radius and the ink colour, so event() runs this again when the
// height or the skin changes.
void TovraPillAction::sync() {
    const TovraColors c = TovraContext::c(this);
    setStyle({.pressedScale = 0.95, .radius = height() / 2.0, .hoverFill = ColorMath::withAlpha(c.ink, 14),
              .hoverLift = 0, .hoverShadow = false});
}

void TovraPillAction::setIcon(const QString& svg) {
    m_icon = svg;
    update();
}

void TovraPillAction::setLabel(const QString& label) {
    if (label == m_label) return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void TovraPillAction::setActiveColor(std::optional<QColor> c) {
    m_color = c;
    update();
}

void TovraPillAction::setOn(bool on) {
    if (on == m_on) return;
    m_on = on;
    update();
}

void TovraPillAction::setFilled(bool on) {
    m_filled = on;
    update();
}

void TovraPillAction::setBadge(const QString& text, int width) {
    if (text == m_badge && width == m_badgeWidth) return;
    m_badge = text;
    m_badgeWidth = width;
    updateGeometry();
    update();
}

void TovraPillAction::setLarge(bool on) {
    if (on == m_large) return;
    m_large = on;
    updateGeometry();
}

QSize TovraPillAction::sizeHint() const {
    const double icon = m_large ? 20 : 17;
    const QSizeF t = TovraText::measure(m_label, pillActionStyle(this, m_large, Qt::black), 0, {.maxLines = 1, .wrap = false});
    // A compact pill whose label measures 30.2 comes to 12 + 17 + 6 + 31 + 12 = 78; a badge of 16
    // makes it 100.
    double w = 12 + icon + (m_label.isEmpty() ? 0 : 6 + std::ceil(t.width())) + 12;
    if (!m_badge.isEmpty()) w += 6 + m_badgeWidth;
    return QSize(int(std::ceil(w)), m_large ? 40 : 32);
}

void TovraPillAction::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QColor tone = m_color.value_or(c.stamp);
    const QRectF r = contentRect();
    p.setRenderHint(QPainter::Antialiasing);
    if (m_on || m_filled) {
        // On wins over filled: the border is drawn only for a filled pill that is off, inset by
        // half a pixel so the stroke lands on whole pixels.
        p.setPen(m_filled && !m_on ? QPen(c.line, 1) : Qt::NoPen);
        p.setBrush(m_on ? ColorMath::withAlpha(tone, 36) : c.surface);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    }
    const QColor ink = m_on ? tone : (isActive() ? c.ink2 : c.inkSoft);
    const double icon = m_large ? 20 : 17;
    double x = r.left() + 12;
    AppIcon::paint(p, QRectF(x, r.center().y() - icon / 2, icon, icon), AppIcon::documentFor(m_icon), ink);
    x += icon;
    if (!m_label.isEmpty()) {
        x += 6;
        const TovraTextStyle s = pillActionStyle(this, m_large, ink);
        const double tw = std::ceil(TovraText::measure(m_label, s, 0, {.maxLines = 1, .wrap = false}).width());
        // The spare pixel gives the text room against rounding; x moves on by tw alone, as
        // sizeHint() counted it.
        TovraText::paint(p, QRectF(x, r.top(), tw + 1, r.height()), m_label, s,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
        x += tw;
    }
    if (!m_badge.isEmpty()) {
        x += 6;
        // The caller sets the width and the text is not measured, so longer text needs a wider
        // badge; at 16 the radius of 8 makes a circle.
        const QRectF b(x, r.center().y() - 8, m_badgeWidth, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c.ink);
        p.drawRoundedRect(b, 8, 8);
        TovraText::paint(p, b, m_badge, TovraContext::body(c, {.color = c.bg, .height = 1.0, .size = 10, .weight = 700}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }
}

bool TovraPillAction::event(QEvent* e) {
    if (e->type() == QEvent::Resize || e->type() == TovraContext::skinChangeEvent()) sync();
    return Pressable::event(e);
}

TovraSheetHandle::TovraSheetHandle(QWidget* parent) : QWidget(parent) { setFixedHeight(18); }

void TovraSheetHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(TovraContext::c(this).line2);
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 8, 40, 4), 2, 2);
}
