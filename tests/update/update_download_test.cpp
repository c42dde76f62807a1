/*
 * Follows an update from the server to the moment it is handed over for installation.
 * UpdateDownloader streams a file into a temporary folder and accepts it only when size and
 * SHA-256 match. The installers then hash the file again before passing it on, because it could
 * have changed in between. Opening and launching go through injected functions, so nothing is
 * really installed, and each failure is recognised by its message. The fixture holds one server,
 * folder and client per test, so a file left by one step can be reused by the next.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/public_http.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "update/linux_update_installer.h"
#include "update/update_downloader.h"
#include "update/windows_update_installer.h"

using tovra::test::HttpReply;
using tovra::test::waitTask;

namespace {

// Byte i is the letter at (i * 7) % 26, giving a, h, o, v, c and so on. The content depends only
// on the position, so payload(4999) equals payload(5000) without its last byte. The tests use this
// to build files of equal size that differ in one byte.
QByteArray payload(int n) {
    QByteArray b;
    b.reserve(n);
    for (int i = 0; i < n; ++i) b.append(char('a' + (i * 7) % 26));
    return b;
}

// Yields lower-case hex; tests that need the other case convert it themselves.
QString sha(const QByteArray& b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()); }

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed assertion leaves only this helper, not the calling test. Opening for writing
    // empties an existing file, so a second call replaces the content.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    // Describes a download that would succeed for this body; tests then spoil one field. A size of
    // 0 stands for unknown. The last part of the address becomes the file name on disk, which is
    // why the expected paths repeat it.
    UpdateInfo infoFor(const QByteArray& body, bool withSize = true) {
        UpdateInfo info;
        info.version = QStringLiteral("9.1.0");
        info.versionCode = 9100;
        info.url = QUrl(server.url(QStringLiteral("/exe/Tovra-v9.1.0-win64-setup.exe")));
        info.size = withSize ? body.size() : 0;
        info.sha256 = sha(body);
        return info;
    }
    // The folder is not created here. Tests that place files in it first must make it themselves.
    QString folder() const { return dir.path() + QStringLiteral("/updates"); }

    // The failure message of a download, empty when it succeeded.
    QString failureOf(UpdateDownloader& d, const UpdateInfo& info) {
        // Only UpdateException becomes a message; any other exception escapes and fails the test.
        // The progress list is not cleared, so reports from several calls add up.
        try {
            waitTask(d.download(info, [this](qint64 r, qint64 t) { progress.append({r, t}); }));
        } catch (const UpdateException& e) {
            return e.message;
        }
        return {};
    }

    tovra::test::TestServer server;
    QTemporaryDir dir;
    PublicHttpClient client;
    // Bytes received so far, then the expected total.
    QList<std::pair<qint64, qint64>> progress;
};

}  // namespace

TEST_F(UpdateDownloadTest, StreamsWithProgressAndClearsOlderFiles) {
    const QByteArray body = payload(300000);
    QList<QByteArray> chunks;
    // 300000 bytes in pieces of 60000 make five chunks. The pause between them gives the
    // downloader the chance to report progress more than once.
    for (int i = 0; i < body.size(); i += 60000) chunks.append(body.mid(i, 60000));
    server.route("GET", "/exe/Tovra-v9.1.0-win64-setup.exe", {.headers = {{"Content-Type", "application/octet-stream"}}, .chunks = chunks, .chunkIntervalMs = 5});
    QDir().mkpath(folder());
    writeFile(folder() + QStringLiteral("/Tovra-v9.0.0-win64-setup.exe"), "old installer");
    // A folder among the old files shows that the clean-up removes files only.
    QDir().mkpath(folder() + QStringLiteral("/keep"));

    UpdateDownloader d(&client, folder());
    const QString path = waitTask(d.download(infoFor(body), [this](qint64 r, qint64 t) { progress.append({r, t}); }));

    EXPECT_EQ(path, folder() + QStringLiteral("/Tovra-v9.1.0-win64-setup.exe"));
    EXPECT_EQ(readFile(path), body);
    // One file remains: the old installer is gone, and no partial file is left under another name.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("Tovra-v9.1.0-win64-setup.exe")});
    EXPECT_TRUE(QDir(folder() + QStringLiteral("/keep")).exists());
    // The loop below needs at least two reports to compare anything. The exact number is left
    // open, since network reads need not match the chunks sent.
    ASSERT_GE(progress.size(), 2);
    for (int i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
    EXPECT_EQ(progress.last(), std::make_pair(qint64(body.size()), qint64(body.size())));
    EXPECT_TRUE(server.lastRequest().header("Accept").isEmpty() || server.lastRequest().header("Accept") == "*/*");
}

