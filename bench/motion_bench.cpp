// Frame times of the navigator's animations at 1440 x 900 on the offscreen
// raster: a standard page transition, a card page growing out of its card
// (the soft card morph) and a preview morphing out of a card. Each run steps
// the animation through 60 frames and paints the whole window for each;
// the counters give the median and the worst frame in milliseconds.
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include "theme/fonts.h"
#include "theme/motion.h"
#include "theme/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/navigator.h"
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
    Stage() {
        TovraContext::applyAppTheme(false);
        nav.resize(1440, 900);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav.push(new Route(o, [this](Route&) { return dashboard(&card); }));
        nav.show();
        Navigator::setRoot(&nav);
        QApplication::processEvents();
        Motion::settleAll();
        frame = QImage(nav.size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~Stage() { Navigator::setRoot(nullptr); }

    // 60 frames over ms: step, then paint the whole window.
    std::vector<double> run(int ms) {
        std::vector<double> times;
        const double step = ms / 60.0;
        double at = 0;
        int stepped = 0;
        for (int i = 0; i < 60; ++i) {
            at += step;
            const int next = std::min(ms - 1, int(at));
            clock.advance(next - stepped);
            stepped = next;
            QElapsedTimer t;
            t.start();
            {
                QPainter p(&frame);
                nav.render(&p);
            }
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        clock.advance(ms);
        return times;
    }

    SteppingAnimationDriver clock;
    Navigator nav;
    QWidget* card = nullptr;
    QImage frame;
};

void report(benchmark::State& state, std::vector<double> all) {
    std::sort(all.begin(), all.end());
    state.counters["median_ms"] = all[all.size() / 2];
    state.counters["worst_ms"] = all.back();
    state.counters["frames"] = double(all.size());
}

}  // namespace

static void BM_PageTransitionFrames(benchmark::State& state) {
    Stage s;
    std::vector<double> all;
    for (auto _ : state) {
        s.nav.push(new Route(Route::Options{}, [](Route&) { return dashboard(nullptr); }));
        const auto t = s.run(TovraMotion::pageForward);
        all.insert(all.end(), t.begin(), t.end());
        s.nav.pop();
        s.clock.advance(TovraMotion::pageReverse);
    }
    report(state, all);
}
BENCHMARK(BM_PageTransitionFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_CardPageMorphFrames(benchmark::State& state) {
    Stage s;
    std::vector<double> all;
    for (auto _ : state) {
        const QRectF r = TovraCardFlight::rectOf(s.card);
        TovraCardMorph::pushCardPage(s.card, [](Route&) { return dashboard(nullptr); }, QStringLiteral("/bench"),
                                     TovraCardFlight::snapshotNow(s.card, r), r);
        const auto t = s.run(TovraMotion::cardPageForward);
        all.insert(all.end(), t.begin(), t.end());
        s.nav.pop();
        const auto back = s.run(TovraMotion::cardPageReverse);
        all.insert(all.end(), back.begin(), back.end());
    }
    s.frame.save(QStringLiteral("motion_bench_card_page.png"));
    report(state, all);
}
BENCHMARK(BM_CardPageMorphFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_PreviewMorphFrames(benchmark::State& state) {
    Stage s;
    std::vector<double> all;
    for (auto _ : state) {
        const QRectF r = TovraCardFlight::rectOf(s.card);
        TovraCardMorph::pushPreview(s.card, QColor::fromRgba(0x66000000), [] { return new QLabel(QStringLiteral("预览")); },
                                    r);
        const auto t = s.run(TovraMotion::cardMorphForward);
        all.insert(all.end(), t.begin(), t.end());
        s.nav.pop();
        s.clock.advance(TovraMotion::cardMorphReverse);
    }
    report(state, all);
}
BENCHMARK(BM_PreviewMorphFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installTovraFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
