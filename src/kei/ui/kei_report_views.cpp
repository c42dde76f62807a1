/*
 * Draws the figures of a relationship report and lays out its blocks. The two paint functions work
 * from plain spec structs and ask geometry helpers for coordinates, so they need only a painter
 * and a size. The radar and plane views hold such a spec, swap in new palette colours on a skin or
 * parent change, and repaint only when the spec really differs. The hero block and the strip
 * position their children by hand, so heightForWidth and resizeEvent must agree on the same sums.
 * keiBar assembles a captioned progress track whose colour is resolved again on those same events.
 */
#include "kei/ui/kei_report_views.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "kei/kei_figures.h"
#include "mbti/ui/mbti_ui_parts.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "widgets/figures.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

QColor keiFade(QColor c, double opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// A spacing of 0 is passed on as no value at all, so the body style gets no letter-spacing
// override.
TovraTextStyle keiFigureText(const TovraColors& c, double size, const QColor& color, int weight, double spacing) {
    return TovraContext::body(c, {.color = color, .height = 1.2,
                                  .letterSpacing = spacing != 0 ? std::optional<double>(spacing) : std::nullopt,
                                  .size = size, .weight = weight});
}

// The dashes are cut as geometry, and each piece is stroked as an open polyline with whatever pen
// the caller has set.
void keiStrokeDashes(QPainter& p, const QPolygonF& closed, double dash, double gap) {
    for (const QPolygonF& piece : keiDashPieces(closed, dash, gap)) p.drawPolyline(piece);
}

void keiDashedLine(QPainter& p, const QPointF& from, const QPointF& to) {
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // A zero-length line has no direction, and the division below would yield NaN coordinates.
    if (len <= 0) return;
    const QPointF u = d / len;
    // The runs are distances from the start, turned into points along the unit vector u.
    for (const auto& [a, b] : keiDashRuns(len, 3, 3)) p.drawLine(from + u * a, from + u * b);
}

// drawArc takes sixteenths of a degree, so every dash spans 7.5 * 16 = 120 units; step 2 starts at
// 15°, which is 240.
void keiDashedOval(QPainter& p, const QRectF& r) {
    // 48 steps of 7.5° from angle 0; the even ones are drawn.
    for (int step = 0; step < 48; step += 2) p.drawArc(r, int(std::round(step * 7.5 * 16)), int(7.5 * 16));
}

enum class KeiAlign { start, centre, end };

// The y of the anchor is the top of the text, and align says which part of the text sits on its x.
// With a 40 wide text and x = 266, end starts it at 226 and centre at 246.
void keiPlaneLabel(QPainter& p, const TovraColors& c, const QString& text, QPointF at, const QColor& color,
                   KeiAlign align, bool small) {
    const TovraTextStyle st = keiFigureText(c, small ? 7.5 : 9.5, color, 400, small ? 0.4 : 0);
    const QSizeF size = TovraText::measure(text, st, 0, {.maxLines = 1, .wrap = false});
    if (align == KeiAlign::centre) at.rx() -= size.width() / 2;
    else if (align == KeiAlign::end) at.rx() -= size.width();
    // The rectangle is one unit wider than the measured text, which leaves slack for rounding.
    TovraText::paint(p, QRectF(at, size + QSizeF(1, 0)), text, st, {.maxLines = 1, .wrap = false, .ellipsis = false});
}

}  // namespace

// ---------------------------------------------------------------- painters

