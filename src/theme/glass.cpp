/*
 * Supplies the glass recipes and paints a flat version of the material with plain gradients.
 * TovraGlassStyle::of() builds a recipe through create() the first time a combination of material,
 * darkness and variant is asked for, and returns the stored one afterwards. TovraFlatGlass takes
 * its own colours instead: basePair() picks two, pair() applies tint and opacity, and paint()
 * hands the result to the shadow and box painters. Both halves treat the clear material as
 * independent of the variant.
 */
#include "theme/glass.h"
#include "theme/box_painter.h"

#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/shadow_painter.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using ColorMath::argb;

// Forwards to the notifier held by AppState, so there is a single current variant and no second
// copy to keep in step.
ValueNotifier<TovraGlassVariant>& glassVariantNotifier() { return AppState::glassVariantNotifier(); }

TovraGlassVariant currentGlassVariant() { return glassVariantNotifier().value(); }

namespace {

// Starting point for the clear material and for the transparent variant, which overrides several
// of these values in create(). A change here therefore reaches both, except where create() sets
// its own.
TovraGlassStyle::Renderer clearBase() {
    TovraGlassStyle::Renderer r;
    r.glassColor = argb(0x00FFFFFF);
    r.thickness = 40;
    r.blur = 0.75;
    r.frost = 0;
    r.frostOpacity = 1.0;
    r.refractiveIndex = 1.28;
    r.saturation = 1.06;
    r.glowIntensity = 0.75;
    r.lightAngle = M_PI / 2;
    r.lightIntensity = 0;
    r.shadowElevation = 0;
    r.edgeAbsorption = 0;
    r.rimLight = 0.75;
    r.rimShade = 0;
    r.rimShadeEnds = 0.2;
    return r;
}

// Starting point for the tinted variant; dark mode replaces some of it in create(), light mode
// uses it as it stands.
TovraGlassStyle::Renderer regularBase() {
    TovraGlassStyle::Renderer r;
    r.glassColor = argb(0x87F8F8F8);
    r.thickness = 32;
    r.blur = 0.6;
    r.frost = 8;
    r.frostOpacity = 0.5;
    r.refractiveIndex = 1.24;
    r.saturation = 2.1;
    r.glowIntensity = 0.75;
    r.lightAngle = M_PI / 2;
    r.lightIntensity = 0;
    r.shadowElevation = 1;
    r.shadows = {{argb(0x0A000000), QPointF(0, 7), 10}};
    r.edgeAbsorption = 0.035;
    r.rimLight = 1.0;
    r.rimShade = 1.0;
    r.rimShadeEnds = 0.3;
    return r;
}

QHash<int, TovraGlassStyle*>& recipeCache() {
    // Lives for the whole process, never destroyed: a style handed out stays
    // valid through exit.
    static auto* cache = new QHash<int, TovraGlassStyle*>;
    return *cache;
}

// Works on fractions throughout and divides by the combined alpha, so the result is again a
// straight-alpha colour. The early return avoids dividing by zero when both colours are fully
// transparent.
QColor over(const QColor& top, const QColor& bottom) {
    // Source-over of two straight-alpha colours.
    const double ta = top.alphaF(), ba = bottom.alphaF();
    const double a = ta + ba * (1 - ta);
    if (a <= 0) return QColor(0, 0, 0, 0);
    auto ch = [&](double t, double b) { return (t * ta + b * ba * (1 - ta)) / a; };
    QColor out;
    out.setRgbF(float(ch(top.redF(), bottom.redF())), float(ch(top.greenF(), bottom.greenF())),
                float(ch(top.blueF(), bottom.blueF())), float(a));
    return out;
}

}  // namespace

int TovraGlassStyle::cacheKey(TovraGlassMaterial material, bool dark, TovraGlassVariant variant) {
    // Darkness takes the lowest bit and the variant the next, so keys are distinct only while the
    // variant is 0 or 1. A variant of value 2 would add 4 and collide with the next material.
    return int(material) * 4 + int(variant) * 2 + (dark ? 1 : 0);
}

int TovraGlassStyle::cacheSize() { return int(recipeCache().size()); }

const TovraGlassStyle& TovraGlassStyle::of(TovraGlassMaterial material, bool dark, TovraGlassVariant variant) {
    const int key = cacheKey(material, dark, variant);
    auto& cache = recipeCache();
    auto it = cache.find(key);
    // The hash holds pointers, so when it grows only the pointers move and references returned
    // earlier stay valid. Storing the styles by value would break that.
    if (it == cache.end()) it = cache.insert(key, new TovraGlassStyle(create(material, dark, variant)));
    return **it;
}

