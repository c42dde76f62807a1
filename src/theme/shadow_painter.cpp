#include "theme/shadow_painter.h"

#include <QCache>
#include <QCoreApplication>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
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

// One shadow of the list: its box, corner radius, sigma and blur reach.
struct ShadowLayer {
    QRectF r;
    double rad = 0, sigma = 0;
    int pad = 0;
};

std::optional<ShadowLayer> shadowLayer(const QRectF& box, double radius, const TovraShadow& s) {
    if (s.color.alpha() == 0) return std::nullopt;
    const QRectF r = box.adjusted(-s.spread, -s.spread, s.spread, s.spread).translated(s.offset);
    if (r.width() <= 0 || r.height() <= 0) return std::nullopt;
    const double sigma = TovraShadowPainter::sigmaFor(s.blur);
    return ShadowLayer{r, std::max(0.0, radius + s.spread), sigma, sigma > 0 ? int(std::ceil(sigma * 3)) : 0};
}

void shadowSharp(QPainter& p, const ShadowLayer& l, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(l.r, l.rad, l.rad);
    p.restore();
}

// The blurred mask of a box of `size` tinted with the colour.
QImage shadowTinted(const QSizeF& size, double rad, double sigma, int pad, const QColor& color) {
    const QImage mask = _mask(size, rad, sigma, pad);
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    QPainter tp(&tinted);
    tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tp.drawImage(0, 0, mask);
    tp.end();
    return tinted;
}

int shadowCostKiB(const QImage& img) { return int(img.sizeInBytes() / 1024 + 1); }

// A picture started on the thread pool by prepare(): a whole shadow, or a
// template whose pieces begin `edge` pixels in.
struct ShadowJob {
    QFuture<QImage> image;
    int edge = -1;  // -1: a whole shadow
};

// The jobs not taken yet; only the GUI thread reads or changes them.
QHash<QString, ShadowJob>& shadowPending() {
    static QHash<QString, ShadowJob> pending;
    return pending;
}

// A prepared picture, waited for when it is not done yet; null when none
// was prepared.
QImage shadowTakePending(const QString& key) {
    auto& pending = shadowPending();
    const auto it = pending.find(key);
    if (it == pending.end()) return {};
    const QFuture<QImage> job = it->image;
    pending.erase(it);
    return job.result();
}

QString shadowWholeKey(const ShadowLayer& l, const QColor& color) {
    return QStringLiteral("%1x%2/%3/%4/%5")
        .arg(l.r.width(), 0, 'f', 1)
        .arg(l.r.height(), 0, 'f', 1)
        .arg(l.rad, 0, 'f', 1)
        .arg(l.sigma, 0, 'f', 2)
        .arg(color.rgba(), 8, 16);
}

QCache<QString, QImage>& shadowWholeCache() {
    static QCache<QString, QImage> cache(8 * 1024);  // cost in KiB
    return cache;
}

void shadowWhole(QPainter& p, const ShadowLayer& l, const QColor& color) {
    auto& cache = shadowWholeCache();
    const QString key = shadowWholeKey(l, color);
    QImage tinted;
    if (const QImage* hit = cache.object(key)) {
        tinted = *hit;
    } else {
        tinted = shadowTakePending(key);
        if (tinted.isNull()) tinted = shadowTinted(l.r.size(), l.rad, l.sigma, l.pad, color);
        cache.insert(key, new QImage(tinted), shadowCostKiB(tinted));
    }
    p.drawImage(QPointF(l.r.left() - l.pad, l.r.top() - l.pad), tinted);
}

// How far the three box passes reach from a pixel.
int shadowReach(double sigma) {
    int n = 0;
    for (int r : _passes(sigma)) n += r;
    return n;
}

// The shadow of a box just large enough that a run of `kShadowRun` columns
// and rows in its middle lies where neither a corner nor the picture's edge
// reaches: every column of the run is the straight top and bottom sides'
// profile, every row the left and right sides'. Columns and rows [0, edge)
// are the near corner pieces, the run follows, then the far pieces.
constexpr int kShadowRun = 64;

struct ShadowSlices {
    QImage image;
    int edge = 0;
};

