#include "widgets/flight_paint.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "theme/shadow_painter.h"
#include "toolkit/image_blur.h"

namespace {

// `box` (in a picture of `size`) filled with the colour and blurred by sigma,
// made on a copy scaled down until sigma is about 3 px (a blur this wide
// keeps no detail the copy loses); the scaled-down result.
QImage blurredBoxSmall(QSizeF size, const QRectF& box, double radius, const QColor& color, double sigma) {
    const double k = sigma > 0 ? std::min(1.0, 3.0 / sigma) : 1.0;
    const QSize px(std::max(1, int(std::ceil(size.width() * k))), std::max(1, int(std::ceil(size.height() * k))));
    QImage small(px, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter sp(&small);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.scale(px.width() / size.width(), px.height() / size.height());
        sp.setPen(Qt::NoPen);
        sp.setBrush(color);
        sp.drawRoundedRect(box, radius, radius);
    }
    return sigma > 0 ? blurredImage(small, sigma * k) : small;
}

// The same at full size.
QImage blurredBox(QSize size, const QRectF& box, double radius, const QColor& color, double sigma) {
    const QImage small = blurredBoxSmall(QSizeF(size), box, radius, color, sigma);
    if (small.size() == size) return small;
    return small.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A blurred rounded box just large enough that its middle row and column
// are the straight edges' profile; tinted with the colour.
struct Template {
    QImage image;
    int slice = 0;  // width of each corner slice
    // The straight edges' profiles (outside in) and the middle's colour: the
    // edges are filled as gradients and the middle as a colour, far cheaper
    // than stretching one-pixel strips of the picture.
    QGradientStops top, bottom, left, right;
    QColor middle;
};

// Stops of the pixels [from, from + count) of one row or column, each at its centre.
QGradientStops profile(const QImage& img, int fixed, int from, int count, bool column) {
    QGradientStops stops;
    stops.reserve(count);
    for (int k = 0; k < count; ++k) {
        const int at = from + k;
        const QRgb px = column ? img.pixel(fixed, at) : img.pixel(at, fixed);
        stops.append({(k + 0.5) / count, QColor::fromRgba(qUnpremultiply(px))});
    }
    return stops;
}

// A template's measures: the blur's reach, the box inside, the whole square
// and each corner slice.
struct TemplateSize {
    int pad, inner, n, slice;
};
TemplateSize templateSize(double radius, double sigma) {
    const int pad = int(std::ceil(sigma * 3));
    const int r = int(std::ceil(radius));
    const int inner = 2 * (r + 2 * pad) + 1;
    return {pad, inner, inner + 2 * pad, pad + r + 2 * pad};
}

const Template& shadowTemplate(double radius, double sigma, const QColor& color) {
    static QCache<QString, Template> cache(64);
    const QString key = QStringLiteral("%1/%2/%3").arg(radius, 0, 'f', 1).arg(sigma, 0, 'f', 2).arg(color.rgba(), 8, 16);
    if (Template* hit = cache.object(key)) return *hit;
    const auto [pad, inner, n, slice] = templateSize(radius, sigma);
    const QImage img = blurredBox(QSize(n, n), QRectF(pad, pad, inner, inner), radius, color, sigma);
    auto* t = new Template{img, slice, {}, {}, {}, {}, {}};
    t->top = profile(img, slice, 0, slice, true);
    t->bottom = profile(img, slice, slice + 1, n - slice - 1, true);
    t->left = profile(img, slice, 0, slice, false);
    t->right = profile(img, slice, slice + 1, n - slice - 1, false);
    t->middle = QColor::fromRgba(qUnpremultiply(img.pixel(slice, slice)));
    cache.insert(key, t);
    return *cache.object(key);
}

// A shadow too small for the slices changes size every frame: it is blurred
// whole at the reduced scale and drawn scaled up.
void paintSmallShadow(QPainter& p, const QRectF& r, double radius, const QColor& color, double sigma) {
    const double pad = std::ceil(3 * sigma);
    const QRectF out = r.adjusted(-pad, -pad, pad, pad);
    const QImage small = blurredBoxSmall(out.size(), QRectF(QPointF(pad, pad), r.size()), radius, color, sigma);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(out, small);
    p.restore();
}

}  // namespace

QColor paintFlightShadow(QPainter& p, const QRectF& box, double radius, const QColor& color, QPointF offset,
                         double blur, bool leaveOutUnderBox) {
    if (color.alpha() == 0 || box.isEmpty()) return Qt::transparent;
    const QRectF r = box.translated(offset);
    // Quantised, so a few templates serve a whole flight.
    const double sigma = std::round(TovraShadowPainter::sigmaFor(blur) * 4) / 4;
    const double rad = std::round(std::max(0.0, std::min(radius, std::min(r.width(), r.height()) / 2)) * 2) / 2;
    if (sigma <= 0) {
        TovraShadowPainter::paint(p, r, rad, {TovraShadow{color, {}, 0, 0}});
        return Qt::transparent;
    }
    const TemplateSize size = templateSize(rad, sigma);
    const int pad = size.pad, n = size.n, s = size.slice;
    const QRectF out = r.adjusted(-pad, -pad, pad, pad);
    if (out.width() < 2 * s + 1 || out.height() < 2 * s + 1) {
        paintSmallShadow(p, r, rad, color, sigma);
        return Qt::transparent;
    }
    const Template& t = shadowTemplate(rad, sigma, color);
    QColor leftOut = Qt::transparent;
    // Whole pixels inside the box: what is left out under it starts there, so
    // no pixel falls between two pieces or is drawn by two.
    const QRectF inner(QPointF(std::ceil(box.left()), std::ceil(box.top())),
                       QPointF(std::floor(box.right()), std::floor(box.bottom())));
    const double xs[4] = {out.left(), out.left() + s, out.right() - (n - s - 1), out.right()};
    const double ys[4] = {out.top(), out.top() + s, out.bottom() - (n - s - 1), out.bottom()};
    const int sx[4] = {0, s, s + 1, n};
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            QRectF dst(QPointF(xs[i], ys[j]), QPointF(xs[i + 1], ys[j + 1]));
            const QRectF src(QPointF(sx[i], sx[j]), QPointF(sx[i + 1], sx[j + 1]));
            if (dst.width() <= 0 || dst.height() <= 0) continue;
            if (leaveOutUnderBox) {
                // The caller fills the box over what it leaves out: the middle
                // is its colour, and the edges stop where the corners do, at
                // the first whole pixel inside the box.
                if (i == 1 && j == 1 && box.contains(dst)) {
                    leftOut = t.middle;
                    continue;
                }
                const bool alongX = dst.left() >= box.left() + rad && dst.right() <= box.right() - rad;
                const bool alongY = dst.top() >= box.top() + rad && dst.bottom() <= box.bottom() - rad;
                if (i == 1 && j == 0 && alongX) dst.setBottom(std::min(dst.bottom(), inner.top()));
                if (i == 1 && j == 2 && alongX) dst.setTop(std::max(dst.top(), inner.bottom()));
                if (i == 0 && j == 1 && alongY) dst.setRight(std::min(dst.right(), inner.left()));
                if (i == 2 && j == 1 && alongY) dst.setLeft(std::max(dst.left(), inner.right()));
                if (dst.width() <= 0 || dst.height() <= 0) continue;
            }
            if (i != 1 && j != 1) {
                // A corner, copied 1:1 at whole pixels (as such a copy lands
                // anyway). Left out under the box, where the caller's fill
                // takes the middle's colour: only what lies outside the box's
                // rectangle, and the notch outside its round corner, are drawn.
                const QRectF d(QPointF(std::round(dst.left()), std::round(dst.top())), src.size());
                const QRectF in = d.intersected(inner);
                if (!leaveOutUnderBox || in.isEmpty()) {
                    p.drawImage(d, t.image, src);
                } else {
                    const QPointF shift = src.topLeft() - d.topLeft();
                    auto piece = [&](const QRectF& part) {
                        if (part.width() > 0 && part.height() > 0) p.drawImage(part, t.image, part.translated(shift));
                    };
                    piece(QRectF(QPointF(d.left(), d.top()), QPointF(d.right(), in.top())));
                    piece(QRectF(QPointF(d.left(), in.bottom()), QPointF(d.right(), d.bottom())));
                    piece(QRectF(QPointF(d.left(), in.top()), QPointF(in.left(), in.bottom())));
                    piece(QRectF(QPointF(in.right(), in.top()), QPointF(d.right(), in.bottom())));
                    // The notch between the rectangle's corner and the arc.
                    const bool left = i == 0, top = j == 0;
                    const double rr = std::min(radius, std::min(box.width(), box.height()) / 2);
                    const QPointF corner(left ? box.left() : box.right(), top ? box.top() : box.bottom());
                    const QRectF arcBox(left ? box.left() : box.right() - 2 * rr,
                                        top ? box.top() : box.bottom() - 2 * rr, 2 * rr, 2 * rr);
                    QPainterPath notch;
                    notch.moveTo(corner);
                    notch.lineTo(QPointF(left ? box.left() + rr : box.right() - rr, corner.y()));
                    // From the arc's end on the top or bottom side round to the left or right side.
                    const double start = top ? 90 : 270, sweep = (left == top) ? 90 : -90;
                    notch.arcTo(arcBox, start, sweep);
                    notch.closeSubpath();
                    const QRectF square = QRectF(arcBox).intersected(in);
                    if (!square.isEmpty()) {
                        p.save();
                        p.setRenderHint(QPainter::Antialiasing);
                        p.setClipPath(notch, Qt::IntersectClip);
                        piece(square);
                        p.restore();
                    }
                }
            } else if (i == 1 && j == 1) {
                p.fillRect(dst, t.middle);
            } else {
                // An edge: its profile runs across the whole untrimmed slice.
                const bool across = i == 1;  // top or bottom: the profile runs down
                const double a = across ? ys[j] : xs[i], b = across ? ys[j + 1] : xs[i + 1];
                QLinearGradient g(across ? QPointF(0, a) : QPointF(a, 0), across ? QPointF(0, b) : QPointF(b, 0));
                g.setStops(j == 0 ? t.top : j == 2 ? t.bottom : i == 0 ? t.left : t.right);
                p.fillRect(dst, g);
            }
        }
    p.restore();
    return leftOut;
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
