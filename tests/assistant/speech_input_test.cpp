// Dictation's wrapper over the recogniser: readiness shared and remembered,
// the pause after a failed start, the bounded waits and the watchdog, all on
// the stepped motion clock.
#include <gtest/gtest.h>

#include "assistant/speech_input.h"
#include "assistant_test_support.h"
#include "support/stepping_driver.h"
#include "toolkit/clock.h"

using namespace assistant_test;
using namespace Qt::StringLiterals;
using tovra::test::waitTask;

namespace {

// SpeechInput keeps its state in statics, so each test installs a recogniser of its own. The
// script is shared with that recogniser, so a flag set through script() takes effect at its next
// call.
class SpeechInputTest : public tovra::test::AppFixture {
protected:
    ScriptedSpeech speech;
    tovra::test::SteppingAnimationDriver clock;
    ScriptedRecognizer::Script& script() { return *speech.script; }
};

}  // namespace

// Uses no fixture, because a scripted recogniser must not be in place here; nullptr brings back
// the unavailable one.
TEST(SpeechInputDesktop, TheMachineHasNoRecogniserAndSaysSo) {
    SpeechInput::setRecognizer(nullptr);
    EXPECT_FALSE(waitTask(SpeechInput::ensureReady()));
    EXPECT_EQ(SpeechInput::lastError(), UnavailableSpeechRecognizer::kNoEngine);
    QStringList errors;
    EXPECT_FALSE(waitTask(SpeechInput::start({}, [&](const QString& e) { errors << e; }, {})));
    EXPECT_EQ(errors, QStringList{UnavailableSpeechRecognizer::kNoEngine});
    SpeechInput::setRecognizer(nullptr);
}

TEST_F(SpeechInputTest, OneInitialisationIsSharedAndReadinessKept) {
    script().holdInit = true;
    // The task runs at once up to the held gate, which is why the count can be read without
    // waiting.
    auto a = started(SpeechInput::ensureReady());
    auto b = started(SpeechInput::ensureReady(true));  // forced, but one is already under way
    EXPECT_EQ(script().inits, 1);
    // Tests that the slot is still empty, not that the result was false.
    EXPECT_FALSE(*a);
    // The gate is created inside initialize, so it exists only after a held call has begun.
    script().initGate->open();
    ASSERT_TRUE(tovra::test::waitUntil([&] { return *a && *b; }));
    EXPECT_TRUE(**a && **b);
    EXPECT_TRUE(waitTask(SpeechInput::ensureReady()));
    EXPECT_EQ(script().inits, 1) << "ready stays ready";
}

// The steps add up. After the first failure, 500 and 1999 ms are still inside the pause. The
// forced call then fails as well and restarts the pause, so 1999 ms later is blocked and 2000 ms
// is not.
TEST_F(SpeechInputTest, AFailedInitialisationBlocksOthersForTwoSecondsUnlessForced) {
    script().initResult = false;
    EXPECT_FALSE(waitTask(SpeechInput::ensureReady()));
    EXPECT_EQ(SpeechInput::lastError(), SpeechInput::kNoPermission) << "no text of its own";
    struct Case {
        qint64 afterMs;
        bool force;
        int inits;  // initialisations so far
    } cases[] = {{500, false, 1}, {1499, false, 1}, {0, true, 2}, {1999, false, 2}, {1, false, 3}};  // steps
    for (const Case& c : cases) {
        // The pause is measured on the application's Clock, not on the fixture's animation driver
        // named clock.
        Clock::advance(c.afterMs);
        EXPECT_FALSE(waitTask(SpeechInput::ensureReady(c.force)));
        EXPECT_EQ(script().inits, c.inits) << c.afterMs << " " << c.force;
    }
}

