/*
 * Sizes and paints the controls the game pages share, from buttons, pills and tabs to the end
 * panel, the compact HUD and the page header. Most text passes through oneLineWidth() for the size
 * hint and paintOneLine() for drawing, so a style or padding changed in one must change in the
 * other. Colours are mostly looked up while painting, from the theme and from the identity scope
 * around the widget. Setters store the value, then call updateGeometry() where the size may change
 * and update() for the pixels.
 */
#include "games/ui/game_controls.h"
#include "theme/color_math.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "games/ui/game_account.h"
#include "games/ui/game_identity_scope.h"
#include "services/api.h"
#include "services/platform_native.h"
#include "state/app_state.h"
#include "theme/breakpoints.h"
#include "theme/fonts.h"
#include "theme/glass.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/brand_logo.h"
#include "widgets/motion_views.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace {

// Fills and outlines a rounded box. The half-pixel inset centres the 1 px border on pixels, so it
// stays sharp and within `box`. A negative radius means a full pill, and the radius is capped at
// half the inner height: a 34 px box asks for 17 and gets 16.5. The painter keeps the changed pen
// and render hint, as nothing is saved here.
void paintPillBox(QPainter& p, const QRectF& box, const QColor& fill, const QColor& border, double radius = -1) {
    const double r = radius < 0 ? box.height() / 2 : radius;
    QPainterPath path;
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(inner, std::min(r, inner.height() / 2), std::min(r, inner.height() / 2));
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, fill);
    // A fully transparent border skips the stroke; the selected tab uses this to get a bare fill.
    if (border.alpha() > 0) {
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }
}

TovraTextStyle roundedStyle(double size, int weight, const QColor& color, std::optional<double> spacing = {},
                            std::optional<double> height = {}) {
    TovraTextStyle s;
    s.families = TovraFonts::uiFamilies();
    s.size = size;
    s.weight = weight;
    s.color = color;
    s.letterSpacing = spacing;
    s.height = height;
    return s;
}

TovraTextStyle figureStyle(double size, int weight, const QColor& color, std::optional<double> height = {}) {
    TovraTextStyle s;
    s.families = TovraFonts::figureFamilies();
    s.size = size;
    s.weight = weight;
    s.color = color;
    s.height = height;
    return s;
}

// The natural width, with wrapping and ellipsis off. Size hints add their padding to it.
double oneLineWidth(const QString& text, const TovraTextStyle& style) {
    return TovraText::measure(text, style, 0, {.maxLines = 1, .wrap = false, .ellipsis = false}).width();
}

// Only the horizontal part of `align` counts. The line is centred vertically by hand and then
// drawn from the top: a line height of 18 in a 34 px rect starts 8 px down. Text that does not fit
// gets an ellipsis, so callers with a measured width often add 1 px against rounding.
void paintOneLine(QPainter& p, const QRectF& rect, const QString& text, const TovraTextStyle& style,
                  Qt::Alignment align) {
    const double lh = style.lineHeight();
    const QRectF r(rect.left(), rect.center().y() - lh / 2, rect.width(), lh);
    TovraText::paint(p, r, text, style, {.alignment = (align & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
                                         .maxLines = 1, .wrap = false, .ellipsis = true});
}

// Compact HUD values: the highlight ink (light) or onDark (dark) when
// highlighted, else the given ink.
QColor compactValueColor(const GameHudStat& s, const TovraColors& c, const GameIdentity& id, const QColor& plain) {
    // Plain values keep the ink of the caller, which is ink in the cluster and ink2 in the
    // wrapping line.
    if (!s.highlight) return plain;
    return c.dark ? id.onDark() : gameHighlightInk(id);
}

}  // namespace

// ---------------------------------------------------------------- colours and icons

QColor gameOnPrimaryInk(const GameIdentity& id) { return id.onPrimary(); }
QColor gameHighlightInk(const GameIdentity& id) { return id.primaryInk(); }

QColor gameEndOverlayInk(const QWidget* context, const GameIdentity& id) {
    return TovraContext::c(context).dark ? id.onDark() : id.primaryInk();
}

QString gameBackArrowIcon() { return u"<path d=\"M19 12H5\"/><path d=\"M12 19l-7-7 7-7\"/>"_s; }

QString gameTrophyIcon() {
    return u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/>"
           u"<path d=\"M18 5h2a2 2 0 0 1 0 6h-2\"/><path d=\"M6 5H4a2 2 0 0 0 0 6h2\"/>"_s;
}

AppIcon* gameIcon(const QString& paths, const QColor& color, double size, QWidget* parent) {
    return new AppIcon(strokeSvg(paths, 2), size, color, parent);
}

// ---------------------------------------------------------------- action button

GameActionButton::GameActionButton(GameActionButtonArgs args, QWidget* parent)
    : Pressable(parent), m_args(std::move(args)) {
    // Reads m_args at the moment of the press, so setArgs() can replace the callback without a new
    // connection. trigger() applies the same two tests for calls from code.
    connect(this, &Pressable::activated, this, [this] {
        if (m_args.enabled && m_args.onTap) m_args.onTap();
    });
    sync();
}

