/*
 * Turns text into a matrix of modules with libqrencode and paints that matrix, scaled to a given
 * pixel size, as an image.
 */
#include "services/qr_code.h"

#include <QPainter>
#include <cmath>
#include <qrencode.h>

QrMatrix qrEncode(const QString& text, QrLevel level) {
    QrMatrix m;
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the size itself.
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, level == QrLevel::L ? QR_ECLEVEL_L : QR_ECLEVEL_M);
    if (!code) return m;
    m.size = code->width;
    m.dark.resize(size_t(m.size) * size_t(m.size));
    // Only the lowest bit of each byte holds the colour; the others describe the module's role.
    for (int i = 0; i < m.size * m.size; ++i) m.dark[size_t(i)] = code->data[i] & 1;
    QRcode_free(code);
    return m;
}

QImage qrCodeImage(const QString& text, int px, int quiet) {
    const QrMatrix m = qrEncode(text);
    if (m.size == 0 || px <= 0) return {};
    const int total = m.size + 2 * quiet;
    QImage img(px, px, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The cell may be fractional: 21 modules with quiet 2 at 110 px give 110 / 25 = 4.4, so module
    // 0 spans pixels 8 to 13 and module 1 spans 13 to 17.
    const double cell = double(px) / total;
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            if (m.at(x, y)) {
                // Whole-pixel edges so neighbouring modules leave no seams.
                const int x0 = int(std::floor((x + quiet) * cell)), x1 = int(std::floor((x + quiet + 1) * cell));
                const int y0 = int(std::floor((y + quiet) * cell)), y1 = int(std::floor((y + quiet + 1) * cell));
                p.drawRect(x0, y0, x1 - x0, y1 - y0);
            }
    return img;
}
