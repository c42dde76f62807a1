#include <QElapsedTimer>
#include <QJsonArray>
#include <gtest/gtest.h>

#include "ledger_test_support.h"
#include "app/sync_retry.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "state/app_state.h"
#include "support/push_burst.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "toolkit/clock.h"

using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

const QByteArray kLedgerPath = "/plenkapi/api/ledger";

QDateTime syncAt(int d, int h = 12) { return QDateTime(QDate(2026, 12, d), QTime(h, 0)); }

QByteArray entryJson(const char* id, qint64 amount, qint64 occurredMs) {
    return QStringLiteral(R"({"id":"%1","kind":"expense","amount":%2,"category":"food","note":"","occurredAt":%3,"createdAt":%3,"source":"manual"})")
        .arg(QString::fromUtf8(id))
        .arg(amount)
        .arg(occurredMs)
        .toUtf8();
}

QByteArray remoteReply(const QByteArray& entries, qint64 stamp) {
    return R"({"ledger":{"entries":[)" + entries + R"(],"updatedAt":1},"at":)" + QByteArray::number(stamp) + "}";
}

class LedgerSyncTest : public ledger_test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Api::setBaseUrl(server.url(QStringLiteral("/plenkapi")));
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        AppState::instance().resetForTests();
        server.setDefaultReply({.body = "{}"});
        // what the back end answers for an account without a ledger
        server.route("GET", kLedgerPath, {.body = R"({"ledger":null,"at":0})"});
        SyncedDocumentCore::setSyncInTests(true);
        SyncedDocumentCore::setPushDelayForTests(std::chrono::milliseconds(120));
        now = Clock::nowMs();
    }
    void TearDown() override {
        spin(30);
        SyncedDocumentCore::setSyncInTests(false);
        SyncedDocumentCore::setPushDelayForTests(std::nullopt);
        store().resetForTests();
        AppState::instance().resetForTests();
        CredentialStore::setInstance(nullptr);
        Api::setBaseUrl({});
        StoreFixture::TearDown();
    }

    void signIn(const QString& name = QStringLiteral("alice")) {
        const QJsonObject user{{"name", name}, {"profileDone", true}};
        waitTask(AppState::instance().applyQrLogin(QStringLiteral("tok-") + name, user));
        ASSERT_TRUE(AppState::instance().signedIn());
    }
    // A ledger an earlier run of this account left behind.
    void seedReconciled(const QByteArray& entries, qint64 stamp, const QString& account = QStringLiteral("alice")) {
        seed(R"({"entries":[)" + entries + R"(],"updatedAt":)" + QByteArray::number(stamp) + "}");
        waitTask(Prefs::setString(QStringLiteral("tovra_ledger_v1_account"), account));
        // as an earlier version left it: no copy agreed on with the account
        waitTask(Prefs::remove(QStringLiteral("tovra_ledger_v1_base")));
    }
    // Three entries this account agreed on with the account's copy (the base), and their text.
    QByteArray seedThreeAgreed(qint64 t) {
        const QByteArray three = entryJson("e1", 100, t) + "," + entryJson("e2", 100, t - 1) + "," + entryJson("e3", 100, t - 2);
        seedReconciled(three, now - 10000);
        waitTask(Prefs::setString(QStringLiteral("tovra_ledger_v1_sync"), QStringLiteral(R"({"remoteAt":%1})").arg(now - 10000)));
        waitTask(Prefs::setString(QStringLiteral("tovra_ledger_v1_base"), QString::fromUtf8(R"({"entries":[)" + three + R"(],"updatedAt":1})")));
        return three;
    }
    QList<HttpRequest> ledgerRequests(const QByteArray& method) const {
        QList<HttpRequest> out;
        for (const auto& r : server.requests())
            if (r.path() == kLedgerPath && r.method == method) out.append(r);
        return out;
    }
    int gets() const { return int(ledgerRequests("GET").size()); }
    int posts() const { return int(ledgerRequests("POST").size()); }
    QStringList pushedIds(int i = -1) const {
        const auto list = ledgerRequests("POST");
        const HttpRequest r = i < 0 ? list.last() : list[i];
        QStringList ids;
        for (const auto& e : r.json().toObject().value("ledger").toObject().value("entries").toArray())
            ids.append(e.toObject().value("id").toString());
        return ids;
    }
    QStringList localIds() const {
        QStringList ids;
        for (const auto& e : store().entries()) ids.append(e.id());
        return ids;
    }
    void sync(bool force = true) { waitTask(store().syncFromAccount(force)); }

    tovra::test::TestServer server;
    qint64 now = 0;
};

}  // namespace

TEST_F(LedgerSyncTest, SkippedUnderTheHarnessUnlessSwitchedOn) {
    SyncedDocumentCore::setSyncInTests(false);
    signIn();
    sync();
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(1));
    spin(250);
    EXPECT_EQ(gets() + posts(), 0);
    EXPECT_FALSE(store().syncedDocument().synced());
}

