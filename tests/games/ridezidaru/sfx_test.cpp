/*
 * Checks the game's sounds against a recording audio layer that notes calls instead of playing.
 * The fixture installs the layer, resets the static Sfx state and lets sounds through; tests then
 * call Sfx and read the volumes and recorded calls of the players. The last test uses no fixture
 * and reads the WAV files from the Qt resources.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "games/ridezidaru/sfx.h"
#include "services/audio.h"
#include <QtEndian>
#include "services/recording_audio.h"
#include "support/wait_task.h"

using tovra::test::waitTask;

namespace {

struct RingSfx : ::testing::Test {
    void SetUp() override {
        // The layer is handed over to AudioLayer; the raw pointer kept in audio is for looking
        // only and must not be used after TearDown replaces the instance.
        auto layer = std::make_unique<RecordingAudioLayer>();
        audio = layer.get();
        AudioLayer::setInstance(std::move(layer));
        Sfx::resetForTests();
        Sfx::setPlaysInTestsForTests(true);
    }
    void TearDown() override {
        Sfx::setPlaysInTestsForTests(false);
        Sfx::resetForTests();
        AudioLayer::setInstance(nullptr);
    }
    std::shared_ptr<RecordingAudioPlayer> player(const char* name) const {
        return audio->find(QStringLiteral("asset:ridezidaru/audio/") + QLatin1String(name) + QStringLiteral(".wav"));
    }
    // Counts starts by their resume calls. A sound without a player counts as 0, so files that
    // failed to load need no special case.
    int plays(const char* name) const {
        const auto p = player(name);
        return p ? int(p->calls().count(QStringLiteral("resume"))) : 0;
    }
    // Which step file each of the calls played.
    QStringList stepsPlayed(std::initializer_list<qint64> counts) {
        // Finds the file by difference: it notes the counts of all five files, plays one step, and
        // lists the file whose count grew.
        QStringList out;
        for (qint64 n : counts) {
            int before[5];
            for (int d = 0; d < 5; ++d) before[d] = plays(QStringLiteral("step_%1").arg(d).toLatin1().constData());
            Sfx::step(n);
            for (int d = 0; d < 5; ++d)
                if (plays(QStringLiteral("step_%1").arg(d).toLatin1().constData()) > before[d])
                    out << QStringLiteral("step_%1").arg(d);
        }
        return out;
    }
    RecordingAudioLayer* audio = nullptr;
};

}  // namespace

TEST_F(RingSfx, LoadsTwelvePlayersOnceAtTheirBaseVolumes) {
    waitTask(Sfx::init());
    // The second init must add no players, or the count below would be 24.
    waitTask(Sfx::init());
    ASSERT_EQ(audio->players().size(), 12u);
    const struct {
        const char* name;
        double volume;
    } expected[] = {{"step_0", 0.45}, {"step_4", 0.45}, {"knock", 0.62}, {"settle", 0.5}, {"strand", 0.55},
                    {"win", 0.6},     {"lose", 0.5},    {"ui", 0.3},     {"charge", 0.3}};
    for (const auto& e : expected) {
        const auto p = player(e.name);
        ASSERT_TRUE(p) << e.name;
        EXPECT_DOUBLE_EQ(p->volume(), e.volume) << e.name;
        EXPECT_FALSE(p->looping()) << e.name;
    }
    // The file is the step number modulo 5, wrapped for negatives: 5 gives step_0 and -1 gives
    // step_4.
    EXPECT_EQ(stepsPlayed({1, 2, 3, 4, 5, 6, -1}),
              (QStringList{"step_1", "step_2", "step_3", "step_4", "step_0", "step_1", "step_4"}));

    // A ringing sound starts again from the top.
    Sfx::settle();
    EXPECT_EQ(player("settle")->calls().mid(player("settle")->calls().size() - 2), (QStringList{"stop", "resume"}));
    // Volume follows strength: 0.8125 fits 0.75 + 0.25 × 0.25, and strength 1 gives the full base
    // of 0.62.
    Sfx::knock(0.25);
    EXPECT_DOUBLE_EQ(player("knock")->volume(), 0.62 * 0.8125);
    Sfx::knock(1);
    EXPECT_DOUBLE_EQ(player("knock")->volume(), 0.62);
    Sfx::charge();
    Sfx::chargeStop();
    EXPECT_FALSE(player("charge")->playing());
}

TEST_F(RingSfx, MuteSilencesEverythingAndUnmuteRestoresBases) {
    waitTask(Sfx::init());
    // Leaves the knock below its base volume, so the unmute check can tell the base from the last
    // volume used.
    Sfx::knock(0.25);
    waitTask(Sfx::setMuted(true));
    for (const auto& p : audio->players()) EXPECT_EQ(p->volume(), 0) << p->source().toStdString();
    const int before = plays("win") + plays("ui") + plays("knock") + plays("step_1");
    Sfx::win();
    Sfx::ui();
    Sfx::knock(1);
    Sfx::step(1);
    EXPECT_EQ(plays("win") + plays("ui") + plays("knock") + plays("step_1"), before);
    EXPECT_EQ(player("knock")->volume(), 0);
    waitTask(Sfx::setMuted(false));
    EXPECT_DOUBLE_EQ(player("knock")->volume(), 0.62);
    EXPECT_DOUBLE_EQ(player("ui")->volume(), 0.3);
}

// With step_2 gone the cycle runs over step_0, step_1, step_3 and step_4 by the number modulo 4: 2
// gives step_3 and 4 gives step_0.
TEST_F(RingSfx, AFileThatFailsOnlySilencesItself) {
    // Must be set before init, which is when the files are loaded.
    audio->setFailing([](const AudioSource& s) {
        return s.location.endsWith(QLatin1String("win.wav")) || s.location.endsWith(QLatin1String("step_2.wav"));
    });
    waitTask(Sfx::init());
    EXPECT_FALSE(player("win"));
    Sfx::win();  // nothing to play, nothing thrown
    Sfx::lose();
    EXPECT_EQ(plays("lose"), 1);
    // Four step files left: the cycle is shorter.
    EXPECT_EQ(stepsPlayed({1, 2, 3, 4}), (QStringList{"step_1", "step_3", "step_4", "step_0"}));
}

TEST_F(RingSfx, SilentUnderTheHarnessUnlessLetThrough) {
    // Undoes the fixture's permission. Init still reports loaded but creates no players.
    Sfx::setPlaysInTestsForTests(false);
    waitTask(Sfx::init());
    EXPECT_TRUE(Sfx::loaded());
    Sfx::ui();
    EXPECT_TRUE(audio->players().empty());
}

TEST(RingSfxAssets, TheTwelveFilesShipAsShortMonoWavs) {
    for (const QString& path : Sfx::assetPaths()) {
        QFile f(QStringLiteral(":/assets/") + path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = f.readAll();
        // A plain WAV header takes 44 bytes, so this demands sound data and keeps the fixed
        // offsets below in range.
        ASSERT_GT(bytes.size(), 44) << path.toStdString();
        EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
        EXPECT_EQ(bytes.mid(8, 4), QByteArray("WAVE"));
        // One channel, 44.1 kHz, and under two seconds.
        EXPECT_EQ(quint8(bytes[22]), 1);
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 44100u);
        // 176400 bytes: two seconds at two bytes a sample, header included.
        EXPECT_LT(bytes.size(), 44100 * 2 * 2) << path.toStdString();
    }
}
