#pragma once
// The sudoku board views: the flat board of every plane variant (with pan
// and zoom for the overlap boards), the cube seen from above (tilted by
// dragging, Shift+arrows or the reset button) and one upright cube face.
// They paint the game's state and hand taps back; the rules live in
// SudokuGameController.

#include "games/sudoku/sudoku_board_paint.h"

#include <QWidget>
#include <functional>

class Pressable;

class SudokuBoardView : public QWidget {
public:
    static constexpr double kMaxZoom = 4.0;

    explicit SudokuBoardView(QWidget* parent = nullptr);

    void setScene(const SudokuBoardScene& scene);
    void setMaxWidth(double w);
    void setZoomable(bool on);
    std::function<void(int cell)> onSelect;

    // The board's own side and cell at the current width (before zoom).
    double boardWidth() const;
    double cellSize() const;
    double zoom() const { return m_zoom; }
    // Zooms by a factor about a point of the widget (the scale stays 1 to 4).
    void zoomAt(double factor, QPointF widgetPos);
    void resetZoom();
    // The point of the board (unzoomed board coordinates) under a widget point.
    QPointF toBoard(QPointF widgetPos) const;
    QPointF toWidget(QPointF boardPos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;

private:
    QRectF boardRect() const;
    void clampPan();
    void keepSelectedInView();

    SudokuBoardScene m_scene;
    SudokuBoardCache m_cache;
    double m_maxWidth = 520;
    bool m_zoomable = false;
    double m_zoom = 1.0;
    QPointF m_pan;  // widget pixels, applied after the zoom
    std::optional<QPointF> m_dragFrom;
    bool m_dragging = false;
};

class SudokuCubeView : public QWidget {
public:
    explicit SudokuCubeView(QWidget* parent = nullptr);

    void setScene(const SudokuBoardScene& scene);
    void setMaxWidth(double w);
    std::function<void(int cell, SudokuCubeFace face)> onSelect;

    static double heightForWidthOf(double w) { return SudokuCubeGeometry::heightForWidth(w); }
    double yaw() const { return m_yaw; }
    double pitch() const { return m_pitch; }
    bool rotated() const;
    // A drag step in logical pixels (also what the arrow keys send).
    void dragBy(QPointF delta);
    void resetView();
    SudokuCubeGeometry geometry() const;
    // Where the cube's picture starts inside the widget.
    QPointF origin() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    double cubeWidth() const;
    void placeReset();

    SudokuBoardScene m_scene;
    SudokuCubeCache m_cache;
    double m_maxWidth = 470;
    double m_yaw = 0;
    double m_pitch = 0;
    std::optional<QPointF> m_pressAt;
    QPointF m_last;
    bool m_dragging = false;
    Pressable* m_reset = nullptr;
};

class SudokuCubeFaceView : public QWidget {
public:
    explicit SudokuCubeFaceView(QWidget* parent = nullptr);

    void setScene(const SudokuBoardScene& scene);
    void setMaxWidth(double w);
    std::function<void(int cell)> onSelect;

    double side() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    QPointF origin() const;

    SudokuBoardScene m_scene;
    double m_maxWidth = 470;
    QImage m_shadow;
    double m_shadowSide = 0;
    TovraColors m_shadowColors;
    SudokuFaceCache m_faceCache;
};