void GameActionButton::setArgs(GameActionButtonArgs args) {
    m_args = std::move(args);
    sync();
    emit argsChanged();
}

void GameActionButton::setLabel(const QString& label) {
    m_args.label = label;
    sync();
    emit argsChanged();
}

void GameActionButton::setEnabledButton(bool on) {
    // Goes through sync() without emitting argsChanged, which the other two setters do emit.
    m_args.enabled = on;
    sync();
}

void GameActionButton::trigger() {
    if (m_args.enabled && m_args.onTap) m_args.onTap();
}

// Carries m_args over to the widget: name, press style, focus and size. The setters end here, so
// nothing else has to be kept in step. A disabled button also leaves the tab order.
void GameActionButton::sync() {
    setAccessibleName(m_args.label);
    setStyle({.pressedScale = 0.97, .radius = m_args.height / 2, .hoverLift = 1.5, .hoverShadow = true});
    setActive(m_args.enabled);
    setFocusPolicy(m_args.enabled ? Qt::StrongFocus : Qt::NoFocus);
    setFixedHeight(int(std::round(m_args.height)));
    setSizePolicy(m_args.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!m_args.expand) setFixedWidth(sizeHint().width());
    else {
        setMinimumWidth(sizeHint().width());
        // setFixedWidth() sets minimum and maximum alike, so a button that changes to expanding
        // must have its maximum lifted or it would stay at its old width.
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    updateGeometry();
    update();
}

QSize GameActionButton::sizeHint() const {
    const TovraTextStyle ts = TovraContext::body(this, {.size = 14, .weight = 700});
    // The 40 is 20 px of padding on each side; an icon adds its 15 px and a gap of 8. A 60 px
    // label with an icon asks for 123 px. paintContent() relies on the same figures.
    double w = oneLineWidth(m_args.label, ts) + 40;
    if (!m_args.icon.isEmpty()) w += 15 + 8;
    return QSize(int(std::ceil(w)), int(std::round(m_args.height)));
}

TovraShadows GameActionButton::surfaceShadows() const {
    const TovraColors c = TovraContext::c(this);
    return m_args.primary ? AppShadows::floating(c) : AppShadows::sm(c);
}

void GameActionButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QRectF box = contentRect();
    const QColor fill = m_args.primary ? QColor(id.primary) : c.surface;
    const QColor ink = m_args.primary ? gameOnPrimaryInk(id) : c.ink2;
    const QColor border = m_args.primary ? QColor(id.primary) : c.line2;
    paintPillBox(p, box, fill, border);
    const TovraTextStyle ts = TovraContext::body(c, {.color = ink, .size = 14, .weight = 700});
    const double textW = oneLineWidth(m_args.label, ts);
    const double iconW = m_args.icon.isEmpty() ? 0 : 15 + 8;
    // Icon and label are centred as one group, capped so that the padding survives. In a 100 px
    // box an 80 px label gets 60 px and is elided.
    const double total = std::min(textW + iconW, box.width() - 40);
    double x = box.center().x() - total / 2;
    if (!m_args.icon.isEmpty()) {
        AppIcon::paint(p, QRectF(x, box.center().y() - 7.5, 15, 15), strokeSvg(m_args.icon, 2), ink);
        x += iconW;
    }
    paintOneLine(p, QRectF(x, box.top(), total - iconW + 1, box.height()), m_args.label, ts, Qt::AlignLeft);
}

// Takes the button in as a child and stays hidden itself, so the button does not show while it
// sits here.
GameRankAction::GameRankAction(GameActionButton* button, QWidget* parent) : QWidget(parent), m_button(button) {
    if (m_button) m_button->setParent(this);
    hide();
}

// ---------------------------------------------------------------- score pill

GameScorePill::GameScorePill(const QString& label, const QString& value, bool highlight, double minWidth,
                             QWidget* parent)
    : QWidget(parent), m_label(label), m_value(value), m_highlight(highlight), m_minWidth(minWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

// updateGeometry() serves parents with a layout. The signal serves those that place their pills by
// hand, as GameScoreRow does.
void GameScorePill::changedNow() {
    updateGeometry();
    update();
    emit changed();
}

void GameScorePill::setLabel(const QString& label) {
    if (label == m_label) return;
    m_label = label;
    setAccessibleName(label);
    changedNow();
}

void GameScorePill::setValue(const QString& value) {
    // An unchanged value stops here, so a game may set its score on every frame without a new
    // layout or repaint.
    if (value == m_value) return;
    m_value = value;
    changedNow();
}

void GameScorePill::setHighlight(bool on) {
    if (on == m_highlight) return;
    m_highlight = on;
    changedNow();
}

QSize GameScorePill::sizeHint() const {
    const TovraColors c = TovraContext::c(this);
    const double lw = oneLineWidth(m_label, TovraContext::body(c, {.letterSpacing = 0.5, .size = 9, .weight = 500}));
    const double vw = oneLineWidth(m_value, TovraContext::hand(c, c.ink, 20, {.weight = 700}));
    // The 28 is the 14 px inset of paintEvent() on both sides. m_minWidth keeps the pill steady
    // while numbers are short: a 22 px value needs 50, and a minimum of 62 wins.
    return QSize(int(std::ceil(std::max(m_minWidth, std::max(lw, vw) + 28))), 52);
}

void GameScorePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QRectF box = QRectF(rect());
    paintPillBox(p, box, c.surface, ColorMath::withAlpha(QColor(id.primary), 52), AppRadii::inner());
    const TovraTextStyle ls = TovraContext::body(c, {.color = c.inkSoft, .letterSpacing = 0.5, .size = 9, .weight = 500});
    const TovraTextStyle vs = TovraContext::hand(c, m_highlight ? gameHighlightInk(id) : c.ink, 20, {.weight = 700});
    const double lh = ls.lineHeight(), vh = vs.lineHeight();
    // Label, 2 px gap and value are centred as one block. Line heights of 12 and 24 make 38, which
    // starts 7 px down in a 52 px pill.
    const double top = box.center().y() - (lh + 2 + vh) / 2;
    const QRectF inner = box.adjusted(14, 0, -14, 0);
    paintOneLine(p, QRectF(inner.left(), top, inner.width(), lh), m_label, ls, Qt::AlignHCenter);
    paintOneLine(p, QRectF(inner.left(), top + lh + 2, inner.width(), vh), m_value, vs, Qt::AlignHCenter);
}

