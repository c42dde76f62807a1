/*
 * Paints sudoku boards and maps pointer positions back to cells for three views: the flat board,
 * the turnable cube and one upright cube face. Caches held by the caller keep finished pictures
 * together with the size, palette and puzzle they stand for, and a mismatch drops them. Within a
 * fitting cache the flat board and the face find changes by comparing stored fills and mark keys,
 * while the cube relies on the scene's revision. Cells go by puzzle index or by their place in the
 * shown layer or face, and the two must not be mixed.
 */
#include "games/sudoku/sudoku_board_paint.h"

#include "theme/fonts.h"
#include "theme/shadow_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

namespace {

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

// A null set counts as empty, so a scene without conflicts needs no special case.
bool inCells(const SudokuCellSet* set, int i) { return set && set->contains(i); }

// 0 means an empty cell, and also a missing board or an index out of range. Callers can therefore
// pass scene.selected or a cellAt() result of -1 unchecked, but must test for 0 before they
// compare two values.
int valueAt(const std::vector<int>* board, int i) {
    return board && i >= 0 && size_t(i) < board->size() ? (*board)[size_t(i)] : 0;
}

SudokuNotes notesAt(const std::vector<SudokuNotes>* notes, int i) {
    return notes && i >= 0 && size_t(i) < notes->size() ? (*notes)[size_t(i)] : 0;
}

bool isGiven(const SudokuPuzzle& p, int i) { return i >= 0 && size_t(i) < p.givens.size() && p.givens[size_t(i)] != 0; }

bool activeFlag(const SudokuPuzzle& p, int i) { return i >= 0 && size_t(i) < p.active.size() && p.active[size_t(i)]; }

// Digits laid out once per font and size: drawn as static text, centred on
// their ink.
class GlyphSet {
public:
    // Lays the digits out again only when the size or the families change. It has to run before
    // draw(), which uses the stored texts, offsets and font as they are.
    void prepare(const QStringList& families, double px) {
        if (m_ready && std::abs(px - m_px) < 0.01 && families == m_families) return;
        m_families = families;
        m_px = px;
        QFont f;
        f.setFamilies(families);
        f.setPixelSize(std::max(1, int(std::lround(px))));
        f.setWeight(QFont::Bold);
        f.setStyleStrategy(QFont::PreferAntialias);
        const QFontMetricsF fm(f);
        for (int d = 1; d <= 9; ++d) {
            QStaticText& t = m_text[size_t(d)];
            t = QStaticText(QString::number(d));
            t.setTextFormat(Qt::PlainText);
            t.setPerformanceHint(QStaticText::AggressiveCaching);
            t.prepare(QTransform(), f);
            const QRectF ink = fm.tightBoundingRect(QString::number(d));
            // tightBoundingRect() measures from the baseline, while drawStaticText() takes the
            // top-left corner, an ascent higher. With an ascent of 30 and ink from -22 to 0, the
            // offset is 11 - 30 = -19: the baseline lands 11 below the centre and the ink spans 11
            // to either side.
            m_offset[size_t(d)] = QPointF(-ink.center().x(), -ink.center().y() - fm.ascent());
        }
        m_font = f;
        m_ready = true;
    }
    void draw(QPainter& p, int d, QPointF centre) const {
        // A static text is drawn in the painter's font, not the one it was
        // prepared with.
        if (p.font() != m_font) p.setFont(m_font);
        p.drawStaticText(centre + m_offset[size_t(d)], m_text[size_t(d)]);
    }
    const QFont& font() const { return m_font; }

private:
    bool m_ready = false;
    double m_px = 0;
    QStringList m_families;
    QFont m_font;
    // Indexed by the digit itself, so slot 0 stays empty.
    std::array<QStaticText, 10> m_text;
    std::array<QPointF, 10> m_offset;
};

}  // namespace

// Source-over blending in plain, not premultiplied, channels. The alpha of `top` is ignored in
// favour of the argument, which is why callers with a translucent colour pass its alphaF() along.
// An opaque base stays opaque: white at 0.25 over black gives a 0.25 grey with alpha 1. The
// division by outA undoes the weighting, and the early return keeps it from dividing by zero.
QColor sudokuBlend(const QColor& base, const QColor& top, double alpha) {
    const double a = std::clamp(alpha, 0.0, 1.0);
    const double ba = base.alphaF();
    const double outA = a + ba * (1 - a);
    if (outA <= 0) return QColor(0, 0, 0, 0);
    auto ch = [&](double t, double b) { return (t * a + b * ba * (1 - a)) / outA; };
    QColor out;
    out.setRgbF(float(ch(top.redF(), base.redF())), float(ch(top.greenF(), base.greenF())),
                float(ch(top.blueF(), base.blueF())), float(outA));
    return out;
}

// Five colours, picked by grid number modulo 5 in FlatBoard; a change of their count must be made
// there too.
std::vector<QColor> sudokuSubgridPalette(const TovraColors& c) {
    return {c.accent, c.mintInk, c.accent2, c.stamp, c.accentInk};
}

// Small cells give the digit a larger share: 27 gives 16.2, 28 gives 14.56 and 40 gives 20.8. The
// clamp holds a cell of 10 at 7 instead of 6.
double sudokuDigitSize(double cell) { return std::clamp(cell >= 28 ? cell * 0.52 : cell * 0.6, 7.0, 34.0); }
// A cell of 40 gives 9.2; from about 43.5 up the size stays at 10.
double sudokuNoteSize(double cell) { return std::min(0.23 * cell, 10.0); }

// Gives touching cages different colours, one index per cage. It builds the graph of cages that
// share a cell side, tries to colour it with k colours by backtracking, and falls back to a greedy
// pass that may use more than k. Callers must therefore be ready for an index of k or above. With
// k below 1 the cages all get 0.
std::vector<int> killerCageColorIndices(const SudokuPuzzle& puzzle, int k) {
    const int n = int(puzzle.cages.size());
    if (n == 0 || k < 1) return std::vector<int>(size_t(n), 0);
    const int cells = puzzle.rows * puzzle.cols;
    std::vector<int> map(size_t(std::max(0, cells)), -1);
    // A cell listed in two cages belongs to the later one; cells outside the first rows * cols are
    // passed over.
    for (int i = 0; i < n; ++i)
        for (int c : puzzle.cages[size_t(i)].cells)
            if (c >= 0 && c < cells) map[size_t(c)] = i;
    std::vector<std::vector<int>> nb(static_cast<size_t>(n));
    auto link = [&](int a, int b) {
        if (a < 0 || b < 0 || a == b) return;
        // link() enters both directions at once, so finding b in a's list is enough to know the
        // pair is there.
        if (std::find(nb[size_t(a)].begin(), nb[size_t(a)].end(), b) == nb[size_t(a)].end()) {
            nb[size_t(a)].push_back(b);
            nb[size_t(b)].push_back(a);
        }
    };
    for (int r = 0; r < puzzle.rows; ++r)
        for (int c = 0; c < puzzle.cols; ++c) {
            const int here = map[size_t(r * puzzle.cols + c)];
            if (here < 0) continue;
            // Looking right and down is enough: the left and upper neighbours were linked from
            // their own side.
            if (c + 1 < puzzle.cols) link(here, map[size_t(r * puzzle.cols + c + 1)]);
            if (r + 1 < puzzle.rows) link(here, map[size_t((r + 1) * puzzle.cols + c)]);
        }
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Cages with the most neighbours come first, as they are the hardest to place; dead ends then
    // show early. The stable sort keeps equal ones in cage order, so the same puzzle gets the same
    // colours.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return nb[size_t(a)].size() > nb[size_t(b)].size(); });

    std::vector<int> colour(static_cast<size_t>(n), -1);
    long steps = 0;
    bool abandoned = false;
    // Colours the cage at `pos` with the lowest free colour and goes on to the next one. When the
    // rest cannot be finished it takes the colour back and tries the following one; false means
    // that no choice at this place worked or that the search was given up.
    std::function<bool(int)> place = [&](int pos) -> bool {
        if (pos == n) return true;
        const int cage = order[size_t(pos)];
        std::vector<bool> taken(size_t(k), false);
        for (int o : nb[size_t(cage)])
            if (colour[size_t(o)] >= 0 && colour[size_t(o)] < k) taken[size_t(colour[size_t(o)])] = true;
        for (int col = 0; col < k; ++col) {
            if (taken[size_t(col)]) continue;
            colour[size_t(cage)] = col;
            if (place(pos + 1)) return true;
            colour[size_t(cage)] = -1;
            // Counts the placements taken back. The search can grow exponentially, so after 200000
            // of them it gives up, and `abandoned` makes the outer calls return without trying
            // further colours.
            if (++steps > 200000) {
                abandoned = true;
                return false;
            }
            if (abandoned) return false;
        }
        return false;
    };
    if (place(0) && !abandoned) return colour;
    std::fill(colour.begin(), colour.end(), -1);
    // Greedy pass: a cage takes the lowest colour its coloured neighbours leave free. It has at
    // most n - 1 neighbours and the list has n + 1 places, so the search for a free one ends.
    // Three cages that touch each other, with k = 2, end up as 0, 1 and 2.
    for (int cage = 0; cage < n; ++cage) {
        std::vector<bool> taken(size_t(n + 1), false);
        for (int o : nb[size_t(cage)])
            if (colour[size_t(o)] >= 0 && colour[size_t(o)] <= n) taken[size_t(colour[size_t(o)])] = true;
        int col = 0;
        while (taken[size_t(col)]) ++col;
        colour[size_t(cage)] = col;
    }
    return colour;
}

// Works out what depends on the puzzle alone and drops the painted layers. paintSudokuBoard()
// calls it when the puzzle's address differs from the stored one, so the tables count on cages and
// grids that stay as they are while the puzzle is shown.
void SudokuBoardCache::rebuild(const SudokuPuzzle& p) {
    puzzle = &p;
    layers = Layers();
    const int cells = p.rows * p.cols;
    cageOf.assign(size_t(std::max(0, cells)), -1);
    for (int i = 0; i < int(p.cages.size()); ++i)
        for (int c : p.cages[size_t(i)].cells)
            if (c >= 0 && c < cells) cageOf[size_t(c)] = i;
    // Six is the number of colours FlatBoard mixes by hand for its cagePalette.
    cageColor = killerCageColorIndices(p, 6);
    coverTint.assign(size_t(std::max(0, cells)), -1);
    if (p.variant == SudokuVariant::overlap) {
        std::vector<int> first(size_t(cells), -1), count(size_t(cells), 0);
        for (int g = 0; g < int(p.grids.size()); ++g) {
            const auto& grid = p.grids[size_t(g)];
            // Clamped to the board, so a grid that reaches over the rim marks only the cells that
            // exist.
            for (int r = std::max(0, grid.top); r < std::min(p.rows, grid.top + 9); ++r)
                for (int c = std::max(0, grid.left); c < std::min(p.cols, grid.left + 9); ++c) {
                    const size_t i = size_t(r * p.cols + c);
                    // A tint is set at the second grid that covers a cell, and further ones leave
                    // it alone. Grids come in rising order, so the lower number wins: a cell in
                    // grids 0 and 2 gets 0, which baseFill() paints yellow, as odd numbers are
                    // pink.
                    if (count[i]++ == 0) first[i] = g;
                    else if (count[i] == 2) coverTint[i] = std::min(first[i], g);
                }
        }
    }
}

