#include "games/game_web_arc_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

void GameWebArcPainter::paint(QPainter& p, const QRectF& area) const {
    const double t = spin;
    const QPointF c = area.center();
    const double r = std::min(area.width(), area.height()) / 2.0 - 3;
    if (r <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(trackColor, 2.4));
    p.drawEllipse(c, r, r);

    // The turning half arc: from straight up, half a turn clockwise.
    p.save();
    p.translate(c);
    p.rotate(6.28318 * t * 180.0 / M_PI);
    QPen arc(arcColor, 2.8);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    QPainterPath path;
    const QRectF box(-r, -r, 2 * r, 2 * r);
    // Qt counts angles counter-clockwise from 3 o'clock: -90° is up, and a
    // clockwise sweep is negative.
    path.arcMoveTo(box, 90);
    path.arcTo(box, 90, -180);
    p.drawPath(path);
    p.restore();

    for (int i = 0; i < 12; ++i) {
        const double a = i * 0.5236 - 1.5708;
        double frac = i / 12.0 + t;
        frac -= std::floor(frac);
        QColor tc = tickColor;
        tc.setAlphaF(tickColor.alphaF() * (0.35 + 0.65 * frac));
        p.setPen(QPen(tc, 1.4));
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(c + dir * (r - 9), c + dir * (r - 5));
    }
    p.restore();
}
