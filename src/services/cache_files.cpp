/*
 * Blocking file helpers for caches: they find the root folders, name and write files, read them
 * back, prune a folder and check that a picture decodes. Failures come back as false or an empty
 * value. The only shared state is the pair of test overrides, which have no lock and so need to be
 * set before workers start.
 */
#include "services/cache_files.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace CacheFiles {

namespace {
// Empty means no override, and cacheRoot() then asks the platform.
QString& cacheOverride() {
    static QString s;
    return s;
}
QString& supportOverride() {
    static QString s;
    return s;
}
}  // namespace

QString cacheRoot() {
    if (!cacheOverride().isEmpty()) return cacheOverride();
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString supportRoot() {
    if (!supportOverride().isEmpty()) return supportOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void setRootsForTests(const QString& cache, const QString& support) {
    cacheOverride() = cache;
    supportOverride() = support;
}

QString sha1Name(const QString& key) {
    // A key may hold slashes or be longer than a file name can be; its digest has neither problem.
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool ensureDir(const QString& dir) {
    if (dir.isEmpty()) return false;
    QDir d(dir);
    return d.exists() || d.mkpath(QStringLiteral("."));
}

// The order matters: flush() hands Qt's own buffer to the system, and only what the system already
// holds can be forced to the disk.
static bool syncToDisk(QFile& f) {
    if (!f.flush()) return false;
#ifdef Q_OS_WIN
    return _commit(f.handle()) == 0;
#else
    return ::fsync(f.handle()) == 0;
#endif
}

// The default twin lies beside the target, because a rename replaces in one step only within one
// file system. A caller's own tmpPath has to keep to that too.
bool writeAtomic(const QString& path, const QByteArray& bytes, const QString& tmpPath) {
    const QString tmp = tmpPath.isEmpty()
                            ? path + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate64(), 0, 16)
                            : tmpPath;
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        // A short write counts as a failure. Syncing before the rename keeps a power cut from
        // leaving the final name on a file whose contents never arrived.
        const bool ok = f.write(bytes) == bytes.size() && syncToDisk(f);
        // Closed before the rename, since Windows can refuse to move an open file.
        f.close();
        if (!ok) {
            QFile::remove(tmp);
            return false;
        }
    }
    // QFile::rename refuses to replace an existing file; the standard rename
    // replaces it in one step on both POSIX and Windows.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tmp.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec) {
        // The file already at path is untouched at this point, so readers still get the old
        // contents.
        QFile::remove(tmp);
        return false;
    }
    return true;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Every regular file counts, whatever its ending, so a .tmp twin left by a crash also ages out.
PruneResult prune(const QString& dir, const PruneLimits& limits, const QDateTime& now) {
    PruneResult result;
    struct Entry {
        QString path;
        qint64 mtimeMs;
        qint64 size;
    };
    std::vector<Entry> files;
    qint64 total = 0;
    const QFileInfoList infos =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::NoSort);
    files.reserve(size_t(infos.size()));
    for (const QFileInfo& fi : infos) {
        if (fi.isSymLink() || !fi.isFile()) continue;
        const QDateTime m = fi.lastModified();
        // Without a time the file cannot be ranked, so it is neither counted nor deleted.
        if (!m.isValid()) continue;
        files.push_back({fi.filePath(), m.toMSecsSinceEpoch(), fi.size()});
        total += fi.size();
    }
    result.scanned = int(files.size());
    if (files.empty()) return result;
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
        // Newest first, so the loop below keeps recent files; equal times fall back to the path to
        // give the same order on each run.
        if (a.mtimeMs != b.mtimeMs) return a.mtimeMs > b.mtimeMs;
        return a.path < b.path;
    });
    const qint64 cutoffMs = now.toMSecsSinceEpoch() - limits.maxAgeSecs * 1000;
    const bool countOk = limits.maxFiles < 0 || qsizetype(files.size()) <= limits.maxFiles;
    // After the sort the last entry is the oldest, so one comparison answers for the age of them
    // all.
    if (total <= limits.maxBytes && countOk && files.back().mtimeMs > cutoffMs) {
        result.keptBytes = total;
        return result;
    }
    qint64 kept = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const Entry& e = files[i];
        const bool tooOld = e.mtimeMs < cutoffMs;
        const bool tooMany = limits.maxFiles >= 0 && i >= size_t(limits.maxFiles);
        // A file that does not fit adds nothing to kept, so an older, smaller one may still stay.
        // With a limit of 10 and sizes 6, 5 and 3, the 5 would make 11 and goes, while the 3 makes
        // 9 and stays.
        const bool tooBig = kept + e.size > limits.maxBytes;
        if (tooOld || tooMany || tooBig) {
            QFile::remove(e.path);  // a failure leaves the file for the next start
            ++result.deleted;
        } else {
            kept += e.size;
        }
    }
    result.keptBytes = kept;
    return result;
}

static bool endsWithJpegEoi(const QByteArray& bytes) {
    // Some encoders pad after the marker; look at the last few bytes.
    const qsizetype from = std::max<qsizetype>(0, bytes.size() - 64);
    // For 1000 bytes the marker must start at 936 or later. A missing marker gives -1, which fails
    // even for short input because from is never below 0.
    return bytes.lastIndexOf(QByteArrayView("\xFF\xD9", 2)) >= from;
}

bool decodes(const QByteArray& bytes, int allocLimitMb) {
    if (bytes.isEmpty()) return false;
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    reader.setAllocationLimit(allocLimitMb);
    const QByteArray format = reader.format();
    if (format.isEmpty()) return false;
    if ((format == "jpeg" || format == "jpg") && !endsWithJpegEoi(bytes)) return false;
    const QImage img = reader.read();
    return !img.isNull();
}

}  // namespace CacheFiles
