/*
 * Checks how local changes of a signed-in account reach the back end and how its days come back.
 * Drawing, completing and reflecting each put an op into the account's outbox; a flush sends the
 * ops one after another, removes those that succeed and stops at the first failure, which may arm
 * the retry timer. The bootstrap works the other way: it merges the back end's days into the local
 * ones and then flushes what is pending. Tests bind an account, make changes, flush or fire a
 * timer, and compare the requests received with the outbox that is left.
 */
#include <gtest/gtest.h>

#include "checkin_test_support.h"

using checkin_test::StoreFixture;
using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

const QByteArray kCreate = "/plenkapi/api/checkin";
const QByteArray kAction = "/plenkapi/api/checkin/action";
const QByteArray kReflection = "/plenkapi/api/checkin/reflection";
const QByteArray kBootstrap = "/plenkapi/api/checkin/bootstrap";

// The extra text is pasted in as raw JSON members, without braces or a leading comma, as in
// "rev":7. When it is empty the comma is left out too, which keeps the object valid.
QByteArray dayJson(const char* date, const QByteArray& extra = {}) {
    return R"({"date":")" + QByteArray(date) + R"(","signId":"s1","signTitle":"中吉","kind":"tiny","actionText":"走一走","actionType":"manual")" +
           (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

}  // namespace

class CheckinSyncTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // A failing bootstrap brings no days and starts no flush, so ops stay in the outbox until
        // a test sends them. Tests that need a working bootstrap replace this route after the
        // set-up.
        server.route("GET", kBootstrap, {.status = 503, .body = "{}"});
    }
    // The requests of the outbox, as "POST 2026-12-15" etc.
    QStringList sent() const {
        QStringList out;
        for (const HttpRequest& r : server.requests()) {
            // Bootstrap calls and other GET requests are left out because they carry no op. A
            // remaining path that is neither create nor action is listed as a reflection.
            if (r.path() == kBootstrap || r.method == "GET") continue;
            const QString kind = r.path() == kCreate ? QStringLiteral("create") : r.path() == kAction ? QStringLiteral("action") : QStringLiteral("reflection");
            out.append(kind + u' ' + r.json().toObject().value("date").toString());
        }
        return out;
    }
    CheckinSyncRun lastRun() const { return {int(outbox().size()), store().conflictDate().has_value(), store().syncMessage()}; }
    void flush() { waitTask(store().flushNow()); }
    void onDay(int d) { Clock::setFixed(QDateTime(QDate(2026, 12, d), QTime(9, 0))); }
};

