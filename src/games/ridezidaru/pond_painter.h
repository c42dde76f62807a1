#pragma once
// The ring-wave scene in QPainter: the pond with everything on it for any
// engine state and level, the backdrop behind the board, and the ring inside
// the heavy-knock button. Painters only read the engine; every animation
// phase comes from the engine's clock, so a paused engine freezes the scene.
// Gui only (no widgets): the bench and tests paint into images.

#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <array>
#include <vector>

#include "games/ridezidaru/engine.h"
#include "games/ridezidaru/hud_snapshot.h"

class QPainter;

namespace ridezidaru {

// The closed rim of a pond shape (taken mod 6) in cells, 181 points; built
// on first use and kept for the process's life (six paths at most).
const QPainterPath& pondPathFor(qint64 shape);

class PondPainter {
public:
    // `echoes` may be null: the stones are then drawn at rest.
    PondPainter(const Engine& engine, QRectF boardRect, bool showPlay,
                const std::vector<EchoStoneState>* echoes = nullptr);

    void paint(QPainter& p) const;
    bool shouldRepaint(const PondPainter& old) const;

    // Pixels per cell for a board rectangle.
    static double cellSize(const QRectF& boardRect);

    // A cached picture and where its top-left corner goes (before the
    // frame's shake and zoom).
    struct CachedLayerRef {
        QPixmap pixmap;
        QPointF origin;
        bool empty = true;
    };
    // What never moves, painted once per pond shape or level, board
    // rectangle and pixel ratio: the pond's water and rim, the rocks and the
    // reeds' roots. Shared by every painter (one board is shown at a time).
    struct StaticLayers {
        CachedLayerRef pond;
        CachedLayerRef rocks;
        CachedLayerRef reedRoots;
        size_t rockCount = 0;
        size_t reedCount = 0;
    };

    static constexpr int kReedGroups = 6;
    static constexpr size_t kLiveReedLimit = 24;

private:
    const StaticLayers& staticLayers(double dpr) const;
    const std::array<CachedLayerRef, kReedGroups>& reedGroups(double dpr) const;
    void withDeviceLayer(QPainter& p, const CachedLayerRef& layer) const;
    void drawPondBase(QPainter& p) const;
    void drawPondLines(QPainter& p) const;
    void drawReedRoots(QPainter& p) const;
    void drawCurrents(QPainter& p) const;
    void drawVortices(QPainter& p) const;
    void drawAmbientMotes(QPainter& p) const;
    void drawBay(QPainter& p) const;
    void drawEchoStones(QPainter& p) const;
    void drawRocks(QPainter& p) const;
    void drawReeds(QPainter& p, const std::vector<size_t>& which) const;
    bool reedsCrossTheRim(const std::vector<size_t>& which) const;
    void drawWaves(QPainter& p) const;
    void drawPetals(QPainter& p) const;
    void drawSparks(QPainter& p) const;
    void drawBell(QPainter& p) const;
    void drawChargePreview(QPainter& p) const;
    void drawWinBloom(QPainter& p) const;
    void drawFinger(QPainter& p) const;
    void drawTitleRipples(QPainter& p) const;

    const Engine* m_engine;
    QRectF m_board;
    bool m_showPlay;
    const std::vector<EchoStoneState>* m_echoes;
};

// Draws n arcs of the circle of radius r about c: arc k starts at
// phase + k * 2pi/n (from +x toward +y) and sweeps fraction * 2pi/n.
void dashCircle(QPainter& p, QPointF c, int n, double r, double fraction, double phase);

// The dark teal backdrop behind the board; the same field on every paint.
void paintBackdrop(QPainter& p, QSizeF size);

// The backdrop painted once per size and device pixel ratio.
class BackdropCache {
public:
    const QPixmap& pixmapFor(QSize size, double dpr);
    int renders() const { return m_renders; }

private:
    QPixmap m_pixmap;
    QSize m_size;
    double m_dpr = 0;
    int m_renders = 0;
};

// The faint ring and the charge arc inside the knock button; the radius
// follows the width alone (W/2 - 5 px).
void paintKnockRing(QPainter& p, QSizeF size, const Engine& engine);

}  // namespace ridezidaru
