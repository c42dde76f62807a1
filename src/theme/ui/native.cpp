/*
 * Computes hairline widths and builds interface text styles, with colours from the app theme or
 * from the skin nearest a widget.
 */
#include "theme/ui/native.h"

#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"

#include <QWidget>
#include <algorithm>

double TovraNative::hairline(double r) {
    // Written as a negation so that NaN also gives 1. Above 1, a ratio of 1.5 is held at 0.5, 3
    // gives 0.33 and 5 is held at 0.25.
    if (!(r > 1)) return 1;
    return std::clamp(1 / r, 0.25, 0.5);
}

double TovraNative::hairline(const QWidget* w) { return hairline(w ? w->devicePixelRatioF() : 1.0); }

namespace {

TovraTextStyle _ui(const TovraColors& c, double size, const TovraNativeType::Args& a) {
    TovraTextStyle s;
    s.families = TovraFonts::nativeUiFamilies();
    s.size = size;
    s.weight = a.weight;
    s.color = a.color.value_or(c.ink);
    s.height = a.height;
    // A size of 24 gets -0.48; an explicit 0 turns the tightening off.
    s.letterSpacing = a.letterSpacing ? *a.letterSpacing : (size >= 20 ? -0.02 * size : 0.0);
    return s;
}

}  // namespace

TovraTextStyle TovraNativeType::ui(double size, const Args& a) { return _ui(TovraContext::theme().colors(), size, a); }

TovraTextStyle TovraNativeType::ui(const QWidget* w, double size, const Args& a) {
    return _ui(TovraContext::c(w), size, a);
}