TEST_F(CheckinSyncTest, OpsGoOutInOrderOnePerKindAndDay) {
    bindAccount();
    onDay(13);
    draw(QStringLiteral("tiny"));
    onDay(14);
    draw(QStringLiteral("tiny"));
    waitTask(store().completeAction(std::nullopt, std::nullopt));
    waitTask(store().saveReflection(std::nullopt, QStringLiteral("same"), QStringLiteral("一")));
    Clock::advance(1000);
    waitTask(store().saveReflection(std::nullopt, QStringLiteral("different"), QStringLiteral("二")));  // replaces the first
    onDay(15);
    draw(QStringLiteral("tiny"));
    waitTask(store().saveReflection(QStringLiteral("2026-12-13"), QStringLiteral("same"), QStringLiteral("补")));
    // Three creates, one action and two reflections make six. The 14th was reflected on twice, but
    // the second op took the place of the first; otherwise there would be seven.
    EXPECT_EQ(outbox().size(), 6);
    EXPECT_TRUE(timers->active(CheckinTimer::sync));
    EXPECT_EQ(timers->delayOf(CheckinTimer::sync), 800);
    EXPECT_TRUE(store().pendingDates().contains(QStringLiteral("2026-12-13")));

    ASSERT_TRUE(timers->fire(CheckinTimer::sync));
    ASSERT_TRUE(waitUntil([&] { return !store().syncing() && outbox().isEmpty(); }));
    // The ops were queued as create 13, create 14, action 14, reflection 14, create 15, reflection
    // 13. They go out grouped as creates, actions, reflections, so a day exists before anything
    // refers to it. Within a group the queue order holds, which is why the 14th's reflection
    // precedes the 13th's.
    EXPECT_EQ(sent(), (QStringList{"create 2026-12-13", "create 2026-12-14", "create 2026-12-15", "action 2026-12-14",
                                   "reflection 2026-12-14", "reflection 2026-12-13"}));
    // bodies are the entries as they are now, with the token
    const auto reqs = server.requests();
    // The 13th's reflection went last, so the 14th's is the one before it. Index 0 is the
    // bootstrap from the bind, which makes index 1 the first create.
    const HttpRequest refl = reqs[reqs.size() - 2];
    // The bodies are compared byte for byte, so the order of the members counts as well as their
    // values. The text is the second reflection, as the entry holds it at sending time.
    EXPECT_EQ(refl.body, QByteArray(R"({"date":"2026-12-14","mood":"different","text":"二","rev":0})"));
    EXPECT_EQ(refl.header("X-Plenk-Token"), QByteArray("tok-alice"));
    EXPECT_EQ(reqs[1].body, QByteArray(R"({"date":"2026-12-13","signId":"s1","signTitle":"中吉","levelIndex":2,"kind":"tiny",)"
                                       R"("cardId":null,"transferUsed":false,"actionText":"走一走","actionType":"manual","rev":0})"));
    EXPECT_TRUE(store().pendingDates().isEmpty());
    EXPECT_FALSE(store().syncProblem());
    EXPECT_EQ(store().syncMessage(), std::nullopt);
    EXPECT_FALSE(storedDays(QStringLiteral("alice")).value("days").toArray()[0].toObject().value("pendingSync").toBool());
}

