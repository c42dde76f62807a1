#pragma once
// The ring-wave pond: a 12 x 20 grid of cells (y downward) with a wobbly
// elliptic rim, and the plain records the engine keeps for a level in play.
// Everything is in cells and seconds; the painters read these records as they
// are, so there is no behaviour here beyond the rim geometry.

#include <QtGlobal>

#include <vector>

namespace ridezidaru {

inline constexpr int kGridColumns = 12;
inline constexpr int kGridRows = 20;

inline constexpr double kPondCenterX = 6.0;
inline constexpr double kPondCenterY = 10.0;
inline constexpr double kPondHalfWidth = 5.15;
inline constexpr double kPondHalfHeight = 8.72;

// The three margins the rules apply to the one in-water test.
inline constexpr double kWalkMargin = -0.055;
inline constexpr double kStrandMargin = 0.035;
inline constexpr double kRayRimMargin = 0.008;

struct PondMetric {
    double dist = 0;   // normalised distance from the pond centre
    double limit = 0;  // rim limit at the point's angle
};

// Rim limit (about 1) at angle theta of the normalised space; shape is any
// integer, taken mod 6.
double pondLimitAtAngle(qint64 shape, double angle);
PondMetric pondMetric(qint64 shape, double x, double y);
// dist < limit - margin; a negative margin widens the water.
bool inWater(qint64 shape, double x, double y, double margin);
// shape mod 6, never negative.
int pondShapeIndex(qint64 shape);

enum class GameStatus { playing, won, lost };
enum class LoseReason { none, stranded, empty };
enum class SparkKind { rock, petal, water, reed, echo };

struct Petal {
    qint64 id = 0;
    double size = 1;
    double radius = 0.4;
    double phase = 0;
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
    double spin = 0;
    double hitFlash = 0;
    double bayTime = 0;
    bool inBay = false;
    bool stranded = false;
    bool settled = false;
};

struct Rock {
    double x = 0;
    double y = 0;
    double radius = 0;
};

struct Reed {
    double x = 0;
    double y = 0;
    double radius = 0;
};

struct EchoStone {
    double x = 0;
    double y = 0;
    double radius = 0;
};

struct Current {
    double x = 0;
    double y = 0;
    double radius = 0;
    double vx = 0;
    double vy = 0;
};

inline constexpr double kVortexRadius = 0.8;
inline constexpr double kVortexStrength = 0.35;

struct Vortex {
    double x = 0;
    double y = 0;
    double radius = kVortexRadius;
    double strength = kVortexStrength;
};

struct Bay {
    double x = 0;
    double y = 0;
    double radius = 0;
};

struct Ray {
    double x = 0;
    double y = 0;
    double dx = 1;
    double dy = 0;
    double travelled = 0;
    double energy = 1;
    qint64 bounces = 0;
    bool alive = true;
};

// Echo stones enter a wave's struck keys as this offset plus their index.
inline constexpr qint64 kEchoKeyBase = 1000;

// A handful of keys at most (petal ids and echo-stone keys), so a flat list
// beats a tree or hash.
class StruckSet {
public:
    bool contains(qint64 key) const {
        for (qint64 k : m_keys)
            if (k == key) return true;
        return false;
    }
    // False when the key was already there.
    bool insert(qint64 key) {
        if (contains(key)) return false;
        m_keys.push_back(key);
        return true;
    }
    qsizetype size() const { return qsizetype(m_keys.size()); }
    bool empty() const { return m_keys.empty(); }
    const std::vector<qint64>& keys() const { return m_keys; }
    bool operator==(const StruckSet& other) const = default;

private:
    std::vector<qint64> m_keys;
};

inline constexpr int kRaysPerWave = 72;

struct Wave {
    std::vector<Ray> rays;
    double strength = 0;
    double range = 0;
    double speed = 0;
    bool heavy = false;
    StruckSet struck;
    double age = 0;
    bool done = false;
};

struct PendingWave {
    double delay = 0;
    double x = 0;
    double y = 0;
    double strength = 0;
    double range = 0;
    double speed = 0;
    qint64 sourceEcho = -1;
};

struct Spark {
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
    SparkKind kind = SparkKind::water;
    double life = 0;
    double maxLife = 0;
};

struct PetalSnap {
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
    double spin = 0;
    bool stranded = false;
    bool settled = false;
    double bayTime = 0;
};

// One undo step.
struct Snapshot {
    qint64 charges = 0;
    qint64 cellX = 0;
    qint64 cellY = 0;
    qint64 steps = 0;
    double bellX = 0;
    double bellY = 0;
    double bayHoldTime = 0;
    std::vector<PetalSnap> petals;
};

}  // namespace ridezidaru
