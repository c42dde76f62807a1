// Renders the boards mid-game at a phone and a wide size, light and dark,
// into <build>/test-shots/, so they can be looked at.
#include "games/sudoku/ui/sudoku_board_view.h"

#include "games/sudoku/sudoku_generator.h"
#include "games/sudoku/sudoku_layouts.h"
#include "games/sudoku/sudoku_random.h"
#include "games/sudoku/screen_puzzles.h"
#include "support/app_fixture.h"
#include "theme/ui/tovra_context.h"

#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace screen_test;

namespace {

// Fills itself with the theme's background colour, looked up at each paint, so a shot shows the
// board on the page colour of the theme in force.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(this).bg);
    }
};

struct Game {
    std::shared_ptr<const SudokuPuzzle> puzzle;
    std::vector<int> board;
    std::vector<SudokuNotes> notes;
    SudokuCellSet conflicts;
    SudokuBoardScene scene;
};

// Half the open cells filled (one wrongly), marks in some of the rest.
Game midGame(SudokuPuzzle p) {
    Game g;
    g.board = p.givens;
    g.notes.assign(p.givens.size(), 0);
    int open = 0;
    bool wrong = false;
    int selected = -1;
    for (size_t i = 0; i < g.board.size(); ++i) {
        if (!p.isActive(int(i)) || g.board[i] != 0) continue;
        // k numbers the open cells only. Even k gets its solution digit; of the odd ones 1, 11, 21
        // and so on get marks, 23 gets the single wrong digit and 33 becomes the selection. With
        // fewer than 34 open cells nothing is selected.
        const int k = open++;
        // The marks are the solution digit and the one after it: 4 gives bits 3 and 4, and 9 wraps
        // round to give bits 8 and 0.
        if (k % 2 == 0) g.board[i] = p.solution[i];
        else if (k % 5 == 1) g.notes[i] = SudokuNotes((1u << (p.solution[i] - 1)) | (1u << (p.solution[i] % 9)));
        else if (!wrong && k > 20) {
            g.board[i] = p.solution[i] % 9 + 1;
            wrong = true;
        } else if (selected < 0 && k > 30) selected = int(i);
    }
    g.puzzle = std::make_shared<const SudokuPuzzle>(std::move(p));
    // Reads the puzzle through g.puzzle, because p has been moved from by now.
    g.conflicts = SudokuEngine::conflicts(*g.puzzle, g.board);
    g.scene.puzzle = g.puzzle;
    g.scene.board = &g.board;
    g.scene.notes = &g.notes;
    g.scene.conflicts = &g.conflicts;
    g.scene.selected = selected;
    g.scene.focusGrid = g.puzzle->grids.empty() ? -1 : 2;
    return g;
}

// The fixed seed asks for the same layout each run, so pictures can be compared between runs.
// Regions, solution and units have to come from the same layout.
SudokuPuzzle jigsaw() {
    SudokuRandom random(11);
    const JigsawLayout layout = randomJigsawLayout(random);
    SudokuPuzzle p = classicPuzzle(SudokuVariant::jigsaw);
    p.regions = layout.regions;
    p.solution = layout.solution;
    p.units = regionUnits(layout.regions);
    openEveryThird(p);
    return p;
}

class ShotsTest : public tovra::test::AppFixture {
protected:
    // shoot ends with the dark theme installed for the whole app, so the light one is put back
    // before the base fixture cleans up.
    void TearDown() override {
        TovraContext::installApp(TovraContext::appThemeFor(false));
        AppFixture::TearDown();
    }
    // Saves four pictures of a flat board, two sizes in two themes. A cube gets a tilted one
    // beside each, eight in all.
    void shoot(const char* name, Game& g, bool cube = false) {
        for (bool dark : {false, true}) {
            TovraContext::installApp(TovraContext::appThemeFor(dark));
            for (auto [size, side] : {std::pair{"phone", 359}, std::pair{"wide", cube ? 500 : 600}}) {
                // The phone width is 359 for every board. The wide one is 500 for the cube, 600
                // for overlapping grids and 520 for the other flat boards.
                const double S = std::string(size) == "wide" && !cube && g.puzzle->variant != SudokuVariant::overlap
                                     ? 520
                                     : side;
                // The host is on the stack and owns the layout and the view, so each round starts
                // with new widgets under the theme just installed.
                Backdrop host;
                auto* l = new QVBoxLayout(&host);
                l->setContentsMargins(16, 16, 16, 16);
                QWidget* view = nullptr;
                if (cube) {
                    auto* v = new SudokuCubeView;
                    v->setMaxWidth(S);
                    v->setScene(g.scene);
                    // The width limit and the scene are set before the height is asked for, so the
                    // answer belongs to this board.
                    v->setFixedSize(int(S), v->heightForWidth(int(S)));
                    view = v;
                } else {
                    auto* v = new SudokuBoardView;
                    v->setMaxWidth(S);
                    v->setScene(g.scene);
                    v->setFixedSize(int(S), v->heightForWidth(int(S)));
                    view = v;
                }
                l->addWidget(view);
                // 32 is the 16 px margin on both sides, which leaves the view exactly its fixed
                // size.
                host.resize(int(S) + 32, view->height() + 32);
                host.show();
                const QString file = QStringLiteral("sudoku-%1-%2-%3").arg(name, size, dark ? "dark" : "light");
                const QString path = tovra::test::saveShot(&host, file);
                // Loading the file back proves that a readable picture was written; how it looks
                // is left to whoever opens it.
                EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
                if (cube) {
                    // The cast holds because the cube branch above created the view. dragBy turns
                    // the cube without any mouse events.
                    static_cast<SudokuCubeView*>(view)->dragBy(QPointF(40, 25));
                    tovra::test::saveShot(&host, file + QStringLiteral("-tilted"));
                }
            }
        }
    }
};

}  // namespace

TEST_F(ShotsTest, BoardsMidGame) {
    Game classic = midGame([] {
        SudokuPuzzle p = classicPuzzle();
        return p;
    }());
    shoot("classic", classic);
    Game jig = midGame(jigsaw());
    shoot("jigsaw", jig);
    // This board comes from the generator, so its cages are those a player would meet.
    Game killer = midGame(SudokuGenerator::generate(sudokuModeByKey(QStringLiteral("killer")), SudokuDifficulty::hard, 5));
    shoot("killer", killer);
    Game overlap = midGame(overlapPuzzle(13));
    shoot("overlap13", overlap);
    Game cube = midGame(cubePuzzle());
    shoot("cube", cube, true);
}
