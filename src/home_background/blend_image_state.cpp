/*
 * Supplies home background pictures in three forms, each made once and shared: facts (size and
 * accent), a blurred soft copy, and a sharp image of a given width. Each request looks in memory,
 * then joins a run already in flight, and only then starts one; the run stores its result, leaves
 * its in-flight map and finishes the promise the callers await. Facts and soft copies are also
 * looked up in the disk cache before anything is decoded. Decoding happens on workers, while the
 * shared maps are touched only outside the worker jobs. clearMemory starts a new generation, which
 * keeps older measurements and downloads from storing.
 */
#include "home_background/blend_image_state.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QHash>
#include <QPromise>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>

#include "services/background_cache.h"
#include "services/public_http.h"
#include "toolkit/bounded_bytes.h"
#include "toolkit/clock.h"
#include "toolkit/image_cache.h"
#include "toolkit/memory_trim.h"

// ---- time of day

const QString& TovraTimeBackground::dawn() {
    static const QString s = QStringLiteral("assets/images/backgrounds/dawn.webp");
    return s;
}
const QString& TovraTimeBackground::day() {
    static const QString s = QStringLiteral("assets/images/backgrounds/day.webp");
    return s;
}
const QString& TovraTimeBackground::dusk() {
    static const QString s = QStringLiteral("assets/images/backgrounds/dusk.webp");
    return s;
}
const QString& TovraTimeBackground::night() {
    static const QString s = QStringLiteral("assets/images/backgrounds/night.webp");
    return s;
}

const QStringList& TovraTimeBackground::cycleOrder() {
    static const QStringList order{dawn(), day(), dusk(), night()};
    return order;
}

// Uses whole hours of the given time: 7:59 is still dawn, 8:00 is day, 19:59 is dusk, and 20:00 to
// 4:59 falls through to night.
QString TovraTimeBackground::assetFor(const QDateTime& local) {
    const int h = local.time().hour();
    if (h >= 5 && h <= 7) return dawn();
    if (h >= 8 && h <= 16) return day();
    if (h >= 17 && h <= 19) return dusk();
    return night();
}

// The hour bands must stay the same as in assetFor, otherwise the fallback colour would belong to
// another picture than the one shown.
QColor TovraTimeBackground::baseColorFor(const QDateTime& local) {
    const int h = local.time().hour();
    if (h >= 5 && h <= 7) return QColor::fromRgba(0xFFFDE3C8);
    if (h >= 8 && h <= 16) return QColor::fromRgba(0xFFFAEEDC);
    if (h >= 17 && h <= 19) return QColor::fromRgba(0xFFF8C4A8);
    return QColor::fromRgba(0xFF2A2E40);
}

QColor TovraTimeBackground::baseColor() { return baseColorFor(Clock::now()); }

// ---- blend image state

