/*
 * Draws the small controls of a sound page, from pills, tiles and tags to a clock, a pomodoro chip
 * and a play button, and builds the page's late sections and sheets. The painted controls read the
 * palette while painting, so a skin change needs a repaint, plus a new layout where text sets the
 * size. The chip and the play button read PomodoroState and QueltController and remember what they
 * last showed, to skip repaints that would change nothing. Size hints and paint code repeat the
 * same paddings and gaps, so they have to be changed together.
 */
#include "velmor/ui/quelt_controls.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "theme/color_math.h"
#include "theme/fonts.h"
#include "theme/glass.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "velmor/pomodoro_state.h"
#include "velmor/quelt_controller.h"
#include "velmor/quelt_home_rules.h"
#include "widgets/app_icon.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace QueltLook {
// The dark skin takes the first accent and the light one the second; the controls below take their
// highlight colour from here.
QColor accent(const TovraColors& c) { return c.dark ? c.accent : c.accent2; }
// The wash is stronger on dark, 22 % against 14 %.
QColor soft(const TovraColors& c) { return ColorMath::withOpacity(accent(c), c.dark ? 0.22 : 0.14); }
QColor accent(const QWidget* w) { return accent(TovraContext::c(w)); }
}  // namespace QueltLook

namespace QueltIcons {
// These functions return bare SVG shapes on a 24 unit grid, not whole documents.
// AppIcon::documentFor or strokeSvg has to wrap them before they can be drawn.
QString back() { return u"<path d='M15 5l-7 7 7 7'/>"_s; }
QString breathe() {
    return u"<circle cx='12' cy='5' r='2'/><path d='M12 8v5'/><path d='M6 11l6 2 6-2'/><path d='M5 19c2-2 4-3 7-3s5 1 7 3'/><path d='M8 19l4-3 4 3'/>"_s;
}
QString timer() { return u"<circle cx='12' cy='13' r='8'/><path d='M12 9v4l2.5 2'/><path d='M9.5 2.5h5'/>"_s; }
// The explicit fill asks for a solid triangle in the icon's colour.
QString play() { return u"<path d='M8 5.5v13l10.5-6.5z' fill='currentColor'/>"_s; }
QString pause() { return u"<path d='M9 5.5v13'/><path d='M15 5.5v13'/>"_s; }
QString stop() { return u"<rect x='6.5' y='6.5' width='11' height='11' rx='2'/>"_s; }
QString bookmark() { return u"<path d='M7 3.5h10v17l-5-3.5-5 3.5z'/>"_s; }
QString bookmarkAdd() { return u"<path d='M7 3.5h7M17 9.5v11l-5-3.5-5 3.5v-17'/><path d='M18 2v6M15 5h6'/>"_s; }
QString add() { return u"<path d='M12 5v14M5 12h14'/>"_s; }
QString close() { return u"<path d='M6 6l12 12M18 6L6 18'/>"_s; }
QString chevron() { return u"<path d='M9 5l7 7-7 7'/>"_s; }
QString headphones() {
    return u"<path d='M4 15v-3a8 8 0 0 1 16 0v3'/><rect x='3.5' y='14' width='4' height='6' rx='1.5'/><rect x='16.5' y='14' width='4' height='6' rx='1.5'/>"_s;
}
QString volume() { return u"<path d='M5 10v4h3l4 4V6l-4 4z'/><path d='M15.5 9.5a3.5 3.5 0 0 1 0 5'/>"_s; }
QString grid() {
    return u"<rect x='4' y='4' width='6.5' height='6.5' rx='1.5'/><rect x='13.5' y='4' width='6.5' height='6.5' rx='1.5'/><rect x='4' y='13.5' width='6.5' height='6.5' rx='1.5'/><rect x='13.5' y='13.5' width='6.5' height='6.5' rx='1.5'/>"_s;
}
QString wave() { return u"<path d='M3 12h2l2-5 3 10 3-14 3 12 2-3h3'/>"_s; }
QString tune() {
    return u"<path d='M4 7h9M17 7h3M4 17h3M11 17h9'/><circle cx='15' cy='7' r='2'/><circle cx='9' cy='17' r='2'/>"_s;
}
QString lotus() {
    return u"<path d='M12 20c-4 0-8-2-9-6 3 0 6 1 9 6z'/><path d='M12 20c4 0 8-2 9-6-3 0-6 1-9 6z'/><path d='M12 20c-2-3-3-6-3-9 1-2 2-4 3-6 1 2 2 4 3 6 0 3-1 6-3 9z'/>"_s;
}
QString leaf() { return u"<path d='M5 19C5 10 10 5 20 4c-1 10-6 15-15 15z'/><path d='M5 19l8-8'/>"_s; }
QString info() { return u"<circle cx='12' cy='12' r='9'/><path d='M12 11v6M12 7.5v.5'/>"_s; }
QString search() { return u"<circle cx='11' cy='11' r='6.5'/><path d='M16 16l4.5 4.5'/>"_s; }
QString upload() { return u"<path d='M12 16V4M7 9l5-5 5 5'/><path d='M5 20h14'/>"_s; }
QString check() { return u"<path d='M5 12.5l4.5 4.5L19 7.5'/>"_s; }
QString checkCircle() { return u"<circle cx='12' cy='12' r='9'/><path d='M8 12.5l3 3 5-6'/>"_s; }
QString sort() { return u"<path d='M4 7h16M7 12h10M10 17h4'/>"_s; }
QString more() { return u"<circle cx='6' cy='12' r='1.2'/><circle cx='12' cy='12' r='1.2'/><circle cx='18' cy='12' r='1.2'/>"_s; }
QString arrowRight() { return u"<path d='M5 12h14M13 6l6 6-6 6'/>"_s; }
// An unknown or empty name gets the leaf, so a scene is never left without an icon.
QString sceneIcon(const QString& name) {
    if (name == u"book"_s) return u"<path d='M3 5.5c3-1 6-1 9 1 3-2 6-2 9-1v13c-3-1-6-1-9 1-3-2-6-2-9-1z'/><path d='M12 6.5v13'/>"_s;
    if (name == u"cloud"_s) return u"<path d='M7 18a4 4 0 0 1 0-8 5 5 0 0 1 9.6-1.5A4.5 4.5 0 0 1 17 18z'/>"_s;
    if (name == u"night"_s) return u"<path d='M19 14.5A7.5 7.5 0 0 1 9.5 5a7.5 7.5 0 1 0 9.5 9.5z'/>"_s;
    return leaf();
}
}  // namespace QueltIcons

