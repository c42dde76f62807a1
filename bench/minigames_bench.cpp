// One frame of each real-time mini-game in its busiest state must stay far
// below a frame budget: the charge-and-jump game charging with full particle
// and float lists, the ball game on a long frame (two physics sub-steps)
// with four gaps, sparks and texts in flight.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "games/jump_game.h"
#include "games/peng_game.h"

namespace {

GameResults silent() { return {}; }

void BM_JumpStepBusy(benchmark::State& state) {
    double t = 1000;
    JumpGame game(silent(), 11, [&t] { return t; });
    game.newGame();
    game.pressDown();
    for (auto _ : state) {
        if (game.particles().size() < JumpGame::kMaxParticles) game.burst(int(JumpGame::kMaxParticles - game.particles().size()));
        if (game.floats().size() < JumpGame::kMaxFloats) game.addFloat(QStringLiteral("+2 连击"), true);
        t += 16;
        game.step(16, t);
        benchmark::DoNotOptimize(game.frame());
    }
    state.counters["particles"] = double(game.particles().size());
}
BENCHMARK(BM_JumpStepBusy)->Unit(benchmark::kMicrosecond);

void BM_PengStepBusy(benchmark::State& state) {
    double t = 1000;
    PengGame game(silent(), 11, [&t] { return t; });
    game.syncLayout(1202, 802);
    QCoreApplication::processEvents();
    const QColor spark(0xE1, 0x87, 0x3B);
    auto fresh = [&] {
        game.newGame(true);
        // Four narrow openings: the ball bounces for a long time, each bounce scanning every gap.
        game.gapsForTests() = {{0, 0.02, t}, {1.6, 0.02, t}, {3.2, 0.02, t}, {4.8, 0.02, t}};
    };
    fresh();
    for (auto _ : state) {
        if (game.phase() == QStringLiteral("over")) fresh();
        while (game.parts().size() < 120) game.burst(spark, 16, 600, 400);
        while (game.floats().size() < 8) game.addFloat(QStringLiteral("+2"), spark, 600, 400);
        t += 40;
        game.update(40, t);  // over 25 ms: two physics sub-steps
        game.syncScene(t);
        benchmark::DoNotOptimize(game.frame());
    }
    state.counters["bounces"] = double(game.bounces());
}
BENCHMARK(BM_PengStepBusy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
