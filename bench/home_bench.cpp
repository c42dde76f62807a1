// The home page offscreen at 1440 x 900 (split layout beside the tablet
// sidebar's width) and 1024 x 768, stacked and split: the first paint (the
// page built, laid out and rendered, the background pictures already
// decoded) and one scroll frame (the scroll moved by one step and the whole
// page rendered, as the transparent scroll view repaints it all). A grid
// holding all thirteen card kinds is timed as well.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "home/ui/home_bento.h"
#include "home/home_bento_layout.h"
#include "home/ui/home_page.h"
#include "theme/ui/layout_scope.h"
#include "theme/fonts.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "home_background/ui/home_background.h"
#include "support/ui_thread_watch.h"

namespace {

// The page inside an area with the shell's layout scope (sidebar when the
// size asks for it), or alone (stacked).
struct Host {
    QWidget area;
    HomePage* page = nullptr;
    Host(QSize size, bool shell) {
        area.resize(size);
        QSize pageSize = size;
        if (shell) {
            auto* scope = TovraLayoutScope::install(&area);
            const TovraLayout l = TovraLayout::forSize(QSizeF(size));
            scope->setLayout(l);
            pageSize = QSize(int(l.width), size.height());
        }
        page = new HomePage(&area);
        page->resize(pageSize);
        area.show();
        page->relayout();
    }
};

void settle(HomePage& page) {
    page.relayout();
    for (int i = 0; i < 400; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        auto* bg = page.pageBackground();
        if (bg && bg->current() && bg->current()->hasPicture() && bg->fade() >= 1 && i > 20) break;
    }
}

// Warm the pictures once so every timed build finds them decoded.
void warm(QSize size, bool shell) {
    Host h(size, shell);
    settle(*h.page);
}

}  // namespace

static void BM_FirstPaint(benchmark::State& state) {
    const QSize size(int(state.range(0)), int(state.range(1)));
    const bool shell = state.range(2) != 0;
    warm(size, shell);
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto* h = new Host(size, shell);
        QPainter p(&frame);
        h->area.render(&p);
        p.end();
        state.PauseTiming();
        delete h;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaint)->Args({1440, 900, 0})->Args({1440, 900, 1})->Args({1024, 768, 0})->Args({1024, 768, 1})->Unit(benchmark::kMillisecond);

// The one clock parent and child share, in microseconds.
static qint64 homeBenchMonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// The same first paint in a fresh process (nothing decoded, no font or
// style warmed by an earlier page): each iteration starts this program
// again with --first-page-child, which times one page from the moment it is
// asked for (the application object and the fonts already set up, as when
// the app asks for its home page) and prints the figures. The time is wall
// time; the counters give the UI thread's and the whole process's CPU time
// over the same stretch, the time from spawning the child until the page
// was asked for (loader, application object, fonts: not part of the page),
// and the time until the page was painted again with its pictures in.
static void BM_FirstPaintFreshProcess(benchmark::State& state) {
    double uiCpu = 0, procCpu = 0, beforePage = 0, pictures = 0;
    int n = 0;
    for (auto _ : state) {
        const QStringList args = {QStringLiteral("--first-page-child"), QString::number(state.range(0)),
                                  QString::number(state.range(1)), QString::number(state.range(2)),
                                  QString::number(homeBenchMonotonicUs())};
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), args);
        child.waitForFinished(60000);
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 6 || f[0] != "first-page") {
            state.SkipWithError("the child printed no figure");
            break;
        }
        state.SetIterationTime(f[1].toDouble() / 1000.0);
        uiCpu += f[2].toDouble();
        procCpu += f[3].toDouble();
        beforePage += f[4].toDouble();
        pictures += f[5].toDouble();
        ++n;
    }
    if (n == 0) return;
    state.counters["uiCpuMs"] = uiCpu / n;
    state.counters["processCpuMs"] = procCpu / n;
    state.counters["spawnToAskedMs"] = beforePage / n;
    state.counters["picturesInMs"] = pictures / n;
}
BENCHMARK(BM_FirstPaintFreshProcess)->Args({1440, 900, 1})->Args({1024, 768, 0})->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