TEST_F(UpdateDownloadTest, ReusesACompleteFileWithoutARequest) {
    const QByteArray body = payload(5000);
    QDir().mkpath(folder());
    writeFile(folder() + QStringLiteral("/Tovra-v9.1.0-win64-setup.exe"), body);
    // Survives because older files are cleared for a real download, not when the finished file is
    // reused.
    writeFile(folder() + QStringLiteral("/other.txt"), "stays when reused");

    UpdateDownloader d(&client, folder());
    EXPECT_EQ(failureOf(d, infoFor(body)), QString());
    EXPECT_EQ(server.requestCount(), 0);
    // Reuse still gives one report at the full size, so a progress display reaches its end.
    EXPECT_EQ(progress, (QList<std::pair<qint64, qint64>>{{5000, 5000}}));
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/other.txt")));

    // Same size, other bytes: fetched again.
    writeFile(folder() + QStringLiteral("/Tovra-v9.1.0-win64-setup.exe"), payload(4999) + "!");
    // The replaced file has 4999 + 1 = 5000 bytes, so the size matches and only the digest can
    // reveal the change.
    server.route("GET", "/exe/Tovra-v9.1.0-win64-setup.exe", {.body = body});
    EXPECT_EQ(failureOf(d, infoFor(body)), QString());
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(readFile(folder() + QStringLiteral("/Tovra-v9.1.0-win64-setup.exe")), body);
}

TEST_F(UpdateDownloadTest, FailuresLeaveNoFileBehind) {
    const QByteArray body = payload(4000);
    const QString target = folder() + QStringLiteral("/Tovra-v9.1.0-win64-setup.exe");
    struct Case {
        const char* what;
        HttpReply reply;
        // Decides whether the size is known beforehand. With it, 3000 of 4000 bytes is reported as
        // incomplete, not as a digest mismatch.
        bool withSize;
        // Spoils the expected digest instead of the bytes, for the row where the body itself is
        // intact.
        bool tamperDigest;
        const char* message;
    } cases[] = {
        {"fewer bytes than the known size", {.body = body.left(3000)}, true, false, "安装包不完整，请重试"},
        {"digest differs", {.body = payload(3999) + "?"}, true, false, "安装包校验失败，请重新下载"},
        {"digest differs, size unknown", {.body = body}, false, true, "安装包校验失败，请重新下载"},
        {"status not 200", {.status = 404, .body = "nope"}, true, false, "下载失败（404）"},
        {"broken off part-way", {.body = body, .closeMidReply = true}, true, false, "下载失败，请检查网络与存储空间"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Queues one reply for the next request. Each row sends a request because the row before
        // it left no file to reuse.
        server.enqueue(c.reply);
        UpdateInfo info = infoFor(body, c.withSize);
        if (c.tamperDigest) info.sha256 = sha("something else");
        UpdateDownloader d(&client, folder());
        EXPECT_EQ(failureOf(d, info), QString::fromUtf8(c.message));
        EXPECT_FALSE(QFile::exists(target));
    }
    // With the server stopped there is no response at all. That message names only the network,
    // while a transfer that breaks off part-way also mentions storage.
    server.stop();
    UpdateDownloader d(&client, folder());
    EXPECT_EQ(failureOf(d, infoFor(body)), QStringLiteral("下载失败，请检查网络"));
}

TEST_F(UpdateDownloadTest, NoDigestNoSizeAndTimeLimits) {
    const QByteArray body = payload(2000);
    // One downloader serves the whole test, so limits changed further down stay in force for later
    // steps.
    UpdateDownloader d(&client, folder());

    UpdateInfo noDigest = infoFor(body);
    noDigest.sha256.reset();
    EXPECT_EQ(failureOf(d, noDigest), QStringLiteral("安装包校验失败，请重新下载"));
    // A missing digest is refused before anything is requested or created, since the result could
    // never be verified.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(QDir(folder()).exists());

    // No size and no content length: no size check, the progress total is 0.
    progress.clear();
    server.enqueue({.chunks = {body.left(1000), body.mid(1000)}});
    EXPECT_EQ(failureOf(d, infoFor(body, false)), QString());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), std::make_pair(qint64(2000), qint64(0)));

    const QString target = folder() + QStringLiteral("/Tovra-v9.1.0-win64-setup.exe");
    // The download above left a complete, matching file. It would be reused without a request, and
    // the time limit would never come into play.
    QFile::remove(target);
    // Limits the wait for the response to begin: 150 ms against a reply held back for 600 ms.
    d.headLimit = std::chrono::milliseconds(150);
    server.enqueue({.body = body, .delayMs = 600});
    EXPECT_EQ(failureOf(d, infoFor(body)), QStringLiteral("下载超时，请重试"));

    // Raised again so that only the idle limit can expire. The response begins in time, and then
    // the 600 ms pause between two chunks exceeds 150 ms.
    d.headLimit = std::chrono::milliseconds(2000);
    d.idleLimit = std::chrono::milliseconds(150);
    QFile::remove(target);
    server.enqueue({.chunks = {body.left(1000), body.mid(1000)}, .chunkIntervalMs = 600});
    EXPECT_EQ(failureOf(d, infoFor(body)), QStringLiteral("下载超时，请重试"));
    // The first 1000 bytes may have arrived, but a partial download must not stand under the final
    // name.
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/Tovra-v9.1.0-win64-setup.exe")));
}

