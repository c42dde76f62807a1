/*
 * Feeds synthetic mouse and wheel events to the flat board, the cube and the single-face view, and
 * checks which cell their onSelect callbacks report. The other tests call the geometry, cage
 * colouring, text size and painting functions directly and compare numbers or pixels. Most tests
 * build a Game with gameOf, hand the view or painter a scene that points into it, and then change
 * the Game or send events. Since a scene holds plain pointers, the Game has to stay alive and in
 * place while its scene is in use.
 */
#include "games/sudoku/ui/sudoku_board_view.h"

#include "games/sudoku/sudoku_layouts.h"
#include "games/sudoku/sudoku_random.h"
#include "games/sudoku/screen_puzzles.h"
#include "support/app_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace screen_test;

namespace {

class BoardViewTest : public tovra::test::AppFixture {
protected:
    struct Game {
        std::shared_ptr<const SudokuPuzzle> puzzle;
        std::vector<int> board;
        std::vector<SudokuNotes> notes;
        SudokuCellSet conflicts;
        // The scene shares the puzzle but only points at board, notes and conflicts. Later edits
        // to those members therefore show through a scene taken earlier, and the Game must outlive
        // it.
        SudokuBoardScene scene() const {
            SudokuBoardScene s;
            s.puzzle = puzzle;
            s.board = &board;
            s.notes = &notes;
            s.conflicts = &conflicts;
            return s;
        }
    };
    // The givens are copied, the notes sized and the conflict set built while p is still whole;
    // moving p into the shared puzzle has to come last.
    static Game gameOf(SudokuPuzzle p) {
        Game g;
        g.board = p.givens;
        g.notes.assign(p.givens.size(), 0);
        g.conflicts = SudokuCellSet(p.cellCount());
        g.puzzle = std::make_shared<const SudokuPuzzle>(std::move(p));
        return g;
    }
    static void press(QWidget* w, QPointF at) {
        // Global position, changed button and held buttons are filled in as a real press would
        // have them. sendEvent delivers synchronously, so the view's callbacks have run by the
        // time this returns.
        QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &down);
    }
    static void release(QWidget* w, QPointF at) {
        // The held-buttons argument is empty because the left button is already up when a release
        // arrives.
        QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, {}, {});
        QApplication::sendEvent(w, &up);
    }
    // Moves in ten equal steps, so the view sees a gradual drag and not one jump. From (100, 200)
    // to (400, 360) each step is 30 by 16 px, and the tenth lands exactly on the end point.
    static void drag(QWidget* w, QPointF from, QPointF to) {
        press(w, from);
        for (int i = 1; i <= 10; ++i) {
            const QPointF at = from + (to - from) * (i / 10.0);
            // A move changes no button, hence NoButton, while the left button is reported as held.
            QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(w, &move);
        }
        release(w, to);
    }
};

// The fixed seed asks for the same layout on each run. Regions, solution and units are all
// replaced from that one layout, because a solution only fits the regions it was made for; cells
// are opened after that.
SudokuPuzzle jigsawPuzzle() {
    SudokuRandom random(11);
    const JigsawLayout layout = randomJigsawLayout(random);
    SudokuPuzzle p = classicPuzzle(SudokuVariant::jigsaw);
    p.regions = layout.regions;
    p.solution = layout.solution;
    p.units = regionUnits(layout.regions);
    openEveryThird(p);
    return p;
}

}  // namespace

TEST_F(BoardViewTest, TapsOnFlatBoardsPickTheCellUnderThePointerAtPress) {
    Game g = gameOf(jigsawPuzzle());
    SudokuBoardView view;
    view.setMaxWidth(360);
    view.resize(400, 360);
    view.setScene(g.scene());
    std::vector<int> picked;
    view.onSelect = [&](int cell) { picked.push_back(cell); };
    const double cell = view.cellSize();
    // 360 px across nine columns gives 40 px; the widget is 400 px wide, so the width limit and
    // not the widget sets the cell size.
    ASSERT_DOUBLE_EQ(cell, 40);
    // The board is centred: 20 px to spare on either side.
    press(&view, QPointF(20 + 4.5 * cell, 2.5 * cell));
    // Row 2, column 4 is index 22. It is already reported here, before any release has been sent.
    EXPECT_EQ(picked, std::vector<int>{2 * 9 + 4});
    release(&view, QPointF(20 + 4.5 * cell, 2.5 * cell));
    EXPECT_EQ(picked.size(), 1u);  // nothing more on release
    press(&view, QPointF(10, 100));  // beside the board
    EXPECT_EQ(picked.size(), 1u);
}

