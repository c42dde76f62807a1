#pragma once
// The frame that floats a side rail on wide windows: padding, the card's
// corners and one soft shadow under it.

#include <QWidget>

class TovraFloatingRailFrame : public QWidget {
    Q_OBJECT
public:
    explicit TovraFloatingRailFrame(QWidget* rail, QWidget* parent = nullptr);
    QWidget* rail() const { return m_rail; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF box() const;
    QWidget* m_rail;
};
