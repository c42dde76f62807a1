/*
 * Paints the controls of the ring-wave screens by hand from shared colour and text-style helpers,
 * and adds a fading overlay and a shake timer. State comes in through setters; the controls know
 * how they look, not what a press means to the game. Where a change should be smooth, the setter
 * starts a MotionValue, and the paint code, surfaceOpacity or contentTransform reads its current
 * value. Sizes follow a scale handed in by the owner. RingShake draws nothing: it turns a clock
 * and frame ticks into an offset and reports it through a callback.
 */
#include "games/ridezidaru/ui/ringwave_controls.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "theme/fonts.h"
#include "theme/tokens.h"
#include "toolkit/motion_value.h"
#include "toolkit/notifier.h"
#include "widgets/app_icon.h"
#include "widgets/motion_views.h"

namespace RingLook {

// The alpha argument replaces the alpha byte of rgb, so at(0xFF07181A, 0.62) is drawn at 62
// percent. Clamping keeps a computed value that strays outside 0 to 1 valid for setAlphaF.
QColor at(QRgb rgb, double alpha) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// A fallback list in order of preference: the first two names are macOS fonts, SimSun belongs to
// Windows, the Noto names are common on Linux, and the generic family comes last.
QStringList serifFamilies() {
    return {QStringLiteral("Songti SC"), QStringLiteral("STSong"), QStringLiteral("SimSun"),
            QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif SC"), QStringLiteral("serif")};
}

TovraTextStyle serif(double size, const QColor& color, int weight, double letterSpacing) {
    TovraTextStyle s;
    s.families = serifFamilies();
    s.size = size;
    s.weight = weight;
    s.color = color;
    // Zero leaves the field as TovraTextStyle sets it up, rather than storing an explicit 0; sans
    // does the same.
    if (letterSpacing != 0) s.letterSpacing = letterSpacing;
    return s;
}

TovraTextStyle sans(double size, const QColor& color, int weight, double letterSpacing) {
    TovraTextStyle s;
    s.families = TovraFonts::uiFamilies();
    s.size = size;
    s.weight = weight;
    s.color = color;
    if (letterSpacing != 0) s.letterSpacing = letterSpacing;
    return s;
}

}  // namespace RingLook

using namespace RingLook;

namespace {

// The base style of the pressables here: no shadow or lift on hover, just a white veil of 14/255,
// about 5 percent, which suits the dark surfaces.
PressableStyle darkStyle(std::optional<double> radius) {
    PressableStyle s;
    s.radius = radius;
    s.hoverShadow = false;
    s.hoverLift = 0;
    s.hoverOverlay = QColor(255, 255, 255, 14);
    return s;
}

const QEasingCurve kRingOutCubic(QEasingCurve::OutCubic);

}  // namespace

// ---- RingChargeDot ----------------------------------------------------------

RingChargeDot::RingChargeDot(bool filled, double scale, QWidget* parent)
    : QWidget(parent), m_filled(filled), m_scale(scale), m_fill(new MotionValue(this, filled ? 1 : 0)) {
    // Mouse events pass through to the widget below, so a dot laid over a control does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The early return keeps a repeated call with the same state from starting the fade again.
void RingChargeDot::setFilled(bool filled) {
    if (filled == m_filled) return;
    m_filled = filled;
    m_fill->animateTo(filled ? 1 : 0, 220);
}

void RingChargeDot::setScale(double scale) {
    m_scale = scale;
    updateGeometry();
    update();
}

// Room for the filled dot and its glow: 6 units of diameter plus 7 units of blur on either side.
// At scale 1 that is 20 px, matching the radius of 3 + 7 in paintEvent, so a change to one needs
// the other.
QSize RingChargeDot::sizeHint() const {
    const int d = int(std::ceil(6 * m_scale + 14 * m_scale));
    return {d, d};
}

void RingChargeDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double f = m_fill->value();
    const QPointF c = QRectF(rect()).center();
    const double r = (5 + f) * m_scale / 2;
    if (f > 0) {
        const double blur = 7 * m_scale;
        QRadialGradient g(c, r + blur);
        g.setColorAt(0, at(gold, 0.45 * f));
        g.setColorAt(1, at(gold, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r + blur, r + blur);
    }
    p.setBrush(at(gold, 0.86 * f));
    p.setPen(f < 1 ? QPen(at(gold, 0.22 * (1 - f)), 1) : QPen(Qt::NoPen));
    p.drawEllipse(c, r, r);
}

// ---- RingCircleButton -------------------------------------------------------

RingCircleButton::RingCircleButton(const QString& label, double diameter, double scale, QWidget* parent)
    : Pressable(parent), m_label(label), m_diameter(diameter), m_scale(scale),
      m_opacity(new MotionValue(this, 1)) {
    // Half the diameter as corner radius makes the pressable's surface a circle; setMetrics has to
    // keep the two in step.
    setStyle(darkStyle(diameter / 2));
    setActive(true);
    setAccessibleName(label);
    setFixedSize(sizeHint());
}

void RingCircleButton::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    update();
}

// An icon takes the place of the painted label, which then lives on only as the accessible name.
// An empty string brings the text back.
void RingCircleButton::setIcon(const QString& svg, const QColor& color) {
    m_icon = svg;
    m_iconColor = color;
    update();
}

// Changes the look only: the button fades to 0.32 but stays active, so the owner still has to
// decide what a press does in this state.
void RingCircleButton::setDisabledLook(bool disabled) {
    if (disabled == m_disabled) return;
    m_disabled = disabled;
    m_opacity->animateTo(disabled ? 0.32 : 1, 200);
}

void RingCircleButton::setMetrics(double diameter, double scale) {
    m_diameter = diameter;
    m_scale = scale;
    // Starts from the current style and replaces just the radius, so other style settings survive
    // a resize.
    PressableStyle s = pressableStyle();
    s.radius = diameter / 2;
    setStyle(s);
    setFixedSize(sizeHint());
    update();
}

QSize RingCircleButton::sizeHint() const {
    const int d = int(std::round(m_diameter));
    return {d, d};
}

double RingCircleButton::surfaceOpacity() const { return m_opacity->value(); }

void RingCircleButton::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the centre of the 1 px outline on pixel centres and keeps its
    // outer edge inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(at(gold, 0.28), 1));
    p.setBrush(at(0xFF07181A, 0.62));
    p.drawEllipse(r);
    if (!m_icon.isEmpty()) {
        const double side = m_diameter * 0.56;
        AppIcon::paint(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), m_icon, m_iconColor);
        return;
    }
    // The font size has a floor of 10, which applies below a scale of about 0.91; at 0.66 the
    // scaled size would be 7.26.
    TovraText::paint(p, r, m_label, sans(std::max(11 * m_scale, 10.0), at(paper, 0.8), 500, 0.6 * m_scale),
                     {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
}

// ---- RingPrimaryButton ------------------------------------------------------

RingPrimaryButton::RingPrimaryButton(const QString& label, double scale, QWidget* parent)
    : Pressable(parent), m_label(label), m_scale(scale) {
    setStyle(darkStyle(999));
    setActive(true);
    setAccessibleName(label);
}

void RingPrimaryButton::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void RingPrimaryButton::setScale(double scale) {
    m_scale = scale;
    updateGeometry();
    update();
}

void RingPrimaryButton::setHasHandler(bool on) {
    m_hasHandler = on;
    setActive(on);
    update();
}

// Measures with the same serif style that paintContent draws with; if they differ, the label no
// longer fits its pill. The padding is 40 px at each side and 12 px above and below at scale 1, so
// a 100 x 20 label gives 180 x 44.
QSize RingPrimaryButton::sizeHint() const {
    const TovraTextStyle st = serif(15 * m_scale, QColor::fromRgba(0xFFF6ECD9), 600, 6 * m_scale);
    const QSizeF t = TovraText::measure(m_label, st, 0, {.maxLines = 1, .wrap = false});
    return {int(std::ceil(t.width() + 80 * m_scale)), int(std::ceil(t.height() + 24 * m_scale))};
}

TovraShadows RingPrimaryButton::surfaceShadows() const { return {{at(gold, 0.1), QPointF(0, 0), 34 * m_scale, 0}}; }

void RingPrimaryButton::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, QColor::fromRgba(0xA62E524A));
    fill.setColorAt(1, QColor::fromRgba(0xCC0C2222));
    p.setPen(QPen(at(gold, 0.55), 1));
    p.setBrush(fill);
    // Half the height as radius gives fully round ends at any size.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    TovraText::paint(p, r, m_label, serif(15 * m_scale, QColor::fromRgba(0xFFF6ECD9), 600, 6 * m_scale),
                     {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
}

