// The sixteen-type history: records and their JSON, the capped list, updates,
// the merge by id, and the account sync against the test back end.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "mbti/mbti_store.h"
#include "services/api.h"
#include "services/credential_store.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "state/history_store.h"
#include "support/app_fixture.h"
#include "support/push_burst.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// The first segment matches the base URL set in SetUp, so the two must change together or
// requests() finds nothing.
const QByteArray kPath = "/plenkapi/api/mbti";

// Each score value is the right percentage minus the left, over 100: 70 - 30 gives 0.4 for EI, 35
// - 65 gives -0.3 for AT. The letters spell INFP whatever type is passed, because the argument
// only changes typeRaw.
MbtiResult result(const QString& type = u"INFP"_s) {
    MbtiResult r;
    r.mode = MbtiMode::standard;
    r.scores = {{u"EI"_s, 0.4, u"I"_s, 30, 70, DimBand::clear}, {u"SN"_s, 0.2, u"N"_s, 40, 60, DimBand::mild},
                {u"TF"_s, 0.02, u"F"_s, 49, 51, DimBand::center}, {u"JP"_s, 0.5, u"P"_s, 25, 75, DimBand::clear},
                {u"AT"_s, -0.3, u"A"_s, 65, 35, DimBand::mild}};
    r.typeRaw = type;
    r.atSuffix = u"-A"_s;
    r.quality = {false, true, 2};
    r.audit = MbtiAudit{3, 0.12, 20, 85, 4.5, u"可靠"_s, false, {u"作答偏快"_s}};
    return r;
}

// An updatedAt of 0 stands for a record with no stamp of its own; toJson then writes takenAt in
// its place.
MbtiRecord record(const QString& id, qint64 takenAt, qint64 updatedAt) {
    MbtiRecord r;
    r.id = id;
    r.takenAt = takenAt;
    r.updatedAtMs = updatedAt;
    r.result = result();
    return r;
}

QByteArray recordJson(const MbtiRecord& r) { return r.toJson().toJson(); }

// Runs the static store against a local server and in-memory credentials. Store, account and sync
// settings outlive a single test, so SetUp and TearDown both reset state. Syncing tests call
// syncOn first, then route a GET reply, then sign in.
class MbtiStoreTest : public AppFixture {
protected:
    // The listener is connected last, so the resets above it do not count in bumps. A request
    // without a route of its own gets an empty JSON object.
    void SetUp() override {
        AppFixture::SetUp();
        MbtiStore::resetForTests();
        Api::setBaseUrl(server.url(u"/plenkapi"_s));
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        AppState::instance().resetForTests();
        server.setDefaultReply({.body = "{}"});
        QObject::connect(&MbtiStore::changes(), &Notifier::changed, &m_ctx, [this] { ++bumps; });
    }
    // Pending work gets 30 ms while the server and account are still in place. Disconnecting
    // before the resets keeps them from reaching the counter.
    void TearDown() override {
        spin(30);
        QObject::disconnect(&MbtiStore::changes(), nullptr, &m_ctx, nullptr);
        SyncedDocumentCore::setSyncInTests(false);
        SyncedDocumentCore::setPushDelayForTests(std::nullopt);
        MbtiStore::resetForTests();
        AppState::instance().resetForTests();
        CredentialStore::setInstance(nullptr);
        Api::setBaseUrl({});
        AppFixture::TearDown();
    }
    // The 250 ms push delay is what the waits in the tests are measured against; changing it means
    // revisiting the burst interval and the spin times.
    void syncOn() {
        SyncedDocumentCore::setSyncInTests(true);
        SyncedDocumentCore::setPushDelayForTests(std::chrono::milliseconds(250));
    }
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it.
    void signIn(const QString& name = u"alice"_s) {
        const QJsonObject user{{"name", name}, {"profileDone", true}};
        waitTask(AppState::instance().applyQrLogin(u"tok-"_s + name, user));
        ASSERT_TRUE(AppState::instance().signedIn());
    }
    QList<HttpRequest> requests(const QByteArray& method) const {
        QList<HttpRequest> out;
        for (const auto& r : server.requests())
            if (r.path() == kPath && r.method == method) out.append(r);
        return out;
    }
    // Reads the body of the last POST and keeps the order sent. With no POST yet the list is
    // empty, so callers wait for one first.
    QStringList pushedIds() const {
        QStringList ids;
        const auto posts = requests("POST");
        if (posts.isEmpty()) return ids;
        for (const QJsonValue& v : QJsonDocument::fromJson(posts.last().body).object().value(u"history").toArray())
            ids << v.toObject().value(u"id").toString();
        return ids;
    }
    static QStringList ids(const QList<MbtiRecord>& list) {
        QStringList out;
        for (const auto& r : list) out << r.id;
        return out;
    }
    // Flushes queued writes before reading, since the preference may otherwise lag behind what
    // load() returns. A missing key gives an empty object.
    static QJsonObject stored() {
        waitTask(MbtiStore::store().document().flushWrites());
        return QJsonDocument::fromJson(Prefs::getString(MbtiStore::kPrefKey).value_or(QString()).toUtf8()).object();
    }

