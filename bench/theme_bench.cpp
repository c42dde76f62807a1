// Cost of the theme work that runs on the UI thread: accent extraction from a
// large photo, a repeated ambient report, building a theme and painting card
// shadows.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "theme/ambient_palette.h"
#include "theme/app_theme.h"
#include "theme/shadow_painter.h"

static void BM_ExtractAccentColor(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = w * 2 / 3;
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgb((x * 7) & 255, (y * 3) & 255, ((x + y) * 5) & 255);
    }
    for (auto _ : state) benchmark::DoNotOptimize(extractAccentColor(img));
}
BENCHMARK(BM_ExtractAccentColor)->Arg(1200)->Arg(6000)->Unit(benchmark::kMicrosecond);

static void BM_AmbientApplySameSeed(benchmark::State& state) {
    const QColor seed(0xE0, 0x78, 0x3C);
    AmbientPalette::apply(seed);
    for (auto _ : state) AmbientPalette::apply(seed);
}
BENCHMARK(BM_AmbientApplySameSeed);

static void BM_AmbientApplyNewSeed(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) AmbientPalette::apply(QColor::fromHsv(i++ % 360, 200, 200));
}
BENCHMARK(BM_AmbientApplyNewSeed)->Unit(benchmark::kMicrosecond);

static void BM_BuildTheme(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(buildTovraTheme(TovraColors::darkPalette()).styleSheet());
}
BENCHMARK(BM_BuildTheme)->Unit(benchmark::kMicrosecond);

static void BM_CardShadow(benchmark::State& state) {
    QImage target(400, 300, QImage::Format_ARGB32_Premultiplied);
    const TovraShadows shadows = AppShadows::card(TovraColors::lightPalette());
    for (auto _ : state) {
        QPainter p(&target);
        TovraShadowPainter::paint(p, QRectF(40, 40, 320, 200), 22, shadows);
    }
}
BENCHMARK(BM_CardShadow)->Unit(benchmark::kMicrosecond);

// A screen of cards, every one of its own height, painted again as a scroll
// would: more shadows than any cache of whole pictures could keep.
static void BM_CardShadowsOfManyHeights(benchmark::State& state) {
    QImage target(1440, 900, QImage::Format_ARGB32_Premultiplied);
    const TovraShadows shadows = AppShadows::card(TovraColors::lightPalette());
    for (auto _ : state) {
        QPainter p(&target);
        for (int i = 0; i < 24; ++i)
            TovraShadowPainter::paint(p, QRectF(40 + (i % 4) * 350, 30 + (i / 4) * 140, 320, 180 + i * 11), 22, shadows);
    }
    state.counters["cards"] = 24;
}
BENCHMARK(BM_CardShadowsOfManyHeights)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