namespace {

using MaybeBytes = std::optional<QByteArray>;

// The three members describe one and the same copy and are replaced together by storeSoft.
struct Soft {
    QByteArray png;
    QImage image;
    BgAnalysis::SoftStats stats;
};

// Finished results sit next to the futures of runs still going, both under the same key. There is
// no lock: the worker jobs must not touch this state, they return values that the coroutines store
// afterwards.
struct BlendState {
    QHash<QString, BgInfo> cache;
    QHash<QString, QFuture<BgInfo>> inFlight;
    BoundedBytes downloads{BlendImageState::kMaxDownloads, BlendImageState::kMaxDownloadBytes};
    QHash<QString, QFuture<MaybeBytes>> networkInFlight;
    QHash<QString, Soft> soft;
    QHash<QString, QFuture<MaybeBytes>> softInFlight;
    QHash<QString, QFuture<QImage>> sharpInFlight;
    // Raised by clearMemory: work that started before it stores nothing.
    int generation = 0;
    bool trimRegistered = false;
};

BlendState& blendState() {
    static BlendState s;
    if (!s.trimRegistered) {
        // The flag is set before the handler is added, since the handler itself comes back through
        // blendState and must not register a second time.
        s.trimRegistered = true;
        MemoryTrim::addHandler(QStringLiteral("blendImage"), [] { BlendImageState::clearMemory(); });
    }
    return s;
}

// Atomic because the workers raise it. It counts attempts at a full decode for facts or soft
// copies, failed ones included; the scaled decodes of sharpInto are not counted.
std::atomic<int> g_decodes{0};

// Keys are either remote URLs or asset paths, and this prefix alone tells them apart; it covers
// https as well.
bool isHttp(const QString& key) { return key.startsWith(QLatin1String("http")); }

template <typename T>
std::shared_ptr<QPromise<T>> startedPromise() {
    // Held by shared pointer because the function that starts a run and the coroutine that
    // completes it both need the promise. It is started here so that its future can be handed out
    // before there is a result.
    auto p = std::make_shared<QPromise<T>>();
    p->start();
    return p;
}

template <typename T>
void finish(const std::shared_ptr<QPromise<T>>& p, T value) {
    // The result has to go in before finish, which closes the promise and wakes the waiting
    // callers.
    p->addResult(std::move(value));
    p->finish();
}

// The cached ".bg" file, else the download; what arrives is kept in memory
// before anyone is told, so a later caller never fetches it again.
QCoro::Task<> networkInto(QString url, std::shared_ptr<QPromise<MaybeBytes>> promise, int generation) {
    // The disk is asked first, so the network is used only for a picture that is not cached there.
    MaybeBytes result = co_await BackgroundCache::readBytes(url);
    if (result) {
        BackgroundCache::touch(url);  // not awaited
    } else {
        const QUrl address(url);
        const std::chrono::milliseconds limit(BlendImageState::kNetworkLimitMs);
        const PublicGetOptions options{.maxBytes = 0, .json = false};
        const PublicReply reply = co_await PublicHttp::get(address, limit, options);
        if (reply.ok() && !reply.body.isEmpty()) {
            result = reply.body;
            BackgroundCache::writeBytes(url, reply.body);  // not awaited
        } else if (reply.ok()) {
            qWarning("[tovra-bg] %s: background image is empty", qPrintable(url));
        }
    }
    BlendState& s = blendState();
    // After a clearMemory the map may already hold a newer run for the same URL, so an older run
    // must neither store its bytes nor remove that entry.
    if (s.generation == generation) {
        if (result) s.downloads.put(url, *result);
        s.networkInFlight.remove(url);
    }
    // Finished whatever the generation or outcome, because callers from before a clear still wait
    // on this future. A failure arrives as nullopt and is not kept, so the next request tries
    // again.
    finish(promise, result);
}

// Bytes of a remote picture: memory, the disk, or one download shared by
// every caller.
QCoro::Task<MaybeBytes> loadAndKeep(QString url) {
    BlendState& s = blendState();
    if (MaybeBytes held = s.downloads.peek(url)) co_return held;
    QFuture<MaybeBytes> shared = s.networkInFlight.value(url);
    if (!shared.isValid()) {
        auto promise = startedPromise<MaybeBytes>();
        shared = promise->future();
        // The entry goes in before the coroutine starts: a QCoro task runs at once up to its first
        // suspension, and networkInto removes the entry when it is done. The other way round, a
        // run that ended early would leave a stale entry behind.
        s.networkInFlight.insert(url, shared);
        networkInto(url, promise, s.generation);
    }
    co_return co_await shared;
}

void storeSoft(const QString& key, const QByteArray& png, const QImage& image, const BgAnalysis::SoftStats& stats) {
    // Inserted before the revision rises, so a listener that reacts at once already finds the new
    // copy.
    blendState().soft.insert(key, Soft{png, image, stats});
    BlendImageState::softRevision().setValue(BlendImageState::softRevision().value() + 1);
}

// Finds the facts by the cheapest way open: the stored record without any decoding, else the bytes
// and one decode on a worker. A picture that cannot be loaded or decoded yields an empty size and
// the time-of-day colour taken at the start.
QCoro::Task<BgInfo> measure(QString key) {
    const QColor base = TovraTimeBackground::baseColor();
    const bool http = isHttp(key);
    if (const auto meta = co_await BackgroundCache::readMeta(key)) {
        BackgroundCache::touch(key);  // not awaited
        // The view fetches through the same shared download, so the facts
        // need not wait for it.
        if (http && !blendState().downloads.peek(key)) loadAndKeep(key);
        // The stored accent counts only when all three of its channels are present; otherwise the
        // record's plain r, g, b are used.
        const bool accent = meta->ar && meta->ag && meta->ab;
        const QColor c = accent ? QColor(*meta->ar, *meta->ag, *meta->ab) : QColor(meta->r, meta->g, meta->b);
        co_return BgInfo{key, QSize(meta->w, meta->h), c};
    }
    QByteArray bytes;
    if (http) {
        if (MaybeBytes b = co_await loadAndKeep(key)) bytes = *b;
        if (bytes.isEmpty()) co_return BgInfo{key, {}, base};
    }
    // One decode gives the facts and, when it is not made yet, the soft copy
    // (a soft copy asked for meanwhile waits for this measurement).
    const bool wantSoft = !blendState().soft.contains(key);
    auto job = QtConcurrent::run([key, bytes, http, base, wantSoft] {
        // Asset files are read here on the worker, which keeps that file access off the calling
        // thread; remote bytes were fetched before.
        const QByteArray b = http ? bytes : BlendImageState::assetBytes(key);
        if (b.isEmpty()) return BgAnalysis::Analysis{};
        ++g_decodes;
        BgAnalysis::Analysis result = BgAnalysis::analyse(b, true, wantSoft, base);
        // The full decode is freed: its memory goes back once things are quiet.
        MemoryTrim::releaseFreedSoon();
        return result;
    });
    const BgAnalysis::Analysis a = co_await job;
    if (!a.decoded) co_return BgInfo{key, {}, base};
    const BgAnalysis::Facts& f = a.facts;
    BackgroundCache::writeMeta(key, f.size.width(), f.size.height(), f.bottom.red(), f.bottom.green(), f.bottom.blue(),
                               f.accent.red(), f.accent.green(), f.accent.blue());  // not awaited
    // Checked again because makeSoft may have stored a copy while the job ran. Skipping it avoids
    // a needless rise of the revision.
    if (wantSoft && !a.softPng.isEmpty() && !blendState().soft.contains(key)) {
        storeSoft(key, a.softPng, a.soft, a.stats);
        BackgroundCache::writeSoft(key, a.softPng);  // not awaited
    }
    co_return BgInfo{key, f.size, f.accent};
}

QCoro::Task<> measureInto(QString key, std::shared_ptr<QPromise<BgInfo>> promise, int generation) {
    const BgInfo info = co_await measure(key);
    BlendState& s = blendState();
    // Same rule as in networkInto: only a run of the current generation stores its result and
    // clears its entry. Failure values are stored too, so ensureReady does not measure that key
    // again until the cache is cleared.
    if (s.generation == generation) {
        s.cache.insert(key, info);
        s.inFlight.remove(key);
    }
    finish(promise, info);
}

QCoro::Task<MaybeBytes> makeSoft(QString key) {
    BlendState& s = blendState();
    // A measurement under way decodes the picture anyway and leaves the
    // soft copy behind.
    if (const QFuture<BgInfo> running = s.inFlight.value(key); running.isValid()) co_await running;
    // The wait above may have ended without a soft copy, for instance when the facts came from the
    // stored record, so the map decides and the search goes on if it is empty.
    if (const auto it = blendState().soft.constFind(key); it != blendState().soft.constEnd()) co_return it->png;

    if (const MaybeBytes png = co_await BackgroundCache::readSoft(key)) {
        const QByteArray data = *png;
        auto job = QtConcurrent::run([data] { return BgAnalysis::readSoftPng(data); });
        // A stored copy that cannot be read is passed over, and the code below makes a new one
        // from the full picture.
        if (const auto copy = co_await job) {
            storeSoft(key, data, copy->image, copy->stats);
            co_return data;
        }
    }

    QByteArray bytes;
    const bool http = isHttp(key);
    if (http) {
        if (MaybeBytes b = co_await loadAndKeep(key)) bytes = *b;
    }
    auto job = QtConcurrent::run([key, bytes, http] {
        const QByteArray b = http ? bytes : BlendImageState::assetBytes(key);
        if (b.isEmpty()) {
            BgAnalysis::Analysis a;
            a.error = QStringLiteral("the picture could not be loaded");
            return a;
        }
        ++g_decodes;
        // The grey is only the fallback for the facts, which are not asked for or read here.
        BgAnalysis::Analysis result = BgAnalysis::analyse(b, false, true, QColor(0x80, 0x80, 0x80));
        MemoryTrim::releaseFreedSoon();
        return result;
    });
    const BgAnalysis::Analysis a = co_await job;
    if (!a.decoded || a.softPng.isEmpty()) {
        qWarning("[tovra-soft] %s failed: %s\n", qPrintable(key), qPrintable(a.error));
        co_return std::nullopt;
    }
    // Another run may have stored a copy during the decode; returning that one keeps the callers
    // on the same bytes as softImage and softStats.
    if (const auto it = blendState().soft.constFind(key); it != blendState().soft.constEnd()) co_return it->png;
    storeSoft(key, a.softPng, a.soft, a.stats);
    BackgroundCache::writeSoft(key, a.softPng);  // not awaited
    co_return a.softPng;
}

QCoro::Task<> softInto(QString key, std::shared_ptr<QPromise<MaybeBytes>> promise) {
    const MaybeBytes png = co_await makeSoft(key);
    // No generation check is needed, since clearMemory leaves softInFlight alone and the entry is
    // still this run's own. A failure leaves nothing behind, so the next softFor starts over.
    blendState().softInFlight.remove(key);
    finish(promise, png);
}

QCoro::Task<> sharpInto(QString asset, QString url, MaybeBytes bytes, QString cacheKey, int width,
                        std::shared_ptr<QPromise<QImage>> promise) {
    QByteArray data;
    bool fromAsset = false;
    // The first source present wins: the bytes given, then the asset, then the URL. Without a
    // source, or when loading fails, the image stays null.
    if (bytes) {
        data = *bytes;
    } else if (!asset.isEmpty()) {
        fromAsset = true;
    } else if (!url.isEmpty()) {
        if (MaybeBytes held = blendState().downloads.peek(url)) {
            data = *held;
        } else if (MaybeBytes b = co_await loadAndKeep(url)) {
            data = *b;
        }
    }
    QImage image;
    if (fromAsset || !data.isEmpty()) {
        auto job = QtConcurrent::run([asset, data, fromAsset, width] {
            const QByteArray b = fromAsset ? BlendImageState::assetBytes(asset) : data;
            return b.isEmpty() ? QImage() : BgAnalysis::decodeScaled(b, width);
        });
        image = co_await job;
    }
    // Cached before the in-flight entry goes, so a later sharpFor finds one or the other while the
    // cache keeps the image. A null image is not cached and can be tried again.
    if (!image.isNull()) ImageCache::instance().insert(cacheKey, image);
    blendState().sharpInFlight.remove(cacheKey);
    finish(promise, image);
}

}  // namespace

