/*
 * Shows a guided breathing exercise as a page or in a dialog, taking breath, phase and texts from
 * a BreathingSession that the page owns. The length, reset and main buttons just call the session;
 * its changed signal leads to sync, which refreshes labels, icons and the selected length, and
 * cycleMoved leads to onFrame, which moves the orb and the backdrop. BreathOrb reads the session
 * again at each paint and animates the ring and the title switch itself. Showing the page resumes
 * the session and hiding it suspends it. showBreathingDialog puts the same page into a glass panel
 * and finishes once its route is closed.
 */
#include "velmor/ui/breathing_page.h"
#include "widgets/centred_panel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "theme/color_math.h"
#include "theme/glass.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "velmor/breathing_session.h"
#include "velmor/ui/breath_painters.h"
#include "velmor/ui/quelt_controls.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace BreathingPageImpl {

QString replayIcon() { return u"<path d='M4.5 12a7.5 7.5 0 1 0 2.2-5.3'/><path d='M4.5 4v4h4'/>"_s; }
QString refreshIcon() { return u"<path d='M19.5 12a7.5 7.5 0 1 1-2.2-5.3'/><path d='M19.5 4v4h-4'/>"_s; }
QString touchIcon() {
    return u"<path d='M9.5 11V5.5a1.5 1.5 0 0 1 3 0V11'/><path d='M12.5 10.5V9a1.5 1.5 0 0 1 3 0v2'/><path d='M15.5 11a1.5 1.5 0 0 1 3 0v3.5a6 6 0 0 1-6 6h-1a5 5 0 0 1-4-2l-2.5-3.5a1.5 1.5 0 0 1 2.3-1.9l1.7 1.9'/>"_s;
}

// These small functions are handed to labels and buttons in place of fixed colours, so the colour
// can be looked up in the current palette.
QColor ink(const TovraColors& c) { return c.ink; }
QColor inkSoft(const TovraColors& c) { return c.inkSoft; }
QColor accent(const TovraColors& c) { return QueltLook::accent(c); }

TovraTextStyle text(const TovraColors& c, double size, const QColor& color, int weight = 400) {
    TovraBodyArgs a;
    a.size = size;
    a.weight = weight;
    a.color = color;
    return TovraContext::body(c, a);
}

// A small pill: an icon and a text, on the mixer's soft colour or on glass.
class Pill : public QWidget {
public:
    Pill(QString icon, bool glass) : m_icon(std::move(icon)), m_glass(glass) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setText(const QString& t) {
        if (t == m_text) return;
        m_text = t;
        setAccessibleName(t);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override {
        const QSizeF t = TovraText::measure(m_text, style(TovraContext::c(this)), 0, {.maxLines = 1});
        // Left padding 12, icon 16, gap 6 and right padding 12 around the measured text: a text 40
        // wide gives a pill 86 wide. paintPill leaves 10 at the right, so the half pixel trimmed
        // from each side in paintEvent does not cut the label. Keep the two sets of numbers in
        // step.
        return QSize(int(std::ceil(t.width())) + 12 + 16 + 6 + 12, 30);
    }
    // Static and free of widget state, so that BreathOrb can draw its paused note in the same look
    // without a child widget.
    static void paintPill(QPainter& p, const QRectF& box, const TovraColors& c, const QString& icon, const QString& label,
                          bool glass) {
        const QColor a = QueltLook::accent(c);
        if (glass) {
            TovraFlatGlass::paint(p, box, box.height() / 2, c.dark, TovraGlassMaterial::clear, currentGlassVariant(),
                                  std::nullopt, 1, false);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QueltLook::soft(c));
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        AppIcon::paint(p, QRectF(box.left() + 12, box.center().y() - 8, 16, 16), AppIcon::documentFor(icon), a);
        TovraText::paint(p, box.adjusted(12 + 16 + 6, 0, -10, 0), label, style(c, glass ? c.ink2 : a),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintPill(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), TovraContext::c(this), m_icon, m_text, m_glass);
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) {
            // A new skin can change the text's measure as well as its colour, so the layout is
            // asked again before the repaint.
            updateGeometry();
            update();
        }
        return QWidget::event(e);
    }

private:
    static TovraTextStyle style(const TovraColors& c, std::optional<QColor> color = std::nullopt) {
        // The qualified name is needed: inside the class, text means the member that returns the
        // label and hides the namespace function.
        return BreathingPageImpl::text(c, 12, color.value_or(QueltLook::accent(c)), 500);
    }
    QString m_icon;
    QString m_text;
    bool m_glass;
};

