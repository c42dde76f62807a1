#include "theme/ambient_palette.h"

#include "theme/color_math.h"

#include <algorithm>
#include <cmath>

using ColorMath::Hsl;
using ColorMath::hsl;
using ColorMath::withAlpha;

struct AmbientPalette::State {
    std::optional<TovraColors> light;
    std::optional<TovraColors> dark;
    std::optional<QRgb> lastSeed;
    ValueNotifier<int>* revision = new ValueNotifier<int>(0);  // lives for the whole process
};

AmbientPalette::State& AmbientPalette::state() {
    static State s;
    return s;
}

std::optional<TovraColors> AmbientPalette::light() { return state().light; }
std::optional<TovraColors> AmbientPalette::dark() { return state().dark; }
std::optional<QRgb> AmbientPalette::lastSeed() { return state().lastSeed; }
ValueNotifier<int>& AmbientPalette::revision() { return *state().revision; }

namespace {

const QColor _white(255, 255, 255);
const QColor _black = ColorMath::argb(0xFF050607);

// c made opaque, blended toward t by f, then given c's alpha back.
QColor _tint(const QColor& c, const QColor& t, double f) {
    return withAlpha(ColorMath::lerp(withAlpha(c, 255), t, f), c.alpha());
}

TovraColors _derive(const TovraColors& base, const QColor& seed) {
    const Hsl s = Hsl::of(seed);
    double h = s.h;
    bool yellow = false;
    if (h >= 45 && h <= 110) {
        h = std::fmod(h - 18 + 360, 360.0);
        yellow = true;
    }
    if (h >= 35 && h <= 100) yellow = true;
    const double A = std::clamp(s.s * 1.4, 0.5, yellow ? 0.7 : 0.82);

    TovraColors::Patch p;
    if (!base.dark) {
        double L = 0.5;
        while (L > 0.28) {
            const QColor c = hsl(h, A, L);
            if (std::max(ColorMath::contrast(c, _white), ColorMath::contrast(c, _black)) >= 4.5) break;
            L -= 0.02;
        }
        const QColor accent = hsl(h, A, 0.68);
        const QColor accent2 = hsl(h, A, L);
        const QColor T = hsl(h, 0.55 * A, 0.95);
        p.accent = accent;
        p.accent2 = accent2;
        p.accentLt = hsl(h, 0.7 * A, 0.92);
        p.accentInk = hsl(h, 0.9 * A, 0.20);
        p.onAccent =
            ColorMath::contrast(accent2, _white) >= ColorMath::contrast(accent2, _black) ? _white : _black;
        p.bg = _tint(base.bg, T, 0.65);
        p.bg2 = _tint(base.bg2, T, 0.45);
        p.surface = _tint(base.surface, T, 0.18);
        p.hl = withAlpha(accent, 64);
        p.hlInk = withAlpha(accent, 204);
        p.tintBlue = withAlpha(accent, 36);
        p.tintNeutral = _tint(base.tintNeutral, accent, 0.25);
    } else {
        const QColor accent = hsl(h, 0.85 * A, 0.64);
        const QColor T = hsl(h, 0.45 * A, 0.11);
        p.accent = accent;
        p.accent2 = hsl(h, 0.8 * A, 0.60);
        p.accentLt = hsl(h, 0.45 * A, 0.19);
        p.accentInk = hsl(h, 0.6 * A, 0.82);
        p.onAccent = _black;
        p.bg = _tint(base.bg, T, 0.55);
        p.bg2 = _tint(base.bg2, T, 0.45);
        p.surface = _tint(base.surface, T, 0.30);
        p.hl = withAlpha(accent, 64);
        p.hlInk = withAlpha(accent, 102);
        p.tintBlue = withAlpha(accent, 41);
        p.tintNeutral = _tint(base.tintNeutral, accent, 0.25);
    }
    return base.copyWith(p);
}

}  // namespace

void AmbientPalette::apply(const QColor& seed) {
    State& st = state();
    const QRgb v = seed.rgba();
    if (st.lastSeed && *st.lastSeed == v) return;
    st.lastSeed = v;
    if (Hsl::of(seed).s >= 0.08) {
        st.light = _derive(TovraColors::lightPalette(), seed);
        st.dark = _derive(TovraColors::darkPalette(), seed);
    } else {
        st.light.reset();
        st.dark.reset();
    }
    st.revision->setValue(st.revision->value() + 1);
}

std::optional<QColor> extractAccentColor(int width, int height, const std::function<QRgb(int, int)>& pixel) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const int sx = std::clamp((width + 95) / 96, 1, 64);
    const int sy = std::clamp((height + 95) / 96, 1, 64);
    double weight = 0, r = 0, g = 0, b = 0;
    for (int y = 0; y < height; y += sy) {
        for (int x = 0; x < width; x += sx) {
            const QRgb px = pixel(x, y);
            const int pr = qRed(px), pg = qGreen(px), pb = qBlue(px);
            const int mx = std::max({pr, pg, pb}), mn = std::min({pr, pg, pb});
            const int c = mx - mn;
            if (c <= 13 || mx <= 35 || mn > 232) continue;
            weight += c;
            r += double(c) * pr;
            g += double(c) * pg;
            b += double(c) * pb;
        }
    }
    if (weight <= 0) return std::nullopt;
    return QColor(static_cast<int>(r / weight), static_cast<int>(g / weight), static_cast<int>(b / weight));
}

std::optional<QColor> extractAccentColor(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    const QImage img = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    return extractAccentColor(img.width(), img.height(), [&img](int x, int y) { return img.pixel(x, y); });
}