namespace QueltControlsImpl {
// Used for measuring and for painting alike, which keeps the measured widths true to what is
// drawn.
TovraTextStyle textStyle(const TovraColors& c, double size, QColor color, int weight) {
    TovraBodyArgs a;
    a.size = size;
    a.weight = weight;
    a.color = color;
    return TovraContext::body(c, a);
}
}  // namespace QueltControlsImpl

// ---------------------------------------------------------------- pill

QueltPill::QueltPill(const QString& label, const QString& icon, Look look, QWidget* parent)
    : Pressable(parent), m_label(label), m_icon(icon), m_look(std::move(look)) {
    setActive(true);
    // A radius far above any real height stands for fully round ends.
    setStyle({.pressedScale = 0.96, .radius = 999, .hoverLift = 0, .hoverShadow = false});
    setAccessibleName(label);
    // An expanding pill shares out the free width of its row; a fixed one keeps its size hint.
    setSizePolicy(m_look.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QueltPill::setLabel(const QString& label) {
    // An unchanged label costs no layout pass. A changed one needs it, because the label sets the
    // width.
    if (label == m_label) return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void QueltPill::setIcon(const QString& icon) {
    m_icon = icon;
    updateGeometry();
    update();
}

// Padding, text size and icon size all feed the size hint, so a new look needs a layout pass as
// well as a repaint. The selected flag stays as it is; queltSetSelected changes both.
void QueltPill::setLook(const Look& look) {
    m_look = look;
    setSizePolicy(m_look.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void QueltPill::setSelected(bool on) {
    m_selected = on;
    // Published as a dynamic property too, so code that knows only QWidget can read the state.
    setProperty("tovraChecked", on);
    update();
}

QSize QueltPill::sizeHint() const {
    const TovraColors c = TovraContext::c(this);
    // The weight matters here, since bold text is wider; the colour does not affect the size.
    const TovraTextStyle s = QueltControlsImpl::textStyle(c, m_look.textSize, c.ink, m_look.weight);
    const QSizeF t = TovraText::measure(m_label, s, 0, {.maxLines = 1});
    double w = t.width() + m_look.padding.left() + m_look.padding.right();
    // The 8 px gap counts only between an icon and a label. A 60 px label with an 18 px icon and
    // 16 px side padding gives 60 + 32 + 18 + 8 = 118.
    if (!m_icon.isEmpty()) w += m_look.iconSize + (m_label.isEmpty() ? 0 : 8);
    const double h = std::max(t.height(), m_look.iconSize) + m_look.padding.top() + m_look.padding.bottom();
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize QueltPill::minimumSizeHint() const {
    QSize s = sizeHint();
    // Lets a row squeeze an expanding pill down to 80 px; paintContent then narrows the label to
    // the room left.
    if (m_look.expand) s.setWidth(std::min(s.width(), 80));
    return s;
}

void QueltPill::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QRectF box = contentRect();
    std::optional<QColor> tint;
    // An empty tint function means no tint at all. The function gets the current palette, so the
    // colour follows the skin without a new look.
    if (m_look.tint) tint = ColorMath::withOpacity(m_look.tint(c), m_look.tintAlpha);
    if (m_look.glass)
        TovraFlatGlass::paint(p, box, surfaceRadius(), c.dark, TovraGlassMaterial::regular, currentGlassVariant(), tint, 1, false);
    // Lays the tint over the glass as well. In a look without glass this fill is the whole
    // background.
    if (tint) {
        p.setPen(Qt::NoPen);
        p.setBrush(*tint);
        p.drawRoundedRect(box, surfaceRadius(), surfaceRadius());
    }
    const QColor color = m_look.color ? m_look.color(c) : c.ink;
    const TovraTextStyle s = QueltControlsImpl::textStyle(c, m_look.textSize, color, m_look.weight);
    // Just the side padding is taken off. The content is centred over the full height, and the top
    // and bottom padding act through the size hint.
    const QRectF inner = box.adjusted(m_look.padding.left(), 0, -m_look.padding.right(), 0);
    const double iconW = m_icon.isEmpty() ? 0 : m_look.iconSize + (m_label.isEmpty() ? 0 : 8);
    // The label gets at most what the icon leaves: in an inner width of 100 with a 26 px icon
    // block, a 120 px label is held to 74.
    const double textW = std::min(TovraText::measure(m_label, s, 0, {.maxLines = 1}).width(), inner.width() - iconW);
    // Centres icon and label as one block. With the centre at 60, a 26 px icon block and a 40 px
    // label start at 60 - 33 = 27.
    double x = m_look.center ? inner.center().x() - (iconW + textW) / 2 : inner.left();
    if (!m_icon.isEmpty()) {
        AppIcon::paint(p, QRectF(x, box.center().y() - m_look.iconSize / 2, m_look.iconSize, m_look.iconSize),
                       AppIcon::documentFor(m_icon), color);
        x += iconW;
    }
    // The extra pixel takes up rounding between measuring and painting, which could otherwise cut
    // the last character.
    TovraText::paint(p, QRectF(x, box.top(), textW + 1, box.height()), m_label, s,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
}

bool QueltPill::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        updateGeometry();
        update();
    }
    return Pressable::event(e);
}

namespace QueltControlsImpl {
QueltPill::Look selectLook(bool selected, std::optional<QColor> selectedColor) {
    QueltPill::Look look;
    look.padding = QMargins(16, 10, 16, 10);
    look.weight = selected ? 700 : 400;
    if (selected) {
        // Captures the optional colour by value and looks up the accent on each call, so a
        // selected pill without a colour of its own follows a skin change.
        look.color = [selectedColor](const TovraColors& c) { return selectedColor.value_or(QueltLook::accent(c)); };
        // Background and text share one colour; the look's tintAlpha thins it for the background.
        look.tint = look.color;
    }
    return look;
}
}  // namespace QueltControlsImpl

void queltSetSelected(QueltPill* button, bool selected, std::optional<QColor> selectedColor) {
    // Returns early for an unchanged state, so a different selectedColor alone is not taken up.
    if (button->isSelected() == selected) return;
    button->setLook(QueltControlsImpl::selectLook(selected, selectedColor));
    button->setSelected(selected);
}

QueltPill* queltSelectButton(const QString& label, bool selected, std::function<void()> onTap,
                             std::optional<QColor> selectedColor) {
    // Created without a parent: the caller has to put it into a layout or own it in another way.
    auto* b = new QueltPill(label, {}, QueltControlsImpl::selectLook(selected, selectedColor));
    b->setSelected(selected);
    // A button without a callback is shown but inactive.
    b->setActive(bool(onTap));
    // The button is also the receiver, so the connection and the callback go when it does.
    if (onTap) QObject::connect(b, &Pressable::activated, b, std::move(onTap));
    return b;
}

// ---------------------------------------------------------------- tile and tag

QueltTile::QueltTile(const QString& icon, std::function<QColor(const TovraColors&)> color, int size, double radius,
                     QWidget* parent)
    : QWidget(parent), m_icon(icon), m_color(std::move(color)), m_radius(radius) {
    setFixedSize(size, size);
}

// Replaces icon and colour together; an empty colour function falls back to the ink colour.
void QueltTile::setIcon(const QString& icon, std::function<QColor(const TovraColors&)> color) {
    m_icon = icon;
    m_color = std::move(color);
    update();
}

void QueltTile::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inside the widget, so that an edge drawn along the box is not cut off at the
    // widget's border.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    TovraFlatGlass::paint(p, box, m_radius, c.dark, TovraGlassMaterial::regular, currentGlassVariant(), std::nullopt, 1, false);
    // The icon takes half the tile's width, 20 px in a tile of 40, and is centred.
    const double s = width() * 0.5;
    AppIcon::paint(p, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), AppIcon::documentFor(m_icon),
                   m_color ? m_color(c) : c.ink);
}

bool QueltTile::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

namespace QueltControlsImpl {
// A short text on glass with an optional icon before it. It does not wrap or stretch; its size
// comes from the text.
class TagChip : public QWidget {
public:
    TagChip(QString text, QString icon, std::function<QColor(const TovraColors&)> iconColor)
        : m_text(std::move(text)), m_icon(std::move(icon)), m_iconColor(std::move(iconColor)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(m_text);
    }
    QSize sizeHint() const override {
        const TovraColors c = TovraContext::c(this);
        const QSizeF t = TovraText::measure(m_text, textStyle(c, 12, c.inkSoft, 400), 0, {.maxLines = 1});
        // 20 is 10 px on each side and 19 is the 14 px icon with a 5 px gap. A 30 px text with an
        // icon is 69 px wide, and a text 17 px high gives a chip of 29.
        return QSize(int(std::ceil(t.width() + 20 + (m_icon.isEmpty() ? 0 : 19))), int(std::ceil(std::max(14.0, t.height()) + 12)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        TovraFlatGlass::paint(p, box, AppRadii::xs(), c.dark, TovraGlassMaterial::regular, currentGlassVariant(),
                              std::nullopt, 1, false);
        double x = 10;
        if (!m_icon.isEmpty()) {
            AppIcon::paint(p, QRectF(x, box.center().y() - 7, 14, 14), AppIcon::documentFor(m_icon),
                           m_iconColor ? m_iconColor(c) : c.inkSoft);
            x += 19;
        }
        // Keeps 8 px free on the right where the size hint counted 10, which leaves the text 2 px
        // to spare for rounding.
        TovraText::paint(p, QRectF(x, 0, width() - x - 8, height()), m_text, textStyle(c, 12, c.inkSoft, 400),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) {
            updateGeometry();
            update();
        }
        return QWidget::event(e);
    }

private:
    QString m_text;
    QString m_icon;
    std::function<QColor(const TovraColors&)> m_iconColor;
};
}  // namespace QueltControlsImpl

QWidget* queltTag(const QString& text, const QString& icon, std::function<QColor(const TovraColors&)> iconColor) {
    return new QueltControlsImpl::TagChip(text, icon, std::move(iconColor));
}

TovraLabel* queltText(const QString& text, double size, std::function<QColor(const TovraColors&)> color, int weight,
                      double height) {
    auto* l = new TovraLabel(text, TovraLabel::body(size, std::move(color), weight, 0, height));
    // A long text grows downwards instead of forcing its parent wider.
    l->setWordWrap(true);
    return l;
}

// ---------------------------------------------------------------- clock

namespace QueltControlsImpl {
// contentWidth and paintEvent both use this style, so the reserved width fits the painted digits.
TovraTextStyle timeStyle(const TovraColors& c, bool compact) {
    TovraTextStyle s;
    s.families = TovraFonts::figureFamilies();
    s.size = compact ? 18 : 20;
    s.weight = 700;
    s.color = c.ink;
    s.height = 1.1;
    return s;
}
TovraTextStyle dateStyle(const TovraColors& c, int weight) { return textStyle(c, 12, c.inkSoft, weight); }
}  // namespace QueltControlsImpl

QueltTopClock::QueltTopClock(bool compact, QWidget* parent)
    : QWidget(parent), m_compact(compact), m_now(Clock::now()), m_timer(new QTimer(this)), m_hover(new MotionValue(this, 0)) {
    setObjectName(u"quelt-clock"_s);
    // Fires once and is armed again by each tick, because the wait is worked out anew every time.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QueltTopClock::tick);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    schedule();
}

QueltTopClock::~QueltTopClock() { m_timer->stop(); }

void QueltTopClock::schedule() {
    m_timer->stop();
    // Based on the current time instead of a fixed interval, so one late tick need not delay those
    // after it. Stopping first leaves a single pending shot.
    m_timer->start(QueltRules::clockDelayMs(Clock::nowMs()));
}

void QueltTopClock::tick() {
    m_now = Clock::now();
    setAccessibleName(QueltRules::clockTime(m_now));
    update();
    schedule();
}

// Measures sample texts and not the current time, so the clock does not change its width as the
// digits change. The wider of the two lines wins; the compact form has just the time.
int QueltTopClock::contentWidth() const {
    const TovraColors c = TovraContext::c(this);
    const double timeW = std::ceil(TovraText::measure(u"88:88:88"_s, QueltControlsImpl::timeStyle(c, m_compact), 0).width());
    if (m_compact) return int(timeW);
    const double dateW = TovraText::measure(u"88.88"_s, QueltControlsImpl::dateStyle(c, 400), 0).width() + 5 +
                         TovraText::measure(u"周五"_s, QueltControlsImpl::dateStyle(c, 700), 0).width();
    return int(std::ceil(std::max(timeW, dateW)));
}

// 12 is the 6 px margin on both sides and 4 the 2 px margin above and below, as paintEvent takes
// them off again. A content width of 90 gives 104 by 50.
QSize QueltTopClock::sizeHint() const { return QSize(contentWidth() + 2 + 12, 46 + 4); }

void QueltTopClock::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = m_hover->value();
    if (h > 0.001) {
        p.setPen(Qt::NoPen);
        QColor fill = QueltLook::soft(c);
        // Replaces the opacity that soft chose, so a full hover ends at 0.6 in both skins.
        fill.setAlphaF(0.6 * h);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), AppRadii::small(), AppRadii::small());
    }
    const QRectF box = QRectF(rect()).adjusted(6, 2, -6, -2);
    const TovraTextStyle ts = QueltControlsImpl::timeStyle(c, m_compact);
    const QString time = QueltRules::clockTime(m_now);
    const double timeH = ts.lineHeight();
    double dateH = 0;
    // The date line includes a 1 px gap below it. In the compact form it stays 0 and the time
    // moves up into its place.
    if (!m_compact) dateH = QueltControlsImpl::dateStyle(c, 400).lineHeight() + 1;
    const double total = timeH + dateH;
    const double scale = std::min(1.0, box.height() / total);
    p.save();
    // Puts the origin on the right edge, so the x positions below are negative and count
    // leftwards. The top uses the scaled height, which keeps the block centred after shrinking.
    p.translate(box.right(), box.center().y() - total * scale / 2);
    p.scale(scale, scale);
    if (!m_compact) {
        const TovraTextStyle ds = QueltControlsImpl::dateStyle(c, 400);
        const TovraTextStyle wd = QueltControlsImpl::dateStyle(c, 700);
        const QString day = QueltRules::weekdayName(m_now);
        const double wdW = TovraText::measure(day, wd, 0).width();
        TovraText::paint(p, QRectF(-wdW - 1, 0, wdW + 2, dateH), day, wd, {.alignment = Qt::AlignRight | Qt::AlignTop, .maxLines = 1});
        const QString date = QueltRules::clockDate(m_now);
        const double dW = TovraText::measure(date, ds, 0).width();
        // Ends 5 px left of the weekday, with a spare pixel on each side. A 24 px weekday and a 33
        // px date give a box from -63 to -28.
        TovraText::paint(p, QRectF(-wdW - 5 - dW - 1, 0, dW + 2, dateH), date, ds, {.alignment = Qt::AlignRight | Qt::AlignTop, .maxLines = 1});
    }
    const double w = contentWidth() + 2;
    TovraText::paint(p, QRectF(-w, dateH, w, timeH), time, ts, {.alignment = Qt::AlignRight | Qt::AlignTop, .maxLines = 1});
    p.restore();
}

// The value runs between 0 and 1 and paintEvent turns it into the opacity of the hover fill.
void QueltTopClock::enterEvent(QEnterEvent*) { m_hover->animateTo(1, TovraMotion::guard(160), TovraCurves::easeOutQuint()); }
void QueltTopClock::leaveEvent(QEvent*) { m_hover->animateTo(0, TovraMotion::guard(160), TovraCurves::easeOutQuint()); }

bool QueltTopClock::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------- pomodoro chip

QueltPomoTicker::QueltPomoTicker(bool compact, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_compact(compact), m_onTap(std::move(onTap)), m_show(new MotionValue(this, 0)) {
    setObjectName(u"pomo-idle"_s);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&PomodoroState::instance(), &Notifier::changed, this, &QueltPomoTicker::sync);
    sync();
    // sync starts the fade when the timer is already active; the jump puts a new chip in its final
    // state at once.
    m_show->jumpTo(m_active ? 1 : 0);
}

QString QueltPomoTicker::text() const { return m_active ? PomodoroState::instance().timeText() : QString(); }

void QueltPomoTicker::sync() {
    const PomodoroState& s = PomodoroState::instance();
    // Rounded up before the rule sees it, so 1499.2 s left of 1500 still count as 1500.
    const bool active = QueltRules::pomodoroActive(s.running(), int(std::ceil(s.remaining())), s.totalSeconds());
    m_running = s.running();
    if (active != m_active) {
        // Set before updateGeometry, because sizeHint depends on it.
        m_active = active;
        setObjectName(active ? u"pomo-ticker"_s : u"pomo-idle"_s);
        // An inactive chip has no size, so it must not be reachable with the Tab key either.
        setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
        setToolTip(active ? u"打开番茄钟"_s : QString());
        setAccessibleName(active ? u"打开番茄钟"_s : QString());
        m_show->animateTo(active ? 1 : 0, TovraMotion::guard(220), active ? TovraCurves::easeOutCubic() : TovraCurves::linear());
        updateGeometry();
    }
    // The service notifies four times a second; the chip repaints only when
    // what it shows changes.
    const QString shown = (m_active ? s.timeText() : QString()) + (m_running ? u'r' : u'p');
    // The key joins the time and the run state, such as 24:59r, so a pause repaints the icon even
    // though the time stands still.
    if (shown == m_shown) return;
    m_shown = shown;
    update();
}

QSize QueltPomoTicker::sizeHint() const {
    // Gives the room in the row back while there is nothing to show.
    if (!m_active) return QSize(0, 0);
    const TovraColors c = TovraContext::c(this);
    // A sample text keeps the width steady while the time counts down. With 34 px of text the
    // normal chip is 34 + 15 + 6 + 28 = 83 px wide and 33 px high.
    const double t = TovraText::measure(u"88:88"_s, QueltControlsImpl::textStyle(c, 12, c.ink, 700), 0).width();
    return QSize(int(std::ceil(t + 15 + 6 + 2 * (m_compact ? 10 : 14))), 15 + 16 + 2);
}

void QueltPomoTicker::paintEvent(QPaintEvent*) {
    const double v = m_show->value();
    if (v <= 0.001 || !m_active) return;
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(v, 0.0, 1.0));
    const double scale = 0.92 + 0.08 * v;
    // Moves the origin to the centre and back, so the chip grows from its middle and not from its
    // top left corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -height() / 2.0);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    TovraFlatGlass::paint(p, box, box.height() / 2, c.dark, TovraGlassMaterial::regular, currentGlassVariant(), std::nullopt, 1, false);
    const QColor a = QueltLook::accent(c);
    const double pad = m_compact ? 10 : 14;
    QString icon = QueltIcons::timer();
    // While running, the clock face is filled and its hands are white; otherwise the outline icon
    // stays.
    if (m_running) icon = u"<circle cx='12' cy='13' r='8' fill='currentColor'/><path d='M12 9v4l2.5 2' stroke='white'/><path d='M9.5 2.5h5'/>"_s;
    AppIcon::paint(p, QRectF(pad, box.center().y() - 7.5, 15, 15), AppIcon::documentFor(icon), a);
    TovraTextStyle s = QueltControlsImpl::textStyle(c, 12, a, 700);
    // Starts after the 15 px icon and its 6 px gap, matching the size hint.
    TovraText::paint(p, QRectF(pad + 21, 0, width() - pad - 21, height()), PomodoroState::instance().timeText(), s,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
}

void QueltPomoTicker::mouseReleaseEvent(QMouseEvent* e) {
    // Counts only if the pointer is still inside, so dragging off the chip cancels the tap.
    if (m_active && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
}

void QueltPomoTicker::keyPressEvent(QKeyEvent* e) {
    // Keys that open the timer stop here; the rest go to QWidget, which lets a parent handle them.
    if (m_active && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool QueltPomoTicker::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- play button

QueltPlayButton::QueltPlayButton(int height, QWidget* parent)
    : Pressable(parent), m_height(height), m_spin(new MotionValue(this, 0)) {
    setObjectName(u"quelt-play"_s);
    setStyle({.pressedScale = 0.94, .radius = height / 2.0, .hoverLift = 0, .hoverShadow = false});
    setFixedSize(QueltRules::playWidth(height), height);
    connect(this, &Pressable::activated, this, [] {
        // The result is not used: the button's look comes from the controller's state in sync.
        auto t = QueltController::instance().send(u"toggle"_s);
        Q_UNUSED(t);
    });
    sync();
}

void QueltPlayButton::sync() {
    const QueltController& q = QueltController::instance();
    // Repaints only when what it shows changed: it sits on glass, where a
    // repaint takes the whole panel with it.
    const int state = (q.ready() ? 1 : 0) | (q.starting() ? 2 : 0) | (q.playing() ? 4 : 0);
    // The three flags are bits of one number, so ready and playing give 1 + 4 = 5. Any single
    // change alters the number and lets the update through.
    if (state == m_state) return;
    m_state = state;
    setActive(QueltRules::playEnabled(q.ready(), q.starting(), q.playing()));
    const QString label = q.playing() ? u"暂停声音"_s : u"播放声音"_s;
    setAccessibleName(label);
    setToolTip(label);
    if (q.starting() && !q.playing()) {
        // Already spinning means leave it alone: a change of another flag would otherwise start
        // the turn again from the beginning.
        if (!m_spin->isRunning()) m_spin->loop(900);
    } else if (m_spin->isRunning()) {
        // Reached once starting is over or the sound plays; the spinner goes back to 0 and is not
        // left turning behind the label.
        m_spin->jumpTo(0);
    }
    update();
}

QSize QueltPlayButton::sizeHint() const { return QSize(QueltRules::playWidth(m_height), m_height); }

void QueltPlayButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QueltController& q = QueltController::instance();
    const QRectF box = contentRect();
    const QColor a = QueltLook::accent(c);
    TovraFlatGlass::paint(p, box, box.height() / 2, c.dark, TovraGlassMaterial::regular, currentGlassVariant(),
                          ColorMath::withOpacity(a, 0.16), 1, false);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withOpacity(a, 0.16));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    // Must be the same condition as in sync, which drives the spinner; otherwise it would be drawn
    // standing still or not at all.
    if (q.starting() && !q.playing()) {
        paintTovraSpinner(p, QRectF(box.center().x() - 9, box.center().y() - 9, 18, 18), a, m_spin->value());
        return;
    }
    const QString label = q.playing() ? u"暂停"_s : u"播放"_s;
    const TovraTextStyle s = QueltControlsImpl::textStyle(c, 14, a, 700);
    const double tw = TovraText::measure(label, s, 0, {.maxLines = 1}).width();
    // Icon, gap and label are centred as one block. A 28 px label makes 54 px, which starts at 33
    // in a box 120 px wide.
    const double w = 20 + 6 + tw;
    const double x = box.center().x() - w / 2;
    AppIcon::paint(p, QRectF(x, box.center().y() - 10, 20, 20),
                   AppIcon::documentFor(q.playing() ? QueltIcons::pause() : QueltIcons::play()), a);
    TovraText::paint(p, QRectF(x + 26, box.top(), tw + 1, box.height()), label, s,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
}

bool QueltPlayButton::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

// ---------------------------------------------------------------- lazy part

QueltLazyBelowFold::QueltLazyBelowFold(ValueNotifier<double>* scroll, double threshold, double placeholderHeight,
                                       std::function<QWidget*()> builder, QWidget* parent)
    : QWidget(parent), m_threshold(threshold), m_builder(std::move(builder)), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Holds the place of the section, so the page has about its full scroll length before the
    // content exists. build lifts the fixed height again.
    setFixedHeight(int(std::ceil(placeholderHeight)));
    setScroll(scroll);
    // setScroll only reacts to later changes, so a page that is already scrolled far enough is
    // caught here.
    if (m_scroll && m_scroll->value() >= m_threshold) build();
}

void QueltLazyBelowFold::setScroll(ValueNotifier<double>* scroll) {
    if (scroll == m_scroll) return;
    // On the first call the connection is still empty and Qt ignores the request. Later it keeps
    // the old notifier from triggering this section.
    disconnect(m_conn);
    m_scroll = scroll;
    // A null notifier just detaches the section. The value of a new one is not looked at until it
    // next changes.
    if (scroll) m_conn = connect(scroll, &Notifier::changed, this, &QueltLazyBelowFold::check);
}

void QueltLazyBelowFold::setPlaceholderHeight(double h) {
    // Once built, the real content decides the height and the estimate no longer counts.
    if (!m_built) setFixedHeight(int(std::ceil(h)));
}

void QueltLazyBelowFold::check() {
    if (m_built || !m_scroll) return;
    const double v = m_scroll->value();
    // NaN fails every comparison, so without its own test such a value would never build the
    // section.
    if (v >= m_threshold || std::isnan(v)) build();
}

// The build is queued because adding widgets in the middle of a paint would disturb the layout
// being painted. Several paints can queue several calls, so the flag is tested again when each one
// runs.
void QueltLazyBelowFold::paintEvent(QPaintEvent*) {
    // A placeholder that comes into view is no longer below the fold: a page
    // too short to scroll would otherwise never show its lower part.
    if (!m_built) QMetaObject::invokeMethod(this, [this] { if (!m_built) build(); }, Qt::QueuedConnection);
}

void QueltLazyBelowFold::build() {
    // Set first, so a scroll change raised by the builder cannot enter here a second time.
    m_built = true;
    // setFixedHeight had set both limits, so both have to be released.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_child = m_builder();
    // A builder may return null; the section then counts as built and stays empty.
    if (m_child) m_layout->addWidget(m_child);
}

// ---------------------------------------------------------------- sheet frame

namespace QueltControlsImpl {
class SheetHandle : public QWidget {
public:
    SheetHandle() { setFixedSize(32, 4); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(TovraContext::c(this).line);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};
// The sheet's scroll view: as tall as its content, at most 92 % of the window.
class SheetScroll : public QScrollArea {
public:
    QSize sizeHint() const override {
        QWidget* body = widget();
        const QSize content = body ? body->sizeHint() : QSize(400, 300);
        const QWidget* win = window();
        // Before the view has a parent it is its own window, and the content height serves as the
        // cap. In an 800 px window the cap is 736, so content of 1000 px is shown at 736 and
        // scrolls.
        const int cap = win && win != this ? int(win->height() * 0.92) : content.height();
        // The cap never drops below 200, which keeps a sheet usable in a very low window; shorter
        // content still gets its own height.
        return QSize(content.width(), std::min(content.height(), std::max(200, cap)));
    }
};
}  // namespace QueltControlsImpl

// Returns the scroll view without a parent. It owns the body, and the layout makes the given
// children the body's own, so the caller must not delete them.
QWidget* queltSheet(const QString& title, const QList<QWidget*>& children) {
    auto* body = new QWidget;
    body->setObjectName(u"quelt-sheet"_s);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(26, 16, 26, 28);
    col->setSpacing(0);
    col->addWidget(new QueltControlsImpl::SheetHandle, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* t = queltText(title, 26, {}, 700);
    t->setObjectName(u"quelt-sheet-title"_s);
    head->addWidget(t, 1);
    auto* close = new TovraGlassIconButton(strokeSvg(QueltIcons::close()), u"关闭面板"_s, 36);
    close->setToolTip(u"关闭面板"_s);
    // The route is found from the body, so the button closes whichever route the sheet was put in.
    QObject::connect(close, &Pressable::activated, body, [body] { tovraCloseRoute(body); });
    head->addWidget(close);
    col->addLayout(head);
    col->addSpacing(14);
    for (QWidget* w : children) {
        // Null entries are skipped, so callers can list optional parts without checking them.
        if (!w) continue;
        col->addWidget(w);
    }
    auto* scroll = new QueltControlsImpl::SheetScroll;
    scroll->setObjectName(u"quelt-sheet-scroll"_s);
    // The body follows the width of the view, so wrapped texts break anew and no sideways
    // scrolling is needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    scroll->setWidget(body);
    // Has to come after setWidget, which turns the background fill on; set earlier, it would be
    // undone and the body would cover the sheet's surface.
    body->setAutoFillBackground(false);
    TovraScrollBehavior::apply(scroll);
    return scroll;
}
