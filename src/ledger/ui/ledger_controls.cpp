/*
 * Paints and lays out the ledger's small controls by hand on top of QWidget, QLabel, QLineEdit and
 * the app's Pressable. Colours and type styles are looked up through TovraContext and LedgerTypeX
 * while painting, so a skin change mostly needs a repaint; the amount field keeps its colours in a
 * style sheet and rebuilds it instead. The kind toggle, month switcher and category picker do not
 * change themselves on a tap: they emit a signal, and the owner answers through the setter, which
 * then moves or animates the display. Size hints repeat the paddings used in painting, so the two
 * must be edited together.
 */
#include "ledger/ui/ledger_controls.h"
#include "theme/color_math.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "ledger/ledger_dates.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_view_rules.h"
#include "theme/motion.h"
#include "theme/ui/native.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"

namespace {

// Blends channel by channel, alpha included: t = 0 gives a, t = 1 gives b. Going from alpha 0 to
// alpha 34 at t = 0.5 gives about 17. t is not clamped, so callers pass values from 0 to 1.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The curve is built on the first call and kept in a static, so the returned reference stays valid
// between animations.
const QEasingCurve& softCurve() {
    static const QEasingCurve c = TovraCurves::cubic(0.33, 1.0, 0.68, 1.0);
    return c;
}

}  // namespace

// ---------------------------------------------------------------- text

LedgerText::LedgerText(const QString& text, StyleFn style, QWidget* parent) : QLabel(parent), m_style(std::move(style)) {
    // Without PlainText, QLabel guesses the format, and a user's title that looks like markup
    // would be treated as rich text.
    setTextFormat(Qt::PlainText);
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A new style can change font metrics as well as colour, so the layout must ask for the size again
// before the repaint.
void LedgerText::setStyleFn(StyleFn style) {
    m_style = std::move(style);
    updateGeometry();
    update();
}

void LedgerText::setMaxLines(int n) {
    // Only 1 means a single line. Any other count, including the 0 that the empty state passes,
    // takes the wrapping branch here and in sizeHint and paintEvent.
    m_maxLines = n;
    setWordWrap(n != 1);
    // A fixed height would hold a wrapped text to its one-line hint.
    QSizePolicy policy(QSizePolicy::Preferred, n == 1 ? QSizePolicy::Fixed : QSizePolicy::Minimum);
    // Layouts call heightForWidth only when the policy carries this flag, so a wrapped text would
    // otherwise not grow as its column narrows.
    policy.setHeightForWidth(n != 1);
    setSizePolicy(policy);
    updateGeometry();
}

void LedgerText::setTextAlignment(Qt::Alignment a) {
    // This is the alignment paintEvent uses. QLabel's own setAlignment has no effect on the drawn
    // text, because QLabel's painting is replaced.
    m_align = a;
    update();
}

QSize LedgerText::sizeHint() const {
    // The style function is called on each measurement rather than cached, so the hint follows the
    // current skin. The extra pixel of width absorbs rounding, and the floor of one line height
    // keeps an empty text from collapsing its row.
    const QSizeF s = TovraText::measure(text(), m_style(this), 0, {.maxLines = m_maxLines, .wrap = m_maxLines != 1});
    return QSize(int(std::ceil(s.width())) + 1, int(std::ceil(std::max(s.height(), m_style(this).lineHeight()))));
}

// The width may shrink far below the text, to 12 for one line or 40 for wrapped text, so a tight
// row squeezes the label and the ellipsis takes over. The height is not allowed to shrink.
QSize LedgerText::minimumSizeHint() const { return QSize(m_maxLines == 1 ? 12 : 40, sizeHint().height()); }

int LedgerText::heightForWidth(int w) const {
    // Same floor as sizeHint: an empty text still claims one line at whatever width it is given.
    const QSizeF s = TovraText::measure(text(), m_style(this), w, {.maxLines = m_maxLines});
    return int(std::ceil(std::max(s.height(), m_style(this).lineHeight())));
}

// Replaces QLabel's painting altogether; the base class just stores the text. The options must
// match those in sizeHint, or the text would be measured one way and drawn another.
void LedgerText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    TovraText::paint(p, QRectF(rect()), text(), m_style(this),
                     {.alignment = m_align, .maxLines = m_maxLines, .wrap = m_maxLines != 1, .ellipsis = true});
}

bool LedgerText::event(QEvent* e) {
    // Fonts may differ between skins, so the geometry is refreshed too. The event still goes on to
    // QLabel afterwards.
    if (TovraContext::isSkinChange(e)) {
        updateGeometry();
        update();
    }
    return QLabel::event(e);
}

// ---------------------------------------------------------------- icon tile

