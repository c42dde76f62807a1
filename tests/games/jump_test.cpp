/*
 * Plays the jump game without real time: a rig supplies both the game's clock and its frame times,
 * and a log stands behind the result callbacks. A jump is charged by moving the clock between
 * press and release, then flown frame by frame until the phase changes. Some tests keep the
 * generated path and replay its random draws; others swap in hand-placed blocks so that distances,
 * scores and combos can be worked out. The last test runs the game on its own ticker, with an
 * animation driver advancing both clock and frames.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <cmath>
#include <limits>

#include "games/jump_game.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace {

// The test sets stored, which is what the game reads as the saved best. Saving only appends to the
// log and leaves stored alone, so later games on the same rig read the same saved best.
struct JumpLog {
    QStringList sounds;
    QStringList tones;
    QList<std::pair<QString, int>> saved, submitted;
    int stored = 0;
};

// The callbacks hold a reference to the log, so it has to outlive the game built from them.
GameResults jumpResults(JumpLog& log) {
    GameResults r;
    r.play = [&log](const QString& s) { log.sounds.append(s); };
    r.tone = [&log](double s, double hz, double vol, const QString& type, std::optional<double> slide) {
        // A tone without a slide is logged with 0 as its last number.
        log.tones.append(u"%1 %2 %3 %4 %5"_s.arg(s).arg(hz).arg(vol).arg(type).arg(slide.value_or(0)));
    };
    r.localBest = [&log](const QString&) { return log.stored; };
    r.saveLocalBest = [&log](const QString& k, int s) { log.saved.append({k, s}); };
    r.submitScore = [&log](const QString& k, int s, bool) { log.submitted.append({k, s}); };
    return r;
}

// Charge time for a jump of d px.
double holdFor(double d) { return (d - 42) / 280 * JumpGame::kFullChargeMs; }

struct JumpRig {
    // Members are built in declaration order, so log and t must stay above game, which receives
    // references to both. The clock captures this, so a copied or moved rig would still read the
    // clock of the old one.
    explicit JumpRig(std::uint64_t seed = 7) : game(jumpResults(log), seed, [this] { return t; }) {}
    JumpLog log;
    double t = 1000;
    microseconds elapsed{0};
    JumpGame game;

    // Advances the game's clock and the frame time together; 16 ms add 16 to t and 16000
    // microseconds to elapsed.
    void frame(double ms) {
        t += ms;
        elapsed += microseconds(std::llround(ms * 1000));
        game.onFrame(elapsed);
    }
    void run(double ms) {
        // The last frame takes what remains: 450 ms are 28 frames of 16 ms and one of 2 ms.
        for (; ms > 0; ms -= 16) frame(std::min(ms, 16.0));
    }
    // A jump that ends `offset` px past the next block's centre.
    void jumpPast(double offset) {
        // The summed differences equal the distance along the jump axis as long as the player is
        // level with the block on the other axis.
        const JumpBlock& next = game.blocks()[game.cur() + 1];
        jump(std::abs(next.x - game.player().x()) + std::abs(next.y - game.player().y()) + offset);
    }
    // Charges for a jump of d px, then flies until the jump is done.
    void jump(double d) {
        game.pressDown();
        // Only the clock moves while charging; no frame is needed. Distance grows evenly with the
        // charge, from 42 px at none to 42 + 280 = 322 px at full, so 182 px need half a charge.
        t += holdFor(d);
        game.pressUp();
        while (game.phase() == u"fly"_s) frame(16);
    }
};

// Height and style are fixed, so the tests that use these blocks depend only on position, size and
// special.
JumpBlock box(double x, double y, double half, int axis = 0, const QString& special = {}) {
    JumpBlock b;
    b.x = x;
    b.y = y;
    b.half = half;
    b.height = 30;
    b.style.kind = u"box"_s;
    b.style.pattern = u"inset"_s;
    b.special = special;
    b.axis = axis;
    return b;
}

}  // namespace

TEST(JumpGame, GeneratorDrawsInItsFixedOrder) {
    const std::uint64_t seed = 12345;
    JumpRig rig(seed);
    rig.game.newGame();

    // Replay the draws: the start block's style, then per block half, gap,
    // special, style (redrawn while the pattern repeats), height.
    GameRandom ref(seed);
    const QList<JumpStyle> styles = JumpGame::jumpStyles(identityOf(u"gjump"_s));
    // The start block's style uses up a draw too. Leaving it out would shift everything after it.
    QString lastPattern = styles[ref.nextInt(12)].pattern;
    const QList<JumpBlock>& blocks = rig.game.blocks();
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].x, 0);
    EXPECT_EQ(blocks[0].half, 56);
    EXPECT_EQ(blocks[0].height, 34);
    EXPECT_EQ(blocks[0].style.pattern, lastPattern);
    for (int i = 1; i < 3; ++i) {
        const double half = 34 + 28 * ref.nextDouble();
        const double gap = 96 + 150 * ref.nextDouble();
        // Drawn for plain blocks as well, so the number of draws does not depend on the outcome.
        const double r3 = ref.nextDouble();
        JumpStyle style;
        // Redraws use up a varying number of values, so the replay has to loop in the same way to
        // stay in step.
        do style = styles[ref.nextInt(12)];
        while (style.pattern == lastPattern);
        lastPattern = style.pattern;
        const double height = 24 + 22 * ref.nextDouble();
        const JumpBlock& b = blocks[i];
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(b.half, half);
        // Wide neighbours push the gap out: after the start block (half 56), a half of 60 needs 56
        // + 60 + 10 = 126 px, even if 100 was drawn.
        const double dist = std::max(gap, blocks[i - 1].half + half + 10);
        // Only one coordinate changes from block to block, so adding both differences gives the
        // distance.
        EXPECT_DOUBLE_EQ(b.x - blocks[i - 1].x + b.y - blocks[i - 1].y, dist);
        EXPECT_EQ(b.axis, i == 1 ? 0 : 1);
        // One draw decides: below 0.09 is music, from there to 0.17 is manhole, the rest is plain.
        EXPECT_EQ(b.special, r3 < 0.09 ? u"music"_s : r3 < 0.17 ? u"manhole"_s : QString());
        EXPECT_EQ(b.style, style);
        EXPECT_DOUBLE_EQ(b.height, height);
    }
    EXPECT_EQ(rig.game.nextAxis(), 0);
}

TEST(JumpGame, PathStaysInsideItsBoundsAndTurnsAtEveryBlock) {
    JumpRig rig(99);
    rig.game.newGame();
    int specials = 0;
    for (int n = 0; n < 300; ++n) {
        // Land dead centre every time: the path keeps growing one block ahead.
        const JumpBlock& next = rig.game.blocks()[rig.game.cur() + 1];
        // A copy, since the jump moves the player.
        const QPointF p = rig.game.player();
        rig.jump(std::abs(next.x - p.x()) + std::abs(next.y - p.y()));
        ASSERT_EQ(rig.game.phase(), u"ready"_s) << n;
        // Landing raises cur at once, while old blocks are dropped only by the next frame, so cur
        // may be one too high in between.
        EXPECT_LE(rig.game.cur(), JumpGame::kBlocksBehind + 1);
        rig.frame(16);  // the next frame trims
        EXPECT_LE(rig.game.cur(), JumpGame::kBlocksBehind);
        const QList<JumpBlock>& bl = rig.game.blocks();
        const JumpBlock& a = bl[bl.size() - 2];
        const JumpBlock& b = bl.last();
        const double dist = b.x - a.x + b.y - a.y;
        // The drawn gap runs from 96 to 96 + 150 = 246. Large blocks can only lengthen a short
        // one: two halves of 60 need at least 130.
        EXPECT_GE(dist, 96 - 1e-9);
        EXPECT_LE(dist, std::max(246.0, a.half + b.half + 10));
        EXPECT_GE(dist, a.half + b.half + 10 - 1e-9);  // footprints never touch
        EXPECT_NE(a.axis, b.axis);
        EXPECT_FALSE(a.style.pattern == b.style.pattern) << n;
        if (!b.special.isEmpty()) ++specials;
    }
    // 17 % of 300 is 51, well inside both bounds.
    EXPECT_GT(specials, 20);  // about 17 %
    EXPECT_LT(specials, 90);
    EXPECT_EQ(rig.game.combo(), 300);
}

TEST(JumpGame, LandingOutcomes) {
    // The start, the jump and the special are inputs; the remaining fields are expected after the
    // landing.
    struct Case {
        const char* what;
        double startY, jump;
        QString special;
        int cur, score, combo;
        QString phase, floatText, sound;
        int particles;
    };
    const Case cases[] = {
        {"centre", 0, 200, {}, 1, 2, 1, u"ready"_s, u"+2 完美"_s, u"match"_s, 10},
        {"edge", 0, 235, {}, 1, 1, 0, u"ready"_s, u"+1"_s, u"eat"_s, 0},
        {"box corner counts as a square", 40, 235, {}, 1, 1, 0, u"ready"_s, u"+1"_s, u"eat"_s, 0},
        {"a special block is round", 40, 235, u"manhole"_s, 0, 0, 0, u"fall"_s, {}, {}, 0},
        {"block after next", 0, 322, {}, 2, 1, 0, u"ready"_s, u"+1"_s, u"eat"_s, 0},
        {"short onto the current block", 0, 42, {}, 0, 0, 0, u"ready"_s, {}, {}, 0},
        {"miss", 0, 120, {}, 0, 0, 0, u"fall"_s, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JumpRig rig;
        rig.game.newGame();
        // Has to follow newGame(), which lays out a path of its own. The first block ends at x =
        // 56 and the second spans 160 to 240, so a jump of 120 drops between them, 235 lands 35 px
        // off centre and 322 comes within 8 px of the third block's centre.
        rig.game.blocksForTests() = {box(0, 0, 56), box(200, 0, 40, 0, c.special), box(330, 0, 40)};
        rig.game.placePlayerForTests(0, c.startY);
        // Drops what newGame() logged, so only the sounds of this jump are looked at.
        rig.log.sounds.clear();
        rig.jump(c.jump);
        EXPECT_EQ(rig.game.phase(), c.phase);
        EXPECT_EQ(rig.game.cur(), c.cur);
        EXPECT_EQ(rig.game.score(), c.score);
        EXPECT_EQ(rig.game.combo(), c.combo);
        EXPECT_EQ(rig.game.scoreLabel().value(), u"分数 "_s + QString::number(c.score));
        EXPECT_EQ(rig.game.floats().isEmpty() ? QString() : rig.game.floats().last().text, c.floatText);
        EXPECT_EQ(rig.game.particles().size(), c.particles);
        EXPECT_EQ(rig.log.sounds.contains(c.sound), !c.sound.isEmpty());
        // Every jump makes this one tone, whether it lands or falls.
        EXPECT_EQ(rig.log.tones, QStringList{u"0.07 520 0.13 square 760"_s});
        if (c.phase == u"ready"_s) {
            // Standing inside the block, camera heading for its centre.
            const JumpBlock& b = rig.game.blocks()[rig.game.cur()];
            EXPECT_LE(std::abs(rig.game.player().x() - b.x), b.half - 3);
            EXPECT_DOUBLE_EQ(rig.game.pz(), b.height);
            // The camera works in the sum and the difference of the coordinates, the two values
            // that project() uses for height and width. For the block at (200, 0) both are 200.
            EXPECT_DOUBLE_EQ(rig.game.camUTarget(), b.x + b.y);
            EXPECT_DOUBLE_EQ(rig.game.camVTarget(), b.x - b.y);
            // A next block must exist after any landing. Landing on the third of three blocks
            // therefore has to extend the path.
            EXPECT_GE(rig.game.blocks().size(), rig.game.cur() + 2);
        }
    }
}

TEST(JumpGame, CentreHitsInARowBuildACombo) {
    JumpRig rig;
    rig.game.newGame();
    QList<JumpBlock> path;
    for (int i = 0; i < 6; ++i) path.append(box(200 * i, 0, i == 0 ? 56 : 40));
    rig.game.blocksForTests() = path;
    QStringList texts;
    QList<int> scores;
    // Three centre hits reach x = 600. The 230 lands at 830, 30 px past the centre, and clears the
    // combo; the 170 then reaches 1000, a centre again. The last two only work out if a landing
    // keeps its offset instead of snapping to the centre.
    for (double d : {200.0, 200.0, 200.0, 230.0, 170.0}) {
        rig.jump(d);
        texts.append(rig.game.floats().last().text);
        scores.append(rig.game.score());
    }
    EXPECT_EQ(texts, (QStringList{u"+2 完美"_s, u"+4 连击"_s, u"+6 连击"_s, u"+1"_s, u"+2 完美"_s}));
    // The bonus is twice the current combo, 2 + 4 + 6 = 12. The edge landing adds 1 and the new
    // combo starts again at 2.
    EXPECT_EQ(scores, (QList<int>{2, 6, 12, 13, 15}));
    EXPECT_TRUE(rig.game.floats().last().strong);
    EXPECT_EQ(rig.game.combo(), 1);
    EXPECT_EQ(rig.game.bestCombo(), 3);
}

TEST(JumpGame, StayBonusPaysOnceAndOnlyWhileStandingStill) {
    JumpRig rig;
    rig.game.newGame();
    rig.game.blocksForTests() = {box(0, 0, 56), box(200, 0, 40, 0, u"music"_s), box(400, 0, 40, 0, u"manhole"_s),
                                 box(600, 0, 40)};
    rig.jump(200);
    ASSERT_TRUE(rig.game.staying());
    EXPECT_EQ(rig.game.score(), 2);
    rig.run(1000);
    // The stay takes two seconds, so one second is half of it.
    EXPECT_NEAR(rig.game.frame().stayProgress, 0.5, 0.05);
    rig.run(1100);
    EXPECT_FALSE(rig.game.staying());
    EXPECT_TRUE(rig.game.blocks()[1].claimed);
    // 2 for the centre landing and 30 for the stay.
    EXPECT_EQ(rig.game.score(), 32);
    EXPECT_EQ(rig.game.floats().last().text, u"+30 ♪"_s);
    EXPECT_EQ(rig.game.particles().size(), 14);  // the landing's ten are gone
    EXPECT_EQ(rig.game.combo(), 1);  // untouched

    // The shortest jump goes from 200 to 242, 2 px beyond the block's half of 40, and must still
    // count as landing on it.
    rig.jump(42);  // back onto the same block: claimed, nothing more
    EXPECT_EQ(rig.game.cur(), 1);
    EXPECT_FALSE(rig.game.staying());
    rig.run(2500);
    EXPECT_EQ(rig.game.score(), 32);

    // A charge begun before the two seconds are up forfeits the wait.
    rig.jumpPast(0);
    ASSERT_EQ(rig.game.cur(), 2);
    ASSERT_TRUE(rig.game.staying());
    const int before = rig.game.score();
    rig.run(1000);
    rig.game.pressDown();
    // Together with the first second this is 2500 ms on the block, more than the stay needs, yet
    // nothing is paid during a charge.
    rig.run(1500);
    EXPECT_EQ(rig.game.phase(), u"charge"_s);
    EXPECT_FALSE(rig.game.blocks()[2].claimed);
    EXPECT_EQ(rig.game.score(), before);
}

TEST(JumpGame, FallEndsTheGameAndSavesTheBest) {
    struct Case {
        const char* what;
        int stored, pageBestBefore, score;
        bool record;
    };
    // Three games on one page, each ending right after its scoring jumps.
    JumpRig rig;
    rig.log.stored = 5;
    const Case cases[] = {
        {"below the stored best", 5, 0, 2, false},
        {"above both", 5, 2, 7, true},
        {"above the stored best, below the page's", 5, 7, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.game.newGame();
        EXPECT_EQ(rig.game.pageBest(), c.pageBestBefore);
        QList<JumpBlock> path = {box(0, 0, 56)};
        // Seven plain landings end on block 7, so block 8 is needed as the target that jumpPast()
        // reads.
        for (int i = 1; i <= 8; ++i) path.append(box(200 * i, 0, 40));
        rig.game.blocksForTests() = path;
        // Plain landings score 1 each, a centre landing 2.
        int points = 0;
        // A score of 6 is one centre landing and four plain ones; 7 is seven plain ones, each 30
        // px past the centre.
        if (c.score % 2 == 0) rig.jumpPast(0), points = 2;
        while (points < c.score) rig.jumpPast(30), ++points;
        ASSERT_EQ(rig.game.score(), c.score);
        // From a centre this ends 60 px out and from an offset of 30 it ends 90 px out. The block
        // reaches 40 and the next starts at 160, so both fall.
        rig.jump(60);  // short of the next block and off the current one
        ASSERT_EQ(rig.game.phase(), u"fall"_s);
        rig.log.sounds.clear();
        const double z = rig.game.pz();
        // Still falling after 450 ms and over by 950 ms, so the checks in between see the fall
        // itself.
        rig.run(450);
        EXPECT_LT(rig.game.pz(), z);
        EXPECT_GT(rig.game.frame().tilt, 0.5);
        EXPECT_FALSE(rig.game.over());
        rig.run(500);
        EXPECT_TRUE(rig.game.over());
        EXPECT_EQ(rig.game.phase(), u"over"_s);
        // A record has to beat both the saved best and the page's: 6 beats the saved 5 but not the
        // 7 of the game before.
        EXPECT_EQ(rig.game.newRecord(), c.record);
        EXPECT_EQ(rig.log.sounds, QStringList{u"lose"_s});
        // The score is handed over after every game, record or not, so the receiver has to decide
        // whether it is a best.
        EXPECT_EQ(rig.log.saved.last(), std::make_pair(u"jump"_s, c.score));
        EXPECT_EQ(rig.log.submitted.last(), std::make_pair(u"jump"_s, c.score));
        rig.game.pressDown();  // no presses after the end
        EXPECT_EQ(rig.game.phase(), u"over"_s);
    }
    EXPECT_EQ(rig.log.submitted.size(), 3);
    EXPECT_EQ(rig.game.best(), 7);

    // A new game during a flight drops it; nothing is saved for it.
    rig.game.newGame();
    rig.game.pressDown();
    rig.t += 300;
    rig.game.pressUp();
    rig.frame(16);
    rig.game.newGame();
    EXPECT_FALSE(rig.game.fly());
    EXPECT_EQ(rig.game.phase(), u"ready"_s);
    EXPECT_EQ(rig.game.player(), QPointF(0, 0));
    EXPECT_EQ(rig.log.submitted.size(), 3);
}

TEST(JumpGame, SpaceKeyChargesAndFocusLossReleases) {
    JumpRig rig;
    rig.game.newGame();
    EXPECT_FALSE(rig.game.onKey(0x41, true, false));  // other keys pass on
    EXPECT_TRUE(rig.game.onKey(32, true, false));
    EXPECT_EQ(rig.game.phase(), u"charge"_s);
    EXPECT_FALSE(rig.game.fresh());
    rig.run(675);
    EXPECT_NEAR(rig.game.charge(), 0.5, 0.02);
    // The squash follows the charge: about 0.79 at half and 0.58 at full.
    EXPECT_NEAR(rig.game.frame().scaleY, 1 - 0.42 * rig.game.charge(), 1e-9);
    EXPECT_TRUE(rig.game.frame().charging);
    EXPECT_TRUE(rig.game.onKey(32, true, true));  // repeats do nothing
    rig.run(2000);
    EXPECT_EQ(rig.game.charge(), 1);  // holding longer adds nothing
    EXPECT_TRUE(rig.game.onKey(32, false, false));
    ASSERT_EQ(rig.game.phase(), u"fly"_s);
    EXPECT_DOUBLE_EQ(rig.game.fly()->x1, 322);
    // Longer jumps fly longer: 460 + 0.42 * 322 = 595.24 ms.
    EXPECT_DOUBLE_EQ(rig.game.fly()->dur, 460 + 0.42 * 322);
    // The key repeat above must not start the charge sound a second time.
    EXPECT_EQ(rig.log.sounds.count(u"jumpChargeStart"_s), 1);

    JumpRig focus;
    focus.game.newGame();
    focus.game.onKey(32, true, false);
    // No time has passed since the press, so the charge is 0 and the jump is the shortest one.
    focus.game.releaseKeyboardCharge();
    EXPECT_FALSE(focus.game.spaceHeld());
    EXPECT_EQ(focus.game.phase(), u"fly"_s);
    EXPECT_DOUBLE_EQ(focus.game.fly()->x1, 42);  // released at once
}

TEST(JumpGame, BoardSizeProjectionAndOpeningBlock) {
    // With no height limit the width stops at 360, and the height follows as 360 / 0.62.
    const QSizeF unbounded = JumpGame::boardSizeFor(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(unbounded.width(), 360);
    EXPECT_NEAR(unbounded.height(), 580.645, 0.001);
    JumpRig rig;
    EXPECT_EQ(rig.game.boardSize(), unbounded);  // what the view will report first
    // k = 360/700 on the phone board; heights are not scaled.
    const double k = 360.0 / 700;
    const QPointF p = JumpGame::project(100, 20, 30, unbounded, 0, 0);
    // For (100, 20) the difference is 80 and the sum 120, which gives about x = 215.4 and y =
    // 326.1 at height 30.
    EXPECT_NEAR(p.x(), 180 + 80 * 0.86 * k, 1e-9);
    EXPECT_NEAR(p.y(), 0.66 * unbounded.height() - 120 * 0.44 * k - 30, 1e-9);
    const QPointF wide = JumpGame::project(0, 0, 30, {1000, 1000 / 0.62}, 0, 0);
    EXPECT_NEAR(wide.y(), 0.66 * 1000 / 0.62 - 30, 1e-9);

    // The first identity change after opening: the "box"/"grid" start, +x first.
    rig.game.newGame();
    rig.game.setIdentity(identityOf(u"gjump"_s));
    EXPECT_EQ(rig.game.blocks()[0].style.kind, u"box"_s);
    EXPECT_EQ(rig.game.blocks()[0].style.pattern, u"grid"_s);
    EXPECT_EQ(rig.game.blocks()[1].axis, 0);
    EXPECT_EQ(rig.game.blocks()[2].axis, 1);
    // A copy, not a reference, or the comparison below would check the list against itself.
    const QList<JumpBlock> before = rig.game.blocks();
    rig.game.setIdentity(identityOf(u"gjump"_s));  // later ones change nothing
    EXPECT_EQ(rig.game.blocks()[1].x, before[1].x);
}

TEST(JumpGame, RunsFromStartToEndOnTheFrameTicker) {
    SteppingAnimationDriver driver;
    QObject page;
    JumpLog log;
    // The clock reads the driver that also produces the frames, so one advance moves both.
    JumpGame game(jumpResults(log), 4242, [&driver] { return double(driver.elapsed()); });
    game.start(&page);
    EXPECT_EQ(log.sounds.mid(0, 3), (QStringList{u"warmup"_s, u"warmupJumpCharge"_s, u"jumpChargeStop"_s}));
    game.setIdentity(identityOf(u"gjump"_s));
    driver.advanceInFrames(200);
    int jumps = 0;
    // Five clean jumps, then one that overshoots everything.
    while (!game.over()) {
        // Ends the loop if the overshooting jump should ever land, instead of playing on without
        // end.
        ASSERT_LT(jumps, 7);
        const JumpBlock& next = game.blocks()[game.cur() + 1];
        const double d = std::abs(next.x - game.player().x()) + std::abs(next.y - game.player().y());
        game.pressDown();
        driver.advanceInFrames(int(std::lround(holdFor(jumps < 5 ? d : 322))));
        game.pressUp();
        // Covers the longest flight of about 595 ms and the fall, which is over within 950 ms.
        driver.advanceInFrames(1700);
        ++jumps;
    }
    EXPECT_EQ(jumps, 6);
    EXPECT_GE(game.score(), 5);
    EXPECT_EQ(log.submitted.size(), 1);
    // The counter must stand still after the end and move again once newGame() restarts the
    // ticker.
    const int frames = game.ticker().frame().value();
    driver.advanceInFrames(500);
    EXPECT_EQ(game.ticker().frame().value(), frames);  // stopped after the end
    game.newGame();
    driver.advanceInFrames(100);
    EXPECT_GT(game.ticker().frame().value(), frames);
    game.dispose();
    EXPECT_EQ(log.sounds.last(), u"jumpChargeStop"_s);
}
