/*
 * Draws the segmented control, the tab strip with its sliding highlight, the dock around the
 * strip, the round assistant button and the root tab bar that joins them. A tap on a segment or
 * tab only emits changed(); the selection moves when the owner answers with setSelectedIndex() or
 * setCurrentIndex(). Selection lives in the control or strip, and the buttons read it back while
 * painting, so it must be set before they are repainted. The root bar works from its width: tab
 * width first, then dock, then the position of the row.
 */
#include "widgets/tab_bar.h"

#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/glass.h"
#include "theme/motion.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/notifier.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr double kIconSize = 22;
constexpr double kStroke = 2.2;

// The fallback colour for tabs that are not selected; setColors() can replace it.
QColor ink(const TovraColors& c) { return ColorMath::withOpacity(c.ink, c.dark ? 0.78 : 0.84); }

// One segment of the segmented control: its label, its icon, or both side
// by side, tappable on its whole area.
class SegmentButton : public Pressable {
public:
    SegmentButton(TovraSegmentedControl* owner, int index, const TovraSegment& s)
        : Pressable(owner), m_owner(owner), m_index(index), m_segment(s) {
        setActive(true);
        // A starting radius for the default height; setTrackHeight() works out a new one when the
        // height changes.
        setStyle({.pressedScale = 0.97, .radius = (TovraSegmentedControl::kHeight - 6) / 2.0, .hoverLift = 0,
                  .hoverShadow = false});
        setAccessibleName(!s.semanticLabel.isEmpty() ? s.semanticLabel : s.label);
    }

protected:
    void paintContent(QPainter& p) override {
        // Asked of the owner at each paint, so the button keeps no state of its own that could
        // fall behind.
        const bool sel = m_owner->selectedIndex() == m_index;
        const QRectF r = contentRect();
        const TovraTextStyle st = m_owner->labelStyle(sel);
        if (m_segment.icon.isEmpty()) {
            TovraText::paint(p, r.adjusted(8, 0, -8, 0), m_segment.label, st, {.alignment = Qt::AlignCenter, .maxLines = 1});
            return;
        }
        // The selected icon is optional; without one the plain icon serves both states. A segment
        // with no plain icon has already been drawn as a label.
        const QString icon = sel && !m_segment.selectedIcon.isEmpty() ? m_segment.selectedIcon : m_segment.icon;
        if (m_segment.label.isEmpty()) {
            AppIcon::paint(p, QRectF(r.center().x() - 10, r.center().y() - 10, 20, 20), icon, st.color);
            return;
        }
        // Icon and label side by side, centred together.
        const TovraTextOptions one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
        // The 24 is the icon of 18 and the gap of 6, and 16 is kept free at the sides. In a
        // segment 96 wide the label gets at most 56; a label of 40 makes a group of 64, which
        // starts at 16 with its text at 40.
        const double text = std::min(TovraText::measure(m_segment.label, st, 0, one).width(), r.width() - 16 - 24);
        const double x = r.center().x() - (18 + 6 + text) / 2;
        AppIcon::paint(p, QRectF(x, r.center().y() - 9, 18, 18), icon, st.color);
        TovraText::paint(p, QRectF(x + 24, r.top(), text + 1, r.height()), m_segment.label, st, one);
    }

private:
    TovraSegmentedControl* m_owner;
    int m_index;
    TovraSegment m_segment;
};