TEST_F(BoardViewTest, OverlapHolesAreInertAndZoomKeepsHitsUnderThePointer) {
    Game g = gameOf(overlapPuzzle(5));
    const SudokuPuzzle& p = *g.puzzle;
    SudokuBoardView view;
    view.setMaxWidth(420);
    view.setZoomable(true);
    view.resize(420, 420);
    view.setScene(g.scene());
    std::vector<int> picked;
    view.onSelect = [&](int cell) { picked.push_back(cell); };
    const double cell = view.cellSize();
    int hole = -1;
    // Finds the first inactive cell. The index is row-major, so hole % cols is the column and hole
    // / cols the row, and adding 0.5 aims at the middle of the cell.
    for (int i = 0; i < p.rows * p.cols && hole < 0; ++i)
        if (!p.isActive(i)) hole = i;
    ASSERT_GE(hole, 0);
    press(&view, QPointF((hole % p.cols + 0.5) * cell, (hole / p.cols + 0.5) * cell));
    EXPECT_TRUE(picked.empty());

    // Two wheel steps in about the centre, then a tap hits the cell drawn there.
    const QPointF centre(210, 210);
    // One wheel notch is an angle delta of 120, so 240 stands for two. The expected zoom of 1.44
    // is 1.2 times 1.2.
    QWheelEvent wheel(centre, view.mapToGlobal(centre), {}, QPoint(0, 240), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&view, &wheel);
    ASSERT_NEAR(view.zoom(), 1.44, 1e-9);
    const int target = 10 * p.cols + 10;  // the centre grid's middle cell
    ASSERT_TRUE(p.isActive(target));
    // toWidget turns a point of the unzoomed board into the widget point where it is drawn now, so
    // the tap follows the zoom without repeating its arithmetic here.
    const QPointF at = view.toWidget(QPointF((10 + 0.5) * cell, (10 + 0.5) * cell));
    press(&view, at);
    release(&view, at);
    EXPECT_EQ(picked, std::vector<int>{target});
    // A drag pans; the same widget point then shows another cell.
    drag(&view, QPointF(300, 300), QPointF(380, 380));
    // Clears whatever the drag's own press may have reported, so that the next press is counted
    // alone. A press without a release is enough to pick.
    picked.clear();
    press(&view, at);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_NE(picked.back(), target);
}

