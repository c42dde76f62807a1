#pragma once
// A 4 x 5 colour matrix as pictures are filtered with it: each output channel
// is a weighted sum of the input's R, G, B and A (0..255) plus an offset.
// Rows in the order R, G, B, A; the fifth column is the offset.
#include <QImage>
#include <array>

struct ColorMatrix {
    std::array<double, 20> m{};

    static ColorMatrix identity();
    // Every colour channel becomes the luminance 0.2126 R + 0.7152 G + 0.0722 B.
    static ColorMatrix luminanceGrey();

    // A filtered copy (straight alpha inside, premultiplied out).
    QImage apply(const QImage& image) const;

    bool operator==(const ColorMatrix&) const = default;
};