TEST_F(LedgerSyncTest, GuestsNeverSync) {
    init();
    sync();
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(1));
    spin(250);
    EXPECT_EQ(gets() + posts(), 0);
    EXPECT_EQ(stored().value("entries").toArray().size(), 1);
}

// The decision table for a ledger that was reconciled with this account before.
TEST_F(LedgerSyncTest, NewestStampWins) {
    const QByteArray localEntry = entryJson("local", 100, syncAt(1).toMSecsSinceEpoch());
    const QByteArray remoteEntry = entryJson("remote", 200, syncAt(2).toMSecsSinceEpoch());
    struct Case {
        const char* name;
        QByteArray reply;
        int status;
        bool adopted;
        bool pushed;
    } cases[] = {
        {"remote newer", remoteReply(remoteEntry, now + 1000), 200, true, false},
        {"local newer", remoteReply(remoteEntry, now - 1000), 200, false, true},
        {"equal stamps", remoteReply(remoteEntry, now), 200, false, true},
        {"no stamp", R"({"ledger":{"entries":[)" + remoteEntry + R"(]}})", 200, false, true},
        {"stamp as text", R"({"ledger":{"entries":[)" + remoteEntry + R"(]},"at":"99999999999999"})", 200, false, true},
        // a reply without the member is no answer of this store: nothing taken, nothing pushed
        {"no remote ledger", R"({"at":99999999999999})", 200, false, false},
        {"remote ledger without its entries", R"({"ledger":{"updatedAt":99999999999999},"at":99999999999999})", 200, false, false},
        {"another store's member", R"({"todo":{"tasks":[]},"at":99999999999999})", 200, false, false},
        {"null remote ledger", R"({"ledger":null,"at":99999999999999})", 200, false, true},
        {"remote malformed", R"({"ledger":{"entries":{"a":1}},"at":99999999999999})", 200, false, false},
        // records are read one by one: the bad one is skipped, the newer copy is taken
        {"remote entry unreadable", R"({"ledger":{"entries":[{"id":"x","amount":1e300},)" + remoteEntry + R"(]},"at":)" +
             QByteArray::number(now + 1000) + "}", 200, true, false},
        {"remote not an object", R"({"ledger":"[]","at":99999999999999})", 200, false, false},
        {"server error", R"({"err":"boom"})", 500, false, false},
        {"not json", "<html>", 200, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store().resetForTests();
        AppState::instance().resetForTests();
        server.clearRequests();
        seedReconciled(localEntry, now);
        signIn();
        server.route("GET", kLedgerPath, {.status = c.status, .body = c.reply});
        init();  // loads and starts the unforced sync
        ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
        if (c.pushed) EXPECT_TRUE(waitUntil([&] { return posts() == 1; }));
        else spin(150);
        EXPECT_EQ(localIds(), c.adopted ? QStringList{"remote"} : QStringList{"local"});
        EXPECT_EQ(store().updatedAt(), c.adopted ? now + 1000 : now);
        EXPECT_EQ(stored().value("updatedAt").toInteger(), c.adopted ? now + 1000 : now);
        EXPECT_EQ(posts(), c.pushed ? 1 : 0);
        if (c.pushed) {
            EXPECT_EQ(pushedIds(), QStringList{"local"});
            EXPECT_EQ(ledgerRequests("POST").last().header("X-Plenk-Token"), QByteArray("tok-alice"));
            EXPECT_TRUE(ledgerRequests("POST").last().body.startsWith(R"({"ledger":{"entries":[{"id":"local","kind":)"));
        }
        // the sync runs once per run unless forced
        sync(false);
        spin(30);
        EXPECT_EQ(gets(), 1);
    }
}

TEST_F(LedgerSyncTest, AFreshLedgerNeverOverwritesTheAccountsCopy) {
    signIn();
    // no stamp on the account's copy: the plain newest-wins rule would push the empty ledger over it
    server.route("GET", kLedgerPath, {.body = R"({"ledger":{"entries":[)" + entryJson("remote", 200, syncAt(2).toMSecsSinceEpoch()) + "]}}"});
    init();
    ASSERT_TRUE(waitUntil([&] { return localIds() == QStringList{"remote"}; }));
    spin(250);
    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_ledger_v1_account")), QStringLiteral("alice"));
}

TEST_F(LedgerSyncTest, AFreshLedgerWithNoAccountCopyIsPushedAtOnce) {
    signIn();
    init();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    EXPECT_TRUE(pushedIds().isEmpty());
    EXPECT_EQ(ledgerRequests("POST").last().json().toObject().value("ledger").toObject().value("categories").toArray().size(), 15);
}

TEST_F(LedgerSyncTest, EntriesMadeBeforeThePullAnswersAreMergedNotPushedOver) {
    signIn();
    server.route("GET", kLedgerPath, {.body = remoteReply(entryJson("remote", 200, syncAt(2).toMSecsSinceEpoch()), now - 5000), .delayMs = 300});
    init();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    const auto mine = store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(3));
    spin(200);  // longer than the push delay: still nothing pushed
    EXPECT_EQ(posts(), 0);
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }, 3000));
    QStringList expected{mine.id(), "remote"};
    EXPECT_EQ(localIds(), expected);
    EXPECT_EQ(pushedIds(), expected);
    EXPECT_EQ(stored().value("entries").toArray().size(), 2);
}