int sudokuBoardHit(const SudokuPuzzle& puzzle, int layer, double cellSize, QPointF p) {
    if (cellSize <= 0) return -1;
    // floor, not a plain cast: -0.5 must become -1 and miss the board, while a cast would turn it
    // into column 0.
    const int col = int(std::floor(p.x() / cellSize));
    const int row = int(std::floor(p.y() / cellSize));
    if (row < 0 || col < 0 || row >= puzzle.rows || col >= puzzle.cols) return -1;
    // Layers follow each other in the index. On a 9×9 board, layer 1, row 2, column 3 is 9 * (2 +
    // 9) + 3 = 102.
    const int index = puzzle.cols * (row + puzzle.rows * layer) + col;
    return activeFlag(puzzle, index) ? index : -1;
}

namespace {

// Draws with `draw` (in the painter's world coordinates, in a solid colour)
// into a scratch picture of the device pixels `box`, then lays that on at
// `alpha`: translucent strokes cost one blend, and crossing strokes do not
// darken where they cross. `dpr` maps world units to device pixels.
template <typename Draw>
void paintThroughScratch(QPainter& painter, QImage& scratch, const QRect& box, const QTransform& toPixels, double dpr,
                         double alpha, bool antialias, Draw&& draw) {
    // The scratch picture only grows, so calls of differing size do not allocate each time. It can
    // be larger than the box and hold old pixels outside it, which is why just the box is cleared
    // and copied.
    if (scratch.width() < box.width() || scratch.height() < box.height())
        scratch = QImage(std::max(box.width(), scratch.width()), std::max(box.height(), scratch.height()),
                         QImage::Format_ARGB32_Premultiplied);
    {
        QPainter sp(&scratch);
        // Source mode writes the transparent pixels; blended over the old picture they would
        // change nothing.
        sp.setCompositionMode(QPainter::CompositionMode_Source);
        sp.fillRect(QRect(QPoint(0, 0), box.size()), Qt::transparent);
        sp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        sp.setRenderHint(QPainter::Antialiasing, antialias);
        // Shifts the box's corner to the scratch picture's origin.
        sp.setTransform(toPixels * QTransform::fromTranslate(-box.x(), -box.y()));
        draw(sp);
    }
    painter.save();
    // With this transform one unit is one device pixel, so the box lands where it was computed and
    // the image is not resampled.
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    // Multiplied, so an opacity already set on the painter still counts.
    painter.setOpacity(painter.opacity() * alpha);
    painter.drawImage(QRectF(box), scratch, QRectF(QPointF(0, 0), box.size()));
    painter.restore();
}

// Lines in a translucent pen wider than a device pixel. The raster engine spreads
// such a stroke's spans over its thread pool, which costs far more than the
// stroke itself; drawn opaque into a scratch image (only the part inside the
// clip) and laid on at the colour's opacity it is the same picture, save
// that crossing lines no longer darken where they cross.
void strokeLines(QPainter& painter, const QVector<QLineF>& lines, const QPen& pen) {
    const QTransform world = painter.worldTransform();
    const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    if (lines.isEmpty()) return;
    // Cases drawn directly: another engine, an opaque pen, a line no wider than one device pixel,
    // and a transform that turns, shears or mirrors, for which the box computed below would not
    // hold.
    if (!raster || pen.color().alpha() == 255 || pen.widthF() * painter.deviceTransform().m11() <= 1 ||
        world.type() > QTransform::TxScale ||
        world.m11() <= 0 || world.m22() <= 0) {
        painter.setPen(pen);
        painter.drawLines(lines);
        return;
    }
    // The device transform holds the world scale as well, so dividing leaves the pixel ratio: 3 in
    // total at a world scale of 1.5 gives 2.
    const double dpr = painter.deviceTransform().m11() / world.m11();
    const QTransform toPixels = world * QTransform::fromScale(dpr, dpr);
    QRectF bounds;
    for (const QLineF& l : lines) bounds |= QRectF(l.p1(), l.p2()).normalized();
    // Room for square caps, which reach half a pen width past the ends, and for the antialiased
    // rim.
    const double grow = pen.widthF() + 2 / std::min(world.m11(), world.m22());
    QRect box = toPixels.mapRect(bounds.adjusted(-grow, -grow, grow, grow)).toAlignedRect();
    // Cutting the box down to the clip keeps the scratch picture small on a zoomed board; the
    // extra pixel spares lines at the clip's rim.
    if (painter.hasClipping()) box &= toPixels.mapRect(painter.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (box.isEmpty()) return;
    static thread_local QImage scratch;
    paintThroughScratch(painter, scratch, box, toPixels, dpr, pen.color().alphaF(),
                        painter.testRenderHint(QPainter::Antialiasing), [&](QPainter& sp) {
                            QPen solid = pen;
                            QColor c = pen.color();
                            c.setAlpha(255);
                            solid.setColor(c);
                            sp.setPen(solid);
                            sp.drawLines(lines);
                        });
}

// The sides of a rectangle as lines (square ends close the corners).
QVector<QLineF> rectSides(const QRectF& r) {
    return {QLineF(r.topLeft(), r.topRight()), QLineF(r.topRight(), r.bottomRight()),
            QLineF(r.bottomRight(), r.bottomLeft()), QLineF(r.bottomLeft(), r.topLeft())};
}

// The glyphs each kind of board draws, kept per painting thread.
enum class Glyphs { flatDigits, flatNotes, faceDigits, faceNotes };
// A GlyphSet holds one size at a time. With a single shared set, switching between digits and
// notes would lay them out again within each paint.
GlyphSet& glyphs(Glyphs which) {
    static thread_local GlyphSet sets[4];
    return sets[int(which)];
}

// One flat paint: the facts every step needs, worked out once.
struct FlatBoard {
    // References and not copies: a FlatBoard lives for one paint call and must not outlast its
    // scene, colours or cache.
    const SudokuBoardScene& scene;
    const SudokuPuzzle& p;
    const TovraColors& colors;
    const SudokuBoardCache& cache;
    double cell;
    // `base` is the puzzle index of the shown layer's first cell. Methods take a local number from
    // 0 to rows * cols - 1 and add base for the lists of the scene and the puzzle, while the
    // cache's cageOf and coverTint are read with the local number.
    int rows, cols, base;
    double W, H;
    bool overlap, killer, showNotes;
    std::vector<QColor> palette;
    QColor focus;
    std::vector<QColor> cagePalette;
    std::vector<bool> peer;
    int selValue;
    bool selConflict;

    FlatBoard(const SudokuBoardScene& s, double cellSize, const TovraColors& c, const SudokuBoardCache& k)
        : scene(s), p(*s.puzzle), colors(c), cache(k), cell(cellSize), rows(p.rows), cols(p.cols),
          base(s.layer * p.rows * p.cols), W(p.cols * cellSize), H(p.rows * cellSize),
          overlap(p.variant == SudokuVariant::overlap), killer(p.variant == SudokuVariant::killer),
          showNotes(cellSize >= 14), palette(sudokuSubgridPalette(c)) {
        // The focused overlap grid lends its own colour to the selection; without one the accent
        // serves.
        focus = overlap && scene.focusGrid >= 0 && scene.focusGrid < int(p.grids.size())
                    ? palette[size_t(scene.focusGrid % 5)]
                    : colors.accent;
        if (killer || !p.cages.empty()) {
            const bool d = colors.dark;
            cagePalette = {
                sudokuBlend(colors.surface2, colors.accentLt, d ? 0.18 : 0.26),
                sudokuBlend(colors.surface2, colors.mint, d ? 0.18 : 0.26),
                sudokuBlend(colors.surface2, colors.tintBlue, d ? 0.16 : 0.7),
                sudokuBlend(colors.surface2, colors.tintPink, d ? 0.16 : 0.7),
                sudokuBlend(colors.surface2, colors.tintYellow, d ? 0.16 : 0.7),
                sudokuBlend(colors.surface2, colors.line2, d ? 0.3 : 0.5),
            };
            // The greedy pass of killerCageColorIndices() can go past the six colours above, so
            // the palette is extended to the highest index used. The strength of the added ones
            // cycles: index 6 gets 0.20, 7 gets 0.24, 8 gets 0.12 and 9 gets 0.16.
            for (int idx : cache.cageColor)
                while (idx >= int(cagePalette.size()))
                    cagePalette.push_back(sudokuBlend(colors.surface2, colors.accentLt,
                                                      0.12 + 0.04 * double(cagePalette.size() % 4)));
        }
        // Left empty for a killer board or without a selection, which is why fill() tests for an
        // empty list before it reads one.
        if (!killer && scene.selected >= 0) {
            peer.assign(size_t(p.cellCount()), false);
            for (int c : p.peersOf(scene.selected))
                if (c >= 0 && size_t(c) < peer.size()) peer[size_t(c)] = true;
        }
        selValue = valueAt(scene.board, scene.selected);
        selConflict = inCells(scene.conflicts, scene.selected);
    }

    int cellCount() const { return rows * cols; }
    bool active(int local) const { return activeFlag(p, base + local); }
    QRectF cellRect(int local) const { return QRectF((local % cols) * cell, (local / cols) * cell, cell, cell); }

    // The cell's own colour: its cage's, or the tint where overlap grids meet.
    QColor baseFill(int local) const {
        QColor fill = colors.surface2;
        // Cells without a cage keep the plain surface colour.
        if (killer && size_t(local) < cache.cageOf.size()) {
            const int cage = cache.cageOf[size_t(local)];
            if (cage >= 0 && size_t(cage) < cache.cageColor.size() &&
                cache.cageColor[size_t(cage)] < int(cagePalette.size()))
                fill = cagePalette[size_t(cache.cageColor[size_t(cage)])];
        }
        if (overlap && size_t(local) < cache.coverTint.size() && cache.coverTint[size_t(local)] >= 0)
            fill = sudokuBlend(fill, cache.coverTint[size_t(local)] % 2 ? colors.tintPink : colors.tintYellow,
                               colors.dark ? 0.16 : 0.38);
        return fill;
    }

    // Whether the selection (its peers, its digit) or a conflict tints the cell.
    bool tinted(int local) const {
        const int i = base + local;
        if (inCells(scene.conflicts, i)) return true;
        if (killer) return false;
        return i == scene.selected || (!peer.empty() && size_t(i) < peer.size() && peer[size_t(i)]) ||
               (selValue != 0 && valueAt(scene.board, i) == selValue);
    }

    // Tints are laid over each other from weak to strong, the conflict last so that the others
    // cannot cover it. A selected cell with a digit gets the focus colour twice, at 0.18 and 0.28,
    // which adds up to about 0.41. Killer boards skip the first three tints and keep their cage
    // colours; selection() still frames the chosen cell there.
    QColor fill(int local) const {
        const int i = base + local;
        QColor fill = baseFill(local);
        if (!killer) {
            if (!peer.empty() && size_t(i) < peer.size() && peer[size_t(i)])
                fill = overlap ? sudokuBlend(fill, focus, 0.1)
                               : sudokuBlend(fill, colors.mintSoft, colors.mintSoft.alphaF());
            if (selValue != 0 && valueAt(scene.board, i) == selValue) fill = sudokuBlend(fill, focus, 0.18);
            if (i == scene.selected) fill = sudokuBlend(fill, focus, 0.28);
        }
        if (inCells(scene.conflicts, i)) fill = sudokuBlend(fill, colors.stamp, i == scene.selected ? 0.26 : 0.14);
        return fill;
    }

    void background(QPainter& painter) const {
        painter.fillRect(QRectF(0, 0, W, H), overlap ? colors.surface2 : colors.bg2);
    }

    void selection(QPainter& painter) const {
        // The selection may lie on another layer than the shown one.
        if (scene.selected < base || scene.selected >= base + cellCount()) return;
        const int local = scene.selected - base;
        // The frame is pulled in by half its width and so stays inside the cell: at a cell of 40
        // it is 2.2 wide and moved in by 1.1.
        const double w = std::max(0.055 * cell, 1.5);
        QPen pen(selConflict ? colors.stamp : focus, w);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cellRect(local).adjusted(w / 2, w / 2, -w / 2, -w / 2));
    }

    bool hasParity() const { return p.variant == SudokuVariant::evenOdd; }
    bool hasDiagonals() const { return p.variant == SudokuVariant::diagonal; }

    // Even cells get a square, odd ones a ring.
    void parity(QPainter& painter, const std::vector<int>& cells) const {
        // Takes a list of cells so that a full paint and the repaint of a single cell go through
        // the same code.
        if (!hasParity()) return;
        QPen pen(withAlpha(colors.inkSoft, colors.dark ? 0.55 : 0.42), std::max(0.035 * cell, 1.0));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (int local : cells) {
            const int i = base + local;
            if (!active(local)) continue;
            const bool even = p.evenCells.count(i) > 0;
            const bool odd = p.oddCells.count(i) > 0;
            if (!even && !odd) continue;
            const QRectF box = cellRect(local).adjusted(0.18 * cell, 0.18 * cell, -0.18 * cell, -0.18 * cell);
            if (even) painter.drawRect(box);
            else painter.drawEllipse(box);
        }
    }

    void diagonals(QPainter& painter) const {
        if (!hasDiagonals()) return;
        // The bands cross the whole board whatever cell is being painted; updateUnder() sets a
        // clip to keep just one cell's part.
        QPen pen(withAlpha(colors.accent, 0.2), 0.72 * cell);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, 0), QPointF(W, H));
        painter.drawLine(QPointF(W, 0), QPointF(0, H));
    }

    void prepareGlyphs() const {
        // Needed before marks(), which draws with these shared sets. The face view has sets of its
        // own, so the two views do not undo each other's layout.
        glyphs(Glyphs::flatDigits).prepare(TovraFonts::figureFamilies(), sudokuDigitSize(cell));
        if (showNotes) glyphs(Glyphs::flatNotes).prepare(QStringList{TovraFonts::figures}, sudokuNoteSize(cell));
    }

    // What a cell shows in digits and notes, as one number (0: nothing).
    std::uint32_t marksKey(int local) const {
        // Has to cover whatever marks() shows, or a change would stay unpainted; cell size and
        // palette are left out because they reset the layers. A digit sits in the low four bits
        // with its tone above, so a given 5 is 0x25. Notes set bit 7 and start at bit 8: 1 and 3
        // make 0x580. Digit keys stay below 0x40, so the two kinds cannot meet.
        const int i = base + local;
        if (!active(local)) return 0;
        const int v = valueAt(scene.board, i);
        if (v >= 1 && v <= 9) {
            const std::uint32_t tone = inCells(scene.conflicts, i) ? 1 : isGiven(p, i) ? 2 : 3;
            return std::uint32_t(v) | tone << 4;
        }
        const SudokuNotes n = showNotes ? notesAt(scene.notes, i) : 0;
        return n ? 0x80u | std::uint32_t(n) << 8 : 0;
    }

    void marks(QPainter& painter, int local) const {
        const int i = base + local;
        if (!active(local)) return;
        const int r = local / cols, c = local % cols;
        const int v = valueAt(scene.board, i);
        if (v >= 1 && v <= 9) {
            // The same order as the tone in marksKey(): conflict before given, given before
            // entered.
            painter.setPen(inCells(scene.conflicts, i) ? colors.stamp : isGiven(p, i) ? colors.ink : colors.accentInk);
            glyphs(Glyphs::flatDigits).draw(painter, v, QPointF((c + 0.5) * cell, (r + 0.5) * cell - 1));
            return;
        }
        const SudokuNotes n = notesAt(scene.notes, i);
        if (!showNotes || n == 0) return;
        painter.setPen(colors.ink2);
        for (int d = 1; d <= 9; ++d) {
            if (!(n & (1u << (d - 1)))) continue;
            // Notes stand in a 3×3 block in reading order: 6 gives column 2, row 1, the right end
            // of the middle row.
            const int nc = (d - 1) % 3;
            const int nr = (d - 1) / 3;
            glyphs(Glyphs::flatNotes)
                .draw(painter, d, QPointF(c * cell + (nc + 0.5) * cell / 3, r * cell + (nr + 0.5) * cell / 3));
        }
    }

    void lines(QPainter& painter) const {
        painter.setBrush(Qt::NoBrush);
        if (!overlap) {
            // Without antialiasing a one-pixel line stays sharp instead of spreading over two
            // pixel rows.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(colors.line2, 1.0));
            QVector<QLineF> thin;
            for (int r = 1; r < rows; ++r) thin.append(QLineF(0, r * cell, W, r * cell));
            for (int c = 1; c < cols; ++c) thin.append(QLineF(c * cell, 0, c * cell, H));
            painter.drawLines(thin);
            painter.setRenderHint(QPainter::Antialiasing, true);
            if (p.variant == SudokuVariant::jigsaw || p.variant == SudokuVariant::snowflake) {
                QPen pen(colors.ink, std::max(0.07 * cell, 2.0));
                pen.setCapStyle(Qt::SquareCap);
                painter.setPen(pen);
                auto region = [&](int r, int c) {
                    const size_t i = size_t(base + r * cols + c);
                    return i < p.regions.size() ? p.regions[i] : -1;
                };
                QVector<QLineF> borders;
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) {
                        const int here = region(r, c);
                        const double x = c * cell, y = r * cell;
                        // Each cell draws its right and lower side where the region changes, and
                        // the first row and column add the outer ones, so an inner border is drawn
                        // once. The test for the last column must come first: region(r, c + 1)
                        // would read the next row's first cell there.
                        if (c == cols - 1 || region(r, c + 1) != here)
                            borders.append(QLineF(x + cell, y, x + cell, y + cell));
                        if (r == rows - 1 || region(r + 1, c) != here)
                            borders.append(QLineF(x, y + cell, x + cell, y + cell));
                        if (r == 0) borders.append(QLineF(x, y, x + cell, y));
                        if (c == 0) borders.append(QLineF(x, y, x, y + cell));
                    }
                painter.drawLines(borders);
            } else {
                painter.setPen(QPen(colors.inkSoft, std::max(0.05 * cell, 1.4)));
                painter.drawLines(QVector<QLineF>{QLineF(0, 3 * cell, W, 3 * cell), QLineF(0, 6 * cell, W, 6 * cell),
                                                  QLineF(3 * cell, 0, 3 * cell, H), QLineF(6 * cell, 0, 6 * cell, H)});
            }
            // Drawn last and inside the board, as half of a centred pen would fall outside its
            // rectangle.
            const double w = std::max(0.06 * cell, 1.8);
            painter.setPen(QPen(withAlpha(colors.ink, 0.8), w));
            painter.drawRect(QRectF(0, 0, W, H).adjusted(w / 2, w / 2, -w / 2, -w / 2));
            return;
        }
        const QPen thin(withAlpha(colors.ink, 0.34), 1.0);
        const QPen box(withAlpha(colors.ink, 0.78), std::max(0.05 * cell, 1.4));
        for (int g = 0; g < int(p.grids.size()); ++g) {
            const auto& grid = p.grids[size_t(g)];
            const QRectF rect(grid.left * cell, grid.top * cell, 9 * cell, 9 * cell);
            // The lines end at the grid's sides, so no clip is needed.
            QVector<QLineF> thinLines, boxLines;
            for (int k = 1; k <= 8; ++k) {
                QVector<QLineF>& to = k % 3 == 0 ? boxLines : thinLines;
                to.append(QLineF(rect.left() + k * cell, rect.top(), rect.left() + k * cell, rect.bottom()));
                to.append(QLineF(rect.left(), rect.top() + k * cell, rect.right(), rect.top() + k * cell));
            }
            strokeLines(painter, thinLines, thin);
            strokeLines(painter, boxLines, box);
            const bool focused = g == scene.focusGrid;
            // The focused grid gets a wider frame in its own colour, the same palette entry the
            // selection uses. Grids are painted in list order, so a later one lies over an earlier
            // one where they overlap.
            const double w = focused ? std::max(0.075 * cell, 2.2) : std::max(0.04 * cell, 1.4);
            QPen frame(focused ? withAlpha(palette[size_t(g % 5)], 0.96) : withAlpha(colors.ink, 0.62), w);
            frame.setCapStyle(Qt::SquareCap);
            strokeLines(painter, rectSides(rect.adjusted(w / 2, w / 2, -w / 2, -w / 2)), frame);
        }
    }

    void cages(QPainter& painter) const {
        if (p.cages.empty()) return;
        const double dash = std::max(0.18 * cell, 2.0);
        const double gap = std::max(0.12 * cell, 1.6);
        QPen pen(withAlpha(colors.ink, 0.64), std::max(0.04 * cell, 1.3));
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        QVector<QLineF> lines;
        auto side = [&](QPointF a, QPointF b) {
            const double L = std::hypot(b.x() - a.x(), b.y() - a.y());
            if (L <= 0) return;
            const QPointF dir = (b - a) / L;
            // Dashes are cut by hand and start anew on each cell side. With a cell of 40, dash 7.2
            // and gap 4.8, they begin at 0, 12, 24 and 36, and the last is shortened to end at 40.
            for (double d = 0; d < L; d = std::min(d + dash, L) + gap)
                lines.append(QLineF(a + dir * d, a + dir * std::min(d + dash, L)));
        };
        auto cageAt = [&](int r, int c) {
            const int local = r * cols + c;
            // -1 stands for no cage, so two neighbouring cells without one have no dashed line
            // between them.
            return local >= 0 && size_t(local) < cache.cageOf.size() ? cache.cageOf[size_t(local)] : -1;
        };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                if (!activeFlag(p, base + r * cols + c)) continue;
                const int here = cageAt(r, c);
                const double x = c * cell, y = r * cell;
                if (c == cols - 1 || cageAt(r, c + 1) != here) side({x + cell, y}, {x + cell, y + cell});
                if (r == rows - 1 || cageAt(r + 1, c) != here) side({x, y + cell}, {x + cell, y + cell});
                if (r == 0) side({x, y}, {x + cell, y});
                if (c == 0) side({x, y}, {x, y + cell});
            }
        painter.drawLines(lines);
        QFont f;
        f.setFamilies(QStringList{TovraFonts::figures});
        f.setWeight(QFont::Bold);
        f.setPixelSize(std::max(1, int(std::lround(std::clamp(0.42 * cell, 10.0, 16.0)))));
        painter.setFont(f);
        painter.setPen(colors.ink);
        const QFontMetricsF fm(f);
        for (const auto& cage : p.cages) {
            // The sum goes into the topmost cell of the cage and, within that row, the leftmost,
            // whatever order the cells are listed in. Cells of other layers fall outside the local
            // range, and a cage with none on this layer gets no sum.
            int anchor = -1;
            for (int c : cage.cells) {
                const int local = c - base;
                if (local < 0 || local >= rows * cols) continue;
                if (anchor < 0 || local / cols < anchor / cols ||
                    (local / cols == anchor / cols && local % cols < anchor % cols))
                    anchor = local;
            }
            if (anchor < 0) continue;
            // drawText() takes the baseline, so the ascent is added to put the text's top one unit
            // below the cell's top.
            painter.drawText(QPointF((anchor % cols) * cell + 2, (anchor / cols) * cell + 1 + fm.ascent()),
                             QString::number(cage.sum));
        }
    }

    void inequalities(QPainter& painter) const {
        if (p.inequalities.empty()) return;
        QPen mark(colors.accentInk, std::max(0.045 * cell, 1.2));
        mark.setCapStyle(Qt::RoundCap);
        const QColor disc = withAlpha(colors.surface2, 0.82);
        const double s = 0.12 * cell;
        for (const auto& e : p.inequalities) {
            const int a = e.less - base;
            const int b = e.greater - base;
            if (a < 0 || b < 0 || a >= rows * cols || b >= rows * cols) continue;
            const int ar = a / cols, ac = a % cols, br = b / cols, bc = b % cols;
            QPointF centre, dir;
            // A mark needs two cells that share a side and sits in the middle of that side:
            // columns 2 and 3 meet at x = 3 * cell. Other pairs are passed over.
            if (ar == br && std::abs(ac - bc) == 1) {
                centre = QPointF((std::min(ac, bc) + 1) * cell, (ar + 0.5) * cell);
                dir = QPointF(ac < bc ? 1 : -1, 0);
            } else if (ac == bc && std::abs(ar - br) == 1) {
                centre = QPointF((ac + 0.5) * cell, (std::min(ar, br) + 1) * cell);
                dir = QPointF(0, ar < br ? 1 : -1);
            } else {
                continue;
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(disc);
            // The disc covers the grid line under the mark, so the mark stays readable.
            painter.drawEllipse(centre, 0.17 * cell, 0.17 * cell);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(mark);
            const QPointF tip = centre + dir * s;
            const QPointF across(-dir.y(), dir.x());
            painter.drawLine(tip, tip - dir * (1.3 * s) + across * s);
            painter.drawLine(tip, tip - dir * (1.3 * s) - across * s);
        }
    }

    // Everything over the digits.
    void overlay(QPainter& painter) const {
        lines(painter);
        cages(painter);
        inequalities(painter);
    }
};

