/*
 * Paints small display widgets: headers, titles, figures, bars, a divider, a drag handle and the
 * page backdrop. They read colours and text styles from the context while measuring and painting
 * instead of storing them, so a skin change only has to trigger a new layout and repaint, which
 * one shared helper does. The text widgets measure and paint with the same style functions, and
 * those have to stay in step or text is cut off. The counter and the progress bar keep the value
 * asked for apart from the animated value on screen.
 */
#include "widgets/figures.h"

#include "state/app_state.h"
#include "theme/glass.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// The geometry is refreshed along with the paint because a new skin can change text sizes and so
// the size hints. The callers ignore the result and still pass the event on to QWidget.
bool skinEvent(QWidget* w, QEvent* e) {
    if (e->type() != TovraContext::skinChangeEvent()) return false;
    w->updateGeometry();
    w->update();
    return true;
}

TovraTextOptions oneLine(Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop) {
    return {.alignment = a, .maxLines = 1, .ellipsis = true};
}

}  // namespace

// ---------------------------------------------------------------- section header

TovraSectionHeader::TovraSectionHeader(const QString& title, double titleSize, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_title(title), m_size(titleSize), m_trailing(trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    // The title is not in the layout, as paintEvent() draws it. The stretch holds its place and
    // pushes the trailing widget to the right edge.
    row->addStretch(1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
    setAccessibleName(title);
}

TovraTextStyle TovraSectionHeader::style() const {
    return TovraContext::heading(this, {.letterSpacing = -0.3, .size = m_size + 2});
}

// The row is as high as the taller of the title line and the trailing widget, rounded up so that a
// fractional line height is not cut.
QSize TovraSectionHeader::sizeHint() const {
    const double lh = style().lineHeight();
    const int t = m_trailing ? m_trailing->sizeHint().height() : 0;
    return QSize(200, int(std::ceil(std::max(lh, double(t)))));
}

void TovraSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The title ends 8 px before the trailing widget. In a 300 px header with a 60 px trailing
    // widget that one starts at 236, so the title runs from 4 to 228; longer text gets an
    // ellipsis.
    const double right = m_trailing ? m_trailing->geometry().left() - 8 : width() - 4;
    const TovraTextStyle s = style();
    const double lh = s.lineHeight();
    TovraText::paint(p, QRectF(4, (height() - lh) / 2, std::max(0.0, right - 4), lh), m_title, s, oneLine());
}

bool TovraSectionHeader::event(QEvent* e) {
    skinEvent(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- page title

TovraPageTitle::TovraPageTitle(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), m_title(title), m_subtitle(subtitle) {
    // Title and subtitle wrap, so the layout has to ask for the height that belongs to a width.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setAccessibleName(title);
}

TovraTextStyle TovraPageTitle::style() const {
    return TovraContext::display(TovraContext::c(this).ink, 34, {.height = 1.15, .letterSpacing = -0.8});
}

TovraTextStyle TovraPageTitle::subStyle() const {
    return TovraContext::body(this, {.color = TovraContext::c(this).ink2, .size = 15});
}

// The 4 px gap counts only when there is a subtitle, and paintEvent() leaves the same gap. Change
// both together.
int TovraPageTitle::heightForWidth(int w) const {
    double h = TovraText::measure(m_title, style(), w).height();
    if (!m_subtitle.isEmpty()) h += 4 + TovraText::measure(m_subtitle, subStyle(), w).height();
    return int(std::ceil(h));
}

QSize TovraPageTitle::sizeHint() const { return QSize(320, heightForWidth(320)); }

void TovraPageTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The height returned by painting the title places the subtitle, so it moves down when the
    // title wraps onto more lines.
    const double h = TovraText::paint(p, QRectF(rect()), m_title, style());
    if (!m_subtitle.isEmpty()) TovraText::paint(p, QRectF(0, h + 4, width(), height() - h - 4), m_subtitle, subStyle());
}

bool TovraPageTitle::event(QEvent* e) {
    skinEvent(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- stat

TovraStat::TovraStat(const QString& caption, const QString& value, QWidget* parent)
    : QWidget(parent), m_caption(caption), m_value(value) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(caption);
}

void TovraStat::setValue(const QString& v) {
    m_value = v;
    updateGeometry();
    update();
}

namespace {
TovraTextStyle statCaption(const QWidget* w) {
    return TovraContext::body(w, {.color = TovraContext::c(w).inkSoft, .height = 1.1, .size = 12});
}
TovraTextStyle statValue(const QWidget* w) { return TovraContext::hand(w, std::nullopt, 18); }
}  // namespace

// As wide as the wider of the two texts. Heights add up with the 2 px gap that paintEvent() leaves
// between caption and value.
QSize TovraStat::sizeHint() const {
    const QSizeF a = TovraText::measure(m_caption, statCaption(this), 0, oneLine());
    const QSizeF b = TovraText::measure(m_value, statValue(this), 0, oneLine());
    return QSize(int(std::ceil(std::max(a.width(), b.width()))) + 1, int(std::ceil(a.height() + 2 + b.height())));
}

void TovraStat::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraTextStyle cs = statCaption(this), vs = statValue(this);
    const double ch = cs.lineHeight();
    TovraText::paint(p, QRectF(0, 0, width(), ch), m_caption, cs, oneLine(Qt::AlignHCenter | Qt::AlignTop));
    TovraText::paint(p, QRectF(0, ch + 2, width(), height() - ch - 2), m_value, vs,
                     oneLine(Qt::AlignHCenter | Qt::AlignTop));
}

bool TovraStat::event(QEvent* e) {
    skinEvent(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- count-up

TovraCountUp::TovraCountUp(double value, QWidget* parent) : QWidget(parent), m_value(value) {
    // First display shows the value at once.
    m_shown = new MotionValue(this, value);
    // During a count the size hint covers both the old and the new number. Once it ends, this lets
    // the widget shrink to the final one.
    connect(m_shown, &MotionValue::finished, this, [this] { updateGeometry(); });
}

// So 2.5 gives 3, -2.5 gives -3 and -0.4 gives 0. The number has to fit a long long, as the cast
// has no defined result beyond that.
QString TovraCountUp::roundedText(double n) {
    // std::round rounds halves away from zero; -0 prints as 0.
    const double r = std::round(n);
    return QString::number(static_cast<long long>(r == 0 ? 0 : r));
}

// A formatter may decline a number by returning no text; the plain rounded number is then used.
QString TovraCountUp::textOf(double n) const {
    if (m_format)
        if (auto t = m_format(n)) return *t;
    return roundedText(n);
}

double TovraCountUp::shown() const { return m_shown->value(); }

// The comparison is with the target, not with the number on screen, so setting the same target
// again during a count does not restart it.
void TovraCountUp::setValue(double v) {
    if (v == m_value) return;
    m_value = v;
    // Counts from the number on screen.
    m_shown->animateTo(v, TovraMotion::countUp, TovraCurves::easeOutQuint());
    // Asks for room for the new number at the start of the count: going from 9 to 1000, the widget
    // widens before the longer numbers appear.
    updateGeometry();
}

// Passing no style goes back to the default from style().
void TovraCountUp::setTextStyle(std::optional<TovraTextStyle> s) {
    m_style = std::move(s);
    updateGeometry();
    update();
}

void TovraCountUp::setFormatter(Formatter f) {
    m_format = std::move(f);
    updateGeometry();
    update();
}

TovraTextStyle TovraCountUp::style() const { return m_style.value_or(TovraContext::hand(this, std::nullopt, 18)); }

QSize TovraCountUp::sizeHint() const {
    // Wide enough for both ends of the count.
    const QSizeF a = TovraText::measure(textOf(m_value), style(), 0, oneLine());
    const QSizeF b = TovraText::measure(textOf(shown()), style(), 0, oneLine());
    return QSize(int(std::ceil(std::max(a.width(), b.width()))) + 1, int(std::ceil(std::max(a.height(), b.height()))));
}

void TovraCountUp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    TovraText::paint(p, QRectF(rect()), text(), style(), oneLine());
}

bool TovraCountUp::event(QEvent* e) {
    skinEvent(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- progress bar

TovraProgressBar::TovraProgressBar(double value, QWidget* parent) : QWidget(parent), m_value(value) {
    m_fill = new MotionValue(this, std::clamp(value, 0.0, 1.0));
    setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Jumps only while the bar is hidden and has never been painted. After the first paint a change is
// animated even if the bar is hidden at that moment. m_value keeps the number as given, while the
// fill is held to 0..1.
void TovraProgressBar::setValue(double v) {
    m_value = v;
    const double target = std::clamp(v, 0.0, 1.0);
    if (!isVisible() && !m_shownOnce) m_fill->jumpTo(target);  // the first display is not animated
    else m_fill->animateTo(target, TovraMotion::progressMove, TovraCurves::easeOutQuint());
}

double TovraProgressBar::shownFraction() const { return std::clamp(m_fill->value(), 0.0, 1.0); }

// The stored height and the fixed widget height change together, since paintEvent() centres a
// track of m_height in the widget.
void TovraProgressBar::setBarHeight(int h) {
    m_height = h;
    setFixedHeight(h);
}

void TovraProgressBar::setColors(std::optional<QColor> fill, std::optional<QColor> track) {
    m_fillColor = fill;
    m_trackColor = track;
    update();
}

void TovraProgressBar::paintEvent(QPaintEvent*) {
    // Marks the first display; from here on setValue() animates.
    m_shownOnce = true;
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    const QRectF r(0, (height() - m_height) / 2.0, width(), m_height);
    track.addRoundedRect(r, 3, 3);
    p.fillPath(track, m_trackColor.value_or(c.surface2));
    // A fill narrower than its corners gets a smaller radius than the track, so without the clip a
    // 2 px fill would stick out past the track's round end.
    p.setClipPath(track);
    // A fraction of 0.25 on a 200 px track fills 50 px.
    const double w = shownFraction() * r.width();
    if (w > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(r.left(), r.top(), w, r.height()), 3, 3);
        p.fillPath(fill, m_fillColor.value_or(c.accent));
    }
}

bool TovraProgressBar::event(QEvent* e) {
    skinEvent(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- divider

TovraDivider::TovraDivider(QWidget* parent, std::optional<QColor> color, int margin)
    : QWidget(parent), m_color(color), m_margin(margin) {
    // The margin applies above and below the line, and paintEvent() insets it by the same amount
    // left and right. A margin of 8 makes the widget 17 px high with the line at y = 8.
    setFixedHeight(1 + 2 * margin);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TovraDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(m_margin, m_margin, width() - 2 * m_margin, 1), m_color.value_or(TovraContext::c(this).line));
}

bool TovraDivider::event(QEvent* e) {
    skinEvent(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- drag handle

TovraDragHandle::TovraDragHandle(QWidget* parent) : QWidget(parent) {
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TovraDragHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(TovraContext::c(this).line2);
    // A 40 by 4 px pill, centred across the width; 7 px above and below it make up the fixed
    // height of 18.
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 7, 40, 4), 2, 2);
}

bool TovraDragHandle::event(QEvent* e) {
    skinEvent(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- background

namespace {
// A static inside a function is built on first use, so the painter can be set from other static
// initialisers too. Until one is set it is empty, and backdrops show just their base colour.
TovraBackground::AmbientPainter& ambientSource() {
    static TovraBackground::AmbientPainter p;
    return p;
}
}  // namespace

// This only stores the painter. Backdrops already on show repaint when ambientChanges() fires.
void TovraBackground::setAmbientSource(AmbientPainter painter) { ambientSource() = std::move(painter); }

Notifier& TovraBackground::ambientChanges() {
    static Notifier n;
    return n;
}

TovraBackground::TovraBackground(QWidget* child, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), m_color(color) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (child) l->addWidget(child);
    // Portrait pages switch between the soft and the sharp picture; the page
    // above is not rebuilt, only this backdrop repaints.
    connect(&glassVariantNotifier(), &Notifier::changed, this, [this] { update(); });
    connect(&ambientChanges(), &Notifier::changed, this, [this] { update(); });
}

// A colour passed to the constructor wins over everything else. Landscape uses pure black or white
// in place of the palette's background.
QColor TovraBackground::baseColor() const {
    const TovraColors c = TovraContext::c(this);
    if (m_color) return *m_color;
    if (isLandscape()) return c.dark ? QColor(Qt::black) : QColor(Qt::white);
    return c.bg;
}

// In landscape the picture is only a faint tint over the base; in portrait it is painted at full
// strength. A fixed colour leaves no picture at all.
double TovraBackground::ambientOpacity() const {
    if (m_color) return 0;
    if (isLandscape()) return TovraContext::c(this).dark ? 0.12 : 0.14;
    return 1.0;
}

// Landscape always takes the soft picture; in portrait only the transparent glass variant gets the
// sharp one.
bool TovraBackground::ambientSoft() const {
    return isLandscape() || currentGlassVariant() != TovraGlassVariant::transparent;
}

void TovraBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), baseColor());
    if (m_color || !ambientSource()) return;
    // Set after the base fill, because opacity applies to everything painted from then on and the
    // base has to cover fully.
    p.setOpacity(ambientOpacity());
    ambientSource()(p, QRectF(rect()), ambientSoft());
}

bool TovraBackground::event(QEvent* e) {
    skinEvent(this, e);
    return QWidget::event(e);
}
