#pragma once
// Page transitions as data: durations, curves and where the pages sit at
// any progress. The navigator animates snapshots of the pages with them.

#include <QEasingCurve>

// (linuxDesktop: `linux` is a macro in GNU mode.)
enum class TovraPlatform { android, iOS, windows, macOS, linuxDesktop, fuchsia };

// The platform whose transitions the app uses here. The desktop builds,
// Linux included, behave as the Windows build.
TovraPlatform tovraHostPlatform();

enum class TovraPageTransitionKind {
    none,       // the page is shown at once
    slide,      // the entering page slides in from the right by a small offset
    cupertino,  // full-width slide, the page below moves a third to the left
};

// Where the pages are drawn at one moment of a transition. Offsets are
// fractions of the page's own width; positive moves right.
struct TovraPageFrame {
    double dx = 0;       // the page of the route
    double belowDx = 0;  // the page under it
    double opacity = 1;  // of the page of the route
};

class TovraPageTransition {
public:
    static TovraPageTransition none();
    // Slides from startOffset x width to rest, along `forward` while the
    // route opens and `reverse` while it closes.
    static TovraPageTransition slide(double startOffset, int forwardMs, int reverseMs, QEasingCurve forward,
                                     QEasingCurve reverse);
    static TovraPageTransition cupertino();

    TovraPageTransitionKind kind() const { return m_kind; }
    bool animates() const { return m_kind != TovraPageTransitionKind::none; }
    int forwardMs() const { return m_forwardMs; }
    int reverseMs() const { return m_reverseMs; }
    const QEasingCurve& forwardCurve() const { return m_forward; }
    const QEasingCurve& reverseCurve() const { return m_reverse; }
    double startOffset() const { return m_startOffset; }

    // The curved value at raw route progress t (0 closed, 1 open), clamped
    // to 0..1; `closing` picks the reverse curve, applied to the same t.
    double valueAt(double t, bool closing) const;
    TovraPageFrame frameAt(double t, bool closing) const;

private:
    TovraPageTransitionKind m_kind = TovraPageTransitionKind::none;
    int m_forwardMs = 0;
    int m_reverseMs = 0;
    QEasingCurve m_forward;
    QEasingCurve m_reverse;
    double m_startOffset = 0;
};

// The theme's page transitions: 4.5 % slide (Windows, Android) and 2.8 %
// slide (Linux, Fuchsia) on ease-out-quint, no fade, the page below still.
struct TovraFastSlidePageTransitionsBuilder {
    static TovraPageTransition build(bool reducedMotion);
};
struct TovraFastPageTransitionsBuilder {
    static TovraPageTransition build(bool reducedMotion);
};

// The transition of an ordinary page route for the platform.
TovraPageTransition tovraPageTransitionFor(TovraPlatform platform, bool reducedMotion);

// The crisp route: 220 ms in on ease-out-quint, 120 ms out on
// (0.4, 0, 1, 1), the page shifted right by up to 5.5 % of its width.
struct TovraCrispPageRoute {
    static constexpr double shift = 0.055;
    static TovraPageTransition transition(TovraPlatform platform, bool reducedMotion);
    // For the host platform and the current motion setting.
    static TovraPageTransition transition();
};