void paintKeiRadar(QPainter& p, const QSizeF& size, const KeiRadarSpec& spec) {
    // Both list sizes go into the geometry, and its n then drives the rings, the spokes and the
    // labels. The early return comes before save(), so the painter's state stack stays balanced.
    const KeiRadarGeometry g = KeiRadarGeometry::of(size, int(spec.values.size()), int(spec.labels.size()));
    if (!g.drawable()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // Two grid polygons, at half and at full axis length. They rely on the empty brush set above;
    // a filled ring would cover what lies beneath.
    for (double k : {0.5, 1.0}) {
        QPolygonF ring;
        for (int i = 0; i < g.n; ++i) ring << g.axisPoint(i, k);
        p.setPen(QPen(keiFade(spec.gridColor, 0.55), 0.8));
        p.drawPolygon(ring);
    }
    p.setPen(QPen(keiFade(spec.gridColor, 0.45), 0.7));
    for (int i = 0; i < g.n; ++i) p.drawLine(g.centre, g.axisPoint(i, 1));

    // Flat caps keep the dashes at their cut length. Qt's default square cap would add 0.55 at
    // each end and shrink the gaps of 3 to 1.9.
    p.setPen(QPen(keiFade(spec.accent, 0.45), 1.1, Qt::SolidLine, Qt::FlatCap));
    keiStrokeDashes(p, g.polygon(spec.prototypeVec), 4, 3);

    const QPolygonF user = g.polygon(spec.values);
    // Fill and outline are separate passes because they differ in opacity: the area is at 0.16 and
    // lets the grid and the dashed shape show through, while the edge has the full accent.
    p.setPen(Qt::NoPen);
    p.setBrush(keiFade(spec.accent, 0.16));
    p.drawPolygon(user);
    // Without this reset the outline pass would fill the polygon a second time, with the faint
    // wash laid over itself.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(spec.accent, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(user);
    p.setPen(Qt::NoPen);
    p.setBrush(spec.accent);
    for (const QPointF& v : user) p.drawEllipse(v, 2.6, 2.6);

    // There is no widget to ask for a palette here; the visible label colour comes from the spec.
    const TovraColors c = TovraContext::c(nullptr);
    const TovraTextStyle st = keiFigureText(c, 10, spec.labelColor, 500, 0);
    const TovraTextOptions opts{.alignment = Qt::AlignHCenter | Qt::AlignTop};
    for (int i = 0; i < g.n; ++i) {
        // Measuring and painting share the same style and options, so that a label breaks the same
        // way in both. The measured size also decides where the label is placed.
        const QSizeF label = TovraText::measure(spec.labels[i], st, 60, opts);
        const QPointF at = g.labelTopLeft(i, label, size);
        // Rounding up and adding one keeps the paint rectangle from being narrower than the
        // measured text: 41.3 becomes 43.
        TovraText::paint(p, QRectF(at, QSizeF(std::ceil(label.width()) + 1, label.height())), spec.labels[i], st, opts);
    }
    p.restore();
}

// Layers go from back to front: frame, axes, oval, dot, labels. Only the geometry and the spec
// decide positions, so the same call can serve any paint device.
void paintKeiPlane(QPainter& p, const QSizeF& size, const KeiPlaneSpec& s) {
    const KeiPlaneGeometry g = KeiPlaneGeometry::of(size);
    if (!g.drawable()) return;
    const double w = size.width(), h = size.height();
    const QPointF c = g.centre();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(s.line, 1.0));
    p.drawRoundedRect(g.frame, 12, 12);
    p.setPen(QPen(keiFade(s.line, 0.8), 1.0, Qt::SolidLine, Qt::FlatCap));
    // The axes stop 26 short of each edge, which leaves room for the small axis labels drawn
    // further out.
    keiDashedLine(p, QPointF(26, c.y()), QPointF(w - 26, c.y()));
    keiDashedLine(p, QPointF(c.x(), 26), QPointF(c.x(), h - 26));

    const QPointF at = g.point(s.anxiety, s.avoidance);
    // The oval is sized from the two Se values and centred on the point, hence half its size is
    // taken off each coordinate.
    const QSizeF e = g.ellipseSize(s.anxietySe, s.avoidanceSe);
    const QRectF oval(at.x() - e.width() / 2, at.y() - e.height() / 2, e.width(), e.height());
    p.setPen(Qt::NoPen);
    p.setBrush(keiFade(s.accent, 0.12));
    p.drawEllipse(oval);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(keiFade(s.accent, 0.85), 1.1, Qt::SolidLine, Qt::FlatCap));
    keiDashedOval(p, oval);

    p.setPen(Qt::NoPen);
    p.setBrush(s.ink);
    p.drawEllipse(at, 4.8, 4.8);
    p.setBrush(Qt::NoBrush);
    // The white ring is stroked on the rim of the dot, 0.9 to either side of radius 4.8, so it
    // covers 3.9 to 5.7 and sets the dot off from the oval.
    p.setPen(QPen(Qt::white, 1.8));
    p.drawEllipse(at, 4.8, 4.8);

    const TovraColors pal = TovraContext::c(nullptr);
    // These captions fix the orientation of the plane: X1 grows to the right and X2 upwards.
    // KeiPlaneGeometry::point has to keep to the same directions, or the dot lands under the wrong
    // caption.
    keiPlaneLabel(p, pal, u"疏离回避"_s, QPointF(34, 32), s.inkSoft, KeiAlign::start, false);
    keiPlaneLabel(p, pal, u"恐惧回避"_s, QPointF(w - 34, 32), s.danger, KeiAlign::end, false);
    keiPlaneLabel(p, pal, u"安全型"_s, QPointF(34, h - 46), s.safe, KeiAlign::start, false);
    keiPlaneLabel(p, pal, u"焦虑痴迷"_s, QPointF(w - 34, h - 46), s.inkSoft, KeiAlign::end, false);
    keiPlaneLabel(p, pal, u"HIGH AVOIDANCE (+X2)"_s, QPointF(c.x(), 8), s.inkSoft, KeiAlign::centre, true);
    keiPlaneLabel(p, pal, u"LOW AVOIDANCE (\u2212X2)"_s, QPointF(c.x(), h - 21), s.inkSoft, KeiAlign::centre, true);
    // This label ends at x = 18 and its counterpart starts at w - 18, so both stay 8 clear of the
    // horizontal axis.
    keiPlaneLabel(p, pal, u"\u2212X1"_s, QPointF(18, c.y() - 6), s.inkSoft, KeiAlign::end, true);
    keiPlaneLabel(p, pal, u"+X1"_s, QPointF(w - 18, c.y() - 6), s.inkSoft, KeiAlign::start, true);
    p.restore();
}