TEST_F(UpdateDownloadTest, ClosingTheClientCancels) {
    const QByteArray body = payload(3000);
    // Three chunks with pauses of 300 ms, so most of the body is still outstanding when the first
    // progress report arrives.
    server.enqueue({.chunks = {body.left(1000), body.mid(1000, 1000), body.mid(2000)}, .chunkIntervalMs = 300});
    UpdateDownloader d(&client, folder());
    QString message;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            // The client is closed from inside the progress callback, while the download is still
            // using it. The download must end with its usual exception, not hang or return a path.
            co_await d.download(infoFor(body), [&](qint64, qint64) { client.close(); });
        } catch (const UpdateException& e) {
            message = e.message;
        }
        done = true;
    };
    auto task = run();
    ASSERT_TRUE(tovra::test::waitUntil([&] { return done; }));
    EXPECT_EQ(message, QStringLiteral("下载失败，请检查网络与存储空间"));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/Tovra-v9.1.0-win64-setup.exe")));
}

TEST_F(UpdateDownloadTest, AVerifiedDownloadIsHandedToTheDesktopAndAChangedOneIsNot) {
    const QByteArray body = payload(70000);
    server.route("GET", "/linux/tovra_9.1.0_amd64.deb", {.body = body});
    UpdateInfo info = infoFor(body);
    // The address has to end in .deb, because the file name comes from it and the Linux installer
    // refuses a Windows setup file.
    info.url = QUrl(server.url(QStringLiteral("/linux/tovra_9.1.0_amd64.deb")));
    QList<QUrl> opened;
    LinuxUpdateInstaller installer([&](const QUrl& u) {
        opened.append(u);
        return true;
    });

    UpdateDownloader d(&client, folder());
    // An empty progress callback is allowed.
    const QString path = waitTask(d.download(info, {}));
    const InstallResult handed = waitTask(installer.install(path, *info.sha256));
    EXPECT_EQ(handed.status, InstallStatus::started);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(path)});

    // Swapped between the download and the hand-over: refused and removed.
    const QString again = waitTask(d.download(info, {}));
    EXPECT_EQ(server.requestCount(), 1);  // the complete file was reused
    // Again 70000 bytes, so a size comparison would not notice the swap; the installer has to hash
    // the file.
    writeFile(again, payload(69999) + "#");
    const InstallResult refused = waitTask(installer.install(again, *info.sha256));
    EXPECT_EQ(refused.status, InstallStatus::failed);
    EXPECT_EQ(refused.message, QStringLiteral("安装包校验失败，请重新下载"));
    EXPECT_EQ(opened.size(), 1);
    // Removing the refused file means that a later download cannot mistake it for a finished one.
    EXPECT_FALSE(QFile::exists(again));
}

// ---------------------------------------------------------------- installers

