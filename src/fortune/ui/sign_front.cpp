/*
 * Builds and paints the two faces of the sign card: a front page with the sign, the day's small
 * step and the entries around them, and a back that lays a shade, a frame and pills over a card
 * picture. Each face connects the controller's changed signal to its own refresh(), which reads
 * the current state afresh. The front turns what a part shows into a signature string and rebuilds
 * that part when the string differs, so widgets stay in place through notifications that do not
 * concern them. Builders return widgets without a parent, and the layout that takes them gives
 * them one. Taps go to the controller or leave as signals.
 */
#include "fortune/ui/sign_front.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>

#include "checkin/checkin_store.h"
#include "fortune/sign_dialog_controller.h"
#include "fortune/sign_faces.h"
#include "toolkit/image_cache.h"
#include "fortune/ui/sign_reveal.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "utils/lunar.h"
#include "widgets/app_icon.h"
#include "cards/ui/card_face_image.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/motion_views.h"
#include "widgets/tab_bar.h"
#include "widgets/text_button.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

// The icons here are bare SVG child elements without a root, with coordinates that stay inside a
// 24 by 24 square. A new one has to be drawn to the same scale to match the others.
const QString kSignSparkleIcon =
    u"<path d='M12 3l1.9 5.8a2 2 0 0 0 1.3 1.3L21 12l-5.8 1.9a2 2 0 0 0-1.3 1.3L12 21l-1.9-5.8a2 2 0 0 0-1.3-1.3L3 "
    u"12l5.8-1.9a2 2 0 0 0 1.3-1.3L12 3z'/>"_s;
const QString kSignRedrawIcon = u"<path d='M21 12a9 9 0 1 1-2.64-6.36'/><path d='M21 3v6h-6'/>"_s;
const QString kSignBookIcon =
    u"<path d='M4 19.5A2.5 2.5 0 0 1 6.5 17H20'/><path d='M6.5 2H20v20H6.5A2.5 2.5 0 0 1 4 19.5v-15A2.5 2.5 0 0 1 "
    u"6.5 2z'/><path d='M9 7h7'/><path d='M9 11h5'/>"_s;
const QString kSignDiceIcon =
    u"<rect x='3' y='3' width='18' height='18' rx='4'/><circle cx='8.5' cy='8.5' r='1.2'/><circle cx='15.5' "
    u"cy='15.5' r='1.2'/><circle cx='12' cy='12' r='1.2'/>"_s;
const QString kSignCheckCircleIcon = u"<circle cx='12' cy='12' r='9'/><path d='M8 12.5l2.6 2.6L16 9.5'/>"_s;
const QString kSignCloudOffIcon =
    u"<path d='M3 3l18 18'/><path d='M17.5 17.5H7a4.5 4.5 0 0 1-1.2-8.84'/><path d='M9.5 5.6A6 6 0 0 1 18 10a4 4 0 0 "
    u"1 2.4 6.6'/>"_s;
const QString kSignFlagIcon = u"<path d='M5 21V4'/><path d='M5 4h11l-2 4 2 4H5'/>"_s;
const QString kSignCheckIcon = u"<path d='M5 12.5l4.5 4.5L19 7.5'/>"_s;

using ColorOf = std::function<QColor(const TovraColors&)>;

// The colour is passed as a function of the palette and not as a fixed QColor, so the caller does
// not tie the label to the skin in force when it was built.
TovraLabel* signLabel(const QString& text, double size, ColorOf color, int weight = 400, double spacing = 0,
                      double height = 0) {
    auto* l = new TovraLabel(text, TovraLabel::body(size, std::move(color), weight, spacing, height));
    return l;
}

// The 0 between weight and height is signLabel's letter spacing. It has to be spelled out because
// the height comes after it in the parameter list.
TovraLabel* signWrapLabel(const QString& text, double size, ColorOf color, int weight = 400, double height = 0) {
    TovraLabel* l = signLabel(text, size, std::move(color), weight, 0, height);
    l->setWordWrap(true);
    return l;
}

// Lays the items out left to right, with a null entry standing for a stretch. {tile, title,
// nullptr, pill} pushes the pill to the right edge, and a null at both ends centres what is
// between them. The layout makes the items children of the returned widget, which itself has no
// parent yet, so the caller must place it.
QWidget* signRow(std::initializer_list<QWidget*> items, int spacing = 8) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget* i : items) {
        if (i) row->addWidget(i);
        else row->addStretch(1);
    }
    return w;
}

// A small round dot in a colour.
class SignDot : public QWidget {
public:
    SignDot(ColorOf color, int d = 7) : m_color(std::move(color)), m_d(d) { setFixedSize(d, d); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Looked up at each paint, so a skin change needs a repaint and no stored colour to be
        // renewed.
        p.setBrush(m_color(TovraContext::c(this)));
        p.drawEllipse(QRectF(rect()));
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }

private:
    ColorOf m_color;
    int m_d;
};

// A thin vertical rule between the wide layout's columns.
class SignVRule : public QWidget {
public:
    SignVRule() { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(this).line);
    }
};

// A small rounded label whose colours come from the palette at paint time.
struct SignPillLook {
    // The lambdas that return this use brace lists in the order fill, text, border. Reordering the
    // fields would swap colours without a compile error.
    QColor fill, text, border;
};
using SignPillLookOf = std::function<SignPillLook(const TovraColors&)>;