// ---------------------------------------------------------------- views

KeiRadarView::KeiRadarView(QList<double> values, QList<double> prototypeVec, QStringList labels, QColor accent,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"kei-radar"_s);
    // KeiHeroBlock reserves the same 210 in its own sums, so the two have to change together.
    setFixedSize(210, 210);
    const TovraColors c = TovraContext::c(this);
    // Filled by position, so the order must match the fields of KeiRadarSpec. The accent comes
    // from the caller and does not follow the skin; the last two colours do.
    m_spec = {std::move(values), std::move(prototypeVec), std::move(labels), accent, c.inkSoft, c.line};
}

void KeiRadarView::setSpec(const KeiRadarSpec& spec) {
    // An equal spec schedules no repaint, so callers may pass the current one again at no cost.
    if (spec == m_spec) return;
    m_spec = spec;
    update();
}

void KeiRadarView::paintEvent(QPaintEvent*) {
    ++m_paints;
    QPainter p(this);
    paintKeiRadar(p, QSizeF(size()), m_spec);
}

bool KeiRadarView::event(QEvent* e) {
    // The palette is looked up through the widget, so a new parent can change it just as a skin
    // change can. The event is still handed on to QWidget afterwards.
    if (TovraContext::isSkinChange(e) || e->type() == QEvent::ParentChange) {
        const TovraColors c = TovraContext::c(this);
        KeiRadarSpec next = m_spec;
        next.labelColor = c.inkSoft;
        next.gridColor = c.line;
        setSpec(next);
    }
    return QWidget::event(e);
}

