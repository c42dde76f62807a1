// Frame rate of the web-view games at 1280 x 800 under a virtual display
// with software GL (Mesa llvmpipe), over 10 s of play each:
//   brake   runs driven by an autopilot in the page (speed up, brake, stop,
//           next run), so the scene moves all the time;
//   liquid  a merge cascade (scripts/with-display.sh starts the display).
// Prints frames per second and the longest frame of each; exits 0 and says
// so when no display can be had.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "games/brake_web.h"
#include "games/web_boot_state.h"
#include "games/liquid_web.h"
#include "games/ui/game_brake_web_page.h"
#include "games/ui/game_liquid_page.h"
#include "games/ui/game_web_view.h"
#include "state/app_state.h"

using namespace Qt::StringLiterals;

namespace {

bool benchWaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void benchSpin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QVariant benchEval(GameWebView* web, const QString& js) {
    QVariant out;
    bool done = false;
    [](GameWebView* w, QString s, QVariant* o, bool* d) -> QCoro::Task<> {
        *o = co_await w->evaluate(s);
        *d = true;
    }(web, js, &out, &done);
    benchWaitUntil([&] { return done; }, 10000);
    return out;
}

// Frame times in the page, from its own animation frames.
const QString kFrameProbe = uR"(
  (function () {
    const p = window.__probe = { n: 0, worst: 0, last: 0, on: false };
    function tick(t) {
      if (p.on) { if (p.last) { p.n++; p.worst = Math.max(p.worst, t - p.last); } p.last = t; }
      requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
  })();
)"_s;

void report(const char* name, GameWebView* web, double seconds, int gameFrames) {
    const QJsonObject probe =
        QJsonDocument::fromJson(benchEval(web, u"JSON.stringify(window.__probe)"_s).toString().toUtf8()).object();
    const double fps = probe.value(u"n"_s).toDouble() / seconds;
    std::printf("%-7s %6.1f frames/s (game loop %6.1f), longest frame %5.1f ms, %d s at 1280x800\n", name, fps,
                gameFrames / seconds, probe.value(u"worst"_s).toDouble(), int(seconds));
}

int benchBrake() {
    BrakeBundle::resetForTests();
    GameBrakeWebPage page;
    page.resize(1280, 800 + 64);  // the header above a 1280 x 800 game
    page.show();
    if (!benchWaitUntil([&] { return page.bootPhase() == 2 && !page.boot()->bootLoading(); }, 60000)) {
        std::printf("brake: did not boot (%s)\n",
                    page.boot()->bootError() ? qPrintable(*page.boot()->bootError()) : "still booting");
        return 1;
    }
    GameWebView* web = page.webView();
    benchEval(web, kFrameProbe);
    benchEval(web, uR"(
      (function auto() {
        const g = window.dazo;
        if (g.state === 'ready') window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space' }));
        if (g.state === 'drive') {
          let v = g.v, s = g.s;
          while (v > 0) { v -= g.surface.decel * (1 + 0.08 * (1 - v / 72)) / 120; if (v > 0) s += v / 120; }
          if (s + 2.2 >= g.zoneStart + 4.5) window.dispatchEvent(new KeyboardEvent('keyup', { code: 'Space' }));
        }
        if (g.state === 'done') window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter' }));
        requestAnimationFrame(auto);
      })();
    )"_s);
    benchSpin(1000);  // past the first run's start
    const int f0 = benchEval(web, u"window.__probe.on = true, window.dazo.frames"_s).toInt();
    QElapsedTimer t;
    t.start();
    benchSpin(10000);
    const int f1 = benchEval(web, u"window.dazo.frames"_s).toInt();
    report("brake", web, t.elapsed() / 1000.0, f1 - f0);
    return 0;
}

// The jelly game at a 1280 x 800 board: an autoplayer in the page drops
// each jelly where it melts with a neighbour, so melts and settling chains
// run back to back; a full board starts a new round.
int benchLiquid() {
    GameLiquidPage::setWebInTestsForTests(true);
    GameLiquidPage page;
    page.resize(1280, 900);
    page.show();
    if (!benchWaitUntil([&] { return page.webView() && !page.boot()->bootLoading(); }, 60000)) {
        std::printf("liquid: did not boot\n");
        return 1;
    }
    GameWebView* web = page.webView();
    web->setFixedSize(1280, 800);  // the benchmark's size, past the board's own limit
    benchSpin(500);
    benchEval(web, kFrameProbe);
    benchEval(web, uR"(
      (function () {
        const g = window.__gulu;
        g.startGame();
        setInterval(function () {
          if (g.state === 'over') { g.startNewRound('restart'); return; }
          if (g.phase !== 'aim') return;
          const cols = g.columns, v = g.current;
          let best = 0;
          for (let c = 0; c < cols.length; c++) {
            const col = cols[c], h = col.length;
            const match = (h && col[h - 1] === v) || (c > 0 && cols[c - 1][h] === v) || (c < cols.length - 1 && cols[c + 1][h] === v);
            if (match) { best = c; break; }
            if (h < cols[best].length) best = c;
          }
          const key = best < 2 ? 'ArrowLeft' : 'ArrowRight';
          for (let i = 0; i < 5; i++) window.dispatchEvent(new KeyboardEvent('keydown', { code: 'ArrowLeft' }));
          for (let i = 0; i < best; i++) window.dispatchEvent(new KeyboardEvent('keydown', { code: 'ArrowRight' }));
          window.dispatchEvent(new KeyboardEvent('keydown', { code: 'ArrowDown' }));
          return key;
        }, 60);
      })();
    )"_s);
    benchSpin(1000);
    const int f0 = benchEval(web, u"window.__probe.on = true, window.__gulu.frames"_s).toInt();
    QElapsedTimer t;
    t.start();
    benchSpin(10000);
    const int f1 = benchEval(web, u"window.__gulu.frames"_s).toInt();
    report("liquid", web, t.elapsed() / 1000.0, f1 - f0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A display of our own unless the caller gave one.
    if (qgetenv("TOVRA_WEB_DISPLAY").isEmpty()) {
        QList<QByteArray> args;
        std::vector<char*> v;
        static char script[] = TOVRA_WITH_DISPLAY;
        v.push_back(script);
        for (int i = 0; i < argc; ++i) v.push_back(argv[i]);
        v.push_back(nullptr);
        execv(script, v.data());
        std::perror("web_games_fps_bench: cannot start scripts/with-display.sh");
        return 1;
    }
    if (qgetenv("TOVRA_WEB_DISPLAY") != "1") {
        std::printf("web_games_fps_bench: skipped, no virtual display (install xvfb)\n");
        return 0;
    }
    qputenv("TOVRA_TEST", "1");
    QApplication app(argc, argv);
    AppState::instance();
    int status = benchBrake();
    status |= benchLiquid();
    return status;
}
