/*
 * Pins the numbers that page layout and styling are built on: corner radii, page margins, hairline
 * width, shadow layers, window classification and the layout derived from it. Most checks run a
 * table of inputs through a static function, with rows placed on both sides of a threshold. The
 * desktop radii depend on a size held in static state, so those tests need a reset around them.
 * The form factor flags lead on to the shell layout, and a scope object hands that layout to the
 * widgets below it and signals when it changes.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <cmath>
#include <limits>

#include "theme/ui/layout_scope.h"
#include "theme/color_math.h"
#include "theme/desktop_visual.h"
#include "theme/ui/native.h"
#include "theme/tokens.h"

namespace {

// setSize leaves its mark in static state that outlives a test. The reset runs before, to start
// from the unbuilt state, and after, to keep a wide size from reaching later tests.
struct DesktopVisualReset : ::testing::Test {
    void SetUp() override { TovraDesktopVisual::reset(); }
    void TearDown() override { TovraDesktopVisual::reset(); }
};

std::vector<double> allRadii() {
    return {AppRadii::xs(), AppRadii::small(), AppRadii::inner(), AppRadii::field(), AppRadii::card(),
            AppRadii::modal()};
}

}  // namespace

using Radii = DesktopVisualReset;

TEST_F(Radii, NormalBeforeTheFirstBuildAndOnNarrowWindows) {
    const std::vector<double> normal{8, 12, 14, 16, 22, 28};
    EXPECT_FALSE(TovraDesktopVisual::active());
    EXPECT_EQ(allRadii(), normal);
    EXPECT_EQ(AppRadii::chip, 999);

    // Both limits must hold, width at least 900 and height at least 600: 899x800 and 1200x599 each
    // miss by one. Narrow rows follow wide ones, so the radii are also seen going back from 32 to
    // their normal values.
    struct Case { QSizeF size; bool wide; } cases[] = {
        {{900, 600}, true}, {{899, 800}, false}, {{1200, 599}, false}, {{1920, 1080}, true}, {{600, 900}, false},
    };
    for (const auto& c : cases) {
        TovraDesktopVisual::setSize(c.size);
        EXPECT_EQ(TovraDesktopVisual::active(), c.wide) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(allRadii(), c.wide ? std::vector<double>(6, 32) : normal) << c.size.width();
        EXPECT_EQ(AppRadii::chip, 999);
    }
}

TEST(AppSpacing, PageMargins) {
    // The side is half of what the maximum leaves over, but not less than a gutter of 32 from
    // width 700 up and 20 below it. For 906 and 840 that is 66 / 2 = 33; for 720 the difference is
    // negative, so the gutter of 32 stands.
    struct Case { double width, max, side; } cases[] = {
        {1200, 840, 180}, {720, 840, 32}, {360, 840, 20}, {700, 840, 32}, {699, 840, 20}, {1600, 1120, 240},
        {904, 840, 32}, {906, 840, 33},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(AppSpacing::pageSide(c.width, c.max), c.side) << c.width;
    EXPECT_EQ(AppSpacing::pageTopRoomy(700), 56);
    EXPECT_EQ(AppSpacing::pageTopRoomy(699), 24);
    EXPECT_EQ(AppSpacing::pageBottom(true), 128);
    EXPECT_EQ(AppSpacing::pageBottom(false), 56);
}

TEST(TovraNative, HairlineByPixelRatio) {
    // The widths fit one over the ratio rounded up and held between 1 and 4: 1.25 goes to 2 and
    // gives 0.5, 5 is held at 4 and gives 0.25.
    struct Case { double ratio, width; } cases[] = {
        {1, 1}, {0.5, 1}, {1.25, 0.5}, {1.5, 0.5}, {2, 0.5}, {3, 1.0 / 3}, {4, 0.25}, {5, 0.25},
    };
    for (const auto& c : cases) EXPECT_NEAR(TovraNative::hairline(c.ratio), c.width, 1e-9) << c.ratio;
    EXPECT_EQ(TovraNative::hairline(static_cast<const QWidget*>(nullptr)), 1);
}

TEST(AppShadows, TwoLayersSmallFirst) {
    const auto& l = TovraColors::lightPalette();
    const auto& d = TovraColors::darkPalette();
    const QColor toneL = ColorMath::lerp(QColor(0, 0, 0), l.accentInk, 0.45);
    EXPECT_EQ(AppShadows::tone(l).rgba(), toneL.rgba());
    EXPECT_EQ(AppShadows::tone(d).rgba(), QColor(0, 0, 0).rgba());

    // Light and dark share blur and offset except in lg, whose large blur grows from 40 to 48 in
    // the dark palette.
    struct Case { TovraShadows got; int largeAlpha, smallAlpha; double largeBlur, largeY, smallBlur, smallY; } cases[] = {
        {AppShadows::sm(l), 18, 15, 12, 4, 2, 1},      {AppShadows::sm(d), 64, 64, 12, 4, 2, 1},
        {AppShadows::card(l), 20, 8, 24, 10, 2, 1},    {AppShadows::card(d), 77, 51, 24, 10, 2, 1},
        {AppShadows::floating(l), 38, 26, 22, 10, 4, 2}, {AppShadows::floating(d), 140, 102, 22, 10, 4, 2},
        {AppShadows::lg(l), 41, 20, 40, 18, 6, 2},     {AppShadows::lg(d), 179, 102, 48, 18, 6, 2},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.got.size(), 2);
        const TovraShadow& small = c.got[0];
        const TovraShadow& large = c.got[1];
        EXPECT_EQ(small.color.alpha(), c.smallAlpha);
        EXPECT_EQ(small.offset, QPointF(0, c.smallY));
        EXPECT_EQ(small.blur, c.smallBlur);
        EXPECT_EQ(small.spread, 0);
        EXPECT_EQ(large.color.alpha(), c.largeAlpha);
        EXPECT_EQ(large.offset, QPointF(0, c.largeY));
        EXPECT_EQ(large.blur, c.largeBlur);
        // The large layer is pulled in by 15 percent of its blur, so a blur of 24 gives a spread
        // of -3.6.
        EXPECT_DOUBLE_EQ(large.spread, -0.15 * c.largeBlur);
    }
    EXPECT_EQ(AppShadows::sm(l)[0].color.rgb(), toneL.rgb());

    const TovraShadows glowL = AppShadows::glow(l), glowD = AppShadows::glow(d);
    ASSERT_EQ(glowL.size(), 1);
    EXPECT_EQ(glowL[0].color.rgba(), ColorMath::withAlpha(l.accent, 85).rgba());
    EXPECT_EQ(glowD[0].color.rgba(), ColorMath::withAlpha(d.accent, 64).rgba());
    EXPECT_EQ(glowL[0].offset, QPointF(0, 4));
    EXPECT_EQ(glowL[0].blur, 16);
    EXPECT_EQ(glowL[0].spread, -2);
}

TEST(TovraForm, FormFactors) {
    // A duo needs a ratio of long to short side under 1.5, but not every squarish window is one:
    // 899x800 at 1.12 has no flag set. tablet holds from 900x600 up and also for a landscape duo,
    // which is why 899x650 has it.
    struct Case { QSizeF s; bool tablet, inner, outer, landscape, duo; double railTop; } cases[] = {
        {{1280, 600}, true, false, false, false, false, 112},
        {{1000, 700}, true, true, false, true, true, 112},    // ratio 1.43
        {{700, 1000}, false, true, false, false, true, 112},  // portrait inner display
        {{470, 680}, false, false, true, false, true, 168},   // ratio 1.45
        {{450, 690}, false, false, false, false, false, 112}, // ratio 1.53
        {{900, 600}, true, false, false, false, false, 112},  // ratio 1.5: too long for a duo
        {{899, 800}, false, false, false, false, false, 112},
        {{899, 650}, true, true, false, true, true, 112},     // duo in landscape opens the sidebar
        {{360, 780}, false, false, false, false, false, 112},
        {{1200, 720}, true, false, false, false, false, 112},
    };
    for (const auto& c : cases) {
        const auto tag = QString("%1x%2").arg(c.s.width()).arg(c.s.height()).toStdString();
        EXPECT_EQ(TovraForm::tabletNav(c.s), c.tablet) << tag;
        EXPECT_EQ(TovraForm::duoInner(c.s), c.inner) << tag;
        EXPECT_EQ(TovraForm::duoOuter(c.s), c.outer) << tag;
        EXPECT_EQ(TovraForm::duoLandscape(c.s), c.landscape) << tag;
        EXPECT_EQ(TovraForm::duoDevice(c.s), c.duo) << tag;
        EXPECT_EQ(TovraForm::duoRailTopInset(c.s), c.railTop) << tag;
    }
}

TEST(TovraLayout, ShellLayoutByWindow) {
    // The width is what remains beside the navigation. A duo loses the larger of 84 and the right
    // inset, so 1000 gives 916, or 900 with an inset of 100. The duo rule comes before the tablet
    // one: 1000x700 also passes tabletNav, yet it does not lose the 208 of the sidebar.
    struct Case { QSizeF s; double rightInset; TovraLayout want; } cases[] = {
        {{1000, 700}, 0, {916, true, true, false}},   // duo: minus the 84 px rail
        {{1000, 700}, 100, {900, true, true, false}}, // a wider safe inset wins
        {{470, 680}, 0, {386, true, true, false}},
        {{1280, 720}, 0, {1072, true, false, true}},  // tablet sidebar of 208
        {{899, 900}, 0, {899, false, false, false}},
        {{390, 844}, 0, {390, false, false, false}},
    };
    for (const auto& c : cases) {
        const TovraLayout got = TovraLayout::forSize(c.s, c.rightInset);
        EXPECT_EQ(got, c.want) << c.s.width() << "x" << c.s.height() << " got width " << got.width;
    }
}

TEST(TovraLayoutScope, PagesFindTheNearestScopeAndHearOnlyRealChanges) {
    QWidget window;
    window.resize(640, 480);
    auto* area = new QWidget(&window);
    auto* page = new QWidget(area);
    // A sibling of area, outside the branch that gets the scope, so the lookup through its parents
    // must find nothing.
    auto* other = new QWidget(&window);

    EXPECT_EQ(TovraLayoutScope::maybeOf(page), nullptr);
    EXPECT_EQ(TovraLayoutScope::widthOf(page), 640);  // no scope: the window's width

    TovraLayoutScope* scope = TovraLayoutScope::install(area);
    // A second install on the same widget returns the scope already there.
    EXPECT_EQ(TovraLayoutScope::install(area), scope);
    QSignalSpy spy(scope, &TovraLayoutScope::changed);
    scope->setLayout(TovraLayout::forSize({1280, 720}));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(TovraLayoutScope::maybeOf(page), scope);
    // The layout's width counts here, not the window's 640.
    EXPECT_EQ(TovraLayoutScope::widthOf(page), 1072);
    EXPECT_EQ(TovraLayoutScope::maybeOf(other), nullptr);

    scope->setLayout(TovraLayout::forSize({1280, 720}));
    EXPECT_EQ(spy.count(), 1);  // the same layout again
    scope->setLayout(TovraLayout{1072, true, false, false});
    EXPECT_EQ(spy.count(), 2);  // one flag differs
    const double nan = std::numeric_limits<double>::quiet_NaN();
    scope->setLayout(TovraLayout{nan, true, false, false});
    scope->setLayout(TovraLayout{nan, true, false, false});
    EXPECT_EQ(spy.count(), 4);  // a NaN width always differs
}
