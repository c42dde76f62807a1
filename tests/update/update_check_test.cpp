/*
 * Runs checkForUpdates from start to finish against a local HTTP server, with toasts, dialogs, the
 * installer and the app exit replaced by recorders. The fixture points the manifest and the
 * listing at two paths of that server; a check asks for the manifest first and turns to the
 * listing when the manifest is refused or cannot be accepted. The result is a recorded dialog, a
 * toast, or silence when an automatic check has nothing to show. Hooks, prefs and clock are
 * app-wide state, so SetUp puts the recorders in place before a check runs.
 */
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include "fake_update_installer.h"
#include "services/notifications.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"
#include "update/update_check.h"
#include "update/update_prefs.h"
#include "update/update_service.h"

using tovra::test::HttpReply;
using tovra::test::waitTask;

namespace {

const char* kSha = "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";

// The extra text is spliced in raw after the digest, so it must bring its own leading comma, as in
// ,"versionCode":77. Without it the manifest carries no code and the version has to supply one.
QByteArray manifest(const char* version, const char* extra = "") {
    return QByteArray(R"({"version":")") + version + R"(","url":"https://oss.example.cn/exe/Tovra-v)" + version +
           R"(-win64-setup.exe","sha256":")" + kSha + "\"" + extra + "}";
}

class UpdateCheckTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        UpdateCheck::resetForTests();
        UpdateCheck::setAddressesForTests(QUrl(server.url(QStringLiteral("/exe/update.json"))),
                                          QUrl(server.url(QStringLiteral("/?prefix=exe/&max-keys=1000"))));
        // The sink captures the fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        Notifications::setToastSink([this](const QString& text, int) { toasts.append(text); });
        auto fake = std::make_unique<FakeUpdateInstaller>();
        // The raw pointer has to be taken before the move, which leaves fake empty. It lets a test
        // steer the installer after ownership has gone.
        installer = fake.get();
        UpdateInstaller::setInstanceForTests(std::move(fake));
        UpdateCheckHooks hooks;
        // The dialog handed back is a fixture member, not a heap object, so whoever receives it
        // must not delete it.
        hooks.openChecking = [this](QObject*) {
            ++checkingOpened;
            return &checkingDialog;
        };
        hooks.closeChecking = [this](QObject*) { ++checkingClosed; };
        // The captured pointer lives in the lambda object, not in the coroutine frame, so the
        // stored hook must outlive a dialog that is still waiting. The info is taken by value for
        // the same reason.
        hooks.showDialog = [this](QObject*, UpdateInfo info, InstalledVersion installed) -> QCoro::Task<UpdateDialogResult> {
            dialogs.append(info);
            shownInstalled = installed;
            if (dialogDelayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(dialogDelayMs));
            co_return dialogResult;
        };
        hooks.exitApp = [this](int code) { exitCodes.append(code); };
        UpdateCheck::setHooks(std::move(hooks));
        // An active popup holds back automatic checks, so the tests have to start without one.
        AppState::instance().setPopupActive(false);
    }
    void TearDown() override {
        UpdateCheck::resetForTests();
        UpdateInstaller::setInstanceForTests(nullptr);
        Notifications::setToastSink({});
        AppFixture::TearDown();
    }
    // Waits until the whole check is over, so expectations can follow directly.
    void check(bool manual) { waitTask(checkForUpdates(&page, manual)); }
    void serveManifest(const QByteArray& body) { server.route("GET", "/exe/update.json", {.body = body}); }
    void serveListing(HttpReply reply) { server.route("GET", "/", reply); }

    tovra::test::TestServer server;
    QObject page;
    QObject checkingDialog;
    FakeUpdateInstaller* installer = nullptr;
    QStringList toasts;
    QList<UpdateInfo> dialogs;
    InstalledVersion shownInstalled;
    UpdateDialogResult dialogResult = UpdateDialogResult::dismissed;
    int dialogDelayMs = 0;
    int checkingOpened = 0;
    int checkingClosed = 0;
    QList<int> exitCodes;
};

const QString kInstalled = QStringLiteral(TOVRA_VERSION);

}  // namespace

