/*
 * Draws and sizes three tappable controls on top of Pressable: a pill with a table of looks, an
 * action button that fills its row unless given a width, and a round glass icon button. Setters
 * store a field and then repaint or run a sync step, which pushes scale, radius, activity and size
 * limits into the widget; theme colours are looked up again at each paint. The two text buttons
 * share the spinner, whose angle comes from a motion value that loops while busy and is put back
 * to 0 afterwards.
 */
#include "widgets/tovra_button.h"
#include "theme/box_painter.h"

#include "theme/glass.h"
#include "theme/ui/native.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/notifier.h"
#include "widgets/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr int kSpinPeriodMs = 900;

// Zero alpha stands for "no fill" or "no border", so the looks need no separate flag for it.
QColor clearColor() { return QColor(0, 0, 0, 0); }

// Used both to measure and to paint, so the width hint and the drawn label agree.
TovraTextStyle buttonText(const QWidget* w, const QColor& color) {
    return TovraContext::body(w, {.color = color, .size = 15, .weight = 700});
}

void paintPill(QPainter& p, const QRectF& box, const QColor& fill, const QColor& border) {
    TovraBoxPainter::paint(p, box, box.height() / 2, {.fill = fill, .border = border, .borderWidth = 1});
}

}  // namespace

void paintTovraSpinner(QPainter& p, const QRectF& rect, const QColor& color, double turn) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Half of the 2 px pen falls outside the path, so an inset of 1 keeps the stroke within rect.
    const QRectF r = rect.adjusted(1, 1, -1, -1);
    // A three-quarter arc turning once per period.
    const int start = int(std::lround(90 * 16 - turn * 360 * 16));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. A turn
    // of 0 starts at 1440, the top; a turn of 0.25 starts at 1440 - 1440 = 0, the right-hand side,
    // so a growing turn spins clockwise. The negative span draws the 270 degrees clockwise too.
    p.drawArc(r, start, -270 * 16);
    p.restore();
}

TovraButtonLook TovraButtonLook::of(TovraButtonStyle style, const TovraColors& c, bool enabled) {
    switch (style) {
    case TovraButtonStyle::primary:
        // The one style with a shadow, and it loses its glow while disabled.
        return {c.accent2, c.onAccent, clearColor(), enabled ? AppShadows::glow(c) : TovraShadows{}};
    case TovraButtonStyle::accent:
        return {c.accentLt, c.accentInk, clearColor(), {}};
    case TovraButtonStyle::mint:
        return {c.mint, c.onAccent, c.mint, {}};
    case TovraButtonStyle::danger:
        return {c.danger, c.onAccent, c.danger, {}};
    case TovraButtonStyle::outline:
        return {clearColor(), c.ink, c.line2, {}};
    case TovraButtonStyle::ghost:
        return {clearColor(), c.ink2, clearColor(), {}};
    case TovraButtonStyle::surface:
        return {c.surface2, c.ink, clearColor(), {}};
    case TovraButtonStyle::ink:
        return {c.ink, c.bg, clearColor(), {}};
    }
    // Reached only for a value outside the enumerators handled above.
    return {};
}

// ---------------------------------------------------------------- TovraButton

TovraButton::TovraButton(const QString& label, TovraButtonStyle style, QWidget* parent)
    : Pressable(parent), m_label(label), m_style(style) {
    m_spin = new MotionValue(this);
    setAccessibleName(label);
    sync();
}

void TovraButton::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void TovraButton::setIcon(const QString& svg) {
    m_icon = svg;
    updateGeometry();
    update();
}

void TovraButton::setButtonStyle(TovraButtonStyle s) {
    m_style = s;
    update();
}

void TovraButton::setHeight(int h) {
    m_height = h;
    sync();
}

void TovraButton::setWidth(int w) {
    m_width = w;
    sync();
}

void TovraButton::setExpand(bool on) {
    m_expand = on;
    sync();
}

void TovraButton::setBusy(bool on) {
    m_busy = on;
    if (on) m_spin->loop(kSpinPeriodMs);
    else m_spin->jumpTo(0);
    // The 16 px spinner takes the icon's place, so the width hint can change and sync() has to
    // renew the geometry as well as the tap state.
    sync();
}

void TovraButton::setHasHandler(bool on) {
    m_hasHandler = on;
    sync();
}

void TovraButton::sync() {
    // A pill: hover lifts by 1 without a shadow, a press shrinks to 0.97.
    setStyle({.pressedScale = 0.97, .radius = m_height / 2.0, .hoverLift = 1, .hoverShadow = false});
    setActive(isEnabledButton());
    // Disabled buttons let taps fall through to what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabledButton());
    // Expand is looked at first, then a fixed width; with neither, the hint is a preference that a
    // layout may stretch or squeeze.
    setSizePolicy(m_expand ? QSizePolicy::Expanding : (m_width > 0 ? QSizePolicy::Fixed : QSizePolicy::Preferred),
                  QSizePolicy::Fixed);
    setMinimumHeight(m_height);
    setMaximumHeight(m_height);
    if (m_width > 0) setFixedWidth(m_width);
    updateGeometry();
    update();
}

