/*
 * Builds the app's easing curves and adapts animation settings to reduced motion. The named curves
 * go through one helper that makes a single-segment spline, except the linear and quadratic ones,
 * which use Qt's built-in types. A curve can also be squeezed into part of the timeline by joining
 * spline segments. The motion half keeps no state: it reads the shared switch on each call, so a
 * duration or curve fetched earlier does not follow a later change.
 */
#include "theme/motion.h"

#include "toolkit/motion_value.h"
#include "toolkit/notifier.h"

#include <QPointF>
#include <QVector>
#include <algorithm>

// Keep x1 and x2 within 0..1 so that time never runs backwards; y may leave that range, as the
// 1.275 of easeOutBack does.
QEasingCurve TovraCurves::cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

// Up to three joined pieces: flat at 0, the squeezed curve, flat at 1. With 0.25, 0.75 and a
// linear curve they end at (0.25, 0), (0.75, 1) and (1, 1).
QEasingCurve TovraCurves::interval(double begin, double end, const QEasingCurve& curve) {
    begin = std::clamp(begin, 0.0, 1.0);
    end = std::clamp(end, begin, 1.0);
    if (end - begin < 1e-6) {  // an empty interval is a step at `begin`
        // Moves begin back from 1 to leave room for the step; the tiny width also keeps x
        // increasing.
        begin = std::min(begin, 1 - 1e-6);
        end = begin + 1e-6;
    }
    QEasingCurve out(QEasingCurve::BezierSpline);
    const double span = end - begin;
    if (begin > 0) out.addCubicBezierSegment(QPointF(begin / 3, 0), QPointF(2 * begin / 3, 0), QPointF(begin, 0));
    // Only time is squeezed; y passes through, so an overshoot survives.
    auto map = [&](const QPointF& p) { return QPointF(begin + p.x() * span, p.y()); };
    if (curve.type() == QEasingCurve::BezierSpline) {
        const QVector<QPointF> pts = curve.toCubicSpline();
        // Qt lists three points per segment, two controls and an end, and leaves out the start at
        // (0, 0).
        for (qsizetype i = 0; i + 2 < pts.size(); i += 3)
            out.addCubicBezierSegment(map(pts[i]), map(pts[i + 1]), map(pts[i + 2]));
    } else {
        // Linear (and anything else is taken as linear).
        out.addCubicBezierSegment(map(QPointF(1.0 / 3, 1.0 / 3)), map(QPointF(2.0 / 3, 2.0 / 3)), map(QPointF(1, 1)));
    }
    if (end < 1)
        out.addCubicBezierSegment(QPointF(end + (1 - end) / 3, 1), QPointF(end + 2 * (1 - end) / 3, 1), QPointF(1, 1));
    return out;
}

QEasingCurve TovraCurves::linear() { return QEasingCurve(QEasingCurve::Linear); }
QEasingCurve TovraCurves::easeOutQuint() { return cubic(0.23, 1.0, 0.32, 1.0); }
QEasingCurve TovraCurves::easeIn() { return cubic(0.42, 0.0, 1.0, 1.0); }
QEasingCurve TovraCurves::easeOut() { return cubic(0.0, 0.0, 0.58, 1.0); }
QEasingCurve TovraCurves::easeInOut() { return cubic(0.42, 0.0, 0.58, 1.0); }
QEasingCurve TovraCurves::ease() { return cubic(0.25, 0.1, 0.25, 1.0); }
QEasingCurve TovraCurves::easeOutCubic() { return cubic(0.215, 0.61, 0.355, 1.0); }
QEasingCurve TovraCurves::easeInCubic() { return cubic(0.55, 0.055, 0.675, 0.19); }
QEasingCurve TovraCurves::easeInOutCubic() { return cubic(0.645, 0.045, 0.355, 1.0); }
QEasingCurve TovraCurves::easeInOutQuart() { return cubic(0.77, 0.0, 0.175, 1.0); }
QEasingCurve TovraCurves::easeInOutSine() { return cubic(0.445, 0.05, 0.55, 0.95); }
QEasingCurve TovraCurves::easeOutBack() { return cubic(0.175, 0.885, 0.32, 1.275); }
QEasingCurve TovraCurves::fastOutSlowIn() { return cubic(0.4, 0.0, 0.2, 1.0); }
QEasingCurve TovraCurves::emphasizedDecelerate() { return cubic(0.05, 0.7, 0.1, 1.0); }
QEasingCurve TovraCurves::legacyAccelerate() { return cubic(0.4, 0.0, 1.0, 1.0); }
QEasingCurve TovraCurves::sheetEnter() { return cubic(0.32, 0.72, 0.0, 1.0); }
QEasingCurve TovraCurves::softOut() { return cubic(0.33, 1.0, 0.68, 1.0); }
QEasingCurve TovraCurves::linearToEaseOut() { return cubic(0.35, 0.91, 0.33, 0.97); }
QEasingCurve TovraCurves::easeInToLinear() { return cubic(0.67, 0.03, 0.65, 0.09); }
// Not a spline, so interval() takes it as linear and its easing is lost.
QEasingCurve TovraCurves::decelerate() { return QEasingCurve(QEasingCurve::OutQuad); }

// The switch itself lives in the motion layer, so that turning it on also
// finishes every value that is moving.
bool TovraMotion::reduced() { return Motion::reduced(); }

void TovraMotion::setReduced(bool on) { Motion::setReduced(on); }

Notifier& TovraMotion::changes() { return Motion::changes(); }

int TovraMotion::guard(int ms) { return reduced() ? 0 : ms; }

QEasingCurve TovraMotion::curveFor(const QEasingCurve& curve) { return reduced() ? TovraCurves::linear() : curve; }

TovraSheetStyle TovraMotion::sheetStyle() {
    // Zero durations match what guard() returns, and animated is false for callers that test it.
    if (reduced()) return {false, 0, 0, TovraCurves::linear(), TovraCurves::linear()};
    return {true, 300, 220, TovraCurves::sheetEnter(), TovraCurves::legacyAccelerate()};
}
