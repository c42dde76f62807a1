#include "toolkit/image_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box pass of radius r along rows (horizontal) or columns, on
// premultiplied ARGB; edges repeat the border pixel.
void boxPass(QImage& img, int r, bool horizontal) {
    if (r <= 0) return;
    const int w = img.width(), h = img.height();
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    const int span = 2 * r + 1;
    std::vector<QRgb> src(n);
    auto* bits = reinterpret_cast<QRgb*>(img.bits());
    const int stride = int(img.bytesPerLine() / 4);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& { return horizontal ? bits[l * stride + i] : bits[i * stride + l]; };
        for (int i = 0; i < n; ++i) src[i] = at(i);
        int sa = 0, sr = 0, sg = 0, sb = 0;
        for (int i = -r; i <= r; ++i) {
            const QRgb p = src[std::clamp(i, 0, n - 1)];
            sa += qAlpha(p), sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
        }
        for (int i = 0; i < n; ++i) {
            at(i) = qRgba(sr / span, sg / span, sb / span, sa / span);
            const QRgb in = src[std::min(i + r + 1, n - 1)], out = src[std::max(i - r, 0)];
            sa += qAlpha(in) - qAlpha(out), sr += qRed(in) - qRed(out);
            sg += qGreen(in) - qGreen(out), sb += qBlue(in) - qBlue(out);
        }
    }
}

}  // namespace

QImage blurredImage(const QImage& source, double sigma) {
    if (source.isNull() || sigma <= 0) return source;
    // Work at a scale where sigma is about 3 px: three box passes of radius
    // 2-3 then approximate the Gaussian well.
    const double scale = std::min(1.0, 3.0 / sigma);
    const QSize small(std::max(1, int(std::lround(source.width() * scale))),
                      std::max(1, int(std::lround(source.height() * scale))));
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                     .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double s = sigma * scale;
    // Box widths of three passes that together give sigma.
    const double ideal = std::sqrt(4 * s * s + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const int m = int(std::lround((12 * s * s - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4)));
    for (int i = 0; i < 3; ++i) {
        const int r = ((i < m ? wl : wu) - 1) / 2;
        boxPass(img, r, true);
        boxPass(img, r, false);
    }
    QImage out = img.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}
