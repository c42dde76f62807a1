// The coin toss: the draw, the spin that lands on the drawn face, the flight
// curves, the texts, and the dialog mid-flip and at rest.
#include <QTest>
#include <cmath>
#include <numbers>

#include "coin/coin_toss.h"
#include "coin/ui/coin_dialog.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"

using namespace Qt::StringLiterals;
// Checks the coin toss from its plain functions up to the dialog. A draw between 0 and 1 picks the
// outcome, a plan turns the coin to the matching rest angle, and curves give height, tilt and
// wobble along the way. The later tests run the controller and the dialog on a stepped clock, so
// the length of a flip can be checked to within a few frames. Angles are in radians: the front
// rests at 0, the back at π and the edge at π/2, plus whole turns.
constexpr double kPi = std::numbers::pi;

TEST(CoinMaths, OutcomeByDraw) {
    // The pairs sit on both sides of each limit, and a limit belongs to the upper range: front
    // below 0.49, back from 0.49, edge from 0.98. That is 49, 49 and 2 per cent of the draws.
    const std::pair<double, CoinOutcome> cases[] = {
        {0.0, CoinOutcome::front},  {0.4899, CoinOutcome::front}, {0.49, CoinOutcome::back},
        {0.9799, CoinOutcome::back}, {0.98, CoinOutcome::edge},   {0.9999, CoinOutcome::edge},
    };
    for (const auto& [r, o] : cases) EXPECT_EQ(pickCoinOutcome(r), o) << r;
}

TEST(CoinMaths, SpinLandsOnTheDrawnFace) {
    struct Case {
        double angle, rest, extra;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, kPi, kPi},
        {kPi, 0, kPi},
        {kPi, kPi / 2, 1.5 * kPi},
        {-kPi / 2, 0, kPi / 2},           // never negative
        {9 * 2 * kPi + kPi, kPi, 0},      // many turns in
        {3 * kPi / 2, kPi / 2, kPi},
    };
    // The result is the forward turn still needed to reach the rest angle, from 0 up to but not
    // including a full turn. From π to π/2 the difference is −π/2, and adding 2π gives 1.5π.
    for (const Case& c : cases) EXPECT_NEAR(coinExtraRotation(c.angle, c.rest), c.extra, 1e-9) << c.angle << " " << c.rest;
    double angle = 0;
    for (double r : {0.1, 0.5, 0.99, 0.3, 0.98, 0.7}) {
        for (int draw = 0; draw < 4; ++draw) {
            const CoinTossPlan p = planCoinToss(angle, r, draw);
            EXPECT_EQ(p.turns, 7 + draw);
            // Whole turns plus the part needed to land on the face. From angle 0, a draw of 0.5
            // means the back, so with `draw` 0 the coin turns 7 + 0.5 = 7.5 times.
            const double turned = (p.to - p.from) / (2 * kPi);
            EXPECT_GE(turned, p.turns);
            EXPECT_LT(turned, p.turns + 1);
            // The cosine ignores whole turns, so the resting face can be checked however far the
            // angle has grown over the tosses.
            const double c = std::cos(p.to);
            switch (p.outcome) {
            case CoinOutcome::front: EXPECT_NEAR(c, 1, 1e-9); EXPECT_TRUE(coinShowsFront(p.to)); break;
            case CoinOutcome::back: EXPECT_NEAR(c, -1, 1e-9); EXPECT_FALSE(coinShowsFront(p.to)); break;
            case CoinOutcome::edge: EXPECT_TRUE(coinEdgeOn(p.to)); break;
            }
            EXPECT_EQ(p.durationMs, p.outcome == CoinOutcome::edge ? 2500 : 2200);
        }
        angle = planCoinToss(angle, r, 1).to;  // each toss starts where the last one rests
    }
}