// How far from the box's side the straight run of a template begins.
int shadowCore(double rad, double sigma) { return int(std::ceil(rad)) + shadowReach(sigma) + 1; }

// Sizes in twentieths of a pixel (spreads and half-pixel borders land on
// them exactly): one template serves every box with the same fraction,
// whatever its length.
double shadowTwentieths(double v) { return std::round(v * 20) / 20; }

QString shadowSlicesKey(const ShadowLayer& l, const QColor& color, double fx, double fy) {
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(l.rad, 0, 'f', 3)
        .arg(l.sigma, 0, 'f', 3)
        .arg(color.rgba(), 8, 16)
        .arg(fx, 0, 'f', 2)
        .arg(fy, 0, 'f', 2);
}

QSizeF shadowSlicesSize(const ShadowLayer& l, double fx, double fy) {
    const int core = shadowCore(l.rad, l.sigma);
    return QSizeF(2 * core + kShadowRun + fx, 2 * core + kShadowRun + fy);
}

QCache<QString, std::shared_ptr<const ShadowSlices>>& shadowSlicesCache() {
    static QCache<QString, std::shared_ptr<const ShadowSlices>> cache(8 * 1024);  // cost in KiB
    return cache;
}

std::shared_ptr<const ShadowSlices> shadowSlices(const ShadowLayer& l, const QColor& color, double fx, double fy) {
    auto& cache = shadowSlicesCache();
    const QString key = shadowSlicesKey(l, color, fx, fy);
    if (auto* hit = cache.object(key)) return *hit;
    QImage image = shadowTakePending(key);
    if (image.isNull()) image = shadowTinted(shadowSlicesSize(l, fx, fy), l.rad, l.sigma, l.pad, color);
    auto t = std::make_shared<const ShadowSlices>(ShadowSlices{image, l.pad + shadowCore(l.rad, l.sigma)});
    cache.insert(key, new std::shared_ptr<const ShadowSlices>(t), shadowCostKiB(t->image));
    return t;
}

// Large enough for the pieces of a template.
bool shadowFitsNine(const ShadowLayer& l) {
    const double w = shadowTwentieths(l.r.width()), h = shadowTwentieths(l.r.height());
    const int core = shadowCore(l.rad, l.sigma);
    return std::floor(w) >= 2 * core + 1 && std::floor(h) >= 2 * core + 1;
}

// The shadow in pieces of its template, each copied 1:1 (the run as often as
// the side is long) and the middle filled; false when the box is too small
// for them or the painter turns or shears, as pieces would not meet then.
bool shadowNine(QPainter& p, const ShadowLayer& l, const QColor& color) {
    const QTransform::TransformationType kind = p.transform().type();
    if (kind > QTransform::TxScale) return false;
    const double w = shadowTwentieths(l.r.width()), h = shadowTwentieths(l.r.height());
    if (!shadowFitsNine(l)) return false;
    const std::shared_ptr<const ShadowSlices> t = shadowSlices(l, color, w - std::floor(w), h - std::floor(h));
    const QImage& img = t->image;
    const int e = t->edge, farW = img.width() - e - kShadowRun, farH = img.height() - e - kShadowRun;
    const int W = int(std::ceil(w)) + 2 * l.pad, H = int(std::ceil(h)) + 2 * l.pad;
    const int runW = W - e - farW, runH = H - e - farH;
    QPointF o(l.r.left() - l.pad, l.r.top() - l.pad);
    p.save();
    if (kind <= QTransform::TxTranslate) {
        // On whole device pixels, where one picture drawn at `o` would land.
        const QTransform& m = p.transform();
        o = QPointF(qRound(o.x() + m.dx()), qRound(o.y() + m.dy()));
        p.setWorldTransform(QTransform());
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    auto piece = [&](int x, int y, int sx, int sy, int pw, int ph) {
        p.drawImage(QRectF(o.x() + x, o.y() + y, pw, ph), img, QRectF(sx, sy, pw, ph));
    };
    // Corners.
    piece(0, 0, 0, 0, e, e);
    piece(W - farW, 0, e + kShadowRun, 0, farW, e);
    piece(0, H - farH, 0, e + kShadowRun, e, farH);
    piece(W - farW, H - farH, e + kShadowRun, e + kShadowRun, farW, farH);
    // Sides: the run laid end to end.
    for (int x = 0; x < runW; x += kShadowRun) {
        const int n = std::min(kShadowRun, runW - x);
        piece(e + x, 0, e, 0, n, e);
        piece(e + x, H - farH, e, e + kShadowRun, n, farH);
    }
    for (int y = 0; y < runH; y += kShadowRun) {
        const int n = std::min(kShadowRun, runH - y);
        piece(0, e + y, 0, e, e, n);
        piece(W - farW, e + y, e + kShadowRun, e, farW, n);
    }
    // The mask is whole in the middle: on whole pixels it is the colour
    // itself; scaled, the run's square is stretched over it, so its edges
    // round as the pieces' do.
    const QRectF middle(o.x() + e, o.y() + e, runW, runH);
    if (kind <= QTransform::TxTranslate) p.fillRect(middle, color);
    else p.drawImage(middle, img, QRectF(e, e, kShadowRun, kShadowRun));
    p.restore();
    return true;
}

}  // namespace

