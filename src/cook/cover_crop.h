#pragma once
// The cover crop's geometry: the frame's side, fitting the picture so it
// covers the frame, and which square of the full-resolution picture the
// frame shows after the user's pan and zoom, cut out and encoded.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QTransform>

namespace CoverCrop {

inline constexpr int kMinSide = 400;
inline constexpr int kMaxSide = 1200;
inline constexpr int kJpegQuality = 90;

// The window's width less 76, within 200..330.
double frameSide(double windowWidth);

struct Fit {
    double scale = 1;  // view pixels per picture pixel at zoom 1
    double viewW = 0;
    double viewH = 0;
    // The translation that centres the picture at zoom 1.
    double tx = 0;
    double ty = 0;
};
Fit fit(QSize picture, double frame);

struct Cut {
    int side = 0;  // S: the square cut from the picture
    int x = 0;
    int y = 0;
    int target = 0;  // the side of the result, S within 400..1200
    bool operator==(const Cut&) const = default;
};
// zoom: the largest scale of the view's matrix; tx, ty its translation.
Cut cutFor(QSize picture, double frame, double scale, double zoom, double tx, double ty);
Cut cutFor(QSize picture, double frame, double scale, const QTransform& view);

// The cut as a JPEG (quality 90), resized to its target side; empty when the
// picture is null or encoding fails.
QByteArray cropJpeg(const QImage& picture, const Cut& cut);

}  // namespace CoverCrop
