#pragma once
// Whether and how long to animate. Every animation asks here first: with
// reduced motion durations become zero and curves linear.

#include <QEasingCurve>

class Notifier;

// The app's curves as QEasingCurve. Cubic Béziers are one-segment Bézier
// splines from (0, 0) to (1, 1).
struct TovraCurves {
    static QEasingCurve cubic(double x1, double y1, double x2, double y2);
    // t mapped to (t - begin) / (end - begin), clamped to 0..1, then through
    // `curve` (a Bézier spline or linear curve); flat before and after.
    static QEasingCurve interval(double begin, double end, const QEasingCurve& curve);

    static QEasingCurve linear();
    static QEasingCurve easeOutQuint();          // (0.23, 1.0, 0.32, 1.0)
    static QEasingCurve easeIn();                // (0.42, 0.0, 1.0, 1.0)
    static QEasingCurve easeOut();               // (0.0, 0.0, 0.58, 1.0)
    static QEasingCurve easeInOut();             // (0.42, 0.0, 0.58, 1.0)
    static QEasingCurve ease();                  // (0.25, 0.1, 0.25, 1.0)
    static QEasingCurve easeOutCubic();          // (0.215, 0.61, 0.355, 1.0)
    static QEasingCurve easeInCubic();           // (0.55, 0.055, 0.675, 0.19)
    static QEasingCurve easeInOutCubic();        // (0.645, 0.045, 0.355, 1.0)
    static QEasingCurve easeInOutQuart();        // (0.77, 0.0, 0.175, 1.0)
    static QEasingCurve easeInOutSine();         // (0.445, 0.05, 0.55, 0.95)
    static QEasingCurve easeOutBack();           // (0.175, 0.885, 0.32, 1.275), overshoots
    static QEasingCurve fastOutSlowIn();         // (0.4, 0.0, 0.2, 1.0)
    static QEasingCurve emphasizedDecelerate();  // (0.05, 0.7, 0.1, 1.0)
    static QEasingCurve legacyAccelerate();      // (0.4, 0.0, 1.0, 1.0)
    static QEasingCurve sheetEnter();            // (0.32, 0.72, 0.0, 1.0)
    static QEasingCurve softOut();               // (0.33, 1.0, 0.68, 1.0): hover fades, dots
    static QEasingCurve linearToEaseOut();       // (0.35, 0.91, 0.33, 0.97)
    static QEasingCurve easeInToLinear();        // (0.67, 0.03, 0.65, 0.09)
    static QEasingCurve decelerate();            // 1 - (1 - t)^2
};

// How a bottom sheet moves in and out.
struct TovraSheetStyle {
    bool animated = true;
    int forwardMs = 300;
    int reverseMs = 220;
    QEasingCurve forward;
    QEasingCurve reverse;
};

class TovraMotion {
public:
    // Set by the app root from the platform's setting or the user's
    // reduce-motion preference.
    static bool reduced();
    static void setReduced(bool on);
    // Notifies when reduced() changes.
    static Notifier& changes();

    // 0 when motion is reduced, else ms.
    static int guard(int ms);
    // Skip decorative animation (entrances, shimmer, feed card transitions).
    static bool lite() { return reduced(); }
    static QEasingCurve curveFor(const QEasingCurve& curve);
    static TovraSheetStyle sheetStyle();

    // Durations in milliseconds.
    static constexpr int indicatorLength = 200;      // selection indicator of the dual-screen rail
    static constexpr int themeChange = 220;          // light/dark switch of the app root
    static constexpr int pageForward = 300;          // standard page route
    static constexpr int pageReverse = 300;
    static constexpr int crispForward = 220;
    static constexpr int crispReverse = 120;
    static constexpr int dialogForward = 280;
    static constexpr int dialogReverse = 200;
    static constexpr int generalDialogReverse = 200;
    static constexpr int toastIn = 180;
    static constexpr int toastOut = 140;
    static constexpr int toastShow = 1800;
    static constexpr int pressScale = 120;           // pressable scale and lift
    static constexpr int hoverFade = 160;            // pressable shadow and hover layers
    static constexpr int tabItemScale = 120;
    static constexpr int segmentSlide = 220;
    static constexpr int tabBarHide = 180;
    static constexpr int skeletonPeriod = 1400;
    static constexpr int staggerItem = 220;
    static constexpr int staggerStep = 28;
    static constexpr int reveal = 220;
    static constexpr int pop = 180;
    static constexpr int columnEnter = 200;
    static constexpr int columnExit = 160;
    static constexpr int countUp = 260;
    static constexpr int progressMove = 200;
    static constexpr int imageFade = 200;
    static constexpr int cardPageForward = 300;
    static constexpr int cardPageReverse = 220;
    static constexpr int cardMorphForward = 280;
    static constexpr int cardMorphReverse = 200;
    static constexpr int coverOpen = 300;
    static constexpr int coverClose = 220;
    static constexpr int viewerForward = 280;
    static constexpr int viewerReverse = 200;
    static constexpr int viewerPage = 260;
    static constexpr int viewerDot = 120;
    static constexpr int windowFadeIn = 160;
};
