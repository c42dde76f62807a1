/*
 * Measures and paints a paragraph through a style callback that is called anew for each
 * measurement and each paint, so no computed style is cached. A new text or callback invalidates
 * both geometry and pixels, since both depend on them; the height a layout asks for is measured at
 * the width it offers.
 */
#include "widgets/text_view.h"

#include "theme/ui/tovra_context.h"

#include <QPainter>
#include <cmath>

TovraTextView::TovraTextView(const QString& text, StyleOf style, const TovraTextOptions& options, QWidget* parent)
    : QWidget(parent), m_text(text), m_style(std::move(style)), m_options(options) {
    setAccessibleName(text);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void TovraTextView::setText(const QString& text) {
    // Setting the same text again costs no relayout or repaint.
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TovraTextView::setStyleOf(StyleOf style) {
    m_style = std::move(style);
    updateGeometry();
    update();
}

int TovraTextView::heightForWidth(int w) const {
    if (m_text.isEmpty()) return 0;
    return int(std::ceil(TovraText::measure(m_text, m_style(this), w, m_options).height()));
}

QSize TovraTextView::sizeHint() const {
    if (m_text.isEmpty()) return QSize(0, 0);
    const QSizeF s = TovraText::measure(m_text, m_style(this), 0, m_options);
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

QSize TovraTextView::minimumSizeHint() const {
    if (m_text.isEmpty()) return QSize(0, 0);
    // The width may shrink to zero but one line's height is kept; empty text asks for no room at
    // all.
    return QSize(0, int(std::ceil(m_style(this).lineHeight())));
}

void TovraTextView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    TovraText::paint(p, QRectF(rect()), m_text, m_style(this), m_options);
}

bool TovraTextView::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}
