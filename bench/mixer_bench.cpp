// The ambient mixer through the real Qt audio layer, pulled by a null sink:
// the mixing cost of six loops per second of audio, the time a mix of six
// sounds takes to start (read, decode, first gains, resume), and one frame
// of the mixer's page at 1440 x 900 while six tracks play and the header
// clock and the pomodoro chip run, with the share of the page that one
// second of clock and chip updates repaints; one frame of the pomodoro
// card with its ring while a phase runs; and one frame of the breathing
// dialog over the window while the guide breathes.
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>

#include "services/prefs.h"
#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/stepping_driver.h"
#include "toolkit/ui/navigator.h"
#include "velmor/pomodoro_state.h"
#include "velmor/ui/breathing_page.h"
#include "velmor/ui/pomodoro_card.h"
#include "velmor/ui/quelt_controls.h"
#include "velmor/ui/velmor_page.h"
#include "services/qt_audio.h"
#include "toolkit/ordered_json.h"
#include "velmor/quelt_controller.h"

namespace {

const QStringList kSix{"rain", "forest", "ocean", "cafe", "fire", "stream"};

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

QString storageFile(const QString& id) {
    return QStringLiteral(TOVRA_AMBIENT_DIR "/") + id + QStringLiteral(".ogg");
}

void BM_MixSixLoopsOneSecond(benchmark::State& state) {
    QtAudioLayer layer(QtAudioLayer::Output::None);
    std::vector<std::shared_ptr<AudioPlayer>> players;
    for (const QString& id : kSix) {
        auto p = layer.createPlayer();
        QCoro::waitFor(p->setSource(AudioSource::file(storageFile(id))));
        QCoro::waitFor(p->setLooping(true));
        QCoro::waitFor(p->setVolume(0.12));
        QCoro::waitFor(p->resume());
        players.push_back(p);
    }
    // The sink pulls in blocks of about 12 ms.
    constexpr int kBlock = 512;
    std::vector<float> out(2 * kBlock);
    double seconds = 0;
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state) {
        for (int done = 0; done < PcmClip::kRate; done += kBlock) layer.mixer().mix(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        seconds += 1.0;
    }
    state.counters["voices"] = layer.mixer().activeVoices();
    // Share of one core: CPU time of this thread per second of audio, so a
    // busy machine does not inflate it.
    state.counters["core_percent"] = 100.0 * (threadCpuSeconds() - cpuStart) / std::max(1.0, seconds);
}
BENCHMARK(BM_MixSixLoopsOneSecond)->Unit(benchmark::kMillisecond);

// A mix of six imported sounds, so the whole path runs without a network.
// cold: the controller's load with autoplay, players made, files read and
// decoded; warm: play again after a pause, players kept.
void BM_StartSixSoundMix(benchmark::State& state) {
    const bool warm = state.range(0) == 1;
    QTemporaryDir dir;
    QCoro::waitFor(Prefs::init(dir.path() + QStringLiteral("/tovra.ini")));
    const QString folder = QueltController::localFolder();
    QDir().mkpath(folder);
    OrderedJson locals = OrderedJson::array();
    QVariantList tracks;
    int n = 0;
    for (const QString& id : kSix) {
        const QString path = folder + QStringLiteral("/local_%1.ogg").arg(++n);
        QFile::remove(path);
        QFile::copy(storageFile(id), path);
        locals.append(OrderedJson::object({{"id", QStringLiteral("local:%1").arg(n)}, {"name", id}, {"path", path}}));
        tracks << QVariantMap{{"id", QStringLiteral("local:%1").arg(n)}, {"volume", 40}};
    }
    QCoro::waitFor(Prefs::setString(QueltController::kPrefix + QStringLiteral("locals"), locals.toJsonString()));
    if (warm) {
        // Players kept from an earlier play: only gains and resume.
        QueltController::resetForTests();
        QCoro::waitFor(QueltController::instance().send(QStringLiteral("load"), {{"tracks", tracks}, {"autoplay", false}}));
        QCoro::waitFor(QueltController::instance().send(QStringLiteral("play")));
        QCoro::waitFor(QueltController::instance().send(QStringLiteral("pause")));
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!warm) {
            AudioLayer::setInstance(std::make_unique<QtAudioLayer>(QtAudioLayer::Output::None));
            QueltController::resetForTests();
        }
        QueltController& q = QueltController::instance();
        state.ResumeTiming();
        const bool ok = warm ? QCoro::waitFor(q.send(QStringLiteral("play")))
                             : QCoro::waitFor(q.send(QStringLiteral("load"), {{"tracks", tracks}, {"autoplay", true}}));
        if (!ok || !q.playing()) state.SkipWithError("the mix did not start");
        state.PauseTiming();
        QCoro::waitFor(q.send(QStringLiteral("pause")));
        state.ResumeTiming();
    }
    QueltController::resetForTests();
    AudioLayer::setInstance(nullptr);
    Prefs::resetForTests();
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_StartSixSoundMix)->Arg(0)->Arg(1)->ArgName("warm")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Collects the window-space rectangles repainted under a widget.
class RepaintMeter : public QObject {
public:
    explicit RepaintMeter(QWidget* root) : m_root(root) {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    QRegion region;
    int events = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(o);
            // The region itself: its bounding box would join a clock and a
            // chip far apart into one large rectangle.
            const QRegion& painted = static_cast<QPaintEvent*>(e)->region();
            region += painted.translated(w->mapTo(m_root, QPoint(0, 0)));
            const QRect r = painted.boundingRect();
            ++events;
            if (qEnvironmentVariableIsSet("QUELT_BENCH_TRACE"))
                fprintf(stderr, "paint %s %s %dx%d\n", w->metaObject()->className(), qPrintable(w->objectName()), r.width(), r.height());
        }
        return false;
    }

