/*
 * Paints the breathing page's backdrop, progress ring, aura and orb body from plain values,
 * keeping no state but two caches. Soft glows go through breathGlow, which lays an opaque blurred
 * sprite down at the wanted alpha, so a changing alpha needs no new blur. Still parts go through
 * breathLayer, which keeps pixmaps under a text key, while moving arcs, rings and dots are drawn
 * straight onto the caller's painter. The caches are shared function-local statics without a lock,
 * so painting belongs on the GUI thread.
 */
#include "velmor/ui/breath_painters.h"

#include <QCache>
#include <QPixmap>
#include <functional>
#include <QConicalGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "toolkit/image_blur.h"

namespace {

// A filled circle of the colour blurred by sigma, on a square image with room
// for the blur; cached per radius, sigma, colour and pixel ratio.
const QImage& breathGlowSprite(double radius, double sigma, const QColor& color, double dpr) {
    static QCache<QString, QImage> cache(24);
    // The radius enters the key in half-pixel steps: 100.1 and 100.2 both give 200 and share
    // whichever sprite was drawn first, while 100.3 gives 201.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(qRound(radius * 2)).arg(sigma).arg(color.rgba()).arg(dpr);
    if (QImage* hit = cache.object(key)) return *hit;
    const double margin = std::ceil(sigma * 3);
    // Three sigmas of room on each side hold nearly the whole falloff, so no square edge shows.
    // Radius 100, sigma 20 and pixel ratio 2 give (100 + 60) * 2 * 2 = 640 pixels a side.
    const int side = int(std::ceil((radius + margin) * 2 * dpr));
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const double c = side / 2.0;
        p.drawEllipse(QPointF(c, c), radius * dpr, radius * dpr);
    }
    auto* blurred = new QImage(blurredImage(img, sigma * dpr));
    blurred->setDevicePixelRatio(dpr);
    // The cache owns the image from here. Each entry costs 1 of 24, so the new one stays, but a
    // later insert may evict it: use the returned reference before asking for another sprite.
    cache.insert(key, blurred);
    return *cache.object(key);
}

// The colour at full alpha and the alpha it is drawn with.
void breathGlow(QPainter& p, const QPointF& centre, double radius, double sigma, const QColor& color, double alpha) {
    if (alpha <= 0 || radius <= 0) return;
    QColor opaque = color;
    // Alpha is kept out of the sprite and its key and comes back as painter opacity, multiplied
    // with what the caller had set. The core's glow varies with the breath and still finds the
    // same sprite.
    opaque.setAlphaF(1);
    const double dpr = std::max(1.0, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    const QImage& sprite = breathGlowSprite(radius, sigma, opaque, dpr);
    const QSizeF s = QSizeF(sprite.size()) / dpr;
    p.save();
    p.setOpacity(p.opacity() * std::clamp(alpha * color.alphaF(), 0.0, 1.0));
    p.drawImage(QRectF(centre.x() - s.width() / 2, centre.y() - s.height() / 2, s.width(), s.height()), sprite);
    p.restore();
}

QColor breathAlpha(const QColor& c, double a) {
    QColor out = c;
    out.setAlphaF(std::clamp(c.alphaF() * a, 0.0, 1.0));
    return out;
}

double breathDpr(const QPainter& p) {
    return std::max(1.0, p.device() ? p.device()->devicePixelRatioF() : 1.0);
}

// A still layer of a painter: drawn once per key into a pixmap of side ×
// side logical pixels at the pixel ratio.
QPixmap breathLayer(const QString& key, double side, double dpr, const std::function<void(QPainter&)>& draw) {
    static QCache<QString, QPixmap> cache(12);
    // A hit skips draw altogether, so the key has to name each value that draw reads; one left out
    // would leave a stale picture when it changes.
    if (QPixmap* hit = cache.object(key)) return *hit;
    auto* pm = new QPixmap(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))));
    pm->setDevicePixelRatio(dpr);
    pm->fill(Qt::transparent);
    {
        QPainter q(pm);
        q.setRenderHint(QPainter::Antialiasing);
        draw(q);
    }
    // The copy shares the cached pixels and stays valid even if the cache, which takes ownership
    // of pm, evicts the entry.
    const QPixmap out = *pm;
    cache.insert(key, pm);
    return out;
}

