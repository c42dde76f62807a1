#include "theme/shadow_painter.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One horizontal and one vertical pass of a box blur of the given radius.
// Rows are read through one pointer each: scanLine() per pixel would check
// for a detach every time, and columns are walked a row at a time.
void _boxBlur(QImage& img, int r) {
    if (r <= 0) return;
    const int w = img.width(), h = img.height();
    if (w <= 0 || h <= 0) return;
    const qsizetype stride = img.bytesPerLine();
    uchar* bits = img.bits();
    const int span = 2 * r + 1;
    std::vector<int> line(std::max(w, h));
    for (int y = 0; y < h; ++y) {
        uchar* row = bits + y * stride;
        int sum = 0;
        for (int x = -r; x <= r; ++x) sum += row[std::clamp(x, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            line[x] = sum / span;
            sum += row[std::min(x + r + 1, w - 1)] - row[std::max(x - r, 0)];
        }
        for (int x = 0; x < w; ++x) row[x] = static_cast<uchar>(line[x]);
    }
    // Columns: one running sum per column, moved down a row at a time.
    std::vector<int> sums(w, 0);
    auto rowAt = [&](int y) { return bits + std::clamp(y, 0, h - 1) * stride; };
    for (int y = -r; y <= r; ++y) {
        const uchar* row = rowAt(y);
        for (int x = 0; x < w; ++x) sums[x] += row[x];
    }
    std::vector<uchar> out(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        uchar* o = out.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) o[x] = static_cast<uchar>(sums[x] / span);
        const uchar* add = rowAt(y + r + 1);
        const uchar* drop = bits + std::max(y - r, 0) * stride;
        for (int x = 0; x < w; ++x) sums[x] += add[x] - drop[x];
    }
    for (int y = 0; y < h; ++y) std::memcpy(bits + y * stride, out.data() + size_t(y) * w, size_t(w));
}

// Box radii of three passes that together approximate a Gaussian of sigma.
std::vector<int> _passes(double sigma) {
    const double wIdeal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = static_cast<int>(std::floor(wIdeal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const int m = static_cast<int>(std::lround((12 * sigma * sigma - 3 * wl * wl - 12 * wl - 9) / (-4.0 * wl - 4)));
    std::vector<int> r;
    for (int i = 0; i < 3; ++i) r.push_back(((i < m ? wl : wu) - 1) / 2);
    return r;
}

// The blurred mask of a rounded box, with `pad` pixels around it.
QImage _mask(const QSizeF& size, double radius, double sigma, int pad) {
    QImage img(static_cast<int>(std::ceil(size.width())) + 2 * pad, static_cast<int>(std::ceil(size.height())) + 2 * pad,
               QImage::Format_Alpha8);
    img.fill(0);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double r = std::min(radius, std::min(size.width(), size.height()) / 2);
        p.drawRoundedRect(QRectF(QPointF(pad, pad), size), r, r);
    }
    for (int br : _passes(sigma)) _boxBlur(img, br);
    return img;
}

}  // namespace

void TovraShadowPainter::paint(QPainter& p, const QRectF& box, double radius, const TovraShadows& shadows) {
    static QCache<QString, QImage> cache(8 * 1024);  // cost in KiB
    for (const TovraShadow& s : shadows) {
        if (s.color.alpha() == 0) continue;
        const QRectF r = box.adjusted(-s.spread, -s.spread, s.spread, s.spread).translated(s.offset);
        if (r.width() <= 0 || r.height() <= 0) continue;
        const double rad = std::max(0.0, radius + s.spread);
        const double sigma = sigmaFor(s.blur);
        if (sigma <= 0) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(s.color);
            p.drawRoundedRect(r, rad, rad);
            p.restore();
            continue;
        }
        const int pad = static_cast<int>(std::ceil(sigma * 3));
        // Shadows are cached whole, already tinted: a card repaints often.
        const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                                .arg(r.width(), 0, 'f', 1)
                                .arg(r.height(), 0, 'f', 1)
                                .arg(rad, 0, 'f', 1)
                                .arg(sigma, 0, 'f', 2)
                                .arg(s.color.rgba(), 8, 16);
        QImage tinted;
        if (const QImage* hit = cache.object(key)) {
            tinted = *hit;
        } else {
            const QImage mask = _mask(r.size(), rad, sigma, pad);
            tinted = QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
            tinted.fill(s.color);
            QPainter tp(&tinted);
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tp.drawImage(0, 0, mask);
            tp.end();
            cache.insert(key, new QImage(tinted), static_cast<int>(tinted.sizeInBytes() / 1024 + 1));
        }
        p.drawImage(QPointF(r.left() - pad, r.top() - pad), tinted);
    }
}