class SignPill : public QWidget {
public:
    // A negative radius asks for fully round ends, worked out from the height at paint time. The
    // default padding is 8 at the sides and 3 above and below.
    SignPill(const QString& text, SignPillLookOf look, double size = 11, double radius = -1, QMargins pad = {8, 3, 8, 3})
        : m_text(text), m_look(std::move(look)), m_size(size), m_radius(radius), m_pad(pad) {
        // The text is painted by hand and no child label carries it, so assistive tools get it
        // from the accessible name.
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override {
        // Measured with the same style() and without wrapping, as paintEvent draws it. If the two
        // differed, the text would no longer fit the size given here.
        const QSizeF t = TovraText::measure(m_text, style(TovraContext::c(this)), 0, {.wrap = false});
        // Rounded up, since cutting off the fraction could clip the last glyph: a text 30.2 wide
        // takes 31, and with the default padding the pill is 31 + 8 + 8 = 47 wide.
        return QSize(int(std::ceil(t.width())) + m_pad.left() + m_pad.right(),
                     int(std::ceil(t.height())) + m_pad.top() + m_pad.bottom());
    }

protected:
    TovraTextStyle style(const TovraColors& c) const {
        return TovraContext::body(c, {.color = m_look(c).text, .size = m_size, .weight = 600});
    }
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        const SignPillLook l = m_look(c);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1 wide pen inside the widget. On the bare rect half of
        // the outline would fall outside and be cut off.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // For round ends the radius is half the inset height: a pill 22 high has r 21 high and a
        // radius of 10.5.
        const double radius = m_radius < 0 ? r.height() / 2 : m_radius;
        // A border with alpha 0 means no outline. The step pill and the transfer pill ask for that
        // with Qt::transparent.
        p.setPen(l.border.alpha() ? QPen(l.border, 1) : QPen(Qt::NoPen));
        p.setBrush(l.fill);
        p.drawRoundedRect(r, radius, radius);
        // Centred in the whole widget, not inside m_pad, which counts in sizeHint() alone. Uneven
        // padding would therefore enlarge the pill without moving the text to one side.
        TovraText::paint(p, QRectF(rect()), m_text, style(c),
                         {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) {
            // The text is measured with the skin's style, so a new skin may need another size as
            // well as new colours.
            updateGeometry();
            update();
        }
        return QWidget::event(e);
    }

private:
    QString m_text;
    SignPillLookOf m_look;
    double m_size;
    double m_radius;
    QMargins m_pad;
};

// The small step once done: the label keeps its strike through every restyle.
class SignStruckLabel : public TovraLabel {
public:
    using TovraLabel::TovraLabel;

protected:
    bool event(QEvent* e) override {
        // The base class handles the event first, because a restyle done there can replace the
        // font and with it the strike.
        const bool r = TovraLabel::event(e);
        // setFont() sends a font change event that comes back through this method. The test ends
        // that loop, as the flag is already set on the second pass.
        if (!font().strikeOut()) {
            QFont f = font();
            f.setStrikeOut(true);
            setFont(f);
        }
        return r;
    }
};

QWidget* signTag(const SignTag& tag) {
    // The lambda runs at later paints, when the tag it came from may be gone, so it captures its
    // own copy of the look.
    const QString look = tag.look;
    auto* pill = new SignPill(tag.text, [look](const TovraColors& c) -> SignPillLook {
        if (look == u"fest"_s) return {c.accentLt, c.accentInk, c.accent};
        if (look == u"kind"_s) return {c.tintYellow, c.ink2, ColorMath::withAlpha(c.accent, 60)};
        if (look == u"term"_s) return {c.mintSoft, c.mintInk, c.mintLine};
        // A look that matches none of the names above gets these neutral colours, so an unknown
        // kind still shows as a readable tag.
        return {c.surface2, c.ink2, c.line};
    }, 11, AppRadii::xs());
    pill->setObjectName(u"sign-tag-"_s + look);
    return pill;
}

// Joins look and text of each tag in order, such as "fest:A|term:B". signTag() uses just these two
// fields, so equal strings mean that the tags would look the same.
QString signTagSignature(const QList<SignTag>& tags) {
    QStringList parts;
    for (const SignTag& t : tags) parts.append(t.look + u':' + t.text);
    return parts.join(u'|');
}

// A negative limit takes the whole list. With limit 3 the counter lets tags through at 0, 1 and 2
// and stops at the fourth; with limit 0 the wrap stays empty.
TovraWrap* signTagWrap(const QList<SignTag>& tags, int limit) {
    auto* wrap = new TovraWrap(6);
    int n = 0;
    for (const SignTag& t : tags) {
        if (limit >= 0 && n++ >= limit) break;
        wrap->addWidget(signTag(t));
    }
    return wrap;
}

// "宜" or "忌" in its square badge, then the line.
QWidget* signYiJiLine(const QString& label, const QString& text, bool good) {
    auto* badge = new TovraTintBox(
        signLabel(label, 12, [good](const TovraColors& c) { return good ? c.mintInk : c.stamp; }, 700),
        {.fill = [good](const TovraColors& c) { return good ? c.mintSoft : c.dangerSoft; },
         .border = {},
         .radius = AppRadii::xs(),
         .padding = QMargins(6, 2, 6, 2)});
    auto* line = signWrapLabel(text, 13, [good](const TovraColors& c) { return good ? c.mintInk : c.stamp; }, 500);
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Held at the top so that the badge stays beside the first line when the text wraps to
    // several.
    row->addWidget(badge, 0, Qt::AlignTop);
    row->addWidget(line, 1);
    return w;
}

// Placeholder for a paragraph: two full bars and a last one at 0.62 of the width, like the short
// closing line of a text.
QWidget* signSkeletonParagraph() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 2, 0, 2);
    col->setSpacing(8);
    col->addWidget(new SignSkeletonBar({.height = 10, .fill = true}));
    col->addWidget(new SignSkeletonBar({.height = 10, .fill = true}));
    col->addWidget(new SignSkeletonBar({.widthFactor = 0.62, .height = 10}));
    return w;
}

QWidget* signForwardChevron() { return new AppIcon(AppIcon::named(u"chevron_right"_s), 18); }

// Returns the accessible name of the focused control inside root, or an empty string. A name is
// kept and not a pointer because the caller deletes the widget next. isAncestorOf() is false for
// root itself, so focus on the column as such also gives an empty string.
QString signFocusName(QWidget* root) {
    QWidget* f = root ? root->focusWidget() : nullptr;
    if (!f || !root->isAncestorOf(f)) return {};
    return f->accessibleName();
}

void signRestoreFocus(QWidget* root, const QString& name) {
    // An empty name means that no named control had the focus. Without this return the first
    // focusable widget that has no name would match and take it.
    if (name.isEmpty()) return;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->accessibleName() == name && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// Empties the box for a rebuild. takeAt() hands over the layout item, which is deleted here, while
// the widget is a separate object. The widget goes through deleteLater() because a rebuild may
// start in the signal of a button inside it, and it is hidden at once so that it does not stay on
// screen until then. A stretch has no widget and just loses its item.
void signClearBox(QVBoxLayout* box) {
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater(), w->hide();
        delete item;
    }
}

}  // namespace

// ---------------------------------------------------------------- front