TEST_F(SpeechInputTest, StartWaitsFiveSecondsTwiceThenReportsTheDevice) {
    script().holdInit = true;
    QStringList errors;
    // Only started, not awaited, since it cannot finish until the clock is moved below.
    auto ok = started(SpeechInput::start({}, [&](const QString& e) { errors << e; }, {}));
    clock.advance(4999);
    EXPECT_FALSE(*ok);
    clock.advance(1);  // the normal wait is over; the forced one shares the same initialisation
    EXPECT_FALSE(*ok);
    // The second wait has its own five seconds, so start gives up at 10000 ms in total, with one
    // error and without ever listening.
    clock.advance(5000);
    ASSERT_TRUE(*ok);
    EXPECT_FALSE(**ok);
    EXPECT_EQ(errors, QStringList{SpeechInput::kNotSupported});
    EXPECT_EQ(script().listens, 0);
}

TEST_F(SpeechInputTest, ListensWithTheLimitsAndReportsResults) {
    QStringList heard;
    int done = 0;
    EXPECT_TRUE(waitTask(SpeechInput::start([&] { ++done; }, {}, [&](const QString& w, bool f) {
        heard << w + (f ? u"!"_s : QString());
    })));
    // A reference into the script, so these checks must come before the second start overwrites
    // the options.
    const auto& o = script().options;
    EXPECT_TRUE(o.partialResults);
    EXPECT_EQ(o.listenMode, u"confirmation"_s);
    EXPECT_FALSE(o.onDeviceOnly || o.autoPunctuation || o.haptics || o.cancelOnError);
    EXPECT_EQ(o.sampleRate, 0);
    EXPECT_EQ(o.pauseForMs, 10000);
    EXPECT_EQ(o.listenForMs, 120000);
    script().results(u"明天"_s, false);
    script().results(u"明天下午"_s, true);
    EXPECT_EQ(heard, (QStringList{u"明天"_s, u"明天下午!"_s}));
    // Only the final result ends the dictation; the partial one before it does not call done.
    EXPECT_EQ(done, 1);
    // A second start cancels the recogniser that still listens.
    EXPECT_TRUE(waitTask(SpeechInput::start({}, {}, {})));
    // The scripted recogniser still says it is listening after a final result, because only stop
    // or cancel clears that. The first start found it idle and cancelled nothing, so the count is
    // one.
    EXPECT_EQ(script().cancels, 1);
}

// The last status picks the message: listening or speech means no sound came in, while another
// status, or none, is quoted as a service that did not respond. A sound level before the deadline
// calls the watchdog off.
TEST_F(SpeechInputTest, TheWatchdogFiresOnceWhenNothingIsHeard) {
    struct Case {
        QString status;
        bool sound;  // a sound level arrives before the watchdog
        QString error;
    } cases[] = {
        {u"listening"_s, false, SpeechInput::kNoSound},
        {u"speech"_s, false, SpeechInput::kNoSound},
        {u"notListening"_s, false, u"识别服务没有响应（状态：notListening）"_s},
        {QString(), false, u"识别服务没有响应（状态：无）"_s},
        {u"listening"_s, true, QString()},
    };
    for (const Case& c : cases) {
        ScriptedSpeech fresh;  // forgets the status of the case before
        fresh.script->status = c.status;
        QStringList errors;
        ASSERT_TRUE(waitTask(SpeechInput::start({}, [&](const QString& e) { errors << e; }, {})));
        if (c.sound) fresh.script->level(0.4);
        // The deadline is 4000 ms: silent at 3999, reported one step later. The further 8000 ms
        // would reveal a second report.
        clock.advance(3999);
        EXPECT_TRUE(errors.isEmpty()) << c.status.toStdString();
        clock.advance(1);
        clock.advance(8000);
        EXPECT_EQ(errors, c.error.isEmpty() ? QStringList{} : QStringList{c.error}) << c.status.toStdString();
        EXPECT_EQ(fresh.script->cancels + fresh.script->stops, 0) << "the watchdog leaves the recogniser alone";
    }
}

// The exception does not leave start: its text goes to the error callback and the result is false.
// A watchdog left running would add a second error later.
TEST_F(SpeechInputTest, AListenThatThrowsIsReportedAndStopsTheWatchdog) {
    script().throwOnListen = true;
    QStringList errors;
    EXPECT_FALSE(waitTask(SpeechInput::start({}, [&](const QString& e) { errors << e; }, {})));
    EXPECT_EQ(errors, QStringList{u"麦克风被占用"_s});
    EXPECT_FALSE(SpeechInput::watchdogActive());
}
