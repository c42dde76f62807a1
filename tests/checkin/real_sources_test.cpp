// The check-in's step completes itself from the planner, the ledger and the
// mixer as they really are: the sources read the real stores, so a source that
// reads the wrong field (an entry's day for its booking time, a task's due
// day for its done time) is found here.
#include <gtest/gtest.h>

#include "checkin/checkin_adapters.h"
#include "checkin_test_support.h"
#include "ledger/ledger_store.h"
#include "services/object_storage.h"
#include "services/recording_audio.h"
#include "todo/todo_store.h"
#include "velmor/quelt_controller.h"

using checkin_test::StoreFixture;
using tovra::test::waitTask;

class RealSourcesTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        AudioLayer::setInstance(std::make_unique<RecordingAudioLayer>());
        ObjectStorage::setBase(QStringLiteral("http://storage.test"));
        QueltController::resetForTests();
        TodoStore::instance().resetForTests();
        LedgerStore::instance().resetForTests();
        waitTask(TodoStore::instance().ensureInit());
        waitTask(LedgerStore::instance().ensureInit());
        planner = std::make_unique<PlannerCheckinSource>();
        ledger = std::make_unique<LedgerCheckinSource>();
        mixer = std::make_unique<MixerCheckinSource>();
        store().setSources({planner.get(), &focus, ledger.get(), mixer.get(), &community});
        bindGuest();
    }
    void TearDown() override {
        store().setSources({});
        mixer.reset();
        ledger.reset();
        planner.reset();
        tovra::test::waitUntilQuiet();
        QueltController::resetForTests();
        TodoStore::instance().resetForTests();
        LedgerStore::instance().resetForTests();
        AudioLayer::setInstance(nullptr);
        ObjectStorage::setBase(QString());
        StoreFixture::TearDown();
    }
    static void later(int minutes) { Clock::advance(qint64(minutes) * 60 * 1000); }
    static QDateTime at(int daysFromToday, int hour) { return QDateTime(Clock::today().addDays(daysFromToday), QTime(hour, 0)); }
    static TodoTask task(const QString& title, const QDateTime& due) {
        TodoTaskInput in;
        in.title = title;
        in.dueAt = due;
        return TodoStore::instance().createTask(in);
    }
    static void finish(const TodoTask& t) {
        TodoStore::instance().setTaskState(*TodoStore::instance().taskById(t.id), TodoTaskState::done);
    }
    static LedgerEntry book(const QDateTime& occurred) {
        return LedgerStore::instance().addEntry(1250, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("午饭"), occurred);
    }

    std::unique_ptr<PlannerCheckinSource> planner;
    std::unique_ptr<LedgerCheckinSource> ledger;
    std::unique_ptr<MixerCheckinSource> mixer;
    checkin_test::FakeFocus focus;
    checkin_test::FakeCommunity community;
};

// What counts is when a task was finished, not the day it was due.
TEST_F(RealSourcesTest, APlannerTaskFinishedAfterTheStartCompletesTheStep) {
    const TodoTask early = task(QStringLiteral("早就做完的"), at(0, 18));
    finish(early);  // before the step was started: no news to the check-in
    later(5);
    draw(QStringLiteral("career"));
    start();
    later(5);
    EXPECT_FALSE(todayDone());

    const TodoTask overdue = task(QStringLiteral("上周的事"), at(-6, 9));
    later(10);
    finish(overdue);
    ASSERT_TRUE(todayDone());
    EXPECT_EQ(store().today()->linkedId, overdue.id);
}

// What counts is when an entry was booked, not the day it is for: an entry
// for last week booked now completes it, one booked before the start never does.
TEST_F(RealSourcesTest, ALedgerEntryBookedAfterTheStartCompletesTheStep) {
    const LedgerEntry before = book(at(0, 20));
    later(5);
    draw(QStringLiteral("money"));
    start();
    later(1);
    EXPECT_FALSE(todayDone()) << "booked before the step was started";

    const LedgerEntry lastWeek = book(at(-7, 12));
    ASSERT_TRUE(todayDone());
    EXPECT_EQ(store().today()->linkedId, lastWeek.id());
    EXPECT_NE(store().today()->linkedId, before.id());
}

// The mixer counts only while it really plays.
TEST_F(RealSourcesTest, TheMixerPlayingFiveMinutesCompletesTheStep) {
    draw(QStringLiteral("body"));  // five minutes of listening
    start();
    QueltController& q = QueltController::instance();
    ASSERT_TRUE(waitTask(q.send(QStringLiteral("play"))));
    ASSERT_TRUE(q.playing());
    for (int i = 0; i < 6; ++i) {  // two minutes
        Clock::advance(20 * 1000);
        ASSERT_TRUE(timers->fire(CheckinTimer::listenTick));
    }
    ASSERT_TRUE(waitTask(q.send(QStringLiteral("pause"))));
    EXPECT_FALSE(timers->active(CheckinTimer::listenTick));
    later(30);  // paused time never counts
    EXPECT_EQ(store().listenSeconds(), 120);
    EXPECT_FALSE(todayDone());

    ASSERT_TRUE(waitTask(q.send(QStringLiteral("play"))));
    for (int i = 0; i < 9 && !todayDone(); ++i) {
        Clock::advance(20 * 1000);
        ASSERT_TRUE(timers->fire(CheckinTimer::listenTick));
    }
    EXPECT_TRUE(todayDone());
    EXPECT_EQ(store().listenSeconds(), 300);
}