    TestServer server;
    // Tests compare this with an earlier reading or a lower bound, so a single action may notify
    // more than once.
    int bumps = 0;
    QObject m_ctx;
};

}  // namespace

TEST(MbtiRecordJson, KeysInOrderAndRoundTrip) {
    MbtiRecord r = record(u"1700000000000"_s, 1700000000000, 0);
    r.aiInsight = u"解读"_s;
    // The text itself is checked because QJsonObject sorts its keys, and parsing first would hide
    // the written order.
    const QString json = r.toJson().toJsonString();
    EXPECT_TRUE(json.startsWith(u"{\"id\":\"1700000000000\",\"takenAt\":1700000000000,\"updatedAt\":1700000000000,"
                                u"\"result\":{\"mode\":\"standard\",\"scores\":{\"EI\":{\"dim\":\"EI\",\"value\":0.4,"_s))
        << json.toStdString();
    EXPECT_TRUE(json.endsWith(u",\"typeConfirmed\":null,\"aiInsight\":\"解读\"}"_s)) << json.toStdString();
    const auto back = MbtiRecord::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    ASSERT_TRUE(back);
    // The fields are compared one by one because the stamps differ: r still holds 0, while the
    // record read back holds takenAt.
    EXPECT_EQ(back->result, r.result);
    EXPECT_EQ(back->aiInsight, r.aiInsight);
    EXPECT_EQ(back->updatedAtMs, 1700000000000);  // the stamp is what was written
}

TEST(MbtiRecordJson, ReadingRules) {
    const QJsonObject good = QJsonDocument::fromJson(recordJson(record(u"7"_s, 7, 9))).object();
    // Returns a copy of the good record with one value replaced. QJsonObject hands out nested
    // objects by value, so the changed EI score has to be put back into scores, scores into
    // result, and result into the record, or the edit would be lost.
    auto with = [&](const QString& path, const QJsonValue& v) {
        QJsonObject o = good;
        if (path == u"id" || path == u"typeConfirmed") {
            o.insert(path, v);
            return o;
        }
        QJsonObject result = o.value(u"result").toObject();
        QJsonObject scores = result.value(u"scores").toObject();
        QJsonObject ei = scores.value(u"EI").toObject();
        if (path == u"band") ei.insert(u"band"_s, v);
        if (path == u"pctLeft") ei.insert(u"pctLeft"_s, v);
        if (path == u"mode") result.insert(u"mode"_s, v);
        if (path == u"audit") result.insert(u"audit"_s, v);
        scores.insert(u"EI"_s, ei);
        result.insert(u"scores"_s, scores);
        o.insert(u"result"_s, result);
        return o;
    };
    // A bad band, percentage or confirmed type rejects the whole record, while an unknown mode or
    // a malformed audit falls back and the rest survives. A numeric id is accepted and becomes its
    // text, 42.
    struct Case { const char* what; QString path; QJsonValue value; bool ok; } cases[] = {
        {"numeric id", u"id"_s, 42, true},
        {"band outside the three", u"band"_s, u"strong"_s, false},
        {"fractional percentage", u"pctLeft"_s, 30.5, false},
        {"unknown mode reads as standard", u"mode"_s, u"weird"_s, true},
        {"audit not an object: none", u"audit"_s, u"x"_s, true},
        {"confirmed type of another type", u"typeConfirmed"_s, 5, false},
    };
    for (const auto& c : cases) {
        const auto r = MbtiRecord::fromJson(with(c.path, c.value));
        EXPECT_EQ(r.has_value(), c.ok) << c.what;
        if (!r) continue;
        if (c.path == u"id") EXPECT_EQ(r->id, u"42"_s);
        if (c.path == u"mode") EXPECT_EQ(r->result.mode, MbtiMode::standard);
        if (c.path == u"audit") EXPECT_FALSE(r->result.audit);
    }
}