// ---- RingKnockButton --------------------------------------------------------

RingKnockButton::RingKnockButton(double diameter, double scale, QWidget* parent)
    : Pressable(parent), m_diameter(diameter), m_scale(scale), m_heldScale(new MotionValue(this, 1)),
      m_opacity(new MotionValue(this, 1)) {
    setStyle(darkStyle(diameter / 2));
    setActive(true);
    setAccessibleName(QStringLiteral("重叩"));
    setFixedSize(sizeHint());
}

void RingKnockButton::setMetrics(double diameter, double scale) {
    m_diameter = diameter;
    m_scale = scale;
    PressableStyle s = pressableStyle();
    s.radius = diameter / 2;
    setStyle(s);
    setFixedSize(sizeHint());
    update();
}

// Border and halo strength follow from g, and pulse counts only while coaching. Unchanged values
// cause no repaint, so this may be called again and again.
void RingKnockButton::setGlow(Glow g, double pulse) {
    if (g == m_glow && pulse == m_pulse) return;
    m_glow = g;
    m_pulse = pulse;
    update();
}

// Driven by the owner, not by the mouse handlers below, so a press alone does not enlarge the
// button.
void RingKnockButton::setHeld(bool held) {
    if (held == m_held) return;
    m_held = held;
    m_heldScale->animateTo(held ? 1.045 : 1, 180);
}

