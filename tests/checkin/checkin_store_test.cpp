/*
 * Drives the check-in store as a guest or an account and checks the days it keeps, from the drawn
 * sign through completion and reflection to streaks, volumes and merging. A test binds first and
 * then draws, because completing and reflecting work on an entry that a draw has made. Time is set
 * through Clock and timers are fired by hand, so a day change needs no waiting. A restart is
 * imitated by resetting the store and binding again, which reads the days back from Prefs.
 */
#include <gtest/gtest.h>

#include "checkin_test_support.h"

using checkin_test::StoreFixture;
using tovra::test::spin;
using tovra::test::waitTask;

namespace {
// Each moon is one character but two UTF-16 units, so moons(120) has a size() of 240. That shows
// whether a length limit counts characters or units.
QString moons(int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += QStringLiteral("🌙");
    return s;
}
}  // namespace

class CheckinStoreTest : public StoreFixture {};

TEST_F(CheckinStoreTest, TodaysEntryFromTheSign) {
    bindGuest();
    // The step text is trimmed before it is stored, and the kind decides the action type: study
    // gives focus here, and career gives task further down.
    const CheckinDayEntry e = draw(QStringLiteral("study"), QStringLiteral("  读十页书  "));
    EXPECT_EQ(e.date, QStringLiteral("2026-12-15"));
    EXPECT_EQ(e.actionText, QStringLiteral("读十页书"));
    EXPECT_EQ(e.actionType, QStringLiteral("focus"));
    EXPECT_EQ(e.actionStatus, QStringLiteral("pending"));
    EXPECT_EQ(e.createdAt, now());
    EXPECT_EQ(store().today(), e);
    EXPECT_TRUE(store().pendingDates().contains(e.date));
    const QJsonObject doc = storedDays();
    ASSERT_EQ(doc.value("days").toArray().size(), 1);
    EXPECT_TRUE(doc.value("days").toArray()[0].toObject().value("pendingSync").toBool());

    // the same sign again changes nothing
    const int before = notes;
    // The clock moves on so that a needless rewrite could show up as a new time. The stored text
    // is already trimmed, so it equals the unpadded text of this draw.
    Clock::advance(1000);
    EXPECT_EQ(draw(QStringLiteral("study"), QStringLiteral("读十页书")), e);
    EXPECT_EQ(notes, before);

    // a new step text after the start resets the step
    start();
    planner.finish(QStringLiteral("x"), now());  // not a task step: nothing
    // The start time belonged to the old step text, so replacing the text has to clear it;
    // otherwise the new step would look already started.
    const CheckinDayEntry changed = draw(QStringLiteral("career"), QStringLiteral("推进一条任务"));
    EXPECT_EQ(changed.actionType, QStringLiteral("task"));
    EXPECT_EQ(changed.actionStartedAt, std::nullopt);
    EXPECT_EQ(changed.kind, QStringLiteral("career"));

    // once done, the step stays though the sign still changes
    waitTask(store().completeAction(std::nullopt, std::nullopt));
    // Sign and step part ways here: signId follows the new draw, while the text, type and done
    // state of the finished step stay. Without that, a later draw would put a step nobody did
    // under a completed mark.
    const CheckinDayEntry after = draw(QStringLiteral("rest"), QStringLiteral("听雨"), QStringLiteral("s2"));
    EXPECT_EQ(after.signId, QStringLiteral("s2"));
    EXPECT_EQ(after.actionText, QStringLiteral("推进一条任务"));
    EXPECT_EQ(after.actionType, QStringLiteral("task"));
    EXPECT_TRUE(after.done());
}

TEST_F(CheckinStoreTest, AStepMarkedDoneByTheSignComesDone) {
    // The key carries the day's date and has to be in Prefs before the draw, which reads it while
    // making the entry. The completion then takes the step's own text and the current time.
    waitTask(Prefs::setString(QStringLiteral("tovra_fortune_step_2026-12-15"), QStringLiteral("1")));
    bindGuest();
    const auto e = draw(QStringLiteral("tiny"), QStringLiteral("喝杯水"));
    EXPECT_TRUE(e.done());
    EXPECT_EQ(e.completedActionText, QStringLiteral("喝杯水"));
    EXPECT_EQ(e.completedAt, now());
}

