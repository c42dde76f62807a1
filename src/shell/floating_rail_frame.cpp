/*
 * Insets a side rail within the frame, clips it to rounded corners and paints a soft shadow under
 * it, sizing rail and shadow from the same box so that they stay aligned.
 */
#include "shell/floating_rail_frame.h"

#include <QPainter>
#include <QPainterPath>

#include "theme/shadow_painter.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"

TovraFloatingRailFrame::TovraFloatingRailFrame(QWidget* rail, QWidget* parent) : QWidget(parent), m_rail(rail) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (rail) rail->setParent(this);
}

// No padding on the right: a 92 by 700 frame gives a box 80 wide and 676 high at (12, 12).
QRectF TovraFloatingRailFrame::box() const { return QRectF(rect()).adjusted(12, 12, 0, -12); }

void TovraFloatingRailFrame::resizeEvent(QResizeEvent*) {
    if (!m_rail) return;
    const QRect b = box().toRect();
    m_rail->setGeometry(b);
    // The mask is in the rail's own coordinates, so the path starts at (0, 0).
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, b.width(), b.height()), AppRadii::card(), AppRadii::card());
    m_rail->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TovraFloatingRailFrame::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraShadow s{QColor::fromRgbF(0, 0, 0, c.dark ? 0.30 : 0.08), QPointF(0, 12), 28, 1};
    TovraShadowPainter::paint(p, box(), AppRadii::card(), {s});
}
