#pragma once
// The app mark (assets/images/logo.webp), decoded once per width.

#include <QImage>
#include <QWidget>

// The widths the splash and the sign-in page decode the mark at.
inline constexpr int kSplashLogoWidth = 360;
inline constexpr int kLoginLogoWidth = 120;

QImage tovraLogoImage(int decodeWidth);
// Whether that width is decoded (asking never waits).
bool tovraLogoDecoded(int decodeWidth);
// Starts decoding that width on a worker thread (at start, for the splash and
// the sign-in page): the first paint then finds it done or nearly so.
void prefetchTovraLogo(int decodeWidth);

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
