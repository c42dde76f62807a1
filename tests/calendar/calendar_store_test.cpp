/*
 * Runs the calendar store against a local test server, covering loading, saving, sorting and
 * syncing with an account. A test may first write the saved text and sign in; init then loads that
 * text and, with a user signed in, starts the GET, so this order matters. A local copy already
 * tied to the account is compared by stamp and the newer one wins whole, while marks made as a
 * guest are merged into the account's. Edits go up in one POST after the push delay that the
 * fixture sets.
 */
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "calendar/calendar_store.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "support/push_burst.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

using tovra::test::HttpRequest;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// The first part matches the base URL set in SetUp. Requests are compared with the full path that
// the server sees.
const QByteArray kPath = "/plenkapi/api/calendar";

CalendarMark mark(const QString& id, const QString& title = QStringLiteral("生日"), QDate date = QDate(2026, 12, 20),
                  CalendarMarkKind kind = CalendarMarkKind::countdown) {
    CalendarMark m;
    m.id = id;
    m.title = title;
    m.date = date;
    m.kind = kind;
    m.createdAt = 1;
    return m;
}

// Both texts go into a single arg call, which fills every %1 and %2 in one pass. The id therefore
// also ends up in the title: a gives Ta.
QByteArray markJson(const char* id, const char* date = "2026-12-20") {
    return QStringLiteral(R"({"id":"%1","title":"T%1","date":"%2","kind":"countdown","yearly":false,"note":"","createdAt":1})")
        .arg(QString::fromUtf8(id), QString::fromUtf8(date))
        .toUtf8();
}

// The inner updatedAt is always 1, while the outer at varies. Tests that adopt a reply thus show
// that the outer stamp is the one compared and stored.
QByteArray reply(const QByteArray& marks, qint64 at) {
    return R"({"calendar":{"marks":[)" + marks + R"(],"updatedAt":1},"at":)" + QByteArray::number(at) + "}";
}

// Besides the store, the tests change the API base URL, the credential store, the app state and
// the sync settings, all of which are global. TearDown puts each of them back so that later tests
// start clean.
class CalendarStoreTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        store().resetForTests();
        QObject::connect(&store(), &CalendarStore::changed, &m_ctx, [this] { ++notes; });
        Api::setBaseUrl(server.url(QStringLiteral("/plenkapi")));
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        AppState::instance().resetForTests();
        SyncedDocumentCore::setSyncInTests(true);
        // The quiet waits of 200 ms and more in the tests below are longer than this delay, so an
        // unwanted push would have time to show up before it is counted.
        SyncedDocumentCore::setPushDelayForTests(std::chrono::milliseconds(120));
        now = Clock::nowMs();
    }
    void TearDown() override {
        // Lets work already queued on the event loop finish while the server and the settings are
        // still in place.
        spin(30);
        QObject::disconnect(&store(), nullptr, &m_ctx, nullptr);
        SyncedDocumentCore::setSyncInTests(false);
        SyncedDocumentCore::setPushDelayForTests(std::nullopt);
        store().resetForTests();
        AppState::instance().resetForTests();
        CredentialStore::setInstance(nullptr);
        Api::setBaseUrl({});
        AppFixture::TearDown();
    }
    static CalendarStore& store() { return CalendarStore::instance(); }
    // Writes the raw saved text. It must come before init, which is what reads it.
    static void seed(const QByteArray& json) { waitTask(Prefs::setString(CalendarStore::kPrefKey, QString::fromUtf8(json))); }
    // Sets up a copy that already belongs to the given account. Without the account key the local
    // marks count as a guest's and are merged, as a later test shows; with it, the stamps decide.
    void seedReconciled(const QByteArray& marks, qint64 stamp, const QString& account = QStringLiteral("alice")) {
        seed(R"({"marks":[)" + marks + R"(],"updatedAt":)" + QByteArray::number(stamp) + "}");
        waitTask(Prefs::setString(CalendarStore::kPrefKey + QStringLiteral("_account"), account));
        // as an earlier version left it: no copy agreed on with the account
        waitTask(Prefs::remove(CalendarStore::kPrefKey + QStringLiteral("_base")));
    }
    // Pending writes are flushed first, otherwise the saved text could lag behind the store.
    // Missing or unreadable text gives an empty object.
    static QJsonObject stored() {
        waitTask(store().syncedDocument().flushWrites());
        return QJsonDocument::fromJson(Prefs::getString(CalendarStore::kPrefKey).value_or(QString()).toUtf8()).object();
    }
    // The token is built from the name, so a test can tell from the request header which user it
    // was sent for. The assert leaves only this helper when it fails, not the calling test.
    void signIn(const QString& name = QStringLiteral("alice")) {
        const QJsonObject user{{"name", name}, {"profileDone", true}};
        waitTask(AppState::instance().applyQrLogin(QStringLiteral("tok-") + name, user));
        ASSERT_TRUE(AppState::instance().signedIn());
    }
    void init() { waitTask(store().ensureInit()); }
    // Filtering by path keeps other traffic to the same server out of the counts.
    QList<HttpRequest> requests(const QByteArray& method) const {
        QList<HttpRequest> out;
        for (const auto& r : server.requests())
            if (r.path() == kPath && r.method == method) out.append(r);
        return out;
    }
    int gets() const { return int(requests("GET").size()); }
    int posts() const { return int(requests("POST").size()); }
    // Reads the latest POST, so at least one must have arrived: last() may not be called on an
    // empty list. Callers wait for the push first.
    QStringList pushedIds() const {
        QStringList ids;
        for (const auto& m : requests("POST").last().json().toObject().value("calendar").toObject().value("marks").toArray())
            ids.append(m.toObject().value("id").toString());
        return ids;
    }
    QStringList localIds() const {
        QStringList ids;
        for (const auto& m : store().marks()) ids.append(m.id);
        return ids;
    }

    tovra::test::TestServer server;
    qint64 now = 0;
    int notes = 0;
    QObject m_ctx;
};

}  // namespace

