#pragma once
// The navigation layout as the pages below the root shell see it.

#include <QObject>

#include "theme/breakpoints.h"

class QWidget;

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
