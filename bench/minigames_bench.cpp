// One frame of each real-time mini-game in its busiest state must stay far
// below a frame budget: the charge-and-jump game charging with full particle
// and float lists, the ball game on a long frame (two physics sub-steps)
// with four gaps, sparks and texts in flight. And one animated frame of each
// board game's page at 1440 × 900 (the board repainted mid-animation: tiles
// sliding and growing, the snake's step, a tile gliding, cards turning),
// timed on the offscreen raster with time stepped by 16 ms a frame; the
// tile-stack game's 300-tile level and the 15 x 15 nonogram panning too.
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <functional>

#include "games/g2048/g2048_game.h"
#include "games/g2048/ui/game_2048_page.h"
#include "games/jump_game.h"
#include "games/memory/memory_game.h"
#include "games/memory/ui/game_memory_page.h"
#include "games/nono_game.h"
#include "games/peng_game.h"
#include "games/sheep_game.h"
#include "games/ui/game_nono_page.h"
#include "games/ui/game_sheep_page.h"
#include "games/ui/game_jump_page.h"
#include "games/peng_painter.h"
#include "games/ui/game_peng_page.h"
#include "games/slide/slide_game.h"
#include "games/slide/ui/game_slide_page.h"
#include "games/snake/snake_game.h"
#include "games/snake/ui/game_snake_page.h"
#include "services/api.h"
#include "theme/fonts.h"
#include "toolkit/stepping_driver.h"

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

