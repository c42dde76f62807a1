// Frame times of the navigator's animations at 1440 x 900 on the offscreen
// raster: a standard page transition, a card page growing out of its card
// (the soft card morph) and a preview morphing out of a card. Each run steps
// the animation through 60 frames after the window has painted its resting
// state once, as it has on screen before any tap. A frame is the motion
// layer's tick and the repaint it asks for, which the event loop paints into
// the window's backing store as it would on screen (painting the window a
// second time into an image would count every frame twice). The counters
// give the median and the worst frame in milliseconds, wall and process CPU,
// the frames of 8 ms or more, the CPU time of the UI thread alone (Qt's
// raster engine spreads large blends over a thread pool; on a loaded machine
// the UI thread's own time is the steadier figure), and the set-up (the push
// or pop call, which takes the pictures, and the events it posts)
// separately: it runs on the tap, before the first frame. The morphs run in
// the light and the dark palette.
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <benchmark/benchmark.h>
#include <vector>

#include "theme/fonts.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "toolkit/stepping_driver.h"
#include "widgets/card_flight.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"

namespace {

class Page : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(this).bg);
    }
};

// A page of 24 glass cards and buttons, like a home dashboard.
QWidget* dashboard(QWidget** firstCard) {
    auto* page = new Page;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(40, 40, 40, 40);
    grid->setSpacing(24);
    for (int i = 0; i < 24; ++i) {
        QWidget* w = nullptr;
        if (i % 3 == 2) {
            w = new TovraButton(QStringLiteral("打开"), TovraButtonStyle(i % 7));
        } else {
            auto* card = new TovraCard(new QLabel(QStringLiteral("卡片 %1").arg(i)));
            card->setTappable(true);
            card->setPadding(QMargins(16, 12, 16, 12));
            if (firstCard && !*firstCard) *firstCard = card;
            w = card;
        }
        grid->addWidget(w, i / 4, i % 4);
    }
    return page;
}

struct Stage {
    explicit Stage(bool dark = false) {
        TovraContext::applyAppTheme(dark);
        nav.resize(1440, 900);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav.push(new Route(o, [this](Route&) { return dashboard(&card); }));
        nav.show();
        Navigator::setRoot(&nav);
        QApplication::processEvents();
        Motion::settleAll();
        frame = QImage(nav.size(), QImage::Format_ARGB32_Premultiplied);
        paint();
    }
    ~Stage() { Navigator::setRoot(nullptr); }

    // The whole window into `frame`: its resting state, and the saved picture.
    void paint() {
        QPainter p(&frame);
        nav.render(&p);
    }

    // 60 frames over ms: step, then paint the whole window.
    void run(int ms) {
        const double step = ms / 60.0;
        double at = 0;
        int stepped = 0;
        for (int i = 0; i < 60; ++i) {
            at += step;
            const int next = std::min(ms - 1, int(at));
            Timing t;
            clock.advance(next - stepped);
            t.stop(wall, cpu, &mainCpu);
            stepped = next;
            saveFrame();
        }
        clock.advance(ms);
    }

    // MOTION_BENCH_FRAMES=<folder>: every frame of the first run saved there
    // (to compare the look of two builds); slows the run, so not for figures.
    void saveFrame() {
        static const QString folder = qEnvironmentVariable("MOTION_BENCH_FRAMES");
        if (folder.isEmpty() || saved >= 120) return;
        nav.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(saved++, 3, 10, QLatin1Char('0')));
    }
    QString name;
    int saved = 0;

    // Times a set-up call (a push or a pop).
    template <typename F>
    void setUp(F&& f) {
        Timing t;
        f();
        // The events the tap posted (layouts, the new route's show) run
        // before the animation's first tick, as they do on screen.
        QApplication::processEvents();
        t.stop(setupWall, setupCpu);
    }

    struct Timing {
        QElapsedTimer wallTimer;
        double cpu0, thr0;
        Timing() : cpu0(processCpuMs()), thr0(threadCpuMs()) { wallTimer.start(); }
        void stop(std::vector<double>& w, std::vector<double>& c, std::vector<double>* m = nullptr) {
            w.push_back(wallTimer.nsecsElapsed() / 1e6);
            c.push_back(processCpuMs() - cpu0);
            if (m) m->push_back(threadCpuMs() - thr0);
        }
    };
    static double threadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    }
    static double processCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    }

    void report(benchmark::State& state) {
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
        state.counters["median_ms"] = median(wall);
        state.counters["worst_ms"] = worst(wall);
        state.counters["median_cpu_ms"] = median(cpu);
        state.counters["worst_cpu_ms"] = worst(cpu);
        state.counters["median_main_cpu_ms"] = median(mainCpu);
        state.counters["worst_main_cpu_ms"] = worst(mainCpu);
        state.counters["setup_worst_ms"] = worst(setupWall);
        state.counters["setup_worst_cpu_ms"] = worst(setupCpu);
        state.counters["frames"] = double(wall.size());
        state.counters["frames_over_8ms"] =
            double(std::count_if(wall.begin(), wall.end(), [](double ms) { return ms >= 8; }));
    }

    std::vector<double> wall, cpu, mainCpu, setupWall, setupCpu;

    SteppingAnimationDriver clock;
    Navigator nav;
    QWidget* card = nullptr;
    QImage frame;
};

}  // namespace

static void BM_PageTransitionFrames(benchmark::State& state) {
    Stage s;
    for (auto _ : state) {
        s.setUp([&] { s.nav.push(new Route(Route::Options{}, [](Route&) { return dashboard(nullptr); })); });
        s.run(TovraMotion::pageForward);
        s.setUp([&] { s.nav.pop(); });
        s.run(TovraMotion::pageReverse);
    }
    s.report(state);
}
BENCHMARK(BM_PageTransitionFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_CardPageMorphFrames(benchmark::State& state) {
    Stage s(state.range(0) != 0);
    s.name = QStringLiteral("card-page-") + (state.range(0) ? QStringLiteral("dark") : QStringLiteral("light"));
    for (auto _ : state) {
        s.setUp([&] {
            const QRectF r = TovraCardFlight::rectOf(s.card);
            TovraCardMorph::pushCardPage(s.card, [](Route&) { return dashboard(nullptr); }, QStringLiteral("/bench"),
                                         TovraCardFlight::snapshotNow(s.card, r), r);
        });
        s.run(TovraMotion::cardPageForward);
        s.setUp([&] { s.nav.pop(); });
        s.run(TovraMotion::cardPageReverse);
    }
    s.paint();
    s.frame.save(state.range(0) ? QStringLiteral("motion_bench_card_page_dark.png")
                                : QStringLiteral("motion_bench_card_page.png"));
    s.report(state);
}
BENCHMARK(BM_CardPageMorphFrames)->ArgName("dark")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_PreviewMorphFrames(benchmark::State& state) {
    Stage s(state.range(0) != 0);
    s.name = QStringLiteral("preview-") + (state.range(0) ? QStringLiteral("dark") : QStringLiteral("light"));
    for (auto _ : state) {
        s.setUp([&] {
            const QRectF r = TovraCardFlight::rectOf(s.card);
            TovraCardMorph::pushPreview(s.card, QColor::fromRgba(0x66000000),
                                        [] { return new QLabel(QStringLiteral("预览")); }, r);
        });
        s.run(TovraMotion::cardMorphForward);
        s.setUp([&] { s.nav.pop(); });
        s.run(TovraMotion::cardMorphReverse);
    }
    s.report(state);
}
BENCHMARK(BM_PreviewMorphFrames)->ArgName("dark")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installTovraFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
