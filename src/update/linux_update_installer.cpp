/*
 * Hands a downloaded Linux package to the desktop rather than installing it itself. install()
 * checks that the file exists, its ending and its SHA-256, in that order, then opens it through
 * m_open, the same opener the download page uses. A successful hand-over is remembered in
 * m_handedOver, which waitForLauncher() reports, so that call belongs after install() has
 * finished.
 */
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
    // Only the end of the name counts, in any case: "app.DEB" passes, "app.deb.part" does not.
    for (const auto* e : {u".deb", u".rpm", u".appimage"})
        if (fileName.endsWith(QStringView(e), Qt::CaseInsensitive)) return true;
    return false;
}

QCoro::Task<InstallResult> LinuxUpdateInstaller::install(QString path, QString sha256) {
    // Cleared first, so a failed retry cannot report an earlier hand-over.
    m_handedOver = false;
    const QFileInfo file(path);
    if (!file.isFile()) co_return InstallResult{InstallStatus::failed, missingFileMessage()};
    if (!isLinuxPackage(file.fileName())) co_return InstallResult{InstallStatus::failed, notForThisSystemMessage(file.fileName())};
    // Checked again here: the file may have changed since its download.
    std::optional<QString> digest;
    // Without an expected hash the digest stays empty, and the test below deletes the file and
    // fails.
    if (!sha256.isEmpty()) {
        auto hashing = fileSha256Async(file.absoluteFilePath());
        digest = co_await std::move(hashing);
    }
    if (!digest || *digest != sha256.toLower()) {
        QFile::remove(path);
        co_return InstallResult{InstallStatus::failed, badDigestMessage()};
    }
    InstallResult started{InstallStatus::started, {}};
    // True means only that the desktop accepted the request, not that the package was installed.
    if (m_open(QUrl::fromLocalFile(file.absoluteFilePath()))) {
        started.message = u"安装包已交给系统的软件安装程序，按它的提示装好后，重新打开 Tovra 就是新版本。"_s;
    } else if (m_open(QUrl::fromLocalFile(file.absolutePath()))) {
        // Nothing here opens the package: its folder, so the user can.
        started.message = u"已打开安装包所在的文件夹，用系统的软件安装程序打开它，装好后重新打开 Tovra 就是新版本。"_s;
    } else {
        co_return InstallResult{InstallStatus::failed, cannotStartMessage()};
    }
    m_handedOver = true;
    co_return started;
}

QString LinuxUpdateInstaller::notForThisSystemMessage(const QString& fileName) {
    const QString platform = platformOf(fileName);
    return platform.isEmpty() ? u"这个安装包不是 Linux 安装包，不能在这台电脑上安装"_s
                              : u"这个安装包只适用于 "_s + platform + u"，不能在这台电脑上安装"_s;
}

QCoro::Task<bool> LinuxUpdateInstaller::waitForLauncher() {
    // The desktop answered at once when it took the file; nothing to wait for.
    const bool done = m_handedOver;
    // Each hand-over is reported once; a second call gives false until install() succeeds again.
    m_handedOver = false;
    co_return done;
}

bool LinuxUpdateInstaller::openDownloadPage(const QUrl& url) {
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0 || url.host().isEmpty()) return false;
    return m_open(url);
}
