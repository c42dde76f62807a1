#pragma once
// The page of a general dialog that shows one panel: centred, each side the
// smaller of the room inside the window's margin and the panel's largest
// size; a tap beside the panel closes the route.

#include <QPointF>
#include <QSize>
#include <QWidget>

class TovraCentredPanel : public QWidget {
public:
    TovraCentredPanel(QWidget* panel, QSize largest, int margin = 12, QWidget* parent = nullptr);
    QWidget* panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QWidget* m_panel;
    QSize m_largest;
    int m_margin;
    QPointF m_down{-1e6, -1e6};
};
