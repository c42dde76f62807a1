/*
 * Turns a pan and zoom over a square frame into a JPEG of what the frame shows. fit gives the
 * starting scale and translation in view pixels, cutFor divides them back into picture pixels, and
 * cropJpeg copies, resizes and encodes that square. Nothing is kept between calls, so fit and
 * cutFor must be given the same picture size and frame.
 */
#include "cook/cover_crop.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace CoverCrop {

double frameSide(double windowWidth) { return std::clamp(windowWidth - 76, 200.0, 330.0); }

Fit fit(QSize picture, double frame) {
    Fit f;
    if (picture.isEmpty()) return f;
    // The larger ratio leaves no gap: 4000x3000 in a frame of 300 gives max(0.075, 0.1) = 0.1, a
    // view of 400x300 and tx = -50.
    f.scale = std::max(frame / picture.width(), frame / picture.height());
    f.viewW = picture.width() * f.scale;
    f.viewH = picture.height() * f.scale;
    f.tx = (frame - f.viewW) / 2;
    f.ty = (frame - f.viewH) / 2;
    return f;
}

Cut cutFor(QSize picture, double frame, double scale, double zoom, double tx, double ty) {
    const int w = picture.width(), h = picture.height();
    const int shorter = std::min(w, h);
    const double k = scale * zoom;
    const double side = std::min(frame / k, double(shorter));
    // A picture moved left has a negative tx, hence the sign: -50 at k = 0.1 starts the cut at x =
    // 500.
    const double x = std::clamp(-tx / k, 0.0, std::max(0.0, w - side));
    const double y = std::clamp(-ty / k, 0.0, std::max(0.0, h - side));
    Cut c;
    c.side = std::clamp(int(std::round(side)), 1, std::max(1, shorter));
    // Limited by the rounded side, not the exact one, so rounding cannot push the square past the
    // picture's edge.
    c.x = std::clamp(int(std::round(x)), 0, std::max(0, w - c.side));
    c.y = std::clamp(int(std::round(y)), 0, std::max(0, h - c.side));
    c.target = std::clamp(c.side, kMinSide, kMaxSide);
    return c;
}

Cut cutFor(QSize picture, double frame, double scale, const QTransform& view) {
    // The lengths of the matrix rows give the scale even when the view is rotated, where m11 alone
    // would shrink.
    const double zoom = std::max(std::hypot(view.m11(), view.m12()), std::hypot(view.m21(), view.m22()));
    return cutFor(picture, frame, scale, zoom, view.dx(), view.dy());
}

QByteArray cropJpeg(const QImage& picture, const Cut& cut) {
    if (picture.isNull() || cut.side < 1) return {};
    QImage square = picture.copy(cut.x, cut.y, cut.side, cut.side);
    if (cut.target != cut.side)
        square = square.scaled(cut.target, cut.target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (square.hasAlphaChannel()) square = square.convertToFormat(QImage::Format_RGB32);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(square)) return {};
    return out;
}

}  // namespace CoverCrop
