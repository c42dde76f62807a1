// Two devices of one account editing offline, through the real back end:
// whatever the order of syncs and whatever the clocks say, no edit is lost.
#include <QJsonArray>

#include "two_devices.h"

using namespace two_devices;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

constexpr qint64 kSyncDay = 24LL * 3600 * 1000;

QString syncNoteOf(const QList<LedgerEntry>& entries, const QString& id) {
    for (const LedgerEntry& e : entries)
        if (e.id() == id) return e.note();
    return QStringLiteral("(gone)");
}

QString syncTitleOf(const QList<TodoTask>& tasks, const QString& id) {
    for (const TodoTask& t : tasks)
        if (t.id == id) return t.title;
    return QStringLiteral("(gone)");
}

}  // namespace

class SyncMergeTest : public TwoDevicesFixture {};

// What every sync test here stands on: nothing one device keeps is seen by
// the other, and each device's clock keeps its own offset.
TEST_F(SyncMergeTest, EachDeviceHasAPrivateHomeAndItsOwnClock) {
    const QDateTime start = Clock::now();
    useDevice(a);
    QCoro::waitFor(Prefs::setString(QStringLiteral("tovra_gid"), QStringLiteral("only-on-a")));
    const QString aCache = CacheFiles::cacheRoot();
    useDevice(b, -kSyncDay);
    EXPECT_FALSE(Prefs::contains(QStringLiteral("tovra_gid")));
    EXPECT_NE(CacheFiles::cacheRoot(), aCache);
    EXPECT_EQ(Clock::now(), start.addMSecs(-kSyncDay));
    useDevice(a);
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_gid")), QStringLiteral("only-on-a"));
    EXPECT_EQ(CacheFiles::cacheRoot(), aCache);
    EXPECT_EQ(Clock::now(), start);
}

TEST_F(SyncMergeTest, DifferentRecordsEditedOfflineOnTwoDevicesAllSurvive) {
    struct Case {
        const char* name;
        bool secondSyncsFirst;
        qint64 skewOfSecond;
    } cases[] = {
        {"second device syncs first", true, 0},
        {"first device syncs first", false, 0},
        {"second syncs first, its clock a day behind", true, -kSyncDay},
        {"first syncs first, second's clock a day behind", false, -kSyncDay},
        {"second syncs first, its clock a day ahead", true, kSyncDay},
        {"first syncs first, second's clock a day ahead", false, kSyncDay},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new account on a fresh back end, two fresh devices.
        server.reset();
        startServer({.memory = true, .passwordIterations = 1000});
        ++round;
        a = QStringLiteral("device-a-%1").arg(round);
        b = QStringLiteral("device-b-%1").arg(round);
        twoDevicesInStep();

        // Both offline: device A edits e0 and renames t0, device B later edits e1 and renames t1.
        useDevice(a);
        signIn();
        pullLedger();
        pullTodo();
        goOffline();
        editEntry(e0, QStringLiteral("A 改的早饭"));
        renameTask(t0, QStringLiteral("A 改名：买菜和水果"));
        waitTask(SyncedDocumentCore::flushAll());
        useDevice(b, c.skewOfSecond);
        goOnline();
        signIn();
        pullLedger();
        pullTodo();
        goOffline();
        editEntry(e1, QStringLiteral("B 改的午饭"));
        renameTask(t1, QStringLiteral("B 改名：跑五公里"));
        waitTask(SyncedDocumentCore::flushAll());

        if (c.secondSyncsFirst) {
            syncDevice(b, c.skewOfSecond);
            syncDevice(a, 0);
        } else {
            syncDevice(a, 0);
            syncDevice(b, c.skewOfSecond);
        }
        // The one that synced first takes the other's changes on its next sync.
        syncDevice(c.secondSyncsFirst ? b : a, c.secondSyncsFirst ? c.skewOfSecond : 0);

        const auto onServer = serverLedger();
        const auto tasksOnServer = serverTodo();
        ASSERT_TRUE(onServer && tasksOnServer);
        EXPECT_EQ(syncNoteOf(onServer->entries, e0.id()), QStringLiteral("A 改的早饭"));
        EXPECT_EQ(syncNoteOf(onServer->entries, e1.id()), QStringLiteral("B 改的午饭"));
        EXPECT_EQ(syncTitleOf(tasksOnServer->tasks, t0.id), QStringLiteral("A 改名：买菜和水果"));
        EXPECT_EQ(syncTitleOf(tasksOnServer->tasks, t1.id), QStringLiteral("B 改名：跑五公里"));
        for (const QString& device : {a, b}) {
            SCOPED_TRACE(device.toStdString());
            syncDevice(device, device == b ? c.skewOfSecond : 0);
            EXPECT_EQ(syncNoteOf(ledger().entries(), e0.id()), QStringLiteral("A 改的早饭"));
            EXPECT_EQ(syncNoteOf(ledger().entries(), e1.id()), QStringLiteral("B 改的午饭"));
            EXPECT_EQ(syncTitleOf(todo().tasks(), t0.id), QStringLiteral("A 改名：买菜和水果"));
            EXPECT_EQ(syncTitleOf(todo().tasks(), t1.id), QStringLiteral("B 改名：跑五公里"));
            EXPECT_EQ(ledger().entries().size(), 2);
            EXPECT_EQ(todo().tasks().size(), 2);
        }
        useDevice(a);
    }
}