// The dialog's content: the page in its glass panel, as large as the window
// allows within 600 × 680, 12 inside the window's edges, centred.
QWidget* dialogBox() {
    auto* page = new BreathingPage;
    // The page paints its own opaque corners, so its radius has to match that of the panel around
    // it.
    page->setCornerRadius(AppRadii::modal());
    auto* panel = new TovraGlassPanel(page, AppRadii::modal(), TovraGlassMaterial::clear);
    panel->setObjectName(u"quelt-breathe-panel"_s);
    panel->setPadding(QMargins(0, 0, 0, 0));
    auto* box = new TovraCentredPanel(panel, QSize(600, 680));
    box->setObjectName(u"breath-dialog"_s);
    return box;
}

}  // namespace BreathingPageImpl

// ---------------------------------------------------------------- buttons

BreathGlassButton::BreathGlassButton(const QString& icon, const QString& label,
                                     std::function<QColor(const TovraColors&)> color, QWidget* parent)
    : Pressable(parent), m_icon(icon), m_color(std::move(color)) {
    setActive(true);
    // The button shows an icon alone, so the label reaches the user through the accessible name
    // and the tooltip.
    setAccessibleName(label);
    setToolTip(label);
    // A radius of 24 on the fixed 48 × 48 size makes the surface a circle, matching the
    // half-height radius used in paintContent.
    setStyle({.pressedScale = 0.94, .radius = 24, .hoverLift = 0, .hoverShadow = false});
    setFixedSize(48, 48);
}

void BreathGlassButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QRectF box = contentRect();
    TovraFlatGlass::paint(p, box, box.height() / 2, c.dark, TovraGlassMaterial::clear, currentGlassVariant(), std::nullopt,
                          1, false);
    // The colour function is called at each paint with the current palette; an empty one falls
    // back to the ink colour.
    AppIcon::paint(p, QRectF(box.center().x() - 10, box.center().y() - 10, 20, 20), AppIcon::documentFor(m_icon),
                   m_color ? m_color(c) : c.ink);
}

bool BreathGlassButton::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

BreathDurationButton::BreathDurationButton(const QString& label, QWidget* parent) : Pressable(parent), m_label(label) {
    setActive(true);
    setAccessibleName(label);
    setStyle({.pressedScale = 0.95, .radius = AppRadii::small(), .hoverLift = 0, .hoverShadow = false});
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes the look alone. The chosen length lives in the session, and the page's sync sets this
// flag from it, so a press does not select the button directly.
void BreathDurationButton::setSelected(bool on) {
    if (on == m_selected) return;
    m_selected = on;
    setProperty("tovraChecked", on);
    update();
}

double BreathDurationButton::surfaceRadius() const { return AppRadii::small(); }

void BreathDurationButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QRectF box = contentRect();
    TovraFlatGlass::paint(p, box, AppRadii::small(), c.dark, TovraGlassMaterial::clear, currentGlassVariant(), std::nullopt,
                          1, false);
    TovraText::paint(p, box, m_label,
                     BreathingPageImpl::text(c, 13, m_selected ? c.ink : c.inkSoft, m_selected ? 700 : 400),
                     {.alignment = Qt::AlignCenter, .maxLines = 1});
}

bool BreathDurationButton::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return Pressable::event(e);
}

// ---------------------------------------------------------------- orb

