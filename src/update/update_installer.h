#pragma once
// Hands a downloaded, verified installer to the platform. Every
// implementation checks the file's SHA-256 again right before the hand-over,
// so a file changed after its download is never run.

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

enum class InstallStatus {
    started,     // the install runs outside the app now
    permission,  // the platform first needs the user's leave (not on the desktop)
    failed,
};

struct InstallResult {
    InstallStatus status = InstallStatus::failed;
    // For the user; may be empty for a failure. For a started install that
    // keeps the app open: where the install goes on.
    QString message;
};

class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;

    // Whether the app may install packages now.
    virtual QCoro::Task<bool> canInstall() = 0;
    // Never throws; problems come back as failed.
    virtual QCoro::Task<InstallResult> install(QString path, QString sha256) = 0;
    // Whether the install confirmed its start (within 8 s where it has to be
    // waited for).
    virtual QCoro::Task<bool> waitForLauncher() = 0;
    // The way on when the app cannot install an update itself: the
    // installer's address in the system browser.
    virtual bool openDownloadPage(const QUrl& url) = 0;
    // Whether an installer of this file name installs on this platform at
    // all; one that does not is never downloaded nor handed on.
    virtual bool takes(const QString& fileName) const { return !fileName.isEmpty(); }
    // Whether the app ends once the install has started (the installer
    // replaces it and starts it again); otherwise the app stays open.
    virtual bool endsAppForInstall() const { return true; }

    // The installer of this platform, or the one a test installed.
    static UpdateInstaller& instance();
    static void setInstanceForTests(std::unique_ptr<UpdateInstaller> installer);

    // Shared wording of the implementations.
    static QString missingFileMessage();
    static QString badDigestMessage();
    static QString cannotStartMessage();
    // The platform an installer file is made for, by its name ("Windows",
    // "Android", "macOS"); empty when the name does not tell.
    static QString platformOf(const QString& fileName);
};
