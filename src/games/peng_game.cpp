/*
 * Runs one round from waiting through play to its end and keeps the record that the view draws.
 * The frame ticker calls onFrame, which advances effects, rotation and ball in update and physics,
 * then copies the scalars with syncScene before it asks for a repaint. Pointer input changes the
 * rotation and spin that the next physics step tests against the openings. In the ready phase the
 * ball flies and bounces without time or score; the first press starts play, and a ball that meets
 * an opening ends the round through escape and end. The page and gap clocks run in milliseconds,
 * while m_elapsed and the motion use seconds.
 */
#include "games/peng_game.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr double kTau = 2 * std::numbers::pi;
constexpr QRgb kCream = 0xFFFFFDF8;

PengGame::PageClock pengStopwatch() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return double(timer->nsecsElapsed()) / 1e6; };
}

QColor withAlpha(QRgb c, int alpha) {
    QColor out = QColor::fromRgba(c);
    out.setAlpha(alpha);
    return out;
}

double wrapPi(double a) {
    while (a > std::numbers::pi) a -= kTau;
    while (a < -std::numbers::pi) a += kTau;
    return a;
}

}  // namespace

PengPalette pengPalette(const GameIdentity& id, const TovraColors& colors) {
    const QColor cream = QColor::fromRgba(kCream), primary = QColor::fromRgba(id.primary),
                 deep = QColor::fromRgba(id.deep), soft = QColor::fromRgba(id.soft), ink = QColor::fromRgba(id.ink);
    const QColor half = gameColorLerp(id.primary, kCream, 0.5);
    PengPalette p;
    p.pairs = {{cream, deep}, {soft, primary}, {cream, primary}, {half, deep}, {soft, ink}, {half, primary}};
    p.wall = deep;
    p.cream = cream;
    p.warn = colors.danger;
    p.callout = colors.stamp;
    p.plusInk = id.primaryInk();
    p.track = withAlpha(id.primary, 40);
    p.fill = primary;
    p.glowIn = withAlpha(kCream, 70);
    p.glowOut = withAlpha(id.deep, 30);
    return p;
}

// fmod keeps the sign of its argument, so negatives get a turn added. A tiny negative such as
// -1e-20 then rounds to a full turn, which the last line turns into 0.
double pengNormA(double a) {
    double r = std::fmod(a, kTau);
    if (r < 0) r += kTau;
    return r >= kTau ? 0 : r;
}

double PengLayout::scale() const { return std::clamp(std::min(width / 640, height / 460), 0.78, 1.0); }
double PengLayout::radius() const { return std::min(width, height) / 2 - (5.5 * scale() + 10); }
double PengLayout::speedScale() const { return std::clamp(width / 360 * 0.78, 0.78, 2.4); }

double PengGap::fraction(double t) const { return std::max(0.06, std::clamp((t - bornAt) / 600, 0.0, 1.0)); }

PengGame::PengGame(GameResults results, std::optional<std::uint64_t> seed, PageClock clock)
    : m_results(std::move(results)),
      m_rng(GameRandom::create(seed)),
      m_clock(clock ? std::move(clock) : pengStopwatch()),
      m_colors(TovraColors::lightPalette()),
      m_identity(identityOf(u"gpeng"_s)) {
    // The scene record points at this object's own lists, so changes to them show at once, while
    // the scalars wait for syncScene.
    m_frame.gaps = &m_gaps;
    m_frame.balls = &m_balls;
    m_frame.parts = &m_parts;
    m_frame.floats = &m_floats;
}

PengGame::~PengGame() { dispose(); }

void PengGame::play(const char* sound) {
    if (m_results.play) m_results.play(QString::fromLatin1(sound));
}

void PengGame::start(QObject* page) {
    newGame(false);
    m_ticker.bind(page, [this](std::chrono::microseconds elapsed) { onFrame(elapsed); });
}

