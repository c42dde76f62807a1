/*
 * Paints flat glass boxes and cards that hold one child in a layout, and small pill labels. The
 * glass types share one base that keeps radius, material, tint and opacity and hands them to
 * TovraFlatGlass on every paint, together with the current variant and the palette's darkness;
 * subclasses change only the starting values, the shadow or extra layers on top. Glass and card
 * listen to the global variant notifier, because the variant is read while painting and not
 * stored. The card takes its press behaviour from Pressable and has to push its radius there again
 * whenever it may have changed.
 */
#include "widgets/glass_surface.h"
#include "theme/box_painter.h"

#include "state/app_state.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "widgets/field_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

// ---------------------------------------------------------------- TovraGlass

TovraGlass::TovraGlass(QWidget* child, double radius, TovraGlassMaterial material, QWidget* parent)
    : TovraSurface(parent), m_radius(radius), m_material(material) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setAttribute(Qt::WA_NoSystemBackground);
    if (child) setChild(child);
    connect(&glassVariantNotifier(), &Notifier::changed, this, [this] {
        // Counts variant notifications for repaintsOnVariant(). Several update() calls can merge
        // into one paint, so this is not a count of paints.
        ++m_variantRepaints;
        update();
    });
}

// Replaces the child and disposes of the old one, so callers must not keep using a widget they
// have swapped out. Null just empties the box.
void TovraGlass::setChild(QWidget* child) {
    if (m_child) {
        m_layout->removeWidget(m_child);
        // Deletion waits for the event loop, so a child can have itself replaced from inside one
        // of its own signal handlers.
        m_child->deleteLater();
    }
    m_child = child;
    if (child) m_layout->addWidget(child);
}

void TovraGlass::setRadius(double r) {
    m_radius = r;
    update();
}

void TovraGlass::setMaterial(TovraGlassMaterial m) {
    m_material = m;
    update();
}

void TovraGlass::setPadding(const QMargins& m) { m_layout->setContentsMargins(m); }

void TovraGlass::setTint(std::optional<QColor> tint) {
    m_tint = tint;
    update();
}

void TovraGlass::setOpacity(double o) {
    m_opacity = o;
    update();
}

void TovraGlass::setBoxSize(std::optional<int> width, std::optional<int> height) {
    // An empty side is left as it is, including a size fixed by an earlier call.
    if (width) setFixedWidth(*width);
    if (height) setFixedHeight(*height);
}

void TovraGlass::setShadows(std::optional<TovraShadows> shadows) {
    m_shadows = std::move(shadows);
    update();
}

TovraGlassGradient TovraGlass::gradient() const {
    // Takes the same inputs as paintContent(), so a new paint parameter has to be added in both
    // places.
    return TovraFlatGlass::pair(TovraContext::c(this).dark, m_material, currentGlassVariant(), m_tint, m_opacity);
}

TovraShadows TovraGlass::surfaceShadows() const {
    // Shadows set by the caller win over the floating ones, which win over the default.
    if (m_shadows) return *m_shadows;
    // A floating glass casts the deep shadow instead of its own.
    if (m_floating) return TovraFlatGlass::floatingShadows(TovraContext::c(this).dark);
    return TovraFlatGlass::shadows(TovraContext::c(this).dark);
}

void TovraGlass::paintContent(QPainter& p) {
    TovraFlatGlass::paint(p, contentRect(), m_radius, TovraContext::c(this).dark, m_material, currentGlassVariant(),
                          m_tint, m_opacity, false);
}

// ---------------------------------------------------------------- floating, dock, group


TovraFloatingGlass::TovraFloatingGlass(QWidget* child, double radius, QWidget* parent)
    : TovraGlass(child, radius, TovraGlassMaterial::regular, parent) {
    // Only a starting value: a later setOpacity() replaces it, while the floating shadow stays.
    setOpacity(0.72);
    m_floating = true;
}


// Half the height as radius makes the ends full half circles: a height of 62 gives 31.
TovraDock::TovraDock(int width, int height, QWidget* child, QWidget* parent)
    : TovraGlass(child, height / 2.0, TovraGlassMaterial::regular, parent) {
    setFixedSize(width, height);
}

TovraGlassGroup::TovraGlassGroup(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (child) l->addWidget(child);
}

// ---------------------------------------------------------------- panel

TovraGlassPanel::TovraGlassPanel(QWidget* child, double radius, TovraGlassMaterial material, QWidget* parent)
    : TovraGlass(child, radius, material, parent) {
    // The base class already repaints on this signal; this second connection renews the child's
    // palette override as well.
    connect(&glassVariantNotifier(), &Notifier::changed, this, [this] { applyReadable(); });
}

void TovraGlassPanel::setReadableText(bool on) {
    m_readable = on;
    applyReadable();
}

void TovraGlassPanel::setWhiteVeil(bool on) {
    m_veil = on;
    update();
}

void TovraGlassPanel::applyReadable() {
    // Faint text at full strength, on light palettes only.
    if (!child()) return;
    // Read from the panel and not from the child, so repeated calls start from the surrounding
    // palette and not from the override set on the child before.
    const TovraColors c = TovraContext::c(this);
    // The override raises inkSoft to ink for the whole child. Switching the option off, or a dark
    // palette, removes it again.
    if (m_readable && !c.dark) TovraContext::recolor(child(), c.copyWith({.inkSoft = c.ink}));
    else TovraContext::clearRecolor(child());
    update();
}

