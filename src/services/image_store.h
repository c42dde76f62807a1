#pragma once
// Encoded bytes of remote pictures (post pictures, avatars, recipe covers)
// by URL: a bounded map in memory and one file per URL in "img-cache" under
// the cache folder, so a picture seen once shows at once and survives a
// restart. A miss on both fetches the URL. Concurrent loads of one URL share
// one disk read and one download. Nothing here raises; every failure is a
// miss. Decoding (to check files and downloads) runs on workers.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <optional>

#include "services/cache_files.h"

class ImageStore {
public:
    static constexpr int kMaxEntries = 80;
    static constexpr qint64 kMaxMemoryBytes = 25165824;  // 24 MiB
    static constexpr qint64 kDiskMaxBytes = 268435456;   // 256 MiB
    static constexpr qint64 kDiskMaxAgeSecs = 5184000;   // 60 days
    static constexpr int kTimeoutMs = 15000;
    // Other users' pictures are untrusted: a body above this size, or a
    // picture that would decode to more than this many MiB, is refused.
    static constexpr qint64 kMaxDownloadBytes = 20 << 20;
    static constexpr int kDecodeLimitMb = 128;

    // Memory, then the file, then the network; nullopt for an empty URL and
    // for every failure.
    static QCoro::Task<std::optional<QByteArray>> load(QString url);
    // From memory only, at once (a view's first frame).
    static std::optional<QByteArray> peek(const QString& url);
    // Keeps bytes the app already has (an upload) under the URL, in memory
    // and on disk. Empty URL or bytes: nothing.
    static QCoro::Task<> put(QString url, QByteArray bytes);
    // Empties the memory level; files stay.
    static void clearMemory();

    static int memoryCount();
    static qint64 memoryBytes();
    // The folder, created when missing; empty when it cannot be had.
    static QString folder();
    static QString filePath(const QString& url);

    // Tests: forget everything the process remembers; wait for the prune.
    static void resetForTests();
    static QFuture<CacheFiles::PruneResult> pruneForTests();
};