// Every row lets the create through and fails the action, then checks what is left. Mostly the
// action stays at the head of the outbox; a 404 means the back end lacks the day, so a create
// takes its place. A reply cut off midway counts as a failure despite its good status, because the
// back end's answer is unknown.
TEST_F(CheckinSyncTest, EachFailureStopsThePass) {
    struct Case {
        const char* name;
        HttpReply reply;
        QString message;
        QStringList left;  // kinds left, in order
        bool conflict;
    } cases[] = {
        {"401", {.status = 401, .body = R"({"err":"请先登录"})"}, "登录状态已过期", {"action", "reflection"}, false},
        {"429", {.status = 429, .body = "{}"}, "同步太频繁，稍后再试", {"action", "reflection"}, false},
        {"404", {.status = 404, .body = "{}"}, "记录正在补建", {"create", "reflection"}, false},
        {"409", {.status = 409, .body = "{\"err\":\"x\",\"day\":" + dayJson("2026-12-15", R"("rev":7)") + "}"}, "另一台设备也修改过这条记录",
         {"action", "reflection"}, true},
        {"500", {.status = 500, .body = "{}"}, "已存本机，联网后再同步", {"action", "reflection"}, false},
        {"cut reply", {.body = R"({"day":{"date":"2026-12-15"}})", .closeMidReply = true}, "已存本机，联网后再同步", {"action", "reflection"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store().resetForTests();
        auto t = std::make_unique<checkin_test::FakeTimers>();
        timers = t.get();
        store().setTimers(std::move(t));
        // Stored days and ops of the previous row must go before the bind, or they would be loaded
        // again and add requests to this row.
        waitTask(Prefs::remove(CheckinStore::daysKey(QStringLiteral("alice"))));
        waitTask(CheckinSync::save(QStringLiteral("alice"), {}));
        server.clearRequests();
        bindAccount();
        draw(QStringLiteral("money"));
        waitTask(store().completeAction(QStringLiteral("exp-1"), std::nullopt));
        waitTask(store().saveReflection(std::nullopt, QStringLiteral("same"), QStringLiteral("好")));
        // the create goes through, the action fails
        server.enqueue({.body = "{}"});
        // Queued replies are used up in order: the success queued before goes to the create and
        // this one to the action. A third request would show up in the count below.
        server.enqueue(c.reply);
        flush();
        EXPECT_EQ(sent().mid(0, 2), (QStringList{"create 2026-12-15", "action 2026-12-15"}));
        EXPECT_EQ(sent().size(), 2);  // the reflection is not tried
        QStringList left;
        for (const auto& op : outbox()) left.append(op.kind);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(store().syncMessage(), c.message);
        // A conflict is reported through its date and not as a sync problem, though the message is
        // set in both cases.
        EXPECT_EQ(store().syncProblem(), !c.conflict);
        EXPECT_TRUE(store().pendingDates().contains(QStringLiteral("2026-12-15")));
        EXPECT_TRUE(todayDone());  // nothing is lost locally
        if (c.conflict) {
            EXPECT_EQ(store().conflictDate(), QStringLiteral("2026-12-15"));
            // The 409 reply carries the back end's day with rev 7. That number goes into the local
            // entry and into the waiting op, so a later attempt refers to the state the back end
            // has now.
            EXPECT_EQ(store().today()->rev, 7);
            ASSERT_EQ(outbox().size(), 2);
            EXPECT_TRUE(outbox()[0].conflict);
            EXPECT_EQ(outbox()[0].payload.find("rev")->toJson(), QByteArray("7"));
            EXPECT_FALSE(timers->active(CheckinTimer::retry));  // a conflict stops the retries
        } else {
            EXPECT_TRUE(timers->active(CheckinTimer::retry));
        }
    }
}

TEST_F(CheckinSyncTest, RetriesAtFiveTenAndFifteenSeconds) {
    bindAccount();
    onDay(13);
    draw(QStringLiteral("tiny"));
    onDay(14);
    draw(QStringLiteral("tiny"));
    onDay(15);
    draw(QStringLiteral("tiny"));
    // One success is queued for the first create and everything after it gets 429. The pass
    // therefore stops at the second create, and the third waits behind it untried.
    server.enqueue({.body = "{}"});
    server.setDefaultReply({.status = 429, .body = "{}"});
    flush();
    EXPECT_EQ(outbox().size(), 2);
    EXPECT_EQ(store().syncMessage(), QStringLiteral("同步太频繁，稍后再试"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(timers->active(CheckinTimer::retry)) << i;
        // Each retry fails again and arms the next one five seconds later than the last, until the
        // third leaves the timer off.
        ASSERT_TRUE(timers->fire(CheckinTimer::retry));
        ASSERT_TRUE(waitUntil([&] { return !store().syncing(); }));
    }
    EXPECT_EQ(timers->delaysOf(CheckinTimer::retry), (QList<qint64>{5000, 10000, 15000}));
    EXPECT_FALSE(timers->active(CheckinTimer::retry));  // then none until something new happens
    // The second op is tried once by the flush and once by each of the three retries, which makes
    // four.
    EXPECT_EQ(server.requestCount(), 1 + 1 + 4);  // the bootstrap, 1 success, 4 tries of the second op
    // the outbox empties: the count starts again
    server.setDefaultReply({.body = "{}"});
    flush();
    EXPECT_TRUE(outbox().isEmpty());
    draw(QStringLiteral("career"), QStringLiteral("新的一步"));
    server.setDefaultReply({.status = 500, .body = "{}"});
    flush();
    // The retries had been used up before. Had the count lived on past the empty outbox, this
    // failure would have no retry at all; instead the wait is back at five seconds.
    EXPECT_EQ(timers->delayOf(CheckinTimer::retry), 5000);
}

TEST_F(CheckinSyncTest, A404RebuildsTheDayFirst) {
    bindAccount();
    draw(QStringLiteral("money"));
    waitTask(store().completeAction(std::nullopt, std::nullopt));
    // The outbox holds the create and then the action. Saving back just index 1 imitates a create
    // that counted as done although the back end does not have the day.
    waitTask(CheckinSync::save(QStringLiteral("alice"), {outbox()[1]}));  // only the action is left
    server.enqueue({.status = 404, .body = "{}"});
    flush();
    ASSERT_EQ(outbox().size(), 1);
    EXPECT_EQ(outbox()[0].kind, QStringLiteral("create"));
    EXPECT_EQ(store().syncMessage(), QStringLiteral("记录正在补建"));
    // This draw changes the entry's sign while the rebuilt create is still waiting. One create
    // goes out, and it carries s9, because its body is made from the entry when it is sent.
    draw(QStringLiteral("money"), QStringLiteral("不会变了"), QStringLiteral("s9"));  // a new sign; the step is done
    flush();
    EXPECT_EQ(sent(), (QStringList{"action 2026-12-15", "create 2026-12-15"}));
    EXPECT_EQ(server.lastRequest().json().toObject().value("signId").toString(), QStringLiteral("s9"));
}

TEST_F(CheckinSyncTest, RemoteDaysMergeWithoutUndoingLocalWork) {
    bindAccount();
    onDay(14);
    draw(QStringLiteral("tiny"));
    waitTask(store().completeAction(QStringLiteral("t1"), std::nullopt));
    waitTask(store().saveReflection(std::nullopt, QStringLiteral("same"), QStringLiteral("本地")));
    // The local time is read so that the remote reflection can be given a time exactly 1 ms older,
    // the closest case in which the local one must still win.
    const qint64 localReflection = *store().today()->reflectionUpdatedAt;
    onDay(15);
    draw(QStringLiteral("tiny"));
    start();
    const qint64 started = *store().today()->actionStartedAt;
    waitTask(store().saveReflection(std::nullopt, QStringLiteral("same"), QStringLiteral("旧的本地")));
    // With ops left, a successful bootstrap would start a flush and the last request would no
    // longer be the bootstrap, which is checked below.
    waitTask(CheckinSync::save(QStringLiteral("alice"), {}));

    // The three remote days cover the three cases: the 14th has an older reflection than the local
    // one, the 15th a reflection one minute newer, and the 10th is not known locally.
    const QByteArray days = "[" +
                            dayJson("2026-12-14", R"("actionStatus":"pending","reflectionMood":"different","reflectionText":"远端","reflectionUpdatedAt":)" +
                                                      QByteArray::number(localReflection - 1) + R"(,"rev":3)") +
                            "," +
                            dayJson("2026-12-15", R"("reflectionMood":"different","reflectionText":"远端新","reflectionUpdatedAt":)" +
                                                      QByteArray::number(now() + 60000) + R"(,"rev":5)") +
                            "," + dayJson("2026-12-10", R"("rev":1)") + "]";
    // The back end says the 16th while the device's clock stands on the 15th, so the two sources
    // of today can be told apart at the end.
    server.route("GET", kBootstrap, {.body = R"({"date":"2026-12-16","days":)" + days + "}"});
    waitTask(store().syncFromServer());
    EXPECT_EQ(server.lastRequest().target, kBootstrap + "?days=84");

    const auto d14 = *store().entryFor(QStringLiteral("2026-12-14"));
    EXPECT_TRUE(d14.done());  // a pending remote step does not undo a local completion
    EXPECT_EQ(d14.linkedId, QStringLiteral("t1"));
    EXPECT_EQ(d14.reflectionText, QStringLiteral("本地"));  // an older remote reflection does not overwrite
    EXPECT_EQ(d14.reflectionMood, QStringLiteral("same"));
    // The rev comes from the back end even where local content wins; without it the next change to
    // this day would be sent with an outdated number.
    EXPECT_EQ(d14.rev, 3);
    const auto d15 = *store().entryFor(QStringLiteral("2026-12-15"));
    EXPECT_EQ(d15.reflectionText, QStringLiteral("远端新"));  // a newer one replaces it
    EXPECT_EQ(d15.actionStartedAt, started);                 // the start is local knowledge
    EXPECT_EQ(d15.rev, 5);
    EXPECT_TRUE(store().entryFor(QStringLiteral("2026-12-10")));
    // the back end's today counts while signed in
    EXPECT_EQ(store().todayKey(), QStringLiteral("2026-12-16"));
    EXPECT_FALSE(store().syncProblem());
}

TEST_F(CheckinSyncTest, TheBootstrapFlushesWhatIsPending) {
    // an earlier run left ops behind
    bindAccount();
    draw(QStringLiteral("tiny"));
    // The op and the day must be in Prefs before the reset, since the second bind finds them there
    // and nowhere else.
    waitTask(Prefs::flushWrites());
    store().resetForTests();
    server.clearRequests();
    server.route("GET", kBootstrap, {.body = R"({"date":"2026-12-15","days":[]})"});
    bindAccount();
    // No timer is fired and no flush is asked for here: the successful bootstrap alone has to
    // start the pass.
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && !store().syncing(); }));
    EXPECT_EQ(sent(), QStringList{"create 2026-12-15"});

    // offline: the bootstrap gives nothing and says so while days are pending
    store().resetForTests();
    // The op is put straight into the stored outbox, so that something is pending when the bind's
    // bootstrap fails. An empty outbox would give no reason to report a problem.
    waitTask(CheckinSync::enqueue(QStringLiteral("alice"), QStringLiteral("2026-12-15"), QStringLiteral("action"), OrderedJson::object()));
    server.route("GET", kBootstrap, {.dropConnection = true});
    bindAccount();
    ASSERT_TRUE(waitUntil([&] { return store().syncProblem(); }));
    EXPECT_EQ(store().syncMessage(), QStringLiteral("已存本机，联网后再同步"));
}

