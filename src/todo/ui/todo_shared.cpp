/*
 * Supplies the shared widgets, icon shapes and factory functions of the planner's UI, with colours
 * taken from TovraContext rather than stored by the callers. A pill keeps only a label, a selected
 * flag and a style function; size hint, shadow and painting each run that function again on the
 * current palette, so a skin change needs just a relayout and a repaint. The segment tabs work the
 * other way: they push finished text styles into their control and must push them again when the
 * skin changes. They also translate between the control's positions and the callers' int values.
 */
#include "todo/ui/todo_shared.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "theme/color_math.h"
#include "theme/text_style.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/module_rail.h"
#include "widgets/tab_bar.h"
#include "widgets/tovra_button.h"

using namespace Qt::StringLiterals;

// The switch has no default, so a compiler with enum warnings on can point out a role added later;
// the return after it covers a value outside the enum with plain ink.
QColor todoRoleColor(const TovraColors& c, TodoColorRole role) {
    switch (role) {
    case TodoColorRole::accent: return c.accent;
    case TodoColorRole::mint: return c.mint;
    case TodoColorRole::inkSoft: return c.inkSoft;
    case TodoColorRole::ink: return c.ink;
    case TodoColorRole::stamp: return c.stamp;
    case TodoColorRole::line: return c.line;
    case TodoColorRole::danger: return c.danger;
    }
    return c.ink;
}

namespace TodoIcons {
// These strings are bare shape markup without an svg root, stroke width or colour. Callers pass
// them through strokeSvg when they want a particular width, or hand them over as they are.
QString back() { return u"<path d=\"M15 5l-7 7 7 7\"/>"_s; }
QString check() { return u"<path d=\"M5 12.5l4.5 4.5L19 7.5\"/>"_s; }
QString board() { return u"<rect x=\"3.5\" y=\"4.5\" width=\"17\" height=\"15\" rx=\"2.5\"/><path d=\"M9.2 4.5v15M14.8 4.5v15\"/>"_s; }
QString rings() { return u"<circle cx=\"12\" cy=\"12\" r=\"8.5\"/><circle cx=\"12\" cy=\"12\" r=\"5\"/><circle cx=\"12\" cy=\"12\" r=\"1.6\"/>"_s; }
QString plus() { return u"<path d=\"M12 5v14M5 12h14\"/>"_s; }
QString chevronDown() { return u"<path d=\"M6.5 9.5l5.5 5.5 5.5-5.5\"/>"_s; }
QString chevronLeft() { return u"<path d=\"M14.5 6l-6 6 6 6\"/>"_s; }
QString chevronRight() { return u"<path d=\"M9.5 6l6 6-6 6\"/>"_s; }
QString page() { return u"<path d=\"M6 3.5h8l4 4v13H6z\"/><path d=\"M14 3.5v4h4M9 12.5h6M9 16h6\"/>"_s; }
QString flag() { return u"<path d=\"M6 21V4.5\"/><path d=\"M6 5c4-2 7 2 12 0v8.5c-5 2-8-2-12 0\"/>"_s; }
QString bin() { return u"<path d=\"M4.5 7h15M9.5 7V4.5h5V7M6.5 7l1 13h9l1-13M10 10.5v6M14 10.5v6\"/>"_s; }
QString cross() { return u"<path d=\"M6.5 6.5l11 11M17.5 6.5l-11 11\"/>"_s; }
QString bolt() { return u"<path d=\"M13 3L5.5 13.5H11L10 21l7.5-10.5H12z\"/>"_s; }
QString clock() { return u"<circle cx=\"12\" cy=\"12\" r=\"8.5\"/><path d=\"M12 7.5V12l3 2\"/>"_s; }
QString calendar() { return u"<rect x=\"3.5\" y=\"5\" width=\"17\" height=\"15\" rx=\"2.5\"/><path d=\"M3.5 10h17M8 3v4M16 3v4\"/>"_s; }
QString bell() { return u"<path d=\"M6 16.5V11a6 6 0 0112 0v5.5l1.5 1.5h-15z\"/><path d=\"M10 20.5h4\"/>"_s; }
QString list() { return u"<path d=\"M9 6.5h11M9 12h11M9 17.5h11\"/><circle cx=\"4.8\" cy=\"6.5\" r=\"0.9\"/><circle cx=\"4.8\" cy=\"12\" r=\"0.9\"/><circle cx=\"4.8\" cy=\"17.5\" r=\"0.9\"/>"_s; }
}  // namespace TodoIcons

// ---------------------------------------------------------------- scope

TodoScope::TodoScope(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    setObjectName(u"TodoScope"_s);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // Adding the child to the layout makes this widget its parent, so Qt deletes it together with
    // the scope. A null child leaves an empty scope.
    if (child) l->addWidget(child);
}

