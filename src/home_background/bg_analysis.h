#pragma once
// What the home background learns from a picture: its size, the colour of
// its bottom rows, its accent, and a small blurred copy with the darkest and
// lightest quarter of that copy. Pure and thread-safe: the blend image runs
// all of it on workers and hands the UI thread finished results.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace BgAnalysis {

constexpr int kSoftWidth = 192;
constexpr double kSoftSigma = 20.0 / 3.0;  // a Gaussian of radius 10
// Decoding refuses pictures that would take more than this many MiB.
constexpr int kDecodeLimitMb = 256;

// Relative luminance of 8-bit sRGB channels (0..1).
double luminance(int r, int g, int b);
inline double luminance(QRgb c) { return luminance(qRed(c), qGreen(c), qBlue(c)); }

// Average of every third pixel of the rows from 85 % of the height down,
// channel by channel (integer division); `fallback` for an empty picture.
QColor sampleBottom(const QImage& image, const QColor& fallback);

struct Facts {
    QSize size;     // 0 x 0: unreadable
    QColor bottom;  // opaque
    QColor accent;  // opaque; the bottom colour when the picture has no accent
};
Facts measure(const QImage& image, const QColor& fallback);

struct SoftStats {
    QColor dark;
    QColor light;
    bool operator==(const SoftStats&) const = default;
};

// 192 px wide (height in proportion), blurred with the toolkit's blur.
// Null for an empty picture.
QImage makeSoft(const QImage& image);
// Luminance-sorted quartiles over every second pixel of every second row:
// the averages of the darkest and of the lightest quarter; mid grey for an
// empty picture.
SoftStats softStats(const QImage& soft);

// The smallest wash alpha, from `base` up in steps of 0.02 and at most 0.96,
// that keeps text readable: over the light statistic in the dark theme the
// blend must reach a luminance of at most 0.22, over the dark one in the
// light theme at least 0.55. Without statistics: `base`.
double washAlpha(const std::optional<SoftStats>& stats, const QColor& wash, bool dark, double base);

// Decodes bytes with their stored orientation applied; null and `error`
// set when they do not make a picture.
QImage decode(const QByteArray& bytes, QString* error = nullptr);
// Decodes at most `width` pixels wide (height in proportion); never enlarges.
QImage decodeScaled(const QByteArray& bytes, int width);

struct Analysis {
    bool decoded = false;
    Facts facts;
    QByteArray softPng;  // empty when not asked for or on failure
    QImage soft;
    SoftStats stats;
    QString error;
};
// Decodes once and answers what is asked: the facts, the soft copy or both.
Analysis analyse(const QByteArray& bytes, bool wantFacts, bool wantSoft, const QColor& fallback);

// The soft copy read back from its PNG, with its statistics.
struct SoftCopy {
    QImage image;
    SoftStats stats;
};
std::optional<SoftCopy> readSoftPng(const QByteArray& png);

}  // namespace BgAnalysis