void paintLedgerIconTile(QPainter& p, const QRectF& r, const QWidget* w, const QString& icon, const QColor& color,
                         bool selected, bool tinted) {
    // Shared by the standalone tile, the entry rows and the category cells. The widget w serves
    // only to find the palette; the drawing goes wherever r lies in p.
    const TovraColors c = TovraContext::c(w);
    const double rad = std::min(AppRadii::small(), r.width() / 2);
    // Four cases: tinted and selected gives the colour at alpha 54, tinted alone 28, selected
    // alone 48, and neither gives the neutral surface2. An untinted, unselected tile therefore
    // shows nothing of its colour.
    QColor fill = tinted && selected ? ColorMath::withAlpha(color, 54) : tinted ? ColorMath::withAlpha(color, 28) : selected ? ColorMath::withAlpha(color, 48) : c.surface2;
    QPainterPath path;
    path.addRoundedRect(r, rad, rad);
    p.fillPath(path, fill);
    const double bw = selected ? 1.3 : 1.0;
    p.setPen(QPen(selected ? ColorMath::withAlpha(color, 150) : c.line, bw));
    p.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the outline is inset by half its width and the corner radius
    // shrinks by the same amount. For a selected tile that is 0.65 on each side, which keeps the
    // stroke inside r and parallel to the fill's edge.
    p.drawRoundedRect(r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), rad - bw / 2, rad - bw / 2);
    // The glyph is a centred square of 46% of the tile's width: 17.48 in a 38-pixel tile. It takes
    // the category colour only when selected, even if the tile is tinted.
    const double g = 0.46 * r.width();
    AppIcon::paint(p, QRectF(r.center().x() - g / 2, r.center().y() - g / 2, g, g), strokeSvg(ledgerCategoryIcon(icon), 1.9),
                   selected ? color : c.ink2);
}

LedgerIconTile::LedgerIconTile(const QString& icon, const QColor& color, double size, bool selected, bool tinted, QWidget* parent)
    : Pressable(parent), m_icon(icon), m_color(color), m_size(size), m_selected(selected), m_tinted(tinted) {
    setFixedSize(int(size), int(size));
    setStyle({.pressedScale = 0.94, .radius = AppRadii::small(), .hoverLift = 0, .hoverShadow = false});
    // The tile starts inactive, unlike the cells and segments below, because it normally serves as
    // a picture.
    setActive(false);
}

void LedgerIconTile::setSelected(bool on) {
    m_selected = on;
    update();
}
void LedgerIconTile::setColor(const QColor& c) {
    m_color = c;
    update();
}
void LedgerIconTile::setIcon(const QString& key) {
    m_icon = key;
    update();
}

void LedgerIconTile::setColorRole(LedgerRole role) {
    // While a role is set it wins over m_color, so a later setColor does not show. The role is
    // asked at paint time with the current palette, which lets the tile follow the skin where a
    // stored colour could not.
    m_role = std::move(role);
    update();
}

void LedgerIconTile::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    paintLedgerIconTile(p, QRectF(rect()), this, m_icon, m_role ? m_role(TovraContext::c(this)) : m_color, m_selected, m_tinted);
}

// ---------------------------------------------------------------- glyph

LedgerGlyph::LedgerGlyph(const QString& svg, double size, LedgerRole role, QWidget* parent)
    : QWidget(parent), m_svg(svg), m_size(size), m_role(std::move(role)) {
    setFixedSize(int(size), int(size));
}

void LedgerGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The role is called without a test for empty, unlike in LedgerIconTile, so a glyph has to be
    // given one.
    AppIcon::paint(p, QRectF(rect()), m_svg, m_role(TovraContext::c(this)));
}

bool LedgerGlyph::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- kind toggle

