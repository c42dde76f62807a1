/*
 * Paints the pomodoro timer card and opens it as a dialog over the window. The PomodoroState
 * singleton holds the timer: the tabs, buttons and long-break slider call it, and its changed
 * signal brings PomodoroCard::sync, which reads the state afresh and hands plain values to the
 * child widgets. The ring, the cycle row and the start button compare those values with what they
 * already hold, so a repeated sync does not restart their animations. Wording, dot layout and the
 * ring's size come from PomodoroViewRules. PomodoroOverlay centres the card in a scroll area and
 * closes on a tap beside it, and showPomodoroOverlay pushes it as a route and waits for its end.
 */
#include "velmor/ui/pomodoro_card.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QLineF>
#include <cmath>
#include <utility>

#include "app/feature_entries.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/tokens.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/image_blur.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "velmor/ui/quelt_controls.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/tovra_slider.h"

using namespace Qt::StringLiterals;

namespace PomodoroCardImpl {

// The icon functions return bare path markup; callers wrap it with strokeSvg before it reaches
// AppIcon or a glass button.
QString focusIcon() {
    return u"<path d='M4 8V5.5A1.5 1.5 0 0 1 5.5 4H8M16 4h2.5A1.5 1.5 0 0 1 20 5.5V8M20 16v2.5a1.5 1.5 0 0 1-1.5 1.5H16M8 20H5.5A1.5 1.5 0 0 1 4 18.5V16'/><circle cx='12' cy='12' r='3'/>"_s;
}
QString coffeeIcon() {
    return u"<path d='M5 9h11v5a5 5 0 0 1-5 5h-1a5 5 0 0 1-5-5z'/><path d='M16 10.5h1.5a2.5 2.5 0 0 1 0 5H16'/><path d='M8.5 3.5c-.6.8-.6 1.7 0 2.5M12 3.5c-.6.8-.6 1.7 0 2.5'/>"_s;
}
QString moonIcon() { return u"<path d='M19.5 14.5A8 8 0 1 1 9.5 4.5a6.5 6.5 0 0 0 10 10z'/>"_s; }
QString replayIcon() { return u"<path d='M4.5 12a7.5 7.5 0 1 0 2.2-5.3'/><path d='M4.5 4v3.5H8'/>"_s; }
QString skipIcon() { return u"<path d='M6 6l8 6-8 6z' fill='currentColor'/><path d='M18 6v12'/>"_s; }
QString closeIcon() { return u"<path d='M18 6 6 18'/><path d='m6 6 12 12'/>"_s; }

// Any mode other than "short" or "long" gets the focus icon, the same fallback that
// pomodoroModeColor uses, so icon and colour agree for an unknown mode.
QString iconFor(const QString& mode) {
    if (mode == u"short") return coffeeIcon();
    if (mode == u"long") return moonIcon();
    return focusIcon();
}

TovraTextStyle cardStyle(const TovraColors& c, double size, const QColor& color, int weight = 400) {
    TovraBodyArgs a;
    a.size = size;
    a.weight = weight;
    a.color = color;
    return TovraContext::body(c, a);
}

// A halo arc, blurred once per size, colour and sweep step.
QImage haloImage(int side, double r, double sweep, const QColor& color) {
    // The margin gives the blur room to spread. With r = side / 2 - 9 the 13 px stroke ends 2.5 px
    // inside the side, leaving 26.5 px to the image's edge. PomodoroRing::paintEvent draws the
    // image at (-24, -24) to cancel this margin, so both numbers must change together.
    const int pad = 24;
    QImage img(side + 2 * pad, side + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QColor halo = color;
    halo.setAlphaF(0.16);
    QPen pen(halo, 13, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QPointF c(side / 2.0 + pad, side / 2.0 + pad);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from 3 o'clock. The start of
    // 90 * 16 is therefore 12 o'clock, and the negative span runs clockwise.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16, int(-sweep * 16));
    // The painter has to let go of the image before the blur reads it.
    p.end();
    return blurredImage(img, 7);
}

}  // namespace PomodoroCardImpl

// Unknown modes fall back to the focus accent. The colour is looked up from the given palette at
// each paint, so a skin change needs no more than a repaint.
QColor pomodoroModeColor(const TovraColors& c, const QString& mode) {
    if (mode == u"short") return c.accent2;
    if (mode == u"long") return c.mint;
    return c.accent;
}

// ---------------------------------------------------------------- ring

PomodoroRing::PomodoroRing(QWidget* parent) : QWidget(parent) {
    setObjectName(u"pomodoro-ring"_s);
    m_progress = new MotionValue(this, 0);
    m_dot = new MotionValue(this, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(m_side, m_side);
}

void PomodoroRing::setSide(int side) {
    // An unchanged side returns early, so the repeated calls from the card's resize and show
    // events cause no new layout pass.
    if (side == m_side) return;
    m_side = side;
    setFixedSize(side, side);
    updateGeometry();
    update();
}

double PomodoroRing::shownProgress() const { return m_progress->value(); }
double PomodoroRing::targetProgress() const { return m_progress->target(); }

// Takes a full snapshot of the timer, and may be called as often as the state changes: each part
// is compared with what is held, and the parts left unchanged are not touched.
void PomodoroRing::setState(double progress, const QString& mode, bool running, const QString& time,
                            const QString& status, const QString& hint) {
    // The comparison is with the target, not with the value on screen. A second call with the same
    // progress while the ring is still moving thus leaves the running animation alone.
    if (!m_started || std::abs(progress - m_progress->target()) > 1e-9) {
        // The first build grows from 0; later ones continue from what shows.
        m_progress->animateTo(progress, 980);
        m_started = true;
    }
    // The running flag becomes a blend factor: 0 paints the status dot in soft ink, 1 in the
    // mode's colour, with a fade between them.
    const double dot = running ? 1.0 : 0.0;
    if (dot != m_dot->target()) m_dot->animateTo(dot, 260, TovraCurves::softOut());
    // Progress and the running flag are missing from this test because the two motion values above
    // carry them; the block covers what is painted as plain text or colour.
    if (mode != m_mode || time != m_time || status != m_status || hint != m_hint) {
        m_mode = mode;
        m_time = time;
        m_status = status;
        m_hint = hint;
        setAccessibleName(time + u' ' + status);
        update();
    }
}

bool PomodoroRing::event(QEvent* e) {
    // Colours are fetched inside paintEvent, so repainting is enough here. The halo follows too,
    // because its key contains the colour.
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

void PomodoroRing::paintEvent(QPaintEvent*) {
    using namespace PomodoroCardImpl;
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_side;
    const QPointF centre(s / 2, s / 2);
    // The inset leaves room for what straddles the circle: half of the 7 px track, and the end
    // dot, whose 5 px radius reaches to 4 px from the widget's edge.
    const double r = s / 2 - 9;
    const QColor mode = pomodoroModeColor(c, m_mode);
    QColor track = c.line2;
    track.setAlphaF(track.alphaF() * 0.8);

    p.setPen(QPen(track, 7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
    QPen tick(track, 1.2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(tick);
    for (int i = 0; i < 60; ++i) {
        const double a = (i * 6.0 - 90.0) * M_PI / 180.0;
        const double len = i % 5 == 0 ? 5.0 : 2.5;
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(centre + dir * (r + 11), centre + dir * (r + 11 + len));
    }

    const double shown = m_progress->value();
    // Below this threshold, 0.18 degrees of sweep, nothing is drawn. Otherwise the round cap and
    // the end dot would leave a mark at 12 o'clock on an empty ring.
    if (shown > 0.0005) {
        const double q = std::clamp(shown, 0.0, 1.0);
        const double sweep = q * 360.0;
        // The halo moves in whole-degree steps so its blur is made at most once a degree.
        const double haloSweep = std::round(sweep);
        // Everything that shapes the halo must be in this key, or an outdated image would be
        // reused. A progress of 0.2512 gives a sweep of 90.43, rounded to 90, so it shares the
        // image made for exactly a quarter. One image is kept, and a new key replaces it.
        const QString key = QString::number(m_side) + u'/' + QString::number(haloSweep) + u'/' + mode.name(QColor::HexArgb);
        if (key != m_haloKey) {
            m_halo = haloImage(m_side, r, haloSweep, mode);
            m_haloKey = key;
        }
        p.drawImage(QPointF(-24, -24), m_halo);
        p.setPen(QPen(mode, 7, Qt::SolidLine, Qt::RoundCap));
        // The arc itself uses the unrounded sweep to move smoothly, while the halo behind it steps
        // by whole degrees. A quarter gives a sweep of 90 and a span of -1440, ending at 3
        // o'clock.
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 90 * 16, int(std::round(-sweep * 16)));
        // Here the angle grows clockwise, since y points down in painter coordinates, so the sign
        // differs from drawArc's. For a quarter, 90 - 90 is 0, and cosine 1 with sine 0 puts the
        // dot at 3 o'clock, on the arc's end.
        const double end = (sweep - 90.0) * M_PI / 180.0;
        p.setPen(Qt::NoPen);
        p.setBrush(mode);
        p.drawEllipse(centre + QPointF(std::cos(end), std::sin(end)) * r, 5, 5);
    }

    // The time, the status row and the hint, centred as one column.
    const TovraTextStyle timeStyle = TovraContext::hand(c, c.ink, s * 0.225);
    const TovraTextStyle statusStyle = cardStyle(c, 13, c.ink2, 500);
    const TovraTextStyle hintStyle = cardStyle(c, 12, c.inkSoft);
    // Texts are limited to three quarters of the circle's diameter to stay clear of the track. For
    // a side of 280, r is 131 and the column is 196.5 wide.
    const double inner = r * 1.5;
    const double th = TovraText::measure(m_time, timeStyle, inner, {.maxLines = 1}).height();
    const double sh = TovraText::measure(m_status, statusStyle, inner, {.maxLines = 1}).height();
    const double hh = TovraText::measure(m_hint, hintStyle, inner, {.maxLines = 2}).height();
    // All three heights are measured before anything is painted, because the start depends on
    // their sum plus the two 6 px gaps. A hint that wraps to a second line moves the time and
    // status upwards.
    double y = (s - (th + 6 + sh + 6 + hh)) / 2;
    TovraText::paint(p, QRectF((s - inner) / 2, y, inner, th), m_time, timeStyle,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
    y += th + 6;
    const double sw = std::ceil(TovraText::measure(m_status, statusStyle, inner, {.maxLines = 1}).width());
    // The row is a 7 px dot, a 6 px gap and the text, centred as one. With a text width of 40 and
    // a side of 280 the row is 53 wide and starts at 113.5; the text follows 13 px later, at
    // 126.5.
    const double rowW = 7 + 6 + sw;
    const double x0 = (s - rowW) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::lerp(c.inkSoft, mode, m_dot->value()));
    p.drawEllipse(QRectF(x0, y + (sh - 7) / 2, 7, 7));
    TovraText::paint(p, QRectF(x0 + 13, y, sw + 2, sh), m_status, statusStyle, {.maxLines = 1});
    y += sh + 6;
    TovraText::paint(p, QRectF((s - inner) / 2, y, inner, hh), m_hint, hintStyle,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 2});
}

// ---------------------------------------------------------------- cycle row

PomodoroCycleRow::PomodoroCycleRow(QWidget* parent) : QWidget(parent) {
    setObjectName(u"pomodoro-cycle"_s);
    m_morph = new MotionValue(this, 1);
    // Both lists start equal and the morph starts finished, so a paint before the first setState
    // has a settled row to show.
    m_dots = PomodoroViewRules::cycleDots(0, m_mode, false);
    m_from = m_dots;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString PomodoroCycleRow::text() const { return m_done.isEmpty() ? m_round : m_round + u' ' + m_done; }

// Rebuilds the dots and texts from today's count and starts a morph from the old dots to the new
// ones, unless nothing visible has changed.
void PomodoroCycleRow::setState(int todayCount, const QString& mode, bool done) {
    const QList<PomodoroViewRules::CycleDot> dots = PomodoroViewRules::cycleDots(todayCount, mode, done);
    const QString round = PomodoroViewRules::cycleText(todayCount, mode);
    const QString doneText = PomodoroViewRules::cycleDoneText(todayCount);
    // The size check must come before the loop, which indexes both lists with the same i. Dots are
    // compared by tone alone; their widths are not looked at.
    bool same = mode == m_mode && round == m_round && doneText == m_done && dots.size() == m_dots.size();
    for (int i = 0; same && i < dots.size(); ++i) same = dots[i].tone == m_dots[i].tone;
    if (same) return;
    // The old dots have to be saved before m_dots is replaced, since paintEvent blends from m_from
    // to m_dots. The morph starts from the previous target, not from a half-finished blend.
    m_from = m_dots;
    m_dots = dots;
    m_mode = mode;
    m_round = round;
    m_done = doneText;
    m_morph->animate(0, 1, 240, TovraCurves::easeOutCubic());
    setAccessibleName(text());
    updateGeometry();
    update();
}

QSize PomodoroCycleRow::sizeHint() const { return QSize(300, 24); }

bool PomodoroCycleRow::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}

void PomodoroCycleRow::paintEvent(QPaintEvent*) {
    using namespace PomodoroCardImpl;
    using Dot = PomodoroViewRules::CycleDot;
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor mode = pomodoroModeColor(c, m_mode);
    // Old and new dots are both coloured with the current mode. On a mode change the hue therefore
    // switches at once, and the morph covers the tone and the width.
    auto colourOf = [&](const Dot& d) {
        if (d.tone == Dot::filled) return mode;
        if (d.tone == Dot::current) {
            QColor m = mode;
            m.setAlpha(90);
            return m;
        }
        return c.line2;
    };
    const double t = m_morph->value();
    QList<double> widths;
    QList<QColor> colours;
    double dotsW = 0;
    for (int i = 0; i < m_dots.size(); ++i) {
        // A dot with no predecessor blends with itself and so appears at its final size. Dots
        // beyond the new list's end disappear at once, because the loop runs over m_dots.
        const Dot& from = i < m_from.size() ? m_from[i] : m_dots[i];
        // Linear blend: a dot going from 8 to 18 px is 13 px wide at t = 0.5.
        widths << from.width + (m_dots[i].width - from.width) * t;
        colours << ColorMath::lerp(colourOf(from), colourOf(m_dots[i]), t);
        dotsW += widths.last() + (i ? 6 : 0);
    }
    const TovraTextStyle st = cardStyle(c, 13, c.inkSoft);
    const double rw = std::ceil(TovraText::measure(m_round, st, width(), {.maxLines = 1}).width());
    const double dw = m_done.isEmpty() ? 0 : std::ceil(TovraText::measure(m_done, st, width(), {.maxLines = 1}).width());
    const double total = dotsW + 10 + rw + (dw > 0 ? 10 + dw : 0);
    // When the row is too narrow the content starts at the left edge, so the dots stay visible and
    // the texts at the right are what gets cut.
    double x = std::max(0.0, (width() - total) / 2);
    const double mid = height() / 2.0;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < widths.size(); ++i) {
        p.setBrush(colours[i]);
        p.drawRoundedRect(QRectF(x, mid - 4, widths[i], 8), 4, 4);
        x += widths[i] + 6;
    }
    // The loop left a 6 px gap after the last dot; 4 more make up the 10 px counted in total.
    x += 4;
    const double lh = st.lineHeight();
    TovraText::paint(p, QRectF(x, mid - lh / 2, rw + 2, lh), m_round, st, {.maxLines = 1});
    x += rw + 10;
    if (dw > 0) TovraText::paint(p, QRectF(x, mid - lh / 2, dw + 2, lh), m_done, st, {.maxLines = 1});
}

// ---------------------------------------------------------------- tabs and buttons

PomodoroModeTab::PomodoroModeTab(const QString& mode, QWidget* parent) : Pressable(parent), m_mode(mode) {
    setObjectName(u"pomodoro-tab-"_s + mode);
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setStyle({.pressedScale = 0.96, .radius = AppRadii::small()});
    setAccessibleName(PomodoroViewRules::modeName(mode));
    setMinimumHeight(62);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PomodoroModeTab::setSelected(bool on) {
    if (on == m_selected) return;
    m_selected = on;
    // The selection is otherwise shown by colour and weight alone, so it is also put into words
    // for screen readers.
    setAccessibleDescription(on ? u"已选中"_s : QString());
    update();
}

void PomodoroModeTab::paintContent(QPainter& p) {
    using namespace PomodoroCardImpl;
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor mode = pomodoroModeColor(c, m_mode);
    // The half-pixel inset puts the centre of the 1 px border on pixel centres, which keeps the
    // straight edges sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, AppRadii::small(), AppRadii::small());
    if (m_selected) {
        QColor fill = mode;
        fill.setAlpha(c.dark ? 56 : 30);
        QColor border = mode;
        border.setAlpha(140);
        p.fillPath(path, fill);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    } else {
        p.fillPath(path, ColorMath::withOpacity(c.surface2, 0.22));
    }
    const QColor ink = m_selected ? mode : c.inkSoft;
    const double iconSize = 20;
    AppIcon::paint(p, QRectF((width() - iconSize) / 2, 10, iconSize, iconSize), strokeSvg(iconFor(m_mode), 1.8), ink);
    const TovraTextStyle st = cardStyle(c, 13, ink, m_selected ? 500 : 400);
    // The label starts 4 px below the icon, which spans 10 to 30. At the minimum height of 62 it
    // has 26 px for its single line.
    TovraText::paint(p, QRectF(4, 34, width() - 8, height() - 36), PomodoroViewRules::modeName(m_mode), st,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
}

PomodoroActionButton::PomodoroActionButton(Kind kind, QWidget* parent) : Pressable(parent), m_kind(kind) {
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setStyle({.pressedScale = kind == start ? 0.96 : 0.92, .radius = AppRadii::inner()});
    // Both swaps rest at 1, meaning that the current icon and label are fully shown and no old one
    // is painted.
    m_swapIcon = new MotionValue(this, 1);
    m_swapLabel = new MotionValue(this, 1);
    if (kind == start) {
        setObjectName(u"pomodoro-start"_s);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(56);
    } else {
        // These two kinds show an icon and no text, so the tooltip doubles as the accessible name.
        // The start button gets its name from its label in setRunning.
        const QString tip = kind == reset ? u"重新开始本阶段"_s : u"跳过本阶段"_s;
        setObjectName(kind == reset ? u"pomodoro-reset"_s : u"pomodoro-skip"_s);
        setToolTip(tip);
        setAccessibleName(tip);
        setFixedSize(56, 56);
    }
}

// The icon and the label swap separately, because the label also depends on the mode and on the
// time left and can change while the running flag stays the same.
void PomodoroActionButton::setRunning(bool running, const QString& label) {
    if (running != m_running) {
        m_oldRunning = m_running;
        m_running = running;
        m_swapIcon->animate(0, 1, 180, TovraCurves::easeOutQuint());
    }
    if (label != m_label) {
        m_oldLabel = m_label;
        m_label = label;
        setAccessibleName(label);
        // The first label has no predecessor, so it animates from 1 to 1 and stands there at once
        // instead of fading in.
        m_swapLabel->animate(m_oldLabel.isEmpty() ? 1 : 0, 1, 220, TovraCurves::easeOutQuint());
    }
    update();
}

void PomodoroActionButton::paintContent(QPainter& p) {
    using namespace PomodoroCardImpl;
    const TovraColors c = TovraContext::c(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, AppRadii::inner(), AppRadii::inner());
    if (m_kind != start) {
        p.setPen(QPen(c.line2, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        AppIcon::paint(p, QRectF((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22),
                       strokeSvg(m_kind == reset ? replayIcon() : skipIcon(), 2), c.inkSoft);
        return;
    }
    p.fillPath(path, c.accent);
    const TovraTextStyle st = cardStyle(c, 16, c.onAccent, 600);
    // The layout follows the new label's width from the first frame of a swap; the fading old
    // label is painted from the same left edge.
    const double lw = std::ceil(TovraText::measure(m_label, st, width(), {.maxLines = 1}).width());
    const double iconSize = 22;
    const double total = iconSize + 8 + lw;
    const double x0 = (width() - total) / 2;
    const QRectF iconRect(x0, (height() - iconSize) / 2, iconSize, iconSize);
    auto iconOf = [](bool running) {
        return strokeSvg(running ? QueltIcons::pause() : QueltIcons::play(), 2.2);
    };
    const double ti = m_swapIcon->value();
    auto drawIcon = [&](bool running, double opacity, double scale) {
        if (opacity <= 0.001) return;
        p.save();
        p.setOpacity(opacity);
        // Scaling happens about the icon's centre: move the origin there, scale, move back.
        // Without this the icon would drift towards the button's top left corner as it shrinks.
        p.translate(iconRect.center());
        p.scale(scale, scale);
        p.translate(-iconRect.center());
        AppIcon::paint(p, iconRect, iconOf(running), c.onAccent);
        p.restore();
    };
    // The icons cross-fade while one shrinks and the other grows. At ti = 0.5 both have opacity
    // 0.5 and scale 0.85.
    if (ti < 1) drawIcon(m_oldRunning, 1 - ti, 1 - 0.3 * ti);
    drawIcon(m_running, ti, 0.7 + 0.3 * ti);
    const double tl = m_swapLabel->value();
    const double lh = st.lineHeight();
    const QRectF labelRect(x0 + iconSize + 8, (height() - lh) / 2, lw + 4, lh);
    if (tl < 1 && !m_oldLabel.isEmpty()) {
        p.save();
        p.setOpacity(1 - tl);
        // The old label rises by a quarter of a line as it fades, and the new one comes up from a
        // quarter below. With a line height of 24 and tl = 0.5 they sit 3 px above and 3 px below
        // the resting place.
        p.translate(0, -lh / 4 * tl);
        // labelRect was sized for the new label, so it is widened here to keep a longer old label
        // from being cut during the fade.
        TovraText::paint(p, labelRect.adjusted(0, 0, width(), 0), m_oldLabel, st, {.maxLines = 1});
        p.restore();
    }
    p.save();
    p.setOpacity(tl);
    p.translate(0, lh / 4 * (1 - tl));
    TovraText::paint(p, labelRect, m_label, st, {.maxLines = 1});
    p.restore();
}

// ---------------------------------------------------------------- card

PomodoroCard::PomodoroCard(const PomodoroCardOptions& options, QWidget* parent) : QWidget(parent), m_options(options) {
    using namespace PomodoroCardImpl;
    setObjectName(u"pomodoro-card"_s);
    PomodoroState& pomo = PomodoroState::instance();
    // Must precede the reads of the state below, the first of which fills the header's pill with
    // today's minutes.
    pomo.ensureInit();

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);

    if (options.showHeader) {
        m_header = new QWidget;
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(new TovraLabel(u"番茄钟"_s, TovraLabel::heading(20)));
        auto* sub = new TovraLabel(u"一段一段地做，把心放回此刻。"_s, TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
        sub->setWordWrap(false);
        // The explicit minimum lets the layout squeeze this single-line text below its natural
        // width, which leaves room for the pill and the close button in a narrow window.
        sub->setMinimumWidth(40);
        titles->addWidget(sub);
        row->addLayout(titles, 1);
        auto* pill = new TovraChip(PomodoroViewRules::todayPill(pomo.todayMinutes()));
        pill->setObjectName(u"pomodoro-today"_s);
        row->addWidget(pill, 0, Qt::AlignVCenter);
        // The pill is kept as a QObject pointer in a dynamic property; sync and todayText read it
        // back under the same name and cast it.
        m_header->setProperty("pill", QVariant::fromValue<QObject*>(pill));
        if (options.showClose) {
            auto* close = new TovraGlassIconButton(strokeSvg(closeIcon(), 2), u"关闭"_s, 36);
            close->setObjectName(u"pomodoro-close"_s);
            close->setStyle({.pressedScale = 0.92, .radius = 18});
            connect(close, &Pressable::activated, this, [this] {
                // The navigator is looked up at the time of the click, and a card that stands
                // outside one ignores the button.
                if (Navigator* nav = Navigator::of(this)) nav->maybePop();
            });
            m_close = close;
            row->addWidget(close, 0, Qt::AlignVCenter);
        }
        col->addWidget(m_header);
    }

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    for (const QString& mode : {u"focus"_s, u"short"_s, u"long"_s}) {
        auto* tab = new PomodoroModeTab(mode);
        // The mode is captured by copy because the loop variable is gone when the tab is pressed.
        // The tab does not select itself: the state changes first, and sync then marks the
        // matching tab.
        connect(tab, &Pressable::activated, this, [mode] { PomodoroState::instance().switchMode(mode); });
        tabs->addWidget(tab, 1);
        m_tabs << tab;
    }
    col->addLayout(tabs);

    if (options.showLongSlider) {
        m_longRow = new QWidget;
        m_longRow->setObjectName(u"pomodoro-long-row"_s);
        auto* lc = new QVBoxLayout(m_longRow);
        lc->setContentsMargins(4, 0, 4, 0);
        lc->setSpacing(2);
        auto* head = new QHBoxLayout;
        head->addWidget(new TovraLabel(u"长休时长"_s, TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; })));
        head->addStretch(1);
        m_longValue = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.accentInk; }, 600));
        head->addWidget(m_longValue);
        lc->addLayout(head);
        m_longSlider = new TovraSlider(15, 30);
        m_longSlider->setObjectName(u"pomodoro-long-slider"_s);
        // Fifteen divisions over the range 15 to 30 give steps of one minute.
        m_longSlider->setDivisions(15);
        m_longSlider->setLabelFn([](double v) { return QString::number(int(std::lround(v))) + u" 分钟"_s; });
        m_longSlider->setActiveColor(TovraContext::c(this).accent);
        connect(m_longSlider, &TovraSlider::valueChanged, this,
                [](double v) { PomodoroState::instance().setLongMinutes(int(std::lround(v))); });
        lc->addWidget(m_longSlider);
        col->addWidget(m_longRow);
    }

    m_ring = new PomodoroRing;
    col->addWidget(m_ring, 0, Qt::AlignHCenter);
    col->addSpacing(4);
    m_cycle = new PomodoroCycleRow;
    col->addWidget(m_cycle);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_reset = new PomodoroActionButton(PomodoroActionButton::reset);
    m_start = new PomodoroActionButton(PomodoroActionButton::start);
    m_skip = new PomodoroActionButton(PomodoroActionButton::skip);
    connect(m_reset, &Pressable::activated, this, [] { PomodoroState::instance().reset(); });
    connect(m_start, &Pressable::activated, this, [] { PomodoroState::instance().toggle(); });
    connect(m_skip, &Pressable::activated, this, [] {
        PomodoroState& s = PomodoroState::instance();
        // Skipping focus leads to the short break whatever the round count, and skipping either
        // break leads back to focus.
        s.switchMode(s.mode() == u"focus" ? u"short"_s : u"focus"_s);
    });
    actions->addWidget(m_reset);
    actions->addWidget(m_start, 1);
    actions->addWidget(m_skip);
    col->addLayout(actions);

    m_note = new TovraLabel(QString(), TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
    m_note->setObjectName(u"pomodoro-note"_s);
    m_note->setAlignment(Qt::AlignHCenter);
    m_note->setWordWrap(true);
    col->addWidget(m_note);
    // Takes up the spare height when minHeight makes the card taller than its content, so the rows
    // stay together at the top.
    col->addStretch(1);

    // Done after the tabs have joined the layout under body, since setTabOrder needs both widgets
    // in the same window.
    setTabOrder(m_tabs[0], m_tabs[1]);
    setTabOrder(m_tabs[1], m_tabs[2]);

    m_panel = new TovraGlassPanel(body, AppRadii::modal());
    m_panel->setPadding(QMargins(20, 20, 20, 18));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    if (options.minHeight > 0) setMinimumHeight(options.minHeight);

    // The connection is tied to the card, so Qt drops it when the card is destroyed although the
    // state lives on. The direct sync afterwards fills the widgets without waiting for the first
    // change.
    connect(&pomo, &Notifier::changed, this, &PomodoroCard::sync);
    sync();
}

PomodoroModeTab* PomodoroCard::tab(const QString& mode) const {
    for (PomodoroModeTab* t : m_tabs)
        if (t->mode() == mode) return t;
    return nullptr;
}

QString PomodoroCard::todayText() const {
    // The header exists only if showHeader was set; without it there is no pill and the text is
    // empty.
    if (!m_header) return {};
    auto* pill = qobject_cast<TovraChip*>(m_header->property("pill").value<QObject*>());
    return pill ? pill->label() : QString();
}

// The single path from the timer to the widgets. It reads the state and does not change the timer
// directly, and it must cope with the optional header and slider row being absent.
void PomodoroCard::sync() {
    const PomodoroState& s = PomodoroState::instance();
    const QString& mode = s.mode();
    if (m_header)
        if (auto* pill = qobject_cast<TovraChip*>(m_header->property("pill").value<QObject*>()))
            pill->setLabel(PomodoroViewRules::todayPill(s.todayMinutes()));
    for (PomodoroModeTab* t : m_tabs) t->setSelected(t->mode() == mode);
    if (m_longRow) {
        // The length can be set while the long break is selected and the timer stands still;
        // starting it hides the row.
        const bool show = mode == u"long" && !s.running();
        m_longRow->setVisible(show);
        // The text shows the stored length as it is, while the slider is clamped: a stored 45
        // reads as 45 with the handle at 30.
        m_longValue->setText(QString::number(s.longMinutes()) + u" 分钟"_s);
        // A stored length outside the slider's range shows at its nearest end.
        m_longSlider->setValue(std::clamp(s.longMinutes(), 15, 30));
    }
    m_ring->setState(s.progress(), mode, s.running(), s.timeText(),
                     PomodoroViewRules::statusLabel(mode, s.done(), s.running(), s.remaining(), s.totalSeconds()),
                     PomodoroViewRules::modeHint(mode));
    m_cycle->setState(s.todayCount(), mode, s.done());
    m_start->setRunning(s.running(),
                        PomodoroViewRules::startLabel(mode, s.done(), s.running(), s.remaining(), s.totalSeconds()));
    m_note->setText(PomodoroViewRules::note(s.running()));
}

// The side is taken from the window's width, not the card's. The ring's fixed size affects the
// card's own layout, so a side taken from the card could feed back into itself.
void PomodoroCard::syncSide() {
    const QWidget* w = window();
    m_ring->setSide(PomodoroViewRules::ringSide(w ? w->width() : width()));
}

void PomodoroCard::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    syncSide();
}

// The card may be built before it has a parent, when window() is still the card itself. By the
// time it is shown the real window is known, so the ring is sized again.
void PomodoroCard::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    syncSide();
}

// ---------------------------------------------------------------- overlay

PomodoroOverlay::PomodoroOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(u"pomodoro-overlay"_s);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(16, 16, 16, 16);
    row->addStretch(1);
    m_box = new QWidget;
    m_box->setMaximumWidth(420);
    auto* bl = new QVBoxLayout(m_box);
    bl->setContentsMargins(0, 0, 0, 0);
    m_card = new PomodoroCard({.showHeader = true, .showClose = true, .showLongSlider = true, .minHeight = 0});
    bl->addWidget(m_card);
    // The large stretch factor gives the box nearly all the width until it reaches its 420 px
    // maximum; beyond that the two outer stretches share the rest equally and centre it.
    row->addWidget(m_box, 1000, Qt::AlignVCenter);
    row->addStretch(1);
    auto* scroll = new QScrollArea;
    // Lets the inner widget fill a larger viewport, so the card is centred vertically when there
    // is room and scrolls when there is not.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    inner->setAutoFillBackground(false);
    scroll->setWidget(inner);
    TovraScrollBehavior::apply(scroll);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

void PomodoroOverlay::mousePressEvent(QMouseEvent* e) {
    // Stored in global coordinates, because the release is compared with both this point and the
    // box's rectangle on the screen.
    m_down = e->globalPosition();
    e->accept();
}

void PomodoroOverlay::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // Taking the point also clears it, so each press serves one release and a release without a
    // press does nothing.
    const std::optional<QPointF> down = std::exchange(m_down, std::nullopt);
    if (!down) return;
    // A longer movement counts as a drag, not a tap: 10 px across and 10 down is 14.14, which is
    // already too far.
    if (QLineF(*down, e->globalPosition()).length() > 14) return;
    if (!m_box->isVisible()) return;
    const QRect box(m_box->mapToGlobal(QPoint(0, 0)), m_box->size());
    if (box.contains(e->globalPosition().toPoint())) return;
    if (Navigator* nav = Navigator::of(this)) nav->maybePop();
}

// The context is used before the wait and not after it; keep it so, as its widget may be gone by
// the time the dialog closes.
QCoro::Task<> showPomodoroOverlay(const QWidget* context) {
    PomodoroState::instance().ensureInit();
    const bool dark = TovraContext::c(context).dark;
    TovraGeneralDialogArgs args;
    // The first byte is the alpha: 0x99 is a black veil at 60 % for dark skins, 0x66 one at 40 %
    // for light ones.
    args.barrierColor = dark ? QColor::fromRgba(0x99000000) : QColor::fromRgba(0x66000000);
    args.barrierDismissible = true;
    args.barrierLabel = "关闭";
    args.transitionDuration = 300;
    TovraContentBuilder build = [](Route&) -> QWidget* { return new PomodoroOverlay; };
    TovraTransitionBuilder look = [](double t) {
        static const QEasingCurve fade = TovraCurves::easeOutQuint();
        static const QEasingCurve grow(QEasingCurve::OutBack);
        const double k = std::clamp(t, 0.0, 1.0);
        // OutBack overshoots, so the panel grows from 0.92 to slightly above full size, about
        // 1.008, before settling at 1. The opacity uses a curve without overshoot and stays within
        // 0 to 1.
        return PopupLook{.opacity = fade.valueForProgress(k), .scale = 0.92 + 0.08 * grow.valueForProgress(k), .offset = {}, .offsetFraction = {}};
    };
    Route* route = pushTovraGeneralDialog(context, args, std::move(build), std::move(look));
    // Without a route there is nothing to wait for, so the task completes at once.
    if (!route) co_return;
    auto closed = tovraAwaitRoute(route);
    co_await closed;
}

void PomodoroOverlay::install() {
    setFeatureOpener(FeatureEntry::pomodoro, [](const QWidget* context) {
        // The coroutine runs up to its first wait inside this call. The opener then returns with
        // the dialog open and does not wait for it to close.
        auto t = showPomodoroOverlay(context);
        Q_UNUSED(t);
    });
}
