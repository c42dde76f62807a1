#include <gtest/gtest.h>

#include "games/ridezidaru/engine.h"

#include <cmath>
#include <numbers>
#include <set>

using namespace ridezidaru;

namespace {

constexpr double kDt = 1.0 / 60.0;

void ticks(Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.update(kDt);
}

// Level 1 with nothing on the water but what a test puts there.
Engine emptyPond(double petalX = 6.0, double petalY = 4.0) {
    Engine e(0);
    e.rocks.clear();
    e.reeds.clear();
    e.echoes.clear();
    e.currents.clear();
    e.vortices.clear();
    e.petals[0].x = petalX;
    e.petals[0].y = petalY;
    e.bay = {6.0, 17.0, 1.3};
    e.charges = e.maxCharges = 20;
    return e;
}

// A hand-made wave: one ray per direction (radians) from (x, y).
Wave rays(double x, double y, std::initializer_list<double> angles, double strength = 0.45, double range = 20,
          double speed = 4.6) {
    Wave w;
    w.strength = strength;
    w.range = range;
    w.speed = speed;
    for (double a : angles) {
        Ray r;
        r.x = x;
        r.y = y;
        r.dx = std::cos(a);
        r.dy = std::sin(a);
        w.rays.push_back(r);
    }
    return w;
}

int countSparks(const Engine& e, SparkKind k) {
    return int(std::count_if(e.sparks.begin(), e.sparks.end(), [&](const Spark& s) { return s.kind == k; }));
}

struct Counters {
    int settle = 0, strand = 0, win = 0, lose = 0;
    void bind(Engine& e) {
        e.onSettle = [this] { ++settle; };
        e.onStrand = [this] { ++strand; };
        e.onWin = [this] { ++win; };
        e.onLose = [this] { ++lose; };
    }
};

}  // namespace

TEST(Engine, LoadsTheRow) {
    Engine e(71);  // level 72: mixed petal sizes and every obstacle but vortices
    const LevelSpec& l = levelTable()[71];
    EXPECT_EQ(e.levelIndex, 71);
    EXPECT_EQ(e.charges, 31);
    EXPECT_EQ(e.maxCharges, 31);
    EXPECT_EQ(e.cellX, l.startX);
    EXPECT_EQ(e.bellX, l.startX + 0.5);
    EXPECT_EQ(e.bellY, l.startY + 0.5);
    ASSERT_EQ(e.petals.size(), 3);
    EXPECT_EQ(e.nextPetalId, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e.petals[i].id, i);
        EXPECT_DOUBLE_EQ(e.petals[i].radius, std::min(l.petals[i].size, 2.0) * 0.06 + 0.34);
        EXPECT_DOUBLE_EQ(e.petals[i].phase, (i + 1) * 2.399);
    }
    EXPECT_EQ(e.rocks.size(), 1);
    EXPECT_EQ(e.reeds.size(), 1);
    EXPECT_EQ(e.echoes.size(), 1);
    EXPECT_EQ(e.currents.size(), 1);
    EXPECT_EQ(e.status, GameStatus::playing);
    EXPECT_EQ(e.winTime, -1);
    EXPECT_TRUE(e.history.empty());

    Engine v(74);  // vortex row
    ASSERT_EQ(v.vortices.size(), 1);
    EXPECT_EQ(v.vortices[0].radius, 0.8);
    EXPECT_EQ(v.vortices[0].strength, 0.35);

    EXPECT_EQ(Engine(-3).levelIndex, 0);
    EXPECT_EQ(Engine(500).levelIndex, 77);
}

TEST(Engine, RefusedStepsCostNothing) {
    // Level 9: a rock at (4.5, 10.5) r 0.85, the bell at (2, 10), the petal at (6.5, 10.5).
    struct Case {
        const char* what;
        int dx, dy;
        std::function<void(Engine&)> setup;
    } cases[] = {
        {"zero", 0, 0, {}},
        {"too far", 2, 0, {}},
        {"into the rock", 1, 0, [](Engine& e) { e.cellX = 3; e.bellX = 3.5; }},
        {"into a reed", 1, 0, [](Engine& e) { e.reeds.push_back({3.5, 10.5, 0.3}); }},
        {"into a petal", 1, 0, [](Engine& e) { e.petals[0].x = 3.5; }},
        {"off the grid", -1, 0, [](Engine& e) { e.cellX = 0; e.bellX = 0.5; }},
        {"onto dry land", 0, -1, [](Engine& e) { e.cellX = 1; e.cellY = 2; }},
        {"while gliding", 0, 1, [](Engine& e) { e.moving = true; }},
        {"while holding a knock", 0, 1, [](Engine& e) { e.charging = true; }},
        {"without charges", 0, 1, [](Engine& e) { e.charges = 0; }},
        {"after the end", 0, 1, [](Engine& e) { e.status = GameStatus::lost; }},
    };
    for (const auto& c : cases) {
        Engine e(8);
        if (c.setup) c.setup(e);
        const qint64 charges = e.charges;
        EXPECT_FALSE(e.step(c.dx, c.dy)) << c.what;
        EXPECT_EQ(e.charges, charges) << c.what;
        EXPECT_TRUE(e.history.empty()) << c.what;
        EXPECT_EQ(e.steps, 0) << c.what;
    }
}

