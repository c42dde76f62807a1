/*
 * Blends colours, measures their luminance and contrast, and converts between 8-bit RGB and HSL.
 * The work is done on fractions or unrounded products, and _channel() or a similar clamp brings
 * each result back to 0..255. Hsl::of() and Hsl::toColor() are inverses up to that rounding.
 */
#include "theme/color_math.h"

#include <algorithm>
#include <cmath>

namespace ColorMath {

namespace {

int _channel(double v01) { return std::clamp(static_cast<int>(std::lround(v01 * 255.0)), 0, 255); }

// Undoes the sRGB transfer curve, linear near black and a power above it, because luminance
// weights apply to linear light only.
double _lin(int c8) {
    const double c = c8 / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

QColor lerp(const QColor& a, const QColor& b, double t) {
    // Since t may lie outside 0..1, the result is clamped: 100 to 200 at t = 2 would be 300 and
    // becomes 255.
    auto mix = [t](int x, int y) { return std::clamp(static_cast<int>(std::lround(x + (y - x) * t)), 0, 255); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

QColor alphaBlend(const QColor& fg, const QColor& bg) {
    const double fa = fg.alpha() / 255.0;
    if (fa <= 0) return bg;
    if (fa >= 1) return fg;
    const double ba = bg.alpha() / 255.0;
    if (ba >= 1) {
        auto mix = [fa](int f, int b) { return _channel((f * fa + b * (1 - fa)) / 255.0); };
        return QColor(mix(fg.red(), bg.red()), mix(fg.green(), bg.green()), mix(fg.blue(), bg.blue()), 255);
    }
    // With a translucent background the colour sum is weighted by both alphas and must be divided
    // by the resulting alpha. Half-transparent red over a fully transparent colour thus stays full
    // red instead of darkening. outA is above 0 here because fa is.
    const double outA = fa + ba * (1 - fa);
    auto mix = [&](int f, int b) { return _channel((f * fa + b * ba * (1 - fa)) / outA / 255.0); };
    return QColor(mix(fg.red(), bg.red()), mix(fg.green(), bg.green()), mix(fg.blue(), bg.blue()), _channel(outA));
}

QColor withOpacity(const QColor& c, double opacity) { return withAlpha(c, _channel(std::clamp(opacity, 0.0, 1.0))); }

QColor withAlpha(const QColor& c, int alpha) {
    QColor r = c;
    r.setAlpha(std::clamp(alpha, 0, 255));
    return r;
}

double luminance(const QColor& c) {
    return 0.2126 * _lin(c.red()) + 0.7152 * _lin(c.green()) + 0.0722 * _lin(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Hsl Hsl::of(const QColor& c) {
    const double r = c.red() / 255.0, g = c.green() / 255.0, b = c.blue() / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double delta = mx - mn;
    Hsl out;
    out.a = c.alpha() / 255.0;
    out.l = (mx + mn) / 2;
    if (delta <= 0) return out;  // grey, black and white have no hue and no saturation
    double h;
    if (mx == r)
        h = 60 * std::fmod((g - b) / delta, 6.0);
    else if (mx == g)
        h = 60 * ((b - r) / delta + 2);
    else
        h = 60 * ((r - g) / delta + 4);
    // Reds leaning to blue come out negative: (255, 0, 128) gives about -30 and becomes 330.
    if (h < 0) h += 360;
    out.h = h;
    const double denom = 1 - std::fabs(2 * out.l - 1);
    out.s = denom <= 0 ? 0 : std::clamp(delta / denom, 0.0, 1.0);
    return out;
}

QColor Hsl::toColor() const {
    const double sc = std::clamp(s, 0.0, 1.0), lc = std::clamp(l, 0.0, 1.0);
    double hue = std::fmod(h, 360.0);
    if (hue < 0) hue += 360;
    // Chroma is the spread between the largest and smallest channel, and match lifts all three to
    // the wanted lightness. For hue 210, s 0.5, l 0.4: chroma 0.4, secondary 0.2, match 0.2, so
    // RGB is 0.2, 0.4, 0.6, or (51, 102, 153).
    const double chroma = (1 - std::fabs(2 * lc - 1)) * sc;
    const double secondary = chroma * (1 - std::fabs(std::fmod(hue / 60, 2.0) - 1));
    const double match = lc - chroma / 2;
    double r = 0, g = 0, b = 0;
    if (hue < 60) { r = chroma; g = secondary; }
    else if (hue < 120) { r = secondary; g = chroma; }
    else if (hue < 180) { g = chroma; b = secondary; }
    else if (hue < 240) { g = secondary; b = chroma; }
    else if (hue < 300) { r = secondary; b = chroma; }
    else { r = chroma; b = secondary; }
    return QColor(_channel(r + match), _channel(g + match), _channel(b + match), _channel(std::clamp(a, 0.0, 1.0)));
}

QColor hsl(double h, double s, double l) { return Hsl{h, s, l, 1}.toColor(); }

}  // namespace ColorMath