// Renders the board of a page at 1440 × 900 each frame; `step` keeps an
// animation running (a new move when the last one has settled).
void runBoardFrames(benchmark::State& state, QWidget* page, QWidget* board, const std::function<void(int)>& step) {
    SteppingAnimationDriver clock;
    page->resize(1440, 900);
    page->show();
    QApplication::processEvents();
    QImage frame(page->size() * page->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(page->devicePixelRatio());
    page->render(&frame);
    const QPoint at = board->mapTo(page, QPoint(0, 0));
    int n = 0;
    for (auto _ : state) {
        // Only the frame's painting is timed: the page on screen would paint it once.
        state.PauseTiming();
        step(n++);
        clock.advance(16);
        state.ResumeTiming();
        board->render(&frame, at, QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["board_px"] = double(board->width() * board->height());
}

void BM_2048AnimatedFrame(benchmark::State& state) {
    Game2048Page page(silent(), 5);
    G2048Game& g = page.game();
    const int dirs[][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
    int d = 0;
    runBoardFrames(state, &page, page.board(), [&](int) {
        if (page.board()->animating()) return;
        if (g.over()) g.newGame();
        for (int tries = 0; tries < 4 && !g.move(dirs[d % 4][0], dirs[d % 4][1]); ++tries) ++d;
        ++d;
    });
}
BENCHMARK(BM_2048AnimatedFrame)->Unit(benchmark::kMicrosecond);

void BM_SnakeFrame(benchmark::State& state) {
    GameSnakePage page(silent(), 5);
    SnakeGame& g = page.game();
    // A long body winding over the board, stepped every frame.
    QList<SnakePoint> body;
    for (int y = 2; y < 15; ++y)
        for (int x = 0; x < 12; ++x) body.append({(y % 2) ? 13 - x : 2 + x, y});
    runBoardFrames(state, &page, page.board(), [&](int n) {
        const int k = n % 60;
        g.setSnake(body.mid(k, 90), {1, 0});
        g.setFood({16, 16});
    });
}
BENCHMARK(BM_SnakeFrame)->Unit(benchmark::kMicrosecond);

void BM_SlideAnimatedFrame(benchmark::State& state) {
    GameSlidePage page(silent(), 5);
    SlideGame& g = page.game();
    g.setDifficulty(QStringLiteral("hard"));
    const int keys[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
    runBoardFrames(state, &page, page.board(), [&](int n) {
        if (page.board()->animating()) return;
        if (g.won()) g.newGame();
        g.key(keys[(n / 7) % 4], false);
    });
}
BENCHMARK(BM_SlideAnimatedFrame)->Unit(benchmark::kMicrosecond);

void BM_MemoryAnimatedFrame(benchmark::State& state) {
    GameMemoryPage page(silent(), 5);
    MemoryGame& g = page.game();
    g.setDifficulty(QStringLiteral("hard"));
    runBoardFrames(state, &page, page.board(), [&](int n) {
        // Two cards turning at any time: a miss, its turn-back, the next.
        if (g.busy() || n % 24 != 0) return;
        if (g.won() || g.found() > 0) g.newGame();
        const int a = (n / 24) % 20;
        int b = (a + 1) % 20;
        if (g.cards()[b].pair == g.cards()[a].pair) b = (b + 1) % 20;
        g.flip(a);
        g.flip(b);
    });
}
BENCHMARK(BM_MemoryAnimatedFrame)->Unit(benchmark::kMicrosecond);

// The tile-stack stage on the 300-tile level: the whole pile, a tile taken
// every few frames (its ghost fading, triples clearing in the bar).
void BM_SheepLevelFrame(benchmark::State& state) {
    GameSheepPage page(silent(), 5);
    SheepGame& g = page.game();
    auto toLevelTwo = [&] {
        g.newGame();
        for (int id : g.peelIds()) g.pick(id, page.stage()->geom());
        g.fireNextLevelForTests();
    };
    int taken = 0;
    runBoardFrames(state, &page, page.stage(), [&](int n) {
        if (n == 0 || taken >= 60) {
            toLevelTwo();
            taken = 0;
        }
        if (n % 4 == 0) g.pick(g.peelIds()[taken++], page.stage()->geom());
    });
    state.counters["tiles"] = double(g.tiles().size());
}
BENCHMARK(BM_SheepLevelFrame)->Unit(benchmark::kMicrosecond);

// The 15 x 15 nonogram in its pan-and-zoom view, panned a little every frame.
void BM_NonoPanFrame(benchmark::State& state) {
    GameNonoPage page(silent(), 5);
    NonoGame& g = page.game();
    g.changeDiff(QStringLiteral("hard"));
    for (int r = 0; r < g.n(); r += 2)
        for (int c = 0; c < g.n(); ++c)
            if (g.solution()[r][c]) g.tap(r, c);
            else g.mark(r, c);
    runBoardFrames(state, &page, page.board(), [&](int n) { page.board()->panBy(QPointF(n % 20 < 10 ? 3 : -3, 1 - (n % 3))); });
    state.counters["viewer"] = page.board()->inViewer() ? 1 : 0;
}
BENCHMARK(BM_NonoPanFrame)->Unit(benchmark::kMicrosecond);

// The jump board charging, with every float and particle the game keeps in the air.
void BM_JumpBusyFrame(benchmark::State& state) {
    GameJumpPage page(silent(), 11, {});
    JumpGame& g = page.game();
    runBoardFrames(state, &page, page.board(), [&](int n) {
        if (n == 0) g.pressDown();
        if (g.phase() != QStringLiteral("charge")) {
            g.newGame();
            g.pressDown();
        }
        if (g.particles().size() < JumpGame::kMaxParticles) g.burst(int(JumpGame::kMaxParticles - g.particles().size()));
        while (g.floats().size() < JumpGame::kMaxFloats) g.addFloat(QStringLiteral("+2 连击"), true);
    });
}
BENCHMARK(BM_JumpBusyFrame)->Unit(benchmark::kMicrosecond);

// The ball frame in play with three balls, the warning arc up, sparks and texts in flight.
void BM_PengBusyFrame(benchmark::State& state) {
    GamePengPage page(silent(), 11);
    PengGame& g = page.game();
    const QColor spark(0xE1, 0x87, 0x3B);
    runBoardFrames(state, &page, page.board(), [&](int n) {
        if (n == 0 || g.phase() != QStringLiteral("play")) {
            g.newGame(true);
            g.gapsForTests() = {{0, 0.02, g.now()}, {3.2, 0.02, g.now()}};
        }
        while (!g.balls().isEmpty() && g.balls().size() < 3) {
            PengBall b = g.balls().last();
            b.x += 30;
            b.vx = -b.vx;
            g.ballsForTests().append(b);
        }
        // Inside the three seconds before the next gap, so the warning arc and its glow are drawn.
        if (g.gapClock() < PengGame::kGapEveryMs - 2500 || g.gapClock() > PengGame::kGapEveryMs - 500)
            g.setGapClockForTests(PengGame::kGapEveryMs - 2500);
        while (g.parts().size() < 120) g.burst(spark, 16, g.layout().width / 2, g.layout().height / 2);
        while (g.floats().size() < 8) g.addFloat(QStringLiteral("+2"), spark, g.layout().width / 2, g.layout().height / 2);
    });
    state.counters["warning"] = PengPainter::warningAngle(g.frame()) ? 1 : 0;
}
BENCHMARK(BM_PengBusyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installTovraFonts();
    // The pages report presence: let it fail at once on a closed port.
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9/plenkapi"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
