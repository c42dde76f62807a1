/*
 * Follows a tone from its samples to the player that sounds it. The synth tests need no audio
 * layer: synth returns float samples, wav packs them into a 16-bit mono image, and the small
 * readers here take the header fields and samples back out. The fixture tests put a recording
 * layer behind GameSfx and compare the calls its players received, the cache keys and the haptic
 * pulses. GameSfx, Haptics and AudioLayer are reached through static calls, so the fixture has to
 * set them up and put them back around each test.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QtEndian>

#include "games/game_sfx.h"
#include "services/haptics.h"
#include "services/prefs.h"
#include "services/recording_audio.h"
#include "support/app_fixture.h"
#include "support/test_env.h"

namespace {

// The image is little-endian by format, so the readers convert explicitly instead of relying on
// the byte order of the host.
quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
// Samples follow the 44-byte header at two bytes each: sample 3 sits in bytes 50 and 51.
qint16 sample(const QByteArray& b, int i) { return qFromLittleEndian<qint16>(b.constData() + 44 + 2 * i); }
QString digest(const QByteArray& b) {
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex().left(16));
}

// n counts samples, not bytes. For n = 2205 the data part is 4410 bytes, the whole image 4454, and
// the RIFF size field 4446, because it leaves out its own first 8 bytes.
void expectHeader(const QByteArray& w, quint32 n) {
    // A fatal check, so a wrong size ends the helper before the readers index into an image that
    // may be too short.
    ASSERT_EQ(quint32(w.size()), 44 + 2 * n);
    EXPECT_EQ(w.left(4), "RIFF");
    EXPECT_EQ(u32(w, 4), 36 + 2 * n);
    EXPECT_EQ(w.mid(8, 8), "WAVEfmt ");
    // From here on: a 16-byte format part, plain PCM, one channel, 44100 samples per second, 88200
    // bytes per second (44100 * 2), 2 bytes per frame and 16 bits per sample.
    EXPECT_EQ(u32(w, 16), 16u);
    EXPECT_EQ(u16(w, 20), 1);
    EXPECT_EQ(u16(w, 22), 1);
    EXPECT_EQ(u32(w, 24), 44100u);
    EXPECT_EQ(u32(w, 28), 88200u);
    EXPECT_EQ(u16(w, 32), 2);
    EXPECT_EQ(u16(w, 34), 16);
    EXPECT_EQ(w.mid(36, 4), "data");
    EXPECT_EQ(u32(w, 40), 2 * n);
}

// Plays through a fresh recording layer, haptic pulses collected.
struct SfxTest : tovra::test::AppFixture {
    void SetUp() override {
        AppFixture::SetUp();
        auto layer = std::make_unique<RecordingAudioLayer>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        audio = layer.get();
        AudioLayer::setInstance(std::move(layer));
        GameSfx::resetForTests();
        // GameSfx stays silent under the test harness unless this is set; SilentUnderTheHarness
        // turns it off again to check that.
        GameSfx::setPlaysInTestsForTests(true);
        Haptics::setIgnoreTestFlagForTests(true);
        // The callback captures the fixture, so TearDown must reset Haptics before the fixture
        // goes away.
        Haptics::setFallbackForTests([this](const QString& kind) { pulses << kind; });
    }
    void TearDown() override {
        tovra::test::spin(10);
        GameSfx::resetForTests();
        Haptics::resetForTests();
        // The players die with the layer, so audio must not be used after this.
        AudioLayer::setInstance(nullptr);
        AppFixture::TearDown();
    }
    // The sources started so far, player by player in order of making.
    int started() const {
        int n = 0;
        // Counts resume calls rather than players, because pool players are reused: seven taps on
        // six players still count as seven.
        for (const auto& p : audio->players()) n += int(p->calls().count(QStringLiteral("resume")));
        return n;
    }
    RecordingAudioLayer* audio = nullptr;
    QStringList pulses;
};

}  // namespace

TEST(GameSfxSynth, WavImageOfAShortTone) {
    const QByteArray w = GameSfx::wav(GameSfx::synth(0.05, 720, 0.1, "square", std::nullopt));
    expectHeader(w, 2205);
    EXPECT_EQ(w.size(), 4454);
    EXPECT_EQ(u32(w, 4), 4446u);
    EXPECT_EQ(u32(w, 40), 4410u);
    // The 12 ms attack starts from zero.
    const qint16 first[] = {0, 6, 12, 18, 24};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sample(w, i), first[i]) << i;
}

TEST(GameSfxSynth, SamplesAreLimitedAndScaledBy32760) {
    // Values beyond 1 in either direction are cut to the limit before scaling. Converting NaN to
    // an integer is undefined in C++, so it has to become a number first; it comes out as the
    // upper limit.
    const QByteArray w = GameSfx::wav({2.0f, -3.0f, std::nanf(""), 0.5f, -0.5f, 0.0625f, -0.0625f, 0.0f});
    expectHeader(w, 8);
    // 0.0625 * 32760 = 2047.5: halves round away from zero.
    const qint16 expected[] = {32760, -32760, 32760, 16380, -16380, 2048, -2048, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sample(w, i), expected[i]) << i;
    // No samples still give a complete header: 44 bytes, with a data size of 0.
    expectHeader(GameSfx::wav({}), 0);
}

TEST(GameSfxSynth, EveryPresetToneIsExact) {
    // The preset name only labels a failure. The numbers go straight to synth, so a preset changed
    // in GameSfx has to be changed in this table too.
    struct Tone {
        const char* preset;
        double seconds, hz, volume;
        const char* type;
        // The frequency the tone glides to by its end; left empty, the pitch stays constant.
        std::optional<double> slide;
        // Seconds times 44100, so 0.36 s gives 15876.
        quint32 samples;
        const char* sha;  // of the whole image: SHA-256, its first 16 hex digits
    };
    const Tone tones[] = {
        {"win", 0.16, 523, 0.2, "sine", {}, 7056, "75fa924ad081678e"},
        {"win", 0.16, 659, 0.18, "sine", {}, 7056, "039843055a73858b"},
        {"win", 0.16, 784, 0.18, "sine", {}, 7056, "9ba101596dea66b6"},
        {"win", 0.32, 1047, 0.18, "sine", {}, 14112, "7e378ce9e5b814fe"},
        {"lose", 0.2, 392, 0.2, "triangle", {}, 8820, "2b831f0153315c21"},
        {"lose", 0.2, 311, 0.18, "triangle", {}, 8820, "167f245ff4c9df23"},
        {"lose", 0.36, 233, 0.18, "triangle", {}, 15876, "300149e8f486e427"},
        {"move", 0.06, 340, 0.12, "square", {}, 2646, "2e8b8ee6558ed756"},
        {"merge", 0.1, 420, 0.16, "square", 880, 4410, "88688390cbbffd88"},
        {"tap", 0.05, 720, 0.1, "square", {}, 2205, "0409edf967f07101"},
        {"eat", 0.08, 600, 0.16, "square", 980, 3528, "e020e3843776d77f"},
        {"flip", 0.06, 520, 0.14, "triangle", {}, 2646, "1375df17021f915c"},
        {"miss", 0.12, 240, 0.13, "square", {}, 5292, "a1b2d8ade6e45cb9"},
        {"match", 0.1, 523, 0.18, "sine", {}, 4410, "e1f0c2775313c042"},
        {"match", 0.12, 784, 0.16, "sine", {}, 5292, "5700af837ba2a73b"},
        {"warn", 0.12, 980, 0.14, "square", {}, 5292, "7544ea04e322edc8"},
        {"bounce", 0.05, 300, 0.13, "triangle", 240, 2205, "f921a9fbb1d7e546"},
    };
    for (const Tone& t : tones) {
        SCOPED_TRACE(std::string(t.preset) + " " + std::to_string(t.hz));
        const QByteArray w = GameSfx::wav(GameSfx::synth(t.seconds, t.hz, t.volume, t.type, t.slide));
        expectHeader(w, t.samples);
        // The digest covers every byte, so even a one-step change in the rounding of a single
        // sample fails here.
        EXPECT_EQ(digest(w), QString::fromLatin1(t.sha));
        // The envelope never goes over the volume.
        int peak = 0;
        for (quint32 i = 0; i < t.samples; ++i) peak = std::max(peak, std::abs(int(sample(w, int(i)))));
        // For a volume of 0.2 no sample may exceed 6552.
        EXPECT_LE(peak, std::lround(t.volume * 32760));
    }
    // Two wave names that the table lacks, with otherwise equal arguments, so the differing
    // digests come from the wave shape alone.
    const QByteArray engine = GameSfx::wav(GameSfx::synth(0.1, 110, 0.3, "engine", std::nullopt));
    expectHeader(engine, 4410);
    EXPECT_EQ(digest(engine), "78fbf1524f94a484");
    const QByteArray saw = GameSfx::wav(GameSfx::synth(0.1, 110, 0.3, "sawtooth", std::nullopt));
    EXPECT_EQ(digest(saw), "575a4e4a939267c2");
    // Unknown wave names play as square.
    EXPECT_EQ(GameSfx::wav(GameSfx::synth(0.06, 340, 0.12, "noise", std::nullopt)),
              GameSfx::wav(GameSfx::synth(0.06, 340, 0.12, "square", std::nullopt)));
}

TEST(GameSfxSynth, ASlideGlidesExponentially) {
    // 420 to 880 Hz over 0.1 s: near the geometric mean half-way (608 Hz), not 650.
    const std::vector<float> s = GameSfx::synth(0.1, 420, 0.16, "square", 880);
    // The tone has 4410 samples, so 2205 is its middle, and 441 samples on either side are 10 ms
    // each.
    const int mid = 2205, half = 441;  // 20 ms around the middle
    int rises = 0;
    for (int i = mid - half; i < mid + half; ++i)
        if (s[size_t(i)] < 0 && s[size_t(i + 1)] > 0) ++rises;
    // One rise per cycle within 20 ms makes each rise worth 50 Hz. Only 11 or 12 rises (550 or 600
    // Hz) pass both checks; a linear glide, at 650 Hz half-way, would come to about 13.
    const double hz = rises / 0.02;
    EXPECT_NEAR(hz, 608, 60);
    EXPECT_LT(hz, 650);
}

TEST(GameSfxSynth, TheChargeRampPulsesAndRises) {
    const std::vector<float> ramp = GameSfx::chargeRampSamples();
    // 1.4 s at 44100 samples per second, made of 20 pulses of 3087 samples (70 ms).
    ASSERT_EQ(ramp.size(), 61740u);
    const QByteArray w = GameSfx::wav(ramp);
    expectHeader(w, 61740);
    EXPECT_EQ(digest(w), "bf33c3cc31c9e158");
    for (int pulse = 0; pulse < 20; ++pulse) {
        const int start = pulse * 3087;
        // Each pulse sounds up to its sample 2028 and is silent for the rest. The second one
        // starts at 3087, last sounds at 5115 and is silent from 5116 to 6173.
        for (int i = 2029; i < 3087; ++i) ASSERT_EQ(sample(w, start + i), 0) << pulse << " " << i;
        EXPECT_NE(sample(w, start + 2028), 0) << pulse;
        EXPECT_NE(sample(w, start + 200), 0) << pulse;
    }
    // Louder at the end than at the start: 0.055 rising to 0.1.
    EXPECT_LT(std::abs(sample(w, 200)), std::abs(sample(w, 19 * 3087 + 200)));
}

TEST_F(SfxTest, SilentUnderTheHarness) {
    GameSfx::setPlaysInTestsForTests(false);
    QCoro::waitFor(GameSfx::tone(0.05, 720, 0.1));
    GameSfx::win();
    QCoro::waitFor(GameSfx::jumpChargeStart());
    QCoro::waitFor(GameSfx::warmup());
    QCoro::waitFor(GameSfx::warmupJumpCharge());
    // Gives delayed tones of win() time to show up, so the empty lists below also cover those.
    tovra::test::spin(400);
    EXPECT_TRUE(audio->players().empty());
    EXPECT_TRUE(GameSfx::cacheKeys().isEmpty());
}

TEST_F(SfxTest, PresetsPlayTheirTonesOnScheduleWithTheirPulses) {
    EXPECT_TRUE(GameSfx::enabled());  // the gate starts open
    GameSfx::win();
    EXPECT_EQ(pulses, QStringList{"medium"});
    EXPECT_EQ(started(), 1);
    ASSERT_TRUE(tovra::test::waitUntil([&] { return started() == 4; }, 3000));
    // A key joins frequency, seconds, wave, volume and slide, with null for no slide. Whole
    // frequencies are written with a decimal, as in 523.0. The order is that of first use.
    EXPECT_EQ(GameSfx::cacheKeys(), (QStringList{"t523.0|0.16|sine|0.2|null|false", "t659.0|0.16|sine|0.18|null|false",
                                                 "t784.0|0.16|sine|0.18|null|false", "t1047.0|0.32|sine|0.18|null|false"}));
    // The 0.32 s tone has 14112 samples, hence 2 * 14112 + 44 = 28268 bytes.
    EXPECT_EQ(audio->players()[3]->calls(), (QStringList{"stop", "source memory:28268 bytes", "resume"}));

    pulses.clear();
    GameSfx::lose();
    EXPECT_EQ(pulses, QStringList{"heavy"});
    EXPECT_EQ(started(), 4);  // its first tone waits 200 ms
    ASSERT_TRUE(tovra::test::waitUntil([&] { return started() == 7; }, 3000));

    pulses.clear();
    GameSfx::move();
    GameSfx::merge();
    GameSfx::tap();
    GameSfx::eat();
    GameSfx::flip();
    GameSfx::miss();
    GameSfx::warn();
    GameSfx::bounce();
    GameSfx::match();
    // The pulses are compared before the event loop runs again, so they must come during the calls
    // themselves, in call order.
    EXPECT_EQ(pulses, (QStringList{"selection", "light", "selection", "selection", "selection", "medium", "selection",
                                   "selection", "light"}));
    // Nine presets make ten tones, because match() has two: 7 + 10 = 17.
    ASSERT_TRUE(tovra::test::waitUntil([&] { return started() == 17; }, 3000));
    EXPECT_TRUE(GameSfx::cacheKeys().contains("t420.0|0.1|square|0.16|880.0|false"));
    EXPECT_TRUE(GameSfx::cacheKeys().contains("t784.0|0.12|sine|0.16|null|false"));
    // Seventeen tones have gone through six players, the size of the pool.
    EXPECT_EQ(audio->players().size(), 6u);
}

TEST_F(SfxTest, ThePoolRotatesAndTheCacheSynthesisesOnce) {
    for (int i = 0; i < 7; ++i) GameSfx::tap();
    ASSERT_EQ(audio->players().size(), 6u);
    EXPECT_EQ(GameSfx::cacheKeys(), QStringList{"t720.0|0.05|square|0.1|null|false"});
    EXPECT_EQ(GameSfx::cacheBytes(), 4454);
    // The seventh tone restarts the first player.
    EXPECT_EQ(audio->players()[0]->calls(), (QStringList{"stop", "source memory:4454 bytes", "resume", "stop",
                                                          "source memory:4454 bytes", "resume"}));
    for (size_t i = 1; i < 6; ++i) EXPECT_EQ(audio->players()[i]->calls().size(), 3) << i;
}

TEST_F(SfxTest, TheCacheDropsTheOldestPastTwelveMebibytes) {
    // 10 s tones of 882,044 bytes: fourteen fit, the fifteenth pushes the first out.
    for (int i = 0; i < 14; ++i) QCoro::waitFor(GameSfx::tone(10, 200 + i, 0.1));
    EXPECT_EQ(GameSfx::cacheKeys().size(), 14);
    // 14 * 882,044 is 12,348,616, below the 12,582,912 bytes of 12 MiB. A fifteenth image would
    // bring it to 13,230,660.
    EXPECT_EQ(GameSfx::cacheBytes(), 14 * 882044);
    QCoro::waitFor(GameSfx::tone(10, 200, 0.1));  // a hit: nothing moves
    // A hit does not refresh an entry. The 200 Hz tone stays first and is the next to go, although
    // it was played a moment ago.
    EXPECT_EQ(GameSfx::cacheKeys().first(), "t200.0|10.0|square|0.1|null|false");
    QCoro::waitFor(GameSfx::tone(10, 300, 0.1));
    EXPECT_EQ(GameSfx::cacheKeys().size(), 14);
    EXPECT_EQ(GameSfx::cacheKeys().first(), "t201.0|10.0|square|0.1|null|false");
    EXPECT_EQ(GameSfx::cacheKeys().last(), "t300.0|10.0|square|0.1|null|false");
    EXPECT_LE(GameSfx::cacheBytes(), GameSfx::kCacheLimitBytes);
    // One image over the limit stays alone.
    QCoro::waitFor(GameSfx::tone(150, 50, 0.1));
    // 150 s take 13,230,044 bytes, more than the whole limit. Eviction removes the older entries
    // but must stop at the newest, or a long tone could never be held.
    EXPECT_EQ(GameSfx::cacheKeys(), QStringList{"t50.0|150.0|square|0.1|null|false"});
    EXPECT_GT(GameSfx::cacheBytes(), GameSfx::kCacheLimitBytes);
}

TEST_F(SfxTest, AFailureSwitchesSoundOffButNotThePulses) {
    audio->setFailing([](const AudioSource&) { return true; });
    QCoro::waitFor(GameSfx::tone(0.05, 720, 0.1));
    EXPECT_FALSE(GameSfx::soundOk());
    // The layer works again from here, so the silence that follows can only come from GameSfx
    // remembering the failure.
    audio->setFailing({});
    const size_t made = audio->players().size();
    GameSfx::move();
    QCoro::waitFor(GameSfx::jumpChargeStart());
    QCoro::waitFor(GameSfx::warmup());
    EXPECT_EQ(audio->players().size(), made);
    // The failed tone never got as far as resume, so nothing counts as started.
    EXPECT_EQ(started(), 0);
    EXPECT_EQ(pulses, QStringList{"selection"});
}

TEST_F(SfxTest, TheGateAndTheMuteSilenceTones) {
    {
        GameSfx::setEnabled(false);
        // The hold opens the gate only while it lives. The closing brace ends it, and the gate
        // falls back to the false set just before.
        GameSfx::ToneGateHold hold;  // the charge-and-jump page while it is open
        EXPECT_TRUE(GameSfx::enabled());
    }
    EXPECT_FALSE(GameSfx::enabled());
    GameSfx::tap();
    EXPECT_EQ(started(), 0);
    EXPECT_EQ(pulses, QStringList{"selection"});
    GameSfx::setEnabled(true);

    // The delayed tones ask the gate when they are due.
    GameSfx::match();
    GameSfx::setEnabled(false);
    // Long enough for the second tone of match() to come due. The first started at once, so the
    // count stays at 1.
    tovra::test::spin(250);
    EXPECT_EQ(started(), 1);
    GameSfx::setEnabled(true);

    QCoro::waitFor(Prefs::setString("tovra_game_mute", "1"));
    // The stored value takes effect only when loadMuted() reads it, so writing the preference
    // alone changes nothing.
    EXPECT_FALSE(GameSfx::muted());
    QCoro::waitFor(GameSfx::loadMuted());
    EXPECT_TRUE(GameSfx::muted());
    GameSfx::tap();
    QCoro::waitFor(GameSfx::jumpChargeStart());
    EXPECT_EQ(started(), 1);
    // The text "1" mutes, but "true" does not.
    QCoro::waitFor(Prefs::setString("tovra_game_mute", "true"));
    QCoro::waitFor(GameSfx::loadMuted());
    EXPECT_FALSE(GameSfx::muted());
}

TEST_F(SfxTest, TheChargeSoundWarmsOnceAndStartsFromTheTop) {
    QCoro::waitFor(GameSfx::warmupJumpCharge());
    QCoro::waitFor(GameSfx::warmupJumpCharge());
    ASSERT_EQ(audio->players().size(), 1u);
    auto charge = audio->players()[0];
    // Warm-up plays the ramp at volume 0, stops it and puts the volume back to 1. The second
    // warm-up adds no calls. The image is 2 * 61740 + 44 = 123524 bytes.
    EXPECT_EQ(charge->calls(), (QStringList{"volume 0.0000", "source memory:123524 bytes", "resume", "stop", "volume 1.0000"}));
    QCoro::waitFor(GameSfx::jumpChargeStart());
    EXPECT_TRUE(charge->playing());
    // Skips the five warm-up calls. The source is set again after the stop, so the ramp begins at
    // its first sample.
    EXPECT_EQ(charge->calls().mid(5), (QStringList{"stop", "volume 1.0000", "source memory:123524 bytes", "resume"}));
    QCoro::waitFor(GameSfx::jumpChargeStop());
    EXPECT_FALSE(charge->playing());
    // Warm-up takes the next pool player ahead of the first tone.
    QCoro::waitFor(GameSfx::warmup());
    // The charge sound has a player outside the pool, so this second player is the first of the
    // pool.
    EXPECT_EQ(audio->players().size(), 2u);
    GameSfx::tap();
    EXPECT_EQ(audio->players().size(), 3u);  // the warmed one was slot 0; this is slot 1
}