TEST(Engine, BellKeepsClearOfPetals) {
    // A size-1 petal (radius 0.4) blocks cell centres strictly closer than 0.78.
    Engine e = emptyPond();
    e.cellX = 5;
    e.cellY = 10;
    e.petals[0].x = 7.5 + 0.7801;
    e.petals[0].y = 10.5;
    EXPECT_TRUE(e.canWalkCell(7, 10));
    e.petals[0].x = 7.5 + 0.7799;
    EXPECT_FALSE(e.canWalkCell(7, 10));
    // Echo stones, currents, vortices and the bay never block.
    e.petals[0].x = 1;
    e.echoes.push_back({7.5, 10.5, 0.5});
    e.currents.push_back({7.5, 10.5, 1, 0.5, 0});
    e.vortices.push_back({7.5, 10.5});
    e.bay = {7.5, 10.5, 1.3};
    EXPECT_TRUE(e.canWalkCell(7, 10));
}

TEST(Engine, StepGlidesThenSendsAWave) {
    Engine e = emptyPond();
    e.cellX = 5;
    e.cellY = 10;
    e.bellX = e.fromX = e.toX = 5.5;
    e.bellY = e.fromY = e.toY = 10.5;
    ASSERT_TRUE(e.step(1, 1));  // diagonal: one step, one charge
    EXPECT_EQ(e.charges, 19);
    EXPECT_EQ(e.steps, 1);
    EXPECT_EQ(e.cellX, 6);
    EXPECT_EQ(e.cellY, 11);
    EXPECT_TRUE(e.moving);
    EXPECT_EQ(e.history.size(), 1);
    EXPECT_FALSE(e.step(0, 1));  // still gliding

    // The glide takes 0.13 s: 7 ticks still moving, the 8th arrives.
    ticks(e, 7);
    EXPECT_TRUE(e.moving);
    EXPECT_TRUE(e.waves.empty());
    EXPECT_GT(e.bellX, 5.5);
    EXPECT_LT(e.bellX, 6.5);
    ticks(e, 1);
    EXPECT_FALSE(e.moving);
    EXPECT_EQ(e.bellX, 6.5);
    EXPECT_EQ(e.bellY, 11.5);
    ASSERT_EQ(e.waves.size(), 1);
    const Wave& w = e.waves[0];
    EXPECT_EQ(w.rays.size(), 72);
    EXPECT_EQ(w.strength, 0.45);
    EXPECT_EQ(w.range, 7);
    EXPECT_EQ(w.speed, 4.6);
    EXPECT_FALSE(w.heavy);
    EXPECT_EQ(countSparks(e, SparkKind::water), 8);  // the arrival's and the wave's bursts
}

TEST(Engine, WavePushScalesWithDistanceAndSize) {
    for (double size : {0.7, 1.0, 1.7}) {
        Engine e = emptyPond(9.0, 10.0);
        e.petals[0].size = size;
        e.petals[0].radius = std::min(size, 2.0) * 0.06 + 0.34;
        e.waves.push_back(rays(6.0, 10.0, {0.0}));
        e.waves[0].range = 7;
        int n = 0;
        while (e.petals[0].vx == 0 && n < 200) {
            ticks(e, 1);
            ++n;
        }
        ASSERT_LT(n, 200);
        const Ray& r = e.waves[0].rays[0];
        const double kick = 0.45 * (1 - r.travelled / 7) * 3.7 / size;
        // The petal moves and damps in the same tick.
        EXPECT_NEAR(e.petals[0].vx, kick * std::exp(-4.2 * kDt), 1e-12) << size;
        EXPECT_EQ(e.petals[0].vy, 0);
        EXPECT_EQ(e.petals[0].hitFlash, 1 - 2.6 * kDt);
        EXPECT_TRUE(e.waves[0].struck.contains(0));
    }
}