// Only dims the button. It remains active and still emits its press signals, so the receiver must
// judge whether a knock is allowed.
void RingKnockButton::setAvailable(bool available) {
    if (available == m_available) return;
    m_available = available;
    m_opacity->animateTo(available ? 1 : 0.38, 250);
}

void RingKnockButton::setSubLabel(const QString& text, bool coaching) {
    if (text == m_sub && coaching == m_coaching) return;
    m_sub = text;
    m_coaching = coaching;
    update();
}

// Moves the drawing through contentTransform, not the widget, so layout and geometry stay put
// during a shake.
void RingKnockButton::setShakeOffset(double px) {
    if (px == m_shake) return;
    m_shake = px;
    update();
}

QSize RingKnockButton::sizeHint() const {
    const int d = int(std::round(m_diameter));
    return {d, d};
}

// QTransform calls act on a point in reverse order: move the centre to the origin, scale, move
// back, then shift by the shake, which is therefore not scaled. The base transform applies before
// all of this. At diameter 84 and scale 1.045 the centre stays at 42 and the right edge goes from
// 84 to 85.89.
QTransform RingKnockButton::contentTransform() const {
    QTransform t = Pressable::contentTransform();
    const double s = m_heldScale->value();
    const QPointF c = QRectF(rect()).center();
    QTransform held;
    held.translate(m_shake, 0);
    held.translate(c.x(), c.y());
    held.scale(s, s);
    held.translate(-c.x(), -c.y());
    return t * held;
}

double RingKnockButton::surfaceOpacity() const { return m_opacity->value(); }