TEST_F(CalendarStoreTest, SavesInPlaceAppendsAndRemoves) {
    init();
    waitTask(store().saveMark(mark("a", "一")));
    waitTask(store().saveMark(mark("b", "二")));
    waitTask(store().saveMark(mark("a", "一改")));
    // Saving under a known id replaces that mark where it stands, so a stays ahead of b and the
    // list does not grow.
    EXPECT_EQ(localIds(), (QStringList{"a", "b"}));
    EXPECT_EQ(store().marks()[0].title, QStringLiteral("一改"));
    const QJsonObject doc = stored();
    EXPECT_EQ(doc.value("marks").toArray().size(), 2);
    EXPECT_EQ(doc.value("updatedAt").toInteger(), store().updatedAt());
    // the stored text keeps the fixed key order
    EXPECT_TRUE(Prefs::getString(CalendarStore::kPrefKey)->startsWith(R"({"marks":[{"id":"a","title":"一改","date":"2026-12-20")"));

    // an unknown id changes nothing at all
    const qint64 stamp = store().updatedAt();
    const int before = notes;
    // Leaving the stamp alone matters beyond this device: a higher one would make the local copy
    // look newer than the account's although nothing had changed.
    waitTask(store().removeMark(QStringLiteral("zzz")));
    EXPECT_EQ(store().updatedAt(), stamp);
    EXPECT_EQ(notes, before);
    waitTask(store().removeMark(QStringLiteral("a")));
    EXPECT_EQ(localIds(), QStringList{"b"});
    EXPECT_GT(notes, before);
}

TEST_F(CalendarStoreTest, MarksSurviveARestart) {
    init();
    CalendarMark m = mark("a", QStringLiteral("去海边🌊"), QDate(2024, 2, 29), CalendarMarkKind::anniversary);
    m.yearly = true;
    m.note = QStringLiteral("带相机");
    waitTask(store().saveMark(m));
    // The write has to reach the preferences before the reset, since the second init can restore
    // only what was saved.
    waitTask(store().syncedDocument().flushWrites());
    store().resetForTests();  // a fresh process
    init();
    ASSERT_EQ(store().marks().size(), 1);
    // Comparing the whole mark covers the emoji, the leap day, the yearly flag and the note in one
    // go.
    EXPECT_EQ(store().marks()[0], m);
    EXPECT_GT(store().updatedAt(), 0);
}

