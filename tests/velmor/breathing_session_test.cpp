/*
 * Steps a BreathingSession through its one- and three-minute lengths on a hand-driven motion clock
 * and checks its state, texts, breath value and cues. A cycle is 4 s of breathing in and 6 s of
 * breathing out, so cues are expected at 4 s, 10 s and so on. The driver moves the session on, the
 * session reports to the cue sink, and the sink notes the cue with the running time. The last test
 * takes the sink away, so that cues reach the chimes and haptics instead.
 */
#include <gtest/gtest.h>

#include "pomodoro_fixture.h"
#include "services/haptics.h"
#include "support/stepping_driver.h"
#include "toolkit/motion_value.h"
#include "velmor/breathing_session.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

using Cue = BreathingSession::Cue;

// A session on the stepped motion clock; cues are recorded with the running
// time at which they came.
class BreathingSessionTest : public PomodoroFixture {
protected:
    void SetUp() override {
        PomodoroFixture::SetUp();
        // The sink is in place before the first session exists. A cue that came while that session
        // was still being built would find the pointer null and be recorded with -1.
        BreathingSession::setCueSinkForTests([this](Cue c) { cues.append({c, session ? session->elapsedMs() : -1}); });
        session = std::make_unique<BreathingSession>();
    }
    void TearDown() override {
        // The session goes first, while the sink and the base fixture it may use are still there.
        // The sink and the reduced-motion switch are static, so they are put back or they would
        // carry over into later tests.
        session.reset();
        BreathingSession::setCueSinkForTests({});
        Motion::setReduced(false);
        PomodoroFixture::TearDown();
    }
    // Moves the motion clock on; long spans in coarse frames.
    void run(int ms, int frame = 16) { driver.advanceInFrames(ms, frame); }
    // Runs a running guide until exactly `at` ms of running time.
    void runTo(qint64 at) {
        // One pass may stop short of the target, so up to four passes ask for just the time still
        // missing. A target that already lies behind skips the loop and fails the check below.
        for (int i = 0; i < 4 && session->elapsedMs() < at; ++i) run(int(at - session->elapsedMs()));
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_EQ(session->elapsedMs(), at);
    }
    QList<Cue> cueKinds() const {
        QList<Cue> out;
        for (const auto& c : cues) out << c.first;
        return out;
    }

    SteppingAnimationDriver driver;
    std::unique_ptr<BreathingSession> session;
    QList<std::pair<Cue, qint64>> cues;
};

TEST_F(BreathingSessionTest, OpeningBreathesAtOnceAndCuesEachChangeOfPhase) {
    // Building the session is enough to start it; no toggle is needed.
    EXPECT_EQ(session->state(), BreathingSession::State::running);
    EXPECT_EQ(session->minutes(), 1);
    EXPECT_EQ(session->phaseTitle(), u"吸气"_s);
    EXPECT_EQ(session->orbLine(), u"4 秒"_s);
    EXPECT_EQ(session->sessionLine(), u"本次 1 分钟 · 还剩 01:00"_s);
    EXPECT_EQ(session->mainLabel(), u"暂停引导"_s);
    EXPECT_TRUE(session->pausedNote().isEmpty());
    EXPECT_TRUE(session->tickerRunning());

    // The countdown of one cycle, sampled half a second into each second.
    const struct {
        int at;
        const char* title;
        int seconds;
    } steps[] = {{500, "吸气", 4},  {1500, "吸气", 3}, {2500, "吸气", 2}, {3500, "吸气", 1}, {4500, "呼气", 6},
                 {5500, "呼气", 5}, {6500, "呼气", 4}, {7500, "呼气", 3}, {8500, "呼气", 2}, {9500, "呼气", 1},
                 {10500, "吸气", 4}};
    for (const auto& s : steps) {
        runTo(s.at);
        EXPECT_EQ(session->phaseTitle(), QString::fromUtf8(s.title)) << s.at;
        // Seconds left are rounded up: 500 ms in, 3.5 s of the inhale remain and read as 4; at
        // 4500 ms, 5.5 s of the exhale read as 6.
        EXPECT_EQ(session->phaseSecondsLeft(), s.seconds) << s.at;
        EXPECT_EQ(session->orbLine(), QString::number(s.seconds) + u" 秒"_s);
    }
    // No cue at the start; breathing out 4 s in, breathing in at 10 s.
    ASSERT_EQ(cueKinds(), (QList<Cue>{Cue::exhale, Cue::inhale}));
    // A cue comes with the first frame at or after the change of phase, so with 16 ms frames it is
    // less than 16 ms late.
    EXPECT_GE(cues[0].second, 4000);
    EXPECT_LT(cues[0].second, 4016);
    EXPECT_GE(cues[1].second, 10000);
    EXPECT_LT(cues[1].second, 10016);
    // 10.5 s are gone, and the 49.5 s left are rounded up to 50.
    EXPECT_EQ(session->sessionLine(), u"本次 1 分钟 · 还剩 00:50"_s);

    // The breath fills while breathing in and empties while breathing out.
    EXPECT_NEAR(session->phaseProgress(), 0.5 / 4, 1e-9);
    const double rising = session->breath();
    // This reaches 12 s, still inside the inhale that ends at 14 s; the next step reaches 15 s,
    // one second into the exhale.
    run(1500);
    EXPECT_GT(session->breath(), rising);
    run(3000);
    EXPECT_LT(session->breath(), 1.0);
}

