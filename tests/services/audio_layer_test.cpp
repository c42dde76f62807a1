/*
 * Checks the sound code from bytes to mixed samples. WAV and Ogg bytes are built in memory, parsed
 * or loaded into stereo clips, and the mixer is then pulled by hand for an exact number of frames,
 * so the output can be compared sample by sample. Further tests run the Qt layer's players without
 * an output, then on a null sink with a fixed clock that moves only when the test advances it. The
 * layer instance and the clock are shared by the whole process, so the tests that set them put
 * them back at the end.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <cmath>

#include "services/audio.h"
#include "services/audio_analysis.h"
#include "services/audio_mixer.h"
#include "services/qt_audio.h"
#include "services/recording_audio.h"
#include "toolkit/clock.h"
#include "support/null_audio_output.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"

using namespace tovra::test;

namespace {

// Mono or stereo 16-bit PCM WAV of the given samples (interleaved when stereo).
QByteArray wav(const std::vector<int16_t>& samples, int channels = 1, int rate = 44100) {
    QByteArray data(qsizetype(samples.size()) * 2, '\0');
    for (size_t i = 0; i < samples.size(); ++i) qToLittleEndian<qint16>(samples[i], data.data() + i * 2);
    QByteArray h(44, '\0');
    memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes, hence 36 rather than 44: three mono samples give
    // 6 data bytes and a size of 42.
    qToLittleEndian<quint32>(quint32(36 + data.size()), h.data() + 4);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h.data() + 16);
    qToLittleEndian<quint16>(1, h.data() + 20);
    qToLittleEndian<quint16>(quint16(channels), h.data() + 22);
    qToLittleEndian<quint32>(quint32(rate), h.data() + 24);
    qToLittleEndian<quint32>(quint32(rate * channels * 2), h.data() + 28);
    qToLittleEndian<quint16>(quint16(channels * 2), h.data() + 32);
    qToLittleEndian<quint16>(16, h.data() + 34);
    memcpy(h.data() + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(data.size()), h.data() + 40);
    return h + data;
}

// Each frame tells its own position: frame 7 holds 7 on the left and -7 on the right, so a skipped
// frame or swapped channels show up at once. Keep frames at 32768 or fewer, or the int16_t values
// wrap.
std::shared_ptr<PcmClip> ramp(int frames) {
    auto c = std::make_shared<PcmClip>();
    for (int i = 0; i < frames; ++i) {
        c->samples.push_back(int16_t(i));
        c->samples.push_back(int16_t(-i));
    }
    return c;
}

TEST(AudioMixer, ALoopWrapsSampleExactlyAndANonLoopStopsAtItsEnd) {
    AudioMixer mixer;
    auto v = mixer.addVoice();
    mixer.setClip(v, ramp(1000));
    mixer.setLooping(v, true);
    mixer.setVolume(v, 1.0f);
    mixer.play(v);
    std::vector<float> out(2 * 4096);
    mixer.mix(out.data(), 600);  // the gain has ramped up by the end of this
    mixer.mix(out.data(), 2500);  // crosses the seam twice
    for (int f = 0; f < 2500; ++f) {
        // Playback stands at frame 600 after the first mix, so f = 399 wants 999 and f = 400 wants
        // 0 again.
        const int want = (600 + f) % 1000;
        // Output is scaled to 1.0 for 32768. Scaled back, neighbouring frames differ by 1, so a
        // tolerance of 0.01 catches a shift of a single frame.
        ASSERT_NEAR(out[size_t(f) * 2] * 32768.0f, want, 1e-2) << f;
        ASSERT_NEAR(out[size_t(f) * 2 + 1] * 32768.0f, -want, 1e-2) << f;
    }
    mixer.setLooping(v, false);
    // 3100 frames have been played, which leaves the voice at frame 100 of 1000: 900 more frames
    // sound, then the clip ends and the rest of the 2000 must be silence.
    mixer.mix(out.data(), 2000);
    EXPECT_EQ(mixer.activeVoices(), 0);
    EXPECT_FLOAT_EQ(out[2 * 1999], 0.0f);
}

TEST(AudioMixer, VolumeChangesAndPausesRampInsteadOfJumping) {
    AudioMixer mixer;
    auto v = mixer.addVoice();
    auto dc = std::make_shared<PcmClip>();
    // A constant signal, so a difference between neighbouring output frames can come only from the
    // gain. 16384 / 32768 gives 0.5 at full volume.
    dc->samples.assign(2 * 44100, int16_t(16384));
    mixer.setClip(v, dc);
    mixer.setLooping(v, true);
    mixer.setVolume(v, 1.0f);
    mixer.play(v);
    std::vector<float> out(2 * 8192);
    auto maxStep = [&](int frames) {
        mixer.mix(out.data(), frames);
        float step = 0;
        for (int f = 1; f < frames; ++f) step = std::max(step, std::fabs(out[size_t(f) * 2] - out[size_t(f - 1) * 2]));
        return step;
    };
    // A jump would be a step of 0.5. Steps below 0.002 need more than 250 frames to get there, yet
    // the ramp must be over within 2048.
    EXPECT_LT(maxStep(2048), 0.002f);  // fade-in from silence
    EXPECT_NEAR(out[2 * 2047], 0.5f, 1e-4);
    mixer.setVolume(v, 0.1f);
    EXPECT_LT(maxStep(2048), 0.002f);
    EXPECT_NEAR(out[2 * 2047], 0.05f, 1e-4);
    mixer.pause(v);
    // A paused voice has to go on being mixed until its gain reaches zero, so activeVoices is
    // checked only after this block.
    EXPECT_LT(maxStep(2048), 0.002f);
    EXPECT_EQ(mixer.activeVoices(), 0);
    EXPECT_FLOAT_EQ(out[2 * 2047], 0.0f);
}

TEST(AudioMixer, ReadsPcmWavResamplesOtherRatesAndLeavesOtherFormatsToTheDecoder) {
    const auto mono = readPcmWav(wav({1, 2, 3}));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->samples, (std::vector<int16_t>{1, 1, 2, 2, 3, 3}));
    const auto stereo = readPcmWav(wav({1, -1, 2, -2}, 2));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->frames(), 2);
    // Half the rate: every sample twice as long, halfway values between.
    const auto half = readPcmWav(wav({100, 300}, 1, 22050));
    ASSERT_TRUE(half);
    // Output frames fall at source positions 0, 0.5, 1 and 1.5: 100, 200, 300, and 300 once more
    // because no later sample is there to blend with.
    EXPECT_EQ(half->samples, (std::vector<int16_t>{100, 100, 200, 200, 300, 300, 300, 300}));
    EXPECT_FALSE(readPcmWav(wav({1, 2}, 1, 4000)));
    EXPECT_FALSE(readPcmWav(QByteArray("OggS....")));
    EXPECT_FALSE(readPcmWav(QByteArray()));

    PcmClip clip;
    // 44100 frames is exactly one second; one frame more is cut off, seven more are left alone.
    clip.samples.assign(2 * (441 * 100 + 1), 0);
    trimDecoderTail(clip);
    EXPECT_EQ(clip.frames(), 441 * 100);
    clip.samples.assign(2 * (441 * 100 + 7), 0);
    trimDecoderTail(clip);
    EXPECT_EQ(clip.frames(), 441 * 100 + 7);  // not a decoder's stray frame: kept
}

// The first pages of an Ogg Vorbis stream as far as the comment header:
// vendor, then "KEY=value" comments.
QByteArray oggWithComments(const QList<QByteArray>& comments) {
    auto le = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian<quint32>(v, b.data());
        return b;
    };
    QByteArray packet = QByteArray("\x03vorbis", 7) + le(6) + "tester" + le(quint32(comments.size()));
    for (const QByteArray& c : comments) packet += le(quint32(c.size())) + c;
    // The page header bytes after OggS are zeros, so no page length or checksum can be read from
    // them. This is input for the comment reader, not a stream that could be decoded.
    return QByteArray("OggS") + QByteArray(24, '\0') + "\x01vorbis...." + QByteArray("OggS") + QByteArray(23, '\0') +
           packet + "\x05vorbis";
}

TEST(AudioMixer, LoopPointsFromVorbisCommentsCutTheDecodedClip) {
    // Comment names match in either case: one key is lower case here, the other upper.
    const auto loop = readLoopPoints(oggWithComments({"TITLE=x", "loopstart=3", "LOOPLENGTH=4"}));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->start, 3);
    EXPECT_EQ(loop->length, 4);
    auto clip = ramp(10);
    // Cuts in place: start 3 and length 4 keep frames 3 to 6, and the clip is 4 frames long from
    // here on.
    EXPECT_TRUE(cutToLoop(*clip, *loop));
    EXPECT_EQ(clip->samples, (std::vector<int16_t>{3, -3, 4, -4, 5, -5, 6, -6}));
    // A loop that does not fit leaves the clip whole.
    EXPECT_FALSE(cutToLoop(*clip, {2, 3}));
    EXPECT_EQ(clip->frames(), 4);

    // Loop points count only when both are present and make sense: 4x is not read as 4, and a
    // length of 0 is no loop.
    const struct {
        const char* name;
        QByteArray bytes;
    } none[] = {
        {"no length", oggWithComments({"LOOPSTART=3"})},
        {"zero length", oggWithComments({"LOOPSTART=0", "LOOPLENGTH=0"})},
        {"not a number", oggWithComments({"LOOPSTART=3", "LOOPLENGTH=4x"})},
        {"negative", oggWithComments({"LOOPSTART=-1", "LOOPLENGTH=4"})},
        {"comment count past the end", oggWithComments({}).left(40) + QByteArray("\xff\xff\xff\x7f", 4)},
        {"not ogg", QByteArray("RIFF") + oggWithComments({"LOOPSTART=3", "LOOPLENGTH=4"})},
    };
    for (const auto& c : none) EXPECT_FALSE(readLoopPoints(c.bytes)) << c.name;
}

TEST(AudioLayer, TheHarnessGetsTheRecordingLayer) {
    AudioLayer::setInstance(nullptr);
    EXPECT_NE(dynamic_cast<RecordingAudioLayer*>(&AudioLayer::instance()), nullptr);
    // Even when asked for the device, the Qt layer opens none under the harness.
    QtAudioLayer layer(QtAudioLayer::Output::Device);
    EXPECT_FALSE(layer.usesDevice());
    AudioLayer::setInstance(nullptr);
}

TEST(AudioLayer, QtPlayersLoadEverySourceKindAndShareDecodedClips) {
    QtAudioLayer layer(QtAudioLayer::Output::None);
    std::vector<int16_t> tone(44100);
    // 441 Hz at 44100 samples per second is 100 samples per cycle, so the second holds 441 whole
    // cycles and loops without a jump.
    for (int i = 0; i < 44100; ++i) tone[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * 441 * i / 44100.0));
    const QByteArray bytes = wav(tone);

    TestServer server;
    server.route("GET", "/ambient%20noise/tone.wav", {.headers = {{"Content-Type", "audio/wav"}}, .body = bytes});
    QFile f(home() + "/tone.wav");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    auto fromUrl = layer.createPlayer();
    waitTask(fromUrl->setSource(AudioSource::url(server.url("/ambient%20noise/tone.wav"))));
    EXPECT_EQ(waitTask(fromUrl->duration()), std::optional<qint64>(1000));
    auto fromFile = layer.createPlayer();
    waitTask(fromFile->setSource(AudioSource::file(f.fileName())));
    auto fromMemory = layer.createPlayer();
    waitTask(fromMemory->setSource(AudioSource::memory(bytes)));
    auto fromAsset = layer.createPlayer();
    waitTask(fromAsset->setSource(AudioSource::asset("velmor/audio/white.wav")));
    EXPECT_EQ(waitTask(fromAsset->duration()), std::optional<qint64>(30000));

    for (auto* p : {&fromUrl, &fromFile, &fromMemory}) {
        waitTask((*p)->setLooping(true));
        waitTask((*p)->setVolume(0.5));
        waitTask((*p)->resume());
    }
    // The asset player is loaded but not resumed: it has a voice, yet does not count as active.
    EXPECT_EQ(layer.mixer().activeVoices(), 3);
    std::vector<float> out(2 * 4096);
    layer.mixer().mix(out.data(), 4096);
    // Three copies of the tone at half volume, after the short fade-in.
    EXPECT_NEAR(out[2 * 4000], 3 * 0.5 * tone[4000] / 32768.0, 1e-3);
    waitTask(fromFile->dispose());
    // Four players were created and one disposed; its voice goes while the others keep theirs.
    EXPECT_EQ(layer.mixer().voiceCount(), 3);

    auto broken = layer.createPlayer();
    // One player goes through a missing page, undecodable bytes and a missing file. Each must
    // throw, and since none left a source behind, resume() throws as well.
    EXPECT_THROW(waitTask(broken->setSource(AudioSource::url(server.url("/missing.wav")))), AudioException);
    server.route("GET", "/junk.ogg", {.body = "not audio at all"});
    EXPECT_THROW(waitTask(broken->setSource(AudioSource::url(server.url("/junk.ogg")))), AudioException);
    EXPECT_THROW(waitTask(broken->setSource(AudioSource::file(home() + "/nope.wav"))), AudioException);
    EXPECT_THROW(waitTask(broken->resume()), AudioException);
}

// Game sounds come in bursts with pauses longer than the idle timeout; the
// output rests in each pause and wakes for the next burst, hundreds of times,
// on the real Qt output (a null sink standing in for the sound card).
TEST(AudioLayer, SoundsInBurstsAcrossIdlePausesKeepPlayingOnTheRealOutput) {
    if (!NullAudioOutput::shared().available()) GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps.sh)";
    // Idle time is measured on this clock, so pauses pass at once through Clock::advance and real
    // delays on a slow machine do not count towards a rest.
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    {
        QtAudioLayer layer(QtAudioLayer::Output::DeviceUnderTest);
        ASSERT_TRUE(layer.usesDevice());
        std::vector<int16_t> click(44100 / 50);
        for (size_t i = 0; i < click.size(); ++i) click[i] = int16_t(9000 * std::sin(2 * M_PI * 880 * double(i) / 44100));
        std::vector<std::shared_ptr<AudioPlayer>> players;
        for (int k = 0; k < 4; ++k) {
            players.push_back(layer.createPlayer());
            waitTask(players.back()->setSource(AudioSource::memory(wav(click))));
        }
        int rests = 0;
        for (int round = 0; round < 600; ++round) {
            for (int k = 0; k <= round % 4; ++k) {
                waitTask(players[size_t(k)]->stop());
                waitTask(players[size_t(k)]->resume());
                // Zero, one or two turns of the event loop between starts, so that wake-ups meet
                // Qt's events in varying order.
                for (int e = 0; e < (round + k) % 3; ++e) QCoreApplication::processEvents();
            }
            ASSERT_EQ(layer.outputState(), QAudio::ActiveState) << "round " << round;
            if (round % 50 == 0) {
                // Now and then the backend gets to pull for real before the pause.
                QElapsedTimer pulling;
                pulling.start();
                while (pulling.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            for (auto& p : players) waitTask(p->stop());
            // Every fifth pause is shorter than the timeout: the output stays up.
            const bool longPause = round % 5 != 0;
            Clock::advance(longPause ? QtAudioLayer::kIdleMs + 100 : QtAudioLayer::kIdleMs / 4);
            // A sound already on its way when the idle check runs.
            if (round % 3 == 1) QMetaObject::invokeMethod(&layer, [&] { (void)players[1]->resume(); }, Qt::QueuedConnection);
            // Called directly instead of waiting for a timer. No events run between the queued
            // resume and this call, so the output is still expected to rest; the resume arrives in
            // a later turn of the event loop.
            layer.idleCheck();
            if (longPause) {
                ASSERT_EQ(layer.outputState(), QAudio::SuspendedState) << "round " << round;
                ++rests;
            } else {
                ASSERT_EQ(layer.outputState(), QAudio::ActiveState) << "round " << round;
            }
        }
        // Rounds 0, 5, 10 and so on up to 595 are the 120 short pauses; 600 - 120 = 480.
        EXPECT_EQ(rests, 480);
        // After all that the output still pulls: a sound started now advances.
        auto tone = layer.createPlayer();
        waitTask(tone->setSource(AudioSource::memory(wav(std::vector<int16_t>(44100, 4000)))));
        waitTask(tone->resume());
        // Ten seconds of real time bound the wait, so an output that has stopped pulling fails the
        // check below instead of hanging the run.
        const QDeadlineTimer deadline(10000);
        while (tone->positionMs() < 100 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_GE(tone->positionMs(), 100);
    }
    Clock::reset();
}

// The seam check itself catches a loop cut in the wrong place.
TEST(AmbientSounds, TheSeamCheckCatchesABadCut) {
    auto clip = std::make_shared<PcmClip>();
    const int n = 44100 * 2;
    for (int i = 0; i < n; ++i) {
        // A 440.5 Hz tone has no whole number of cycles in 2 s: its wrap jumps.
        const int16_t v = int16_t(12000 * std::sin(2 * M_PI * 440.25 * i / 44100.0));
        clip->samples.push_back(v);
        clip->samples.push_back(v);
    }
    // 440.25 Hz for 2 s is 880.5 cycles, so the end meets the start half a cycle out of step.
    EXPECT_FALSE(analyseLoop(*clip).seamless());
    clip->samples.clear();
    for (int i = 0; i < n; ++i) {
        const int16_t v = int16_t(12000 * std::sin(2 * M_PI * 441.0 * i / 44100.0));
        clip->samples.push_back(v);
        clip->samples.push_back(v);
    }
    // 441 Hz for 2 s is 882 whole cycles: the sample after the last equals the first.
    EXPECT_TRUE(analyseLoop(*clip).seamless());
}

}  // namespace