TEST(CoinMaths, FlightCurves) {
    struct Case {
        double t, lift, tilt;
    };
    // Lift weights 9 21 18 20 18 7 3.5 3.5; tilt weights 9 21 18 20 18 7 7 (both sum to 100).
    const Case cases[] = {
        {0, 0, 0},          {0.045, -28, -8},   {0.09, -56, -16},  {0.30, -138, -11}, {0.48, -152, 7},
        {0.68, -88, -6},    {0.86, -14, 4},     {0.93, 0, 0},      {0.965, -7, 0},    {1, 0, 0},
    };
    for (const Case& c : cases) {
        // Adding up the weights gives the key times: 9 + 21 = 30 per cent, then 48, 68, 86, 93,
        // 96.5 and 100. At 0.045, halfway to the first key, both values are half of that key's.
        // The last small lift at 0.965 has no tilt with it.
        EXPECT_NEAR(coinLift(c.t), c.lift, 1e-9) << c.t;
        EXPECT_NEAR(coinTilt(c.t), c.tilt, 1e-9) << c.t;
    }
    EXPECT_EQ(coinSpinEase(0), 0);
    EXPECT_EQ(coinSpinEase(1), 1);
    EXPECT_LT(coinSpinEase(0.2), coinSpinEase(0.5));
    EXPECT_NEAR(coinWobble(0), 0, 1e-12);
    // At 0.1 the sine is at its peak of 1, leaving 0.9 × 0.28 = 0.252. The wobble starts and ends
    // at zero.
    EXPECT_NEAR(coinWobble(0.1), std::sin(0.5 * kPi) * 0.9 * 0.28, 1e-12);
    EXPECT_NEAR(coinWobble(1), 0, 1e-12);
    // The coin counts as edge-on within a small band around a quarter turn, whose limit lies
    // between 0.07 and 0.09.
    EXPECT_TRUE(coinEdgeOn(kPi / 2 + 0.07));
    EXPECT_FALSE(coinEdgeOn(kPi / 2 + 0.09));
}

TEST(CoinMaths, Texts) {
    EXPECT_EQ(coinCopy(true, std::nullopt).line, u"硬币飞舞中…"_s);
    // While the coin flies, a known outcome must not show through the label, so it stays empty.
    EXPECT_EQ(coinCopy(true, CoinOutcome::front).label, QString());
    EXPECT_EQ(coinCopy(false, std::nullopt).line, u"点击「再抛一次」试试手气"_s);
    EXPECT_EQ(coinCopy(false, CoinOutcome::front).label, u"✦ Logo · 正面"_s);
    EXPECT_EQ(coinCopy(false, CoinOutcome::back).line, u"沉稳前行，自有收获。"_s);
    EXPECT_EQ(coinCopy(false, CoinOutcome::edge).label, u"立起来了！"_s);
    EXPECT_EQ(coinCopy(false, CoinOutcome::edge).line, u"万里挑一的平衡——命运另有安排。"_s);
}

class CoinDialogTest : public tovra::test::AppFixture {};

