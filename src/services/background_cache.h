#pragma once
// Downloaded background pictures and their measured facts (size, bottom and
// accent colour) in the folder "bg-cache" of the cache folder, so a
// background needs neither a download nor a decode on the next start.
// Per key: "<sha1>.bg" holds the bytes as downloaded, "<sha1>.meta" a JSON
// object {"w","h","r","g","b","ar","ag","ab"}, "<sha1>.soft" the small
// blurred PNG the soft backdrop draws. The folder prunes itself once
// per process to 48 files, 48 MiB and 30 days. Nothing here raises.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <optional>

#include "services/cache_files.h"

struct BackgroundMeta {
    int w = 0;
    int h = 0;
    int r = 0;
    int g = 0;
    int b = 0;
    std::optional<int> ar;
    std::optional<int> ag;
    std::optional<int> ab;
    bool operator==(const BackgroundMeta&) const = default;
};

class BackgroundCache {
public:
    static constexpr qint64 kMaxBytes = 50331648;  // 48 MiB
    static constexpr int kMaxFiles = 48;
    static constexpr qint64 kMaxAgeSecs = 2592000;  // 30 days

    // The bytes of a picture that still decodes; a file that does not is
    // deleted, so the caller downloads it again.
    static QCoro::Task<std::optional<QByteArray>> readBytes(QString key);
    static QCoro::Task<> writeBytes(QString key, QByteArray bytes);
    static QCoro::Task<std::optional<BackgroundMeta>> readMeta(QString key);
    static QCoro::Task<> writeMeta(QString key, int w, int h, int r, int g, int b, std::optional<int> ar,
                                   std::optional<int> ag, std::optional<int> ab);
    // The soft copy's PNG; null when missing, empty or not a PNG.
    static QCoro::Task<std::optional<QByteArray>> readSoft(QString key);
    static QCoro::Task<> writeSoft(QString key, QByteArray png);
    // Marks the metadata as used now, so the prune keeps it longer.
    static QCoro::Task<> touch(QString key);

    // The metadata file's text read back: null unless a JSON object whose
    // "w" and "h" are integers above 0.
    static std::optional<BackgroundMeta> parseMeta(const QByteArray& json);
    static QByteArray metaJson(int w, int h, int r, int g, int b, std::optional<int> ar, std::optional<int> ag,
                               std::optional<int> ab);

    // The folder, created when missing; empty when it cannot be had.
    static QString folder();
    static QString bytesPath(const QString& key);
    static QString metaPath(const QString& key);
    static QString softPath(const QString& key);

    // Tests: forget the folder and the prune; wait for the prune.
    static void resetForTests();
    static QFuture<CacheFiles::PruneResult> pruneForTests();
};
