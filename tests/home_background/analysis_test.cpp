#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "home_background/bg_analysis.h"
#include "home_background/blend_image_state.h"

using namespace BgAnalysis;

namespace {

const QColor kFallback(0x2A, 0x2E, 0x40);

QImage filled(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Grey above, `bottom` from row `from` down.
QImage twoBands(int w, int h, QRgb top, QRgb bottom, int from) {
    QImage img = filled(w, h, top);
    QPainter p(&img);
    p.fillRect(0, from, w, h - from, QColor::fromRgb(bottom));
    return img;
}

QByteArray encode(const QImage& img, const char* format) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, 95);
    return out;
}

}  // namespace

TEST(BgAnalysis, LuminanceFollowsTheSrgbCurve) {
    EXPECT_DOUBLE_EQ(luminance(0, 0, 0), 0.0);
    EXPECT_NEAR(luminance(255, 255, 255), 1.0, 1e-12);
    // The knee at 0.03928: 10/255 = 0.03922 is still linear, 11/255 is not.
    EXPECT_NEAR(luminance(10, 10, 10), 10 / 255.0 / 12.92, 1e-12);
    EXPECT_NEAR(luminance(11, 11, 11), std::pow((11 / 255.0 + 0.055) / 1.055, 2.4), 1e-12);
    EXPECT_NEAR(luminance(255, 0, 0), 0.2126, 1e-12);
    EXPECT_NEAR(luminance(0, 255, 0), 0.7152, 1e-12);
}

