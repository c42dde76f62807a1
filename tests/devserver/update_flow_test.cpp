// The update flow against the local back end: the manual check reads the
// manifest from its object storage, the dialog downloads the installer,
// checks its size and digest and hands it to the installer interface.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "devserver_fixture.h"
#include "services/notifications.h"
#include "toolkit/ui/navigator.h"
#include "update/fake_update_installer.h"
#include "update/ui/update_dialog.h"
#include "update/update_check.h"
#include "update/linux_update_installer.h"
#include "update/update_downloader.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using tovra::test::spin;
using tovra::test::waitUntil;

namespace {
// A click as the user makes it, in the middle of the control.
void flowTap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
}  // namespace

namespace {

class UpdateFlowTest : public devserver_test::DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        // Downloads go to a folder of this test's: test processes running side
        // by side (the test harness shares one cache folder) never touch each other's file.
        m_cache.emplace();
        setUpdateDownloadDirectoryForTests(m_cache->path() + QStringLiteral("/updates"));
        UpdateCheck::resetForTests();
        auto fake = std::make_unique<FakeUpdateInstaller>();
        installer = fake.get();
        UpdateInstaller::setInstanceForTests(std::move(fake));
        Notifications::setToastSink([this](const QString& text, int) { toasts.append(text); });
        root.resize(420, 820);
        nav = new Navigator(&root);
        nav->setGeometry(root.rect());
        Navigator::setRoot(nav);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [this](Route&) { return page = new QWidget; }));
        root.show();
        installUpdateDialogs();
        UpdateCheck::hooks().exitApp = [this](int code) { exits.append(code); };
        QDir(updateDownloadDirectory()).removeRecursively();
    }
    void TearDown() override {
        Navigator::setRoot(nullptr);
        setUpdateDownloadDirectoryForTests(QString());
        UpdateCheck::resetForTests();
        UpdateInstaller::setInstanceForTests(nullptr);
        Notifications::setToastSink({});
        DevServerFixture::TearDown();
    }
    void pointAtServer() {
        const QString storage = server->storageUrl();
        UpdateCheck::setAddressesForTests(QUrl(storage + u"/exe/update.json"_s), QUrl(storage + u"/?prefix=exe/&max-keys=1000"_s));
    }
    UpdateDialog* dialog() const { return root.findChild<UpdateDialog*>(); }
    // Taps "立即更新" once the dialog has come in: during its entry the live
    // content is not on show and takes no taps.
    void pressNow() {
        ASSERT_TRUE(waitUntil([&] {
            auto* b = root.findChild<AccentButton*>(u"update-now"_s);
            return b && b->isVisible() && !Navigator::root()->isAnimating();
        }));
        flowTap(root.findChild<AccentButton*>(u"update-now"_s));
    }

    std::optional<QTemporaryDir> m_cache;
    QWidget root;
    Navigator* nav = nullptr;
    QWidget* page = nullptr;
    FakeUpdateInstaller* installer = nullptr;
    QStringList toasts;
    QList<int> exits;
};

}  // namespace

TEST_F(UpdateFlowTest, ManualCheckDownloadsVerifiesAndHandsOver) {
    startServer({.memory = true, .passwordIterations = 1000, .offerUpdate = u"99.0.0"_s});
    pointAtServer();
    // What the server publishes.
    const auto manifest = raw("GET", server->storageUrl() + u"/exe/update.json"_s);
    ASSERT_EQ(manifest.status, 200);
    const QString sha = manifest.json().value(u"sha256").toString();
    ASSERT_EQ(sha.size(), 64);

    checkForUpdates(page, true);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<UpdateCheckingDialog*>() != nullptr; })) << "the checking dialog";
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }, 15000));
    EXPECT_TRUE(waitUntil([&] { return root.findChild<UpdateCheckingDialog*>() == nullptr; }));
    spin(50);
    tovra::test::saveShot(&root, u"update-dialog-idle"_s);
    EXPECT_NE(tovra::test::findLabel(&root, u"Tovra v99.0.0"_s), nullptr);
    EXPECT_NE(tovra::test::findLabel(&root, u"本地后端发布的示例版本"_s), nullptr);

    pressNow();
    ASSERT_TRUE(waitUntil([&] { return !installer->installed.isEmpty(); }, 30000));
    QFile f(installer->installed.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()), sha);
    // The dialog closed with the install started; the launcher answered, the app ends.
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }, 5000));
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; })) << "the dialog closes with the install started";
    EXPECT_TRUE(toasts.contains(u"正在准备安装更新…"_s));
}

