// Paint cost of the sudoku boards at their wide size in a 1440 x 900 frame on
// the offscreen raster, mid-game (digits, a third of the cells open, pencil
// marks, a selection and a conflict): the 909-cell thirteen-grid overlap
// board and the cube, straight through their views, one frame per iteration.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <functional>
#include <benchmark/benchmark.h>

#include "games/sudoku/ui/sudoku_board_view.h"
#include "games/sudoku/sudoku_layouts.h"
#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"

namespace {

struct Game {
    std::shared_ptr<const SudokuPuzzle> puzzle;
    std::vector<int> board;
    std::vector<SudokuNotes> notes;
    SudokuCellSet conflicts;
    SudokuBoardScene scene(SudokuCubeFace face = SudokuCubeFace::top) const {
        SudokuBoardScene s;
        s.puzzle = puzzle;
        s.board = &board;
        s.notes = &notes;
        s.conflicts = &conflicts;
        s.face = face;
        int first = -1;
        for (int i = 0; i < int(board.size()) && first < 0; ++i)
            if (puzzle->isActive(i)) first = i;
        s.selected = first;
        s.focusGrid = puzzle->grids.empty() ? -1 : 0;
        return s;
    }
};

// Every third active cell open, pencil marks in every other open one, one
// wrong digit.
Game midGame(SudokuPuzzle p) {
    p.givens = p.solution;
    int k = 0;
    for (size_t i = 0; i < p.givens.size(); ++i)
        if (p.isActive(int(i)) && k++ % 3 == 0) p.givens[i] = 0;
    Game g;
    g.board = p.givens;
    g.notes.assign(p.givens.size(), 0);
    int open = 0;
    for (size_t i = 0; i < g.board.size(); ++i)
        if (p.isActive(int(i)) && g.board[i] == 0 && open++ % 2 == 0) g.notes[i] = SudokuNotes(0b101010101);
    for (size_t i = 0; i < g.board.size(); ++i)
        if (p.isActive(int(i)) && g.board[i] == 0) {
            g.board[i] = p.solution[i] % 9 + 1;
            break;
        }
    g.puzzle = std::make_shared<const SudokuPuzzle>(p);
    g.conflicts = SudokuEngine::conflicts(*g.puzzle, g.board);
    return g;
}

Game overlap13() {
    const OverlapLayout layout = overlapLayout(13);
    SudokuPuzzle p;
    p.variant = SudokuVariant::overlap;
    p.rows = layout.rows;
    p.cols = layout.cols;
    p.grids = layout.grids;
    p.active = overlapActive(layout.grids, layout.rows, layout.cols);
    const std::vector<int> base = overlapSolution(layout.rows, layout.cols);
    p.solution.assign(base.size(), 0);
    for (size_t i = 0; i < base.size(); ++i)
        if (p.active[i]) p.solution[i] = base[i];
    p.regions.assign(base.size(), -1);
    p.units = overlapUnits(layout.grids, layout.cols);
    return midGame(p);
}

Game cube() {
    const CubeFaceLayout layout = cubeFaceLayout();
    SudokuPuzzle p;
    p.variant = SudokuVariant::cube3d;
    p.solution = decodeSolution(cubeSolutions().front());
    p.active.assign(size_t(layout.cellCount), true);
    p.regions = layout.regions;
    p.units = layout.units;
    p.cubeFaces = layout.faces;
    p.cellCountOverride = layout.cellCount;
    return midGame(p);
}

class Page : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(this).bg);
    }
};