// ---------------------------------------------------------------- segmented tabs

namespace {

// One segment of GameSegTabs. The owner writes `selected` directly and must call update()
// afterwards, as the tab does not notice the change. Both states use the same weight and size, so
// selecting a tab never changes its width.
class SegTab : public Pressable {
public:
    SegTab(GameSegTabs* owner, QString label, bool compact)
        : m_owner(owner), m_label(std::move(label)), m_compact(compact) {
        setParent(owner);
        setActive(true);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(m_label);
        setStyle({.pressedScale = 0.97, .radius = 999, .hoverLift = 0, .hoverShadow = false});
    }
    bool selected = false;
    QSize sizeHint() const override {
        const double w = oneLineWidth(m_label, style(TovraContext::c(this).ink2)) + (m_compact ? 20 : 28);
        // The line height does not depend on the colour, so an empty one will do.
        const double h = style(QColor()).lineHeight() + (m_compact ? 10 : 12);
        return QSize(int(std::ceil(w)), int(std::ceil(h)));
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const GameIdentity& id = GameIdentityScope::of(this);
        const QRectF box = contentRect();
        if (selected) paintPillBox(p, box, QColor(id.primary), QColor(0, 0, 0, 0));
        paintOneLine(p, box, m_label, style(selected ? gameOnPrimaryInk(id) : c.ink2), Qt::AlignHCenter);
    }

private:
    TovraTextStyle style(const QColor& color) const { return roundedStyle(m_compact ? 11 : 12, 700, color); }
    GameSegTabs* m_owner;
    QString m_label;
    bool m_compact;
};

}  // namespace

GameSegTabs::GameSegTabs(QList<GameSegItem> items, QVariant selected, std::function<void(const QVariant&)> onSelect,
                         bool compact, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_selected(std::move(selected)), m_onSelect(std::move(onSelect)),
      m_compact(compact) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild();
}

void GameSegTabs::setItems(QList<GameSegItem> items) {
    m_items = std::move(items);
    rebuild();
}

// Only moves the highlight and does not call m_onSelect, so a page can follow its own state
// without a loop. Tab i belongs to item i, because rebuild() adds one SegTab per item in order;
// the cast rests on that too.
void GameSegTabs::setSelected(const QVariant& v) {
    m_selected = v;
    for (int i = 0; i < m_tabs.size(); ++i) {
        static_cast<SegTab*>(m_tabs[i])->selected = m_items[i].value == m_selected;
        m_tabs[i]->update();
    }
}

// An index outside the list gives null.
Pressable* GameSegTabs::tabAt(int i) const { return m_tabs.value(i); }

void GameSegTabs::rebuild() {
    qDeleteAll(m_tabs);
    m_tabs.clear();
    for (const GameSegItem& item : m_items) {
        auto* tab = new SegTab(this, item.label, m_compact);
        tab->selected = item.value == m_selected;
        const QVariant value = item.value;
        // A press only reports the value. The highlight stays where it is until setSelected() is
        // called. The value is captured by copy, so the connection does not depend on m_items.
        connect(tab, &Pressable::activated, this, [this, value] {
            if (m_onSelect) m_onSelect(value);
        });
        // A child created under a parent that is already visible stays hidden until it is shown.
        tab->show();
        m_tabs.append(tab);
    }
    updateGeometry();
    place();
}

// Tabs touch each other, so the width is their sum plus the outer padding: 40 and 52 px make 102
// in the normal size. The paddings are repeated in place() and have to agree with it.
QSize GameSegTabs::sizeHint() const {
    const int padH = m_compact ? 4 : 5, padV = m_compact ? 3 : 4;
    int w = 0, h = 0;
    for (Pressable* t : m_tabs) {
        w += t->sizeHint().width();
        h = std::max(h, t->sizeHint().height());
    }
    return QSize(w + 2 * padH, h + 2 * padV);
}

