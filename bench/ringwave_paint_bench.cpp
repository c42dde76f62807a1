// One pond frame of the ring-wave game on the densest rows: level 77 (161
// reeds, an echo stone, a vortex) and level 78 (153 reeds, a rock, a
// current), each with three step waves out, at 640 x 900 and 1440 x 900.
// Also the title frame and the knock ring.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "games/ridezidaru/engine.h"
#include "games/ridezidaru/pond_painter.h"

using namespace ridezidaru;

namespace {

Engine withWaves(int index) {
    Engine e(index);
    const int route[][2] = {{1, 0}, {1, 0}, {1, 0}};
    for (const auto& s : route) {
        e.step(s[0], s[1]);
        for (int i = 0; i < 9; ++i) e.update(Engine::kTickSeconds);
    }
    return e;
}

void BM_PondFrame(benchmark::State& state) {
    const int index = int(state.range(0));
    const QSize size(int(state.range(1)), int(state.range(2)));
    Engine e = withWaves(index);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    const PondPainter painter(e, QRectF(4, 4, size.width() - 8, size.height() - 8), true);
    for (auto _ : state) {
        img.fill(0xFF030A0B);
        QPainter p(&img);
        painter.paint(p);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
        state.PauseTiming();
        e.update(Engine::kTickSeconds);
        state.ResumeTiming();
    }
    state.counters["waves"] = double(e.waves.size());
    state.counters["reeds"] = double(e.reeds.size());
}

void BM_TitleFrame(benchmark::State& state) {
    Engine e(0);
    QImage img(640, 900, QImage::Format_ARGB32_Premultiplied);
    const PondPainter painter(e, QRectF(4, 4, 632, 892), false);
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
