/*
 * Shows themed text and a turning progress ring. TovraLabel keeps a function from palette to text
 * style rather than a finished style, so restyle() can run it again when the skin or the parent
 * changes. TovraSpinner looks up its colour on each paint and takes its angle from a MotionValue
 * that it starts when shown and resets when hidden.
 */
#include "widgets/tovra_label.h"

#include <QPainter>

#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/tovra_button.h"

TovraLabel::TovraLabel(const QString& text, StyleFn style, QWidget* parent) : QLabel(parent), m_style(std::move(style)) {
    // QLabel's default format guesses, and would render text that looks like markup as rich text.
    setTextFormat(Qt::PlainText);
    setText(text);
    restyle();
}

void TovraLabel::setStyleFn(StyleFn style) {
    m_style = std::move(style);
    restyle();
}

TovraLabel::StyleFn TovraLabel::body(double size, std::function<QColor(const TovraColors&)> color, int weight,
                                     double letterSpacing, double height) {
    // Captures by value, because the returned function outlives this call. A letterSpacing or
    // height of 0 leaves the default of TovraBodyArgs in place.
    return [=](const TovraColors& c) {
        TovraBodyArgs a;
        a.size = size;
        a.weight = weight;
        if (color) a.color = color(c);
        if (letterSpacing != 0) a.letterSpacing = letterSpacing;
        if (height > 0) a.height = height;
        return TovraContext::body(c, a);
    };
}

TovraLabel::StyleFn TovraLabel::heading(double size, std::function<QColor(const TovraColors&)> color,
                                        double letterSpacing) {
    return [=](const TovraColors& c) {
        TovraHeadingArgs a;
        a.size = size;
        a.letterSpacing = letterSpacing;
        if (color) a.color = color(c);
        return TovraContext::heading(c, a);
    };
}

void TovraLabel::restyle() {
    // An empty style function leaves the label's font and palette as they are.
    if (!m_style) return;
    const TovraTextStyle s = m_style(TovraContext::c(this));
    setFont(s.font());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, s.color);
    pal.setColor(QPalette::Text, s.color);
    setPalette(pal);
}

bool TovraLabel::event(QEvent* e) {
    // A new parent may bring another palette, so moving the label counts like a skin change.
    if (e->type() == TovraContext::skinChangeEvent() || e->type() == QEvent::ParentChange) restyle();
    return QLabel::event(e);
}

TovraSpinner::TovraSpinner(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    setFixedSize(size, size);
    m_turn = new MotionValue(this, 0);
}

void TovraSpinner::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    m_turn->loop(900);
}

void TovraSpinner::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    m_turn->jumpTo(0);
}

void TovraSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    // The 1 px inset leaves room for the outer half of the 2 px stroke: a size of 20 gives a ring
    // rect 18 wide.
    paintTovraSpinner(p, QRectF(1, 1, m_size - 2, m_size - 2), m_color ? m_color(c) : c.accent, m_turn->value());
}
