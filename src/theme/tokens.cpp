/*
 * Holds the two built-in palettes and works out from a palette, a page width or the desktop state
 * the colours, radii, margins and shadows that screens use. The base palettes are built once and
 * handed out by reference, while copyWith and lerp return new values and leave their inputs alone.
 * Radii ask TovraDesktopVisual on every call, so a radius kept by a caller goes stale when that
 * state changes. Shadow levels pass their numbers to one shared builder, which takes its colour
 * from tone(); glow alone skips both.
 */
#include "theme/tokens.h"

#include "theme/color_math.h"
#include "theme/desktop_visual.h"

#include <algorithm>
#include <cmath>

using ColorMath::argb;

// The values are matched to the fields of TovraColors by position alone. Since nearly all are
// QColor, two swapped entries still compile, so a role that is added or moved must change here, in
// darkPalette() and in the list in lerp(). Alpha comes first: 0x8CFFFFFF is white at 140 of 255,
// about 55 %.
const TovraColors& TovraColors::lightPalette() {
    static const TovraColors p{
        argb(0xFFEAE9F0), argb(0xFFE0DFE8), argb(0x8CFFFFFF), argb(0x1F767680), argb(0xFF1C1B1F),
        argb(0xFF3E3B44), argb(0xFF4E4A56), argb(0x2E3C3C43), argb(0x4A3C3C43), argb(0xFF2FA597),
        argb(0xFF1C7A70), argb(0xFFD3EEEA), argb(0xFF13665C), argb(0xFFFFFFFF), argb(0xFF3DBE7A),
        argb(0xFF1B7446), argb(0x2934C759), argb(0x5934C759), argb(0xFFE0783C), argb(0xFFC92F35),
        argb(0x1FE5484D), argb(0x402FA597), argb(0xCC2FA597), argb(0x29FFB800), argb(0x24FF5A79),
        argb(0x240A84FF), argb(0x2434C759), argb(0x14767680), false};
    return p;
}

// Same field order as lightPalette(). The closing true is what makes the shadow levels pick their
// dark numbers.
const TovraColors& TovraColors::darkPalette() {
    static const TovraColors p{
        argb(0xFF232429), argb(0xFF1B1C21), argb(0x2EFFFFFF), argb(0x40767A83), argb(0xFFF5F4F8),
        argb(0xFFD8D5DE), argb(0xFFC0BEC7), argb(0x26FFFFFF), argb(0x3DFFFFFF), argb(0xFF4CC2B4),
        argb(0xFF3AAEA0), argb(0xFF173B37), argb(0xFF9FE3DA), argb(0xFF06201D), argb(0xFF3DD68C),
        argb(0xFF8BE8B6), argb(0x2930D158), argb(0x5230D158), argb(0xFFFF9F5A), argb(0xFFFF6B6B),
        argb(0x29FF6B6B), argb(0x404CC2B4), argb(0x664CC2B4), argb(0x24FFD60A), argb(0x24FF6482),
        argb(0x240A84FF), argb(0x2430D158), argb(0x1F767680), true};
    return p;
}

TovraColors TovraColors::copyWith(const Patch& p) const {
    TovraColors r = *this;
    // Only whether a value is present counts, so a fully transparent colour still replaces the
    // role and an empty patch gives an equal copy.
    auto set = [](QColor& field, const std::optional<QColor>& v) {
        if (v) field = *v;
    };
    set(r.bg, p.bg);
    set(r.bg2, p.bg2);
    set(r.surface, p.surface);
    set(r.surface2, p.surface2);
    set(r.ink, p.ink);
    set(r.ink2, p.ink2);
    set(r.inkSoft, p.inkSoft);
    set(r.line, p.line);
    set(r.line2, p.line2);
    set(r.accent, p.accent);
    set(r.accent2, p.accent2);
    set(r.accentLt, p.accentLt);
    set(r.accentInk, p.accentInk);
    set(r.onAccent, p.onAccent);
    set(r.mint, p.mint);
    set(r.mintInk, p.mintInk);
    set(r.mintSoft, p.mintSoft);
    set(r.mintLine, p.mintLine);
    set(r.stamp, p.stamp);
    set(r.hl, p.hl);
    set(r.hlInk, p.hlInk);
    set(r.tintYellow, p.tintYellow);
    set(r.tintPink, p.tintPink);
    set(r.tintBlue, p.tintBlue);
    set(r.tintGreen, p.tintGreen);
    set(r.tintNeutral, p.tintNeutral);
    if (p.dark) r.dark = *p.dark;
    return r;
}

TovraColors TovraColors::lerp(const TovraColors& a, const TovraColors& b, double t) {
    // Equal palettes give a whatever t is, NaN included, and no channel is blended.
    if (&a == &b || a == b || t <= 0) return a;
    // NaN fails the t <= 0 test above, so it is caught here and ends at b instead of reaching the
    // colour arithmetic.
    if (t >= 1 || std::isnan(t)) return b;
    auto m = [t](const QColor& x, const QColor& y) { return ColorMath::lerp(x, y, t); };
    TovraColors r{
        m(a.bg, b.bg), m(a.bg2, b.bg2), m(a.surface, b.surface), m(a.surface2, b.surface2), m(a.ink, b.ink),
        m(a.ink2, b.ink2), m(a.inkSoft, b.inkSoft), m(a.line, b.line), m(a.line2, b.line2), m(a.accent, b.accent),
        m(a.accent2, b.accent2), m(a.accentLt, b.accentLt), m(a.accentInk, b.accentInk),
        m(a.onAccent, b.onAccent), m(a.mint, b.mint), m(a.mintInk, b.mintInk), m(a.mintSoft, b.mintSoft),
        m(a.mintLine, b.mintLine), m(a.stamp, b.stamp), m(a.danger, b.danger), m(a.dangerSoft, b.dangerSoft),
        m(a.hl, b.hl), m(a.hlInk, b.hlInk), m(a.tintYellow, b.tintYellow), m(a.tintPink, b.tintPink),
        m(a.tintBlue, b.tintBlue), m(a.tintGreen, b.tintGreen), m(a.tintNeutral, b.tintNeutral), a.dark};
    // A flag cannot be blended, so the a.dark in the list only fills the slot until here: t = 0.49
    // keeps a's flag, t = 0.5 takes b's.
    r.dark = t >= 0.5 ? b.dark : a.dark;
    return r;
}

