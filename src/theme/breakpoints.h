#pragma once
// Window form factors and the navigation layout that the root shell
// publishes to the pages below it (through theme/ui/layout_scope.h).

#include <QSizeF>

struct TovraForm {
    // The tablet sidebar: wide enough with a tall enough shortest side, or a
    // dual-screen display held in landscape.
    static bool tabletNav(const QSizeF& s);
    // Inner display of a dual-screen device.
    static bool duoInner(const QSizeF& s);
    // Outer (cover) display of a dual-screen device.
    static bool duoOuter(const QSizeF& s);
    static bool duoLandscape(const QSizeF& s);
    static bool duoDevice(const QSizeF& s);
    static double duoRailTopInset(const QSizeF& s);
};

struct TovraLayout {
    double width = 0;         // width left to the pages
    bool hasSideNav = false;  // navigation at the side: no bottom tab bar over the pages
    bool isDuo = false;
    bool hasSidebar = false;  // the tablet sidebar is shown

    // The layout for a shell area of this size; rightInset is the right
    // safe-area inset (0 on the desktop).
    static TovraLayout forSize(const QSizeF& window, double rightInset = 0);
    // Whether dependants must be told (a NaN width always differs).
    bool differsFrom(const TovraLayout& o) const;
    bool operator==(const TovraLayout& o) const { return !differsFrom(o); }
};
