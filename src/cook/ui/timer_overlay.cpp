/*
 * Brings the running countdown, the popup flag and the keyboard state together into what the pill
 * shows and whether it is on screen. Changes to these arrive at refresh(), which picks the tick to
 * draw, starts the slide and fade, switches input on or off and lets place() size and position the
 * widget. Painting then works from that stored tick and the two motion values. The end of a
 * countdown takes its own path: onFinished() consumes the shared finished value and opens the
 * dialog through the event loop.
 */
#include "cook/ui/timer_overlay.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "cook/ui/timer_sheet.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

// The clock: a circle of radius 9 and the hand from 12 o'clock to a quarter past.
QString capsuleClockSvg() {
    return strokeSvg(u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7v5l3 2\"/>"_s, 2.2);
}

// The pill's inner measures, left to right.
constexpr double kCapsulePadLeft = 14;
constexpr double kCapsuleIcon = 18;
constexpr double kCapsuleGapIcon = 8;
// Stands on both sides of the 1 wide divider, so naturalWidth() counts it twice.
constexpr double kCapsuleGapDivider = 10;
constexpr double kCapsulePadRight = 16;
// Hidden: moved by these shares of its own size.
constexpr double kCapsuleHiddenDx = -0.04;
// For a pill of 238 by 44 the two shares give 9.52 to the left and 12.32 down.
constexpr double kCapsuleHiddenDy = 0.28;

// Shared by naturalWidth() and paintContent(), as is the label's style, so the text is measured as
// it is painted.
TovraTextStyle capsuleTimeStyle(const TovraColors& c, const QColor& ink) {
    return TovraContext::hand(c, ink, 18, {.height = 1.0, .weight = 500});
}
TovraTextStyle capsuleLabelStyle(const TovraColors& c, const QColor& ink) {
    return TovraContext::body(c, {.color = ink, .height = 1.2, .size = 9});
}

// What stands on the ink fill: the page colour, opaque.
QColor capsuleOnInk(const TovraColors& c) {
    QColor on = c.bg;
    on.setAlpha(255);
    return on;
}

// An input method that calls itself visible but has a rectangle of no height covers nothing, so it
// doesn't count as up.
bool capsuleKeyboardUp() {
    const QInputMethod* im = QGuiApplication::inputMethod();
    return im && im->isVisible() && im->keyboardRectangle().height() > 0;
}

}  // namespace

// ---------------------------------------------------------------- capsule

TimerCapsuleOverlay::TimerCapsuleOverlay(QWidget* parent)
    : Pressable(parent), m_slide(new MotionValue(this, 0)), m_fade(new MotionValue(this, 1)) {
    setObjectName(u"cook-timer-capsule"_s);
    setStyle({.pressedScale = 0.96, .radius = kHeight / 2.0, .hoverLift = 0, .hoverShadow = false});
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto& timer = CookTimer::instance();
    connect(&timer, &Notifier::changed, this, &TimerCapsuleOverlay::refresh);
    connect(&AppState::instance().popupActiveNotifier, &Notifier::changed, this, &TimerCapsuleOverlay::refresh);
    connect(&timer.finished(), &Notifier::changed, this, &TimerCapsuleOverlay::onFinished);
    if (QInputMethod* im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::keyboardRectangleChanged, this, &TimerCapsuleOverlay::refresh);
        connect(im, &QInputMethod::visibleChanged, this, &TimerCapsuleOverlay::refresh);
    }
    connect(this, &Pressable::activated, this, &TimerCapsuleOverlay::openSheet);
    // The signals report later changes, so the state that already holds is read once here.
    refresh();
    onFinished();  // a countdown that ran out before the capsule was there
}

TimerCapsuleOverlay::~TimerCapsuleOverlay() = default;

QString TimerCapsuleOverlay::timeText() const { return m_shown ? m_shown->timeText() : QString(); }
QString TimerCapsuleOverlay::label() const { return m_shown ? m_shown->label : QString(); }
double TimerCapsuleOverlay::fadeValue() const { return m_fade->value(); }
double TimerCapsuleOverlay::slideValue() const { return m_slide->value(); }

