// The rules under the card draw and the collection: sizes and columns by
// the screen, the owned set read before a draw, a draw without credit, and
// the timed states of an open draw dialog on a stepped clock.
#include <gtest/gtest.h>

#include "cards/card_catalog.h"
#include "cards/card_draw.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "toolkit/color_matrix.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// The catalogue is static state, so it is reset on both sides of a test; an index installed with
// _applyRaw would otherwise reach the next one.
class CardDrawTest : public AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        CardCatalog::resetForTests();
        waitTask(CardCatalog::ensureLoaded());  // the shipped index; each test installs its own over it
    }
    // Undoes SetUp in reverse, the catalogue first, while the base fixture still stands.
    void TearDown() override {
        CardCatalog::resetForTests();
        AppStateFixture::TearDown();
    }
    static CardFace face(int w, int h) {
        CardFace f;
        f.id = u"x/1"_s;
        f.file = u"x/1.webp"_s;
        f.w = w;
        f.h = h;
        return f;
    }
};

}  // namespace

// The proportion is w / h held between 0.6 and 0.85, or 0.75 when the width is 0. The drawn width
// is the least of 0.78 of the screen width, 360 and (screen height - 310) x proportion: on 390 x
// 844 these are 304.2, 360 and 400.5. On 1440 x 420 the height leaves only 82.5, which is raised
// to 190.
TEST_F(CardDrawTest, FaceProportionAndDrawnCardSize) {
    struct Case {
        int w, h;
        double screenW, screenH;
        double ratio, width;
    } cases[] = {
        {750, 1000, 390, 844, 0.75, 304.2},     // 0.78 W is the least
        {0, 1000, 1440, 900, 0.75, 360},        // never wider than 360
        {4000, 1000, 1440, 2000, 0.85, 360},    // very wide: 0.85
        {100, 1000, 1440, 700, 0.6, 234},       // very tall: 0.6; (700 - 310) x 0.6
        {750, 1000, 1440, 420, 0.75, 190},      // short screen: 190
        {750, 1000, 200, 420, 0.75, 156},       // unless 0.78 W is smaller
    };
    for (const Case& c : cases) {
        const CardFace f = face(c.w, c.h);
        EXPECT_DOUBLE_EQ(CardRules::proportion(f), c.ratio) << c.w << "x" << c.h;
        const QSizeF s = CardRules::drawCardSize(QSizeF(c.screenW, c.screenH), f);
        EXPECT_NEAR(s.width(), c.width, 1e-9) << c.screenW << "x" << c.screenH;
        EXPECT_NEAR(s.height(), c.width / c.ratio, 1e-9);
    }
}

// Each break is tried from both sides. From 760 on the panel is 64 narrower than the window, up to
// 980: 760 gives 696, while 1099 would give 1035 and is capped.
TEST_F(CardDrawTest, CollectionColumnsAndPanelByWidth) {
    struct Case {
        double width;
        int columns;
        bool wide;
        double panelWidth;
    } cases[] = {
        {320, 3, false, 320}, {559, 3, false, 559}, {560, 4, false, 560}, {759, 4, false, 759},
        {760, 5, true, 696},  {1099, 5, true, 980}, {1100, 6, true, 980}, {1600, 6, true, 980},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardRules::collectionColumns(c.width), c.columns) << c.width;
        const CardRules::CollectionPanel p = CardRules::collectionPanel(QSizeF(c.width, 800), 24);
        EXPECT_EQ(p.wide, c.wide) << c.width;
        EXPECT_DOUBLE_EQ(p.rect.width(), c.panelWidth) << c.width;
        // Below 760 the panel fills the window with square corners; from there it takes 0.88 of
        // the height, here 704, and the radius passed in.
        EXPECT_DOUBLE_EQ(p.rect.height(), c.wide ? 0.88 * 800 : 800);
        EXPECT_DOUBLE_EQ(p.radius, c.wide ? 24 : 0);
        EXPECT_DOUBLE_EQ(p.rect.center().x(), c.width / 2);
    }
}

// A saved list can name cards the catalogue does not have. Counting the raw list here would give
// 3, more than the two cards on offer.
TEST_F(CardDrawTest, OwnedCountIgnoresIdsTheCatalogueLacks) {
    ASSERT_TRUE(CardCatalog::_applyRaw(
        uR"({"categories":[{"id":"a","cards":[{"id":"a/1","file":"a/1.webp"},{"id":"a/2","file":"a/2.webp"}]}]})"_s));
    waitTask(Prefs::setStringList(u"tovra_cards_owned"_s, {u"a/1"_s, u"gone/9"_s, u"old"_s}));
    EXPECT_EQ(CardRules::ownedCount(CardCatalog::all(), CardRules::ownedIds()), 1);
}

// A single face makes the outcome certain despite any random choice. If drawFromCredit read the
// owned set after saving the new id, the first draw would already report its own card as owned.
TEST_F(CardDrawTest, TheOwnedSetIsReadBeforeTheDraw) {
    // One face: the first draw finds it new, the second finds it owned.
    ASSERT_TRUE(CardCatalog::_applyRaw(uR"({"categories":[{"id":"a","cards":[{"id":"a/1","file":"a/1.webp"}]}]})"_s));
    waitTask(Prefs::setInt(u"tovra_card_credits"_s, 2));
    const CardRules::DrawResult first = waitTask(CardRules::drawFromCredit());
    ASSERT_TRUE(first.face);
    EXPECT_EQ(first.face->id, u"a/1"_s);
    EXPECT_FALSE(first.alreadyOwned);
    EXPECT_EQ(Prefs::getStringList(u"tovra_cards_owned"_s), QStringList{u"a/1"_s});
    const CardRules::DrawResult second = waitTask(CardRules::drawFromCredit());
    ASSERT_TRUE(second.face);
    EXPECT_TRUE(second.alreadyOwned);
    EXPECT_EQ(app().cardCredits(), 0) << "the credit is spent all the same";
}

