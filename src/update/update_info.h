#pragma once
// What an available update is, what is installed, and how versions compare.
// Versions compare as (major, minor, patch); the ×1000/×100 version code is
// kept only as the number the "skip this version" preference stores.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <optional>
#include <stdexcept>

// An updater failure whose message is shown to the user as it stands.
class UpdateException : public std::exception {
public:
    explicit UpdateException(QString message) : message(std::move(message)), m_what(this->message.toUtf8()) {}
    QString message;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// A manifest that cannot describe an update (its message says why).
class UpdateFormatError : public std::runtime_error {
public:
    explicit UpdateFormatError(const QString& message) : std::runtime_error(message.toStdString()), message(message) {}
    QString message;
};

struct InstalledVersion {
    QString version;
    qint64 versionCode = 0;
};

struct UpdateInfo {
    QString version;          // trimmed, never empty
    qint64 versionCode = 0;   // 0: unknown
    QUrl url;                 // absolute
    qint64 size = 0;          // bytes; 0: unknown
    QStringList notes;
    std::optional<QString> publishedAt;
    bool mandatory = false;
    std::optional<QString> sha256;  // 64 lower-case hex digits

    // Throws UpdateFormatError.
    static UpdateInfo fromJson(const QJsonObject& json, const QUrl& manifestUri);
    // The newest installer named in an object-storage listing (XML), if any.
    static std::optional<UpdateInfo> latestFromListing(const QString& listing, const QUrl& listingUri);

    // https, or plain http to a loopback address (the local back end).
    static bool isAllowedUrl(const QUrl& url);
    // A safe local file name for the installer.
    QString fileName() const;
    bool isNewerThan(const InstalledVersion& installed) const;

    // −1, 0 or 1 by (major, minor, patch); text without three numbers is 0.0.0.
    static int compareVersions(const QString& a, const QString& b);
    // major × 1000 + minor × 100 + patch, 0 without three numbers.
    static qint64 versionCodeOf(const QString& version);
};