void GameSegTabs::resizeEvent(QResizeEvent*) { place(); }

// Gives each tab its own hinted size, not a share of the width, so room beyond the size hint stays
// empty at the right.
void GameSegTabs::place() {
    const int padH = m_compact ? 4 : 5, padV = m_compact ? 3 : 4;
    int x = padH;
    for (Pressable* t : m_tabs) {
        const QSize s = t->sizeHint();
        t->setGeometry(x, padV, s.width(), s.height());
        x += s.width();
    }
}

void GameSegTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    paintPillBox(p, QRectF(rect()), c.surface2, c.line);
}

// ---------------------------------------------------------------- hover

GameHover::GameHover(QWidget* child, double scale, double lift, QWidget* parent)
    : QWidget(parent), m_child(child), m_scale(scale), m_lift(lift) {
    // m_value runs between 0 and 1 and calls apply() as it moves, so enter and leave only have to
    // set a target.
    m_value = new MotionValue(static_cast<QObject*>(this), [this] { apply(); });
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (m_child) box->addWidget(m_child);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void GameHover::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    // A repeated enter must not start the animation again.
    if (m_hovered) return;
    m_hovered = true;
    m_value->animateTo(1, 150, QEasingCurve::OutCubic);
    apply();
}

void GameHover::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (!m_hovered) return;
    m_hovered = false;
    m_value->animateTo(0, 150, QEasingCurve::OutCubic);
    apply();
}

// Blends from rest to full hover. With scale 1.04 and lift 4, halfway gives a scale of 1.02 and 2
// px up. Only the child is given the look, while enter and leave are judged on this widget, so the
// rising child does not move the hover area.
void GameHover::apply() {
    if (!m_child) return;
    const double t = m_value->value();
    MotionLook look;
    look.scale = 1 + (m_scale - 1) * t;
    look.offset = QPointF(0, -m_lift * t);
    applyMotionLook(m_child, look);
}

// ---------------------------------------------------------------- hint pill

GameHintPill::GameHintPill(const QString& text, bool active, Qt::TextElideMode overflow, QWidget* parent)
    : TovraSurface(parent), m_text(text), m_active(active), m_overflow(overflow) {
    setFixedHeight(34);
    setAccessibleName(text);
}

// Null returns the pill to the identity of its scope. The pointer is kept, so the identity must
// outlive the pill or be replaced first.
void GameHintPill::setIdentity(const GameIdentity* id) {
    m_identity = id;
    update();
}

void GameHintPill::setText(const QString& text) {
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void GameHintPill::setActive(bool on) {
    m_active = on;
    update();
}

const GameIdentity& GameHintPill::identity() const { return m_identity ? *m_identity : GameIdentityScope::of(this); }

QSize GameHintPill::sizeHint() const {
    const TovraTextStyle ts = TovraContext::body(this, {.size = 12, .weight = 700});
    // 28 is the padding on both sides; 14 is the 6 px dot and the 8 px gap before the text.
    // paintContent() takes the same amounts off again.
    return QSize(int(std::ceil(oneLineWidth(m_text, ts) + 28 + 14)), 34);
}

TovraShadows GameHintPill::surfaceShadows() const { return AppShadows::card(TovraContext::c(this)); }

void GameHintPill::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = identity();
    const QRectF box = contentRect();
    paintPillBox(p, box, c.surface, ColorMath::withAlpha(QColor(id.primary), 70));
    const QColor dot = m_active ? QColor(id.primary) : ColorMath::withAlpha(QColor(id.deep), 120);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    // The dot spans 14 to 20 px from the left edge, and the text starts at 28.
    p.drawEllipse(QPointF(box.left() + 14 + 3, box.center().y()), 3, 3);
    const TovraTextStyle ts = TovraContext::body(c, {.color = c.ink2, .size = 12, .weight = 700});
    const QRectF tr(box.left() + 14 + 6 + 8, box.top(), box.width() - 14 * 2 - 14, box.height());
    if (m_overflow == Qt::ElideNone) {
        p.save();
        p.setClipRect(tr);
        // Without eliding, the text gets a line far wider than the pill, so no ellipsis appears
        // and the clip cuts it at the edge. The other modes draw into the real width and end in an
        // ellipsis.
        paintOneLine(p, QRectF(tr.left(), tr.top(), 4000, tr.height()), m_text, ts, Qt::AlignLeft);
        p.restore();
    } else {
        paintOneLine(p, tr, m_text, ts, Qt::AlignLeft);
    }
}

// ---------------------------------------------------------------- end overlay