// Reads from the Qt resources: "assets/images/backgrounds/day.webp" becomes
// ":/assets/images/backgrounds/day.webp". Runs on workers and therefore uses no shared state. A
// file that cannot be opened gives an empty array, which callers treat as a failed load.
QByteArray BlendImageState::assetBytes(const QString& key) {
    QFile f(QStringLiteral(":/") + key);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QCoro::Task<BgInfo> BlendImageState::ensureReady(QString key) {
    BlendState& s = blendState();
    if (const auto it = s.cache.constFind(key); it != s.cache.constEnd()) co_return *it;
    QFuture<BgInfo> shared = s.inFlight.value(key);
    if (!shared.isValid()) {
        auto promise = startedPromise<BgInfo>();
        shared = promise->future();
        // Registered before measureInto starts, for the same reason as in loadAndKeep: the run
        // removes this entry itself.
        s.inFlight.insert(key, shared);
        measureInto(key, promise, s.generation);
    }
    co_return co_await shared;
}

void BlendImageState::prefetchDecoded(const QString& key) {
    if (blendState().cache.contains(key)) return;
    ensureReady(key);  // not awaited
}

// Only looks and never starts a measurement; nullopt means not measured yet or cleared since.
std::optional<BgInfo> BlendImageState::cachedInfo(const QString& key) {
    const BlendState& s = blendState();
    const auto it = s.cache.constFind(key);
    if (it == s.cache.constEnd()) return std::nullopt;
    return *it;
}

std::optional<QByteArray> BlendImageState::peekBytes(const QString& url) { return blendState().downloads.peek(url); }

// Decodes on each call and caches nothing: the key is "custom" whatever the bytes, so two pictures
// would overwrite each other in the cache.
QCoro::Task<BgInfo> BlendImageState::infoForBytes(QByteArray bytes) {
    const QColor base = TovraTimeBackground::baseColor();
    auto job = QtConcurrent::run([bytes, base] {
        ++g_decodes;
        return BgAnalysis::analyse(bytes, true, false, base);
    });
    const BgAnalysis::Analysis a = co_await job;
    if (!a.decoded) co_return BgInfo{QStringLiteral("custom"), {}, base};
    co_return BgInfo{QStringLiteral("custom"), a.facts.size, a.facts.accent};
}

// Runs through the same steps as ensureReady, with the soft maps. Nullopt means that the copy
// could not be made.
QCoro::Task<std::optional<QByteArray>> BlendImageState::softFor(QString key) {
    BlendState& s = blendState();
    if (const auto it = s.soft.constFind(key); it != s.soft.constEnd()) co_return it->png;
    QFuture<MaybeBytes> shared = s.softInFlight.value(key);
    if (!shared.isValid()) {
        auto promise = startedPromise<MaybeBytes>();
        shared = promise->future();
        s.softInFlight.insert(key, shared);
        softInto(key, promise);
    }
    co_return co_await shared;
}

QImage BlendImageState::softImage(const QString& key) {
    const auto it = blendState().soft.constFind(key);
    return it == blendState().soft.constEnd() ? QImage() : it->image;
}

std::optional<BgAnalysis::SoftStats> BlendImageState::softStats(const QString& key) {
    const auto it = blendState().soft.constFind(key);
    if (it == blendState().soft.constEnd()) return std::nullopt;
    return it->stats;
}

double BlendImageState::washAlpha(const QString& key, const QColor& wash, bool dark, double base) {
    // Until the soft copy exists there are no statistics and the answer is base, so a view has to
    // ask again when softRevision rises.
    return BgAnalysis::washAlpha(softStats(key), wash, dark, base);
}

ValueNotifier<int>& BlendImageState::softRevision() {
    static ValueNotifier<int> n{0};
    return n;
}

ValueNotifier<double>& BlendImageState::bottomEdge() {
    static ValueNotifier<double> n{0.0};
    return n;
}

QString BlendImageState::sharpCacheKey(const QString& sourceKey, int width) {
    // Width 1080 and a source key k give "blend|1080|k". The key is appended after arg, which
    // leaves percent escapes in a URL untouched.
    return QStringLiteral("blend|%1|").arg(width) + sourceKey;
}

QImage BlendImageState::peekSharp(const QString& sourceKey, int width) {
    return ImageCache::instance().find(sharpCacheKey(sourceKey, width));
}

QCoro::Task<QImage> BlendImageState::sharpFor(QString asset, QString url, std::optional<QByteArray> bytes,
                                              QString sourceKey, int width) {
    // The cache key holds only sourceKey and width, not the asset, URL or bytes. The caller must
    // therefore give different pictures different source keys, or the first one is returned for
    // both.
    const QString cacheKey = sharpCacheKey(sourceKey, width);
    if (QImage hit = ImageCache::instance().find(cacheKey); !hit.isNull()) co_return hit;
    BlendState& s = blendState();
    QFuture<QImage> shared = s.sharpInFlight.value(cacheKey);
    if (!shared.isValid()) {
        auto promise = startedPromise<QImage>();
        shared = promise->future();
        s.sharpInFlight.insert(cacheKey, shared);
        sharpInto(asset, url, bytes, cacheKey, width, promise);
    }
    co_return co_await shared;
}

// Drops the facts, the downloads and their in-flight entries, but keeps the soft copies and the
// runs for soft and sharp images. Callers already waiting hold their own future and still get an
// answer, while a new request for the same key starts a fresh run.
void BlendImageState::clearMemory() {
    BlendState& s = blendState();
    s.cache.clear();
    s.inFlight.clear();
    s.downloads.clear();
    s.networkInFlight.clear();
    ++s.generation;
}

int BlendImageState::downloadCount() { return blendState().downloads.count(); }
qint64 BlendImageState::downloadBytes() { return blendState().downloads.total(); }
int BlendImageState::decodeCount() { return g_decodes.load(); }

void BlendImageState::resetForTests() {
    // This raises the generation, which is not set back to 0: otherwise a measurement left over
    // from an earlier test could match again and store its result.
    clearMemory();
    BlendState& s = blendState();
    s.soft.clear();
    s.softInFlight.clear();
    s.sharpInFlight.clear();
    softRevision().setValue(0);
    bottomEdge().setValue(0.0);
    g_decodes = 0;
}
