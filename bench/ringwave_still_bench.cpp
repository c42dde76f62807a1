// What the ring-wave page costs while nothing on it moves: the process's CPU
// time over 10 s of wall time on the title screen and on a settled end card,
// with the real animation timer and event loop (a shown 1440 x 900 window).
// Both should be next to nothing. Offscreen by default; under a display
// (`xvfb-run -a env QT_QPA_PLATFORM=xcb build/bench/ringwave_still_bench`)
// the window is a real X window.
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>

#include "games/game_results.h"
#include "games/ridezidaru/ridezidaru_controller.h"
#include "games/ridezidaru/ui/ridezidaru_page.h"
#include "services/prefs.h"
#include "theme/fonts.h"

using ridezidaru::GameStatus;
using ridezidaru::RidezidaruController;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The app's own loop for ms: it sleeps when nothing is due.
void spinFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Wall and CPU over 10 s after `settle` ms of the screen coming up.
void measure(benchmark::State& state, RidezidaruPage& page, int settle) {
    page.resize(1440, 900);
    page.show();
    spinFor(settle);
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        spinFor(10000);
        const double cpu = cpuSeconds() - cpu0;
        const double seconds = wall.elapsed() / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = 100.0 * cpu / seconds;
        state.counters["cpu_ms"] = cpu * 1000.0;
    }
    state.counters["clock_running"] = page.controller().frameClockRunning() ? 1 : 0;
}

void BM_TitleScreen(benchmark::State& state) {
    RidezidaruPage page(new RidezidaruController(GameResults{}));
    measure(state, page, 1500);
}
BENCHMARK(BM_TitleScreen)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_EndCard(benchmark::State& state) {
    RidezidaruPage page(new RidezidaruController(GameResults{}));
    RidezidaruController& c = page.controller();
    c.startLevel(0);
    // The level runs dry: the engine's own end, then its pause and the card.
    auto& e = const_cast<ridezidaru::Engine&>(c.engine());
    e.status = GameStatus::lost;
    e.loseReason = ridezidaru::LoseReason::empty;
    e.endDelay = 0;
    measure(state, page, 2500);
    if (!c.showEnd()) state.SkipWithError("the end card did not open");
}
BENCHMARK(BM_EndCard)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TOVRA_TEST", "1");
    QApplication app(argc, argv);
    installTovraFonts();
    QTemporaryDir dir;
    QCoro::waitFor(Prefs::init(dir.path() + QStringLiteral("/tovra.db")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
