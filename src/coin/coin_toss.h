#pragma once
// The coin toss without widgets: the draw of a face, the spin that lands on
// it, the lift and tilt of the flight, the edge wobble, the texts, and the
// controller that runs one dialog's tosses on the motion layer.

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "games/game_random.h"

class MotionValue;
class QTimer;

enum class CoinOutcome { front, back, edge };

// r in [0, 1): below 0.49 front, from 0.98 edge, back between.
CoinOutcome pickCoinOutcome(double r);
// The spin angle at which a face rests: 0, π, π/2.
double coinRestAngle(CoinOutcome o);
// The turn still needed from angle to reach rest, in [0, 2π).
double coinExtraRotation(double angle, double rest);

struct CoinTossPlan {
    CoinOutcome outcome = CoinOutcome::front;
    int turns = 7;  // whole turns, 7..10
    double from = 0, to = 0;
    int durationMs = 2200;
};
// A toss from angle with the draw r and the turn draw 0..3.
CoinTossPlan planCoinToss(double angle, double r, int turnDraw);

// Over the toss progress t in [0, 1]: the lift in px (negative is up), the
// tilt in degrees, and the spin's easing.
double coinLift(double t);
double coinTilt(double t);
double coinSpinEase(double t);
// The rotation about the viewing axis at wobble progress w, in radians.
double coinWobble(double w);
// Seen edge-on (|cos| < 0.08), and which face is up.
bool coinEdgeOn(double angle);
bool coinShowsFront(double angle);

struct CoinCopy {
    QString label;  // under the coin
    QString line;   // under the title
};
CoinCopy coinCopy(bool flipping, std::optional<CoinOutcome> outcome);

class CoinTossController : public QObject {
    Q_OBJECT
public:
    static constexpr int kAutoMs = 400;
    static constexpr int kWobbleMs = 950;

    explicit CoinTossController(QObject* parent = nullptr, std::optional<std::uint64_t> seed = std::nullopt);
    ~CoinTossController() override;

    bool flipping() const { return m_flipping; }
    std::optional<CoinOutcome> outcome() const { return m_outcome; }
    bool autoPending() const;
    // The spin angle now (the resting angle between tosses).
    double spinAngle() const;
    double tossProgress() const;
    double liftNow() const { return coinLift(tossProgress()); }
    double tiltNow() const { return coinTilt(tossProgress()); }
    // Radians about the viewing axis; 0 unless the wobble runs.
    double wobbleNow() const;
    bool wobbling() const;
    const CoinTossPlan& plan() const { return m_plan; }
    CoinCopy copy() const { return coinCopy(m_flipping, m_outcome); }

    // Starts the 400 ms automatic first toss.
    void start();
    // Ignored while a toss runs.
    void flip();
    // The dialog closes: timers and animations stop, nothing more happens.
    void dispose();

signals:
    void changed();
    // Every frame of a toss or wobble.
    void frame();

private:
    void landed();
    void settled();

    GameRandom m_random;
    QTimer* m_auto = nullptr;
    MotionValue* m_toss = nullptr;
    MotionValue* m_wobble = nullptr;
    bool m_flipping = false;
    bool m_disposed = false;
    std::optional<CoinOutcome> m_outcome;
    double m_angle = 0;
    CoinTossPlan m_plan;
};
