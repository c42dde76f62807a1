/*
 * Three widgets draw a sudoku scene and turn pointer input into cell numbers: a flat board, a
 * tilted cube and a single cube face. Each keeps a copy of the last scene it was given, paints and
 * hit-tests it through the shared sudoku paint functions, and reports a chosen cell through
 * onSelect without changing the scene itself. Sizes come from the widget's width, capped by a
 * maximum, and painting and hit testing share the same origin and cell size so that taps land on
 * what is drawn. The flat board adds zoom and pan to that mapping, the cube adds yaw and pitch.
 */
#include "games/sudoku/ui/sudoku_board_view.h"

#include "theme/fonts.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/pressable.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The round reset button over the cube's corner.
class CubeResetButton : public Pressable {
public:
    explicit CubeResetButton(QWidget* parent) : Pressable(parent) {
        setStyle({.pressedScale = 0.94, .radius = 15.0, .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setFixedSize(30, 30);
        setAccessibleName(u"复位视角"_s);
        setToolTip(u"复位视角"_s);
        setObjectName(u"sudoku-cube-reset"_s);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = c.surface;
        fill.setAlphaF(0.9f);
        QColor border = c.ink;
        border.setAlphaF(0.22f);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The half-pixel inset keeps the 1-pixel outline inside the 30 by 30 widget, so the edge
        // is not cut off.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        AppIcon::paint(p, QRectF(6, 6, 18, 18), strokeSvg(u"<path d=\"M4 12a8 8 0 1 0 2.34-5.66\"/><path d=\"M4 4v4h4\"/>"_s),
                       c.ink2);
    }
};

}  // namespace

// ---- flat board -------------------------------------------------------------

SudokuBoardView::SudokuBoardView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setObjectName(u"sudoku-board"_s);
    setAccessibleName(u"数独棋盘"_s);
}

void SudokuBoardView::setScene(const SudokuBoardScene& scene) {
    // Compared before the copy below, because afterwards both sides would be equal.
    const bool newPuzzle = scene.puzzle != m_scene.puzzle;
    m_scene = scene;
    if (newPuzzle) {
        // The cache and the zoom belong to the old board, and the new one may have other row and
        // column counts, which changes heightForWidth().
        m_cache = SudokuBoardCache();
        resetZoom();
        updateGeometry();
    }
    // Needs the new scene in place: a selection moved while zoomed in pans the board after it.
    keepSelectedInView();
    update();
}

void SudokuBoardView::setMaxWidth(double w) {
    // Ignoring tiny differences lets a caller repeat the same width without starting another
    // layout pass.
    if (std::abs(w - m_maxWidth) < 0.01) return;
    m_maxWidth = w;
    updateGeometry();
    update();
}

void SudokuBoardView::setZoomable(bool on) {
    m_zoomable = on;
    // With zooming off, the wheel and drag handlers do nothing, so a magnified board could no
    // longer be moved or shrunk by hand.
    if (!on) resetZoom();
}

double SudokuBoardView::boardWidth() const { return std::max(0.0, std::min(m_maxWidth, double(width()))); }

// Follows from the width alone, so cells stay square and the height comes out of the row count.
// Without a puzzle it assumes 9 columns; the lower bound of 1 avoids a division by zero.
double SudokuBoardView::cellSize() const {
    const int cols = m_scene.puzzle ? std::max(1, m_scene.puzzle->cols) : 9;
    return boardWidth() / cols;
}

QRectF SudokuBoardView::boardRect() const {
    const double W = boardWidth();
    const int rows = m_scene.puzzle ? m_scene.puzzle->rows : 9;
    const double H = cellSize() * rows;
    // Centred both ways, but a board taller than the widget starts at the top and runs over at the
    // bottom.
    return QRectF((width() - W) / 2, std::max(0.0, (height() - H) / 2), W, H);
}

int SudokuBoardView::heightForWidth(int w) const {
    const double W = std::min(m_maxWidth, double(w));
    const int rows = m_scene.puzzle ? m_scene.puzzle->rows : 9;
    const int cols = m_scene.puzzle ? std::max(1, m_scene.puzzle->cols) : 9;
    // Rounded up so the last row is not clipped. For 9 rows and 15 columns, a width of 400 gives
    // 400 * 9 / 15 = 240.
    return int(std::ceil(W * rows / cols));
}

QSize SudokuBoardView::sizeHint() const { return {int(m_maxWidth), heightForWidth(int(m_maxWidth))}; }

