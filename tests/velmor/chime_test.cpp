/*
 * Checks the chimes from the bytes of the synthesised tones up to the calls that reach the audio
 * player. A chime first tries its sound file; when the audio layer refuses that, a tone is made in
 * memory, kept, and played at a matching volume. If the tone fails too, synthesis is switched off
 * while files are still tried. The recording layer of the fixture provides both the failures and
 * the list of calls.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "pomodoro_fixture.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

class ChimeTest : public PomodoroFixture {
protected:
    void SetUp() override {
        PomodoroFixture::SetUp();
        // Follows the base SetUp, which resets Chime; the base TearDown switches playing off
        // again.
        Chime::setPlaysInTestsForTests(true);
    }
    // The chime player: the only player the chimes make.
    std::shared_ptr<RecordingAudioPlayer> player() const {
        // Null until a first chime has made the player, so the tests assert it before use.
        return audio->players().empty() ? nullptr : audio->players().front();
    }
    static bool isAsset(const AudioSource& s) { return s.kind == AudioSource::Kind::Asset; }
};

// Samples are two little-endian bytes each behind a 44-byte header: sample 1 lies at bytes 46 and
// 47. The index is not checked against the size.
qint16 sampleAt(const QByteArray& wav, int i) { return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i); }

}  // namespace

TEST_F(ChimeTest, RendersMonoSixteenBitWavAt22050) {
    const QByteArray wav = Chime::bell(0.8, 659.25, 0.34);
    // 0.8 s at 22050 samples a second are 17640 samples, or 35280 bytes, plus the header of 44.
    // The RIFF size leaves out its first 8 bytes, hence 35316.
    EXPECT_EQ(wav.size(), 35324);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 35316u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 22050u);
    // Bytes per second: 22050 samples of two bytes in one channel.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 28), 44100u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 35280u);
    // Every tone starts from silence.
    for (const QByteArray& tone : {wav, Chime::wood(0.5, 392, 0.3), Chime::soft(392)}) EXPECT_EQ(sampleAt(tone, 0), 0);
    // 9261 samples are 0.42 s.
    EXPECT_EQ(Chime::soft(329.63).size(), 44 + 2 * 9261);
    // Loud values are limited, not wrapped.
    const QByteArray loud = Chime::render([](double) { return 3.0; }, 0.001);
    EXPECT_EQ(sampleAt(loud, 0), 32767);
    EXPECT_DOUBLE_EQ(Chime::fallbackFactor(55), 1.0);
    // The factor is the volume divided by 55 and stops at 1.6: 88 just reaches the limit, and 100
    // would give 1.82.
    EXPECT_DOUBLE_EQ(Chime::fallbackFactor(88), 1.6);
    EXPECT_DOUBLE_EQ(Chime::fallbackFactor(100), 1.6);
    EXPECT_DOUBLE_EQ(Chime::fallbackFactor(0), 0.0);
}

TEST_F(ChimeTest, TheFileChimePlaysAtTheVolumeAndStopsItself) {
    waitTask(Chime::done(false, 0));
    auto p = player();
    ASSERT_TRUE(p);
    // Volume 0 still goes through the whole sequence. The player is stopped before it gets a new
    // source, and the volume is set before it starts.
    EXPECT_EQ(p->calls(), (QStringList{u"context"_s, u"stop"_s, u"source asset:velmor/audio/chime_bell.wav"_s,
                                       u"volume 0.0000"_s, u"resume"_s}));
    waitTask(Chime::done(true, 55));
    EXPECT_EQ(p->source(), u"asset:velmor/audio/chime_wood.wav"_s);
    EXPECT_DOUBLE_EQ(p->volume(), 0.55);
    EXPECT_EQ(audio->players().size(), 1u) << "one shared player";
    ASSERT_TRUE(waitUntil([&p] { return !p->playing(); }, 3000)) << "stopped after 1100 ms";
    waitTask(Chime::breath(true));
    EXPECT_EQ(p->source(), u"asset:velmor/audio/breath_in.wav"_s);
    // A breath takes no volume argument, and the 0.55 of the chime before must not stay on the
    // shared player.
    EXPECT_DOUBLE_EQ(p->volume(), 0.24);
    EXPECT_TRUE(Chime::cachedTones().isEmpty()) << "nothing synthesised";
}

TEST_F(ChimeTest, ASynthesisedChimeFollowsALaterVolumeChange) {
    audio->setFailing([](const AudioSource& s) { return s.kind == AudioSource::Kind::Asset; });
    PomodoroState& p = pomo();
    waitTask(p.chimePreview());
    auto chime = player();
    ASSERT_TRUE(chime);
    EXPECT_TRUE(chime->source().startsWith(u"memory:"_s));
    EXPECT_EQ(Chime::cachedTones(), (QStringList{u"done-a"_s, u"done-b"_s}));
    // The player volume is the factor divided by its limit of 1.6, so one stored tone serves all
    // settings: 1.0 gives 0.625 here, 88 gives full volume, and 22 gives 0.25.
    EXPECT_NEAR(chime->volume(), 1.0 / 1.6, 1e-9);
    const QString firstBytes = chime->source();
    p.setChimeVolume(88);
    waitTask(p.chimePreview());
    EXPECT_EQ(chime->source(), firstBytes) << "the tone was made once";
    EXPECT_DOUBLE_EQ(chime->volume(), 1.0);
    p.setChimeVolume(22);
    waitTask(p.chimePreview());
    EXPECT_NEAR(chime->volume(), 0.4 / 1.6, 1e-9);
    p.setChime(false);
    const int calls = int(chime->calls().size());
    waitTask(p.chimePreview());
    EXPECT_EQ(chime->calls().size(), calls) << "switched off: nothing plays";
}

TEST_F(ChimeTest, AFailedToneSilencesSynthesisButNotTheFiles) {
    bool assetsFail = true;
    // The flag is captured by reference, so clearing it later lets files load again without a new
    // rule.
    audio->setFailing([&assetsFail](const AudioSource& s) {
        return s.kind == AudioSource::Kind::Memory || (assetsFail && s.kind == AudioSource::Kind::Asset);
    });
    waitTask(Chime::done(true, 55));
    EXPECT_FALSE(Chime::synthesisWorks());
    auto chime = player();
    ASSERT_TRUE(chime);
    const int calls = int(chime->calls().size());
    waitTask(Chime::breath(false));
    // Three calls are one refused file attempt; trying a tone as well would add more.
    EXPECT_EQ(chime->calls().size(), calls + 3) << "the file was tried, no tone";
    assetsFail = false;
    waitTask(Chime::done(false, 55));
    EXPECT_EQ(chime->source(), u"asset:velmor/audio/chime_bell.wav"_s);
    EXPECT_TRUE(chime->playing());
}

TEST_F(ChimeTest, TheFourCueFilesShipAndDecode) {
    for (const char* name : {"chime_bell", "chime_wood", "breath_in", "breath_out"}) {
        QFile f(u":/assets/velmor/audio/"_s + QString::fromLatin1(name) + u".wav"_s);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(bytes.left(4), "RIFF") << name;
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 44100u) << name;
        // The bound is 35324 bytes, which for mono 16-bit sound means more than 0.4 s.
        EXPECT_GT(bytes.size(), 44 + 2 * 44100 * 4 / 10) << name;
    }
}
