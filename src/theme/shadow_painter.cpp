#include "theme/shadow_painter.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

namespace {

// One horizontal and one vertical pass of a box blur of the given radius.
void _boxBlur(QImage& img, int r) {
    if (r <= 0) return;
    const int w = img.width(), h = img.height();
    std::vector<int> line(std::max(w, h));
    const int span = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        int sum = 0;
        for (int x = -r; x <= r; ++x) sum += row[std::clamp(x, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            line[x] = sum / span;
            sum += row[std::min(x + r + 1, w - 1)] - row[std::max(x - r, 0)];
        }
        for (int x = 0; x < w; ++x) row[x] = static_cast<uchar>(line[x]);
    }
    for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int y = -r; y <= r; ++y) sum += img.scanLine(std::clamp(y, 0, h - 1))[x];
        for (int y = 0; y < h; ++y) {
            line[y] = sum / span;
            sum += img.scanLine(std::min(y + r + 1, h - 1))[x] - img.scanLine(std::max(y - r, 0))[x];
        }
        for (int y = 0; y < h; ++y) img.scanLine(y)[x] = static_cast<uchar>(line[y]);
    }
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
