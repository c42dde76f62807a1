// One frame of the daily-sign dialog at 1440 x 900 on the offscreen raster:
// in the middle of the card's turn (the face drawn through its perspective
// transform, the light bands over it) and in the middle of the reveal (the
// staged items, the handwritten title, the beam and the sparkles).
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "cards/card_catalog.h"
#include "fortune/sign_dialog_controller.h"
#include "fortune/ui/sign_dialog.h"
#include "services/api.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/stepping_driver.h"

namespace {

struct FortuneBenchStage {
    FortuneBenchStage() {
        // A good sign of today and the day's card, stored, so nothing is
        // drawn or asked for and every run shows the same frame.
        const QString value = Clock::dayKey(Clock::today()) + QStringLiteral(":1:0:guest");
        QCoro::waitFor(Prefs::setString(QStringLiteral("tovra_checkin_fortune"), value));
        QCoro::waitFor(CardCatalog::ensureLoaded());
        const QList<CardFace> cards = CardCatalog::all();
        if (!cards.isEmpty())
            QCoro::waitFor(Prefs::setString(QStringLiteral("tovra_cards_today"),
                                            AppState::_cardDayKey(Clock::now()) + u':' + cards.first().id));
        // Made only now: it reads the stored sign as it opens.
        dialog = std::make_unique<SignDialog>();
        dialog->resize(1440, 900);
        dialog->show();
        QApplication::processEvents();
        frame = QImage(dialog->size(), QImage::Format_ARGB32_Premultiplied);
        clock.advance(0);
        clock.advanceInFrames(600);
    }
    void at(int msIntoTurn) {
        // Back to the cover, then turn again to the given moment.
        SignDialogController* c = dialog->controller();
        clock.advanceInFrames(2000);
        if (c->front()) c->onCardTap();
        clock.advanceInFrames(800);
        c->onCardTap();
        clock.advance(0);
        clock.advanceInFrames(msIntoTurn, 10);
        QApplication::processEvents();
    }
    SteppingAnimationDriver clock;
    std::unique_ptr<SignDialog> dialog;
    QImage frame;
};

}  // namespace

static void BM_SignFlipFrame(benchmark::State& state) {
    TovraContext::applyAppTheme(state.range(0) != 0);
    FortuneBenchStage s;
    s.at(200);  // 200 ms into the 560-ms turn: the front, tilted
    for (auto _ : state) {
        QPainter p(&s.frame);
        s.dialog->render(&p);
    }
    s.frame.save(QStringLiteral("fortune_bench_flip.png"));
}
BENCHMARK(BM_SignFlipFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_SignRevealFrame(benchmark::State& state) {
    TovraContext::applyAppTheme(state.range(0) != 0);
    FortuneBenchStage s;
    s.at(240 + 400);  // 400 ms into the reveal: beam, sparkles, items mid-way
    for (auto _ : state) {
        QPainter p(&s.frame);
        s.dialog->render(&p);
    }
    s.frame.save(QStringLiteral("fortune_bench_reveal.png"));
}
BENCHMARK(BM_SignRevealFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    qputenv("TOVRA_AI_GATEWAY", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    installTovraFonts();
    QCoro::waitFor(Prefs::init(home.path() + QStringLiteral("/tovra.db")));
    // Nothing leaves the machine: the back end and the gateway are unreachable.
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    CardCatalog::setStorageBase(QStringLiteral("http://127.0.0.1:9"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