// Draws `image` (a layer in device pixels) with its top-left at a device pixel.
void blitLayer(QPainter& painter, const QImage& image, QPoint device, double scale) {
    if (image.isNull()) return;
    painter.save();
    // This replaces the painter's translation instead of adding to it, because `device` from
    // layerPlace() already contains the origin.
    painter.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
    // The source rectangle is in image pixels, so the pixel ratio stored in the image does not
    // scale it a second time.
    painter.drawImage(QRectF(device, image.size()), image, QRectF(QPointF(0, 0), image.size()));
    painter.restore();
}

// A layer's pixels and how board points land on them.
struct LayerSpace {
    // `scale` is device pixels per board unit; `offset` is where the board's origin lies in the
    // layer, in pixels.
    double scale;
    QPointF offset;
    // The pixels a fill of the rectangle covers (the raster engine rounds
    // to the nearest edge).
    QRect pixels(const QRectF& r) const {
        // Edges are rounded, not widths, so neighbours share an edge with neither gap nor overlap.
        // At scale 1.5 and a cell of 25, the first cell covers pixels 0 to 38 and the second 38 to
        // 75.
        const int x0 = qRound(offset.x() + r.left() * scale), x1 = qRound(offset.x() + r.right() * scale);
        const int y0 = qRound(offset.y() + r.top() * scale), y1 = qRound(offset.y() + r.bottom() * scale);
        return QRect(x0, y0, x1 - x0, y1 - y0);
    }
    QRect cellPixels(const FlatBoard& b, int local) const { return pixels(b.cellRect(local)); }
    // The same pixels in board coordinates of a painter begun by `begin`.
    QRectF toBoard(QRect px) const {
        return QRectF((px.x() - offset.x()) / scale, (px.y() - offset.y()) / scale, px.width() / scale,
                      px.height() / scale);
    }
    QImage image(double w, double h) const {
        // The offset counts towards the size, or the last row and column of pixels could be cut
        // off.
        QImage img(int(std::ceil(offset.x() + w * scale)), int(std::ceil(offset.y() + h * scale)),
                   QImage::Format_ARGB32_Premultiplied);
        // Lets a painter on the image work in board units, the same as on screen.
        img.setDevicePixelRatio(scale);
        img.fill(Qt::transparent);
        return img;
    }
    QImage image(const FlatBoard& b) const { return image(b.W, b.H); }
    // A painter on a layer at the board's origin, clipped to w x h.
    void begin(QPainter& painter, QImage& image, double w, double h) const {
        painter.begin(&image);
        // The offset is in pixels and the painter in board units, hence the division.
        painter.translate(offset / scale);
        painter.setClipRect(QRectF(0, 0, w, h));
    }
    void begin(QPainter& painter, QImage& image, const FlatBoard& b) const { begin(painter, image, b.W, b.H); }
};