TEST_F(BreathingSessionTest, PausingEarlyIsReadyLaterPausedAndResumingNeverCues) {
    runTo(600);
    // The same call leads to ready at 600 ms but to paused at 7000 ms: a guide stopped this early
    // counts as not yet begun.
    session->toggle();
    EXPECT_EQ(session->state(), BreathingSession::State::ready);
    EXPECT_EQ(session->phaseTitle(), u"准备好了吗"_s);
    EXPECT_EQ(session->phaseHint(), u"按下开始，跟着光球慢慢呼吸。"_s);
    EXPECT_EQ(session->mainLabel(), u"开始呼吸"_s);
    EXPECT_EQ(session->pausedNote(), u"准备好后，按下开始"_s);
    EXPECT_FALSE(session->tickerRunning());
    run(5000);
    EXPECT_EQ(session->elapsedMs(), 600) << "nothing counts while paused";
    EXPECT_TRUE(cues.isEmpty());

    session->toggle();
    runTo(7000);  // breathing out
    session->toggle();
    EXPECT_EQ(session->state(), BreathingSession::State::paused);
    EXPECT_EQ(session->phaseTitle(), u"已暂停"_s);
    EXPECT_EQ(session->phaseHint(), u"按自己的节奏，准备好了再继续。"_s);
    EXPECT_EQ(session->mainLabel(), u"继续引导"_s);
    // 60 s less the 7 s that ran.
    EXPECT_EQ(session->orbLine(), u"00:53"_s) << "the session's time left while paused";
    EXPECT_EQ(session->pausedNote(), u"继续时从当前节奏开始"_s);
    EXPECT_EQ(cueKinds(), QList<Cue>{Cue::exhale});
    run(2000);
    session->toggle();
    EXPECT_EQ(session->phaseTitle(), u"呼气"_s) << "the same phase goes on";
    // The cycle wraps at 10000 ms, so 9900 and 10100 lie just before and just after the next cue.
    // A cue made by resuming would already show at the first of them.
    runTo(9900);
    EXPECT_EQ(cueKinds(), QList<Cue>{Cue::exhale}) << "resuming made no cue";
    runTo(10100);
    EXPECT_EQ(cueKinds(), (QList<Cue>{Cue::exhale, Cue::inhale})) << "the next cue is the wrap of the cycle";
}

TEST_F(BreathingSessionTest, AOneMinuteSessionEndsWithinASecondAndStartsAgainOnTheButton) {
    // Coarse 100 ms frames keep the long span cheap; the end at 60 s is still a second away.
    run(59000, 100);
    EXPECT_FALSE(session->finished());
    run(1000, 100);
    // Noticed on the next tick of the one-second ticker.
    run(1100, 100);
    ASSERT_TRUE(session->finished());
    // The bound is the sum of the three runs above: 59000, 1000 and 1100 ms.
    EXPECT_LE(session->elapsedMs(), 61100);
    EXPECT_EQ(cueKinds().count(Cue::done), 1);
    EXPECT_EQ(session->state(), BreathingSession::State::finished);
    EXPECT_EQ(session->phaseTitle(), u"这一轮结束了"_s);
    EXPECT_EQ(session->orbLine(), u"舒服就好"_s);
    EXPECT_EQ(session->phaseHint(), u"舒服就好，想再来一次随时开始。"_s);
    EXPECT_EQ(session->sessionLine(), u"这一轮呼吸已完成"_s);
    EXPECT_EQ(session->mainLabel(), u"再呼吸一会儿"_s);
    // The end may be noticed after the 60 s mark, yet the progress must be exactly full and not
    // beyond.
    EXPECT_DOUBLE_EQ(session->sessionProgress(), 1.0);
    EXPECT_FALSE(session->tickerRunning());
    const double held = session->breath();
    const int before = int(cues.size());
    // Twelve seconds are longer than a whole cycle, so a guide that went on breathing would pass
    // both cue points.
    run(12000, 100);
    EXPECT_DOUBLE_EQ(session->breath(), held) << "the orb keeps its size";
    EXPECT_EQ(int(cues.size()), before) << "no cue after the end";

    // After the end the button starts a new session of the same length instead of resuming the old
    // one.
    session->toggle();
    EXPECT_EQ(session->state(), BreathingSession::State::running);
    EXPECT_EQ(session->minutes(), 1);
    EXPECT_EQ(session->elapsedMs(), 0);
    EXPECT_EQ(session->phaseTitle(), u"吸气"_s);
    // Stops 100 ms before the first exhale cue is due.
    run(3900);
    EXPECT_EQ(int(cues.size()), before) << "a fresh session starts at an inhale without a cue";
}

