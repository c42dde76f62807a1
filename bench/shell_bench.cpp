// The root shell at 1440 x 900 offscreen: from the gate entering the shell
// (building it and letting the event loop lay it out) to its first painted
// frame; the first frame of a tab switch
// (both page pictures taken and the slide painted); and one frame in the
// middle of a slide.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "shell/root_shell.h"
#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/stepping_driver.h"

namespace {
QImage frameImage() { return QImage(1440, 900, QImage::Format_ARGB32_Premultiplied); }
}  // namespace

static void BM_EnterToFirstFrame(benchmark::State& state) {
    TovraContext::applyAppTheme(state.range(0) != 0);
    QImage frame = frameImage();
    for (auto _ : state) {
        RootShell shell(0);
        shell.resize(1440, 900);
        shell.show();
        // The layouts run from posted events: painting before them would
        // time a window that is not laid out yet.
        QApplication::processEvents();
        QPainter p(&frame);
        shell.render(&p);
        p.end();
        state.PauseTiming();
        shell.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnterToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_SwitchFirstFrame(benchmark::State& state) {
    SteppingAnimationDriver driver;
    RootShell shell(0);
    shell.resize(1440, 900);
    shell.show();
    QApplication::processEvents();
    shell.switchTo(1);
    driver.advanceInFrames(400);
    QImage frame = frameImage();
    int next = 0;
    for (auto _ : state) {
        shell.switchTo(next);
        QPainter p(&frame);
        shell.render(&p);
        p.end();
        state.PauseTiming();
        driver.advanceInFrames(400);
        next = 1 - next;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitchFirstFrame)->Unit(benchmark::kMillisecond);

static void BM_SlideFrame(benchmark::State& state) {
    SteppingAnimationDriver driver;
    RootShell shell(0);
    shell.resize(1440, 900);
    shell.show();
    QApplication::processEvents();
    shell.switchTo(1);
    driver.advanceInFrames(400);
    shell.switchTo(0);
    driver.advanceInFrames(100);
    QImage frame = frameImage();
    for (auto _ : state) {
        QPainter p(&frame);
        shell.render(&p);
    }
    frame.save(QStringLiteral("shell_bench_slide.png"));
}
BENCHMARK(BM_SlideFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installTovraFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
