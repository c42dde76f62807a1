/*
 * Draws one frame of the pond from the engine's fields, only reading them. paint() applies shake
 * and zoom, blits the cached shore and water, switches to cell coordinates and lays the other
 * parts over them, ending with the bell and its overlays. Still parts live in function-level
 * static caches shared by all painters, while moving parts go through batched line segments or
 * small sprites. The sprite helpers reset the world transform for a moment and put it back, so
 * both kinds of drawing can be mixed. The caches have no lock, so painting has to stay on one
 * thread.
 */
#include "games/ridezidaru/pond_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QHash>
#include <QRadialGradient>
#include <QVarLengthArray>
#include <array>
#include <cmath>
#include <numbers>
#include <functional>
#include <optional>

#include "games/ridezidaru/pond_random.h"

namespace ridezidaru {

namespace {

constexpr double kPondPi = std::numbers::pi;
constexpr double kTau = 2 * std::numbers::pi;

// Uses floor, so negative input also lands in 0..1: fract(-0.25) is 0.75.
double fract(double x) { return x - std::floor(x); }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

QColor at(QRgb rgb, double alpha) {
    QColor c = QColor::fromRgba(rgb);
    // Replaces the alpha byte of `rgb`, so the leading FF of the colour constants has no effect
    // through this helper.
    c.setAlphaF(float(clamp01(alpha)));
    return c;
}

QPen stroke(double width, const QColor& color, bool round = false) {
    // The round cap is also a marker: arcLines and dashCircle read it to decide whether to
    // lengthen free ends, even though drawSegments then strokes with flat caps.
    QPen pen(color, width, Qt::SolidLine, round ? Qt::RoundCap : Qt::FlatCap, Qt::MiterJoin);
    return pen;
}

void fillCircle(QPainter& p, QPointF c, double r, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, r, r);
}

void strokeCircle(QPainter& p, QPointF c, double r, const QPen& pen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
}

// A filled circle fading from the colour at `alpha` in the middle to nothing
// at its edge.
void glow(QPainter& p, QPointF c, double r, QRgb rgb, double alpha) {
    if (alpha <= 0 || r <= 0) return;
    QRadialGradient g(c, r);
    g.setColorAt(0, at(rgb, alpha));
    // The edge stop keeps the same red, green and blue and only drops the alpha, so the glow fades
    // without changing hue.
    g.setColorAt(1, at(rgb, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}

void fillOval(QPainter& p, QPointF c, double w, double h, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, w / 2, h / 2);
}

// Angles run from +x toward +y (clockwise on screen); Qt's run the other way
// in sixteenths of a degree.
int qtAngle(double radians) { return int(std::lround(-radians * 180.0 / kPondPi * 16.0)); }

// `w` and `h` are full extents, not radii. A start of -pi/2 becomes 1440 sixteenths of a degree,
// which Qt reads as the top of the oval.
void arcOfOval(QPainter& p, QPointF c, double w, double h, double start, double sweep, const QPen& pen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - w / 2, c.y() - h / 2, w, h), qtAngle(start), qtAngle(sweep));
}

void arcOfCircle(QPainter& p, QPointF c, double r, double start, double sweep, const QPen& pen) {
    arcOfOval(p, c, 2 * r, 2 * r, start, sweep, pen);
}

// ---- Cheap per-frame primitives ----------------------------------------------
// Qt's raster engine strokes a path (curves, round caps, joins) through its
// general stroker and fills circles as Bezier paths; on the pond that is most
// of a frame. What is drawn every frame therefore goes through two cheap
// routes: straight segments with flat caps (rasterised directly as lines;
// rings and arcs are fine polygons, free ends are lengthened by half the
// width where a round cap stood), and device-space sprites for soft glows
// and small discs (painted once per colour and size, blitted with the
// colour's alpha as opacity).

using Segments = QVarLengthArray<QLineF, 256>;

QPen flatPen(const QPen& pen) {
    // Works on a copy, so the caller's pen keeps its round cap and can still be asked for it.
    QPen flat(pen);
    flat.setCapStyle(Qt::FlatCap);
    return flat;
}

void drawSegments(QPainter& p, const Segments& segs, const QPen& pen) {
    if (segs.isEmpty()) return;
    p.setPen(flatPen(pen));
    p.setBrush(Qt::NoBrush);
    p.drawLines(segs.constData(), int(segs.size()));
}

// Device pixels per world unit of the painter's current transform.
double deviceScale(const QPainter& p) {
    // The determinant is the area factor: a uniform scale of 40 gives 1600, whose root is 40. A
    // rotation leaves it unchanged, so turned painters get the same answer.
    const QTransform& t = p.deviceTransform();
    return std::sqrt(std::abs(t.determinant()));
}

// Pieces for a circle of `devRadius` px so that no chord strays more than
// about 0.15 px from the arc.
int ringPieces(double devRadius) {
    if (devRadius <= 0) return 12;
    // With n pieces a chord strays by about r * pi^2 / (2 * n^2); setting that to 0.15 gives this
    // formula. A radius of 30 px gives 31.4, so 32 pieces. The cap of 160 is reached near 778 px,
    // and beyond that the error grows past 0.15 px.
    return std::clamp(int(std::ceil(kPondPi / std::sqrt(0.3 / devRadius))), 12, 160);
}

// The arc from `start` sweeping `sweep` (angles from +x toward +y) as
// segments; `capped` lengthens both ends by `extend` along the arc.
void addArc(Segments& segs, QPointF c, double rx, double ry, double start, double sweep, int pieces, double extend = 0) {
    if (extend > 0 && std::max(rx, ry) > 0) {
        // Turns a length along the arc into an angle: 0.02 on a radius of 0.4 is 0.05 rad at each
        // end.
        const double da = extend / std::max(rx, ry);
        // A negative sweep runs the other way, so its start moves forward and its sweep grows more
        // negative; both ends still move outward.
        start -= sweep >= 0 ? da : -da;
        sweep += sweep >= 0 ? 2 * da : -2 * da;
    }
    const int n = std::max(1, pieces);
    QPointF prev(c.x() + rx * std::cos(start), c.y() + ry * std::sin(start));
    for (int k = 1; k <= n; ++k) {
        const double a = start + sweep * k / n;
        const QPointF pt(c.x() + rx * std::cos(a), c.y() + ry * std::sin(a));
        segs.append(QLineF(prev, pt));
        prev = pt;
    }
}

void ring(QPainter& p, QPointF c, double r, const QPen& pen) {
    if (r <= 0) return;
    Segments segs;
    // The piece count comes from the radius in device pixels, so the same ring gets finer pieces
    // as the painter's scale grows.
    addArc(segs, c, r, r, 0, kTau, ringPieces(r * deviceScale(p)));
    drawSegments(p, segs, pen);
}

// An arc with round-looking ends (flat caps pushed out by half the width).
void arcLines(QPainter& p, QPointF c, double rx, double ry, double start, double sweep, const QPen& pen) {
    Segments segs;
    const double full = ringPieces(std::max(rx, ry) * deviceScale(p));
    // Takes the arc's share of a full circle's pieces, rounded up. At 20 px a full circle has 26,
    // so a sweep of 1.55 rad gets 7.
    addArc(segs, c, rx, ry, start, sweep, int(std::ceil(full * std::abs(sweep) / kTau)),
           pen.capStyle() == Qt::RoundCap ? pen.widthF() / 2 : 0);
    drawSegments(p, segs, pen);
}

// A polyline; a round-capped pen lengthens its two free ends.
void polyline(Segments& segs, const QPointF* pts, int n, double extend) {
    // A single point has no direction to lengthen and is not drawn.
    if (n < 2) return;
    QPointF first = pts[0], last = pts[n - 1];
    if (extend > 0) {
        QLineF a(pts[1], pts[0]);
        // The length test guards the division when the two end points coincide; the end then stays
        // where it is.
        if (a.length() > 1e-9) first = pts[0] + (pts[0] - pts[1]) * (extend / a.length());
        QLineF b(pts[n - 2], pts[n - 1]);
        if (b.length() > 1e-9) last = pts[n - 1] + (pts[n - 1] - pts[n - 2]) * (extend / b.length());
    }
    // Only the outermost points are swapped for the lengthened ones. With two points the single
    // segment takes both `first` and `last`.
    for (int i = 0; i + 1 < n; ++i) segs.append(QLineF(i == 0 ? first : pts[i], i + 2 == n ? last : pts[i + 1]));
}

// Where to draw, with the world transform reset, so that a picture lands on
// device pixel (x, y). What stays once the world transform is gone (a child
// widget's offset in its window, the pixel ratio) is undone, not assumed.
QPointF atDevicePixel(const QPainter& p, double x, double y) {
    return p.deviceTransform().inverted().map(QPointF(x, y));
}

// The numeric value goes into the top bits of the sprite cache key.
enum class SpriteKind : quint8 { glow, disc };

