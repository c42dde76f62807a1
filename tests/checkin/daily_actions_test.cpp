/*
 * Checks which activity completes a started step by itself, and which leaves it open. The kind
 * given to draw picks what counts: planner tasks, focus minutes, ledger entries, comments or
 * listening time. Tests then feed the fakes around the moment of the start and read today's entry.
 * Times are offsets from a clock that moves by Clock::advance, so an event can lie one millisecond
 * before the start.
 */
#include <gtest/gtest.h>

#include "checkin_test_support.h"

using checkin_test::StoreFixture;
using tovra::test::waitTask;

class DailyActionsTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        bindGuest();
    }
    static constexpr qint64 kMin = 60 * 1000;
};

TEST_F(DailyActionsTest, ATaskFinishedAfterTheStartCompletesTheStep) {
    draw(QStringLiteral("career"));
    planner.finish(QStringLiteral("early"), now() - 5 * kMin);
    start();
    planner.finish(QStringLiteral("before-start"), now() - 1);  // emitted after the start, finished before it
    EXPECT_FALSE(todayDone());
    Clock::advance(kMin);
    // Appended without a signal, so the store learns of both tasks from the one emitted by the
    // next call. Signalled alone, this task would complete the step and be linked. It also stands
    // first in the list, so list order cannot pass for finishing order.
    planner.tasks.append({QStringLiteral("second"), now() + 2});
    planner.finish(QStringLiteral("first"), now() + 1);
    ASSERT_TRUE(todayDone());
    EXPECT_EQ(store().today()->linkedId, QStringLiteral("first"));  // the earlier finished
}

TEST_F(DailyActionsTest, NothingCompletesBeforeTheStepStarts) {
    draw(QStringLiteral("career"));
    // Dated a minute ahead, so its time is no reason to refuse it; the step is simply not started
    // yet.
    planner.finish(QStringLiteral("t"), now() + kMin);
    EXPECT_FALSE(todayDone());
    // and a watcher of another type does nothing
    start();
    // A career step must ignore entries, sessions and comments, even while the planner still lists
    // a task dated after the start.
    ledger.book(QStringLiteral("e"), now());
    focus.finish(now(), 60);
    community.post(QStringLiteral("c"));
    EXPECT_FALSE(todayDone());
}

TEST_F(DailyActionsTest, FocusSessionsAgainstTheThreshold) {
    struct Case {
        const char* kind;
        int minutes;
        // Milliseconds from the start, as the clock is not moved between start and finish: -1 is
        // just too early, 0 still counts.
        qint64 endedOffset;
        bool done;
    } cases[] = {
        {"study", 9, kMin, false},   // just under ten
        {"study", 10, kMin, true},   // at the threshold
        {"action", 4, kMin, false},  // just under five
        {"action", 5, kMin, true},
        {"study", 30, -1, false},    // ended before the start
        {"study", 30, 0, true},      // ended at the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.minutes));
        store().resetForTests();
        // Removes the saved day too, or the next bind could load a step that an earlier case
        // completed.
        waitTask(Prefs::remove(CheckinStore::daysKey(QStringLiteral("guest"))));
        auto t = std::make_unique<checkin_test::FakeTimers>();
        timers = t.get();
        store().setTimers(std::move(t));
        store().setSources({&planner, &focus, &ledger, &mixer, &community});
        // The clock stands still between cases, so the ten-minute session of the second case would
        // also end after the third case's start and pass its five-minute threshold.
        focus.sessions.clear();
        bindGuest();
        draw(QString::fromUtf8(c.kind));
        start();
        focus.finish(now() + c.endedOffset, c.minutes);
        EXPECT_EQ(todayDone(), c.done);
        // A focus session has no id, so there is nothing to link.
        if (c.done) EXPECT_EQ(store().today()->linkedId, std::nullopt);
    }
}