TEST_F(BreathingSessionTest, LengthsAndResetStartFromZeroAsTheirStateSays) {
    using St = BreathingSession::State;
    // In each row, before brings the session into the starting condition, act is the call under
    // test, and the last two fields are the state and length expected after it.
    const struct {
        const char* name;
        std::function<void(BreathingSession&)> before;
        std::function<void(BreathingSession&)> act;
        St after;
        int minutes;
    } cases[] = {
        {"three while paused", [](BreathingSession& s) { s.toggle(); }, [](BreathingSession& s) { s.chooseMinutes(3); }, St::running, 3},
        {"the same length again", [](BreathingSession&) {}, [](BreathingSession& s) { s.chooseMinutes(1); }, St::running, 1},
        {"reset while running", [](BreathingSession&) {}, [](BreathingSession& s) { s.resetCycle(); }, St::running, 1},
        {"reset while paused", [](BreathingSession& s) { s.toggle(); }, [](BreathingSession& s) { s.resetCycle(); }, St::ready, 1},
    };
    for (const auto& c : cases) {
        session = std::make_unique<BreathingSession>();
        cues.clear();
        // 7.3 s lie in the middle of an exhale, so zero values afterwards can only come from a
        // restart.
        run(7300);
        c.before(*session);
        c.act(*session);
        EXPECT_EQ(session->state(), c.after) << c.name;
        EXPECT_EQ(session->minutes(), c.minutes) << c.name;
        EXPECT_EQ(session->elapsedMs(), 0) << c.name;
        EXPECT_DOUBLE_EQ(session->cycleValue(), 0.0) << c.name;
        // Counted after the call under test, because the exhale cue at 4 s has already been
        // recorded by then.
        const int before = int(cues.size());
        run(3900);
        EXPECT_EQ(int(cues.size()), before) << c.name << ": a restart makes no cue";
        // 3.9 s have run: 176.1 s of three minutes read as 02:57, and 56.1 s of one minute as
        // 00:57.
        if (c.after == St::running) EXPECT_EQ(session->sessionLine(), u"本次 %1 分钟 · 还剩 %2"_s.arg(c.minutes).arg(
                                                                            c.minutes == 3 ? u"02:57"_s : u"00:57"_s));
    }

    // Choosing 3 minutes after the end starts a 3-minute session at once; a
    // reset after the end leaves it ready at zero.
    session = std::make_unique<BreathingSession>();
    // Two seconds more than the session lasts, which leaves the one-second ticker time to notice
    // the end; the 182 s run below does the same for three minutes.
    run(62000, 200);
    ASSERT_TRUE(session->finished());
    session->chooseMinutes(3);
    EXPECT_EQ(session->state(), St::running);
    EXPECT_EQ(session->sessionLine(), u"本次 3 分钟 · 还剩 03:00"_s);
    run(182000, 500);
    ASSERT_TRUE(session->finished());
    session->resetCycle();
    EXPECT_EQ(session->state(), St::ready);
    EXPECT_EQ(session->elapsedMs(), 0);
}

