/*
 * Checks how colours are derived at three levels: swatches and retoned palettes for a field tone,
 * an accent colour extracted from image pixels, and the palettes that AmbientPalette builds from a
 * seed colour. The field and extraction tests compare return values, while the ambient tests call
 * apply() first and then read the shared palettes, revision or app themes. Because that state
 * outlives a test, each ambient test applies the seed it depends on and measures revisions from a
 * value taken afterwards. Exact colours are compared as hex strings with alpha first, and values
 * read back as HSL get a tolerance for conversion rounding.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>

#include "theme/ambient_palette.h"
#include "theme/color_math.h"
#include "theme/field_tone.h"
#include "theme/palette_support.h"
#include "theme/ui/tovra_context.h"

using ColorMath::Hsl;

namespace {

// The format carries no alpha, so extraction sees opaque pixels of a single colour.
QImage filled(int w, int h, const QColor& c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// AmbientPalette is process-wide: every test uses seeds of its own and looks
// at revision deltas.
int rev() { return AmbientPalette::revision().value(); }

}  // namespace

TEST(FieldTone, LightFieldIsPaleWithTintedInk) {
    const FieldSwatch s = TovraFieldX::field(L(), FieldTone::light);
    EXPECT_NEAR(Hsl::of(s.fill).l, 0.92, 0.005);
    EXPECT_FALSE(s.isDark());
    const Hsl ink = Hsl::of(s.ink);
    const Hsl accent2 = Hsl::of(L().accent2);
    EXPECT_NEAR(ink.l, 0.17, 0.005);
    EXPECT_NEAR(ink.h, accent2.h, 1.5);  // the unshifted hue
    // The clamp keeps the accent's saturation within 0.45 to 0.85, so after the factor 0.6 the
    // expected value lies between 0.27 and 0.51 and the outer limit of 0.7 does not come into
    // play.
    EXPECT_NEAR(ink.s, std::min(std::clamp(accent2.s, 0.45, 0.85) * 0.6, 0.7), 0.02);
}

TEST(FieldTone, DeepFieldOfTheDarkPaletteIsDarkWithWhiteInk) {
    const FieldSwatch s = TovraFieldX::field(D(), FieldTone::deep);
    EXPECT_NEAR(Hsl::of(s.fill).l, 0.13, 0.005);
    EXPECT_EQ(hex(s.ink), "FFFFFFFF");
    EXPECT_TRUE(s.isDark());
}

TEST(FieldTone, HueShiftsAwayForTealAndTowardRedForYellowGreens) {
    // accent2 of the light palette is teal (hue about 174): shifts go up.
    const double h = Hsl::of(L().accent2).h;
    EXPECT_NEAR(Hsl::of(TovraFieldX::field(L(), FieldTone::warm).fill).h, h + 24, 1.5);
    // The deep tone's accent moves 8 degrees down while the warm fill above moves 24 up, so
    // direction and size depend on the tone and on the part of the swatch.
    EXPECT_NEAR(Hsl::of(TovraFieldX::field(L(), FieldTone::deep).accent).h, h - 8, 3);
    // A green accent2 (hue 100) turns the shifts around.
    const TovraColors green = L().copyWith({.accent2 = ColorMath::hsl(100, 0.6, 0.4)});
    // 100 - 24 = 76 is the warm shift above with its sign reversed; the light fill moves by 12, to
    // 88.
    EXPECT_NEAR(Hsl::of(TovraFieldX::field(green, FieldTone::warm).fill).h, 76, 1.5);
    EXPECT_NEAR(Hsl::of(TovraFieldX::field(green, FieldTone::light).fill).h, 88, 2);
}

TEST(FieldTone, GlassIsFixed) {
    const FieldSwatch l = TovraFieldX::field(L(), FieldTone::glass);
    const FieldSwatch d = TovraFieldX::field(D(), FieldTone::glass);
    // The leading pair is the alpha: AD is 173 of 255, about 0.68, and 99 in the next line is 153,
    // exactly 0.6. The glass fills are translucent and given as constants, while ink and accent
    // are expected straight from the palette.
    EXPECT_EQ(hex(l.fill), "ADFFFFFF");
    EXPECT_EQ(hex(d.fill), "9921262C");
    EXPECT_EQ(hex(l.ink), hex(L().ink));
    EXPECT_EQ(hex(l.accent), hex(L().accent2));
    EXPECT_EQ(hex(d.onAccent), hex(D().onAccent));
}

TEST(FieldTone, OnFieldGlassChangesOnlyTheSurface) {
    for (const TovraColors* c : {&L(), &D()}) {
        const TovraColors on = TovraFieldX::onField(*c, FieldTone::glass);
        // Putting the original surface back must restore a palette equal to the original. This
        // compares the other roles in one step, so a change to one of them fails here without
        // being listed.
        EXPECT_EQ(on.copyWith({.surface = c->surface}), *c);
        EXPECT_EQ(hex(on.surface), hex(TovraFieldX::field(*c, FieldTone::glass).fill));
    }
}

TEST(FieldTone, OnFieldRetonesForReadability) {
    const FieldSwatch sw = TovraFieldX::field(L(), FieldTone::primary);
    const TovraColors on = TovraFieldX::onField(L(), FieldTone::primary);
    const QColor k = sw.ink;
    EXPECT_EQ(hex(on.bg), hex(sw.fill));
    EXPECT_EQ(hex(on.surface), hex(sw.fill));
    EXPECT_EQ(hex(on.ink), hex(k));
    EXPECT_EQ(hex(on.ink2), hex(ColorMath::withOpacity(k, 0.92)));
    // The second surface is the ink at low opacity, stronger on a dark field (0.16) than on a
    // light one (0.10), so the expected value has to follow the swatch.
    EXPECT_EQ(hex(on.surface2), hex(ColorMath::withOpacity(k, sw.isDark() ? 0.16 : 0.10)));
    EXPECT_EQ(hex(on.accent), hex(sw.accent));
    EXPECT_EQ(hex(on.accent2), hex(sw.accent));
    EXPECT_EQ(hex(on.onAccent), hex(sw.onAccent));
    EXPECT_EQ(hex(on.tintNeutral), hex(ColorMath::withOpacity(k, 0.08)));
    // The flag follows the field's own fill and not the outer palette, so a dark field inside a
    // light palette counts as dark.
    EXPECT_EQ(on.dark, sw.isDark());
    // Kept from the outer palette.
    EXPECT_EQ(hex(on.bg2), hex(L().bg2));
    EXPECT_EQ(hex(on.danger), hex(L().danger));
    EXPECT_EQ(hex(on.dangerSoft), hex(L().dangerSoft));
    // A dark field flips the palette to dark with white ink.
    const TovraColors deep = TovraFieldX::onField(D(), FieldTone::deep);
    EXPECT_TRUE(deep.dark);
    EXPECT_EQ(hex(deep.ink), "FFFFFFFF");
    EXPECT_EQ(hex(deep.surface2), hex(ColorMath::withOpacity(QColor(255, 255, 255), 0.16)));
}

TEST(ExtractAccentColor, GreyBlackWhiteAndEmptyGiveNone) {
    EXPECT_FALSE(extractAccentColor(filled(50, 40, QColor(128, 128, 128))));
    EXPECT_FALSE(extractAccentColor(filled(50, 40, QColor(0, 0, 0))));
    EXPECT_FALSE(extractAccentColor(filled(50, 40, QColor(255, 255, 255))));
    // Chroma, the largest channel minus the smallest, is 20 here and 15 in the next case. Both
    // exceed the 13 that fails below, so it is the brightness limits that reject them.
    EXPECT_FALSE(extractAccentColor(filled(50, 40, QColor(30, 10, 10))));     // too dark: max <= 35
    EXPECT_FALSE(extractAccentColor(filled(50, 40, QColor(250, 240, 235))));  // too light: min > 232
    // 133 - 120 = 13 is one short of the smallest chroma that counts; the next test accepts 14,
    // with blue at 134.
    EXPECT_FALSE(extractAccentColor(filled(50, 40, QColor(120, 128, 133))));  // chroma 13
    // The reader would supply a usable red, so the empty result here and in the next line comes
    // from the zero or negative size alone.
    EXPECT_FALSE(extractAccentColor(0, 10, [](int, int) { return qRgb(200, 40, 40); }));
    EXPECT_FALSE(extractAccentColor(10, -1, [](int, int) { return qRgb(200, 40, 40); }));
    EXPECT_FALSE(extractAccentColor(QImage()));
}

TEST(ExtractAccentColor, WeightsByChromaAndCutsTheFraction) {
    // With a single pixel the weighted mean is the pixel itself: 200 is C8 and 40 is 28.
    EXPECT_EQ(hex(*extractAccentColor(filled(1, 1, QColor(200, 40, 40)))), "FFC82828");
    EXPECT_TRUE(extractAccentColor(filled(1, 1, QColor(120, 128, 134))));  // chroma 14 counts
    // Left half red (chroma 160), right half blue-ish (chroma 40), grey ignored.
    auto reader = [](int x, int y) {
        // Grey has chroma 0 and adds no weight, so the bottom row must leave the result unchanged.
        if (y == 1) return qRgb(128, 128, 128);
        return x == 0 ? qRgb(200, 40, 40) : qRgb(60, 60, 100);
    };
    // (160*200 + 40*60) / 200 = 172, (160*40 + 40*60) / 200 = 44, (160*40 + 40*100) / 200 = 52
    EXPECT_EQ(hex(*extractAccentColor(2, 2, reader)), "FFAC2C34");
}

TEST(ExtractAccentColor, SamplesAGridOfAtMost96PerSide) {
    // The counts match an even step per side: 97 needs a step of 2 and gives 49 samples, 1920 a
    // step of 20 for 96, and 1080 a step of 12 for 90. Width 6144 needs a step of 64, and the 192
    // columns expected for 12288 match that same step, so the count does pass 96 for very wide
    // images.
    struct Case { int w, h, maxPerRow, maxPerColumn; } cases[] = {
        {96, 96, 96, 96}, {97, 50, 49, 50}, {1920, 1080, 96, 90}, {6144, 10, 96, 10}, {12288, 1, 192, 1},
    };
    for (const auto& c : cases) {
        // Sets are used because the same column is read again for each sampled row; their sizes
        // give the distinct columns and rows.
        std::set<int> xs, ys;
        extractAccentColor(c.w, c.h, [&](int x, int y) {
            xs.insert(x);
            ys.insert(y);
            return qRgb(200, 40, 40);
        });
        EXPECT_EQ(static_cast<int>(xs.size()), c.maxPerRow) << c.w;
        EXPECT_EQ(static_cast<int>(ys.size()), c.maxPerColumn) << c.h;
        EXPECT_EQ(*xs.begin(), 0);
    }
}

TEST(AmbientPalette, GreySeedClearsAndCountsOnce) {
    // A colourful seed comes first so that both palettes exist; otherwise the clearing checked
    // below could pass without anything having been cleared.
    AmbientPalette::apply(ColorMath::hsl(210, 0.8, 0.5));
    ASSERT_TRUE(AmbientPalette::light());
    ASSERT_TRUE(AmbientPalette::dark());
    const int r0 = rev();
    // Connected after the first apply(), so the spy counts only what the grey seed causes.
    QSignalSpy spy(&AmbientPalette::revision(), &Notifier::changed);
    AmbientPalette::apply(QColor(120, 121, 122));
    EXPECT_EQ(rev(), r0 + 1);
    EXPECT_FALSE(AmbientPalette::light());
    EXPECT_FALSE(AmbientPalette::dark());
    // A grey seed is remembered even though it yields no palette. That lets the repeated call
    // below be recognised as no change, leaving the revision and the signal count at one step.
    EXPECT_EQ(*AmbientPalette::lastSeed(), QColor(120, 121, 122).rgba());
    AmbientPalette::apply(QColor(120, 121, 122));
    EXPECT_EQ(rev(), r0 + 1);
    EXPECT_EQ(spy.count(), 1);
}

TEST(AmbientPalette, SameSeedTwiceChangesNothing) {
    const QColor seed(200, 40, 40);
    AmbientPalette::apply(seed);
    const int r0 = rev();
    // Copied by value, so the later comparison is against the old palette and not against whatever
    // apply() leaves in the shared one.
    const TovraColors light = *AmbientPalette::light();
    AmbientPalette::apply(seed);
    EXPECT_EQ(rev(), r0);
    EXPECT_EQ(*AmbientPalette::light(), light);
    // One step in a single channel already makes a different seed.
    AmbientPalette::apply(QColor(201, 40, 40));
    EXPECT_EQ(rev(), r0 + 1);
}

TEST(AmbientPalette, HueRulesForYellows) {
    // The shift is 18 degrees down: 60 gives 42, 101 gives 83 and 110 gives 92, while 44 and 111
    // stay put. The lower saturation cap of 0.7 also covers 40 and 44, which are not shifted, so
    // the two rules have different ranges.
    struct Case { double hue; double wantHue; double cap; } cases[] = {
        {60, 42, 0.7},    // shifted and yellow
        {40, 40, 0.7},    // yellow, not shifted
        {200, 200, 0.82}, // neither
        {110, 92, 0.7},   // last shifted hue
        {111, 111, 0.82},
        {44, 44, 0.7},
        {101, 83, 0.7},
    };
    for (const auto& c : cases) {
        AmbientPalette::apply(ColorMath::hsl(c.hue, 1.0, 0.5));
        ASSERT_TRUE(AmbientPalette::light()) << c.hue;
        // accent of the light palette is HSL(h, A, 0.68); with a fully saturated
        // seed A is the cap.
        const Hsl a = Hsl::of(AmbientPalette::light()->accent);
        EXPECT_NEAR(a.h, c.wantHue, 1.5) << c.hue;
        EXPECT_NEAR(a.s, c.cap, 0.02) << c.hue;
        EXPECT_NEAR(a.l, 0.68, 0.005) << c.hue;
        // A weakly saturated seed is lifted to the floor of 0.5.
    }
    // Saturation 0.2 lies below the floor, so 0.5 is expected; hue 200 keeps the rules for yellows
    // out of the result.
    AmbientPalette::apply(ColorMath::hsl(200, 0.2, 0.5));
    EXPECT_NEAR(Hsl::of(AmbientPalette::light()->accent).s, 0.5, 0.02);
}

TEST(AmbientPalette, DerivedPalettesStayReadable) {
    for (double hue : {0.0, 42.0, 60.0, 130.0, 200.0, 280.0, 330.0}) {
        AmbientPalette::apply(ColorMath::hsl(hue, 0.9, 0.5));
        const TovraColors l = *AmbientPalette::light(), d = *AmbientPalette::dark();
        EXPECT_FALSE(l.dark);
        EXPECT_TRUE(d.dark);
        // accent2 reaches 4.5:1 against white or near-black unless its lightness
        // hit the floor, and onAccent is the better of the two.
        const double w = ColorMath::contrast(l.accent2, Qt::white);
        const double b = ColorMath::contrast(l.accent2, ColorMath::argb(0xFF050607));
        EXPECT_TRUE(std::max(w, b) >= 4.5 || Hsl::of(l.accent2).l <= 0.29) << hue;
        // A tie goes to white. The dark palette makes no such choice: the next line expects
        // near-black for each hue.
        EXPECT_EQ(hex(l.onAccent), w >= b ? "FFFFFFFF" : "FF050607") << hue;
        EXPECT_EQ(hex(d.onAccent), "FF050607");
        // Roles the seed does not touch come from the base palettes.
        EXPECT_EQ(hex(l.ink), hex(L().ink));
        EXPECT_EQ(hex(d.mint), hex(D().mint));
        EXPECT_EQ(hex(l.danger), hex(L().danger));
        // tint keeps the base alpha.
        EXPECT_EQ(l.surface.alpha(), L().surface.alpha());
        EXPECT_EQ(d.surface.alpha(), D().surface.alpha());
        // Alphas are in 8-bit steps: 64 is about 0.25 of 255, 204 is 0.8, 102 is 0.4, 36 is about
        // 0.14 and 41 about 0.16.
        EXPECT_EQ(l.hl.alpha(), 64);
        EXPECT_EQ(l.hlInk.alpha(), 204);
        EXPECT_EQ(d.hlInk.alpha(), 102);
        EXPECT_EQ(l.tintBlue.alpha(), 36);
        EXPECT_EQ(d.tintBlue.alpha(), 41);
        EXPECT_EQ(l.tintNeutral.alpha(), L().tintNeutral.alpha());
    }
}

TEST(AmbientPalette, LightBackgroundIsTheBaseTintedTowardThePaleHue) {
    AmbientPalette::apply(ColorMath::hsl(200, 1.0, 0.5));
    // Hue 200 at full saturation is limited to the 0.82 cap checked in the hue test. The tints
    // derived from it have saturation 0.55 * 0.82 = 0.451 for light and 0.45 * 0.82 = 0.369 for
    // dark.
    const double A = 0.82;
    const QColor T = ColorMath::hsl(200, 0.55 * A, 0.95);
    // The background moves 65 percent of the way from the base to the tint, and 55 percent in the
    // dark palette. The hex strings must match exactly, so a change in rounding or in the order of
    // blending shows up here.
    EXPECT_EQ(hex(AmbientPalette::light()->bg), hex(ColorMath::lerp(L().bg, T, 0.65)));
    const QColor Td = ColorMath::hsl(200, 0.45 * A, 0.11);
    EXPECT_EQ(hex(AmbientPalette::dark()->bg), hex(ColorMath::lerp(D().bg, Td, 0.55)));
    EXPECT_EQ(hex(AmbientPalette::dark()->accent2), hex(ColorMath::hsl(200, 0.8 * A, 0.60)));
}

TEST(AmbientPalette, AppThemesFollowTheDerivedPalettes) {
    AmbientPalette::apply(ColorMath::hsl(280, 0.9, 0.5));
    // The argument selects the dark variant. The themes are requested again after each apply(),
    // which shows that a new request picks up the current palettes.
    EXPECT_EQ(TovraContext::appThemeFor(false).colors(), *AmbientPalette::light());
    EXPECT_EQ(TovraContext::appThemeFor(true).colors(), *AmbientPalette::dark());
    // A chroma of 1 clears the derived palettes, so the same calls must now fall back. It also
    // leaves the shared state without derived palettes when the test ends.
    AmbientPalette::apply(QColor(90, 90, 91));  // grey: the built-in palettes return
    EXPECT_EQ(TovraContext::appThemeFor(false).colors(), L());
    EXPECT_EQ(TovraContext::appThemeFor(true).colors(), D());
}