TEST(MbtiMerge, ByIdNewerStampWinsLocalWinsTies) {
    // A remote updatedAt of 0 falls back to its takenAt: against a local stamp of 100, a remote
    // taken at 150 wins and one taken at 50 loses. At 200 against 200 the local copy stays.
    struct Case { qint64 localStamp; qint64 remoteUpdated; qint64 remoteTaken; bool remoteWins; } cases[] = {
        {100, 200, 1, true}, {200, 200, 1, false}, {100, 0, 150, true}, {100, 0, 50, false},
    };
    for (const auto& c : cases) {
        MbtiRecord local = record(u"1"_s, 1, c.localStamp);
        local.aiInsight = u"local"_s;
        MbtiRecord remote = record(u"1"_s, c.remoteTaken, c.remoteUpdated);
        remote.aiInsight = u"remote"_s;
        const auto merged = MbtiStore::mergeRecords({local}, {remote});
        ASSERT_EQ(merged.size(), 1);
        EXPECT_EQ(merged[0].aiInsight, c.remoteWins ? u"remote"_s : u"local"_s) << c.localStamp << " " << c.remoteUpdated;
    }
    QList<MbtiRecord> many;
    // Taken at 0 to 39 and cut to 30, the list keeps 39 down to 10. The remote record taken at 99
    // would come first if its empty id were accepted.
    for (int i = 0; i < 40; ++i) many << record(QString::number(i), i, 0);
    const auto cut = MbtiStore::mergeRecords(many, {record(QString(), 99, 0)});
    ASSERT_EQ(cut.size(), 30);
    EXPECT_EQ(cut.first().id, u"39"_s);  // newest first; the empty id is dropped
    EXPECT_EQ(cut.last().id, u"10"_s);
}

TEST_F(MbtiStoreTest, AddKeepsThirtyNewestFirst) {
    const QString first = waitTask(MbtiStore::add(result()));
    const auto one = MbtiStore::load();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].updatedAtMs, one[0].takenAt);
    EXPECT_EQ(one[0].id, QString::number(one[0].takenAt));
    EXPECT_GE(bumps, 1);
    // With the add above this makes 31 records, one over the cap. Advancing the clock gives each a
    // later takenAt, so the first one is plainly the oldest.
    for (int i = 0; i < 30; ++i) {
        Clock::advance(1000);
        waitTask(MbtiStore::add(result()));
    }
    const auto all = MbtiStore::load();
    EXPECT_EQ(all.size(), 30);
    EXPECT_FALSE(ids(all).contains(first));  // the 31st add dropped the oldest
    EXPECT_GT(all.first().takenAt, all.last().takenAt);
    EXPECT_EQ(stored().value(u"history").toArray().size(), 30);
}

// The clock is not advanced between the adds. Ids are derived from the time taken, and two records
// sharing one would be treated as the same record by the merge.
TEST_F(MbtiStoreTest, AddsInTheSameMillisecondGetTheirOwnIds) {
    const QString a = waitTask(MbtiStore::add(result()));
    const QString b = waitTask(MbtiStore::add(result()));
    EXPECT_NE(a, b);
    EXPECT_EQ(MbtiStore::load().size(), 2);
}