TEST_F(BreathingSessionTest, HiddenTimeIsNotCountedAndLeavingTheAppPauses) {
    runTo(20000);
    // Suspending stops the ticker and the count but is kept apart from pausing, which is why the
    // state still reads running.
    session->setSuspended(true);
    EXPECT_TRUE(session->suspended());
    EXPECT_FALSE(session->tickerRunning());
    EXPECT_EQ(session->state(), BreathingSession::State::running) << "the state does not change";
    const int before = int(cues.size());
    run(30000, 100);
    EXPECT_EQ(session->elapsedMs(), 20000);
    EXPECT_EQ(int(cues.size()), before);
    session->setSuspended(false);
    // 20 s and 39 s make 59 s. The 2.5 s after that pass the 60 s mark and leave room for a tick.
    run(39000, 100);
    EXPECT_FALSE(session->finished()) << "40 s are left after it is shown again";
    run(2500, 100);
    EXPECT_TRUE(session->finished());

    // Muted while paused: showing the page again leaves it paused.
    session = std::make_unique<BreathingSession>();
    runTo(3000);
    session->toggle();
    // Lifting the suspension must restore what was there before it, here a pause, and not start
    // the guide.
    session->setSuspended(true);
    session->setSuspended(false);
    EXPECT_FALSE(session->running());
    run(1000);
    EXPECT_EQ(session->elapsedMs(), 3000);

    // The app leaving the foreground pauses; coming back does not resume.
    session = std::make_unique<BreathingSession>();
    run(2000);
    // Two seconds in, the guide counts as begun, so this gives paused and not ready.
    session->lifecycleChanged(false);
    EXPECT_EQ(session->state(), BreathingSession::State::paused);
    session->lifecycleChanged(true);
    EXPECT_EQ(session->state(), BreathingSession::State::paused);
    session->lifecycleChanged(false);
    EXPECT_EQ(session->state(), BreathingSession::State::paused) << "a paused guide stays as it is";
}

TEST_F(BreathingSessionTest, WithAnimationsOffTheBreathIsStillWhileTimeAndCuesGoOn) {
    // Set before the session is rebuilt, as the one from SetUp was made with animations on.
    Motion::setReduced(true);
    session = std::make_unique<BreathingSession>();
    runTo(2000);
    EXPECT_DOUBLE_EQ(session->breath(), BreathingSession::kStillBreath);
    EXPECT_EQ(session->phaseSecondsLeft(), 2);
    // This reaches 4500 ms, in the exhale: the breath has the same value as in the inhale, while
    // the title and the cue have moved on.
    run(2500);
    EXPECT_DOUBLE_EQ(session->breath(), BreathingSession::kStillBreath);
    EXPECT_EQ(session->phaseTitle(), u"呼气"_s);
    EXPECT_EQ(cueKinds(), QList<Cue>{Cue::exhale});
}

TEST_F(BreathingSessionTest, CuesPlayTheBreathChimesAndPulsesAndTheBellAtTheEnd) {
    // The recording sink would swallow the cues. The old session ends before the sink is taken
    // away, and the new one is built once chimes and haptics are ready to be observed.
    session.reset();
    BreathingSession::setCueSinkForTests({});
    Chime::setPlaysInTestsForTests(true);
    QStringList pulses;
    Haptics::resetForTests();
    Haptics::setIgnoreTestFlagForTests(true);
    // The callback refers to the local list, so the session is ended and Haptics reset before the
    // test returns.
    Haptics::setFallbackForTests([&pulses](const QString& kind) { pulses << kind; });
    session = std::make_unique<BreathingSession>();
    run(4100);
    spin(20);
    ASSERT_FALSE(audio->players().empty());
    EXPECT_EQ(audio->players().front()->source(), u"asset:velmor/audio/breath_out.wav"_s);
    // 10.1 s in all, just past the wrap at 10 s, so the inhale sound has replaced the exhale sound
    // on the same player.
    run(6000);
    spin(20);
    EXPECT_EQ(audio->players().front()->source(), u"asset:velmor/audio/breath_in.wav"_s);
    EXPECT_EQ(pulses, (QStringList{u"light"_s, u"light"_s})) << "a light pulse with each cue";
    run(52000, 200);
    spin(20);
    ASSERT_TRUE(session->finished());
    EXPECT_EQ(audio->players().front()->source(), u"asset:velmor/audio/chime_bell.wav"_s);
    EXPECT_DOUBLE_EQ(audio->players().front()->volume(), 0.55);
    // The two earlier cues gave light pulses; the medium one belongs to the end alone and comes
    // last.
    EXPECT_EQ(pulses.count(u"medium"_s), 1);
    EXPECT_EQ(pulses.last(), u"medium"_s);
    session.reset();
    Haptics::resetForTests();
}

}  // namespace