// Where a painter's origin falls in device pixels: the whole pixel and the
// fraction left. A redirected painter adds its own offset to the layers and
// everything else alike, so this starts from the world transform.
std::pair<QPoint, LayerSpace> layerPlace(const QPainter& painter) {
    const double scale = painter.deviceTransform().m11();
    // Mapped by the world transform first and scaled after, since that transform works in units
    // before the pixel ratio.
    const QPointF origin = painter.worldTransform().map(QPointF(0, 0)) * scale;
    // An origin of 12.25 splits into pixel 12 and offset 0.25. The small addition guards against a
    // 12 that arrives as 11.9999999, which would fall to 11 with an offset of almost 1 and make
    // the layers look misplaced.
    const QPoint at(int(std::floor(origin.x() + 1e-6)), int(std::floor(origin.y() + 1e-6)));
    return {at, LayerSpace{scale, origin - QPointF(at)}};
}

// Layers need the raster engine and a painter that only moves the origin.
bool canLayer(const QPainter& painter) {
    return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster &&
           painter.worldTransform().type() <= QTransform::TxTranslate &&
           painter.deviceTransform().type() <= QTransform::TxScale && painter.deviceTransform().m11() > 0;
}

// The layers stand for this board, size, place and palette.
bool layersFit(const SudokuBoardCache::Layers& L, const FlatBoard& b, const LayerSpace& space) {
    // The whole pixel of the origin is not part of the test: a board moved by whole pixels keeps
    // its fraction and reuses its layers, while a new fraction changes how edges round and needs
    // new ones.
    return !L.under.isNull() && L.cell == b.cell && L.scale == space.scale && L.layer == b.scene.layer &&
           std::abs(L.offset.x() - space.offset.x()) < 1e-3 && std::abs(L.offset.y() - space.offset.y()) < 1e-3 &&
           L.colors == b.colors && int(L.fills.size()) == b.cellCount();
}