// No credit is set, so the refused draw must neither push the count below 0 nor send a request.
TEST_F(CardDrawTest, ADrawWithoutCreditGivesNothingAndChangesNothing) {
    ASSERT_TRUE(CardCatalog::_applyRaw(uR"({"categories":[{"id":"a","cards":[{"id":"a/1","file":"a/1.webp"}]}]})"_s));
    const CardRules::DrawResult r = waitTask(CardRules::drawFromCredit());
    EXPECT_FALSE(r.face);
    EXPECT_TRUE(Prefs::getStringList(u"tovra_cards_owned"_s).isEmpty());
    EXPECT_EQ(app().cardCredits(), 0);
    EXPECT_EQ(server.requestCount(), 0);
}

// Three ways to start the same turn, each on a fresh controller. Nothing may turn up to 16 ms
// before the start; the timer case then needs 32 ms to pass its mark, while a tap acts at once.
TEST_F(CardDrawTest, TheCardTurnsByItselfOnceAndRevealsWithABurst) {
    SteppingAnimationDriver clock;
    struct Case {
        const char* what;
        int tapAt;  // ms after opening; -1: never
    } cases[] = {{"by the timer", -1}, {"tapped early", 300}, {"tapped twice", 500}};
    for (const Case& c : cases) {
        CardDrawController ctl;
        QStringList pulses;
        QObject::connect(&ctl, &CardDrawController::pulse, [&](const QString& k) { pulses << k; });
        EXPECT_EQ(ctl.phase(), CardDrawController::Phase::entering);
        const int start = c.tapAt < 0 ? CardDrawController::kAutoTurnMs : c.tapAt;
        clock.advanceInFrames(start - 16);
        EXPECT_FALSE(ctl.flipping()) << c.what;
        if (c.tapAt >= 0) {
            ctl.reveal();
            // A second reveal during the turn must not restart it; turns() and the pulses below
            // would show that.
            if (std::string(c.what) == "tapped twice") ctl.reveal();
        } else {
            clock.advanceInFrames(32);
        }
        EXPECT_TRUE(ctl.flipping()) << c.what;
        // The two side checks lie 60 ms before and after half of kFlipMs. That margin absorbs the
        // frame or so by which the timer case is already past its start.
        clock.advanceInFrames(CardDrawController::kFlipMs / 2 - 60);
        EXPECT_FALSE(ctl.showFront()) << c.what << ": the back until the card stands edge-on";
        clock.advanceInFrames(120);
        EXPECT_TRUE(ctl.showFront()) << c.what;
        clock.advanceInFrames(CardDrawController::kFlipMs / 2 + 40);
        EXPECT_TRUE(ctl.revealed()) << c.what;
        EXPECT_EQ(ctl.phase(), CardDrawController::Phase::revealed);
        EXPECT_GT(ctl.burst(), 0);
        // The timer finds the turn done and does nothing more.
        clock.advanceInFrames(CardDrawController::kAutoTurnMs + CardDrawController::kBurstMs);
        EXPECT_EQ(ctl.turns(), 1) << c.what;
        EXPECT_DOUBLE_EQ(ctl.resultOpacity(), 1.0);
        EXPECT_EQ(pulses, (QStringList{u"selection"_s, u"heavy"_s})) << c.what;
    }
}

// A burst has no pieces at progress 0 or 1. Halfway, the position follows the eased progress t,
// while the alpha follows the plain 0.5.
TEST_F(CardDrawTest, BurstPiecesFlyOutFallAndFade) {
    const QPointF o(200, 300);
    EXPECT_TRUE(CardRules::burstAt(0, o, 5).isEmpty());
    EXPECT_TRUE(CardRules::burstAt(1, o, 5).isEmpty());
    const QList<CardRules::BurstPiece> mid = CardRules::burstAt(0.5, o, 5);
    ASSERT_EQ(mid.size(), CardRules::kBurstPieces);
    EXPECT_TRUE(mid[0].rect);
    EXPECT_FALSE(mid[1].rect);
    // Colours repeat through the 5 given: 7 mod 5 is 2.
    EXPECT_EQ(mid[7].colour, 2);
    EXPECT_EQ(mid[0].alpha, 118);  // round(235 x 0.5)
    // Piece 0 flies along angle 0: out by 120 t and down by 150 t squared.
    const double t = QEasingCurve(TovraCurves::easeOutQuint()).valueForProgress(0.5);
    EXPECT_NEAR(mid[0].at.x(), 200 + 120 * t, 1e-9);
    EXPECT_NEAR(mid[0].at.y(), 300 + 150 * t * t, 1e-9);
    EXPECT_NEAR(mid[0].size, 3.2 * 0.8, 1e-9);
}

// Each grey is a weighted sum of the source channels: pure red gives 54.2, stored as 54, and pure
// blue 18.4, stored as 18. Converting to ARGB32 lets the pixels compare whatever format apply
// returns.
TEST_F(CardDrawTest, LuminanceMatrixTurnsColoursGreyAndKeepsAlpha) {
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 0, 0, 255));
    img.setPixel(1, 0, qRgba(0, 0, 255, 255));
    const QImage grey = ColorMatrix::luminanceGrey().apply(img).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(grey.pixel(0, 0), qRgba(54, 54, 54, 255));  // 0.2126 x 255
    EXPECT_EQ(grey.pixel(1, 0), qRgba(18, 18, 18, 255));  // 0.0722 x 255
    EXPECT_EQ(ColorMatrix::identity().apply(img).convertToFormat(QImage::Format_ARGB32).pixel(0, 0), img.pixel(0, 0));
}