QPainterPath breathDrop() {
    QPainterPath path(QPointF(512, 184));
    path.cubicTo(666, 280, 732, 424, 688, 574);
    path.cubicTo(658, 678, 576, 752, 512, 792);
    path.cubicTo(448, 752, 366, 678, 336, 574);
    path.cubicTo(292, 424, 358, 280, 512, 184);
    path.closeSubpath();
    return path;
}

}  // namespace

namespace BreathPaint {

QColor mix(const QColor& c1, const QColor& c2, double t) {
    const double k = std::clamp(t, 0.0, 1.0);
    auto l = [k](double a, double b) { return a + (b - a) * k; };
    QColor out;
    out.setRgbF(float(l(c1.redF(), c2.redF())), float(l(c1.greenF(), c2.greenF())), float(l(c1.blueF(), c2.blueF())),
                float(l(c1.alphaF(), c2.alphaF())));
    return out;
}

void backdrop(QPainter& p, const QSizeF& size, double b, const BackdropLook& look) {
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(QPointF(0, 0), QPointF(w, h));
    g.setColorAt(0, look.bg);
    g.setColorAt(0.55, mix(look.bg, look.soft, look.dark ? 0.45 : 0.65));
    g.setColorAt(1, look.bg);
    p.fillRect(QRectF(0, 0, w, h), g);
    // The two glows drift against each other: on a page 680 high the first rises from y 170 to
    // 156.4 as b goes from 0 to 1, and the second sinks from 231.2 to 251.6.
    breathGlow(p, QPointF(0.24 * w, (0.25 - 0.02 * b) * h), 0.45 * w, 80, look.accent, look.dark ? 0.075 : 0.1);
    breathGlow(p, QPointF(0.82 * w, (0.34 + 0.03 * b) * h), 0.34 * w, 80, look.accent, look.dark ? 0.055 : 0.075);
    p.setPen(Qt::NoPen);
    p.setBrush(breathAlpha(look.accent, look.dark ? 0.14 : 0.09));
    // One whole turn over b, so the dots stand in the same places at 0 and 1 and sway in between.
    const double turn = 2 * std::numbers::pi * b;
    // At least 1, because a page less than a pixel wide or high would otherwise take a remainder
    // by zero below.
    const int iw = std::max(1, int(w)), ih = std::max(1, int(h));
    for (int i = 0; i < 30; ++i) {
        // Fixed multipliers scatter the dots alike on each frame without random numbers: at width
        // 400, dot 10 has its base at 470 % 400 = 70.
        const double x = (47 * i % iw) + 9 * std::sin(turn + i);
        const double y = (83 * i % ih) + 13 * std::cos(0.7 * i + turn);
        const double r = i % 7 == 0 ? 1.8 : 1.1;
        p.drawEllipse(QPointF(x, y), r, r);
    }
    p.restore();
}

void sessionRing(QPainter& p, double side, double progress, const RingLook& look) {
    const QPointF c(side / 2, side / 2);
    const double r = side / 2 - 5;
    const double dpr = breathDpr(p);
    const QString key = QStringLiteral("ring/%1/%2/%3/%4").arg(side).arg(dpr).arg(look.line.rgba()).arg(look.inkSoft.rgba());
    p.drawPixmap(QPointF(0, 0), breathLayer(key, side, dpr, [&](QPainter& q) {
        q.setBrush(Qt::NoBrush);
        q.setPen(QPen(breathAlpha(look.line, 0.65), 1.2));
        q.drawEllipse(c, r, r);
        QPen tick(breathAlpha(look.inkSoft, 0.28), 1);
        tick.setCapStyle(Qt::RoundCap);
        q.setPen(tick);
        for (int i = 0; i < 72; ++i) {
            // Minus 90 puts tick 0 at the top. Ticks stand 5 degrees apart, and those at multiples
            // of 30 degrees are 4 long instead of 2.
            const double a = (i * 5.0 - 90) * std::numbers::pi / 180;
            const double outer = r - 6, inner = outer - (i % 6 == 0 ? 4 : 2);
            const QPointF dir(std::cos(a), std::sin(a));
            q.drawLine(c + dir * outer, c + dir * inner);
        }
    }));
    if (progress <= 0.0005) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double qv = std::clamp(progress, 0.0, 1.0);
    // Qt's conical gradient turns counter-clockwise from its angle: the
    // arc's start (faint) lies at position 1, its full end at 0.
    QConicalGradient sweep(c, 90);
    sweep.setColorAt(0, look.accent);
    sweep.setColorAt(1, breathAlpha(look.accent, 0.35));
    QPen arc(QBrush(sweep), 2.4);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Qt counts sixteenths of a degree, and a negative span runs clockwise, here from the top.
    // Progress 0.25 gives -1440, and the angle below becomes 0, which puts the end dot at the
    // right.
    p.drawArc(box, 90 * 16, -int(std::round(qv * 360 * 16)));
    const double end = (qv * 360 - 90) * std::numbers::pi / 180;
    p.setPen(Qt::NoPen);
    p.setBrush(look.accent);
    p.drawEllipse(c + QPointF(std::cos(end), std::sin(end)) * r, 3.2, 3.2);
    p.restore();
}

void aura(QPainter& p, double side, double b, const QColor& accent) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / 2, side / 2);
    const double R = 0.355 * side;
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(breathAlpha(accent, 0.12 - 0.022 * i), 1));
        // At side 300, R is 106.5: the rings start at about 106.5, 117.7 and 128.9, and each
        // widens by about 1.3 over b.
        const double r = (1 + 0.105 * i + 0.012 * b) * R;
        p.drawEllipse(c, r, r);
    }
    breathGlow(p, c, 0.98 * R, 20, accent, 0.055);
    p.restore();
}

