#pragma once
// Colour arithmetic shared by the palettes, field tones and the ambient
// palette. Channels are blended in floating point and rounded once, to the
// nearest 8-bit value, when a colour is made.

#include <QColor>
#include <QRgb>

namespace ColorMath {

// An opaque-or-not colour from a 32-bit ARGB value (alpha first). Unlike
// QColor(QRgb), the alpha is kept.
inline QColor argb(QRgb v) { return QColor::fromRgba(v); }

// Channel-by-channel linear blend, alpha included; t is not clamped.
QColor lerp(const QColor& a, const QColor& b, double t);

// fg painted over bg with fg's alpha (source-over).
QColor alphaBlend(const QColor& fg, const QColor& bg);

// The colour with its alpha replaced: a fraction 0..1 (rounded to 8 bits),
// or an integer 0..255.
QColor withOpacity(const QColor& c, double opacity);
QColor withAlpha(const QColor& c, int alpha);

// Relative luminance of an sRGB colour (alpha ignored), 0..1.
double luminance(const QColor& c);
// (lighter + 0.05) / (darker + 0.05).
double contrast(const QColor& a, const QColor& b);

// Hue in degrees 0..360, saturation and lightness 0..1.
struct Hsl {
    double h = 0;
    double s = 0;
    double l = 0;
    double a = 1;

    static Hsl of(const QColor& c);
    // Saturation and lightness are clamped to 0..1 first; the hue is taken
    // modulo 360.
    QColor toColor() const;
};

// An opaque HSL colour.
QColor hsl(double h, double s, double l);

}  // namespace ColorMath
