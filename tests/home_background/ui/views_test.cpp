/*
 * Shows the home background widgets, waits for their pictures to load, then grabs what they
 * painted and checks pixels, fade values and veil colours. The widgets share
 * AmbientBackgroundState and BlendImageState, which the base fixture resets around each test, so a
 * test starts with nothing held in memory. Loading is asynchronous, hence a waitUntil comes before
 * the first grab. The cross-fade test steps the animation clock by hand, because it needs a value
 * from the middle of the fade. The veil test calls a static function and shows no widget.
 */
#include <QCoro/QCoroTask>
#include <QPainterPath>
#include <gtest/gtest.h>

#include "home_background/home_bg_support.h"
#include "support/stepping_driver.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "widgets/figures.h"
#include "home_background/ui/home_background.h"

using namespace tovra::test;
using S = AmbientBackgroundState;

namespace {

// Starts each test in the light theme with the picture choice pinned to index 3, so the expected
// sky colour does not depend on chance.
class HomeBgViewTest : public HomeBgFixture {
protected:
    void SetUp() override {
        HomeBgFixture::SetUp();
        TovraContext::applyAppTheme(false);
        S::randomIndex() = [](int) { return 3; };  // night
    }
    // The soft-form test switches the app to the dark theme, so the light one is put back before
    // the base fixture tears the app down.
    void TearDown() override {
        TovraContext::applyAppTheme(false);
        HomeBgFixture::TearDown();
    }
    // Takes fractions of the width and height, so a test need not know the grab's pixel size.
    // Scaling by size − 1 keeps 1.0 on the last pixel: in a 600 wide image 0.2 gives int(119.8) =
    // 119.
    static QColor at(const QImage& img, double fx, double fy) {
        return img.pixelColor(int(fx * (img.width() - 1)), int(fy * (img.height() - 1)));
    }
};

}  // namespace

TEST_F(HomeBgViewTest, TheStackedBackgroundShowsTheNightPictureUnderItsVeil) {
    TovraAmbientBackground view({.veil = true, .darkVeil = true, .darkDim = 0.24, .cover = true});
    view.resize(600, 360);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isReady() && view.current() && view.current()->hasPicture(); }));
    EXPECT_EQ(view.current()->sourceKey(), TovraTimeBackground::night());
    const QImage shot = view.grab().toImage();
    saveShot(&view, QStringLiteral("home_bg_night_light"));
    // The night sky is deep blue, not the light theme's page colour.
    const QColor sky = at(shot, 0.2, 0.1);
    EXPECT_LT(sky.lightness(), 70);
    EXPECT_GT(sky.blue(), sky.red());
    // The palette followed the picture's accent.
    const auto info = BlendImageState::cachedInfo(TovraTimeBackground::night());
    ASSERT_TRUE(info.has_value());
    ASSERT_TRUE(waitUntil([&] { return AmbientPalette::lastSeed() == info->color.rgb(); }));
    // And the hero knows where the picture ends: 1600 x 600/2400 = 400,
    // at most 0.55 of the window's height.
    ASSERT_TRUE(waitUntil([] { return BlendImageState::bottomEdge().value() > 0; }));
    // 0.55 × 360 = 198 is below the 400 the picture would reach, so the cap decides here.
    EXPECT_DOUBLE_EQ(BlendImageState::bottomEdge().value(), 0.55 * 360);
}

TEST_F(HomeBgViewTest, ThePictureIsKeptBetweenFramesAndPaintsOnlyInsideItsClip) {
    TovraAmbientBackground view({.veil = true, .cover = true});
    view.resize(200, 120);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isReady() && view.current()->hasPicture(); }));
    QPainterPath below;
    below.addRect(0, 60, 200, 60);
    view.setClipPath(below);
    auto frame = [&] {
        // Magenta marks what the widget left unpainted. DrawChildren without DrawWindowBackground
        // keeps Qt from filling the widget's background over it first.
        QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::magenta);
        view.render(&img, {}, {}, QWidget::DrawChildren);
        return img;
    };
    const QImage first = frame();
    // Read after the first frame, as that frame may be the one that builds the picture.
    const quint64 kept = view.pictureRevision();
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(view.pictureRevision(), kept) << "the second frame copies the kept picture";
    EXPECT_EQ(first.pixelColor(100, 20), QColor(Qt::magenta)) << "nothing above the clip, the picture neither";
    EXPECT_NE(first.pixelColor(100, 100), QColor(Qt::magenta));

    view.setParams({.cover = true});  // no veil: a new picture
    EXPECT_NE(view.pictureRevision(), kept);
    EXPECT_NE(frame().pixelColor(100, 100), first.pixelColor(100, 100));
}