TEST_F(BoardViewTest, CubeTapsPickTheNearestFaceAfterARotation) {
    Game g = gameOf(cubePuzzle());
    const SudokuPuzzle& p = *g.puzzle;
    SudokuCubeView view;
    view.setMaxWidth(362);
    view.resize(362, int(SudokuCubeView::heightForWidthOf(362)));
    EXPECT_EQ(view.height(), 396);
    view.setScene(g.scene());
    std::vector<std::pair<int, SudokuCubeFace>> picked;
    view.onSelect = [&](int cell, SudokuCubeFace f) { picked.emplace_back(cell, f); };

    // Looks the reset button up by object name. The view is never shown in this test, so isVisible
    // would be false throughout; isHidden follows the button's own show and hide state.
    auto findChild = [&] { return view.findChild<QWidget*>(QStringLiteral("sudoku-cube-reset")); };
    ASSERT_TRUE(findChild());
    EXPECT_TRUE(findChild()->isHidden());
    // 300 px across and 160 px down is far enough to run into both limits, so the angles can be
    // compared exactly.
    drag(&view, QPointF(100, 200), QPointF(400, 360));
    EXPECT_DOUBLE_EQ(view.yaw(), 0.48);  // clamped
    EXPECT_DOUBLE_EQ(view.pitch(), 0.34);
    EXPECT_TRUE(picked.empty());  // a drag is no tap
    EXPECT_FALSE(findChild()->isHidden());

    // Taken after the drag, so the points computed from it belong to the turned cube.
    const SudokuCubeGeometry geo = view.geometry();
    for (auto [face, r, c] : {std::tuple{SudokuCubeFace::top, 2, 6}, std::tuple{SudokuCubeFace::frontLeft, 4, 1},
                              std::tuple{SudokuCubeFace::frontRight, 7, 7}}) {
        // A face turned away from the viewer cannot be tapped, so its case is skipped.
        if (!geo.frontFacing(face)) continue;
        // point gives the cell's middle relative to the cube drawing, and origin moves it into
        // widget coordinates.
        const QPointF at = view.origin() + geo.point(face, r + 0.5, c + 0.5);
        press(&view, at);
        release(&view, at);
        ASSERT_FALSE(picked.empty());
        // The callback must name both the cell and the face that was touched, so the pair is
        // compared as a whole.
        EXPECT_EQ(picked.back(), std::make_pair(p.cubeIndex(face, r, c), face)) << int(face);
    }
    // Outside every face nothing is picked.
    const size_t before = picked.size();
    press(&view, QPointF(2, 2));
    release(&view, QPointF(2, 2));
    EXPECT_EQ(picked.size(), before);
    view.resetView();
    EXPECT_FALSE(view.rotated());
    EXPECT_TRUE(findChild()->isHidden());
}

// Pins the cube's measurements for a width of 362: a unit of 20 and a height of 396. At a width of
// 10 the unit is 1, so a tiny widget still gets a usable scale.
TEST_F(BoardViewTest, CubeGeometryMatchesItsFixedPoints) {
    const SudokuCubeGeometry g(362);
    EXPECT_DOUBLE_EQ(g.u(), 20);
    EXPECT_DOUBLE_EQ(g.height(), 396);
    EXPECT_TRUE(g.mirrored(SudokuCubeFace::frontRight));
    EXPECT_FALSE(g.mirrored(SudokuCubeFace::top));
    EXPECT_DOUBLE_EQ(SudokuCubeGeometry(10).u(), 1);
    // Near the edge shared by top and frontLeft, on a tilted cube: the face
    // whose centre is nearer the viewer wins.
    const CubeFaceLayout layout = cubeFaceLayout();
    const SudokuCubeGeometry tilted(362, 0.3, 0.2);
    // With equal depths neither face would be nearer and the rest of the test would have no
    // expected winner.
    ASSERT_NE(tilted.faceDepth(SudokuCubeFace::top), tilted.faceDepth(SudokuCubeFace::frontLeft));
    // A larger faceDepth means closer to the viewer.
    const SudokuCubeFace nearer = tilted.faceDepth(SudokuCubeFace::top) > tilted.faceDepth(SudokuCubeFace::frontLeft)
                                      ? SudokuCubeFace::top
                                      : SudokuCubeFace::frontLeft;
    const SudokuCubeFace farther = nearer == SudokuCubeFace::top ? SudokuCubeFace::frontLeft : SudokuCubeFace::top;
    // Just inside the farther face, within the 0.02 slack of the nearer one.
    const QPointF onEdge = farther == SudokuCubeFace::top ? tilted.point(SudokuCubeFace::top, 8.995, 4.5)
                                                          : tilted.point(SudokuCubeFace::frontLeft, 0.005, 4.5);
    // The point lies 0.005 of a cell inside the farther face: row 8.995 is just short of the last
    // edge of top, row 0.005 just past the first edge of frontLeft. Both faces can claim it, so
    // depth has to decide.
    const auto hit = tilted.hit(onEdge, layout.faces);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->face, nearer);
}