TEST_F(CalendarStoreTest, LoadsWhatItCanAndKeepsTheRestAside) {
    // The backup flag says whether the raw text must be kept aside because something in it could
    // not be used. With one bad mark, a and c still load in their order and the stamp 5000 holds.
    // With marks that are not a list, nothing loads and the stamp falls to 0. A fractional stamp
    // is cut to 5000 and needs no backup.
    struct Case {
        const char* name;
        QByteArray text;
        QStringList ids;
        qint64 stamp;
        bool backup;
    } cases[] = {
        {"empty text", "", {}, 0, false},
        {"empty object", "{}", {}, 0, false},
        {"one bad mark", R"({"marks":[)" + markJson("a") + R"(,{"id":"b","title":"  ","date":"2026-01-01"},)" + markJson("c") +
                             R"(],"updatedAt":5000})",
         {"a", "c"}, 5000, true},
        {"real stamp", R"({"marks":[)" + markJson("a") + R"(],"updatedAt":5000.7})", {"a"}, 5000, false},
        {"marks not a list", R"({"marks":{"a":1},"updatedAt":5000})", {}, 0, true},
        {"not json", "garbage", {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store().resetForTests();
        // Every key under the store's prefix is removed, not just the main one, so that nothing
        // left by one row can influence the next.
        for (const QString& k : Prefs::keys())
            if (k.startsWith(CalendarStore::kPrefKey)) waitTask(Prefs::remove(k));
        seed(c.text);
        init();
        EXPECT_EQ(localIds(), c.ids);
        EXPECT_EQ(store().updatedAt(), c.stamp);
        waitTask(store().syncedDocument().flushWrites());
        EXPECT_EQ(!store().syncedDocument().backupKeys().isEmpty(), c.backup);
    }
}

TEST_F(CalendarStoreTest, SortedAndToday) {
    init();
    const QDate today = Clock::today();  // 2026-12-15
    waitTask(store().saveMark(mark("far", "远", today.addDays(30))));
    waitTask(store().saveMark(mark("anni", "纪", today.addDays(-1), CalendarMarkKind::anniversary)));
    waitTask(store().saveMark(mark("b", "乙", today.addDays(3))));
    waitTask(store().saveMark(mark("a", "甲", today.addDays(-3))));
    waitTask(store().saveMark(mark("now", "今", today)));
    QStringList order;
    // The distances are 0 for now, 3 for b, 3 for a, which lies in the past, and 30 for far. The
    // tie between b and a goes to the title, and 乙 has a lower code point than 甲. The anniversary
    // is only a day old but still follows every countdown.
    for (const auto& m : store().sorted(Clock::now())) order.append(m.id);
    // countdowns first, nearest first, equal counts by title
    EXPECT_EQ(order, (QStringList{"now", "b", "a", "far", "anni"}));
    // The anniversary began yesterday and is not yearly, so today brings up only the mark dated
    // today.
    QStringList onToday;
    for (const auto& m : store().todayMarks(today)) onToday.append(m.id);
    EXPECT_EQ(onToday, QStringList{"now"});
}

TEST_F(CalendarStoreTest, GuestsNeverSync) {
    init();
    waitTask(store().saveMark(mark("a")));
    // Even a forced sync must do nothing when no one is signed in.
    waitTask(store().syncFromAccount(true));
    spin(250);
    EXPECT_EQ(gets() + posts(), 0);
    EXPECT_EQ(stored().value("marks").toArray().size(), 1);
}

// The account decision table, as for every synced document.
TEST_F(CalendarStoreTest, NewestStampWinsWhole) {
    const QByteArray local = markJson("local");
    const QByteArray remote = markJson("remote");
    // Adopted means that the account's marks replace the local ones, pushed that the local ones go
    // up. On equal stamps the local copy is kept and pushed. A null calendar means that the
    // account has none yet, so the local copy goes up. A missing or malformed calendar, or a
    // failed request, changes nothing on either side. The huge at in those rows shows that a newer
    // stamp alone does not get a reply adopted.
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        bool adopted;
        bool pushed;
    } cases[] = {
        {"remote newer", reply(remote, now + 1000), 200, true, false},
        {"local newer", reply(remote, now - 1000), 200, false, true},
        {"equal stamps", reply(remote, now), 200, false, true},
        {"no remote calendar", R"({"at":99999999999999})", 200, false, false},
        {"null remote calendar", R"({"calendar":null,"at":99999999999999})", 200, false, true},
        {"remote marks not a list", R"({"calendar":{"marks":"x"},"at":99999999999999})", 200, false, false},
        {"server error", R"({"err":"boom"})", 500, false, false},
        {"not json", "<html>", 200, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store().resetForTests();
        AppState::instance().resetForTests();
        server.clearRequests();
        seedReconciled(local, now);
        // Signing in and setting the route come before init, because loading alone must trigger
        // the GET; no sync is requested explicitly before it.
        signIn();
        server.route("GET", kPath, {.status = c.status, .body = c.body});
        init();
        ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
        if (c.pushed) EXPECT_TRUE(waitUntil([&] { return posts() == 1; }));
        else spin(200);
        EXPECT_EQ(localIds(), c.adopted ? QStringList{"remote"} : QStringList{"local"});
        // After adoption the stored stamp is the reply's at, not the 1 inside its calendar.
        // Pushing does not raise the local stamp.
        EXPECT_EQ(stored().value("updatedAt").toInteger(), c.adopted ? now + 1000 : now);
        EXPECT_EQ(posts(), c.pushed ? 1 : 0);
        if (c.pushed) {
            EXPECT_EQ(pushedIds(), QStringList{"local"});
            EXPECT_EQ(requests("POST").last().header("X-Plenk-Token"), QByteArray("tok-alice"));
        }
        // once per run unless forced
        waitTask(store().syncFromAccount(false));
        // One round per run is enough even when it failed, as in the server error row: an unforced
        // sync sends no second GET.
        EXPECT_EQ(gets(), 1);
    }
}

TEST_F(CalendarStoreTest, GuestMarksAreMergedIntoTheAccountNeverOverIt) {
    init();
    waitTask(store().saveMark(mark("guest")));
    // The account's copy is stamped a minute earlier. If the newer stamp won whole, as it does for
    // a reconciled copy, the guest's single mark would wipe out r1 and r2.
    server.route("GET", kPath, {.body = reply(markJson("r1") + "," + markJson("r2"), now - 60000)});
    signIn();
    waitTask(store().syncFromAccount(true));
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    // The account's marks keep their order and the guest's mark goes after them. The same merged
    // list is held locally and sent up.
    EXPECT_EQ(localIds(), (QStringList{"r1", "r2", "guest"}));
    EXPECT_EQ(pushedIds(), (QStringList{"r1", "r2", "guest"}));
}

TEST_F(CalendarStoreTest, ABurstIsPushedOnceAfterTheLastEdit) {
    // An empty local list against a null calendar causes a first push. It is waited for and then
    // cleared, so the count below starts from zero and covers only the burst.
    seedReconciled({}, now);
    signIn();
    server.route("GET", kPath, {.body = R"({"calendar":null,"at":0})"});
    init();
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    server.clearRequests();
    char id = 'a';
    QElapsedTimer t;
    tovra::test::burstOfChanges(store().syncedDocument(), 3, std::chrono::milliseconds(120), [&] {
        // The timer restarts with every edit, so it ends up measuring from the last one.
        t.start();
        waitTask(store().saveMark(mark(QString(QChar::fromLatin1(id++)))));
    });
    // The burst goes up once, the push delay after its last edit.
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }));
    // The bound is 100 ms against a delay of 120, which leaves room for timer slack yet still
    // catches a push sent straight after an edit.
    EXPECT_GE(t.elapsed(), 100);
    // Waits for longer than the push delay, so that a second push, if one had been scheduled,
    // would be counted.
    spin(250);
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(pushedIds(), (QStringList{"a", "b", "c"}));
}

TEST_F(CalendarStoreTest, AReplyForAnotherUserOrAfterAClearIsDropped) {
    seedReconciled(markJson("local"), now);
    signIn();
    // The reply carries a newer stamp and would normally be adopted. Its 200 ms delay leaves time
    // to change the user while the request is still on its way.
    server.route("GET", kPath, {.body = reply(markJson("remote"), now + 1000), .delayMs = 200});
    init();
    ASSERT_TRUE(waitUntil([&] { return gets() == 1; }));
    waitTask(AppState::instance().updateUser(User{.name = QStringLiteral("bob")}));
    // Runs well past the arrival of the delayed reply. The local mark must survive, as the reply
    // belongs to a user who is no longer current.
    spin(400);
    EXPECT_EQ(localIds(), QStringList{"local"});

    waitTask(store().clearLocal());
    EXPECT_TRUE(store().marks().isEmpty());
    // The key is still there with empty text: an absent value would not compare equal to a
    // QString. The store also counts as not loaded after clearing.
    EXPECT_EQ(Prefs::getString(CalendarStore::kPrefKey), QString());
    EXPECT_FALSE(store().loaded());
}