TEST_F(HomeBgViewTest, ADoubleTapCrossFadesToTheNextPicture) {
    TovraAmbientBackground view({.cover = true});
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isReady() && view.current()->hasPicture(); }));
    const QColor nightSky = at(view.grab().toImage(), 0.5, 0.05);

    // Dawn is measured and decoded ahead, so the fade can start at once.
    ASSERT_TRUE(waitUntil([] {
        return !BlendImageState::peekSharp(TovraTimeBackground::dawn(), BlendImageState::kSharpWidth).isNull();
    }));
    // Has to exist before cycle() starts the fade, so that the fade's time moves by advance()
    // alone and the value is still exactly 0 below.
    SteppingAnimationDriver driver;
    S::cycle();
    EXPECT_EQ(view.current()->sourceKey(), TovraTimeBackground::dawn());
    ASSERT_NE(view.previous(), nullptr);
    EXPECT_DOUBLE_EQ(view.fade(), 0.0);
    driver.advance(250);
    // Half-way in time is about half-way in value: the curve is symmetric.
    EXPECT_GT(view.fade(), 0.3);
    EXPECT_LT(view.fade(), 0.7);
    const QColor mid = at(view.grab().toImage(), 0.5, 0.05);
    // 250 + 260 = 510 ms carries the fade past its end; the outgoing layer must then be gone.
    driver.advance(260);
    EXPECT_DOUBLE_EQ(view.fade(), 1.0);
    EXPECT_EQ(view.previous(), nullptr);
    const QColor dawnSky = at(view.grab().toImage(), 0.5, 0.05);
    EXPECT_GT(dawnSky.lightness(), nightSky.lightness() + 60);
    EXPECT_GT(mid.lightness(), nightSky.lightness());
    EXPECT_LT(mid.lightness(), dawnSky.lightness());
}

TEST_F(HomeBgViewTest, VeilLayersByTheme) {
    using L = TovraAmbientBackground::Layer;
    // Writes each layer as hex ARGB, three colours for a gradient and one otherwise.
    // QString::number drops leading zeros, so "d000000" is black with alpha 0x0d.
    auto colors = [](const QList<L>& layers) {
        QStringList out;
        for (const L& l : layers) {
            QStringList cs;
            for (int i = 0; i < (l.kind == L::Gradient ? 3 : 1); ++i) cs << QString::number(l.colors[i].rgba(), 16);
            out << cs.join(',');
        }
        return out;
    };
    // The dim of 0.24 shows up as a second layer in the dark theme: 0.24 × 255 = 61.2, which is
    // alpha 0x3d. In the light theme the same parameters give just the gradient.
    const struct {
        const char* name;
        AmbientParams params;
        bool dark;
        QStringList expected;
    } cases[] = {
        {"veil, light theme", {.veil = true}, false, {"40ffffff,dffffff,33ffffff", "d000000"}},
        {"dark veil asked for in the light theme", {.veil = true, .darkVeil = true, .darkDim = 0.24}, false,
         {"40000000,a000000,2e000000"}},
        {"veil in the dark theme with its dim", {.veil = true, .darkVeil = true, .darkDim = 0.24}, true,
         {"40000000,a000000,2e000000", "3d000000"}},
        {"no veil, light", {}, false, {"12000000"}},
        {"no veil, dark", {}, true, {"59000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colors(TovraAmbientBackground::veilLayers(c.params, c.dark)), c.expected);
    }
}

TEST_F(HomeBgViewTest, TheSoftFormWashesJustEnoughForText) {
    TovraContext::applyAppTheme(true);
    const QColor wash(0xFF3A3A3A);
    TovraBlendImage view({.asset = TovraTimeBackground::dawn(), .cover = true, .soft = true, .tint = 0.2,
                          .tintColor = wash});
    view.resize(400, 240);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.layer()->hasPicture(); }));
    // Asks for the wash strength with the view's own colour and base tint, to show that a light
    // picture raises the 0.2 it starts from.
    const double a = BlendImageState::washAlpha(TovraTimeBackground::dawn(), wash, true, 0.2);
    EXPECT_GT(a, 0.2);  // dawn is light: light text needs more than the base
    const QImage shot = view.grab().toImage();
    saveShot(&view, QStringLiteral("home_bg_soft_dawn_dark"));
    // Every pixel is dark enough for light text.
    for (double fy : {0.1, 0.5, 0.9})
        for (double fx : {0.1, 0.5, 0.9}) {
            const QColor c = at(shot, fx, fy);
            EXPECT_LE(BgAnalysis::luminance(c.rgb()), 0.26) << fx << "," << fy;
        }
}

TEST_F(HomeBgViewTest, ACustomPictureShowsAndPageBackgroundsFollowIt) {
    TovraAmbientBackground::installPageSource();
    TovraBackground page;
    page.resize(300, 500);  // portrait: the picture at full strength
    page.show();
    TovraAmbientBackground view({.cover = true});
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isReady() && view.current()->hasPicture(); }));

    // One flat colour, so cropping or blurring cannot change what the sampled pixel shows.
    QImage red(800, 600, QImage::Format_RGB32);
    red.fill(qRgb(220, 30, 30));
    waitTask(S::setCustom(encodeImage(red, "png")));
    // The end of setCustom() does not mean that the view has caught up. A grab before the fade
    // reaches 1.0 could still mix in the previous picture.
    ASSERT_TRUE(waitUntil([&] { return view.current()->params().bytes.has_value() && view.current()->hasPicture() &&
                                       view.fade() >= 1.0; }));
    const QColor c = at(view.grab().toImage(), 0.5, 0.5);
    EXPECT_GT(c.red(), 150);
    EXPECT_LT(c.green(), 60);
    // The page background draws the soft form of the same picture.
    ASSERT_TRUE(waitUntil([&] { return at(page.grab().toImage(), 0.5, 0.5).red() > 150; }));
    saveShot(&page, QStringLiteral("home_bg_page_custom"));
}
