/*
 * Paints one frame of an isometric scene, turning world coordinates into board pixels. paint()
 * first stores the board size, the scale m_k and the ground baseline m_baseY; proj() and the
 * helpers built on it read those members, so they must be set before anything is drawn. Blocks go
 * down from far to near, each a solid with markings on its top, and the marks for the current
 * block, the piece, the effects and the charge bar follow over them. The iso and quad helpers set
 * pen and brush themselves and leave them changed.
 */
#include "games/jump_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

#include "theme/color_math.h"
#include "theme/fonts.h"

namespace {

const QColor kJumpPaper = QColor::fromRgba(0xFFFFFDF8);
// On a ground circle of radius r, x - y and x + y each peak at r times the square root of 2. That
// 1.414 times the factors in proj(), 0.86 and 0.44, gives the half axes of the projected ellipse.
// Change them together with proj(), or round shapes no longer line up with projected corners.
constexpr double kJumpIsoX = 1.414 * 0.86;
constexpr double kJumpIsoY = 1.414 * 0.44;

QColor jumpAlpha(QRgb c, int alpha) { return ColorMath::withAlpha(QColor::fromRgba(c), alpha); }

// A colour with its own alpha scaled by `f` (0..1).
QColor jumpFaded(const QColor& c, double f) {
    QColor out = c;
    // The colour's own alpha is multiplied, not replaced: 0.5 faded by 0.7 gives 0.35. The clamp
    // keeps a factor outside 0..1 from producing an alpha that setAlphaF does not accept.
    out.setAlphaF(float(std::clamp(c.alphaF() * f, 0.0, 1.0)));
    return out;
}

}  // namespace

// The frame and the identity are held by reference, so both must outlive the painter; a temporary
// passed here would dangle by the time paint() runs.
JumpPainter::JumpPainter(const JumpFrameData& frame, const GameIdentity& identity, bool dark)
    : m_frame(frame), m_id(identity), m_dark(dark) {}

// The braces fill JumpStyle by position, so the values must keep its member order. drawBlock never
// reads the pattern of this style: it draws the rings and dot itself and returns before
// drawPattern.
JumpStyle JumpPainter::musicStyle(const GameIdentity& id) {
    const QColor primary = QColor::fromRgba(id.primary);
    return {QStringLiteral("cyl"), QColor::fromRgba(id.soft), primary, QColor::fromRgba(id.deep), QStringLiteral("none"), primary};
}

JumpStyle JumpPainter::manholeStyle(const GameIdentity& id) {
    const QColor ink = QColor::fromRgba(id.ink);
    return {QStringLiteral("cyl"), QColor::fromRgba(id.deep), ink, ink, QStringLiteral("none"), std::nullopt};
}

// Moving along +x goes right and up, along +y left and up, so a larger x + y means farther away. z
// is subtracted without m_k, which makes heights board pixels. On a 700 by 300 board with the
// camera at zero, (10, 0, 0) lands at x = 350 + 8.6 and y = 198 - 4.4.
QPointF JumpPainter::proj(double x, double y, double z) const {
    return {m_w / 2 + ((x - y) - m_frame.camV) * 0.86 * m_k, m_baseY + (m_frame.camU - (x + y)) * 0.44 * m_k - z};
}

// With r = 10 and m_k = 1 the box is about 24.3 wide and 12.4 high, centred on the projected
// point.
QRectF JumpPainter::isoRect(double x, double y, double r, double z) const {
    const QPointF c = proj(x, y, z);
    const double w = 2 * kJumpIsoX * r * m_k, h = 2 * kJumpIsoY * r * m_k;
    return {c.x() - w / 2, c.y() - h / 2, w, h};
}

bool JumpPainter::onBoard(const JumpBlock& b) const {
    const QPointF c = proj(b.x, b.y, b.height);
    // Only the top centre is tested, so the margins of 140 and 180 pixels leave room for a block
    // whose centre is outside while its body still reaches in.
    return !(c.y() > m_h + 140 || c.y() < -140 || c.x() < -180 || c.x() > m_w + 180);
}

