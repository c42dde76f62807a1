/*
 * Draws the window buttons and keeps them in step with the native window in both directions. A
 * click goes to DesktopWindow, whose signals then update the mirrored state, and sync() shows it;
 * the buttons never assume that a request succeeded. Theme changes travel the other way through
 * syncNativeTheme(). Two kinds of animation overlap: each button blends its own colours on hover,
 * while the row fades all three together.
 */
#include "shell/windows_title_bar.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "shell/desktop_shell.h"

using ColorMath::withAlpha;

// ---------------------------------------------------------------- one button

WindowControl::WindowControl(const QString& label, const QString& iconMarkup, bool danger, QWidget* parent)
    : Pressable(parent), m_label(label), m_icon(iconMarkup), m_danger(danger) {
    setObjectName(QStringLiteral("windowControl"));
    m_fillHover = new MotionValue(this, 0);
    m_iconHover = new MotionValue(this, 0);
    setAccessibleName(label);
    setFixedSize(32, 32);
    PressableStyle s;
    s.pressedScale = 0.94;
    s.radius = 16;
    s.hoverLift = 0;
    s.hoverShadow = false;
    setStyle(s);
    setActive(true);
    // The window's buttons are for the mouse: Tab never lands on them (a
    // Space there would close the window at once); the window manager's
    // close key stays.
    setFocusPolicy(Qt::NoFocus);
}

// Swaps label and icon in place, so one button can serve as both maximise and restore while
// keeping its hover state and connections. The accessible name has to change along with the label.
void WindowControl::setControl(const QString& label, const QString& iconMarkup) {
    m_label = label;
    m_icon = iconMarkup;
    setAccessibleName(label);
    update();
}

WindowControl::Colors WindowControl::restColors(const TovraColors& c, bool danger) {
    if (danger) return {withAlpha(c.danger, c.dark ? 92 : 30), withAlpha(c.danger, 60), c.danger};
    QColor fill = c.surface;
    // Scales the palette's own alpha instead of replacing it, so a translucent surface stays
    // translucent. In the dark theme an opaque 255 becomes 190, and 128 becomes 95.
    fill.setAlpha(int(std::lround(c.surface.alpha() * (c.dark ? 190.0 : 220.0) / 255.0)));
    return {fill, c.line, c.ink2};
}

// The danger button turns solid with a white icon. The others get only a faint veil, light on dark
// or dark on light, with a stronger border and icon.
WindowControl::Colors WindowControl::hoverColors(const TovraColors& c, bool danger) {
    if (danger) return {c.danger, c.danger, QColor(Qt::white)};
    return {c.dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 16), c.line2, c.ink};
}

void WindowControl::stateChanged(State old, Cause cause) {
    Pressable::stateChanged(old, cause);
    // There is nothing to animate until the constructor has created the hover values.
    if (!m_fillHover) return;
    const double to = isHovered() ? 1.0 : 0.0;
    // State changes that leave the hover as it was, such as a press, must not restart a running
    // animation; hence the comparison with the target and not with the current value.
    if (m_fillHover->target() != to) m_fillHover->animateTo(to, 160, TovraCurves::softOut());
    if (m_iconHover->target() != to) m_iconHover->animateTo(to, 120, TovraCurves::easeOutQuint());
}

void WindowControl::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const Colors rest = restColors(c, m_danger), hover = hoverColors(c, m_danger);
    const double h = m_fillHover->value(), ih = m_iconHover->value();
    p.save();
    // Multiplied into the painter's opacity, so a fade already set by the caller is kept.
    p.setOpacity(p.opacity() * m_rowOpacity);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(2, 2, 28, 28);
    // Shadow: ink, offset (0, 1), blur 6, as a few soft rings.
    const QColor shadow = withAlpha(c.ink, c.dark ? 40 : 18);
    // Drawn from the widest ring inwards with a half, a third and a quarter of the alpha for 1, 2
    // and 3 px. The rings overlap, so the shadow is darkest next to the circle.
    for (int i = 3; i >= 1; --i) {
        QColor s = shadow;
        s.setAlphaF(shadow.alphaF() / (i + 1));
        p.setPen(Qt::NoPen);
        p.setBrush(s);
        p.drawEllipse(circle.translated(0, 1).adjusted(-i, -i, i, i));
    }
    // Fill and border share the 160 ms value, while the icon has its own of 120 ms and reaches its
    // hover colour first.
    p.setBrush(ColorMath::lerp(rest.fill, hover.fill, h));
    p.setPen(QPen(ColorMath::lerp(rest.border, hover.border, h), 1));
    // Half a pixel inwards, because the 1 px pen is centred on the outline; the border then ends
    // exactly at the 28 px circle.
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF icon(circle.center().x() - 6.5, circle.center().y() - 6.5, 13, 13);
    AppIcon::paint(p, icon, strokeSvg(m_icon, 2.0), ColorMath::lerp(rest.icon, hover.icon, ih));
    p.restore();
}

// ---------------------------------------------------------------- the row