QPointF SudokuBoardView::toBoard(QPointF widgetPos) const {
    const QRectF r = boardRect();
    // Exact inverse of toWidget(); change both together. With the board at the widget's corner,
    // zoom 2 and pan (-100, 0), the widget point (50, 40) is the board point (75, 20).
    return (widgetPos - r.topLeft() - m_pan) / m_zoom;
}

QPointF SudokuBoardView::toWidget(QPointF boardPos) const { return boardPos * m_zoom + m_pan + boardRect().topLeft(); }

void SudokuBoardView::clampPan() {
    const QRectF r = boardRect();
    // The zoomed board is larger than its rectangle by this much, so a pan between -maxX and 0
    // leaves no gap at either edge. At zoom 2 and width 500 the range is -500 to 0; at zoom 1 it
    // is just 0.
    const double maxX = (m_zoom - 1) * r.width();
    const double maxY = (m_zoom - 1) * r.height();
    m_pan.setX(std::clamp(m_pan.x(), -maxX, 0.0));
    m_pan.setY(std::clamp(m_pan.y(), -maxY, 0.0));
}

void SudokuBoardView::zoomAt(double factor, QPointF widgetPos) {
    if (!m_zoomable) return;
    // Taken with the old zoom and pan. The pan is then solved so that this point stays under the
    // pointer: point 100 seen at 100 needs a pan of -100 at zoom 2. clampPan() may still shift it
    // near an edge.
    const QPointF board = toBoard(widgetPos);
    m_zoom = std::clamp(m_zoom * factor, 1.0, kMaxZoom);
    m_pan = widgetPos - boardRect().topLeft() - board * m_zoom;
    clampPan();
    update();
}

void SudokuBoardView::resetZoom() {
    m_zoom = 1;
    m_pan = {};
    update();
}

void SudokuBoardView::keepSelectedInView() {
    if (m_zoom <= 1.0001 || !m_scene.puzzle || m_scene.selected < 0 || m_scene.puzzle->cols <= 0) return;
    const double cell = cellSize();
    // The remainder reduces the index to a position on one plane. On a 9 by 9 board cell 100
    // becomes 19, which is row 2, column 1, counted from 0.
    const int local = m_scene.selected % (m_scene.puzzle->rows * m_scene.puzzle->cols);
    const QRectF target(QPointF((local % m_scene.puzzle->cols) * cell, (local / m_scene.puzzle->cols) * cell) * m_zoom +
                            m_pan,
                        QSizeF(cell, cell) * m_zoom);
    const QRectF view(0, 0, boardRect().width(), boardRect().height());
    // Each side adds only its overhang, so a cell already in view leaves the pan alone.
    if (target.left() < view.left()) m_pan.rx() += view.left() - target.left();
    if (target.right() > view.right()) m_pan.rx() -= target.right() - view.right();
    if (target.top() < view.top()) m_pan.ry() += view.top() - target.top();
    if (target.bottom() > view.bottom()) m_pan.ry() -= target.bottom() - view.bottom();
    clampPan();
}

void SudokuBoardView::paintEvent(QPaintEvent*) {
    if (!m_scene.puzzle) return;
    QPainter p(this);
    const QRectF r = boardRect();
    if (m_zoom > 1.0001) {
        // Set before the transform, so the clip is in widget coordinates and the enlarged board
        // cannot spill over its rectangle.
        p.setClipRect(r);
        // Translating before scaling keeps the pan in widget pixels, as toBoard() and toWidget()
        // expect.
        p.translate(r.topLeft() + m_pan);
        p.scale(m_zoom, m_zoom);
    } else {
        p.translate(r.topLeft());
    }
    paintSudokuBoard(p, m_scene, cellSize(), TovraContext::c(this), m_cache);
}

void SudokuBoardView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_scene.puzzle) return;
    // Recorded before the bounds check, so a zoomed board can also be dragged from the margin
    // beside it.
    m_dragFrom = e->position();
    m_dragging = false;
    // A tap selects on pointer down.
    if (!boardRect().contains(e->position())) return;
    // toBoard() has already undone zoom and pan, so the hit test gets the unzoomed cell size.
    const int cell = sudokuBoardHit(*m_scene.puzzle, m_scene.layer, cellSize(), toBoard(e->position()));
    if (cell >= 0 && onSelect) onSelect(cell);
}

void SudokuBoardView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragFrom || !m_zoomable || m_zoom <= 1.0001) return;
    const QPointF d = e->position() - *m_dragFrom;
    // Up to 4 pixels of jitter count as a tap. Until then m_dragFrom stays at the press point, so
    // the first step carries the whole distance; later steps are increments.
    if (!m_dragging && std::hypot(d.x(), d.y()) < 4) return;
    m_dragging = true;
    m_pan += d;
    m_dragFrom = e->position();
    clampPan();
    update();
}