TEST_F(LedgerSyncTest, AGuestLedgerIsMergedIntoTheAccountOnSignIn) {
    init();
    const auto guest = store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(1));
    const auto cat = store().addCategory(0xFF000000, QStringLiteral("flag"), LedgerKind::expense, QStringLiteral("猫"));
    LedgerPlan plan;
    plan.monthKey = QStringLiteral("2026-11");
    plan.budget = 100;
    store().setPlan(plan);
    // the account's copy is older than the guest's edits, yet none of it may be lost
    server.route("GET", kLedgerPath,
                 {.body = R"({"ledger":{"entries":[)" + entryJson("remote", 200, syncAt(2).toMSecsSinceEpoch()) +
                          R"(],"plans":{"2026-12":{"budget":500}}},"at":)" + QByteArray::number(now - 60000) + "}"});
    signIn();
    sync();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    EXPECT_EQ(localIds(), (QStringList{"remote", guest.id()}));
    EXPECT_EQ(store().categoryOf(cat.id).name, QStringLiteral("猫"));
    EXPECT_EQ(store().planFor("2026-11").budget, 100);
    EXPECT_EQ(store().planFor("2026-12").budget, 500);
    EXPECT_EQ(pushedIds(), (QStringList{"remote", guest.id()}));
}

TEST_F(LedgerSyncTest, ABurstOfChangesIsPushedOnceAfterTheLast) {
    seedReconciled({}, now);
    signIn();
    server.route("GET", kLedgerPath, {.body = R"({"ledger":null,"at":0})"});
    init();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    server.clearRequests();
    int cents = 100;
    QElapsedTimer t;
    tovra::test::burstOfChanges(store().syncedDocument(), 3, std::chrono::milliseconds(120), [&] {
        t.start();
        store().addEntry(cents, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(cents - 99));
        ++cents;
    });
    // The burst goes up once, the push delay after its last change.
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    EXPECT_GE(t.elapsed(), 100);
    spin(250);
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(pushedIds().size(), 3);
    // a failed push is silent and the local ledger stays
    server.route("POST", kLedgerPath, {.status = 500, .body = "{}"});
    store().addEntry(1, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(9));
    ASSERT_TRUE(waitUntil([&] { return posts() == 2; }));
    EXPECT_EQ(store().entries().size(), 4);
}

TEST_F(LedgerSyncTest, AFailedPullHoldsPushesForTheRun) {
    seedReconciled(entryJson("local", 100, syncAt(1).toMSecsSinceEpoch()), now);
    signIn();
    server.route("GET", kLedgerPath, {.status = 502, .body = "{}"});
    init();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    spin(30);
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(2));
    spin(300);
    EXPECT_EQ(posts(), 0);
    EXPECT_TRUE(store().syncedDocument().synced());
    // a forced sync retries; the local ledger, now newer, goes up whole
    server.route("GET", kLedgerPath, {.body = remoteReply(entryJson("remote", 1, 0), now - 1)});
    sync();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    EXPECT_EQ(pushedIds().size(), 2);
}

TEST_F(LedgerSyncTest, AReplyForAnotherUserIsDropped) {
    seedReconciled(entryJson("local", 100, syncAt(1).toMSecsSinceEpoch()), now);
    signIn();
    server.route("GET", kLedgerPath, {.body = remoteReply(entryJson("remote", 200, 0), now + 1000), .delayMs = 200});
    init();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    waitTask(AppState::instance().updateUser(User{.name = QStringLiteral("bob")}));
    spin(400);
    EXPECT_EQ(localIds(), QStringList{"local"});
    EXPECT_EQ(posts(), 0);
}

TEST_F(LedgerSyncTest, AReplyAfterClearLocalIsDropped) {
    // clearLocal runs while the user is still signed in (the sign-out clears stores first)
    seedReconciled(entryJson("local", 100, syncAt(1).toMSecsSinceEpoch()), now);
    signIn();
    server.route("GET", kLedgerPath, {.body = remoteReply(entryJson("remote", 200, 0), now + 1000), .delayMs = 200});
    init();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    waitTask(store().clearLocal());
    spin(400);
    EXPECT_TRUE(store().entries().isEmpty());
    EXPECT_FALSE(Prefs::contains(LedgerStore::kPrefKey));
    EXPECT_FALSE(Prefs::contains(QStringLiteral("tovra_ledger_v1_account")));
    EXPECT_EQ(posts(), 0);
    EXPECT_FALSE(store().syncedDocument().synced());
}