TEST_F(UpdateCheckTest, ManualOutcomesAndTheirToasts) {
    struct Case {
        const char* what;
        HttpReply manifest;
        // Rows that pair a good manifest with a listing of 500 must be settled by the manifest
        // alone: falling through to the listing would give a failure toast instead.
        HttpReply listing;
        QString toast;  // empty: the dialog opens
    } cases[] = {
        {"newer manifest with a digest", {.body = manifest("999.0.0")}, {.status = 500}, QString()},
        {"same version", {.body = manifest(TOVRA_VERSION)}, {.status = 500}, QStringLiteral("当前已是最新版本 v") + kInstalled},
        {"older version", {.body = manifest("0.0.1")}, {.status = 500}, QStringLiteral("当前已是最新版本 v") + kInstalled},
        {"newer without a digest", {.body = R"({"version":"999.0.0","url":"https://oss.example.cn/a.exe"})"}, {.status = 500},
         QStringLiteral("暂无可用更新")},
        {"listing only: never offered without a digest", {.status = 404},
         {.headers = {{"Content-Type", "application/xml"}},
          .body = "<ListBucketResult><Contents><Key>exe/Tovra-v999.0.0.exe</Key><Size>5</Size></Contents></ListBucketResult>"},
         QStringLiteral("暂无可用更新")},
        {"plain http manifest falls to the listing", {.body = R"({"version":"999.0.0","url":"http://oss.example.cn/a.exe","sha256":"x"})"},
         {.status = 403}, QStringLiteral("检查更新失败（403）")},
        {"listing dropped", {.status = 404}, {.dropConnection = true}, QStringLiteral("检查更新失败，请检查网络")},
        {"listing not UTF-8", {.status = 404}, {.body = QByteArray("<Contents>\xff\xfe</Contents>")},
         QStringLiteral("检查更新失败，请稍后重试")},
        {"listing of exactly 2 MiB is read", {.status = 404}, {.body = QByteArray(2097152, ' ')}, QStringLiteral("暂无可用更新")},
        {"listing over 2 MiB", {.status = 404}, {.body = QByteArray(2097153, ' ')}, QStringLiteral("更新信息异常，请稍后再试")},
        {"a refusal with a long page is still a refusal", {.status = 404}, {.status = 403, .body = QByteArray(2097153, ' ')},
         QStringLiteral("检查更新失败（403）")},
        {"manifest one byte over the cap is ignored",
         {.body = manifest("999.0.0", (QByteArray(R"(,"pad":")") + QByteArray(524288, 'x') + "\"").constData())},
         {.body = "<x/>"}, QStringLiteral("暂无可用更新")},
    };
    // All rows share one fixture, so the recorders are cleared for each. The clock is never moved,
    // which works because manual checks ignore the thirty-minute rule.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toasts.clear();
        dialogs.clear();
        serveManifest(c.manifest.body);
        server.route("GET", "/exe/update.json", c.manifest);
        serveListing(c.listing);
        check(true);
        if (c.toast.isEmpty()) {
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
            // Stops here on a wrong count, since the next line reads the first element.
            ASSERT_EQ(dialogs.size(), 1);
            EXPECT_EQ(dialogs[0].version, QStringLiteral("999.0.0"));
            EXPECT_EQ(shownInstalled.version, kInstalled);
        } else {
            EXPECT_EQ(toasts, QStringList{c.toast});
            EXPECT_TRUE(dialogs.isEmpty());
        }
        // The running flag must be released on failing paths too, or the next row would be told
        // that a check is already under way.
        EXPECT_FALSE(UpdateCheck::isChecking());
        // These counters add up over the rows, so equality means that no checking dialog has been
        // left open so far.
        EXPECT_EQ(checkingOpened, checkingClosed);
    }
    // Takes the first request for the bare path, which only the listing uses. If there was none,
    // an empty request makes the expectations below fail without a crash.
    const tovra::test::HttpRequest listing = [&] {
        for (const auto& r : server.requests())
            if (r.path() == "/") return r;
        return tovra::test::HttpRequest{};
    }();
    EXPECT_EQ(listing.query(), "prefix=exe/&max-keys=1000");
    EXPECT_EQ(listing.header("Accept"), "application/xml");
}

TEST_F(UpdateCheckTest, ListingTimeOutIsToldApart) {
    server.route("GET", "/exe/update.json", {.status = 404});
    // The manifest answers 404 without delay, so it is the listing, held back 1500 ms against a
    // limit of 300 ms, that runs out of time.
    UpdateCheck::setFetchLimitForTests(std::chrono::milliseconds(300));
    serveListing({.body = "<x/>", .delayMs = 1500});
    check(true);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("检查更新超时，请稍后再试")});
}

TEST_F(UpdateCheckTest, AutomaticCheckKeepsTheThirtyMinuteRuleAndStaysQuiet) {
    serveManifest(manifest(TOVRA_VERSION));
    check(false);
    EXPECT_EQ(server.requestCount(), 1);
    // The comparison is exact, so the clock must stand still between the check and this line.
    EXPECT_EQ(Prefs::getInt(UpdatePrefs::kLastCheckKey), Clock::nowMs());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(checkingOpened, 0);

    Clock::advance(29 * 60 * 1000);
    check(false);
    EXPECT_EQ(server.requestCount(), 1);
    // A manual check right after still runs, and writes the time again.
    check(true);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(Prefs::getInt(UpdatePrefs::kLastCheckKey), Clock::nowMs());
    EXPECT_EQ(checkingOpened, 1);

    // Exactly 30 minutes after the manual check, not after the first one: the gap counts from the
    // latest check of either kind, and a full gap is already enough.
    Clock::advance(30 * 60 * 1000);
    AppState::instance().setPopupActive(true);
    check(false);
    EXPECT_EQ(server.requestCount(), 2);
    AppState::instance().setPopupActive(false);
    // Runs at the same clock time as the blocked attempt. It reaches the server only because a
    // check held back by a popup does not use up its turn.
    check(false);
    EXPECT_EQ(server.requestCount(), 3);

    // A failed check writes no time, so the next start checks again.
    const qint64 before = Prefs::getInt(UpdatePrefs::kLastCheckKey);
    Clock::advance(31 * 60 * 1000);
    server.route("GET", "/exe/update.json", {.status = 500});
    // Both sources have to fail, since a working listing would still complete the check.
    serveListing({.status = 500});
    toasts.clear();
    check(false);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(Prefs::getInt(UpdatePrefs::kLastCheckKey), before);
    EXPECT_TRUE(UpdatePrefs::shouldAutoCheck());
}