TovraGlassStyle TovraGlassStyle::create(TovraGlassMaterial material, bool dark, TovraGlassVariant variant) {
    TovraGlassStyle s;
    // The clear material looks the same in all four combinations of darkness and variant, though
    // each gets its own cache entry.
    if (material == TovraGlassMaterial::clear) {
        s.renderer = clearBase();
        s.effect.preset = Preset::clear;
        s.appearance.model = ColorModel::clear;
        return s;
    }
    if (variant == TovraGlassVariant::tinted) {
        s.renderer = regularBase();
        if (dark) {
            // The same colour goes into appearance.tint below; change the two together to keep
            // them equal.
            s.renderer.glassColor = argb(0x40343A40);
            s.renderer.clearBody = true;
            s.renderer.frostOpacity = 0.42;
            s.renderer.bodyShade = 0.04;
            s.renderer.whitenStrength = 0;
            s.appearance.tint = argb(0x40343A40);
        }
        s.effect.preset = Preset::regular;
        s.appearance.model = ColorModel::regular;
        return s;
    }
    // From here on the variant is transparent: the clear recipe with more blur, thickness and
    // refraction, and a faint body colour that depends on darkness.
    s.renderer = clearBase();
    s.renderer.blur = 6;
    s.renderer.glassColor = dark ? argb(0x22000000) : argb(0x14FFFFFF);
    s.renderer.saturation = 1.12;
    s.renderer.thickness = 56;
    s.renderer.refractiveIndex = 1.4;
    s.renderer.clearBody = true;
    s.renderer.frostOpacity = 0.08;
    s.renderer.rimLight = 1.0;
    s.renderer.rimShade = 0.28;
    s.renderer.rimShadeEnds = 0.36;
    s.renderer.whitenStrength = 0;
    // These values are matched by position, so reordering the members of the effect type would
    // silently reassign them.
    s.effect = {Preset::clear, 6, 70, 28, 0.8, 0.03};
    s.appearance.model = ColorModel::clear;
    s.appearance.tint = dark ? argb(0x22000000) : argb(0x14FFFFFF);
    return s;
}

TovraGlassGradient TovraFlatGlass::basePair(bool dark, TovraGlassMaterial material, TovraGlassVariant variant) {
    // The alpha comes first in each constant. It separates the variants most: in dark mode the
    // start is 0xF2, about 95 %, when tinted and 0xB3, about 70 %, when transparent.
    const bool clear = material == TovraGlassMaterial::clear;
    const bool transparent = variant == TovraGlassVariant::transparent;
    if (dark) {
        if (clear) return {argb(0x802A3038), argb(0x661B2027)};
        return transparent ? TovraGlassGradient{argb(0xB3363D46), argb(0x8C20262E)}
                           : TovraGlassGradient{argb(0xF23A424C), argb(0xE0222830)};
    }
    if (clear) return {argb(0x9AEDF1F7), argb(0x6AE3E8F0)};
    return transparent ? TovraGlassGradient{argb(0xC4EDF0F6), argb(0x8CE4E9F1)}
                       : TovraGlassGradient{argb(0xF4F0F3F8), argb(0xE2E9EDF3)};
}

TovraGlassGradient TovraFlatGlass::pair(bool dark, TovraGlassMaterial material, TovraGlassVariant variant,
                                        std::optional<QColor> tint, double opacity) {
    TovraGlassGradient g = basePair(dark, material, variant);
    if (tint) {
        QColor a = *tint, b = *tint;
        // The tint's own alpha is replaced, so only its colour counts. It is stronger at the start
        // than at the end, and it also makes the glass denser: over a start alpha of 0.50 the
        // result is 0.34 + 0.50 x 0.66 = 0.67.
        a.setAlphaF(0.34f);
        b.setAlphaF(0.22f);
        g.start = over(a, g.start);
        g.end = over(b, g.end);
    }
    // Opacity comes after the tint so that it fades the finished mixture: an alpha of 244 at
    // opacity 0.5 becomes 122. Values outside 0..1 are clamped.
    const double o = std::clamp(opacity, 0.0, 1.0);
    if (o < 1) {
        g.start.setAlpha(int(std::lround(g.start.alpha() * o)));
        g.end.setAlpha(int(std::lround(g.end.alpha() * o)));
    }
    return g;
}

QColor TovraFlatGlass::borderColor(bool dark) { return dark ? argb(0x2EFFFFFF) : argb(0x1A1B2430); }

TovraShadows TovraFlatGlass::shadows(bool dark) {
    return {TovraShadow{dark ? argb(0x40000000) : argb(0x1C0F172A), QPointF(0, 10), 24, 0}};
}

TovraShadows TovraFlatGlass::floatingShadows(bool dark) {
    QColor black(0, 0, 0);
    black.setAlphaF(dark ? 0.34f : 0.1f);
    return {TovraShadow{black, QPointF(0, 16), 36, 2}};
}

void TovraFlatGlass::paint(QPainter& p, const QRectF& box, double radius, bool dark, TovraGlassMaterial material,
                           TovraGlassVariant variant, std::optional<QColor> tint, double opacity, bool withShadow) {
    if (box.isEmpty()) return;
    // Limited here as well as in the box painter, so that the shadow gets the same corner radius
    // as the box.
    const double r = std::min(radius, std::min(box.width(), box.height()) / 2);
    // The shadow has to go first, or it would be drawn on top of the glass.
    if (withShadow) TovraShadowPainter::paint(p, box, r, shadows(dark));
    const TovraGlassGradient g = pair(dark, material, variant, tint, opacity);
    // The 1 px border lies inside the box.
    TovraBoxPainter::paint(p, box, r,
                           {.fill = g.start, .fillEnd = g.end, .gradient = TovraBoxLook::Gradient::Diagonal,
                            .border = borderColor(dark), .borderWidth = 1});
}
