// Start-up to the first painted frame of the root window, offscreen: build
// the root view, show it and render one full frame of it.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "app/tovra_app.h"

static void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        TovraApp root;
        root.resize(1200, 720);
        root.show();
        QCoreApplication::processEvents();
        const QPixmap frame = root.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