void PengGame::dispose() {
    if (!m_mounted) return;
    m_mounted = false;
    if (m_ticker.bound()) m_ticker.dispose();
}

// Balls, sparks and texts keep the colours they were made with; the new look shows in those made
// later.
void PengGame::setLook(const GameIdentity& identity, const TovraColors& colors) {
    m_identity = identity;
    m_colors = colors;
}

int PengGame::best() const {
    const int stored = m_results.localBest ? m_results.localBest(u"peng"_s) : 0;
    return std::max(m_pageBest, stored);
}

// Climbs from 320 to 600 over the first 55 s, then stays there; a 360 px wide board scales that by
// 0.78, giving about 250 to 468 px/s.
double PengGame::ballSpeed() const {
    return (std::min(m_elapsed / 55, 1.0) * 280 + 320) * m_layout.speedScale();
}

void PengGame::newGame(bool playNow) {
    m_phase = playNow ? u"play"_s : u"ready"_s;
    m_score = m_bounces = 0;
    m_elapsed = m_gapClock = m_shake = 0;
    m_balls.clear();
    m_parts.clear();
    m_floats.clear();
    m_rotation = m_spin = 0;
    m_dragging = false;
    m_overShown = m_newRecord = false;
    m_hintActive = !playNow;
    m_scoreText.setValue(u"得分 0"_s);
    const double t = now();
    const double base = m_rng.nextDouble() * kTau;
    m_gaps = {{base, kFirstSpan, t}, {base + std::numbers::pi, kFirstSpan, t}};
    // Needs m_elapsed already at 0, because the starting speed comes from ballSpeed.
    spawnBall();
    m_shownScore = m_shownSecond = 0;
    m_progress.setValue(0);
    syncScene(t);
    notify();
    m_ticker.restartIfNeeded();
}

void PengGame::spawnBall() {
    // The order of the draws decides what a given seed deals, so moving one changes seeded games.
    const double theta = m_rng.nextDouble() * kTau;
    const double rf = m_rng.nextDouble();
    const int colour = m_rng.nextInt(6);
    const double s = m_layout.scale(), v = ballSpeed();
    PengBall b;
    b.x = m_layout.width / 2;
    b.y = m_layout.height / 2;
    b.r = (rf * 3 + 11) * s;
    b.vx = v * std::cos(theta);
    b.vy = v * std::sin(theta);
    b.pair = palette().pairs[colour];
    m_balls.append(b);
}

void PengGame::onFrame(std::chrono::microseconds elapsed) {
    if (!m_mounted) return;
    const double dt = m_ticker.dtMs(elapsed, 60);
    const double t = now();
    update(dt, t);
    syncScene(t);
    m_progress.setValue(std::min(m_elapsed / 90, 1.0));
    m_ticker.bumpFrame();
    const int second = int(std::floor(m_elapsed));
    // Repaints come with each frame, but the view rebuilds just when the whole second or the score
    // changes.
    if (second != m_shownSecond || m_score != m_shownScore) {
        m_shownSecond = second;
        m_shownScore = m_score;
        notify();
    }
}

