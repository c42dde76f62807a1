/*
 * Runs the planner store against a local HTTP server to pin down how its copy and the signed-in
 * account's copy are reconciled. The usual path is to seed the preferences, sign in through
 * AppState, set the server's answer to the GET, and let init() or a forced sync pull. The outcome
 * is then read from the store's tasks and from the server's request log. The store, AppState, the
 * credential store and the API base URL are process-wide, so the fixture sets them before a test
 * and puts them back afterwards.
 */
#include <QJsonArray>
#include <gtest/gtest.h>

#include "services/api.h"
#include "services/credential_store.h"
#include "state/app_state.h"
#include "support/push_burst.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "todo_test_support.h"
#include "toolkit/clock.h"

using tovra::test::HttpRequest;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

const QByteArray kTodoPath = "/plenkapi/api/todo";

// The id doubles as the title, so taskJson("local") yields a task whose id and title are both
// "local", and the tests can tell copies apart by id alone.
QByteArray taskJson(const char* id) {
    return QStringLiteral(R"({"id":"%1","title":"%1","kind":"quick","createdAt":1800000000000})").arg(QString::fromUtf8(id)).toUtf8();
}

// The stamp goes into the outer "at" while the inner updatedAt stays 1. A store that ends up at
// now + 1000 after adopting such a reply must therefore have taken its time from "at".
QByteArray remoteReply(const QByteArray& tasks, qint64 stamp) {
    return R"({"todo":{"tasks":[)" + tasks + R"(],"updatedAt":1},"at":)" + QByteArray::number(stamp) + "}";
}

class TodoSyncTest : public todo_test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Api::setBaseUrl(server.url(QStringLiteral("/plenkapi")));
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        AppState::instance().resetForTests();
        server.setDefaultReply({.body = "{}"});
        // Sync is switched on only after the server, the credentials and the account are in place,
        // so no request can start against a half-built set-up.
        SyncedDocumentCore::setSyncInTests(true);
        SyncedDocumentCore::setPushDelayForTests(std::chrono::milliseconds(120));
        now = Clock::nowMs();
    }
    void TearDown() override {
        // Lets callbacks that are already queued run while the server and the sync hooks still
        // stand, before they are taken away.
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
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(AppState::instance().signedIn());
    }
    // Leaves the preferences as if "alice", the default name of signIn(), already owned the
    // planner. Without the account mark the tasks could not be told from a guest's, which take the
    // merging path instead.
    void seedReconciled(const QByteArray& tasks, qint64 stamp) {
        seed(R"({"tasks":[)" + tasks + R"(],"updatedAt":)" + QByteArray::number(stamp) + "}");
        waitTask(Prefs::setString(TodoStore::kPrefKey + "_account", QStringLiteral("alice")));
        // as an earlier version left it: no copy agreed on with the account
        waitTask(Prefs::remove(TodoStore::kPrefKey + "_base"));
    }
    // Filters by path and method, so requests that signing in may send elsewhere do not disturb
    // the counts.
    QList<HttpRequest> requests(const QByteArray& method) const {
        QList<HttpRequest> out;
        for (const auto& r : server.requests())
            if (r.path() == kTodoPath && r.method == method) out.append(r);
        return out;
    }
    int gets() const { return int(requests("GET").size()); }
    int posts() const { return int(requests("POST").size()); }
    // Reads the last POST, so at least one must have arrived; callers wait for or check posts()
    // first.
    QStringList pushedIds() const {
        QStringList ids;
        for (const auto& t : requests("POST").last().json().toObject().value("todo").toObject().value("tasks").toArray())
            ids.append(t.toObject().value("id").toString());
        return ids;
    }
    QStringList localIds() const {
        QStringList ids;
        for (const auto& t : store().tasks()) ids.append(t.id);
        return ids;
    }

    tovra::test::TestServer server;
    // Taken once in SetUp, so the local and remote stamps of a test differ by exactly the offsets
    // written in it.
    qint64 now = 0;
};

}  // namespace