SignJournalFront::SignJournalFront(SignDialogController* controller, bool compact, int windowWidth, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_compact(compact), m_windowWidth(windowWidth) {
    setObjectName(u"sign-front"_s);
    auto* col = new QVBoxLayout(this);
    const int side = compact ? 20 : 28;
    col->setContentsMargins(side, compact ? 20 : 24, side, 16);
    col->setSpacing(14);
    col->addWidget(buildHeader());
    col->addWidget(buildDateRow());

    // Both layouts use the same two columns. The compact one makes them the pages of a stack
    // behind tabs, the wide one sets them side by side in a ratio of 3 to 2. Code that fills the
    // columns need not know which it is.
    m_signColumn = new QWidget;
    m_signBox = new QVBoxLayout(m_signColumn);
    m_signBox->setContentsMargins(0, 0, 0, 0);
    m_signBox->setSpacing(12);
    m_stepsColumn = new QWidget;
    m_stepsBox = new QVBoxLayout(m_stepsColumn);
    m_stepsBox->setContentsMargins(0, 0, 0, 0);
    m_stepsBox->setSpacing(10);

    if (compact) {
        m_tabs = new TovraSegmentedControl({{u"签文"_s, kSignSparkleIcon, {}, u"签文"_s},
                                            {u"今日小事"_s, kSignCheckCircleIcon, {}, u"今日小事"_s}},
                                           controller ? controller->phoneTab() : 0);
        m_tabs->setTrackHeight(46);
        m_tabs->setObjectName(u"sign-tabs"_s);
        // A tap is handed to the controller as the tab to show. The page itself is switched by
        // refresh(), which reads phoneTab() back, so the controller stays the one source for the
        // tab.
        connect(m_tabs, &TovraSegmentedControl::changed, this, [this](int i) {
            if (m_controller) m_controller->setPhoneTab(i);
        });
        col->addWidget(m_tabs);
        m_stack = new QStackedWidget;
        // The page order must match the order of the tabs above, 0 for the sign and 1 for the
        // steps, because one index is used for both.
        m_stack->addWidget(m_signColumn);
        m_stack->addWidget(m_stepsColumn);
        col->addWidget(m_stack);
        m_tabFade = new MotionValue(this, [this] { applyTabLook(); }, 1.0);
        // The finished signal gives applyTabLook() one more call with the fade no longer running,
        // which puts the plain look back.
        connect(m_tabFade, &MotionValue::finished, this, &SignJournalFront::applyTabLook);
    } else {
        auto* body = new QWidget;
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(20);
        row->addWidget(m_signColumn, 3);
        row->addWidget(new SignVRule);
        row->addWidget(m_stepsColumn, 2);
        col->addWidget(body);
        // A place for the transfer offer under both columns. It exists in the wide layout alone,
        // as the compact one puts the offer into the steps column.
        auto* slot = new QWidget;
        m_transferSlot = new QVBoxLayout(slot);
        m_transferSlot->setContentsMargins(0, 0, 0, 0);
        col->addWidget(slot);
    }
    col->addWidget(new TovraDivider);
    col->addWidget(buildFooter());

    if (controller) connect(controller, &Notifier::changed, this, &SignJournalFront::refresh);
    // Has to come after everything above: refresh() writes to the tag box, the header's trailing
    // box, the footer and both columns without testing them for null. Without a controller it
    // returns at once and the columns stay empty.
    refresh();
    if (m_stack) m_stack->setCurrentIndex(controller ? controller->phoneTab() : 0);
}

// Gives null while the step box cannot be seen, for example when the compact layout shows the sign
// tab. A caller that tests a position against it then cannot hit a hidden box.
QWidget* SignJournalFront::stepBox() const {
    QWidget* b = m_stepBox;
    return b && b->isVisible() ? b : nullptr;
}

bool SignJournalFront::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

void SignJournalFront::paintEvent(QPaintEvent*) {
    // The page: a diagonal wash, a soft accent glow at the top left and a
    // thin inner frame.
    const TovraColors c = TovraContext::c(this);
    const QColor sheet = c.sheet();
    // Palette colours can be translucent, so each wash colour is first blended onto the sheet. The
    // page then does not depend on what lies under it.
    auto over = [&sheet](const QColor& top) { return ColorMath::alphaBlend(top, sheet); };
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With radius 0 the page fills its whole rectangle. Otherwise the clip rounds the wash, the
    // glow and the frame together.
    if (m_cornerRadius > 0) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        p.setClipPath(outline);
    }
    QLinearGradient wash(0, 0, width(), height());
    wash.setColorAt(0, over(c.dark ? c.surface2 : c.surface));
    wash.setColorAt(1, over(c.dark ? c.bg2 : c.tintYellow));
    p.fillRect(rect(), wash);
    // The glow is centred at (20, 10) and fades to alpha 0 at radius 95, the same radius as the
    // ellipse below. Its edge is therefore invisible; a smaller ellipse would cut it off with a
    // visible rim.
    QRadialGradient glow(QPointF(20, 10), 95);
    glow.setColorAt(0, ColorMath::withAlpha(c.accent, c.dark ? 46 : 38));
    glow.setColorAt(1, ColorMath::withAlpha(c.accent, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(20, 10), 95, 95);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ColorMath::withAlpha(c.accent, c.dark ? 70 : 60), 1));
    const double inner = AppRadii::inner();
    // An inset of 10.5 puts the middle of the 1 wide line on a half pixel, so the line covers one
    // row or column at scale 1 and starts 10 from the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(10.5, 10.5, -10.5, -10.5), inner, inner);
}

void SignJournalFront::setCornerRadius(double r) {
    // Setting the same radius again costs no repaint.
    if (r == m_cornerRadius) return;
    m_cornerRadius = r;
    update();
}

QWidget* SignJournalFront::buildHeader() {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SignDot([](const TovraColors& c) { return c.accent; }), 0, Qt::AlignVCenter);
    const std::optional<QString> fest = festivalIdOf(Clock::today());
    auto* title = new TovraLabel(signHeaderTitle(fest, !m_compact),
                                 TovraLabel::heading(m_compact ? 15 : 13, [](const TovraColors& c) { return c.accentInk; }));
    title->setObjectName(u"sign-header-title"_s);
    row->addWidget(title);
    row->addStretch(1);
    // Left empty here. refresh() fills this place with the date, the stamp or the caption, and
    // swaps it without touching the rest of the header.
    m_headerTrailing = new QWidget;
    m_headerTrailingBox = new QVBoxLayout(m_headerTrailing);
    m_headerTrailingBox->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_headerTrailing);
    return w;
}

QWidget* SignJournalFront::buildDateRow() {
    const QDate today = Clock::today();
    const std::optional<QString> fest = festivalIdOf(today);
    // Without a controller a default Fortune stands in, so the row can still be built.
    const Fortune fortune = m_controller ? m_controller->todayFortune() : Fortune{};
    const QList<SignTag> tags = signTags(fortune, fest, today);
    const std::optional<QString> countdown = signTermCountdown(today);

    auto* left = new QWidget;
    auto* col = new QVBoxLayout(left);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // The tags follow the sign: refresh() builds them again when it changes.
    auto* tagSlot = new QWidget;
    m_tagBox = new QVBoxLayout(tagSlot);
    m_tagBox->setContentsMargins(0, 0, 0, 0);
    // The compact layout shows at most three tags, the wide one the whole list. refresh() repeats
    // this limit and has to agree with it.
    m_tagBox->addWidget(signTagWrap(tags, m_compact ? 3 : -1));
    // Stored together with the first tags, so that the refresh() at the end of the constructor
    // does not build the same tags a second time.
    m_tagSignature = signTagSignature(tags);
    if (m_compact) {
        col->addWidget(tagSlot);
    } else {
        auto* day = new TovraLabel(QString::number(today.day()), [](const TovraColors& c) {
            return TovraContext::display(c.accentInk, 48, {.height = 1.0});
        });
        // The month is padded to two digits with a zero, so March reads "03".
        auto* ym = signLabel(QString::number(today.year()) + u" / "_s + u"%1"_s.arg(today.month(), 2, 10, QChar(u'0')), 13,
                             [](const TovraColors& c) { return c.ink2; }, 600);
        auto* wd = signLabel(weekdayChinese(today), 12, [](const TovraColors& c) { return c.inkSoft; });
        auto* stack = new QWidget;
        auto* sv = new QVBoxLayout(stack);
        sv->setContentsMargins(0, 0, 0, 6);
        sv->setSpacing(0);
        sv->addStretch(1);
        sv->addWidget(ym);
        sv->addWidget(wd);
        auto* top = new QWidget;
        auto* tr = new QHBoxLayout(top);
        tr->setContentsMargins(0, 0, 0, 0);
        tr->setSpacing(10);
        tr->addWidget(day, 0, Qt::AlignBottom);
        tr->addWidget(stack, 0, Qt::AlignBottom);
        tr->addStretch(1);
        col->addWidget(top);
        col->addWidget(tagSlot);
    }
    if (countdown) {
        auto* cd = signLabel(*countdown, 11, [](const TovraColors& c) { return c.inkSoft; });
        cd->setObjectName(u"sign-countdown"_s);
        col->addWidget(cd);
    }
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(left, 1, Qt::AlignTop);
    // The side is chosen here at build time, 92 from kSignStickerBigFrom upwards and 78 below it.
    // The sticker fixes its own size in its constructor.
    const int side = m_windowWidth >= kSignStickerBigFrom ? 92 : 78;
    row->addWidget(new SignCatSticker(signCatIndex(signCatKey(today)), side), 0, Qt::AlignTop);
    return w;
}