void PengGame::update(double dt, double t) {
    const double s = dt / 1000;
    for (qsizetype i = m_parts.size() - 1; i >= 0; --i) {
        PengPart& p = m_parts[i];
        p.life -= s;
        if (p.life > 0) {
            p.vy += 380 * s;
            p.x += p.vx * s;
            p.y += p.vy * s;
        } else {
            m_parts.removeAt(i);
        }
    }
    for (qsizetype i = m_floats.size() - 1; i >= 0; --i) {
        PengFloat& f = m_floats[i];
        f.life -= dt / 900;
        if (f.life > 0) f.y -= 42 * s;
        else m_floats.removeAt(i);
    }
    // Exponential decay makes the fade independent of the frame length: a shake of 8 drops under
    // 0.2 after about 0.53 s.
    m_shake *= std::exp(-7 * s);
    if (m_shake < 0.2) m_shake = 0;
    if (m_phase == u"over"_s) return;

    if (!m_dragging) {
        m_rotation += m_spin * s;
        m_spin *= std::exp(-2.2 * s);
        if (std::abs(m_spin) < 0.02) m_spin = 0;
    }
    // Two half steps on a long frame, so a fast ball cannot skip past the wall.
    const int n = dt > 25 ? 2 : 1;
    // Stops once the ball has escaped; outside play, physics would bounce it off the opening it
    // just left through.
    for (int i = 0; i < n && m_phase != u"over"_s; ++i) physics(dt / n, t);
    if (m_phase != u"play"_s) return;

    m_elapsed += s;
    // Computed afresh from time and bounces: 12.7 s and 9 bounces give 120 + 18 = 138. The frame
    // of an escape returns above and adds no time.
    m_score = int(std::floor(m_elapsed)) * 10 + m_bounces * 2;
    m_scoreText.setValue(u"得分 "_s + QString::number(m_score));
    const double target = ballSpeed();
    for (PengBall& b : m_balls) {
        const double w = std::hypot(b.vx, b.vy);
        if (w <= 0.001) continue;
        // Closes a small share of the distance to the target speed, 1.44 % in a 16 ms frame, and
        // scales both components alike so the direction stays.
        const double k = std::min(0.9 * s, 1.0);
        const double f = (w + (target - w) * k) / w;
        b.vx *= f;
        b.vy *= f;
    }
    m_gapClock += dt;
    if (m_gapClock >= kGapEveryMs) {
        m_gapClock = 0;
        addGap(t);
    }
}

void PengGame::physics(double dt, double t) {
    if (m_balls.isEmpty()) return;
    PengBall& b = m_balls.first();
    const double s = dt / 1000;
    b.x += b.vx * s;
    b.y += b.vy * s;
    const double cx = m_layout.width / 2, cy = m_layout.height / 2;
    const double dx = b.x - cx, dy = b.y - cy;
    const double d = std::hypot(dx, dy);
    if (d <= 0.001) return;
    const double reach = m_layout.radius() - b.r;
    if (d < reach) return;
    const double nx = dx / d, ny = dy / d;
    const double vn = b.vx * nx + b.vy * ny;
    // A ball already heading inward is left alone; reflecting it would send it back out.
    if (vn <= 0) return;
    const double theta = pengNormA(std::atan2(dy, dx));
    if (inGap(theta, t) && m_phase == u"play"_s) {
        escape(b);
        return;
    }
    double out = std::atan2(b.vy - 2 * vn * ny, b.vx - 2 * vn * nx) + (2 * m_rng.nextDouble() - 1) * kScatter;
    const double inward = std::atan2(-ny, -nx);
    // Wrapped because the two angles can lie either side of ±π: -170° against 170° is a turn of
    // 20°, not -340°. The limit then keeps the ball at least 0.06 rad off the tangent, so it
    // cannot creep along the wall.
    const double delta = wrapPi(out - inward);
    if (delta > kMaxOffNormal) out = inward + kMaxOffNormal;
    else if (delta < -kMaxOffNormal) out = inward - kMaxOffNormal;
    const double speed = std::hypot(b.vx, b.vy);
    b.vx = speed * std::cos(out);
    b.vy = speed * std::sin(out);
    b.x = cx + nx * reach;
    b.y = cy + ny * reach;
    if (m_phase == u"play"_s) bounceFx(b.x, b.y);
}

bool PengGame::inGap(double theta, double t) const {
    for (const PengGap& g : m_gaps) {
        const double a0 = pengNormA(g.start + m_rotation);
        const double a1 = a0 + g.span * g.fraction(t);
        // An opening can run past a full turn: from 6.0 with span 1.0123 it ends at 7.0123, so
        // angles from 6.0 up or down to 0.7291 count. theta must come normalised.
        if (a1 > kTau) {
            if (theta >= a0 || theta <= a1 - kTau) return true;
        } else if (a0 <= theta && theta <= a1) {
            return true;
        }
    }
    return false;
}

