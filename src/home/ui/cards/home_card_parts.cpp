/*
 * Supplies the text styles, layouts and small painted widgets that home cards are assembled from.
 * A colour travels as a function from palette to QColor, and the style factories wrap it in a
 * second function that takes a widget and looks up that widget's palette through TovraContext. The
 * painted widgets make the same lookup while painting, which is why their answer to a skin change
 * is a plain update. Objects created without a parent get an owner once they are placed in a
 * widget's layout.
 */
#include "home/ui/cards/home_card_parts.h"

#include <QPainter>
#include <QPainterPath>

#include "ledger/ui/ledger_look.h"
#include "theme/ui/native.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"

using namespace Qt::StringLiterals;

namespace HomeCardParts {

const QString kArrowUpRight = uR"(<path d="M7 17 17 7"/><path d="M8 7h9v9"/>)"_s;

namespace {
// Shared by the event overrides below. They only add a repaint and still pass the event to their
// base class.
bool skin(QEvent* e) { return e->type() == TovraContext::skinChangeEvent(); }
}  // namespace

// Captures which palette member to read, not its present colour, so one function serves every
// palette it is called with.
ColorFn role(Role r) {
    return [r](const TovraColors& c) { return c.*r; };
}

// The alpha, from 0 to 255, replaces whatever transparency the palette colour carries; it does not
// multiply it.
ColorFn alphaOf(Role r, int alpha) {
    return [r, alpha](const TovraColors& c) {
        QColor k = c.*r;
        k.setAlpha(alpha);
        return k;
    };
}

StyleFn ui(double size, ColorFn color, int weight, std::optional<double> height) {
    // Captures by value because the returned function outlives this call; references to size or
    // color would dangle. The same holds for the other style factories.
    return [=](const QWidget* w) {
        return TovraNativeType::ui(w, size, {.color = color(TovraContext::c(w)), .height = height, .weight = weight});
    };
}

StyleFn body(double size, ColorFn color, int weight, std::optional<double> height) {
    return [=](const QWidget* w) {
        return TovraContext::body(w, {.color = color(TovraContext::c(w)), .height = height, .size = size, .weight = weight});
    };
}

StyleFn heading(double size, ColorFn color, double letterSpacing, std::optional<double> height) {
    return [=](const QWidget* w) {
        TovraHeadingArgs a;
        a.color = color(TovraContext::c(w));
        a.size = size;
        a.letterSpacing = letterSpacing;
        // Assigned only when given, so without a height the default in TovraHeadingArgs stands.
        if (height) a.height = *height;
        return TovraContext::heading(w, a);
    };
}

StyleFn hand(double size, ColorFn color, int weight, std::optional<double> height) {
    return [=](const QWidget* w) {
        return TovraContext::hand(w, color(TovraContext::c(w)), size, {.height = height, .weight = weight});
    };
}

// This and the next two take their type from LedgerTypeX instead of the app-wide styles, with the
// same late palette lookup.
StyleFn lui(double size, ColorFn color, int weight) {
    return [=](const QWidget* w) { return LedgerTypeX::lui(w, size, {.color = color(TovraContext::c(w)), .weight = weight}); };
}

StyleFn lheading(double size, ColorFn color) {
    return [=](const QWidget* w) { return LedgerTypeX::lheading(w, size, color(TovraContext::c(w))); };
}

StyleFn ldisplay(double size, ColorFn color) {
    // ldisplay takes the colour first and no widget, so w serves only to find the palette.
    return [=](const QWidget* w) { return LedgerTypeX::ldisplay(color(TovraContext::c(w)), size); };
}

TovraFitText* text(const QString& t, StyleFn style, QWidget* parent) { return new TovraFitText(t, std::move(style), parent); }

// Differs from text in turning fitting on and in setting an alignment, which by default is bottom
// left.
TovraFitText* fitText(const QString& t, StyleFn style, Qt::Alignment a, QWidget* parent) {
    auto* f = new TovraFitText(t, std::move(style), parent);
    f->setFit(true);
    f->setTextAlignment(a);
    return f;
}

QHBoxLayout* hbox(int spacing) {
    auto* l = new QHBoxLayout;
    // Margins and spacing are set explicitly because a new Qt layout otherwise takes them from the
    // widget style, which varies by platform.
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QVBoxLayout* vbox(int spacing) {
    auto* l = new QVBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// ---------------------------------------------------------------- icon

RoleIcon::RoleIcon(const QString& paths, double size, ColorFn color, double stroke, QWidget* parent)
    : QWidget(parent), m_svg(strokeSvg(paths, stroke)), m_size(size), m_color(std::move(color)) {
    // The initialiser list has already set m_size, which sizeHint reads. The call resolves to this
    // class's version even if a subclass overrides it.
    setFixedSize(sizeHint());
    // Mouse events pass through to whatever lies beneath, so a press on the icon still reaches the
    // tappable card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Rounds up so that a fractional size is not clipped: 13.5 gets a 14 pixel widget, while painting
// still uses 13.5.
QSize RoleIcon::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void RoleIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The SVG text was prepared once in the constructor; only the colour is worked out for each
    // paint.
    AppIcon::paint(p, QRectF(0, 0, m_size, m_size), m_svg, m_color(TovraContext::c(this)));
}

bool RoleIcon::event(QEvent* e) {
    if (skin(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- dot

Dot::Dot(double size, ColorFn color, QWidget* parent) : QWidget(parent), m_size(size), m_color(std::move(color)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Dot::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void Dot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color(TovraContext::c(this)));
    // Drawn from m_size and not from the widget's rounded-up rectangle, so the diameter stays
    // exact for fractional sizes.
    p.drawEllipse(QRectF(0, 0, m_size, m_size));
}

bool Dot::event(QEvent* e) {
    if (skin(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- stat tile

StatTile::StatTile(const QString& label, const QString& value, StyleFn labelStyle, StyleFn valueStyle, double padV,
                   QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* l = vbox(1);
    // Replaces the zero margins that vbox sets. padV loses its fraction here, so 6.5 gives 6 above
    // and below.
    l->setContentsMargins(8, int(padV), 8, int(padV));
    l->addWidget(text(label, std::move(labelStyle)));
    l->addWidget(text(value, std::move(valueStyle)));
    setLayout(l);
    // Ignoring the horizontal hint keeps a long value from claiming more width than its
    // neighbours.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    QColor fill = c.accent;
    // The tint is stronger on a dark palette, 16 percent against 10, and overrides any alpha in
    // the accent colour.
    fill.setAlphaF(c.dark ? 0.16 : 0.10);
    const double r = AppRadii::xs() + 2;
    // A 1 pixel pen is centred on its path, so the half-pixel inset keeps the whole outline inside
    // the widget. A width of 100 runs from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
}

bool StatTile::event(QEvent* e) {
    if (skin(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- arrow badge

ArrowBadge::ArrowBadge(double size, double iconSize, ColorFn fill, ColorFn icon, ColorFn border, QWidget* parent)
    : QWidget(parent), m_size(size), m_icon(iconSize), m_fill(std::move(fill)), m_iconColor(std::move(icon)),
      m_border(std::move(border)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ArrowBadge::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void ArrowBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QRectF box(0.5, 0.5, m_size - 1, m_size - 1);
    // The border function is optional, and an empty one means no outline. The circle keeps the
    // inset in both cases, so its diameter does not depend on the border.
    p.setPen(m_border ? QPen(m_border(c), 1) : Qt::NoPen);
    p.setBrush(m_fill(c));
    p.drawEllipse(box);
    // Splits the space around the icon evenly: a badge of 24 with an icon of 12 starts it at 6.
    const double o = (m_size - m_icon) / 2;
    AppIcon::paint(p, QRectF(o, o, m_icon, m_icon), strokeSvg(kArrowUpRight, 2.2), m_iconColor(c));
}

bool ArrowBadge::event(QEvent* e) {
    if (skin(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- painted pressable

PaintedPress::PaintedPress(QSize size, Painter painter, const PressableStyle& style, QWidget* parent)
    : Pressable(parent), m_size(size), m_painter(std::move(painter)) {
    setStyle(style);
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(size);
}

// The new painter must draw within the old size, since the widget's fixed size does not change
// with it.
void PaintedPress::setPainter(Painter p) {
    m_painter = std::move(p);
    update();
}

void PaintedPress::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // An empty painter is allowed and draws nothing.
    if (m_painter) m_painter(p, contentRect(), TovraContext::c(this));
}

bool PaintedPress::event(QEvent* e) {
    if (skin(e)) update();
    return Pressable::event(e);
}

}  // namespace HomeCardParts

namespace HomeCardParts {

// Unlike PaintedPress, this class calls its painter without testing it, so the function passed in
// must not be empty.
PaintedView::PaintedView(QSize size, Painter painter, QWidget* parent)
    : QWidget(parent), m_size(size), m_painter(std::move(painter)) {
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintedView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_painter(p, QRectF(rect()), TovraContext::c(this));
}

bool PaintedView::event(QEvent* e) {
    if (skin(e)) update();
    return QWidget::event(e);
}

PaintedView* iconTile(double size, double radius, ColorFn fill, const QString& icon, double iconSize, ColorFn ink,
                      double stroke) {
    const QString svg = strokeSvg(icon, stroke);
    const int s = int(std::ceil(size));
    // The painter is stored in the view and runs long after this function returns, so it holds
    // copies of the sizes, the colour functions and the finished SVG.
    return new PaintedView(QSize(s, s), [=](QPainter& p, const QRectF& r, const TovraColors& c) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill(c));
        p.drawRoundedRect(r, radius, radius);
        // The icon is centred on the requested size, not the rounded-up widget: a size of 30 with
        // an icon of 16 gives an offset of 7.
        const double o = (size - iconSize) / 2;
        AppIcon::paint(p, QRectF(o, o, iconSize, iconSize), svg, ink(c));
    });
}

}  // namespace HomeCardParts