void RingKnockButton::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    double border = 0.36, glowA = 0.07, blur = 18;
    if (m_glow == Glow::held) {
        border = 0.8;
        glowA = 0.22;
        blur = 34;
    } else if (m_glow == Glow::coaching) {
        // The pulse moves the border from 0.48 at 0 to 0.70 at 1, and the glow from 0.08 to 0.18.
        border = 0.48 + 0.22 * m_pulse;
        glowA = 0.08 + 0.1 * m_pulse;
        blur = 26;
    }
    // The glow is painted inside the button's own square, kept within reach
    // of the rim so the bottom bar never clips it.
    const QPointF c = r.center();
    const double rad = r.width() / 2;
    QRadialGradient halo(c, rad + blur * 0.25);
    // The fade begins at 90 percent of the rim radius whatever the blur. With diameter 84 and the
    // held glow, rad is 41 and the halo 49.5, so the stop lies at 0.745, or 36.9 px. The opaque
    // shell painted next hides what lies inside the rim.
    halo.setColorAt(rad / (rad + blur * 0.25) * 0.9, at(gold, glowA));
    halo.setColorAt(1, at(gold, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, rad + blur * 0.25, rad + blur * 0.25);

    // The gradient's centre sits 12 percent of the radius above the middle, so the button seems
    // lit from above.
    QRadialGradient shell(QPointF(c.x(), c.y() - 0.12 * rad), rad);
    shell.setColorAt(0, QColor::fromRgba(0xFF33594F));
    shell.setColorAt(0.72, QColor::fromRgba(0xFF081A1C));
    shell.setColorAt(1, QColor::fromRgba(0xFF081A1C));
    p.setPen(QPen(at(gold, border), 1));
    p.setBrush(shell);
    p.drawEllipse(r);
    if (m_ring) {
        // The callback draws with its origin at the disc's top left corner. save and restore keep
        // its painter changes away from the labels, which are drawn afterwards and so lie on top.
        p.save();
        p.translate(r.topLeft());
        m_ring(p, r.size());
        p.restore();
    }
    const double big = std::max(18 * m_scale, 15.0);
    const double small = m_coaching ? std::max(8.5 * m_scale, 9.0) : std::max(9 * m_scale, 9.0);
    const TovraTextStyle top = serif(big, QColor::fromRgba(gold), 700);
    const TovraTextStyle sub = sans(small, at(paper, m_coaching ? 0.86 : 0.5), 500);
    const double h1 = top.lineHeight();
    const double h2 = sub.lineHeight();
    // Both lines are centred as one block. The second line's height counts even when m_sub is
    // empty, so the main label does not jump when a sub label comes or goes.
    const double y0 = c.y() - (h1 + h2) / 2;
    TovraText::paint(p, QRectF(r.left(), y0, r.width(), h1), QStringLiteral("重叩"), top,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false});
    TovraText::paint(p, QRectF(r.left() + 4, y0 + h1, r.width() - 8, h2), m_sub, sub,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false});
}

// m_down pairs the signals: a further left press before the release emits nothing, and other
// buttons are ignored here.
void RingKnockButton::mousePressEvent(QMouseEvent* e) {
    Pressable::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || m_down) return;
    m_down = true;
    emit pressedDown();
}

// The position is not checked, so letting go outside the button still ends the hold with
// releasedUp.
void RingKnockButton::mouseReleaseEvent(QMouseEvent* e) {
    Pressable::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !m_down) return;
    m_down = false;
    emit releasedUp();
}

// Ends a hold whose release may not arrive because the button was hidden, the window lost
// activation or the mouse grab was taken away. m_down is cleared before the signal, so a late
// release does not add releasedUp to cancelled.
bool RingKnockButton::event(QEvent* e) {
    if ((e->type() == QEvent::Hide || e->type() == QEvent::WindowDeactivate || e->type() == QEvent::UngrabMouse) &&
        m_down) {
        m_down = false;
        emit cancelled();
    }
    return Pressable::event(e);
}

// ---- RingLevelTile ----------------------------------------------------------

RingLevelTile::RingLevelTile(int number, const QString& name, double scale, QWidget* parent)
    : Pressable(parent), m_number(number), m_name(name), m_scale(scale) {
    setStyle(darkStyle(AppRadii::small()));
    setAccessibleName(QStringLiteral("第 %1 关 %2").arg(number).arg(name));
}