// Puts the new start midway between the two neighbouring starts that lie furthest apart. With
// starts at 0 and π the spacing of 3.14 exceeds the needed 0.84 + 1.01 + 0.1 = 1.95, so it returns
// π/2. Equal spacings keep the first, and the same list gives the same answer, which the painter's
// warning relies on. None is returned for an empty list, at the limit, or when the space is too
// small.
std::optional<double> PengGame::gapPickAngle(const QList<PengGap>& gaps, double span) {
    if (gaps.isEmpty() || gaps.size() >= kMaxGaps) return std::nullopt;
    QList<double> starts;
    double widest = 0;
    for (const PengGap& g : gaps) {
        starts.append(pengNormA(g.start));
        widest = std::max(widest, g.span);
    }
    std::sort(starts.begin(), starts.end());
    qsizetype best = 0;
    double largest = -1;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const double next = i + 1 < starts.size() ? starts[i + 1] : starts.first() + kTau;
        const double spacing = next - starts[i];
        if (spacing > largest) {
            largest = spacing;
            best = i;
        }
    }
    if (largest < span + widest + 0.1) return std::nullopt;
    return pengNormA(starts[best] + largest / 2);
}

void PengGame::addGap(double t) {
    const std::optional<double> at = gapPickAngle(m_gaps, kAddedSpan);
    if (!at) return;
    m_gaps.append({*at, kAddedSpan, t});
    addFloat(u"新缺口！"_s, palette().callout, m_layout.width / 2, m_layout.height / 2 - m_layout.radius() / 2, true);
    play("warn");
}

void PengGame::bounceFx(double x, double y) {
    ++m_bounces;
    // update recomputes the same total from m_bounces, but an escape in the second half step reads
    // m_score before that.
    m_score += 2;
    burst(QColor::fromRgba(m_identity.primary), 8, x, y);
    addFloat(u"+2"_s, palette().plusInk, x, y - 16 * m_layout.scale());
    m_shake = std::min(m_shake + 2, 8.0);
    play("bounce");
}

// Draws from the same source as the ball's scatter, so a changed count alters later bounces of a
// seeded game.
void PengGame::burst(const QColor& color, int count, double x, double y) {
    const double s = m_layout.scale();
    for (int i = 0; i < count; ++i) {
        const double theta = m_rng.nextDouble() * kTau;
        const double speed = (m_rng.nextDouble() * 180 + 40) * s;
        const double size = (m_rng.nextDouble() * 2.4 + 1.6) * s;
        const double life = m_rng.nextDouble() * 0.35 + 0.5;
        m_parts.append({x, y, speed * std::cos(theta), speed * std::sin(theta), size, life, color});
    }
}

void PengGame::addFloat(const QString& text, const QColor& color, double x, double y, bool big) {
    m_floats.append({text, x, y, 1, big, color});
}

void PengGame::escape(const PengBall& ball) {
    burst(QColor::fromRgba(m_identity.deep), 16, ball.x, ball.y);
    m_shake = 14;
    play("lose");
    addFloat(u"球飞出去了！"_s, palette().callout, m_layout.width / 2, m_layout.height / 2 - m_layout.radius() / 2,
             true);
    end();
}

void PengGame::end() {
    if (m_phase == u"over"_s) return;
    // Read before saveLocalBest, or the round would be compared with its own score. An equal score
    // is no record.
    const int stored = m_results.localBest ? m_results.localBest(u"peng"_s) : 0;
    m_phase = u"over"_s;
    m_overShown = true;
    m_hintActive = false;
    m_endSeconds = int(std::floor(m_elapsed));
    m_endBounces = m_bounces;
    m_endScore = m_score;
    m_newRecord = stored < m_score;
    if (m_newRecord) m_pageBest = m_score;
    if (m_ticker.ticker()) m_ticker.ticker()->stop();
    m_ticker.resetElapsed();
    syncScene(now());
    notify();
    const int score = m_score;
    if (m_results.saveLocalBest) m_results.saveLocalBest(u"peng"_s, score);
    if (m_results.submitScore) m_results.submitScore(u"peng"_s, score, true);
    // The best shown is read again once it is saved.
    if (m_mounted) notify();
}

