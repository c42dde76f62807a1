/*
 * Computes a coin toss as pure functions of progress and angle, and runs it as a small state
 * machine. start() arms a timer that calls flip(), which draws a plan and animates the toss;
 * landed() stores the final angle, and settled() publishes the outcome, after an extra wobble when
 * the coin stands on its edge. Views listen to frame() for motion and changed() for state, and
 * read the current values through the getters.
 */
#include "coin/coin_toss.h"

#include <QEasingCurve>
#include <QTimer>
#include <cmath>
#include <numbers>

#include "services/haptics.h"
#include "toolkit/motion_value.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kPi = std::numbers::pi;

struct Segment {
    double from, to, weight;
};

// Piecewise-linear over t: each segment takes its weight's share of 0..1.
double sequence(const Segment* s, int n, double t) {
    if (t <= 0) return s[0].from;
    double total = 0;
    for (int i = 0; i < n; ++i) total += s[i].weight;
    double start = 0;
    for (int i = 0; i < n; ++i) {
        // Weights are normalised, so they need not add up to 100. In kLift they do: at t = 0.195
        // the second segment (0.09 to 0.30) is half done, giving -56 - 41 = -97 px.
        const double end = start + s[i].weight / total;
        // The last segment also takes a t that rounding left just past the summed end.
        if (t <= end || i == n - 1) {
            const double local = std::clamp((t - start) / (end - start), 0.0, 1.0);
            return s[i].from + (s[i].to - s[i].from) * local;
        }
        start = end;
    }
    return s[n - 1].to;
}

const Segment kLift[] = {{0, -56, 9},     {-56, -138, 21}, {-138, -152, 18}, {-152, -88, 20},
                         {-88, -14, 18},  {-14, 0, 7},     {0, -7, 3.5},     {-7, 0, 3.5}};
// The flat last segment keeps the total at 100, so the tilt's breakpoints line up with those of
// the lift.
const Segment kTilt[] = {{0, -16, 9}, {-16, -11, 21}, {-11, 7, 18}, {7, -6, 20}, {-6, 4, 18}, {4, 0, 7}, {0, 0, 7}};

// The cubic Bézier easing through (0.32, 0.08) and (0.24, 1.0).
double bezier(double x) {
    const double x1 = 0.32, y1 = 0.08, x2 = 0.24, y2 = 1.0;
    auto coord = [](double a, double b, double s) {
        const double m = 1 - s;
        return 3 * m * m * s * a + 3 * m * s * s * b + s * s * s;
    };
    // The curve gives x and y by a parameter s, so s is first found by bisection on x, which rises
    // with s, and then put into y.
    double lo = 0, hi = 1, s = x;
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        if (coord(x1, x2, s) < x) lo = s;
        else hi = s;
    }
    return coord(y1, y2, s);
}

}  // namespace

CoinOutcome pickCoinOutcome(double r) {
    // For a uniform r this gives 49% front, 49% back and 2% edge.
    if (r < 0.49) return CoinOutcome::front;
    if (r >= 0.98) return CoinOutcome::edge;
    return CoinOutcome::back;
}

double coinRestAngle(CoinOutcome o) {
    switch (o) {
    case CoinOutcome::front: return 0;
    case CoinOutcome::back: return kPi;
    case CoinOutcome::edge: return kPi / 2;
    }
    return 0;
}

double coinExtraRotation(double angle, double rest) {
    const double tau = 2 * kPi;
    // fmod keeps the sign of its dividend, so negative results are lifted into [0, 2π). From angle
    // π to rest 0 the extra turn is π.
    auto mod = [tau](double v) {
        const double m = std::fmod(v, tau);
        return m < 0 ? m + tau : m;
    };
    const double extra = mod((rest - mod(angle)) + tau);
    // A remainder a hair under a full turn is the same face: no extra turn.
    return extra > tau - 1e-9 ? 0 : extra;
}

CoinTossPlan planCoinToss(double angle, double r, int turnDraw) {
    CoinTossPlan p;
    p.outcome = pickCoinOutcome(r);
    p.turns = 7 + std::clamp(turnDraw, 0, 3);
    p.from = angle;
    // From angle 0, r = 0.5 and turnDraw = 2 give the back after 9 whole turns: 18π + π = 19π.
    p.to = angle + p.turns * 2 * kPi + coinExtraRotation(angle, coinRestAngle(p.outcome));
    p.durationMs = p.outcome == CoinOutcome::edge ? 2500 : 2200;
    return p;
}