// Fills, parity marks and bands, kept cell by cell: a cell whose fill
// changed is cleared and painted again as the whole board would paint it.
void updateUnder(SudokuBoardCache::Layers& L, const FlatBoard& b, const LayerSpace& space) {
    const int n = b.cellCount();
    QPainter painter;
    if (L.under.isNull()) {
        L.under = space.image(b);
        L.fills.assign(size_t(n), 0);
        space.begin(painter, L.under, b);
        b.background(painter);
        std::vector<int> all;
        for (int local = 0; local < n; ++local) {
            if (!b.active(local)) continue;
            const QColor fill = b.fill(local);
            // Painted on whole pixels, so a later repaint of this cell covers the same ones and
            // touches no neighbour.
            painter.fillRect(space.toBoard(space.cellPixels(b, local)), fill);
            L.fills[size_t(local)] = fill.rgba64();
            all.push_back(local);
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        b.parity(painter, all);
        // The bands go cell by cell as a repaint draws them, so both give
        // the same pixels.
        for (int local : b.hasDiagonals() ? all : std::vector<int>()) {
            painter.save();
            painter.setClipRect(space.toBoard(space.cellPixels(b, local)), Qt::IntersectClip);
            b.diagonals(painter);
            painter.restore();
        }
        return;
    }
    std::vector<std::pair<int, QColor>> changed;
    for (int local = 0; local < n; ++local) {
        if (!b.active(local)) continue;
        const QColor fill = b.fill(local);
        // Comparing the finished colour catches a new selection, digit or conflict alike, without
        // asking which of them changed.
        if (quint64(fill.rgba64()) != L.fills[size_t(local)]) changed.emplace_back(local, fill);
    }
    if (changed.empty()) return;
    space.begin(painter, L.under, b);
    // Must match background(), which the repaint below restores before the fill.
    const QColor ground = b.overlap ? b.colors.surface2 : b.colors.bg2;
    for (const auto& [local, fill] : changed) {
        const QRectF r = space.toBoard(space.cellPixels(b, local));
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        // Cleared first, since parity marks and bands are translucent and would grow darker with
        // each repaint. After that the steps follow the order of the full paint: ground, fill,
        // parity, bands.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(r, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(r, ground);
        painter.fillRect(r, fill);
        painter.setRenderHint(QPainter::Antialiasing, true);
        b.parity(painter, {local});
        b.diagonals(painter);
        painter.restore();
        // Recorded only for painted cells, so the list keeps telling what the picture shows.
        L.fills[size_t(local)] = fill.rgba64();
    }
}

// Digits and notes, kept cell by cell.
void updateMarks(SudokuBoardCache::Layers& L, const FlatBoard& b, const LayerSpace& space) {
    const int n = b.cellCount();
    if (L.marks.isNull()) {
        L.marks = space.image(b);
        // 0 is the key of a cell that shows nothing, which fits the transparent picture: the first
        // pass paints just the cells with a digit or notes.
        L.shown.assign(size_t(n), 0);
    }
    std::vector<int> changed;
    for (int local = 0; local < n; ++local)
        if (b.marksKey(local) != L.shown[size_t(local)]) changed.push_back(local);
    if (changed.empty()) return;
    QPainter painter;
    space.begin(painter, L.marks, b);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The changed cells are cleared together before the first one is drawn, so clearing one cannot
    // cut into a neighbour's digit drawn in the same pass.
    for (int local : changed) painter.fillRect(space.toBoard(space.cellPixels(b, local)), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing, true);
    b.prepareGlyphs();
    for (int local : changed) {
        b.marks(painter, local);
        L.shown[size_t(local)] = b.marksKey(local);
    }
}

void updateOver(SudokuBoardCache::Layers& L, const FlatBoard& b, const LayerSpace& space) {
    // focusGrid is the one part of the scene that overlay() uses, through the wider frame in
    // lines(). The rest depends on puzzle, size and palette, and those reset the layers.
    if (!L.over.isNull() && L.overFocus == b.scene.focusGrid) return;
    L.over = space.image(b);
    QPainter painter;
    space.begin(painter, L.over, b);
    painter.setRenderHint(QPainter::Antialiasing, true);
    b.overlay(painter);
    L.overFocus = b.scene.focusGrid;
}

}  // namespace