void PengGame::press(const QPointF& p) {
    if (!m_mounted || m_phase == u"over"_s) return;
    if (m_phase == u"ready"_s) {
        m_phase = u"play"_s;
        m_hintActive = false;
        notify();
    }
    m_dragging = true;
    m_dragAngle = std::atan2(p.y() - m_layout.height / 2, p.x() - m_layout.width / 2);
    m_dragX = p.x();
    m_dragAt = now();
    m_spin = 0;
}

void PengGame::move(const QPointF& p) {
    if (!m_mounted || !m_dragging || m_phase == u"over"_s) return;
    const double t = now();
    const double dtMs = std::max(t - m_dragAt, 1.0);
    const double dx = p.x() - m_layout.width / 2, dy = p.y() - m_layout.height / 2;
    double delta = 0;
    if (std::hypot(dx, dy) > 70 * m_layout.scale()) {
        const double a = std::atan2(dy, dx);
        // Crossing the -x axis jumps from 3.1 to -3.1; wrapping makes that a turn of 0.083 instead
        // of -6.2.
        delta = wrapPi(a - m_dragAngle);
        m_dragAngle = a;
    } else {
        // Near the centre the angle swings wildly: a sideways drag turns instead.
        delta = (p.x() - m_dragX) * 0.008;
    }
    m_rotation += delta;
    // Smooths the turning speed for the coast after release: 0.1 rad in 16 ms is 6.25 rad/s, which
    // lifts a spin of 0 to 2.5.
    m_spin = 0.6 * m_spin + 0.4 * std::clamp(delta / (dtMs / 1000), -7.0, 7.0);
    m_dragX = p.x();
    m_dragAt = t;
    syncScene(t);
    m_ticker.bumpFrame();
}

void PengGame::release() { m_dragging = false; }

void PengGame::syncLayout(double w, double h) {
    const double W = std::max(w - 2, 160.0), H = std::max(h - 2, 160.0);
    if (std::abs(W - m_layout.width) < 0.01 && std::abs(H - m_layout.height) < 0.01) return;
    m_layout = {W, H};
    // m_layout changes at once, but further sizes before the queued call share that one call,
    // which reads the newest.
    if (m_layoutPending) return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(this, &PengGame::afterLayout, Qt::QueuedConnection);
}

void PengGame::afterLayout() {
    m_layoutPending = false;
    if (!m_mounted || m_phase == u"over"_s) return;
    // Before play a fresh deal fits the ball's size and speed to the board; during play the ball
    // is kept and pulled inside the wall.
    if (m_phase == u"ready"_s) {
        newGame(false);
        return;
    }
    const double cx = m_layout.width / 2, cy = m_layout.height / 2;
    const double s = m_layout.scale();
    for (PengBall& b : m_balls) {
        const double m = std::min(m_layout.width, m_layout.height) / 2 - (5.5 * s + 10) - b.r;
        const double dx = b.x - cx, dy = b.y - cy;
        const double d = std::hypot(dx, dy);
        if (d > m && d > 0) {
            b.x = cx + dx / d * m;
            b.y = cy + dy / d * m;
        }
    }
    syncScene(now());
    notify();
}

// Must follow changes to rotation, shake, phase or gap clock; otherwise the painter sets old
// values beside lists that are already new.
void PengGame::syncScene(double t) {
    m_frame.rotation = m_rotation;
    m_frame.shake = m_shake;
    m_frame.now = t;
    m_frame.phase = m_phase;
    m_frame.gapClock = m_gapClock;
}
