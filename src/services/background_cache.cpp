/*
 * Keeps background pictures, their measured facts and their soft copies as files named after a
 * hash of the key. Each read or write first works out its path on the calling thread, then does
 * the file work in a QtConcurrent job and awaits it. An empty path means there is no folder, and
 * the call then ends without an error. The shared state holds the folder and the prune; it has no
 * lock, so the calls belong on one thread, and the jobs get copies instead of touching it.
 */
#include "services/background_cache.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "toolkit/clock.h"
#include "toolkit/json_number.h"
#include "toolkit/ordered_json.h"

namespace {

constexpr int kBackgroundDecodeLimitMb = 256;

struct CacheState {
    QString dir;  // remembered once found; cleared by a failed write
    // Stays true when a failed write clears dir, so finding the folder again does not start a
    // second prune.
    bool pruneStarted = false;
    QFuture<CacheFiles::PruneResult> prune;
};

CacheState& cacheState() {
    static CacheState s;
    return s;
}

void forgetFolder() { cacheState().dir.clear(); }

std::optional<int> intOf(const QJsonValue& v) {
    return readJsonInt(v, {.fraction = JsonNumberRules::Fraction::refuse, .saturate = false});
}

OrderedJson orNull(std::optional<int> v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }

}  // namespace

// Remembers only success: when the root is empty or the folder cannot be created, nothing is
// stored and the next call tries again. The first success also starts the prune.
QString BackgroundCache::folder() {
    CacheState& s = cacheState();
    // The remembered path is returned without looking at the disk. If the folder vanishes later, a
    // failed write clears dir, and the call after that creates the folder again.
    if (!s.dir.isEmpty()) return s.dir;
    const QString root = CacheFiles::cacheRoot();
    if (root.isEmpty()) return {};
    const QString dir = QDir(root).filePath(QStringLiteral("bg-cache"));
    if (!CacheFiles::ensureDir(dir)) return {};
    s.dir = dir;
    if (!s.pruneStarted) {
        s.pruneStarted = true;
        // Read here and copied into the job, so the age cutoff counts from this moment however
        // late the worker starts.
        const QDateTime now = Clock::now();
        s.prune = QtConcurrent::run([dir, now] {
            // The limits cover the whole folder, not each kind of file. A key with all three files
            // uses three of the 48 places, so 16 such keys fill it.
            return CacheFiles::prune(dir, {kMaxBytes, kMaxFiles, kMaxAgeSecs}, now);
        });
    }
    return dir;
}

// Not a pure lookup: through folder() the first call may create the folder and start the prune.
// The same holds for the two path methods below.
QString BackgroundCache::bytesPath(const QString& key) {
    const QString dir = folder();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(CacheFiles::sha1Name(key) + QStringLiteral(".bg"));
}

QString BackgroundCache::metaPath(const QString& key) {
    const QString dir = folder();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(CacheFiles::sha1Name(key) + QStringLiteral(".meta"));
}

QString BackgroundCache::softPath(const QString& key) {
    const QString dir = folder();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(CacheFiles::sha1Name(key) + QStringLiteral(".soft"));
}