void JumpPainter::paint(QPainter& p, const QSizeF& board) {
    m_w = board.width();
    m_h = board.height();
    // The tighter side decides and the scale never exceeds 1: a 360 by 580 board gives min(0.514,
    // 1.933, 1) = 0.514. This must come before the block loop, since onBoard() already projects
    // with it.
    m_k = std::min({m_w / 700.0, m_h / 300.0, 1.0});
    m_baseY = 0.66 * m_h;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (m_frame.blocks) {
        // Sorting pointers leaves the game's list in its own order and copies no block. They stay
        // valid as long as that list is not changed during the paint.
        QList<const JumpBlock*> order;
        order.reserve(m_frame.blocks->size());
        for (const JumpBlock& b : *m_frame.blocks) order.append(&b);
        // Far blocks, with the larger x + y, come first so that nearer ones cover them. The stable
        // sort keeps blocks of equal depth in list order, so their overlap does not flip from one
        // frame to the next.
        std::stable_sort(order.begin(), order.end(),
                         [](const JumpBlock* a, const JumpBlock* b) { return a->x + a->y > b->x + b->y; });
        for (const JumpBlock* b : order)
            if (onBoard(*b)) drawBlock(p, *b);
    }
    if (m_frame.staying) drawStay(p);
    // The ring goes under the piece, while the charge bar waits until after the effects so that
    // particles and floats cannot cover it.
    if (m_frame.charging) drawChargeRing(p);
    drawPiece(p);
    drawFx(p);
    if (m_frame.charging) drawChargeBar(p);
    p.restore();
}

// ---------------------------------------------------------------- primitives

void JumpPainter::isoDot(QPainter& p, double x, double y, double r, double z, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(isoRect(x, y, r, z));
}

