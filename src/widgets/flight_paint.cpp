#include "widgets/flight_paint.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "theme/shadow_painter.h"

namespace {

// A blurred rounded box just large enough that its middle row and column
// are the straight edges' profile; tinted with the colour.
struct Template {
    QImage image;
    int slice = 0;  // width of each corner slice
};

const Template& shadowTemplate(double radius, double sigma, const QColor& color) {
    static QCache<QString, Template> cache(64);
    const QString key = QStringLiteral("%1/%2/%3").arg(radius, 0, 'f', 1).arg(sigma, 0, 'f', 2).arg(color.rgba(), 8, 16);
    if (Template* hit = cache.object(key)) return *hit;
    const int pad = int(std::ceil(sigma * 3));
    const int r = int(std::ceil(radius));
    const int inner = 2 * (r + 2 * pad) + 1;
    const int n = inner + 2 * pad;
    QImage img(n, n, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        // The shadow painter blurs a box of exactly this size; draw it at
        // the template's origin so the pad is ours.
        TovraShadowPainter::paint(p, QRectF(pad, pad, inner, inner), radius, {TovraShadow{color, {}, sigma > 0 ? (sigma - 0.5) / 0.57735 : 0, 0}});
    }
    auto* t = new Template{img, pad + r + 2 * pad};
    cache.insert(key, t);
    return *cache.object(key);
}

}  // namespace

void paintFlightShadow(QPainter& p, const QRectF& box, double radius, const QColor& color, QPointF offset, double blur) {
    if (color.alpha() == 0 || box.isEmpty()) return;
    const QRectF r = box.translated(offset);
    // Quantised, so a few templates serve a whole flight.
    const double sigma = std::round(TovraShadowPainter::sigmaFor(blur) * 4) / 4;
    const double rad = std::round(std::max(0.0, std::min(radius, std::min(r.width(), r.height()) / 2)) * 2) / 2;
    const int pad = int(std::ceil(sigma * 3));
    const Template& t = shadowTemplate(rad, sigma, color);
    const QRectF out = r.adjusted(-pad, -pad, pad, pad);
    const int n = t.image.width();
    const int s = t.slice;
    if (out.width() < 2 * s + 1 || out.height() < 2 * s + 1) {
        // Smaller than the template's corners: cheap to paint whole.
        TovraShadowPainter::paint(p, r, rad, {TovraShadow{color, {}, blur, 0}});
        return;
    }
    const double xs[4] = {out.left(), out.left() + s, out.right() - (n - s - 1), out.right()};
    const double ys[4] = {out.top(), out.top() + s, out.bottom() - (n - s - 1), out.bottom()};
    const int sx[4] = {0, s, s + 1, n};
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const QRectF dst(QPointF(xs[i], ys[j]), QPointF(xs[i + 1], ys[j + 1]));
            const QRectF src(QPointF(sx[i], sx[j]), QPointF(sx[i + 1], sx[j + 1]));
            if (dst.width() <= 0 || dst.height() <= 0) continue;
            p.drawImage(dst, t.image, src);
        }
    p.restore();
}

namespace {

QRectF coverSource(QSizeF src, const QRectF& box) {
    const double k = std::max(box.width() / std::max(1.0, src.width()), box.height() / std::max(1.0, src.height()));
    const QSizeF shown(box.width() / k, box.height() / k);
    return {QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown};
}

}  // namespace

void paintCover(QPainter& p, const QRectF& box, double radius, const QImage& image) {
    if (image.isNull() || box.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip, Qt::IntersectClip);
    p.drawImage(box, image, coverSource(QSizeF(image.size()), box));
    p.restore();
}

void paintCover(QPainter& p, const QRectF& box, double radius, const QPixmap& pixmap) {
    if (pixmap.isNull() || box.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip, Qt::IntersectClip);
    p.drawPixmap(box, pixmap, coverSource(QSizeF(pixmap.size()), box));
    p.restore();
}
