/*
 * Derives a field's fill, ink and accents from the hue and saturation of accent2, then builds a
 * whole palette around them. field() shifts the hue and sets saturation and lightness by tone and
 * dark mode, and picks each text colour from the luminance beneath it. onField() calls field() and
 * expresses most remaining tokens as the ink at various opacities. Glass skips the derivation and
 * uses the palette's own colours.
 */
#include "theme/field_tone.h"

#include "theme/color_math.h"

#include <algorithm>
#include <cmath>

using ColorMath::hsl;
using ColorMath::withOpacity;

bool FieldSwatch::isDark() const { return ColorMath::luminance(fill) < 0.36; }

namespace {

struct _Base {
    double h;  // hue of accent2
    double s;  // its saturation, clamped to 0.45..0.85
    double d;  // direction of the hue shifts: toward red for yellows and greens
};

_Base _base(const TovraColors& c) {
    const ColorMath::Hsl a = ColorMath::Hsl::of(c.accent2);
    // Hues from 20 to 120 turn the other way, so a warm shift of 24 takes yellow 50 to 26 and not
    // to 74. The clamp gives even a grey accent2, which has hue 0, a saturation of 0.45.
    return {a.h, std::clamp(a.s, 0.45, 0.85), (a.h >= 20 && a.h <= 120) ? -1.0 : 1.0};
}

QColor _tone(const _Base& b, double shift, double s, double l) {
    // Adding 360 before the modulo keeps the hue positive: 5 shifted by -8 becomes 357.
    return hsl(std::fmod(b.h + shift * b.d + 360, 360.0), s, l);
}

// White on dark colours, otherwise a very dark shade of the base hue, unshifted, so text matches
// the field.
QColor _ink(const _Base& b, const QColor& c) {
    if (ColorMath::luminance(c) <= 0.36) return QColor(255, 255, 255);
    return hsl(b.h, std::min(b.s * 0.6, 0.7), 0.17);
}

}  // namespace

FieldSwatch TovraFieldX::field(const TovraColors& colors, FieldTone tone) {
    if (tone == FieldTone::glass)
        return {ColorMath::argb(colors.dark ? 0x9921262C : 0xADFFFFFF), colors.ink, colors.accent2, colors.onAccent};
    const _Base b = _base(colors);
    const double S = b.s;
    const bool dk = colors.dark;
    QColor fill, accent;
    // In each tone the accent is lighter than the fill in dark mode and darker in light mode,
    // which keeps them apart: 0.72 on 0.30 and 0.36 on 0.80 for primary.
    switch (tone) {
        case FieldTone::primary:
            fill = dk ? _tone(b, 0, S * 0.8, 0.30) : _tone(b, 0, std::min(S * 1.05, 0.92), 0.80);
            accent = dk ? _tone(b, 0, S, 0.72) : _tone(b, 0, S, 0.36);
            break;
        case FieldTone::light:
            fill = dk ? _tone(b, 12, S * 0.45, 0.20) : _tone(b, 12, S * 0.75, 0.92);
            accent = dk ? _tone(b, 0, S, 0.70) : _tone(b, 0, S, 0.40);
            break;
        case FieldTone::warm:
            fill = dk ? _tone(b, 22, S * 0.65, 0.25) : _tone(b, 24, std::min(S * 0.95, 0.9), 0.85);
            accent = dk ? _tone(b, 22, S, 0.70) : _tone(b, 22, S, 0.36);
            break;
        case FieldTone::deep:
        // Sharing the last case with default means fill and accent are set for any value.
        default:
            fill = dk ? _tone(b, -8, S * 0.3, 0.13) : _tone(b, -8, S * 0.28, 0.88);
            accent = dk ? _tone(b, 24, S * 0.9, 0.70) : _tone(b, -8, S * 0.8, 0.38);
            break;
    }
    return {fill, _ink(b, fill), accent, _ink(b, accent)};
}

TovraColors TovraFieldX::onField(const TovraColors& colors, FieldTone tone) {
    const FieldSwatch sw = field(colors, tone);
    if (tone == FieldTone::glass) return colors.copyWith({.surface = sw.fill});
    const QColor k = sw.ink;
    // Measured on the fill, not copied from colors.dark, so the flag describes the field itself.
    const bool dark = sw.isDark();
    auto at = [&k](double o) { return withOpacity(k, o); };
    // Designated initialisers must follow the declaration order of the members, so a new token has
    // to be slotted in at its place.
    return colors.copyWith({
        .bg = sw.fill,
        .surface = sw.fill,
        .surface2 = at(dark ? 0.16 : 0.10),
        .ink = k,
        .ink2 = at(0.92),
        .inkSoft = at(0.80),
        .line = at(0.18),
        .line2 = at(0.28),
        .accent = sw.accent,
        .accent2 = sw.accent,
        .accentLt = at(0.16),
        .accentInk = k,
        .onAccent = sw.onAccent,
        .mint = at(0.90),
        .mintInk = k,
        .mintSoft = at(0.14),
        .mintLine = at(0.30),
        .stamp = k,
        .hl = at(0.25),
        .hlInk = at(0.50),
        .tintYellow = at(0.10),
        .tintPink = at(0.10),
        .tintBlue = at(0.10),
        .tintGreen = at(0.10),
        .tintNeutral = at(0.08),
        .dark = dark,
    });
}