TEST_F(LedgerSyncTest, SignOutDuringThePullLeavesTheStoreEmpty) {
    seedReconciled(entryJson("local", 100, syncAt(1).toMSecsSinceEpoch()), now);
    signIn();
    server.route("GET", kLedgerPath, {.body = remoteReply(entryJson("remote", 200, 0), now + 1000), .delayMs = 250});
    init();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(2));
    waitTask(AppState::instance().logout());
    // The slow reply has come back (or was let go) and been dealt with.
    ASSERT_TRUE(tovra::test::waitUntilQuiet());
    EXPECT_TRUE(store().entries().isEmpty());
    EXPECT_FALSE(Prefs::contains(LedgerStore::kPrefKey));
    EXPECT_EQ(posts(), 0);

    // the next account starts from its own copy
    server.route("GET", kLedgerPath, {.body = remoteReply(entryJson("bobs", 300, 0), now - 1)});
    signIn(QStringLiteral("bob"));
    sync();
    EXPECT_EQ(localIds(), QStringList{"bobs"});
    spin(250);
    EXPECT_EQ(posts(), 0);
}

TEST_F(LedgerSyncTest, AnAccountSwitchNeverPushesThePreviousLedger) {
    seedReconciled(entryJson("local", 100, syncAt(1).toMSecsSinceEpoch()), now);
    signIn();
    server.route("GET", kLedgerPath, {.body = R"({"ledger":null,"at":0})"});
    init();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    server.clearRequests();
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(2));  // push pending
    waitTask(AppState::instance().logout());
    // signing out pushed the pending entry, as alice
    ASSERT_EQ(posts(), 1);
    EXPECT_EQ(ledgerRequests("POST").last().header("X-Plenk-Token"), QByteArray("tok-alice"));
    signIn(QStringLiteral("bob"));
    spin(400);
    EXPECT_EQ(posts(), 1);
    for (const auto& r : ledgerRequests("POST")) EXPECT_NE(r.header("X-Plenk-Token"), QByteArray("tok-bob"));
    EXPECT_TRUE(store().entries().isEmpty());
}

TEST_F(LedgerSyncTest, SigningOutWhileThePushIsInFlightSendsItOnce) {
    seedReconciled(entryJson("local", 100, syncAt(1).toMSecsSinceEpoch()), now);
    signIn();
    init();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    spin(50);
    server.clearRequests();
    // The debounced push leaves and its answer is held while the user signs out.
    server.route("POST", kLedgerPath, {.body = "{}", .held = true});
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(2));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    auto out = AppState::instance().logout();
    spin(100);
    EXPECT_EQ(posts(), 1) << "the push in flight carries the entry already";
    server.route("POST", kLedgerPath, {.body = "{}"});
    server.release();
    waitTask(std::move(out));
    spin(200);
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(ledgerRequests("POST").last().header("X-Plenk-Token"), QByteArray("tok-alice"));
}

// The sign-out pushes the live state at once; the entry's own disk write ends
// only later (slow under load) and must not send the same ledger again.
TEST_F(LedgerSyncTest, AWriteEndingAfterTheSignOutPushLeftSchedulesNoSecondPush) {
    seedReconciled(entryJson("local", 100, syncAt(1).toMSecsSinceEpoch()), now);
    signIn();
    init();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    ASSERT_TRUE(waitUntil([] { return SyncedDocumentCore::allWritesDone(); }));
    server.clearRequests();
    server.route("POST", kLedgerPath, {.body = "{}", .held = true});
    SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds(3000));
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(2));
    auto out = AppState::instance().logout();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds(0));
    if (SyncedDocumentCore::allWritesDone()) GTEST_SKIP() << "the write ended before the sign-out's push left";
    ASSERT_TRUE(waitUntil([] { return SyncedDocumentCore::allWritesDone(); }));
    EXPECT_FALSE(store().syncedDocument().pushPending()) << "the push in flight carries the entry";
    server.route("POST", kLedgerPath, {.body = "{}"});
    server.release();
    waitTask(std::move(out));
    EXPECT_EQ(posts(), 1);
}

// ---- nothing stored is lost

namespace {
QStringList backups() {
    QStringList out;
    for (const QString& k : Prefs::keys())
        if (k.startsWith(QStringLiteral("tovra_ledger_v1_backup"))) out.append(k);
    return out;
}
QStringList backupTexts() {
    QStringList out;
    for (const QString& k : backups()) out.append(Prefs::getString(k).value_or(Prefs::getStringList(k).join(QLatin1Char(','))));
    return out;
}
}  // namespace

TEST_F(LedgerSyncTest, AValueOfTheWrongTypeIsUnreadableNotAbsent) {
    const QStringList mangled = {R"({"entries":[{"id":"a")", R"("amount":100}]})"};
    waitTask(Prefs::setStringList(LedgerStore::kPrefKey, mangled));
    init();
    EXPECT_TRUE(store().entries().isEmpty());
    ASSERT_EQ(backups().size(), 1);
    EXPECT_EQ(Prefs::getStringList(backups().first()), mangled);
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(1));
    waitTask(store().syncedDocument().flushWrites());
    EXPECT_EQ(Prefs::getStringList(backups().first()), mangled);  // the new ledger went elsewhere
    EXPECT_EQ(stored().value("entries").toArray().size(), 1);
}

