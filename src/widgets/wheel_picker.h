#pragma once
// A wheel of labelled items: the item under the centre band is the selected
// one. The mouse wheel, a drag and the Up/Down keys turn it; it settles on
// an item. One item (the value it opened on) may be marked.

#include <QStringList>
#include <QWidget>
#include <optional>

class MotionValue;

class TovraWheelPicker : public QWidget {
    Q_OBJECT
public:
    explicit TovraWheelPicker(QStringList items, int selected = 0, int itemHeight = 40, QWidget* parent = nullptr);
    void setItems(QStringList items, int selected);
    QStringList items() const { return m_items; }
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int i, bool animate = true);
    // Drawn in the accent ink with medium weight; the rest in ink2.
    void setMarkedIndex(std::optional<int> i) {
        m_marked = i;
        update();
    }
    int itemHeight() const { return m_itemHeight; }
    // The items' text size (17 unless set).
    void setFontSize(double size) {
        m_fontSize = size;
        update();
    }
    // The centre band tinted and outlined with the accent (surface2 unless set).
    void setBandTinted(bool on) {
        m_bandTinted = on;
        update();
    }
    QSize sizeHint() const override { return QSize(160, m_itemHeight * 5); }

signals:
    void selectedChanged(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    void settle();
    QStringList m_items;
    int m_selected = 0;
    std::optional<int> m_marked;
    bool m_bandTinted = false;
    int m_itemHeight;
    double m_fontSize = 17;
    MotionValue* m_offset;  // the centred position in items (fractional while moving)
    std::optional<double> m_dragY;
    double m_dragStart = 0;
    double m_wheelRest = 0;
};