void paintSudokuBoard(QPainter& painter, const SudokuBoardScene& scene, double cell, const TovraColors& colors,
                      SudokuBoardCache& cache) {
    if (!scene.puzzle || cell <= 0) return;
    const SudokuPuzzle& p = *scene.puzzle;
    // Comes before the FlatBoard, whose constructor reads the cage colours from the cache.
    if (cache.puzzle != &p) cache.rebuild(p);
    const FlatBoard b(scene, cell, colors, cache);

    // Unzoomed on the raster engine the board comes from its layers;
    // anything else is painted straight.
    const double scale = painter.deviceTransform().m11();
    // Above 16 million device pixels no layers are kept: at four bytes a pixel, the three of them
    // would take about 192 MB. A board of 600 by 600 at scale 2 has 1.44 million.
    if (canLayer(painter) && b.W * b.H * scale * scale < 16e6) {
        auto& L = cache.layers;
        const auto [at, space] = layerPlace(painter);
        if (!layersFit(L, b, space)) {
            // Starts from empty layers and notes what they stand for, which layersFit() compares
            // at the next paint.
            L = SudokuBoardCache::Layers();
            L.cell = cell;
            L.scale = space.scale;
            L.offset = space.offset;
            L.layer = scene.layer;
            L.colors = colors;
        }
        updateUnder(L, b, space);
        updateMarks(L, b, space);
        updateOver(L, b, space);
        painter.save();
        // The selection frame lies between the layers, over the fills and under the digits. Drawn
        // straight onto the target, it leaves nothing to erase in a layer when it moves.
        blitLayer(painter, L.under, at, scale);
        painter.setRenderHint(QPainter::Antialiasing, true);
        b.selection(painter);
        blitLayer(painter, L.marks, at, scale);
        blitLayer(painter, L.over, at, scale);
        painter.restore();
        return;
    }

    // Straight: only the cells inside the clip (a zoomed board shows a part).
    painter.save();
    int r0 = 0, r1 = b.rows, c0 = 0, c1 = b.cols;
    // Read before the next line sets the board's own clip. An empty rectangle means no clip or
    // nothing visible, and the full range is kept then.
    const QRectF visible = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    painter.setClipRect(QRectF(0, 0, b.W, b.H), painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    if (!visible.isEmpty()) {
        // Widened to whole cells: with a cell of 40 and a clip from 100 to 250, rows 2 to 6 are
        // painted.
        r0 = std::clamp(int(std::floor(visible.top() / cell)), 0, b.rows);
        r1 = std::clamp(int(std::ceil(visible.bottom() / cell)), r0, b.rows);
        c0 = std::clamp(int(std::floor(visible.left() / cell)), 0, b.cols);
        c1 = std::clamp(int(std::ceil(visible.right() / cell)), c0, b.cols);
    }
    std::vector<int> cells;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            if (b.active(r * b.cols + c)) cells.push_back(r * b.cols + c);
    b.background(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (int local : cells) painter.fillRect(b.cellRect(local), b.fill(local));
    painter.setRenderHint(QPainter::Antialiasing, true);
    b.selection(painter);
    b.parity(painter, cells);
    b.diagonals(painter);
    // Once before the loop, since marks() expects the sets to be ready.
    b.prepareGlyphs();
    for (int local : cells) b.marks(painter, local);
    b.overlay(painter);
    painter.restore();
}

// ---- cube -------------------------------------------------------------------

SudokuCubeGeometry::SudokuCubeGeometry(double width, double yaw, double pitch)
    : m_yaw(yaw), m_pitch(pitch), m_u(std::max((width - 6) / 17.8, 1.0)), m_origin(width / 2, 4 + 0.5 * m_u) {}

// Uses the default angles, so the height asked for does not depend on how the cube is turned.
double SudokuCubeGeometry::heightForWidth(double width) { return SudokuCubeGeometry(width).height(); }

SudokuCubeGeometry::V3 SudokuCubeGeometry::rotateVec(V3 v) const {
    // Yaw turns about the cube's upright axis, then pitch tilts the result about the fixed x axis.
    // Swapping the two would tilt along with the yaw and turn the cube differently.
    const double x1 = v.x * std::cos(m_yaw) - v.y * std::sin(m_yaw);
    const double y1 = v.x * std::sin(m_yaw) + v.y * std::cos(m_yaw);
    const double y2 = y1 * std::cos(m_pitch) - v.z * std::sin(m_pitch);
    const double z2 = y1 * std::sin(m_pitch) + v.z * std::cos(m_pitch);
    return {x1, y2, z2};
}

SudokuCubeGeometry::V3 SudokuCubeGeometry::rotate(V3 p) const {
    // The cube spans 0 to 9 on each axis, so it turns about its middle at 4.5.
    const V3 r = rotateVec({p.x - 4.5, p.y - 4.5, p.z - 4.5});
    return {r.x + 4.5, r.y + 4.5, r.z + 4.5};
}

QPointF SudokuCubeGeometry::project(V3 p) const {
    const double k = 0.8660254037844386;
    // An isometric view: x runs right and down, y left and down, z straight down, and one cell
    // along an axis is m_u long on screen, since 0.866² + 0.5² = 1. The point (9, 0, 0) lies 7.79
    // m_u right of the origin and 4.5 m_u below it.
    return m_origin + QPointF(m_u * k, 0.5 * m_u) * p.x + QPointF(-m_u * k, 0.5 * m_u) * p.y + QPointF(0, m_u) * p.z;
}

// Puts a face's row and column on the cube, with faces meeting at shared edges: row 9 of the top
// and row 0 of frontLeft both give {c, 9, 0}, and column 9 of the top meets row 0 of frontRight.
SudokuCubeGeometry::V3 SudokuCubeGeometry::face3(SudokuCubeFace face, double r, double c) {
    switch (face) {
    case SudokuCubeFace::top: return {c, r, 0};
    case SudokuCubeFace::frontLeft: return {c, 9, r};
    case SudokuCubeFace::frontRight: return {9, c, r};
    }
    return {};
}

QPointF SudokuCubeGeometry::point(SudokuCubeFace face, double row, double col) const {
    return project(rotate(face3(face, row, col)));
}

// Tests the turned outward normal against (1, 1, -1), the direction project() collapses to a
// point, which is the line of sight. The small threshold also rejects faces seen almost edge-on.
bool SudokuCubeGeometry::frontFacing(SudokuCubeFace face) const {
    V3 n;
    switch (face) {
    case SudokuCubeFace::top: n = {0, 0, -1}; break;
    case SudokuCubeFace::frontLeft: n = {0, 1, 0}; break;
    case SudokuCubeFace::frontRight: n = {1, 0, 0}; break;
    }
    const V3 t = rotateVec(n);
    return t.x + t.y - t.z > 0.02;
}

// Measures the face's centre along the same line of sight; a larger value is nearer the viewer. It
// serves both the paint order and the choice between faces in hit().
double SudokuCubeGeometry::faceDepth(SudokuCubeFace face) const {
    const V3 p = rotate(face3(face, 4.5, 4.5));
    return p.x + p.y - p.z;
}

QPolygonF SudokuCubeGeometry::facePath(SudokuCubeFace face) const {
    return QPolygonF{point(face, 0, 0), point(face, 0, 9), point(face, 9, 9), point(face, 9, 0)};
}

// Turn and projection keep parallel lines parallel, so three corners of the first cell fix the
// whole map. The matrix takes x as the column and y as the row, both in cells.
QTransform SudokuCubeGeometry::matrix(SudokuCubeFace face) const {
    const QPointF p0 = point(face, 0, 0);
    const QPointF ec = point(face, 0, 1) - p0;
    const QPointF er = point(face, 1, 0) - p0;
    return QTransform(ec.x(), ec.y(), er.x(), er.y(), p0.x(), p0.y());
}

// The sign of the cross product tells whether columns and rows appear in their usual order. At
// zero angles frontRight has its columns running left, so it comes out mirrored, while the other
// two faces do not.
bool SudokuCubeGeometry::mirrored(SudokuCubeFace face) const {
    const QPointF p0 = point(face, 0, 0);
    const QPointF ec = point(face, 0, 1) - p0;
    const QPointF er = point(face, 1, 0) - p0;
    return ec.x() * er.y() - ec.y() * er.x() < 0;
}

// Inverts matrix() by solving d = col * ec + row * er with cross products. The result has the
// column in x and the row in y.
std::optional<QPointF> SudokuCubeGeometry::local(SudokuCubeFace face, QPointF screen) const {
    const QPointF p0 = point(face, 0, 0);
    const QPointF ec = point(face, 0, 1) - p0;
    const QPointF er = point(face, 1, 0) - p0;
    const QPointF d = screen - p0;
    const double det = ec.x() * er.y() - ec.y() * er.x();
    // A face seen edge-on has no area on screen, so the equations have no usable solution.
    if (std::abs(det) < 1e-6) return std::nullopt;
    const double row = (ec.x() * d.y() - ec.y() * d.x()) / det;
    const double col = (er.y() * d.x() - er.x() * d.y()) / det;
    // A point up to 0.02 of a cell outside still counts, which closes hairline gaps along the
    // edges. The clamp below brings it back in, and 8.999 keeps the floor at 8.
    if (row < -0.02 || row > 9.02 || col < -0.02 || col > 9.02) return std::nullopt;
    return QPointF(std::clamp(col, 0.0, 8.999), std::clamp(row, 0.0, 8.999));
}

// Of the faces that have a map and look at the viewer, the nearest one under the point wins. On
// equal depth the first in kSudokuCubeFaces stays.
std::optional<SudokuCubeGeometry::Hit> SudokuCubeGeometry::hit(QPointF screen,
                                                               const std::vector<SudokuCubeFaceMap>& maps) const {
    double best = -std::numeric_limits<double>::infinity();
    std::optional<Hit> out;
    for (SudokuCubeFace f : kSudokuCubeFaces) {
        const bool hasMap = std::any_of(maps.begin(), maps.end(), [f](const auto& m) { return m.face == f; });
        if (!hasMap || !frontFacing(f)) continue;
        const auto l = local(f, screen);
        if (!l) continue;
        const double depth = faceDepth(f);
        if (depth <= best) continue;
        const int r = int(std::floor(l->y()));
        const int c = int(std::floor(l->x()));
        if (r >= 0 && r <= 8 && c >= 0 && c <= 8) {
            out = Hit{f, r, c};
            best = depth;
        }
    }
    return out;
}

const SudokuCubeFaceMap* sudokuFaceMap(const SudokuPuzzle& puzzle, SudokuCubeFace face) {
    for (const auto& m : puzzle.cubeFaces)
        if (m.face == face) return &m;
    return nullptr;
}

// Returns the face together with the index, because for a cell shared between faces the index
// alone would not tell which one was touched. Inactive cells give nothing.
std::optional<std::pair<int, SudokuCubeFace>> sudokuCubePick(const SudokuPuzzle& puzzle,
                                                              const SudokuCubeGeometry& geometry, QPointF screen) {
    const auto h = geometry.hit(screen, puzzle.cubeFaces);
    if (!h) return std::nullopt;
    const SudokuCubeFaceMap* map = sudokuFaceMap(puzzle, h->face);
    if (!map) return std::nullopt;
    const int index = map->cellAt(h->row, h->col);
    if (!activeFlag(puzzle, index)) return std::nullopt;
    return std::make_pair(index, h->face);
}

namespace {

// The lines of one upright face and the band of its shared cells, on
// their own: they change only with the size and the palette.
QImage paintFaceGrid(const SudokuCubeFaceMap& map, const TovraColors& colors, double k, double dpr) {
    // Nine cells of 30 units at a pixel ratio of 2 make a picture 540 pixels wide.
    const int side = int(std::ceil(9 * k * dpr));
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QVector<QLineF> thinLines, boxLines;
    for (int n = 0; n <= 9; ++n) {
        QVector<QLineF>& to = n % 3 == 0 ? boxLines : thinLines;
        to.append(QLineF(0, n * k, 9 * k, n * k));
        to.append(QLineF(n * k, 0, n * k, 9 * k));
    }
    painter.setPen(QPen(withAlpha(colors.inkSoft, 0.55), std::max(0.028 * k, 0.6)));
    painter.drawLines(thinLines);
    painter.setPen(QPen(withAlpha(colors.ink, 0.82), 0.06 * k));
    painter.drawLines(boxLines);
    QPen edgePen(colors.ink, 0.085 * k);
    edgePen.setCapStyle(Qt::SquareCap);
    painter.setPen(edgePen);
    // Outside the face counts as not shared, so the band is closed along the rim as well.
    auto isEdge = [&](int r, int c) { return r >= 0 && r < 9 && c >= 0 && c < 9 && map.isEdge(r * 9 + c); };
    QVector<QLineF> band;
    // A side is drawn only where the neighbour is not in the band, which leaves the outline of the
    // whole group without the lines between its cells.
    for (int pos : map.edgeCells) {
        const int r = pos / 9, c = pos % 9;
        if (!isEdge(r - 1, c)) band.append(QLineF(c * k, r * k, (c + 1) * k, r * k));
        if (!isEdge(r + 1, c)) band.append(QLineF(c * k, (r + 1) * k, (c + 1) * k, (r + 1) * k));
        if (!isEdge(r, c - 1)) band.append(QLineF(c * k, r * k, c * k, (r + 1) * k));
        if (!isEdge(r, c + 1)) band.append(QLineF((c + 1) * k, r * k, (c + 1) * k, (r + 1) * k));
    }
    painter.drawLines(band);
    return img;
}

// One face drawn upright, k pixels per cell: cells, selection, the grid
// (drawn apart), digits and marks (flipped back on a mirrored face).
QImage paintFaceImage(const SudokuPuzzle& p, const SudokuCubeFaceMap& map, SudokuCubeFace f, bool mirrored,
                      const SudokuBoardScene& scene, const TovraColors& colors, double k,
                      const std::vector<bool>& peer, int selValue, double dpr, const QImage& grid) {
    const int side = int(std::ceil(9 * k * dpr));
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    // Shades the sides so the cube looks solid: 0, 0.05 and 0.09 of ink in a light theme, 0,
    // 0.0225 and 0.0405 in a dark one.
    const double shade = (f == SudokuCubeFace::top ? 0 : f == SudokuCubeFace::frontLeft ? 0.05 : 0.09) *
                         (colors.dark ? 0.45 : 1.0);
    const QColor baseColour = sudokuBlend(colors.surface2, colors.ink, shade);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            const int i = map.cellAt(r, c);
            if (!activeFlag(p, i)) continue;
            QColor fill = baseColour;
            if (f == scene.face) fill = sudokuBlend(fill, colors.accent, 0.035);
            if (size_t(i) < peer.size() && peer[size_t(i)])
                fill = sudokuBlend(fill, colors.mintSoft, colors.mintSoft.alphaF());
            if (selValue != 0 && valueAt(scene.board, i) == selValue) fill = sudokuBlend(fill, colors.accent, 0.18);
            if (i == scene.selected) fill = sudokuBlend(fill, colors.accent, 0.28);
            if (inCells(scene.conflicts, i)) fill = sudokuBlend(fill, colors.stamp, i == scene.selected ? 0.26 : 0.14);
            painter.fillRect(QRectF(c * k, r * k, k, k), fill);
        }
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (scene.selected >= 0) {
        painter.setPen(QPen(inCells(scene.conflicts, scene.selected) ? colors.stamp : colors.accent, 0.06 * k));
        painter.setBrush(Qt::NoBrush);
        // Searches the positions of this face, as `selected` is a puzzle index; if the face does
        // not hold the cell, nothing is framed.
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 9; ++c)
                if (map.cellAt(r, c) == scene.selected)
                    painter.drawRect(QRectF((c + 0.03) * k, (r + 0.03) * k, 0.94 * k, 0.94 * k));
    }
    painter.drawImage(QPointF(0, 0), grid);

    static thread_local GlyphSet digits;
    static thread_local GlyphSet marks;
    digits.prepare(TovraFonts::uiFamilies(), 0.62 * k);
    marks.prepare(QStringList{TovraFonts::ui}, std::max(1.0, 0.2 * k));
    auto glyph = [&](const GlyphSet& set, int d, QPointF centre) {
        if (!mirrored) {
            set.draw(painter, d, centre);
            return;
        }
        // The cube's transform will mirror this picture. Flipping the glyph about its own centre
        // cancels that, so the digit reads normally and stays in its cell.
        painter.save();
        painter.translate(centre);
        painter.scale(-1, 1);
        set.draw(painter, d, QPointF(0, 0));
        painter.restore();
    };
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            const int i = map.cellAt(r, c);
            if (!activeFlag(p, i)) continue;
            const int v = valueAt(scene.board, i);
            if (v >= 1 && v <= 9) {
                painter.setPen(inCells(scene.conflicts, i) ? colors.stamp : isGiven(p, i) ? colors.ink : colors.accentInk);
                glyph(digits, v, QPointF((c + 0.5) * k, (r + 0.5) * k));
                continue;
            }
            const SudokuNotes n = notesAt(scene.notes, i);
            if (!n) continue;
            painter.setPen(colors.ink2);
            // Notes stand 0.22 of a cell around the centre: 1 at (-0.22, -0.22), 5 in the middle,
            // 6 at (0.22, 0).
            for (int d = 1; d <= 9; ++d)
                if (n & (1u << (d - 1)))
                    glyph(marks, d, QPointF((c + 0.5 + ((d - 1) % 3 - 1) * 0.22) * k, (r + 0.5 + ((d - 1) / 3 - 1) * 0.22) * k));
        }
    return img;
}

