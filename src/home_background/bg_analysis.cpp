/*
 * Turns encoded picture bytes into the few values a background needs: size, bottom colour, accent,
 * and a small blurred copy with its dark and light averages. analyse decodes once and hands that
 * image to measure and to makeSoft, whose result goes on to softStats and into a PNG; readSoftPng
 * starts again from such a PNG without the full picture. washAlpha works on the statistics alone.
 * The functions here share nothing but a constant lookup table, so several workers can run them at
 * once.
 */
#include "home_background/bg_analysis.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "theme/ambient_palette.h"
#include "toolkit/image_blur.h"

namespace BgAnalysis {

namespace {

// Undoes the sRGB curve: a straight line near black, a power above it. Channel 10 (0.0392) still
// takes the line, 11 (0.0431) the power.
double linear(int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// One table for the 256 channel values: the statistics sort tens of
// thousands of pixels.
const std::array<double, 256>& linearTable() {
    // A local static is initialised once even when several workers arrive together; after that it
    // is only read.
    static const std::array<double, 256> t = [] {
        std::array<double, 256> a{};
        for (int i = 0; i < 256; ++i) a[size_t(i)] = linear(i);
        return a;
    }();
    return t;
}

// The pixel loops read rows as QRgb, which fits 32-bit layouts only, so other formats are
// converted first. ARGB32 passes unchanged because those loops ignore alpha.
QImage asRgb32(const QImage& image) {
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

QColor opaque(const QColor& c) {
    QColor o = c;
    o.setAlpha(255);
    return o;
}

}  // namespace

double luminance(int r, int g, int b) {
    // Clamping keeps the table index in range for any int.
    const auto& t = linearTable();
    return 0.2126 * t[size_t(std::clamp(r, 0, 255))] + 0.7152 * t[size_t(std::clamp(g, 0, 255))] +
           0.0722 * t[size_t(std::clamp(b, 0, 255))];
}

QColor sampleBottom(const QImage& image, const QColor& fallback) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return opaque(fallback);
    const QImage img = asRgb32(image);
    const int w = img.width(), h = img.height();
    qint64 r = 0, g = 0, b = 0, n = 0;
    // The start row is below h for every height from 1 up, so at least one row is read: height 10
    // gives rows 8 and 9, height 1 gives row 0.
    for (int y = int(std::floor(0.85 * h)); y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; x += 3) {
            r += qRed(row[x]);
            g += qGreen(row[x]);
            b += qBlue(row[x]);
            ++n;
        }
    }
    if (n == 0) return opaque(fallback);
    return QColor(int(r / n), int(g / n), int(b / n));
}

Facts measure(const QImage& image, const QColor& fallback) {
    Facts f;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        f.bottom = f.accent = opaque(fallback);
        return f;
    }
    const QImage img = asRgb32(image);
    f.size = img.size();
    f.bottom = sampleBottom(img, fallback);
    f.accent = opaque(extractAccentColor(img).value_or(f.bottom));
    return f;
}

QImage makeSoft(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    // 1920 x 1080 gives a height of 108. A very wide strip, such as 1000 x 2, would round to 0,
    // hence the minimum of 1.
    const int h = std::max(1, int(std::lround(double(image.height()) * kSoftWidth / image.width())));
    // Shrinking comes before blurring, so the blur's reach is measured in pixels of the small copy
    // and does not depend on the picture's size.
    const QImage small = asRgb32(image).scaled(kSoftWidth, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return blurredImage(small, kSoftSigma).convertToFormat(QImage::Format_RGB32);
}

SoftStats softStats(const QImage& soft) {
    const QColor grey(0x80, 0x80, 0x80);
    if (soft.isNull()) return {grey, grey};
    const QImage img = asRgb32(soft);
    struct Px {
        double l;
        QRgb c;
    };
    std::vector<Px> px;
    px.reserve(size_t((img.width() + 1) / 2) * size_t((img.height() + 1) / 2));
    for (int y = 0; y < img.height(); y += 2) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x += 2) px.push_back({luminance(row[x]), row[x]});
    }
    if (px.empty()) return {grey, grey};
    std::stable_sort(px.begin(), px.end(), [](const Px& a, const Px& b) { return a.l < b.l; });
    // A 192 x 108 copy gives 96 x 54 = 5184 samples and quarters of 1296. Below four samples the
    // quarter is still one pixel, so average never divides by zero.
    const size_t n = std::max<size_t>(1, px.size() / 4);
    auto average = [&](size_t from) {
        qint64 r = 0, g = 0, b = 0;
        for (size_t i = from; i < from + n; ++i) {
            r += qRed(px[i].c);
            g += qGreen(px[i].c);
            b += qBlue(px[i].c);
        }
        const qint64 m = qint64(n);
        return QColor(int(r / m), int(g / m), int(b / m));
    };
    return {average(0), average(px.size() - n)};
}

