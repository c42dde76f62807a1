#pragma once
// Paints the shadow tokens under a rounded box: each shadow is the box grown
// by its spread, moved by its offset and blurred (sigma = 0.577 x blur + 0.5,
// the usual reading of a blur radius).
//
// A box large enough is drawn in nine pieces of one small blurred template
// per radius, blur, colour and sub-pixel size: corners copied, the edges and
// the middle stretched from one column or row, which the blur makes the same
// all along a straight side. A screen of many differently sized cards thus
// shares a handful of templates and blurs nothing while it scrolls.

#include "theme/tokens.h"

#include <QRectF>

class QPainter;

struct TovraShadowPainter {
    // Shadows are painted in list order, outside and under `box`.
    static void paint(QPainter& p, const QRectF& box, double radius, const TovraShadows& shadows);
    // The same with each shadow blurred as one picture of its whole size, as
    // boxes too small for the pieces and turned painters get it.
    static void paintWhole(QPainter& p, const QRectF& box, double radius, const TovraShadows& shadows);
    // Starts making, on the thread pool, the pictures paint() will want for
    // this box on an unturned painter, so that a first paint finds them made
    // (or waits for the rest) instead of blurring them one after another.
    // GUI thread; elsewhere it does nothing.
    static void prepare(const QRectF& box, double radius, const TovraShadows& shadows);
    static double sigmaFor(double blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }
};
