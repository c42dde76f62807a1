/*
 * Draws one frame of the round from the scene record: the soft background, the wall with its
 * openings, the warning for the next opening, the balls, then sparks and texts. paint first
 * derives size, scale, radius and centre, which the other drawing methods read, so it has to run
 * before them. The scene is not changed here; the positions of the openings are worked out again
 * from it with the game's own helpers. The background and the warning's blurred glow are kept in a
 * cache until a size or colour they were made for changes.
 */
#include "games/peng_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "theme/color_math.h"
#include "theme/fonts.h"
#include "toolkit/image_blur.h"

namespace {

constexpr double kPengTau = 6.283185307179586;
constexpr double kPengWarnSpan = 0.8377580409572781;  // 48°

// Qt's arcs run counter-clockwise in sixteenths of a degree; the game's
// angles run from +x toward +y on a y-down board.
int pengQtAngle(double rad) { return int(std::lround(-rad * 180 / M_PI * 16)); }

QColor pengFaded(const QColor& c, double f) {
    QColor out = c;
    out.setAlphaF(float(std::clamp(c.alphaF() * f, 0.0, 1.0)));
    return out;
}

QRectF pengCircle(QPointF c, double r) { return {c.x() - r, c.y() - r, 2 * r, 2 * r}; }

}  // namespace

// A cache passed in keeps its images beyond this painter; without one they last as long as the
// painter.
PengPainter::PengPainter(const PengFrameData& frame, PengPalette palette, PengPaintCache* cache)
    : m_frame(frame), m_pal(std::move(palette)), m_cache(cache ? cache : &m_own) {}

// Same formula as PengLayout::scale, and radiusFor repeats radius(); if they drift apart the wall
// is drawn where the ball does not bounce.
double PengPainter::scaleFor(const QSizeF& size) {
    return std::clamp(std::min(size.width() / 640, size.height() / 460), 0.78, 1.0);
}

double PengPainter::radiusFor(const QSizeF& size) {
    return std::min(size.width(), size.height()) / 2 - (5.5 * scaleFor(size) + 10);
}

QPointF PengPainter::shakeOffset(const PengFrameData& f, const QSizeF& size) {
    if (f.shake <= 0.2) return {};
    // The limit works out to 5.5 * scale + 2 px, 6.29 at scale 0.78, so the wall's outer edge, 10
    // px from the shorter side, stays on the board.
    const double L = std::max(0.0, std::min(size.width(), size.height()) / 2 - radiusFor(size) - 8);
    // Jitter comes from the clock, so repainting uses up none of the game's random draws.
    const double j1 = std::abs(std::fmod(f.now * 0.9, 1.0)), j2 = std::abs(std::fmod(f.now * 0.7 + 0.5, 1.0));
    return {std::clamp((2 * j1 - 1) * f.shake * 0.5, -L, L), std::clamp((2 * j2 - 1) * f.shake * 0.5, -L, L)};
}

QList<PengGapInterval> PengPainter::intervals(const PengFrameData& f) {
    QList<PengGapInterval> out;
    if (!f.gaps) return out;
    for (const PengGap& g : *f.gaps) out.append({pengNormA(g.start + f.rotation), g.span * g.fraction(f.now)});
    std::sort(out.begin(), out.end(), [](const PengGapInterval& a, const PengGapInterval& b) { return a.from < b.from; });
    return out;
}

QList<std::pair<double, double>> PengPainter::wallArcs(const PengFrameData& f) {
    const QList<PengGapInterval> iv = intervals(f);
    QList<std::pair<double, double>> out;
    for (int i = 0; i < iv.size(); ++i) {
        // Wall runs from each opening's end to the next one's start, and the last wraps to the
        // first a turn later: openings at 0 and π with sweep 1.0123 give 1.0123 to 3.1416 and
        // 4.1539 to 6.2832. Pieces of 0.02 rad or less are dropped.
        const double next = i + 1 < iv.size() ? iv[i + 1].from : iv[0].from + kPengTau;
        const double end = iv[i].from + iv[i].sweep;
        if (next > end + 0.02) out.append({end, next});
    }
    return out;
}

// An angle exists just in the last 3 s before the next opening is due. It makes the same pick as
// addGap, so kPengWarnSpan must stay equal to PengGame::kAddedSpan; the pick leaves out the
// rotation, which is added at the end.
std::optional<double> PengPainter::warningAngle(const PengFrameData& f) {
    if (f.phase != u"play" || !f.gaps || f.gaps->size() >= PengGame::kMaxGaps) return std::nullopt;
    const double remaining = PengGame::kGapEveryMs - f.gapClock;
    if (!(remaining > 0 && remaining <= 3000)) return std::nullopt;
    const std::optional<double> a = PengGame::gapPickAngle(*f.gaps, kPengWarnSpan);
    if (!a) return std::nullopt;
    return pengNormA(*a + f.rotation);
}