BreathOrb::BreathOrb(BreathingSession* session, QWidget* parent)
    : QWidget(parent), m_session(session), m_ring(new MotionValue(this, 0)), m_titleSwitch(new MotionValue(this, 1)) {
    setObjectName(u"breath-orb"_s);
    setFixedSize(m_side, m_side);
    m_title = session->phaseTitle();
    // The ring jumps to the present progress, since an orb made in mid-session should not sweep up
    // from 0.
    m_ring->jumpTo(session->finished() ? 1 : session->sessionProgress());
}

void BreathOrb::setSide(int side) {
    if (side == m_side) return;
    m_side = side;
    setFixedSize(side, side);
    update();
}

double BreathOrb::ringShown() const { return m_ring->value(); }

// Called on session changes and on each cycle step. It starts the ring and title animations where
// needed and requests a repaint in any case, because breath and phase are read afresh in
// paintEvent.
void BreathOrb::sync() {
    const double target = m_session->finished() ? 1.0 : m_session->sessionProgress();
    // The comparison is with the ring's target, not the value shown. While a one-second run is
    // under way, the value still differs from the target, and comparing with it would restart the
    // run on each call.
    if (std::abs(target - m_ring->target()) > 1e-9) m_ring->animateTo(target, 1000);
    const QString title = m_session->phaseTitle();
    if (title != m_title) {
        // The old title has to be saved before it is overwritten: paintTexts fades it out while
        // the switch runs from 0 to 1 over 420 ms.
        m_oldTitle = m_title;
        m_title = title;
        setAccessibleName(title);
        m_titleSwitch->animate(0, 1, 420);
    }
    update();
}

// Draws title, line and wrapped hint as one vertically centred block in the core's square of side
// D. t is the title switch: below 1 both titles are painted, at 1 just the present one. It serves
// the live painter during a switch and the kept picture at rest, so it must not rely on the
// widget's own coordinates.
void BreathOrb::paintTexts(QPainter& p, double D, double t, const QString& line, const QString& hintText) const {
    using namespace BreathingPageImpl;
    const TovraColors c = TovraContext::c(this);
    const QColor a = QueltLook::accent(c);
    const double S = m_side;
    // The 0.11 S is measured from the orb's outer square, while the painter's origin is the core's
    // corner, (S - D) / 2 further in. For S 300 and D 216 the inset is 33 - 42 = -9, and the
    // column runs from -9 to 225.
    const double inset = 0.11 * S - (S - D) / 2;
    const QRectF column(inset, 0, D - 2 * inset, D);
    TovraTextStyle title = text(c, std::round(S * 0.1), a, 700);
    title.letterSpacing = 4;
    const TovraTextStyle lineStyle = TovraContext::hand(c, c.ink2, 15);
    TovraTextStyle hint = text(c, 12, c.inkSoft);
    hint.height = 1.45;
    const double titleH = title.lineHeight();
    const double lineH = lineStyle.lineHeight() + 4;
    // The hint may wrap, so its height is measured at the column's width first; the block cannot
    // be centred without it.
    const double hintH = TovraText::measure(hintText, hint, column.width(), {.alignment = Qt::AlignHCenter}).height();
    const double total = titleH + lineH + 8 + hintH;
    // The block sits 2 % of D above the true middle: with D 216 and a total of 120, y is 48 - 4.32
    // = 43.68.
    double y = (D - total) / 2 - 0.02 * D;
    static const QEasingCurve easeOut = TovraCurves::easeOutCubic();
    static const QEasingCurve easeIn = TovraCurves::easeInCubic();
    const QRectF titleBox(column.left() - 8, y, column.width() + 16, titleH);
    // The old title sinks by up to 0.12 of its height as it fades, while the new one rises from
    // the same distance below to its resting place. An empty old title means that there was no
    // switch yet.
    if (t < 1 && !m_oldTitle.isEmpty()) {
        const double out = easeIn.valueForProgress(t);
        p.save();
        p.setOpacity(1 - out);
        TovraText::paint(p, titleBox.translated(0, 0.12 * titleH * out), m_oldTitle, title,
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
        p.restore();
    }
    {
        const double in = t < 1 ? easeOut.valueForProgress(t) : 1.0;
        // The opacity is saved and restored around each title, so that the line and hint below are
        // drawn at full strength during the switch.
        p.save();
        p.setOpacity(in);
        TovraText::paint(p, titleBox.translated(0, 0.12 * titleH * (1 - in)), m_title, title,
                         {.alignment = Qt::AlignCenter, .maxLines = 1});
        p.restore();
    }
    y += titleH;
    TovraText::paint(p, QRectF(column.left(), y, column.width(), lineH), line, lineStyle,
                     {.alignment = Qt::AlignCenter, .maxLines = 1});
    y += lineH + 8;
    TovraText::paint(p, QRectF(column.left(), y, column.width(), hintH + 2), hintText, hint,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop});
}

