#pragma once
// A pan-and-zoom viewer for a painted scene larger than its room: the scene
// is painted through one transform (scale, then offset). The wheel zooms
// about the pointer, + and - about the middle; a drag pans; panning is
// unbounded, the scale stays within its limits. A press that neither drags
// nor lasts is a tap, one held for 500 ms (on the motion clock) or a right
// click is a long press; both reach the scene in its own coordinates.
// With panning and zooming off the view only places the scene and passes
// taps on. The start of any pan or zoom by the user is announced once per
// gesture (moved()).

#include <QTransform>
#include <QWidget>

class MotionTimer;

class TovraPanZoomView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    static constexpr double kDragSlop = 6;

    explicit TovraPanZoomView(QWidget* parent = nullptr);
    ~TovraPanZoomView() override;

    // Scene to view: a scaling by scale() followed by a translation.
    QTransform viewTransform() const;
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    void setView(double scale, QPointF offset);
    void setScaleLimits(double minScale, double maxScale);
    double minScale() const { return m_min; }
    double maxScale() const { return m_max; }
    void setPanZoomEnabled(bool on) { m_enabled = on; }
    bool panZoomEnabled() const { return m_enabled; }

    // Zooms by factor about a point of the view (kept in place), within the limits.
    void zoomBy(double factor, QPointF at);
    void panBy(QPointF delta);
    QPointF toScene(QPointF viewPoint) const;

signals:
    // The user began a pan or a zoom.
    void moved();
    void viewChanged();

protected:
    // The scene, painted with the view's transform already set.
    virtual void paintScene(QPainter& p) = 0;
    // Painted on top, in view coordinates (focus rings, hints).
    virtual void paintOver(QPainter&) {}
    virtual void sceneTap(QPointF) {}
    virtual void sceneLongPress(QPointF) {}

    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void userMove();

    double m_scale = 1;
    QPointF m_offset;
    double m_min = 0.25;
    double m_max = 4;
    bool m_enabled = true;
    MotionTimer* m_longPress;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_longFired = false;
    QPointF m_pressAt, m_lastAt;
};