// Grows from 0.45 at 3 s to 1 at the deadline, times a pulse between 0.775 and 1 that repeats
// about every 0.69 s.
double PengPainter::warningStrength(const PengFrameData& f) {
    const double remaining = PengGame::kGapEveryMs - f.gapClock;
    const double nearing = (3000 - remaining) / 3000 * 0.55 + 0.45;
    const double pulse = (std::abs(std::sin(f.now / 220)) * 0.5 + 0.5) * 0.45 + 0.55;
    return std::clamp(nearing * pulse, 0.0, 1.0);
}

void PengPainter::paint(QPainter& p, const QSizeF& size) {
    m_w = size.width();
    m_h = size.height();
    m_s = scaleFor(size);
    m_r = radiusFor(size);
    m_c = QPointF(m_w / 2, m_h / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(shakeOffset(m_frame, size));
    paintVignette(p);
    drawWalls(p);
    drawGapWarn(p);
    if (m_frame.balls)
        for (const PengBall& b : *m_frame.balls) drawBall(p, b);
    drawFx(p);
    p.restore();
}

void PengPainter::paintVignette(QPainter& p) {
    PengPaintCache& c = *m_cache;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (c.vignette.isNull() || c.vignetteSize != QSizeF(m_w, m_h) || c.vignetteIn != m_pal.glowIn.rgba() ||
        c.vignetteOut != m_pal.glowOut.rgba() || c.vignette.devicePixelRatio() != dpr || c.vignetteCorner != c.corner) {
        // Sized in device pixels, while the ratio set next lets the drawing use board units: 360
        // wide at ratio 2 makes 720 pixels.
        c.vignette = QPixmap((QSizeF(m_w, m_h) * dpr).toSize());
        c.vignette.setDevicePixelRatio(dpr);
        c.vignette.fill(Qt::transparent);
        QPainter v(&c.vignette);
        QRadialGradient g(QPointF(m_w * 0.5, m_h * 0.45), 0.72 * std::min(m_w, m_h));
        g.setColorAt(0, m_pal.glowIn);
        g.setColorAt(1, m_pal.glowOut);
        v.setRenderHint(QPainter::Antialiasing);
        v.setPen(Qt::NoPen);
        v.setBrush(g);
        v.drawRoundedRect(QRectF(0, 0, m_w, m_h), c.corner, c.corner);
        c.vignetteSize = QSizeF(m_w, m_h);
        c.vignetteIn = m_pal.glowIn.rgba();
        c.vignetteOut = m_pal.glowOut.rgba();
        c.vignetteCorner = c.corner;
    }
    p.drawPixmap(QPointF(0, 0), c.vignette);
}

void PengPainter::drawWalls(QPainter& p) {
    const QList<PengGapInterval> iv = intervals(m_frame);
    if (iv.isEmpty()) return;
    QPen pen(m_pal.wall, 11 * m_s);
    // Flat caps end the stroke at the opening's edge; round ones would narrow it beyond what inGap
    // tests.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF circle = pengCircle(m_c, m_r);
    for (const auto& [from, to] : wallArcs(m_frame)) p.drawArc(circle, pengQtAngle(from), pengQtAngle(to - from));
    p.setPen(Qt::NoPen);
    p.setBrush(m_pal.cream);
    for (const PengGapInterval& g : iv)
        for (double a : {g.from, g.from + g.sweep})
            p.drawEllipse(m_c + m_r * QPointF(std::cos(a), std::sin(a)), 2.8 * m_s, 2.8 * m_s);
}

// The glow of a warning arc from 0 to 48°, blurred once per size and colour;
// each frame turns it to where the gap will open.
const QImage& PengPainter::glowImage() {
    PengPaintCache& c = *m_cache;
    if (!c.glow.isNull() && c.glowRadius == m_r && c.glowScale == m_s && c.glowColor == m_pal.warn.rgba()) return c.glow;
    // Blur reach of three sigmas plus the stroke's width: at scale 0.78 that is 14.04 + 10.14 =
    // 24.18 px of margin.
    const double sigma = 6 * m_s, pad = 3 * sigma + 13 * m_s;
    const double outer = m_r + pad;
    // Bounds of the arc 0..48° with its stroke and blur.
    const QRectF box(std::cos(kPengWarnSpan) * (m_r - pad) - pad, -pad, outer - (std::cos(kPengWarnSpan) * (m_r - pad) - pad),
                     std::sin(kPengWarnSpan) * outer + 2 * pad);
    QImage img(box.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block ends this painter before the blur reads the image.
        QPainter g(&img);
        g.setRenderHint(QPainter::Antialiasing);
        g.translate(-box.topLeft());
        QPen pen(m_pal.warn, 13 * m_s);
        pen.setCapStyle(Qt::FlatCap);
        g.setPen(pen);
        g.drawArc(pengCircle({0, 0}, m_r), 0, pengQtAngle(kPengWarnSpan));
    }
    c.glow = blurredImage(img, sigma);
    // Where the ring's centre lies relative to the image, so that drawGapWarn can turn the glow
    // about the board's centre.
    c.glowOrigin = -box.topLeft();
    c.glowRadius = m_r;
    c.glowScale = m_s;
    c.glowColor = m_pal.warn.rgba();
    return c.glow;
}

void PengPainter::drawGapWarn(QPainter& p) {
    const std::optional<double> e = warningAngle(m_frame);
    if (!e) return;
    const double k = warningStrength(m_frame);
    const QImage& glow = glowImage();
    p.save();
    p.translate(m_c);
    // Both this rotation and the game's angles run clockwise on screen, so no sign change is
    // needed, unlike with the arcs.
    p.rotate(*e * 180 / M_PI);
    p.setOpacity(p.opacity() * 0.75 * k);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(-m_cache->glowOrigin, glow);
    p.restore();

    QPen pen(ColorMath::withOpacity(m_pal.warn, std::min(k + 0.2, 1.0)), 4.5 * m_s);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(pengCircle(m_c, m_r), pengQtAngle(*e), pengQtAngle(kPengWarnSpan));
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withOpacity(m_pal.warn, k));
    for (double a : {*e, *e + kPengWarnSpan})
        p.drawEllipse(m_c + m_r * QPointF(std::cos(a), std::sin(a)), 3.4 * m_s, 3.4 * m_s);
}