// Makes the bottom row with empty texts; refresh() writes the footer line and the card hint.
QWidget* SignJournalFront::buildFooter() {
    m_footer = signLabel(QString(), 11, [](const TovraColors& c) { return c.inkSoft; });
    m_footer->setObjectName(u"sign-footer"_s);
    m_footer->setMinimumWidth(40);
    // Ignored keeps a long footer text from widening the card: the label takes the width that the
    // hint and the button leave, and the minimum of 40 keeps it from vanishing.
    m_footer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* jar = new TovraButton(u"趣签筒"_s, TovraButtonStyle::outline);
    jar->setIcon(kSignDiceIcon);
    jar->setHeight(m_compact ? 40 : 32);
    jar->setAccessibleName(u"趣签筒"_s);
    connect(jar, &Pressable::activated, this, &SignJournalFront::funSignRequested);
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_footer, 1);
    if (!m_compact) {
        // Made in the wide layout alone, which is why refresh() tests m_cardHint before writing to
        // it.
        m_cardHint = signLabel(QString(), 11, [](const TovraColors& c) { return c.inkSoft; });
        m_cardHint->setObjectName(u"sign-card-hint"_s);
        row->addWidget(m_cardHint);
    }
    row->addWidget(jar);
    return w;
}

// Does nothing in the wide layout, which has no stack, or when the page already shows. refresh()
// calls this at each change of the controller, and without the second test the fade would start
// over each time.
void SignJournalFront::showTab(int tab) {
    if (!m_stack || m_stack->currentIndex() == tab) return;
    m_stack->setCurrentIndex(tab);
    if (m_tabs) m_tabs->setSelectedIndex(tab);
    // The incoming column fades in; the outgoing one is gone at once.
    m_tabFade->animate(0, 1, TovraMotion::guard(280), TovraCurves::easeInCubic());
}

// Called for the steps of the fade and once more when it ends. While the fade runs the opacity
// comes from its value, held at 0.0001 or more. At rest a default MotionLook is applied, so no
// opacity from the fade stays on the stack.
void SignJournalFront::applyTabLook() {
    if (!m_stack) return;
    MotionLook look;
    if (m_tabFade->isRunning()) look.opacity = std::max(0.0001, m_tabFade->value());
    applyMotionLook(m_stack, look);
}

// Pulls the whole state again at each controller change. The texts are simply set, while the tags,
// the header's trailing widget and the two columns are compared by signature first, since
// rebuilding them replaces live widgets.
void SignJournalFront::refresh() {
    if (!m_controller) return;
    const Fortune fortune = m_controller->todayFortune();
    const AppState& app = AppState::instance();
    const QDate day = Clock::today();
    const QList<SignTag> tags = signTags(fortune, festivalIdOf(day), day);
    if (const QString sig = signTagSignature(tags); sig != m_tagSignature) {
        m_tagSignature = sig;
        signClearBox(m_tagBox);
        m_tagBox->addWidget(signTagWrap(tags, m_compact ? 3 : -1));
    }
    m_footer->setText(signFooterText(fortune, app.checkinStreak()));
    if (m_cardHint)
        m_cardHint->setText(signCardHint(m_controller->card() ? std::optional<QString>(m_controller->card()->name)
                                                              : std::nullopt));

    // Header trailing: the short date (phone), or the stamp / "DAILY DRAW".
    const auto today = CheckinStore::instance().today();
    // The stamp needs the wide layout, an entry for today that has been reflected on, and the
    // reflection feature switched on. If one of these is missing the wide header shows the
    // caption.
    const bool stamp = !m_compact && today && today->reflected() && CheckinFlags::reflectionEnabled();
    // In the compact layout the signature is the very text shown, so the date changes with the
    // day. In the wide one it just names which of two widgets is up.
    const QString headerSig = m_compact ? signShortDate(Clock::today()) : (stamp ? u"stamp"_s : u"draw"_s);
    if (headerSig != m_headerSignature) {
        m_headerSignature = headerSig;
        signClearBox(m_headerTrailingBox);
        if (m_compact)
            m_headerTrailingBox->addWidget(signLabel(headerSig, 12, [](const TovraColors& c) { return c.inkSoft; }, 500));
        else if (stamp)
            m_headerTrailingBox->addWidget(new SignReflectedStamp);
        else
            m_headerTrailingBox->addWidget(
                signLabel(u"DAILY DRAW"_s, 10, [](const TovraColors& c) { return c.inkSoft; }, 600, 2));
    }

    if (m_stack) {
        const int tab = m_controller->phoneTab();
        // showTab() returns early when the page already shows, so the control is brought into line
        // with the controller here as well.
        if (m_tabs && m_tabs->selectedIndex() != tab) m_tabs->setSelectedIndex(tab);
        showTab(tab);
    }
    rebuildSignColumn();
    rebuildStepsColumn();
    // Comes last because widgets made by the rebuilds above enter the window's focus chain at its
    // end, away from their place on the page.
    fixTabOrder();
}