TEST_F(SyncMergeTest, OneRecordEditedOnBothKeepsTheLaterAndTheOtherCanBeBroughtBack) {
    twoDevicesInStep();
    useDevice(a);
    signIn();
    pullLedger();
    goOffline();
    editEntry(e0, QStringLiteral("A 先改"));
    waitTask(SyncedDocumentCore::flushAll());
    useDevice(b);
    goOnline();
    signIn();
    pullLedger();
    goOffline();
    editEntry(e0, QStringLiteral("B 后改"));
    waitTask(SyncedDocumentCore::flushAll());

    syncDevice(b, 0);
    syncDevice(a, 0);
    EXPECT_EQ(syncNoteOf(ledger().entries(), e0.id()), QStringLiteral("B 后改"));
    EXPECT_EQ(syncNoteOf(serverLedger()->entries, e0.id()), QStringLiteral("B 后改"));
    // Device A's own version is kept where the user can bring it back.
    const auto kept = ledger().syncedDocument().keptVersions();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].key, QStringLiteral("entry/") + e0.id());
    EXPECT_TRUE(kept[0].fromThisDevice);
    EXPECT_EQ(kept[0].record.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("A 先改"));
    // The list is right at once, however long the disk takes with the writes before it.
    SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds(300));
    ASSERT_TRUE(ledger().syncedDocument().restoreKept(0));
    EXPECT_EQ(syncNoteOf(ledger().entries(), e0.id()), QStringLiteral("A 先改"));
    EXPECT_TRUE(ledger().syncedDocument().keptVersions().isEmpty());
    SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds(0));
    EXPECT_TRUE(waitUntil([&] { return syncNoteOf(serverLedger()->entries, e0.id()) == QStringLiteral("A 先改"); }));
}

TEST_F(SyncMergeTest, SigningOutRightAfterAnEditKeepsIt) {
    twoDevicesInStep();
    // Online: the edit reaches the account before the sign-out does.
    const LedgerEntry online = spend(3300, QStringLiteral("退出前记的"));
    waitTask(app().logout());
    EXPECT_FALSE(app().signedIn());
    useDevice(a);
    signIn();
    EXPECT_TRUE(serverIds().contains(online.id()));

    // Offline: the user is told how many changes would stay behind, and keeps them.
    pullLedger();
    goOffline();
    const LedgerEntry offline = spend(4400, QStringLiteral("离线时记的"));
    EXPECT_EQ(waitTask(app().pushBeforeSignOut(std::chrono::milliseconds(500))), 1);
    waitTask(app().logout(true));
    EXPECT_FALSE(app().signedIn());
    EXPECT_TRUE(ledger().entries().isEmpty());  // not shown to whoever uses the device next
    goOnline();
    signIn();
    EXPECT_EQ(syncNoteOf(ledger().entries(), offline.id()), QStringLiteral("离线时记的"));
    pullLedger();
    EXPECT_TRUE(waitUntil([&] { return serverIds().contains(offline.id()); }));

    // Signing out anyway lets them go.
    goOffline();
    const LedgerEntry dropped = spend(500, QStringLiteral("不要了"));
    waitTask(app().logout(false));
    goOnline();
    signIn();
    pullLedger();
    settle();
    EXPECT_EQ(syncNoteOf(ledger().entries(), dropped.id()), QStringLiteral("(gone)"));
    EXPECT_FALSE(serverIds().contains(dropped.id()));
}

TEST_F(SyncMergeTest, ARenameOnAnotherDeviceKeepsThisDevicesOfflineChanges) {
    twoDevicesInStep();
    useDevice(a);
    signIn();
    pullLedger();
    goOffline();
    editEntry(e0, QStringLiteral("改名前的离线改动"));
    waitTask(SyncedDocumentCore::flushAll());
    useDevice(b);
    goOnline();
    signIn();
    waitTask(Api::saveProfile(std::nullopt, std::nullopt, QStringLiteral("新名字")));

    syncDevice(a, 0);
    ASSERT_EQ(app().user()->name, QStringLiteral("新名字"));
    EXPECT_EQ(syncNoteOf(ledger().entries(), e0.id()), QStringLiteral("改名前的离线改动"));
    EXPECT_EQ(syncNoteOf(serverLedger()->entries, e0.id()), QStringLiteral("改名前的离线改动"));
    EXPECT_TRUE(ledger().syncedDocument().backupKeys().isEmpty());
}
