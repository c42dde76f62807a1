#pragma once
// The Linux hand-over: after the digest check the desktop takes over. A
// Linux package opens with the system's handler (the software centre), or
// its folder is shown when nothing opens it; the app stays open meanwhile.
// An installer for another system (a Windows setup) is never handed on.

#include <functional>

#include "update/update_installer.h"

class LinuxUpdateInstaller : public UpdateInstaller {
public:
    using Opener = std::function<bool(const QUrl&)>;
    // The default opener is the desktop's (QDesktopServices).
    explicit LinuxUpdateInstaller(Opener open = {});

    QCoro::Task<bool> canInstall() override;
    QCoro::Task<InstallResult> install(QString path, QString sha256) override;
    QCoro::Task<bool> waitForLauncher() override;
    bool openDownloadPage(const QUrl& url) override;
    bool takes(const QString& fileName) const override { return isLinuxPackage(fileName); }
    bool endsAppForInstall() const override { return false; }

    // .deb, .rpm and .AppImage open as packages.
    static bool isLinuxPackage(const QString& fileName);
    // Why an installer for another system is refused.
    static QString notForThisSystemMessage(const QString& fileName);

private:
    Opener m_open;
    bool m_handedOver = false;
};