TEST(LinuxUpdateInstaller, VerifiesThenHandsToTheDesktop) {
    QTemporaryDir dir;
    const QByteArray body = payload(1000);
    QList<QUrl> opened;
    // Captured by reference, so changing it later alters how the existing installer's opener
    // answers.
    bool openWorks = true;
    LinuxUpdateInstaller installer([&](const QUrl& u) {
        opened.append(u);
        return openWorks;
    });
    EXPECT_TRUE(waitTask(installer.canInstall()));

    // A Windows installer is no Linux package: never handed to the desktop.
    const QString exe = dir.filePath(QStringLiteral("Tovra-v9.1.0-win64-setup.exe"));
    writeFile(exe, body);
    EXPECT_FALSE(installer.takes(QStringLiteral("Tovra-v9.1.0-win64-setup.exe")));
    EXPECT_FALSE(installer.endsAppForInstall());
    // The digest is right, and upper case is accepted as the .deb below shows, so the refusal
    // comes from the kind of file alone.
    InstallResult r = waitTask(installer.install(exe, sha(body).toUpper()));
    EXPECT_EQ(r.status, InstallStatus::failed);
    EXPECT_EQ(r.message, QStringLiteral("这个安装包只适用于 Windows，不能在这台电脑上安装"));
    EXPECT_TRUE(opened.isEmpty());
    // Nothing was handed over, so there is no start to confirm.
    EXPECT_FALSE(waitTask(installer.waitForLauncher()));

    const QString deb = dir.filePath(QStringLiteral("tovra_9.1.0_amd64.deb"));
    EXPECT_TRUE(installer.takes(QStringLiteral("tovra_9.1.0_amd64.deb")));
    writeFile(deb, body);
    r = waitTask(installer.install(deb, sha(body).toUpper()));
    EXPECT_EQ(r.status, InstallStatus::started);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(deb));
    EXPECT_TRUE(waitTask(installer.waitForLauncher()));
    // The first wait used up the recorded start, so one successful install cannot confirm a second
    // time.
    EXPECT_FALSE(waitTask(installer.waitForLauncher()));

    // Changed after its download: refused, removed, never opened.
    opened.clear();
    writeFile(deb, body + "tampered");
    r = waitTask(installer.install(deb, sha(body)));
    EXPECT_EQ(r.status, InstallStatus::failed);
    EXPECT_EQ(r.message, QStringLiteral("安装包校验失败，请重新下载"));
    EXPECT_FALSE(QFile::exists(deb));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(waitTask(installer.waitForLauncher()));

    // The name ends in .exe, yet the message is about the missing file: existence is checked
    // before the kind of package.
    r = waitTask(installer.install(dir.filePath(QStringLiteral("missing.exe")), sha(body)));
    EXPECT_EQ(r.status, InstallStatus::failed);
    EXPECT_EQ(r.message, QStringLiteral("安装包不存在，请重新下载"));

    openWorks = false;
    // Written again because the refused file was deleted above. The digest now matches, so only
    // the opener's false answer can cause the failure.
    writeFile(deb, body);
    r = waitTask(installer.install(deb, sha(body)));
    EXPECT_EQ(r.status, InstallStatus::failed);
    EXPECT_EQ(r.message, QStringLiteral("无法启动更新安装程序"));
    EXPECT_FALSE(waitTask(installer.waitForLauncher()));

    // The opener has to succeed again, so that the two false results below come from the address
    // rule and not from the opener.
    openWorks = true;
    opened.clear();
    EXPECT_FALSE(installer.openDownloadPage(QUrl(QStringLiteral("http://x.cn/a.exe"))));
    EXPECT_FALSE(installer.openDownloadPage(QUrl::fromLocalFile(deb)));
    EXPECT_TRUE(installer.openDownloadPage(QUrl(QStringLiteral("https://x.cn/a.exe"))));
    // Only the https address reached the opener; http and local file addresses are turned down
    // before it is called.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://x.cn/a.exe"))}));
}