void TovraShadowPainter::paint(QPainter& p, const QRectF& box, double radius, const TovraShadows& shadows) {
    for (const TovraShadow& s : shadows) {
        const std::optional<ShadowLayer> l = shadowLayer(box, radius, s);
        if (!l) continue;
        if (l->sigma <= 0) shadowSharp(p, *l, s.color);
        else if (!shadowNine(p, *l, s.color)) shadowWhole(p, *l, s.color);
    }
}

void TovraShadowPainter::paintWhole(QPainter& p, const QRectF& box, double radius, const TovraShadows& shadows) {
    for (const TovraShadow& s : shadows) {
        const std::optional<ShadowLayer> l = shadowLayer(box, radius, s);
        if (!l) continue;
        if (l->sigma <= 0) shadowSharp(p, *l, s.color);
        else shadowWhole(p, *l, s.color);
    }
}

void TovraShadowPainter::prepare(const QRectF& box, double radius, const TovraShadows& shadows) {
    // The caches and the list of jobs belong to the GUI thread.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    auto& pending = shadowPending();
    // Pictures made for surfaces that were never painted go to the caches,
    // which bound what is kept.
    for (auto it = pending.begin(); it != pending.end();) {
        if (!it->image.isFinished()) {
            ++it;
            continue;
        }
        const QImage image = it->image.result();
        if (it->edge < 0) {
            shadowWholeCache().insert(it.key(), new QImage(image), shadowCostKiB(image));
        } else {
            auto t = std::make_shared<const ShadowSlices>(ShadowSlices{image, it->edge});
            shadowSlicesCache().insert(it.key(), new std::shared_ptr<const ShadowSlices>(t), shadowCostKiB(image));
        }
        it = pending.erase(it);
    }
    auto start = [&](const QString& key, const QSizeF& size, const ShadowLayer& l, const QColor& color, int edge) {
        if (pending.contains(key)) return;
        pending.insert(key, ShadowJob{QtConcurrent::run([size, rad = l.rad, sigma = l.sigma, pad = l.pad, color] {
                                          return shadowTinted(size, rad, sigma, pad, color);
                                      }),
                                      edge});
    };
    for (const TovraShadow& s : shadows) {
        const std::optional<ShadowLayer> l = shadowLayer(box, radius, s);
        if (!l || l->sigma <= 0) continue;
        // The pieces on an unturned painter, as paint() chooses.
        if (shadowFitsNine(*l)) {
            const double w = shadowTwentieths(l->r.width()), h = shadowTwentieths(l->r.height());
            const double fx = w - std::floor(w), fy = h - std::floor(h);
            const QString key = shadowSlicesKey(*l, s.color, fx, fy);
            if (!shadowSlicesCache().contains(key))
                start(key, shadowSlicesSize(*l, fx, fy), *l, s.color, l->pad + shadowCore(l->rad, l->sigma));
        } else {
            const QString key = shadowWholeKey(*l, s.color);
            if (!shadowWholeCache().contains(key)) start(key, l->r.size(), *l, s.color, -1);
        }
    }
}