TEST(Engine, StepWavePushesOnlyWithinAboutSixPointSevenCells) {
    // The petal's contact circle has radius 0.7: a ray from `gap` cells away reaches it
    // after about gap - 0.7 cells, and a step wave pushes nothing past 6.69.
    struct Case {
        double gap;
        bool pushed;
    } cases[] = {{7.3, true}, {7.5, false}};
    for (const auto& c : cases) {
        Engine e = emptyPond(6.0, 3.5);
        e.waves.push_back(rays(6.0, 3.5 + c.gap, {-std::numbers::pi / 2}, 0.45, 7));
        bool struck = false;
        for (int i = 0; i < 200 && !struck && !e.waves.empty(); ++i) {
            ticks(e, 1);
            struck = !e.waves.empty() && e.waves[0].struck.contains(0);
        }
        EXPECT_TRUE(struck) << c.gap;
        EXPECT_EQ(e.petals[0].vy != 0, c.pushed) << c.gap;
        EXPECT_EQ(e.petals[0].hitFlash > 0, c.pushed) << c.gap;
        EXPECT_EQ(countSparks(e, SparkKind::petal) > 0, c.pushed) << c.gap;
    }
}

TEST(Engine, RayReflectsOffRocksAndDiesAtTheThird) {
    Engine e = emptyPond();
    e.rocks = {{7.5, 10.0, 0.5}, {4.5, 10.0, 0.5}};
    // Ray 0 bounces between the rocks; ray 1 runs north to keep the wave alive for inspection.
    e.waves.push_back(rays(6.0, 10.0, {0.0, -std::numbers::pi / 2}, 0.45, 40, 4.6));
    e.waves[0].rays[1].y = 12.0;
    e.waves[0].rays[1].dy = 0;
    e.waves[0].rays[1].dx = 0.0001;  // nearly standing: it never reaches the rim in this test
    e.waves[0].speed = 4.6;

    std::vector<std::pair<qint64, double>> seen;  // (bounces, energy) at each change
    double dirAfterFirst = 0;
    int rockSparksAtFirst = 0;
    for (int i = 0; i < 200 && !e.waves.empty(); ++i) {
        ticks(e, 1);
        const Ray& r = e.waves[0].rays[0];
        if (seen.empty() || seen.back().first != r.bounces) {
            seen.push_back({r.bounces, r.energy});
            if (r.bounces == 1) {
                dirAfterFirst = r.dx;
                rockSparksAtFirst = countSparks(e, SparkKind::rock);
            }
        }
        if (!r.alive) break;
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].first, 1);
    EXPECT_DOUBLE_EQ(seen[1].second, 0.72);
    EXPECT_NEAR(dirAfterFirst, -1, 1e-12);  // head-on: straight back
    EXPECT_DOUBLE_EQ(seen[2].second, 0.72 * 0.72);
    EXPECT_EQ(seen[3].first, 3);
    const Ray& dead = e.waves[0].rays[0];
    EXPECT_FALSE(dead.alive);
    // Dies at the east rock's face, pushed 0.02 off it.
    EXPECT_NEAR(dead.x, 7.0 - 0.02, 1e-9);
    // 1 cell to the first face, then 1.98 each way between faces (0.02 off each).
    EXPECT_NEAR(dead.travelled, 1 + 1.98 + 1.98, 1e-9);
    EXPECT_EQ(rockSparksAtFirst, 2);
}

