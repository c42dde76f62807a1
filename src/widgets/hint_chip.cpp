/*
 * Provides small self-painted pills, a container that wraps its children into lines, and a tinted
 * box around one child. The pills measure their text with the same style helpers they paint with,
 * so the size hint and the drawing agree. The wrapping container has one routine that both
 * computes heights for layouts and positions the children. The choice chip and the tinted box each
 * keep an animated value from 0 to 1 and mix their colours by it while painting, so colours are
 * worked out from the current palette at paint time.
 */
#include "widgets/hint_chip.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"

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
    // Margin, title, gap, subtitle, margin: texts 48.2 and 60.5 wide give 142.7, rounded up to
    // 143. The taller text sets the height.
    return QSize(int(std::ceil(14 + t.width() + 6 + s.width() + 14)), int(std::ceil(10 + std::max(t.height(), s.height()) + 10)));
}

bool TovraHintChip::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) {
        // The fonts come from the skin as well as the colours, so the size is asked for again too.
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

void TovraHintChip::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half a pixel of inset keeps the 1 px border inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.line, 1));
    p.setBrush(c.surface2);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const TovraTextStyle ts = titleStyle(c), ss = subStyle(c);
    const QSizeF t = TovraText::measure(m_title, ts, 0, {.wrap = false});
    const TovraTextOptions one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
    TovraText::paint(p, QRectF(14, 0, t.width() + 1, height()), m_title, ts, one);
    // The subtitle gets what is left after title, gap and margins, plus a pixel of slack: in a
    // chip 143 wide with a 48.2 title that is 61.8.
    TovraText::paint(p, QRectF(14 + t.width() + 6, 0, width() - 14 - t.width() - 6 - 14 + 1, height()), m_subtitle, ss, one);
}

TovraWrap::TovraWrap(int spacing, QWidget* parent) : QWidget(parent), m_spacing(spacing) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// The wrap becomes the widget's parent. The widget must stay alive while it is in m_items, as
// place() uses each entry.
void TovraWrap::addWidget(QWidget* w) {
    w->setParent(this);
    m_items.append(w);
    // Changing the parent hides a widget, so it has to be shown again.
    w->show();
    updateGeometry();
    place(width(), true);
}

// Flows the items from left to right and returns the height used; with apply false nothing moves.
// At width 100 and spacing 8, three items of 40 x 20 go to x = 0 and 48, then to a second line at
// y = 28, which returns 48. Hidden items take room too.
int TovraWrap::place(int width, bool apply) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* w : m_items) {
        // An item wider than the line is narrowed to it; the lower bound of 1 keeps the limit
        // positive for a width of zero.
        const QSize s = w->sizeHint().boundedTo(QSize(std::max(1, width), QWIDGETSIZE_MAX));
        // The first item of a line never wraps, or one as wide as the line could leave an empty
        // line above it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += line + m_spacing;
            line = 0;
        }
        if (apply) w->setGeometry(x, y, s.width(), s.height());
        x += s.width() + m_spacing;
        line = std::max(line, s.height());
    }
    // y + line leaves out any spacing after the last line.
    return m_items.isEmpty() ? 0 : y + line;
}

int TovraWrap::heightForWidth(int w) const { return place(w, false); }
QSize TovraWrap::sizeHint() const { return QSize(360, place(360, false)); }
// A minimum width of 0 lets layouts squeeze the wrap, while the minimum height keeps all lines
// visible at the present width.
QSize TovraWrap::minimumSizeHint() const { return QSize(0, place(std::max(width(), 1), false)); }

void TovraWrap::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place(width(), true);
}

// ---------------------------------------------------------------- choice chip

namespace {
TovraTextStyle choiceChipStyle(const TovraColors& c, bool on) {
    return TovraContext::body(c, {.color = on ? c.accentInk : c.ink2, .size = 13, .weight = on ? 700 : 500});
}
constexpr double kChoiceCheck = 14;
}  // namespace

TovraChoiceChip::TovraChoiceChip(const QString& label, QWidget* parent) : Pressable(parent), m_label(label) {
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_on = new MotionValue(this, 0.0);
    setActive(true);
}

void TovraChoiceChip::setSelected(bool on) {
    if (on == m_selected) return;
    m_selected = on;
    // Only fill and border follow this animation; text colour, weight and check mark switch at
    // once with m_selected.
    m_on->animateTo(on ? 1 : 0, TovraMotion::guard(140), TovraCurves::easeOut());
    updateGeometry();
    update();
}