void SignJournalFront::fixTabOrder() {
    // Reading order: the card, the tabs, the sign, the steps, the footer.
    QList<QWidget*> chain;
    // The face lies in the box of both faces, which lies in the card, so the card is the parent's
    // parent. Without such a parent the chain starts with the face's own controls.
    if (QWidget* card = parentWidget() ? parentWidget()->parentWidget() : nullptr) chain.append(card);
    for (QWidget* w : findChildren<QWidget*>()) {
        // isHidden() tells whether a widget was itself hidden, not whether a parent was. Controls
        // inside the page of the other tab therefore keep their place in the chain.
        if (!(w->focusPolicy() & Qt::TabFocus) || w->isHidden()) continue;
        // The segment buttons are appended further down in their own order. Taking them here as
        // well would put them in the chain twice.
        if (m_tabs && m_tabs->isAncestorOf(w)) continue;
        chain.append(w);
    }
    // The columns are tested before the face as a whole, which contains them too. A button in the
    // sign column gets 2, the jar button in the footer gets 4, and the card, which is outside the
    // face, gets 0.
    auto rank = [this](QWidget* w) {
        if (m_tabs && (w == m_tabs || m_tabs->isAncestorOf(w))) return 1;
        if (m_signColumn->isAncestorOf(w)) return 2;
        if (m_stepsColumn->isAncestorOf(w)) return 3;
        if (isAncestorOf(w)) return 4;
        return 0;
    };
    if (m_tabs)
        for (int i = 0; i < m_tabs->count(); ++i)
            if (QWidget* b = m_tabs->segmentButton(i)) chain.append(b);
    // The sort must be stable: widgets of equal rank keep the order in which they were collected,
    // and a plain sort could shuffle the buttons within a column.
    std::stable_sort(chain.begin(), chain.end(), [&rank](QWidget* a, QWidget* b) { return rank(a) < rank(b); });
    // Links neighbours from front to back, so a, b, c gives the calls (a, b) and (b, c). A chain
    // of one or none does nothing.
    for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

// Rebuilds the sign column when its content changed. The level and the two advice lines come from
// the fortune and are there from the start; title, poem, reading and keywords come with ai(), and
// until then bars hold their places.
void SignJournalFront::rebuildSignColumn() {
    const Fortune fortune = m_controller->todayFortune();
    const std::optional<FortuneAiSign>& ai = m_controller->ai();
    // Something newly shown in this column has to be added here too, or a change to it will not
    // appear until another part changes.
    QStringList sig{fortune.level, fortune.yi, fortune.ji, ai ? u"ai"_s : u"none"_s,
                    m_controller->aiFailed() ? u"failed"_s : QString()};
    if (ai) sig << ai->title << ai->poem.join(u'\n') << ai->read << ai->keywords.join(u'\n');
    // Joined with the unit separator, a control character that ordinary text does not contain.
    // Plain joining would make "ab", "c" equal to "a", "bc" and miss a change.
    const QString signature = sig.join(u'\x1f');
    // Returning here keeps the widgets, and the reveal they may be in the middle of, through
    // notifications about other things.
    if (signature == m_signSignature) return;
    m_signSignature = signature;
    const QString focus = signFocusName(m_signColumn);
    signClearBox(m_signBox);
    SignDialogController* c = m_controller;

    // Seal and title block.
    auto* seal = new SignSeal(c, m_compact);
    seal->setLevel(fortune.level);
    auto* titleBlock = new QWidget;
    titleBlock->setMaximumWidth(300);
    auto* tb = new QVBoxLayout(titleBlock);
    tb->setContentsMargins(0, 0, 0, 0);
    tb->setSpacing(10);
    if (ai) {
        auto* title = new SignWritingTitle(c);
        title->setText(ai->title);
        title->setObjectName(u"sign-title"_s);
        tb->addWidget(title);
    } else {
        tb->addWidget(new SignSkeletonBar({.width = 104, .height = 26}));
    }
    auto* poem = new QWidget;
    auto* pv = new QVBoxLayout(poem);
    pv->setContentsMargins(10, 0, 0, 0);
    pv->setSpacing(4);
    // An answer that has arrived with an empty poem also gets the two placeholder bars, so the
    // ruled block does not collapse.
    if (ai && !ai->poem.isEmpty()) {
        for (int i = 0; i < ai->poem.size(); ++i) {
            auto* line = new TovraLabel(ai->poem.at(i), [](const TovraColors& cc) {
                return TovraContext::body(cc, {.color = cc.ink, .size = 14, .weight = 600});
            });
            line->setWordWrap(true);
            line->setObjectName(u"sign-poem-line"_s);
            // The value for the reveal grows by 80 a line, so four lines get 250, 330, 410 and 490
            // and come in one after the other, not as a block.
            pv->addWidget(new SignRevealItem(c, line, 250 + 80 * i, 6));
        }
    } else {
        pv->addWidget(new SignSkeletonBar({.width = 150, .height = 12}));
        pv->addWidget(new SignSkeletonBar({.width = 128, .height = 12}));
    }
    // The accent rule on the poem's left edge.
    class PoemRule : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ColorMath::withAlpha(TovraContext::c(this).accent, 150));
            // The strip is 2.5 wide and lies in the left margin of 10 that the poem's layout keeps
            // free, so it does not run under the words. It stops 2 short of the top and the
            // bottom, and 1.25 is half its width, which rounds its ends.
            p.drawRoundedRect(QRectF(0, 2, 2.5, height() - 4), 1.25, 1.25);
        }
    };
    auto* ruled = new PoemRule;
    auto* rl = new QVBoxLayout(ruled);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(poem);
    tb->addWidget(new SignRevealItem(c, ruled, 250, 10));
    auto* top = new QWidget;
    auto* tr = new QHBoxLayout(top);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(16);
    tr->addWidget(seal, 0, Qt::AlignVCenter);
    tr->addWidget(titleBlock, 1, Qt::AlignVCenter);
    m_signBox->addWidget(top);

    if (!ai) {
        // Without an answer there are two cases: a failed request shows a line with a retry
        // button, one still open shows a spinner. The paragraph placeholder follows in both.
        if (m_controller->aiFailed()) {
            auto* retry = new TovraTextButton(u"重试"_s);
            retry->setFontSize(13);
            retry->setAccessibleName(u"重试"_s);
            connect(retry, &Pressable::activated, this, [this] {
                // Tested at the time of the tap, as the controller may be gone while the button
                // still exists.
                if (m_controller) m_controller->loadAi();
            });
            m_signBox->addWidget(signRow({nullptr, new AppIcon(kSignCloudOffIcon, 16),
                                          signLabel(u"这一签还没解出来"_s, 12, [](const TovraColors& cc) { return cc.inkSoft; }),
                                          retry, nullptr},
                                         6));
        } else {
            auto* spin = new TovraSpinner(14);
            m_signBox->addWidget(signRow({nullptr, spin,
                                          signLabel(u"签房先生正在解这一签"_s, 12,
                                                    [](const TovraColors& cc) { return cc.inkSoft; }),
                                          nullptr},
                                         8));
        }
        m_signBox->addWidget(signSkeletonParagraph());
    } else {
        auto* read = new TovraTextView(ai->read, [](const QWidget* w) {
            const TovraColors cc = TovraContext::c(w);
            return TovraContext::body(cc, {.color = cc.ink2, .height = 1.75, .size = 12});
        });
        read->setObjectName(u"sign-reading"_s);
        m_signBox->addWidget(new SignRevealItem(c, read, 400, 8));
        // With no keywords the wrap is left out altogether, since an empty item would still add
        // the box's spacing.
        if (!ai->keywords.isEmpty()) {
            auto* wrap = new TovraWrap(6);
            for (const QString& k : ai->keywords) {
                wrap->addWidget(new SignPill(k, [](const TovraColors& cc) -> SignPillLook {
                    return {cc.accentLt, cc.accentInk, ColorMath::withAlpha(cc.accent, 120)};
                }, 11, -1, QMargins(9, 3, 9, 3)));
            }
            m_signBox->addWidget(new SignRevealItem(c, wrap, 400, 8));
        }
    }
    // These two lines come from the fortune and not from ai(), so they are shown while the answer
    // is pending and also after it failed.
    m_signBox->addWidget(new SignRevealItem(c, signYiJiLine(u"宜"_s, fortune.yi, true), 480, 10));
    m_signBox->addWidget(new SignRevealItem(c, signYiJiLine(u"忌"_s, fortune.ji, false), 480, 10));
    // Takes up spare height when the other column is taller, so the content stays at the top.
    // signClearBox() removes it with the rest, so repeated rebuilds do not pile up stretches.
    m_signBox->addStretch(1);
    signRestoreFocus(m_signColumn, focus);
}