KeiPlaneView::KeiPlaneView(double anxiety, double avoidance, double anxietySe, double avoidanceSe, QColor accent,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"kei-plane"_s);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the size policy carries this flag.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    m_spec.anxiety = anxiety;
    m_spec.avoidance = avoidance;
    m_spec.anxietySe = anxietySe;
    m_spec.avoidanceSe = avoidanceSe;
    m_spec.accent = accent;
    // Comes last because restyle copies m_spec, and then adds the palette colours to the numbers
    // and accent set above.
    restyle();
}

// Replaces just the five skin-dependent colours; the coordinates, the Se values and the accent are
// carried over from the current spec.
void KeiPlaneView::restyle() {
    const TovraColors c = TovraContext::c(this);
    KeiPlaneSpec next = m_spec;
    next.ink = c.ink;
    next.inkSoft = c.inkSoft;
    next.line = c.line;
    next.danger = c.danger;
    // This green is not a palette role, so the lighter or darker shade is picked here by the
    // skin's dark flag.
    next.safe = QColor::fromRgba(c.dark ? 0xFF86D6B2 : 0xFF2F755A);
    if (next == m_spec) return;
    m_spec = next;
    update();
}

void KeiPlaneView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintKeiPlane(p, QSizeF(size()), m_spec);
}

bool KeiPlaneView::event(QEvent* e) {
    if (TovraContext::isSkinChange(e) || e->type() == QEvent::ParentChange) restyle();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- hero

KeiHeroBlock::KeiHeroBlock(QWidget* info, QWidget* radar, QWidget* parent)
    : QWidget(parent), m_info(info), m_radar(radar) {
    setObjectName(u"kei-hero-block"_s);
    info->setParent(this);
    radar->setParent(this);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

namespace {
// Prefers an answer for the actual width, from the widget or else its layout. sizeHint is the last
// resort, since its height takes no account of how text wraps at this width.
int keiNaturalHeight(const QWidget* w, int width) {
    if (w->hasHeightForWidth()) return w->heightForWidth(width);
    if (w->layout() && w->layout()->hasHeightForWidth()) return w->layout()->totalHeightForWidth(width);
    return w->sizeHint().height();
}
}  // namespace

int KeiHeroBlock::heightForWidth(int w) const {
    // Beside the radar the info gets what is left after the gap of 16 and the 210 square: 374 of
    // 600. The block is never lower than the radar; stacked, it needs the info height plus 226.
    if (KeiReport::heroSideBySide(w)) return std::max(keiNaturalHeight(m_info, w - 16 - 210), 210);
    return keiNaturalHeight(m_info, w) + 16 + 210;
}

QSize KeiHeroBlock::sizeHint() const { return QSize(600, heightForWidth(600)); }

// Repeats the split used in heightForWidth; if one changes without the other, the children overlap
// or leave a gap.
void KeiHeroBlock::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int w = width();
    if (KeiReport::heroSideBySide(w)) {
        const int infoW = w - 16 - 210;
        const int infoH = keiNaturalHeight(m_info, infoW);
        // The shorter child is centred vertically. The floor of 0 pins a child that is too tall to
        // the top edge, so its beginning stays visible.
        m_info->setGeometry(0, std::max(0, (height() - infoH) / 2), infoW, infoH);
        m_radar->setGeometry(w - 210, std::max(0, (height() - 210) / 2), 210, 210);
    } else {
        const int infoH = keiNaturalHeight(m_info, w);
        m_info->setGeometry(0, 0, w, infoH);
        m_radar->setGeometry((w - 210) / 2, infoH + 16, 210, 210);
    }
}

// ---------------------------------------------------------------- strip

KeiTelemetryStrip::KeiTelemetryStrip(const QList<KeiReport::Cell>& cells, QWidget* parent) : QWidget(parent) {
    setObjectName(u"kei-telemetry"_s);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    for (int i = 0; i < cells.size(); ++i) {
        const KeiReport::Cell& cell = cells[i];
        auto* box = new QWidget(this);
        box->setObjectName(u"kei-cell-%1"_s.arg(i));
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(3);
        col->addWidget(new TovraLabel(cell.label, TovraLabel::body(9, MbtiUi::role(&TovraColors::inkSoft), 400, 0.5)));
        // Copied so that the style function below holds no reference to the caller's cell list.
        const bool alarm = cell.alarm;
        auto* value = new TovraLabel(cell.value, [alarm](const TovraColors& c) {
            return TovraContext::body(c, {.color = alarm ? c.danger : c.ink, .height = 1.25, .size = 16, .weight = 700});
        });
        value->setObjectName(u"kei-cell-value-%1"_s.arg(i));
        value->setWordWrap(false);
        // Together with the disabled wrapping, this lets a narrow column squeeze the value below
        // its text width.
        value->setMinimumWidth(1);
        col->addWidget(value);
        m_cells.append(box);
    }
}

// All rows share the height of the tallest cell, which keeps them aligned; without cells it is 0.
int KeiTelemetryStrip::cellHeight() const {
    int h = 0;
    for (QWidget* c : m_cells) h = std::max(h, c->sizeHint().height());
    return h;
}

int KeiTelemetryStrip::heightForWidth(int w) const {
    const int cols = KeiReport::telemetryColumns(w);
    // Division rounded up: 5 cells in 2 columns give (5 + 1) / 2 = 3 rows and two gaps of 12. No
    // cells give 0 rows, and the gap count is then held at 0.
    const int rows = int((m_cells.size() + cols - 1) / cols);
    return rows * cellHeight() + std::max(0, rows - 1) * 12;
}

void KeiTelemetryStrip::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int cols = columns();
    const double cellW = KeiReport::telemetryCellWidth(width());
    const int h = cellHeight();
    for (int i = 0; i < m_cells.size(); ++i) {
        const int row = i / cols, col = i % cols;
        const int x = int(std::round(col * (cellW + 12)));
        // Left and right edges are rounded separately, so errors do not add up across a row. With
        // cellW 100.5 the first cell spans 0 to 101 and the second 113 to 213, which keeps the gap
        // at 12.
        m_cells[i]->setGeometry(x, row * (h + 12), int(std::round((col + 1) * (cellW + 12) - 12)) - x, h);
    }
}