// A locked tile is inactive and also leaves the tab order, so the keyboard cannot reach it either.
void RingLevelTile::setState(bool unlocked, bool current, bool completed, int stars) {
    m_unlocked = unlocked;
    m_current = current;
    m_completed = completed;
    m_stars = stars;
    setActive(unlocked);
    setFocusPolicy(unlocked ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

// The lock wins over completed and stars. A level completed without stars gets a tick, and an
// unlocked one not yet completed gets no mark.
RingLevelTile::Mark RingLevelTile::mark() const {
    if (!m_unlocked) return Mark::lock;
    if (m_completed) return m_stars > 0 ? Mark::stars : Mark::tick;
    return Mark::none;
}

// Two stars give "★★". The lock yields an empty string because paintContent draws it as an icon.
QString RingLevelTile::markText() const {
    switch (mark()) {
    case Mark::stars: return QString(m_stars, QChar(0x2605));
    case Mark::tick: return QStringLiteral("✓");
    default: return {};
    }
}

void RingLevelTile::setScale(double scale) {
    m_scale = scale;
    updateGeometry();
}

double RingLevelTile::surfaceRadius() const { return AppRadii::small(); }

QSize RingLevelTile::sizeHint() const { return {int(60 * m_scale), int(std::round(66 * m_scale))}; }

void RingLevelTile::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Being current outranks being completed, so a finished level that is selected shows gold, not
    // mint.
    const QColor border = m_current ? at(gold, 0.75) : m_completed ? at(mint, 0.42) : at(paper, 0.12);
    p.setPen(QPen(border, 1));
    p.setBrush(QColor::fromRgba(m_unlocked ? 0xCC0A1D1F : 0x99071113));
    p.drawRoundedRect(r, AppRadii::small(), AppRadii::small());
    const TovraTextStyle num = sans(10 * m_scale, m_unlocked ? QColor::fromRgba(gold) : at(paper, 0.4), 600);
    const TovraTextStyle name = serif(11 * m_scale, m_unlocked ? QColor::fromRgba(paper) : at(paper, 0.5), 600);
    const TovraTextStyle markStyle = sans(9 * m_scale, QColor::fromRgba(gold), 500);
    // Three rows and two gaps of one unit. The mark row is counted even when there is no mark, so
    // number and name sit at the same height on tiles of equal size.
    const double h = num.lineHeight() + name.lineHeight() + markStyle.lineHeight() + 2 * m_scale;
    double y = r.center().y() - h / 2;
    const TovraTextOptions one{.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false};
    TovraText::paint(p, QRectF(r.left() + 4, y, r.width() - 8, num.lineHeight()), QString::number(m_number), num, one);
    y += num.lineHeight() + m_scale;
    TovraText::paint(p, QRectF(r.left() + 4, y, r.width() - 8, name.lineHeight()), m_name, name, one);
    y += name.lineHeight() + m_scale;
    const QRectF markRect(r.left() + 4, y, r.width() - 8, markStyle.lineHeight());
    if (mark() == Mark::lock) {
        const double side = markStyle.lineHeight();
        AppIcon::paint(p, QRectF(markRect.center().x() - side / 2, markRect.top(), side, side),
                       QStringLiteral("<rect x=\"5\" y=\"11\" width=\"14\" height=\"10\" rx=\"2\"/>"
                                      "<path d=\"M8 11V7a4 4 0 0 1 8 0v4\"/>"),
                       at(paper, 0.55));
    } else if (!markText().isEmpty()) {
        TovraText::paint(p, markRect, markText(), markStyle, one);
    }
}

// ---- RingChapterRow ---------------------------------------------------------

RingChapterRow::RingChapterRow(const QString& title, double scale, QWidget* parent)
    : Pressable(parent), m_title(title), m_scale(scale) {
    setStyle(darkStyle(8));
    setActive(true);
    setAccessibleName(title);
}

void RingChapterRow::setState(const QString& doneText, bool open) {
    m_done = doneText;
    m_open = open;
    update();
}

// The width is just a nominal hint, as the painting fits itself to the real one. The height stops
// shrinking at 28 px: at scale 0.66 the scaled 34 would be 22.4.
QSize RingChapterRow::sizeHint() const { return {200, int(std::round(std::max(34 * m_scale, 28.0)))}; }

// Laid out from the right: arrow, 6 px gap, done text, 10 px gap, and the title gets the rest. In
// a row 200 px wide with a 30 px done text, the title spans 4 to 134, the text starts at 144 and
// the arrow at 180.
void RingChapterRow::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 0, -4, 0);
    const double icon = 16;
    const TovraTextStyle done = sans(std::max(10 * m_scale, 10.0), at(paper, 0.5), 500);
    const double doneW = TovraText::measure(m_done, done, 0, {.maxLines = 1, .wrap = false}).width();
    const TovraTextOptions line{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
    TovraText::paint(p, QRectF(r.left(), r.top(), r.width() - doneW - icon - 16, r.height()), m_title,
                     sans(std::max(12 * m_scale, 11.0), QColor::fromRgba(gold), 600), line);
    // The extra pixel of width leaves slack for rounding, so the measured text is not cut off.
    TovraText::paint(p, QRectF(r.right() - icon - 6 - doneW, r.top(), doneW + 1, r.height()), m_done, done, line);
    const QString arrow = m_open ? QStringLiteral("<path d=\"M6 15l6-6 6 6\"/>") : QStringLiteral("<path d=\"M6 9l6 6 6-6\"/>");
    AppIcon::paint(p, QRectF(r.right() - icon, r.center().y() - icon / 2, icon, icon), arrow, at(paper, 0.55));
}

