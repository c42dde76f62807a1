// Engine tick cost on the busiest rows: level 77 (161 reeds, an echo stone and a
// vortex; no heavy knock there, so step waves) and level 72 (petals of three sizes,
// rock, reed, echo stone and current) under a full heavy knock with its echoes.
#include <benchmark/benchmark.h>

#include "games/ridezidaru/engine.h"

using ridezidaru::Engine;

namespace {

constexpr double kDt = Engine::kTickSeconds;

void run(Engine& e, int ticks) {
    for (int i = 0; i < ticks; ++i) e.update(kDt);
}

// Level 77 a moment into its known route: three step waves out in the maze.
Engine maze77() {
    Engine e(76);
    for (int i = 0; i < 3; ++i) {
        e.step(1, 0);
        run(e, 9);
    }
    return e;
}

// Level 72 with a step wave followed by a fully held heavy knock, so its echo follows.
Engine knock72() {
    Engine e(71);
    e.step(1, 0);
    run(e, 9);
    e.startCharge();
    run(e, 48);
    e.releaseCharge();
    return e;
}

void report(benchmark::State& state, qint64 ticks) {
    state.counters["us_per_tick"] =
        benchmark::Counter(double(ticks) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(double(ticks) * kDt, benchmark::Counter::kIsRate);
}

// Each iteration copies the prepared scene (not timed) and runs the next second of it.
template <Engine (*Make)()>
void BM_Ticks(benchmark::State& state) {
    const Engine start = Make();
    const int ticks = int(state.range(0));
    qint64 total = 0;
    std::size_t rays = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Engine e = start;
        state.ResumeTiming();
        run(e, ticks);
        total += ticks;
        rays += e.waves.size();
        benchmark::DoNotOptimize(e.petals.data());
    }
    benchmark::DoNotOptimize(rays);
    report(state, total);
}

// A whole level played from load to its end, frame by frame at 60 Hz.
void BM_PlayLevel77ToTheEnd(benchmark::State& state) {
    const int route[][2] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1},
                            {0, 1}, {0, 1}, {1, 1}, {-1, 1}, {-1, 0}};
    qint64 total = 0;
    for (auto _ : state) {
        Engine e(76);
        for (const auto& s : route) {
            e.step(s[0], s[1]);
            while (e.moving || !e.waves.empty() || !e.pendingWaves.empty()) e.update(kDt);
        }
        while (e.status == ridezidaru::GameStatus::playing && e.tickCount() < 20000) e.update(kDt);
        total += e.tickCount();
        benchmark::DoNotOptimize(e.status);
    }
    report(state, total);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Ticks, maze77)->Name("Level77_StepWaves")->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Ticks, knock72)->Name("Level72_HeavyKnockWithEcho")->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayLevel77ToTheEnd)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