TEST_F(TodoSyncTest, NewestStampWins) {
    // adopted means the remote tasks replace the local one, pushed means the local copy is posted.
    // No case has both; with neither, the reply was refused and the local copy stays as it was.
    struct Case {
        const char* name;
        QByteArray reply;
        int status;
        bool adopted;
        bool pushed;
    } cases[] = {
        {"remote newer", remoteReply(taskJson("remote"), now + 1000), 200, true, false},
        {"local newer", remoteReply(taskJson("remote"), now - 1000), 200, false, true},
        {"equal stamps", remoteReply(taskJson("remote"), now), 200, false, true},
        // only an explicit null means "no copy"; anything else that is not a planner is refused
        {"no todo", R"({"at":99999999999999})", 200, false, false},
        {"null todo", R"({"todo":null,"at":99999999999999})", 200, false, true},
        {"another store's reply", R"({"data":{"ledger":{"entries":[]}},"at":99999999999999})", 200, false, false},
        {"a planner without its tasks", R"({"todo":{"updatedAt":9000000000000},"at":9000000000000})", 200, false, false},
        {"remote record unreadable, rest adopted", remoteReply(taskJson("remote") + R"(,{"id":"bad","title":"x","kind":1})", now + 1000),
         200, true, false},
        {"remote tasks not a list", R"({"todo":{"tasks":{"a":1}},"at":99999999999999})", 200, false, false},
        {"server error", R"({"err":"boom"})", 500, false, false},
        {"not json", "<html>", 200, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the store, the account and the request log are cleared
        // for each; otherwise gets() and posts() would include the earlier cases.
        store().resetForTests();
        AppState::instance().resetForTests();
        server.clearRequests();
        seedReconciled(taskJson("local"), now);
        signIn();
        server.route("GET", kTodoPath, {.status = c.status, .body = c.reply});
        const SyncedDocumentCore& doc = store().syncedDocument();
        // Read before init(), because the wait below looks for a rise over this value rather than
        // for a fixed count.
        const int handled = doc.pullsHandled();
        init();
        // The answer dealt with to its end, not just asked for.
        ASSERT_TRUE(waitUntil([&] { return doc.pullsHandled() > handled; }));
        EXPECT_EQ(gets(), 1);
        if (c.pushed) {
            EXPECT_TRUE(waitUntil([&] { return posts() == 1; }));
        } else {
            EXPECT_FALSE(doc.pushPending());
            // 150 ms outlasts the 120 ms push delay set in SetUp, so a push that was scheduled
            // late would show up here.
            spin(150);  // nor does one go up a moment later
        }
        EXPECT_EQ(localIds(), c.adopted ? QStringList{"remote"} : QStringList{"local"});
        EXPECT_EQ(store().updatedAt(), c.adopted ? now + 1000 : now);
        EXPECT_EQ(posts(), c.pushed ? 1 : 0);
        if (c.pushed) {
            EXPECT_EQ(pushedIds(), QStringList{"local"});
            // Pins the order of the fields too, and that a note is written although the seeded
            // task had none.
            EXPECT_TRUE(requests("POST").last().body.startsWith(R"({"todo":{"tasks":[{"id":"local","title":"local","note":"")"));
        }
        // An unforced sync after a handled pull sends no second GET, and this holds for the
        // refused and failed replies as well.
        waitTask(store().syncFromAccount(false));
        spin(30);
        EXPECT_EQ(gets(), 1);
    }
}

TEST_F(TodoSyncTest, GuestTasksAreMergedIntoTheAccountAndBurstsPushOnce) {
    init();
    const TodoTask guest = make("游客的任务");
    server.route("GET", kTodoPath, {.body = remoteReply(taskJson("remote"), now - 60000)});
    signIn();
    waitTask(store().syncFromAccount(true));
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    // Although the remote stamp is a minute older, neither side wins outright: both tasks survive,
    // the account's first.
    EXPECT_EQ(localIds(), (QStringList{"remote", guest.id}));
    EXPECT_EQ(pushedIds(), (QStringList{"remote", guest.id}));
    server.clearRequests();
    tovra::test::burstOfChanges(store().syncedDocument(), 3, std::chrono::milliseconds(120), [&] { make("连着改"); });
    // The burst goes up once, the push delay after its last change.
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    spin(250);
    EXPECT_EQ(posts(), 1);
    // Two merged tasks plus the three of the burst.
    EXPECT_EQ(pushedIds().size(), 5);
}

TEST_F(TodoSyncTest, NothingIsPushedBeforeThePullAnswers) {
    seedReconciled(taskJson("local"), now);
    signIn();
    server.route("GET", kTodoPath, {.status = 502, .body = "{}"});
    init();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    make("离线");
    // Well past the 120 ms push delay, so the change made offline had its chance to go up and was
    // held back by the failed pull.
    spin(300);
    EXPECT_EQ(posts(), 0);
    // the next sign-in's forced sync pulls again, then pushes
    server.route("GET", kTodoPath, {.body = remoteReply(taskJson("local"), now - 1)});
    waitTask(store().syncFromAccount(true));
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    // The seeded task and the one made while the pull was failing.
    EXPECT_EQ(pushedIds().size(), 2);
}

TEST_F(TodoSyncTest, SignOutDuringThePullDropsTheReply) {
    seedReconciled(taskJson("local"), now);
    signIn();
    // The 250 ms delay leaves time to log out while the request is under way; the 400 ms spin
    // below then runs past the moment the reply arrives.
    server.route("GET", kTodoPath, {.body = remoteReply(taskJson("remote"), now + 1000), .delayMs = 250});
    init();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    waitTask(AppState::instance().logout());
    spin(400);
    EXPECT_NE(localIds(), QStringList{"remote"});
    EXPECT_TRUE(Prefs::getString(TodoStore::kPrefKey).value_or(QString()).isEmpty());
}
