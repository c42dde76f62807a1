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
    QString message;  // for the user; may be empty for a failure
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

    // The installer of this platform, or the one a test installed.
    static UpdateInstaller& instance();
    static void setInstanceForTests(std::unique_ptr<UpdateInstaller> installer);

    // Shared wording of the implementations.
    static QString missingFileMessage();
    static QString badDigestMessage();
    static QString cannotStartMessage();
};