TEST_F(BoardViewTest, FaceViewPicksWholeCells) {
    Game g = gameOf(cubePuzzle());
    SudokuCubeFaceView view;
    view.setMaxWidth(234);
    view.resize(234, 234);
    SudokuBoardScene s = g.scene();
    s.face = SudokuCubeFace::frontRight;
    view.setScene(s);
    int picked = -1;
    view.onSelect = [&](int cell) { picked = cell; };
    EXPECT_EQ(view.accessibleName(), QStringLiteral("数独平面棋盘")) << "what a screen reader calls it";
    // Cells are 234 / 9 = 26 px. The point (79, 155) is one pixel into column 3 and one pixel
    // short of the end of row 5, so rounding to the nearest cell would pick the wrong row.
    press(&view, QPointF(3 * 26 + 1, 5 * 26 + 25));
    EXPECT_EQ(picked, g.puzzle->cubeIndex(SudokuCubeFace::frontRight, 5, 3));
    // The shared puzzle is const, so a copy loses its last face. A scene asking for a face the
    // puzzle lacks must yield a height of 0.
    SudokuPuzzle bare = *g.puzzle;
    bare.cubeFaces.pop_back();
    Game h = gameOf(bare);
    SudokuBoardScene t = h.scene();
    t.face = SudokuCubeFace::frontRight;
    view.setScene(t);
    EXPECT_EQ(view.heightForWidth(234), 0);
}

TEST_F(BoardViewTest, KillerCageColoursAreStableAndKeepNeighboursApart) {
    SudokuPuzzle p = classicPuzzle(SudokuVariant::killer);
    // Covers the board with side-by-side pairs. Column 8 has no partner and becomes a cage of one,
    // which makes five cages in each row and 45 added in all.
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; c += 2) {
            SudokuCage cage;
            cage.cells.push_back(r * 9 + c);
            if (c + 1 < 9) cage.cells.push_back(r * 9 + c + 1);
            p.cages.push_back(cage);
        }
    // The second argument is the number of colours to aim for. Asking twice must give the same
    // answer, or cages would change colour between paints.
    const auto colours = killerCageColorIndices(p, 6);
    EXPECT_EQ(colours, killerCageColorIndices(p, 6));
    SudokuBoardCache cache;
    // rebuild fills cageOf, which maps a cell index to its cage's index; that index also selects
    // the entry in colours.
    cache.rebuild(p);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            const int here = cache.cageOf[size_t(r * 9 + c)];
            EXPECT_LT(colours[size_t(here)], 6);
            // Looking right and down is enough, as a neighbour to the left or above was compared
            // when that cell was visited.
            if (c + 1 < 9 && cache.cageOf[size_t(r * 9 + c + 1)] != here)
                EXPECT_NE(colours[size_t(here)], colours[size_t(cache.cageOf[size_t(r * 9 + c + 1)])]);
            if (r + 1 < 9 && cache.cageOf[size_t((r + 1) * 9 + c)] != here)
                EXPECT_NE(colours[size_t(here)], colours[size_t(cache.cageOf[size_t((r + 1) * 9 + c)])]);
        }
    // Three cages touching each other cannot share two colours: the greedy
    // pass reaches a third index.
    SudokuPuzzle tri = classicPuzzle(SudokuVariant::killer);
    // Cells 0 and 1 are side by side, and 9 and 10 lie directly below them, so each cage touches
    // the other two.
    tri.cages = {{{0}, 1}, {{1}, 2}, {{9, 10}, 3}};
    const auto two = killerCageColorIndices(tri, 2);
    EXPECT_EQ(two.size(), 3u);
    EXPECT_NE(two[0], two[1]);
    EXPECT_NE(two[1], two[2]);
    EXPECT_NE(two[0], two[2]);
    EXPECT_EQ(*std::max_element(two.begin(), two.end()), 2);
    // With no colours to hand out, each cage still gets an entry, and it is 0.
    EXPECT_EQ(killerCageColorIndices(tri, 0), (std::vector<int>{0, 0, 0}));
}

// Digits are 0.52 of the cell between limits: 30 gives 15.6, while 80 would give 41.6 and stops at
// 34. A cell of 20 is raised from 10.4 to 12, but one of 10 gets 7, so the lower limit gives way
// in tiny cells. Digits on a cube face have their own limits, 9 and 30.
TEST_F(BoardViewTest, TextSizesFollowTheCell) {
    EXPECT_DOUBLE_EQ(sudokuDigitSize(30), 15.6);
    EXPECT_DOUBLE_EQ(sudokuDigitSize(20), 12);
    EXPECT_DOUBLE_EQ(sudokuDigitSize(10), 7);
    EXPECT_DOUBLE_EQ(sudokuDigitSize(80), 34);
    EXPECT_DOUBLE_EQ(sudokuFaceDigitSize(40), 20.8);
    EXPECT_DOUBLE_EQ(sudokuFaceDigitSize(10), 9);
    EXPECT_DOUBLE_EQ(sudokuFaceDigitSize(80), 30);
}

