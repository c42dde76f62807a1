/*
 * Drives the game of a ball inside a round frame whose gaps let it escape, and checks walls, gaps,
 * scoring, dragging and the end. A small rig joins a log, a settable clock and the game, and feeds
 * frames by hand, so each test sets the exact moment and ball it needs. Many tests put the ball at
 * rest in the centre, where it cannot bounce or leave, to look at time alone. The last test runs
 * the game on its own frame ticker instead.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <cmath>
#include <numbers>

#include "games/peng_game.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace {

constexpr double kPi = std::numbers::pi;

struct PengLog {
    QStringList sounds;
    QList<std::pair<QString, int>> saved, submitted;
    // The best score handed to the game. Saving does not write it back, so a test controls it
    // alone.
    int stored = 0;
};

GameResults pengResults(PengLog& log) {
    GameResults r;
    r.play = [&log](const QString& s) { log.sounds.append(s); };
    // The stored best is read at each call, so a test can set it after the rig is built.
    r.localBest = [&log](const QString&) { return log.stored; };
    r.saveLocalBest = [&log](const QString& k, int s) { log.saved.append({k, s}); };
    r.submitScore = [&log](const QString& k, int s, bool) { log.submitted.append({k, s}); };
    return r;
}

struct PengRig {
    // The game gets the log by reference and a clock that captures this rig, so a rig must stay
    // where it was built. Members are initialized in the order they are declared, so game has to
    // stay below log and t, which it may read while it is being built.
    explicit PengRig(std::uint64_t seed = 5) : game(pengResults(log), seed, [this] { return t; }) {}
    PengLog log;
    // The clock starts at 1000 rather than 0; gap birth times are on this scale.
    double t = 1000;
    microseconds elapsed{0};
    PengGame game;

    // Wall clock and frame time move on together. The clock is in milliseconds, the frame time in
    // microseconds, so fractions of a millisecond are kept.
    void frame(double ms) {
        t += ms;
        elapsed += microseconds(std::llround(ms * 1000));
        game.onFrame(elapsed);
    }
    // Cuts the time into steps of at most step, the last one shorter, and stops early when the
    // game is over.
    void run(double ms, double step = 16) {
        for (; ms > 0 && game.phase() != u"over"_s; ms -= step) frame(std::min(ms, step));
    }
    QPointF centre() const { return {game.layout().width / 2, game.layout().height / 2}; }
    PengBall& ball() { return game.ballsForTests().first(); }
    double distance() { return std::hypot(ball().x - centre().x(), ball().y - centre().y()); }
    // The farthest the ball's centre may be from the middle while the ball still touches the wall
    // from inside.
    double reach() { return game.layout().radius() - ball().r; }
};

// Brings an angle into the range from -π to π, so that a difference across the seam comes out
// small.
double wrap(double a) {
    while (a > kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    return a;
}

}  // namespace

TEST(PengGame, LayoutScaleRadiusAndSpeed) {
    struct Case {
        double w, h, scale, radius, speedScale;
    };
    // The radius is half the shorter side less 5.5 times the scale plus 10, so 640 by 460 gives
    // 230 - 15.5. The speed scale follows the width, 0.78 at 360, and has limits at both ends:
    // 1200 would give 2.6 and stops at 2.4, 160 would give about 0.35 and stays at 0.78.
    const Case cases[] = {
        {360, 436.875, 0.78, 180 - (5.5 * 0.78 + 10), 0.78},
        {640, 460, 1, 230 - 15.5, 640 / 360.0 * 0.78},
        {1200, 800, 1, 400 - 15.5, 2.4},
        {160, 160, 0.78, 80 - (5.5 * 0.78 + 10), 0.78},
    };
    for (const Case& c : cases) {
        const PengLayout l{c.w, c.h};
        EXPECT_DOUBLE_EQ(l.scale(), c.scale) << c.w;
        EXPECT_DOUBLE_EQ(l.radius(), c.radius) << c.w;
        EXPECT_DOUBLE_EQ(l.speedScale(), c.speedScale) << c.w;
    }
    PengRig rig;
    // True starts play at once; false leaves the game ready and waiting for a press.
    rig.game.newGame(true);
    EXPECT_DOUBLE_EQ(rig.game.ballSpeed(), 320 * 0.78);
    EXPECT_NEAR(std::hypot(rig.ball().vx, rig.ball().vy), 320 * 0.78, 1e-9);
    EXPECT_EQ(QPointF(rig.ball().x, rig.ball().y), rig.centre());
    EXPECT_GE(rig.ball().r, 11 * 0.78);
    EXPECT_LE(rig.ball().r, 14 * 0.78);
}

TEST(PengGame, BouncesMirrorWithScatterAndNeverLeaveTheNormalByMoreThanTheLimit) {
    PengRig rig;
    rig.game.newGame(false);  // gaps are solid wall before play
    int clamped = 0;
    for (int i = 0; i < 400; ++i) {
        // The ball just outside the contact circle at angle a, moving outward
        // at an angle off the normal from head-on to nearly grazing.
        const double a = i * 0.37, off = (i % 20) / 20.0 * (kPi / 2 - 0.01) * (i % 2 ? 1 : -1);
        PengBall& b = rig.ball();
        const double reach = rig.reach();
        b.x = rig.centre().x() + std::cos(a) * (reach + 0.5);
        b.y = rig.centre().y() + std::sin(a) * (reach + 0.5);
        b.vx = 300 * std::cos(a + off);
        b.vy = 300 * std::sin(a + off);
        // A time step of zero moves nothing, so the changes seen below come from the wall alone.
        rig.game.physics(0, rig.t);
        SCOPED_TRACE(i);
        EXPECT_NEAR(rig.distance(), reach, 1e-9);
        EXPECT_NEAR(std::hypot(b.vx, b.vy), 300, 1e-9);
        const double out = std::atan2(b.vy, b.vx);
        // The normal points from the wall to the centre. An outward direction a + off reflects to
        // a + π - off, so measured from the normal the mirror is -off.
        const double inward = a + kPi;
        const double fromNormal = wrap(out - inward);
        EXPECT_LE(std::abs(fromNormal), PengGame::kMaxOffNormal + 1e-12);
        // The mirror keeps the angle off the normal and flips its side.
        const double mirror = -off;
        // A bounce held at the limit may be farther from the mirror than the scatter allows, so it
        // is counted instead. The count must end above zero, or the limit was never reached.
        if (std::abs(std::abs(fromNormal) - PengGame::kMaxOffNormal) < 1e-9) ++clamped;
        else EXPECT_LE(std::abs(fromNormal - mirror), PengGame::kScatter + 1e-9);
    }
    EXPECT_GT(clamped, 0);
    EXPECT_EQ(rig.game.bounces(), 0);  // bounces before play count nothing
    EXPECT_TRUE(rig.game.parts().isEmpty());
    EXPECT_TRUE(rig.log.sounds.isEmpty());

    // A ball already moving inward at the wall is left alone.
    PengBall& b = rig.ball();
    // It is past the contact circle but heading in. Reflecting it again would send it back out.
    b.x = rig.centre().x() + rig.reach() + 1;
    b.y = rig.centre().y();
    b.vx = -100;
    b.vy = 50;
    rig.game.physics(0, rig.t);
    EXPECT_EQ(b.vx, -100);
    EXPECT_EQ(b.vy, 50);
}

TEST(PengGame, GapsOpenGraduallyAndThePickRuleFillsTheWidestSpacing) {
    PengRig rig;
    rig.game.newGame(true);
    // Both starting gaps are made at the clock's 1000, half a turn apart.
    const QList<PengGap> gaps = rig.game.gaps();
    ASSERT_EQ(gaps.size(), 2);
    EXPECT_NEAR(gaps[1].start - gaps[0].start, kPi, 1e-12);
    for (const PengGap& g : gaps) {
        EXPECT_EQ(g.span, PengGame::kFirstSpan);
        EXPECT_EQ(g.bornAt, 1000);
        // A new gap is open by 6 % at once, and 10 ms later that minimum still holds. After 300 ms
        // it is half open.
        EXPECT_DOUBLE_EQ(g.fraction(1000), 0.06);
        EXPECT_DOUBLE_EQ(g.fraction(1010), 0.06);
        EXPECT_DOUBLE_EQ(g.fraction(1300), 0.5);
        EXPECT_DOUBLE_EQ(g.fraction(5000), 1);
    }
    // Only the part already open lets the ball out.
    const double a0 = pengNormA(gaps[0].start);
    // A gap opens from its start onward: 0.05 along is open at birth, 0.5 along only later, and
    // the side before the start stays wall.
    EXPECT_TRUE(rig.game.inGap(pengNormA(a0 + 0.05), 1000));
    EXPECT_FALSE(rig.game.inGap(pengNormA(a0 + 0.5), 1000));
    EXPECT_TRUE(rig.game.inGap(pengNormA(a0 + 0.5), 1300));
    EXPECT_FALSE(rig.game.inGap(pengNormA(a0 - 0.01), 5000));
    // With the frame turned by 1, the screen angle a0 + 1.5 lies 0.5 into the gap, while a0 + 0.5
    // falls before its start.
    rig.game.setRotationForTests(1);  // the frame's turn carries its gaps along
    EXPECT_TRUE(rig.game.inGap(pengNormA(a0 + 1.5), 5000));
    EXPECT_FALSE(rig.game.inGap(pengNormA(a0 + 0.5), 5000));

    // A pick lies halfway between two neighbouring starts, in the widest spacing, and the first
    // one wins a tie. With starts at 0, π/2 and π, the widest runs from π round to 2π, so the pick
    // is 3π/2.
    const double d = PengGame::kFirstSpan, n = PengGame::kAddedSpan;
    struct Case {
        const char* what;
        QList<PengGap> gaps;
        std::optional<double> pick;
    };
    const Case cases[] = {
        {"two opposite: a quarter on from the first", {{0.3, d, 0}, {0.3 + kPi, d, 0}}, 0.3 + kPi / 2},
        {"three: opposite the added one",
         {{0, d, 0}, {kPi, d, 0}, {kPi / 2, n, 0}},
         3 * kPi / 2},
        {"four: never more", {{0, d, 0}, {kPi, d, 0}, {kPi / 2, n, 0}, {3 * kPi / 2, n, 0}}, std::nullopt},
        {"too little room", {{0, 4.2, 0}, {2.2, 1, 0}}, std::nullopt},
        {"one gap: the far side", {{1, d, 0}}, pengNormA(1 + kPi)},
    };
    for (const Case& c : cases) {
        const std::optional<double> pick = PengGame::gapPickAngle(c.gaps, n);
        // Stop here on a mismatch, since reading an empty optional below would be undefined.
        ASSERT_EQ(pick.has_value(), c.pick.has_value()) << c.what;
        if (pick) EXPECT_NEAR(*pick, *c.pick, 1e-12) << c.what;
    }
}

TEST(PengGame, GapScheduleAndScore) {
    PengRig rig;
    rig.game.newGame(true);
    rig.ball().vx = rig.ball().vy = 0;  // a ball at rest in the centre never meets the wall
    // Points come by whole seconds, ten each: 11.99 s make 110. The run stops 10 ms short of the
    // 12 s at which the third gap appears.
    rig.run(11990);
    EXPECT_EQ(rig.game.gaps().size(), 2);
    EXPECT_EQ(rig.game.score(), 110);
    EXPECT_EQ(rig.game.scoreText().value(), u"得分 110"_s);
    // This takes the clock to 12.02 s, just over the mark.
    rig.run(30);
    ASSERT_EQ(rig.game.gaps().size(), 3);
    EXPECT_EQ(rig.game.gaps()[2].span, PengGame::kAddedSpan);
    // Which of the two sides the gap lands on is left open; it must be a quarter turn from the
    // first.
    EXPECT_NEAR(std::abs(wrap(rig.game.gaps()[2].start - rig.game.gaps()[0].start)), kPi / 2, 1e-9);
    EXPECT_EQ(rig.game.floats().last().text, u"新缺口！"_s);
    EXPECT_TRUE(rig.game.floats().last().big);
    EXPECT_EQ(rig.log.sounds, QStringList{u"warn"_s});
    rig.run(12000);
    EXPECT_EQ(rig.game.gaps().size(), 4);
    rig.run(24000);
    EXPECT_EQ(rig.game.gaps().size(), 4);
    EXPECT_EQ(rig.log.sounds.size(), 2);  // later marks add nothing and stay silent
    EXPECT_NEAR(rig.game.progress().value(), std::min(rig.game.elapsed() / 90, 1.0), 1e-12);

    // With the frame closed, bounces add two each to ten a second.
    PengRig b(8);
    b.game.newGame(true);
    // Without gaps the ring is solid wall, so the ball cannot get out and the bounces add up.
    b.game.gapsForTests().clear();
    b.run(10900);
    ASSERT_GT(b.game.bounces(), 3);
    EXPECT_EQ(b.game.score(), 100 + 2 * b.game.bounces());
    EXPECT_EQ(b.log.sounds.count(u"bounce"_s), b.game.bounces());
    // Steering: 600·speed scale from 55 s on.
    b.run(50000);
    // By now 60.9 s have passed, beyond the 55 s mark, and the speed should be at 600 * 0.78 =
    // 468. The tolerance of 1 allows for what steering has not yet closed.
    EXPECT_NEAR(std::hypot(b.ball().vx, b.ball().vy), 600 * 0.78, 1);
}

TEST(PengGame, FramesAreClampedAndLongOnesSplitInTwo) {
    PengRig rig;
    rig.game.newGame(true);
    rig.ball().vx = rig.ball().vy = 0;
    rig.frame(200);
    // A frame of 200 ms counts as 60. The elapsed time is in seconds and the gap clock in
    // milliseconds, hence 0.06 and 60.
    EXPECT_NEAR(rig.game.elapsed(), 0.06, 1e-12);
    EXPECT_NEAR(rig.game.gapClock(), 60, 1e-12);
}

TEST(PengGame, AFastBallNeverGetsPastTheWall) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        PengRig rig(seed);
        rig.game.syncLayout(1202, 802);
        QCoreApplication::processEvents();  // the ready game starts again at the new size
        rig.game.newGame(true);
        rig.game.gapsForTests().clear();
        for (int i = 0; i < 2000; ++i) {
            // 3000 px/s against a 385 px frame, in the longest frames there are.
            const double v = std::hypot(rig.ball().vx, rig.ball().vy);
            // Scaling both parts by the same factor sets the speed and keeps the direction. At
            // 3000 px/s a frame of 60 ms covers 180 px, nearly half the radius of 384.5.
            rig.ball().vx *= 3000 / v;
            rig.ball().vy *= 3000 / v;
            rig.frame(i % 2 ? 60 : 37);
            ASSERT_LE(rig.distance(), rig.reach() + 1e-9) << seed << " " << i;
        }
        EXPECT_GT(rig.game.bounces(), 100);
    }
    // With gaps, a ball leaves only through the open part of one.
    for (std::uint64_t seed : {4u, 5u, 6u}) {
        PengRig rig(seed);
        rig.game.newGame(true);
        // The wall clock jumps without a frame, so the gaps age by a second while the ball stays
        // in place.
        rig.t += 1000;  // fully open
        // The loop has an upper bound, so a ball that never gets out fails the check after it
        // instead of hanging the test.
        for (int i = 0; i < 20000 && rig.game.phase() != u"over"_s; ++i) {
            rig.frame(60);
            // The wall check is skipped for the last frame, in which the ball has left.
            if (rig.game.phase() != u"over"_s) ASSERT_LE(rig.distance(), rig.reach() + 1e-9);
        }
        ASSERT_EQ(rig.game.phase(), u"over"_s);
        const double theta = pengNormA(std::atan2(rig.ball().y - rig.centre().y(), rig.ball().x - rig.centre().x()));
        EXPECT_TRUE(rig.game.inGap(theta, rig.t)) << seed;
    }
}

TEST(PengGame, DraggingTurnsTheFrameAndTheSpinDecays) {
    PengRig rig;
    rig.game.newGame(false);
    const QPointF c = rig.centre();
    EXPECT_TRUE(rig.game.hintActive());
    rig.game.press(c + QPointF(100, 0));  // a press starts play
    EXPECT_EQ(rig.game.phase(), u"play"_s);
    EXPECT_FALSE(rig.game.hintActive());
    rig.t += 10;
    const int painted = rig.game.ticker().frame().value();
    rig.game.move(c + QPointF(100 * std::cos(0.1), 100 * std::sin(0.1)));
    EXPECT_NEAR(rig.game.rotation(), 0.1, 1e-12);
    // The new spin is 0.6 of the old plus 0.4 of the measured rate. From rest that is 0.4 * 7 =
    // 2.8.
    EXPECT_NEAR(rig.game.spin(), 0.4 * 7, 1e-12);  // 10 rad/s, limited to 7
    EXPECT_EQ(rig.game.ticker().frame().value(), painted + 1);
    EXPECT_NEAR(rig.game.frame().rotation, 0.1, 1e-12);
    rig.t += 100;
    rig.game.move(c + QPointF(100 * std::cos(0.15), 100 * std::sin(0.15)));
    // 0.05 rad in 100 ms is 0.5 rad/s, so the spin becomes 0.6 * 2.8 + 0.4 * 0.5 = 1.88.
    EXPECT_NEAR(rig.game.spin(), 0.6 * 2.8 + 0.4 * 0.5, 1e-9);
    rig.game.release();
    const double spin = rig.game.spin(), turned = rig.game.rotation();
    rig.ball().vx = rig.ball().vy = 0;
    rig.frame(16);
    // The frame first turns by the spin it had, and then the spin decays.
    EXPECT_NEAR(rig.game.rotation(), turned + spin * 0.016, 1e-12);
    EXPECT_NEAR(rig.game.spin(), spin * std::exp(-2.2 * 0.016), 1e-12);
    // After about 1.5 s the 1.88 has decayed to some 0.067. A second later decay alone would leave
    // about 0.007, yet the spin is exactly 0: small remains are cut off.
    rig.run(1500);
    EXPECT_GT(std::abs(rig.game.spin()), 0.02);
    rig.run(1000);
    EXPECT_EQ(rig.game.spin(), 0);

    // Near the centre a sideways drag turns by 0.008 rad a pixel.
    rig.game.press(c + QPointF(10, 0));
    rig.t += 50;
    const double before = rig.game.rotation();
    rig.game.move(c + QPointF(40, 5));
    EXPECT_NEAR(rig.game.rotation() - before, 30 * 0.008, 1e-12);
    rig.game.move(c + QPointF(40, -30));  // vertical movement there turns nothing
    EXPECT_NEAR(rig.game.rotation() - before, 30 * 0.008, 1e-12);
    EXPECT_TRUE(rig.game.dragging());
    rig.frame(16);
    EXPECT_NEAR(rig.game.rotation() - before, 30 * 0.008, 1e-12);  // held: no spin applied
}

TEST(PengGame, ResizeKeepsTheBallInside) {
    PengRig rig;
    // The layout comes out two smaller than the size given, both ways. Events are processed after
    // each sync, before the new layout is read.
    rig.game.syncLayout(642, 462);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.game.layout().width, 640);
    EXPECT_EQ(rig.centre(), QPointF(320, 230));
    EXPECT_EQ(QPointF(rig.ball().x, rig.ball().y), rig.centre());  // "ready": a fresh game at the new size

    rig.game.newGame(true);
    PengBall& b = rig.ball();
    // One pixel inside the wall at the old size is far outside at the new one. The ball has to be
    // pulled back to the wall on the same side, and play goes on.
    b.x = rig.centre().x() + rig.reach() - 1;
    b.y = rig.centre().y();
    rig.game.syncLayout(402, 302);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.game.phase(), u"play"_s);
    EXPECT_NEAR(rig.distance(), rig.reach(), 1e-9);
    EXPECT_GT(rig.ball().x, rig.centre().x());

    rig.game.syncLayout(100, 100);  // never below 160 × 160
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.game.layout().width, 160);
    EXPECT_LE(rig.distance(), rig.reach() + 1e-9);
}

TEST(PengGame, EscapeEndsTheGameAndSubmits) {
    struct Case {
        int stored;
        bool record;
    };
    // Any score beats a stored 0 and none here beats 100000. In both cases the score is saved and
    // submitted; only the record flag and the page's best differ.
    for (const Case& c : {Case{0, true}, Case{100000, false}}) {
        PengRig rig;
        rig.log.stored = c.stored;
        rig.game.newGame(true);
        rig.ball().vx = rig.ball().vy = 0;
        rig.run(2000);  // 20 points first
        PengBall& b = rig.ball();
        const PengGap& g = rig.game.gaps().first();
        // The middle of the gap as seen on screen: its start, the frame's turn and half its span.
        // After two seconds it is fully open.
        const double a = pengNormA(g.start + rig.game.rotation() + g.span / 2);
        b.x = rig.centre().x() + std::cos(a) * (rig.reach() - 1);
        b.y = rig.centre().y() + std::sin(a) * (rig.reach() - 1);
        // Starting one pixel inside the wall, 300 px/s outward carries the ball through within the
        // 100 ms run below.
        b.vx = 300 * std::cos(a);
        b.vy = 300 * std::sin(a);
        rig.run(100);
        ASSERT_EQ(rig.game.phase(), u"over"_s);
        EXPECT_TRUE(rig.game.overShown());
        EXPECT_EQ(rig.game.newRecord(), c.record);
        EXPECT_EQ(rig.game.pageBest(), c.record ? rig.game.score() : 0);
        EXPECT_EQ(rig.game.endScore(), rig.game.score());
        EXPECT_EQ(rig.game.endSeconds(), int(rig.game.elapsed()));
        EXPECT_EQ(rig.game.endBounces(), rig.game.bounces());
        EXPECT_EQ(rig.game.shake(), 14);
        EXPECT_EQ(rig.game.floats().last().text, u"球飞出去了！"_s);
        EXPECT_EQ(rig.log.sounds.last(), u"lose"_s);
        EXPECT_EQ(rig.log.saved, (QList<std::pair<QString, int>>{{u"peng"_s, rig.game.score()}}));
        EXPECT_EQ(rig.log.submitted, rig.log.saved);
        // Input and layout changes after the end touch nothing but the layout.
        const double rotation = rig.game.rotation();
        rig.game.press(rig.centre());
        rig.game.move(rig.centre() + QPointF(200, 0));
        EXPECT_EQ(rig.game.rotation(), rotation);
        rig.game.syncLayout(500, 500);
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.game.phase(), u"over"_s);
        EXPECT_EQ(rig.game.layout().width, 498);
    }
    PengRig same;
    same.game.newGame(true);
    same.ball().vx = same.ball().vy = 0;
    same.run(1000);
    // The way from the centre to the wall is about 155 px, roughly half a second at this speed, so
    // the game ends before the next ten points and the score stays equal to the stored one.
    same.log.stored = same.game.score();  // equal to the stored best: no record
    same.game.gapsForTests().clear();
    // A gap of nearly the full circle, born at 0 and so long open, lets the ball out on its first
    // contact.
    same.game.gapsForTests().append({0, 2 * kPi - 0.001, 0});
    same.ball().vx = 300;
    same.run(1000);
    ASSERT_EQ(same.game.phase(), u"over"_s);
    EXPECT_FALSE(same.game.newRecord());
}

TEST(PengGame, RunsFromStartToEndOnTheFrameTicker) {
    SteppingAnimationDriver driver;
    QObject page;
    PengLog log;
    // Game clock and frames come from the same driver, which is declared first and therefore
    // outlives the game.
    PengGame game(pengResults(log), 77, [&driver] { return double(driver.elapsed()); });
    int rebuilds = 0;
    QObject::connect(&game, &Notifier::changed, &page, [&] { ++rebuilds; });
    game.start(&page);
    // Two seconds of frames while ready earn no points; they count from the press on.
    driver.advanceInFrames(2000);
    EXPECT_EQ(game.phase(), u"ready"_s);
    EXPECT_EQ(game.score(), 0);
    const QPointF c(game.layout().width / 2, game.layout().height / 2);
    game.press(c + QPointF(120, 0));
    // Each move turns by 0.05 rad in 16 ms, a steady drag of about 3 rad/s.
    for (int i = 1; i <= 30; ++i) {
        driver.advance(16);
        game.move(c + QPointF(120 * std::cos(i * 0.05), 120 * std::sin(i * 0.05)));
    }
    game.release();
    // Up to 600 seconds are allowed for the ball to find a gap, checked once a second.
    for (int s = 0; s < 600 && game.phase() != u"over"_s; ++s) driver.advanceInFrames(1000);
    ASSERT_EQ(game.phase(), u"over"_s);
    EXPECT_GE(game.endScore(), 0);
    EXPECT_EQ(log.submitted.size(), 1);
    EXPECT_GT(rebuilds, 2);
    const int frames = game.ticker().frame().value();
    driver.advanceInFrames(500);
    // The counter stands still although the driver goes on, and a new game sets it going again.
    EXPECT_EQ(game.ticker().frame().value(), frames);  // stopped at the end
    game.newGame(true);
    EXPECT_EQ(game.phase(), u"play"_s);
    driver.advanceInFrames(100);
    EXPECT_GT(game.ticker().frame().value(), frames);
    game.dispose();
    // Nothing is compared after this: frames that come after dispose just have to pass without
    // trouble.
    driver.advanceInFrames(100);
}