TEST_F(MbtiStoreTest, UpdateReplacesByIdAndStampsIt) {
    const QString id = waitTask(MbtiStore::add(result()));
    const int before = bumps;
    waitTask(MbtiStore::update(record(u"nope"_s, 1, 1)));
    EXPECT_EQ(bumps, before);  // an unknown id changes nothing

    // Moves time on so that the new stamp differs from the one given by add. The record passed in
    // still carries the old stamp; update has to replace it, or the edit could lose a later merge.
    Clock::advance(5000);
    MbtiRecord r = MbtiStore::load().first();
    r = r.copyWith({.aiInsight = std::optional<QString>(u"读到了"_s)});
    r.typeConfirmed = u"ENFP"_s;
    waitTask(MbtiStore::update(r));
    const MbtiRecord back = MbtiStore::load().first();
    EXPECT_EQ(back.id, id);
    EXPECT_EQ(back.aiInsight, u"读到了"_s);
    // The confirmed type takes precedence over the raw INFP, and the -A suffix of the result is
    // kept.
    EXPECT_EQ(back.displayType(), u"ENFP-A"_s);
    EXPECT_EQ(back.updatedAtMs, Clock::nowMs());
    EXPECT_GT(bumps, before);
}

TEST_F(MbtiStoreTest, AnUnreadableStoredRecordIsSkippedAndKeptAside) {
    // Swapping the band for an unknown one makes record 2 fail to parse, while the document around
    // it stays valid JSON.
    QByteArray bad = recordJson(record(u"2"_s, 2, 0));
    bad.replace("\"clear\"", "\"strong\"");
    const QByteArray doc = "{\"history\":[" + recordJson(record(u"3"_s, 3, 0)) + "," + bad + "],\"updatedAt\":3}";
    waitTask(Prefs::setString(MbtiStore::kPrefKey, QString::fromUtf8(doc)));
    EXPECT_EQ(ids(MbtiStore::load()), QStringList{u"3"_s});
    waitTask(MbtiStore::add(result()));
    // Record 3 and the new one; the unreadable record does not count, and its text must survive
    // under the backup key.
    EXPECT_EQ(MbtiStore::load().size(), 2);
    EXPECT_TRUE(Prefs::getString(MbtiStore::kPrefKey + u"_backup"_s));
}

TEST_F(MbtiStoreTest, GuestHistoryIsNeverSent) {
    syncOn();
    waitTask(MbtiStore::add(result()));
    // The second argument forces the sync, and even so no account means no request.
    waitTask(MbtiStore::syncFromAccount(std::nullopt, true));
    spin(150);
    EXPECT_TRUE(requests("GET").isEmpty());
    EXPECT_TRUE(requests("POST").isEmpty());
}

TEST_F(MbtiStoreTest, SignInMergesTheAccountsHistoryAndPushesItBack) {
    syncOn();
    const QString mine = waitTask(MbtiStore::add(result()));  // as a guest
    MbtiRecord theirs = record(u"1600000000000"_s, 1600000000000, 0);
    // A record this version cannot read goes back as it came.
    server.route("GET", kPath, {.body = "{\"history\":[" + recordJson(theirs) + ",{\"id\":\"x\"}]}"});
    signIn();
    ASSERT_TRUE(waitUntil([&] { return !requests("POST").isEmpty(); }));
    // The guest's record joins the account's, newest first. The entry with only an id is absent
    // here but comes last in the push below.
    EXPECT_EQ(ids(MbtiStore::load()), (QStringList{mine, theirs.id}));
    EXPECT_EQ(pushedIds(), (QStringList{mine, theirs.id, u"x"_s}));
}

TEST_F(MbtiStoreTest, ANewRecordIsPushedAfterTheDebounce) {
    syncOn();
    server.route("GET", kPath, {.body = "{\"history\":[]}"});
    signIn();
    const SyncedDocumentCore& doc = MbtiStore::store().document();
    // Both sides empty: the pull itself pushes nothing.
    ASSERT_TRUE(waitUntil([&] { return doc.pullsHandled() > 0; }));
    EXPECT_FALSE(doc.pushPending());
    QStringList added;
    // New ids are prepended because the pushed history runs newest first, which lets the two lists
    // be compared directly.
    tovra::test::burstOfChanges(doc, 2, std::chrono::milliseconds(250),
                                [&] { added.prepend(waitTask(MbtiStore::add(result()))); });
    ASSERT_TRUE(waitUntil([&] { return !requests("POST").isEmpty(); }));
    // Waits longer than the 250 ms delay, so a second push would have time to show up in the
    // count.
    spin(400);
    EXPECT_EQ(requests("POST").size(), 1);  // one push for the burst
    EXPECT_EQ(pushedIds(), added);
}