// ---------------------------------------------------------------- segment tabs

TodoSegTabs::TodoSegTabs(const QList<std::pair<int, QString>>& items, int value, bool compact, QWidget* parent)
    : QWidget(parent), m_items(items), m_value(value), m_compact(compact) {
    QList<TovraSegment> segments;
    // Position 0 stays selected when value matches no item, while m_value still keeps the value
    // passed in.
    int selected = 0;
    for (int i = 0; i < items.size(); ++i) {
        segments.append({.label = items[i].second});
        if (items[i].first == value) selected = i;
    }
    m_control = new TovraSegmentedControl(segments, selected, this);
    // The padding is added on both sides of the track, which leaves 30 px inside it for compact
    // tabs and 34 px otherwise.
    m_control->setTrackHeight(compact ? 30 + 2 * TovraSegmentedControl::kPadding : 34 + 2 * TovraSegmentedControl::kPadding);
    // Has to come after m_control is created, since restyle writes straight into it.
    restyle();
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_control);
    setFixedHeight(m_control->trackHeight());
    for (int i = 0; i < items.size(); ++i) {
        if (Pressable* b = m_control->segmentButton(i)) {
            b->setObjectName(u"todo-seg-%1"_s.arg(items[i].first));
            b->setFocusPolicy(Qt::StrongFocus);
        }
    }
    // Turns the position back into the caller's value before reporting it. m_value is left alone
    // here, so value() changes only through setValue.
    connect(m_control, &TovraSegmentedControl::changed, this, [this](int i) {
        if (i >= 0 && i < m_items.size()) emit changed(m_items[i].first);
    });
}

// The styles hold colours already resolved from the palette, so they go stale with the skin;
// event() calls this again on each skin change.
void TodoSegTabs::restyle() {
    const TovraColors c = TovraContext::c(this);
    const double size = m_compact ? 14 : 15;
    m_control->setLabelStyles(TovraContext::body(c, {.color = c.ink, .height = 1.2, .size = size, .weight = 700}),
                              TovraContext::body(c, {.color = c.ink2, .height = 1.2, .size = size, .weight = 400}));
}

bool TodoSegTabs::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) restyle();
    return QWidget::event(e);
}

// Moves the highlight to the item holding v. A value that is not among the items is still stored,
// but the highlight stays where it was.
void TodoSegTabs::setValue(int v) {
    m_value = v;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].first == v) m_control->setSelectedIndex(i);
}

// Looks up by value, not position, and returns null for an unknown value, so callers must check
// the result.
Pressable* TodoSegTabs::segment(int value) const {
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].first == value) return m_control->segmentButton(i);
    return nullptr;
}

// ---------------------------------------------------------------- rail and close button

QString todoRailTitle(const QString& current) {
    if (current == u"data"_s) return u"数据"_s;
    if (current == u"focus"_s) return u"专注"_s;
    return u"待办"_s;
}

ModuleRail* makeTodoRail(const QString& current, QWidget* parent) {
    auto* rail = new ModuleRail(todoRailTitle(current),
                                {{u"todo"_s, u"待办"_s, TodoIcons::check()},
                                 {u"data"_s, u"数据"_s, TodoIcons::board()},
                                 {u"focus"_s, u"专注"_s, TodoIcons::rings()}},
                                current, u"日程 · 复盘 · 专注"_s, std::nullopt,
                                [](const QWidget* w, double size, int weight, const QColor& color) {
                                    // The style is resolved from the widget handed in at call
                                    // time, so nothing from the current palette is captured when
                                    // the rail is built.
                                    return TovraContext::body(w, {.color = color, .size = size, .weight = weight});
                                },
                                parent);
    rail->setObjectName(u"todo-rail"_s);
    return rail;
}

TovraGlassIconButton* makeTodoCloseButton(int diameter, QWidget* parent) {
    auto* b = new TovraGlassIconButton(strokeSvg(TodoIcons::cross(), 2.2), u"关闭"_s, diameter, parent);
    b->setObjectName(u"todo-close"_s);
    return b;
}

// The scroll area takes ownership of body, but is itself returned without a parent, so the caller
// has to place it in a layout or give it one.
QScrollArea* makeTodoScroll(QWidget* body) {
    auto* scroll = new QScrollArea;
    // Lets body follow the viewport's width. With the horizontal bar off, a body whose minimum
    // width exceeds the viewport is cut off at the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);  // setWidget turns it on
    TovraScrollBehavior::apply(scroll);
    // No stop of its own: it scrolls to the control Tab reaches.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

TodoDragHandle::TodoDragHandle(QWidget* parent) : QWidget(parent) { setFixedHeight(16); }

void TodoDragHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withAlpha(TovraContext::c(this).inkSoft, 110));
    // A 40 by 5 bar centred across the width, its ends fully round because the radius is half its
    // height. At a width of 360 it runs from 160 to 200.
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 6, 40, 5), 2.5, 2.5);
}