namespace {
// Every background layer of the page has its picture.
bool homeBenchPicturesIn(HomePage& page) {
    for (auto* bg : page.findChildren<TovraAmbientBackground*>())
        if (!bg->current() || !bg->current()->hasPicture() || bg->fade() < 1) return false;
    return true;
}

// Out of line, so a profiler can single the timed part out.
[[gnu::noinline]] std::unique_ptr<Host> homeBenchFirstPage(QSize size, bool shell, QImage& frame) {
    auto h = std::make_unique<Host>(size, shell);
    QPainter p(&frame);
    h->area.render(&p);
    return h;
}

int firstPageChild(char** argv) {
    const QSize size(std::atoi(argv[2]), std::atoi(argv[3]));
    const bool shell = std::atoi(argv[4]) != 0;
    const qint64 spawned = std::atoll(argv[5]);
    // The window's picture exists before the page is asked for (the splash
    // painted into it), so its memory is not first touched by the page.
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    const double asked = double(homeBenchMonotonicUs() - spawned) / 1e3;
    const double cpu0 = double(UiThreadWatch::cpuNs()) / 1e6, proc0 = processCpuMs();
    QElapsedTimer t;
    t.start();
    std::unique_ptr<Host> host = homeBenchFirstPage(size, shell, frame);
    Host& h = *host;
    const double wall = double(t.nsecsElapsed()) / 1e6;
    const double cpu = double(UiThreadWatch::cpuNs()) / 1e6 - cpu0, proc = processCpuMs() - proc0;
    const QByteArray shots = qgetenv("TOVRA_HOME_BENCH_SHOTS");
    const QImage first = shots.isEmpty() ? QImage() : frame.copy();
    // Then until the pictures are in, painted.
    while (!homeBenchPicturesIn(*h.page) && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    {
        QPainter p(&frame);
        h.area.render(&p);
    }
    const double pictures = double(t.nsecsElapsed()) / 1e6;
    // Both pictures on request, to compare them pixel for pixel.
    if (!shots.isEmpty()) {
        first.save(QString::fromLocal8Bit(shots) + QStringLiteral("-first.png"));
        frame.save(QString::fromLocal8Bit(shots) + QStringLiteral("-pictures.png"));
    }
    std::printf("first-page %.3f %.3f %.3f %.1f %.3f\n", wall, cpu, proc, asked, pictures);
    return 0;
}
}  // namespace

// Out of line, so a profiler can single the frames out.
[[gnu::noinline]] void paintFrame(QWidget& w, QImage& frame) {
    QPainter p(&frame);
    w.render(&p);
}

static void BM_ScrollFrame(benchmark::State& state) {
    const QSize size(int(state.range(0)), int(state.range(1)));
    const bool shell = state.range(2) != 0;
    Host h(size, shell);
    settle(*h.page);
    QScrollBar* bar = h.page->scrollArea()->verticalScrollBar();
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        bar->setValue(120 + (step++ % 2) * 16);
        paintFrame(h.area, frame);
    }
    frame.save(QStringLiteral("home_bench_%1x%2_%3.png").arg(size.width()).arg(size.height()).arg(shell ? "split" : "stacked"));
}
BENCHMARK(BM_ScrollFrame)->Args({1440, 900, 0})->Args({1440, 900, 1})->Args({1024, 768, 0})->Args({1024, 768, 1})->Unit(benchmark::kMillisecond);

// Every kind once, the four kinds without a slot below the table's ten.
static void BM_AllKindsGrid(benchmark::State& state) {
    QList<HomeSlot> all = HomeBentoLayout::table(HomeForm::wide);
    const HomeCardId extra[] = {HomeCardId::todo, HomeCardId::ledger, HomeCardId::calendar, HomeCardId::game};
    for (int i = 0; i < 4; ++i) all.append({extra[i], i == 3 ? QStringLiteral("g2048") : QString(), (i % 2) * 6, 14 + (i / 2) * 3, 6, 3});
    QWidget host;
    host.resize(1120, int(homeGridHeight(all)));
    for (const HomeCardPlacement& pl : HomeBentoLayout::layout(all, 12, 1120)) {
        QWidget* card = HomePage::cardFor(pl.slot, HomeForm::wide, &host);
        card->setGeometry(pl.rect.toAlignedRect());
    }
    host.show();
    QApplication::processEvents();
    QImage frame(host.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&frame);
        host.render(&p);
    }
}
BENCHMARK(BM_AllKindsGrid)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TOVRA_TEST", "1");
    QApplication app(argc, argv);
    installTovraFonts();
    TovraMotion::setReduced(true);
    if (argc == 6 && std::strcmp(argv[1], "--first-page-child") == 0) return firstPageChild(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// What one stacked 1440 x 900 frame is made of: page background, panel
// backdrop, grid, header, top bar.
static void BM_FrameParts(benchmark::State& state) {
    const QSize size(1440, 900);
    Host h(size, false);
    settle(*h.page);
    QWidget* parts[] = {h.page->pageBackground(), h.page->panelBackdrop(), (QWidget*)h.page->bento(), (QWidget*)h.page->header(), (QWidget*)h.page->topBar(), h.page->bento()->entranceAt(0), h.page->bento()->entranceAt(1)};
    const char* names[] = {"page background", "panel backdrop", "grid", "header", "top bar", "one empty card", "weather card"};
    state.SetLabel(names[state.range(0)]);
    QWidget* w = parts[state.range(0)];
    QImage frame(w->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&frame);
        w->render(&p);
    }
}
BENCHMARK(BM_FrameParts)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