template <typename View>
void runFrame(benchmark::State& state, View* view, Page& page, std::function<void(int)> beforeFrame = {}) {
    page.resize(1440, 900);
    page.show();
    QApplication::processEvents();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    page.render(&frame);
    // A board repaint: the view's own rectangle of the frame, as when a
    // digit, a mark or the selection changes.
    const QPoint at = view->pos();
    int n = 0;
    for (auto _ : state) {
        if (beforeFrame) beforeFrame(n++);
        view->render(&frame, at, QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

}  // namespace

// An edit per frame: the selection steps to the next cell and a digit is
// typed into (or taken out of) an open cell, so the tints of two digits'
// cells, two sets of peers and one cell's digit change, as in play.
struct OverlapPlay {
    Game g = overlap13();
    std::vector<int> open;
    SudokuBoardScene scene = g.scene();
    OverlapPlay() {
        for (int i = 0; i < int(g.board.size()); ++i)
            if (g.puzzle->isActive(i) && g.puzzle->givens[size_t(i)] == 0) open.push_back(i);
    }
    void step(int n) {
        const int cell = open[size_t(n / 2) % open.size()];
        g.board[size_t(cell)] = n % 2 ? 0 : g.puzzle->solution[size_t(cell)];
        int next = (scene.selected + 1) % int(g.board.size());
        while (!g.puzzle->isActive(next)) next = (next + 1) % int(g.board.size());
        scene.selected = next;
        scene.revision = n + 1;
    }
};

// The overlap board as the page shows it: 600 wide, zoomable.
static SudokuBoardView* overlapView(Page& page, const SudokuBoardScene& scene) {
    auto* view = new SudokuBoardView(&page);
    view->setMaxWidth(600);
    view->setZoomable(true);
    view->setScene(scene);
    view->setGeometry(420, 60, 600, view->heightForWidth(600));
    return view;
}

static void BM_Overlap13Frame(benchmark::State& state) {
    OverlapPlay play;
    Page page;
    SudokuBoardView* view = overlapView(page, play.scene);
    state.counters["cells"] = play.g.puzzle->activeCount();
    runFrame(state, view, page, [&](int n) {
        play.step(n);
        view->setScene(play.scene);
    });
}
BENCHMARK(BM_Overlap13Frame)->Unit(benchmark::kMillisecond);

// The selection steps into the next sub-grid every frame, which moves the
// focus frame too.
static void BM_Overlap13FocusFrame(benchmark::State& state) {
    OverlapPlay play;
    Page page;
    SudokuBoardView* view = overlapView(page, play.scene);
    const auto& grids = play.g.puzzle->grids;
    runFrame(state, view, page, [&](int n) {
        play.step(n);
        const int g = n % int(grids.size());
        play.scene.focusGrid = g;
        play.scene.selected = (grids[size_t(g)].top + 4) * play.g.puzzle->cols + grids[size_t(g)].left + 4;
        view->setScene(play.scene);
    });
}
BENCHMARK(BM_Overlap13FocusFrame)->Unit(benchmark::kMillisecond);

// Zoomed in twice and dragged: the visible part painted straight.
static void BM_Overlap13ZoomedPanFrame(benchmark::State& state) {
    OverlapPlay play;
    Page page;
    SudokuBoardView* view = overlapView(page, play.scene);
    view->zoomAt(2, QPointF(300, 300));
    runFrame(state, view, page, [&](int n) { view->zoomAt(n % 2 ? 1.01 : 1 / 1.01, QPointF(200 + n % 50, 300)); });
}
BENCHMARK(BM_Overlap13ZoomedPanFrame)->Unit(benchmark::kMillisecond);

// The first frame at a size or in a palette: everything painted afresh.
static void BM_Overlap13FirstFrame(benchmark::State& state) {
    const Game g = overlap13();
    QImage frame(1440, 900, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    const TovraColors colors = TovraColors::lightPalette();
    for (auto _ : state) {
        SudokuBoardCache cache;
        QPainter p(&frame);
        p.translate(420, 60);
        paintSudokuBoard(p, g.scene(), 600.0 / g.puzzle->cols, colors, cache);
    }
}
BENCHMARK(BM_Overlap13FirstFrame)->Unit(benchmark::kMillisecond);

// A change of the board (a digit typed): the faces are drawn afresh.
static void BM_CubeFrame(benchmark::State& state) {
    const Game g = cube();
    Page page;
    auto* view = new SudokuCubeView(&page);
    view->setMaxWidth(500);
    view->setGeometry(470, 80, 500, view->heightForWidth(500));
    view->dragBy(QPointF(40, 20));  // tilted
    SudokuBoardScene scene = g.scene();
    view->setScene(scene);
    runFrame(state, view, page, [&](int n) {
        scene.revision = n + 1;
        view->setScene(scene);
    });
}
BENCHMARK(BM_CubeFrame)->Unit(benchmark::kMillisecond);

// A drag step: the cube turns, the faces are laid on again.
static void BM_CubeDragFrame(benchmark::State& state) {
    const Game g = cube();
    Page page;
    auto* view = new SudokuCubeView(&page);
    view->setMaxWidth(500);
    view->setGeometry(470, 80, 500, view->heightForWidth(500));
    view->setScene(g.scene());
    runFrame(state, view, page, [&](int n) { view->dragBy(QPointF(n % 40 < 20 ? 3 : -3, n % 30 < 15 ? 2 : -2)); });
}
BENCHMARK(BM_CubeDragFrame)->Unit(benchmark::kMillisecond);

// One upright face, an edit per frame as on the overlap board.
static void BM_CubeFaceFrame(benchmark::State& state) {
    Game g = cube();
    Page page;
    auto* view = new SudokuCubeFaceView(&page);
    view->setMaxWidth(500);
    SudokuBoardScene scene = g.scene(SudokuCubeFace::frontLeft);
    const SudokuCubeFaceMap* map = sudokuFaceMap(*g.puzzle, SudokuCubeFace::frontLeft);
    view->setScene(scene);
    view->setGeometry(470, 80, 500, 500);
    runFrame(state, view, page, [&](int n) {
        const int cell = map->cellAt((n / 9) % 9, n % 9);
        scene.selected = cell;
        if (g.puzzle->givens[size_t(cell)] == 0)
            g.board[size_t(cell)] = g.board[size_t(cell)] ? 0 : g.puzzle->solution[size_t(cell)];
        scene.revision = n + 1;
        view->setScene(scene);
    });
}
BENCHMARK(BM_CubeFaceFrame)->Unit(benchmark::kMillisecond);

static void BM_EmptyRender(benchmark::State& state) {
    Page page;
    auto* view = new QWidget(&page);
    view->setGeometry(420, 60, 600, 600);
    runFrame(state, view, page);
}
BENCHMARK(BM_EmptyRender)->Unit(benchmark::kMillisecond);
// The painter alone, with the same edit per frame.
static void BM_RawOverlapPaint(benchmark::State& state) {
    OverlapPlay play;
    QImage frame(1440, 900, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    SudokuBoardCache cache;
    const TovraColors colors = TovraColors::lightPalette();
    int n = 0;
    for (auto _ : state) {
        play.step(n++);
        QPainter p(&frame);
        p.translate(420, 60);
        paintSudokuBoard(p, play.scene, 600.0 / play.g.puzzle->cols, colors, cache);
    }
}
BENCHMARK(BM_RawOverlapPaint)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installTovraFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