void JumpPainter::isoRing(QPainter& p, double x, double y, double r, double z, const QColor& c, double width) {
    p.setPen(QPen(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(isoRect(x, y, r, z));
}

void JumpPainter::isoArc(QPainter& p, double x, double y, double r, double z, const QColor& c) {
    p.setPen(QPen(c, 3));
    p.setBrush(Qt::NoBrush);
    // From the right end through the bottom to the left end: the front half.
    p.drawArc(isoRect(x, y, r, z), 0, -180 * 16);
}

// The four corners are ground points in order around the shape. The projection keeps parallel
// lines parallel, so a convex quad stays convex, as drawConvexPolygon requires.
void JumpPainter::quadFill(QPainter& p, const QPointF (&g)[4], double z, const QColor& c) {
    const QPointF pts[4] = {proj(g[0].x(), g[0].y(), z), proj(g[1].x(), g[1].y(), z), proj(g[2].x(), g[2].y(), z),
                            proj(g[3].x(), g[3].y(), z)};
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawConvexPolygon(pts, 4);
}

void JumpPainter::quadStroke(QPainter& p, const QPointF (&g)[4], double z, const QColor& c) {
    const QPointF pts[4] = {proj(g[0].x(), g[0].y(), z), proj(g[1].x(), g[1].y(), z), proj(g[2].x(), g[2].y(), z),
                            proj(g[3].x(), g[3].y(), z)};
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(pts, 4);
}

void JumpPainter::rectFill(QPainter& p, double x0, double y0, double x1, double y1, double z, const QColor& c) {
    const QPointF g[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    quadFill(p, g, z, c);
}

QPainterPath JumpPainter::hexPath(double x, double y, double r, double z) const {
    QPainterPath path;
    for (int i = 0; i < 6; ++i) {
        // Corners sit at 30, 90, 150 degrees and so on, the same angles drawHex uses, which keeps
        // an inset outline parallel to the block's edges.
        const double a = (30 + 60 * i) * M_PI / 180;
        const QPointF pt = proj(x + r * std::cos(a), y + r * std::sin(a), z);
        if (i == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// ---------------------------------------------------------------- blocks

void JumpPainter::drawBlock(QPainter& p, const JumpBlock& b) {
    const double s = b.half, h = b.height;
    // A special block ignores its own style and pattern: both special branches return before the
    // style is read.
    if (b.special == u"music") {
        drawCyl(p, b, musicStyle(m_id), 1);
        isoRing(p, b.x, b.y, 0.62 * s, h, ColorMath::withAlpha(kJumpPaper, 80), 2);
        isoRing(p, b.x, b.y, 0.34 * s, h, ColorMath::withAlpha(kJumpPaper, 60), 2);
        isoDot(p, b.x, b.y, 0.13 * s, h, QColor::fromRgba(m_id.primary));
        return;
    }
    if (b.special == u"manhole") {
        drawCyl(p, b, manholeStyle(m_id), 1);
        isoRing(p, b.x, b.y, 0.66 * s, h, jumpAlpha(m_id.ink, 90), 2.5);
        isoRing(p, b.x, b.y, 0.3 * s, h, jumpAlpha(m_id.ink, 80), 2);
        return;
    }
    // Any kind other than box, cyl or cone falls through to the hexagon. The cone is a cylinder
    // whose top has 0.58 of the ground radius, a factor drawPattern repeats for its rings.
    const JumpStyle& st = b.style;
    if (st.kind == u"box") drawBox(p, b, st);
    else if (st.kind == u"cyl") drawCyl(p, b, st, 1);
    else if (st.kind == u"cone") drawCyl(p, b, st, 0.58);
    else drawHex(p, b, st);
    drawPattern(p, b, st);
}

void JumpPainter::drawBox(QPainter& p, const JumpBlock& b, const JumpStyle& st) {
    const double s = b.half, h = b.height;
    // A has the smallest x + y and is the nearest corner, lowest on the board; B is to the right,
    // D to the left and C at the back. The two visible walls meet at A, so the ground point under
    // C is not needed.
    const QPointF A = proj(b.x - s, b.y - s, h), B = proj(b.x + s, b.y - s, h), C = proj(b.x + s, b.y + s, h),
                  D = proj(b.x - s, b.y + s, h);
    const QPointF A0 = proj(b.x - s, b.y - s, 0), B0 = proj(b.x + s, b.y - s, 0), D0 = proj(b.x - s, b.y + s, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(st.shade);
    const QPointF right[4] = {A, B, B0, A0};
    p.drawConvexPolygon(right, 4);
    p.setBrush(st.side);
    const QPointF left[4] = {A, D, D0, A0};
    p.drawConvexPolygon(left, 4);
    p.setBrush(st.top);
    const QPointF top[4] = {A, B, C, D};
    p.drawConvexPolygon(top, 4);
}

void JumpPainter::drawCyl(QPainter& p, const JumpBlock& b, const JumpStyle& st, double topScale) {
    const QRectF top = isoRect(b.x, b.y, topScale * b.half, b.height);
    const QRectF ground = isoRect(b.x, b.y, b.half, 0);
    QPainterPath body;
    // The outline runs down the left side, along the front half of the ground ellipse and up the
    // right side. Qt counts arc angles anticlockwise from the right, so 180 plus a sweep of 180
    // passes through the bottom. The straight closing edge across the top disappears under the
    // ellipse drawn last.
    body.moveTo(top.left(), top.center().y());
    body.lineTo(ground.left(), ground.center().y());
    body.arcTo(ground, 180, 180);
    body.lineTo(top.right(), top.center().y());
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(st.side);
    p.drawPath(body);
    p.setBrush(st.top);
    p.drawEllipse(top);
}

void JumpPainter::drawHex(QPainter& p, const JumpBlock& b, const JumpStyle& st) {
    const double s = b.half, h = b.height;
    QPointF top[6], ground[6];
    for (int i = 0; i < 6; ++i) {
        const double a = (30 + 60 * i) * M_PI / 180;
        const double gx = b.x + s * std::cos(a), gy = b.y + s * std::sin(a);
        top[i] = proj(gx, gy, h);
        ground[i] = proj(gx, gy, 0);
    }
    const double centreY = proj(b.x, b.y, h).y();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        // A wall faces the viewer when the middle of its top edge lies below the top's centre on
        // the board; the half pixel drops walls seen almost edge-on. At ordinary sizes walls 2, 3
        // and 4 pass, so the colours run shade, side, shade from left to right.
        if ((top[i].y() + top[j].y()) / 2 <= centreY + 0.5) continue;
        p.setBrush(i % 2 == 0 ? st.shade : st.side);
        const QPointF face[4] = {top[i], top[j], ground[j], ground[i]};
        p.drawConvexPolygon(face, 4);
    }
    p.setBrush(st.top);
    p.drawConvexPolygon(top, 6);
}

void JumpPainter::drawPattern(QPainter& p, const JumpBlock& b, const JumpStyle& st) {
    const double x = b.x, y = b.y, s = b.half, h = b.height;
    const QColor dk = jumpAlpha(m_id.ink, 46);
    // A style without an accent falls back to the faint ink colour. A pattern name that matches no
    // branch below, such as "none", leaves the top plain.
    const QColor accent = st.accent.value_or(dk);
    const QString& pat = st.pattern;
    auto square = [&](double cx, double cy, double half) -> std::array<QPointF, 4> {
        return {QPointF(cx - half, cy - half), QPointF(cx + half, cy - half), QPointF(cx + half, cy + half),
                QPointF(cx - half, cy + half)};
    };
    auto fillSquare = [&](double cx, double cy, double half, const QColor& c) {
        const auto q = square(cx, cy, half);
        const QPointF g[4] = {q[0], q[1], q[2], q[3]};
        quadFill(p, g, h, c);
    };
    auto strokeSquare = [&](double half, const QColor& c) {
        const auto q = square(x, y, half);
        const QPointF g[4] = {q[0], q[1], q[2], q[3]};
        quadStroke(p, g, h, c);
    };
    if (pat == u"inset") {
        if (st.kind == u"box") {
            strokeSquare(0.68 * s, dk);
        } else if (st.kind == u"hex") {
            p.setPen(QPen(dk, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(hexPath(x, y, 0.66 * s, h));
        } else {
            isoRing(p, x, y, 0.66 * s, h, dk, 2);
        }
    } else if (pat == u"checker") {
        fillSquare(x - 0.5 * s, y - 0.5 * s, 0.3 * s, accent);
        fillSquare(x + 0.5 * s, y + 0.5 * s, 0.3 * s, accent);
    } else if (pat == u"rubik") {
        // The centre cell gets the primary colour, the four cells beside it have i + j = 1 or -1
        // and get the deep one, and the corners get paper. Steps of 0.63 with half sizes of 0.27
        // leave gaps of 0.09 and end at 0.9 of the half width.
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j) {
                const QColor c = i == 0 && j == 0       ? QColor::fromRgba(m_id.primary)
                                 : std::abs(i + j) % 2 == 1 ? jumpAlpha(m_id.deep, 72)
                                                            : ColorMath::withAlpha(kJumpPaper, 150);
                fillSquare(x + i * 0.63 * s, y + j * 0.63 * s, 0.27 * s, c);
            }
    } else if (pat == u"ribbon") {
        rectFill(p, x - s, y - 0.13 * s, x + s, y + 0.13 * s, h, accent);
        rectFill(p, x - 0.13 * s, y - s, x + 0.13 * s, y + s, h, accent);
        isoDot(p, x, y, 0.1 * s, h, kJumpPaper);
    } else if (pat == u"wood") {
        rectFill(p, x - 0.36 * s, y - s, x - 0.28 * s, y + s, h, dk);
        rectFill(p, x + 0.28 * s, y - s, x + 0.36 * s, y + s, h, dk);
        strokeSquare(0.82 * s, jumpAlpha(m_id.ink, 58));
    } else if (pat == u"grid") {
        rectFill(p, x - s, y - 0.55 * s, x + s, y - 0.47 * s, h, dk);
        rectFill(p, x - s, y + 0.47 * s, x + s, y + 0.55 * s, h, dk);
        rectFill(p, x - 0.55 * s, y - s, x - 0.47 * s, y + s, h, dk);
        rectFill(p, x + 0.47 * s, y - s, x + 0.55 * s, y + s, h, dk);
    } else if (pat == u"dots") {
        isoDot(p, x, y, 0.1 * s, h, accent);
        for (int i : {-1, 1})
            for (int j : {-1, 1}) isoDot(p, x + i * 0.45 * s, y + j * 0.45 * s, 0.09 * s, h, accent);
    } else if (pat == u"ring") {
        // A cone's top is narrower than its base, so its rings shrink by the same 0.58 that
        // drawBlock passes to drawCyl; the outer one becomes about 0.36 of the half width.
        const double f = st.kind == u"cone" ? 0.58 : 1.0;
        isoRing(p, x, y, 0.62 * s * f, h, jumpAlpha(m_id.deep, 72), 2.5);
        isoRing(p, x, y, 0.3 * s * f, h, jumpAlpha(m_id.deep, 56), 2);
    } else if (pat == u"lantern") {
        // These bands lie on the wall, at 66% and 18% of the height, not on the top. The radius of
        // 1.01 puts them just outside the body, and isoArc leaves out the hidden back half.
        isoArc(p, x, y, 1.01 * s, 0.66 * h, accent);
        isoArc(p, x, y, 1.01 * s, 0.18 * h, accent);
    } else if (pat == u"floral") {
        isoRing(p, x, y, 0.42 * s, h, accent, 2);
        isoDot(p, x, y, 0.08 * s, h, accent);
        isoDot(p, x + 0.45 * s, y, 0.07 * s, h, accent);
        isoDot(p, x - 0.45 * s, y, 0.07 * s, h, accent);
        isoDot(p, x, y + 0.45 * s, 0.07 * s, h, accent);
        isoDot(p, x, y - 0.45 * s, 0.07 * s, h, accent);
    }
}

// ---------------------------------------------------------------- play marks

namespace {

const JumpBlock* jumpCurrent(const JumpFrameData& f) {
    // A null list, a negative index and an index past the end all give null, which each caller
    // treats as nothing to draw. The result points into the frame's list.
    if (!f.blocks || f.cur < 0 || f.cur >= f.blocks->size()) return nullptr;
    return &(*f.blocks)[f.cur];
}

}  // namespace

void JumpPainter::drawStay(QPainter& p) {
    const JumpBlock* b = jumpCurrent(m_frame);
    // The arc belongs to special blocks that are still unclaimed; on an ordinary block a stay
    // shows nothing.
    if (!b || b->special.isEmpty() || b->claimed) return;
    QPen pen(QColor::fromRgba(m_id.primary), 3.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double sweep = std::clamp(m_frame.stayProgress, 0.0, 1.0) * 360;
    // Qt takes sixteenths of a degree, starting here at the top, and a negative span runs
    // clockwise. A progress of 0.25 gives a sweep of 90 degrees, passed as -1440.
    p.drawArc(isoRect(m_frame.px, m_frame.py, 0.8 * b->half, b->height), 90 * 16, int(std::lround(-sweep * 16)));
}

void JumpPainter::drawChargeRing(QPainter& p) {
    const JumpBlock* b = jumpCurrent(m_frame);
    if (!b) return;
    const double s = b->half, charge = m_frame.charge;
    const QPointF c = proj(m_frame.px, m_frame.py, b->height);
    // The radius grows from 0.5 of the block's half width at no charge to 1.45 at full charge, so
    // the ring ends up outside the block. The ratio 0.44 / 0.86 gives it the same flattening as
    // isoRect.
    const double R = (0.5 * s + 0.95 * s * charge) * kJumpIsoX * m_k;
    const double rx = R, ry = R * 0.44 / 0.86;
    const QColor primary = QColor::fromRgba(m_id.primary);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withAlpha(primary, 24));
    p.drawEllipse(c, rx * 0.72, ry * 0.72);
    p.setPen(QPen(ColorMath::withOpacity(primary, std::clamp(0.3 + 0.45 * charge, 0.0, 1.0)), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rx, ry);
}

void JumpPainter::drawPiece(QPainter& p) {
    const QColor ink = QColor::fromRgba(m_id.ink);
    // The shadow darkens and grows while the piece falls below the ground.
    const double a = std::max(1 - (m_frame.pz - m_frame.groundZ) / 320, 0.4);
    // At 160 pixels above the ground a is 0.5, so the shadow shrinks to 0.8 of its size with an
    // opacity of 0.15. From 192 pixels up, a stays at 0.4 and the shadow no longer changes.
    const double c = 0.4 * a + 0.6;
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withOpacity(ink, std::clamp(0.3 * a, 0.0, 1.0)));
    p.drawEllipse(proj(m_frame.px, m_frame.py, m_frame.groundZ), 34 * m_k * c / 2, 13 * m_k * c / 2);

    p.save();
    // The origin becomes the foot of the piece. Points are scaled first, then rotated, then moved,
    // so a squash follows the piece's own axis and a tilt turns it about its foot; reordering
    // these calls would skew it.
    p.translate(proj(m_frame.px, m_frame.py, m_frame.pz));
    if (m_frame.tilt != 0) p.rotate(m_frame.tilt * 180 / M_PI);
    p.scale(m_frame.scaleX * m_k, m_frame.scaleY * m_k);
    QPainterPath piece;
    piece.moveTo(-11, 1);
    piece.cubicTo(-12, -10, -7, -17, -4.5, -21);
    piece.lineTo(4.5, -21);
    piece.cubicTo(7, -17, 12, -10, 11, 1);
    piece.quadTo(0, 5.5, -11, 1);
    piece.closeSubpath();
    piece.addEllipse(QPointF(0, -26.5), 8.6, 8.6);
    // The head circle dips into the neck, from -21 to about -17.9. Both outlines run clockwise, so
    // the winding rule fills that overlap, where the default odd-even rule would cut a hole.
    piece.setFillRule(Qt::WindingFill);
    p.setBrush(m_dark ? m_id.onDark() : ink);
    p.drawPath(piece);
    // Each highlight saves and restores, so its turn, in radians, does not carry over to the next.
    // It stays inside the piece's transform and squashes and tilts with it.
    auto highlight = [&](QPointF at, double w, double h, double turn, int alpha) {
        p.save();
        p.translate(at);
        p.rotate(turn * 180 / M_PI);
        p.setBrush(ColorMath::withAlpha(kJumpPaper, alpha));
        p.drawEllipse(QPointF(0, 0), w / 2, h / 2);
        p.restore();
    };
    highlight({-2.8, -29.5}, 6.4, 4.2, -0.5, 60);
    highlight({-4.5, -9}, 6, 14, 0.12, 30);
    p.restore();
}

void JumpPainter::drawFx(QPainter& p) {
    if (m_frame.particles) {
        p.setPen(Qt::NoPen);
        for (const JumpParticle& pt : *m_frame.particles) {
            // Particles carry board pixels already and skip proj(); their size is used as a
            // radius.
            p.setBrush(jumpFaded(pt.color, std::clamp(pt.life, 0.0, 1.0)));
            p.drawEllipse(QPointF(pt.x, pt.y), pt.size, pt.size);
        }
    }
    if (!m_frame.floats || m_frame.floats->isEmpty()) return;
    QFont strong, plain;
    for (QFont* f : {&strong, &plain}) {
        f->setFamilies(TovraFonts::uiFamilies());
        f->setWeight(QFont::Bold);
    }
    strong.setPixelSize(18);
    plain.setPixelSize(14);
    const QFontMetricsF strongMetrics(strong), plainMetrics(plain);
    for (const JumpFloat& f : *m_frame.floats) {
        const QColor base = m_dark ? m_id.onDark() : f.strong ? m_id.primaryInk() : QColor::fromRgba(m_id.ink);
        const QFontMetricsF& fm = f.strong ? strongMetrics : plainMetrics;
        p.setFont(f.strong ? strong : plain);
        // Text stays at full strength until life falls below about 0.71, then fades: a life of 0.5
        // gives 0.7. jumpFaded's clamp handles a negative life.
        p.setPen(jumpFaded(base, std::min(f.life * 1.4, 1.0)));
        const double w = fm.horizontalAdvance(f.text);
        const double top = f.y - 0.82 * fm.height();
        // drawText places the baseline at the given point, so the ascent is added to the wanted
        // top edge, and half the text's advance is taken off to centre it on f.x.
        p.drawText(QPointF(f.x - w / 2, top + fm.ascent()), f.text);
    }
}

void JumpPainter::drawChargeBar(QPainter& p) {
    const JumpBlock* b = jumpCurrent(m_frame);
    if (!b) return;
    const QColor primary = QColor::fromRgba(m_id.primary);
    const double charge = m_frame.charge;
    const QRectF track(m_w / 2 - 0.28 * m_w, m_h - 18 - 8, 0.56 * m_w, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withAlpha(primary, 40));
    p.drawRoundedRect(track, 4, 4);
    if (charge > 0) {
        p.setBrush(primary);
        // The fill is at least 8 wide, its own height, so that the rounded ends keep their shape
        // at a tiny charge.
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(0.56 * m_w * charge, 8.0), 8), 4, 4);
    }
    // The bar is complete at this point; the arrow needs a next block to aim at, so the last block
    // in the list gets none. jumpCurrent returned a block, hence the list exists.
    if (m_frame.cur + 1 >= m_frame.blocks->size()) return;
    const JumpBlock& next = (*m_frame.blocks)[m_frame.cur + 1];
    // These are the board directions of +x and +y under proj(). Dividing by the length makes u a
    // unit vector, so the distances multiplied onto it below are plain pixels.
    QPointF u = next.axis == 0 ? QPointF(0.86, -0.44) : QPointF(-0.86, -0.44);
    u /= std::hypot(u.x(), u.y());
    const QPointF start = proj(m_frame.px, m_frame.py, b->height) + u * (b->half * kJumpIsoX * m_k * 0.9 + 8);
    // At a scale of 1 the shaft grows from 14.3 pixels at no charge to 26 at full charge.
    const QPointF end = start + u * (26 * m_k * (0.55 + 0.45 * charge));
    QPen shaft(primary, 3);
    shaft.setCapStyle(Qt::RoundCap);
    p.setPen(shaft);
    p.drawLine(start, end);
    const QPointF base = end - u * (7 * m_k);
    const QPointF across(-u.y(), u.x());
    const double half = 0.62 * 7 * m_k;
    const QPointF head[3] = {end, base + across * half, base - across * half};
    p.setPen(Qt::NoPen);
    p.setBrush(primary);
    p.drawConvexPolygon(head, 3);
}
