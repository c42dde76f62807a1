/*
 * Paints a bar chart of daily totals and a donut chart of segment values. Each paint asks a
 * geometry function for positions at the current size and then draws them, so nothing computed is
 * cached and new data or a new skin needs no more than update(). The paint events only open a
 * painter and pass it to paintChart(), which works with whatever painter and size it is given.
 */
#include "ledger/ui/ledger_charts.h"
#include "theme/color_math.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ledger/ledger_view_rules.h"
#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"

namespace {

QFont chartFont(const QStringList& families, double size, int weight) {
    QFont f;
    f.setFamilies(families);
    // Qt needs a pixel size above zero. A tiny donut of size 2 asks for 0.3, which rounds to 0 and
    // is raised to 1.
    f.setPixelSize(std::max(1, int(std::round(size))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

}  // namespace

const TovraColors& ledgerSeriesColors() { return TovraContext::theme().skin.colors; }

LedgerBarChart::LedgerBarChart(const QList<LedgerDayTotal>& days, double height, QWidget* parent)
    : QWidget(parent), m_days(days) {
    setObjectName(QStringLiteral("LedgerBarChart"));
    setFixedHeight(int(std::round(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The chart leaves its background unpainted, so Qt has to draw what lies behind it first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void LedgerBarChart::setDays(const QList<LedgerDayTotal>& days) {
    // The sizes are compared first because std::equal reads as many items from m_days as days
    // holds. Equal data skips the repaint.
    const bool same = days.size() == m_days.size() &&
                      std::equal(days.begin(), days.end(), m_days.begin(), [](const LedgerDayTotal& a, const LedgerDayTotal& b) {
                          return a.day == b.day && a.expense == b.expense && a.income == b.income;
                      });
    m_days = days;
    if (!same) update();
}

void LedgerBarChart::paintChart(QPainter& p, const QSizeF& size) const {
    const LedgerBarGeometry g = ledgerBarGeometry(m_days, size.width(), size.height(), Clock::now());
    // Leaves before save(), so the painter's saved states stay balanced.
    if (g.days.isEmpty()) return;
    const TovraColors c = TovraContext::c(this);
    const TovraColors& series = ledgerSeriesColors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.line, 1));
    for (double y : g.gridLines) p.drawLine(QPointF(0, y), QPointF(size.width(), y));
    p.setPen(QPen(c.line2, 1));
    p.drawLine(QPointF(0, g.plot), QPointF(size.width(), g.plot));
    p.setPen(Qt::NoPen);
    const QFont normal = chartFont(TovraFonts::uiFamilies(), 9, 400);
    const QFont bold = chartFont(TovraFonts::uiFamilies(), 9, 700);
    for (const LedgerBarDay& d : g.days) {
        // An empty rectangle means there is no bar to draw. Income is drawn after expense and so
        // lies on top wherever the two overlap.
        if (!d.expense.isEmpty()) {
            p.setBrush(d.today ? series.stamp : ColorMath::withAlpha(series.accent, 190));
            p.drawRoundedRect(d.expense, 3, 3);
        }
        if (!d.income.isEmpty()) {
            p.setBrush(ColorMath::withAlpha(series.mintInk, d.today ? 255 : 170));
            p.drawRoundedRect(d.income, 2, 2);
        }
    }
    // Labels get their own pass because text needs a pen, while the bars are filled with the pen
    // switched off.
    for (const LedgerBarDay& d : g.days) {
        if (!d.labelled) continue;
        const QString label = QString::number(d.dayOfMonth);
        const QFont& f = d.today ? bold : normal;
        p.setFont(f);
        p.setPen(d.today ? series.accent : c.inkSoft);
        const QFontMetricsF fm(f);
        const double x = g.offset + d.index * g.slot + (g.slot - g.bar) / 2;
        // Centres the label on the bar: with offset 0, index 2, slot 20 and bar 12, x is 44, and a
        // label 8 wide starts at 46. drawText() takes the baseline, so the ascent is added to put
        // the text's top 4 pixels below the plot line.
        p.drawText(QPointF(x + (g.bar - fm.horizontalAdvance(label)) / 2, g.plot + 4 + fm.ascent()), label);
    }
    p.restore();
}

void LedgerBarChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChart(p, QSizeF(size()));
}

bool LedgerBarChart::event(QEvent* e) {
    // Colours are looked up while painting, so a repaint is all a skin change needs.
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

LedgerDonutChart::LedgerDonutChart(const QList<LedgerDonutSegment>& segments, double size, const QString& caption,
                                   const QString& centerText, QWidget* parent)
    : QWidget(parent), m_segments(segments), m_caption(caption), m_center(centerText) {
    setObjectName(QStringLiteral("LedgerDonutChart"));
    setFixedSize(int(std::round(size)), int(std::round(size)));
}

// Repaints even when the data is equal. The caption keeps its value from the constructor.
void LedgerDonutChart::setData(const QList<LedgerDonutSegment>& segments, const QString& centerText) {
    m_segments = segments;
    m_center = centerText;
    update();
}

void LedgerDonutChart::paintChart(QPainter& p, const QSizeF& size) const {
    const TovraColors c = TovraContext::c(this);
    const double s = std::min(size.width(), size.height());
    const QPointF center(size.width() / 2, size.height() / 2);
    QList<qint64> values;
    for (const LedgerDonutSegment& seg : m_segments) values.append(seg.value);
    // The values keep the order of m_segments, because the loop below takes the colour for arc i
    // from segment i.
    const LedgerDonutGeometry g = ledgerDonutGeometry(values, s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(center.x() - g.radius, center.y() - g.radius, 2 * g.radius, 2 * g.radius);
    QPen pen(c.line, g.stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The full ring goes first and stays visible wherever no arc covers it.
    p.drawEllipse(ring);
    for (int i = 0; i < g.arcs.size(); ++i) {
        pen.setColor(m_segments[i].color);
        p.setPen(pen);
        // Qt's angles run counter-clockwise in 1/16 degrees.
        const double startDeg = -g.arcs[i].start * 180 / std::numbers::pi;
        const double sweepDeg = -g.arcs[i].sweep * 180 / std::numbers::pi;
        // A sweep of pi/2 becomes -90 degrees and then -1440 sixteenths, a clockwise quarter turn.
        p.drawArc(ring, int(std::round(startDeg * 16)), int(std::round(sweepDeg * 16)));
    }
    const QFont fig = chartFont(TovraFonts::figureFamilies(), 0.15 * s, 700);
    const QFontMetricsF fm(fig);
    // Text wider than 1.5 radii is cut with an ellipsis to keep it inside the ring.
    const QString text = fm.elidedText(m_center, Qt::ElideRight, 1.5 * g.radius);
    p.setFont(fig);
    p.setPen(c.ink);
    // The figure ends 3 pixels below the centre and the caption starts 4 below it. With the centre
    // at 80 and a text height of 20, the figure runs from 63 to 83 and the caption starts at 84.
    const double top = center.y() - fm.height() + 3;
    p.drawText(QPointF(center.x() - fm.horizontalAdvance(text) / 2, top + fm.ascent()), text);
    const QFont cap = chartFont(TovraFonts::uiFamilies(), 11, 400);
    const QFontMetricsF cm(cap);
    p.setFont(cap);
    p.setPen(c.inkSoft);
    p.drawText(QPointF(center.x() - cm.horizontalAdvance(m_caption) / 2, center.y() + 4 + cm.ascent()), m_caption);
    p.restore();
}

void LedgerDonutChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChart(p, QSizeF(size()));
}

bool LedgerDonutChart::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}
