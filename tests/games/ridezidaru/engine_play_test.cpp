// Whole levels played headless from scripted input.
#include <gtest/gtest.h>

#include "games/ridezidaru/engine.h"

#include <QStringList>

#include <cmath>

using namespace ridezidaru;

namespace {

constexpr double kPlayDt = 1.0 / 60.0;

// After each action: let the pond run until the bell stands, every wave and echo has
// died and the drifting petals have slowed (or the level has ended), 10 s at most.
void settle(Engine& e) {
    for (int k = 0; k < 600; ++k) {
        e.update(kPlayDt);
        if (e.status != GameStatus::playing) return;
        if (e.moving || !e.waves.empty() || !e.pendingWaves.empty()) continue;
        bool slow = true, allInBay = true;
        for (const Petal& p : e.petals) {
            if (!p.settled && !p.stranded && std::hypot(p.vx, p.vy) > 0.03) slow = false;
            allInBay = allInBay && p.inBay;
        }
        if (slow && !allInBay) return;
    }
}

// "E", "NW", ... walk one cell; "K30" holds the heavy knock for 30 ticks.
bool act(Engine& e, const QString& a) {
    if (a.startsWith(u'K')) {
        if (!e.startCharge()) return false;
        for (int i = 0, n = a.mid(1).toInt(); i < n; ++i) e.update(kPlayDt);
        if (!e.releaseCharge()) return false;
    } else {
        const int dx = a.contains(u'E') ? 1 : a.contains(u'W') ? -1 : 0;
        const int dy = a.contains(u'S') ? 1 : a.contains(u'N') ? -1 : 0;
        if (!e.step(dx, dy)) return false;
    }
    settle(e);
    return true;
}

}  // namespace

TEST(EnginePlay, KnownRoutesWin) {
    struct Route {
        int level;  // level number
        const char* actions;
    } routes[] = {
        {1, "K48 K30"},
        {2, "SW NW K48 W K48 NW W"},
        {3, "NE NE NE K48 K48 K48"},
        {4, "NE K48 K48 K48"},
        {5, "NE K48 K48 K30"},
        {6, "E K48 K48 K48 NE K48 E"},
        {7, "NE K48 NE K48 NE K48 NE K15"},
        {8, "W K48 K48 NW K48 NW K15"},
        // The reed mazes: one long water path, every charge needed.
        {73, "E E E E SE S S S SW W"},
        {74, "E E E E E SE S S S SW W"},
        {75, "E E E E E E SE S S SE SW W"},
        {76, "E E E E E SE S S S SE SW W"},
        {77, "E E E E SE S S S S SE SW W"},
        {78, "N N NE E E E SE SE SE SE SW W"},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE("level " + std::to_string(r.level));
        Engine e(r.level - 1);
        int wins = 0;
        e.onWin = [&] { ++wins; };
        const QStringList actions = QString::fromLatin1(r.actions).split(u' ');
        for (int i = 0; i < actions.size(); ++i) {
            ASSERT_EQ(e.status, GameStatus::playing) << "before action " << i;
            ASSERT_TRUE(act(e, actions[i])) << "action " << i << " " << actions[i].toStdString();
        }
        EXPECT_EQ(e.status, GameStatus::won);
        EXPECT_EQ(wins, 1);
        EXPECT_EQ(e.petalsInBay(), qint64(e.petals.size()));
        EXPECT_GE(e.stars(), 1);
        if (r.level >= 73) EXPECT_EQ(e.charges, 0);
    }
}

TEST(EnginePlay, EveryLevelPlaysToAnEnd) {
    // A player who walks the same small loop and knocks when allowed: every level
    // comes to an end, won or lost, and two runs of it end identically.
    const int loop[][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {1, -1}, {-1, 1}};
    auto play = [&](int index) {
        Engine e(index);
        int turn = 0;
        for (int guard = 0; guard < 4000 && e.status == GameStatus::playing; ++guard) {
            if (!e.moving && !e.charging && e.waves.empty()) {
                if (turn % 5 == 4 && e.startCharge()) {
                    for (int i = 0; i < 30; ++i) e.update(kPlayDt);
                    e.releaseCharge();
                } else {
                    for (int k = 0; k < 6 && !e.step(loop[(turn + k) % 6][0], loop[(turn + k) % 6][1]); ++k) {
                    }
                }
                ++turn;
            }
            e.update(kPlayDt);
        }
        return e;
    };
    for (int i = 0; i < kLevelCount; ++i) {
        const Engine a = play(i);
        EXPECT_NE(a.status, GameStatus::playing) << "level " << i + 1;
        if (a.status == GameStatus::lost) EXPECT_NE(a.loseReason, LoseReason::none) << "level " << i + 1;
        if (i % 11 == 0) {
            const Engine b = play(i);
            EXPECT_EQ(a.tickCount(), b.tickCount()) << "level " << i + 1;
            EXPECT_EQ(a.charges, b.charges);
            EXPECT_EQ(a.status, b.status);
            EXPECT_EQ(a.rng, b.rng);
        }
    }
}