private:
    QWidget* m_root;
};

// Arg 0: only the clock runs; arg 1: a pomodoro runs too (chip, rail card).
void BM_QueltPageFrameSixPlaying(benchmark::State& state) {
    const bool pomodoro = state.range(0) == 1;
    QTemporaryDir dir;
    QCoro::waitFor(Prefs::init(dir.path() + QStringLiteral("/tovra.ini")));
    const QString folder = QueltController::localFolder();
    QDir().mkpath(folder);
    OrderedJson locals = OrderedJson::array();
    QVariantList tracks;
    int n = 0;
    for (const QString& id : kSix) {
        const QString path = folder + QStringLiteral("/local_%1.ogg").arg(++n);
        QFile::remove(path);
        QFile::copy(storageFile(id), path);
        locals.append(OrderedJson::object({{"id", QStringLiteral("local:%1").arg(n)}, {"name", id}, {"path", path}}));
        tracks << QVariantMap{{"id", QStringLiteral("local:%1").arg(n)}, {"volume", 40}};
    }
    QCoro::waitFor(Prefs::setString(QueltController::kPrefix + QStringLiteral("locals"), locals.toJsonString()));
    AudioLayer::setInstance(std::make_unique<QtAudioLayer>(QtAudioLayer::Output::None));
    QueltController::resetForTests();
    PomodoroState::resetForTests();
    QueltController& q = QueltController::instance();
    QCoro::waitFor(q.initialize());
    if (!QCoro::waitFor(q.send(QStringLiteral("load"), {{"tracks", tracks}, {"autoplay", true}})) || !q.playing())
        state.SkipWithError("the mix did not start");
    if (pomodoro) PomodoroState::instance().start();

    VelmorPage page;
    page.resize(1440, 900);
    page.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    Motion::settleAll();
    QApplication::processEvents();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&frame);
        page.render(&p);
    }
    frame.save(pomodoro ? QStringLiteral("mixer_bench_quelt_page_pomodoro.png") : QStringLiteral("mixer_bench_quelt_page.png"));

    // One second of the live parts: the clock turns over once and the
    // pomodoro chip ticks four times.
    RepaintMeter meter(&page);
    const int refreshesBefore = page.home()->refreshCount();
    QList<QueltTopClock*> clocks = page.findChildren<QueltTopClock*>();
    Clock::setFixed(Clock::now());
    for (int i = 0; i < 4; ++i) {
        Clock::advance(250);
        if (pomodoro) PomodoroState::instance().tick();
        if (i == 3)
            for (QueltTopClock* c : clocks)
                if (c->isVisible()) c->tick();
        QApplication::processEvents();
    }
    Clock::reset();
    qint64 area = 0;
    for (const QRect& r : meter.region) area += qint64(r.width()) * r.height();
    state.counters["repaint_share_per_second"] = double(area) / (1440.0 * 900.0);
    state.counters["paint_events_per_second"] = meter.events;
    state.counters["page_refreshes_per_second"] = page.home()->refreshCount() - refreshesBefore;
    state.counters["tracks_playing"] = q.tracks().size();
    PomodoroState::instance().reset();
    QCoro::waitFor(q.send(QStringLiteral("pause")));
    QueltController::resetForTests();
    PomodoroState::resetForTests();
    Prefs::resetForTests();
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_QueltPageFrameSixPlaying)->Arg(0)->Arg(1)->ArgName("pomodoro")->Unit(benchmark::kMillisecond);