// ---- RingWaterOverlay -------------------------------------------------------

RingWaterOverlay::RingWaterOverlay(QWidget* parent)
    : QWidget(parent), m_v(new MotionValue(this, [this] { sync(); }, 0)) {
    if (parent) setGeometry(parent->rect());
}

// setParent hides a widget, hence the show at the end. It comes after relayout and sync so that
// the content first appears in its place and at the current fade value. place maps the overlay's
// size to the content's rectangle; without one the content is centred at its size hint.
void RingWaterOverlay::setContent(QWidget* content, std::function<QRect(QSize)> place) {
    m_content = content;
    m_place = std::move(place);
    content->setParent(this);
    relayout();
    sync();
    content->show();
}

double RingWaterOverlay::value() const { return m_v->value(); }

// The fade runs on the first show only; hiding and showing the overlay again keeps the value it
// has.
void RingWaterOverlay::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_started) return;
    m_started = true;
    m_v->animate(0, 1, 300, kRingOutCubic);
}

// Runs on changes of the fade value and gives the content the same opacity that paintEvent uses
// for the veil, so both fade together.
void RingWaterOverlay::sync() {
    update();
    if (m_content) applyMotionLook(m_content, MotionLook{.opacity = m_v->value(), .scale = 1, .offset = {}});
}

void RingWaterOverlay::relayout() {
    if (!m_content) return;
    if (m_place) {
        m_content->setGeometry(m_place(size()));
    } else {
        // The hint is cut to the overlay: a 340 x 200 hint in a 300 x 400 overlay becomes 300 x
        // 200 at (0, 100).
        const QSize s = m_content->sizeHint().boundedTo(size());
        m_content->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }
}

void RingWaterOverlay::resizeEvent(QResizeEvent*) { relayout(); }

void RingWaterOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(at(0xFF030B0C, 0.93 * m_v->value()));
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

// Accepting press and release stops Qt from handing them on to the parent, so a click beside the
// content does not act on what lies beneath.
void RingWaterOverlay::mousePressEvent(QMouseEvent* e) { e->accept(); }
void RingWaterOverlay::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

// ---- RingShake --------------------------------------------------------------

RingShake::RingShake(Notifier* frame, std::function<double()> clock, std::function<void(double)> onOffset,
                     QObject* parent)
    : QObject(parent), m_frame(frame), m_clock(std::move(clock)), m_onOffset(std::move(onOffset)) {}

// A sine of 72 rad/s, about 11.5 swings a second, whose amplitude falls in a straight line to 0 at
// m_until. With half of kSeconds left it reaches 2.5 px at most. The upper clamp holds the
// amplitude at 5 px when the end lies further off than kSeconds.
double RingShake::shakeOffset() const {
    const double t = m_clock();
    const double r = std::clamp(m_until - t, 0.0, kSeconds);
    if (r <= 0) return 0;
    return std::sin(72 * t) * 5 * (r / kSeconds);
}

// Takes an end time on the scale of m_clock, not a duration. A time already past stops a running
// shake and reports offset 0.
void RingShake::setShakeUntil(double until) {
    m_until = until;
    syncListener();
}

// Listens to frames only while a shake is running. m_listening prevents a second connection when a
// running shake is extended, and the offset is reported at once instead of on the next frame.
void RingShake::syncListener() {
    if (m_until > m_clock()) {
        if (!m_listening && m_frame) {
            m_conn = connect(m_frame, &Notifier::changed, this, [this] { onFrame(); });
            m_listening = true;
        }
        m_offset = shakeOffset();
    } else {
        stop();
        m_offset = 0;
    }
    if (m_onOffset) m_onOffset(m_offset);
}

void RingShake::stop() {
    if (m_listening) disconnect(m_conn);
    m_listening = false;
}

// When the shake runs out the listener is dropped first, but the final 0 is still reported, so the
// target comes to rest at its true place.
void RingShake::onFrame() {
    const double o = shakeOffset();
    if (o == 0) stop();
    if (o != m_offset) {
        m_offset = o;
        if (m_onOffset) m_onOffset(o);
    }
}