// One tab of the strip: icon over label, scaled to 0.94 while not selected.
class TabItemButton : public Pressable {
public:
    TabItemButton(TovraTabStrip* strip, int index, const TovraTabItem& item)
        : Pressable(strip), m_strip(strip), m_index(index), m_item(item) {
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 999, .hoverLift = 0, .hoverShadow = false});
        setAccessibleName(!item.semanticLabel.isEmpty() ? item.semanticLabel : item.label);
        if (!item.key.isEmpty()) setObjectName(item.key);
        // Starts at its resting size, so a new tab does not animate into place. Both motion values
        // must exist before syncSelected(), which reads m_scale. The strip's current index must be
        // set by then too.
        m_scale = new MotionValue(this, selected() ? 1.0 : 0.94);
        m_badgePop = new MotionValue(this, 1.0);
        syncSelected(false);
    }
    bool selected() const { return m_strip->currentIndex() == m_index; }
    void syncSelected(bool animate) {
        setProperty("tovraSelected", selected());
        const double to = selected() ? 1.0 : 0.94;
        // Compared with the target and not the present value, so a second call during the
        // animation does not start it again. The repaint below is needed either way, as the
        // label's colour and weight also follow the selection.
        if (m_scale->target() != to)
            m_scale->animateTo(to, animate ? TovraMotion::tabItemScale : 0, TovraCurves::easeOutQuint());
        update();
    }
    void setBadge(int n) {
        // Pops only when a badge appears: 0 to 3 plays it, 3 to 4 just changes the number. The
        // test needs the old count, so it comes before the assignment.
        if (n > 0 && m_item.badge <= 0) m_badgePop->animate(0.72, 1.0, TovraMotion::pop, TovraCurves::easeOutQuint());
        m_item.badge = n;
        update();
    }
    int badge() const { return m_item.badge; }
    double badgeScale() const { return m_badgePop->value(); }
    // Places icon, gap of 3 and label as one block, centred vertically. With a content height of
    // 52 and a label line of 10.5 the block is 35.5 high and starts at 8.25. A tab without an icon
    // gets a rectangle of height 0, which paintContent() takes as the sign to leave out the gap,
    // the dot and the badge.
    QRectF iconRect() const {
        const QRectF r = contentRect();
        const TovraTextStyle st = labelStyle();
        const bool icon = !m_item.svg.isEmpty() || !m_item.glyph.isEmpty();
        const double h = (icon ? kIconSize + 3 : 0) + st.lineHeight();
        const double top = r.center().y() - h / 2;
        return QRectF(r.center().x() - kIconSize / 2, top, kIconSize, icon ? kIconSize : 0);
    }

protected:
    TovraTextStyle labelStyle() const {
        const QColor color = selected() ? m_strip->activeColor() : m_strip->inactiveColor();
        return TovraContext::body(this, {.color = color, .height = 1.0, .size = 10.5, .weight = selected() ? 700 : 500});
    }
    void paintContent(QPainter& p) override {
        const QRectF r = contentRect();
        const double s = m_scale->value();
        // Scales about the middle of the tab, so it shrinks in place instead of towards its top
        // left corner. At 0.94 a point 50 from the centre lands at 47. Everything below is laid
        // out at full size and scaled with it, dot and badge included.
        p.translate(r.center());
        p.scale(s, s);
        p.translate(-r.center());
        const TovraTextStyle st = labelStyle();
        const QRectF icon = iconRect();
        if (!m_item.svg.isEmpty()) AppIcon::paint(p, icon, strokeSvg(m_item.svg, kStroke), st.color);
        else if (!m_item.glyph.isEmpty())
            TovraText::paint(p, icon, m_item.glyph, st.withColor(st.color), {.alignment = Qt::AlignCenter, .maxLines = 1});
        const double labelTop = icon.height() > 0 ? icon.bottom() + 3 : icon.top();
        TovraText::paint(p, QRectF(r.left() + 2, labelTop, r.width() - 4, st.lineHeight() + 2), m_item.label, st,
                         {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
        const TovraColors c = TovraContext::c(this);
        if (m_item.dot && icon.height() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_item.dotColor.value_or(m_strip->activeColor()));
            // A circle of 6 whose centre lies 4 to the right of the icon and 2 above it.
            p.drawEllipse(QRectF(icon.right() + 4 - 3, icon.top() - 2 - 3, 6, 6));
        }
        if (m_item.badge > 0 && icon.height() > 0) {
            const double d = TovraTabBar::badgeDiameter(m_item.badge);
            // The right edge stays 2 past the icon and the badge grows to the left. With the icon
            // ending at 60, a diameter of 15 spans 47 to 62 and one of 27 spans 35 to 62.
            const QRectF box(icon.right() + 2 - d, icon.top() - 2, d, d);
            // The pop is a second scale, about the badge's own centre and on top of the tab's;
            // restore() takes only this one off.
            p.save();
            const double k = m_badgePop->value();
            p.translate(box.center());
            p.scale(k, k);
            p.translate(-box.center());
            p.setPen(Qt::NoPen);
            p.setBrush(c.danger);
            p.drawEllipse(box);
            TovraText::paint(p, box, TovraTabBar::badgeText(m_item.badge),
                             TovraContext::body(c, {.color = c.bg, .height = 1.0, .size = 8, .weight = 700}),
                             {.alignment = Qt::AlignCenter, .maxLines = 1, .ellipsis = false});
            p.restore();
        }
    }

private:
    TovraTabStrip* m_strip;
    int m_index;
    TovraTabItem m_item;
    MotionValue* m_scale;
    MotionValue* m_badgePop;
};

}  // namespace

