#pragma once
// Draws one frame of the rotating-frame ball game from its scene record:
// shake, vignette, the wall arcs between the gaps, the warning arc before a
// new gap opens, the balls with their trails, sparks and rising texts. What
// stays the same from frame to frame (the vignette, the warning's blurred
// glow) is kept in a PengPaintCache that the view owns.

#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <optional>

#include "games/peng_game.h"

class QPainter;

struct PengPaintCache {
    // The board's corner radius: the vignette is cut to it once, so a frame
    // needs no rounded clip.
    double corner = 0;
    QPixmap vignette;
    QSizeF vignetteSize;
    QRgb vignetteIn = 0, vignetteOut = 0;
    double vignetteCorner = -1;
    // The warning's glow at angle 0, centred on the frame's centre.
    QImage glow;
    QPointF glowOrigin;  // where the frame's centre lies in `glow`
    double glowRadius = -1, glowScale = -1;
    QRgb glowColor = 0;
};

// One gap's open interval in a frame: rotated start in [0, 2π) and open width.
struct PengGapInterval {
    double from = 0;
    double sweep = 0;
};

class PengPainter {
public:
    PengPainter(const PengFrameData& frame, PengPalette palette, PengPaintCache* cache = nullptr);

    void paint(QPainter& p, const QSizeF& size);

    // Frame geometry of a paint of `size`: scale, wall radius, centre.
    static double scaleFor(const QSizeF& size);
    static double radiusFor(const QSizeF& size);
    // The shake offset of a paint (zero below shake 0.2).
    static QPointF shakeOffset(const PengFrameData& frame, const QSizeF& size);
    // The gaps' open intervals at the scene's time, sorted by start.
    static QList<PengGapInterval> intervals(const PengFrameData& frame);
    // The wall pieces drawn between them: (from, to) angles.
    static QList<std::pair<double, double>> wallArcs(const PengFrameData& frame);
    // Where the warning arc starts (rotation included), or none when no warning shows.
    static std::optional<double> warningAngle(const PengFrameData& frame);
    // The warning's strength 0..1.
    static double warningStrength(const PengFrameData& frame);

private:
    void paintVignette(QPainter& p);
    void drawWalls(QPainter& p);
    void drawGapWarn(QPainter& p);
    void drawBall(QPainter& p, const PengBall& b);
    void drawFx(QPainter& p);
    const QImage& glowImage();

    const PengFrameData& m_frame;
    PengPalette m_pal;
    PengPaintCache* m_cache;
    PengPaintCache m_own;
    double m_w = 0, m_h = 0, m_s = 1, m_r = 0;
    QPointF m_c;
};