namespace {

// A centred, wrapping text of differently coloured and weighted spans. Measuring and painting both
// run lay(), so the height reported for a width is the height drawn at that width.
class SpanText : public QWidget {
public:
    explicit SpanText(QList<GameTextSpan> spans) : m_spans(std::move(spans)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        QTextLayout layout;
        return int(std::ceil(lay(layout, w)));
    }
    QSize sizeHint() const override {
        QTextLayout layout;
        // A nominal width of 240 for the first guess; the layout then asks heightForWidth() with
        // the real one.
        return QSize(240, int(std::ceil(lay(layout, 240))));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QTextLayout layout;
        lay(layout, width());
        layout.draw(&p, QPointF(0, 0));
    }

private:
    // Joins the spans into one string, so lines can break inside or between them, and styles them
    // by position: spans of 3 and 5 characters get the ranges (0, 3) and (3, 5). Returns the
    // summed line heights.
    double lay(QTextLayout& layout, double width) const {
        const TovraColors c = TovraContext::c(this);
        const TovraTextStyle base = TovraContext::body(c, {.color = c.ink2, .size = 13});
        QString text;
        QList<QTextLayout::FormatRange> ranges;
        for (const GameTextSpan& s : m_spans) {
            QTextLayout::FormatRange r;
            r.start = int(text.size());
            r.length = int(s.text.size());
            r.format.setForeground(s.color.value_or(base.color));
            QFont f = base.font();
            f.setWeight(QFont::Weight(s.weight));
            r.format.setFont(f);
            ranges.append(r);
            text += s.text;
        }
        layout.setText(text);
        layout.setFont(base.font());
        layout.setFormats(ranges);
        QTextOption o(Qt::AlignHCenter);
        // Breaks inside a word when the word alone is wider than the line, so nothing runs out at
        // the side.
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(o);
        layout.beginLayout();
        double y = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            // An invalid line means the text is used up.
            if (!line.isValid()) break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }
    QList<GameTextSpan> m_spans;
};

}  // namespace

// The message is copied into m_message here because the body below moves the parameter into the
// text widget; messageText() reads the copy. The content is built in a widget without a parent,
// which setChild() hands to the panel at the end.
GameEndOverlay::GameEndOverlay(const QString& title, QList<GameTextSpan> message, std::function<void()> onRestart,
                               QWidget* parent, GameEndTitleLook look, std::optional<GameEndAction> second)
    : TovraGlassPanel(nullptr, AppRadii::card(), TovraGlassMaterial::regular, parent), m_title(title),
      m_message(message) {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 20, 0, 20);
    col->setSpacing(0);
    // This stretch and the one at the end share the spare height equally, so the content sits in
    // the vertical middle.
    col->addStretch(1);
    // The style is a function of the theme colours, so the title is not tied to the colours in
    // force when the panel was made.
    auto* t = new TovraLabel(title, [look](const TovraColors& c) {
        return TovraContext::heading(c, {.color = look.color.value_or(c.ink), .size = look.size});
    });
    t->setAlignment(Qt::AlignHCenter);
    t->setObjectName(u"gameEndTitle"_s);
    col->addWidget(t);
    col->addSpacing(look.gap);
    auto* msg = new SpanText(std::move(message));
    msg->setObjectName(u"gameEndMessage"_s);
    msg->setAccessibleName(messageText());
    auto* msgRow = new QHBoxLayout;
    msgRow->setContentsMargins(20, 0, 20, 0);
    // Only the message has side margins; its row holds it 20 px off the panel's edges.
    msgRow->addWidget(msg);
    col->addLayout(msgRow);
    col->addSpacing(10);
    m_restart = new GameActionButton({.label = u"再来一局"_s, .onTap = std::move(onRestart), .primary = true,
                                      .enabled = true, .height = 44, .expand = false});
    m_restart->setObjectName(u"gameRestart"_s);
    // With a second action the two buttons share a row with a stretch at both ends, which centres
    // the pair. Alone, the restart button is centred by its alignment.
    if (second) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addStretch(1);
        row->addWidget(m_restart);
        m_second = new GameActionButton({.label = second->label, .onTap = std::move(second->onTap), .height = 44});
        m_second->setObjectName(u"gameEndSecond"_s);
        row->addWidget(m_second);
        row->addStretch(1);
        col->addLayout(row);
    } else {
        col->addWidget(m_restart, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    setChild(body);
}

QString GameEndOverlay::messageText() const {
    QString s;
    // Joined without separators, so spaces between parts must be in the spans themselves.
    for (const GameTextSpan& span : m_message) s += span.text;
    return s;
}

// ---------------------------------------------------------------- count badge

GameCountBadge::GameCountBadge(int count, QWidget* parent) : QWidget(parent), m_count(count) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badge sets its own size here and in setCount(), so it fits its number without a layout.
    resize(sizeHint());
}

void GameCountBadge::setCount(int count) {
    if (count == m_count) return;
    m_count = count;
    resize(sizeHint());
    update();
}

void GameCountBadge::setActive(bool on) {
    if (on == m_active) return;
    m_active = on;
    update();
}

QSize GameCountBadge::sizeHint() const {
    QFont f = TovraContext::body(this, {.size = 9, .weight = 700}).font();
    const double text = QFontMetricsF(f).horizontalAdvance(QString::number(m_count));
    // At least as wide as high, so one digit gives a circle: 5 px of text asks for 13 and gets 18.
    // Text of 16 px makes a 24 px pill.
    return QSize(int(std::ceil(std::max(18.0, text + 8))), 18);
}

void GameCountBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    // The inset is half of the 1.5 px pen, so the outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(c.surface, 1.5));
    p.setBrush(QColor::fromRgba(id.deep));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    QFont f = TovraContext::body(c, {.size = 9, .weight = 700}).font();
    p.setFont(f);
    p.setPen(id.onPrimary());
    p.drawText(QRectF(rect()), Qt::AlignCenter, QString::number(m_count));
}

// ---------------------------------------------------------------- round icon button

GameRoundIconButton::GameRoundIconButton(const QString& iconPaths, double iconSize, const QString& accessibleLabel,
                                         double diameter, QWidget* parent)
    : Pressable(parent), m_icon(iconPaths), m_iconSize(iconSize), m_diameter(diameter) {
    setAccessibleName(accessibleLabel);
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setStyle({.pressedScale = 0.96, .radius = diameter / 2, .hoverLift = 2, .hoverShadow = true});
    setFixedSize(int(diameter), int(diameter));
    // The glass variant can change without a change of theme, so it needs its own repaint. Naming
    // `this` as the context ends the connection with the button.
    connect(&glassVariantNotifier(), &Notifier::changed, this, [this] { update(); });
}

TovraShadows GameRoundIconButton::surfaceShadows() const { return TovraFlatGlass::shadows(TovraContext::c(this).dark); }

void GameRoundIconButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QRectF box = contentRect();
    TovraFlatGlass::paint(p, box, box.height() / 2, c.dark, TovraGlassMaterial::regular, currentGlassVariant(),
                          ColorMath::withAlpha(QColor(id.primary), 30), 1.0, false);
    AppIcon::paint(p,
                   QRectF(box.center().x() - m_iconSize / 2, box.center().y() - m_iconSize / 2, m_iconSize, m_iconSize),
                   strokeSvg(m_icon, 2), c.ink2);
}

// ---------------------------------------------------------------- Me button

GameMeButton::GameMeButton(QWidget* parent) : Pressable(parent) {
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(u"账号"_s);
    setStyle({.pressedScale = 0.96, .radius = 19, .hoverLift = 1.5, .hoverShadow = false});
    setFixedSize(38, 38);
    m_avatar = new AppImage(this);
    // Three times the 30 px at which it is shown, so the avatar keeps its detail on dense screens.
    m_avatar->setDecodeWidth(90);
    m_avatar->setFit(AppImage::Fit::cover);
    m_avatar->setGeometry(4, 4, 30, 30);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->hide();
    // Sign-in, name and avatar all come from AppState, so any change there leads to a full sync()
    // instead of separate signals.
    connect(&AppState::instance(), &Notifier::changed, this, [this] { sync(); });
    connect(this, &Pressable::activated, this, [this] { showGameAccount(this); });
    sync();
}

QString GameMeButton::initial() const {
    const QString name = AppState::instance().displayName();
    // Uses the last character of the name, not the first; without a name a fixed one stands in.
    return name.isEmpty() ? u"游"_s : name.right(1);
}

QString GameMeButton::avatarUrl() const {
    const auto& user = AppState::instance().user();
    // No user, no avatar and an empty avatar all give an empty string, which sync() takes as "show
    // the letter".
    if (!user || !user->av || user->av->isEmpty()) return {};
    return Api::imageUrl(user->av);
}

void GameMeButton::sync() {
    const QString url = avatarUrl();
    if (url.isEmpty()) m_avatar->hide();
    else {
        m_avatar->setSource(url);
        m_avatar->show();
    }
    update();
}

void GameMeButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QRectF disc(4, 4, 30, 30);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.surface2, 2));
    p.setBrush(QColor(id.primary));
    // The 2 px pen runs around a rect 1 px larger than the disc, so the ring covers 2 to 4 px from
    // the edge and stays clear of the avatar, which starts at 4.
    p.drawEllipse(disc.adjusted(-1, -1, 1, 1));
    // The letter is left out only once the picture is really shown. While it loads, or if it
    // fails, the disc keeps its letter.
    if (m_avatar->isVisible() && m_avatar->phase() == AppImage::Phase::shown) return;
    const TovraTextStyle ts = TovraContext::body(c, {.color = gameOnPrimaryInk(id), .height = 1.2, .size = 15, .weight = 700});
    paintOneLine(p, disc, initial(), ts, Qt::AlignHCenter);
}

// ---------------------------------------------------------------- compact HUD

namespace {

TovraTextStyle clusterLabelStyle(const TovraColors& c) { return roundedStyle(9, 500, c.inkSoft, 0.5, 1.0); }
TovraTextStyle clusterValueStyle(const QColor& color) { return figureStyle(13, 700, color, 1.08); }
TovraTextStyle lineLabelStyle(const TovraColors& c) { return roundedStyle(10, 500, c.inkSoft, std::nullopt, 1.0); }
TovraTextStyle lineValueStyle(const QColor& color) { return figureStyle(11, 700, color, 1.0); }

double statWidth(const GameHudStat& s, const TovraColors& c) {
    // The wider of label and value. The ink passed here has no effect on the width, so highlighted
    // values measure the same.
    return std::max(oneLineWidth(s.label, clusterLabelStyle(c)), oneLineWidth(s.value, clusterValueStyle(c.ink)));
}

}  // namespace

