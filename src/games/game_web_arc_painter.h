#pragma once
// The ring of the web games' boot view: a track, a half arc turning with the
// spin value and twelve ticks that brighten in turn. Painted without widgets.

#include <QColor>
#include <QRectF>

class QPainter;

struct GameWebArcPainter {
    double spin = 0;  // 0..1, one turn
    QColor trackColor;
    QColor arcColor;
    QColor tickColor;

    void paint(QPainter& p, const QRectF& area) const;
    bool operator==(const GameWebArcPainter& o) const {
        return spin == o.spin && trackColor == o.trackColor && arcColor == o.arcColor && tickColor == o.tickColor;
    }
    // Repaint when the spin or any colour changed.
    bool shouldRepaint(const GameWebArcPainter& old) const { return !(*this == old); }
};