void SudokuBoardView::mouseReleaseEvent(QMouseEvent*) {
    m_dragFrom.reset();
    m_dragging = false;
}

void SudokuBoardView::wheelEvent(QWheelEvent* e) {
    if (!m_zoomable) return QWidget::wheelEvent(e);
    const double steps = e->angleDelta().y() / 120.0;
    // Purely horizontal scrolling goes to the base class, which ignores it and so lets a parent
    // scroll.
    if (steps == 0) return QWidget::wheelEvent(e);
    // One wheel notch is 120 units and scales by 1.2, so two give 1.44, and turning back divides
    // by the same amount. Touchpads may send fractions of a notch.
    zoomAt(std::pow(1.2, steps), e->position());
    e->accept();
}

bool SudokuBoardView::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture && m_zoomable) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a relative change, so a value of 0.05 enlarges the board by 5
            // percent.
            zoomAt(1 + g->value(), g->position());
            return true;
        }
    }
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---- cube -------------------------------------------------------------------

SudokuCubeView::SudokuCubeView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::OpenHandCursor);
    setObjectName(u"sudoku-cube"_s);
    setAccessibleName(u"立体数独"_s);
    m_reset = new CubeResetButton(this);
    m_reset->hide();
    connect(m_reset, &Pressable::activated, this, [this] { resetView(); });
}

void SudokuCubeView::setScene(const SudokuBoardScene& scene) {
    m_scene = scene;
    update();
}

void SudokuCubeView::setMaxWidth(double w) {
    m_maxWidth = w;
    updateGeometry();
    // The cube's right edge moves with the maximum width even when the widget itself is not
    // resized.
    placeReset();
    update();
}

double SudokuCubeView::cubeWidth() const { return std::max(0.0, std::min(m_maxWidth, double(width()))); }

// Built afresh from the current width and angles, so painting and picking see the same cube.
SudokuCubeGeometry SudokuCubeView::geometry() const { return SudokuCubeGeometry(cubeWidth(), m_yaw, m_pitch); }

QPointF SudokuCubeView::origin() const {
    const double W = cubeWidth();
    return {(width() - W) / 2, std::max(0.0, (height() - geometry().height()) / 2)};
}

int SudokuCubeView::heightForWidth(int w) const {
    return int(std::ceil(SudokuCubeGeometry::heightForWidth(std::min(m_maxWidth, double(w)))));
}

QSize SudokuCubeView::sizeHint() const { return {int(m_maxWidth), heightForWidth(int(m_maxWidth))}; }

bool SudokuCubeView::rotated() const { return std::abs(m_yaw) > 0.001 || std::abs(m_pitch) > 0.001; }

void SudokuCubeView::dragBy(QPointF d) {
    // Fifty pixels turn the yaw by 0.3, and the limit of 0.48 is reached after 80. Movement past a
    // limit is dropped, so dragging back responds at once.
    m_yaw = std::clamp(m_yaw + 0.006 * d.x(), -0.48, 0.48);
    m_pitch = std::clamp(m_pitch + 0.008 * d.y(), -0.34, 0.34);
    m_reset->setVisible(rotated());
    update();
}

void SudokuCubeView::resetView() {
    if (!rotated()) return;
    m_yaw = m_pitch = 0;
    m_reset->hide();
    update();
}

void SudokuCubeView::placeReset() {
    const QPointF o = origin();
    m_reset->move(int(o.x() + cubeWidth() - 2 - m_reset->width()), int(o.y() + 2));
}

void SudokuCubeView::resizeEvent(QResizeEvent*) { placeReset(); }

void SudokuCubeView::paintEvent(QPaintEvent*) {
    if (!m_scene.puzzle) return;
    QPainter p(this);
    const TovraColors colors = TovraContext::c(this);
    const QPointF o = origin();
    const SudokuCubeGeometry g = geometry();
    p.setClipRect(QRectF(o, QSizeF(cubeWidth(), g.height())));
    p.translate(o);
    paintSudokuCube(p, m_scene, g, colors, &m_cache);
    // The drag hint shows only in the untilted view and comes back after a reset.
    if (!rotated()) {
        QFont f;
        f.setFamilies(TovraFonts::uiFamilies());
        f.setPixelSize(11);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(f);
        QColor ink = colors.inkSoft;
        ink.setAlphaF(0.82f);
        p.setPen(ink);
        p.drawText(QRectF(0, g.height() - 4 - 16, cubeWidth(), 16), Qt::AlignHCenter | Qt::AlignBottom,
                   u"拖动旋转查看"_s);
    }
}