TEST_F(CheckinStoreTest, CompletingAndRelinking) {
    bindGuest();
    draw(QStringLiteral("money"));
    // The step was never started, so completing it also fills actionStartedAt, with the same
    // moment. The text passed in becomes completedActionText in place of the step's own text.
    waitTask(store().completeAction(QStringLiteral("exp-1"), QStringLiteral("记了一笔午饭")));
    auto e = *store().today();
    EXPECT_TRUE(e.done());
    EXPECT_EQ(e.linkedId, QStringLiteral("exp-1"));
    EXPECT_EQ(e.completedActionText, QStringLiteral("记了一笔午饭"));
    EXPECT_EQ(e.actionStartedAt, now());
    // a guest queues nothing, but the day is pending
    EXPECT_TRUE(CheckinSync::load(QStringLiteral("guest")).isEmpty());
    EXPECT_FALSE(timers->active(CheckinTimer::sync));
    EXPECT_TRUE(storedDays().value("days").toArray()[0].toObject().value("pendingSync").toBool());

    // Completing a second time replaces the link from exp-1 to exp-2, but five seconds later the
    // first completion time must still stand.
    Clock::advance(5000);
    waitTask(store().completeAction(QStringLiteral("exp-2"), std::nullopt));
    EXPECT_EQ(store().today()->linkedId, QStringLiteral("exp-2"));
    EXPECT_EQ(store().today()->completedAt, e.completedAt);
}

TEST_F(CheckinStoreTest, Reflections) {
    bindGuest();
    draw(QStringLiteral("career"));
    // A date without an entry gives no value back; saving a reflection does not create the day.
    EXPECT_EQ(waitTask(store().saveReflection(QStringLiteral("2026-12-01"), QStringLiteral("same"), QStringLiteral("x"))), std::nullopt);

    // No date means today. The 130 characters are cut to 120, each of them one unit, so size() can
    // be compared directly.
    auto e = waitTask(store().saveReflection(std::nullopt, QStringLiteral("different"), QString(130, u'字')));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->reflectionMood, QStringLiteral("different"));
    EXPECT_EQ(e->reflectionText.size(), 120);
    EXPECT_FALSE(e->done());  // writing is not a career step
    // An empty mood means no change and keeps the earlier one, while an unknown mood such as "meh"
    // below is stored as unrated.
    e = waitTask(store().saveReflection(std::nullopt, QString(), QStringLiteral("再想想")));
    EXPECT_EQ(e->reflectionMood, QStringLiteral("different"));
    // 125 moons are 250 units and come back as 120 moons, or 240 units. The limit therefore counts
    // whole characters; a cut after 120 units would have left 60 moons.
    e = waitTask(store().saveReflection(std::nullopt, QStringLiteral("meh"), moons(125)));
    EXPECT_EQ(e->reflectionMood, QStringLiteral("unrated"));
    EXPECT_EQ(e->reflectionText, moons(120));

    // the emoji survive a restart unchanged
    waitTask(Prefs::flushWrites());
    store().resetForTests();
    bindGuest();
    EXPECT_EQ(store().today()->reflectionText, moons(120));
    EXPECT_EQ(store().today(), e);

    // the step text no longer changes after a reflection
    const auto redrawn = draw(QStringLiteral("study"), QStringLiteral("别的"));
    EXPECT_EQ(redrawn.actionText, e->actionText);
}

TEST_F(CheckinStoreTest, WritingCompletesHeartAndIdeaSteps) {
    for (const char* kind : {"heart", "idea"}) {
        SCOPED_TRACE(kind);
        store().resetForTests();
        // The days have to go after the reset and before the bind. Otherwise the second kind would
        // find the first one's finished entry, whose step no longer changes, and the test would
        // pass without writing completing anything.
        waitTask(Prefs::remove(CheckinStore::daysKey(QStringLiteral("guest"))));
        bindGuest();
        draw(QString::fromUtf8(kind), QStringLiteral("写一句"));
        const auto e = waitTask(store().saveReflection(std::nullopt, QStringLiteral("same"), QStringLiteral("今天还行")));
        EXPECT_TRUE(e->done());
        EXPECT_EQ(e->completedActionText, QStringLiteral("写一句"));
    }
}