// Rebuilds the steps column: the small step, then the evening reflection, the scroll and the
// transfer offer where each applies. The views are computed here for the comparison, and the build
// functions compute them again for themselves, so both places must pass the same arguments.
void SignJournalFront::rebuildStepsColumn() {
    const auto today = CheckinStore::instance().today();
    const Fortune fortune = m_controller->todayFortune();
    const SignStepView step = signStepView(today, fortune, m_controller->readingStep(),
                                           CheckinFlags::linkedActionEnabled(), CheckinFlags::reflectionEnabled());
    const SignReflectionView refl = signReflectionView(today, CheckinFlags::reflectionEnabled());
    const AppState& app = AppState::instance();
    const SignTransferView transfer = signTransferView(app.fortuneTransferUsed(), app.fortuneTransferReady());
    const bool showsTransfer = m_controller->showsTransfer();
    const QString scroll = CheckinFlags::scrollEnabled() ? signScrollLine(CheckinStore::instance().volumes()) : QString();
    // A part that is not shown contributes an empty string, so the later parts keep their
    // positions and appearing or vanishing counts as a change. "busy" is in the list because the
    // offer's button is given its busy state when it is built.
    const QString signature =
        QStringList{QString::number(int(step.state)), step.pill, step.text, step.plan.buttonText,
                    refl.visible ? refl.title + refl.line : QString(), showsTransfer ? transfer.label : QString(),
                    m_controller->transferring() ? u"busy"_s : QString(), scroll}
            .join(u'\x1f');
    if (signature == m_stepsSignature) return;
    m_stepsSignature = signature;
    const QString focus = signFocusName(m_stepsColumn);
    signClearBox(m_stepsBox);
    SignDialogController* c = m_controller;

    // The compact layout needs no heading, as its tab already carries the same words.
    if (!m_compact)
        m_stepsBox->addWidget(signRow({signLabel(u"今日小事"_s, 13, [](const TovraColors& cc) { return cc.ink; }, 700),
                                       nullptr,
                                       signLabel(u"TODAY"_s, 10, [](const TovraColors& cc) { return cc.inkSoft; }, 600, 2)}));
    auto* stepBox = new TovraTintBox(buildStepBlock(),
                                     {.fill = [](const TovraColors& cc) { return cc.tintYellow; },
                                      .border = [](const TovraColors& cc) { return ColorMath::withAlpha(cc.accent, 50); },
                                      .radius = AppRadii::inner(),
                                      .padding = QMargins(14, 12, 14, 14)});
    stepBox->setObjectName(u"sign-step-box"_s);
    // Renewed at each rebuild because the former box is on its way to deletion, and stepBox()
    // hands this one out.
    m_stepBox = stepBox;
    m_stepsBox->addWidget(new SignRevealItem(c, stepBox, 400, 8));

    if (refl.visible) {
        auto* box = new TovraTintBox(buildReflectionRow(),
                                     {.fill = [](const TovraColors& cc) { return cc.surface2; },
                                      .border = [](const TovraColors& cc) { return cc.line; },
                                      .radius = AppRadii::inner()});
        box->setTappable(true);
        box->setAccessibleName(u"晚间回签"_s);
        box->setObjectName(u"sign-reflection"_s);
        connect(box, &Pressable::activated, this, [this] {
            if (m_controller) m_controller->openReflectionEntry();
        });
        m_stepsBox->addWidget(new SignRevealItem(c, box, 400, 10));
    }
    // The entry depends on the feature flag alone; it is shown even when there are no volumes yet.
    if (CheckinFlags::scrollEnabled()) {
        auto* box = new TovraTintBox(buildScrollEntry(),
                                     {.fill = [](const TovraColors& cc) { return cc.surface2; },
                                      .border = [](const TovraColors& cc) { return cc.line; },
                                      .radius = AppRadii::inner()});
        box->setTappable(true);
        box->setAccessibleName(u"我的长卷"_s);
        box->setObjectName(u"sign-scroll"_s);
        connect(box, &Pressable::activated, this, &SignJournalFront::scrollRequested);
        m_stepsBox->addWidget(new SignRevealItem(c, box, 400, 10));
    }
    // The wide layout's steps column is too narrow for the offer's button:
    // there it spans the card under both columns.
    if (m_transferBox) {
        // In the wide layout the offer lies in m_transferSlot, which clearing m_stepsBox does not
        // reach, so it is removed by hand. Otherwise each rebuild would add another offer under
        // the columns. It is hidden first and deleted later, because its own button may have set
        // off this rebuild.
        m_transferBox->hide();
        m_transferBox->deleteLater();
        m_transferBox = nullptr;
    }
    if (showsTransfer) {
        QWidget* offer = buildTransferBox();
        // Here the offer belongs to m_stepsBox and goes when that box is cleared, so m_transferBox
        // stays null.
        if (m_compact) {
            m_stepsBox->addWidget(offer);
        } else {
            m_transferBox = offer;
            m_transferSlot->addWidget(offer);
        }
    }
    m_stepsBox->addStretch(1);
    signRestoreFocus(m_stepsColumn, focus);
}

// Builds the content of the small step for its state. Solving gives the heading and two bars, done
// gives the struck text without buttons, openAuto gives the linked action with a manual choice
// beside it, and what remains gives a single button to mark it done.
QWidget* SignJournalFront::buildStepBlock() {
    const auto today = CheckinStore::instance().today();
    const SignStepView v = signStepView(today, m_controller->todayFortune(), m_controller->readingStep(),
                                        CheckinFlags::linkedActionEnabled(), CheckinFlags::reflectionEnabled());
    const bool done = v.state == SignStepView::State::done;
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* tile = new TovraTintBox(new AppIcon(done ? kSignCheckIcon : kSignFlagIcon, 14,
                                              std::nullopt),
                                  {.fill = [done](const TovraColors& c) { return done ? c.mintSoft : c.accentLt; },
                                   .border = {},
                                   .radius = 7,
                                   .padding = QMargins(5, 5, 5, 5)});
    auto* title = signLabel(u"今日一小步"_s, 13, [done](const TovraColors& c) { return done ? c.mintInk : c.accentInk; }, 700);
    auto* pill = new SignPill(v.pill, [done](const TovraColors& cc) -> SignPillLook {
        return {done ? cc.mintSoft : cc.accentLt, done ? cc.mintInk : cc.accentInk, Qt::transparent};
    });
    pill->setObjectName(u"sign-step-pill"_s);
    col->addWidget(signRow({tile, title, nullptr, pill}));

    // Returns before the text and the buttons, since there is no step to show or finish yet.
    if (v.state == SignStepView::State::solving) {
        col->addWidget(new SignSkeletonBar({.widthFactor = 0.78, .height = 14}));
        col->addWidget(new SignSkeletonBar({.widthFactor = 0.5, .height = 9}));
        return w;
    }
    auto style = [done](const TovraColors& c) {
        return TovraContext::body(c, {.color = done ? c.mintInk : c.ink, .size = 14.5, .weight = 600});
    };
    TovraLabel* text = done ? new SignStruckLabel(v.text, style) : new TovraLabel(v.text, style);
    text->setWordWrap(true);
    text->setObjectName(u"sign-step-text"_s);
    col->addWidget(text);
    // A finished step keeps its text and offers nothing more to press.
    if (done) return w;

    if (v.state == SignStepView::State::openAuto) {
        auto* primary = new TovraButton(v.plan.buttonText, TovraButtonStyle::primary);
        primary->setHeight(36);
        primary->setExpand(true);
        primary->setAccessibleName(v.plan.buttonText);
        auto* manual = new TovraButton(u"我自己完成了"_s, TovraButtonStyle::outline);
        manual->setHeight(36);
        manual->setExpand(true);
        manual->setAccessibleName(u"我自己完成了"_s);
        connect(primary, &Pressable::activated, this, [this] {
            if (m_controller) m_controller->onActionPrimary();
        });
        connect(manual, &Pressable::activated, this, [this] {
            if (m_controller) m_controller->onActionManual();
        });
        // Side by side on the phone; the wide layout's narrow column stacks them.
        auto* row = new QWidget;
        // The two branches have different pointer types with no conversion between them, so one is
        // cast to the common base QBoxLayout and the other then converts by itself.
        QBoxLayout* rl = m_compact ? static_cast<QBoxLayout*>(new QHBoxLayout(row)) : new QVBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(8);
        // In the phone's row the stretches share the width 5 to 6 as long as neither button needs
        // more: of 228, 8 goes to the gap, 100 to the first and 120 to the second.
        rl->addWidget(primary, 5);
        rl->addWidget(manual, 6);
        col->addWidget(row);
    } else {
        auto* mark = new TovraButton(u"标记为完成"_s, TovraButtonStyle::primary);
        mark->setHeight(36);
        mark->setExpand(true);
        mark->setAccessibleName(u"标记为完成"_s);
        // Goes to the same onActionManual() as the manual button of the other branch, so finishing
        // by hand takes one path.
        connect(mark, &Pressable::activated, this, [this] {
            if (m_controller) m_controller->onActionManual();
        });
        col->addWidget(mark);
    }
    return w;
}

