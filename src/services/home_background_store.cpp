/*
 * Keeps one picture file on disk and hands its bytes back on request. Read, write and clear work
 * out the path on the calling thread, then queue the file work on a pool of one thread and await
 * it, so a read queued after a write finds the new bytes. When no path can be had, a read gives
 * nullopt and the other two do nothing.
 */
#include "services/home_background_store.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "services/cache_files.h"

namespace {

// One worker: a clear asked for after a write never overtakes it, and the
// one temporary twin is never written by two jobs at once.
QThreadPool* serial() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

}  // namespace

QString HomeBackgroundStore::filePath() {
    const QString root = CacheFiles::supportRoot();
    if (root.isEmpty() || !CacheFiles::ensureDir(root)) return {};
    return QDir(root).filePath(QStringLiteral("home-background.jpg"));
}

QCoro::Task<std::optional<QByteArray>> HomeBackgroundStore::read() {
    const QString path = filePath();
    if (path.isEmpty()) co_return std::nullopt;
    auto job = QtConcurrent::run(serial(), [path] { return CacheFiles::readAll(path); });
    QByteArray bytes = co_await job;
    // An empty result counts as no background at all.
    if (bytes.isEmpty()) co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<> HomeBackgroundStore::write(QByteArray bytes) {
    // Empty bytes leave the stored picture as it is; clear() is the way to remove it.
    if (bytes.isEmpty()) co_return;
    const QString path = filePath();
    if (path.isEmpty()) co_return;
    auto job = QtConcurrent::run(serial(), [path, bytes] {
        CacheFiles::writeAtomic(path, bytes, path + QStringLiteral(".tmp"));
    });
    co_await job;
}

QCoro::Task<> HomeBackgroundStore::clear() {
    const QString path = filePath();
    if (path.isEmpty()) co_return;
    auto job = QtConcurrent::run(serial(), [path] { QFile::remove(path); });
    co_await job;
}
