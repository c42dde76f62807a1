#pragma once
// QR codes drawn by libqrencode: square black modules on white.

#include <QImage>
#include <QString>
#include <vector>

struct QrMatrix {
    int size = 0;                // modules per side, without the quiet zone
    std::vector<bool> dark;      // row by row
    bool at(int x, int y) const { return dark[size_t(y) * size_t(size) + size_t(x)]; }
};

enum class QrLevel { L, M };
// The smallest version that fits at the error-correction level; empty size on failure.
QrMatrix qrEncode(const QString& text, QrLevel level = QrLevel::M);
// The code at px x px with a quiet zone of `quiet` modules; null on failure.
QImage qrCodeImage(const QString& text, int px, int quiet = 2);