// Builds the transfer offer from two flags of the app state, used and ready, which
// signTransferView() turns into one of three looks: used up, ready to use, or still to be earned.
QWidget* SignJournalFront::buildTransferBox() {
    const AppState& app = AppState::instance();
    const SignTransferView v = signTransferView(app.fortuneTransferUsed(), app.fortuneTransferReady());
    const bool busy = m_controller->transferring();
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* head = signWrapLabel(u"抽到下签了？还有一次转运机会"_s, 13, [](const TovraColors& c) { return c.ink; }, 700);
    QList<QWidget*> top{new AppIcon(kSignSparkleIcon, 16, std::nullopt), head};
    auto* headRow = new QWidget;
    auto* hr = new QHBoxLayout(headRow);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(6);
    // The heading alone stretches, so it wraps within the free width and the pill for the ready
    // state is pushed to the right edge.
    for (QWidget* t : top) hr->addWidget(t, t == head ? 1 : 0);
    if (v.state == SignTransferView::State::ready) {
        hr->addWidget(new SignPill(u"待使用"_s, [](const TovraColors& cc) -> SignPillLook {
            return {cc.accent, cc.onAccent, Qt::transparent};
        }, 10, -1, QMargins(7, 2, 7, 2)));
    }
    col->addWidget(headRow);
    auto* expl = signWrapLabel(v.explanation, 12, [](const TovraColors& c) { return c.inkSoft; });
    expl->setObjectName(u"sign-transfer-text"_s);
    col->addWidget(expl);
    const TovraButtonStyle look = v.state == SignTransferView::State::used    ? TovraButtonStyle::surface
                                  : v.state == SignTransferView::State::ready ? TovraButtonStyle::accent
                                                                              : TovraButtonStyle::outline;
    auto* button = new TovraButton(v.label, look);
    button->setHeight(34);
    button->setExpand(true);
    button->setIcon(v.state == SignTransferView::State::ready ? kSignRedrawIcon : kSignSparkleIcon);
    button->setAccessibleName(v.label);
    button->setObjectName(u"sign-transfer-button"_s);
    button->setBusy(busy);
    // A used transfer keeps its button as a label for the state, without a handler.
    button->setHasHandler(v.state != SignTransferView::State::used);
    connect(button, &Pressable::activated, this, [this] {
        // A tap while a transfer is running is dropped, so a second one cannot start from this
        // button.
        if (!m_controller || m_controller->transferring()) return;
        // The flags are read again at the tap and not taken from the view above, which is as old
        // as the last rebuild. Used is tested before ready, so a spent transfer does nothing even
        // if the other flag is still set.
        const AppState& a = AppState::instance();
        if (a.fortuneTransferUsed()) return;
        if (a.fortuneTransferReady()) m_controller->useTransfer();
        else m_controller->openDeedChat();
    });
    col->addWidget(button);
    auto* box = new TovraTintBox(w, {.fill = [](const TovraColors& c) { return c.accentLt; },
                                     .border = {},
                                     .radius = AppRadii::inner(),
                                     .padding = QMargins(14, 12, 14, 12)});
    box->setObjectName(u"sign-transfer"_s);
    return box;
}

QWidget* SignJournalFront::buildReflectionRow() {
    const SignReflectionView v =
        signReflectionView(CheckinStore::instance().today(), CheckinFlags::reflectionEnabled());
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    // Copied into a plain bool for the colour lambdas, which run after the local view is gone.
    const bool r = v.reflected;
    col->addWidget(signRow({new SignDot([r](const TovraColors& c) { return r ? c.accentInk : c.accent; }, 6),
                            signLabel(u"晚间回签"_s, 10, [](const TovraColors& c) { return c.inkSoft; }, 600, 2), nullptr,
                            signForwardChevron()},
                           6));
    auto* title = signWrapLabel(v.title, 14, [r](const TovraColors& c) { return r ? c.accentInk : c.ink; }, 700);
    title->setObjectName(u"sign-reflection-title"_s);
    col->addWidget(title);
    auto* line = signWrapLabel(v.line, 11.5, [](const TovraColors& c) { return c.inkSoft; });
    line->setObjectName(u"sign-reflection-line"_s);
    col->addWidget(line);
    return w;
}

QWidget* SignJournalFront::buildScrollEntry() {
    auto* tile = new TovraTintBox(new AppIcon(kSignBookIcon, 18),
                                  {.fill = [](const TovraColors& c) { return c.accentLt; },
                                   .border = {},
                                   .radius = 10,
                                   .padding = QMargins(7, 7, 7, 7)});
    auto* text = new QWidget;
    auto* tv = new QVBoxLayout(text);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(2);
    tv->addWidget(signLabel(u"我的长卷"_s, 14, [](const TovraColors& c) { return c.ink; }, 700));
    // The same text goes into the signature in rebuildStepsColumn(), so a change in the volumes
    // leads to a new entry here.
    auto* line = signWrapLabel(signScrollLine(CheckinStore::instance().volumes()), 11.5,
                               [](const TovraColors& c) { return c.inkSoft; });
    line->setObjectName(u"sign-scroll-line"_s);
    tv->addWidget(line);
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    // The text takes the free width, which keeps the chevron at the right edge and lets the line
    // wrap.
    row->addWidget(text, 1);
    row->addWidget(signForwardChevron(), 0, Qt::AlignVCenter);
    return w;
}

// ---------------------------------------------------------------- back

// The shade, frame and pills sit above the picture, so they are painted by
// a child over it.
namespace {
class SignBackOverlay : public QWidget {
public:
    SignBackOverlay(SignBack* back, std::function<double()> radius) : QWidget(back), m_back(back), m_radius(std::move(radius)) {
        // This widget covers the whole back but just draws, so presses pass to what lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shade has to be clipped to the corner radius of the back, or its dark corners would
        // stick out beyond the rounded picture.
        if (const double corner = m_back->cornerRadius(); corner > 0) {
            QPainterPath outline;
            outline.addRoundedRect(QRectF(rect()), corner, corner);
            p.setClipPath(outline);
        }
        QLinearGradient shade(0, 0, 0, height());
        // Darkens the ends where the pills sit and leaves the middle of the picture alone. Alpha
        // 0x4D is about 30 percent at the top and 0x66 is 40 percent at the bottom. On a back 500
        // high the clear part runs from 100 to 360.
        shade.setColorAt(0, QColor(0, 0, 0, 0x4D));
        shade.setColorAt(0.2, QColor(0, 0, 0, 0));
        shade.setColorAt(0.72, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 0x66));
        p.fillRect(rect(), shade);
        // Held at 0 or more, as a skin with square cards would otherwise give a radius of -1.
        const double r = std::max(0.0, AppRadii::card() - 1);
        p.setPen(QPen(ColorMath::withAlpha(c.accentLt, 200), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(10.5, 10.5, -10.5, -10.5), r, r);
        // Draws one pill. The text may take maxW less 20, which is 10 of padding on each side.
        // With alignRight the point is the pill's right edge: a text 60 wide at x 300 gives a box
        // from 220 to 300.
        auto pill = [&p, &c](const QString& text, const QPointF& at, bool alignRight, double maxW) {
            TovraTextStyle s = TovraContext::body(c, {.color = QColor(255, 255, 255, 235), .size = 11, .weight = 600});
            TovraTextOptions one{.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false};
            const QSizeF t = TovraText::measure(text, s, maxW - 20, one);
            const QRectF box(alignRight ? at.x() - t.width() - 20 : at.x(), at.y(), t.width() + 20, t.height() + 8);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 110));
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            TovraText::paint(p, box, text, s, one);
        };
        // Starts 24 from the left. The limit of width() - 48 leaves the same 24 free at both
        // sides, so a long text does not cross the frame.
        pill(u"轻点翻开"_s, QPointF(14 + 10, 13 + 10), false, width() - 48);
        const QString name = m_back->cardPill();
        if (!name.isEmpty()) {
            // The top edge is needed before the pill measures its text, so the height is reckoned
            // as one line of 1.4 times the size 11 plus 8 of padding, 23.4 in all. On a back 500
            // high the pill starts at 453.6. A change to the pill's text size has to be made here
            // too.
            const double h = 11 * 1.4 + 8;
            pill(name, QPointF(width() - 14 - 10, height() - 13 - 10 - h), true, width() - 48);
        }
    }

