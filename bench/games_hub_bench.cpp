// The game hub as the shell shows it (its glass group around the page), at
// 1440 x 900, light: one whole repainted frame, 60 frames a run. Reported:
// the median frame (the run's time), the worst, the frames over 8 ms, and the
// UI thread's CPU time per frame beside the wall time.
#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include "games/ui/games_page.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "widgets/glass_surface.h"

#include "support/ui_thread_watch.h"

namespace {

constexpr int kFrames = 60;

void BM_HubFrame(benchmark::State& state) {
    TovraGlassGroup window(new GamesPage);
    window.resize(1440, 900);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 600) QCoreApplication::processEvents();
    window.repaint();
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        wall.clear();
        cpu.clear();
        for (int i = 0; i < kFrames; ++i) {
            QElapsedTimer t;
            const qint64 c0 = UiThreadWatch::cpuNs();
            t.start();
            window.repaint();
            wall.push_back(double(t.nsecsElapsed()) / 1e6);
            cpu.push_back(double(UiThreadWatch::cpuNs() - c0) / 1e6);
            QCoreApplication::processEvents();
        }
        std::vector<double> sorted = wall;
        std::sort(sorted.begin(), sorted.end());
        state.SetIterationTime(sorted[sorted.size() / 2] / 1000.0);
    }
    std::vector<double> sc = cpu;
    std::sort(sc.begin(), sc.end());
    state.counters["worstMs"] = *std::max_element(wall.begin(), wall.end());
    state.counters["over8ms"] = double(std::count_if(wall.begin(), wall.end(), [](double v) { return v > 8; }));
    state.counters["cpuMedianMs"] = sc[sc.size() / 2];
    state.counters["cpuWorstMs"] = sc.back();
}
BENCHMARK(BM_HubFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    Clock::keepStartZone();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    TovraContext::applyAppTheme(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
