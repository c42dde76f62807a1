/*
 * Two on/off controls that flip their own boolean on a tap and animate a value between 0 and 1 to
 * paint the change. The boolean switches at once while the motion value follows and drives
 * colours, knob and check mark, so isOn() can already be true while the picture is still moving.
 * Taps and outside callers go through the same setOn(), but the signal comes from the tap handler
 * alone.
 */
#include "widgets/toggles.h"

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSwitchMs = 160;
constexpr int kTickMs = 140;
}  // namespace

TovraSwitch::TovraSwitch(bool on, QWidget* parent) : Pressable(parent), m_on(on), m_knob(new MotionValue(this, on ? 1 : 0)) {
    setActive(true);
    setFixedSize(kWidth, kHeight);
    setStyle({.pressedScale = 0.96, .radius = kHeight / 2.0, .hoverLift = 0, .hoverShadow = false});
    setProperty("tovraChecked", on);
    connect(this, &Pressable::activated, this, [this] {
        // setOn() runs first, so m_on already holds the new value when toggled() carries it.
        setOn(!m_on);
        emit toggled(m_on);
    });
}

void TovraSwitch::setOn(bool on) {
    // An owner that answers toggled() by setting the same value ends here, without restarting the
    // slide.
    if (on == m_on) return;
    m_on = on;
    setProperty("tovraChecked", on);
    m_knob->animateTo(on ? 1 : 0, TovraMotion::guard(kSwitchMs), TovraCurves::easeOutCubic());
    update();
}

void TovraSwitch::setOnColor(std::optional<QColor> c) {
    m_onColor = c;
    update();
}

double TovraSwitch::knobPosition() const { return m_knob->value(); }

void TovraSwitch::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const double t = std::clamp(m_knob->value(), 0.0, 1.0);
    const QRectF track = contentRect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor on = m_onColor.value_or(c.accent);
    p.setPen(QPen(ColorMath::lerp(c.line2, on, t), 1));
    p.setBrush(ColorMath::lerp(c.surface2, on, t));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double d = track.height() - 6;
    // The knob keeps 3 px free at both ends: on a 49 by 29 track d is 23, so its left edge runs
    // from 3 to 3 + 20 = 23, which leaves 49 - 46 = 3 px on the right.
    const double x = track.left() + 3 + t * (track.width() - 6 - d);
    p.setPen(Qt::NoPen);
    // A faint shadow one pixel lower, drawn first so that the white knob covers all but its lower
    // rim.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QRectF(x, track.top() + 4, d, d));
    p.setBrush(QColor(Qt::white));
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

TovraTickBox::TovraTickBox(bool on, QWidget* parent) : Pressable(parent), m_on(on), m_fill(new MotionValue(this, on ? 1 : 0)) {
    setActive(true);
    setFixedSize(kSize, kSize);
    setStyle({.pressedScale = 0.92, .radius = 6, .hoverLift = 0, .hoverShadow = false});
    setProperty("tovraChecked", on);
    connect(this, &Pressable::activated, this, [this] {
        setOn(!m_on);
        emit toggled(m_on);
    });
}

void TovraTickBox::setOn(bool on) {
    if (on == m_on) return;
    m_on = on;
    setProperty("tovraChecked", on);
    m_fill->animateTo(on ? 1 : 0, TovraMotion::guard(kTickMs), TovraCurves::easeOut());
    update();
}

void TovraTickBox::setOnColor(std::optional<QColor> c) {
    m_onColor = c;
    update();
}

QColor TovraTickBox::onColor() const { return m_onColor.value_or(TovraContext::c(this).accent); }

void TovraTickBox::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const double t = std::clamp(m_fill->value(), 0.0, 1.0);
    const QRectF box = contentRect().adjusted(1, 1, -1, -1);
    const QColor on = onColor();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ColorMath::lerp(c.line2, on, t), 1.5));
    // The fill fades in through its alpha, 127 at the halfway point, while the border blends
    // between two colours.
    p.setBrush(ColorMath::withAlpha(on, int(255 * t)));
    p.drawRoundedRect(box, 5, 5);
    // This close to zero the check mark could not be seen, so drawing it is skipped.
    if (t > 0.01) {
        QColor ink = c.onAccent;
        ink.setAlphaF(t);
        AppIcon::paint(p, box.adjusted(2, 2, -2, -2), strokeSvg(QStringLiteral("<path d=\"M5 12.5l4.5 4.5L19 7.5\"/>"), 3), ink);
    }
}
