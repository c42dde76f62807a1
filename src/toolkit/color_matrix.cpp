/*
 * Filters a picture pixel by pixel, multiplying its straight-alpha channels by a 4 x 5 matrix and
 * returning a new premultiplied image.
 */
#include "toolkit/color_matrix.h"

#include <algorithm>
#include <cmath>

ColorMatrix ColorMatrix::identity() {
    return {{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}};
}

ColorMatrix ColorMatrix::luminanceGrey() {
    // The weights sum to 1, so greys keep their value; pure red 255 gives 54.2, stored as 54.
    constexpr double r = 0.2126, g = 0.7152, b = 0.0722;
    return {{r, g, b, 0, 0, r, g, b, 0, 0, r, g, b, 0, 0, 0, 0, 0, 1, 0}};
}

QImage ColorMatrix::apply(const QImage& image) const {
    if (image.isNull()) return {};
    // Straight alpha keeps the weights and offsets independent of a pixel's transparency;
    // premultiplied input would have its colours scaled first.
    QImage in = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(in.size(), QImage::Format_ARGB32);
    out.setDevicePixelRatio(image.devicePixelRatio());
    // Rounds before limiting, so 255.4 gives 255 and -3 gives 0.
    const auto clamp = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < in.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            const double c[4] = {double(qRed(src[x])), double(qGreen(src[x])), double(qBlue(src[x])), double(qAlpha(src[x]))};
            int o[4];
            for (int row = 0; row < 4; ++row) {
                const double* k = &m[row * 5];
                o[row] = clamp(k[0] * c[0] + k[1] * c[1] + k[2] * c[2] + k[3] * c[3] + k[4]);
            }
            dst[x] = qRgba(o[0], o[1], o[2], o[3]);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