bool BreathOrb::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

void BreathOrb::paintEvent(QPaintEvent*) {
    using namespace BreathingPageImpl;
    const TovraColors c = TovraContext::c(this);
    const QColor a = QueltLook::accent(c);
    const BreathingSession& s = *m_session;
    const double S = m_side;
    const double b = s.breath();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    BreathPaint::sessionRing(p, S, m_ring->value(), {.accent = a, .line = c.line, .inkSoft = c.inkSoft});
    BreathPaint::aura(p, S, b, a);

    const double D = 0.72 * S;
    // Empty lungs draw the core at 0.78 of its size and full ones at 1: with S 300 the core's
    // square of 216 shrinks to about 168.5. With reduced motion the size stays at 1.
    const double scale = Motion::reduced() ? 1.0 : 0.78 + 0.22 * b;
    p.save();
    // Moves the origin to the orb's centre, scales there, then steps back by half of D, so the
    // core grows and shrinks about the centre instead of its top left corner.
    p.translate(S / 2, S / 2);
    p.scale(scale, scale);
    p.translate(-D / 2, -D / 2);
    BreathPaint::core(p, D, b, s.phaseProgress(),
                      {.accent = a, .surface = c.surface, .soft = QueltLook::soft(c), .line = c.line, .dark = c.dark,
                       .active = s.running() && !s.finished()});
    // The text column, inset 0.11 × S at the sides, scales with the orb. At
    // rest it is drawn once per text and kept as a picture.
    const double t = m_titleSwitch->value();
    const QString line = s.orbLine();
    const QString hintText = s.phaseHint();
    // During a title switch the picture would differ on each frame, so the texts are painted
    // directly and the kept pixmap is left as it was.
    if (t < 1) {
        paintTexts(p, D, t, line, hintText);
    } else {
        const double dpr = std::max(1.0, devicePixelRatioF());
        // The key joins the texts, the size, the pixel ratio and the three text colours, so a
        // change in one of them redraws the picture. The breath scale is left out, since the
        // finished picture is scaled instead. Something new that paintTexts depends on belongs in
        // here too.
        const QString key = m_title + u'|' + line + u'|' + hintText + u'|' + QString::number(D) + u'|' +
                            QString::number(dpr) + u'|' + QString::number(a.rgba()) + u'|' + QString::number(c.ink2.rgba()) + u'|' +
                            QString::number(c.inkSoft.rgba());
        if (key != m_textKey) {
            m_textKey = key;
            m_texts = QPixmap(QSize(int(std::ceil(D * dpr)), int(std::ceil(D * dpr))));
            m_texts.setDevicePixelRatio(dpr);
            m_texts.fill(Qt::transparent);
            QPainter q(&m_texts);
            q.setRenderHint(QPainter::Antialiasing);
            paintTexts(q, D, 1, line, hintText);
        }
        // The picture is drawn under the breath's fractional scale, and smooth sampling keeps the
        // letters from jittering as it changes.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QPointF(0, 0), m_texts);
    }
    p.restore();

    // Drawn after the restore, so the note keeps its size and place while the core breathes.
    const QString note = s.pausedNote();
    if (!note.isEmpty()) {
        const TovraTextStyle ns = text(c, 12, c.ink2, 500);
        // The same paddings as in Pill::sizeHint, capped so that a long note leaves 12 at either
        // side of the orb. At S 300 the box is at most 276 wide and starts at y 259.5.
        const double w = std::min(S - 24, TovraText::measure(note, ns, 0, {.maxLines = 1}).width() + 12 + 16 + 6 + 12);
        const QRectF box((S - w) / 2, S - 0.035 * S - 30, w, 30);
        Pill::paintPill(p, box, c, touchIcon(), note, true);
    }
}

