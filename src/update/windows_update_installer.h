#pragma once
// The Windows hand-over: a hidden PowerShell runs the installer silently,
// writes a start marker, asks the running app to close, waits for the
// installer, logs its exit code and starts the updated app. The steps go to
// PowerShell as a command, not as a script file, so the machine's script
// policy is never bypassed and no file in a temporary folder can be swapped
// before it runs. The marker's name is random for each attempt.

#include <QStringList>
#include <chrono>
#include <functional>

#include "update/update_installer.h"

class WindowsUpdateInstaller : public UpdateInstaller {
public:
    static constexpr std::chrono::milliseconds kLauncherWait{8000};
    static constexpr std::chrono::milliseconds kLauncherPoll{200};

    // Starts a program without waiting for it; true when it started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    // The defaults start processes for real and use the system's
    // temporary folder for the marker.
    explicit WindowsUpdateInstaller(Launcher launch = {}, QString markerFolder = {});

    QCoro::Task<bool> canInstall() override;
    QCoro::Task<InstallResult> install(QString path, QString sha256) override;
    QCoro::Task<bool> waitForLauncher() override;
    bool openDownloadPage(const QUrl& url) override;

    // A PowerShell single-quoted literal: inner single quotes doubled.
    static QString psLiteral(const QString& value);
    // The PowerShell steps, on one line.
    static QString applyCommand(const QString& installer, const QString& current, const QString& marker);
    static QStringList powershellArguments(const QString& command);

    // How long waitForLauncher looks for the marker (tests shorten it).
    std::chrono::milliseconds launcherWait = kLauncherWait;

    // The marker of the last attempt (empty before the first).
    QString markerPath() const { return m_marker; }

private:
    Launcher m_launch;
    QString m_markerFolder;
    QString m_marker;
};