QSize TovraChoiceChip::sizeHint() const {
    const TovraColors c = TovraContext::c(this);
    // Measures the heavier selected style and always adds the check's room, so selecting a chip
    // does not change its size or push its neighbours. A label of 40.3 gives 90.3, rounded up to
    // 91.
    const QSizeF t = TovraText::measure(m_label, choiceChipStyle(c, true), 0, {.wrap = false});
    return QSize(int(std::ceil(16 + kChoiceCheck + 4 + t.width() + 16)), 36);
}

bool TovraChoiceChip::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

void TovraChoiceChip::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const double k = m_on->value();
    auto mix = [k](const QColor& a, const QColor& b) { return ColorMath::lerp(a, b, k); };
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = 1.0 + 0.4 * k;
    // The inset follows the border as it grows from 1 to 1.4 px, so the stroke stays inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(mix(c.line, c.accent), bw));
    p.setBrush(mix(c.surface2, c.accentLt));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const TovraTextStyle ts = choiceChipStyle(c, m_selected);
    const QSizeF t = TovraText::measure(m_label, ts, 0, {.wrap = false});
    const double shown = m_selected ? kChoiceCheck + 4 : 0;
    // Centres check and label as one group. In a chip 91 wide, a selected label of 40.3 gives a
    // group of 58.3 starting at 16.35, with the text at 34.35.
    double x = (width() - (shown + t.width())) / 2;
    if (m_selected) {
        AppIcon::paint(p, QRectF(x, (height() - kChoiceCheck) / 2, kChoiceCheck, kChoiceCheck),
                       AppIcon::named(QStringLiteral("check")), c.accentInk);
        x += shown;
    }
    const TovraTextOptions one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
    TovraText::paint(p, QRectF(x, 0, t.width() + 1, height()), m_label, ts, one);
}

// ---------------------------------------------------------------- tint box

TovraTintBox::TovraTintBox(QWidget* child, Look look, QWidget* parent)
    : Pressable(parent), m_child(child), m_look(std::move(look)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(m_look.padding);
    box->setSpacing(0);
    if (child) box->addWidget(child);
    PressableStyle st;
    st.radius = m_look.radius;
    st.hoverShadow = false;
    setStyle(st);
    // Has to follow setStyle(), as it edits the style already set. The box starts out not
    // tappable.
    setTappable(false);
}

void TovraTintBox::setTappable(bool on) {
    setActive(on);
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Changes a copy of the current style, so radius and hover shadow from the constructor
    // survive.
    PressableStyle st = pressableStyle();
    st.pressedScale = on ? 0.96 : 1.0;
    st.hoverLift = on ? 2 : 0;
    setStyle(st);
}

bool TovraTintBox::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

// Takes over only the two colour functions; padding and radius stay as constructed. A blendMs of
// zero or less switches at once.
void TovraTintBox::setLook(Look look, int blendMs) {
    // Read before the look is replaced. During a running blend these are the mixed colours, so a
    // new blend starts from what is on screen and does not jump.
    const QColor fill = fillColor(), border = borderColor();
    m_look.fill = std::move(look.fill);
    m_look.border = std::move(look.border);
    // Created on first use with 1, which means no blend is running.
    if (!m_blend) m_blend = new MotionValue(this, 1);
    m_fromFill = fill;
    m_fromBorder = border;
    const int ms = blendMs > 0 ? TovraMotion::guard(blendMs) : 0;
    if (ms > 0) m_blend->animate(0, 1, ms, TovraCurves::easeOutCubic());
    else m_blend->jumpTo(1);
    update();
}

QColor TovraTintBox::fillColor() const {
    const TovraColors c = TovraContext::c(this);
    // The function is called with the current palette each time, so the target colour follows a
    // skin change even in mid-blend; the starting colour stays fixed.
    const QColor now = m_look.fill ? m_look.fill(c) : c.surface2;
    if (!m_blend || m_blend->value() >= 1) return now;
    return ColorMath::lerp(m_fromFill, now, std::clamp(m_blend->value(), 0.0, 1.0));
}

QColor TovraTintBox::borderColor() const {
    const TovraColors c = TovraContext::c(this);
    // With no border function the colour is transparent, which paintContent() takes as no border.
    const QColor now = m_look.border ? m_look.border(c) : QColor(Qt::transparent);
    if (!m_blend || m_blend->value() >= 1) return now;
    return ColorMath::lerp(m_fromBorder, now, std::clamp(m_blend->value(), 0.0, 1.0));
}

void TovraTintBox::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QColor border = borderColor();
    // A border with zero alpha gets neither pen nor inset, so the fill reaches the widget's edge.
    // While a border fades in from nothing, the inset appears as soon as its alpha rises above
    // zero.
    const double bw = border.alpha() > 0 ? 1.0 : 0.0;
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(bw > 0 ? QPen(border, bw) : QPen(Qt::NoPen));
    p.setBrush(fillColor());
    p.drawRoundedRect(r, m_look.radius, m_look.radius);
}