// ---------------------------------------------------------------- page

BreathingPage::BreathingPage(QWidget* parent) : QWidget(parent) {
    using namespace BreathingPageImpl;
    setObjectName(u"breathing-page"_s);
    // Tells Qt not to clear the page before painting. paintEvent therefore has to cover the whole
    // rectangle each time, rounded corners included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_session = new BreathingSession(this);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"breathing-scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    TovraScrollBehavior::apply(scroll);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(20, 18 + TovraWindowInsets::top(), 20, 20);
    outer->addStretch(1);
    auto* content = new QWidget;
    content->setMaximumWidth(620);
    // The large stretch gives the content nearly the whole width until its maximum of 620; beyond
    // that the outer stretches share the rest. A page 1000 wide has 960 inside its margins, which
    // leaves 170 at each side.
    outer->addWidget(content, 1000);
    outer->addStretch(1);
    scroll->setWidget(holder);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);

    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_back = new BreathGlassButton(QueltIcons::back(), u"返回"_s, ink);
    m_back->setObjectName(u"breath-back"_s);
    connect(m_back, &Pressable::activated, this, &BreathingPage::close);
    header->addWidget(m_back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TovraLabel(u"呼吸"_s, TovraLabel::body(20, {}, 700)));
    auto* sub = new TovraLabel(u"4 秒吸气 · 6 秒呼气 · 不必屏息"_s, TovraLabel::body(12, inkSoft));
    sub->setWordWrap(true);
    titles->addWidget(sub);
    header->addLayout(titles, 1);
    auto* pill = new Pill(QueltIcons::timer(), false);
    pill->setObjectName(u"breath-minutes"_s);
    m_pill = pill;
    header->addWidget(pill, 0, Qt::AlignVCenter);
    col->addLayout(header);

    m_orb = new BreathOrb(m_session);
    col->addSpacing(4);
    col->addWidget(m_orb, 0, Qt::AlignHCenter);

    m_line = new TovraLabel(QString(), [](const TovraColors& c) { return TovraContext::hand(c, c.ink2, 14); });
    m_line->setObjectName(u"breath-session-line"_s);
    m_line->setAlignment(Qt::AlignHCenter);
    col->addWidget(m_line);

    auto* panelBody = new QWidget;
    auto* pc = new QVBoxLayout(panelBody);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(12);
    auto* caption = new QHBoxLayout;
    caption->addWidget(new TovraLabel(u"留一点时间"_s, TovraLabel::body(14, {}, 700)));
    caption->addStretch(1);
    caption->addWidget(new TovraLabel(u"选择这一轮的长度"_s, TovraLabel::body(12, inkSoft)));
    pc->addLayout(caption);
    auto* lengths = new QHBoxLayout;
    lengths->setSpacing(10);
    for (int m : {1, 3, 5}) {
        // The label doubles as the lookup key: lengthButton and sync compare it with the same text
        // built from a number, so a change of wording has to be made in all three places.
        auto* b = new BreathDurationButton(QString::number(m) + u" 分钟"_s);
        b->setObjectName(u"breath-length-"_s + QString::number(m));
        // m is captured by value, because the loop variable is gone by the time the button is
        // pressed.
        connect(b, &Pressable::activated, this, [this, m] { m_session->chooseMinutes(m); });
        m_lengths << b;
        lengths->addWidget(b, 1);
    }
    pc->addLayout(lengths);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_reset = new BreathGlassButton(replayIcon(), u"重新开始本轮"_s, inkSoft);
    m_reset->setObjectName(u"breath-reset"_s);
    connect(m_reset, &Pressable::activated, this, [this] { m_session->resetCycle(); });
    actions->addWidget(m_reset);
    QueltPill::Look look;
    look.padding = QMargins(16, 0, 16, 0);
    look.iconSize = 20;
    look.weight = 700;
    look.expand = true;
    look.radius = 16;
    m_main = new QueltPill(QString(), QueltIcons::pause(), look);
    m_main->setObjectName(u"breath-main"_s);
    m_main->setFixedHeight(46);
    connect(m_main, &Pressable::activated, this, [this] { m_session->toggle(); });
    actions->addWidget(m_main, 1);
    pc->addLayout(actions);
    auto* foot = new TovraLabel(u"引导结束不会关闭混音。感到不适时，请停止。"_s, TovraLabel::body(12, inkSoft));
    foot->setWordWrap(true);
    foot->setAlignment(Qt::AlignHCenter);
    pc->addWidget(foot);
    auto* panel = new TovraGlassPanel(panelBody, AppRadii::card(), TovraGlassMaterial::clear);
    panel->setObjectName(u"breath-panel"_s);
    panel->setPadding(QMargins(18, 16, 18, 16));
    col->addWidget(panel);
    col->addStretch(1);

    // Qt links the tab order between widgets of the same window, so this waits until the buttons
    // have been placed in the page. The indexes rely on the three lengths added above.
    setTabOrder(m_back, m_lengths[0]);
    setTabOrder(m_lengths[0], m_lengths[1]);
    setTabOrder(m_lengths[1], m_lengths[2]);
    setTabOrder(m_lengths[2], m_reset);
    setTabOrder(m_reset, m_main);

    connect(m_session, &Notifier::changed, this, &BreathingPage::sync);
    connect(m_session, &BreathingSession::cycleMoved, this, &BreathingPage::onFrame);
    // The page is the connection's context object, so the lambda is disconnected when the page is
    // destroyed, although the application lives on.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { m_session->lifecycleChanged(s == Qt::ApplicationActive); });
    // The pill, the session line and the main button were built without text; this first call
    // fills them and sets the selection and icon before a signal has arrived.
    sync();
}