TEST_F(MbtiStoreTest, AnotherAccountNeverSeesThePreviousHistory) {
    syncOn();
    server.route("GET", kPath, {.body = "{\"history\":[]}"});
    signIn(u"alice"_s);
    ASSERT_TRUE(waitUntil([&] { return !requests("GET").isEmpty(); }));
    waitTask(MbtiStore::add(result()));
    spin(150);
    MbtiRecord bobs = record(u"1500000000000"_s, 1500000000000, 0);
    server.route("GET", kPath, {.body = "{\"history\":[" + recordJson(bobs) + "]}"});
    signIn(u"bob"_s);
    // Unlike a guest's records, alice's are not merged into the next account: the list must become
    // exactly bob's.
    ASSERT_TRUE(waitUntil([&] { return ids(MbtiStore::load()) == QStringList{bobs.id}; }));
}

// Pages sync unforced when they open: once 15 s have passed since the last
// sync began, a result saved on another device is pulled in.
TEST_F(MbtiStoreTest, AnUnforcedSyncPullsAgainOnce15SecondsHavePassed) {
    syncOn();
    // A fixed clock makes the elapsed time exact, so the limit can be tested to the millisecond.
    Clock::setFixed(QDateTime(QDate(2026, 12, 18), QTime(9, 0)));
    server.route("GET", kPath, {.body = "{\"history\":[]}"});
    const SyncedDocumentCore& doc = MbtiStore::store().document();
    // Counted from a reading taken before sign-in, so an earlier pull cannot satisfy the wait
    // below.
    const int handled = doc.pullsHandled();
    signIn();  // the forced sync
    ASSERT_TRUE(waitUntil([&] { return doc.pullsHandled() > handled; }));
    ASSERT_EQ(requests("GET").size(), 1);
    const MbtiRecord elsewhere = record(u"1700000000000"_s, 1700000000000, 0);
    server.route("GET", kPath, {.body = "{\"history\":[" + recordJson(elsewhere) + "]}"});
    // No time has passed since the forced sync, so this call sends nothing; neither does the next
    // one, at 14999 ms.
    waitTask(MbtiStore::syncFromAccount(u"alice"_s));
    Clock::advance(14999);
    waitTask(MbtiStore::syncFromAccount(u"alice"_s));
    EXPECT_EQ(requests("GET").size(), 1);
    EXPECT_TRUE(MbtiStore::load().isEmpty());
    // This reaches exactly 15000 ms, which already counts as passed.
    Clock::advance(1);
    waitTask(MbtiStore::syncFromAccount(u"alice"_s));
    EXPECT_EQ(requests("GET").size(), 2);
    EXPECT_EQ(ids(MbtiStore::load()), QStringList{elsewhere.id});
    // The next one waits its 15 s again.
    Clock::advance(14999);
    waitTask(MbtiStore::syncFromAccount(u"alice"_s));
    EXPECT_EQ(requests("GET").size(), 2);
}

TEST_F(MbtiStoreTest, ClearLocalForgetsTheHistoryAndALateReply) {
    syncOn();
    server.route("GET", kPath, {.body = "{\"history\":[]}"});
    signIn();
    ASSERT_TRUE(waitUntil([&] { return !requests("GET").isEmpty(); }));
    waitTask(MbtiStore::add(result()));
    // Stored by hand so that clearLocal has an owner entry to remove.
    waitTask(Prefs::setString(u"tovra_mbti_owner_v1"_s, u"alice"_s));
    server.route("GET", kPath, {.body = "{\"history\":[" + recordJson(record(u"9"_s, 9, 0)) + "]}", .delayMs = 300});
    // Started but not awaited: the 300 ms reply delay leaves the request open while the history is
    // cleared. Forcing it skips the 15 s wait.
    auto sync = MbtiStore::syncFromAccount(u"alice"_s, true);
    const int before = bumps;
    waitTask(MbtiStore::clearLocal());
    EXPECT_GT(bumps, before);
    EXPECT_TRUE(MbtiStore::load().isEmpty());
    EXPECT_FALSE(Prefs::getString(u"tovra_mbti_owner_v1"_s));
    // Lets the delayed reply arrive; without this wait the last check would run before record 9
    // could come back.
    waitTask(std::move(sync));
    EXPECT_TRUE(MbtiStore::load().isEmpty());  // the reply came after the clear
}
