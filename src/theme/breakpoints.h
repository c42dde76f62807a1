#pragma once
// Window form factors and the navigation layout that the root shell
// publishes to the pages below it.

#include <QObject>
#include <QSizeF>

class QWidget;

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

// Attached by the root shell to its page area; pages find the nearest one
// above them.
class TovraLayoutScope : public QObject {
    Q_OBJECT
public:
    // The scope of `area`, made on first use and owned by it.
    static TovraLayoutScope* install(QWidget* area);
    // The nearest scope at or above w, or null.
    static TovraLayoutScope* maybeOf(const QWidget* w);
    // The nearest scope's width, or the window's width without a scope.
    static double widthOf(const QWidget* w);

    const TovraLayout& layout() const { return m_layout; }
    // Emits changed() only when the layout differs.
    void setLayout(const TovraLayout& l);

signals:
    void changed();

private:
    explicit TovraLayoutScope(QWidget* area);
    TovraLayout m_layout;
};
