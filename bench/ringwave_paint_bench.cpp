// One steady pond frame of the ring-wave game on the densest rows: level 77
// (161 reeds, an echo stone, a vortex) and level 78 (153 reeds, a rock, a
// current), each with three step waves out and the engine running, at
// 640 x 900 and 1440 x 900; the empty first level for the pond alone. Also
// the title frame, the backdrop and the knock ring.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "games/ridezidaru/engine.h"
#include "games/ridezidaru/pond_painter.h"

using namespace ridezidaru;

namespace {

// Three step waves out: each step takes the first direction the bell may
// walk, nine ticks apart.
Engine withWaves(int index) {
    Engine e(index);
    const int dirs[][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (int n = 0; n < 3; ++n) {
        for (const auto& d : dirs)
            if (e.step(d[0], d[1])) break;
        for (int i = 0; i < 9; ++i) e.update(Engine::kTickSeconds);
    }
    return e;
}

// A steady frame: the engine advances one tick a frame through a second of
// play (the waves spread, the reeds sway, the cached layers are redrawn as
// their turn comes), then starts that second again, so every measured frame
// has the waves out. One cycle runs before the timing starts.
constexpr int kCycleFrames = 60;

void BM_PondFrame(benchmark::State& state) {
    const int index = int(state.range(0));
    const QSize size(int(state.range(1)), int(state.range(2)));
    const Engine start = withWaves(index);
    Engine e = start;
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    const PondPainter painter(e, QRectF(4, 4, size.width() - 8, size.height() - 8), true);
    auto frame = [&] {
        img.fill(0xFF030A0B);
        QPainter p(&img);
        painter.paint(p);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    };
    int k = 0;
    auto advance = [&] {
        if (++k == kCycleFrames) {
            k = 0;
            e = start;
        } else {
            e.update(Engine::kTickSeconds);
        }
    };
    for (int i = 0; i < kCycleFrames; ++i) {
        frame();
        advance();
    }
    size_t waves = 0;
    for (auto _ : state) {
        frame();
        state.PauseTiming();
        waves += e.waves.size();
        advance();
        state.ResumeTiming();
    }
    state.counters["waves"] = double(waves) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["reeds"] = double(e.reeds.size());
}

void BM_TitleFrame(benchmark::State& state) {
    Engine e(0);
    QImage img(640, 900, QImage::Format_ARGB32_Premultiplied);
    const PondPainter painter(e, QRectF(4, 4, 632, 892), false);
    for (int i = 0; i < kCycleFrames; ++i) {
        img.fill(0xFF030A0B);
        QPainter p(&img);
        painter.paint(p);
        e.update(Engine::kTickSeconds);
    }
    for (auto _ : state) {
        img.fill(0xFF030A0B);
        QPainter p(&img);
        painter.paint(p);
        p.end();
        e.update(Engine::kTickSeconds);
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_Backdrop(benchmark::State& state) {
    QImage img(640, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        paintBackdrop(p, QSizeF(640, 900));
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_KnockRingCharging(benchmark::State& state) {
    Engine e(3);
    e.startCharge();
    for (int i = 0; i < 30; ++i) e.update(Engine::kTickSeconds);
    QImage img(84, 84, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        paintKnockRing(p, QSizeF(84, 84), e);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

}  // namespace

BENCHMARK(BM_PondFrame)
    ->ArgNames({"level_index", "w", "h"})
    ->Args({76, 640, 900})
    ->Args({76, 1440, 900})
    ->Args({77, 640, 900})
    ->Args({77, 1440, 900})
    ->Args({0, 640, 900})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backdrop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnockRingCharging)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
