#pragma once
// File chores shared by the on-disk caches: names by digest, writes that are
// never seen half-done, the size and age prune, and the decode check that
// keeps a broken file from being served. Everything here is synchronous and
// thread-safe; callers run it on a worker.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace CacheFiles {

// The app's cache and support folders (tests point both elsewhere).
QString cacheRoot();
QString supportRoot();
void setRootsForTests(const QString& cacheRoot, const QString& supportRoot);

// Lower-case hexadecimal SHA-1 of the key's UTF-8 bytes (40 characters).
QString sha1Name(const QString& key);

// Creates the folder (with missing parents) when needed; false when it
// cannot be had.
bool ensureDir(const QString& dir);

// Writes the bytes to a temporary twin, flushes them to the disk and moves
// the twin over the path. An empty tmpPath picks a twin unique to this call,
// so overlapping writes of one path never share a temporary file.
bool writeAtomic(const QString& path, const QByteArray& bytes, const QString& tmpPath = {});

// The file's bytes; empty when it is missing, empty or unreadable.
QByteArray readAll(const QString& path);

struct PruneLimits {
    qint64 maxBytes = 0;
    int maxFiles = -1;  // -1: no count limit
    qint64 maxAgeSecs = 0;
};

struct PruneResult {
    int scanned = 0;
    int deleted = 0;
    qint64 keptBytes = 0;
};

// Keeps the newest regular files (links are not followed) within the limits:
// a file older than now - maxAgeSecs goes, the file at position maxFiles and
// later goes, and a file that would bring the kept total above maxBytes
// goes. A folder already within every limit is left alone.
PruneResult prune(const QString& dir, const PruneLimits& limits, const QDateTime& now);

// True when the bytes decode as a whole picture within allocLimitMb of
// decoded pixels. A JPEG cut short still "decodes" (the rest is filled in
// grey), so a JPEG must also end with its end-of-image marker.
bool decodes(const QByteArray& bytes, int allocLimitMb);

}  // namespace CacheFiles
