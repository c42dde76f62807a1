#pragma once
// Downloads an installer into the updates folder, streamed to disk, and
// hands it on only after its size and SHA-256 have been checked.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "update/update_info.h"

class PublicHttpClient;

// "<app cache folder>/updates"; not created here.
QString updateDownloadDirectory();
// Tests: a folder of the test's own in its place (empty: the usual one).
void setUpdateDownloadDirectoryForTests(const QString& folder);

// SHA-256 of a file read back in chunks, as 64 lower-case hex digits;
// nothing when the file cannot be read.
std::optional<QString> fileSha256(const QString& path);
// The same on a worker thread: an installer is tens of megabytes.
QCoro::Task<std::optional<QString>> fileSha256Async(QString path);

class UpdateDownloader {
public:
    static constexpr std::chrono::milliseconds kHeadLimit{30000};
    static constexpr std::chrono::milliseconds kIdleLimit{30000};

    using Progress = std::function<void(qint64 received, qint64 total)>;

    // The client belongs to the caller; closing it cancels the download.
    UpdateDownloader(PublicHttpClient* client, QString directory);

    // The path of the checked installer. Throws UpdateException, or
    // std::runtime_error when the folder cannot be made or listed. The
    // progress total is 0 when the size is unknown.
    QCoro::Task<QString> download(UpdateInfo info, Progress progress);

    // Limits of the transfer (tests shorten them).
    std::chrono::milliseconds headLimit = kHeadLimit;
    std::chrono::milliseconds idleLimit = kIdleLimit;

private:
    QPointer<PublicHttpClient> m_client;
    QString m_directory;
};
