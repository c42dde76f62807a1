// Picture chores: re-compressing a camera photo for upload, and the start-up
// prune of a full cache folder.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "services/cache_files.h"
#include "services/image_store.h"
#include "services/media.h"

namespace {

// A 4000 x 3000 photo-like JPEG: smooth colour with per-pixel noise, so the
// encoder has as much to do as with a camera's picture.
const QByteArray& photo() {
    static const QByteArray bytes = [] {
        QImage img(4000, 3000, QImage::Format_RGB32);
        quint32 s = 7;
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                s = s * 1664525u + 1013904223u;
                const int n = int(s >> 27);
                line[x] = qRgb((x / 16 + n) & 255, (y / 12 + n) & 255, (x + y) / 28 & 255);
            }
        }
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "jpeg");
        w.setQuality(92);
        w.write(img);
        return out;
    }();
    return bytes;
}

// Args: the longer-side bound. 1280 is what the apps asks for most; 4000
// keeps the full size, so the quality ladder and the shrinking both run.
void BM_RecompressPhotoTo350KiB(benchmark::State& state) {
    const QByteArray& in = photo();
    const int maxDim = int(state.range(0));
    MediaService::Result r;
    for (auto _ : state) {
        r = MediaService::compress(in, maxDim, 84, MediaService::kDefaultLimit);
        benchmark::DoNotOptimize(r.jpeg.data());
    }
    state.counters["input_KiB"] = double(in.size()) / 1024;
    state.counters["output_KiB"] = double(r.jpeg.size()) / 1024;
    state.counters["encodes"] = double(r.attempts.size());
    state.counters["width"] = r.attempts.empty() ? 0 : r.attempts.back().width;
}
BENCHMARK(BM_RecompressPhotoTo350KiB)->Arg(1280)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void makeFiles(const QString& dir, int from, int to, qint64 size, const QDateTime& now) {
    for (int i = from; i < to; ++i) {
        QFile f(QDir(dir).filePath(QStringLiteral("%1.img").arg(i, 5, 10, QLatin1Char('0'))));
        if (!f.exists()) {
            f.open(QIODevice::WriteOnly);
            f.resize(size);
            f.setFileTime(now.addSecs(-i * 30), QFileDevice::FileModificationTime);
        }
    }
}

// 10,000 files of the image store's folder. Arg 0: the folder is within its
// limits (list, stat and sort only). Arg 1: 10,000 x 32 KiB is 312 MiB, so
// the oldest files beyond 256 MiB are deleted (restored between runs, off
// the clock).
void BM_Prune10000Files(benchmark::State& state) {
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    const bool over = state.range(0) == 1;
    const qint64 size = over ? 32 * 1024 : 1024;
    makeFiles(dir.path(), 0, 10000, size, now);
    const CacheFiles::PruneLimits limits{ImageStore::kDiskMaxBytes, -1, ImageStore::kDiskMaxAgeSecs};
    CacheFiles::PruneResult r;
    for (auto _ : state) {
        r = CacheFiles::prune(dir.path(), limits, now);
        state.PauseTiming();
        makeFiles(dir.path(), 0, 10000, size, now);
        state.ResumeTiming();
    }
    state.counters["scanned"] = r.scanned;
    state.counters["deleted"] = r.deleted;
}
BENCHMARK(BM_Prune10000Files)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