void TovraGlassPanel::paintContent(QPainter& p) {
    // The glass goes down first; veil and wash are layers over it, but still beneath the child,
    // which is a widget of its own.
    TovraGlass::paintContent(p);
    const TovraColors c = TovraContext::c(this);
    if (c.dark || currentGlassVariant() != TovraGlassVariant::transparent) return;
    const QRectF box = contentRect();
    QPainterPath path;
    // Limits the radius to half the shorter side: a 200 x 30 box with radius 22 is drawn with 15.
    const double r = std::min(surfaceRadius(), std::min(box.width(), box.height()) / 2);
    path.addRoundedRect(box, r, r);
    if (m_veil) {
        QColor white(Qt::white);
        white.setAlphaF(0.22f);
        p.fillPath(path, white);
    }
    // Goes over the veil, and both may be on. Then 0.78 x 0.58, about 45%, of the glass below
    // still shows through.
    if (m_readable) {
        QColor wash = c.bg;
        wash.setAlphaF(0.42f);
        p.fillPath(path, wash);
    }
}

// ---------------------------------------------------------------- card

TovraCard::TovraCard(QWidget* child, QWidget* parent) : Pressable(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 24, 24, 24);
    m_layout->setSpacing(0);
    if (child) setChild(child);
    connect(&glassVariantNotifier(), &Notifier::changed, this, [this] { update(); });
    // Gives Pressable its first style; until this runs it knows neither the radius nor whether the
    // card is tappable.
    sync();
}

// Follows the same ownership as TovraGlass::setChild(): the previous child is removed and deleted
// later.
void TovraCard::setChild(QWidget* child) {
    if (m_child) {
        m_layout->removeWidget(m_child);
        m_child->deleteLater();
    }
    m_child = child;
    if (child) m_layout->addWidget(child);
}

void TovraCard::setPadding(const QMargins& m) { m_layout->setContentsMargins(m); }

void TovraCard::setRadius(double r) {
    m_radius = r;
    sync();
}

// Worked out on each call, since the automatic value depends on the widgets above the card. Zero
// and negative values both mean automatic.
double TovraCard::radius() const {
    if (m_radius > 0) return m_radius;
    return TovraFieldScope::toneOf(this) ? 26.0 : AppRadii::card();
}

void TovraCard::setTappable(bool on) {
    m_tappable = on;
    sync();
}

void TovraCard::sync() {
    // The style holds a copy of the radius, so each change that can alter radius() has to come
    // through here.
    setStyle({.pressedScale = 0.98, .radius = radius(), .hoverLift = 2, .hoverShadow = true});
    setActive(m_tappable);
    update();
}

TovraShadows TovraCard::surfaceShadows() const { return TovraFlatGlass::shadows(TovraContext::c(this).dark); }

void TovraCard::paintContent(QPainter& p) {
    TovraFlatGlass::paint(p, contentRect(), radius(), TovraContext::c(this).dark, TovraGlassMaterial::regular,
                          currentGlassVariant(), std::nullopt, 1.0, false);
}

bool TovraCard::event(QEvent* e) {
    // A field scope above may change the automatic radius.
    if (e->type() == TovraContext::skinChangeEvent() || e->type() == QEvent::ParentChange) sync();
    return Pressable::event(e);
}

// ---------------------------------------------------------------- chip

TovraChip::TovraChip(const QString& label, QWidget* parent) : QWidget(parent), m_label(label) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The label is painted and not held by a text widget, so assistive tools learn it only from
    // this name; setLabel() has to renew it.
    setAccessibleName(label);
}

void TovraChip::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void TovraChip::setTextColor(std::optional<QColor> c) {
    m_text = c;
    update();
}

void TovraChip::setFill(std::optional<QColor> c) {
    m_fill = c;
    update();
}

void TovraChip::setBorder(std::optional<QColor> c) {
    m_border = c;
    update();
}

void TovraChip::setPadding(double h, double v) {
    m_padH = h;
    m_padV = v;
    updateGeometry();
}

void TovraChip::setFontSize(double s) {
    m_size = s;
    updateGeometry();
}

// Shared by sizeHint() and paintEvent(), so the text is painted in the font it was measured in.
static TovraTextStyle chipText(const QWidget* w, double size, const QColor& color) {
    return TovraContext::body(w, {.color = color, .height = 1.1, .size = size, .weight = 500});
}

QSize TovraChip::sizeHint() const {
    // The colour is a filler, as it has no effect on the measured size.
    const TovraTextStyle ts = chipText(this, m_size, Qt::black);
    const QSizeF t = TovraText::measure(m_label, ts, 0, {.maxLines = 1});
    // With the default padding, a text of 30.4 x 13.2 gives 54.4 x 25.2, rounded up to 55 x 26.
    return QSize(int(std::ceil(t.width() + 2 * m_padH)), int(std::ceil(t.height() + 2 * m_padV)));
}

void TovraChip::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // Colours left empty are looked up here at each paint, which is why a skin change needs no
    // stored colour to be refreshed.
    TovraBoxPainter::paint(p, box, box.height() / 2,
                           {.fill = m_fill.value_or(c.surface2), .border = m_border.value_or(c.line), .borderWidth = 1});
    // One extra pixel on the right leaves slack for rounding in the text's width.
    TovraText::paint(p, box.adjusted(m_padH, m_padV, -m_padH + 1, -m_padV), m_label,
                     chipText(this, m_size, m_text.value_or(c.ink2)), {.maxLines = 1});
}

bool TovraChip::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}
