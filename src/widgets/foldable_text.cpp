/*
 * Shows a text cut to a few lines, with a small link under it that switches between the cut and
 * the whole text. Text, expanded flag and width decide the result, and a change to any of them
 * ends in sync(), which relabels the link, shows or hides it and places it below the text. The
 * height reported to layouts comes from the same measuring helpers that painting uses, so text and
 * link fit the height asked for.
 */
#include "widgets/foldable_text.h"

#include "theme/ui/tovra_context.h"
#include "widgets/pressable.h"

#include <QPainter>
#include <cmath>

namespace {

constexpr int kLinkTop = 4;
constexpr int kLinkBottom = 2;

// "展开全文" / "收起": text in the theme's primary colour, tappable on its
// padded area.
class FoldLink : public Pressable {
public:
    explicit FoldLink(QWidget* parent) : Pressable(parent) {
        setActive(true);
        setStyle({.pressedScale = 0.97, .radius = 6, .hoverLift = 0, .hoverShadow = false});
    }
    void set(const QString& text, double size) {
        m_text = text;
        m_size = size;
        // Compares with the literal that linkText() returns when expanded; if one changes without
        // the other, an expanded text is announced as still folded.
        setAccessibleName(text == QStringLiteral("收起") ? QStringLiteral("收起长文") : QStringLiteral("展开长文"));
        update();
    }
    QString text() const { return m_text; }
    TovraTextStyle style() const {
        const TovraColors c = TovraContext::c(this);
        return TovraContext::body(c, {.color = c.accentInk, .height = 1.3, .size = m_size, .weight = 600});
    }
    QSize sizeHint() const override {
        const QSizeF s = TovraText::measure(m_text, style(), 0, {.maxLines = 1});
        // Rounds up so a fractional size is not cut: a text of 52.3 x 16.9 gives 55 x 23, with the
        // 6 px of padding enlarging the tap area.
        return QSize(int(std::ceil(s.width())) + 2, int(std::ceil(s.height())) + kLinkTop + kLinkBottom);
    }

protected:
    void paintContent(QPainter& p) override {
        TovraText::paint(p, contentRect().adjusted(0, kLinkTop, 0, -kLinkBottom), m_text, style(), {.maxLines = 1});
    }

private:
    QString m_text;
    double m_size = 13;
};

}  // namespace

FoldableText::FoldableText(const QString& text, const TovraTextStyle& style, QWidget* parent)
    : QWidget(parent), m_text(text), m_style(style) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
    m_link = new FoldLink(this);
    connect(m_link, &Pressable::activated, this, [this] { setExpanded(!m_expanded); });
    sync();
}

void FoldableText::setText(const QString& text) {
    m_text = text;
    setAccessibleName(text);
    sync();
}

void FoldableText::setExpanded(bool on) {
    if (m_expanded == on) return;
    m_expanded = on;
    sync();
}

bool FoldableText::isLongAt(int width) const {
    if (m_text.isEmpty() || width <= 0) return false;
    const double all = TovraText::measure(m_text, m_style, width).height();
    const double folded = TovraText::measure(m_text, m_style, width, {.maxLines = kFoldLines}).height();
    // Half a pixel of tolerance keeps rounding in the two measurements from counting as another
    // line.
    return all > folded + 0.5;
}

bool FoldableText::isLong() const { return isLongAt(width()); }

QString FoldableText::linkText() const { return m_expanded ? QStringLiteral("收起") : QStringLiteral("展开全文"); }

int FoldableText::textHeight(int w) const {
    if (m_text.isEmpty()) return 0;
    const TovraTextOptions o{.maxLines = m_expanded ? 0 : kFoldLines};
    return int(std::ceil(TovraText::measure(m_text, m_style, w, o).height()));
}

int FoldableText::linkHeight() const { return m_link->sizeHint().height(); }

int FoldableText::heightForWidth(int w) const {
    if (m_text.isEmpty()) return 0;
    // isLongAt() ignores the expanded state, so the link keeps its room in both. With a 23 px
    // link, a text 160 px tall that folds to 100 reports 183 or 123.
    return textHeight(w) + (isLongAt(w) ? linkHeight() : 0);
}

QSize FoldableText::sizeHint() const {
    if (m_text.isEmpty()) return QSize(0, 0);
    const int w = width() > 0 ? width() : 320;
    return QSize(w, heightForWidth(w));
}

void FoldableText::sync() {
    // Must come first: the link's size hint, used below, is measured from this text and size.
    static_cast<FoldLink*>(m_link)->set(linkText(), m_style.size > 0 ? m_style.size - 1 : 13);
    m_link->setVisible(isLong());
    m_link->setGeometry(0, textHeight(width()), m_link->sizeHint().width(), linkHeight());
    updateGeometry();
    update();
}

void FoldableText::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    sync();
}

void FoldableText::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty()) return;
    QPainter p(this);
    // A style without a colour takes the palette's ink, so it follows light and dark.
    TovraTextStyle style = m_style;
    // Filled in on a copy, so m_style stays colourless and the next paint asks the palette again.
    if (!style.color.isValid()) style.color = TovraContext::c(this).ink;
    TovraText::paint(p, QRectF(0, 0, width(), textHeight(width())), m_text, style,
                     {.maxLines = m_expanded ? 0 : kFoldLines});
}
