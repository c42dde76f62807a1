#include "update/linux_update_installer.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>

#include "update/update_downloader.h"

using namespace Qt::StringLiterals;

LinuxUpdateInstaller::LinuxUpdateInstaller(Opener open) : m_open(std::move(open)) {
    if (!m_open) m_open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QCoro::Task<bool> LinuxUpdateInstaller::canInstall() { co_return true; }

bool LinuxUpdateInstaller::isLinuxPackage(const QString& fileName) {
    for (const auto* e : {u".deb", u".rpm", u".appimage"})
        if (fileName.endsWith(QStringView(e), Qt::CaseInsensitive)) return true;
    return false;
}

QCoro::Task<InstallResult> LinuxUpdateInstaller::install(QString path, QString sha256) {
    m_handedOver = false;
    const QFileInfo file(path);
    if (!file.isFile()) co_return InstallResult{InstallStatus::failed, missingFileMessage()};
    // Checked again here: the file may have changed since its download.
    std::optional<QString> digest;
    if (!sha256.isEmpty()) {
        auto hashing = fileSha256Async(file.absoluteFilePath());
        digest = co_await std::move(hashing);
    }
    if (!digest || *digest != sha256.toLower()) {
        QFile::remove(path);
        co_return InstallResult{InstallStatus::failed, badDigestMessage()};
    }
    const QUrl target = isLinuxPackage(file.fileName()) ? QUrl::fromLocalFile(file.absoluteFilePath())
                                                        : QUrl::fromLocalFile(file.absolutePath());
    if (!m_open(target)) co_return InstallResult{InstallStatus::failed, cannotStartMessage()};
    m_handedOver = true;
    co_return InstallResult{InstallStatus::started, {}};
}

QCoro::Task<bool> LinuxUpdateInstaller::waitForLauncher() {
    // The desktop answered at once when it took the file; nothing to wait for.
    const bool done = m_handedOver;
    m_handedOver = false;
    co_return done;
}

bool LinuxUpdateInstaller::openDownloadPage(const QUrl& url) {
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0 || url.host().isEmpty()) return false;
    return m_open(url);
}
