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
// spread. `underOpaqueBox`: an opaque fill of the box follows, so the part of
// the shadow it hides is not drawn (a faded box and its shadow then read as
// one layer, as a faded card does).
void paintFlightShadow(QPainter& p, const QRectF& box, double radius, const QColor& color, QPointF offset, double blur,
                       bool underOpaqueBox = false);
// The picture scaled to cover `box`, centred, clipped to its rounded corners.
void paintCover(QPainter& p, const QRectF& box, double radius, const QImage& image);
void paintCover(QPainter& p, const QRectF& box, double radius, const QPixmap& pixmap);