TEST_F(LedgerSyncTest, ARecordOutOfRangeCostsOnlyItself) {
    const qint64 t = syncAt(1).toMSecsSinceEpoch();
    struct Case {
        const char* name;
        QByteArray bad;
    } cases[] = {
        {"amount 1e300", R"({"id":"bad","kind":"expense","amount":1e300,"category":"food","occurredAt":0})"},
        {"amount 2^63", R"({"id":"bad","kind":"expense","amount":9223372036854775808,"category":"food","occurredAt":0})"},
        {"date 1e20", R"({"id":"bad","kind":"expense","amount":5,"category":"food","occurredAt":1e20})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store().resetForTests();
        for (const QString& k : backups()) waitTask(Prefs::remove(k));
        const QByteArray text = "{\"entries\":[" + entryJson("one", 100, t) + "," + c.bad + "," + entryJson("two", 200, t - 1) +
                                "],\"updatedAt\":" + QByteArray::number(now) + "}";
        seed(text);
        init();
        EXPECT_EQ(localIds(), (QStringList{"one", "two"}));
        waitTask(store().syncedDocument().flushWrites());
        // the text with the bad record is kept whole before anything replaces it
        EXPECT_EQ(backupTexts(), QStringList{QString::fromUtf8(text)});
        // and the record itself is written back untouched with the next save
        store().addEntry(300, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(2));
        waitTask(store().syncedDocument().flushWrites());
        const QJsonArray entries = stored().value("entries").toArray();
        ASSERT_EQ(entries.size(), 4);
        EXPECT_EQ(entries.last().toObject(), QJsonDocument::fromJson(c.bad).object());
    }
}

TEST_F(LedgerSyncTest, BackupsAreNeverOverwritten) {
    const QStringList broken = {"not json 1", R"({"entries":{"x":1}})", "[1,2]", "not json 4"};
    for (int i = 0; i < broken.size(); ++i) {
        store().resetForTests();
        waitTask(Prefs::setString(LedgerStore::kPrefKey, broken[i]));
        init();
        EXPECT_TRUE(store().entries().isEmpty());
        store().addEntry(100 + i, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(1));
        waitTask(store().syncedDocument().flushWrites());
        // loading the same text again keeps no second copy
        store().resetForTests();
        init();
        waitTask(store().syncedDocument().flushWrites());
        ASSERT_EQ(localIds().size(), 1);
    }
    // three are kept, the newest
    EXPECT_EQ(backupTexts(), broken.mid(1));
}

TEST_F(LedgerSyncTest, UnreadableAccountCopiesNeverLetANewDevicePush) {
    const QByteArray replies[] = {
        "[1,2]", "null", "\"ok\"", "17",
        R"({"ledger":{"entries":{"a":1}},"at":99999999999999})",
        R"({"ledger":[1],"at":99999999999999})",
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        store().resetForTests();
        AppState::instance().resetForTests();
        server.clearRequests();
        signIn();
        server.route("GET", kLedgerPath, {.body = reply});
        init();
        ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
        store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(1));
        spin(300);
        EXPECT_EQ(posts(), 0);
        EXPECT_FALSE(store().syncedDocument().pulled());
    }
}

TEST_F(LedgerSyncTest, AnotherAccountsLedgerIsNeverMergedIn) {
    // alice's reconciled ledger, left on the device after a sign-in that was lost
    seedReconciled(entryJson("alices", 100, syncAt(1).toMSecsSinceEpoch()), now, QStringLiteral("alice"));
    init();
    const auto guest = store().addEntry(50, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(2));
    server.route("GET", kLedgerPath, {.body = remoteReply(entryJson("bobs", 300, syncAt(3).toMSecsSinceEpoch()), now - 60000)});
    signIn(QStringLiteral("bob"));
    sync();
    ASSERT_TRUE(waitUntil([&] { return localIds() == QStringList{"bobs"}; }));
    spin(300);
    for (const auto& r : ledgerRequests("POST")) {
        const QByteArray body = r.body;
        EXPECT_FALSE(body.contains("alices"));
        EXPECT_FALSE(body.contains(guest.id().toUtf8()));
    }
    // alice's document is kept aside, whole
    waitTask(store().syncedDocument().flushWrites());
    ASSERT_EQ(backups().size(), 1);
    EXPECT_TRUE(backupTexts().first().contains("alices"));
    EXPECT_TRUE(backupTexts().first().contains(guest.id()));
}

TEST_F(LedgerSyncTest, AStampZeroLedgerNeverOverwritesTheAccount) {
    // reconciled with alice once, but stamped 0 (written by a run that never changed it)
    seedReconciled(entryJson("local", 100, syncAt(1).toMSecsSinceEpoch()), 0);
    signIn();
    // the account's copy has no stamp either: plain newest-wins would push the local ledger over it
    server.route("GET", kLedgerPath, {.body = R"({"ledger":{"entries":[)" + entryJson("remote", 200, syncAt(2).toMSecsSinceEpoch()) + "]}}"});
    init();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    EXPECT_EQ(localIds(), (QStringList{"remote", "local"}));
    EXPECT_EQ(pushedIds(), (QStringList{"remote", "local"}));
}