// The session is a child of the page and is deleted by the base class, after this class's own
// members such as m_lengths are gone. A signal sent in between would reach slots that use them.
BreathingPage::~BreathingPage() {
    // Nothing may reach the page from the session while it is taken down.
    disconnect(m_session, nullptr, this, nullptr);
}

// Gives null for a length other than the 1, 3 and 5 minutes that the constructor adds.
BreathDurationButton* BreathingPage::lengthButton(int minutes) const {
    for (BreathDurationButton* b : m_lengths)
        if (b->label() == QString::number(minutes) + u" 分钟"_s) return b;
    return nullptr;
}

QString BreathingPage::sessionLine() const { return m_line->text(); }

// The cast holds because m_pill is set once, in the constructor, from a Pill; that type is known
// to this source file alone.
QString BreathingPage::minutesPill() const { return static_cast<BreathingPageImpl::Pill*>(m_pill)->text(); }

// Takes the smaller of the width less 56 and 34 % of the height, then clamps it to 230..320. A
// window of 1280 × 900 gives 306, one of 600 × 680 gives 231, and an empty size gives 230.
int BreathingPage::orbSide(QSize window) {
    const double s = std::min(window.width() - 56.0, window.height() * 0.34);
    return int(std::round(std::clamp(s, 230.0, 320.0)));
}

void BreathingPage::setCornerRadius(double r) {
    m_radius = r;
    update();
}

