#pragma once
// The app mark (assets/images/logo.webp), decoded once per width.

#include <QImage>
#include <QWidget>

QImage tovraLogoImage(int decodeWidth);

// The mark drawn contained in its rectangle.
class TovraLogo : public QWidget {
    Q_OBJECT
public:
    TovraLogo(int size, int decodeWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_size;
    int m_decode;
};