// Two devices edit offline; both sync; nothing either of them did is lost.
TEST_F(LedgerSyncTest, TwoDevicesOfflineMergeByRecord) {
    const qint64 t = syncAt(1).toMSecsSinceEpoch();
    struct Case {
        const char* name;
        qint64 remoteStamp;
        qint64 e1Amount;  // which edit of e1 wins
    } cases[] = {
        {"local edit newer", now - 5000, 111},
        {"remote edit newer", now + 5000, 555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store().resetForTests();
        AppState::instance().resetForTests();
        server.clearRequests();
        // the ledger both devices had at their last sync
        const QByteArray both = entryJson("e1", 100, t) + "," + entryJson("e2", 100, t - 1) + "," + entryJson("e3", 100, t - 2);
        seedReconciled(both, now - 10000);
        waitTask(Prefs::setString(QStringLiteral("tovra_ledger_v1_sync"), QStringLiteral(R"({"remoteAt":%1})").arg(now - 10000)));
        waitTask(Prefs::setString(QStringLiteral("tovra_ledger_v1_base"), QString::fromUtf8(R"({"entries":[)" + both + "]}")));
        init();
        // this device, offline: adds L1, edits e1, deletes e2
        const auto l1 = store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(5));
        LedgerEntry e1 = store().entries()[1];
        ASSERT_EQ(e1.id(), "e1");
        store().updateEntry(e1.copyWith({.amountCents = 111}));
        store().removeEntry(QStringLiteral("e2"));
        // the other device meanwhile: added r1, edited e1, deleted e3
        server.route("GET", kLedgerPath,
                     {.body = remoteReply(entryJson("r1", 100, syncAt(4).toMSecsSinceEpoch()) + "," + entryJson("e1", 555, t) + "," +
                                              entryJson("e2", 100, t - 1),
                                          c.remoteStamp)});
        signIn();
        sync();
        ASSERT_TRUE(waitUntil([&] { return posts() == 1; }, 3000));
        const QStringList expected{l1.id(), "r1", "e1"};
        EXPECT_EQ(localIds(), expected);
        EXPECT_EQ(pushedIds(), expected);
        EXPECT_EQ(store().entries()[2].amountCents(), c.e1Amount);
        EXPECT_GT(store().updatedAt(), std::max(now, c.remoteStamp));
    }
}

TEST_F(LedgerSyncTest, AClockBehindNeverLosesItsEntry) {
    seedReconciled(entryJson("old", 100, syncAt(1).toMSecsSinceEpoch()), now - 1000);
    waitTask(Prefs::setString(QStringLiteral("tovra_ledger_v1_sync"), QStringLiteral(R"({"remoteAt":%1})").arg(now - 1000)));
    init();
    // this device's clock runs 10 minutes behind the device that saved the account's copy
    const auto mine = store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(2));
    EXPECT_EQ(store().updatedAt(), now);
    server.route("GET", kLedgerPath,
                 {.body = remoteReply(entryJson("old", 100, syncAt(1).toMSecsSinceEpoch()) + "," + entryJson("theirs", 100, syncAt(3).toMSecsSinceEpoch()),
                                      now + 5 * 60000)});
    signIn();
    sync();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }, 3000));
    EXPECT_EQ(localIds(), (QStringList{"theirs", mine.id(), "old"}));
    EXPECT_EQ(pushedIds(), localIds());
    // and stamps never go backwards, whatever the clock says
    Clock::setFixed(tovra::test::defaultNow().addSecs(-3600));
    const qint64 before = store().updatedAt();
    store().addEntry(1, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(2));
    EXPECT_EQ(store().updatedAt(), before + 1);
}

TEST_F(LedgerSyncTest, TheLastEntryBeforeSignOutReachesTheAccount) {
    seedReconciled({}, now);
    signIn();
    server.route("GET", kLedgerPath, {.body = R"({"ledger":null,"at":0})"});
    init();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    const auto last = store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(1));
    waitTask(AppState::instance().logout());
    ASSERT_EQ(posts(), 2);
    EXPECT_EQ(pushedIds(), QStringList{last.id()});
    EXPECT_EQ(ledgerRequests("POST").last().header("X-Plenk-Token"), QByteArray("tok-alice"));
    EXPECT_TRUE(store().entries().isEmpty());

    // a back end that never answers holds the sign-out for 3 s at most
    seedReconciled({}, now);
    store().resetForTests();
    signIn();
    server.route("GET", kLedgerPath, {.body = R"({"ledger":null,"at":0})"});
    init();
    ASSERT_TRUE(waitUntil([&] { return posts() == 3; }));
    server.route("POST", kLedgerPath, {.body = "{}", .delayMs = 10000});
    store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(1));
    QElapsedTimer t;
    t.start();
    waitTask(AppState::instance().logout());
    EXPECT_LT(t.elapsed(), 4500);
    EXPECT_GE(t.elapsed(), 2900);
}