// ---------------------------------------------------------------- pill

TodoPill::TodoPill(const QString& label, TodoPillStyle style, int height, QWidget* parent)
    : Pressable(parent), m_label(label), m_style(std::move(style)), m_height(height) {
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    setFixedHeight(height);
    PressableStyle s;
    s.pressedScale = 0.97;
    // Calls the style function already during construction, so style must not be empty. The
    // default radius of 999 means fully round: at height 32 it is cut to 16.
    s.radius = std::min(look().radius, height / 2.0);
    // Lift and shadow are off because paintContent shows hover as a faint ink tint instead.
    s.hoverLift = 0;
    s.hoverShadow = false;
    setStyle(s);
}

void TodoPill::setLabel(const QString& label) {
    if (label == m_label) return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void TodoPill::setSelected(bool on) {
    if (on == m_selected) return;
    m_selected = on;
    // Selection can change the width as well as the colours: the choice look goes from weight 500
    // to 700, which changes the measured label.
    updateGeometry();
    update();
}

// Unlike the other setters this has no early return, because two std::function objects cannot be
// compared.
void TodoPill::setStyleFn(TodoPillStyle style) {
    m_style = std::move(style);
    updateGeometry();
    update();
}

TodoPillLook TodoPill::look() const { return m_style(TovraContext::c(this), m_selected); }

// Adds up the same parts paintContent lays out, so the two must change together: 12 px of padding
// per side, 16 for a dot or 22 for an icon with its gap, 24 for a trailing mark. A 40 px label
// with a dot needs 24 + 40 + 16 = 80. The text width is rounded up so the label is not cut by a
// fraction of a pixel.
QSize TodoPill::sizeHint() const {
    const TodoPillLook l = look();
    const TovraTextStyle st = TovraContext::body(TovraContext::c(this), {.color = l.text, .size = l.size, .weight = l.weight});
    double w = 24 + std::ceil(TovraText::measure(m_label, st, 0, {.maxLines = 1}).width());
    if (l.dot) w += 16;
    else if (!l.icon.isEmpty()) w += 22;
    if (l.trailing != TodoPillLook::Trailing::none) w += 24;
    return QSize(int(w), m_height);
}

QSize TodoPill::minimumSizeHint() const {
    // A left-aligned pill may shrink to its side padding alone, and paintContent then narrows the
    // label's box; the others ask for their full width as the minimum.
    return look().leftAligned ? QSize(24, m_height) : sizeHint();
}

TovraShadows TodoPill::surfaceShadows() const {
    const TodoPillLook l = look();
    return l.glow ? AppShadows::glow(TovraContext::c(this)) : TovraShadows{};
}

void TodoPill::paintContent(QPainter& p) {
    const TodoPillLook l = look();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the centre of the 1 px border inside the widget, so its outer
    // half is not clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(l.radius, r.height() / 2);
    p.setPen(l.border.alpha() ? QPen(l.border, 1) : Qt::NoPen);
    p.setBrush(l.fill);
    p.drawRoundedRect(r, radius, radius);
    if (isHovered() && isActive()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(TovraContext::c(this).ink, 12));
        p.drawRoundedRect(r, radius, radius);
    }
    const TovraTextStyle st = TovraContext::body(TovraContext::c(this), {.color = l.text, .size = l.size, .weight = l.weight});
    const double textW = std::ceil(TovraText::measure(m_label, st, 0, {.maxLines = 1}).width());
    const bool trail = l.trailing != TodoPillLook::Trailing::none;
    double content = textW + (l.dot ? 16 : !l.icon.isEmpty() ? 22 : 0);
    // Centres dot or icon, label and trailing room as one group, but never starts left of the 12
    // px padding. With a 40 px label and a dot, a width of 100 gives (100 - 56) / 2 = 22, and the
    // hinted width of 80 gives exactly 12.
    double x = l.leftAligned ? 12 : std::max(12.0, (width() - content - (trail ? 24 : 0)) / 2);
    const double cy = height() / 2.0;
    // A dot wins over an icon when a look sets both, here as in sizeHint.
    if (l.dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(*l.dot);
        p.drawEllipse(QPointF(x + 4, cy), 4, 4);
        x += 16;
    } else if (!l.icon.isEmpty()) {
        AppIcon::paint(p, QRectF(x, cy - 8, 16, 16), l.icon, l.iconColor.isValid() ? l.iconColor : l.text);
        x += 22;
    }
    // The trailing mark's box spans width - 32 to width - 12; stopping the label 36 px from the
    // edge leaves a 4 px gap before it.
    const double right = width() - 12 - (trail ? 24 : 0);
    TovraText::paint(p, QRectF(x, 0, std::max(0.0, right - x), height()), m_label, st,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    // A colour the look never set is an invalid QColor, which means the mark follows the label's
    // colour.
    const QColor tc = l.trailingColor.isValid() ? l.trailingColor : l.text;
    const QRectF tr(width() - 32, cy - 10, 20, 20);
    switch (l.trailing) {
    case TodoPillLook::Trailing::none: break;
    case TodoPillLook::Trailing::chevron: AppIcon::paint(p, tr.adjusted(3, 3, -3, -3), TodoIcons::chevronRight(), tc); break;
    case TodoPillLook::Trailing::chevronDown: AppIcon::paint(p, tr.adjusted(4, 4, -4, -4), TodoIcons::chevronDown(), tc); break;
    case TodoPillLook::Trailing::checkCircle:
        p.setPen(Qt::NoPen);
        p.setBrush(tc);
        p.drawEllipse(tr);
        AppIcon::paint(p, tr.adjusted(4, 4, -4, -4), strokeSvg(TodoIcons::check(), 3), TovraContext::c(this).onAccent);
        break;
    case TodoPillLook::Trailing::emptyCircle:
        p.setPen(QPen(tc, 1.4));
        p.setBrush(Qt::NoBrush);
        // The inset keeps the 1.4 px stroke, half of which falls outside the outline, within the
        // mark's box.
        p.drawEllipse(tr.adjusted(1, 1, -1, -1));
        break;
    }
}

bool TodoPill::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        // The label's text style comes from the context and feeds sizeHint, so a repaint alone
        // could leave the pill at its old width.
        updateGeometry();
        update();
    }
    return Pressable::event(e);
}