TEST_F(CheckinSyncTest, WithoutATokenNothingIsSent) {
    bindAccount();
    draw(QStringLiteral("tiny"));
    // Without a token the flush ends before the first request and keeps the op. The message says
    // that the data is stored locally, but this does not count as a sync problem.
    Api::setToken(QString());
    server.clearRequests();
    flush();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(outbox().size(), 1);
    EXPECT_FALSE(store().syncProblem());
    EXPECT_EQ(store().syncMessage(), QStringLiteral("已存本机，联网后再同步"));
    // a guest neither queues nor flushes
    store().resetForTests();
    bindGuest();
    draw(QStringLiteral("tiny"));
    flush();
    EXPECT_TRUE(CheckinSync::load(QStringLiteral("guest")).isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(CheckinSyncTest, AnOpOfAVanishedDayIsDropped) {
    bindAccount();
    // The op names a day that has no entry, so no body can be built for it. It is dropped without
    // a request; if it were kept, it would sit in the outbox on every pass.
    waitTask(CheckinSync::enqueue(QStringLiteral("alice"), QStringLiteral("2026-11-01"), QStringLiteral("create"), OrderedJson::object()));
    server.clearRequests();
    flush();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(CheckinSyncTest, AnOpQueuedDuringAFlushIsNotLost) {
    bindAccount();
    draw(QStringLiteral("money"));
    // The delay keeps the create in flight long enough for the two changes below to be queued
    // while the pass is waiting for its reply.
    server.enqueue({.body = "{}", .delayMs = 300});
    QCoro::Task<> running = store().flushNow();
    ASSERT_TRUE(server.waitForRequests(1 + 1));  // the bootstrap, then the create in flight
    waitTask(store().completeAction(QStringLiteral("exp-7"), std::nullopt));
    waitTask(store().saveReflection(std::nullopt, QStringLiteral("same"), QStringLiteral("记下了")));
    EXPECT_TRUE(store().syncing());
    // The task was kept in a variable so that it could run beside the other calls; it is moved
    // into the wait because a QCoro task cannot be copied.
    waitTask(std::move(running));
    // the ops queued meanwhile survive the pass's write-back and go out in the next pass
    ASSERT_EQ(outbox().size(), 2);
    // The pass took out just the create it had sent. Writing back the list it began with would
    // have wiped out the two newer ops, so both must still be there for this timer to send.
    ASSERT_TRUE(timers->fire(CheckinTimer::sync));
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && !store().syncing(); }));
    EXPECT_EQ(sent(), (QStringList{"create 2026-12-15", "action 2026-12-15", "reflection 2026-12-15"}));
}