TEST_F(CheckinStoreTest, StreakStepsCalendarDaysAcrossTheDayBoundary) {
    bindGuest();
    // a run over the year end, recorded in the evening
    Clock::setFixed(QDateTime(QDate(2026, 12, 30), QTime(23, 59, 50)));
    draw(QStringLiteral("tiny"));
    Clock::setFixed(QDateTime(QDate(2026, 12, 31), QTime(23, 0)));
    draw(QStringLiteral("tiny"));
    EXPECT_EQ(store().streak(), 2);
    // the boundary timer waits for 00:00:05 of the next day
    bindGuest();
    // The second bind arms the timer from the clock's present time: 23:00:00 to 00:00:05 is one
    // hour and five seconds, or 3605 seconds.
    EXPECT_EQ(timers->delayOf(CheckinTimer::dayBoundary), 3605 * 1000);
    Clock::setFixed(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 5)));
    const int before = notes;
    ASSERT_TRUE(timers->fire(CheckinTimer::dayBoundary));
    tovra::test::spin(10);
    EXPECT_GT(notes, before);
    EXPECT_EQ(store().todayKey(), QStringLiteral("2027-01-01"));
    EXPECT_EQ(store().today(), std::nullopt);
    // A day that has no entry yet does not break the run. The count then starts at yesterday, 31
    // December, and still finds two days.
    EXPECT_EQ(store().streak(), 2);  // from yesterday
    EXPECT_TRUE(timers->active(CheckinTimer::dayBoundary));
    // The timer armed itself again at 00:00:05, so the wait for the next 00:00:05 is a full day.
    EXPECT_EQ(timers->delayOf(CheckinTimer::dayBoundary), 24 * 3600 * 1000);
    draw(QStringLiteral("tiny"));
    EXPECT_EQ(store().streak(), 3);
    // a gap stops the count
    Clock::setFixed(QDateTime(QDate(2027, 1, 3), QTime(9, 0)));
    // On 3 January neither today nor yesterday has an entry. The last one is from 1 January, so
    // there is no day to start counting from.
    EXPECT_EQ(store().streak(), 0);
}

TEST_F(CheckinStoreTest, StreakAcrossAClockChange) {
    const QByteArray had = qgetenv("TZ");
    // Under this rule summer time ends on the last Sunday of October, which is the 25th in 2026,
    // so that day lasts 25 hours. The variable takes effect with tzset and holds for the whole
    // process, hence the restoring at the end.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    bindGuest();
    for (int d = 24; d <= 26; ++d) store().markDay(Clock::dayKey(QDate(2026, 10, d)));
    Clock::setFixed(QDateTime(QDate(2026, 10, 26), QTime(0, 30)));
    EXPECT_EQ(store().streak(), 3);
    // Steps of 24 hours back from 23:30 on the 27th would reach the 25th twice, at 23:30 and again
    // at 00:30, and count four days. Stepping by date gives the 26th, 25th and 24th, which is
    // three.
    Clock::setFixed(QDateTime(QDate(2026, 10, 27), QTime(23, 30)));
    EXPECT_EQ(store().streak(), 3);
    if (had.isEmpty()) qunsetenv("TZ");
    else qputenv("TZ", had);
    tzset();
}

