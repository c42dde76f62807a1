#pragma once
// A scripted installer for tests: answers what the test sets and records
// what it was asked.
#include <QStringList>

#include "update/update_installer.h"

class FakeUpdateInstaller : public UpdateInstaller {
public:
    bool allow = true;
    InstallResult result{InstallStatus::started, {}};
    bool launcherStarts = true;
    QStringList installed;
    QList<QUrl> pages;
    int launcherWaits = 0;
    bool takesIt = true;  // whether the installer installs here at all
    bool endsApp = true;  // whether the app ends for the install

    QCoro::Task<bool> canInstall() override { co_return allow; }
    QCoro::Task<InstallResult> install(QString path, QString) override {
        installed.append(path);
        co_return result;
    }
    QCoro::Task<bool> waitForLauncher() override {
        ++launcherWaits;
        co_return launcherStarts;
    }
    bool takes(const QString&) const override { return takesIt; }
    bool endsAppForInstall() const override { return endsApp; }
    bool openDownloadPage(const QUrl& url) override {
        pages.append(url);
        return true;
    }
};