TEST_F(CheckinSyncTest, AFlushAskedForAfterAnAccountSwitchRunsForTheNewAccount) {
    bindAccount(QStringLiteral("alice"));
    draw(QStringLiteral("tiny"));
    server.enqueue({.body = "{}", .delayMs = 300});
    QCoro::Task<> running = store().flushNow();
    ASSERT_TRUE(server.waitForRequests(2));
    // The store changes to bob while alice's create is still waiting for its reply, so the rest of
    // that pass runs with another account bound.
    bindAccount(QStringLiteral("bob"));
    draw(QStringLiteral("tiny"), QStringLiteral("bob 的一步"));
    // This call starts no second pass beside the running one. The request is remembered, and when
    // alice's pass ends, another follows for the account bound by then.
    waitTask(store().flushNow());  // folded into the running flight
    waitTask(std::move(running));
    ASSERT_TRUE(waitUntil([&] { return outbox(QStringLiteral("bob")).isEmpty() && !store().syncing(); }));
    const auto reqs = server.requests();
    const HttpRequest last = reqs.last();
    EXPECT_EQ(last.header("X-Plenk-Token"), QByteArray("tok-bob"));
    EXPECT_EQ(last.json().toObject().value("actionText").toString(), QStringLiteral("bob 的一步"));
    // alice's reply was not merged into bob's days, and alice's op is done
    EXPECT_EQ(store().entries().size(), 1);
    EXPECT_TRUE(outbox(QStringLiteral("alice")).isEmpty());
}

