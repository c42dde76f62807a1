#pragma once
// One ring-wave level in play: the bell walks from cell to cell, every step
// and heavy knock sends a ring of 72 rays over the pond, rays push petals,
// bounce off rocks, die in reeds and at the rim, and wake echo stones.
//
// Plain state and arithmetic: no clock, no drawing, no sound. Time only comes
// in through update(dt), which runs fixed 1/60 s ticks, so the same sequence
// of update calls and inputs always gives the same play. The fields are read
// directly by the painters and the page; only the engine (and the checkpoint
// restore) writes them.

#include "games/ridezidaru/levels.h"
#include "games/ridezidaru/pond_model.h"
#include "games/ridezidaru/pond_random.h"

#include <functional>
#include <optional>
#include <vector>

namespace ridezidaru {

class Engine {
public:
    static constexpr double kTickSeconds = 1.0 / 60.0;
    static constexpr double kMaxFrameSeconds = 0.08;
    static constexpr int kMaxTicksPerUpdate = 6;
    static constexpr int kHistoryLimit = 65;
    static constexpr std::uint64_t kSparkSeed = 20261027;

    explicit Engine(qint64 levelIndex);

    // Walk one cell (diagonals allowed); false when refused, nothing spent.
    bool step(int dx, int dy);
    bool canWalkCell(qint64 x, qint64 y) const;
    // Heavy knock: press, release (the charge ratio used when a wave left the
    // bell), cancel.
    bool startCharge();
    std::optional<double> releaseCharge();
    void cancelCharge();
    bool undo();
    // Advances by min(dt, 0.08) s in fixed ticks, at most six per call.
    void update(double dt);

    double chargeRatio() const;
    double previewRadius() const;
    qint64 petalsInBay() const;
    bool canUndo() const;
    qint64 stars() const;

    LevelSpec level;
    qint64 levelIndex = 0;
    qint64 charges = 0;
    qint64 maxCharges = 0;
    qint64 cellX = 0;
    qint64 cellY = 0;
    double bellX = 0;
    double bellY = 0;
    bool moving = false;
    double moveT = 0;
    double fromX = 0;
    double fromY = 0;
    double toX = 0;
    double toY = 0;
    Bay bay;
    std::vector<Petal> petals;
    std::vector<Rock> rocks;
    std::vector<Reed> reeds;
    std::vector<EchoStone> echoes;
    std::vector<Current> currents;
    std::vector<Vortex> vortices;
    std::vector<Wave> waves;
    std::vector<PendingWave> pendingWaves;
    std::vector<Spark> sparks;
    std::vector<Snapshot> history;
    GameStatus status = GameStatus::playing;
    LoseReason loseReason = LoseReason::none;
    double time = 0;
    double bayHoldTime = 0;
    double strandTime = 0;
    double emptyTime = 0;
    double endDelay = 0;
    double winTime = -1;
    double knockFlash = 0;
    double bloom = 0;
    std::function<void()> onSettle;
    std::function<void()> onStrand;
    std::function<void()> onWin;
    std::function<void()> onLose;
    bool charging = false;
    double chargeTime = 0;
    qint64 steps = 0;
    double stepAccumulator = 0;
    qint64 nextPetalId = 0;
    PondRandom rng{kSparkSeed};

    // Ticks run since construction; the integer clock behind `time`.
    qint64 tickCount() const { return m_ticks; }

private:
    void _load();
    void _tick(double dt);
    void _updateBell(double dt);
    void _updateWaves(double dt);
    void _updatePending(double dt);
    void _updatePetals(double dt);
    void _updateSparks(double dt);
    void _updateEnd(double dt);
    void _emitWave(double x, double y, double strength, double range, double speed, bool heavy = false,
                   qint64 sourceEcho = -1);
    void _spark(SparkKind kind, int count, double x, double y);
    void _pushHistory();

    // Unspent frame time in whole units (60,000,000 a second), so the tick
    // count never depends on how floating-point sums round.
    qint64 m_accumulatorUnits = 0;
    qint64 m_ticks = 0;
};

}  // namespace ridezidaru