TEST_F(LedgerSyncTest, AnOversizedReplyIsRefused) {
    seedReconciled(entryJson("local", 100, syncAt(1).toMSecsSinceEpoch()), now);
    signIn();
    // Past the limit a document's reply may have (a 100,000-entry ledger is some 17 MB and is taken).
    QByteArray big = R"({"ledger":{"entries":[],"pad":")";
    big.append(QByteArray(kDocumentReplyLimit, 'x'));
    big.append(R"("},"at":99999999999999})");
    server.route("GET", kLedgerPath, {.body = big});
    // The count runs on over the tests before (the store lives on).
    const int handled = store().syncedDocument().pullsHandled();
    init();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1 && store().syncedDocument().pullsHandled() > handled; }));
    EXPECT_EQ(localIds(), QStringList{"local"});
    EXPECT_EQ(posts(), 0);
    EXPECT_FALSE(store().syncedDocument().pulled());
}

TEST_F(LedgerSyncTest, AFailedPullIsRetriedWhenTheAppOrTheNetworkComesBack) {
    seedReconciled(entryJson("local", 100, syncAt(1).toMSecsSinceEpoch()), now);
    signIn();
    server.route("GET", kLedgerPath, {.status = 502, .body = "{}"});
    init();
    // Its failed answer handled, not just asked: a pull still on its way is not retried.
    const SyncedDocumentCore& doc = store().syncedDocument();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1 && !doc.pulling(); }));
    SyncRetry retry;
    // Going to the background and back, or the network dropping and returning, pulls again.
    retry.onApplicationState(Qt::ApplicationInactive);
    retry.onApplicationState(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return gets() == 2 && !doc.pulling(); }));
    server.route("GET", kLedgerPath, {.body = remoteReply(entryJson("remote", 1, 0), now - 1)});
    retry.onReachability(QNetworkInformation::Reachability::Disconnected);
    retry.onReachability(QNetworkInformation::Reachability::Online);
    ASSERT_TRUE(waitUntil([&] { return gets() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return store().syncedDocument().pulled(); }));
    // Once a pull has answered, coming back asks nothing more.
    retry.onApplicationState(Qt::ApplicationInactive);
    retry.onApplicationState(Qt::ApplicationActive);
    // The pushes it held go up now: the local ledger is the newer one.
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    spin(100);
    EXPECT_EQ(gets(), 3);
}

TEST_F(LedgerSyncTest, AnAccountRecordThisVersionCannotReadSurvivesThePush) {
    const QByteArray mine = entryJson("mine", 100, syncAt(1).toMSecsSinceEpoch());
    const QByteArray odd = R"({"id":"odd","kind":"expense","amount":"abc","category":"food","occurredAt":1})";
    seedReconciled(mine, now - 1000);
    server.route("GET", kLedgerPath, {.body = remoteReply(mine + "," + odd, now - 500)});
    signIn();
    init();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1 && store().syncedDocument().pulled(); }));
    const auto added = store().addEntry(200, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(2));
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    EXPECT_EQ(localIds(), (QStringList{added.id(), "mine"}));
    EXPECT_EQ(pushedIds(), (QStringList{added.id(), "mine", "odd"}));
    const QJsonArray pushed = ledgerRequests("POST").last().json().toObject().value("ledger").toObject().value("entries").toArray();
    EXPECT_EQ(pushed.last().toObject(), QJsonDocument::fromJson(odd).object());
    // and it stays in the stored ledger for the next run
    waitTask(store().syncedDocument().flushWrites());
    EXPECT_EQ(stored().value("entries").toArray().last().toObject(), QJsonDocument::fromJson(odd).object());
}

// What could not be pushed at sign-out waits for the account's next sign-in,
// also when the disk is slow and the clear's writes queue up behind others.
TEST_F(LedgerSyncTest, ChangesKeptAtSignOutComeBackAtTheNextSignIn) {
    signIn();
    server.route("POST", kLedgerPath, {.status = 503, .body = R"({"err":"维护中"})"});
    init();
    ASSERT_TRUE(waitUntil([&] { return store().syncedDocument().pulled(); }));
    const auto mine = store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("没推上去"), syncAt(3));
    SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds(40));
    EXPECT_EQ(waitTask(AppState::instance().pushBeforeSignOut(std::chrono::milliseconds(1000))), 1);
    waitTask(AppState::instance().logout(true));
    SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds(0));
    EXPECT_TRUE(store().entries().isEmpty());
    EXPECT_TRUE(store().syncedDocument().hasParked());
    // Another account signing in meanwhile sees none of it.
    signIn(QStringLiteral("bob"));
    EXPECT_TRUE(store().entries().isEmpty());
    waitTask(AppState::instance().logout(false));
    signIn();
    EXPECT_EQ(localIds(), QStringList{mine.id()});
    EXPECT_FALSE(store().syncedDocument().hasParked());
    server.route("POST", kLedgerPath, {.body = R"({"ok":true})"});
    sync();
    EXPECT_TRUE(waitUntil([&] { return posts() > 0 && pushedIds().contains(mine.id()); }));
}