private:
    SignBack* m_back;
    std::function<double()> m_radius;
};
}  // namespace


// The picture is created before the overlay, so the overlay stacks above it. refresh() uses both
// and therefore comes last. The picture stays hidden until there is a card to show.
SignBack::SignBack(SignDialogController* controller, std::function<double()> radius, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_radius(std::move(radius)) {
    setObjectName(u"sign-back"_s);
    m_image = new CardFaceImage(this);
    m_image->setDecodeWidth(1200);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->hide();
    m_overlay = new SignBackOverlay(this, m_radius);
    if (controller) connect(controller, &Notifier::changed, this, &SignBack::refresh);
    refresh();
}

void SignBack::refresh() {
    if (!m_controller) return;
    const auto& card = m_controller->card();
    const QString source = card ? card->id : QString();
    // The face is set again just when the card's id changes, so other notifications leave the
    // picture alone. An empty id means no card: the picture is hidden and paintEvent() draws the
    // plain back.
    if (source != m_source) {
        m_source = source;
        if (source.isEmpty()) {
            m_image->hide();
        } else {
            m_image->setFace(card);
            m_image->show();
        }
    }
    // Set at each refresh, outside the id test, so a changed name or label of the same card still
    // reaches the pill.
    m_pill = card ? card->name + u" · "_s + card->label() : QString();
    update();
    // The pill is painted by the overlay, a widget of its own, which needs its own repaint
    // request.
    m_overlay->update();
}

void SignBack::setCornerRadius(double r) {
    if (r == m_cornerRadius) return;
    m_cornerRadius = r;
    // The picture rounds its corners itself, while the plain back and the overlay clip with
    // m_cornerRadius. The three have to change together. Radius 0 is passed on as no value.
    m_image->setBorderRadius(r > 0 ? std::optional<double>(r) : std::nullopt);
    update();
    m_overlay->update();
}

void SignBack::resizeEvent(QResizeEvent*) {
    // Neither child is in a layout, so their sizes follow the back from here, and the overlay is
    // raised to stay above the picture.
    m_image->setGeometry(rect());
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

bool SignBack::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

void SignBack::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient and the mark are drawn when there is no card. With one, the picture has the
    // full size of the back.
    if (m_source.isEmpty()) {
        if (m_cornerRadius > 0) {
            QPainterPath outline;
            outline.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
            p.setClipPath(outline);
        }
        const QColor sheet = c.sheet();
        // Blended onto the sheet for the same reason as on the front: translucent palette colours
        // would let what is below show through.
        auto over = [&sheet](const QColor& top) { return ColorMath::alphaBlend(top, sheet); };
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, over(c.surface2));
        g.setColorAt(1, over(c.bg2));
        p.fillRect(rect(), g);
        // A quiet mark in the middle of the plain back.
        AppIcon::paint(p, QRectF(width() / 2.0 - 28, height() / 2.0 - 28, 56, 56), kSignSparkleIcon,
                       ColorMath::withAlpha(c.accent, 90));
    }
}

// ---------------------------------------------------------------- cat sticker

SignCatSticker::SignCatSticker(int index, int side, QWidget* parent) : QWidget(parent), m_index(index), m_side(side) {
    setFixedSize(sizeHint());
    setAccessibleName(u"猫咪贴纸"_s);
    setObjectName(u"sign-cat"_s);
    // Decoded ahead by the start-up warm-up, else now.
    QImage img = ImageCache::instance().find(signCatAsset(index) + u"@"_s + QString::number(kSignCatWidth));
    // On a cache miss the file is read here. The cache key is the asset name, "@" and
    // kSignCatWidth, and it must match the one used when storing, or each sticker would be decoded
    // again.
    if (img.isNull()) img = QImage(signCatAsset(index));
    // If reading fails too, m_picture stays null and the sticker is drawn as an empty tilted card.
    if (!img.isNull()) {
        const qreal dpr = 2;
        // Kept at twice the logical size whatever the screen, so a side of 78 is scaled to fit 156
        // by 156 pixels. That leaves detail for the second resampling when it is turned.
        m_picture = QPixmap::fromImage(img.scaled(QSize(side, side) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_picture.setDevicePixelRatio(dpr);
    }
}

bool SignCatSticker::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        // The colours of the card and its shadow are part of the stored picture, so a new skin has
        // to discard it.
        m_painted = QPixmap();
        update();
    }
    return QWidget::event(e);
}

void SignCatSticker::paintEvent(QPaintEvent*) {
    // Turned, clipped and resampled once, then copied.
    const qreal dpr = devicePixelRatioF();
    // The stored picture is made again when there is none, when the pixel ratio differs, as after
    // a move to another screen, or when the size differs.
    if (m_painted.isNull() || m_painted.devicePixelRatio() != dpr || m_painted.deviceIndependentSize() != QSizeF(size())) {
        m_painted = QPixmap((QSizeF(size()) * dpr).toSize());
        // Set before the painter opens, so paintSticker() can draw in the widget's own coordinates
        // at full resolution.
        m_painted.setDevicePixelRatio(dpr);
        // A new QPixmap holds undefined pixels, and the corners around the turned card are not
        // painted over.
        m_painted.fill(Qt::transparent);
        QPainter pp(&m_painted);
        paintSticker(pp);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_painted);
}

void SignCatSticker::paintSticker(QPainter& p) const {
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    // The origin moves to the centre before the rotation, so the card turns about its middle. The
    // rectangles below are laid out around (0, 0) for that reason.
    p.translate(centre);
    // The angle is given in radians and comes to 2.6 degrees, clockwise because y points down.
    p.rotate(qRadiansToDegrees(0.04537856055185257));
    const QRectF box(-m_side / 2.0, -m_side / 2.0, m_side, m_side);
    // At most a quarter of the side, 19.5 for a side of 78 and 23 for 92, so a skin with large
    // card corners does not turn the small sticker into a disc.
    const double radius = std::min(AppRadii::card(), m_side / 4.0);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withAlpha(AppShadows::tone(c), c.dark ? 60 : 26));
    // The shadow is the same shape moved down by 2. It is drawn first, so just its lower edge
    // stays in sight.
    p.drawRoundedRect(box.translated(0, 2), radius, radius);
    // When the tint is translucent an opaque sheet goes under it, otherwise the shadow would show
    // through the card. With an opaque tint this pass already has the final colour.
    p.setBrush(c.tintYellow.alpha() < 255 ? c.sheet() : c.tintYellow);
    p.drawRoundedRect(box, radius, radius);
    p.setBrush(c.tintYellow);
    p.drawRoundedRect(box, radius, radius);
    p.setPen(QPen(ColorMath::withAlpha(c.accent, 110), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const QRectF inner = box.adjusted(6, 6, -6, -6);
    if (!m_picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(inner, AppRadii::inner(), AppRadii::inner());
        // The clip is set under the same rotation as the card, so the picture's rounded corners
        // stay in line with the frame of 6 around it.
        p.setClipPath(clip);
        // The source rectangle counts in the picture's own pixels, up to 156 for a side of 78, and
        // not in logical units. Using the logical size would show a corner of the picture.
        p.drawPixmap(inner, m_picture, QRectF(QPointF(0, 0), m_picture.size()));
    }
}