// The literal counts 8 and 7 must match the table lengths.
double coinLift(double t) { return t <= 0 ? 0 : sequence(kLift, 8, std::min(t, 1.0)); }
double coinTilt(double t) { return t <= 0 ? 0 : sequence(kTilt, 7, std::min(t, 1.0)); }
double coinSpinEase(double t) { return t <= 0 ? 0 : t >= 1 ? 1 : bezier(t); }
// Two and a half swings under a fading envelope, zero at both ends and below 0.28 rad.
double coinWobble(double w) { return std::sin(w * 5 * kPi) * (1 - w) * 0.28; }
// True within about 4.6 degrees of exactly edge-on.
bool coinEdgeOn(double angle) { return std::abs(std::cos(angle)) < 0.08; }
bool coinShowsFront(double angle) { return std::cos(angle) >= 0; }

CoinCopy coinCopy(bool flipping, std::optional<CoinOutcome> outcome) {
    if (flipping) return {QString(), u"硬币飞舞中…"_s};
    if (!outcome) return {QString(), u"点击「再抛一次」试试手气"_s};
    switch (*outcome) {
    case CoinOutcome::front: return {u"✦ Logo · 正面"_s, u"正面朝上，好运相伴！"_s};
    case CoinOutcome::back: return {u"Tovra · 反面"_s, u"沉稳前行，自有收获。"_s};
    case CoinOutcome::edge: return {u"立起来了！"_s, u"万里挑一的平衡——命运另有安排。"_s};
    }
    return {};
}

CoinTossController::CoinTossController(QObject* parent, std::optional<std::uint64_t> seed)
    : QObject(parent), m_random(GameRandom::create(seed)) {
    m_auto = new QTimer(this);
    m_auto->setSingleShot(true);
    m_auto->setInterval(kAutoMs);
    connect(m_auto, &QTimer::timeout, this, &CoinTossController::flip);
    m_toss = new MotionValue(this, [this] { emit frame(); }, 1);
    m_wobble = new MotionValue(this, [this] { emit frame(); }, 1);
}

CoinTossController::~CoinTossController() { dispose(); }

bool CoinTossController::autoPending() const { return m_auto->isActive(); }

void CoinTossController::start() {
    if (!m_disposed) m_auto->start();
}

double CoinTossController::tossProgress() const { return m_flipping && m_toss->isRunning() ? m_toss->value() : 1.0; }

// Between the end of the spin and settled() the toss no longer runs, so the angle stored by
// landed() is returned.
double CoinTossController::spinAngle() const {
    if (!m_flipping || !m_toss->isRunning()) return m_angle;
    return m_plan.from + (m_plan.to - m_plan.from) * coinSpinEase(m_toss->value());
}

bool CoinTossController::wobbling() const { return m_wobble->isRunning(); }
double CoinTossController::wobbleNow() const { return wobbling() ? coinWobble(m_wobble->value()) : 0; }

void CoinTossController::flip() {
    if (m_flipping || m_disposed) return;
    // A manual flip before the timer fires replaces the automatic one.
    m_auto->stop();
    // The two draws keep this order, so a given seed replays the same tosses.
    const double r = m_random.nextDouble();
    const int turns = m_random.nextInt(4);
    m_plan = planCoinToss(m_angle, r, turns);
    m_flipping = true;
    m_outcome.reset();
    Haptics::impact(u"light"_s);
    emit changed();
    m_toss->animate(0, 1, m_plan.durationMs, QEasingCurve(QEasingCurve::Linear), [this] { landed(); });
}

void CoinTossController::landed() {
    if (m_disposed) return;
    // The angle is not wrapped; planCoinToss() continues from it, so the next spin starts without
    // a jump.
    m_angle = m_plan.to;
    if (m_plan.outcome == CoinOutcome::edge) {
        // m_flipping stays true through the wobble, so flip() is refused until settled().
        m_wobble->animate(0, 1, kWobbleMs, QEasingCurve(QEasingCurve::Linear), [this] { settled(); });
        return;
    }
    settled();
}

void CoinTossController::settled() {
    if (m_disposed) return;
    Haptics::impact(u"selection"_s);
    m_outcome = m_plan.outcome;
    m_flipping = false;
    emit changed();
}

void CoinTossController::dispose() {
    if (m_disposed) return;
    // Set before the jumps, so a completion callback reached from them returns early. Repeated
    // calls do nothing.
    m_disposed = true;
    m_auto->stop();
    m_toss->jumpTo(1);
    m_wobble->jumpTo(1);
}
