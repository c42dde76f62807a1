#pragma once
// The geometry of the relationship report's two figures, apart from their
// painting so it can be checked point by point: the radar (n ≥ 3 axes, the
// first straight up, clockwise; −1 at the centre, 0 on the inner ring, +1 on
// the outer) and the attachment plane (anxiety across, avoidance up, inside
// a frame inset 26 from every side), and the dash runs both figures use.

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <utility>

struct KeiRadarGeometry {
    int n = 0;
    QPointF centre;
    double radius = 0;
    // Nothing is drawn with fewer than three axes or no radius left.
    bool drawable() const { return n >= 3 && radius > 0; }

    // n is the shorter of the values' and the labels' counts.
    static KeiRadarGeometry of(const QSizeF& canvas, int values, int labels);
    double angle(int i) const;
    // centre + radius · k along axis i.
    QPointF axisPoint(int i, double k) const;
    // Where a value lies along its axis, as a fraction of the radius.
    static double fraction(double v);
    QPointF valuePoint(int i, double v) const;
    // The closed polygon through the first n values.
    QPolygonF polygon(const QList<double>& values) const;
    // The top-left corner of axis i's label of the given size, kept inside the canvas.
    QPointF labelTopLeft(int i, const QSizeF& label, const QSizeF& canvas) const;
};

struct KeiPlaneGeometry {
    QRectF frame;
    double halfW = 0;
    double halfH = 0;
    bool drawable() const { return halfW > 0 && halfH > 0; }

    static KeiPlaneGeometry of(const QSizeF& canvas);
    QPointF centre() const { return frame.center(); }
    // Means beyond ±1 land on the frame's edge.
    QPointF point(double anxiety, double avoidance) const;
    // The 95 % ellipse: 1.96 standard errors each way, at most the frame, at least 2.
    QSizeF ellipseSize(double anxietySe, double avoidanceSe) const;
};

// The [start, end) runs of dashes along a length: dash, gap, dash, …
QList<std::pair<double, double>> keiDashRuns(double length, double dash, double gap);
// A closed polygon cut into dashes along its outline (a dash may turn a corner).
QList<QPolygonF> keiDashPieces(const QPolygonF& closed, double dash, double gap);