void TimerCapsuleOverlay::refresh() {
    const std::optional<CookTick>& tick = CookTimer::instance().current();
    // Kept after the countdown ends, so the pill still has a time and label to draw while it fades
    // out.
    if (tick) m_last = tick;
    m_shown = tick ? tick : m_last;
    const bool visible = tick.has_value() && !capsuleKeyboardUp() && !AppState::instance().popupActive();
    if (!m_shown) {
        // Nothing has run yet: an empty box of no size.
        m_visible = false;
        setActive(false);
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(kLeft, 0, 0, 0);
        return;
    }
    if (!m_placed) {
        // The first countdown: the capsule is simply there.
        m_placed = true;
        // With the keyboard up or a popup open at this moment it starts out hidden, again without
        // motion.
        m_slide->jumpTo(visible ? 0 : 1);
        m_fade->jumpTo(visible ? 1 : 0);
    } else if (visible != m_visible) {
        // Reached when visibility flips, not on each tick, so a tick in mid-motion doesn't restart
        // it. This needs the old m_visible, which is why the member is updated below.
        m_slide->animateTo(visible ? 0 : 1, TovraMotion::reduced() ? 0 : 180, TovraCurves::easeOutQuint());
        m_fade->animateTo(visible ? 1 : 0, TovraMotion::reduced() ? 0 : 140, TovraCurves::softOut());
    }
    m_visible = visible;
    // Hidden, it lets taps through to the page and leaves the Tab chain.
    setActive(visible);
    setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    setFocusPolicy(visible ? Qt::StrongFocus : Qt::NoFocus);
    // Changing the focus policy doesn't take away focus the pill already has.
    if (!visible && hasFocus()) clearFocus();
    setAccessibleName(u"烹饪计时 "_s + m_shown->timeText() + u' ' + m_shown->label);
    // The new time may be wider or narrower than the last, so the width is worked out again.
    place();
    update();
}

int TimerCapsuleOverlay::naturalWidth() const {
    const TovraColors c = TovraContext::c(this);
    const QColor on = capsuleOnInk(c);
    const double time = TovraText::measure(timeText(), capsuleTimeStyle(c, on), 0, {.maxLines = 1}).width();
    const double text = TovraText::measure(label(), capsuleLabelStyle(c, on), 0, {.maxLines = 1}).width();
    // The fixed parts add up to 77, which leaves 161 for both texts under the cap of 238. A time
    // of 50 and a label of 200 would need 327 and get 238.
    const double w = kCapsulePadLeft + kCapsuleIcon + kCapsuleGapIcon + time + 2 * kCapsuleGapDivider + 1 + text +
                     kCapsulePadRight;
    return int(std::ceil(std::min<double>(w, kMaxWidth)));
}

void TimerCapsuleOverlay::place() {
    QWidget* host = parentWidget();
    // The host's resizes move the pill, so the event filter has to follow the pill to a new
    // parent. This comes before the check for a tick, so it also happens with nothing to show.
    if (host != m_watched) {
        if (m_watched) m_watched->removeEventFilter(this);
        m_watched = host;
        if (host) host->installEventFilter(this);
    }
    if (!m_shown) return;
    const int w = naturalWidth();
    // The desktop has no safe-area inset at the bottom.
    const int bottom = kBottom;
    const int hostH = host ? host->height() : kHeight + bottom;
    setGeometry(kLeft, hostH - bottom - kHeight, w, kHeight);
}

bool TimerCapsuleOverlay::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) refresh();
    if (TovraContext::isSkinChange(e)) {
        // The text styles come from the skin, so the pill's width can change with it.
        place();
        update();
    }
    return Pressable::event(e);
}

bool TimerCapsuleOverlay::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_watched && e->type() == QEvent::Resize) place();
    return Pressable::eventFilter(watched, e);
}

// The widget's geometry stays put and the drawn content moves. The base transform applies first,
// so a press scale doesn't shrink the slide's distance.
QTransform TimerCapsuleOverlay::contentTransform() const {
    const double k = m_slide->value();
    return Pressable::contentTransform() *
           QTransform::fromTranslate(kCapsuleHiddenDx * width() * k, kCapsuleHiddenDy * height() * k);
}

TovraShadows TimerCapsuleOverlay::surfaceShadows() const { return AppShadows::lg(TovraContext::c(this)); }

QMarginsF TimerCapsuleOverlay::bleed() const {
    const QMarginsF b = Pressable::bleed();
    // Covers the slide's furthest reach, rounded up: 10 more on the left and 13 below for a pill
    // of 238 by 44.
    return b + QMarginsF(std::ceil(-kCapsuleHiddenDx * width()), 0, 0, std::ceil(kCapsuleHiddenDy * height()));
}

double TimerCapsuleOverlay::surfaceOpacity() const { return m_fade->value(); }