TEST(WindowsUpdateInstaller, CommandQuotesPathsAndNeverBypassesThePolicy) {
    const QString cmd = WindowsUpdateInstaller::applyCommand(QStringLiteral(R"(C:\Users\O'Brien\updates\a.exe)"),
                                                             QStringLiteral(R"(C:\Apps\Tovra.exe)"),
                                                             QStringLiteral(R"(C:\Temp\tovra_update_started_ab)"));
    // Inside a single-quoted PowerShell string an apostrophe is written twice, so O'Brien becomes
    // O''Brien and the path does not end the string early.
    EXPECT_TRUE(cmd.contains(QStringLiteral(R"($installer = 'C:\Users\O''Brien\updates\a.exe')")));
    EXPECT_TRUE(cmd.contains(QStringLiteral(R"($marker = 'C:\Temp\tovra_update_started_ab')")));
    for (const char* sw : {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"})
        EXPECT_TRUE(cmd.contains(QString::fromLatin1(sw))) << sw;
    EXPECT_TRUE(cmd.contains(QStringLiteral("installer exit=")));
    EXPECT_TRUE(cmd.contains(QStringLiteral(R"(Programs\Tovra\Tovra.exe)")));
    // The whole command travels as one process argument, where double quotes would need escaping
    // of their own.
    EXPECT_FALSE(cmd.contains(u'"'));
    EXPECT_FALSE(cmd.contains(u'\n'));
    // Unbalanced quotes would end a literal early.
    EXPECT_EQ(cmd.count(u'\'') % 2, 0);

    const QStringList args = WindowsUpdateInstaller::powershellArguments(cmd);
    // The execution policy set on the machine stays in force; the arguments must not override it
    // under any spelling of upper and lower case.
    EXPECT_FALSE(args.contains(QStringLiteral("-ExecutionPolicy"), Qt::CaseInsensitive));
    EXPECT_FALSE(args.join(u' ').contains(QStringLiteral("Bypass"), Qt::CaseInsensitive));
    // The command comes last, so no further argument can be read as part of it.
    EXPECT_EQ(args.last(), cmd);
}

TEST(WindowsUpdateInstaller, RandomMarkerAndLauncherWait) {
    QTemporaryDir dir;
    const QByteArray body = payload(500);
    const QString exe = dir.filePath(QStringLiteral("a.exe"));
    writeFile(exe, body);
    QStringList launched;
    bool writeMarker = true;
    // The launcher needs the installer's marker path but is created before the installer exists.
    // It captures this variable by reference and runs only during install, when the pointer has
    // been set.
    WindowsUpdateInstaller* self = nullptr;
    WindowsUpdateInstaller installer(
        [&](const QString& program, const QStringList& args) {
            launched = QStringList{program} + args;
            // Plays the part of the launched script, which proves that it is running by creating
            // the marker.
            if (writeMarker) writeFile(self->markerPath(), "1");
            return true;
        },
        dir.path());
    self = &installer;

    // A marker planted under the old fixed name never counts.
    writeFile(dir.filePath(QStringLiteral("tovra_update_started")), "1");
    InstallResult r = waitTask(installer.install(exe, sha(body)));
    EXPECT_EQ(r.status, InstallStatus::started);
    EXPECT_EQ(launched.value(0), QStringLiteral("powershell.exe"));
    const QString first = installer.markerPath();
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("tovra_update_started_")));
    // More than eight characters must follow the prefix, so the name cannot be foreseen.
    EXPECT_GT(QFileInfo(first).fileName().size(), QStringLiteral("tovra_update_started_").size() + 8);
    EXPECT_TRUE(waitTask(installer.waitForLauncher()));
    // A confirmed start removes its marker, so it cannot confirm another attempt.
    EXPECT_FALSE(QFile::exists(first));

    writeMarker = false;
    r = waitTask(installer.install(exe, sha(body)));
    // Each install picks a new name, which is what keeps the attempts apart.
    EXPECT_NE(installer.markerPath(), first);
    // The default is checked before the next line shortens it, which spares the test a wait of
    // eight seconds.
    EXPECT_EQ(installer.launcherWait, std::chrono::milliseconds(8000));
    installer.launcherWait = std::chrono::milliseconds(600);
    EXPECT_FALSE(waitTask(installer.waitForLauncher()));
    // The old attempt's marker showing up late is not this start either.
    writeFile(first, "1");
    EXPECT_FALSE(waitTask(installer.waitForLauncher()));

    writeFile(exe, body + "x");
    launched.clear();
    r = waitTask(installer.install(exe, sha(body)));
    EXPECT_EQ(r.status, InstallStatus::failed);
    EXPECT_EQ(r.message, QStringLiteral("安装包校验失败，请重新下载"));
    // The digest is checked before the launcher is called, so a changed file is never started.
    EXPECT_TRUE(launched.isEmpty());

    WindowsUpdateInstaller refusing([](const QString&, const QStringList&) { return false; }, dir.path());
    // The right bytes are restored, so the digest passes and the launcher's refusal is the only
    // cause of failure.
    writeFile(exe, body);
    r = waitTask(refusing.install(exe, sha(body)));
    EXPECT_EQ(r.status, InstallStatus::failed);
    EXPECT_EQ(r.message, QStringLiteral("无法启动更新安装程序"));
}