// The boards keep their pictures in layers repainted where cells change;
// after any run of edits they must look exactly as a first paint would.
TEST_F(BoardViewTest, KeptBoardPicturesFollowEveryEdit) {
    SudokuPuzzle diagonal = classicPuzzle(SudokuVariant::diagonal);
    openEveryThird(diagonal);
    SudokuPuzzle parity = classicPuzzle(SudokuVariant::evenOdd);
    openEveryThird(parity);
    // Marks every fourth cell by the parity of its solution digit, so that no mark contradicts the
    // solution; a 7 goes into oddCells.
    for (int i = 0; i < 81; i += 4) (parity.solution[size_t(i)] % 2 ? parity.oddCells : parity.evenCells).insert(i);
    for (SudokuPuzzle p : {overlapPuzzle(13), diagonal, parity, cubePuzzle()}) {
        Game g = gameOf(std::move(p));
        const bool cube = g.puzzle->variant == SudokuVariant::cube3d;
        SudokuBoardScene scene = g.scene();
        // -1 means no grid has the focus, the only choice for a puzzle without grids.
        scene.focusGrid = g.puzzle->grids.empty() ? -1 : 0;
        scene.face = SudokuCubeFace::frontRight;
        const double cell = 540.0 / (cube ? 9 : g.puzzle->cols);
        TovraColors colors = TovraColors::lightPalette();
        // One upright face of the cube, or the flat board.
        auto position = [&](int i) {
            // On a flat board the cell index is already the drawing position. On the cube the 81
            // places of the face are searched, and -1 says the cell is not on it.
            if (!cube) return i;
            for (int pos = 0; pos < 81; ++pos)
                if (sudokuFaceMap(*g.puzzle, scene.face)->cellAt(pos / 9, pos % 9) == i) return pos;
            return -1;
        };
        // scene, colors and g are captured by reference, so each call paints their current state.
        // The caches are parameters, which lets the same code paint from kept layers and from
        // empty ones.
        auto render = [&](SudokuBoardCache& board, SudokuFaceCache& face) {
            QImage img(560, int(cell * (cube ? 9 : g.puzzle->rows)) + 20, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            QPainter painter(&img);
            painter.translate(10.5, 7.25);  // a board that starts between pixels
            if (cube) paintSudokuFace(painter, scene, cell, colors, false, &face);
            else paintSudokuBoard(painter, scene, cell, colors, board);
            return img;
        };
        std::vector<int> open;
        // Only active cells without a given that appear in the picture qualify, since an edit
        // elsewhere would change no pixels to compare.
        for (int i = 0; i < g.puzzle->cellCount(); ++i)
            if (g.puzzle->isActive(i) && g.puzzle->givens[size_t(i)] == 0 && position(i) >= 0) open.push_back(i);
        // a is the fourth open cell and takes the edits. b is where the selection goes later: the
        // first open cell on the cube, otherwise number 40 counting from 0, or the last if there
        // are fewer.
        const int a = open[3], b = open[cube ? 0 : std::min<size_t>(40, open.size() - 1)];
        // The edits run in order and build on each other; erasing, for instance, needs the wrong
        // digit placed just before. Their names appear in failure messages.
        const std::vector<std::pair<const char*, std::function<void()>>> edits = {
            {"select", [&] { scene.selected = a; }},
            {"right digit", [&] { g.board[size_t(a)] = g.puzzle->solution[size_t(a)]; }},
            {"wrong digit",
             [&] {
                 // Solution % 9 + 1 is the next digit, with 9 wrapping to 1, so it always differs
                 // from the right one. The conflicts are not derived from the board by themselves
                 // and must be recomputed after it changes.
                 g.board[size_t(a)] = g.puzzle->solution[size_t(a)] % 9 + 1;
                 g.conflicts = SudokuEngine::conflicts(*g.puzzle, g.board);
             }},
            {"erase and mark",
             [&] {
                 g.board[size_t(a)] = 0;
                 g.conflicts = SudokuEngine::conflicts(*g.puzzle, g.board);
                 // Bit d - 1 stands for digit d, so these are the marks 1, 2, 5 and 9.
                 g.notes[size_t(a)] = SudokuNotes(0b100010011);
             }},
            {"move and focus",
             [&] {
                 scene.selected = b;
                 if (scene.focusGrid >= 0) scene.focusGrid = 5;
             }},
            {"dark", [&] { colors = TovraColors::darkPalette(); }},
        };
        // These two caches live through all the edits, and the first render fills the one this
        // variant uses.
        SudokuBoardCache keptBoard;
        SudokuFaceCache keptFace;
        QImage before = render(keptBoard, keptFace);
        const int cols = cube ? 9 : g.puzzle->cols;
        // Uses the same 10.5 and 7.25 offset as the painter. toAlignedRect rounds outwards, so
        // pixels only partly covered by the cell are included.
        const QRect at = QRectF(10.5 + (position(a) % cols) * cell, 7.25 + (position(a) / cols) * cell, cell, cell)
                             .toAlignedRect();
        for (const auto& [name, edit] : edits) {
            edit();
            const QImage shown = render(keptBoard, keptFace);
            // Empty caches force a full paint, the reference for the picture updated in layers.
            SudokuBoardCache freshBoard;
            SudokuFaceCache freshFace;
            EXPECT_TRUE(shown == render(freshBoard, freshFace)) << int(g.puzzle->variant) << " after " << name;
            // Without this, an edit that changed nothing on screen would pass the comparison above
            // and prove nothing.
            EXPECT_FALSE(shown.copy(at) == before.copy(at)) << int(g.puzzle->variant) << " after " << name;
            before = shown;
        }
    }
}

// A digit on the flat board is drawn at its own size (0.52 of a 57-px cell),
// centred in its cell, whatever font the painter came with.
TEST_F(BoardViewTest, FlatDigitsFillTheirCellsCentred) {
    SudokuPuzzle p = classicPuzzle(SudokuVariant::classic);
    openEveryThird(p);
    Game g = gameOf(std::move(p));
    const double cell = 57;
    const TovraColors colors = TovraColors::lightPalette();
    QImage img(int(cell * 9) + 2, int(cell * 9) + 2, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before pixels
        // are read.
        QPainter painter(&img);
        // A small font the board must not pick up; 9 pt digits would be far below the expected
        // height.
        painter.setFont(QFont(QStringLiteral("Noto Sans"), 9));
        SudokuBoardCache board;
        paintSudokuBoard(painter, g.scene(), cell, colors, board);
    }
    int checked = 0;
    for (int i = 0; i < 81 && checked < 6; ++i) {
        if (g.puzzle->givens[size_t(i)] == 0) continue;
        // Taking 5 px off each side keeps the grid lines out of the search for ink.
        const QRect box = QRectF((i % 9) * cell, (i / 9) * cell, cell, cell).adjusted(5, 5, -5, -5).toRect();
        // The bounds start inverted, so if no pixel is dark enough top stays below bottom and the
        // assertion after the scan fails.
        int top = box.bottom(), bottom = box.top(), left = box.right(), right = box.left();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (qGray(img.pixel(x, y)) < 120) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_LE(top, bottom) << "no ink in cell " << i;
        const double height = bottom - top + 1;
        // 0.3 of 57 is 17.1 px. A digit's ink is shorter than its font size of 29.64 px, so the
        // bound leaves room for that.
        EXPECT_GT(height, 0.3 * cell) << "digit " << g.puzzle->givens[size_t(i)] << " in cell " << i;
        EXPECT_NEAR((top + bottom) / 2.0, box.center().y(), 3.0) << "cell " << i;
        EXPECT_NEAR((left + right) / 2.0, box.center().x(), 4.0) << "cell " << i;
        ++checked;
    }
    // Fails if the board had fewer than six givens to measure.
    EXPECT_EQ(checked, 6);
}
