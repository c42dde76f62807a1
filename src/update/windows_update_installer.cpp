/*
 * Hands a downloaded update to its installer through a hidden PowerShell that runs apart from the
 * app. install checks the file's digest, picks a marker path and launches the command; the command
 * writes the marker once the installer process exists, and waitForLauncher polls for it. The two
 * share m_marker, so install has to run first. openDownloadPage is a separate route, through the
 * browser.
 */
#include "update/windows_update_installer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QCoro/QCoroTimer>

#include "update/update_downloader.h"

using namespace Qt::StringLiterals;

WindowsUpdateInstaller::WindowsUpdateInstaller(Launcher launch, QString markerFolder)
    : m_launch(std::move(launch)), m_markerFolder(std::move(markerFolder)) {
    // An empty std::function throws when called, so the default is filled in here. startDetached
    // leaves a child that lives on after this app has closed, as the script needs.
    if (!m_launch) {
        m_launch = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
    if (m_markerFolder.isEmpty()) m_markerFolder = QDir::tempPath();
}

QCoro::Task<bool> WindowsUpdateInstaller::canInstall() { co_return true; }

QString WindowsUpdateInstaller::psLiteral(const QString& value) {
    QString inner = value;
    // PowerShell expands neither $ nor backticks between single quotes; it's becomes 'it''s'.
    inner.replace(u"'"_s, u"''"_s);
    return u"'"_s + inner + u"'"_s;
}

QString WindowsUpdateInstaller::applyCommand(const QString& installer, const QString& current, const QString& marker) {
    // No double quotes anywhere: the command travels as one argument.
    const QStringList steps{
        u"$ErrorActionPreference = 'SilentlyContinue'"_s,
        u"$installer = "_s + psLiteral(installer),
        u"$current = "_s + psLiteral(current),
        u"$marker = "_s + psLiteral(marker),
        u"$log = Join-Path $env:TEMP 'tovra_update.log'"_s,
        u"$p = Start-Process -FilePath $installer -ArgumentList "
        "'/VERYSILENT','/SUPPRESSMSGBOXES','/NORESTART','/CLOSEAPPLICATIONS','/RESTARTAPPLICATIONS' -PassThru"_s,
        u"if ($p) { Set-Content -LiteralPath $marker -Value '1' -Encoding Ascii }"_s,
        u"Start-Sleep -Seconds 1"_s,
        u"Get-Process -Name 'Tovra' | ForEach-Object { [void]$_.CloseMainWindow() }"_s,
        u"if ($p) { $p.WaitForExit()"_s
        u"; Add-Content -LiteralPath $log -Value ('installer exit=' + $p.ExitCode) -Encoding UTF8"_s
        u"; if ($p.ExitCode -eq 0) { $next = Join-Path $env:LOCALAPPDATA 'Programs\\Tovra\\Tovra.exe'"_s
        u"; if (Test-Path -LiteralPath $next) { Start-Process -FilePath $next }"_s
        u" elseif (Test-Path -LiteralPath $current) { Start-Process -FilePath $current } } }"_s,
    };
    // Each element has to be a whole statement, since the join puts a semicolon between them. The
    // last element is five adjacent literals forming one string: a semicolon before elseif would
    // break the script.
    return steps.join(u"; "_s);
}

QStringList WindowsUpdateInstaller::powershellArguments(const QString& command) {
    // -Command stays last because PowerShell takes everything after it as command text.
    return {u"-NoProfile"_s, u"-NonInteractive"_s, u"-WindowStyle"_s, u"Hidden"_s, u"-Command"_s, command};
}

QCoro::Task<InstallResult> WindowsUpdateInstaller::install(QString path, QString sha256) {
    const QFileInfo file(path);
    if (!file.isFile()) co_return InstallResult{InstallStatus::failed, missingFileMessage()};
    // Stays empty when no expected sum was given, and the check below counts that as a mismatch,
    // so an update without a sum is never started.
    std::optional<QString> digest;
    if (!sha256.isEmpty()) {
        auto hashing = fileSha256Async(file.absoluteFilePath());
        digest = co_await std::move(hashing);
    }
    if (!digest || *digest != sha256.toLower()) {
        QFile::remove(path);
        co_return InstallResult{InstallStatus::failed, badDigestMessage()};
    }

    // A fresh random name: a marker of an earlier attempt, or one planted
    // by someone else, can never pass for this start.
    const QString token = QString::number(QRandomGenerator::system()->generate64(), 16) +
                          QString::number(QRandomGenerator::system()->generate64(), 16);
    m_marker = QDir(m_markerFolder).filePath(u"tovra_update_started_"_s + token);
    QFile::remove(m_marker);

    const QString command =
        applyCommand(QDir::toNativeSeparators(file.absoluteFilePath()),
                     QDir::toNativeSeparators(QCoreApplication::applicationFilePath()), QDir::toNativeSeparators(m_marker));
    // Success here only means PowerShell started; whether the installer did is known from the
    // marker, through waitForLauncher.
    if (!m_launch(u"powershell.exe"_s, powershellArguments(command)))
        co_return InstallResult{InstallStatus::failed, cannotStartMessage()};
    co_return InstallResult{InstallStatus::started, {}};
}

QCoro::Task<bool> WindowsUpdateInstaller::waitForLauncher() {
    if (m_marker.isEmpty()) co_return false;
    // Real elapsed time: a pinned app clock must not stretch the wait.
    const QDeadlineTimer deadline(launcherWait);
    // With the defaults, 8000 ms at 200 ms a step, this looks about 40 times. Finding the marker
    // removes it, so a second call for the same attempt finds nothing and times out.
    while (true) {
        if (deadline.hasExpired()) co_return false;
        if (QFileInfo::exists(m_marker)) {
            QFile::remove(m_marker);
            co_return true;
        }
        co_await QCoro::sleepFor(kLauncherPoll);
    }
}

bool WindowsUpdateInstaller::openDownloadPage(const QUrl& url) {
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0 || url.host().isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}
