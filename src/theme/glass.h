#pragma once
// Glass: cards, panels, docks and bars are translucent boxes with a soft
// gradient, a thin light border and a drop shadow. Two choices shape one: its
// material (clear veil or regular frosted pane) and the app-wide glass
// variant the user picks (tinted or transparent). Every surface is drawn flat;
// the renderer recipes are kept for a glass-effect renderer, which the
// desktop does not use.

#include "theme/tokens.h"

#include <QColor>
#include <QRectF>
#include <optional>

class QPainter;
template <typename T> class ValueNotifier;
enum class TovraGlassVariant;

enum class TovraGlassMaterial { clear = 0, regular = 1 };

// The app-wide variant; set by the app state at start and by its setter.
ValueNotifier<TovraGlassVariant>& glassVariantNotifier();
TovraGlassVariant currentGlassVariant();

// Settings for a glass-effect renderer, per material, variant and brightness.
struct TovraGlassStyle {
    struct Shadow {
        QColor color;
        QPointF offset;
        double blur = 0;
    };
    struct Renderer {
        QColor glassColor;
        double thickness = 0;
        double blur = 0;
        double frost = 0;
        double frostOpacity = 1;
        double refractiveIndex = 1;
        double saturation = 1;
        double glowIntensity = 0;
        double lightAngle = 0;
        double lightIntensity = 0;
        double shadowElevation = 0;
        QList<Shadow> shadows;
        double edgeAbsorption = 0;
        double rimLight = 0;
        double rimShade = 0;
        double rimShadeEnds = 0;
        bool clearBody = false;  // else the adaptive body
        double bodyShade = 0;
        double visibility = 1;
        double opacityMultiplier = 1;
        double whitenStrength = 0;
    };
    enum class Preset { clear, regular };
    struct Effect {
        Preset preset = Preset::clear;
        std::optional<double> frost;
        std::optional<double> refractionAmount;
        std::optional<double> refractionHeight;
        std::optional<double> highlight;
        std::optional<double> dispersion;
    };
    enum class ColorModel { clear, regular };
    struct Appearance {
        ColorModel model = ColorModel::clear;
        std::optional<QColor> tint;
    };
    enum class Quality { standard };

    Renderer renderer;
    Quality quality = Quality::standard;
    Effect effect;
    Appearance appearance;

    // Created once per triple and cached (at most eight).
    static const TovraGlassStyle& of(TovraGlassMaterial material, bool dark, TovraGlassVariant variant);
    static int cacheKey(TovraGlassMaterial material, bool dark, TovraGlassVariant variant);
    static int cacheSize();

private:
    static TovraGlassStyle create(TovraGlassMaterial material, bool dark, TovraGlassVariant variant);
};

struct TovraGlassGradient {
    QColor start;  // top left
    QColor end;    // bottom right
    bool operator==(const TovraGlassGradient& o) const { return start == o.start && end == o.end; }
};

// The flat drawing of one glass box.
struct TovraFlatGlass {
    // The gradient pair of the palette, material and variant, before tint
    // and opacity.
    static TovraGlassGradient basePair(bool dark, TovraGlassMaterial material, TovraGlassVariant variant);
    // With the tint blended in (0.34 over the start, 0.22 over the end) and
    // both alphas scaled by the opacity.
    static TovraGlassGradient pair(bool dark, TovraGlassMaterial material, TovraGlassVariant variant,
                                   std::optional<QColor> tint = std::nullopt, double opacity = 1);
    static QColor borderColor(bool dark);
    static TovraShadows shadows(bool dark);
    // Shadow, gradient and border of the box; the caller clips its content.
    static void paint(QPainter& p, const QRectF& box, double radius, bool dark, TovraGlassMaterial material,
                      TovraGlassVariant variant, std::optional<QColor> tint = std::nullopt, double opacity = 1,
                      bool withShadow = true);
    // The shadow behind a floating glass (menus, the search panel).
    static TovraShadows floatingShadows(bool dark);
};