namespace TodoPills {
TodoPillStyle choice(std::function<QColor(const TovraColors&)> selectedText, std::optional<QColor> dot, QString icon) {
    // Captures by value because the returned function is kept by the pill and runs long after
    // these arguments are gone.
    return [selectedText, dot, icon](const TovraColors& c, bool sel) {
        TodoPillLook l;
        l.fill = sel ? ColorMath::withAlpha(c.accent, 36) : ColorMath::withAlpha(c.surface2, 200);
        l.border = sel ? c.accent : c.line;
        // An empty selectedText function is tested before the call, since calling it would throw;
        // accentInk stands in for it.
        l.text = sel ? (selectedText ? selectedText(c) : c.accentInk) : c.ink2;
        l.weight = sel ? 700 : 500;
        l.dot = dot;
        // An empty icon skips strokeSvg so that it stays empty, which is what sizeHint and
        // paintContent test before reserving the 22 px.
        l.icon = icon.isEmpty() ? QString() : strokeSvg(icon, 2);
        return l;
    };
}

TodoPillStyle tapField(QString icon) {
    // The selected flag is ignored: a tap field looks the same either way. Being left-aligned, it
    // may also be narrowed below its label's width.
    return [icon](const TovraColors& c, bool) {
        TodoPillLook l;
        l.fill = c.surface2;
        l.border = c.line;
        l.text = c.ink;
        l.weight = 500;
        l.size = 14;
        l.icon = strokeSvg(icon, 2);
        l.iconColor = c.accentInk;
        l.trailing = TodoPillLook::Trailing::chevron;
        l.trailingColor = c.inkSoft;
        l.leftAligned = true;
        l.radius = AppRadii::field();
        return l;
    };
}
}  // namespace TodoPills

// ---------------------------------------------------------------- meta

TodoMeta::TodoMeta(std::function<QColor(const TovraColors&)> dot, const QString& label, QWidget* parent)
    : QWidget(parent), m_dot(std::move(dot)), m_label(label) {
    setAccessibleName(label);
    // A fixed policy makes layouts use exactly sizeHint, which is why setLabel has to call
    // updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TodoMeta::setLabel(const QString& label) {
    if (label == m_label) return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize TodoMeta::sizeHint() const {
    const TovraTextStyle st = TovraContext::body(this, {.size = 12});
    // The 14 px in front of the text matches the label's offset in paintEvent, where the dot
    // covers 0.5 to 7.5. A 30 px label gives a hint of 44 by 20.
    return QSize(14 + int(std::ceil(TovraText::measure(m_label, st, 0, {.maxLines = 1}).width())), 20);
}

void TodoMeta::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The dot is stored as a function of the palette, so its colour is worked out at each paint
    // and a skin change needs only the repaint in event(). The function must not be empty.
    p.setBrush(m_dot(c));
    p.drawEllipse(QPointF(4, height() / 2.0), 3.5, 3.5);
    TovraText::paint(p, QRectF(14, 0, width() - 14, height()), m_label, TovraContext::body(c, {.color = c.inkSoft, .size = 12}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
}

bool TodoMeta::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}
