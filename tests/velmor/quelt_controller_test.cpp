/*
 * Drives the mixer controller through its text commands and checks the state it reports against
 * what the recording audio layer was told to do. A command returns success or failure, and a
 * failure leaves its text in the controller's message. Time is simulated: the tests move the
 * pinned clock and then call the sleep tick by hand, or fire the preview timer's signal
 * themselves. Players are looked up by source, so a test that wants to see one disposed must take
 * its pointer while the player is still in use.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "quelt_fixture.h"
#include "toolkit/clock.h"

using namespace tovra::test;

namespace {

class QueltController_ : public QueltFixture {};

TEST_F(QueltController_, FreshControllerHoldsTheDefaultMixAndItsGains) {
    EXPECT_EQ(q().tracks(), (QVariantList{track("rain", 65), track("forest", 25), track("brown", 20)}));
    EXPECT_EQ(q().master(), 70);
    EXPECT_EQ(q().title(), "窗边一页");
    EXPECT_FALSE(q().playing());
    EXPECT_FALSE(q().ready());
    EXPECT_EQ(q().status(), "off");
    // The gain is the track volume times master times 0.85, divided by the sum of the track
    // volumes. Here 0.65 + 0.25 + 0.20 = 1.10, so rain gets 0.38675 / 1.1, about 0.3516.
    EXPECT_NEAR(q().gainFor(track("rain", 65)), 0.65 * 0.7 * 0.85 / 1.1, 1e-9);
    EXPECT_NEAR(q().gainFor(track("rain", 65)), 0.3516, 1e-4);
    EXPECT_EQ(q().synthIds().keys(), (QStringList{"brown", "pink", "underwater", "white"}));
    EXPECT_EQ(q().available().size(), 28);
    EXPECT_EQ(audio->players().size(), 0u);  // nothing is made before a play
}

// One refused command: the name only labels the row in a failure report, and text must match the
// controller's message exactly.
struct Failure {
    const char* name;
    QString command;
    QVariantMap args;
    QString text;
};

TEST_F(QueltController_, EveryRefusalCarriesItsOwnText) {
    // The generic text covers values of the wrong type: the string "80" and the bool true are
    // refused, not converted to numbers.
    const QString generic = QStringLiteral("操作没有完成，请再试一次。");
    // The timer limit is 720 minutes, or 43200 seconds, so 43201 is the first value refused at the
    // top. A missing length is refused as well, with the same text as zero.
    const Failure cases[] = {
        {"unknown", "dance", {}, "未知的音频操作。"},
        {"add unknown", "add", {{"id", "thunderstorm"}}, "这个声音暂时不可用。"},
        {"add no id", "add", {}, "这个声音暂时不可用。"},
        {"volume not in mix", "volume", {{"id", "fire"}, {"value", 10}}, "此声音不在当前混音中。"},
        {"timer zero", "timer", {{"seconds", 0}}, "定时时长须为 1 至 720 分钟。"},
        {"timer too long", "timer", {{"seconds", 43201}}, "定时时长须为 1 至 720 分钟。"},
        {"timer missing", "timer", {}, "定时时长须为 1 至 720 分钟。"},
        {"preview unknown", "preview", {{"id", "local:1"}}, "这个声音暂时不可用。"},
        {"load unknown", "load", {{"tracks", QVariantList{track("rain", 5), track("ghost", 5)}}}, "选中的声音已不可用。"},
        {"master text", "master", {{"value", "80"}}, generic},
        {"volume bool", "volume", {{"id", "rain"}, {"value", true}}, generic},
        {"timer text", "timer", {{"seconds", "60"}}, generic},
    };
    for (const Failure& f : cases) {
        // A new spy for each row counts only that command's signals. At least one is required
        // because a view learns of the message through this signal; more than one is allowed.
        QSignalSpy changed(&q(), &Notifier::changed);
        EXPECT_FALSE(send(f.command, f.args)) << f.name;
        EXPECT_EQ(message(), f.text) << f.name;
        EXPECT_GE(changed.count(), 1) << f.name;
    }
    // A refused command changed nothing.
    EXPECT_EQ(q().tracks().size(), 3);
    EXPECT_EQ(q().master(), 70);
    EXPECT_EQ(q().status(), "off");
    // Success clears the text.
    EXPECT_TRUE(send("master", {{"value", 50}}));
    EXPECT_FALSE(q().message().has_value());
}

TEST_F(QueltController_, AddRemoveVolumeAndMasterWithTheirDefaults) {
    // An add without a volume uses 45.
    EXPECT_TRUE(send("add", {{"id", "fire"}}));
    EXPECT_EQ(q().tracks().last(), QVariant(track("fire", 45)));
    EXPECT_TRUE(send("add", {{"id", "fire"}, {"volume", 90}}));  // already there: nothing changes
    EXPECT_EQ(q().tracks().size(), 4);
    EXPECT_EQ(q().tracks().last(), QVariant(track("fire", 45)));
    // Volumes are cut to 0 to 100 and lose their fraction without rounding: 150.9 becomes 100 and
    // 12.9 becomes 12.
    EXPECT_TRUE(send("add", {{"id", "fan"}, {"volume", 150.9}}));
    EXPECT_EQ(q().tracks().last(), QVariant(track("fan", 100)));
    EXPECT_TRUE(send("add", {{"id", "clock"}, {"volume", 12.9}}));
    EXPECT_EQ(q().tracks().last(), QVariant(track("clock", 12)));
    EXPECT_EQ(q().tracks().size(), 6);
    // Three default tracks plus fire, fan and clock fill the six places, so a seventh sound is
    // refused although it exists.
    EXPECT_FALSE(send("add", {{"id", "train"}}));
    EXPECT_EQ(message(), "最多同时播放 6 种声音。");

    // A missing value means something different for each command: a track volume drops to 0, while
    // master goes back to its default of 70.
    EXPECT_TRUE(send("volume", {{"id", "fire"}}));
    EXPECT_TRUE(q().tracks().contains(track("fire", 0)));
    EXPECT_TRUE(send("master", {{"value", 130}}));
    EXPECT_EQ(q().master(), 100);
    EXPECT_TRUE(send("master"));
    EXPECT_EQ(q().master(), 70);
    EXPECT_TRUE(send("remove", {{"id", "fire"}}));
    EXPECT_FALSE(q().contains("fire"));
    // Removing a sound that is not in the mix counts as success, so callers need not check first.
    EXPECT_TRUE(send("remove", {{"id", "not-there"}}));
}

TEST_F(QueltController_, PlayStartsOneLoopingPlayerPerTrackFromItsSource) {
    EXPECT_TRUE(send("play"));
    EXPECT_TRUE(q().playing());
    EXPECT_FALSE(q().starting());
    auto rain = playerOf(urlOf("rain"));
    auto forest = playerOf(urlOf("forest"));
    auto brown = playerOf(assetOf("brown"));
    // The pointers are used right below, so a missing player must end the test here.
    ASSERT_TRUE(rain && forest && brown);
    EXPECT_TRUE(rain->playing() && forest->playing() && brown->playing());
    EXPECT_TRUE(rain->looping());
    EXPECT_TRUE(rain->hasContext());
    EXPECT_NEAR(rain->volume(), 0.3516, 1e-4);
    EXPECT_NEAR(brown->volume(), 0.20 * 0.7 * 0.85 / 1.1, 1e-4);

    // Master re-applies every gain; a track volume only its own.
    EXPECT_TRUE(send("master", {{"value", 100}}));
    EXPECT_NEAR(rain->volume(), 0.65 * 0.85 / 1.1, 1e-4);
    EXPECT_TRUE(send("volume", {{"id", "rain"}, {"value", 100}}));
    // Raising rain to 100 lifts the sum to 1.00 + 0.25 + 0.20 = 1.45, and rain is set with the new
    // divisor. Forest keeps the gain worked out with 1.1 until something applies every gain again.
    EXPECT_NEAR(rain->volume(), 1.0 * 0.85 / 1.45, 1e-4);
    EXPECT_NEAR(forest->volume(), 0.25 * 0.85 / 1.1, 1e-4);

    // Adding while playing starts the new sound at once; removing disposes it.
    EXPECT_TRUE(send("add", {{"id", "white"}, {"volume", 30}}));
    auto white = playerOf(assetOf("white"));
    ASSERT_TRUE(white);
    EXPECT_TRUE(white->playing());
    EXPECT_TRUE(send("remove", {{"id", "white"}}));
    EXPECT_TRUE(white->disposed());

    EXPECT_TRUE(send("pause"));
    EXPECT_FALSE(q().playing());
    EXPECT_EQ(audio->playingCount(), 0);
    EXPECT_FALSE(rain->disposed());  // pausing keeps the players
    EXPECT_TRUE(send("toggle"));
    EXPECT_TRUE(q().playing());
    // The four are rain, forest, brown and the white that was disposed, so the layer's list still
    // counts disposed players.
    EXPECT_EQ(audio->players().size(), 4u);  // no player was made twice
    // The source was set once only, which shows that resuming reuses the loaded sound.
    EXPECT_EQ(rain->calls().filter("source").size(), 1);
    EXPECT_TRUE(send("toggle"));
    EXPECT_FALSE(q().playing());
}

TEST_F(QueltController_, UnreachableSoundsAreSkippedAndNoneReachableFails) {
    // Only sounds fetched by URL fail here. Rain and forest drop out, while brown comes from the
    // assets and is enough for play to succeed.
    audio->setFailing([](const AudioSource& s) { return s.kind == AudioSource::Kind::Url; });
    EXPECT_TRUE(send("play"));  // brown plays from the assets
    EXPECT_EQ(audio->playingCount(), 1);
    EXPECT_TRUE(send("pause"));

    // Both tracks of this mix come from URLs, so nothing is left to play and the whole command
    // fails. The flags must fall back too, or the mixer would look as if it were still starting.
    EXPECT_TRUE(send("load", {{"tracks", QVariantList{track("rain", 50), track("fire", 50)}}}));
    EXPECT_FALSE(send("play"));
    EXPECT_EQ(message(), "声音加载失败，请检查网络后重试。");
    EXPECT_FALSE(q().starting());
    EXPECT_FALSE(q().playing());

    // Sounds that load but find no output device: the audio is to blame, not the network.
    audio->setFailing(nullptr);
    audio->setResumeFails(true);
    EXPECT_FALSE(send("play"));
    EXPECT_EQ(message(), "音频暂时无法播放，请稍后再试。");
    EXPECT_FALSE(q().playing());
    audio->setResumeFails(false);

    // An empty mix may be loaded; it is refused only when play is asked for.
    EXPECT_TRUE(send("load", {{"tracks", QVariantList{}}}));
    EXPECT_FALSE(send("play"));
    EXPECT_EQ(message(), "先加入至少一种声音。");
}

TEST_F(QueltController_, LoadReplacesTheMixAndReleasesPlayersThatLeftIt) {
    EXPECT_TRUE(send("play"));
    auto rain = playerOf(urlOf("rain"));
    auto forest = playerOf(urlOf("forest"));
    // Rain is in both mixes, so its player is kept and only those that left are released. The
    // title is trimmed, and master loses its fraction: 55.8 becomes 55.
    EXPECT_TRUE(send("load", {{"tracks", QVariantList{track("rain", 30), track("ocean", 40)}},
                             {"title", "  海边  "},
                             {"master", 55.8},
                             {"autoplay", true}}));
    EXPECT_EQ(q().tracks(), (QVariantList{track("rain", 30), track("ocean", 40)}));
    EXPECT_EQ(q().title(), "海边");
    EXPECT_EQ(q().master(), 55);
    EXPECT_TRUE(q().playing());
    EXPECT_TRUE(forest->disposed());
    EXPECT_FALSE(rain->disposed());
    EXPECT_TRUE(playerOf(urlOf("ocean"))->playing());

    // Without autoplay exactly true the mix stops; a blank title keeps the old one.
    EXPECT_TRUE(send("load", {{"tracks", QVariantList{track("rain", 30)}}, {"title", "   "}, {"autoplay", 1}}));
    EXPECT_FALSE(q().playing());
    EXPECT_EQ(q().title(), "海边");
}

TEST_F(QueltController_, SleepTimerFadesAlongSineSquaredAndExpiresOnWallClockTime) {
    EXPECT_TRUE(send("play"));
    auto rain = playerOf(urlOf("rain"));
    const double full = rain->volume();
    EXPECT_TRUE(send("timer", {{"seconds", 60}, {"fadeSeconds", 30}}));
    EXPECT_EQ(q().status(), "running");
    EXPECT_TRUE(q().sleepTickerRunning());
    // Exact comparison works because the pinned clock does not move between the command and this
    // line.
    EXPECT_DOUBLE_EQ(q().remaining(), 60.0);

    // With a 30 second fade, 31 seconds left is still just outside it, so the gain must be
    // untouched.
    Clock::advance(29000);  // 31 s left
    q().tickSleepTimer();
    EXPECT_EQ(q().status(), "running");
    EXPECT_DOUBLE_EQ(q().fadeFactor(), 1.0);
    EXPECT_NEAR(rain->volume(), full, 1e-9);

    Clock::advance(16000);  // 15 s left
    q().tickSleepTimer();
    EXPECT_EQ(q().status(), "fading");
    // The factor is the squared sine of a quarter turn scaled by the part of the fade left: 15 of
    // 30 seconds gives sin²(45°) = 0.5.
    EXPECT_NEAR(q().fadeFactor(), 0.5, 1e-9);
    EXPECT_NEAR(rain->volume(), full * 0.5, 1e-4);

    // A pause does not stop the countdown.
    EXPECT_TRUE(send("pause"));
    // 29 + 16 + 15 seconds make up the full 60. The last part passes while the mix is paused, yet
    // the timer still expires.
    Clock::advance(15000);
    q().tickSleepTimer();
    EXPECT_EQ(q().status(), "expired");
    EXPECT_DOUBLE_EQ(q().fadeFactor(), 0.0);
    EXPECT_FALSE(q().playing());
    EXPECT_FALSE(q().sleepTickerRunning());
    EXPECT_DOUBLE_EQ(q().remaining(), 0.0);
    EXPECT_FALSE(q().hasTimer());

    // Playing after expiry switches the timer off and plays at full gain.
    EXPECT_TRUE(send("play"));
    EXPECT_EQ(q().status(), "off");
    EXPECT_DOUBLE_EQ(q().fadeFactor(), 1.0);
    // The pointer taken before expiry still shows the live volume, so the player outlived the
    // expiry and got its full gain back.
    EXPECT_NEAR(rain->volume(), full, 1e-9);
}

TEST_F(QueltController_, TimerExpiresAfterAWallClockJumpAndNotBefore) {
    EXPECT_TRUE(send("play"));
    EXPECT_TRUE(send("timer", {{"seconds", 1800}, {"fadeSeconds", 60}}));
    // The machine slept for two hours: the next tick ends the mix at once.
    Clock::advance(2 * 3600 * 1000);
    // Time left is taken from the clock and not from counted ticks, so one tick after the jump is
    // enough to end a 30 minute timer.
    q().tickSleepTimer();
    EXPECT_EQ(q().status(), "expired");
    EXPECT_FALSE(q().playing());
    EXPECT_EQ(audio->playingCount(), 0);

    // A clock set back makes the timer longer, never expired.
    EXPECT_TRUE(send("play"));
    EXPECT_TRUE(send("timer", {{"seconds", 600}}));
    Clock::advance(-3600 * 1000);
    q().tickSleepTimer();
    EXPECT_EQ(q().status(), "running");
    // The end time stays fixed when the clock goes back an hour, so 600 + 3600 = 4200 seconds
    // remain, more than the timer was set for.
    EXPECT_DOUBLE_EQ(q().remaining(), 4200.0);
    EXPECT_TRUE(q().playing());
}

TEST_F(QueltController_, ArmedTimerStartsWithPlaybackAndShowsItsWholeLength) {
    // 43200 seconds is the longest length accepted. A fade longer than the timer is cut to the
    // timer's length.
    EXPECT_TRUE(send("timer", {{"seconds", 43200}, {"fadeSeconds", 50000}}));
    EXPECT_EQ(q().timerFade(), 43200);
    // A new timer command replaces the armed one. With nothing playing there is no end time and no
    // ticker yet.
    EXPECT_TRUE(send("timer", {{"seconds", 900}, {"fadeSeconds", 30}}));
    EXPECT_EQ(q().status(), "armed");
    EXPECT_TRUE(q().hasTimer());
    EXPECT_FALSE(q().timerEndMs().has_value());
    EXPECT_FALSE(q().sleepTickerRunning());
    // While armed the card and the sheet read the length that will run.
    EXPECT_DOUBLE_EQ(q().remaining(), 900.0);
    EXPECT_EQ(clockText(q().remaining()), "15:00");
    EXPECT_EQ(q().timer().value("remaining").toDouble(), 900.0);
    // Waiting while armed uses up nothing, because the length only becomes an end time when
    // playback starts.
    Clock::advance(5000);
    EXPECT_DOUBLE_EQ(q().remaining(), 900.0);

    EXPECT_TRUE(send("play"));
    EXPECT_EQ(q().status(), "running");
    // The end is counted from the moment of play: 900 seconds are 900000 ms, and the 5 seconds
    // waited before do not shorten it.
    EXPECT_EQ(*q().timerEndMs(), Clock::nowMs() + 900000);
    EXPECT_TRUE(q().sleepTickerRunning());
    EXPECT_TRUE(send("cancelTimer"));
    EXPECT_EQ(q().status(), "off");
    EXPECT_FALSE(q().sleepTickerRunning());

    EXPECT_TRUE(send("timer", {{"seconds", 120}}));
    // Stop clears the timer as well as the playback, unlike pause, which lets a countdown go on.
    EXPECT_TRUE(send("stop"));
    EXPECT_EQ(q().status(), "off");
    EXPECT_FALSE(q().playing());
}

TEST_F(QueltController_, PlayingFromAFadeEndsTheTimerAndItsTicker) {
    EXPECT_TRUE(send("play"));
    // With a fade as long as the timer, the fade is under way from the start, so 30 seconds in the
    // status is already fading.
    EXPECT_TRUE(send("timer", {{"seconds", 60}, {"fadeSeconds", 60}}));
    Clock::advance(30000);
    q().tickSleepTimer();
    EXPECT_EQ(q().status(), "fading");
    EXPECT_TRUE(send("pause"));
    // Playing again during a fade ends the timer instead of resuming at a lowered gain, so the end
    // time and the ticker have to go with it.
    EXPECT_TRUE(send("play"));
    EXPECT_EQ(q().status(), "off");
    EXPECT_DOUBLE_EQ(q().fadeFactor(), 1.0);
    EXPECT_FALSE(q().sleepTickerRunning());
    EXPECT_FALSE(q().timerEndMs().has_value());
    // Later ticks (had one survived) change nothing.
    Clock::advance(60000);
    q().tickSleepTimer();
    EXPECT_TRUE(q().playing());
    EXPECT_EQ(q().status(), "off");
}

TEST_F(QueltController_, PreviewCountsDownTenSecondsBesideTheMix) {
    EXPECT_TRUE(send("play"));
    EXPECT_TRUE(send("preview", {{"id", "chimes"}}));
    auto chimes = playerOf(urlOf("chimes"));
    ASSERT_TRUE(chimes);
    EXPECT_TRUE(chimes->playing());
    EXPECT_NEAR(chimes->volume(), 0.49, 1e-9);
    EXPECT_EQ(q().previewId(), "chimes");
    EXPECT_EQ(q().previewLeft(), 10);
    ASSERT_TRUE(q().previewTicker());
    EXPECT_EQ(q().previewTicker()->interval(), 1000);

    QSignalSpy changed(&q(), &Notifier::changed);
    // Emitting the timer's signal by name runs the countdown without waiting. Each of the nine
    // ticks notifies exactly once and takes 10 down to 1; the tenth ends the preview.
    for (int i = 0; i < 9; ++i) QMetaObject::invokeMethod(q().previewTicker(), "timeout");
    EXPECT_EQ(changed.count(), 9);
    EXPECT_EQ(q().previewLeft(), 1);
    QMetaObject::invokeMethod(q().previewTicker(), "timeout");
    EXPECT_FALSE(q().previewId().has_value());
    EXPECT_EQ(q().previewLeft(), 0);
    EXPECT_TRUE(chimes->disposed());
    EXPECT_TRUE(q().playing());  // the mix went on

    // A second preview replaces the first.
    EXPECT_TRUE(send("preview", {{"id", "fire"}}));
    // This pointer must be taken before the next preview starts, since the lookup no longer finds
    // a preview's player once it has been stopped.
    auto fire = playerOf(urlOf("fire"));
    EXPECT_TRUE(send("preview", {{"id", "wind"}}));
    EXPECT_TRUE(fire->disposed());
    EXPECT_EQ(q().previewId(), "wind");
    EXPECT_EQ(q().previewLeft(), 10);
    // The sleep timer never fades a preview; pausing the mix stops it.
    EXPECT_TRUE(send("pause"));
    EXPECT_TRUE(playerOf(urlOf("wind")) == nullptr);
    EXPECT_FALSE(q().previewId().has_value());
}

TEST_F(QueltController_, APreviewThatCannotLoadLeavesNoPreviewBehind) {
    audio->setFailing([](const AudioSource& s) { return s.location.contains("fire"); });
    EXPECT_FALSE(send("preview", {{"id", "fire"}}));
    // A preview that cannot load gives the general audio text, not the network text that play
    // gives when no sound loads.
    EXPECT_EQ(message(), "音频暂时无法播放，请稍后再试。");
    EXPECT_FALSE(q().previewId().has_value());
    EXPECT_EQ(q().previewTicker(), nullptr);
}

}  // namespace
