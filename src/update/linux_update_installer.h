#pragma once
// The Linux hand-over: after the digest check the desktop takes over. A
// Linux package opens with the system's handler (the software centre);
// anything else (a Windows installer, an archive) is shown in its folder.
// Either way the install goes on outside the app.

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

    // .deb, .rpm and .AppImage open as packages.
    static bool isLinuxPackage(const QString& fileName);

private:
    Opener m_open;
    bool m_handedOver = false;
};