QSize TovraButton::sizeHint() const {
    if (m_width > 0) return QSize(m_width, m_height);
    const TovraTextStyle ts = buttonText(this, Qt::black);
    const double text = TovraText::measure(m_label, ts, 0, {.maxLines = 1}).width();
    const bool lead = m_busy || !m_icon.isEmpty();
    const double lead_w = m_busy ? 16 : (m_icon.isEmpty() ? 0 : 18);
    // The sum must match the row built in paintContent(): 20 px on each side, the lead and its 8
    // px gap. With an icon and a 60.3 px label it is 20 + 18 + 8 + 60.3 + 20 = 126.3, rounded up
    // to 127.
    return QSize(int(std::ceil(20 + lead_w + (lead ? 8 : 0) + text + 20)), m_height);
}

// A layout may squeeze the pill down to a circle; the label gives way first, because its room
// stops at zero.
QSize TovraButton::minimumSizeHint() const { return QSize(m_height, m_height); }

TovraShadows TovraButton::surfaceShadows() const {
    return TovraButtonLook::of(m_style, TovraContext::c(this), isEnabledButton()).shadow;
}

void TovraButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const TovraButtonLook look = TovraButtonLook::of(m_style, c, isEnabledButton());
    const QRectF box = contentRect();
    paintPill(p, box, look.fill, look.border);
    // A centred row: spinner or icon, 8 px, then the label, shrinking first.
    const TovraTextStyle ts = buttonText(this, look.label);
    const bool lead = m_busy || !m_icon.isEmpty();
    const double leadW = m_busy ? 16 : (m_icon.isEmpty() ? 0 : 18);
    // In a box 120 px wide with an icon the label gets 120 - 40 - 18 - 8 = 54 px. A 60 px label is
    // then held to 54, and the row of 80 px starts 20 px from the left. The floor of zero keeps a
    // very narrow box from giving a negative width.
    const double room = std::max(0.0, box.width() - 40 - leadW - (lead ? 8 : 0));
    const double textW =
        std::min(room, std::ceil(TovraText::measure(m_label, ts, 0, {.maxLines = 1}).width()));
    const double rowW = leadW + (lead ? 8 : 0) + textW;
    double x = box.left() + (box.width() - rowW) / 2;
    if (m_busy) {
        paintTovraSpinner(p, QRectF(x, box.center().y() - 8, 16, 16), look.label, m_spin->value());
    } else if (!m_icon.isEmpty()) {
        AppIcon::paint(p, QRectF(x, box.center().y() - 9, 18, 18), m_icon, look.label);
    }
    x += leadW + (lead ? 8 : 0);
    const double lh = ts.lineHeight();
    // The extra pixel is slack over the rounded-up measure, so that a label which just fits is not
    // elided.
    TovraText::paint(p, QRectF(x, box.center().y() - lh / 2, textW + 1, lh), m_label, ts,
                     {.alignment = Qt::AlignLeft | Qt::AlignTop, .maxLines = 1, .ellipsis = true});
}

// ---------------------------------------------------------------- AccentButton

AccentButton::AccentButton(const QString& label, QWidget* parent) : Pressable(parent), m_label(label) {
    m_spin = new MotionValue(this);
    setAccessibleName(label);
    sync();
}

void AccentButton::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    update();
}

void AccentButton::setOutline(bool on) {
    m_outline = on;
    sync();
}

void AccentButton::setDanger(bool on) {
    m_danger = on;
    sync();
}

void AccentButton::setGradient(bool on) {
    m_gradient = on;
    sync();
}

void AccentButton::setBusy(bool on) {
    m_busy = on;
    if (on) m_spin->loop(kSpinPeriodMs);
    else m_spin->jumpTo(0);
    sync();
}

void AccentButton::setHeight(int h) {
    m_height = h;
    sync();
}

void AccentButton::setWidth(int w) {
    m_width = w;
    sync();
}

void AccentButton::setHasHandler(bool on) {
    m_hasHandler = on;
    sync();
}