const QString& TovraWindowControls::minimizeIcon() {
    static const QString s = QStringLiteral(R"(<path d="M5 12h14"/>)");
    return s;
}
const QString& TovraWindowControls::maximizeIcon() {
    static const QString s = QStringLiteral(R"(<rect x="5" y="5" width="14" height="14" rx="2.4"/>)");
    return s;
}
const QString& TovraWindowControls::restoreIcon() {
    static const QString s =
        QStringLiteral(R"(<rect x="8" y="3.5" width="12.5" height="12.5" rx="2.2"/><path d="M3.5 8.5v9a2 2 0 0 0 2 2h9"/>)");
    return s;
}
const QString& TovraWindowControls::closeIcon() {
    static const QString s = QStringLiteral(R"(<path d="M18 6 6 18"/><path d="m6 6 12 12"/>)");
    return s;
}

// Accepts a null window: the buttons are still built, but their clicks do nothing.
TovraWindowControls::TovraWindowControls(DesktopWindow* window, QWidget* parent) : QWidget(parent), m_window(window) {
    setAttribute(Qt::WA_NoSystemBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(11 - 4);  // the 28 px circles sit in 32 px hit areas
    m_min = new WindowControl(QStringLiteral("最小化"), minimizeIcon(), false, this);
    m_max = new WindowControl(QStringLiteral("最大化"), maximizeIcon(), false, this);
    m_close = new WindowControl(QStringLiteral("关闭"), closeIcon(), true, this);
    row->addWidget(m_min);
    row->addWidget(m_max);
    row->addWidget(m_close);
    // Created after the buttons, since its callback walks through all three of them.
    m_opacity = new MotionValue(this, [this] {
        for (WindowControl* b : {m_min, m_max, m_close}) b->setRowOpacity(m_opacity->value());
    }, 0.55);
    for (WindowControl* b : {m_min, m_max, m_close}) b->setRowOpacity(0.55);

    connect(m_min, &Pressable::activated, this, [this] {
        if (m_window) m_window->minimize();
    });
    connect(m_max, &Pressable::activated, this, &TovraWindowControls::toggleMaximize);
    connect(m_close, &Pressable::activated, this, [this] {
        if (m_window) m_window->close();
    });
    if (m_window) {
        connect(m_window, &DesktopWindow::maximizedChanged, this, [this](bool on) {
            m_maximized = on;
            sync();
        });
        connect(m_window, &DesktopWindow::fullScreenChanged, this, [this](bool on) {
            m_fullScreen = on;
            sync();
        });
        // The signals report only later changes, so a window that is already maximised or full
        // screen has to be read once here, before sync().
        m_maximized = m_window->isMaximized();
        m_fullScreen = m_window->isFullScreen();
    }
    sync();
    syncNativeTheme();
}

// Gives 110 x 32: three 32 px buttons and two 7 px gaps. Change it together with the buttons'
// fixed size and the row spacing.
QSize TovraWindowControls::sizeHint() const { return QSize(32 * 3 + 7 * 2, 32); }

void TovraWindowControls::sync() {
    m_max->setControl(m_maximized ? QStringLiteral("还原") : QStringLiteral("最大化"),
                      m_maximized ? restoreIcon() : maximizeIcon());
    // Hides the buttons and not the row itself.
    for (WindowControl* b : {m_min, m_max, m_close}) b->setVisible(!m_fullScreen);
}

// Asks the window for its present state instead of using m_maximized. Icon and label follow only
// when maximizedChanged arrives.
void TovraWindowControls::toggleMaximize() {
    if (!m_window) return;
    if (m_window->isMaximized()) m_window->unmaximize();
    else m_window->maximize();
}

void TovraWindowControls::syncNativeTheme() {
    const TovraColors c = TovraContext::c(this);
    // Both optionals start empty and an empty one equals no value, so the first call always
    // pushes. After that, a skin change that alters neither brightness nor surface is dropped.
    if (m_sentDark == c.dark && m_sentSurface == c.surface) return;
    m_sentDark = c.dark;
    m_sentSurface = c.surface;
    ++m_pushes;
    QPointer<TovraWindowControls> self(this);
    // The values are copied into the lambda and recorded as sent beforehand, so a second call with
    // the same theme before the timer fires queues nothing. The window may be gone by then, hence
    // the check.
    QTimer::singleShot(0, this, [self, dark = c.dark, surface = c.surface] {
        if (!self || !self->m_window) return;
        self->m_window->setBrightness(dark);
        self->m_window->setBackgroundColor(surface);
    });
}

void TovraWindowControls::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    m_opacity->animateTo(1.0, 160, TovraCurves::softOut());
}

void TovraWindowControls::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    m_opacity->animateTo(0.55, 160, TovraCurves::softOut());
}

bool TovraWindowControls::event(QEvent* e) {
    // The event is still passed on to QWidget, because the push is only an addition to the normal
    // handling.
    if (e->type() == TovraContext::skinChangeEvent()) syncNativeTheme();
    return QWidget::event(e);
}