TEST(BgAnalysis, BottomSampleAndAccentOnSyntheticPictures) {
    const struct {
        const char* name;
        QImage image;
        QColor bottom;
        QColor accent;
    } cases[] = {
        // A saturated colour only in the bottom 15 %: both the bottom sample
        // and the accent are that colour.
        {"saturated bottom", twoBands(300, 200, qRgb(128, 128, 128), qRgb(200, 60, 40), 170), QColor(200, 60, 40),
         QColor(200, 60, 40)},
        // A grey picture has no accent: the bottom colour stands in.
        {"grey bottom", twoBands(300, 200, qRgb(240, 240, 240), qRgb(90, 92, 94), 170), QColor(90, 92, 94),
         QColor(90, 92, 94)},
        // The rows above 85 % never reach the bottom sample.
        {"band above the sample", twoBands(300, 200, qRgb(20, 200, 80), qRgb(100, 100, 100), 170),
         QColor(100, 100, 100), QColor(20, 200, 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Facts f = measure(c.image, kFallback);
        EXPECT_EQ(f.size, c.image.size());
        EXPECT_EQ(f.bottom, c.bottom);
        EXPECT_EQ(f.accent, c.accent);
    }
}

TEST(BgAnalysis, BottomSampleUsesEveryThirdPixelFromRow85Percent) {
    // 10 rows: floor(8.5) = 8, so rows 8 and 9; columns 0, 3, 6, 9.
    QImage img = filled(10, 10, qRgb(0, 0, 0));
    for (int x = 0; x < 10; ++x) {
        img.setPixel(x, 8, x % 3 == 0 ? qRgb(30, 60, 90) : qRgb(255, 255, 255));
        img.setPixel(x, 9, x % 3 == 0 ? qRgb(31, 61, 91) : qRgb(255, 255, 255));
    }
    // (4 x 30 + 4 x 31) / 8 = 30.5 -> 30 by integer division.
    EXPECT_EQ(sampleBottom(img, kFallback), QColor(30, 60, 90));
    EXPECT_EQ(sampleBottom(QImage(), kFallback), kFallback);
}

TEST(BgAnalysis, QuartileStatisticsOfAGradient) {
    // A left-to-right grey ramp 0..255 over 256 columns: every second column
    // is sampled (0, 2, ..., 254), 128 values per row; the darkest quarter
    // is 0..62 (mean 31), the lightest 192..254 (mean 223).
    QImage ramp(256, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x) ramp.setPixel(x, y, qRgb(x, x, x));
    const SoftStats s = softStats(ramp);
    EXPECT_EQ(s.dark, QColor(31, 31, 31));
    EXPECT_EQ(s.light, QColor(223, 223, 223));

    EXPECT_EQ(softStats(QImage()).dark, QColor(0x80, 0x80, 0x80));
    // A single pixel is its own darkest and lightest quarter.
    const SoftStats one = softStats(filled(1, 1, qRgb(9, 8, 7)));
    EXPECT_EQ(one.dark, QColor(9, 8, 7));
    EXPECT_EQ(one.light, QColor(9, 8, 7));
}

TEST(BgAnalysis, SoftCopyIs192WideBlurredAndKeepsFlatColour) {
    const QImage soft = makeSoft(filled(2400, 1600, qRgb(50, 100, 150)));
    ASSERT_EQ(soft.size(), QSize(192, 128));
    EXPECT_EQ(QColor(soft.pixel(0, 0)), QColor(50, 100, 150));
    EXPECT_EQ(QColor(soft.pixel(191, 127)), QColor(50, 100, 150));

    // A hard edge is smeared over about ten pixels each side.
    const QImage edge = makeSoft(twoBands(192, 192, qRgb(0, 0, 0), qRgb(255, 255, 255), 96));
    EXPECT_LT(qRed(edge.pixel(5, 80)), 40);
    EXPECT_GT(qRed(edge.pixel(5, 93)), 60);
    EXPECT_LT(qRed(edge.pixel(5, 93)), 128);
    EXPECT_GT(qRed(edge.pixel(5, 99)), 128);
    EXPECT_GT(qRed(edge.pixel(5, 112)), 215);
    EXPECT_TRUE(makeSoft(QImage()).isNull());
}

TEST(BgAnalysis, WashAlphaSearch) {
    const SoftStats stats{QColor(10, 10, 10), QColor(250, 250, 250)};
    const QColor black(0, 0, 0), white(255, 255, 255);
    const struct {
        const char* name;
        std::optional<SoftStats> stats;
        QColor wash;
        bool dark;
        double base;
        double expected;
    } cases[] = {
        {"no statistics: the base", std::nullopt, black, true, 0.2, 0.2},
        {"a base at the cap", stats, black, true, 0.96, 0.96},
        {"a base above the cap", stats, black, true, 1.0, 0.96},
        // Dark theme over a light 250 grey with a black wash: the blend
        // reaches luminance 0.22 at about 0.5.
        {"dark theme over light", stats, black, true, 0.2, 0.5},
        // Light theme over near black with a white wash: luminance 0.55 at
        // about 0.76.
        {"light theme over dark", stats, white, false, 0.4, 0.76},
        // Already readable at the base: no stronger wash.
        {"readable at once", SoftStats{QColor(10, 10, 10), QColor(20, 20, 20)}, black, true, 0.2, 0.2},
        // A wash that can never get there stops at the cap.
        {"never readable", stats, QColor(255, 255, 255), true, 0.2, 0.96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(washAlpha(c.stats, c.wash, c.dark, c.base), c.expected, 0.011);
    }
    // The returned alpha is the first step that passes: one step less fails.
    const double a = washAlpha(stats, black, true, 0.2);
    auto lumAt = [&](double alpha) {
        const int v = int(std::lround((1 - alpha) * 250));
        return luminance(v, v, v);
    };
    EXPECT_LE(lumAt(a), 0.22);
    EXPECT_GT(lumAt(a - 0.02), 0.22);
}

TEST(BgAnalysis, AnalyseDecodesOnceForBoth) {
    const QByteArray png = encode(twoBands(600, 400, qRgb(128, 128, 128), qRgb(30, 90, 200), 340), "png");
    const Analysis a = analyse(png, true, true, kFallback);
    ASSERT_TRUE(a.decoded);
    EXPECT_EQ(a.facts.size, QSize(600, 400));
    EXPECT_EQ(a.facts.bottom, QColor(30, 90, 200));
    EXPECT_EQ(a.soft.size(), QSize(192, 128));
    const auto back = readSoftPng(a.softPng);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->stats, a.stats);

    const Analysis bad = analyse("not a picture", true, true, kFallback);
    EXPECT_FALSE(bad.decoded);
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_EQ(bad.facts.accent, kFallback);
    EXPECT_TRUE(bad.softPng.isEmpty());
}

TEST(TimeBackground, HourBoundaries) {
    const struct {
        int h, m;
        const QString& asset;
        QRgb base;
    } cases[] = {
        {4, 59, TovraTimeBackground::night(), 0xFF2A2E40}, {5, 0, TovraTimeBackground::dawn(), 0xFFFDE3C8},
        {7, 59, TovraTimeBackground::dawn(), 0xFFFDE3C8},  {8, 0, TovraTimeBackground::day(), 0xFFFAEEDC},
        {16, 59, TovraTimeBackground::day(), 0xFFFAEEDC},  {17, 0, TovraTimeBackground::dusk(), 0xFFF8C4A8},
        {19, 59, TovraTimeBackground::dusk(), 0xFFF8C4A8}, {20, 0, TovraTimeBackground::night(), 0xFF2A2E40},
        {0, 0, TovraTimeBackground::night(), 0xFF2A2E40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1:%2").arg(c.h).arg(c.m).toStdString());
        const QDateTime t(QDate(2026, 12, 15), QTime(c.h, c.m));
        EXPECT_EQ(TovraTimeBackground::assetFor(t), c.asset);
        EXPECT_EQ(TovraTimeBackground::baseColorFor(t).rgba(), c.base);
    }
}

TEST(TimeBackground, EveryPictureShipsLargeAndDecodes) {
    for (const QString& key : TovraTimeBackground::cycleOrder()) {
        SCOPED_TRACE(key.toStdString());
        const QByteArray bytes = BlendImageState::assetBytes(key);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_LT(bytes.size(), 600 * 1024);
        const QImage img = decode(bytes);
        ASSERT_FALSE(img.isNull());
        EXPECT_GE(std::max(img.width(), img.height()), 2400);
    }
}