// One frame of the pomodoro card in a 1440 x 900 window while a focus phase
// runs: each iteration advances the phase by a tick, so the ring repaints
// with a new arc (and its halo) every time.
void BM_PomodoroRingFrameRunning(benchmark::State& state) {
    QTemporaryDir dir;
    QCoro::waitFor(Prefs::init(dir.path() + QStringLiteral("/tovra.ini")));
    PomodoroState::resetForTests();
    PomodoroState& pomo = PomodoroState::instance();
    pomo.ensureInit();
    Clock::setFixed(Clock::now());
    pomo.start();
    QWidget window;
    window.resize(1440, 900);
    auto* card = new PomodoroCard({.minHeight = 580}, &window);
    card->setGeometry(520, 100, 420, 700);
    window.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    Motion::settleAll();
    QImage frame(card->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (pomo.remaining() < 30) {
            pomo.reset();
            pomo.start();
        }
        Clock::advance(7000);
        pomo.tick();
        Motion::settleAll();
        QPainter p(&frame);
        card->render(&p);
    }
    frame.save(QStringLiteral("mixer_bench_pomodoro_card.png"));
    state.counters["ring_side"] = card->ring()->side();
    pomo.reset();
    Clock::reset();
    PomodoroState::resetForTests();
    Prefs::resetForTests();
}
BENCHMARK(BM_PomodoroRingFrameRunning)->Unit(benchmark::kMillisecond);

// One frame of the breathing dialog in a 1440 x 900 window: each iteration
// steps the guide by a frame, so the backdrop, the ring and the orb are
// painted at a new breath every time. Arg 0 also paints the whole window,
// the mixer page under the veil included; arg 1 is the live frame alone: the
// step and the window's repaint of what it marked dirty (the page, which is
// opaque, so nothing under it is painted).
void BM_BreathingPageFrame(benchmark::State& state) {
    QTemporaryDir dir;
    QCoro::waitFor(Prefs::init(dir.path() + QStringLiteral("/tovra.ini")));
    QueltController::resetForTests();
    PomodoroState::resetForTests();
    SteppingAnimationDriver driver;
    Navigator nav;
    nav.resize(1440, 900);
    Navigator::setRoot(&nav);
    Route::Options o;
    o.transition = Route::Transition::None;
    nav.push(new Route(o, [](Route&) { return new VelmorPage; }));
    nav.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto* velmor = nav.findChild<VelmorPage*>();
    velmor->home()->breathe();
    driver.advanceInFrames(1500);
    auto* page = nav.findChild<BreathingPage*>();
    if (!page) state.SkipWithError("the breathing page did not open");
    QImage frame(nav.size(), QImage::Format_ARGB32_Premultiplied);
    const bool live = state.range(0) == 1;
    for (auto _ : state) {
        // A step of the clock moves the guide and repaints what it marked
        // dirty on the window (the page) before it returns.
        driver.advance(16);
        if (live) continue;
        QPainter p(&frame);
        nav.render(&p);
    }
    {
        QPainter p(&frame);
        nav.render(&p);
    }
    frame.save(QStringLiteral("mixer_bench_breathing.png"));
    if (page) state.counters["orb_side"] = page->orb()->side();
    Navigator::setRoot(nullptr);
    QueltController::resetForTests();
    PomodoroState::resetForTests();
    Prefs::resetForTests();
}
BENCHMARK(BM_BreathingPageFrame)->Arg(0)->Arg(1)->ArgName("live")->Unit(benchmark::kMillisecond);

}  // namespace


int main(int argc, char** argv) {
    qputenv("TOVRA_TEST", "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    installTovraFonts();
    AudioLayer::setInstance(std::make_unique<QtAudioLayer>(QtAudioLayer::Output::None));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
