#pragma once
// Hairline width and the interface text style with its automatic tightening
// of large sizes.

#include "theme/text_style.h"

#include <QColor>
#include <optional>

class QWidget;

struct TovraNative {
    // 1 at ratio 1 or less, else 1 / ratio clamped to 0.25..0.5.
    static double hairline(double devicePixelRatio);
    // The ratio of the widget's screen (1 without a widget).
    static double hairline(const QWidget* w);
};

struct TovraUiTextArgs {
    std::optional<QColor> color = std::nullopt;  // ink of the palette when not given
    std::optional<double> height = std::nullopt;
    std::optional<double> letterSpacing = std::nullopt;  // -0.02 x size from 20 up, else 0
    int weight = 400;
};

struct TovraNativeType {
    using Args = TovraUiTextArgs;
    static TovraTextStyle ui(double size, const Args& a = {});
    static TovraTextStyle ui(const QWidget* w, double size, const Args& a = {});
};
