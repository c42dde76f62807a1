/*
 * Works out the home page's geometry from window and scope sizes. The form chosen in decide feeds
 * heroHeight, whose result HeroHeightMemory can then hold steady. Overscroll produces the signed
 * distance that zoomFor turns into a scale.
 */
#include "home/home_layout.h"

#include <algorithm>
#include <cmath>

HomeLayoutDecision HomeLayout::decide(const std::optional<TovraLayout>& scope, const QSizeF& window) {
    HomeLayoutDecision d;
    d.width = scope ? scope->width : window.width();
    const bool isDuo = scope && scope->isDuo;
    // A duo scope lowers the limit to 600, but only in a landscape window.
    const bool wide = d.width >= 780 || (isDuo && window.width() > window.height() && d.width >= 600);
    d.form = wide ? HomeForm::wide : HomeForm::compact;
    d.margin = std::max((d.width - (wide ? 1120.0 : 760.0)) / 2, 14.0);
    d.sideNav = scope && scope->hasSideNav;
    d.split = scope && scope->hasSidebar && wide;
    return d;
}

double HomeLayout::heroHeight(HomeForm form, const QSizeF& window, double topInset, double bottomEdge) {
    const double H = window.height();
    const double def = form == HomeForm::wide ? std::min(0.6 * H, 480.0) : std::clamp(0.58 * H, 400.0, 560.0);
    double hero = bottomEdge > 0 ? std::max(bottomEdge - (topInset + 56), 120.0)
                                 : std::max(std::min(def, 0.55 * H) - (topInset + 56), 120.0);
    // Applied last, so in a very low window this cap wins over the 120 minimum: a height of 200
    // gives 110.
    return std::min(hero, 0.55 * H);
}

double HeroHeightMemory::apply(double hero, const QSizeF& window) {
    // A different window size drops the remembered height, so the hero can shrink again after a
    // resize.
    if (m_last && window == m_size) hero = std::max(hero, *m_last);
    m_last = hero;
    m_size = window;
    return hero;
}

double HomeLayout::splitHeroWidth(double bodyHeight, double layoutWidth) {
    const double want = std::max((bodyHeight - 32) * 0.75 + 32, 240.0);
    return std::min(want, std::max(layoutWidth - 16 - 300, 240.0));
}

HomeForm HomeLayout::splitForm(double c) {
    const double wideCol = (c - 154) / 12;
    const double compactCol = (c - 70) / 6;
    // Picks the form whose column width is nearer 65, after taking off 11 or 5 gaps of 14. A width
    // of 900 gives columns of about 62 or 138, so wide wins.
    return wideCol >= 55 && std::abs(wideCol - 65) < std::abs(compactCol - 65) ? HomeForm::wide : HomeForm::compact;
}

double HomeLayout::overscroll(double p, double minExtent, double maxExtent) {
    if (p < minExtent) return minExtent - p;
    if (p > maxExtent) return -(p - maxExtent);
    return 0;
}

HomeLayout::Zoom HomeLayout::zoomFor(double x) {
    if (x == 0) return {};
    // Half the range, 180, gives a scale of 1.06 at the top and 0.97 at the end.
    const double t = std::clamp(std::abs(x) / kZoomRange, 0.0, 1.0);
    if (x > 0) return {1 + 0.12 * t, true};
    return {1 - 0.06 * t, false};
}

double HomeLayout::panelClipTop(double topInset, double hero, double scrollOffset, double windowHeight) {
    return std::clamp(topInset + kTopBarHeight + hero - scrollOffset, 0.0, std::max(windowHeight, 0.0));
}