// Opaque sides of an outline. Lines with flat or square caps take the
// raster engine's quick line path (a stroked path of that size is slow); a
// round join is the flat sides plus a dot at each corner.
void drawSides(QPainter& painter, const QPolygonF& outline, const QVector<QLineF>& sides, QPen pen) {
    // A round cap on the pen asks for round corners here: flat sides first, then a dot of the
    // pen's width on each corner. The dots overlap the sides, so the colour has to be opaque.
    const bool round = pen.capStyle() == Qt::RoundCap;
    if (round) pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLines(sides);
    if (!round) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.color());
    const double r = pen.widthF() / 2;
    for (const QPointF& corner : outline) painter.drawEllipse(corner, r, r);
    painter.setBrush(Qt::NoBrush);
}

// A closed outline in a colour that may be translucent. The raster engine
// spreads a translucent stroke's spans over its thread pool, which costs far
// more than the stroke; drawn opaque into a scratch image and laid on at the
// colour's opacity it is the same picture for a fraction of the cost.
void strokeOutline(QPainter& painter, const QPolygonF& outline, const QColor& colour, double width,
                   Qt::PenCapStyle cap, QImage& scratch) {
    QVector<QLineF> sides;
    // The modulo joins the last corner to the first and closes the outline.
    for (int i = 0; i < outline.size(); ++i) sides.append(QLineF(outline[i], outline[(i + 1) % outline.size()]));
    QPen pen(colour, width);
    pen.setCapStyle(cap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const double scale = painter.deviceTransform().m11();
    const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    // Off the raster engine, or under a scaled or turned painter, the polygon is stroked as a
    // whole; the pixel box below assumes a painter that only moves the origin.
    if (!raster || painter.worldTransform().type() > QTransform::TxTranslate || scale <= 0) {
        QPen joined(colour, width);
        if (cap == Qt::RoundCap) joined.setJoinStyle(Qt::RoundJoin);
        painter.setPen(joined);
        painter.drawPolygon(outline);
        return;
    }
    if (colour.alpha() == 255) {
        drawSides(painter, outline, sides, pen);
        return;
    }
    // Device pixels from the painter's origin (see paintSudokuBoard).
    const QTransform toPixels = painter.worldTransform() * QTransform::fromScale(scale, scale);
    // Grown by a full pen width and two pixels, so corners and antialiased rims are not cut off.
    const QRect box = toPixels.map(outline).boundingRect().adjusted(-width * scale - 2, -width * scale - 2,
                                                                      width * scale + 2, width * scale + 2)
                          .toAlignedRect();
    if (box.isEmpty()) return;
    paintThroughScratch(painter, scratch, box, toPixels, scale, colour.alphaF(), true, [&](QPainter& sp) {
        QColor solid = colour;
        solid.setAlpha(255);
        // Opaque here, because paintThroughScratch() applies the colour's alpha when it lays the
        // picture on.
        pen.setColor(solid);
        drawSides(sp, outline, sides, pen);
    });
}

}  // namespace

void paintSudokuCube(QPainter& painter, const SudokuBoardScene& scene, const SudokuCubeGeometry& g,
                     const TovraColors& colors, SudokuCubeCache* cache) {
    if (!scene.puzzle) return;
    const SudokuPuzzle& p = *scene.puzzle;
    // The faces are drawn upright once per change of what they show and
    // laid onto the cube with its transform, so turning the cube repaints
    // three pictures only.
    const double dpr = std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    // Pictures are drawn at 1.5 times the cube's cell size to stay sharp after the transform.
    // Rounding up lets small resizes share one size: u = 20.1 and u = 20.6 both give 31.
    const double k = std::ceil(g.u() * 1.5);
    // Stands in when the caller passes no cache; the pictures are then painted anew on each call.
    SudokuCubeCache local;
    SudokuCubeCache& cc = cache ? *cache : local;
    // The cube's angles are left out on purpose of the key, as they only affect the transform.
    // Changed digits, notes or conflicts are noticed through scene.revision alone, so whoever
    // passes a cache has to change the revision along with them.
    const bool fresh = cc.puzzle != scene.puzzle.get() || cc.revision != scene.revision || cc.selected != scene.selected ||
                       cc.face != scene.face || cc.k != k || cc.dpr != dpr || !(cc.colors == colors) || cc.images.empty();
    if (fresh) {
        std::vector<bool> peer(size_t(p.cellCount()), false);
        if (scene.selected >= 0)
            for (int c : p.peersOf(scene.selected))
                if (c >= 0 && size_t(c) < peer.size()) peer[size_t(c)] = true;
        const int selValue = valueAt(scene.board, scene.selected);
        // The grid pictures survive a new selection or digit, as they depend on puzzle, size,
        // pixel ratio and palette.
        if (cc.puzzle != scene.puzzle.get() || cc.k != k || cc.dpr != dpr || !(cc.colors == colors))
            cc.grids.assign(kSudokuCubeFaces.size(), QImage());
        cc.images.clear();
        for (SudokuCubeFace f : kSudokuCubeFaces) {
            const SudokuCubeFaceMap* map = sudokuFaceMap(p, f);
            const size_t at = size_t(int(f));
            if (map && cc.grids[at].isNull()) cc.grids[at] = paintFaceGrid(*map, colors, k, dpr);
            // Mirroring is asked of a cube at the default angles: a face turned to the viewer
            // keeps its handedness however the cube turns, so the pictures need no repaint for it.
            // They are appended in kSudokuCubeFaces order but read by int(f), so that list has to
            // follow the enum's values.
            cc.images.push_back(map ? paintFaceImage(p, *map, f, SudokuCubeGeometry(100).mirrored(f), scene, colors, k,
                                                     peer, selValue, dpr, cc.grids[at])
                                    : QImage());
        }
        cc.puzzle = scene.puzzle.get();
        cc.revision = scene.revision;
        cc.selected = scene.selected;
        cc.face = scene.face;
        cc.k = k;
        cc.dpr = dpr;
        cc.colors = colors;
    }

    std::vector<SudokuCubeFace> order;
    for (SudokuCubeFace f : kSudokuCubeFaces)
        if (sudokuFaceMap(p, f)) order.push_back(f);
    // Farthest first, so nearer faces cover the ones behind them.
    std::stable_sort(order.begin(), order.end(),
                     [&](SudokuCubeFace a, SudokuCubeFace b) { return g.faceDepth(a) < g.faceDepth(b); });
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QTransform screen = painter.transform();
    for (SudokuCubeFace f : order) {
        const QImage& img = cc.images[size_t(int(f))];
        QTransform t = g.matrix(f);
        // Pictures have k units to a cell and the matrix expects cells, so the size is divided out
        // before the face is placed.
        t.scale(1 / k, 1 / k);
        // The outline covers the face's edge, so the face itself needs no
        // antialiasing (which costs more than the filtering).
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The face's transform applies first and the painter's own after it, which keeps any
        // offset the caller has set.
        painter.setTransform(t * screen);
        painter.drawImage(QRectF(0, 0, 9 * k, 9 * k), img);
        painter.setTransform(screen);
        strokeOutline(painter, g.facePath(f), withAlpha(colors.ink, 0.78), std::max(0.04 * g.u(), 1.2), Qt::SquareCap,
                      cc.scratch);
    }
    // Drawn after all faces so that none covers it, and left out when the face looks away, as it
    // would then show through the nearer ones.
    if (sudokuFaceMap(p, scene.face) && g.frontFacing(scene.face))
        strokeOutline(painter, g.facePath(scene.face), withAlpha(colors.accent, 0.92), std::max(0.085 * g.u(), 2.4),
                      Qt::RoundCap, cc.scratch);
    painter.restore();
}

// ---- one upright face -------------------------------------------------------

double sudokuFaceDigitSize(double cell) { return std::clamp(0.52 * cell, 9.0, 30.0); }

// Gives the puzzle index under a point of the upright face, or -1 outside it. Unlike
// sudokuCubePick() it does not ask whether the cell is active.
int sudokuFaceHit(const SudokuPuzzle& puzzle, SudokuCubeFace face, double cellSize, QPointF p) {
    const SudokuCubeFaceMap* map = sudokuFaceMap(puzzle, face);
    if (!map || cellSize <= 0) return -1;
    const int c = int(std::floor(p.x() / cellSize));
    const int r = int(std::floor(p.y() / cellSize));
    if (r < 0 || r > 8 || c < 0 || c > 8) return -1;
    const int i = map->cellAt(r, c);
    return i >= 0 ? i : -1;
}

namespace {

// One upright face: the facts every step needs, worked out once.
struct FaceBoard {
    // Methods take `pos`, 0 to 80 in reading order on the face, and turn it into a puzzle index
    // through map.cellAt(), since board, notes and conflicts are stored by that index.
    const SudokuBoardScene& scene;
    const SudokuPuzzle& p;
    const SudokuCubeFaceMap& map;
    const TovraColors& colors;
    double cell;
    double W;
    QRectF box;
    bool showNotes;
    std::vector<bool> peer;
    int selValue;

    FaceBoard(const SudokuBoardScene& s, const SudokuCubeFaceMap& m, double cellSize, const TovraColors& c)
        : scene(s), p(*s.puzzle), map(m), colors(c), cell(cellSize), W(9 * cellSize), box(0, 0, W, W),
          showNotes(cellSize >= 26), peer(size_t(p.cellCount()), false) {
        if (scene.selected >= 0)
            for (int i : p.peersOf(scene.selected))
                if (i >= 0 && size_t(i) < peer.size()) peer[size_t(i)] = true;
        selValue = valueAt(scene.board, scene.selected);
    }

    QRectF cellRect(int pos) const { return QRectF((pos % 9) * cell, (pos / 9) * cell, cell, cell); }
    // The ring of cells the card's rounding and its inset clip can touch.
    static bool outer(int pos) { return pos / 9 == 0 || pos / 9 == 8 || pos % 9 == 0 || pos % 9 == 8; }
    // Half a unit inside the card with a slightly smaller radius, so square cells at the corners
    // do not cover the card's rounded edge.
    QPainterPath clip() const {
        QPainterPath path;
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        return path;
    }

    QColor fill(int pos) const {
        const int i = map.cellAt(pos / 9, pos % 9);
        const int v = valueAt(scene.board, i);
        // A peer's tint takes the place of the surface colour instead of being blended with it; if
        // it is translucent, the card painted underneath shows through.
        QColor fill = i >= 0 && size_t(i) < peer.size() && peer[size_t(i)] ? colors.mintSoft : colors.surface2;
        if (selValue != 0 && v == selValue) fill = sudokuBlend(fill, colors.accent, 0.18);
        if (i >= 0 && i == scene.selected) fill = sudokuBlend(fill, colors.accent, 0.26);
        if (inCells(scene.conflicts, i)) fill = sudokuBlend(fill, colors.stamp, i == scene.selected ? 0.26 : 0.14);
        return fill;
    }