TEST_F(DailyActionsTest, ALedgerEntryBookedAfterTheStart) {
    draw(QStringLiteral("money"));
    ledger.book(QStringLiteral("old"), now() - kMin);
    start();
    ledger.book(QStringLiteral("older-but-emitted-now"), now() - 1);
    EXPECT_FALSE(todayDone());
    // Prepended silently so that both entries arrive with one signal. This one is booked exactly
    // at the start, which still counts.
    ledger.items.prepend({QStringLiteral("a"), now()});
    ledger.book(QStringLiteral("b"), now() + 10);
    ASSERT_TRUE(todayDone());
    EXPECT_EQ(store().today()->linkedId, QStringLiteral("a"));  // the earliest of the qualifying ones
}

TEST_F(DailyActionsTest, ACommentCompletesASocialStepOnly) {
    draw(QStringLiteral("social"));
    community.post(QStringLiteral("c0"));
    EXPECT_FALSE(todayDone());  // not started
    start();
    community.post(QStringLiteral("c1"));
    ASSERT_TRUE(todayDone());
    EXPECT_EQ(store().today()->linkedId, QStringLiteral("c1"));
    community.post(QStringLiteral("c2"));  // done: untouched
    EXPECT_EQ(store().today()->linkedId, QStringLiteral("c1"));
}

TEST_F(DailyActionsTest, ListeningCountedEveryTwentySeconds) {
    draw(QStringLiteral("body"));  // five minutes
    // playing before the start counts only from the start
    mixer.set(true);
    Clock::advance(3 * kMin);
    start();
    auto tick = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Clock::advance(20 * 1000);
            // Also proves that each tick arms the timer again, since fire returns false when none
            // is pending.
            ASSERT_TRUE(timers->fire(CheckinTimer::listenTick));
        }
    };
    EXPECT_EQ(timers->delayOf(CheckinTimer::listenTick), 20000);
    tick(12);  // four minutes
    EXPECT_EQ(store().listenSeconds(), 240);
    EXPECT_FALSE(todayDone());
    mixer.set(false);
    EXPECT_FALSE(timers->active(CheckinTimer::listenTick));
    Clock::advance(10 * kMin);  // a pause counts nothing
    mixer.set(true);
    tick(2);
    EXPECT_EQ(store().listenSeconds(), 280);
    EXPECT_FALSE(todayDone());
    // 240 + 40 + 20 = 300 seconds, the five minutes a body step needs.
    tick(1);  // the first tick at the fifth counted minute
    EXPECT_EQ(store().listenSeconds(), 300);
    EXPECT_TRUE(todayDone());
    EXPECT_FALSE(timers->active(CheckinTimer::listenTick));
}

TEST_F(DailyActionsTest, TheListenCountSurvivesARestart) {
    draw(QStringLiteral("rest"));  // ten minutes
    mixer.set(true);
    start();
    for (int i = 0; i < 6; ++i) {
        Clock::advance(20 * 1000);
        timers->fire(CheckinTimer::listenTick);
    }
    EXPECT_EQ(store().listenSeconds(), 120);
    waitTask(Prefs::flushWrites());
    EXPECT_EQ(Prefs::getInt(CheckinStore::listenKey(QStringLiteral("guest"), QStringLiteral("2026-12-15"))), 120);
    store().resetForTests();
    // Switched off before the bind, so the 120 seconds read below come from the preferences and
    // not from new listening.
    mixer.on = false;
    bindGuest();
    EXPECT_EQ(store().listenSeconds(), 120);
    // without the mixer playing the step never completes by itself
    EXPECT_FALSE(todayDone());
}

TEST_F(DailyActionsTest, ManualAndUnknownKindsWaitForTheUser) {
    // An unknown kind falls back to tiny with the manual type, which no source completes.
    const auto e = draw(QStringLiteral("whatever"));
    EXPECT_EQ(e.actionType, QStringLiteral("manual"));
    EXPECT_EQ(e.kind, QStringLiteral("tiny"));
    start();
    planner.finish(QStringLiteral("t"), now() + 1);
    ledger.book(QStringLiteral("e"), now() + 1);
    EXPECT_FALSE(todayDone());
    waitTask(store().completeAction(std::nullopt, e.actionText));
    EXPECT_TRUE(todayDone());
}