// ---------------------------------------------------------------- segmented control

TovraSegmentedControl::TovraSegmentedControl(QList<TovraSegment> segments, int selected, QWidget* parent)
    : QWidget(parent), m_segments(std::move(segments)), m_selected(selected) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Counts in segments, not pixels, so the indicator keeps its place when the control is
    // resized. A value of 0.5 is halfway between the first two.
    m_pos = new MotionValue(this, selected);
    for (int i = 0; i < m_segments.size(); ++i) {
        auto* b = new SegmentButton(this, i, m_segments[i]);
        b->setProperty("tovraSelected", i == selected);
        // Reports the tap without selecting anything, and does so for the segment already selected
        // too.
        connect(b, &Pressable::activated, this, [this, i] { emit changed(i); });
        m_buttons.append(b);
    }
}

// Does not emit changed(), so an owner can call it from its changed() handler without a loop. The
// index is not checked against the number of segments.
void TovraSegmentedControl::setSelectedIndex(int i) {
    if (i == m_selected) return;
    m_selected = i;
    m_pos->animateTo(i, TovraMotion::segmentSlide, TovraCurves::easeOutCubic());
    for (int k = 0; k < m_buttons.size(); ++k) {
        m_buttons[k]->setProperty("tovraSelected", k == i);
        m_buttons[k]->update();
    }
}

void TovraSegmentedControl::setIndicatorColor(std::optional<QColor> c) {
    m_indicator = c;
    update();
}

// The two styles are independent; an empty one goes back to the default in labelStyle().
void TovraSegmentedControl::setLabelStyles(std::optional<TovraTextStyle> selected,
                                           std::optional<TovraTextStyle> unselected) {
    m_selectedStyle = std::move(selected);
    m_unselectedStyle = std::move(unselected);
    for (auto* b : m_buttons) b->update();
}

TovraTextStyle TovraSegmentedControl::labelStyle(bool selected) const {
    if (selected && m_selectedStyle) return *m_selectedStyle;
    if (!selected && m_unselectedStyle) return *m_unselectedStyle;
    const TovraColors c = TovraContext::c(this);
    return TovraContext::body(c, {.color = selected ? c.ink : c.ink2, .height = 1.2, .size = 13,
                                  .weight = selected ? 700 : 500});
}

// Three segments in a control 300 wide with a padding of 3 get 98 each. The empty case is caught
// first because it would divide by zero.
double TovraSegmentedControl::segmentWidth() const {
    return m_segments.isEmpty() ? 0 : (width() - 2.0 * kPadding) / m_segments.size();
}

double TovraSegmentedControl::indicatorLeft() const { return m_pos->value() * segmentWidth(); }

// An empty control still asks for the width of one segment, 96; three ask for 288.
QSize TovraSegmentedControl::sizeHint() const { return QSize(std::max<int>(1, int(m_segments.size())) * 96, m_height); }

void TovraSegmentedControl::setTrackHeight(int h) {
    // Heights under 20 are raised to 20.
    m_height = std::max(20, h);
    setFixedHeight(m_height);
    for (auto* b : m_buttons) {
        PressableStyle st = b->pressableStyle();
        // Half the button's height, which keeps its ends round; the rest of the style is carried
        // over unchanged.
        st.radius = (m_height - 2 * kPadding) / 2.0;
        b->setStyle(st);
    }
    // Called directly because a hidden widget gets its resize event only when it is shown.
    relayout();
}

void TovraSegmentedControl::relayout() {
    const double w = segmentWidth();
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Both edges are rounded from the same formula, so neighbours share an edge with no gap or
        // overlap. With a padding of 3 and a width of 33.4 the edges fall at 3, 36, 70 and 103,
        // giving buttons of 33, 34 and 33.
        const int x0 = int(std::lround(kPadding + i * w)), x1 = int(std::lround(kPadding + (i + 1) * w));
        m_buttons[i]->setGeometry(x0, kPadding, x1 - x0, m_height - 2 * kPadding);
    }
}

void TovraSegmentedControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

bool TovraSegmentedControl::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

// Paints the track, its outline and the indicator; the labels are child widgets and so come out on
// top.
void TovraSegmentedControl::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect());
    const double r = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, r, r);
    p.fillPath(path, ColorMath::argb(c.dark ? 0x3DFFFFFF : 0x16000000));
    p.setPen(QPen(ColorMath::argb(c.dark ? 0x29FFFFFF : 0x8CFFFFFF), 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, so the whole line falls inside the widget.
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    if (m_segments.isEmpty()) return;
    const QRectF ind(kPadding + indicatorLeft(), kPadding, segmentWidth(), track.height() - 2 * kPadding);
    const double ir = ind.height() / 2;
    TovraShadowPainter::paint(p, ind, ir, {TovraShadow{ColorMath::argb(0x1F000000), QPointF(0, 4), 10, 0}});
    QPainterPath ip;
    ip.addRoundedRect(ind, ir, ir);
    p.fillPath(ip, m_indicator.value_or(c.dark ? c.surface2 : QColor(Qt::white)));
}

// ---------------------------------------------------------------- strip

TovraTabStrip::TovraTabStrip(QList<TovraTabItem> items, int current, double itemWidth, int itemHeight, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_current(current), m_itemWidth(itemWidth), m_itemHeight(itemHeight) {
    setAttribute(Qt::WA_NoSystemBackground);
    m_pos = new MotionValue(this, current);
    rebuild();
}

// Replaces the buttons but leaves m_current and m_pos alone: after setItems() the item at the same
// index is the selected one.
void TovraTabStrip::rebuild() {
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        auto* b = new TabItemButton(this, i, m_items[i]);
        connect(b, &Pressable::activated, this, [this, i] { emit changed(i); });
        // Needed when the strip is already visible, since Qt leaves children added then hidden.
        b->show();
        m_buttons.append(b);
    }
    relayout();
}

// Fixes the strip to the total of its items, so whatever holds it must be sized again afterwards,
// as the dock is by sync(). Edges are rounded as pairs: items 57.5 wide end at 58, 115, 173 and
// 230.
void TovraTabStrip::relayout() {
    const QSize s = sizeHint();
    setFixedSize(s);
    for (int i = 0; i < m_buttons.size(); ++i) {
        const int x0 = int(std::lround(i * m_itemWidth)), x1 = int(std::lround((i + 1) * m_itemWidth));
        m_buttons[i]->setGeometry(x0, 0, x1 - x0, m_itemHeight);
    }
    update();
}

QSize TovraTabStrip::sizeHint() const {
    return QSize(int(std::lround(m_itemWidth * m_items.size())), m_itemHeight);
}

void TovraTabStrip::setItems(QList<TovraTabItem> items) {
    m_items = std::move(items);
    rebuild();
}

// An index out of range is ignored. The count is stored both in the list and in the button's own
// copy of the item, and the two must stay equal. The cast holds because rebuild() puts nothing but
// TabItemButton into m_buttons.
void TovraTabStrip::setBadge(int index, int count) {
    if (index < 0 || index >= m_items.size()) return;
    m_items[index].badge = count;
    static_cast<TabItemButton*>(m_buttons[index])->setBadge(count);
}

void TovraTabStrip::setItemWidth(double w) {
    if (w == m_itemWidth) return;
    m_itemWidth = w;
    relayout();
}

// An empty colour goes back to the one from the current skin, looked up at each paint.
void TovraTabStrip::setColors(std::optional<QColor> active, std::optional<QColor> inactive) {
    m_active = active;
    m_inactive = inactive;
    for (auto* b : m_buttons) b->update();
}

QColor TovraTabStrip::activeColor() const { return m_active.value_or(TovraContext::c(this).accentInk); }
QColor TovraTabStrip::inactiveColor() const { return m_inactive.value_or(ink(TovraContext::c(this))); }

void TovraTabStrip::setCurrentIndex(int i) {
    if (i == m_current) return;
    // Set before the buttons are synced, as they ask the strip which index is current. The old tab
    // then shrinks, the new one grows and the others only repaint.
    m_current = i;
    // The highlight springs from where it is now; reduced motion jumps.
    m_pos->springTo(i, spring());
    for (auto* b : m_buttons) static_cast<TabItemButton*>(b)->syncSelected(true);
}

double TovraTabStrip::position() const { return m_pos->value(); }
bool TovraTabStrip::isSettling() const { return m_pos->isRunning(); }

// Takes a fractional position, so it also serves while the highlight is moving. With items 70
// wide, position 1.5 gives a left edge of 107 and a width of 66; a height of 62 leaves 52.
QRectF TovraTabStrip::highlightRect(double position) const {
    return QRectF(position * m_itemWidth + 2, 5, m_itemWidth - 4, m_itemHeight - 10);
}

bool TovraTabStrip::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) {
        update();
        // The buttons take their colours from the strip, so they are repainted along with it.
        for (auto* b : m_buttons) b->update();
    }
    return QWidget::event(e);
}