// ---------------------------------------------------------------- bars

namespace {
// A track whose fill follows a palette role live.
class KeiTrack : public TovraProgressBar {
public:
    // m_fill is set before the body runs, so apply can already call it for the first colour.
    KeiTrack(double fraction, KeiColorFn fill) : TovraProgressBar(fraction), m_fill(std::move(fill)) {
        setBarHeight(6);
        apply();
    }

protected:
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e) || e->type() == QEvent::ParentChange) apply();
        return TovraProgressBar::event(e);
    }

private:
    // Keeps the function rather than a colour, so each call resolves the fill against the palette
    // in force at that moment.
    void apply() { setColors(m_fill(TovraContext::c(this)), std::nullopt); }
    KeiColorFn m_fill;
};
}  // namespace

// The returned box has no parent, so the caller must put it into a layout or delete it. The name
// is extended with "-value" and "-bar" for the inner widgets, which keeps them findable.
QWidget* keiBar(const QString& name, const QString& label, const QString& value, double fraction, KeiColorFn fill) {
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* l = MbtiUi::text(label, 12, MbtiUi::role(&TovraColors::ink), 500);
    // The stretch gives the label all spare width and pushes the unwrapped value to the right
    // edge.
    row->addWidget(l, 1);
    auto* v = MbtiUi::text(value, 11, MbtiUi::role(&TovraColors::inkSoft));
    v->setObjectName(name + u"-value"_s);
    v->setWordWrap(false);
    row->addWidget(v, 0, Qt::AlignVCenter);
    col->addLayout(row);
    auto* track = new KeiTrack(fraction, std::move(fill));
    track->setObjectName(name + u"-bar"_s);
    col->addWidget(track);
    return box;
}
