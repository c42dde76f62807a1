#pragma once
// Painting shared by flights and morphs: a shadow whose size changes every
// frame (nine slices of a small blurred template, so no frame blurs a big
// picture) and a picture drawn to cover a rounded box.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;
class QPixmap;

// One shadow of `box`: colour, offset and blur as the tokens give them, no
// spread. `leaveOutUnderBox`: the caller fills the box next, so the shadow's
// middle under it is not drawn; its colour is returned (transparent when
// nothing was left out) for the caller to lay its fill over
// (ColorMath::alphaBlend). The box and its shadow then fade as one layer, as
// a faded card does, and the middle is painted once.
QColor paintFlightShadow(QPainter& p, const QRectF& box, double radius, const QColor& color, QPointF offset,
                         double blur, bool leaveOutUnderBox = false);
// The picture scaled to cover `box`, centred, clipped to its rounded corners.
void paintCover(QPainter& p, const QRectF& box, double radius, const QImage& image);
void paintCover(QPainter& p, const QRectF& box, double radius, const QPixmap& pixmap);
