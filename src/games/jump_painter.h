#pragma once
// Draws the charge-and-jump scene from the game's frame snapshot: blocks from
// far to near, the stay arc, the charge ring, the piece with its shadow,
// particles and floats, then the charge bar with the jump arrow. One painter
// per paint; it keeps only what that paint computes, and never touches the
// game's own lists.

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include "games/game_identity.h"
#include "games/jump_game.h"

class QPainter;
class QPainterPath;

class JumpPainter {
public:
    JumpPainter(const JumpFrameData& frame, const GameIdentity& identity, bool dark);

    void paint(QPainter& p, const QSizeF& board);

    // Board pixels of a world point, with the size of the last paint.
    QPointF proj(double x, double y, double z) const;
    double scale() const { return m_k; }

    // The axis-aligned box of the ground circle of radius r around (x, y) at height z.
    QRectF isoRect(double x, double y, double r, double z) const;
    // Whether a block's top centre lies near enough to the board to be drawn.
    bool onBoard(const JumpBlock& b) const;

    // The two special blocks' looks.
    static JumpStyle musicStyle(const GameIdentity& id);
    static JumpStyle manholeStyle(const GameIdentity& id);

private:
    void drawBlock(QPainter& p, const JumpBlock& b);
    void drawBox(QPainter& p, const JumpBlock& b, const JumpStyle& st);
    void drawCyl(QPainter& p, const JumpBlock& b, const JumpStyle& st, double topScale);
    void drawHex(QPainter& p, const JumpBlock& b, const JumpStyle& st);
    void drawPattern(QPainter& p, const JumpBlock& b, const JumpStyle& st);
    void drawStay(QPainter& p);
    void drawChargeRing(QPainter& p);
    void drawPiece(QPainter& p);
    void drawFx(QPainter& p);
    void drawChargeBar(QPainter& p);

    void isoDot(QPainter& p, double x, double y, double r, double z, const QColor& c);
    void isoRing(QPainter& p, double x, double y, double r, double z, const QColor& c, double width);
    void isoArc(QPainter& p, double x, double y, double r, double z, const QColor& c);
    void quadFill(QPainter& p, const QPointF (&ground)[4], double z, const QColor& c);
    void quadStroke(QPainter& p, const QPointF (&ground)[4], double z, const QColor& c);
    // A ground rectangle [x0, x1] × [y0, y1] filled at height z.
    void rectFill(QPainter& p, double x0, double y0, double x1, double y1, double z, const QColor& c);
    QPainterPath hexPath(double x, double y, double r, double z) const;

    const JumpFrameData& m_frame;
    const GameIdentity& m_id;
    bool m_dark;
    double m_w = 360, m_h = 580, m_k = 0.5, m_baseY = 380;
};