void TimerCapsuleOverlay::paintContent(QPainter& p) {
    if (!m_shown) return;
    const TovraColors c = TovraContext::c(this);
    const QColor on = capsuleOnInk(c);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.2 pen, so the outline stays inside the widget's rectangle.
    const QRectF pill = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    p.setPen(QPen(ColorMath::withAlpha(c.accent, 170), 1.2));
    QColor fill = c.ink;
    fill.setAlpha(255);
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    double x = kCapsulePadLeft;
    const double mid = height() / 2.0;
    AppIcon::paint(p, QRectF(x, mid - kCapsuleIcon / 2, kCapsuleIcon, kCapsuleIcon), capsuleClockSvg(), c.accent);
    x += kCapsuleIcon + kCapsuleGapIcon;
    const TovraTextStyle ts = capsuleTimeStyle(c, on);
    const double tw = std::ceil(TovraText::measure(timeText(), ts, 0, {.maxLines = 1}).width());
    TovraText::paint(p, QRectF(x, 0, tw + 1, height()), timeText(), ts,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
    x += tw + kCapsuleGapDivider;
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withAlpha(on, 90));
    p.drawRect(QRectF(x, mid - 8, 1, 16));
    x += 1 + kCapsuleGapDivider;
    // The label gets what the time leaves over: in a pill of 238 a time of 50 puts x at 111 and
    // leaves 111. A very wide time would make this negative, hence the floor of 0.
    const double room = std::max(0.0, width() - kCapsulePadRight - x);
    TovraText::paint(p, QRectF(x, 0, room, height()), label(), capsuleLabelStyle(c, on),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

void TimerCapsuleOverlay::openSheet() {
    if (!m_visible) return;
    if (Navigator* nav = Navigator::root()) showTimerManageSheet(nav);
}

void TimerCapsuleOverlay::onFinished() {
    ValueNotifier<std::optional<QString>>& finished = CookTimer::instance().finished();
    const std::optional<QString> label = finished.value();
    if (!label) return;
    // Clearing it lets each ending open one dialog. If this signals a change again, the nested
    // call finds no value and returns. The label was copied out beforehand.
    finished.setValue(std::nullopt);
    // After the frame in which the countdown ended.
    QTimer::singleShot(0, this, [this, text = *label] { openFinish(text); });
}

void TimerCapsuleOverlay::openFinish(const QString& label) {
    Navigator* nav = Navigator::root();
    if (!nav || !nav->isVisible()) return;
    m_finish = CookTimerDoneDialog::push(nav, label);
}

// ---------------------------------------------------------------- finish dialog

CookTimerDoneDialog::CookTimerDoneDialog(const QString& label, QWidget* parent) : QWidget(parent), m_label(label) {
    setObjectName(u"cook-timer-done"_s);
    auto* col = new QVBoxLayout(this);
    // Room for the button's focus ring.
    col->setContentsMargins(5, 0, 5, 5);
    col->setSpacing(10);
    auto* title = new TovraLabel(u"⏰ 时间到"_s, TovraLabel::heading(24));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* line = new TovraLabel(label, TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
    line->setObjectName(u"cook-timer-done-label"_s);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    col->addWidget(line);
    col->addSpacing(8);
    auto* ok = new AccentButton(u"好"_s);
    ok->setObjectName(u"cook-timer-done-ok"_s);
    ok->setHeight(48);
    col->addWidget(ok);
    m_ok = ok;
    connect(ok, &Pressable::activated, this, [this] { tovraCloseRoute(this, true); });
}

Route* CookTimerDoneDialog::push(const QWidget* context, const QString& label) {
    // The label is captured by value, so the builder doesn't depend on the caller's string staying
    // alive.
    auto build = [label](Route&) -> QWidget* {
        auto* body = new CookTimerDoneDialog(label);
        // The body's own margins add 5 at the sides and bottom, which puts the content 24 and 22
        // from those edges.
        auto* paper = new PaperDialog(body, {.padding = QMargins(19, 28, 19, 17), .maxWidth = 376, .showClose = false});
        paper->setDefaultButton(body->okButton());
        // Queued, so focus is set after this builder has returned its widgets; the QPointer covers
        // a button deleted before then.
        QMetaObject::invokeMethod(body->okButton(), [ok = QPointer<Pressable>(body->okButton())] {
            if (ok) ok->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return paper;
    };
    return pushTovraDialog(context, build, true);
}
