/*
 * Runs the real pomodoro timer against the check-in store, with the other sources still fake. The
 * clock is moved and tick called by hand; a finished focus session must reach the store through
 * FocusCheckinSource as one change and complete a study step.
 */
#include <gtest/gtest.h>

#include "checkin/checkin_adapters.h"
#include "checkin_test_support.h"
#include "services/recording_audio.h"
#include "velmor/pomodoro_state.h"

using checkin_test::StoreFixture;
using tovra::test::waitUntil;

// The real pomodoro timer behind the check-in's focus source.
class FocusSourceTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        AudioLayer::setInstance(std::make_unique<RecordingAudioLayer>());
        PomodoroState::resetForTests();
        source = new FocusCheckinSource;
        store().setSources({&planner, source, &ledger, &mixer, &community});
        bindGuest();
    }
    void TearDown() override {
        // The store holds plain pointers, so the source is taken out before it is deleted.
        store().setSources({});
        delete source;
        PomodoroState::resetForTests();
        AudioLayer::setInstance(nullptr);
        StoreFixture::TearDown();
    }
    void focusFor(int minutes) {
        PomodoroState& p = PomodoroState::instance();
        p.setDuration(QStringLiteral("focus"), minutes);
        p.start();
        // Moves past the whole session at once, so a single tick finds it over.
        Clock::advance(qint64(minutes) * 60 * 1000);
        p.tick();
        ASSERT_TRUE(waitUntil([&p] { return p.done() && p.nextMode(); }));
    }
    FocusCheckinSource* source = nullptr;
};

TEST_F(FocusSourceTest, AFinishedFocusSessionShowsInTheCheckinSignal) {
    draw(QStringLiteral("study"));  // "专注十分钟"
    start();
    int changes = 0;
    QObject::connect(source, &CheckinSource::changed, source, [&changes] { ++changes; });
    PomodoroState& p = PomodoroState::instance();
    p.setDuration(QStringLiteral("focus"), 10);
    p.start();
    Clock::advance(4 * 60 * 1000);
    p.tick();
    p.pause();
    EXPECT_EQ(changes, 0) << "ticks and pauses are no news to the check-in";
    EXPECT_FALSE(todayDone());
    // Drops the four minutes already run, so the next session counts its full ten, exactly the
    // study threshold.
    p.reset();
    focusFor(10);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(source->finishedSessions().size(), 1);
    EXPECT_EQ(source->finishedSessions().first().minutes, 10);
    EXPECT_EQ(source->finishedSessions().first().endedAt, now());
    EXPECT_TRUE(todayDone());
}