TEST_F(CheckinStoreTest, VolumesAndTheJustCompletedOne) {
    bindGuest();
    QDate d(2026, 11, 1);
    std::optional<int> seen;
    for (int i = 0; i < 14; ++i) {
        Clock::setFixed(QDateTime(d.addDays(i), QTime(9, 0)));
        draw(QStringLiteral("tiny"));
        // Taking the number also clears it, so it is asked for after each draw. With seven days to
        // a volume, the seventh draw (i is 6) reports volume 1 and the fourteenth reports volume
        // 2.
        const auto v = store().takeJustCompletedVolume();
        if (i == 6) EXPECT_EQ(v, 1);
        else if (i == 13) EXPECT_EQ(v, 2);
        else EXPECT_EQ(v, std::nullopt) << i;
        if (v) seen = v;
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(store().takeJustCompletedVolume(), std::nullopt);
    draw(QStringLiteral("career"));  // an update of the same day never sets it
    EXPECT_EQ(store().takeJustCompletedVolume(), std::nullopt);
    EXPECT_EQ(store().volumes().size(), 2);
    // Right after the fourteenth day the current volume is still the full second one; no empty
    // third volume is opened ahead of its first entry.
    EXPECT_EQ(store().currentVolume().number, 2);
    store().resetForTests();
    waitTask(Prefs::remove(CheckinStore::daysKey(QStringLiteral("guest"))));
    bindGuest();
    EXPECT_EQ(store().currentVolume().number, 1);
    EXPECT_TRUE(store().currentVolume().entries.isEmpty());
}

TEST_F(CheckinStoreTest, HomeView) {
    bindGuest();
    EXPECT_EQ(store().homeViewFor(0).phase, CheckinHomePhase::notChecked);
    draw(QStringLiteral("tiny"));
    EXPECT_EQ(store().homeViewFor(0).phase, CheckinHomePhase::actionPending);
    waitTask(store().saveReflection(std::nullopt, QStringLiteral("same"), QStringLiteral("好")));
    // a streak below 1 is replaced by the store's own
    EXPECT_EQ(store().homeViewFor(0).hint, QStringLiteral("今天收好了 · 连续 1 天"));
    EXPECT_EQ(store().homeViewFor(5).hint, QStringLiteral("今天收好了 · 连续 5 天"));
    // The flag is read from Prefs when the view is built, so no new bind is needed. With
    // reflections off, the same day shows the plain completed words without the streak, and the
    // scroll flag stays as it was.
    waitTask(Prefs::setString(QStringLiteral("tovra_checkin_flag_reflection"), QStringLiteral("0")));
    EXPECT_EQ(store().homeViewFor(0), (CheckinHomeView{CheckinHomePhase::actionDone, "已完成", "今天已完成，明天继续", false, false}));
    EXPECT_FALSE(CheckinFlags::reflectionEnabled());
    EXPECT_TRUE(CheckinFlags::scrollEnabled());
}

// The guest has the 13th to the 16th, while the account has its own 15th and takes the 15th as
// today. Merging must neither overwrite the account's day nor bring in a day that lies ahead.
TEST_F(CheckinStoreTest, GuestDaysMergeIntoAnAccount) {
    bindGuest();
    for (int d : {13, 14, 15}) {
        Clock::setFixed(QDateTime(QDate(2026, 12, d), QTime(9, 0)));
        draw(QStringLiteral("tiny"), QStringLiteral("访客%1").arg(d));
    }
    Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    draw(QStringLiteral("tiny"), QStringLiteral("明天的"));  // after the account's today below
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    // The guest's days have to be in Prefs before the account is bound, because the merge takes
    // them from the guest's storage.
    waitTask(Prefs::flushWrites());

    EXPECT_FALSE(waitTask(store().guestMergeAvailable()));  // a guest merges nothing
    server.route("GET", "/plenkapi/api/checkin/bootstrap", {.body = R"({"date":"2026-12-15","days":[]})"});
    bindAccount();
    draw(QStringLiteral("tiny"), QStringLiteral("账号的"));  // the account has today
    EXPECT_TRUE(waitTask(store().guestMergeAvailable()));
    server.clearRequests();
    // Two of the four days are left out: the 15th because the account already has it, and the 16th
    // because it is later than today. That leaves the 13th and the 14th. The stored mark then
    // keeps the merge from being offered again.
    EXPECT_EQ(waitTask(store().mergeGuestRecords()), 2);
    EXPECT_EQ(store().entryFor(QStringLiteral("2026-12-13"))->actionText, QStringLiteral("访客13"));
    EXPECT_EQ(store().today()->actionText, QStringLiteral("账号的"));
    EXPECT_FALSE(store().entryFor(QStringLiteral("2026-12-16")));
    EXPECT_FALSE(waitTask(store().guestMergeAvailable()));
    EXPECT_EQ(Prefs::getString(CheckinStore::guestMergeKey(QStringLiteral("alice"))), QStringLiteral("1"));
    // merged days stay on this device
    for (const auto& op : outbox()) EXPECT_EQ(op.date, QStringLiteral("2026-12-15"));
    EXPECT_FALSE(store().pendingDates().contains(QStringLiteral("2026-12-13")));
}

TEST_F(CheckinStoreTest, LoadingKeepsWhatItCannotReadAside) {
    const QString key = CheckinStore::daysKey(QStringLiteral("guest"));
    // a bare list, one rejected entry, one repeated date
    waitTask(Prefs::setString(key, QStringLiteral(R"([{"date":"2026-12-01","signId":"a"},{"date":"2026-02-30"},{"date":"2026-12-01","signId":"b"}])")));
    bindGuest();
    // Of the three list items, 2026-02-30 is no real date and is dropped, and of the two items for
    // 1 December the later one, with sign b, wins.
    ASSERT_EQ(store().entries().size(), 1);
    EXPECT_EQ(store().entries()[0].signId, QStringLiteral("b"));
    waitTask(Prefs::flushWrites());
    EXPECT_TRUE(Prefs::getString(key + QStringLiteral("_backup"))->contains(QStringLiteral("2026-02-30")));

    store().resetForTests();
    waitTask(Prefs::setString(key, QStringLiteral("not json")));
    bindGuest();
    EXPECT_TRUE(store().entries().isEmpty());
    // The draw saves a new list under the same key and so replaces the unreadable text. The copy
    // must have been made before that, or the text would be lost.
    draw(QStringLiteral("tiny"));
    waitTask(Prefs::flushWrites());
    bool kept = false;
    // The backup made in the first half may still be there, so the search goes by key prefix and
    // compares the values instead of expecting one fixed key.
    for (const QString& k : Prefs::keys())
        if (k.startsWith(key + QStringLiteral("_backup")) && Prefs::getString(k) == QStringLiteral("not json")) kept = true;
    EXPECT_TRUE(kept);
}

TEST_F(CheckinStoreTest, ClearingForgetsTheAccountsDays) {
    server.route("GET", "/plenkapi/api/checkin/bootstrap", {.status = 503});
    bindAccount();
    draw(QStringLiteral("tiny"));
    // The listening time has a key for each account and day, apart from the days list, so clearing
    // has to find and remove it separately.
    waitTask(Prefs::setInt(CheckinStore::listenKey(QStringLiteral("alice"), QStringLiteral("2026-12-15")), 40));
    ASSERT_FALSE(outbox().isEmpty());
    waitTask(store().clearLocalForDeletedAccount());
    EXPECT_TRUE(store().entries().isEmpty());
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_FALSE(Prefs::contains(CheckinSync::key(QStringLiteral("alice"))));
    EXPECT_FALSE(Prefs::contains(CheckinStore::daysKey(QStringLiteral("alice"))));
    EXPECT_FALSE(Prefs::contains(CheckinStore::listenKey(QStringLiteral("alice"), QStringLiteral("2026-12-15"))));
    // Clearing removes the data but not the binding: the store still belongs to alice.
    EXPECT_EQ(store().accountKey(), QStringLiteral("alice"));
}

TEST_F(CheckinStoreTest, AtTheDayBoundaryAnAccountAsksTheBackEndForItsToday) {
    struct Case {
        const char* name;
        tovra::test::HttpReply stats;
        const char* today;
    } cases[] = {
        {"the back end's date", {.body = R"({"streak":3,"checkedInToday":false,"date":"2026-12-17"})"}, "2026-12-17"},
        {"no date in the reply", {.body = R"({"streak":3})"}, "2026-12-16"},
        {"offline", {.dropConnection = true}, "2026-12-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reset store needs new timers and sources before the bind. The raw pointer is taken
        // before the move, since the store owns the timers afterwards and the test still has to
        // fire them.
        store().resetForTests();
        auto t = std::make_unique<checkin_test::FakeTimers>();
        timers = t.get();
        store().setTimers(std::move(t));
        store().setSources({&planner, &focus, &ledger, &mixer, &community});
        Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(22, 0)));
        server.route("GET", "/plenkapi/api/checkin/bootstrap", {.body = R"({"date":"2026-12-15","days":[]})"});
        server.route("GET", "/plenkapi/api/checkin/stats", c.stats);
        bindAccount();
        draw(QStringLiteral("body"));
        // Listening time counts for a started body step while the mixer plays, so all three are
        // set up before the clock moves one minute and the tick books 60 seconds.
        mixer.set(true);
        start();
        Clock::advance(60 * 1000);
        ASSERT_TRUE(timers->fire(CheckinTimer::listenTick));
        EXPECT_EQ(store().listenSeconds(), 60);

        Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(0, 0, 5)));
        server.clearRequests();
        // Just after midnight the device says the 16th. The boundary asks for the account's stats,
        // takes the date in the reply if there is one, and falls back to the device's date
        // otherwise, so the first row ends on the 17th.
        ASSERT_TRUE(timers->fire(CheckinTimer::dayBoundary));
        ASSERT_TRUE(server.waitForRequests(1));
        // The request having arrived does not mean its reply has been handled; the short spin
        // gives the store time for that.
        spin(30);
        EXPECT_EQ(server.lastRequest().target, QByteArray("/plenkapi/api/checkin/stats"));  // no device id
        EXPECT_EQ(store().todayKey(), QString::fromUtf8(c.today));
        // The 60 seconds belonged to the day before. Carried over, they would count towards a step
        // of the new day.
        EXPECT_EQ(store().listenSeconds(), 0);
        EXPECT_EQ(store().today(), std::nullopt);
        EXPECT_TRUE(timers->active(CheckinTimer::dayBoundary));
        // The mixer outlives the round, so it is switched off to let the next one begin in
        // silence.
        mixer.on = false;
    }
}