TEST(Engine, ReedsAbsorbAndTheRimStopsRays) {
    Engine e = emptyPond();
    e.reeds = {{7.0, 10.0, 0.3}};
    e.waves.push_back(rays(6.0, 10.0, {0.0, std::numbers::pi}, 0.45, 40));
    double lastX = 6.0;
    for (int i = 0; i < 30 && e.waves[0].rays[0].alive; ++i) {
        lastX = e.waves[0].rays[0].x;
        ticks(e, 1);
    }
    const Ray& r = e.waves[0].rays[0];
    EXPECT_FALSE(r.alive);
    EXPECT_EQ(r.x, lastX);  // absorbed where it stood
    EXPECT_LT(r.x, 6.7);
    EXPECT_EQ(countSparks(e, SparkKind::reed), 3);

    // The westward ray dies at the rim, halfway through its last sub-step.
    for (int i = 0; i < 200 && !e.waves.empty(); ++i) ticks(e, 1);
    EXPECT_TRUE(e.waves.empty());
    Engine f = emptyPond();
    f.waves.push_back(rays(6.0, 10.0, {std::numbers::pi, 0.0}, 0.45, 40));
    f.waves[0].rays[1].dx = 0.0001;
    double px = 6.0;
    for (int i = 0; i < 200 && f.waves[0].rays[0].alive; ++i) {
        px = f.waves[0].rays[0].x;
        ticks(f, 1);
    }
    const Ray& rim = f.waves[0].rays[0];
    EXPECT_FALSE(rim.alive);
    const double qx = px - 4.6 * kDt;
    EXPECT_DOUBLE_EQ(rim.x, (px + qx) / 2);  // halfway through the sub-step that left the water
    EXPECT_TRUE(inWater(0, px, 10.0, 0.008));
    EXPECT_FALSE(inWater(0, qx, 10.0, 0.008));
    EXPECT_EQ(countSparks(f, SparkKind::water), 1);
}

TEST(Engine, EchoAnswersOnceAndFadesOut) {
    Engine e = emptyPond();
    e.echoes = {{6.0, 12.0, 0.4}, {6.0, 13.2, 0.4}};
    e.cellX = 5;
    e.cellY = 9;
    e.bellX = e.fromX = e.toX = 5.5;
    e.bellY = e.fromY = e.toY = 9.5;
    ASSERT_TRUE(e.step(1, 1));  // arrives at (6.5, 10.5), close to both stones

    std::multiset<int> strengths;  // of every echo queued, in thousandths
    int emitted = 0;
    for (int i = 0; i < 900; ++i) {
        ticks(e, 1);
        // Queued this tick: the delay has run down by one tick only.
        for (const PendingWave& p : e.pendingWaves)
            if (p.delay > 0.22 - 1.5 * kDt) strengths.insert(int(std::lround(p.strength * 1000)));
        // Just emitted: each echo is deaf to its own stone from the start.
        for (const Wave& w : e.waves) {
            if (w.age != 0) continue;
            ++emitted;
            EXPECT_EQ(w.struck.keys(), std::vector<qint64>{1000 + (w.rays[0].y > 12.5 ? 1 : 0)});
        }
        if (!e.moving && e.waves.empty() && e.pendingWaves.empty()) break;
    }
    EXPECT_TRUE(e.waves.empty());
    // Three generations from a step wave, 0.189, 0.079 and 0.033, from each stone; the next
    // would be 0.014, below 0.03, and is never queued.
    EXPECT_EQ(strengths, (std::multiset<int>{33, 33, 79, 79, 189, 189}));
    EXPECT_EQ(emitted, 6);
}

TEST(Engine, EchoWaveParameters) {
    Engine e = emptyPond();
    e.echoes = {{8.0, 10.0, 0.45}};
    e.waves.push_back(rays(6.0, 10.0, {0.0}, 1.0, 10, 4.0));
    int n = 0;
    while (e.pendingWaves.empty() && n < 100) {
        ticks(e, 1);
        ++n;
    }
    ASSERT_EQ(e.pendingWaves.size(), 1);
    const PendingWave p = e.pendingWaves[0];
    EXPECT_EQ(p.x, 8.0);
    EXPECT_DOUBLE_EQ(p.strength, 0.42);
    EXPECT_DOUBLE_EQ(p.range, 6.5);
    EXPECT_DOUBLE_EQ(p.speed, 3.68);
    EXPECT_EQ(p.sourceEcho, 0);
    EXPECT_EQ(countSparks(e, SparkKind::echo), 5);
    // Queued in this tick and already a tick down; 0.22 s after queueing it leaves the stone.
    ticks(e, 12);
    EXPECT_EQ(e.pendingWaves.size(), 1);
    ticks(e, 1);
    EXPECT_TRUE(e.pendingWaves.empty());
    ASSERT_EQ(e.waves.size(), 2);
    EXPECT_TRUE(e.waves[1].struck.contains(1000));
    EXPECT_EQ(e.waves[1].rays[0].x, 8.0);  // emitted this tick, moves from the next
}