// On Linux the back end's Windows setup is never fetched nor handed to the
// desktop: the dialog says the version is out and where to get it, and the
// app stays open whatever the user presses.
TEST_F(UpdateFlowTest, LinuxNeverTakesAWindowsSetupAndNeverQuits) {
    QList<QUrl> opened;
    UpdateInstaller::setInstanceForTests(std::make_unique<LinuxUpdateInstaller>([&](const QUrl& u) {
        opened.append(u);
        return true;
    }));
    startServer({.memory = true, .passwordIterations = 1000, .offerUpdate = u"99.0.0"_s});
    pointAtServer();

    checkForUpdates(page, true);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr && !nav->isAnimating(); }, 15000));
    spin(50);
    tovra::test::saveShot(&root, u"update-dialog-linux-windows-setup"_s);
    EXPECT_EQ(root.findChild<AccentButton*>(u"update-now"_s), nullptr) << "nothing to download here";
    auto* text = root.findChild<TovraLabel*>(u"update-not-for-this-system"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), u"Tovra v99.0.0 已发布。这次的安装包只适用于 Windows，这台电脑上装不了。"
                            u"请从你安装 Tovra 的渠道（软件包管理器或应用商店）获取新版本。"_s);
    // Enter takes the default: 知道了.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
    spin(300);
    EXPECT_TRUE(exits.isEmpty()) << "the app stays open";
    EXPECT_TRUE(opened.isEmpty()) << "no Windows setup reaches the desktop";
    EXPECT_TRUE(QDir(updateDownloadDirectory()).entryList(QDir::Files).isEmpty()) << "nor is it downloaded";
    EXPECT_FALSE(toasts.contains(u"正在准备安装更新…"_s));
}

TEST_F(UpdateFlowTest, DigestMismatchRefusesTheInstall) {
    // A manifest whose digest does not belong to the file beside it.
    QTemporaryDir storage;
    QDir(storage.path()).mkpath(u"exe"_s);
    const QByteArray installerBytes(300 * 1024, 'z');
    QFile bin(storage.path() + u"/exe/Tovra-v99.0.1-win64-setup.exe"_s);
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(installerBytes);
    bin.close();
    QFile json(storage.path() + u"/exe/update.json"_s);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(QByteArray(R"({"version":"99.0.1","url":"Tovra-v99.0.1-win64-setup.exe","size":)") +
               QByteArray::number(installerBytes.size()) + R"(,"sha256":")" + QByteArray(64, 'a') + "\"}");
    json.close();
    startServer({.memory = true, .storageDir = storage.path(), .passwordIterations = 1000});
    pointAtServer();

    checkForUpdates(page, true);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }, 15000));
    pressNow();
    ASSERT_TRUE(waitUntil([&] { return dialog()->controller()->phase() == UpdateDialogController::Phase::error; }, 30000));
    spin(30);
    EXPECT_NE(tovra::test::findLabel(&root, u"安装包校验失败，请重新下载"_s), nullptr);
    EXPECT_NE(root.findChild<AccentButton*>(u"update-retry"_s), nullptr);
    EXPECT_TRUE(installer->installed.isEmpty());
    EXPECT_TRUE(QDir(updateDownloadDirectory()).entryList(QDir::Files).isEmpty());
    tovra::test::saveShot(&root, u"update-dialog-error"_s);
}

TEST_F(UpdateFlowTest, NoReleaseMeansNoUpdate) {
    // The storage lists no installer: the listing decides, nothing to offer.
    QTemporaryDir storage;
    startServer({.memory = true, .storageDir = storage.path(), .passwordIterations = 1000});
    pointAtServer();
    tovra::test::waitTask(checkForUpdates(page, true));
    EXPECT_EQ(toasts, QStringList{u"暂无可用更新"_s});
    EXPECT_EQ(dialog(), nullptr);
}