void AccentButton::sync() {
    // No radius: no hover shadow and no ring, a press shrinks to 0.96.
    setStyle({.pressedScale = 0.96, .radius = std::nullopt, .hoverLift = 2, .hoverShadow = true});
    // Being busy stops taps but leaves the look alone: the fill and shadow depend on m_hasHandler
    // and not on m_busy.
    setActive(m_hasHandler && !m_busy);
    setFixedHeight(buttonHeight());
    if (m_width > 0) {
        setFixedWidth(m_width);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        // setFixedWidth() sets both limits, so both must be undone when the width goes back to 0,
        // or the Expanding policy would have no effect.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    update();
}

QColor AccentButton::fillColor() const {
    const TovraColors c = TovraContext::c(this);
    // Outline is tested first, so an outlined button has no fill even when it is also a danger
    // button; danger then shows in its label and border.
    if (m_outline) return clearColor();
    QColor f = m_danger ? c.danger : c.accent2;
    // Without a handler the fill drops to 120 of 255, a little under half opacity.
    if (!m_hasHandler) f.setAlpha(120);
    return f;
}

QColor AccentButton::labelColor() const {
    const TovraColors c = TovraContext::c(this);
    if (m_outline) return m_danger ? c.danger : c.accentInk;
    if (!m_danger) return c.onAccent;
    // On a danger fill the label takes the background colour in the dark theme and white in the
    // light one.
    return c.dark ? c.bg : QColor(Qt::white);
}

TovraShadows AccentButton::surfaceShadows() const {
    // A shadow would show through a clear or half-transparent fill, so neither case has one.
    if (m_outline || !m_hasHandler) return {};
    const TovraColors c = TovraContext::c(this);
    return m_danger ? AppShadows::sm(c) : AppShadows::glow(c);
}

QSize AccentButton::sizeHint() const {
    if (m_width > 0) return QSize(m_width, buttonHeight());
    const TovraTextStyle ts = TovraNativeType::ui(this, 15, {.weight = 700});
    const double text = TovraText::measure(m_label, ts, 0, {.maxLines = 1}).width();
    // The hint allows 24 px on each side, more than the 16 px inset used when painting: a 70.4 px
    // label asks for 118.4, rounded up to 119.
    return QSize(int(std::ceil(text + 48)), buttonHeight());
}

void AccentButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QRectF box = contentRect();
    // Outline and danger both override the gradient. Its two ends are faded by hand below, since
    // this path does not go through fillColor().
    if (m_gradient && !m_outline && !m_danger) {
        QColor from = c.accent, to = c.accent2;
        if (!m_hasHandler) {
            from.setAlpha(120);
            to.setAlpha(120);
        }
        TovraBoxPainter::paint(p, box, box.height() / 2,
                               {.fill = from, .fillEnd = to, .gradient = TovraBoxLook::Gradient::Across});
    } else {
        paintPill(p, box, fillColor(), m_outline ? (m_danger ? c.danger : c.line2) : clearColor());
    }
    if (m_busy) {
        // Here the spinner replaces the label instead of standing beside it, so the button keeps
        // its width when it turns busy.
        paintTovraSpinner(p, QRectF(box.center().x() - 9, box.center().y() - 9, 18, 18), labelColor(), m_spin->value());
        return;
    }
    const TovraTextStyle ts = TovraNativeType::ui(this, 15, {.color = labelColor(), .weight = 700});
    const double lh = ts.lineHeight();
    TovraText::paint(p, QRectF(box.left() + 16, box.center().y() - lh / 2, box.width() - 32, lh), m_label, ts,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
}

// ---------------------------------------------------------------- TovraGlassIconButton

TovraGlassIconButton::TovraGlassIconButton(const QString& svg, const QString& accessibleLabel, int diameter,
                                           QWidget* parent)
    : Pressable(parent), m_svg(svg), m_diameter(diameter) {
    setAccessibleName(accessibleLabel);
    setDiameter(diameter);
    setActive(true);
    // The variant is read while painting, so a repaint is enough to pick up a new one. Passing
    // this as the context ends the connection when the button is destroyed.
    connect(&glassVariantNotifier(), &Notifier::changed, this, [this] { update(); });
}

void TovraGlassIconButton::setDiameter(int d) {
    m_diameter = d;
    // The radius has to follow the diameter, so both are set together here, and the constructor
    // relies on this method for its first size.
    setStyle({.pressedScale = 0.94, .radius = d / 2.0, .hoverLift = 0, .hoverShadow = false});
    setFixedSize(d, d);
}

void TovraGlassIconButton::setTint(std::optional<QColor> tint) {
    m_tint = tint;
    update();
}

void TovraGlassIconButton::setIcon(const QString& svg) {
    m_svg = svg;
    update();
}

TovraShadows TovraGlassIconButton::surfaceShadows() const {
    return TovraFlatGlass::shadows(TovraContext::c(this).dark);
}

void TovraGlassIconButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QRectF box = contentRect();
    TovraFlatGlass::paint(p, box, box.height() / 2, c.dark, TovraGlassMaterial::regular, currentGlassVariant(), m_tint,
                          1.0, false);
    // Rounded to whole pixels: a diameter of 45 gives 22.5 and so a 23 px icon, centred in the
    // circle.
    const double icon = std::round(m_diameter * 0.5);
    AppIcon::paint(p, QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon), m_svg,
                   m_iconColor.value_or(c.ink));
}

void TovraGlassIconButton::setIconColor(std::optional<QColor> c) {
    m_iconColor = c;
    update();
}

bool TovraGlassIconButton::event(QEvent* e) { return Pressable::event(e); }
