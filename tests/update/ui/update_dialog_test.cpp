/*
 * Takes the update dialog and its controller from the first texts to the handed-over package, with
 * a local test server sending the file and, in most tests, a scripted installer receiving it. Some
 * tests drive the controller alone and wait for its phase or its finished signal; others open the
 * dialog on a Navigator in a root window and find its widgets by object name. The fixture's
 * payload is both the served body and the source of the size and digest in info(), so a download
 * verifies unless a test alters one side. Installer, download folder, root navigator and theme are
 * set through static calls, so tests put them back.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "update/update_downloader.h"
#include "update/fake_update_installer.h"
#include "update/linux_update_installer.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "update/ui/update_dialog.h"
#include "update/update_dialog_controller.h"
#include "update/update_prefs.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using Phase = UpdateDialogController::Phase;
using tovra::test::spin;
using tovra::test::waitUntil;

namespace {
// A click as the user makes it, in the middle of the control.
void updateTap(QWidget* w) {
    // A fatal assertion leaves only this function: with a null widget the test records the failure
    // and goes on without the click.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
}  // namespace

namespace {

// 1024 * 1024 bytes, the unit that the dialog's texts print as MB.
constexpr qint64 kMiB = 1048576;

class UpdateDialogTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Downloads into a folder of this test's: processes side by side stay apart.
        setUpdateDownloadDirectoryForTests(tempPath(QStringLiteral("updates")));
        auto fake = std::make_unique<FakeUpdateInstaller>();
        // The raw pointer is taken before ownership moves to UpdateInstaller. It is good only
        // while this instance is installed, so a test that sets another one must leave it alone.
        installer = fake.get();
        UpdateInstaller::setInstanceForTests(std::move(fake));
        payload = QByteArray(200 * 1024, 'x');
        server.route("GET", "/exe/Tovra-v9.0.0-win64-setup.exe", {.headers = {{"Content-Type", "application/octet-stream"}}, .body = payload});
    }
    void TearDown() override {
        setUpdateDownloadDirectoryForTests(QString());
        UpdateInstaller::setInstanceForTests(nullptr);
        AppFixture::TearDown();
    }
    UpdateInfo info(bool mandatory = false) const {
        UpdateInfo u;
        u.version = u"9.0.0"_s;
        u.versionCode = 9000;
        u.url = QUrl(server.url(u"/exe/Tovra-v9.0.0-win64-setup.exe"_s));
        u.size = payload.size();
        // Worked out from the payload itself, so the file passes its check however the payload is
        // changed in SetUp.
        u.sha256 = QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
        u.mandatory = mandatory;
        return u;
    }
    std::unique_ptr<UpdateDialogController> controller(UpdateInfo u) {
        // The installed version is older than the offered one by name and by code, 3905 against
        // 9000.
        auto c = std::make_unique<UpdateDialogController>(std::move(u), InstalledVersion{u"3.9.5"_s, 3905});
        c->setDownloadDirectory(tempPath(u"updates"_s));
        return c;
    }

    tovra::test::TestServer server;
    FakeUpdateInstaller* installer = nullptr;
    QByteArray payload;
};

}  // namespace

TEST_F(UpdateDialogTest, TextsOfTheDialog) {
    // A small size keeps one decimal and a larger one drops it.
    EXPECT_EQ(UpdateDialogController::sizeText(5 * kMiB), u"5.0 MB"_s);
    EXPECT_EQ(UpdateDialogController::sizeText(70 * kMiB), u"70 MB"_s);

    // Only the version is filled in, so the texts below are the fallbacks: no installed version
    // name, no notes, no size or date for the meta line and no error message.
    UpdateInfo bare;
    bare.version = u"9.0.0"_s;
    UpdateDialogController c(bare, InstalledVersion{});
    EXPECT_EQ(c.currentText(), u"当前版本"_s);
    EXPECT_EQ(c.latestText(), u"最新 v9.0.0"_s);
    EXPECT_EQ(c.notes(), QStringList{u"修复已知问题，优化使用体验。"_s});
    EXPECT_TRUE(c.metaLine().isEmpty());
    EXPECT_EQ(c.errorText(), u"安装失败，请重试"_s);

    // The rows cover a known total, an unknown one (0), nothing received yet, and more received
    // than announced. Without a total there is neither a percentage nor a bar value. With 80 of 70
    // MB the percentage and the bar stop at 100 % and 1.0, while the amounts are printed as
    // reported.
    const struct {
        qint64 received, total;
        const char* line;
        std::optional<double> bar;
    } cases[] = {
        {35 * kMiB, 70 * kMiB, "正在下载 50% · 35.0 / 70 MB", 0.5},
        {qint64(3.5 * kMiB), 0, "正在下载安装包 · 3.5 MB", std::nullopt},
        {0, 0, "正在下载安装包", std::nullopt},
        {80 * kMiB, 70 * kMiB, "正在下载 100% · 80.0 / 70 MB", 1.0},
    };
    for (const auto& k : cases) {
        c.reportProgress(c.generation(), k.received, k.total);
        // Moves past the throttle window, so the next row's report is not held back because it
        // follows too soon.
        Clock::advance(UpdateDialogController::kThrottleMs);
        EXPECT_EQ(c.statusLine(), QString::fromUtf8(k.line));
        EXPECT_EQ(c.progressValue(), k.bar);
    }
}

TEST_F(UpdateDialogTest, ProgressRebuildsOnlyForANewPercentOrAfter250Ms) {
    auto c = controller(info());
    const int g = c->generation();
    c->reportProgress(g, 10, 1000);  // 1 %
    const int after = c->rebuilds();
    // 11 to 19 of 1000 all still round down to 1 %, and nine steps of 20 ms make 180 ms, short of
    // the 250. Neither reason for a rebuild applies.
    for (int i = 11; i < 20; ++i) {
        Clock::advance(20);
        c->reportProgress(g, i, 1000);
    }
    EXPECT_EQ(c->rebuilds(), after);
    EXPECT_EQ(c->received(), 19) << "the numbers are kept all the same";
    Clock::advance(250);
    // The same amount again: this rebuild comes from the elapsed time alone.
    c->reportProgress(g, 19, 1000);
    EXPECT_EQ(c->rebuilds(), after + 1);
    // No time has passed since the last rebuild, but 20 of 1000 is a new percent, and that is
    // enough by itself.
    c->reportProgress(g, 20, 1000);  // 2 %
    EXPECT_EQ(c->rebuilds(), after + 2);
    // The generation ties a report to its download. One with an older number is dropped whole, so
    // the 900 does not reach received().
    c->reportProgress(g - 1, 900, 1000);
    EXPECT_EQ(c->received(), 20) << "a stale download reports nothing";
}

TEST_F(UpdateDialogTest, DownloadVerifiesAndHandsOver) {
    auto c = controller(info());
    std::optional<UpdateDialogResult> result;
    // Connected before the start, so the signal cannot be missed; result stays empty until it
    // comes.
    QObject::connect(c.get(), &UpdateDialogController::finished, [&](UpdateDialogResult r) { result = r; });
    EXPECT_TRUE(c->canClose());
    c->startDownload();
    EXPECT_EQ(c->phase(), Phase::downloading);
    // The dialog may be closed while idle but not while the download runs.
    EXPECT_FALSE(c->canClose());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, UpdateDialogResult::installStarted);
    ASSERT_EQ(installer->installed.size(), 1);
    // Reads back the very file whose path the installer was given, so what is compared is the
    // finished download on disk.
    QFile f(installer->installed.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), payload);
    EXPECT_FALSE(c->hasClient());
}

// Two ways lead to the permission phase: canInstall answers no before any install, or install
// itself returns that status. A failure keeps the installer's reason, and an empty reason is
// replaced by the general text.
TEST_F(UpdateDialogTest, InstallerOutcomes) {
    struct Case {
        const char* name;
        bool allow;
        InstallResult result;
        Phase phase;
        const char* error;
    } cases[] = {
        {"not allowed now", false, {InstallStatus::started, {}}, Phase::permission, ""},
        {"asks leave", true, {InstallStatus::permission, {}}, Phase::permission, ""},
        {"failed with a reason", true, {InstallStatus::failed, u"无法启动更新安装程序"_s}, Phase::error, "无法启动更新安装程序"},
        {"failed without one", true, {InstallStatus::failed, {}}, Phase::error, "安装失败，请重试"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        installer->allow = k.allow;
        installer->result = k.result;
        // A new controller for each row, so the phase waited for cannot be left over from the row
        // before.
        auto c = controller(info());
        c->startDownload();
        ASSERT_TRUE(waitUntil([&] { return c->phase() == k.phase; }));
        // The permission rows carry an empty text that is not compared.
        if (k.phase == Phase::error) EXPECT_EQ(c->errorText(), QString::fromUtf8(k.error));
        EXPECT_TRUE(c->canClose());
    }
}

TEST_F(UpdateDialogTest, CancelMakesTheRunningDownloadHarmless) {
    // A held route takes the request but keeps its answer back until release(), so the download is
    // certain to be still running when it is cancelled.
    server.route("GET", "/exe/Tovra-v9.0.0-win64-setup.exe", {.body = payload, .held = true});
    auto c = controller(info());
    c->startDownload();
    // Waits until the request has reached the server; cancelling earlier would test a download
    // that had not begun.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    const int g = c->generation();
    c->cancelDownload();
    EXPECT_EQ(c->phase(), Phase::idle);
    // The higher generation is what makes reports from the cancelled download stale.
    EXPECT_GT(c->generation(), g);
    EXPECT_FALSE(c->error().has_value());
    EXPECT_EQ(c->received(), 0);
    // Now the late answer may arrive. The loop then runs for 200 ms, so a result that still got
    // through would show in the phase, the error or the installer's list.
    server.release();
    spin(200);
    EXPECT_EQ(c->phase(), Phase::idle) << "the cancelled download reports nothing";
    EXPECT_FALSE(c->error().has_value());
    EXPECT_TRUE(installer->installed.isEmpty());

    // A fresh start runs to the end.
    server.route("GET", "/exe/Tovra-v9.0.0-win64-setup.exe", {.body = payload});
    std::optional<UpdateDialogResult> result;
    QObject::connect(c.get(), &UpdateDialogController::finished, [&](UpdateDialogResult r) { result = r; });
    c->startDownload();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // Exactly one install: the second download's, with nothing added by the cancelled one.
    EXPECT_EQ(installer->installed.size(), 1);
}

TEST_F(UpdateDialogTest, DigestMismatchRefusesTheInstall) {
    UpdateInfo u = info();
    // The size still matches the payload, so it is the digest that stops this install.
    u.sha256 = QString(64, u'0');
    auto c = controller(u);
    c->startDownload();
    ASSERT_TRUE(waitUntil([&] { return c->phase() == Phase::error; }));
    EXPECT_EQ(c->errorText(), u"安装包校验失败，请重新下载"_s);
    EXPECT_TRUE(installer->installed.isEmpty());
    EXPECT_TRUE(QDir(tempPath(u"updates"_s)).entryList(QDir::Files).isEmpty()) << "no unchecked file is left";
}

TEST_F(UpdateDialogTest, MandatoryDialogCannotBeLeft) {
    QWidget root;
    root.resize(420, 800);
    // The root window is the parent and deletes the navigator with itself.
    auto* nav = new Navigator(&root);
    nav->setGeometry(root.rect());
    Navigator::setRoot(nav);
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [](Route&) { return new QWidget; }));
    root.show();
    // Both rounds share one navigator, so the mandatory dialog has to be gone before the second
    // round, or findChild would find the old one.
    for (bool mandatory : {true, false}) {
        SCOPED_TRACE(mandatory);
        showUpdateDialog(nav, info(mandatory), InstalledVersion{u"3.9.5"_s, 3905});
        ASSERT_TRUE(waitUntil([&] { return root.findChild<UpdateDialog*>() != nullptr; }));
        // Asked to leave once it has come in, not halfway through its entry.
        ASSERT_TRUE(waitUntil([&] { return !nav->isAnimating(); }));
        auto* dialog = root.findChild<UpdateDialog*>();
        auto* paper = root.findChild<PaperDialog*>();
        // The chip and the notice exist only in a mandatory dialog, the later and skip buttons
        // only in an optional one. The close button is always there and is merely hidden.
        EXPECT_EQ(root.findChild<QWidget*>(u"update-mandatory-chip"_s) != nullptr, mandatory);
        EXPECT_EQ(root.findChild<QWidget*>(u"update-mandatory-notice"_s) != nullptr, mandatory);
        EXPECT_EQ(root.findChild<QWidget*>(u"update-later"_s) != nullptr, !mandatory);
        EXPECT_EQ(root.findChild<QWidget*>(u"update-skip"_s) != nullptr, !mandatory);
        EXPECT_EQ(paper->closeButton()->isVisible(), !mandatory);
        // maybePop tells whether the route agreed to leave, so it must be refused for the
        // mandatory dialog and granted for the other.
        EXPECT_EQ(nav->maybePop(), !mandatory);
        if (!mandatory) {
            EXPECT_TRUE(waitUntil([&] { return root.findChild<UpdateDialog*>() == nullptr; }));
            continue;
        }
        // Refused at once; it stays however long one waits.
        EXPECT_TRUE(nav->top()->isActive());
        spin(50);
        // Compares with the pointer taken earlier: it must be the same dialog, not one that was
        // closed and opened again.
        ASSERT_EQ(root.findChild<UpdateDialog*>(), dialog);
        tovra::test::saveShot(&root, u"update-dialog-mandatory"_s);
        // Removing the route does not ask it for leave as maybePop does, which is how the test
        // clears a dialog that refuses to go.
        nav->removeRoute(nav->top());
        ASSERT_TRUE(waitUntil([&] { return root.findChild<UpdateDialog*>() == nullptr; }));
    }
    // The root window is a local, so the static pointer has to be cleared before the navigator
    // dies with it.
    Navigator::setRoot(nullptr);
}

TEST_F(UpdateDialogTest, SkipStoresTheVersionAndCloses) {
    UpdateInfo u = info();
    // Without a version code there is nothing to remember: skipping still ends the dialog as
    // dismissed, but the stored value reads 0, and that 0 must not count as a match for a release
    // whose code is also 0.
    u.versionCode = 0;
    auto c = controller(u);
    std::optional<UpdateDialogResult> result;
    QObject::connect(c.get(), &UpdateDialogController::finished, [&](UpdateDialogResult r) { result = r; });
    c->skipVersion();
    EXPECT_EQ(result, UpdateDialogResult::dismissed);
    spin(50);
    EXPECT_EQ(UpdatePrefs::skippedVersion(), 0);
    EXPECT_FALSE(UpdatePrefs::isSkipped(0, u"9.0.0"_s));
}

TEST_F(UpdateDialogTest, ShotsAtEveryFormInBothThemes) {
    // The answer is held so that no real progress or result disturbs the figures reported by hand
    // for the downloading picture.
    server.route("GET", "/exe/Tovra-v9.0.0-win64-setup.exe", {.body = payload, .held = true});
    UpdateInfo u = info();
    u.notes = {u"番茄钟结束后会轻轻提醒一次"_s, u"账本图表在深色模式下更清楚"_s, u"修复在小窗口里按钮被挡住的问题"_s};
    u.publishedAt = u"2026-12-01"_s;
    // A size for show that does not fit the payload. It does no harm, since no download made with
    // this info is allowed to finish.
    u.size = 70 * kMiB;
    const struct {
        const char* name;
        int w, h;
    } forms[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};
    // Two themes, three forms and four states make 24 pictures, each with a name of its own.
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const auto& f : forms) {
            QWidget root;
            root.resize(f.w, f.h);
            auto* nav = new Navigator(&root);
            nav->setGeometry(root.rect());
            Navigator::setRoot(nav);
            Route::Options o;
            o.transition = Route::Transition::None;
            nav->push(new Route(o, [](Route&) { return new QWidget; }));
            root.show();
            showUpdateDialog(nav, u, InstalledVersion{u"3.9.5"_s, 3905});
            // An animation value of 1 means the entry is over, so the picture does not catch the
            // dialog half-way in.
            ASSERT_TRUE(waitUntil([&] { return root.findChild<UpdateDialog*>() && nav->top()->animationValue() >= 1.0; }));
            spin(30);
            // The light theme adds nothing: "phone" in light, "phone-dark" in dark.
            const QString suffix = QString::fromLatin1(f.name) + (dark ? u"-dark"_s : QString());
            tovra::test::saveShot(&root, u"update-idle-"_s + suffix);
            UpdateDialogController* c = root.findChild<UpdateDialog*>()->controller();
            c->startDownload();
            // The generation is read after the start, so the report counts as the running
            // download's. 35 of 70 MiB shows as 50 %.
            c->reportProgress(c->generation(), 35 * kMiB, 70 * kMiB);
            spin(30);
            tovra::test::saveShot(&root, u"update-downloading-"_s + suffix);
            // Ends the held download before the root window and its dialog go out of scope.
            c->cancelDownload();
            Navigator::setRoot(nullptr);
        }
        // Where the app stays open: an installer for another system, and a
        // package handed to the system's installer.
        for (const auto& f : forms) {
            QWidget root;
            root.resize(f.w, f.h);
            auto* nav = new Navigator(&root);
            nav->setGeometry(root.rect());
            Navigator::setRoot(nav);
            Route::Options o;
            o.transition = Route::Transition::None;
            nav->push(new Route(o, [](Route&) { return new QWidget; }));
            root.show();
            const QString suffix = QString::fromLatin1(f.name) + (dark ? u"-dark"_s : QString());
            // Set before the dialog opens, so that it comes up already knowing the installer will
            // not take this package.
            installer->takesIt = false;
            showUpdateDialog(nav, u, InstalledVersion{u"3.9.5"_s, 3905});
            ASSERT_TRUE(waitUntil([&] { return root.findChild<UpdateDialog*>() && nav->top()->animationValue() >= 1.0; }));
            spin(30);
            tovra::test::saveShot(&root, u"update-not-for-this-system-"_s + suffix);
            nav->removeRoute(nav->top());
            // The next lookup by type must find the new dialog, so the old one has to be really
            // gone first.
            ASSERT_TRUE(waitUntil([&] { return root.findChild<UpdateDialog*>() == nullptr; }));
            installer->takesIt = true;
            // When the app does not end for the install, the controller comes to rest in
            // handedOver, and the dialog stays open with the installer's message.
            installer->endsApp = false;
            installer->result = {InstallStatus::started, u"安装包已交给系统的软件安装程序，按它的提示装好后，重新打开 Tovra 就是新版本。"_s};
            // This download has to pass its checks, so it starts again from the true size and
            // digest and borrows only the notes.
            UpdateInfo small = info();
            small.notes = u.notes;
            showUpdateDialog(nav, small, InstalledVersion{u"3.9.5"_s, 3905});
            ASSERT_TRUE(waitUntil([&] { return root.findChild<UpdateDialog*>() && nav->top()->animationValue() >= 1.0; }));
            // Answers at once for this single download. The route is held again after it, because
            // the dark round begins with the downloading pictures.
            server.route("GET", "/exe/Tovra-v9.0.0-win64-setup.exe", {.body = payload});
            root.findChild<UpdateDialog*>()->controller()->startDownload();
            ASSERT_TRUE(waitUntil([&] { return root.findChild<UpdateDialog*>()->controller()->phase() == Phase::handedOver; }));
            server.route("GET", "/exe/Tovra-v9.0.0-win64-setup.exe", {.body = payload, .held = true});
            spin(60);
            tovra::test::saveShot(&root, u"update-handed-over-"_s + suffix);
            // Puts the scripted answers back, so the next form's first dialog meets the installer
            // as SetUp left it.
            installer->endsApp = true;
            installer->result = {InstallStatus::started, {}};
            Navigator::setRoot(nullptr);
        }
    }
    TovraContext::applyAppTheme(false);
    // Lets go of the requests that are still held from the cancelled downloads.
    server.release();
}

// A Linux package is downloaded, checked and handed to the desktop while
// the app stays open: the dialog says where the install goes on and names
// the file; nothing opens it at all, and the dialog says why.
TEST_F(UpdateDialogTest, LinuxPackageIsHandedOverAndTheDialogStays) {
    server.route("GET", "/linux/tovra_9.0.0_amd64.deb", {.body = payload});
    // Only the address changes: the same payload is served under the package's name, so size and
    // digest still fit.
    UpdateInfo u = info();
    u.url = QUrl(server.url(u"/linux/tovra_9.0.0_amd64.deb"_s));
    const struct {
        const char* name;
        int opensUpTo;  // 0: nothing opens; 1: the package; 2: only its folder
        Phase phase;
        const char* text;
    } cases[] = {
        {"the package opens", 1, Phase::handedOver, "安装包已交给系统的软件安装程序，按它的提示装好后，重新打开 Tovra 就是新版本。"},
        {"only the folder opens", 2, Phase::handedOver,
         "已打开安装包所在的文件夹，用系统的软件安装程序打开它，装好后重新打开 Tovra 就是新版本。"},
        {"nothing opens", 0, Phase::error, "无法启动更新安装程序"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QList<QUrl> asked;
        // The real Linux installer with its opener replaced, so nothing is opened on the desktop
        // and each address asked for is recorded. This replaces the fixture's fake, so installer
        // is not used from here on.
        UpdateInstaller::setInstanceForTests(std::make_unique<LinuxUpdateInstaller>([&](const QUrl& url) {
            asked.append(url);
            // Row 1 accepts only the package, row 2 only an address that is not the package,
            // meaning its folder, and row 0 refuses both.
            return k.opensUpTo == 1 ? url.fileName().endsWith(u".deb"_s) : k.opensUpTo == 2 ? !url.fileName().endsWith(u".deb"_s) : false;
        }));
        QWidget root;
        root.resize(420, 820);
        auto* nav = new Navigator(&root);
        nav->setGeometry(root.rect());
        Navigator::setRoot(nav);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QWidget; }));
        root.show();
        std::optional<UpdateDialogResult> result;
        // The lambda has a name because a coroutine reaches its captures through the lambda
        // object; a temporary would be gone by the time the dialog answers and result is written.
        auto showing = [&]() -> QCoro::Task<> { result = co_await showUpdateDialog(nav, u, InstalledVersion{u"3.9.5"_s, 3905}); };
        auto task = showing();
        ASSERT_TRUE(waitUntil([&] { return root.findChild<UpdateDialog*>() && !nav->isAnimating(); }));
        updateTap(root.findChild<AccentButton*>(u"update-now"_s));
        UpdateDialogController* c = root.findChild<UpdateDialog*>()->controller();
        ASSERT_TRUE(waitUntil([&] { return c->phase() == k.phase; }));
        spin(30);
        const QString deb = tempPath(u"updates/tovra_9.0.0_amd64.deb"_s);
        if (k.phase == Phase::error) {
            EXPECT_EQ(c->errorText(), QString::fromUtf8(k.text));
            // After a failure the dialog can be left in the ordinary way, and leaving it completes
            // the awaited call.
            EXPECT_TRUE(nav->maybePop());
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
            Navigator::setRoot(nullptr);
            continue;
        }
        // The last address is the one that was accepted, since a refused package leads on to its
        // folder.
        EXPECT_EQ(asked.last(), k.opensUpTo == 1 ? QUrl::fromLocalFile(deb) : QUrl::fromLocalFile(tempPath(u"updates"_s)));
        auto* said = root.findChild<TovraLabel*>(u"update-handed-over"_s);
        ASSERT_NE(said, nullptr);
        EXPECT_TRUE(said->isVisible());
        EXPECT_EQ(said->text(), QString::fromUtf8(k.text));
        auto* file = root.findChild<TovraLabel*>(u"update-file"_s);
        ASSERT_NE(file, nullptr);
        // The dialog shows the full path, so the user can find the package without the app.
        EXPECT_EQ(file->text(), u"安装包："_s + deb);
        EXPECT_TRUE(c->canClose());
        if (k.opensUpTo == 1) tovra::test::saveShot(&root, u"update-handed-over"_s);
        spin(200);
        EXPECT_FALSE(result.has_value()) << "the dialog stays until the user is done";
        // The done button is what ends the dialog here; only then does the awaiting coroutine get
        // its result.
        updateTap(root.findChild<AccentButton*>(u"update-done"_s));
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, UpdateDialogResult::dismissed) << "nothing for the check flow to end the app for";
        Navigator::setRoot(nullptr);
    }
    Navigator::setRoot(nullptr);
}

TEST_F(UpdateDialogTest, InstallerAddressRule) {
    // Over https the host is accepted, and the scheme's case does not matter. Plain http passes
    // for loopback hosts only, by name, IPv4 or IPv6, with or without a port; a private network
    // address is not loopback and is refused. Loopback does not excuse another scheme, as the ftp
    // row shows.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://oss.vorel.cn/exe/a.exe", true}, {"HTTPS://oss.vorel.cn/exe/a.exe", true},
        {"http://oss.vorel.cn/exe/a.exe", false}, {"http://127.0.0.1:8080/storage/exe/a.exe", true},
        {"http://localhost/exe/a.exe", true},     {"http://[::1]/a.exe", true},
        {"http://10.0.0.2/a.exe", false},         {"ftp://127.0.0.1/a.exe", false},
    };
    for (const auto& k : cases) EXPECT_EQ(UpdateInfo::isAllowedUrl(QUrl(QString::fromLatin1(k.url))), k.allowed) << k.url;
}
