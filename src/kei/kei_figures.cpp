/*
 * Computes where the radar and the attachment plane put their points, labels and dashes, without
 * painting anything. For both figures, a geometry is first made from the canvas size with of(),
 * and the other methods then map scores in −1..+1 to canvas points using the stored centre and
 * extents. The dash helpers work on plain lengths and outlines: keiDashPieces measures the
 * outline, has keiDashRuns split that length, and turns each run back into points.
 */
#include "kei/kei_figures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

KeiRadarGeometry KeiRadarGeometry::of(const QSizeF& canvas, int values, int labels) {
    KeiRadarGeometry g;
    g.n = std::min(values, labels);
    g.centre = QPointF(canvas.width() / 2, canvas.height() / 2);
    // The margin leaves room for labels: a 300 × 200 canvas gives 200 / 2 − 26 = 74. A side of 52
    // or less leaves no radius, which drawable() reports.
    g.radius = std::min(canvas.width(), canvas.height()) / 2 - 26;
    return g;
}

// Canvas y grows downward, so growing angles turn clockwise, and the quarter turn taken off puts
// axis 0 at the top. With n = 4, axis 1 gets angle 0 and points right. n must not be 0.
double KeiRadarGeometry::angle(int i) const { return i * 2 * std::numbers::pi / n - std::numbers::pi / 2; }

QPointF KeiRadarGeometry::axisPoint(int i, double k) const {
    const double a = angle(i);
    return centre + QPointF(std::cos(a), std::sin(a)) * (radius * k);
}

double KeiRadarGeometry::fraction(double v) { return std::clamp((v + 1) / 2, 0.0, 1.0); }

QPointF KeiRadarGeometry::valuePoint(int i, double v) const { return axisPoint(i, fraction(v)); }

QPolygonF KeiRadarGeometry::polygon(const QList<double>& values) const {
    QPolygonF poly;
    // value(i) gives 0 for an index past the end, which lands on the middle ring.
    for (int i = 0; i < n; ++i) poly << valuePoint(i, values.value(i));
    return poly;
}

QPointF KeiRadarGeometry::labelTopLeft(int i, const QSizeF& label, const QSizeF& canvas) const {
    const double a = angle(i);
    const double c = std::cos(a);
    const double anchorX = centre.x() + (radius + 12) * c;
    double x = anchorX;
    // Labels left of the centre end at the anchor, those on the right start there, and those near
    // the vertical are centred on it, so the text grows away from the figure.
    if (c < -0.25) x = anchorX - label.width();
    else if (c <= 0.25) x = anchorX - label.width() / 2;
    double y = centre.y() + (radius + 12) * std::sin(a) - label.height() / 2;
    // The inner max keeps the upper bound from dropping below 2 when a label is wider than the
    // canvas; std::clamp is undefined with reversed bounds.
    x = std::clamp(x, 2.0, std::max(2.0, canvas.width() - label.width() - 2));
    y = std::clamp(y, 2.0, std::max(2.0, canvas.height() - label.height() - 2));
    return {x, y};
}

KeiPlaneGeometry KeiPlaneGeometry::of(const QSizeF& canvas) {
    KeiPlaneGeometry g;
    g.frame = QRectF(26, 26, canvas.width() - 52, canvas.height() - 52);
    g.halfW = (canvas.width() - 52) / 2;
    g.halfH = (canvas.height() - 52) / 2;
    return g;
}

QPointF KeiPlaneGeometry::point(double anxiety, double avoidance) const {
    const QPointF c = centre();
    return {c.x() + std::clamp(anxiety, -1.0, 1.0) * halfW, c.y() - std::clamp(avoidance, -1.0, 1.0) * halfH};
}

QSizeF KeiPlaneGeometry::ellipseSize(double anxietySe, double avoidanceSe) const {
    // The cap applies to the half-axis before doubling: with halfW 100, an error of 0.1 gives 2 ×
    // 19.6 = 39.2, and 0.6 gives 117.6, capped to 100, so 200.
    return {std::max(2 * std::min(1.96 * anxietySe * halfW, halfW), 2.0),
            std::max(2 * std::min(1.96 * avoidanceSe * halfH, halfH), 2.0)};
}

QList<std::pair<double, double>> keiDashRuns(double length, double dash, double gap) {
    QList<std::pair<double, double>> runs;
    // The negated comparison also turns away NaN. A zero dash with a zero gap would never advance
    // the loop. Length 10, dash 4 and gap 3 give [0, 4) and [7, 10).
    if (!(length > 0) || dash <= 0) return runs;
    for (double s = 0; s < length;) {
        const double end = std::min(s + dash, length);
        runs.append({s, end});
        s = end + gap;
    }
    return runs;
}

QList<QPolygonF> keiDashPieces(const QPolygonF& closed, double dash, double gap) {
    QList<QPolygonF> pieces;
    if (closed.size() < 2) return pieces;
    QPolygonF ring = closed;
    // Repeating the first vertex makes the closing edge part of the measured length; otherwise
    // that side would get no dashes.
    if (ring.first() != ring.last()) ring << ring.first();
    QList<double> at = {0};  // arc length at each vertex
    for (int i = 1; i < ring.size(); ++i) {
        const QPointF d = ring[i] - ring[i - 1];
        at << at.last() + std::hypot(d.x(), d.y());
    }
    // Finds the point at arc length s by moving seg forward and interpolating on that edge. seg
    // never moves back, so calls sharing it must come in rising order of s. The length test avoids
    // dividing by zero on repeated vertices.
    const auto pointAt = [&](double s, int& seg) {
        while (seg + 1 < at.size() - 1 && at[seg + 1] < s) ++seg;
        const double len = at[seg + 1] - at[seg];
        const double f = len > 0 ? (s - at[seg]) / len : 0;
        return ring[seg] + (ring[seg + 1] - ring[seg]) * f;
    };
    int seg = 0;
    for (const auto& [from, to] : keiDashRuns(at.last(), dash, gap)) {
        QPolygonF piece;
        piece << pointAt(from, seg);
        // Vertices strictly inside the run are added between its ends, so a dash from 7 to 12 on a
        // square of side 10 bends at the corner at 10.
        int inner = seg;
        while (inner + 1 < at.size() - 1 && at[inner + 1] < to) piece << ring[++inner];
        int endSeg = inner;
        piece << pointAt(to, endSeg);
        seg = inner;
        pieces << piece;
    }
    return pieces;
}
