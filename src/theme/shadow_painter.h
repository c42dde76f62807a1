#pragma once
// Paints the shadow tokens under a rounded box: each shadow is the box grown
// by its spread, moved by its offset and blurred (sigma = 0.577 x blur + 0.5,
// the usual reading of a blur radius).

#include "theme/tokens.h"

#include <QRectF>

class QPainter;

struct TovraShadowPainter {
    // Shadows are painted in list order, outside and under `box`.
    static void paint(QPainter& p, const QRectF& box, double radius, const TovraShadows& shadows);
    static double sigmaFor(double blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }
};
