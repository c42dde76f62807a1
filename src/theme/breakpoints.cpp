/*
 * Sorts a window size into form factors by its sides and their ratio, then turns the result into
 * the navigation layout and the width left for pages. Most tests use the shortest and longest
 * side, so they hold in either orientation; tabletNav() and duoLandscape() also look at the width.
 */
#include "theme/breakpoints.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double _sidebarWidth = 208;
constexpr double _duoRailMin = 84;

double _shortest(const QSizeF& s) { return std::min(s.width(), s.height()); }
double _longest(const QSizeF& s) { return std::max(s.width(), s.height()); }
}  // namespace

bool TovraForm::tabletNav(const QSizeF& s) {
    return (s.width() >= 900 && _shortest(s) >= 600) || duoLandscape(s);
}

bool TovraForm::duoInner(const QSizeF& s) {
    const double sh = _shortest(s);
    // The lower bound is tested first, so the division never sees a zero side.
    return sh >= 600 && sh <= 700 && _longest(s) / sh < 1.47;
}

bool TovraForm::duoOuter(const QSizeF& s) {
    const double sh = _shortest(s), lo = _longest(s);
    return sh >= 450 && sh <= 480 && lo >= 660 && lo <= 690 && lo / sh < 1.5;
}

bool TovraForm::duoLandscape(const QSizeF& s) { return duoInner(s) && s.width() > s.height(); }

bool TovraForm::duoDevice(const QSizeF& s) { return duoInner(s) || duoOuter(s); }

double TovraForm::duoRailTopInset(const QSizeF& s) { return duoOuter(s) ? 168 : 112; }

TovraLayout TovraLayout::forSize(const QSizeF& window, double rightInset) {
    // Must come before the tablet test, which a landscape inner display also passes: 940 x 650 has
    // ratio 1.45 and gets the rail, leaving 940 - 84 = 856.
    if (TovraForm::duoDevice(window))
        return {window.width() - std::max(rightInset, _duoRailMin), true, true, false};
    if (TovraForm::tabletNav(window)) return {window.width() - _sidebarWidth, true, false, true};
    return {window.width(), false, false, false};
}

bool TovraLayout::differsFrom(const TovraLayout& o) const {
    return std::isnan(width) || std::isnan(o.width) || width != o.width || hasSideNav != o.hasSideNav ||
           isDuo != o.isDuo || hasSidebar != o.hasSidebar;
}
