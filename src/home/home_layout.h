#pragma once
// The home page's layout rules as pure functions: which form and layout a
// width gets, the page margin, the hero height (which never shrinks while
// the window keeps its size), the split body's columns, the overscroll
// value and its zoom, and where the cards panel's backdrop is clipped.

#include <QPointF>
#include <QSizeF>
#include <optional>

#include "home/home_bento_layout.h"
#include "theme/breakpoints.h"

struct HomeLayoutDecision {
    double width = 0;
    HomeForm form = HomeForm::compact;
    double margin = 14;
    bool sideNav = false;
    bool split = false;
};

struct HomeLayout {
    static constexpr double kTopBarHeight = 54;  // below the top inset
    static constexpr double kPanelRadius = 40;
    static constexpr double kSplitPad = 16;
    static constexpr double kFeather = 14;
    static constexpr double kZoomRange = 360;

    // The decision for the shell's layout scope (none outside a shell) and
    // the window size.
    static HomeLayoutDecision decide(const std::optional<TovraLayout>& scope, const QSizeF& window);

    // The hero's height before the never-shrink rule. bottomEdge is where
    // the background picture ends (0 until known), topInset the safe area.
    static double heroHeight(HomeForm form, const QSizeF& window, double topInset, double bottomEdge);

    // Split body: the hero column beside the cards and the grid form of the
    // card area of width c.
    static double splitHeroWidth(double bodyHeight, double layoutWidth);
    static double splitCardWidth(double bodyWidth, double heroWidth) { return bodyWidth - heroWidth - kSplitPad; }
    static HomeForm splitForm(double cardWidth);

    // Positive while pulled past the top, negative past the end, else 0.
    static double overscroll(double pixels, double minExtent, double maxExtent);
    // Scale of the background for an overscroll value and whether it grows
    // about the top centre (true) or the bottom centre.
    struct Zoom {
        double scale = 1;
        bool aboutTop = true;
    };
    static Zoom zoomFor(double overscroll);

    // The top edge of the panel backdrop's clip, within 0..window height.
    static double panelClipTop(double topInset, double hero, double scrollOffset, double windowHeight);
};

// The hero height that never shrinks at one window size.
class HeroHeightMemory {
public:
    double apply(double hero, const QSizeF& window);
    std::optional<double> last() const { return m_last; }

private:
    std::optional<double> m_last;
    QSizeF m_size;
};
