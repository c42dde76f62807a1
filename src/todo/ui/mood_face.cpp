#include "todo/ui/mood_face.h"

#include <QPainter>
#include <QPainterPath>

#include "theme/ui/tovra_context.h"

MoodFace::MoodFace(MoodKind kind, double size, bool selected, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_size(size), m_selected(selected) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(MoodKindX::label(kind));
}

QSize MoodFace::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void MoodFace::paint(QPainter& p, const QRectF& r, MoodKind kind, bool dark, bool selected) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromRgba(MoodKindX::colorFor(kind, dark));
    const double s = std::min(r.width(), r.height());
    const QRectF f(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    QColor fill = base;
    fill.setAlphaF(dark ? 0.32 : 0.24);
    p.setPen(QPen(base, std::max(1.0, s * 0.045)));
    p.setBrush(fill);
    p.drawEllipse(f.adjusted(s * 0.03, s * 0.03, -s * 0.03, -s * 0.03));
    if (selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(base, std::max(1.5, s * 0.06)));
        p.drawEllipse(f.adjusted(-s * 0.04, -s * 0.04, s * 0.04, s * 0.04));
    }
    const QColor ink = base.darker(dark ? 100 : 165);
    const double u = s / 24.0;
    auto at = [&](double x, double y) { return QPointF(f.left() + x * u, f.top() + y * u); };
    QPen pen(ink, std::max(1.2, 1.7 * u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Eyes: dots, closed arcs for tired, slanted for anxious.
    if (kind == MoodKind::tired) {
        p.drawLine(at(7.2, 10), at(10, 10));
        p.drawLine(at(14, 10), at(16.8, 10));
    } else if (kind == MoodKind::anxious) {
        p.drawLine(at(7.4, 8.6), at(10, 9.6));
        p.drawLine(at(16.6, 8.6), at(14, 9.6));
        p.setBrush(ink);
        p.drawEllipse(at(8.7, 11), 0.9 * u, 0.9 * u);
        p.drawEllipse(at(15.3, 11), 0.9 * u, 0.9 * u);
        p.setBrush(Qt::NoBrush);
    } else {
        p.setBrush(ink);
        p.drawEllipse(at(8.6, 10), 1.0 * u, 1.0 * u);
        p.drawEllipse(at(15.4, 10), 1.0 * u, 1.0 * u);
        p.setBrush(Qt::NoBrush);
    }
    // Mouth: a smile that flattens and turns down with the mood.
    QPainterPath mouth;
    switch (kind) {
    case MoodKind::happy:
        mouth.moveTo(at(7.5, 14));
        mouth.cubicTo(at(9, 18.2), at(15, 18.2), at(16.5, 14));
        break;
    case MoodKind::calm:
        mouth.moveTo(at(8.5, 15));
        mouth.cubicTo(at(10, 16.6), at(14, 16.6), at(15.5, 15));
        break;
    case MoodKind::neutral:
        mouth.moveTo(at(8.8, 15.6));
        mouth.lineTo(at(15.2, 15.6));
        break;
    case MoodKind::tired:
        mouth.moveTo(at(9.5, 16));
        mouth.cubicTo(at(11, 15.2), at(13, 16.8), at(14.5, 16));
        break;
    case MoodKind::low:
        mouth.moveTo(at(8.5, 17));
        mouth.cubicTo(at(10, 14.6), at(14, 14.6), at(15.5, 17));
        break;
    case MoodKind::anxious:
        mouth.moveTo(at(8.5, 16.4));
        mouth.cubicTo(at(10, 15), at(11, 17.6), at(12, 16.2));
        mouth.cubicTo(at(13, 15), at(14, 17.6), at(15.5, 16.2));
        break;
    }
    p.drawPath(mouth);
    p.restore();
}

void MoodFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), m_kind, TovraContext::c(this).dark, m_selected);
}

bool MoodFace::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}