void PengPainter::drawBall(QPainter& p, const PengBall& b) {
    const double r = b.r;
    if (std::hypot(b.vx, b.vy) > 0.001) {
        QPen trail(ColorMath::withOpacity(b.pair.core, 0.22), 0.9 * r);
        trail.setCapStyle(Qt::RoundCap);
        // The trail reaches back over 0.05 s of motion: 16 px at 320 px/s.
        p.setPen(trail);
        p.drawLine(QPointF(b.x - 0.05 * b.vx, b.y - 0.05 * b.vy), QPointF(b.x, b.y));
    }
    QRadialGradient body(QPointF(b.x, b.y), r, QPointF(b.x - 0.35 * r, b.y - 0.42 * r), 0.12 * r);
    body.setColorAt(0, b.pair.core);
    body.setColorAt(1, b.pair.rim);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QPointF(b.x, b.y), r, r);
    p.save();
    p.translate(b.x - 0.32 * r, b.y - 0.42 * r);
    p.rotate(-0.6 * 180 / M_PI);
    p.setBrush(ColorMath::withAlpha(m_pal.cream, 150));
    p.drawEllipse(QPointF(0, 0), 0.18 * r, 0.3 * r);
    p.restore();
}

void PengPainter::drawFx(QPainter& p) {
    if (m_frame.parts) {
        p.setPen(Qt::NoPen);
        for (const PengPart& s : *m_frame.parts) {
            // Sparks live 0.85 s at most, so one born with 0.5 s starts at about 59 % opacity.
            p.setBrush(pengFaded(s.color, std::clamp(s.life / 0.85, 0.0, 1.0)));
            p.drawEllipse(QPointF(s.x, s.y), s.size, s.size);
        }
    }
    if (!m_frame.floats || m_frame.floats->isEmpty()) return;
    // 17 and 13.5 px: a fractional pixel size goes through the point size.
    const double dpi = p.device() ? std::max(1, p.device()->logicalDpiY()) : 96;
    QFont big, small;
    for (QFont* f : {&big, &small}) {
        f->setFamilies(TovraFonts::uiFamilies());
        f->setWeight(QFont::Bold);
    }
    big.setPixelSize(17);
    // At 96 dpi this is 10.125 points.
    small.setPointSizeF(13.5 * 72 / dpi);
    const QFontMetricsF bigMetrics(big, p.device()), smallMetrics(small, p.device());
    for (const PengFloat& f : *m_frame.floats) {
        const QFontMetricsF& fm = f.big ? bigMetrics : smallMetrics;
        p.setFont(f.big ? big : small);
        p.setPen(pengFaded(f.color, std::clamp(f.life, 0.0, 1.0)));
        const double w = fm.horizontalAdvance(f.text);
        // drawText places the baseline, so half the height is taken off and the ascent added to
        // centre the text on its point.
        p.drawText(QPointF(f.x - w / 2, f.y - fm.height() / 2 + fm.ascent()), f.text);
    }
}
