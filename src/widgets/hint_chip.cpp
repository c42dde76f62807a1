#include "widgets/hint_chip.h"

#include <QPainter>
#include <cmath>

#include "theme/ui/tovra_context.h"

namespace {
TovraTextStyle titleStyle(const TovraColors& c) { return TovraContext::body(c, {.color = c.ink, .size = 12, .weight = 500}); }
TovraTextStyle subStyle(const TovraColors& c) { return TovraContext::body(c, {.color = c.inkSoft, .size = 11}); }
}  // namespace

TovraHintChip::TovraHintChip(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), m_title(title), m_subtitle(subtitle) {
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TovraHintChip::sizeHint() const {
    const TovraColors c = TovraContext::c(this);
    const QSizeF t = TovraText::measure(m_title, titleStyle(c), 0, {.wrap = false});
    const QSizeF s = TovraText::measure(m_subtitle, subStyle(c), 0, {.wrap = false});
    return QSize(int(std::ceil(14 + t.width() + 6 + s.width() + 14)), int(std::ceil(10 + std::max(t.height(), s.height()) + 10)));
}

bool TovraHintChip::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) {
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

void TovraHintChip::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.line, 1));
    p.setBrush(c.surface2);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const TovraTextStyle ts = titleStyle(c), ss = subStyle(c);
    const QSizeF t = TovraText::measure(m_title, ts, 0, {.wrap = false});
    const TovraTextOptions one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
    TovraText::paint(p, QRectF(14, 0, t.width() + 1, height()), m_title, ts, one);
    TovraText::paint(p, QRectF(14 + t.width() + 6, 0, width() - 14 - t.width() - 6 - 14 + 1, height()), m_subtitle, ss, one);
}

TovraWrap::TovraWrap(int spacing, QWidget* parent) : QWidget(parent), m_spacing(spacing) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void TovraWrap::addWidget(QWidget* w) {
    w->setParent(this);
    m_items.append(w);
    w->show();
    updateGeometry();
    place(width(), true);
}

int TovraWrap::place(int width, bool apply) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* w : m_items) {
        const QSize s = w->sizeHint().boundedTo(QSize(std::max(1, width), QWIDGETSIZE_MAX));
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += line + m_spacing;
            line = 0;
        }
        if (apply) w->setGeometry(x, y, s.width(), s.height());
        x += s.width() + m_spacing;
        line = std::max(line, s.height());
    }
    return m_items.isEmpty() ? 0 : y + line;
}

int TovraWrap::heightForWidth(int w) const { return place(w, false); }
QSize TovraWrap::sizeHint() const { return QSize(360, place(360, false)); }
QSize TovraWrap::minimumSizeHint() const { return QSize(0, place(std::max(width(), 1), false)); }

void TovraWrap::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place(width(), true);
}