TEST_F(CheckinSyncTest, AnotherAccountsTokenNeverCarriesTheseDays) {
    bindAccount();
    draw(QStringLiteral("money"));
    waitTask(store().completeAction(QStringLiteral("exp-1"), std::nullopt));
    server.enqueue({.body = "{}", .delayMs = 300});
    QCoro::Task<> running = store().flushNow();
    ASSERT_TRUE(server.waitForRequests(1 + 1));  // the bootstrap, then the create in flight
    // The token changes between two ops of one pass. It has to be compared again before each op,
    // since a check at the start alone would send alice's action under bob's name.
    Api::setToken(QStringLiteral("tok-bob"));      // someone else signs in meanwhile
    waitTask(std::move(running));
    // The short spin gives a wrongly sent second request time to arrive before the list of
    // requests is compared.
    spin(50);
    EXPECT_EQ(sent(), QStringList{"create 2026-12-15"});
    EXPECT_EQ(server.lastRequest().header("X-Plenk-Token"), QByteArray("tok-alice"));
    ASSERT_EQ(outbox().size(), 1);
    EXPECT_EQ(outbox()[0].kind, QStringLiteral("action"));
}

TEST_F(CheckinSyncTest, ClearingSendsWhatIsLeftOnlyToItsOwnAccount) {
    // signing out: the unsent op still reaches the account first
    bindAccount();
    draw(QStringLiteral("tiny"));
    server.clearRequests();
    // Order matters inside the clear: the waiting op is sent while its data and the matching token
    // still exist, and the stored keys are removed after that.
    waitTask(store().clearLocalForDeletedAccount());
    EXPECT_EQ(sent(), QStringList{"create 2026-12-15"});
    EXPECT_EQ(server.lastRequest().header("X-Plenk-Token"), QByteArray("tok-alice"));
    EXPECT_FALSE(Prefs::contains(CheckinSync::key(QStringLiteral("alice"))));

    // another account already signed in: nothing is sent, the ops are gone
    store().resetForTests();
    bindAccount();
    draw(QStringLiteral("tiny"));
    server.clearRequests();
    // With bob's token in place, sending would write alice's day into bob's account. The clear
    // therefore gives up the unsent op and removes it.
    Api::setToken(QStringLiteral("tok-bob"));
    waitTask(store().clearLocalForDeletedAccount());
    spin(50);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(CheckinSyncTest, APassInFlightWritesNothingBackAfterAClear) {
    bindAccount();
    draw(QStringLiteral("money"));
    waitTask(store().completeAction(QStringLiteral("exp-1"), std::nullopt));
    // A failed pass normally keeps its ops, so this reply would have the create and the action
    // stored again. That is the late write the test looks for.
    server.enqueue({.status = 500, .body = "{}", .delayMs = 300});
    QCoro::Task<> running = store().flushNow();
    ASSERT_TRUE(server.waitForRequests(1 + 1));
    // With another account's token in place the clear sends nothing itself, so the delayed create
    // is the one request to wait for.
    Api::setToken(QStringLiteral("tok-bob"));
    waitTask(store().clearLocalForDeletedAccount());
    waitTask(std::move(running));
    // Writes still under way are finished first; otherwise a late write-back could slip past the
    // checks below.
    waitTask(Prefs::flushWrites());
    EXPECT_FALSE(Prefs::contains(CheckinSync::key(QStringLiteral("alice"))));
    EXPECT_TRUE(store().pendingDates().isEmpty());
    EXPECT_TRUE(store().entries().isEmpty());
}

TEST_F(CheckinSyncTest, AnOutboxThatCannotBeReadWholeIsKeptAside) {
    const QString key = CheckinSync::key(QStringLiteral("alice"));
    // Collects the values of all keys that begin with the backup name, so the test does not depend
    // on how several backups are told apart.
    auto backups = [&] {
        QStringList out;
        for (const QString& k : Prefs::keys())
            if (k.startsWith(key + QStringLiteral("_backup"))) out.append(*Prefs::getString(k));
        return out;
    };
    // One item is good, with its ts given as text and read as the number 5. The second has an
    // unknown kind and the third is not an object, so both are dropped and the whole text is kept
    // aside.
    const QString mixed = QStringLiteral(R"([{"kind":"create","date":"2026-12-15","payload":{},"ts":"5"},{"kind":"undo","date":"2026-12-15"},3])");
    waitTask(Prefs::setString(key, mixed));
    const auto ops = CheckinSync::load(QStringLiteral("alice"));
    ASSERT_EQ(ops.size(), 1);
    EXPECT_EQ(ops[0].ts, 5);
    // Loading the same text again must not add a second copy; otherwise every read of a damaged
    // outbox would leave one more key.
    CheckinSync::load(QStringLiteral("alice"));  // once per text
    waitTask(Prefs::flushWrites());
    EXPECT_EQ(backups(), QStringList{mixed});

    waitTask(Prefs::setString(key, QStringLiteral("{broken")));
    EXPECT_TRUE(CheckinSync::load(QStringLiteral("alice")).isEmpty());
    // Queuing a new op replaces the broken text under the key, so the copy must exist by then. It
    // stands beside the first backup and does not overwrite it, which makes two.
    waitTask(CheckinSync::enqueue(QStringLiteral("alice"), QStringLiteral("2026-12-15"), QStringLiteral("create"), OrderedJson::object()));
    waitTask(Prefs::flushWrites());
    EXPECT_EQ(CheckinSync::load(QStringLiteral("alice")).size(), 1);
    EXPECT_EQ(backups().size(), 2);
    EXPECT_TRUE(backups().contains(QStringLiteral("{broken")));
}

TEST_F(CheckinSyncTest, AFlushWaitsWhileTheSignInIsNotTheBoundAccounts) {
    bindAccount();
    draw(QStringLiteral("tiny"));
    server.clearRequests();
    // another account's token is in place, the store not yet bound to it
    Api::setToken(QStringLiteral("tok-bob"));
    // The timer fires while the token belongs to someone other than the bound account. The flush
    // sends nothing and leaves the op in place for later.
    ASSERT_TRUE(timers->fire(CheckinTimer::sync));
    spin(50);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(outbox().size(), 1);
    // a refreshed token of the same account: the binding catches up and the flush follows
    Api::setToken(QStringLiteral("tok-alice-2"));
    // Binding the same account again takes over its new token. Until then the store knows just the
    // old one and cannot tell a refreshed sign-in from a stranger's.
    waitTask(store().ensureInit(QStringLiteral("alice")));
    ASSERT_TRUE(timers->fire(CheckinTimer::sync));
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && !store().syncing(); }));
    EXPECT_EQ(sent(), QStringList{"create 2026-12-15"});
    EXPECT_EQ(server.lastRequest().header("X-Plenk-Token"), QByteArray("tok-alice-2"));
}
