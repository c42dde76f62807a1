/*
 * Draws a mood as a round face: a tinted disc with a ring, then eyes, brows and a mouth in the ink
 * colour. The widget keeps only kind, size and selection; paintEvent hands them with the current
 * theme colours to paint, which draws the disc and leaves the features to paintFeatures. Features
 * are placed as fractions of the target rectangle, so the face scales with it.
 */
#include "todo/ui/mood_face.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"

namespace {

// An open arc of the ellipse with centre and size, angles in radians
// measured from +x towards +y (downwards), as a canvas draws them.
void moodArc(QPainter& p, QPointF centre, double width, double height, double start, double sweep) {
    // A smile from 0.15 pi over 0.7 pi becomes start -27 and sweep -126 degrees, which runs along
    // the bottom of the ellipse.
    const QRectF box(centre.x() - width / 2, centre.y() - height / 2, width, height);
    // Qt counts degrees counter-clockwise on screen: the opposite sign.
    const double s = -start * 180.0 / M_PI;
    const double d = -sweep * 180.0 / M_PI;
    QPainterPath path;
    path.arcMoveTo(box, s);
    path.arcTo(box, s, d);
    p.drawPath(path);
}

}  // namespace

MoodFace::MoodFace(MoodKind kind, double size, bool selected, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_size(size), m_selected(selected) {
    setFixedSize(sizeHint());
    // Clicks pass through to whatever lies beneath the face.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(MoodKindX::label(kind));
}

void MoodFace::setSelected(bool on) {
    if (on == m_selected) return;
    m_selected = on;
    update();
}

// A fractional size is rounded up so the face is not cut off: 20.5 gives a 21 pixel square.
QSize MoodFace::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void MoodFace::paint(QPainter& p, const QRectF& r, MoodKind kind, const TovraColors& c, bool selected) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = ColorMath::argb(MoodKindX::colorFor(kind, c.dark));
    const double ring = selected ? 1.6 : 1.0;
    // The ring lies inside the face's square, as a circle's border does.
    p.setPen(QPen(ColorMath::withAlpha(base, selected ? 220 : 90), ring));
    p.setBrush(ColorMath::withAlpha(base, selected ? 54 : 32));
    // The pen straddles its path, so the circle is inset by half the ring: 0.8 when selected, 0.5
    // otherwise.
    p.drawEllipse(r.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    p.restore();
    paintFeatures(p, r, kind, c.ink);
}

void MoodFace::paintFeatures(QPainter& p, const QRectF& r, MoodKind kind, const QColor& ink) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(r.topLeft());
    const double w = r.width(), h = r.height();
    const double ye = 0.42 * h, xl = 0.34 * w, xr = 0.66 * w, ym = 0.63 * h;
    const QPen stroke(ink, strokeWidth(w), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Both radii come from the width, so the eyes stay round in a rectangle that is not square.
    auto dots = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(xl, ye), 0.045 * w, 0.045 * w);
        p.drawEllipse(QPointF(xr, ye), 0.045 * w, 0.045 * w);
    };
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case MoodKind::happy:
        // Half a turn from the left over the top gives eyes arched upwards.
        for (double x : {xl, xr}) moodArc(p, QPointF(x, ye + 0.02 * w), 0.12 * w, 0.16 * w, M_PI, M_PI);
        break;
    case MoodKind::tired:
        p.drawLine(QPointF(xl - 0.06 * w, ye), QPointF(xl + 0.06 * w, ye + 0.01 * w));
        p.drawLine(QPointF(xr - 0.06 * w, ye + 0.01 * w), QPointF(xr + 0.06 * w, ye));
        break;
    case MoodKind::calm:
    case MoodKind::neutral:
    case MoodKind::low:
    case MoodKind::anxious: dots(); break;
    }
    // dots() leaves no pen and a filled brush; without this reset the mouth's line would vanish
    // and its curve would be filled.
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    if (kind == MoodKind::anxious) {
        p.drawLine(QPointF(xl - 0.06 * w, ye - 0.1 * w), QPointF(xl + 0.05 * w, ye - 0.06 * w));
        p.drawLine(QPointF(xr + 0.06 * w, ye - 0.1 * w), QPointF(xr - 0.05 * w, ye - 0.06 * w));
    }
    switch (kind) {
    case MoodKind::happy: moodArc(p, QPointF(0.5 * w, ym - 0.06 * w), 0.24 * w, 0.34 * w, 0.15 * M_PI, 0.7 * M_PI); break;
    case MoodKind::calm: moodArc(p, QPointF(0.5 * w, ym - 0.02 * w), 0.1 * w, 0.22 * w, 0.15 * M_PI, 0.7 * M_PI); break;
    case MoodKind::neutral:
    case MoodKind::tired: p.drawLine(QPointF(0.4 * w, ym), QPointF(0.6 * w, ym)); break;
    case MoodKind::low: moodArc(p, QPointF(0.5 * w, ym + 0.07 * w), 0.18 * w, 0.26 * w, M_PI + 0.25, M_PI / 2); break;
    case MoodKind::anxious: {
        // Two curves meet at the centre, the first bending up and the second down.
        QPainterPath wave(QPointF(0.38 * w, ym));
        wave.quadTo(QPointF(0.44 * w, ym - 0.05 * w), QPointF(0.5 * w, ym));
        wave.quadTo(QPointF(0.56 * w, ym + 0.05 * w), QPointF(0.62 * w, ym));
        p.drawPath(wave);
        break;
    }
    }
    p.restore();
}

void MoodFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double s = m_size;
    // Centres the face in the widget, with a 0.25 pixel margin for size 20.5.
    paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), m_kind, TovraContext::c(this), m_selected);
}

bool MoodFace::event(QEvent* e) {
    // Colours are fetched at each paint, so a repaint is enough to follow a new skin.
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}