void TovraTabStrip::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    const QRectF h = highlightRect(position());
    QPainterPath path;
    path.addRoundedRect(h, h.height() / 2, h.height() / 2);
    p.fillPath(path, ColorMath::withOpacity(c.accent, c.dark ? 0.3 : 0.17));
}

// ---------------------------------------------------------------- dock

TovraTabDock::TovraTabDock(TovraTabStrip* strip, QWidget* parent)
    : TovraDock(strip->sizeHint().width() + 10, 62, nullptr, parent), m_strip(strip) {
    setPadding(QMargins(5, 0, 5, 0));
    setChild(strip);
    sync();
}

// The extra 10 is the padding of 5 on each side. Has to be called after the strip's item width or
// items change, because the dock does not listen for that.
void TovraTabDock::sync() {
    const QSize s = m_strip->sizeHint();
    setFixedSize(s.width() + 10, 62);
}

// ---------------------------------------------------------------- assistant

ZuzuAvatarButton::ZuzuAvatarButton(int size, QWidget* parent) : Pressable(parent), m_size(size) {
    setAccessibleName(QStringLiteral("ZUZU 智能助手"));
    setActive(true);
    setDiameter(size);
    // The glass variant is read while painting, so a change of it needs nothing more than a
    // repaint.
    connect(&glassVariantNotifier(), &Notifier::changed, this, [this] { update(); });
}

// Size and corner radius change together, which keeps the button a circle: 62 gives a radius of
// 31.
void ZuzuAvatarButton::setDiameter(int size) {
    m_size = size;
    setFixedSize(size, size);
    setStyle({.pressedScale = 0.94, .radius = size / 2.0, .hoverLift = 0, .hoverShadow = false});
}

QString ZuzuAvatarButton::sparklePath() {
    return QStringLiteral(
        "<path d=\"M12 3l1.9 5.8a2 2 0 0 0 1.3 1.3L21 12l-5.8 1.9a2 2 0 0 0-1.3 1.3L12 21l-1.9-5.8a2 2 0 0 "
        "0-1.3-1.3L3 12l5.8-1.9a2 2 0 0 0 1.3-1.3L12 3z\"/>");
}

TovraShadows ZuzuAvatarButton::surfaceShadows() const { return TovraFlatGlass::shadows(TovraContext::c(this).dark); }

void ZuzuAvatarButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QRectF box = contentRect();
    TovraFlatGlass::paint(p, box, box.height() / 2, c.dark, TovraGlassMaterial::regular, currentGlassVariant(),
                          std::nullopt, 1.0, false);
    // The sparkle grows with the button, about 23.6 across at a diameter of 62.
    const double s = 0.38 * m_size;
    AppIcon::paint(p, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), strokeSvg(sparklePath(), 2.2),
                   c.accentInk);
}

// ---------------------------------------------------------------- root tab bar

int TovraTabBar::assistantSizeFor(double width) { return width >= 340 ? 62 : 54; }

double TovraTabBar::itemWidthFor(double width) {
    return std::clamp((width - 10 - 10 - assistantSizeFor(width)) / 4.0, 52.0, 70.0);
}