TEST(Engine, HeavyKnock) {
    Engine e(0);
    EXPECT_EQ(e.charges, 8);
    ASSERT_TRUE(e.startCharge());
    EXPECT_FALSE(e.startCharge());
    EXPECT_FALSE(e.canUndo());
    EXPECT_FALSE(e.step(1, 0));
    ticks(e, 11);  // under 0.2 s: nothing spent, nothing sent
    EXPECT_FALSE(e.releaseCharge().has_value());
    EXPECT_EQ(e.charges, 8);
    EXPECT_TRUE(e.waves.empty());
    EXPECT_EQ(e.chargeTime, 0);
    EXPECT_FALSE(e.releaseCharge().has_value());  // not charging any more

    ASSERT_TRUE(e.startCharge());
    ticks(e, 12);  // exactly 0.2 s: ratio 0.25
    auto r = e.releaseCharge();
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(*r, 0.25, 1e-12);
    EXPECT_EQ(e.charges, 5);
    ASSERT_EQ(e.waves.size(), 1);
    EXPECT_TRUE(e.waves[0].heavy);
    EXPECT_NEAR(e.waves[0].strength, 1.1 + 0.9 * 0.25, 1e-12);
    EXPECT_NEAR(e.waves[0].range, 8, 1e-12);
    EXPECT_EQ(e.waves[0].speed, 4.2);
    EXPECT_EQ(e.knockFlash, 1);
    EXPECT_EQ(e.history.size(), 1);

    e.waves.clear();
    e.charges = 3;
    ASSERT_TRUE(e.startCharge());
    ticks(e, 48);
    EXPECT_EQ(e.chargeRatio(), 1);
    EXPECT_EQ(e.previewRadius(), 11);
    ticks(e, 30);
    EXPECT_EQ(e.chargeTime, 0.8);  // capped
    r = e.releaseCharge();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 1);
    EXPECT_EQ(e.charges, 0);
    EXPECT_EQ(e.waves.back().strength, 2.0);
    EXPECT_EQ(e.waves.back().range, 11);

    // Below three charges, while gliding, and where the row forbids it: refused.
    Engine two(0);
    two.charges = 2;
    EXPECT_FALSE(two.startCharge());
    EXPECT_FALSE(two.charging);
    Engine gliding(0);
    ASSERT_TRUE(gliding.step(1, 0));
    EXPECT_FALSE(gliding.startCharge());
    Engine still(72);
    EXPECT_FALSE(still.startCharge());

    // Cancel drops the hold without spending.
    Engine c(0);
    ASSERT_TRUE(c.startCharge());
    ticks(c, 30);
    c.cancelCharge();
    EXPECT_FALSE(c.charging);
    EXPECT_EQ(c.chargeTime, 0);
    EXPECT_EQ(c.charges, 8);
    EXPECT_FALSE(c.releaseCharge().has_value());
}

TEST(Engine, CurrentsAndVorticesMovePetals) {
    Engine e = emptyPond(6.0, 10.0);
    e.currents = {{6.0, 10.0, 1.5, 0.5, 0.0}};
    ticks(e, 1);
    EXPECT_NEAR(e.petals[0].vx, 0.5 * 1.7 * kDt * std::exp(-4.2 * kDt), 1e-12);
    EXPECT_EQ(e.petals[0].vy, 0);

    // East of a vortex centre the push points down the screen: clockwise with y down.
    Engine v = emptyPond(6.5, 10.0);
    v.vortices = {{6.0, 10.0}};
    ticks(v, 1);
    EXPECT_EQ(v.petals[0].vx, 0);
    EXPECT_NEAR(v.petals[0].vy, 0.35 * kDt * std::exp(-4.2 * kDt), 1e-12);
    Engine out = emptyPond(6.9, 10.0);  // beyond 0.8
    out.vortices = {{6.0, 10.0}};
    ticks(out, 1);
    EXPECT_EQ(out.petals[0].vy, 0);
}

TEST(Engine, RocksBlockPetals) {
    Engine e = emptyPond(6.0, 10.0);
    e.rocks = {{7.0, 10.0, 0.5}};
    e.petals[0].vx = 3;
    ticks(e, 10);
    const Petal& p = e.petals[0];
    const double h = 0.5 + 0.72 * p.radius;
    EXPECT_LE(p.x, 7.0 - h + 1e-9);
    EXPECT_LT(p.vx, 0);  // bounced back with a quarter of its normal speed
}