// A sprite cache for the process: a few hundred small pictures at most
// (colours and sizes the pond uses), cleared when it grows past that.
QPixmap spriteFor(SpriteKind kind, QRgb rgb, int quarterRadius, int subX, int subY, double dpr) {
    static QHash<quint64, QPixmap> cache;
    // From the top: kind at bit 60, 24 bits of colour at 36, radius in quarter pixels at 20, the
    // two quarter-pixel offsets at 18 and 16, and the pixel ratio in hundredths in the low 16
    // bits. Alpha is left out because blitSprite applies it as opacity, so one sprite serves every
    // strength of a colour.
    const quint64 key = (quint64(kind) << 60) | (quint64(rgb & 0xFFFFFF) << 36) | (quint64(quarterRadius & 0xFFFF) << 20) |
                        (quint64(subX & 3) << 18) | (quint64(subY & 3) << 16) | quint64(std::lround(dpr * 100) & 0xFFFF);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    // The iterator from the lookup is not used after this point, so clearing cannot leave it
    // dangling.
    if (cache.size() > 1500) cache.clear();
    const double R = quarterRadius / 4.0;
    // One pixel beyond the rounded-up radius makes room for the quarter-pixel shift and the soft
    // edge. A quarterRadius of 10 means R = 2.5, half = 4 and a 9 x 9 image. blitSprite repeats
    // this formula to find the centre, so the two must change together.
    const int half = int(std::ceil(R)) + 1;
    QImage img(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter q(&img);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        const QPointF c(half + subX / 4.0, half + subY / 4.0);
        if (kind == SpriteKind::glow) {
            QRadialGradient g(c, R);
            // Painted at full strength in the middle; the wanted alpha comes in at blit time.
            g.setColorAt(0, QColor::fromRgba(rgb | 0xFF000000));
            g.setColorAt(1, at(rgb, 0));
            q.setBrush(g);
        } else {
            q.setBrush(QColor::fromRgba(rgb | 0xFF000000));
        }
        q.drawEllipse(c, R, R);
    }
    // The image was sized in device pixels. Tagging it with the ratio makes drawPixmap map one
    // image pixel to one device pixel instead of enlarging it.
    img.setDevicePixelRatio(dpr);
    QPixmap pm = QPixmap::fromImage(std::move(img));
    cache.insert(key, pm);
    return pm;
}

void blitSprite(QPainter& p, SpriteKind kind, QPointF c, double r, QRgb rgb, double alpha) {
    // Below this alpha the sprite would be invisible, so neither the lookup nor the transform
    // change is paid for.
    if (alpha <= 0.002 || r <= 0) return;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The place and size have to be taken before the world transform is reset further down.
    const QPointF d = p.deviceTransform().map(c);
    const double R = r * deviceScale(p);
    // Glows are soft: half-pixel sizes and whole-pixel places are enough.
    const bool disc = kind == SpriteKind::disc;
    // Rounding the radius keeps the number of distinct sprites small: a disc of 1.3 px uses the
    // 1.25 px picture, and a glow of 10.3 px the 10.5 px one. The minimum keeps tiny shapes from
    // rounding to a radius of zero.
    const int quarter = disc ? std::max(1, int(std::lround(R * 4))) : std::max(2, int(std::lround(R * 2)) * 2);
    double ix = std::floor(d.x()), iy = std::floor(d.y());
    int sx = 0, sy = 0;
    if (disc) {
        sx = int(std::lround((d.x() - ix) * 4));
        sy = int(std::lround((d.y() - iy) * 4));
        // A fraction of 0.875 or more rounds up to four quarters, which belongs to the next pixel:
        // 12.9 becomes pixel 13 with offset 0. Without the carry, offset 4 would be masked to 0 in
        // the cache key and no longer match its picture.
        if (sx == 4) { sx = 0; ix += 1; }
        if (sy == 4) { sy = 0; iy += 1; }
    } else {
        ix = std::round(d.x());
        iy = std::round(d.y());
    }
    const QPixmap pm = spriteFor(kind, rgb, quarter, sx, sy, dpr);
    const int half = int(std::ceil(quarter / 4.0)) + 1;
    const QTransform saved = p.worldTransform();
    const double savedOpacity = p.opacity();
    p.setWorldTransform(QTransform());
    // Multiplies the painter's own opacity rather than replacing it, so a faded painter also fades
    // its sprites.
    p.setOpacity(savedOpacity * clamp01(alpha));
    // Image pixel `half` holds the sprite's centre, so stepping back by `half` puts the centre on
    // (ix, iy).
    p.drawPixmap(atDevicePixel(p, ix - half, iy - half), pm);
    p.setOpacity(savedOpacity);
    p.setWorldTransform(saved);
}

// A small still picture (an echo stone's body, the resting bell) drawn about
// `c` within `extent` world units, cached per picture id, device scale (in
// steps of 1 %, so the charge zoom reuses a few), vertical quarter pixel and
// pixel ratio, and stamped at whole device pixels.
void stampPicture(QPainter& p, quint32 id, QPointF c, double extent, const std::function<void(QPainter&)>& draw) {
    // `draw` runs only on a cache miss, so `id` has to cover everything that changes the picture
    // apart from scale, vertical offset and pixel ratio. Two pictures sharing an id would show
    // whichever was painted first. The callers keep apart by their top digit: 1 for echo stones, 2
    // for the bell, 3 for the knock ring.
    static QHash<quint64, QPixmap> cache;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double S = deviceScale(p);
    if (S <= 0) return;
    // A logarithmic step makes each bucket the same relative width. A scale of 40 has a logarithm
    // of 3.689, which gives step 369.
    const int scaleStep = int(std::lround(std::log(S) * 100));
    // The picture is painted at the bucket's scale, not the exact one, so every scale in the
    // bucket can reuse it. For step 369 that is about 40.04, and the error stays near half a
    // percent.
    const double Sq = std::exp(scaleStep / 100.0);
    const QPointF d = p.deviceTransform().map(c);
    // Sideways the picture snaps to whole pixels; only the vertical place keeps quarter pixels, so
    // a slow bob moves in fine steps.
    const double ix = std::round(d.x());
    double iy = std::floor(d.y());
    int sy = int(std::lround((d.y() - iy) * 4));
    if (sy == 4) {
        sy = 0;
        iy += 1;
    }
    const quint64 key = (quint64(id) << 32) | (quint64(scaleStep & 0xFFFF) << 16) | (quint64(sy) << 12) |
                        quint64(std::lround(dpr * 100) & 0xFFF);
    // The extent in device pixels plus two spare ones for the offset and soft edges. Whatever
    // `draw` paints further out is cut off.
    const int half = int(std::ceil(extent * Sq)) + 2;
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        // Clearing invalidates `it`, but the insert below assigns it again before the blit reads
        // it.
        if (cache.size() > 400) cache.clear();
        QImage img(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter q(&img);
            q.setRenderHint(QPainter::Antialiasing);
            // `draw` therefore sees its own origin at the picture's centre and works in the
            // caller's world units.
            q.translate(half, half + sy / 4.0);
            q.scale(Sq, Sq);
            draw(q);
        }
        img.setDevicePixelRatio(dpr);
        it = cache.insert(key, QPixmap::fromImage(std::move(img)));
    }
    const QTransform saved = p.worldTransform();
    p.setWorldTransform(QTransform());
    p.drawPixmap(atDevicePixel(p, ix - half, iy - half), *it);
    p.setWorldTransform(saved);
}

// The soft glow (colour at `alpha` in the middle, nothing at the edge) and a
// plain disc, as sprites.
void glowSprite(QPainter& p, QPointF c, double r, QRgb rgb, double alpha) {
    blitSprite(p, SpriteKind::glow, c, r, rgb, alpha);
}

void disc(QPainter& p, QPointF c, double r, const QColor& color) {
    // Splits the colour: red, green and blue choose the sprite, and the alpha becomes its opacity.
    blitSprite(p, SpriteKind::disc, c, r, color.rgb(), color.alphaF());
}

