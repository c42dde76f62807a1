#pragma once
// Painting and hit-testing of the sudoku boards, free of widgets so the
// views, the tests and the benchmark share them: the flat board of every
// plane variant, the cube seen from above and one upright cube face.

#include "games/sudoku/sudoku_engine.h"
#include "games/sudoku/sudoku_puzzle.h"
#include "theme/tokens.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

using SudokuNotes = std::uint16_t;

// What a board view shows; the lists belong to the game and are only read.
struct SudokuBoardScene {
    std::shared_ptr<const SudokuPuzzle> puzzle;
    const std::vector<int>* board = nullptr;
    const std::vector<SudokuNotes>* notes = nullptr;
    const SudokuCellSet* conflicts = nullptr;
    int selected = -1;
    int layer = 0;
    int focusGrid = -1;
    SudokuCubeFace face = SudokuCubeFace::top;
    int revision = 0;
};

// accent, mintInk, accent2, stamp, accentInk: sub-grid i owns entry i mod 5.
std::vector<QColor> sudokuSubgridPalette(const TovraColors& c);
// One colour index per cage, neighbouring cages (sharing a side) apart;
// indices may reach k when k colours did not do within the step limit.
std::vector<int> killerCageColorIndices(const SudokuPuzzle& puzzle, int k);
// Source-over of `top` at alpha `alpha` onto `base`.
QColor sudokuBlend(const QColor& base, const QColor& top, double alpha);
// Flat board text sizes for a cell side.
double sudokuDigitSize(double cell);
double sudokuNoteSize(double cell);

// Per-puzzle facts the flat painter needs on every frame, built once, and
// the unzoomed board kept in three device-pixel layers: under the digits
// (background, cell fills, parity marks, diagonal bands), the digits and
// notes, and over them (lines, frames, cages, arrows). The first two are
// repainted only in the cells whose look changed; a frame lays the three
// down with the selection's outline between them.
struct SudokuBoardCache {
    const SudokuPuzzle* puzzle = nullptr;
    std::vector<int> cageOf;          // rows x cols, -1 for none
    std::vector<int> cageColor;       // per cage
    std::vector<int> coverTint;       // overlap: -1, or the lower of the first two covering grids
    void rebuild(const SudokuPuzzle& p);

    struct Layers {
        QImage under, marks, over;
        double cell = 0;
        double scale = 0;
        QPointF offset;  // fraction of a device pixel the board starts at
        int layer = -1;
        int overFocus = -2;
        TovraColors colors;
        std::vector<quint64> fills;        // per cell: the fill `under` holds
        std::vector<std::uint32_t> shown;  // per cell: what `marks` holds
    } layers;
};

// The board index under a point in board coordinates, or -1 (outside, or
// an inactive cell).
int sudokuBoardHit(const SudokuPuzzle& puzzle, int layer, double cellSize, QPointF p);
// Paints the board at the origin, cols x rows cells of cellSize.
void paintSudokuBoard(QPainter& painter, const SudokuBoardScene& scene, double cellSize, const TovraColors& colors,
                      SudokuBoardCache& cache);

// The cube in a parallel projection, tilted by yaw and pitch.
class SudokuCubeGeometry {
public:
    struct V3 {
        double x = 0, y = 0, z = 0;
    };
    struct Hit {
        SudokuCubeFace face;
        int row;
        int col;
    };

    SudokuCubeGeometry(double width, double yaw = 0, double pitch = 0);
    static double heightForWidth(double width);

    double u() const { return m_u; }
    double height() const { return 19.4 * m_u + 8; }
    double yaw() const { return m_yaw; }
    double pitch() const { return m_pitch; }

    QPointF point(SudokuCubeFace face, double row, double col) const;
    bool frontFacing(SudokuCubeFace face) const;
    double faceDepth(SudokuCubeFace face) const;
    QPolygonF facePath(SudokuCubeFace face) const;
    // Face units (column along x, row along y) to the screen.
    QTransform matrix(SudokuCubeFace face) const;
    bool mirrored(SudokuCubeFace face) const;
    std::optional<QPointF> local(SudokuCubeFace face, QPointF screen) const;  // (column, row)
    std::optional<Hit> hit(QPointF screen, const std::vector<SudokuCubeFaceMap>& maps) const;

private:
    V3 rotateVec(V3 v) const;
    V3 rotate(V3 p) const;
    QPointF project(V3 p) const;
    static V3 face3(SudokuCubeFace face, double row, double col);

    double m_yaw;
    double m_pitch;
    double m_u;
    QPointF m_origin;
};

// The cube board index a tap picks, with its face, or nothing.
std::optional<std::pair<int, SudokuCubeFace>> sudokuCubePick(const SudokuPuzzle& puzzle,
                                                              const SudokuCubeGeometry& geometry, QPointF screen);
// The faces drawn upright for the last state shown (turning the cube
// reuses them), their lines kept apart for the size and palette, and a
// scratch image for the outlines.
struct SudokuCubeCache {
    const SudokuPuzzle* puzzle = nullptr;
    int revision = -1;
    int selected = -2;
    SudokuCubeFace face = SudokuCubeFace::top;
    double k = 0;
    double dpr = 0;
    TovraColors colors;
    std::vector<QImage> images;  // by face
    std::vector<QImage> grids;   // by face: lines and the shared band
    QImage scratch;
};
void paintSudokuCube(QPainter& painter, const SudokuBoardScene& scene, const SudokuCubeGeometry& geometry,
                     const TovraColors& colors, SudokuCubeCache* cache = nullptr);

// One upright cube face of side 9 x cellSize at the origin (cells, then lines).
const SudokuCubeFaceMap* sudokuFaceMap(const SudokuPuzzle& puzzle, SudokuCubeFace face);
int sudokuFaceHit(const SudokuPuzzle& puzzle, SudokuCubeFace face, double cellSize, QPointF p);
double sudokuFaceDigitSize(double cell);
// The face kept in layers like the flat board: card and cells with their
// digits (repainted when a cell's look changes), the grid, the card's edge.
struct SudokuFaceCache {
    const SudokuPuzzle* puzzle = nullptr;
    SudokuCubeFace face = SudokuCubeFace::top;
    double cell = 0;
    double scale = 0;
    QPointF offset;
    TovraColors colors;
    QImage card, cells, lines, edge;
    std::vector<quint64> fills;        // per face position: the fill `cells` holds
    std::vector<std::uint32_t> shown;  // per face position: its digit or notes
};
// With `shadow` false the card shadow is left to the caller (views keep it
// as a picture).
void paintSudokuFace(QPainter& painter, const SudokuBoardScene& scene, double cellSize, const TovraColors& colors,
                     bool shadow = true, SudokuFaceCache* cache = nullptr);