GameCompactHudCluster::GameCompactHudCluster(QList<GameHudStat> stats, QWidget* parent)
    : QWidget(parent), m_stats(std::move(stats)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GameCompactHudCluster::setStats(QList<GameHudStat> stats) {
    if (stats == m_stats) return;
    m_stats = std::move(stats);
    updateGeometry();
    update();
}

// Tells the width a list would need before a cluster exists, so it takes the application's theme,
// not a widget's. Each stat after the first adds 21 px, a 1 px divider with 10 px on either side:
// widths of 30 and 40 make 91.
double GameCompactHudCluster::widthOf(const QList<GameHudStat>& stats) {
    const TovraColors c = TovraContext::theme().colors();
    double w = 0;
    for (int i = 0; i < stats.size(); ++i) w += statWidth(stats[i], c) + (i > 0 ? 21 : 0);
    return w;
}

QSize GameCompactHudCluster::sizeHint() const {
    const TovraColors c = TovraContext::c(this);
    double w = 0;
    for (int i = 0; i < m_stats.size(); ++i) w += statWidth(m_stats[i], c) + (i > 0 ? 21 : 0);
    const double h = clusterLabelStyle(c).lineHeight() + 2 + clusterValueStyle(c.ink).lineHeight();
    // The 18 is the divider's height, so small text never cuts it. The extra pixel of width
    // absorbs rounding.
    return QSize(int(std::ceil(w)) + 1, int(std::ceil(std::max(h, 18.0))));
}

void GameCompactHudCluster::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const TovraTextStyle ls = clusterLabelStyle(c);
    const double lh = ls.lineHeight(), vh = clusterValueStyle(c.ink).lineHeight();
    const double top = height() / 2.0 - (lh + 2 + vh) / 2;
    double x = 0;
    for (int i = 0; i < m_stats.size(); ++i) {
        const GameHudStat& s = m_stats[i];
        if (i > 0) {
            // The divider lies 10 px after the previous stat and is centred in the height,
            // whatever the text measures.
            p.fillRect(QRectF(x + 10, height() / 2.0 - 9, 1, 18), c.line2);
            x += 21;
        }
        const double w = statWidth(s, c);
        paintOneLine(p, QRectF(x, top, w, lh), s.label, ls, Qt::AlignHCenter);
        paintOneLine(p, QRectF(x, top + lh + 2, w, vh), s.value, clusterValueStyle(compactValueColor(s, c, id, c.ink)),
                     Qt::AlignHCenter);
        x += w;
    }
}

GameCompactHudLine::GameCompactHudLine(QList<GameHudStat> stats, QWidget* parent)
    : QWidget(parent), m_stats(std::move(stats)) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The stats wrap, so layouts must ask heightForWidth() instead of trusting the hinted height.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void GameCompactHudLine::setStats(QList<GameHudStat> stats) {
    if (stats == m_stats) return;
    m_stats = std::move(stats);
    updateGeometry();
    update();
}

// Flows the stats into rows and returns the height; `rects` may be null when only the height is
// wanted. With a width of 100 and stats of 40, the first starts at 0, the second at 52 and ends at
// 92, and the third would begin at 104 and moves to a new row 2 px below. Measuring and painting
// share this, so they agree on the breaks.
int GameCompactHudLine::place(double width, QList<QRectF>* rects) const {
    const TovraColors c = TovraContext::c(this);
    const double h = std::max(lineLabelStyle(c).lineHeight(), lineValueStyle(c.ink).lineHeight());
    double x = 0, y = 0;
    for (const GameHudStat& s : m_stats) {
        const double w = oneLineWidth(s.label, lineLabelStyle(c)) + 3 + oneLineWidth(s.value, lineValueStyle(c.ink)) + 1;
        // The x > 0 test keeps a stat wider than the whole line in its row; without it an empty
        // row would come first.
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + 2;
        }
        if (rects) rects->append(QRectF(x, y, w, h));
        x += w + 12;
    }
    return m_stats.isEmpty() ? 0 : int(std::ceil(y + h));
}

int GameCompactHudLine::heightForWidth(int w) const { return place(w, nullptr); }

QSize GameCompactHudLine::sizeHint() const {
    QList<QRectF> r;
    // A width this large keeps the stats in one row, so the right edge of the last rect is the
    // natural width.
    const int h = place(1e6, &r);
    return QSize(r.isEmpty() ? 0 : int(std::ceil(r.last().right())), h);
}

QSize GameCompactHudLine::minimumSizeHint() const { return QSize(40, place(40, nullptr)); }

void GameCompactHudLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    QList<QRectF> rects;
    // place() adds one rect per stat in order, so index i below fits both lists.
    place(width(), &rects);
    for (int i = 0; i < m_stats.size(); ++i) {
        const GameHudStat& s = m_stats[i];
        const QRectF r = rects[i];
        const TovraTextStyle ls = lineLabelStyle(c);
        const double lw = oneLineWidth(s.label, ls);
        paintOneLine(p, QRectF(r.left(), r.top(), lw + 1, r.height()), s.label, ls, Qt::AlignLeft);
        // Label and value are 3 px apart, the same gap place() counts into the width.
        paintOneLine(p, QRectF(r.left() + lw + 3, r.top(), r.width() - lw - 3, r.height()), s.value,
                     lineValueStyle(compactValueColor(s, c, id, c.ink2)), Qt::AlignLeft);
    }
}

