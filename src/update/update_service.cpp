/*
 * Finds the newest published update, asking the manifest first and the storage listing second.
 * Failures of the manifest end as an empty result and lead on to the listing, whose failures are
 * thrown to the caller. The service must outlive its running tasks, because they read its
 * addresses after the network wait.
 */
#include "update/update_service.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <stdexcept>

#include "services/object_storage.h"
#include "services/public_http.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> _strictUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call. hasError() is meaningful only after the text has been decoded.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

}  // namespace

UpdateService::UpdateService(QUrl manifestUri, QUrl listingUri)
    : m_manifestUri(std::move(manifestUri)), m_listingUri(std::move(listingUri)) {}

QUrl UpdateService::defaultManifestUri() { return QUrl(ObjectStorage::url({u"exe"_s, u"update.json"_s})); }

QUrl UpdateService::defaultListingUri() { return QUrl(ObjectStorage::base() + u"/?prefix=exe/&max-keys=1000"_s); }

QCoro::Task<std::optional<UpdateInfo>> UpdateService::fetchLatest() {
    auto manifestFetch = fetchManifest();
    // A manifest that can be read wins even if the listing holds a newer version; the listing is
    // then not fetched.
    if (auto manifest = co_await std::move(manifestFetch)) co_return manifest;
    auto listingFetch = fetchListing();
    co_return co_await std::move(listingFetch);
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::fetchManifest() {
    // Whatever goes wrong here, the listing decides instead.
    // Named first: GCC 12 destroys temporaries of a co_await expression twice.
    auto fetching = PublicHttp::get(m_manifestUri, fetchLimit, {.maxBytes = kManifestMaxBytes, .json = true});
    const PublicReply reply = co_await std::move(fetching);
    if (!reply.ok()) co_return std::nullopt;
    const auto text = _strictUtf8(reply.body);
    if (!text) co_return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) co_return std::nullopt;
    try {
        co_return UpdateInfo::fromJson(doc.object(), m_manifestUri);
    } catch (const UpdateFormatError&) {
        // Catches a manifest without a version or with an unusable address, so that it too falls
        // back to the listing.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::fetchListing() {
    auto fetching = PublicHttp::get(m_listingUri, fetchLimit,
                                    {.maxBytes = kListingMaxBytes, .json = false, .accept = "application/xml"});
    const PublicReply reply = co_await std::move(fetching);
    if (reply.outcome == PublicReply::Outcome::TimedOut) throw UpdateException(u"检查更新超时，请稍后再试"_s);
    // A refusal is told as one even when its page was too long to read.
    if (reply.status > 0 && reply.status != 200) throw UpdateException(u"检查更新失败（%1）"_s.arg(reply.status));
    if (reply.tooLarge) throw UpdateException(u"更新信息异常，请稍后再试"_s);
    // Comes last of the reply checks, as the more exact messages for a timeout, a refusal and an
    // oversized page would otherwise be lost in this general one.
    if (reply.outcome != PublicReply::Outcome::Reply) throw UpdateException(u"检查更新失败，请检查网络"_s);
    const auto text = _strictUtf8(reply.body);
    if (!text) throw std::runtime_error("update listing is not UTF-8");
    // A listing without a matching installer gives an empty result, not an error.
    co_return UpdateInfo::latestFromListing(*text, m_listingUri);
}

InstalledVersion UpdateService::installedVersionNow() {
    // Worked out once, on the first call. A build with an empty version text reports 3.9.5, whose
    // code must be kept in step by hand: 3 × 1000 + 9 × 100 + 5 = 3905.
    static const InstalledVersion v = [] {
        const QString text = QStringLiteral(TOVRA_VERSION).trimmed();
        if (text.isEmpty()) return InstalledVersion{u"3.9.5"_s, 3905};
        return InstalledVersion{text, UpdateInfo::versionCodeOf(text)};
    }();
    return v;
}

QCoro::Task<InstalledVersion> UpdateService::installedVersion() { co_return installedVersionNow(); }