TEST(Engine, PetalInTheBaySettlesAndWins) {
    Engine e = emptyPond(6.0, 17.0);
    Counters cb;
    cb.bind(e);
    // The petal rests in the bay from the first tick: it settles once its bay time passes 0.7 s
    // (43 ticks), and the level is won once every petal has rested for 0.8 s (48 ticks).
    ticks(e, 42);
    EXPECT_FALSE(e.petals[0].settled);
    EXPECT_TRUE(e.petals[0].inBay);
    EXPECT_EQ(e.petalsInBay(), 1);
    ticks(e, 1);
    EXPECT_TRUE(e.petals[0].settled);
    EXPECT_EQ(cb.settle, 1);
    EXPECT_DOUBLE_EQ(e.bloom, 1);
    EXPECT_EQ(countSparks(e, SparkKind::petal), 5);
    ticks(e, 4);
    EXPECT_EQ(e.status, GameStatus::playing);
    ticks(e, 1);
    EXPECT_EQ(e.status, GameStatus::won);
    EXPECT_EQ(cb.win, 1);
    EXPECT_EQ(e.winTime, e.time);
    EXPECT_EQ(e.bloom, 1.4);
    EXPECT_EQ(e.endDelay, 1.4);
    EXPECT_EQ(e.stars(), 3);
    EXPECT_FALSE(e.step(0, -1));
    EXPECT_FALSE(e.startCharge());

    // The simulation runs on under the end; endDelay counts down to 0; no second win.
    ticks(e, 84);
    EXPECT_EQ(e.endDelay, 0);
    EXPECT_EQ(cb.win, 1);
    EXPECT_EQ(cb.lose, 0);
    EXPECT_EQ(e.tickCount(), 48 + 84);
}

TEST(Engine, SettledPetalsIgnoreWaves) {
    Engine e = emptyPond(6.0, 17.0);
    e.petals[0].settled = true;
    e.waves.push_back(rays(6.0, 15.0, {std::numbers::pi / 2}));
    ticks(e, 30);  // the ray has crossed the petal and not yet reached the rim
    EXPECT_EQ(e.petals[0].vy, 0);
    ASSERT_FALSE(e.waves.empty());
    EXPECT_GT(e.waves[0].rays[0].y, 17.0);  // well inside the contact circle
    EXPECT_FALSE(e.waves[0].struck.contains(0));
}

TEST(Engine, StrandedPetalLoses) {
    Engine e = emptyPond(6.0, 10.0);
    Counters cb;
    cb.bind(e);
    e.petals[0].vx = 30;  // far too hard: over the east rim
    int n = 0;
    while (!e.petals[0].stranded && n < 60) {
        ticks(e, 1);
        ++n;
    }
    ASSERT_TRUE(e.petals[0].stranded);
    const Petal& p = e.petals[0];
    const PondMetric m = pondMetric(0, p.x, p.y);
    EXPECT_NEAR(m.dist, m.limit - 0.035, 1e-6);
    EXPECT_EQ(p.vx, 0);
    EXPECT_FALSE(p.inBay);
    EXPECT_EQ(cb.strand, 1);
    const double x = p.x;
    // Lost 0.9 s (54 ticks) after the stranding, counted from the same tick.
    ticks(e, 52);
    EXPECT_EQ(e.status, GameStatus::playing);
    ticks(e, 1);
    EXPECT_EQ(e.status, GameStatus::lost);
    EXPECT_EQ(e.loseReason, LoseReason::stranded);
    EXPECT_EQ(e.endDelay, 0.7);
    EXPECT_EQ(cb.lose, 1);
    EXPECT_EQ(p.x, x);  // never moves again
    ticks(e, 100);
    EXPECT_EQ(cb.lose, 1);
}

TEST(Engine, RunningDryLosesOnceTheWaterIsStill) {
    Engine e = emptyPond(6.0, 4.0);
    Counters cb;
    cb.bind(e);
    e.cellX = 6;
    e.cellY = 12;
    e.bellX = e.fromX = e.toX = 6.5;
    e.bellY = e.fromY = e.toY = 12.5;
    e.charges = 1;
    ASSERT_TRUE(e.step(0, 1));
    EXPECT_EQ(e.charges, 0);
    int n = 0;
    while ((e.moving || !e.waves.empty()) && n < 600) {
        ticks(e, 1);
        ++n;
    }
    // The tick that clears the last wave already counts as still.
    EXPECT_DOUBLE_EQ(e.emptyTime, kDt);
    ticks(e, 70);
    EXPECT_EQ(e.status, GameStatus::playing);
    ticks(e, 1);
    EXPECT_EQ(e.status, GameStatus::lost);
    EXPECT_EQ(e.loseReason, LoseReason::empty);
    EXPECT_EQ(e.endDelay, 0.35);
    EXPECT_EQ(cb.lose, 1);
}

