// The mixer's sounds as the app gets them: the four synth loops from the
// app's assets, the 24 others from the local back end's object storage under
// "ambient noise/", each decoded as the audio layer decodes it.
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "devserver_fixture.h"
#include "services/audio_analysis.h"
#include "services/qt_audio.h"
#include "velmor/sound_catalog.h"

using namespace devserver_test;
using tovra::test::waitTask;

namespace {

struct Fetched {
    int status = 0;
    QByteArray type;
    QByteArray body;
};

Fetched fetch(const QString& url) {
    QNetworkAccessManager net;
    QNetworkReply* reply = net.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Content-Type"),
                reply->readAll()};
    reply->deleteLater();
    return out;
}

class AmbientSoundsTest : public DevServerFixture {};

// Every catalogue sound is where the app asks for it, at least 30 s long, and
// wraps without a click, a gap or a jump in level.
TEST_F(AmbientSoundsTest, EveryCatalogueSoundIsServedAndLoopsSeamlessly) {
    int streamed = 0;
    for (const SoundSpec& s : kSounds()) {
        const std::string id = s.id.toStdString();
        const QString name = s.id + QLatin1Char('.') + kSoundExtension;
        QByteArray bytes;
        if (s.synth) {
            QFile f(QStringLiteral(":/assets/velmor/audio/") + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << id;
            bytes = f.readAll();
        } else {
            // The path the mixer streams from, with its encoded space.
            const Fetched r = fetch(server->storageUrl() + QStringLiteral("/ambient%20noise/") + name);
            ASSERT_EQ(r.status, 200) << id;
            EXPECT_EQ(r.type, "audio/wav") << id;
            bytes = r.body;
            ++streamed;
        }
        // A PCM file is its loop, sample for sample.
        ASSERT_TRUE(bytes.startsWith("RIFF")) << id;
        const auto clip = waitTask(QtAudioLayer::decode(bytes));
        EXPECT_EQ(clip->frames(), (bytes.size() - 44) / 2) << id;
        const LoopReport r = analyseLoop(*clip);
        EXPECT_GE(r.seconds, 30.0) << id;
        EXPECT_TRUE(r.seamless()) << id << " step " << r.seamStep << " curve " << r.seamCurve << " energy " << r.seamEnergy
                                  << " level " << r.seamLevelDb << " (elsewhere up to " << r.levelJumpMaxDb << ")";
        EXPECT_GT(r.rmsDb, -40.0) << id;
        EXPECT_LT(r.peakDb, -0.5) << id;
    }
    EXPECT_EQ(streamed, 24);
}

}  // namespace
