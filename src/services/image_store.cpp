/*
 * Serves picture bytes from memory, then from a file named after the URL, then by download. load()
 * joins the entry in the pending table for its URL or starts one; loadInto() fills that entry's
 * promise, and the waiting callers put the bytes in memory. The shared State has no lock, so the
 * store is to be used from one thread; worker jobs get only copies of paths and bytes.
 */
#include "services/image_store.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPromise>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "services/public_http.h"
#include "toolkit/bounded_bytes.h"
#include "toolkit/clock.h"
#include "toolkit/memory_trim.h"

namespace {

using MaybeBytes = std::optional<QByteArray>;

struct State {
    BoundedBytes memory{ImageStore::kMaxEntries, ImageStore::kMaxMemoryBytes};
    // Loads still running, by URL. load() adds the entry and loadInto() takes it out just before
    // it finishes the promise.
    QHash<QString, QFuture<MaybeBytes>> pending;
    QString dir;
    bool pruneStarted = false;
    QFuture<CacheFiles::PruneResult> prune;
    bool trimRegistered = false;
};

State& state() {
    static State s;
    // The trim handler comes back here through clearMemory(); the flag is already set by then, so
    // it is not registered a second time.
    if (!s.trimRegistered) {
        s.trimRegistered = true;
        MemoryTrim::addHandler(QStringLiteral("imageStore"), [] { ImageStore::clearMemory(); });
    }
    return s;
}

void putMemory(const QString& url, const QByteArray& bytes) { state().memory.put(url, bytes); }

// Worker: the file's bytes when they still make a picture; an empty or
// broken file is deleted so the picture is downloaded again.
QByteArray readValid(const QString& path) {
    if (!QFile::exists(path)) return {};
    QByteArray bytes = CacheFiles::readAll(path);
    if (bytes.isEmpty() || !CacheFiles::decodes(bytes, ImageStore::kDecodeLimitMb)) {
        QFile::remove(path);
        return {};
    }
    return bytes;
}

// Worker: a downloaded body is kept only when it is a picture within the
// pixel cap.
QByteArray acceptDownload(const QByteArray& body, const QString& path) {
    if (!CacheFiles::decodes(body, ImageStore::kDecodeLimitMb)) return {};
    CacheFiles::writeAtomic(path, body);  // a failed write only costs a later download
    return body;
}

// A plain GET: no token, no cookies, no header of ours, whatever the
// shared manager has seen before.
QCoro::Task<QByteArray> download(QString url) {
    const std::chrono::milliseconds limit(ImageStore::kTimeoutMs);
    const PublicReply reply =
        co_await PublicHttp::get(QUrl(url), limit, {.maxBytes = ImageStore::kMaxDownloadBytes, .json = false});
    // Every kind of failed reply turns into empty bytes, which loadInto() treats as a miss.
    co_return reply.ok() ? reply.body : QByteArray();
}

QCoro::Task<> loadInto(QString url, std::shared_ptr<QPromise<MaybeBytes>> promise) {
    MaybeBytes result;
    const QString path = ImageStore::filePath(url);
    // Without a cache folder neither the disk nor the network is tried, and the result stays
    // nullopt.
    if (!path.isEmpty()) {
        auto diskJob = QtConcurrent::run(readValid, path);
        QByteArray bytes = co_await diskJob;
        if (bytes.isEmpty()) {
            const QByteArray body = co_await download(url);
            if (!body.isEmpty()) {
                auto checkJob = QtConcurrent::run(acceptDownload, body, path);
                bytes = co_await checkJob;
            }
        }
        if (!bytes.isEmpty()) result = bytes;
    }
    // The entry goes whether the load worked or not, so a failure is not remembered: the next
    // load() of this URL starts afresh.
    state().pending.remove(url);
    promise->addResult(result);
    promise->finish();
}

}  // namespace

QString ImageStore::folder() {
    State& s = state();
    if (!s.dir.isEmpty()) return s.dir;
    const QString root = CacheFiles::cacheRoot();
    if (root.isEmpty()) return {};
    const QString dir = QDir(root).filePath(QStringLiteral("img-cache"));
    if (!CacheFiles::ensureDir(dir)) return {};
    // Remembered only on success, so a folder that could not be made is tried again at the next
    // call.
    s.dir = dir;
    if (!s.pruneStarted) {
        s.pruneStarted = true;
        const QDateTime now = Clock::now();
        // Runs on a worker so the first caller does not wait for it; the time is taken beforehand,
        // on the calling thread.
        s.prune = QtConcurrent::run(
            [dir, now] { return CacheFiles::prune(dir, {kDiskMaxBytes, -1, kDiskMaxAgeSecs}, now); });
    }
    return dir;
}

QString ImageStore::filePath(const QString& url) {
    const QString dir = folder();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(CacheFiles::sha1Name(url) + QStringLiteral(".img"));
}

QCoro::Task<std::optional<QByteArray>> ImageStore::load(QString url) {
    if (url.isEmpty()) co_return std::nullopt;
    if (auto hit = peek(url)) co_return hit;
    State& s = state();
    QFuture<MaybeBytes> shared = s.pending.value(url);
    // value() gives a default, invalid future when the URL has no entry, meaning that no load is
    // running.
    if (!shared.isValid()) {
        auto promise = std::make_shared<QPromise<MaybeBytes>>();
        promise->start();
        shared = promise->future();
        // Inserted before loadInto() starts: with no cache folder that coroutine runs to its end
        // inside the call, and an entry added afterwards would never be removed.
        s.pending.insert(url, shared);
        loadInto(url, promise);  // runs on; finishes the promise however it ends
    }
    const MaybeBytes result = co_await shared;
    if (!result || result->isEmpty()) co_return std::nullopt;
    putMemory(url, *result);
    co_return MaybeBytes(*result);
}

std::optional<QByteArray> ImageStore::peek(const QString& url) { return state().memory.peek(url); }

QCoro::Task<> ImageStore::put(QString url, QByteArray bytes) {
    if (url.isEmpty() || bytes.isEmpty()) co_return;
    // Memory comes first, so peek() finds the picture while the file is still being written.
    putMemory(url, bytes);
    const QString path = filePath(url);
    if (path.isEmpty()) co_return;
    auto job = QtConcurrent::run([path, bytes] { return CacheFiles::writeAtomic(path, bytes); });
    co_await job;
}

void ImageStore::clearMemory() { state().memory.clear(); }

int ImageStore::memoryCount() { return state().memory.count(); }
qint64 ImageStore::memoryBytes() { return state().memory.total(); }

void ImageStore::resetForTests() {
    State& s = state();
    // The running prune still works on the old folder, so it has to end before that folder is
    // forgotten. trimRegistered stays set, as the handler remains registered.
    if (s.prune.isValid()) s.prune.waitForFinished();
    clearMemory();
    s.pending.clear();
    s.dir.clear();
    s.pruneStarted = false;
    s.prune = {};
}

QFuture<CacheFiles::PruneResult> ImageStore::pruneForTests() { return state().prune; }