double washAlpha(const std::optional<SoftStats>& stats, const QColor& wash, bool dark, double base) {
    if (!stats) return base;
    const QColor ref = dark ? stats->light : stats->dark;
    auto blend = [](double a, double w, double r) { return int(std::lround(a * w * 255 + (1 - a) * r * 255)); };
    // Example for the dark theme, a black wash over a white statistic from base 0.40: at 0.48 the
    // channels are 133 and the luminance about 0.23, too bright; at 0.50 they are about 128 and
    // 0.216, so 0.50 is returned.
    for (double a = base; a < 0.96; a += 0.02) {
        const double l = luminance(blend(a, wash.redF(), ref.redF()), blend(a, wash.greenF(), ref.greenF()),
                                   blend(a, wash.blueF(), ref.blueF()));
        if (dark ? l <= 0.22 : l >= 0.55) return a;
    }
    return 0.96;
}

QImage decode(const QByteArray& bytes, QString* error) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kDecodeLimitMb);
    QImage img = reader.read();
    if (img.isNull() && error) *error = reader.errorString();
    return img;
}

QImage decodeScaled(const QByteArray& bytes, int width) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kDecodeLimitMb);
    QSize size = reader.size();
    // The reader's size is before the stored orientation is applied.
    if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90)) size.transpose();
    // For a picture stored 4000 x 3000 with a quarter turn, size is now 3000 x 4000. A width of
    // 1080 gives 1080 x 1440, turned back to 1440 x 1080 because the reader scales before it
    // rotates.
    if (size.isValid() && size.width() > width) {
        const int h = std::max(1, int(std::lround(double(size.height()) * width / size.width())));
        QSize scaled(width, h);
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) scaled.transpose();
        reader.setScaledSize(scaled);
    }
    return reader.read();
}

Analysis analyse(const QByteArray& bytes, bool wantFacts, bool wantSoft, const QColor& fallback) {
    Analysis a;
    const QImage img = decode(bytes, &a.error);
    if (img.isNull() || img.width() <= 0 || img.height() <= 0) {
        if (a.error.isEmpty()) a.error = QStringLiteral("no picture");
        a.facts.bottom = a.facts.accent = opaque(fallback);
        return a;
    }
    a.decoded = true;
    if (wantFacts) a.facts = measure(img, fallback);
    if (wantSoft) {
        a.soft = makeSoft(img);
        a.stats = softStats(a.soft);
        QBuffer out(&a.softPng);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "png");
        writer.setCompression(1);
        // A failed write leaves decoded true and the facts usable; callers recognise the missing
        // soft copy by its empty softPng.
        if (!writer.write(a.soft.convertToFormat(QImage::Format_RGB32))) {
            a.error = writer.errorString();
            a.softPng.clear();
        }
    }
    return a;
}

std::optional<SoftCopy> readSoftPng(const QByteArray& png) {
    if (png.isEmpty()) return std::nullopt;
    QImage img = QImage::fromData(png, "png");
    if (img.isNull()) return std::nullopt;
    // PNG keeps the pixels exactly, so statistics computed here equal those from when the copy was
    // made.
    img = img.convertToFormat(QImage::Format_RGB32);
    return SoftCopy{img, softStats(img)};
}

}  // namespace BgAnalysis
