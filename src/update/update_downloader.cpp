/*
 * Fetches an installer and returns its path only once the file's SHA-256 matches the one in the
 * UpdateInfo. download() first tries to reuse a file already in the folder, then removes other
 * files, streams the body to the target through callbacks, and checks status, size and digest in
 * that order. Callbacks and coroutine share the file, the byte counts and a write-failed flag. The
 * downloader must outlive the task, since its limits and client are read after a possible
 * suspension.
 */
#include "update/update_downloader.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "services/public_http.h"

using namespace Qt::StringLiterals;

namespace {

void _removeQuietly(const QString& path) {
    if (QFileInfo::exists(path)) QFile::remove(path);
}

}  // namespace

namespace {
QString& updateDirectoryOverride() {
    static QString folder;
    return folder;
}
}  // namespace

QString updateDownloadDirectory() {
    if (!updateDirectoryOverride().isEmpty()) return updateDirectoryOverride();
    // The user's own cache folder rather than a shared temporary folder,
    // so nobody else can plant or swap a file there.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/updates"_s;
}

void setUpdateDownloadDirectoryForTests(const QString& folder) { updateDirectoryOverride() = folder; }

std::optional<QString> fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The error check turns a read that broke off into nothing instead of the digest of a partial
    // file. An empty file still gives a digest.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError) return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<std::optional<QString>> fileSha256Async(QString path) {
    QFuture<std::optional<QString>> job = QtConcurrent::run([path] { return fileSha256(path); });
    co_return co_await job;
}

UpdateDownloader::UpdateDownloader(PublicHttpClient* client, QString directory)
    : m_client(client), m_directory(std::move(directory)) {}

QCoro::Task<QString> UpdateDownloader::download(UpdateInfo info, Progress progress) {
    const QString badDigest = u"安装包校验失败，请重新下载"_s;
    // Nothing is written for an installer that cannot be checked.
    if (!info.sha256) throw UpdateException(badDigest);

    QDir dir(m_directory);
    if (!dir.mkpath(u"."_s)) throw std::runtime_error("cannot create the update folder");
    const QString name = info.fileName();
    const QString target = dir.filePath(name);

    // Reuse needs a known size: with size 0 the installer is fetched again. A file that cannot be
    // read gives no digest, which never equals the one in info, so it is fetched again too.
    if (info.size > 0) {
        const QFileInfo existing(target);
        if (existing.isFile() && existing.size() == info.size) {
            auto hashing = fileSha256Async(target);
            const std::optional<QString> digest = co_await std::move(hashing);
            if (digest == info.sha256) {
                if (progress) progress(info.size, info.size);
                co_return target;
            }
        }
    }

    // The folder holds only the installer being fetched.
    const QFileInfoList others = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : others)
        if (f.fileName() != name) QFile::remove(f.absoluteFilePath());

    auto file = std::make_shared<QFile>(target);
    auto writeFailed = std::make_shared<bool>(false);
    auto total = std::make_shared<qint64>(info.size > 0 ? info.size : 0);
    auto received = std::make_shared<qint64>(0);

    PublicStreamOptions options;
    options.headLimit = headLimit;
    options.idleLimit = idleLimit;
    options.client = m_client;
    // A negative length counts as undeclared, and the size from info stands in: length -1 with
    // size 5000 gives a total of 5000, with size 0 a total of 0.
    options.onHead = [file, writeFailed, total, size = info.size](qint64 length) {
        *total = length >= 0 ? length : (size > 0 ? size : 0);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) *writeFailed = true;
    };
    options.onChunk = [file, writeFailed, total, received, progress](const QByteArray& chunk) {
        if (*writeFailed || file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            return false;
        }
        *received += chunk.size();
        if (progress) progress(*received, *total);
        return true;
    };

    // Named first: GCC 12 destroys temporaries of a co_await expression twice.
    auto streaming = PublicHttp::stream(info.url, std::move(options));
    const PublicStreamReply reply = co_await std::move(streaming);

    // Closes before removing, because Windows refuses to delete a file this process still holds
    // open.
    auto discard = [&] {
        file->close();
        _removeQuietly(target);
    };
    using O = PublicStreamReply::Outcome;
    switch (reply.outcome) {
    case O::HeadTimedOut: discard(); throw UpdateException(u"下载超时，请重试"_s);
    case O::NetworkError: discard(); throw UpdateException(u"下载失败，请检查网络"_s);
    case O::IdleTimedOut: discard(); throw UpdateException(u"下载超时，请重试"_s);
    case O::BrokenOff:
    case O::Stopped:
    case O::Closed: discard(); throw UpdateException(u"下载失败，请检查网络与存储空间"_s);
    case O::Complete: break;
    }
    // Complete only tells that the transfer ended; an error page can arrive whole too.
    if (reply.status != 200) {
        discard();
        throw UpdateException(u"下载失败（%1）"_s.arg(reply.status));
    }
    // If the file was never opened, an empty one is made here for the checks below to judge. An
    // earlier write failure stays set.
    if (!file->isOpen() && !file->open(QIODevice::WriteOnly | QIODevice::Truncate)) *writeFailed = true;
    const bool flushed = !*writeFailed && file->flush();
    file->close();
    // Buffered bytes may fail to reach the disk as late as flush or close, so both are checked
    // before the size.
    if (!flushed || file->error() != QFileDevice::NoError) {
        _removeQuietly(target);
        throw UpdateException(u"下载失败，请检查网络与存储空间"_s);
    }

    // Here the size from info outranks the declared length, the reverse of the progress total.
    // With size 5000 and 4096 bytes received the file is refused; with neither known, the digest
    // alone decides.
    const qint64 expected = info.size > 0 ? info.size : *total;
    if (expected > 0 && *received != expected) {
        _removeQuietly(target);
        throw UpdateException(u"安装包不完整，请重试"_s);
    }
    auto hashing = fileSha256Async(target);
    const std::optional<QString> digest = co_await std::move(hashing);
    if (digest != info.sha256) {
        _removeQuietly(target);
        throw UpdateException(badDigest);
    }
    co_return target;
}