TEST(Engine, UndoRestoresThePreviousState) {
    Engine e(8);
    EXPECT_FALSE(e.undo());
    ticks(e, 5);
    const Engine before = e;
    ASSERT_TRUE(e.step(0, 1));
    ticks(e, 40);  // the wave is out and has pushed the petal
    ASSERT_TRUE(e.step(1, 0));
    ticks(e, 3);
    ASSERT_TRUE(e.undo());
    ASSERT_TRUE(e.undo());
    EXPECT_FALSE(e.undo());
    EXPECT_EQ(e.charges, before.charges);
    EXPECT_EQ(e.cellX, before.cellX);
    EXPECT_EQ(e.cellY, before.cellY);
    EXPECT_EQ(e.steps, 0);
    EXPECT_EQ(e.bellX, before.bellX);
    EXPECT_EQ(e.bellY, before.bellY);
    EXPECT_EQ(e.toX, before.bellX);
    EXPECT_FALSE(e.moving);
    EXPECT_EQ(e.bayHoldTime, before.bayHoldTime);
    EXPECT_TRUE(e.waves.empty());
    EXPECT_TRUE(e.pendingWaves.empty());
    EXPECT_TRUE(e.sparks.empty());
    ASSERT_EQ(e.petals.size(), before.petals.size());
    for (size_t i = 0; i < e.petals.size(); ++i) {
        const Petal& a = e.petals[i];
        const Petal& b = before.petals[i];
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.vx, b.vx);
        EXPECT_EQ(a.vy, b.vy);
        EXPECT_EQ(a.spin, b.spin);
        EXPECT_EQ(a.bayTime, b.bayTime);
        EXPECT_EQ(a.stranded, b.stranded);
        EXPECT_EQ(a.settled, b.settled);
        EXPECT_EQ(a.inBay, b.inBay);
        EXPECT_EQ(a.hitFlash, 0);
    }
    // The play clock is not taken back.
    EXPECT_EQ(e.tickCount(), 48);
    EXPECT_GT(e.time, before.time);
}

TEST(Engine, UndoBringsALostLevelBack) {
    Engine e = emptyPond(6.0, 10.0);
    e.cellX = 3;
    e.cellY = 10;
    e.bellX = e.fromX = e.toX = 3.5;
    e.bellY = e.fromY = e.toY = 10.5;
    e.petals[0].x = 9.5;
    ASSERT_TRUE(e.step(1, 0));
    e.petals[0].vx = 30;
    ticks(e, 120);
    ASSERT_EQ(e.status, GameStatus::lost);
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(e.status, GameStatus::playing);
    EXPECT_EQ(e.loseReason, LoseReason::none);
    EXPECT_FALSE(e.petals[0].stranded);
    EXPECT_EQ(e.petals[0].x, 9.5);
    EXPECT_EQ(e.strandTime, 0);
    EXPECT_EQ(e.endDelay, 0);
    EXPECT_EQ(e.winTime, -1);
    EXPECT_EQ(e.charges, 20);

    ASSERT_TRUE(e.startCharge());
    e.history.push_back({});
    EXPECT_FALSE(e.undo());  // not while a knock is held
}

TEST(Engine, HistoryKeepsSixtyFiveSnapshots) {
    Engine e = emptyPond(6.0, 4.0);
    e.cellX = 5;
    e.cellY = 10;
    e.bellX = e.fromX = e.toX = 5.5;
    e.bellY = e.fromY = e.toY = 10.5;
    e.charges = 100;
    for (int i = 0; i < 66; ++i) {
        ASSERT_TRUE(e.step(i % 2 == 0 ? 1 : -1, 0)) << i;
        ticks(e, 8);
        e.waves.clear();
        EXPECT_EQ(e.history.size(), std::min(i + 1, 65));
    }
    EXPECT_EQ(e.history.front().steps, 1);  // the first snapshot (steps 0) was dropped
    EXPECT_EQ(e.history.back().steps, 65);
    EXPECT_EQ(e.history.back().charges, 35);
}

TEST(Engine, StarsFollowTheChargesLeft) {
    struct Case {
        qint64 charges, max, stars;
    } cases[] = {{8, 8, 3}, {4, 8, 3}, {3, 8, 2}, {2, 8, 2}, {1, 8, 1}, {0, 8, 1},
                 {7, 14, 3}, {6, 14, 2}, {4, 14, 2}, {3, 14, 1}, {0, 0, 1}, {5, 31, 1}, {8, 31, 2}};
    for (const auto& c : cases) {
        Engine e(0);
        e.charges = c.charges;
        e.maxCharges = c.max;
        EXPECT_EQ(e.stars(), c.stars) << c.charges << "/" << c.max;
    }
}

