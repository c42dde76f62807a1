#pragma once
// The liquid-merge game's board box from the width its frame offers.

#include <QSizeF>
#include <algorithm>

class LiquidBoardMetrics {
public:
    static QSizeF boardSizeFor(double maxWidth) {
        const double w = std::clamp(maxWidth, 0.0, 430.0);
        return {w, boardHeightFor(w)};
    }
    static double boardHeightFor(double width) { return clampHeight(1.5 * width); }

private:
    static double clampHeight(double h) { return std::clamp(h, 360.0, 720.0); }
};
