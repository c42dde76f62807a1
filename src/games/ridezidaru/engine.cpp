/*
 * Simulates a pond puzzle in fixed ticks: a bell glides from cell to cell, sends out waves of rays
 * when it lands or is knocked, and the waves push petals that must come to rest in the bay.
 * update() cuts frame time into ticks, and _tick() runs bell, waves, pending echoes, petals,
 * sparks and the end check in that order, so later stages see what earlier ones changed. Steps and
 * knocks cost charges, and a snapshot taken before each payment lets undo() go back, even after a
 * win or a loss.
 */
#include "games/ridezidaru/engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ridezidaru {

namespace {

constexpr double kPi = std::numbers::pi;

// Hold times are whole numbers of ticks (0.8 s = 48 ticks); a tick-sized sum
// of 1/60 lands a hair below or above the mark, so thresholds allow for it.
constexpr double kTimeSlack = 1e-9;

// Frame time is summed in integers, 1,000,000 units to a tick, so the sum itself gathers no
// floating-point drift.
constexpr qint64 kUnitsPerSecond = 60'000'000;
constexpr qint64 kUnitsPerTick = kUnitsPerSecond / 60;
// 1/180 s rounds to 333,333 units: three such frames still make one tick.
constexpr qint64 kTickUnitSlack = 16;

// Bell and petal clearances.
constexpr double kBellRockClearance = 0.34;
constexpr double kBellReedClearance = 0.3;
constexpr double kBellPetalClearance = 0.38;

constexpr double kGlideSeconds = 0.13;
constexpr double kChargeFull = 0.8;
constexpr double kChargeMin = 0.2;
constexpr int kKnockCost = 3;

constexpr double kSubStep = 0.15;
constexpr int kMaxSubSteps = 10;

constexpr int kSparkCap = 220;
constexpr int kSparkBurstMax = 6;

// Grows with size up to 2 and then stays: size 1 gives 0.40, sizes 2 and 3 both give 0.46.
double petalRadius(double size) { return std::min(size, 2.0) * 0.06 + 0.34; }

// Segment P -> Q against the circle (C, R): the contact parameter in 0..1,
// 0 when P already lies inside.
std::optional<double> contact(double px, double py, double qx, double qy, double cx, double cy, double r) {
    const double fx = px - cx;
    const double fy = py - cy;
    const double c = fx * fx + fy * fy - r * r;
    // Without this early answer the smaller root would be negative for a point inside the circle,
    // and an overlap would count as a miss.
    if (c <= 0) return 0.0;
    const double dx = qx - px;
    const double dy = qy - py;
    const double a = dx * dx + dy * dy;
    // A segment without length would lead to a division by zero below.
    if (a < 1e-9) return std::nullopt;
    const double b = 2 * (fx * dx + fy * dy);
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return std::nullopt;
    // The smaller root is where the segment enters the circle. From (0,0) to (2,0) against a
    // circle at (2,0) with radius 1: a = 4, b = -8, c = 3, disc = 16, so t = (8 - 4) / 8 = 0.5,
    // the point (1,0).
    const double t = (-b - std::sqrt(disc)) / (2 * a);
    if (t < 0 || t > 1) return std::nullopt;
    return t;
}

bool withinBay(const Bay& bay, double x, double y) {
    const double dx = x - bay.x;
    const double dy = y - bay.y;
    // The bay counts as slightly smaller than its radius, and one of radius 0.05 or less holds
    // nothing.
    const double r = bay.radius - 0.05;
    return r > 0 && dx * dx + dy * dy < r * r;
}

void call(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

Engine::Engine(qint64 index)
    : level(levelAt(index)), levelIndex(std::clamp<qint64>(index, 0, kLevelCount - 1)) {
    _load();
}

void Engine::_load() {
    // Everything that changes in play is copied out of `level`, which stays as it was loaded.
    charges = maxCharges = level.charges;
    cellX = level.startX;
    cellY = level.startY;
    bellX = fromX = toX = double(cellX) + 0.5;
    bellY = fromY = toY = double(cellY) + 0.5;
    moving = false;
    moveT = 0;

    bay = {level.bay.x, level.bay.y, level.bay.radius};
    rocks.clear();
    for (const auto& r : level.rocks) rocks.push_back({r.x, r.y, r.radius});
    reeds.clear();
    for (const auto& r : level.reeds) reeds.push_back({r.x, r.y, r.radius});
    echoes.clear();
    for (const auto& e : level.echoes) echoes.push_back({e.x, e.y, e.radius});
    currents.clear();
    for (const auto& c : level.currents) currents.push_back({c.x, c.y, c.radius, c.vx, c.vy});
    vortices.clear();
    for (const auto& v : level.vortices) vortices.push_back({v.x, v.y, kVortexRadius, kVortexStrength});

    petals.clear();
    nextPetalId = 0;
    for (const auto& spec : level.petals) {
        Petal p;
        // Ids follow the order in the list from 0 and serve as keys in a wave's `struck` set, so
        // they must stay below kEchoKeyBase.
        p.id = nextPetalId++;
        p.size = spec.size;
        p.radius = petalRadius(spec.size);
        p.phase = double(p.id + 1) * 2.399;
        p.x = spec.x;
        p.y = spec.y;
        petals.push_back(p);
    }

    waves.clear();
    pendingWaves.clear();
    sparks.clear();
    history.clear();
    status = GameStatus::playing;
    loseReason = LoseReason::none;
    bayHoldTime = strandTime = emptyTime = endDelay = 0;
    winTime = -1;
    charging = false;
    chargeTime = 0;
    steps = 0;
    knockFlash = bloom = 0;
    stepAccumulator = 0;
    m_accumulatorUnits = 0;
}

// ---- input --------------------------------------------------------------

bool Engine::canWalkCell(qint64 x, qint64 y) const {
    const double cx = double(x) + 0.5;
    const double cy = double(y) + 0.5;
    // The test uses the cell's centre: column 0 has 0.5 and passes, column -1 has -0.5 and fails.
    if (cx < 0.4 || cx > kGridColumns - 0.4 || cy < 0.4 || cy > kGridRows - 0.4) return false;
    if (!inWater(level.shape, cx, cy, kWalkMargin)) return false;
    auto tooClose = [&](double ox, double oy, double clearance) {
        const double dx = cx - ox;
        const double dy = cy - oy;
        return dx * dx + dy * dy < clearance * clearance;
    };
    for (const auto& r : rocks)
        if (tooClose(r.x, r.y, r.radius + kBellRockClearance)) return false;
    for (const auto& r : reeds)
        if (tooClose(r.x, r.y, r.radius + kBellReedClearance)) return false;
    // Settled and stranded petals block the bell just like floating ones.
    for (const auto& p : petals)
        if (tooClose(p.x, p.y, p.radius + kBellPetalClearance)) return false;
    return true;
}

bool Engine::step(int dx, int dy) {
    // A step during a glide is refused, not queued, so the bell is at rest on its cell whenever a
    // new step begins.
    if (status != GameStatus::playing || charging || moving || charges <= 0) return false;
    if ((dx == 0 && dy == 0) || dx < -1 || dx > 1 || dy < -1 || dy > 1) return false;
    const qint64 tx = cellX + dx;
    const qint64 ty = cellY + dy;
    if (!canWalkCell(tx, ty)) return false;
    // Taken before the charge is paid, so undo() gives it back too.
    _pushHistory();
    charges -= 1;
    fromX = bellX;
    fromY = bellY;
    toX = double(tx) + 0.5;
    toY = double(ty) + 0.5;
    // The cell changes at once while the drawn position glides after it; the wave follows only
    // when _updateBell() lands the bell.
    cellX = tx;
    cellY = ty;
    moving = true;
    moveT = 0;
    steps += 1;
    return true;
}

bool Engine::startCharge() {
    // The three charges are required here but paid on release, so cancelling costs nothing.
    if (status != GameStatus::playing || !level.heavy || charging || moving || charges < kKnockCost) return false;
    charging = true;
    chargeTime = 0;
    return true;
}

std::optional<double> Engine::releaseCharge() {
    if (!charging) return std::nullopt;
    charging = false;
    // A press shorter than 0.2 s is dropped without cost, and nullopt tells the caller that no
    // knock happened.
    if (chargeTime >= kChargeMin - kTimeSlack && charges >= kKnockCost) {
        const double r = chargeRatio();
        _pushHistory();
        charges -= kKnockCost;
        // Strength and range grow with the hold: 0.4 s gives r = 0.5, so strength 1.55 and range
        // 9. r is read before chargeTime is cleared.
        _emitWave(bellX, bellY, 1.1 + 0.9 * r, 7 + 4 * r, 4.2, true);
        knockFlash = 1;
        chargeTime = 0;
        return r;
    }
    chargeTime = 0;
    return std::nullopt;
}

void Engine::cancelCharge() {
    charging = false;
    chargeTime = 0;
}

double Engine::chargeRatio() const { return std::clamp(chargeTime / kChargeFull, 0.0, 1.0); }

// Must stay the same formula as the range in releaseCharge(), or the preview and the real wave
// differ.
double Engine::previewRadius() const { return 7 + 4 * chargeRatio(); }

qint64 Engine::petalsInBay() const {
    return std::count_if(petals.begin(), petals.end(), [](const Petal& p) { return p.inBay && !p.stranded; });
}

bool Engine::canUndo() const { return !history.empty() && !charging; }

qint64 Engine::stars() const {
    // q = charges / maxCharges against 1/2 and 1/4, in integers.
    if (maxCharges <= 0) return 1;
    // With 10 charges at the start, 5 left give 3 stars (10 >= 10), 3 left give 2 (12 >= 10) and 2
    // left give 1 (8 < 10).
    if (charges * 2 >= maxCharges) return 3;
    if (charges * 4 >= maxCharges) return 2;
    return 1;
}

// ---- undo ---------------------------------------------------------------

void Engine::_pushHistory() {
    // The oldest snapshot makes room, so the history never exceeds kHistoryLimit.
    if (qsizetype(history.size()) > kHistoryLimit - 1) history.erase(history.begin());
    Snapshot s;
    s.charges = charges;
    s.cellX = cellX;
    s.cellY = cellY;
    s.steps = steps;
    s.bellX = bellX;
    s.bellY = bellY;
    s.bayHoldTime = bayHoldTime;
    s.petals.reserve(petals.size());
    // Waves, echoes and sparks are not saved. The petals' speeds are, so a petal that was drifting
    // when the snapshot was taken drifts on after an undo.
    for (const auto& p : petals) s.petals.push_back({p.x, p.y, p.vx, p.vy, p.spin, p.stranded, p.settled, p.bayTime});
    history.push_back(std::move(s));
}

bool Engine::undo() {
    if (history.empty() || charging) return false;
    Snapshot s = std::move(history.back());
    history.pop_back();
    charges = s.charges;
    cellX = s.cellX;
    cellY = s.cellY;
    steps = s.steps;
    bayHoldTime = s.bayHoldTime;
    // Snapshots are taken only while the bell rests, so start, end and current position can all
    // take the saved point.
    bellX = fromX = toX = s.bellX;
    bellY = fromY = toY = s.bellY;
    moving = false;
    moveT = 0;
    strandTime = emptyTime = endDelay = 0;
    winTime = -1;
    // A finished game becomes playable again, and the timers above start from zero so that the old
    // ending does not fire at once.
    status = GameStatus::playing;
    loseReason = LoseReason::none;
    charging = false;
    chargeTime = 0;
    waves.clear();
    pendingWaves.clear();
    sparks.clear();
    const size_t n = std::min(petals.size(), s.petals.size());
    for (size_t i = 0; i < n; ++i) {
        Petal& p = petals[i];
        const PetalSnap& q = s.petals[i];
        p.x = q.x;
        p.y = q.y;
        p.vx = q.vx;
        p.vy = q.vy;
        p.spin = q.spin;
        p.stranded = q.stranded;
        p.settled = q.settled;
        p.bayTime = q.bayTime;
        // Not part of the snapshot, but it follows from the restored position and the stranded
        // flag.
        p.inBay = !p.stranded && withinBay(bay, p.x, p.y);
        p.hitFlash = 0;
    }
    return true;
}

// ---- fixed step ---------------------------------------------------------

void Engine::update(double dt) {
    if (!(dt > 0)) return;  // also refuses NaN
    // A long pause is cut to kMaxFrameSeconds instead of being replayed in full.
    const double frame = std::min(dt, kMaxFrameSeconds);
    m_accumulatorUnits += std::llround(frame * double(kUnitsPerSecond));
    int ticks = 0;
    // Three frames of 333,333 units make 999,999, one short of a tick; the slack lets the tick
    // run, and the max() below turns the remainder of -1 into 0.
    while (ticks < kMaxTicksPerUpdate && m_accumulatorUnits >= kUnitsPerTick - kTickUnitSlack) {
        _tick(kTickSeconds);
        m_accumulatorUnits = std::max<qint64>(0, m_accumulatorUnits - kUnitsPerTick);
        ++ticks;
    }
    // At the cap the backlog is thrown away, since carrying it over would make the following
    // frames slow as well.
    if (ticks == kMaxTicksPerUpdate) m_accumulatorUnits = 0;
    stepAccumulator = double(m_accumulatorUnits) / double(kUnitsPerSecond);
}

void Engine::_tick(double dt) {
    ++m_ticks;
    time += dt;
    if (knockFlash > 0) knockFlash = std::max(0.0, knockFlash - 3.2 * dt);
    if (bloom > 0) bloom = std::max(0.0, bloom - 1.35 * dt);
    if (charging) {
        chargeTime = std::min(chargeTime + dt, kChargeFull);
        // Snaps to the exact full value, so chargeRatio() reaches 1 after 48 ticks instead of
        // stopping a hair below.
        if (chargeTime > kChargeFull - kTimeSlack) chargeTime = kChargeFull;
    }
    if (status != GameStatus::playing && endDelay > 0) {
        endDelay -= dt;
        if (endDelay < kTimeSlack) endDelay = 0;  // 1.4 s is 84 ticks, not 85
    }
    _updateBell(dt);
    _updateWaves(dt);
    _updatePending(dt);
    _updatePetals(dt);
    _updateSparks(dt);
    _updateEnd(dt);
}

void Engine::_updateBell(double dt) {
    if (!moving) return;
    moveT += dt / kGlideSeconds;
    if (moveT >= 1) {
        // The bell is put exactly on its target, so no rounding error carries into the next step.
        // Only this landing sends the step's wave.
        moveT = 1;
        moving = false;
        bellX = toX;
        bellY = toY;
        _emitWave(bellX, bellY, 0.45, 7, 4.6);
        _spark(SparkKind::water, 4, bellX, bellY);
        return;
    }
    // Fast start, soft stop: at half the glide time u = 0.5 and e = 1 - 0.125 = 0.875 of the way
    // is done.
    const double u = 1 - moveT;
    const double e = 1 - u * u * u;
    bellX = fromX + (toX - fromX) * e;
    bellY = fromY + (toY - fromY) * e;
}

// ---- waves --------------------------------------------------------------

void Engine::_emitWave(double x, double y, double strength, double range, double speed, bool heavy,
                       qint64 sourceEcho) {
    Wave w;
    w.strength = strength;
    w.range = range;
    w.speed = speed;
    w.heavy = heavy;
    w.rays.reserve(kRaysPerWave);
    for (int k = 0; k < kRaysPerWave; ++k) {
        const double a = double(k) / kRaysPerWave * 2 * kPi;
        Ray r;
        r.x = x;
        r.y = y;
        r.dx = std::cos(a);
        r.dy = std::sin(a);
        w.rays.push_back(r);
    }
    // An echo's wave starts inside its own stone, where contact() reports a hit at once; marking
    // the stone as struck keeps it from setting itself off. A negative sourceEcho means that no
    // stone sent the wave.
    if (sourceEcho >= 0) w.struck.insert(kEchoKeyBase + sourceEcho);
    waves.push_back(std::move(w));
    _spark(SparkKind::water, heavy ? 8 : 4, x, y);
}

void Engine::_updateWaves(double dt) {
    const qint64 shape = level.shape;
    for (Wave& w : waves) {
        w.age += dt;
        bool anyAlive = false;
        for (Ray& ray : w.rays) {
            if (!ray.alive) continue;
            double remaining = w.speed * dt;
            int subSteps = 0;
            // Short sub-steps keep a fast ray from skipping the tests between its start and end.
            // The lower bound ignores rounding leftovers, and the cap limits a tick to 10 * 0.15 =
            // 1.5 units of travel.
            while (remaining > 0.00001 && ray.alive && subSteps < kMaxSubSteps) {
                ++subSteps;
                const double s = std::min(remaining, kSubStep);
                remaining -= s;
                const double px = ray.x;
                const double py = ray.y;
                const double qx = px + s * ray.dx;
                const double qy = py + s * ray.dy;

                // a. rocks reflect; the earliest contact wins, first in list on a tie
                const Rock* hit = nullptr;
                double hitT = 0;
                for (const Rock& rock : rocks) {
                    const auto t = contact(px, py, qx, qy, rock.x, rock.y, rock.radius);
                    if (t && (!hit || *t < hitT)) {
                        hit = &rock;
                        hitT = *t;
                    }
                }
                if (hit) {
                    ray.travelled += s * hitT;
                    const double hx = px + hitT * (qx - px);
                    const double hy = py + hitT * (qy - py);
                    // The normal runs from the rock's centre to the hit point and has length 1 on
                    // the surface. It is shorter when the ray began inside the rock, so the
                    // mirrored direction is brought back to unit length below.
                    const double nx = (hx - hit->x) / hit->radius;
                    const double ny = (hy - hit->y) / hit->radius;
                    const double dn = ray.dx * nx + ray.dy * ny;
                    double rdx = ray.dx - 2 * dn * nx;
                    double rdy = ray.dy - 2 * dn * ny;
                    const double len = std::sqrt(rdx * rdx + rdy * rdy);
                    if (len > 0.0001) {
                        rdx /= len;
                        rdy /= len;
                    }
                    ray.dx = rdx;
                    ray.dy = rdy;
                    // Lifts the ray a little off the surface; otherwise the next sub-step could
                    // find it still touching the same rock. What is left of the current sub-step
                    // is given up.
                    ray.x = hx + 0.02 * nx;
                    ray.y = hy + 0.02 * ny;
                    ray.bounces += 1;
                    ray.energy *= 0.72;
                    // Two bounces are survived, leaving 0.72 * 0.72 = 0.5184 of the energy; the
                    // third ends the ray.
                    if (ray.bounces > 2) ray.alive = false;
                    _spark(SparkKind::rock, 2, hx, hy);
                    continue;
                }

                // b. reeds absorb
                bool absorbed = false;
                for (const Reed& reed : reeds) {
                    if (contact(px, py, qx, qy, reed.x, reed.y, reed.radius)) {
                        absorbed = true;
                        break;
                    }
                }
                if (absorbed) {
                    ray.alive = false;
                    _spark(SparkKind::reed, 3, px, py);
                    continue;
                }

                // c. the rim stops it halfway
                const PondMetric m = pondMetric(shape, qx, qy);
                if (m.dist >= m.limit - kRayRimMargin) {
                    ray.x = (px + qx) / 2;
                    ray.y = (py + qy) / 2;
                    ray.alive = false;
                    _spark(SparkKind::water, 1, ray.x, ray.y);
                    continue;
                }

                // d. open water
                ray.x = qx;
                ray.y = qy;
                ray.travelled += s;
                for (Petal& p : petals) {
                    if (p.settled || w.struck.contains(p.id)) continue;
                    if (!contact(px, py, qx, qy, p.x, p.y, p.radius + 0.3)) continue;
                    // The first ray to reach a petal decides the push, and later rays of the same
                    // wave pass it. The mark is set before the force test, so a hit too weak to
                    // move the petal uses up the wave's one chance as well.
                    w.struck.insert(p.id);
                    // The push fades with the path travelled, bounces included: strength 0.45
                    // after 3.5 of 7 units at energy 1 gives f = 0.225, which adds a speed of
                    // about 0.83 to a petal of size 1.
                    const double f = w.strength * std::max(0.0, 1 - ray.travelled / w.range) * ray.energy;
                    if (f > 0.02) {
                        // A stranded petal takes the kick too but never moves again.
                        p.vx += ray.dx * f * 3.7 / p.size;
                        p.vy += ray.dy * f * 3.7 / p.size;
                        p.hitFlash = 1;
                        _spark(SparkKind::petal, 3, p.x, p.y);
                    }
                }
                for (size_t i = 0; i < echoes.size(); ++i) {
                    // Stones share the `struck` set with the petals; the offset keeps the two
                    // kinds of key apart.
                    const qint64 key = kEchoKeyBase + qint64(i);
                    if (w.struck.contains(key)) continue;
                    const EchoStone& e = echoes[i];
                    if (!contact(px, py, qx, qy, e.x, e.y, e.radius + 0.2)) continue;
                    w.struck.insert(key);
                    // Echoes weaken until the chain stops: a landing wave of 0.45 gives 0.189,
                    // then 0.079, then 0.033, and the next would be 0.014, below the limit. The
                    // wave's own strength counts here, not the faded one.
                    if (w.strength * 0.42 >= 0.03) {
                        pendingWaves.push_back(
                            {0.22, e.x, e.y, w.strength * 0.42, w.range * 0.65, w.speed * 0.92, qint64(i)});
                        _spark(SparkKind::echo, 5, e.x, e.y);
                    }
                }
                if (ray.travelled >= w.range) ray.alive = false;
            }
            anyAlive = anyAlive || ray.alive;
        }
        if (!anyAlive) w.done = true;
    }
    // Finished waves leave only after the loop, and _updateEnd() relies on that: the list has to
    // run empty before the game can end for lack of charges.
    std::erase_if(waves, [](const Wave& w) { return w.done; });
}

void Engine::_updatePending(double dt) {
    for (PendingWave& p : pendingWaves) p.delay -= dt;
    // Emitting appends to `waves` only, so the pending list can be walked safely.
    std::vector<PendingWave> due;
    // Due entries are moved out first and sent afterwards. Their rays start to travel in the next
    // tick, because _updateWaves() has already run in this one.
    std::erase_if(pendingWaves, [&](const PendingWave& p) {
        if (p.delay > 0) return false;
        due.push_back(p);
        return true;
    });
    for (const PendingWave& p : due) _emitWave(p.x, p.y, p.strength, p.range, p.speed, false, p.sourceEcho);
}

// ---- petals -------------------------------------------------------------

void Engine::_updatePetals(double dt) {
    const qint64 shape = level.shape;
    for (Petal& p : petals) {
        if (p.stranded) continue;
        // A settled petal is out of the physics: currents, rocks and waves no longer move it.
        if (p.settled) {
            p.inBay = withinBay(bay, p.x, p.y);
            continue;
        }

        for (const Current& c : currents) {
            const double dx = p.x - c.x;
            const double dy = p.y - c.y;
            if (dx * dx + dy * dy < c.radius * c.radius) {
                p.vx += c.vx * 1.7 * dt;
                p.vy += c.vy * 1.7 * dt;
            }
        }
        for (const Vortex& v : vortices) {
            const double dx = p.x - v.x;
            const double dy = p.y - v.y;
            const double d2 = dx * dx + dy * dy;
            // The push runs at right angles to the line from the centre and is equally strong
            // anywhere inside the radius. At the very centre there is no direction, and d would be
            // a divisor near 0.
            if (d2 > 0.0001 && d2 < v.radius * v.radius) {
                const double d = std::sqrt(d2);
                p.vx += -dy / d * v.strength * dt;
                p.vy += dx / d * v.strength * dt;
            }
        }

        p.x += p.vx * dt;
        p.y += p.vy * dt;

        for (const Rock& rock : rocks) {
            const double ox = p.x - rock.x;
            const double oy = p.y - rock.y;
            const double g = std::sqrt(ox * ox + oy * oy);
            // A petal may overlap a rock by 28% of its own radius before it is pushed back out.
            const double h = rock.radius + 0.72 * p.radius;
            if (g > 0.0001 && g < h) {
                const double nx = ox / g;
                const double ny = oy / g;
                p.x = rock.x + nx * h;
                p.y = rock.y + ny * h;
                const double vn = p.vx * nx + p.vy * ny;
                // Only motion into the rock is changed. Taking away 1.25 times that part leaves a
                // small rebound: vn = -2 becomes -2 + 2.5 = 0.5 outwards.
                if (vn < 0) {
                    p.vx -= 1.25 * vn * nx;
                    p.vy -= 1.25 * vn * ny;
                }
            }
        }

        p.inBay = withinBay(bay, p.x, p.y);

        const PondMetric m = pondMetric(shape, p.x, p.y);
        if (m.dist > m.limit - kStrandMargin) {
            // Pulls the petal back along the line to the pond's centre, so it lies on the rim and
            // not beyond it. This comes after the bay test and overrules it: a stranded petal
            // never counts as in the bay.
            const double edge = m.limit - kStrandMargin;
            p.x = kPondCenterX + (p.x - kPondCenterX) * edge / m.dist;
            p.y = kPondCenterY + (p.y - kPondCenterY) * edge / m.dist;
            p.vx = p.vy = 0;
            p.stranded = true;
            p.inBay = false;
            call(onStrand);
            _spark(SparkKind::water, 8, p.x, p.y);
            continue;
        }

        if (p.inBay) {
            // A pull towards the bay's centre that grows with the distance from it.
            p.vx += (bay.x - p.x) * 3 * dt;
            p.vy += (bay.y - p.y) * 3 * dt;
            if (std::hypot(p.vx, p.vy) >= 0.5) {
                p.bayTime = 0;
            } else {
                p.bayTime += dt;
                // The petal must stay slower than 0.5 without a break. 42 ticks add up to 0.7 s,
                // which is not yet more than the limit, so it settles on the 43rd.
                if (p.bayTime > 0.7 + kTimeSlack) {
                    p.settled = true;
                    p.vx = p.vy = 0;
                    bloom = 1;
                    call(onSettle);
                    _spark(SparkKind::petal, 5, p.x, p.y);
                }
            }
        } else {
            p.bayTime = 0;
        }

        // Drag through exp() depends on time, not on the number of steps. A tick keeps about 93%
        // of the speed in open water and about 81% in the bay, which is what catches petals there.
        const double damp = std::exp(-(p.inBay ? 13.0 : 4.2) * dt);
        p.vx *= damp;
        p.vy *= damp;
        // The decay alone would never reach zero, so tiny speeds are cut off.
        if (std::abs(p.vx) < 0.001) p.vx = 0;
        if (std::abs(p.vy) < 0.001) p.vy = 0;

        p.spin += (0.45 * std::hypot(p.vx, p.vy) + 0.12) * dt;
        if (p.hitFlash > 0) p.hitFlash = std::max(0.0, p.hitFlash - 2.6 * dt);
    }
}

// ---- sparks -------------------------------------------------------------

void Engine::_spark(SparkKind kind, int count, double x, double y) {
    // Tested before the burst, so the list can grow to 220 + 6 = 226 sparks.
    if (qsizetype(sparks.size()) > kSparkCap) return;
    const int n = std::min(count, kSparkBurstMax);
    for (int i = 0; i < n; ++i) {
        // Three draws per spark in a fixed order; changing the number of sparks shifts the values
        // that later bursts get from `rng`.
        const double r1 = rng.nextDouble();
        const double r2 = rng.nextDouble();
        const double r3 = rng.nextDouble();
        const double a = 2 * kPi * r1;
        const double speed = (0.2 + 1.1 * r2) * (kind == SparkKind::petal ? 0.7 : 1.0);
        Spark s;
        s.x = x;
        s.y = y;
        s.vx = std::cos(a) * speed;
        s.vy = std::sin(a) * speed;
        s.kind = kind;
        s.life = s.maxLife = 0.35 + 0.45 * r3;
        sparks.push_back(s);
    }
}

void Engine::_updateSparks(double dt) {
    for (Spark& s : sparks) {
        s.life -= dt;
        s.x += s.vx * dt;
        s.y += s.vy * dt;
        // A factor per tick, not scaled by dt, so it holds only for the fixed tick length.
        s.vx *= 0.94;
        s.vy *= 0.94;
    }
    std::erase_if(sparks, [](const Spark& s) { return s.life <= 0; });
}

// ---- end ----------------------------------------------------------------

void Engine::_updateEnd(double dt) {
    if (status != GameStatus::playing) return;

    // Without the test for an empty list, all_of() would be true for a level without petals and
    // win it. Petals need not be settled, only slow and in the bay.
    const bool allResting =
        !petals.empty() && std::all_of(petals.begin(), petals.end(), [](const Petal& p) {
            return p.inBay && !p.stranded && std::hypot(p.vx, p.vy) <= 0.45;
        });
    // One petal that speeds up or leaves the bay starts the count again; 48 ticks in a row win.
    bayHoldTime = allResting ? bayHoldTime + dt : 0;
    if (bayHoldTime >= 0.8 - kTimeSlack) {
        status = GameStatus::won;
        winTime = time;
        bloom = 1.4;
        endDelay = 1.4;
        // Called after status, winTime and endDelay are set, so the callback sees the finished
        // state.
        call(onWin);
        return;
    }

    const bool anyStranded = std::any_of(petals.begin(), petals.end(), [](const Petal& p) { return p.stranded; });
    // A single stranded petal rules out a win, as allResting needs them all. The loss waits 0.9 s,
    // during which undo() can still take the move back, and the check for empty charges is skipped
    // meanwhile.
    if (anyStranded) {
        strandTime += dt;
        if (strandTime >= 0.9 - kTimeSlack) {
            status = GameStatus::lost;
            loseReason = LoseReason::stranded;
            endDelay = 0.7;
            call(onLose);
        }
        return;
    }
    strandTime = 0;

    // Charges at zero are not enough: the glide, the last waves and the waiting echoes must be
    // over too, since they can still push a petal into the bay. After that, 1.2 s must pass, and
    // the win check above goes first in each tick.
    const bool still = charges == 0 && !moving && !charging && waves.empty() && pendingWaves.empty();
    emptyTime = still ? emptyTime + dt : 0;
    if (emptyTime >= 1.2 - kTimeSlack) {
        status = GameStatus::lost;
        loseReason = LoseReason::empty;
        endDelay = 0.35;
        call(onLose);
    }
}

}  // namespace ridezidaru