QCoro::Task<std::optional<QByteArray>> BackgroundCache::readSoft(QString key) {
    const QString path = softPath(key);
    if (path.isEmpty()) co_return std::nullopt;
    auto job = QtConcurrent::run([path] {
        QByteArray b = CacheFiles::readAll(path);
        // Compares just the eight-byte PNG signature, which is much cheaper than the full decode
        // in readBytes. An empty array leaves here too, so a missing file never reaches the remove
        // below.
        if (b.isEmpty() || b.startsWith("\x89PNG\r\n\x1a\n")) return b;
        QFile::remove(path);
        return QByteArray();
    });
    QByteArray bytes = co_await job;
    if (bytes.isEmpty()) co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<> BackgroundCache::writeSoft(QString key, QByteArray png) {
    // An empty file would read back as missing, so nothing is written and any earlier copy stays.
    if (png.isEmpty()) co_return;
    const QString path = softPath(key);
    if (path.isEmpty()) co_return;
    auto job = QtConcurrent::run([path, png] { return CacheFiles::writeAtomic(path, png); });
    const bool ok = co_await job;
    // The folder may have been removed while the app runs. Forgetting it makes the next call check
    // and create it again; the bytes of this call are not written a second time.
    if (!ok) forgetFolder();
}

QCoro::Task<std::optional<QByteArray>> BackgroundCache::readBytes(QString key) {
    const QString path = bytesPath(key);
    if (path.isEmpty()) co_return std::nullopt;
    auto job = QtConcurrent::run([path] {
        QByteArray b = CacheFiles::readAll(path);
        // Decoding a large picture is slow, which is why the check runs inside the job and not
        // after the await.
        if (b.isEmpty() || CacheFiles::decodes(b, kBackgroundDecodeLimitMb)) return b;
        QFile::remove(path);  // broken: fetch it again rather than serve it
        return QByteArray();
    });
    QByteArray bytes = co_await job;
    if (bytes.isEmpty()) co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<> BackgroundCache::writeBytes(QString key, QByteArray bytes) {
    if (bytes.isEmpty()) co_return;
    const QString path = bytesPath(key);
    if (path.isEmpty()) co_return;
    auto job = QtConcurrent::run([path, bytes] { return CacheFiles::writeAtomic(path, bytes); });
    const bool ok = co_await job;
    if (!ok) forgetFolder();
}

QByteArray BackgroundCache::metaJson(int w, int h, int r, int g, int b, std::optional<int> ar, std::optional<int> ag,
                                     std::optional<int> ab) {
    return OrderedJson::object({{QStringLiteral("w"), w},
                                {QStringLiteral("h"), h},
                                {QStringLiteral("r"), r},
                                {QStringLiteral("g"), g},
                                {QStringLiteral("b"), b},
                                {QStringLiteral("ar"), orNull(ar)},
                                {QStringLiteral("ag"), orNull(ag)},
                                {QStringLiteral("ab"), orNull(ab)}})
        .toJson();
}

// Only the size is essential: w 0 with h 360 gives nullopt, since a picture without an area is no
// use. A bottom colour part that cannot be read becomes 0, while an accent part stays nullopt, so
// a caller can tell "no accent" from black.
std::optional<BackgroundMeta> BackgroundCache::parseMeta(const QByteArray& json) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const auto w = intOf(o.value(QLatin1String("w")));
    const auto h = intOf(o.value(QLatin1String("h")));
    if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
    BackgroundMeta m;
    m.w = *w;
    m.h = *h;
    m.r = intOf(o.value(QLatin1String("r"))).value_or(0);
    m.g = intOf(o.value(QLatin1String("g"))).value_or(0);
    m.b = intOf(o.value(QLatin1String("b"))).value_or(0);
    m.ar = intOf(o.value(QLatin1String("ar")));
    m.ag = intOf(o.value(QLatin1String("ag")));
    m.ab = intOf(o.value(QLatin1String("ab")));
    return m;
}

QCoro::Task<std::optional<BackgroundMeta>> BackgroundCache::readMeta(QString key) {
    const QString path = metaPath(key);
    if (path.isEmpty()) co_return std::nullopt;
    // A missing file arrives as empty text, which is not valid JSON, so parseMeta turns it into
    // nullopt. Damaged text is not deleted here; the next writeMeta replaces it.
    auto job = QtConcurrent::run([path] { return CacheFiles::readAll(path); });
    const QByteArray text = co_await job;
    co_return parseMeta(text);
}

QCoro::Task<> BackgroundCache::writeMeta(QString key, int w, int h, int r, int g, int b, std::optional<int> ar,
                                         std::optional<int> ag, std::optional<int> ab) {
    const QString path = metaPath(key);
    if (path.isEmpty()) co_return;
    const QByteArray text = metaJson(w, h, r, g, b, ar, ag, ab);
    auto job = QtConcurrent::run([path, text] { return CacheFiles::writeAtomic(path, text); });
    const bool ok = co_await job;
    if (!ok) forgetFolder();
}

QCoro::Task<> BackgroundCache::touch(QString key) {
    const QString path = metaPath(key);
    if (path.isEmpty()) co_return;
    const QDateTime now = Clock::now();
    auto job = QtConcurrent::run([path, now] {
        QFile f(path);
        // Opening with ReadWrite creates a missing file, so without the exists() test a touch
        // would leave an empty .meta behind.
        if (!f.exists() || !f.open(QIODevice::ReadWrite)) return;
        f.setFileTime(now, QFileDevice::FileModificationTime);
    });
    co_await job;
}

void BackgroundCache::resetForTests() {
    CacheState& s = cacheState();
    // A prune still running could delete files while the next test fills the folder, so it has to
    // end before the state is replaced.
    if (s.prune.isValid()) s.prune.waitForFinished();
    s = CacheState{};
}

// Before folder() has succeeded once this is a default future with no result to take.
QFuture<CacheFiles::PruneResult> BackgroundCache::pruneForTests() { return cacheState().prune; }