void SudokuCubeView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_pressAt = e->position();
    m_last = e->position();
    m_dragging = false;
    setCursor(Qt::ClosedHandCursor);
}

void SudokuCubeView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressAt) return;
    const QPointF fromStart = e->position() - *m_pressAt;
    if (!m_dragging && std::hypot(fromStart.x(), fromStart.y()) < 4) return;
    m_dragging = true;
    // m_last is still the press point when the threshold is first passed, so the cube catches up
    // with the pointer.
    dragBy(e->position() - m_last);
    m_last = e->position();
}

void SudokuCubeView::mouseReleaseEvent(QMouseEvent* e) {
    setCursor(Qt::OpenHandCursor);
    if (!m_pressAt) return;
    // Read before the flag is cleared. Selection waits for the release because a press may turn
    // into a rotation.
    const bool tap = !m_dragging;
    m_pressAt.reset();
    m_dragging = false;
    if (!tap || !m_scene.puzzle) return;
    const auto pick = sudokuCubePick(*m_scene.puzzle, geometry(), e->position() - origin());
    if (pick && onSelect) onSelect(pick->first, pick->second);
}

bool SudokuCubeView::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---- one face ---------------------------------------------------------------

SudokuCubeFaceView::SudokuCubeFaceView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setObjectName(u"sudoku-cube-face"_s);
    setAccessibleName(u"数独平面棋盘"_s);
}

void SudokuCubeFaceView::setScene(const SudokuBoardScene& scene) {
    m_scene = scene;
    // The height depends on the scene too: it is 0 when the face has no map.
    updateGeometry();
    update();
}

void SudokuCubeFaceView::setMaxWidth(double w) {
    m_maxWidth = w;
    updateGeometry();
    update();
}

// Zero means there is no face to show; painting and pressing both stop on it.
double SudokuCubeFaceView::side() const {
    if (!m_scene.puzzle || !sudokuFaceMap(*m_scene.puzzle, m_scene.face)) return 0;
    return std::max(0.0, std::min({m_maxWidth, double(width()), double(height())}));
}

QPointF SudokuCubeFaceView::origin() const {
    const double W = side();
    return {(width() - W) / 2, (height() - W) / 2};
}

int SudokuCubeFaceView::heightForWidth(int w) const {
    if (!m_scene.puzzle || !sudokuFaceMap(*m_scene.puzzle, m_scene.face)) return 0;
    return int(std::min(m_maxWidth, double(w)));
}

QSize SudokuCubeFaceView::sizeHint() const { return {int(m_maxWidth), heightForWidth(int(m_maxWidth))}; }

void SudokuCubeFaceView::paintEvent(QPaintEvent*) {
    const double W = side();
    if (W <= 0) return;
    const TovraColors colors = TovraContext::c(this);
    // The card shadow changes only with the size and the palette.
    const int pad = 40;
    if (m_shadow.isNull() || m_shadowSide != W || !(m_shadowColors == colors)) {
        const qreal dpr = devicePixelRatioF();
        // The margin of 40 on each side leaves room for the blur. A side of 360 gives 440 logical
        // pixels, or 880 real ones at a device ratio of 2.
        m_shadow = QImage(QSize(int(W) + 2 * pad, int(W) + 2 * pad) * dpr, QImage::Format_ARGB32_Premultiplied);
        m_shadow.setDevicePixelRatio(dpr);
        m_shadow.fill(Qt::transparent);
        QPainter sp(&m_shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        TovraShadowPainter::paint(sp, QRectF(pad, pad, W, W), 12, AppShadows::card(colors));
        m_shadowSide = W;
        m_shadowColors = colors;
    }
    QPainter p(this);
    p.translate(origin());
    // Shifted back by the margin, so the card in the image lies exactly under the face.
    p.drawImage(QPointF(-pad, -pad), m_shadow);
    paintSudokuFace(p, m_scene, W / 9, colors, false, &m_faceCache);
}

void SudokuCubeFaceView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_scene.puzzle) return;
    const double W = side();
    if (W <= 0) return;
    const int cell = sudokuFaceHit(*m_scene.puzzle, m_scene.face, W / 9, e->position() - origin());
    if (cell >= 0 && onSelect) onSelect(cell);
}

bool SudokuCubeFaceView::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}