QColor TovraColors::sheet() const { return ColorMath::alphaBlend(surface, bg); }

// Colours are compared as 8-bit rgba, so a difference too small to change a channel counts as
// equal. TovraContext::recolor skips its notification on equality, so a role left out here would
// change without a repaint.
bool TovraColors::operator==(const TovraColors& o) const {
    auto same = [](const QColor& x, const QColor& y) { return x.rgba() == y.rgba(); };
    return same(bg, o.bg) && same(bg2, o.bg2) && same(surface, o.surface) && same(surface2, o.surface2) &&
           same(ink, o.ink) && same(ink2, o.ink2) && same(inkSoft, o.inkSoft) && same(line, o.line) &&
           same(line2, o.line2) && same(accent, o.accent) && same(accent2, o.accent2) &&
           same(accentLt, o.accentLt) && same(accentInk, o.accentInk) && same(onAccent, o.onAccent) &&
           same(mint, o.mint) && same(mintInk, o.mintInk) && same(mintSoft, o.mintSoft) &&
           same(mintLine, o.mintLine) && same(stamp, o.stamp) && same(danger, o.danger) &&
           same(dangerSoft, o.dangerSoft) && same(hl, o.hl) && same(hlInk, o.hlInk) &&
           same(tintYellow, o.tintYellow) && same(tintPink, o.tintPink) && same(tintBlue, o.tintBlue) &&
           same(tintGreen, o.tintGreen) && same(tintNeutral, o.tintNeutral) && dark == o.dark;
}

// ---- radii

namespace {
// The desktop value replaces the normal one rather than scaling it: 8 and 28 both become 32.
double _radius(double normal) { return TovraDesktopVisual::active() ? 32 : normal; }
}  // namespace

double AppRadii::xs() { return _radius(8); }
double AppRadii::small() { return _radius(12); }
double AppRadii::inner() { return _radius(14); }
double AppRadii::field() { return _radius(16); }
double AppRadii::card() { return _radius(22); }
double AppRadii::modal() { return _radius(28); }

// ---- spacing

double AppSpacing::pageSide(double width, double maxContentWidth) {
    // With a maximum of 640, a width of 1000 gives (1000 - 640) / 2 = 180. A width of 390 gives
    // -125, so the base of 20 wins.
    const double base = width >= 700 ? 32 : 20;
    return std::max(base, (width - maxContentWidth) / 2);
}

double AppSpacing::pageTopRoomy(double width) { return width >= 700 ? 56 : 24; }

double AppSpacing::pageBottom(bool coveredByTabBar) { return coveredByTabBar ? 128 : 56; }

// ---- shadows

namespace {

TovraShadows _layers(const TovraColors& c, int largeAlpha, int smallAlpha, double largeBlur, double largeOffset,
                     double smallBlur, double smallOffset) {
    const QColor tone = AppShadows::tone(c);
    // The painter follows list order, so the small shadow lies beneath the large one, although the
    // parameters name the large one first. The negative spread shrinks the large shadow before it
    // is blurred: a blur of 24 gives -3.6 on each side.
    return {
        {ColorMath::withAlpha(tone, smallAlpha), QPointF(0, smallOffset), smallBlur, 0},
        {ColorMath::withAlpha(tone, largeAlpha), QPointF(0, largeOffset), largeBlur, -0.15 * largeBlur},
    };
}

}  // namespace

QColor AppShadows::tone(const TovraColors& c) {
    if (c.dark) return QColor(0, 0, 0);
    // With the light palette's accentInk (19, 102, 92) this comes to about (9, 46, 41).
    return ColorMath::lerp(QColor(0, 0, 0), c.accentInk, 0.45);
}

TovraShadows AppShadows::sm(const TovraColors& c) {
    return c.dark ? _layers(c, 64, 64, 12, 4, 2, 1) : _layers(c, 18, 15, 12, 4, 2, 1);
}

TovraShadows AppShadows::card(const TovraColors& c) {
    return c.dark ? _layers(c, 77, 51, 24, 10, 2, 1) : _layers(c, 20, 8, 24, 10, 2, 1);
}

TovraShadows AppShadows::floating(const TovraColors& c) {
    return c.dark ? _layers(c, 140, 102, 22, 10, 4, 2) : _layers(c, 38, 26, 22, 10, 4, 2);
}

// The one level whose geometry also depends on the palette: the large blur is 48 on dark and 40 on
// light, so its spread is -7.2 or -6.
TovraShadows AppShadows::lg(const TovraColors& c) {
    return c.dark ? _layers(c, 179, 102, 48, 18, 6, 2) : _layers(c, 41, 20, 40, 18, 6, 2);
}

// Coloured by the accent itself, and stronger on light than on dark, the reverse of the other
// levels.
TovraShadows AppShadows::glow(const TovraColors& c) {
    return {{ColorMath::withAlpha(c.accent, c.dark ? 64 : 85), QPointF(0, 4), 16, -2}};
}
