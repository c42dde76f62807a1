#pragma once
// Finds the newest update: the manifest on the object storage first, the
// bucket listing of installers when the manifest gives nothing.

#include <QCoro/QCoroTask>
#include <QUrl>
#include <chrono>
#include <optional>

#include "update/update_info.h"

class UpdateService {
public:
    static constexpr std::chrono::milliseconds kFetchLimit{8000};
    static constexpr qint64 kManifestMaxBytes = 524288;
    static constexpr qint64 kListingMaxBytes = 2097152;

    UpdateService(QUrl manifestUri, QUrl listingUri);

    // The addresses on the configured object storage.
    static QUrl defaultManifestUri();
    static QUrl defaultListingUri();

    // Throws UpdateException for a failed listing, std::runtime_error for a
    // listing that is not UTF-8.
    QCoro::Task<std::optional<UpdateInfo>> fetchLatest();

    // This build's own version; the same value for the whole process.
    static QCoro::Task<InstalledVersion> installedVersion();
    static InstalledVersion installedVersionNow();

    // The limit of each request, body included (tests shorten it).
    std::chrono::milliseconds fetchLimit = kFetchLimit;

    QUrl manifestUri() const { return m_manifestUri; }
    QUrl listingUri() const { return m_listingUri; }

private:
    QCoro::Task<std::optional<UpdateInfo>> fetchManifest();
    QCoro::Task<std::optional<UpdateInfo>> fetchListing();

    QUrl m_manifestUri;
    QUrl m_listingUri;
};
