// Makes the ambient mixer's 28 loops, and measures them.
//
//   ambient_sounds --out DIR            writes DIR/<id>.wav (mono, 16-bit, 44.1 kHz, the 30 s
//                                       loop and nothing else) and prints "<id> <path>" per loop
//   ambient_sounds --check FILE...      decodes each file as the app does and prints
//                                       level, spectrum and seam figures; fails on a seam
//
// tools/make-ambient-sounds.sh runs both and puts the loops where the app finds them.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstdio>

#include "services/audio_analysis.h"
#include "services/qt_audio.h"
#include "sounds.h"

namespace {

// 30 s, rounded up to whole blocks of 2048 samples (the length the loops
// have always had).
constexpr int kFrames = (30 * synth::kRate + 2047) / 2048 * 2048;

bool writeWav(const QString& path, const synth::Buf& x) {
    QByteArray data;
    data.resize(qsizetype(x.size()) * 2);
    for (size_t i = 0; i < x.size(); ++i) {
        const long v = std::lround(std::clamp(double(x[i]), -1.0, 1.0) * 32767.0);
        qToLittleEndian<qint16>(qint16(v), data.data() + i * 2);
    }
    QByteArray head(44, '\0');
    char* h = head.data();
    memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + data.size()), h + 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(synth::kRate, h + 24);
    qToLittleEndian<quint32>(synth::kRate * 2, h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(data.size()), h + 40);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(head) == head.size() && f.write(data) == data.size();
}

int generate(const QString& dir) {
    QDir().mkpath(dir);
    for (const Recipe& r : recipes()) {
        synth::Rng rng(r.seed);
        synth::Buf x = r.make(kFrames, rng);
        synth::normalise(x, r.rmsDb, -1.0);
        const QString path = dir + QLatin1Char('/') + QString::fromStdString(r.id) + QStringLiteral(".wav");
        // PCM plays back sample for sample: the file is the loop itself.
        if (!writeWav(path, x)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s %s\n", r.id.c_str(), qPrintable(path));
    }
    return 0;
}

QCoro::Task<int> check(QStringList files) {
    int bad = 0;
    std::printf("%-11s %6s %7s %7s %8s %5s %5s %5s %6s %6s %6s %6s %6s\n", "id", "sec", "rms dB", "peak dB", "centroid",
                "low", "mid", "high", "step", "curve", "energy", "lvl dB", "lvlmax");
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::printf("%s: cannot open\n", qPrintable(path));
            ++bad;
            continue;
        }
        std::shared_ptr<const PcmClip> clip;
        try {
            clip = co_await QtAudioLayer::decode(f.readAll());
        } catch (const AudioException& e) {
            std::printf("%s: %s\n", qPrintable(path), qPrintable(e.message()));
            ++bad;
            continue;
        }
        const LoopReport r = analyseLoop(*clip);
        const bool ok = r.seamless() && r.seconds >= 30.0;
        if (!ok) ++bad;
        std::printf("%-11s %6.2f %7.1f %7.1f %8.0f %5.2f %5.2f %5.2f %6.2f %6.2f %6.2f %6.2f %6.2f %s\n",
                    qPrintable(QFileInfo(path).completeBaseName()), r.seconds, r.rmsDb, r.peakDb, r.centroidHz, r.low,
                    r.mid, r.high, r.seamStep, r.seamCurve, r.seamEnergy, r.seamLevelDb, r.levelJumpMaxDb,
                    ok ? "" : "  <- SEAM");
    }
    co_return bad == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--out")) return generate(args[1]);
    if (args.size() >= 2 && args[0] == QLatin1String("--check")) return QCoro::waitFor(check(args.mid(1)));
    std::fprintf(stderr, "usage: ambient_sounds --out DIR | --check FILE...\n");
    return 1;
}