TEST(Engine, FixedStepUpdate) {
    Engine e(0);
    e.update(0.5);  // counts 0.08 s: 4 ticks, 0.08 - 4/60 carried
    EXPECT_EQ(e.tickCount(), 4);
    EXPECT_NEAR(e.time, 4 * kDt, 1e-15);
    EXPECT_NEAR(e.stepAccumulator, 0.08 - 4 * kDt, 1e-12);
    e.update(0.004);
    EXPECT_EQ(e.tickCount(), 5);
    for (double bad : {0.0, -1.0, std::nan("")}) {
        e.update(bad);
        EXPECT_EQ(e.tickCount(), 5) << bad;
    }

    struct Case {
        double dt;
        int calls;
        qint64 ticks;
    } cases[] = {
        {1.0 / 60, 600, 600}, {1.0 / 120, 1200, 600}, {1.0 / 180, 1800, 600}, {1.0 / 30, 300, 600},
        {1.0 / 144, 1000, 416}, {0.1, 100, 480},      {0.013, 1000, 780},     {1e-4, 1000, 6},
    };
    for (const auto& c : cases) {
        Engine f(0);
        for (int i = 0; i < c.calls; ++i) f.update(c.dt);
        EXPECT_EQ(f.tickCount(), c.ticks) << c.dt;
    }
}

TEST(Engine, SameInputsSamePlay) {
    // Two engines fed the same frames and inputs stay bit-identical, sparks included;
    // one fed the same ticks in bigger frames arrives at the very same state.
    const double frames[] = {0.016, 0.017, 0.0167, 0.033, 0.001, 0.05, 0.0169};
    auto play = [&](Engine& e, bool big) {
        int frame = 0;
        auto run = [&](int n) {
            if (big) {
                for (int i = 0; i < n; i += 2) e.update(i + 1 < n ? 2 * kDt : kDt);
            } else {
                const qint64 target = e.tickCount() + n;
                while (e.tickCount() < target) e.update(std::min(frames[frame++ % 7], (target - e.tickCount()) * kDt));
            }
        };
        e.step(0, 1);
        run(30);
        e.step(1, 0);
        run(20);
        e.startCharge();
        run(40);
        e.releaseCharge();
        run(200);
        e.step(-1, -1);
        run(300);
    };
    Engine a(19), b(19), c(19);
    play(a, false);
    play(b, false);
    play(c, true);
    for (const Engine* o : {&b, &c}) {
        EXPECT_EQ(a.tickCount(), o->tickCount());
        EXPECT_EQ(a.charges, o->charges);
        EXPECT_EQ(a.rng, o->rng);
        ASSERT_EQ(a.sparks.size(), o->sparks.size());
        for (size_t i = 0; i < a.sparks.size(); ++i) EXPECT_EQ(a.sparks[i].x, o->sparks[i].x);
        for (size_t i = 0; i < a.petals.size(); ++i) {
            EXPECT_EQ(a.petals[i].x, o->petals[i].x);
            EXPECT_EQ(a.petals[i].vy, o->petals[i].vy);
        }
    }
}

TEST(Engine, SparksAreCappedAndFixedBySeed) {
    Engine e = emptyPond();
    Engine f = emptyPond();
    ASSERT_TRUE(e.startCharge());
    ASSERT_TRUE(f.startCharge());
    ticks(e, 30);
    ticks(f, 30);
    e.releaseCharge();
    f.releaseCharge();
    EXPECT_EQ(countSparks(e, SparkKind::water), 6);  // a burst of 8 is cut to 6
    ASSERT_EQ(e.sparks.size(), f.sparks.size());
    for (size_t i = 0; i < e.sparks.size(); ++i) {
        EXPECT_EQ(e.sparks[i].vx, f.sparks[i].vx);
        EXPECT_GE(e.sparks[i].maxLife, 0.35);
        EXPECT_LT(e.sparks[i].maxLife, 0.8);
    }
    // Above 220 live sparks a burst adds nothing; at 221 it still may not.
    e.sparks.assign(221, Spark{0, 0, 0, 0, SparkKind::water, 5, 5});
    e.waves.clear();
    e.charges = 3;
    ASSERT_TRUE(e.startCharge());
    ticks(e, 15);
    e.releaseCharge();
    EXPECT_EQ(e.sparks.size(), 221u);
}
