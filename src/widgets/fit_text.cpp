/*
 * Measures and paints a label's text through TovraText, with QLabel holding the string. The style
 * function is called anew for each measurement and paint, so no style is cached and a skin change
 * needs just a relayout and a repaint. sizeHint, fitScale and the fitted painting share natural(),
 * which keeps the room asked for in step with what is drawn. The style function must be callable
 * before the first size query.
 */
#include "widgets/fit_text.h"

#include <QPainter>
#include <cmath>

#include "theme/ui/tovra_context.h"

TovraFitText::TovraFitText(const QString& text, StyleFn style, QWidget* parent)
    : QLabel(parent), m_style(std::move(style)) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TovraFitText::setStyleFn(StyleFn style) {
    m_style = std::move(style);
    updateGeometry();
    update();
}

void TovraFitText::setMaxLines(int n) {
    m_maxLines = n;
    setWordWrap(n != 1);
    updateGeometry();
}

void TovraFitText::setTextAlignment(Qt::Alignment a) {
    m_align = a;
    update();
}

void TovraFitText::setFit(bool on) {
    m_fit = on;
    // Ignored lets a layout make the widget narrower than its hint; the scale then absorbs the
    // difference.
    if (on) setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void TovraFitText::setRaise(double px) {
    m_raise = px;
    updateGeometry();
    update();
}

QSizeF TovraFitText::natural() const {
    const TovraTextStyle s = m_style(this);
    const QSizeF m = TovraText::measure(text(), s, 0, {.maxLines = m_fit ? 1 : m_maxLines, .wrap = false});
    // Empty text still keeps one line's height.
    return {m.width(), std::max(m.height(), s.lineHeight())};
}

double TovraFitText::fitScale() const {
    if (!m_fit) return 1;
    const QSizeF n = natural();
    const double room = std::max(0.0, height() - m_raise);
    if (n.width() <= 0 || n.height() <= 0) return 1;
    // The tighter direction wins: 200 x 40 natural in 100 x 30 of room gives min(0.5, 0.75) = 0.5.
    return std::clamp(std::min(width() / n.width(), room / n.height()), 0.0, 1.0);
}

QSize TovraFitText::sizeHint() const {
    const QSizeF n = natural();
    return QSize(int(std::ceil(n.width())) + 1, int(std::ceil(n.height() + m_raise)));
}

QSize TovraFitText::minimumSizeHint() const {
    return QSize(m_fit ? 0 : (m_maxLines == 1 ? 12 : 40), m_fit ? 0 : sizeHint().height());
}

int TovraFitText::heightForWidth(int w) const {
    const TovraTextStyle s = m_style(this);
    const QSizeF m = TovraText::measure(text(), s, w, {.maxLines = m_maxLines});
    return int(std::ceil(std::max(m.height(), s.lineHeight()) + m_raise));
}

void TovraFitText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraTextStyle s = m_style(this);
    // The raise comes off the bottom: at height 24 and raise 4, text is aligned within the top 20.
    const QRectF box(0, 0, width(), std::max(0.0, height() - m_raise));
    if (!m_fit) {
        TovraText::paint(p, box, text(), s,
                         {.alignment = m_align, .maxLines = m_maxLines, .wrap = m_maxLines != 1, .ellipsis = true});
        return;
    }
    const QSizeF n = natural();
    const double k = fitScale();
    const QSizeF drawn(n.width() * k, n.height() * k);
    double x = 0, y = 0;
    if (m_align & Qt::AlignRight) x = box.width() - drawn.width();
    else if (m_align & Qt::AlignHCenter) x = (box.width() - drawn.width()) / 2;
    if (m_align & Qt::AlignBottom) y = box.height() - drawn.height();
    else if (m_align & Qt::AlignVCenter) y = (box.height() - drawn.height()) / 2;
    // Translate first: x and y are already in widget pixels and must not be scaled by k.
    p.translate(x, y);
    p.scale(k, k);
    TovraText::paint(p, QRectF(QPointF(0, 0), n + QSizeF(1, 0)), text(), s,
                     {.alignment = Qt::AlignLeft | Qt::AlignTop, .maxLines = 1, .wrap = false, .ellipsis = false});
}

bool TovraFitText::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) {
        updateGeometry();
        update();
    }
    return QLabel::event(e);
}
