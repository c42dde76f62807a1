#pragma once
// A rounded box, filled (a colour or a two-stop gradient across it) and edged
// inside by a border. Anti-aliased paths cost far more than a copy, so a box
// drawn on the pixel grid without scaling comes from a cached picture; a
// scaled or rotated box (a pressed control) is drawn as a path.

#include <QColor>
#include <QRectF>

class QPainter;

struct TovraBoxLook {
    enum class Gradient { None, Across, Diagonal };  // left → right, or top-left → bottom-right
    QColor fill;                                     // the gradient's start when there is one
    QColor fillEnd;
    Gradient gradient = Gradient::None;
    QColor border;  // alpha 0: no border
    double borderWidth = 1;
};

struct TovraBoxPainter {
    static void paint(QPainter& p, const QRectF& box, double radius, const TovraBoxLook& look);
    // The same, always as paths (what the cache holds).
    static void paintDirect(QPainter& p, const QRectF& box, double radius, const TovraBoxLook& look);
    static int cachedForTests();
};
