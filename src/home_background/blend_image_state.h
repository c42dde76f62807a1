#pragma once
// The process-wide memory of background pictures: what each one measured
// (size and accent), the downloaded bytes of remote ones, and the soft
// copies (small blurred PNGs) with their light and dark statistics. A
// picture is named by a key: an asset path ("assets/..."), an http(s) URL,
// or it comes as bytes (the user's own picture). Decoding, measuring and
// blurring run on workers; concurrent requests for one key share one job.
// Measured facts and soft copies also go to the background cache on disk,
// so the next start needs no decode. Nothing here raises.

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

#include "home_background/bg_analysis.h"
#include "toolkit/notifier.h"

// The time-of-day pictures every fallback uses.
class TovraTimeBackground {
public:
    static const QString& dawn();
    static const QString& day();
    static const QString& dusk();
    static const QString& night();
    // dawn, day, dusk, night: the order a double tap steps through.
    static const QStringList& cycleOrder();

    // By the hour of a local time: 5-7 dawn, 8-16 day, 17-19 dusk, else night.
    static QString assetFor(const QDateTime& local);
    static QColor baseColorFor(const QDateTime& local);
    // For the hour of now.
    static QColor baseColor();
};

// The measured facts of one picture.
struct BgInfo {
    QString key;    // the source key, or "custom" for bytes
    QSize size;     // 0 x 0 when the picture could not be read
    QColor color;   // the accent, opaque
    bool readable() const { return size.width() > 0 && size.height() > 0; }
};

class BlendImageState {
public:
    static constexpr int kMaxDownloads = 12;
    static constexpr qint64 kMaxDownloadBytes = 33554432;  // 32 MiB
    static constexpr int kNetworkLimitMs = 12000;
    static constexpr int kSharpWidth = 512;
    static constexpr int kCustomSoftWidth = 48;

    // The facts of a key: from memory, the disk's metadata, or a decode.
    // An unreadable key measures as zero size with the time-of-day base
    // colour and is not tried again until clearMemory.
    static QCoro::Task<BgInfo> ensureReady(QString key);
    // Starts ensureReady unless the key is already measured.
    static void prefetchDecoded(const QString& key);
    static std::optional<BgInfo> cachedInfo(const QString& key);
    // Downloaded bytes held in memory, or none.
    static std::optional<QByteArray> peekBytes(const QString& url);
    // Measures bytes on a worker; key "custom"; nothing is cached.
    static QCoro::Task<BgInfo> infoForBytes(QByteArray bytes);

    // The soft copy's PNG, or none when the picture cannot be read.
    static QCoro::Task<std::optional<QByteArray>> softFor(QString key);
    // The decoded soft copy for painting; null until softFor has made it.
    static QImage softImage(const QString& key);
    static std::optional<BgAnalysis::SoftStats> softStats(const QString& key);
    // The wash alpha that keeps text readable over the key's soft copy.
    static double washAlpha(const QString& key, const QColor& wash, bool dark, double base);
    // Rises by one whenever a soft copy is stored.
    static ValueNotifier<int>& softRevision();

    // Sharp pictures for the views, decoded on a worker at most 512 px wide
    // (48 px for the soft form of bytes) and kept in the app's decoded-image
    // cache. The cache key names the source and the width.
    static QString sharpCacheKey(const QString& sourceKey, int width);
    static QImage peekSharp(const QString& sourceKey, int width);
    // From an asset, from downloaded bytes, or from given bytes; a URL whose
    // bytes are not held is fetched. Null when nothing decodes.
    static QCoro::Task<QImage> sharpFor(QString asset, QString url, std::optional<QByteArray> bytes,
                                        QString sourceKey, int width);

    // Where the sharp picture ends on screen, in logical pixels from the
    // top; 0 until known. The home page sizes its hero by it.
    static ValueNotifier<double>& bottomEdge();

    // Memory pressure: drops the facts and the downloaded bytes (and what
    // is in flight); the soft copies stay.
    static void clearMemory();

    // Tests and benchmarks.
    static int downloadCount();
    static qint64 downloadBytes();
    static int decodeCount();  // full decodes run so far
    static void resetForTests();
    // The bytes of an asset key (":/" + key); empty when missing.
    static QByteArray assetBytes(const QString& key);
};