TEST_F(UpdateCheckTest, SkippedVersionOnlyHidesTheAutomaticDialog) {
    serveManifest(manifest("999.0.0", R"(,"versionCode":77)"));
    waitTask(UpdatePrefs::skip(77));
    // No check has run yet in this test, so the time rule cannot be what keeps the dialog away.
    check(false);
    EXPECT_TRUE(dialogs.isEmpty());
    check(true);
    EXPECT_EQ(dialogs.size(), 1);

    // A code of 0 is never suppressed.
    serveManifest(manifest("999.0.0", R"(,"versionCode":0)"));
    waitTask(UpdatePrefs::skip(0));
    // Without a full gap the automatic check would stay quiet because of the time rule, and the
    // skip rule would go untested.
    Clock::advance(UpdatePrefs::kAutoCheckGapMs);
    check(false);
    EXPECT_EQ(dialogs.size(), 2);

    // 3.10.0 and 4.0.0 share the code 4000: skipping one never hides the other.
    serveManifest(manifest("4.0.0"));
    // 3 * 1000 + 10 * 100 + 0 gives 4000, the same as 4 * 1000. The version text stored beside the
    // code is what tells them apart. This part needs an installed version below 4.0.0, or no
    // dialog would open.
    waitTask(UpdatePrefs::skip(UpdateInfo::versionCodeOf("3.10.0"), "3.10.0"));
    Clock::advance(UpdatePrefs::kAutoCheckGapMs);
    check(false);
    EXPECT_EQ(dialogs.size(), 3);
    waitTask(UpdatePrefs::skip(4000, "4.0.0"));
    Clock::advance(UpdatePrefs::kAutoCheckGapMs);
    check(false);
    EXPECT_EQ(dialogs.size(), 3);
}

TEST_F(UpdateCheckTest, OneCheckAtATime) {
    serveManifest(manifest("999.0.0"));
    // Keeps the dialog open long enough for another check to arrive while it shows.
    dialogDelayMs = 300;
    bool first = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await checkForUpdates(&page, true);
        first = true;
    };
    auto task = run();
    ASSERT_TRUE(tovra::test::waitUntil([&] { return UpdateCheck::isChecking(); }));
    check(true);
    // The automatic attempt is refused as well but adds no toast, so the single toast below
    // belongs to the manual one.
    check(false);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("正在检查更新，请稍候")});
    ASSERT_TRUE(tovra::test::waitUntil([&] { return UpdateCheck::isDialogOpen(); }));
    // An open dialog still counts as a running check, so this adds the second busy toast.
    check(true);
    EXPECT_EQ(toasts.size(), 2);
    // The coroutine writes to locals of this test, so the test must not return before it has
    // finished.
    ASSERT_TRUE(tovra::test::waitUntil([&] { return first; }));
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(UpdateCheckTest, InstallStartedEndsTheAppOnlyWhenTheLauncherConfirms) {
    serveManifest(manifest("999.0.0"));
    dialogResult = UpdateDialogResult::installStarted;
    check(true);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("正在准备安装更新…")});
    EXPECT_EQ(installer->launcherWaits, 1);
    EXPECT_EQ(exitCodes, QList<int>{0});

    toasts.clear();
    installer->launcherStarts = false;
    check(true);
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("正在准备安装更新…"), QStringLiteral("更新程序未能启动，请稍后重试")}));
    // The list was not cleared, so the one entry is still the exit from the first half: a launcher
    // that does not start leaves the app running.
    EXPECT_EQ(exitCodes.size(), 1);
}

TEST_F(UpdateCheckTest, AClosedPageHearsNothing) {
    serveManifest(manifest("999.0.0"));
    // On the heap, because it has to be destroyed while the check is still under way.
    auto* gone = new QObject;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await checkForUpdates(gone, true);
        done = true;
    };
    auto task = run();
    // The call above ran up to its first wait, so the page disappears in the middle of the check.
    // The check must still finish, though it may no longer use the page.
    delete gone;
    ASSERT_TRUE(tovra::test::waitUntil([&] { return done; }));
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(checkingOpened, checkingClosed);
    EXPECT_FALSE(UpdateCheck::isChecking());
}