// ---------------------------------------------------------------- title row

GameTitleRow::GameTitleRow(const QString& title, double size, Qt::Alignment align, QWidget* parent)
    : QWidget(parent), m_title(title), m_size(size), m_align(align) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(title);
    setObjectName(u"gameTitle"_s);
}

void GameTitleRow::setTitle(const QString& title, double size) {
    if (title == m_title && size == m_size) return;
    m_title = title;
    m_size = size;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void GameTitleRow::setAlignment(Qt::Alignment a) {
    m_align = a;
    update();
}

double GameTitleRow::naturalWidth() const {
    // The 15 is the 7 px disc and an 8 px gap before the title.
    return oneLineWidth(m_title, TovraContext::heading(this, {.size = m_size})) + 15;
}

QSize GameTitleRow::sizeHint() const {
    const double h = TovraContext::heading(this, {.size = m_size}).lineHeight();
    // Leaves a little more than the text needs, so the disc's glow has room around it.
    return QSize(int(std::ceil(naturalWidth())) + 8, int(std::ceil(h)) + 6);
}

QSize GameTitleRow::minimumSizeHint() const { return QSize(40, sizeHint().height()); }

void GameTitleRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const TovraTextStyle ts = TovraContext::heading(c, {.color = c.ink, .size = m_size});
    // Limits the text to what remains beside the disc and a 4 px reserve: a row of 120 px leaves
    // 101, and a longer title is elided.
    const double textW = std::min(oneLineWidth(m_title, ts) + 1, width() - 15.0 - 4);
    const double total = textW + 15;
    // Starts 2 px in when left-aligned. Centring counts disc and text as one group, so the title
    // itself sits a little right of the middle.
    double x = 2;
    if (m_align & Qt::AlignHCenter) x = (width() - total) / 2;
    const double cy = height() / 2.0;
    // The disc's glow: primary at alpha 120, blur 6.
    TovraShadowPainter::paint(p, QRectF(x, cy - 3.5, 7, 7), 3.5,
                              {TovraShadow{ColorMath::withAlpha(QColor(id.primary), 120), QPointF(0, 0), 6, 0}});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(id.primary));
    p.drawEllipse(QRectF(x, cy - 3.5, 7, 7));
    paintOneLine(p, QRectF(x + 15, 0, textW, height()), m_title, ts, Qt::AlignLeft);
}

// ---------------------------------------------------------------- GameHead

GameHead::GameHead(std::function<void()> onBack, QWidget* parent) : QWidget(parent) {
    // The bar reaches up under the window's title band; its row sits below it.
    setFixedHeight(64 + TovraWindowInsets::top());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* back = new GameRoundIconButton(gameBackArrowIcon(), 20, u"返回"_s, 42, this);
    back->setObjectName(u"gameHeadBack"_s);
    connect(back, &Pressable::activated, this, [onBack] {
        if (onBack) onBack();
    });
    m_back = back;
    auto* brand = new QWidget(this);
    // The brand is only decoration; presses on it go through to the header.
    brand->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(brand);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new TovraLogo(40, 120, brand));
    auto* name = new TovraLabel(u"zivo"_s, TovraLabel::body(14, [](const TovraColors& c) { return c.ink; }, 500));
    name->setContentsMargins(0, 0, 1, 1);
    row->addWidget(name);
    m_brand = brand;
    m_me = new GameMeButton(this);
}

QSize GameHead::sizeHint() const { return QSize(360, 64); }

void GameHead::resizeEvent(QResizeEvent*) {
    // Outside tests the account button keeps a further 118 px from the right edge. In a test a 360
    // px header puts it at 360 - 14 - 38 = 308.
    const int rightFree = 14 + (Platform::isTest() ? 0 : 118);
    // Decided by the size of the whole window, not of the header, and checked again on each
    // resize, so the back button comes and goes with the window's form.
    const bool duo = TovraForm::duoDevice(window()->size());
    m_back->setVisible(!duo);
    const int band = TovraWindowInsets::top();
    const int row = height() - band;
    m_back->setGeometry(14, band + (row - 42) / 2, 42, 42);
    const QSize b = m_brand->sizeHint();
    // Keeps 58 px free on both sides, enough for the back button, which ends at 56, while the
    // brand stays in the true middle. A 360 px header leaves it 244.
    const int avail = std::max(0, width() - 2 * 58);
    const int bw = std::min(b.width(), avail);
    m_brand->setGeometry((width() - bw) / 2, band + (row - b.height()) / 2, bw, b.height());
    m_me->setGeometry(width() - rightFree - 38, band + (row - 38) / 2, 38, 38);
}

void GameHead::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    // Fills the full height including the window's title band, so bar and band look like one
    // surface; the hairline marks only the lower edge.
    p.fillRect(rect(), c.surface);
    p.fillRect(QRectF(0, height() - 1, width(), 1), c.line);
}