    // Cell fills are not antialiased: an antialiased rectangle between
    // pixels gives the raster engine three spans a row, enough to send each
    // fill through its thread pool; the grid lines cover the cells' edges.
    void cells(QPainter& painter, const std::vector<QColor>& fills) const {
        // Fills for the whole face go first and digits after them, so no fill can cover part of a
        // neighbour's digit.
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int pos = 0; pos < 81; ++pos) painter.fillRect(cellRect(pos), fills[size_t(pos)]);
        painter.setRenderHint(QPainter::Antialiasing, true);
        prepareGlyphs();
        for (int pos = 0; pos < 81; ++pos) marks(painter, pos);
    }

    void card(QPainter& painter) const {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.surface2);
        painter.drawRoundedRect(box, 12, 12);
    }

    void prepareGlyphs() const {
        glyphs(Glyphs::faceDigits).prepare(TovraFonts::uiFamilies(), sudokuFaceDigitSize(cell));
        if (showNotes) glyphs(Glyphs::faceNotes).prepare(QStringList{TovraFonts::ui}, std::clamp(0.2 * cell, 5.0, 9.0));
    }

    std::uint32_t marksKey(int pos) const {
        // Packed like FlatBoard::marksKey(), and bound to marks() below in the same way: whatever
        // that draws has to change this number.
        const int i = map.cellAt(pos / 9, pos % 9);
        const int v = valueAt(scene.board, i);
        if (v >= 1 && v <= 9) {
            const std::uint32_t tone = inCells(scene.conflicts, i) ? 1 : isGiven(p, i) ? 2 : 3;
            return std::uint32_t(v) | tone << 4;
        }
        const SudokuNotes n = showNotes && i >= 0 ? notesAt(scene.notes, i) : 0;
        return n ? 0x80u | std::uint32_t(n) << 8 : 0;
    }

    void marks(QPainter& painter, int pos) const {
        const int i = map.cellAt(pos / 9, pos % 9);
        const QRectF rect = cellRect(pos);
        const int v = valueAt(scene.board, i);
        if (v >= 1 && v <= 9) {
            painter.setPen(inCells(scene.conflicts, i) ? colors.stamp : isGiven(p, i) ? colors.ink : colors.accentInk);
            // Moved down by a share of the digit size: a cell of 50 has digits of 26, which gives
            // about 1.5 units.
            glyphs(Glyphs::faceDigits).draw(painter, v, rect.center() + QPointF(0, 0.056 * sudokuFaceDigitSize(cell)));
        } else if (showNotes && i >= 0) {
            const SudokuNotes n = notesAt(scene.notes, i);
            painter.setPen(colors.ink2);
            for (int d = 1; d <= 9 && n; ++d)
                if (n & (1u << (d - 1)))
                    glyphs(Glyphs::faceNotes).draw(painter, d,
                                     QPointF(rect.left() + ((d - 1) % 3 + 0.5) * cell / 3,
                                             rect.top() + ((d - 1) / 3 + 0.5) * cell / 3));
        }
    }

    // Grid over the cells; the box border stands at 0.
    void lines(QPainter& painter) const {
        const QPen thin(colors.line2, 1.0);
        const QPen boxPen(colors.inkSoft, std::max(0.05 * cell, 1.6));
        QVector<QLineF> thinLines, boxLines;
        for (int k = 1; k <= 9; ++k) {
            QVector<QLineF>& to = k % 3 == 0 ? boxLines : thinLines;
            to.append(QLineF(k * cell, 0, k * cell, W));
            to.append(QLineF(0, k * cell, W, k * cell));
        }
        painter.setPen(thin);
        painter.drawLines(thinLines);
        painter.setPen(boxPen);
        painter.drawLines(boxLines);
    }

    int selectedPos() const {
        if (scene.selected < 0) return -1;
        // Translates the selected puzzle index into a position on this face; -1 means the face
        // does not hold it, and no frame is drawn.
        for (int pos = 0; pos < 81; ++pos)
            if (map.cellAt(pos / 9, pos % 9) == scene.selected) return pos;
        return -1;
    }

    void selection(QPainter& painter, int pos) const {
        painter.setPen(QPen(inCells(scene.conflicts, scene.selected) ? colors.stamp : colors.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cellRect(pos).adjusted(1, 1, -1, -1));
    }

    void border(QPainter& painter) const {
        painter.setPen(QPen(colors.line2, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The card's antialiased edge and its border reach past the card (the face
// draws them unclipped), so a face's layers start two pixels out.
constexpr int kFaceMargin = 2;
QImage faceLayer(const LayerSpace& space, const FaceBoard& f) {
    // space.offset already holds the margin at the left and top, so this adds the one at the right
    // and bottom.
    return space.image(f.W + kFaceMargin / space.scale, f.W + kFaceMargin / space.scale);
}

// A painter on a face layer, in the face's own units, antialiased.
void onFaceLayer(QPainter& p, const LayerSpace& space) {
    p.translate(space.offset / space.scale);
    p.setRenderHint(QPainter::Antialiasing, true);
}

// The face's card and cells with their digits, painted again when any cell
// looks different. (Its cells are filled antialiased, so neighbours share
// edge pixels, and every change of the selection reaches the outer ring the
// card's rounding cuts: a repaint cell by cell would not pay.)
void updateFaceCells(SudokuFaceCache& cc, const FaceBoard& f, const LayerSpace& space) {
    std::vector<QColor> fills(81);
    bool changed = cc.cells.isNull();
    for (int pos = 0; pos < 81; ++pos) {
        // Computed outside the short-circuit below, because a repaint needs the fills of all 81
        // cells even when the first one already differs.
        fills[size_t(pos)] = f.fill(pos);
        changed = changed || quint64(fills[size_t(pos)].rgba64()) != cc.fills[size_t(pos)] ||
                  f.marksKey(pos) != cc.shown[size_t(pos)];
    }
    if (!changed) return;
    if (cc.card.isNull()) {
        // The card alone: a large translucent fill, drawn once and copied.
        cc.card = faceLayer(space, f);
        QPainter cp(&cc.card);
        onFaceLayer(cp, space);
        f.card(cp);
    }
    // Starting from a copy of the card wipes the old cells and digits in one go. When the sizes
    // match, the pixels are copied into the existing picture, which saves allocating a new one.
    if (cc.cells.size() != cc.card.size()) cc.cells = cc.card.copy();
    else std::memcpy(cc.cells.bits(), cc.card.constBits(), size_t(cc.card.sizeInBytes()));
    QPainter painter(&cc.cells);
    onFaceLayer(painter, space);
    painter.setClipPath(f.clip());
    f.cells(painter, fills);
    // Stored after painting, so the next call compares with what the picture really shows.
    for (int pos = 0; pos < 81; ++pos) {
        cc.fills[size_t(pos)] = fills[size_t(pos)].rgba64();
        cc.shown[size_t(pos)] = f.marksKey(pos);
    }
}

}  // namespace

void paintSudokuFace(QPainter& painter, const SudokuBoardScene& scene, double cell, const TovraColors& colors,
                     bool shadow, SudokuFaceCache* cache) {
    if (!scene.puzzle || cell <= 0) return;
    const SudokuCubeFaceMap* map = sudokuFaceMap(*scene.puzzle, scene.face);
    if (!map) return;
    const FaceBoard f(scene, *map, cell, colors);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (shadow) TovraShadowPainter::paint(painter, f.box, 12, AppShadows::card(colors));
    const int selected = f.selectedPos();
    if (cache && canLayer(painter)) {
        SudokuFaceCache& cc = *cache;
        const auto [origin, board] = layerPlace(painter);
        // The layers begin two pixels up and left, and the same two are added to the offset, so
        // the face stays in place: an origin of 100.25 gives pixel 98 with offset 2.25.
        const QPoint at = origin - QPoint(kFaceMargin, kFaceMargin);
        const LayerSpace space{board.scale, board.offset + QPointF(kFaceMargin, kFaceMargin)};
        if (cc.cells.isNull() || cc.puzzle != scene.puzzle.get() || cc.face != scene.face || cc.cell != cell ||
            cc.scale != space.scale || std::abs(cc.offset.x() - space.offset.x()) > 1e-3 ||
            std::abs(cc.offset.y() - space.offset.y()) > 1e-3 || !(cc.colors == colors)) {
            cc = SudokuFaceCache();
            cc.puzzle = scene.puzzle.get();
            cc.face = scene.face;
            cc.cell = cell;
            cc.scale = space.scale;
            cc.offset = space.offset;
            cc.colors = colors;
            // Placeholder entries that bring the lists to 81, the length updateFaceCells() reads;
            // the empty cells picture forces the first paint.
            cc.fills.assign(81, ~quint64(0));
            cc.shown.assign(81, ~std::uint32_t(0));
        }
        updateFaceCells(cc, f, space);
        // Grid and border depend on size, place and palette only, so once painted they serve until
        // the cache is reset above.
        if (cc.lines.isNull()) {
            cc.lines = faceLayer(space, f);
            QPainter lp(&cc.lines);
            onFaceLayer(lp, space);
            lp.setClipPath(f.clip());
            f.lines(lp);
        }
        if (cc.edge.isNull()) {
            cc.edge = faceLayer(space, f);
            QPainter ep(&cc.edge);
            onFaceLayer(ep, space);
            f.border(ep);
        }
        // From bottom to top: cells, grid, selection, border. The direct path below keeps the same
        // order.
        blitLayer(painter, cc.cells, at, space.scale);
        blitLayer(painter, cc.lines, at, space.scale);
        if (selected >= 0) {
            // Inner cells cannot reach the rounded corners, so the costly path clip is set just
            // for a cell in the outer ring.
            if (FaceBoard::outer(selected)) painter.setClipPath(f.clip());
            f.selection(painter, selected);
            painter.setClipping(false);
        }
        blitLayer(painter, cc.edge, at, space.scale);
        painter.restore();
        return;
    }
    f.card(painter);
    painter.setClipPath(f.clip());
    std::vector<QColor> fills;
    for (int pos = 0; pos < 81; ++pos) fills.push_back(f.fill(pos));
    f.cells(painter, fills);
    f.lines(painter);
    if (selected >= 0) f.selection(painter, selected);
    painter.setClipping(false);
    f.border(painter);
    painter.restore();
}