TEST_F(CoinDialogTest, TossesAndWobblesOnTheMotionClock) {
    SteppingAnimationDriver driver;
    // Find seeds whose first toss is an edge and a plain face.
    std::optional<std::uint64_t> edgeSeed, faceSeed;
    for (std::uint64_t s = 1; s < 5000 && (!edgeSeed || !faceSeed); ++s) {
        GameRandom r(s);
        // Works only as long as the controller seeds the same generator and uses its first number
        // for the outcome. An extra number drawn before that would make the seeds found here
        // meaningless.
        const CoinOutcome o = pickCoinOutcome(r.nextDouble());
        if (o == CoinOutcome::edge && !edgeSeed) edgeSeed = s;
        if (o != CoinOutcome::edge && !faceSeed) faceSeed = s;
    }
    ASSERT_TRUE(edgeSeed && faceSeed);
    {
        CoinTossController toss(nullptr, *faceSeed);
        toss.start();
        EXPECT_TRUE(toss.autoPending());
        // Tossing by hand also cancels the pending automatic toss, so it cannot start a second one
        // later.
        toss.flip();  // the button within the first 400 ms
        EXPECT_FALSE(toss.autoPending());
        EXPECT_TRUE(toss.flipping());
        toss.flip();  // ignored while flipping
        // One millisecond short of the 2200 ms a plain face takes. The next step of 40 ms carries
        // it past the end.
        driver.advanceInFrames(2199);
        EXPECT_TRUE(toss.flipping());
        driver.advanceInFrames(40);
        EXPECT_FALSE(toss.flipping());
        ASSERT_TRUE(toss.outcome());
        EXPECT_EQ(coinShowsFront(toss.spinAngle()), toss.outcome() == CoinOutcome::front);
    }
    {
        CoinTossController toss(nullptr, *edgeSeed);
        toss.flip();
        // The spin of an edge toss lasts 2500 ms, so at 2520 the wobble has begun, and `flipping`
        // stays true during it. By 3460 ms both are over.
        driver.advanceInFrames(2520);
        EXPECT_TRUE(toss.flipping());  // still wobbling
        EXPECT_TRUE(toss.wobbling());
        driver.advanceInFrames(940);
        EXPECT_FALSE(toss.flipping());
        EXPECT_EQ(toss.outcome(), CoinOutcome::edge);
        EXPECT_TRUE(coinEdgeOn(toss.spinAngle()));
    }
}

TEST_F(CoinDialogTest, DialogMidFlipAndAtRest) {
    // Declared outside the loop, so it outlives each round's widgets, including a toss still in
    // the air when they are destroyed.
    SteppingAnimationDriver driver;
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        QWidget root;
        root.resize(390, 844);
        auto* nav = new Navigator(&root);
        nav->setGeometry(root.rect());
        Navigator::setRoot(nav);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QWidget; }));
        root.show();
        CoinDialog* dialog = nullptr;
        pushTovraDialog(nav, [&dialog](Route&) {
            // The pointer is handed out through the captured reference. The builder has to run
            // before `pushTovraDialog` returns, because `dialog` is used right after it.
            dialog = new CoinDialog(7);
            return new PaperDialog(dialog);
        });
        ASSERT_TRUE(dialog);
        auto* button = dialog->findChild<AccentButton*>(u"coinFlip"_s);
        ASSERT_TRUE(button);
        if (!dialog->toss()->flipping()) EXPECT_EQ(button->label(), u"再抛一次"_s);
        EXPECT_TRUE(dialog->toss()->autoPending() || dialog->toss()->flipping());
        // The automatic toss after 400 ms.
        ASSERT_TRUE(tovra::test::waitUntil([&] { return dialog->toss()->flipping(); }));
        EXPECT_EQ(button->label(), u"硬币飞舞中…"_s);
        driver.advanceInFrames(700);
        tovra::test::saveShot(&root, u"coin-midflip-%1"_s.arg(dark ? u"dark"_s : u"light"_s));
        driver.advanceInFrames(2000);
        // Together with the 700 ms above this makes 3900 ms, enough for an edge toss with its
        // wobble, so the checks below hold for each of the three outcomes.
        driver.advanceInFrames(1200);
        EXPECT_FALSE(dialog->toss()->flipping());
        ASSERT_TRUE(dialog->toss()->outcome());
        auto* label = dialog->findChild<CoinCaption*>(u"coinLabel"_s);
        EXPECT_EQ(label->text(), dialog->toss()->copy().label);
        EXPECT_FALSE(label->text().isEmpty());
        driver.advanceInFrames(800);
        tovra::test::saveShot(&root, u"coin-rest-%1"_s.arg(dark ? u"dark"_s : u"light"_s));
        // Again by keyboard: the button takes Enter.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_TRUE(dialog->toss()->flipping());
        // The navigator belongs to `root`, which is destroyed at the end of this round. Clearing
        // the global pointer first keeps it from pointing at a deleted object.
        Navigator::setRoot(nullptr);
    }
    TovraContext::applyAppTheme(false);
}