class LedgerKindSegment : public Pressable {
public:
    LedgerKindSegment(LedgerKind kind, const QString& label, bool compact, QWidget* parent)
        : Pressable(parent), m_kind(kind), m_label(label), m_compact(compact) {
        setStyle({.pressedScale = 0.97, .radius = 999, .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setAccessibleName(label);
        // Starts at 0, the unselected look; LedgerKindToggle's constructor then jumps the right
        // segment to 1. The value drives both the fill and the text colour.
        m_sel = new MotionValue(static_cast<QWidget*>(this), 0.0);
    }
    void setSelected(bool on, bool animate) {
        // A tap fades over 260 ms, subject to TovraMotion::guard. The constructor passes animate =
        // false so that the first paint already shows the final state.
        if (animate) m_sel->animateTo(on ? 1 : 0, TovraMotion::guard(260), softCurve());
        else m_sel->jumpTo(on ? 1 : 0);
    }
    // Reads the target, not the value in motion, so a segment counts as selected as soon as its
    // animation starts. The targets are just 0 and 1, and 0.5 separates them.
    bool selected() const { return m_sel->target() > 0.5; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const double t = m_sel->value();
        p.setRenderHint(QPainter::Antialiasing);
        // Expense needs its alpha chosen here, 70 on a dark palette and 34 on a light one, whereas
        // the income fill is taken from the palette as it is.
        const QColor onFill = m_kind == LedgerKind::expense ? ColorMath::withAlpha(c.stamp, c.dark ? 70 : 34) : c.mintSoft;
        const QColor onText = m_kind == LedgerKind::expense ? c.stamp : c.mintInk;
        const QRectF r(rect());
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        // The fade starts from the same colour at alpha 0, so only the opacity moves and no
        // foreign hue shows on the way. On a dark palette the expense fill passes alpha 35 at t =
        // 0.5.
        p.fillPath(path, mix(ColorMath::withAlpha(onFill, 0), onFill, t));
        TovraText::paint(p, r, m_label, LedgerTypeX::lui(this, m_compact ? 14 : 15, {.color = mix(c.inkSoft, onText, t), .weight = 700}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
    }

private:
    LedgerKind m_kind;
    QString m_label;
    bool m_compact;
    MotionValue* m_sel;
};

LedgerKindToggle::LedgerKindToggle(LedgerKind kind, bool compact, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_compact(compact) {
    setObjectName(QStringLiteral("LedgerKindToggle"));
    // Less the 3-pixel inset from resizeEvent on both sides, the segments come out 32 or 38 high.
    setFixedHeight(compact ? 38 : 44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_expense = new LedgerKindSegment(LedgerKind::expense, QStringLiteral("支出"), compact, this);
    m_income = new LedgerKindSegment(LedgerKind::income, QStringLiteral("收入"), compact, this);
    m_expense->setObjectName(QStringLiteral("ledger-kind-expense"));
    m_income->setObjectName(QStringLiteral("ledger-kind-income"));
    m_expense->setSelected(kind == LedgerKind::expense, false);
    m_income->setSelected(kind == LedgerKind::income, false);
    // A tap only announces the kind. m_kind and the highlight stay as they are until the owner
    // calls setKind, so an owner can also refuse the change.
    connect(m_expense, &Pressable::activated, this, [this] { emit changed(LedgerKind::expense); });
    connect(m_income, &Pressable::activated, this, [this] { emit changed(LedgerKind::income); });
    setTabOrder(m_expense, m_income);
}

Pressable* LedgerKindToggle::segment(LedgerKind k) const {
    return k == LedgerKind::expense ? static_cast<Pressable*>(m_expense) : m_income;
}

void LedgerKindToggle::setKind(LedgerKind kind) {
    // Setting the present kind again does nothing, so an owner may echo the value back without
    // restarting the fade.
    if (kind == m_kind) return;
    m_kind = kind;
    m_expense->setSelected(kind == LedgerKind::expense, true);
    m_income->setSelected(kind == LedgerKind::income, true);
}

QSize LedgerKindToggle::sizeHint() const { return QSize(m_compact ? 180 : 240, height()); }

void LedgerKindToggle::resizeEvent(QResizeEvent*) {
    const QRect inner = rect().adjusted(3, 3, -3, -3);
    // Integer halving can lose a pixel, so the second segment takes the remainder. A toggle 181
    // wide has 175 inside: 87 for expense and 88 for income, with no gap at the right edge.
    const int half = inner.width() / 2;
    m_expense->setGeometry(inner.x(), inner.y(), half, inner.height());
    m_income->setGeometry(inner.x() + half, inner.y(), inner.width() - half, inner.height());
}

void LedgerKindToggle::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel pen on whole pixels, so the line stays crisp and is
    // not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.line, 1));
    p.setBrush(c.surface);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

bool LedgerKindToggle::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- month switcher

class LedgerMonthPill : public Pressable {
public:
    explicit LedgerMonthPill(QWidget* parent) : Pressable(parent) {
        setStyle({.pressedScale = 0.96, .radius = 999, .hoverLift = 2});
        setObjectName(QStringLiteral("ledger-month-pill"));
    }
    // Takes a month key and stores the label made from it. The current month is shown tinted and
    // inactive, since the pill's one action is to return to that month.
    void setMonth(const QString& m, bool current) {
        m_label = LedgerDates::monthLabel(m);
        m_current = current;
        setAccessibleName(m_label);
        setActive(!current);
        updateGeometry();
        update();
    }
    bool current() const { return m_current; }
    QSize sizeHint() const override {
        const QSizeF t = TovraText::measure(m_label, LedgerTypeX::lui(this, 13, {.weight = 700}), 0, {.maxLines = 1});
        // Left padding 12, icon 13, gap 5, text, right padding 12. paintContent starts the text at
        // 30 and leaves 10 on the right, which gives it 2 pixels to spare: a text 60 wide yields a
        // pill of 102 and a text box of 62.
        return QSize(int(std::ceil(12 + 13 + 5 + t.width() + 12)), int(std::ceil(std::max(13.0, t.height()) + 14)));
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The tint goes over the plain surface already drawn, at 12% opacity and without a pen, so
        // the pill keeps the surface showing through.
        if (m_current) {
            QColor tint = c.accent;
            tint.setAlphaF(0.12f);
            p.setBrush(tint);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        const double iy = r.center().y() - 6.5;
        AppIcon::paint(p, QRectF(12, iy, 13, 13),
                       strokeSvg(QStringLiteral("<path d=\"M8 3v3M16 3v3M3.5 9.5h17\"/><path d=\"M8.6 14.2l2.4 2.4 4.6-4.8\"/>"
                                                "<rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" rx=\"3.4\"/>"),
                                 1.9),
                       c.accentInk);
        TovraText::paint(p, QRectF(30, 0, width() - 30 - 10, height()), m_label, LedgerTypeX::lui(this, 13, {.weight = 700}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }

private:
    QString m_label;
    bool m_current = false;
};

LedgerMonthSwitcher::LedgerMonthSwitcher(const QString& month, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_prev = new TovraGlassIconButton(strokeSvg(QStringLiteral("<path d=\"m15 18-6-6 6-6\"/>"), 2.0), QStringLiteral("上个月"), 30, this);
    m_next = new TovraGlassIconButton(strokeSvg(QStringLiteral("<path d=\"m9 18 6-6-6-6\"/>"), 2.0), QStringLiteral("下个月"), 30, this);
    m_pill = new LedgerMonthPill(this);
    row->addWidget(m_prev);
    row->addWidget(m_pill);
    row->addWidget(m_next);
    // The lambda captures this and reads m_month when tapped, so the step starts from the month
    // last set. As m_month does not move here, the owner has to call setMonth for a second tap to
    // go further.
    connect(m_prev, &Pressable::activated, this, [this] { emit changed(LedgerDates::monthKeyOfOffset(m_month, -1)); });
    connect(m_next, &Pressable::activated, this, [this] { emit changed(LedgerDates::monthKeyOfOffset(m_month, 1)); });
    connect(m_pill, &Pressable::activated, this, [this] {
        // The clock is asked again at the tap, so the month emitted is the one current at that
        // moment rather than at construction.
        if (!isCurrent()) emit changed(LedgerDates::monthKey(Clock::now()));
    });
    // Has to come after the pill is created, because setMonth writes to it.
    setMonth(month);
}

Pressable* LedgerMonthSwitcher::pill() const { return m_pill; }

// Compares month keys against a fresh clock reading on each call; nothing is cached. The pill's
// look, however, is settled only when setMonth runs.
bool LedgerMonthSwitcher::isCurrent() const { return m_month == LedgerDates::monthKey(Clock::now()); }

void LedgerMonthSwitcher::setMonth(const QString& month) {
    m_month = month;
    m_pill->setMonth(month, isCurrent());
}

// ---------------------------------------------------------------- progress

LedgerProgress::LedgerProgress(double value, std::optional<QColor> color, std::optional<QColor> endColor, double height,
                               bool over, QWidget* parent)
    : QWidget(parent), m_value(value), m_color(color), m_endColor(endColor), m_height(height), m_over(over) {
    // Rounded up so that a fractional height does not lose part of the bar.
    setFixedHeight(int(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LedgerProgress::setValue(double v, bool over) {
    m_value = v;
    m_over = over;
    update();
}

// NaN and both infinities, such as from a division by a zero budget, give an empty bar; other
// values are clamped, so 1.4 fills it just as 1.0 does. Overspending is therefore shown by the
// m_over colour and not by length.
double LedgerProgress::fillFraction() const { return std::isfinite(m_value) ? std::clamp(m_value, 0.0, 1.0) : 0.0; }

void LedgerProgress::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath clip;
    clip.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // A very short fill is narrower than its own round ends, so the clip to the track's pill shape
    // keeps it from poking out at the left corners.
    p.setClipPath(clip);
    QColor track = c.line;
    // Scales the line colour's own alpha instead of replacing it, so a faint line stays faint: 255
    // becomes 120, and 51 becomes 24.
    track.setAlphaF(float(track.alphaF() * 120.0 / 255.0));
    p.fillRect(r, track);
    const double f = fillFraction();
    if (f <= 0) return;
    const QRectF fill(r.x(), r.y(), r.width() * f, r.height());
    QPainterPath fp;
    fp.addRoundedRect(fill, r.height() / 2, r.height() / 2);
    // When over, the bar is one flat stamp colour, and both the chosen colour and the end colour
    // are ignored.
    if (m_over) {
        p.fillPath(fp, c.stamp);
    } else {
        // The gradient spans the filled part, not the track, so the end colour sits at the tip
        // whatever the value is.
        QLinearGradient g(fill.topLeft(), fill.topRight());
        g.setColorAt(0, ColorMath::withAlpha(m_color.value_or(c.accent), 210));
        g.setColorAt(1, m_endColor.value_or(c.accent2));
        p.fillPath(fp, g);
    }
}

bool LedgerProgress::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- stat

LedgerStat::LedgerStat(const QString& label, const QString& value, const QString& note, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), m_label(label), m_value(value), m_note(note), m_color(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(label + QLatin1Char(' ') + value);
}

void LedgerStat::setValue(const QString& value, const QString& note) {
    m_value = value;
    m_note = note;
    // A note may have appeared or gone, which changes the height, so the fixed height has to be
    // taken again from sizeHint.
    setFixedHeight(sizeHint().height());
    update();
}

QSize LedgerStat::sizeHint() const {
    // Label line, gap 3 and a value row of 20; a note adds a gap of 3 and its own line. With line
    // heights of 16 and 15 that makes 39 without a note and 57 with one.
    double h = LedgerTypeX::lui(this, 12).lineHeight() + 3 + 20;
    if (!m_note.isEmpty()) h += 3 + LedgerTypeX::lui(this, 11).lineHeight();
    // Only the value widens the hint, with 60 as the least. A long label or note does not, and has
    // to fit the width the layout gives.
    const double w = TovraText::measure(m_value, LedgerTypeX::lhand(this, std::nullopt, 20, {.height = 1.0, .weight = 700}), 0).width();
    return QSize(int(std::ceil(std::max(60.0, w))), int(std::ceil(h)));
}

void LedgerStat::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    TovraTextStyle ls = LedgerTypeX::lui(this, 12, {.color = c.inkSoft, .letterSpacing = 0.2});
    double y = TovraText::paint(p, QRectF(0, 0, width(), ls.lineHeight()), m_label, ls, {.maxLines = 1});
    y += 3;
    TovraTextStyle vs = LedgerTypeX::lhand(this, m_color.value_or(c.ink), 20, {.height = 1.0, .weight = 700});
    const double natural = TovraText::measure(m_value, vs, 0, {.maxLines = 1}).width();
    // A value 150 wide in a widget of 100 drops from size 20 to about 13.3. Its box stays 20 high,
    // so the note below does not shift.
    if (natural > width() && natural > 0) vs.size *= width() / natural;  // scale down, never up
    TovraText::paint(p, QRectF(0, y, width(), 20), m_value, vs, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    y += 20;
    if (!m_note.isEmpty())
        TovraText::paint(p, QRectF(0, y + 3, width(), height() - y - 3), m_note, LedgerTypeX::lui(this, 11, {.color = c.inkSoft}),
                         {.maxLines = 1});
}

bool LedgerStat::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- section title

LedgerSectionTitle::LedgerSectionTitle(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    m_title = new LedgerText(title, [](const QWidget* w) { return LedgerTypeX::lheading(w, 18); }, this);
    m_title->setContentsMargins(12, 0, 0, 0);
    m_title->setStyleFn([](const QWidget* w) { return LedgerTypeX::lheading(w, 18); });
    m_subtitle = new LedgerText(subtitle, [](const QWidget* w) { return LedgerTypeX::lui(w, 12, {.color = TovraContext::c(w).inkSoft}); }, this);
    // A visible LedgerText claims a full line even when empty, so an empty subtitle is hidden to
    // give its space back. setTexts repeats this rule.
    m_subtitle->setVisible(!subtitle.isEmpty());
    auto* titleRow = new QHBoxLayout;
    // The 12 pixels on the left leave room for the 4-pixel accent bar that paintEvent draws on
    // this widget, beside the title and not inside it.
    titleRow->setContentsMargins(12, 0, 0, 0);
    titleRow->addWidget(m_title, 1);
    col->addLayout(titleRow);
    auto* subRow = new QHBoxLayout;
    subRow->setContentsMargins(12, 0, 0, 0);
    subRow->addWidget(m_subtitle, 1);
    col->addLayout(subRow);
    row->addLayout(col, 1);
    // trailing may be null. Otherwise it keeps its natural width at the bottom right, while the
    // text column takes the stretch.
    if (trailing) row->addWidget(trailing, 0, Qt::AlignBottom);
    m_title->setContentsMargins(0, 0, 0, 0);
}

void LedgerSectionTitle::setTexts(const QString& title, const QString& subtitle) {
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void LedgerSectionTitle::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bar follows the title's laid-out geometry, so it stays level with the title when the
    // subtitle appears or the row grows. Its height is 0.72 of the heading size 18, or 12.96; if
    // that size changes, this line must change with it.
    const QRect t = m_title->geometry();
    const double h = 0.72 * 18;
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawRoundedRect(QRectF(0, t.center().y() - h / 2, 4, h), std::min(AppRadii::xs(), 2.0), std::min(AppRadii::xs(), 2.0));
}

// ---------------------------------------------------------------- entry row

LedgerEntryRow::LedgerEntryRow(const LedgerEntry& entry, const LedgerCategory& category, QWidget* parent)
    : Pressable(parent), m_entry(entry), m_category(category) {
    setStyle({.pressedScale = 0.985, .radius = AppRadii::inner(), .hoverLift = 0});
    setActive(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(titleText() + QLatin1Char(' ') + amountText());
}

QString LedgerEntryRow::titleText() const { return ledgerEntryTitle(m_entry, m_category); }
QString LedgerEntryRow::metaText() const { return ledgerEntryMeta(m_entry, m_category); }
QString LedgerEntryRow::amountText() const { return ledgerEntryAmount(m_entry); }
QColor LedgerEntryRow::amountColor() const {
    const TovraColors c = TovraContext::c(this);
    // Only income is coloured; other entries use plain ink.
    return m_entry.kind() == LedgerKind::income ? c.mintInk : c.ink;
}

QSize LedgerEntryRow::sizeHint() const {
    const double text = LedgerTypeX::lui(this, 15).lineHeight() + 2 + LedgerTypeX::lui(this, 11).lineHeight();
    // The taller of the 38-pixel tile and the two text lines, plus 9 above and 9 below. When the
    // tile is taller, the row is 56 high.
    return QSize(300, int(std::ceil(std::max(38.0, text) + 18)));
}

void LedgerEntryRow::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    paintLedgerIconTile(p, QRectF(4, cy - 19, 38, 38), this, m_category.iconKey, QColor::fromRgba(m_category.color), false, true);
    const TovraTextStyle amount = LedgerTypeX::lhand(this, amountColor(), 16, {.weight = 700});
    // The amount is measured first because it is never shortened for the title; the title and meta
    // line get what is left. The extra pixel guards against rounding.
    const double aw = TovraText::measure(amountText(), amount, 0, {.maxLines = 1}).width() + 1;
    TovraText::paint(p, QRectF(width() - 4 - aw, 0, aw, height()), amountText(), amount,
                     {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1});
    const double x = 4 + 38 + 10;
    // Takes off the right margin 4, the amount, a gap of 8 and the text's start x. In a row 300
    // wide with aw = 61, x is 52 and 175 remain for the title.
    const double tw = width() - 4 - aw - 8 - x;
    const TovraTextStyle ts = LedgerTypeX::lui(this, 15, {.weight = 700});
    const TovraTextStyle ms = LedgerTypeX::lui(this, 11, {.color = c.inkSoft});
    const double th = ts.lineHeight() + 2 + ms.lineHeight();
    // The two lines are centred as one block around the tile's middle, so both stay aligned
    // whatever the row's height.
    const double y = cy - th / 2;
    TovraText::paint(p, QRectF(x, y, tw, ts.lineHeight()), titleText(), ts, {.maxLines = 1, .wrap = false});
    TovraText::paint(p, QRectF(x, y + ts.lineHeight() + 2, tw, ms.lineHeight()), metaText(), ms, {.maxLines = 1, .wrap = false});
}

// ---------------------------------------------------------------- empty state

namespace {
// A filled pill sized by its label: 16 pixels of padding left and right, 9 above and below. A text
// of 52 by 17 gives a button of 84 by 35. The fixed size policy stops a layout from stretching it.
class LedgerPillButton : public Pressable {
public:
    LedgerPillButton(const QString& label, QWidget* parent) : Pressable(parent), m_label(label) {
        setStyle({.pressedScale = 0.96, .radius = 999, .hoverLift = 2});
        setActive(true);
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QSizeF t = TovraText::measure(m_label, LedgerTypeX::lui(this, 13, {.weight = 700}), 0, {.maxLines = 1});
        return QSize(int(std::ceil(t.width() + 32)), int(std::ceil(t.height() + 18)));
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        TovraText::paint(p, QRectF(rect()), m_label, LedgerTypeX::lui(this, 13, {.color = c.onAccent, .weight = 700}),
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
    }

private:
    QString m_label;
};
}  // namespace

LedgerEmptyState::LedgerEmptyState(const QString& title, const QString& message, const QString& actionLabel, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LedgerEmptyState"));
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    // The colour passed is an invalid QColor; the role set on the next line supplies the accent
    // whenever the tile paints. The tile needs no parent here, as adding head to the body's layout
    // gives it one.
    auto* tile = new LedgerIconTile(QStringLiteral("wallet"), QColor(), 42);
    tile->setColorRole([](const TovraColors& c) { return c.accent; });
    head->addWidget(tile);
    head->addWidget(new LedgerText(title, [](const QWidget* w) { return LedgerTypeX::lheading(w, 18); }), 1);
    col->addLayout(head);
    col->addSpacing(10);
    auto* msg = new LedgerText(message, [](const QWidget* w) {
        return LedgerTypeX::lui(w, 13, {.color = TovraContext::c(w).inkSoft, .height = 1.5});
    });
    // Turns on wrapping and height-for-width, so the message grows downwards in a narrow window
    // where the default single line would be cut.
    msg->setMaxLines(0);
    col->addWidget(msg);
    col->addSpacing(12);
    m_action = new LedgerPillButton(actionLabel, body);
    col->addWidget(m_action, 0, Qt::AlignLeft);
    // Joins signal to signal, so the button's tap leaves this widget as action() with no slot
    // between.
    connect(m_action, &Pressable::activated, this, &LedgerEmptyState::action);
    auto* card = new TovraCard(body);
    card->setPadding(QMargins(18, 20, 18, 18));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(card);
}

// ---------------------------------------------------------------- category picker

LedgerCategoryCell::LedgerCategoryCell(const LedgerCategory& category, bool selected, QWidget* parent)
    : Pressable(parent), m_category(category), m_selected(selected) {
    setStyle({.pressedScale = 0.94, .radius = AppRadii::inner(), .hoverLift = 0, .hoverShadow = false});
    setActive(true);
    setAccessibleName(category.name);
    setObjectName(QStringLiteral("ledger-category-") + category.id);
    // Starts at its end position, so a cell created as selected does not fade in on first show.
    m_sel = new MotionValue(static_cast<QWidget*>(this), selected ? 1.0 : 0.0);
}

void LedgerCategoryCell::setSelected(bool on) {
    if (on == m_selected) return;
    // m_selected flips at once while m_sel takes 160 ms. In paintContent the icon tile and the
    // font weight therefore switch immediately, and just the box's fill and border glide.
    m_selected = on;
    m_sel->animateTo(on ? 1 : 0, TovraMotion::guard(160), softCurve());
}

void LedgerCategoryCell::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const double t = m_sel->value();
    const QColor color = QColor::fromRgba(m_category.color);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = AppRadii::inner();
    // The border grows from 1.0 to 1.6, and the inset is half of it at each moment, 0.65 at t =
    // 0.5. The outer edge so stays still while the line thickens inwards.
    const double bw = 1.0 + 0.6 * t;
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    // Alpha 110, but never more opaque than the palette's own surface (the
    // dark one is a faint white that would turn into a grey block).
    p.setBrush(mix(ColorMath::withAlpha(c.surface, std::min(110, c.surface.alpha())), ColorMath::withAlpha(color, 34), t));
    p.setPen(QPen(mix(c.line2, ColorMath::withAlpha(color, 190), t), bw));
    p.drawRoundedRect(box, r, r);
    const double tile = 34;
    const double top = 9;
    paintLedgerIconTile(p, QRectF(width() / 2.0 - tile / 2, top, tile, tile), this, m_category.iconKey, color, m_selected, true);
    // The name starts at 48, that is 9 above the tile, 34 of tile and a gap of 5, and keeps 9 free
    // below. Changing the tile size here also affects how much of kHeight is left for it.
    TovraText::paint(p, QRectF(4, top + tile + 5, width() - 8, height() - top - tile - 5 - 9), m_category.name,
                     LedgerTypeX::lui(this, 13, {.weight = m_selected ? 700 : 500}),
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false});
}

LedgerCategoryPicker::LedgerCategoryPicker(const QList<LedgerCategory>& categories, const QString& selectedId, bool compact,
                                           QWidget* parent)
    : QWidget(parent), m_compact(compact) {
    setObjectName(QStringLiteral("LedgerCategoryPicker"));
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height depends on how many columns fit, so the layout must ask heightForWidth instead of
    // relying on the hint for a width of 360.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setCategories(categories, selectedId);
}

void LedgerCategoryPicker::setCategories(const QList<LedgerCategory>& categories, const QString& selectedId) {
    // Cells of the same categories are kept, so a new selection animates.
    bool same = categories.size() == m_cells.size();
    // Compares position by position, so a reordered or edited category also forces a rebuild. If
    // the sizes differ the loop does not run, which keeps the index within m_cells.
    for (int i = 0; same && i < categories.size(); ++i) same = m_cells[i]->category() == categories[i];
    if (same) {
        for (LedgerCategoryCell* cell : m_cells) cell->setSelected(cell->category().id == selectedId);
        return;
    }
    // Deletes the cells at once and clears the list right after, so that relayout cannot reach a
    // dangling pointer.
    qDeleteAll(m_cells);
    m_cells.clear();
    QWidget* prev = nullptr;
    for (const LedgerCategory& cat : categories) {
        auto* cell = new LedgerCategoryCell(cat, cat.id == selectedId, this);
        // Captures the category by value, because the loop's reference belongs to the caller's
        // list, which may be gone by the time of the tap.
        connect(cell, &Pressable::activated, this, [this, cat] { emit selected(cat); });
        // Children added to a parent that is already visible stay hidden until shown.
        cell->show();
        cell->installEventFilter(this);
        if (prev) setTabOrder(prev, cell);
        prev = cell;
        m_cells.append(cell);
    }
    updateGeometry();
    // Called directly because a new set of cells need not change the picker's size, and then no
    // resizeEvent would place them.
    relayout();
}

int LedgerCategoryPicker::columns() const { return ledgerPickerColumns(width()); }

int LedgerCategoryPicker::heightForWidth(int w) const {
    const int n = ledgerPickerColumns(w);
    // Division rounded up: 11 cells in 4 columns give (11 + 3) / 4 = 3 rows. ledgerPickerColumns
    // must return at least 1 here. No cells means no rows, and the test below avoids a negative
    // height from (rows - 1).
    const int rows = (int(m_cells.size()) + n - 1) / n;
    const int s = m_compact ? 6 : 8;
    return rows == 0 ? 0 : rows * LedgerCategoryCell::kHeight + (rows - 1) * s;
}

QSize LedgerCategoryPicker::sizeHint() const { return QSize(360, heightForWidth(360)); }

void LedgerCategoryPicker::resizeEvent(QResizeEvent*) { relayout(); }

bool LedgerCategoryPicker::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QWidget::eventFilter(o, e);
    const int key = static_cast<QKeyEvent*>(e)->key();
    const int n = columns();
    // Left and right step by one cell and may cross into the neighbouring row; up and down step by
    // a whole row. The column count is read at the key press, so it matches the present width.
    const int delta = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -n : key == Qt::Key_Down ? n : 0;
    const int i = int(m_cells.indexOf(static_cast<LedgerCategoryCell*>(o)));
    if (delta == 0 || i < 0) return QWidget::eventFilter(o, e);
    const int j = i + delta;
    // A step beyond either end moves nothing, yet the key is still consumed so it does not travel
    // on to a parent. With 11 cells in 4 columns, down from index 9 aims at 13 and the focus
    // stays.
    if (j >= 0 && j < m_cells.size()) m_cells[j]->setFocus(Qt::TabFocusReason);
    return true;
}

void LedgerCategoryPicker::relayout() {
    const double w = width();
    const int n = ledgerPickerColumns(w);
    const double s = m_compact ? 6 : 8;
    const double cw = ledgerPickerCellWidth(w, m_compact);
    for (int i = 0; i < m_cells.size(); ++i) {
        const int col = i % n, row = i / n;
        // Rounds both edges from the exact position instead of adding up rounded widths, so errors
        // do not build up across a row. With cw = 80.4 and s = 8 the cells span 0 to 80, 88 to 169
        // and 177 to 257: widths vary by a pixel, gaps stay 8.
        const int x0 = int(std::round(col * (cw + s)));
        const int x1 = int(std::round(col * (cw + s) + cw));
        m_cells[i]->setGeometry(x0, row * int(LedgerCategoryCell::kHeight + s), x1 - x0, LedgerCategoryCell::kHeight);
    }
}

// ---------------------------------------------------------------- chip

LedgerChip::LedgerChip(const QString& label, std::optional<QColor> color, const QString& icon, bool tappable, bool filled,
                       QWidget* parent)
    : Pressable(parent), m_label(label), m_color(color), m_icon(icon), m_filled(filled) {
    setStyle({.pressedScale = 0.95, .radius = 999, .hoverLift = 0, .hoverShadow = false});
    setActive(tappable);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LedgerChip::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    // The fixed policy ties the width to sizeHint, so the layout has to be told when the label's
    // length changes.
    updateGeometry();
    update();
}

void LedgerChip::setFilled(bool on) {
    m_filled = on;
    update();
}

void LedgerChip::setColorRole(LedgerRole role) {
    m_role = std::move(role);
    update();
}

QColor LedgerChip::chipColor() const {
    const TovraColors c = TovraContext::c(this);
    // A role comes first, then the fixed colour, then accentInk. Outline, fill, icon and text all
    // derive from this one colour.
    return m_role ? m_role(c) : m_color.value_or(c.accentInk);
}

QSize LedgerChip::sizeHint() const {
    const QSizeF t = TovraText::measure(m_label, LedgerTypeX::lui(this, 11, {.weight = 700}), 0, {.maxLines = 1});
    const double iw = m_icon.isEmpty() ? 0 : 11 + 3;
    // Padding of 8 on each side plus 14 for an icon and its gap. paintContent leaves only 6 on the
    // right, so the text has 2 pixels to spare: a 40-wide label with an icon makes a chip of 70
    // and a text box of 42.
    return QSize(int(std::ceil(16 + iw + t.width())), int(std::ceil(8 + std::max(11.0, t.height()))));
}

void LedgerChip::paintContent(QPainter& p) {
    const QColor col = chipColor();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ColorMath::withAlpha(col, 90), 1));
    p.setBrush(m_filled ? ColorMath::withAlpha(col, 30) : QColor(Qt::transparent));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    double x = 8;
    if (!m_icon.isEmpty()) {
        AppIcon::paint(p, QRectF(x, height() / 2.0 - 5.5, 11, 11), strokeSvg(m_icon, 2.0), col);
        x += 14;
    }
    TovraText::paint(p, QRectF(x, 0, width() - x - 6, height()), m_label, LedgerTypeX::lui(this, 11, {.color = col, .weight = 700}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
}

// ---------------------------------------------------------------- wrap

LedgerWrap::LedgerWrap(int hSpacing, int vSpacing, QWidget* parent) : QWidget(parent), m_h(hSpacing), m_v(vSpacing) {
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void LedgerWrap::addItem(QWidget* w) {
    // The wrap becomes the item's parent, and clearItems later deletes it, so callers must not
    // keep the pointer beyond that. setParent also hides a widget, which is why show follows.
    w->setParent(this);
    w->show();
    if (!m_items.isEmpty()) setTabOrder(m_items.last(), w);
    m_items.append(w);
    updateGeometry();
    place(width(), true);
}

void LedgerWrap::clearItems() {
    qDeleteAll(m_items);
    m_items.clear();
    updateGeometry();
}

// One routine both measures and places, so heightForWidth cannot disagree with the actual layout.
// With apply false it moves nothing.
int LedgerWrap::place(int width, bool apply) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* w : m_items) {
        const QSize s = w->sizeHint();
        // The test x > 0 keeps an item wider than the line on its present row instead of leaving
        // an empty one above it. With width 100, spacing 8 and three items of 40, the first two
        // start at 0 and 48; the third would run from 96 to 136, so it wraps.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += line + m_v;
            line = 0;
        }
        if (apply) w->setGeometry(x, y, s.width(), s.height());
        x += s.width() + m_h;
        line = std::max(line, s.height());
    }
    return m_items.isEmpty() ? 0 : y + line;
}

int LedgerWrap::heightForWidth(int w) const { return place(w, false); }
// Before the first layout the width is 0, which would put each item on a row of its own, so 320
// stands in until a real width exists.
QSize LedgerWrap::sizeHint() const { return QSize(320, heightForWidth(width() > 0 ? width() : 320)); }
void LedgerWrap::resizeEvent(QResizeEvent*) { place(width(), true); }

// ---------------------------------------------------------------- sheet bits

LedgerDragHandle::LedgerDragHandle(QWidget* parent) : QWidget(parent) { setFixedSize(44, 4); }

void LedgerDragHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(TovraContext::c(this).line2);
    p.drawRoundedRect(QRectF(rect()), 2, 2);
}

bool LedgerDragHandle::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

LedgerAmountEdit::LedgerAmountEdit(double size, QWidget* parent) : QLineEdit(parent), m_size(size) {
    setFrame(false);
    setPlaceholderText(QStringLiteral("0.00"));
    // This is a hint to input methods and on-screen keyboards; it does not reject other characters
    // typed or pasted.
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    restyle();
}

void LedgerAmountEdit::restyle() {
    const TovraColors c = TovraContext::c(this);
    setFont(LedgerTypeX::lhand(this, c.ink, m_size, {.weight = 700}).font());
    // The style sheet holds the colours as text, so it does not follow the palette and must be
    // rebuilt on a skin change. HexArgb is needed because the plain hex form would drop the alpha.
    setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0;color:%1;selection-background-color:%2;}")
                      .arg(c.ink.name(QColor::HexArgb), c.hl.name(QColor::HexArgb)));
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, c.inkSoft);
    setPalette(pal);
    // Reserves room at the left for the prefix, measured after setFont so the width fits the new
    // font. Right-aligned text needs no margin, as the prefix is drawn just before the digits. The
    // alignment is read here, so set it before setPrefix.
    if (!m_prefix.isEmpty() && !(alignment() & Qt::AlignRight))
        setTextMargins(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_prefix))), 0, 0, 0);
}

