/*
 * Builds the page transitions for each platform and computes where the pages sit at a given
 * progress. The builders and the crisp route choose a kind, durations and curves; frameAt() then
 * passes the progress through valueAt() and turns the curved value into offsets. Reduced motion
 * yields none() in every chooser, whose frame is simply the page at rest.
 */
#include "theme/crisp_page_route.h"

#include "theme/motion.h"

#include <algorithm>
#include <cmath>

// Decided at compile time. linuxDesktop and fuchsia are never returned, so their transitions are
// reached only when a caller names them.
TovraPlatform tovraHostPlatform() {
#if defined(Q_OS_IOS)
    return TovraPlatform::iOS;
#elif defined(Q_OS_MACOS)
    return TovraPlatform::macOS;
#elif defined(Q_OS_ANDROID)
    return TovraPlatform::android;
#else
    return TovraPlatform::windows;
#endif
}

TovraPageTransition TovraPageTransition::none() { return {}; }

TovraPageTransition TovraPageTransition::slide(double startOffset, int forwardMs, int reverseMs,
                                               QEasingCurve forward, QEasingCurve reverse) {
    TovraPageTransition t;
    t.m_kind = TovraPageTransitionKind::slide;
    t.m_startOffset = startOffset;
    t.m_forwardMs = forwardMs;
    t.m_reverseMs = reverseMs;
    t.m_forward = std::move(forward);
    t.m_reverse = std::move(reverse);
    return t;
}

// An offset of 1.0 starts the page one full width to the right.
TovraPageTransition TovraPageTransition::cupertino() {
    TovraPageTransition t;
    t.m_kind = TovraPageTransitionKind::cupertino;
    t.m_startOffset = 1.0;
    t.m_forwardMs = 500;
    t.m_reverseMs = 500;
    t.m_forward = TovraCurves::linearToEaseOut();
    t.m_reverse = TovraCurves::easeInToLinear();
    return t;
}

double TovraPageTransition::valueAt(double t, bool closing) const {
    if (!animates()) return 1;
    // std::clamp would let NaN through, so it is first taken as fully open, which puts the page at
    // its resting place.
    if (std::isnan(t)) t = 1;
    t = std::clamp(t, 0.0, 1.0);
    // The second clamp cuts off curves that overshoot. As t counts how open the route is, closing
    // runs the reverse curve from its end back to its start.
    return std::clamp((closing ? m_reverse : m_forward).valueForProgress(t), 0.0, 1.0);
}

TovraPageFrame TovraPageTransition::frameAt(double t, bool closing) const {
    TovraPageFrame f;
    if (!animates()) return f;
    const double v = valueAt(t, closing);
    // At v = 0.5 a 0.045 slide is 0.0225 of the width from rest. The cupertino kind gives dx 0.5
    // and moves the page below by -1/6.
    f.dx = (1 - v) * m_startOffset;
    if (m_kind == TovraPageTransitionKind::cupertino) f.belowDx = -v / 3;
    return f;
}

TovraPageTransition TovraFastSlidePageTransitionsBuilder::build(bool reducedMotion) {
    if (reducedMotion) return TovraPageTransition::none();
    return TovraPageTransition::slide(0.045, TovraMotion::pageForward, TovraMotion::pageReverse,
                                      TovraCurves::easeOutQuint(), TovraCurves::easeOutQuint());
}

TovraPageTransition TovraFastPageTransitionsBuilder::build(bool reducedMotion) {
    if (reducedMotion) return TovraPageTransition::none();
    return TovraPageTransition::slide(0.028, TovraMotion::pageForward, TovraMotion::pageReverse,
                                      TovraCurves::easeOutQuint(), TovraCurves::easeOutQuint());
}

TovraPageTransition tovraPageTransitionFor(TovraPlatform platform, bool reducedMotion) {
    // There is no default case, so compilers that check enum switches can point out a platform
    // added later; the return after the switch covers values outside the enum.
    switch (platform) {
        case TovraPlatform::windows:
        case TovraPlatform::android:
            return TovraFastSlidePageTransitionsBuilder::build(reducedMotion);
        case TovraPlatform::linuxDesktop:
        case TovraPlatform::fuchsia:
            return TovraFastPageTransitionsBuilder::build(reducedMotion);
        case TovraPlatform::iOS:
        case TovraPlatform::macOS:
            return reducedMotion ? TovraPageTransition::none() : TovraPageTransition::cupertino();
    }
    return TovraPageTransition::none();
}

TovraPageTransition TovraCrispPageRoute::transition(TovraPlatform platform, bool reducedMotion) {
    if (platform == TovraPlatform::iOS || platform == TovraPlatform::macOS)
        return reducedMotion ? TovraPageTransition::none() : TovraPageTransition::cupertino();
    if (reducedMotion) return TovraPageTransition::none();
    // Unlike the theme's slides, this one closes on a different curve from the one it opens on.
    return TovraPageTransition::slide(shift, TovraMotion::crispForward, TovraMotion::crispReverse,
                                      TovraCurves::easeOutQuint(), TovraCurves::legacyAccelerate());
}

TovraPageTransition TovraCrispPageRoute::transition() {
    return transition(tovraHostPlatform(), TovraMotion::reduced());
}
