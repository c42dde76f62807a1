/*
 * Checks the two built-in palettes, how palettes are blended and copied, and how a widget finds
 * the one that applies to it. A widget reads the nearest re-coloured widget at or above it and
 * otherwise the application's theme. The first tests compare plain values; the one for re-coloured
 * subtrees builds a small widget tree and counts change events as well.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "theme/color_math.h"
#include "theme/palette_support.h"
#include "theme/tokens.h"
#include "theme/ui/tovra_context.h"

TEST(TovraColors, BuiltInPalettesCarryTheTableValues) {
    // Alpha comes first in these strings, so 8CFFFFFF is white at 140 of 255, about 55 %.
    struct Case { QColor got; const char* want; } cases[] = {
        {L().bg, "FFEAE9F0"},       {D().bg, "FF232429"},      {L().surface, "8CFFFFFF"},
        {D().surface, "2EFFFFFF"},  {L().accent2, "FF1C7A70"}, {D().accent2, "FF3AAEA0"},
        {L().onAccent, "FFFFFFFF"}, {D().onAccent, "FF06201D"}, {L().danger, "FFC92F35"},
        {D().dangerSoft, "29FF6B6B"}, {L().tintNeutral, "14767680"}, {D().tintNeutral, "1F767680"},
        {L().hlInk, "CC2FA597"},    {D().hlInk, "664CC2B4"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(c.got), c.want);
    EXPECT_FALSE(L().dark);
    EXPECT_TRUE(D().dark);
}

TEST(TovraColors, SheetIsSurfaceOverBackground) {
    // Red in the light palette: white at 140/255 over EA (234) gives 234 + 21 x 0.549 = 245.5,
    // rounded to F6. The result is opaque.
    EXPECT_EQ(hex(L().sheet()), "FFF6F5F8");
    EXPECT_EQ(hex(D().sheet()), "FF4B4C50");
}

TEST(TovraColors, LerpSwitchesDarkAtTheHalf) {
    // A flag cannot be blended, so it jumps, and exactly 0.5 already counts as the second palette
    // in either direction.
    EXPECT_FALSE(TovraColors::lerp(L(), D(), 0.49).dark);
    EXPECT_TRUE(TovraColors::lerp(L(), D(), 0.5).dark);
    EXPECT_TRUE(TovraColors::lerp(D(), L(), 0.49).dark);
    EXPECT_FALSE(TovraColors::lerp(D(), L(), 0.5).dark);
}

TEST(TovraColors, LerpEndsAndMiddle) {
    EXPECT_EQ(TovraColors::lerp(L(), D(), 0), L());
    // Positions outside 0 to 1 are clamped, not extrapolated.
    EXPECT_EQ(TovraColors::lerp(L(), D(), -3), L());
    EXPECT_EQ(TovraColors::lerp(L(), D(), 1), D());
    EXPECT_EQ(TovraColors::lerp(L(), D(), 7), D());
    const TovraColors mid = TovraColors::lerp(L(), D(), 0.5);
    // Channel by channel, alpha included, danger included.
    EXPECT_EQ(hex(mid.bg), hex(QColor((0xEA + 0x23 + 1) / 2, (0xE9 + 0x24 + 1) / 2, (0xF0 + 0x29 + 1) / 2)));
    EXPECT_EQ(mid.surface.alpha(), (0x8C + 0x2E) / 2);
    EXPECT_EQ(hex(mid.danger), hex(ColorMath::lerp(L().danger, D().danger, 0.5)));
    // Makes sure the blend really moved danger instead of keeping the first palette's value.
    EXPECT_NE(hex(mid.danger), hex(L().danger));
}

TEST(TovraColors, CopyWithKeepsDangerAndChangesOnlyWhatIsGiven) {
    EXPECT_EQ(L().copyWith(), L());
    const QColor pink(255, 0, 128);
    const TovraColors c = L().copyWith({.accent = pink});
    EXPECT_EQ(hex(c.accent), hex(pink));
    EXPECT_EQ(hex(c.danger), hex(L().danger));
    EXPECT_EQ(hex(c.dangerSoft), hex(L().dangerSoft));
    // Setting the accent back must restore full equality, which shows that the first copy changed
    // nothing else.
    EXPECT_EQ(c.copyWith({.accent = L().accent}), L());
    EXPECT_TRUE(L().copyWith({.dark = true}).dark);
}

TEST(TovraContext, RecoloredSubtreeReadsItsOwnPalette) {
    // The root lives on the stack and deletes its children, hence the plain new below.
    QWidget root;
    auto* inside = new QWidget(&root);
    auto* deep = new QLabel(inside);
    auto* outside = new QWidget(&root);
    EXPECT_EQ(TovraContext::c(deep), TovraContext::theme().colors());

    int events = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* n) : n(n) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == TovraContext::skinChangeEvent()) ++*n;
            // False lets the event go on to the widget; the filter only counts.
            return false;
        }
    } counter(&events);
    deep->installEventFilter(&counter);
    // Both widgets feed one counter, so a count of 1 below means that just one of them was told.
    outside->installEventFilter(&counter);

    TovraContext::recolor(inside, D());
    EXPECT_EQ(TovraContext::c(inside), D());
    EXPECT_EQ(TovraContext::c(deep), D());
    EXPECT_EQ(TovraContext::c(outside), TovraContext::theme().colors());
    EXPECT_EQ(events, 1);  // only the subtree is told

    // A nested re-colouring wins below it.
    const TovraColors pink = D().copyWith({.accent = QColor(255, 0, 128)});
    TovraContext::recolor(deep, pink);
    EXPECT_EQ(TovraContext::c(deep), pink);
    EXPECT_EQ(TovraContext::c(inside), D());

    TovraContext::recolor(inside, D());  // same palette again: nobody is told
    // One event came from the first re-colouring and one from the nested one; the repeat added
    // none.
    EXPECT_EQ(events, 2);

    // Clearing removes just this widget's palette. The label below keeps the one set on it
    // directly.
    TovraContext::clearRecolor(inside);
    EXPECT_EQ(TovraContext::c(inside), TovraContext::theme().colors());
    EXPECT_EQ(TovraContext::c(deep), pink);
}

TEST(TovraSkin, LerpWithItselfOrNothingIsItself) {
    const TovraSkin a{L()}, b{D()};
    // A null target is accepted and leaves the skin unchanged.
    EXPECT_EQ(a.lerp(nullptr, 0.5), a);
    EXPECT_EQ(a.lerp(&a, 0.5), a);
    EXPECT_EQ(a.lerp(&b, 0.5).colors, TovraColors::lerp(L(), D(), 0.5));
}
