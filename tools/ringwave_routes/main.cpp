// Finds a winning route for every ring-wave level with the real engine and
// prints the table the play-through test reads:
//
//     ringwave_routes [first last [beam [quick]]]     (level numbers, 1..78)
//
// A route is a list of actions, each taken on a settled pond: "E", "NW", ...
// walk one cell, "K30" holds the heavy knock for 30 ticks; "E@12" waits only
// 12 ticks after the step before the next action. The search is a beam
// over settled states, scored by how far the petals lie from the bay and how
// far the bell stands from the spot behind each petal.
//
// The routes are exact to the tick: the first action comes once 150 ticks
// have run and the pond is settled, each later one as soon as the pond is
// settled again, and a knock is released after exactly its ticks. The
// play-through test waits in the same way (it watches the engine's tick count
// under the stepping clock), so it replays what was searched here.
//
// Slow at the build's default flags; for a full run compile it with -O2 (see
// make-routes.sh next to this file).
#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "games/ridezidaru/engine.h"
#include "games/ridezidaru/levels.h"

using namespace ridezidaru;

namespace {

constexpr double kDt = Engine::kTickSeconds;

// The settled pond the next action waits for: the bell stands, every wave and
// echo has died, and the petals have slowed (or 60 ticks of still water have
// passed, for ponds whose currents never let them stop). The test waits for
// the same thing between its inputs.
bool settled(const Engine& e, int quietTicks) {
    if (e.moving || e.charging || !e.waves.empty() || !e.pendingWaves.empty()) return false;
    if (quietTicks >= 60) return true;
    for (const Petal& p : e.petals)
        if (!p.settled && !p.stranded && std::hypot(p.vx, p.vy) > 0.03) return false;
    return true;
}

constexpr int kFirstActionTick = 150;
constexpr int kSettleLimit = 900;

// Runs at least `minTicks`, then until the pond is settled (or the level
// ends, or the limit).
void settle(Engine& e, int minTicks = 0) {
    int quiet = 0;
    for (int k = 0; k < minTicks + kSettleLimit && e.status == GameStatus::playing; ++k) {
        e.update(kDt);
        quiet = (e.moving || !e.waves.empty() || !e.pendingWaves.empty()) ? 0 : quiet + 1;
        if (k + 1 >= minTicks && settled(e, quiet)) break;
    }
}

struct Action {
    int dx = 0, dy = 0, hold = 0;  // hold > 0: a heavy knock
    int wait = -1;                 // ticks to the next action; -1: until settled
    QString name() const {
        QString s;
        if (hold > 0) {
            s = u'K' + QString::number(hold);
        } else {
            if (dy < 0) s += u'N';
            if (dy > 0) s += u'S';
            if (dx > 0) s += u'E';
            if (dx < 0) s += u'W';
        }
        if (wait >= 0) s += u'@' + QString::number(wait);
        return s;
    }
};

// After an action: settle, or run exactly its ticks.
void after(Engine& e, const Action& a) {
    if (a.wait < 0) {
        settle(e);
        return;
    }
    for (int k = 0; k < a.wait && e.status == GameStatus::playing; ++k) e.update(kDt);
}

bool apply(Engine& e, const Action& a) {
    if (a.hold > 0) {
        if (!e.startCharge()) return false;
        for (int i = 0; i < a.hold; ++i) e.update(kDt);
        return e.releaseCharge().has_value();
    }
    return e.step(a.dx, a.dy);
}

// After the last action the pond runs until the level ends (10 s at most).
GameStatus finish(Engine& e) {
    for (int k = 0; k < 600 && e.status == GameStatus::playing; ++k) e.update(kDt);
    return e.status;
}

double score(const Engine& e) {
    double s = 0;
    const double bx = e.bay.x, by = e.bay.y;
    for (const Petal& p : e.petals) {
        if (p.stranded) return 1e9;
        if (p.inBay) continue;
        const double dx = p.x - bx, dy = p.y - by;
        const double d = std::hypot(dx, dy);
        s += std::max(0.0, d - 0.5 * e.bay.radius) * (0.6 + 0.4 * p.size);
        // The spot behind the petal, seen from the bay.
        const double px = p.x + (d > 0.01 ? dx / d : 0) * 1.6;
        const double py = p.y + (d > 0.01 ? dy / d : 0) * 1.6;
        s += 0.15 * std::hypot(e.bellX - px, e.bellY - py);
    }
    return s - 0.02 * double(e.charges);
}

QString stateKey(const Engine& e) {
    QString k = QString::number(e.cellX) + u',' + QString::number(e.cellY) + u',' + QString::number(e.charges);
    for (const Petal& p : e.petals)
        k += u';' + QString::number(std::lround(p.x * 8)) + u',' + QString::number(std::lround(p.y * 8));
    double travelled = 0;
    for (const Wave& w : e.waves)
        for (const Ray& r : w.rays) travelled += r.travelled;
    k += u'|' + QString::number(e.waves.size()) + u',' + QString::number(std::lround(travelled)) + u',' +
         QString::number(e.pendingWaves.size());
    return k;
}

struct Node {
    Engine engine;
    std::vector<Action> route;
    double score = 0;
};

// `quick` also tries each action followed by a short wait instead of a
// settled pond, for ponds whose currents carry the petals off meanwhile.
std::optional<std::vector<Action>> solve(int index, int beam, bool quick) {
    std::vector<Action> actions;
    for (int wait : quick ? std::vector<int>{-1, 12, 40} : std::vector<int>{-1}) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) actions.push_back({dx, dy, 0, wait});
        if (levelAt(index).heavy)
            for (int hold : {14, 30, 48}) actions.push_back({0, 0, hold, wait});
    }

    std::vector<Node> layer;
    {
        Node n{Engine(index), {}, 0};
        settle(n.engine, kFirstActionTick);
        n.score = score(n.engine);
        layer.push_back(std::move(n));
    }
    QHash<QString, bool> seen;
    while (!layer.empty()) {
        std::vector<Node> next;
        for (const Node& n : layer) {
            for (const Action& a : actions) {
                Node c{n.engine, n.route, 0};
                if (!apply(c.engine, a)) continue;
                c.route.push_back(a);
                after(c.engine, a);
                if (c.engine.status == GameStatus::lost) continue;
                bool won = c.engine.status == GameStatus::won;
                if (!won && c.engine.petalsInBay() == qint64(c.engine.petals.size())) {
                    Engine probe = c.engine;
                    won = finish(probe) == GameStatus::won;
                }
                if (won) return c.route;
                if (c.engine.charges <= 0 && c.engine.waves.empty() && c.engine.pendingWaves.empty()) continue;
                const QString key = stateKey(c.engine);
                if (seen.contains(key)) continue;
                seen.insert(key, true);
                c.score = score(c.engine);
                next.push_back(std::move(c));
            }
        }
        std::sort(next.begin(), next.end(), [](const Node& a, const Node& b) { return a.score < b.score; });
        if (int(next.size()) > beam) next.erase(next.begin() + beam, next.end());
        layer = std::move(next);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const int first = argc > 2 ? std::atoi(argv[1]) : 1;
    const int last = argc > 2 ? std::atoi(argv[2]) : kLevelCount;
    const int beam = argc > 3 ? std::atoi(argv[3]) : 60;
    const bool quick = argc > 4 && QString::fromLatin1(argv[4]) == u"quick";
    int failures = 0;
    for (int level = first; level <= last; ++level) {
        std::optional<std::vector<Action>> route;
        for (int b = beam; !route && b <= 8 * beam; b *= 3) route = solve(level - 1, b, false);
        for (int b = beam; quick && !route && b <= 8 * beam; b *= 3) route = solve(level - 1, b, true);
        if (!route) {
            std::printf("        {%d, nullptr},  // no route found\n", level);
            ++failures;
        } else {
            QStringList names;
            for (const Action& a : *route) names << a.name();
            std::printf("        {%d, \"%s\"},\n", level, qPrintable(names.join(u' ')));
        }
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
