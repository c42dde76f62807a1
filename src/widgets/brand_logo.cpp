/*
 * Keeps one future per width in a process-wide hash: a prefetch fills it from a worker thread, and
 * the image lookup waits for that entry or decodes on the spot. The widget looks its picture up on
 * each paint, so widgets of equal decode width share one decode.
 */
#include "widgets/brand_logo.h"

#include <QFuture>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent>

namespace {
QImage brandLogoDecode(int decodeWidth) {
    QImageReader reader(QStringLiteral(":/assets/images/logo.webp"));
    const QSize size = reader.size();
    // Shrinks only: a 1000x500 source asked for 360 is read at 360x180, while a 200 wide one keeps
    // its size.
    if (size.isValid() && size.width() > decodeWidth)
        reader.setScaledSize(QSize(decodeWidth, std::max(1, size.height() * decodeWidth / size.width())));
    return reader.read();
}
// Decodes under way or done, by width; only the UI thread touches it.
QHash<int, QFuture<QImage>>& brandLogoDecodes() {
    static QHash<int, QFuture<QImage>> decodes;
    return decodes;
}
}  // namespace

void prefetchTovraLogo(int decodeWidth) {
    auto& decodes = brandLogoDecodes();
    if (!decodes.contains(decodeWidth)) decodes.insert(decodeWidth, QtConcurrent::run(brandLogoDecode, decodeWidth));
}

bool tovraLogoDecoded(int decodeWidth) {
    const auto it = brandLogoDecodes().constFind(decodeWidth);
    return it != brandLogoDecodes().constEnd() && it->isFinished();
}

QImage tovraLogoImage(int decodeWidth) {
    auto& decodes = brandLogoDecodes();
    auto it = decodes.find(decodeWidth);
    // A failed decode is stored too, as a null image, so it is not tried again and the widget
    // paints nothing.
    if (it == decodes.end()) it = decodes.insert(decodeWidth, QtFuture::makeReadyFuture(brandLogoDecode(decodeWidth)));
    // A prefetch still running is waited for: only its rest is left.
    return it->result();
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
