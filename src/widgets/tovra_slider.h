#pragma once
// TovraSlider: a horizontal value slider. A rounded track (active part in
// the accent), a white thumb with a soft shadow and, while dragged, a halo
// and a small value bubble above the thumb. Mouse drag, a click on the track,
// arrow keys (1 step, or one division), Page Up/Down (10 steps), Home and
// End; every change of the value while dragging signals valueChanged at once.

#include <QWidget>
#include <functional>
#include <optional>

class TovraSlider : public QWidget {
    Q_OBJECT
public:
    explicit TovraSlider(double minimum = 0, double maximum = 100, QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Sets the value without signalling (the owner's state changed); ignored
    // while the user drags, so a refresh never yanks the thumb away.
    void setValue(double v);
    // Steps the value snaps to; 0 is continuous.
    void setDivisions(int n) { m_divisions = n; }
    // The bubble text while dragging; none hides the bubble.
    void setLabelFn(std::function<QString(double)> fn) { m_label = std::move(fn); }
    void setActiveColor(std::optional<QColor> c);
    bool isDragging() const { return m_dragging; }
    // The thumb's centre in widget coordinates (tests drive drags with it).
    QPointF thumbCenter() const;
    double valueAt(double x) const;
    QSize sizeHint() const override { return QSize(200, 40); }
    QSize minimumSizeHint() const override { return QSize(60, 40); }

    static constexpr double kTrackHeight = 5;
    static constexpr double kThumbRadius = 11;

signals:
    void valueChanged(double value);
    void dragEnded(double value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    void change(double v);
    double snap(double v) const;
    QRectF trackRect() const;

    double m_min;
    double m_max;
    double m_value;
    int m_divisions = 0;
    bool m_dragging = false;
    std::function<QString(double)> m_label;
    std::optional<QColor> m_active;
};
