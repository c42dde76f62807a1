#pragma once
// Palettes re-toned to the accent colour of the home background. The app
// root rebuilds its themes when revision() changes.

#include "theme/tokens.h"
#include "toolkit/notifier.h"

#include <QColor>
#include <QImage>
#include <QRgb>
#include <functional>
#include <optional>

class AmbientPalette {
public:
    // The derived palettes, or none while the built-in ones apply.
    static std::optional<TovraColors> light();
    static std::optional<TovraColors> dark();
    static std::optional<QRgb> lastSeed();
    // Rises by one with every apply() that changes the seed.
    static ValueNotifier<int>& revision();

    // Derives both palettes around the seed's hue; a grey seed (saturation
    // below 0.08) brings the built-in palettes back. The same seed again
    // changes nothing.
    static void apply(const QColor& seed);

private:
    struct State;
    static State& state();
};

// The dominant saturated colour of a picture, sampled on a grid of at most
// 96 x 96 points; none when the picture is all grey, too dark or too light.
// `pixel` returns the RGB of (x, y); its alpha is ignored.
std::optional<QColor> extractAccentColor(int width, int height, const std::function<QRgb(int x, int y)>& pixel);
std::optional<QColor> extractAccentColor(const QImage& image);