QString TovraTabBar::badgeText(int count) {
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// The steps follow the length of badgeText(): 7 gets 15, 42 gets 21, and 250, shown as 99+, gets
// 27. Change the two together.
int TovraTabBar::badgeDiameter(int count) { return count < 10 ? 15 : count < 100 ? 21 : 27; }

// The order here is the index that changed() reports. The unread badge belongs to the last tab,
// index 3, a number the TovraTabBar constructor uses as well. The keys become the buttons' object
// names.
QList<TovraTabItem> TovraTabBar::tabs(int unread) {
    return {
        {.label = QStringLiteral("首页"), .svg = QStringLiteral("<path d=\"M3 10.5 12 3l9 7.5\"/><path d=\"M5 10v10h14V10\"/>"),
         .key = QStringLiteral("tab-home")},
        {.label = QStringLiteral("计划"),
         .svg = QStringLiteral("<path d=\"M8 3v3M16 3v3M3.5 9.5h17\"/><rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" "
                               "rx=\"3.4\"/><path d=\"M8.6 14.2l2.4 2.4 4.6-4.8\"/>"),
         .key = QStringLiteral("tab-plan")},
        {.label = QStringLiteral("游戏"),
         .svg = QStringLiteral("<path d=\"M6 12h4M8 10v4\"/><circle cx=\"15.5\" cy=\"10.5\" r=\"1\"/><circle cx=\"17.5\" "
                               "cy=\"13.5\" r=\"1\"/><rect x=\"2\" y=\"6\" width=\"20\" height=\"12\" rx=\"4\"/>"),
         .key = QStringLiteral("tab-games")},
        {.label = QStringLiteral("社区"),
         .svg = QStringLiteral("<path d=\"M21 11.5a8.4 8.4 0 0 1-9 8.4 9.9 9.9 0 0 1-4.1-.9L3 20l1-4.3A8.4 8.4 0 0 1 3 "
                               "11.5a8.4 8.4 0 0 1 9-8.4 8.4 8.4 0 0 1 9 8.4z\"/><path d=\"M12 14.2s-2.8-1.6-2.8-3.3a1.7 "
                               "1.7 0 0 1 2.8-1.4 1.7 1.7 0 0 1 2.8 1.4c0 1.7-2.8 3.3-2.8 3.3z\"/>"),
         .badge = unread,
         .key = QStringLiteral("tab-community")},
    };
}

TovraTabBar::TovraTabBar(int current, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedHeight(kWidgetHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The width of 344 and the avatar's 62 are starting values; relayout() sets both from the real
    // width on a resize.
    m_strip = new TovraTabStrip(tabs(AppState::instance().unread()), current, itemWidthFor(344));
    m_dock = new TovraTabDock(m_strip, this);
    m_avatar = new ZuzuAvatarButton(62, this);
    connect(m_strip, &TovraTabStrip::changed, this, &TovraTabBar::changed);
    connect(m_avatar, &Pressable::activated, this, &TovraTabBar::assistantRequested);
    connect(&AppState::instance(), &AppState::changed, this,
            [this] { m_strip->setBadge(3, AppState::instance().unread()); });
}

void TovraTabBar::setCurrentIndex(int i) { m_strip->setCurrentIndex(i); }
int TovraTabBar::currentIndex() const { return m_strip->currentIndex(); }

QSize TovraTabBar::sizeHint() const { return QSize(360, kWidgetHeight); }

// The order matters: the item width sets the strip's size, sync() passes that on to the dock, and
// only then can the row be measured. With 344 inside the margins, items of 65.5 make a strip of
// 262 and a dock of 272; the gap of 10 and the avatar of 62 fill the 344 exactly.
void TovraTabBar::relayout() {
    const double w = width() - 2 * kMargin;
    m_strip->setItemWidth(itemWidthFor(w));
    m_dock->sync();
    m_avatar->setDiameter(assistantSizeFor(w));
    const int row = m_dock->width() + 10 + m_avatar->width();
    const int x = (width() - row) / 2;
    m_dock->move(x, kShadowRoom);
    // Centred on the dock's height, since the avatar can be the smaller size of 54.
    m_avatar->move(x + m_dock->width() + 10, kShadowRoom + (kHeight - m_avatar->height()) / 2);
}

void TovraTabBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}