QPainterPath buildPondPath(int shape) {
    QPainterPath path;
    for (int i = 0; i <= 180; ++i) {
        const double a = double(i) / 180.0 * kTau;
        // Scaling both half axes by the limit is the inverse of pondMetric: a point built this way
        // has `dist` equal to `limit` at angle `a`. The path and the water test therefore agree,
        // up to the straight pieces of 2 degrees each.
        const double k = pondLimitAtAngle(shape, a);
        const QPointF pt(kPondCenterX + kPondHalfWidth * k * std::cos(a), kPondCenterY + kPondHalfHeight * k * std::sin(a));
        if (i == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

struct WaterPalette {
    QRgb centre, middle, edge;
};

// Indexed by pondShapeIndex, so there has to be one row for each of the six shapes.
constexpr std::array<WaterPalette, 6> kWater{{
    {0xFF1D5D56, 0xFF123F40, 0xFF082226},
    {0xFF1B5A5D, 0xFF123C46, 0xFF071F24},
    {0xFF205A4F, 0xFF143F38, 0xFF08211B},
    {0xFF1C5667, 0xFF123C4A, 0xFF071D26},
    {0xFF245B55, 0xFF143F3D, 0xFF08201F},
    {0xFF1D5260, 0xFF123B45, 0xFF071C22},
}};

// A fixed scatter value from a number: the same `n` gives the same result each frame, so motes
// keep their home places without being stored.
double moteHash(double n) { return fract(43758.5453 * std::sin(12.9898 * n + 78.233)); }

QRgb sparkColor(SparkKind k) {
    switch (k) {
    case SparkKind::rock: return 0xFF9FE0D2;
    case SparkKind::petal: return 0xFFFFB58C;
    case SparkKind::water: return 0xFFBFF7EA;
    case SparkKind::reed: return 0xFFA9C27E;
    case SparkKind::echo: return 0xFF9ED8FF;
    }
    // Reached only by a value outside the enum, which then gets the water colour.
    return 0xFFBFF7EA;
}

QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

// A picture of what never moves on a board: drawn once per level, board
// rectangle and pixel ratio, then blitted each frame under the frame's shake
// and zoom. `cells` is the painted area in cells.
using CachedLayer = PondPainter::CachedLayerRef;

// Says which board a cached picture was made for. The default shape of -1 cannot come from
// pondShapeIndex, so the first comparison misses and the picture gets drawn.
struct LayerKey {
    qint64 level = -1;
    int shape = -1;
    QRectF board;
    double dpr = 0;
    bool operator==(const LayerKey&) const = default;
};

CachedLayer renderLayer(const QRectF& board, double dpr, QRectF cells,
                        const std::function<void(QPainter&)>& draw) {
    CachedLayer layer;
    // A level without rocks or reeds passes an empty rectangle; no image is allocated for it.
    if (cells.isEmpty()) return layer;
    const double s = PondPainter::cellSize(board);
    // Puts cell point (6, 10), the pond's centre, on the centre of the board. paint() and
    // withDeviceLayer use the same offset, so all three must match.
    const QPointF grid(board.center().x() - 6 * s, board.center().y() - 10 * s);
    const QRectF px(grid + cells.topLeft() * s, cells.size() * s);
    // Rounding the corner down can move the picture by almost a pixel, so the size gets two extra.
    // A left edge at 10.7 with width 20.2 becomes 10 and 23, which covers up to 33 where 30.9 is
    // needed.
    const QRect dev(int(std::floor(px.left() * dpr)), int(std::floor(px.top() * dpr)),
                    int(std::ceil(px.width() * dpr)) + 2, int(std::ceil(px.height() * dpr)) + 2);
    QImage img(dev.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(dpr);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Shifts the board so that the picture's corner falls on image pixel (0, 0); afterwards
        // the painter is set to cells, as in paint().
        p.translate(-dev.left() / dpr, -dev.top() / dpr);
        p.translate(grid);
        p.scale(s, s);
        draw(p);
    }
    layer.pixmap = QPixmap::fromImage(std::move(img));
    // The whole-pixel corner, given back in logical units, so an unshaken and unzoomed blit does
    // not fall between pixels of the board.
    layer.origin = QPointF(dev.left() / dpr, dev.top() / dpr);
    layer.empty = false;
    return layer;
}

void blit(QPainter& p, const CachedLayer& layer) {
    if (!layer.empty) p.drawPixmap(layer.origin, layer.pixmap);
}

QRectF circlesBounds(const QRectF& acc, double x, double y, double r) {
    const QRectF c(x - r, y - r, 2 * r, 2 * r);
    return acc.isNull() ? c : acc.united(c);
}

}  // namespace

const QPainterPath& pondPathFor(qint64 shape) {
    // Each shape's path is built on first use and then kept, so the returned reference stays good
    // for the rest of the process.
    static std::array<std::optional<QPainterPath>, 6> cache;
    const int s = pondShapeIndex(shape);
    if (!cache[size_t(s)]) cache[size_t(s)] = buildPondPath(s);
    return *cache[size_t(s)];
}

void dashCircle(QPainter& p, QPointF c, int n, double r, double fraction, double phase) {
    if (n <= 0 || r <= 0) return;
    const double step = kTau / n;
    // The pen set on the painter beforehand is an input here. drawSegments replaces it with a
    // flat-capped copy, so a caller has to set it again before the next circle or the dashes lose
    // their lengthened ends.
    const QPen pen = p.pen();
    const double extend = pen.capStyle() == Qt::RoundCap ? pen.widthF() / 2 : 0;
    // Pieces for one dash, at least one. At a radius of 20 px, 32 dashes with a fraction of 0.55
    // need 26 * 0.55 / 32 = 0.45, so each dash is one straight segment.
    const int pieces = int(std::ceil(ringPieces(r * deviceScale(p)) * fraction / n));
    Segments segs;
    for (int k = 0; k < n; ++k) addArc(segs, c, r, r, phase + k * step, fraction * step, pieces, extend);
    drawSegments(p, segs, pen);
}

// Keeps pointers to the engine and the echo states, so both must outlive the painter. `echoes` may
// be null; the stones are then drawn unlit.
PondPainter::PondPainter(const Engine& engine, QRectF boardRect, bool showPlay,
                         const std::vector<EchoStoneState>* echoes)
    : m_engine(&engine), m_board(boardRect), m_showPlay(showPlay), m_echoes(echoes) {}

bool PondPainter::shouldRepaint(const PondPainter& old) const {
    // Compares which engine, board and mode are shown, not the engine's contents, so a tick alone
    // does not make this true.
    return old.m_engine != m_engine || old.m_board != m_board || old.m_showPlay != m_showPlay;
}

// The 12 x 20 grid plus 0.9 of a cell to spare each way, fitted to the tighter side. A board of
// 387 x 836 allows 30 by width and 40 by height, so cells are 30.
double PondPainter::cellSize(const QRectF& r) { return std::min(r.width() / 12.9, r.height() / 20.9); }

void PondPainter::paint(QPainter& p) const {
    const Engine& e = *m_engine;
    const double s = cellSize(m_board);
    // Leaving before save() keeps the painter's state balanced, and later code can divide by the
    // cell size.
    if (s <= 0) return;
    const QPointF c = m_board.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shake comes before the scale to cells, so it multiplies by `s` itself. At a flash of 1
    // and 30 px cells the sideways swing is at most 1.65 px. The two different rates keep the
    // motion from running along one line.
    if (e.knockFlash > 0.001)
        p.translate(std::sin(83 * e.time) * e.knockFlash * 0.055 * s, std::cos(71 * e.time) * e.knockFlash * 0.045 * s);
    if (e.charging) {
        const double z = 1 + 0.014 * e.chargeRatio();
        // Moving the centre to the origin and back makes the zoom leave the board's centre in
        // place; a ratio of 1 enlarges by 1.4 %.
        p.translate(c);
        p.scale(z, z);
        p.translate(-c);
    }
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const StaticLayers& layers = staticLayers(dpr);
    // Has to come before the switch to cells, because the layer's origin is in board units. Later
    // cached layers go through withDeviceLayer, which undoes that switch.
    blit(p, layers.pond);
    // From here on one unit is one cell and (6, 10) is the board's centre.
    p.translate(c.x() - 6 * s, c.y() - 10 * s);
    p.scale(s, s);
    drawPondLines(p);
    if (!m_showPlay) {
        drawTitleRipples(p);
        // This early way out needs its own restore() to match the save() above.
        p.restore();
        return;
    }
    drawCurrents(p);
    drawVortices(p);
    drawAmbientMotes(p);
    drawBay(p);
    drawEchoStones(p);
    withDeviceLayer(p, layers.rocks);
    // Above the limit, reeds come from cached bands; up to it they are drawn afresh each frame.
    if (e.reeds.size() > kLiveReedLimit) {
        for (const CachedLayerRef& group : reedGroups(dpr)) withDeviceLayer(p, group);
    } else {
        std::vector<size_t> inside, rim;
        // Only reeds that may pass the rim pay for a clip path. `{i}` is a list holding the one
        // index i, not a list of i elements.
        for (size_t i = 0; i < e.reeds.size(); ++i) (reedsCrossTheRim({i}) ? rim : inside).push_back(i);
        drawReeds(p, inside);
        if (!rim.empty()) {
            p.save();
            p.setClipPath(pondPathFor(e.level.shape));
            drawReeds(p, rim);
            p.restore();
        }
    }
    withDeviceLayer(p, layers.reedRoots);
    drawWaves(p);
    drawPetals(p);
    drawSparks(p);
    drawBell(p);
    if (e.charging) drawChargePreview(p);
    if (e.status == GameStatus::won && e.winTime >= 0) drawWinBloom(p);
    // The guide shows only on the first level until the first step is taken, and hides during a
    // charge.
    if (e.levelIndex == 0 && e.steps == 0 && !e.charging && e.status == GameStatus::playing) drawFinger(p);
    p.restore();
}

// Shore, water, centre glow and rim: the part of the pond that never moves.
void PondPainter::drawPondBase(QPainter& p) const {
    const int shape = pondShapeIndex(m_engine->level.shape);
    const QPainterPath& rim = pondPathFor(shape);

    p.save();
    // Enlarges the rim by 5.8 % about the pond's centre. The water drawn next covers the inside
    // and leaves the shore as a band around it.
    p.translate(kPondCenterX, kPondCenterY);
    p.scale(1.058, 1.058);
    p.translate(-kPondCenterX, -kPondCenterY);
    QLinearGradient shore(QPointF(0, 0), QPointF(0, 20));
    shore.setColorAt(0, QColor::fromRgba(0xFF24332C));
    shore.setColorAt(0.55, QColor::fromRgba(0xFF0C1917));
    shore.setColorAt(1, QColor::fromRgba(0xFF17251F));
    p.fillPath(rim, shore);
    p.restore();

    p.save();
    p.setClipPath(rim);
    const WaterPalette& w = kWater[size_t(shape)];
    QRadialGradient water(QPointF(6.0, 9.2), 9.8);
    water.setColorAt(0, QColor::fromRgba(w.centre));
    water.setColorAt(0.52, QColor::fromRgba(w.middle));
    water.setColorAt(1, QColor::fromRgba(w.edge));
    // The rectangle is larger than the pond on all sides; the clip set above gives it the rim's
    // shape.
    p.fillRect(QRectF(-2, -2, 16, 24), water);
    glow(p, QPointF(6.0, 8.6), 4.6, 0xFF54A995, 0.15);
    p.restore();

    // Drawn after the restore, so the clip is gone and the outer half of each stroke shows as
    // well.
    p.strokePath(rim, stroke(0.24, at(0xFF5FD6C0, 0.07)));
    p.strokePath(rim, stroke(0.035, at(0xFF9AEBDC, 0.34)));
}

// The seven drifting lines over the cached water, cut at the rim (each
// crossing found by bisection, so no clip path is needed).
void PondPainter::drawPondLines(QPainter& p) const {
    const Engine& e = *m_engine;
    const qint64 shape = e.level.shape;
    auto inside = [shape](QPointF q) {
        const PondMetric m = pondMetric(shape, q.x(), q.y());
        return m.dist < m.limit;
    };
    // `in` must lie in the water and `out` beyond the rim, so the argument order matters to the
    // callers. Ten halvings narrow a piece of 0.6 cells to under a thousandth of a cell.
    auto crossing = [&](QPointF in, QPointF out) {
        for (int k = 0; k < 10; ++k) {
            const QPointF mid = (in + out) / 2;
            (inside(mid) ? in : out) = mid;
        }
        return (in + out) / 2;
    };
    Segments segs;
    for (int i = 0; i < 7; ++i) {
        QPointF prev;
        bool prevIn = false;
        for (int j = 0; j < 25; ++j) {
            // The 25 points run from x = -1 to 13, past the grid on both sides, so the lines end
            // at the rim and not at the last sample.
            const double x = 7.0 * j / 12.0 - 1;
            const double y = 1.6 + 2.6 * i + 0.4 * std::sin(0.85 * x + 0.2 * e.time + 1.7 * i) +
                             0.5 * std::sin(0.32 * x - 0.12 * e.time + i);
            const QPointF pt(x, y);
            const bool in = inside(pt);
            // The first point has no predecessor to join. A piece with both ends outside is
            // dropped, and one with a single end inside is cut at the rim.
            if (j > 0) {
                if (prevIn && in) segs.append(QLineF(prev, pt));
                else if (prevIn) segs.append(QLineF(prev, crossing(prev, pt)));
                else if (in) segs.append(QLineF(crossing(pt, prev), pt));
            }
            prev = pt;
            prevIn = in;
        }
    }
    drawSegments(p, segs, stroke(0.055, at(0xFFBDF7E9, 0.05)));
}

const PondPainter::StaticLayers& PondPainter::staticLayers(double dpr) const {
    // One set for the process, not one per painter: it holds the last board drawn. The returned
    // reference shows new pictures after a later call with another level, board or pixel ratio.
    static StaticLayers cache;
    static LayerKey pondKey;
    static LayerKey levelKey;
    const Engine& e = *m_engine;
    const int shape = pondShapeIndex(e.level.shape);
    // The shore and water depend on the shape but not on the level, so the level is fixed at -1
    // and neighbouring levels of the same shape reuse the picture.
    const LayerKey pk{-1, shape, m_board, dpr};
    if (!(pk == pondKey)) {
        pondKey = pk;
        cache.pond = renderLayer(m_board, dpr, QRectF(-1.2, -1.2, 14.4, 22.4), [this](QPainter& q) { drawPondBase(q); });
    }
    const LayerKey lk{e.levelIndex, shape, m_board, dpr};
    // The counts catch rocks or reeds added or removed under the same key. One that only moved
    // would not be noticed, so both must stay still while a level is shown.
    if (!(lk == levelKey) || cache.rockCount != e.rocks.size() || cache.reedCount != e.reeds.size()) {
        levelKey = lk;
        cache.rockCount = e.rocks.size();
        cache.reedCount = e.reeds.size();
        QRectF rocks;
        // Wide enough for the outline and for the shadow, which lies down and to the right. With a
        // radius of 0.5 the box ends 0.9 right of the rock's centre and the shadow at 0.675.
        // Enlarging either in drawRocks means enlarging this too.
        for (const Rock& r : e.rocks) rocks = circlesBounds(rocks, r.x + 0.05, r.y + 0.08, 1.3 * r.radius + 0.2);
        cache.rocks = renderLayer(m_board, dpr, rocks, [this](QPainter& q) { drawRocks(q); });
        QRectF roots;
        // Follows the centre and radius used in drawReedRoots, plus a small border.
        for (const Reed& r : e.reeds) roots = circlesBounds(roots, r.x, r.y + 0.14, 0.5 * r.radius + 0.05);
        cache.reedRoots = renderLayer(m_board, dpr, roots, [this](QPainter& q) {
            q.setClipPath(pondPathFor(m_engine->level.shape));
            drawReedRoots(q);
        });
    }
    return cache;
}

void PondPainter::withDeviceLayer(QPainter& p, const CachedLayerRef& layer) const {
    if (layer.empty) return;
    const double s = cellSize(m_board);
    const QPointF c = m_board.center();
    p.save();
    // Undoes paint()'s move to cells in reverse order, leaving shake and zoom in force. With 30 px
    // cells and the board's centre at (200, 350), the grid starts at (20, 50), so the shift back
    // is (-20, -50).
    p.scale(1 / s, 1 / s);
    p.translate(-(c.x() - 6 * s), -(c.y() - 10 * s));
    p.drawPixmap(layer.origin, layer.pixmap);
    p.restore();
}

void PondPainter::drawCurrents(QPainter& p) const {
    const Engine& e = *m_engine;
    const QPen streak = stroke(0.04, at(0xFFB6E8DC, 0.26), true);
    const QColor bubble = at(0xFFCFF7EE, 0.3);
    for (size_t i = 0; i < e.currents.size(); ++i) {
        const Current& cur = e.currents[i];
        const double R = cur.radius;
        glowSprite(p, QPointF(cur.x, cur.y), R, 0xFF9BE3D3, 0.045);
        // Seeded by the current's index, so each frame draws the same set of streaks and only the
        // time moves them.
        PondRandom rng(61 * i + 907);
        Segments streaks;
        for (int k = 0; k < 14; ++k) {
            // Both numbers are drawn before any streak is skipped. Taking them after the test
            // below would shift the sequence for the streaks that follow, and they would jump.
            const double u1 = rng.nextDouble();
            const double u2 = rng.nextDouble();
            const double prog = fract(0.32 * e.time + u2);
            // Each streak crosses from left to right in 1 / 0.32, about 3.1 s, and starts again;
            // `u2` spreads the starting points.
            const double sx = cur.x - R + 2.05 * R * prog;
            const double sy = cur.y + (2 * u1 - 1) * 0.82 * R;
            const double dx = sx - cur.x;
            const double dy = sy - cur.y;
            // Hides streaks beyond about 0.97 of the radius, so the wrap from right to left
            // happens out of sight.
            if (dx * dx + dy * dy > 0.95 * R * R) continue;
            // The extra 0.02 at each end is half the pen's width and stands in for its round caps.
            streaks.append(QLineF(sx - 0.3 - 0.02, sy, sx + 0.22 + 0.02, sy));
        }
        drawSegments(p, streaks, streak);
        for (int j = 0; j < 5; ++j) {
            const double q = fract(0.27 * j + 0.4 * double(i));
            const double b = 0.18 * e.time + 1.7 * j + double(i);
            // Between 0.3 and 0.85 of the radius, so bubbles stay inside the current.
            const double d = (0.3 + 0.55 * q) * R;
            disc(p, QPointF(cur.x + d * std::cos(b), cur.y + 0.7 * d * std::sin(1.3 * b)), 0.026, bubble);
        }
    }
}

void PondPainter::drawVortices(QPainter& p) const {
    const Engine& e = *m_engine;
    const QPen arc = stroke(0.045, at(0xFFB9EAF2, 0.36), true);
    for (size_t i = 0; i < e.vortices.size(); ++i) {
        const QPointF c(e.vortices[i].x, e.vortices[i].y);
        glowSprite(p, c, 0.8, 0xFF9AD9F0, 0.06);
        for (int j = 0; j < 3; ++j) {
            // The arcs sit at 0.28, 0.456 and 0.632 cells. The factor 0.8 repeats kVortexRadius by
            // value, so changing the constant does not change this drawing.
            const double r = (0.35 + 0.22 * j) * 0.8;
            arcLines(p, c, r, r, e.time * (0.45 + 0.1 * j) + 2.1 * j + double(i), 1.55, arc);
        }
    }
}

void PondPainter::drawAmbientMotes(QPainter& p) const {
    const Engine& e = *m_engine;
    for (int i = 0; i < 30; ++i) {
        // Different multipliers give the three series of numbers, so a mote's place and its size
        // do not follow each other.
        const double u = moteHash(3 * i + 1);
        const double v = moteHash(7 * i + 5);
        const double w = moteHash(11 * i + 9);
        const double x = 0.8 + 10.4 * u + 0.32 * std::sin(0.035 * e.time + i);
        const double y = 1.6 + 16.8 * v + 0.26 * std::cos(1.7 * i + 0.028 * e.time);
        const PondMetric m = pondMetric(e.level.shape, x, y);
        // A mote that drifts too near the rim is left out for that frame, so no clip is needed.
        if (!(m.dist < m.limit - 0.03)) continue;
        disc(p, QPointF(x, y), 0.016 + 0.026 * w, at(0xFFCFF7EE, 0.03 + 0.065 * w));
    }
}

void PondPainter::drawBay(QPainter& p) const {
    const Engine& e = *m_engine;
    const QPointF c(e.bay.x, e.bay.y);
    const double r = e.bay.radius;
    // A board without petals does not count as full.
    const bool full = !e.petals.empty() && e.petalsInBay() == qint64(e.petals.size());
    glowSprite(p, c, 2.2 * r, 0xFFFFD39A, full ? 0.3 : 0.14);
    disc(p, c, r, at(0xFFF0C98C, full ? 0.1 : 0.045));
    // Set anew before each dashCircle call, since that call leaves a flat-capped pen on the
    // painter.
    p.setPen(stroke(0.045, at(0xFFF2C98E, full ? 0.75 : 0.4), true));
    dashCircle(p, c, 32, r, 0.55, 0.05 * e.time);
    p.setPen(stroke(0.045, at(0xFFF2C98E, 0.15), true));
    dashCircle(p, c, 18, 0.68 * r, 0.34, -0.09 * e.time);
    const QColor mote = at(0xFFFFE0B0, 0.38);
    for (int k = 0; k < 5; ++k) {
        const double b = 0.22 * e.time + kTau * k / 5;
        // Swings between 0.2 and 0.84 of the radius, so the motes stay inside the bay.
        const double d = (0.52 + 0.32 * std::sin(0.5 * e.time + 2 * k)) * r;
        disc(p, c + QPointF(d * std::cos(b), d * std::sin(b)), 0.032, mote);
    }
    if (e.bloom > 0.01) {
        // The ring widens as the bloom falls: at 1 it sits on the bay's edge, at 0.5 it is 1.3
        // cells further out with half its strength.
        ring(p, c, r + 2.6 * (1 - e.bloom), stroke(0.055, at(0xFFFFD9A0, 0.5 * clamp01(e.bloom))));
        glowSprite(p, c, 1.5 * r, 0xFFFFD9A0, 0.22 * e.bloom);
    }
}

// Our own layer: the level texts speak of echo stones, so they must be seen.
// A smooth blue-grey stone with two carved rings and a slow dashed halo; a
// struck stone glows and sends out a ripple until its answer leaves.
void PondPainter::drawEchoStones(QPainter& p) const {
    const Engine& e = *m_engine;
    for (size_t i = 0; i < e.echoes.size(); ++i) {
        const EchoStone& st = e.echoes[i];
        const QPointF c(st.x, st.y);
        const double R = st.radius;
        double lit = 0;
        bool waiting = false;
        // Echo states are matched to stones by index. A stone without an entry stays unlit and not
        // waiting.
        if (m_echoes && i < m_echoes->size()) {
            lit = clamp01((*m_echoes)[i].glow);
            waiting = (*m_echoes)[i].waiting;
        }
        // The offset of 1.9 per stone keeps neighbours from breathing in step.
        const double breathe = 0.5 + 0.5 * std::sin(1.3 * e.time + 1.9 * double(i));
        glowSprite(p, c, 2.3 * R, 0xFF9ED8FF, 0.07 + 0.04 * breathe + 0.3 * lit);
        // The stone itself only changes with its light: a picture per
        // sixteenth of it.
        const int litStep = int(std::lround(lit * 16));
        // Holds the radius in thousandths from bit 8 and the light step, 0 to 16, below it. Stones
        // of equal radius and light share one picture. Any new feature that varies between stones
        // has to enter this id.
        const quint32 id = 0x10000000u | (quint32(std::lround(R * 1000)) << 8) | quint32(litStep);
        stampPicture(p, id, c, 1.2 * R + 0.1, [R, litStep](QPainter& q) {
            // Uses the rounded step and not `lit` itself, so the picture does not depend on which
            // exact value came first in its step.
            const double l = litStep / 16.0;
            const QPointF o(0, 0);
            fillOval(q, o + QPointF(0.07, 0.13), 2.1 * R, 1.25 * R, at(0xFF000000, 0.26));
            QRadialGradient body(o + QPointF(-0.32 * R, -0.36 * R), 1.45 * R);
            body.setColorAt(0, QColor::fromRgba(0xFF57808A));
            body.setColorAt(0.55, QColor::fromRgba(0xFF25434C));
            body.setColorAt(1, QColor::fromRgba(0xFF0E2027));
            q.setPen(stroke(0.028, at(0xFF9ED8FF, 0.35 + 0.4 * l)));
            q.setBrush(body);
            q.drawEllipse(o, R, R);
            strokeCircle(q, o, 0.6 * R, stroke(0.03, at(0xFF9ED8FF, 0.42 + 0.45 * l), true));
            fillCircle(q, o, 0.2 * R, at(0xFFBFE6FF, 0.45 + 0.5 * l));
        });
        p.setPen(stroke(0.03, at(0xFF9ED8FF, 0.16 + 0.1 * breathe + 0.3 * lit), true));
        dashCircle(p, c, 12, 1.4 * R, 0.5, 0.2 * e.time + double(i));
        if (waiting) {
            // The ripple runs 2.2 times a second from R to 2.3 R and is fully faded there, which
            // hides the jump back.
            const double q = fract(2.2 * e.time);
            ring(p, c, R * (1 + 1.3 * q), stroke(0.035, at(0xFF9ED8FF, 0.55 * (1 - q))));
        }
    }
}

void PondPainter::drawRocks(QPainter& p) const {
    const Engine& e = *m_engine;
    for (size_t i = 0; i < e.rocks.size(); ++i) {
        const Rock& r = e.rocks[i];
        const double R = r.radius;
        // Level and rock index fix the seed, so a rock keeps its outline when the layer is
        // rendered again after a resize. Rock 1 of level index 2 gets 34 + 37 + 1009 = 1080.
        PondRandom rng(std::uint64_t(e.levelIndex * 17 + qint64(37 * i) + 1009));
        QPainterPath outline;
        for (int k = 0; k < 9; ++k) {
            const double a = kTau * k / 9;
            const double d = (0.86 + 0.24 * rng.nextDouble()) * R;
            const QPointF pt(r.x + d * std::cos(a), r.y + d * std::sin(a));
            if (k == 0) outline.moveTo(pt);
            else outline.lineTo(pt);
        }
        outline.closeSubpath();
        fillOval(p, QPointF(r.x + 0.1, r.y + 0.16), 2.3 * R, 1.45 * R, at(0xFF000000, 0.28));
        QLinearGradient body(QPointF(r.x - R, r.y - R), QPointF(r.x + R, r.y + R));
        body.setColorAt(0, QColor::fromRgba(0xFF2B403A));
        body.setColorAt(1, QColor::fromRgba(0xFF0A1514));
        p.setPen(stroke(0.028, at(0xFF5F7F73, 0.55)));
        p.setBrush(body);
        p.drawPath(outline);
        fillCircle(p, QPointF(r.x - 0.28 * R, r.y - 0.22 * R), 0.2 * R, at(0xFF6C8760, 0.36));
        fillCircle(p, QPointF(r.x + 0.26 * R, r.y + 0.1 * R), 0.12 * R, at(0xFF6C8760, 0.26));
    }
}

// Dense reed beds are drawn from a few cached pictures, one per band of
// reeds (the bed cut by rows, so each picture covers only its band), each
// redrawn ten times a second at its own moment (at most one band a frame).
// The sway is slow: between two redraws a blade tip moves less than half a
// pixel, and no frame pays for the whole bed. Every blade has the same
// colour, so the order in which overlapping reeds are laid is invisible.
const std::array<PondPainter::CachedLayerRef, PondPainter::kReedGroups>& PondPainter::reedGroups(double dpr) const {
    // Shared by all painters and kept between frames. `bucket` remembers the tenth of a second in
    // which each band was last drawn.
    struct Cache {
        LayerKey key;
        std::array<CachedLayerRef, kReedGroups> layers;
        std::array<qint64, kReedGroups> bucket{};
        std::array<std::vector<size_t>, kReedGroups> inside;  // wholly in the water
        std::array<std::vector<size_t>, kReedGroups> rim;     // may reach past the rim
        std::array<QRectF, kReedGroups> bounds;
        size_t count = 0;
    };
    static Cache cache;
    const Engine& e = *m_engine;
    const LayerKey key{e.levelIndex, pondShapeIndex(e.level.shape), m_board, dpr};
    const bool fresh = !(key == cache.key) || cache.count != e.reeds.size();
    if (fresh) {
        cache.key = key;
        cache.count = e.reeds.size();
        std::vector<size_t> order(e.reeds.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Sorting by row first is what makes each band a narrow strip; bands cut by reed index
        // could each span the whole pond.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return e.reeds[a].y < e.reeds[b].y; });
        for (int g = 0; g < kReedGroups; ++g) {
            cache.inside[size_t(g)].clear();
            cache.rim[size_t(g)].clear();
            QRectF bounds;
            // Integer bounds give each reed to exactly one band even when the count does not
            // divide evenly. Ten reeds in three bands would split as 0 to 2, 3 to 5 and 6 to 9.
            for (size_t k = order.size() * size_t(g) / kReedGroups; k < order.size() * size_t(g + 1) / kReedGroups; ++k) {
                const size_t i = order[k];
                const Reed& r = e.reeds[i];
                // The same circle that reedsCrossTheRim tests. A blade reaching beyond it would be
                // cut off at the picture's edge, so longer blades need both places changed.
                bounds = circlesBounds(bounds, r.x, r.y - 0.8 * r.radius, 2.6 * r.radius + 0.3);
                (reedsCrossTheRim({i}) ? cache.rim : cache.inside)[size_t(g)].push_back(i);
            }
            cache.bounds[size_t(g)] = bounds;
        }
    }
    bool redrawn = false;
    for (int g = 0; g < kReedGroups; ++g) {
        // The fraction staggers the bands. At 1.23 s a band with offset 0 is in bucket 12 until
        // 1.30 s, while one with offset 0.5 changes at 1.25 s.
        const qint64 bucket = qint64(std::floor(e.time * 10 + double(g) / kReedGroups));
        // A band passed over because another was redrawn keeps its old bucket, so it still differs
        // and gets its turn on a later frame. Testing for a difference, not for a larger value,
        // also covers engine time that starts again.
        if (!fresh && (bucket == cache.bucket[size_t(g)] || redrawn)) continue;
        cache.bucket[size_t(g)] = bucket;
        cache.layers[size_t(g)] = renderLayer(m_board, dpr, cache.bounds[size_t(g)], [this, g](QPainter& q) {
            drawReeds(q, cache.inside[size_t(g)]);
            if (cache.rim[size_t(g)].empty()) return;
            // Set after the inner reeds are laid, so only the reeds near the rim are clipped.
            q.setClipPath(pondPathFor(m_engine->level.shape));
            drawReeds(q, cache.rim[size_t(g)]);
        });
        // Stays false on a fresh cache, so that pass goes on to draw every band; otherwise the
        // first redraw ends the work for this frame.
        redrawn = !fresh;
    }
    return cache.layers;
}

// True when some blade of these reeds may reach past the rim.
bool PondPainter::reedsCrossTheRim(const std::vector<size_t>& which) const {
    const Engine& e = *m_engine;
    for (size_t i : which) {
        const Reed& r = e.reeds[i];
        // A circle around the whole fan, centred above the root since blades grow upward. The
        // longest blade is 2.4 radii, and the rest of the circle leaves room for sway.
        const double R = 2.6 * r.radius + 0.3;
        for (int k = 0; k < 16; ++k) {
            const double a = kTau * k / 16;
            // One of sixteen points on the circle too close to the rim is enough. The answer may
            // be true for a reed whose blades stay inside, which costs a clip but changes nothing
            // in the picture.
            if (!inWater(e.level.shape, r.x + R * std::cos(a), r.y - 0.8 * r.radius + R * std::sin(a), 0.02)) return true;
        }
    }
    return false;
}

// Each blade is a quadratic curve, laid as four straight pieces (a blade is
// about a cell long and gently bent: the pieces stray under 0.2 px).
void PondPainter::drawReeds(QPainter& p, const std::vector<size_t>& which) const {
    const Engine& e = *m_engine;
    const QPen blade = stroke(0.038, at(0xFF8C9E6C, 0.55), true);
    Segments segs;
    for (size_t i : which) {
        const Reed& rd = e.reeds[i];
        const double R = rd.radius;
        // Seeded by the reed's own index, not its place in `which`, so a reed looks the same in a
        // band, in the inner group or in the clipped one.
        PondRandom rng(29 * i + 411);
        for (int j = 0; j < 8; ++j) {
            const double u1 = rng.nextDouble();
            const double u2 = rng.nextDouble();
            // The angle -pi/2 points straight up; the eight blades fan out by up to 0.6 rad, about
            // 34 degrees, to either side.
            const double a = (j - 3.5) * 0.17 - kPondPi / 2 + 0.08 * u1;
            const double w = 0.13 * std::sin(0.85 * e.time + 0.8 * j + double(i));
            const double L = (1.5 + 0.9 * u2) * R;
            const QPointF p0(rd.x + 0.045 * (j - 3.5), rd.y + 0.12);
            const QPointF p1(rd.x + 0.35 * L * std::cos(a) + 0.6 * w, rd.y - 0.5 * L);
            // The tip takes the whole sway in x only, the middle point 0.6 of it and the root
            // none, so the blade bends instead of swinging as a stiff rod.
            const QPointF p2(rd.x + 0.62 * L * std::cos(a + w), rd.y + L * std::sin(a));
            QPointF pts[5];
            for (int k = 0; k <= 4; ++k) {
                const double t = k / 4.0, u = 1 - t;
                pts[k] = u * u * p0 + 2 * u * t * p1 + t * t * p2;
            }
            polyline(segs, pts, 5, blade.widthF() / 2);
        }
    }
    drawSegments(p, segs, blade);
}

// The dark roots over the blades; they never move, so they live in the
// level's cached layer.
void PondPainter::drawReedRoots(QPainter& p) const {
    for (const Reed& rd : m_engine->reeds) glow(p, QPointF(rd.x, rd.y + 0.14), 0.5 * rd.radius, 0xFF3D5B45, 0.4);
}

void PondPainter::drawWaves(QPainter& p) const {
    const Engine& e = *m_engine;
    for (const Wave& w : e.waves) {
        // The share of its lifetime a wave has left. With range 6 and speed 4 it lives 1.5 s, so
        // at age 1 this is 0.33. A speed or range of zero would make the division meaningless and
        // counts as life 0.
        const double life = w.speed > 0 && w.range > 0 ? clamp01(1 - w.age / (w.range / w.speed)) : 0;
        // At life 0.33 a light wave gets 0.4 * 0.5 = 0.2. A quarter of the strength remains even
        // at life 0, so a wave stays visible until it leaves the engine's list.
        const double a = clamp01((w.heavy ? 0.55 : 0.4) * (0.25 + 0.75 * life));
        if (a <= 0.005) continue;
        const QPen glowPen = stroke(w.heavy ? 0.19 : 0.12, at(0xFF9DF2E0, 0.13 * a), true);
        const QPen core = stroke(w.heavy ? 0.055 : 0.042, at(0xFFD2FFF6, a), true);
        const QPen gold = stroke(0.026, at(0xFFFFE3B0, 0.24 * a), true);
        // Each run of live rays is an open polyline; the three strokes of all
        // runs go out as three batches of segments.
        Segments glowSegs, coreSegs, goldSegs;
        QVarLengthArray<QPointF, 80> run;
        // Ends the current run and starts an empty one. A dead ray calls it, so the ring shows a
        // gap there instead of a line across it. A run of one ray draws nothing.
        auto flush = [&] {
            polyline(glowSegs, run.constData(), int(run.size()), glowPen.widthF() / 2);
            polyline(coreSegs, run.constData(), int(run.size()), core.widthF() / 2);
            if (w.heavy) polyline(goldSegs, run.constData(), int(run.size()), gold.widthF() / 2);
            run.clear();
        };
        for (const Ray& r : w.rays) {
            if (!r.alive) flush();
            else run.append(QPointF(r.x, r.y));
        }
        // The last run has no dead ray behind it to end it.
        flush();
        drawSegments(p, glowSegs, glowPen);
        drawSegments(p, coreSegs, core);
        drawSegments(p, goldSegs, gold);
    }
}

void PondPainter::drawPetals(QPainter& p) const {
    const Engine& e = *m_engine;
    for (const Petal& pt : e.petals) {
        const double r = pt.radius;
        const double b = 0.028 * std::sin(1.5 * e.time + pt.phase);
        // Tested in order, so being stranded overrides the size. A size of exactly 1.6 takes the
        // strongest colour and exactly 0.9 the palest.
        const QRgb outer = pt.stranded ? 0xFF8C7C6B : pt.size >= 1.6 ? 0xFFF2706D : pt.size > 0.9 ? 0xFFFF9E7A : 0xFFFFC2A1;
        const QRgb inner = pt.stranded ? 0xFFA39484 : pt.size >= 1.6 ? 0xFFFFA09A : 0xFFFFD9BC;
        const double speed = std::hypot(pt.vx, pt.vy);
        if (!pt.stranded && speed > 0.8) {
            const double m = std::min(speed / 3.5, 1.0);
            // Three fading copies stand where the petal would have been 0.05, 0.10 and 0.15 s ago
            // at its present speed. Their strength grows with speed up to 3.5 cells a second.
            for (int k = 1; k <= 3; ++k)
                disc(p, QPointF(pt.x - 0.05 * k * pt.vx, pt.y - 0.05 * k * pt.vy + b), r * (1 - 0.16 * k),
                     at(outer, 0.1 * m * (1 - k / 4.0)));
        }
        fillOval(p, QPointF(pt.x + 0.1, pt.y + 0.14 + b), 2.15 * r, 1.3 * r, at(0xFF000000, 0.22));
        if (!pt.stranded && (pt.hitFlash > 0 || pt.inBay)) {
            const double base = pt.inBay && pt.settled ? 0.2 : pt.inBay ? 0.12 : 0;
            // Takes the stronger of the two lights instead of adding them: in the bay and not
            // settled, a flash of 0.5 gives 0.11 and loses to 0.12.
            glowSprite(p, QPointF(pt.x, pt.y + b), 2.4 * r, 0xFFFFC98E, std::max(0.22 * pt.hitFlash, base));
        }
        p.save();
        p.translate(pt.x, pt.y + b);
        p.rotate(pt.spin * 180.0 / kPondPi);
        // Centred on the petal's origin, so turning the painter for each lobe leaves the shading
        // the same and one brush serves all five.
        QRadialGradient lobeFill(QPointF(0, 0), 1.1 * r);
        lobeFill.setColorAt(0, QColor::fromRgba(inner));
        lobeFill.setColorAt(1, QColor::fromRgba(outer));
        QPainterPath lobe;
        lobe.moveTo(0, 0);
        lobe.cubicTo(0.55 * r, -0.5 * r, r, -0.24 * r, 1.02 * r, 0);
        lobe.cubicTo(r, 0.24 * r, 0.55 * r, 0.5 * r, 0, 0);
        lobe.closeSubpath();
        const QPen vein = stroke(0.018, at(0xFFFFFFFF, pt.stranded ? 0.12 : 0.32));
        for (int k = 0; k < 5; ++k) {
            p.save();
            p.rotate(72.0 * k);
            p.fillPath(lobe, lobeFill);
            p.setPen(vein);
            p.drawLine(QPointF(0.16 * r, 0), QPointF(0.86 * r, 0));
            p.restore();
        }
        fillCircle(p, QPointF(0, 0), 0.17 * r, QColor::fromRgba(pt.stranded ? 0xFF6E6357 : 0xFFFFE5B8));
        // Drawn in the turned painter, yet the ring's fineness is unaffected because deviceScale
        // ignores rotation.
        if (pt.settled) ring(p, QPointF(0, 0), 1.42 * r, stroke(0.03, at(0xFFFFD79A, 0.6)));
        p.restore();
    }
}

void PondPainter::drawSparks(QPainter& p) const {
    const Engine& e = *m_engine;
    for (const Spark& sp : e.sparks) {
        // Share of life left, which drives both size and strength; a spark with no lifetime is
        // skipped.
        const double f = sp.maxLife > 0 ? clamp01(sp.life / sp.maxLife) : 0;
        if (f <= 0) continue;
        disc(p, QPointF(sp.x, sp.y), 0.025 + 0.03 * f, at(sparkColor(sp.kind), 0.7 * f));
    }
}

namespace {
// The bell about its own centre (before the squash of a glide).
void drawBellBody(QPainter& p) {
    // Everything here lies within 0.62 cells of the origin, the extent drawBell hands to
    // stampPicture. A part reaching further would be cut off on the resting bell but not on the
    // gliding one.
    QPainterPath body;
    body.moveTo(-0.2, -0.12);
    body.cubicTo(-0.25, -0.37, -0.13, -0.45, 0, -0.45);
    body.cubicTo(0.13, -0.45, 0.25, -0.37, 0.2, -0.12);
    body.lineTo(0.27, 0.13);
    body.cubicTo(0.13, 0.23, -0.13, 0.23, -0.27, 0.13);
    body.closeSubpath();
    QLinearGradient metal(QPointF(-0.28, -0.45), QPointF(0.3, 0.25));
    metal.setColorAt(0, QColor::fromRgba(0xFFFFE4B4));
    metal.setColorAt(0.38, QColor::fromRgba(0xFFD9A24A));
    metal.setColorAt(0.78, QColor::fromRgba(0xFF8A5E28));
    metal.setColorAt(1, QColor::fromRgba(0xFFC99550));
    p.fillPath(body, metal);
    arcOfOval(p, QPointF(0, 0), 0.57, 0.32, 0.28, kPondPi - 0.56, stroke(0.038, at(0xFFFFF0CC, 0.55), true));
    p.setPen(stroke(0.03, at(0xFF6E4A1D, 0.7)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0.13), 0.275, 0.09);
    arcOfOval(p, QPointF(0, -0.53), 0.16, 0.18, 0, kPondPi, stroke(0.035, at(0xFFD9A24A, 0.9)));
    fillCircle(p, QPointF(0, 0.31), 0.055, QColor::fromRgba(0xFF7A5424));
}
}  // namespace

void PondPainter::drawBell(QPainter& p) const {
    const Engine& e = *m_engine;
    const QPointF B(e.bellX, e.bellY);
    const double c = e.chargeRatio();
    if (e.charging) {
        QRadialGradient g(B, 1.3);
        g.setColorAt(0, at(0xFFFFD08A, 0.12 + 0.14 * c));
        g.setColorAt(1, at(0xFFFFD08A, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // Pulses between 1.15 and 1.27, inside the gradient's radius of 1.3.
        const double r = 1.15 + 0.12 * (0.5 + 0.5 * std::sin(9 * e.time));
        p.drawEllipse(B, r, r);
    }
    glowSprite(p, B + QPointF(0, 0.02), 0.95, 0xFFE8C58A, 0.1);
    fillOval(p, B + QPointF(0.08, 0.24), 0.78, 0.3, at(0xFF000000, 0.3));
    const double q = fract(0.3 * e.time);
    ring(p, B, 0.34 + 0.52 * q, stroke(0.018, at(0xFFBFF7EA, 0.1 * (1 - q))));
    if (e.moving) {
        QPointF d(e.toX - e.fromX, e.toY - e.fromY);
        // The lower bound avoids dividing by zero when a glide starts and ends at the same point.
        d /= std::max(std::hypot(d.x(), d.y()), 0.001);
        for (int k = 1; k <= 2; ++k) disc(p, B - 0.22 * k * d, 0.13 + 0.04 * k, at(0xFFBFF7EA, 0.07 * (1 - k / 3.0)));
    }
    // Halfway through a glide the height is 0.91 and the width 1 / sqrt(0.91) = 1.05. At moveT 0
    // and 1 the factor is 1, so the bell passes to and from rest without a jump in size.
    const double f = e.moving ? 1 - 0.09 * std::sin(kPondPi * e.moveT) : 1;
    const double bob = e.moving ? 0 : 0.018 * std::sin(2.1 * e.time);
    // Drawn directly because stampPicture reproduces only a uniform scale and would lose the
    // squash.
    if (e.moving) {
        p.save();
        p.translate(B.x(), B.y() + bob);
        p.scale(1 / std::sqrt(f), f);
        drawBellBody(p);
        p.restore();
    } else {
        // At rest the bell only bobs: a picture per quarter pixel.
        stampPicture(p, 0x20000000u, B + QPointF(0, bob), 0.62, [](QPainter& q) { drawBellBody(q); });
    }
    if (e.charging) {
        p.setPen(stroke(0.04, at(0xFFFFD79A, 0.35 + 0.4 * c), true));
        dashCircle(p, B, 18, 0.62 + 0.22 * c, 0.5, -0.6 * e.time);
    }
}

void PondPainter::drawChargePreview(QPainter& p) const {
    const Engine& e = *m_engine;
    const double c = e.chargeRatio();
    const double R = e.previewRadius();
    const QPointF B(e.bellX, e.bellY);
    p.save();
    p.setClipPath(pondPathFor(e.level.shape));
    p.setPen(stroke(0.045, at(0xFFFFD79A, 0.14 + 0.2 * c), true));
    dashCircle(p, B, 44, R, 0.42, 0.15 * e.time);
    if (c >= 0.18) {
        QPainterPath arrows;
        for (const Petal& pt : e.petals) {
            if (pt.stranded) continue;
            const QPointF d = QPointF(pt.x, pt.y) - B;
            const double l = std::hypot(d.x(), d.y());
            // A petal right at the bell has no direction to normalise, and one beyond the preview
            // radius gets no mark.
            if (l < 0.001 || l > R) continue;
            const QPointF u = d / l;
            const QPointF n(-u.y(), u.x());
            const QPointF P(pt.x, pt.y);
            const QPointF S = P + (pt.radius + 0.2) * u;
            const QPointF E = P + (pt.radius + 0.75) * u;
            arrows.moveTo(S);
            arrows.lineTo(E);
            arrows.moveTo(S);
            arrows.lineTo(S + 0.11 * u + 0.17 * n);
            arrows.moveTo(S);
            arrows.lineTo(S + 0.11 * u - 0.17 * n);
        }
        // The marks are collected in one path and stroked once, so translucent lines meeting at a
        // point do not darken each other.
        p.strokePath(arrows, stroke(0.045, at(0xFFFFD79A, 0.42 + 0.3 * c), true));
    }
    p.restore();
}

void PondPainter::drawWinBloom(QPainter& p) const {
    const Engine& e = *m_engine;
    // Held at 3.5 s, where the rings have faded to nothing. The glow below divides by 4 and so
    // keeps an eighth of its strength for as long as the level stays won.
    const double t = std::clamp(e.time - e.winTime, 0.0, 3.5);
    const QPointF c(e.bay.x, e.bay.y);
    const double r = e.bay.radius;
    for (int k = 0; k < 3; ++k)
        ring(p, c, r + 1.25 * t + 0.38 * k, stroke(0.045, at(0xFFFFD9A0, (0.34 - 0.07 * k) * (1 - t / 3.5))));
    glowSprite(p, c, 1.5 * r, 0xFFFFE0AC, 0.16 * (1 - t / 4));
}

void PondPainter::drawFinger(QPainter& p) const {
    const Engine& e = *m_engine;
    const double q = 0.5 + 0.5 * std::sin(2.2 * e.time);
    const QPointF B(e.bellX, e.bellY);
    ring(p, B, 0.58 + 0.12 * q, stroke(0.028, at(0xFFFFD79A, 0.26)));
    ring(p, B, 0.9 + 0.18 * q, stroke(0.016, at(0xFFFFD79A, 0.1)));
    const QPointF A = B + QPointF(0.7, -0.55);
    const QPointF E = B + QPointF(1.85, -1.5);
    QPainterPath guide;
    for (int k = 0; k < 6; ++k) {
        // Six dashes start a sixth of the way apart and each covers 0.06 of the distance, so the
        // last ends near 0.89, short of the arrow head.
        guide.moveTo(lerp(A, E, k / 6.0));
        guide.lineTo(lerp(A, E, k / 6.0 + 0.06));
    }
    const double ang = std::atan2(E.y() - A.y(), E.x() - A.x());
    for (double side : {0.5, -0.5}) {
        guide.moveTo(E);
        // Steps back 0.3 cells from the tip, half a radian to either side of the guide's
        // direction.
        guide.lineTo(E - 0.3 * QPointF(std::cos(ang + side), std::sin(ang + side)));
    }
    p.strokePath(guide, stroke(0.035, at(0xFFFFD79A, 0.3), true));
    disc(p, lerp(A, E, fract(0.55 * e.time)), 0.06, at(0xFFFFD79A, 0.5));
}

void PondPainter::drawTitleRipples(QPainter& p) const {
    const Engine& e = *m_engine;
    for (int k = 0; k < 3; ++k) {
        // Offsets of a third keep the three ripples evenly spaced. Each takes about 9 s to grow
        // from 1.2 to 5.8 cells and is invisible when it starts over.
        const double q = fract(0.11 * e.time + k / 3.0);
        ring(p, QPointF(6.0, 10.4), 1.2 + 4.6 * q, stroke(0.03, at(0xFFBDF7E9, 0.13 * (1 - q))));
    }
}

// ---- Backdrop and knock ring ------------------------------------------------

void paintBackdrop(QPainter& p, QSizeF size) {
    const double W = size.width();
    const double H = size.height();
    if (W <= 0 || H <= 0) return;
    const QRectF all(0, 0, W, H);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient base(QPointF(0.5 * W, 0.18 * H), 1.5 * W);
    base.setColorAt(0, QColor::fromRgba(0xFF0C2326));
    base.setColorAt(0.48, QColor::fromRgba(0xFF071619));
    base.setColorAt(1, QColor::fromRgba(0xFF030A0C));
    p.fillRect(all, base);
    QRadialGradient upper(QPointF(0.5 * W, 0.34 * H), 0.9 * W);
    upper.setColorAt(0, at(0xFF2E7A6E, 0.16));
    upper.setColorAt(1, at(0xFF2E7A6E, 0));
    p.fillRect(all, upper);
    // The fixed seed puts the specks at the same relative places on every repaint and at any size.
    PondRandom rng(19);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 260; ++i) {
        // Each number is taken in a statement of its own, which fixes the order x, y, radius,
        // strength. Reordering these lines changes the whole pattern.
        const double x = rng.nextDouble() * W;
        const double y = rng.nextDouble() * H;
        const double r = 0.4 + 1.1 * rng.nextDouble();
        const double a = 0.012 + 0.02 * rng.nextDouble();
        p.setBrush(at(0xFFFFFFFF, a));
        p.drawEllipse(QPointF(x, y), r, r);
    }
    QRadialGradient vignette(all.center(), 0.72 * std::max(W, H));
    vignette.setColorAt(0, QColor(0, 0, 0, 0));
    // Keeps the middle clear up to 0.48 of the radius; from there it darkens to 60 % black at the
    // full radius.
    vignette.setColorAt(0.48, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor::fromRgba(0x99000000));
    p.fillRect(all, vignette);
    p.restore();
}

const QPixmap& BackdropCache::pixmapFor(QSize size, double dpr) {
    // Any change of size or pixel ratio replaces the picture; otherwise the stored one is returned
    // and the render count stays as it is.
    if (m_pixmap.isNull() || size != m_size || dpr != m_dpr) {
        m_size = size;
        m_dpr = dpr;
        // Allocated in device pixels, rounded up, then tagged with the ratio so that paintBackdrop
        // can work in logical units.
        QPixmap pm(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::black);
        QPainter p(&pm);
        paintBackdrop(p, QSizeF(size));
        p.end();
        m_pixmap = pm;
        ++m_renders;
    }
    return m_pixmap;
}

void paintKnockRing(QPainter& p, QSizeF size, const Engine& engine) {
    const double rho = size.width() / 2 - 5;
    if (rho <= 0) return;
    // Outside a charge the ratio is forced to zero, leaving just the faint full circle.
    const double ratio = engine.charging ? engine.chargeRatio() : 0;
    // Wide round-capped arcs are slow to stroke, and the ring repaints every
    // frame of a charge: a picture per 1/96 of the charge (a tick adds 1/48).
    const int step = int(std::lround(clamp01(ratio) * 96));
    // Width in quarter units from bit 8 and the charge step, 0 to 96, below it. The width is
    // enough to identify the size, since the ring's radius comes from it alone.
    const quint32 id = 0x30000000u | (quint32(std::lround(size.width() * 4) & 0xFFFF) << 8) | quint32(step);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The widest stroke below is 5 + 9 = 14 and so reaches 7 past the ring's radius; the extent of
    // 8 holds it.
    stampPicture(p, id, QPointF(size.width() / 2, size.height() / 2), rho + 8, [rho, step](QPainter& q) {
        const QPointF c(0, 0);
        strokeCircle(q, c, rho, stroke(1.2, at(0xFFE3B878, 0.16)));
        const double r = step / 96.0;
        if (r <= 0.001) return;
        // The blur mask of the glow arc: a few widening strokes fading out.
        for (int k = 3; k >= 1; --k)
            arcOfCircle(q, c, rho, -kPondPi / 2, kTau * r, stroke(5 + 3.0 * k, at(0xFFFFD08A, 0.18 / (k + 1)), true));
        // Starts at the top and runs clockwise: a charge of 0.25 sweeps a quarter turn and ends at
        // the right.
        arcOfCircle(q, c, rho, -kPondPi / 2, kTau * r, stroke(5, at(0xFFFFD08A, 0.18), true));
        arcOfCircle(q, c, rho, -kPondPi / 2, kTau * r, stroke(1.8, at(0xFFFFD79A, 0.9), true));
    });
    p.restore();
}

}  // namespace ridezidaru