bool LedgerAmountEdit::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) restyle();
    return QLineEdit::event(e);
}

void LedgerAmountEdit::setPrefix(const QString& prefix) {
    m_prefix = prefix;
    restyle();
    update();
}

void LedgerAmountEdit::paintEvent(QPaintEvent* e) {
    // The base class draws the text and cursor first; the prefix is painted on top and never
    // becomes part of text().
    QLineEdit::paintEvent(e);
    if (m_prefix.isEmpty()) return;
    const QFontMetricsF fm(font());
    const double pw = fm.horizontalAdvance(m_prefix);
    // An empty field shows the placeholder, so its width is what the prefix must sit beside when
    // right-aligned.
    const QString shown = text().isEmpty() ? placeholderText() : text();
    const double tw = fm.horizontalAdvance(shown);
    const QRect r = contentsRect().marginsRemoved(textMargins());
    double x = r.left() - pw;
    // With a right edge of 199, a text 60 wide and a prefix of 15, the prefix starts at 124,
    // directly before the digits, and moves left as they grow. The max below stops it at the
    // widget's edge.
    if (alignment() & Qt::AlignRight) x = r.right() - tw - pw;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(TovraContext::c(this).ink);
    p.drawText(QPointF(std::max(0.0, x), r.top() + (r.height() - fm.height()) / 2 + fm.ascent()), m_prefix);
}