// What a pull reads of the local entries while the reply is on its way is
// of the state then: a change made meanwhile is merged all the same.
TEST_F(LedgerSyncTest, AChangeMadeWhileTheReplyIsOnItsWayIsMerged) {
    const qint64 t = syncAt(1).toMSecsSinceEpoch();
    const QByteArray three = seedThreeAgreed(t);
    init();
    signIn();
    server.route("GET", kLedgerPath, {.body = remoteReply(entryJson("r1", 100, t + 1) + "," + three, now - 9000), .held = true});
    auto pull = store().syncFromAccount(true);
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    LedgerEntry e2 = store().entries()[1];
    ASSERT_EQ(e2.id(), "e2");
    store().updateEntry(e2.copyWith({.amountCents = 222}));
    const auto mine = store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(5));
    server.release();
    waitTask(std::move(pull));
    ASSERT_EQ(localIds(), (QStringList{mine.id(), "r1", "e1", "e2", "e3"}));
    const QList<qint64> amounts{100, 100, 100, 222, 100};
    for (qsizetype i = 0; i < amounts.size(); ++i) EXPECT_EQ(store().entries()[i].amountCents(), amounts[i]) << i;
}

// Pull after pull: the base is kept beside the ledger (as the merge made it,
// as a push made it) or read again from what is stored (after a restart,
// after a write the disk refused); every pull merges both sides' changes
// alike, and the rows the saves write are the ledger's.
TEST_F(LedgerSyncTest, PullsAfterPullsMergeByTheBaseKeptOrStored) {
    const qint64 t = syncAt(1).toMSecsSinceEpoch();
    enum class Between { nothing, push, restart, refusedWrite };
    const struct Case {
        const char* name;
        Between between;
    } cases[] = {
        {"the base the merge kept", Between::nothing},
        {"the base the push kept", Between::push},
        {"a restart between the pulls", Between::restart},
        {"a write the disk refused between the pulls", Between::refusedWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store().resetForTests();
        AppState::instance().resetForTests();
        server.clearRequests();
        SyncedDocumentCore::setPushDelayForTests(c.between == Between::push ? std::chrono::milliseconds(120) : std::chrono::hours(1));
        const QByteArray three = seedThreeAgreed(t);
        init();
        signIn();
        // Both sides changed: e2 here, r1 added there.
        LedgerEntry e2 = store().entries()[1];
        ASSERT_EQ(e2.id(), "e2");
        store().updateEntry(e2.copyWith({.amountCents = 222}));
        server.route("GET", kLedgerPath, {.body = remoteReply(entryJson("r1", 100, t + 1) + "," + three, now - 9000)});
        sync();
        ASSERT_EQ(localIds(), (QStringList{"r1", "e1", "e2", "e3"}));
        waitTask(store().syncedDocument().flushWrites());
        switch (c.between) {
        case Between::nothing:
            break;
        case Between::push:
            ASSERT_TRUE(waitUntil([&] { return posts() == 1 && !store().syncedDocument().hasUnpushedChanges(); }, 3000));
            waitTask(store().syncedDocument().flushWrites());
            break;
        case Between::restart:
            store().resetForTests();
            init();
            break;
        case Between::refusedWrite:
            Prefs::failWritesForTests(PrefsFault::diskFull, -1);
            break;
        }
        // Again both sides: e3 and an addition here, e1 and r2 there (the
        // account's copy holds this device's e2 only after the push).
        LedgerEntry e3 = store().entries()[3];
        ASSERT_EQ(e3.id(), "e3");
        store().updateEntry(e3.copyWith({.amountCents = 333}));
        const auto mine = store().addEntry(100, QStringLiteral("food"), LedgerKind::expense, {}, syncAt(5));
        const QByteArray e2There = c.between == Between::push ? entryJson("e2", 222, t - 1) : entryJson("e2", 100, t - 1);
        server.route("GET", kLedgerPath,
                     {.body = remoteReply(entryJson("r2", 100, t + 2) + "," + entryJson("r1", 100, t + 1) + "," + entryJson("e1", 555, t) + "," +
                                              e2There + "," + entryJson("e3", 100, t - 2),
                                          now - 8000)});
        sync();
        const QStringList expected{mine.id(), "r2", "r1", "e1", "e2", "e3"};
        const QList<qint64> amounts{100, 100, 100, 555, 222, 333};
        const auto check = [&] {
            ASSERT_EQ(localIds(), expected);
            for (qsizetype i = 0; i < amounts.size(); ++i) EXPECT_EQ(store().entries()[i].amountCents(), amounts[i]) << i;
        };
        check();
        if (c.between == Between::refusedWrite) {
            // Refused until now, each kept in memory; then they land.
            waitTask(store().syncedDocument().flushWrites());
            Prefs::failWritesForTests(PrefsFault::none);
            EXPECT_TRUE(waitTask(Prefs::retryUnsaved()));
        }
        // What the saves wrote reads back as the ledger.
        waitTask(store().syncedDocument().flushWrites());
        store().resetForTests();
        init();
        check();
    }
}