void core(QPainter& p, double d, double b, double phaseProgress, const CoreLook& look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c(d / 2, d / 2);
    const double a = d / 2 - 2;
    breathGlow(p, c, 0.92 * a, 26, look.accent, 0.1 + 0.05 * b);
    // The body, its outline, the inner rings and the drop do not move with
    // the breath: drawn once per size and colours.
    const double dpr = breathDpr(p) * std::max(1.0, std::abs(p.worldTransform().m11()));
    const QString key = QStringLiteral("core/%1/%2/%3/%4/%5/%6/%7")
                            .arg(d)
                            .arg(dpr)
                            .arg(look.accent.rgba())
                            .arg(look.surface.rgba())
                            .arg(look.soft.rgba())
                            .arg(look.line.rgba())
                            .arg(look.dark);
    p.drawPixmap(QPointF(0, 0), breathLayer(key, d, dpr, [&](QPainter& q) {
        const QRectF body(c.x() - a, c.y() - a, 2 * a, 2 * a);
        QRadialGradient g(QPointF(c.x() - 0.28 * a, c.y() - 0.34 * a), 1.15 * body.width());
        g.setColorAt(0, mix(look.surface, Qt::white, look.dark ? 0.02 : 0.55));
        g.setColorAt(0.58, mix(look.soft, look.accent, look.dark ? 0.18 : 0.1));
        g.setColorAt(1, mix(look.surface, look.accent, look.dark ? 0.08 : 0.04));
        q.setPen(Qt::NoPen);
        q.setBrush(g);
        q.drawEllipse(c, a, a);
        q.setBrush(Qt::NoBrush);
        q.setPen(QPen(breathAlpha(look.line, 0.8), 1.2));
        q.drawEllipse(c, a, a);
        q.setPen(QPen(breathAlpha(look.accent, 0.08), 0.8));
        q.drawEllipse(c, 0.89 * a, 0.89 * a);
        q.drawEllipse(c, 0.78 * a, 0.78 * a);
        // Points pass through these calls last to first: the drop's 1024-unit square is centred on
        // the origin, shrunk to width a, then moved 0.34 a below the middle. The drop then reaches
        // from about 0.02 a to 0.61 a below the centre.
        q.translate(d / 2, d / 2 + 0.34 * a);
        q.scale(a / 1024, a / 1024);
        q.translate(-512, -512);
        q.setPen(Qt::NoPen);
        q.setBrush(breathAlpha(look.accent, look.dark ? 0.045 : 0.035));
        static const QPainterPath drop = breathDrop();
        q.drawPath(drop);
    }));
    if (look.active) {
        QPen arc(breathAlpha(look.accent, 0.5), 2);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        p.setBrush(Qt::NoBrush);
        const double r = 0.84 * a;
        // Clockwise from the top in sixteenths of a degree: progress 0.5 gives 2880, half a turn.
        // At 0 nothing is drawn.
        const int span = int(std::round(std::clamp(phaseProgress, 0.0, 1.0) * 360 * 16));
        if (span > 0) p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16, -span);
    }
    p.restore();
}

}  // namespace BreathPaint
