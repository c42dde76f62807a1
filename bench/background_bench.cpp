// The home background's one preparation at start-up: from cold (decode the
// 2400 px time-of-day picture, measure it, make the soft copy) and from the
// disk cache of a previous start (metadata and soft copy read back). Both
// report the longest stretch the UI thread's event loop was kept from
// running while the preparation went on.
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "cards/card_catalog.h"
#include "home_background/ambient_background_state.h"
#include "home_background/bg_analysis.h"
#include "home_background/blend_image_state.h"
#include "services/background_cache.h"
#include "services/cache_files.h"
#include "services/object_storage.h"
#include "services/prefs.h"
#include "toolkit/image_cache.h"

namespace {

QTemporaryDir& root() {
    static QTemporaryDir d;
    return d;
}

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    CacheFiles::setRootsForTests(root().filePath("cache"), root().filePath("support"));
    ObjectStorage::setBase(QStringLiteral("http://127.0.0.1:9"));
    QCoro::waitFor(Prefs::init(root().filePath("prefs.ini")));
    QCoro::waitFor(CardCatalog::ensureLoaded());
}

// Lets every worker and every not-awaited follow-up finish.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void freshProcess(bool dropDisk) {
    settle();
    BackgroundCache::resetForTests();
    BlendImageState::resetForTests();
    AmbientBackgroundState::resetForTests();
    AmbientBackgroundState::randomIndex() = [](int) { return 1; };  // the day picture
    ImageCache::instance().clearLiveImages();
    ImageCache::instance().clear();
    if (dropDisk) QDir(root().filePath("cache/bg-cache")).removeRecursively();
}

// The longest gap between two turns of the event loop while `run` goes.
double longestGapMs(const std::function<void()>& run) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();
    run();
    tick.stop();
    worst = std::max(worst, clock.nsecsElapsed() - last);
    return double(worst) / 1e6;
}

void BM_PrepareCold(benchmark::State& state) {
    setUpOnce();
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshProcess(true);
        state.ResumeTiming();
        gap = std::max(gap, longestGapMs([] { QCoro::waitFor(AmbientBackgroundState::prepare()); }));
    }
    state.counters["decodes"] = BlendImageState::decodeCount();
    state.counters["ui_max_gap_ms"] = gap;
    state.counters["soft_ready"] =
        BlendImageState::softImage(TovraTimeBackground::day()).isNull() ? 0 : 1;
}
BENCHMARK(BM_PrepareCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_PrepareFromDiskCache(benchmark::State& state) {
    setUpOnce();
    freshProcess(true);
    QCoro::waitFor(AmbientBackgroundState::prepare());
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshProcess(false);
        state.ResumeTiming();
        gap = std::max(gap, longestGapMs([] { QCoro::waitFor(AmbientBackgroundState::prepare()); }));
    }
    state.counters["decodes"] = BlendImageState::decodeCount();
    state.counters["ui_max_gap_ms"] = gap;
    state.counters["soft_ready"] =
        BlendImageState::softImage(TovraTimeBackground::day()).isNull() ? 0 : 1;
}
BENCHMARK(BM_PrepareFromDiskCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// The worker's share alone: one decode, the facts and the soft copy.
void BM_AnalyseOnWorker(benchmark::State& state) {
    setUpOnce();
    const QByteArray bytes = BlendImageState::assetBytes(TovraTimeBackground::day());
    for (auto _ : state) {
        auto a = BgAnalysis::analyse(bytes, true, true, Qt::gray);
        benchmark::DoNotOptimize(a.softPng.data());
    }
}
BENCHMARK(BM_AnalyseOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sharp picture the views draw: 512 px wide.
void BM_DecodeSharp512(benchmark::State& state) {
    setUpOnce();
    const QByteArray bytes = BlendImageState::assetBytes(TovraTimeBackground::day());
    for (auto _ : state) {
        QImage img = BgAnalysis::decodeScaled(bytes, BlendImageState::kSharpWidth);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_DecodeSharp512)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    settle();
    return 0;
}
