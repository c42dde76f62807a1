/*
 * Turns the light and dark palettes into whole themes and checks the values that come out: colours
 * by role, radii, text styles, font lists and the style sheet. Colours are mostly compared as hex
 * strings in alpha, red, green, blue order, so a failure prints something readable. Building a
 * theme also reads the process-wide desktop size, and installing one changes the palette, font and
 * style sheet of the running application. Tests that touch such state put it back, because later
 * tests in the same process would see it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include "theme/app_theme.h"
#include "theme/color_math.h"
#include "theme/desktop_visual.h"
#include "theme/fonts.h"
#include "theme/palette_support.h"
#include "theme/ui/native.h"
#include "theme/ui/tovra_context.h"

TEST(BuildTovraTheme, ColourSchemeFromThePalette) {
    for (const TovraColors* c : {&L(), &D()}) {
        const TovraTheme t = buildTovraTheme(*c);
        const TovraColorScheme& s = t.scheme;
        EXPECT_EQ(t.dark, c->dark);
        // The role goes into the failure message, since two hex strings alone would not tell which
        // row of the table broke. Some roles share a source: both error and onErrorContainer come
        // from danger.
        struct Case { QColor got, want; const char* role; } cases[] = {
            {s.primary, c->accent2, "primary"},
            {s.onPrimary, c->onAccent, "onPrimary"},
            {s.primaryContainer, c->surface2, "primaryContainer"},
            {s.onPrimaryContainer, c->ink, "onPrimaryContainer"},
            {s.secondary, c->accent, "secondary"},
            {s.secondaryContainer, c->accentLt, "secondaryContainer"},
            {s.onSecondaryContainer, c->accentInk, "onSecondaryContainer"},
            {s.tertiary, c->mint, "tertiary"},
            {s.error, c->danger, "error"},
            {s.errorContainer, c->dangerSoft, "errorContainer"},
            {s.onErrorContainer, c->danger, "onErrorContainer"},
            {s.surface, c->sheet(), "surface"},
            {s.onSurface, c->ink, "onSurface"},
            {s.surfaceContainerHighest, c->surface2, "surfaceContainerHighest"},
            {s.onSurfaceVariant, c->ink2, "onSurfaceVariant"},
            {s.outline, c->line2, "outline"},
            {s.outlineVariant, c->line, "outlineVariant"},
            {t.scaffoldBackground, c->bg, "scaffold"},
            {t.divider, c->line, "divider"},
            {t.icon, c->ink2, "icon"},
        };
        for (const auto& k : cases) EXPECT_EQ(hex(k.got), hex(k.want)) << k.role << " dark=" << c->dark;
        EXPECT_EQ(t.skin.colors, *c);
        // Fully transparent in both palettes, so neither the highlight nor the splash adds a tint.
        EXPECT_EQ(t.highlight.alpha(), 0);
        EXPECT_EQ(t.splash.alpha(), 0);
    }
}

TEST(BuildTovraTheme, ScrimDialogBorderAndComponentLooks) {
    const TovraTheme l = buildTovraTheme(L()), d = buildTovraTheme(D());
    // The first two digits are alpha: 66 is 102 of 255, or 40 %, and 99 is 153 of 255, or 60 %.
    // The dark theme therefore dims what lies behind a dialog more, and the checks below show that
    // it alone gives the dialog a border.
    EXPECT_EQ(hex(l.scheme.scrim), "66000000");
    EXPECT_EQ(hex(d.scheme.scrim), "99000000");
    EXPECT_EQ(l.dialog.borderWidth, 0);
    EXPECT_EQ(d.dialog.borderWidth, 1);
    EXPECT_EQ(hex(d.dialog.border), hex(D().line));
    EXPECT_EQ(hex(l.dialog.background), "FFF6F5F8");
    EXPECT_EQ(l.dialog.title.size, 18);
    EXPECT_EQ(l.dialog.title.weight, 700);
    EXPECT_EQ(l.dialog.content.height, 1.5);
    EXPECT_EQ(hex(l.dialog.content.color), hex(L().ink2));

    // withAlpha takes a level from 0 to 255, withOpacity a fraction. Here 110 is about 43 %;
    // further down 41 is about 16 %, 235 about 92 % and 31 about 12 %.
    EXPECT_EQ(hex(l.scrollbar.thumb), hex(ColorMath::withAlpha(L().inkSoft, 110)));
    EXPECT_EQ(l.scrollbar.thickness, 6);
    EXPECT_EQ(hex(l.switchLook.trackUnselected), hex(ColorMath::withOpacity(L().surface2, 0.32)));
    EXPECT_EQ(hex(d.switchLook.trackUnselected), hex(ColorMath::withOpacity(D().surface2, 0.5)));
    EXPECT_EQ(hex(l.switchLook.thumb), "FFFFFFFF");
    EXPECT_EQ(hex(l.slider.overlay), hex(ColorMath::withAlpha(L().accent, 41)));
    EXPECT_EQ(l.slider.valueText.families.first(), TovraFonts::figures);
    EXPECT_EQ(hex(l.tooltip.background), hex(ColorMath::withAlpha(L().ink, 235)));
    EXPECT_EQ(l.tooltip.waitMs, 400);
    EXPECT_EQ(hex(l.textButton.pressOverlay), hex(ColorMath::withAlpha(L().accent, 31)));
    EXPECT_EQ(hex(l.popupMenu.shadow), "33000000");
    EXPECT_EQ(l.bottomSheet.maxWidth, 760);
    EXPECT_EQ(hex(l.selection.selection), hex(L().hl));
    EXPECT_EQ(hex(l.chip.secondaryLabel.color), hex(L().accentInk));
}

TEST(BuildTovraTheme, RadiiAreReadWhenTheThemeIsBuilt) {
    // The size is shared by the whole process, so the narrow theme needs a reset first, whatever
    // ran before this test.
    TovraDesktopVisual::reset();
    const TovraTheme narrow = buildTovraTheme(L());
    TovraDesktopVisual::setSize({1200, 720});
    const TovraTheme wide = buildTovraTheme(L());
    // This comes before the checks on purpose. With the size gone, a theme that looked its radii
    // up on demand would answer 28 for the wide dialog as well; the 32 expected below shows that
    // the number was stored during the build.
    TovraDesktopVisual::reset();
    EXPECT_EQ(narrow.dialog.radius, 28);
    EXPECT_EQ(narrow.popupMenu.radius, 14);
    EXPECT_EQ(narrow.tooltip.radius, 8);
    EXPECT_EQ(narrow.bottomSheet.topRadius, 28);
    EXPECT_EQ(wide.dialog.radius, 32);
    EXPECT_EQ(wide.snackBar.radius, 32);
    EXPECT_EQ(narrow.dialog.radius, 28);  // an old theme keeps what it read
}

TEST(BuildTovraTheme, AnotherPaletteRecoloursEveryComponent) {
    // Only the two accents differ from the light palette. accent2 is C80064 in hex and reaches the
    // filled button and the progress bar; accent is FF0080 and reaches the selected switch track.
    const TovraColors pink = L().copyWith({.accent = QColor(255, 0, 128), .accent2 = QColor(200, 0, 100)});
    const TovraTheme a = buildTovraTheme(L()), b = buildTovraTheme(pink);
    EXPECT_NE(hex(a.filledButton.background), hex(b.filledButton.background));
    EXPECT_EQ(hex(b.filledButton.background), "FFC80064");
    EXPECT_EQ(hex(b.switchLook.trackSelected), "FFFF0080");
    EXPECT_EQ(hex(b.progress.color), "FFC80064");
    EXPECT_NE(a.styleSheet(), b.styleSheet());
    // The style sheet spells colours as rgba() with alpha from 0 to 255, so an opaque accent2 ends
    // in 255.
    EXPECT_TRUE(b.styleSheet().contains("rgba(200, 0, 100, 255)"));
    // The ends of a blend must give back the exact palettes, with no rounding left over.
    EXPECT_EQ(TovraTheme::lerp(a, b, 0).colors(), L());
    EXPECT_EQ(TovraTheme::lerp(a, b, 1).colors(), pink);
}

TEST(BuildTovraTheme, StockWidgetPalette) {
    const QPalette p = buildTovraTheme(D()).palette();
    EXPECT_EQ(hex(p.color(QPalette::Window)), hex(D().bg));
    EXPECT_EQ(hex(p.color(QPalette::WindowText)), hex(D().ink));
    EXPECT_EQ(hex(p.color(QPalette::Base)), hex(D().sheet()));
    EXPECT_EQ(hex(p.color(QPalette::PlaceholderText)), hex(D().inkSoft));
    EXPECT_EQ(hex(p.color(QPalette::Link)), hex(D().accentInk));
    // 97 of 255 is about 38 %: disabled text is faded through its alpha.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text).alpha(), 97);
}

TEST(TextStyles, Defaults) {
    const TovraTextStyle body = TovraContext::body(L());
    EXPECT_EQ(body.size, 15);
    EXPECT_EQ(body.weight, 400);
    EXPECT_EQ(hex(body.color), hex(L().ink));
    // Height and letter spacing are optional, and unset is not the same as zero: the heading below
    // carries an explicit 0.0.
    EXPECT_FALSE(body.height);
    EXPECT_FALSE(body.letterSpacing);
    EXPECT_EQ(body.families, TovraFonts::uiFamilies());

    const TovraTextStyle h = TovraContext::heading(D());
    EXPECT_EQ(h.size, 26);
    EXPECT_EQ(h.weight, 700);
    EXPECT_EQ(h.height, 1.25);
    EXPECT_EQ(h.letterSpacing, 0.0);
    EXPECT_EQ(hex(h.color), hex(D().ink));

    const TovraTextStyle disp = TovraContext::display(QColor(1, 2, 3), 34, {.height = 1.15, .letterSpacing = -0.8});
    EXPECT_EQ(disp.weight, 700);
    EXPECT_EQ(disp.size, 34);
    EXPECT_EQ(disp.letterSpacing, -0.8);

    // Without a colour of its own the style falls back to the palette's ink.
    const TovraTextStyle hand = TovraContext::hand(L(), std::nullopt, 18);
    EXPECT_EQ(hand.families.first(), TovraFonts::figures);
    EXPECT_EQ(hand.weight, 500);
    EXPECT_FALSE(hand.italic);
    EXPECT_EQ(hex(hand.color), hex(L().ink));

    const TovraTextStyle bold = TovraContext::body(L(), {.color = QColor(9, 9, 9), .size = 13, .weight = 700});
    EXPECT_EQ(bold.size, 13);
    EXPECT_EQ(bold.weight, 700);
    EXPECT_EQ(hex(bold.color), "FF090909");
}

TEST(TextStyles, NativeUiTightensLargeSizes) {
    // From 20 px up the spacing is -0.02 of the size: 24 gives -0.48 and 20 gives -0.4, while 19
    // gives none. A spacing passed by the caller wins, even 0.0, which keeps 30 px text from
    // getting -0.6.
    struct Case { double size; std::optional<double> given; double want; } cases[] = {
        {24, std::nullopt, -0.48}, {20, std::nullopt, -0.4}, {19, std::nullopt, 0}, {12, std::nullopt, 0},
        {24, 0.5, 0.5}, {12, -1, -1}, {30, 0.0, 0},
    };
    for (const auto& c : cases) {
        const TovraTextStyle s = TovraNativeType::ui(c.size, {.letterSpacing = c.given});
        // An assertion rather than an expectation, because the next line dereferences the
        // optional.
        ASSERT_TRUE(s.letterSpacing);
        EXPECT_NEAR(*s.letterSpacing, c.want, 1e-12) << c.size;
    }
    const TovraTextStyle s = TovraNativeType::ui(15);
    // The native style leaves out one family that the general UI list does contain.
    EXPECT_FALSE(s.families.contains("Segoe UI"));
    EXPECT_TRUE(TovraFonts::uiFamilies().contains("Segoe UI"));
    EXPECT_EQ(s.weight, 400);
}

TEST(TextStyles, FallbackOrderKeepsTheAppNamesFirst) {
    const QStringList ui = TovraFonts::uiFamilies();
    const QStringList want{"RoundedCN", "LXGW WenKai", "Noto Sans SC", "Noto Sans CJK SC", "PingFang SC",
                           "Microsoft YaHei", "Segoe UI", "Noto Color Emoji"};
    EXPECT_EQ(ui, want);
    // Figures put their two own names in front and then go through the same list as the UI, so
    // both fall back alike.
    EXPECT_EQ(TovraFonts::figureFamilies(), QStringList({"XiaolaiMono", "LXGW WenKai Mono"}) + want);
}

TEST(TextStyles, FontCarriesSizeWeightAndSpacing) {
    TovraTextStyle s = TovraNativeType::ui(24, {.weight = 700});
    const QFont f = s.font();
    EXPECT_EQ(f.pixelSize(), 24);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_EQ(f.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_NEAR(f.letterSpacing(), -0.48, 1.0 / 64);  // Qt keeps 1/64 px
    EXPECT_EQ(f.families().first(), "RoundedCN");
    s.size = 10.5;
    // QFont takes pixel sizes only as integers, so a fractional size travels as points at 0.75 pt
    // per pixel: 10.5 px becomes 7.875 pt.
    EXPECT_DOUBLE_EQ(s.font().pointSizeF(), 10.5 * 0.75);
    s.height = 1.4;
    // The line height is a multiple of the size: 10.5 x 1.4 = 14.7.
    EXPECT_DOUBLE_EQ(s.lineHeight(), 14.7);
}

TEST(TovraFonts, AppNamesResolveToInstalledFaces) {
    // Must run before the lookups below, which expect the app's own names to be mapped to real
    // faces already.
    installTovraFonts();
    const TovraFontReport r = tovraFontReport();
    const QStringList have = QFontDatabase::families();
    if (!have.contains("LXGW WenKai")) GTEST_SKIP() << "fonts-lxgw-wenkai is not installed";
    EXPECT_EQ(r.ui, "LXGW WenKai");
    EXPECT_EQ(r.figures, "LXGW WenKai Mono");
    // QFontInfo reports the face that was really matched, whereas the QFont itself would only
    // repeat the name asked for.
    EXPECT_EQ(QFontInfo(TovraContext::body(L()).font()).family(), "LXGW WenKai");
    EXPECT_EQ(QFontInfo(TovraContext::hand(L(), std::nullopt, 18).font()).family(), "LXGW WenKai Mono");
    QFont bare;
    bare.setFamily("RoundedCN");  // the bare name is mapped too
    EXPECT_EQ(QFontInfo(bare).family(), "LXGW WenKai");
    if (have.contains("Noto Color Emoji")) EXPECT_EQ(r.emoji, "Noto Color Emoji");
}

TEST(TovraContext, InstallAppSetsPaletteFontAndStyleSheet) {
    // Kept so that the end of the test can put the application back as it was.
    const TovraTheme before = TovraContext::theme();
    // Created before the theme is installed, so the checks also cover a widget that already exists
    // when the theme changes.
    QPushButton button("确定");
    const TovraTheme dark = buildTovraTheme(D());
    TovraContext::installApp(dark);
    EXPECT_EQ(TovraContext::c(&button), D());
    EXPECT_EQ(hex(QApplication::palette().color(QPalette::Window)), hex(D().bg));
    EXPECT_EQ(qApp->styleSheet(), dark.styleSheet());
    EXPECT_EQ(QApplication::font().families().first(), "RoundedCN");
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 400);

    // The filled button is drawn in accent2.
    button.resize(120, 44);
    QImage img(button.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    button.render(&img);
    // The sample lies at half the width and 4 px from the top, away from the rounded corners and
    // the centred label.
    EXPECT_EQ(hex(img.pixelColor(60, 4)), hex(D().accent2));

    TovraContext::installApp(before);
    EXPECT_EQ(TovraContext::c(&button), before.colors());
}