// Copies the session's state into the widgets and changes nothing in the session, so it can be
// called at any time and more than once.
void BreathingPage::sync() {
    using namespace BreathingPageImpl;
    const BreathingSession& s = *m_session;
    static_cast<Pill*>(m_pill)->setText(QString::number(s.minutes()) + u" 分钟"_s);
    m_line->setText(s.sessionLine());
    // Goes through the whole list, so the former choice is cleared in the same pass as the new one
    // is set.
    for (BreathDurationButton* b : m_lengths) b->setSelected(b->label() == QString::number(s.minutes()) + u" 分钟"_s);
    m_main->setLabel(s.mainLabel());
    switch (s.state()) {
    case BreathingSession::State::finished: m_main->setIcon(refreshIcon()); break;
    case BreathingSession::State::running: m_main->setIcon(QueltIcons::pause()); break;
    default: m_main->setIcon(QueltIcons::play()); break;
    }
    m_orb->sync();
}

void BreathingPage::onFrame() {
    ++m_frames;
    // The backdrop follows the breath unless animations are off; the orb's
    // texts and phase arc follow time either way.
    m_orb->sync();
    // The orb has asked for its own repaint in sync; this one is for the backdrop, which stands
    // still under reduced motion.
    if (!Motion::reduced()) update();
}

// Used both as a dialog and as a full page: a popup route is closed as such, otherwise the
// navigator pops if it can. With neither, nothing happens.
void BreathingPage::close() {
    Navigator* nav = Navigator::of(this);
    Route* mine = nav ? nav->routeOf(this) : nullptr;
    if (mine && mine->isPopup()) tovraCloseRoute(this);
    else if (nav && nav->canPop()) nav->pop();
}

void BreathingPage::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_radius > 0) {
        // The page is opaque, so a frame never repaints what lies under the
        // dialog: the corners take the veil's colour (the page's bg at 92 %
        // over the mixer is bg to the eye).
        p.fillRect(rect(), c.bg);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setClipPath(clip);
    }
    // Reduced motion uses one constant breath value, so repaints for other reasons show the same
    // backdrop.
    const double b = Motion::reduced() ? BreathingSession::kStillBreath : m_session->breath();
    BreathPaint::backdrop(p, size(), b, {.accent = QueltLook::accent(c), .bg = c.bg, .soft = QueltLook::soft(c), .dark = c.dark});
}

void BreathingPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const QWidget* win = window();
    // The side comes from the window, not from the page's own layout, so resizing the orb inside
    // the scroll area does not feed back into its next size.
    m_orb->setSide(orbSide(win ? win->size() : size()));
}

void BreathingPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    m_session->setSuspended(false);
    const QWidget* win = window();
    // Measured again here, because the page may have been resized before it was placed in its
    // final window, when window() was still another widget.
    m_orb->setSide(orbSide(win ? win->size() : size()));
}

void BreathingPage::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // The counterpart of showEvent, so the guide does not run on behind a hidden page.
    m_session->setSuspended(true);
}

bool BreathingPage::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- dialog

QCoro::Task<> showBreathingDialog(const QWidget* context) {
    TovraGeneralDialogArgs args;
    // The colour is read once as the dialog opens, and context is not used after the push, so the
    // widget behind it need not outlive the wait.
    args.barrierColor = ColorMath::withOpacity(TovraContext::c(context).bg, 0.92);
    args.barrierDismissible = true;
    args.barrierLabel = "关闭呼吸";
    TovraContentBuilder build = [](Route&) -> QWidget* { return BreathingPageImpl::dialogBox(); };
    TovraTransitionBuilder look = [](double t) {
        static const QEasingCurve ease = TovraCurves::easeOutCubic();
        const double k = ease.valueForProgress(std::clamp(t, 0.0, 1.0));
        // Opacity and scale share one eased value: the dialog goes from transparent at 0.96 of its
        // size, at t 0, to opaque at full size, at t 1.
        return PopupLook{.opacity = k, .scale = 0.96 + 0.04 * k, .offset = {}, .offsetFraction = {}};
    };
    Route* route = pushTovraGeneralDialog(context, args, std::move(build), std::move(look));
    // Without a route there is nothing to wait for, and the task finishes at once.
    if (!route) co_return;
    auto closed = tovraAwaitRoute(route);
    co_await closed;
}
