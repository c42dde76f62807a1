#include "widgets/brand_logo.h"

#include <QHash>
#include <QImageReader>
#include <QPainter>

QImage tovraLogoImage(int decodeWidth) {
    static QHash<int, QImage> cache;
    auto it = cache.find(decodeWidth);
    if (it != cache.end()) return *it;
    QImageReader reader(QStringLiteral(":/assets/images/logo.webp"));
    const QSize size = reader.size();
    if (size.isValid() && size.width() > decodeWidth)
        reader.setScaledSize(QSize(decodeWidth, std::max(1, size.height() * decodeWidth / size.width())));
    const QImage img = reader.read();
    cache.insert(decodeWidth, img);
    return img;
}

TovraLogo::TovraLogo(int size, int decodeWidth, QWidget* parent) : QWidget(parent), m_size(size), m_decode(decodeWidth) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Tovra"));
}

void TovraLogo::paintEvent(QPaintEvent*) {
    const QImage img = tovraLogoImage(m_decode);
    if (img.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF s = QSizeF(img.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), img);
}
