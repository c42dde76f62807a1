/*
 * Drives the game as a phase machine: pressDown turns "ready" into "charge", pressUp into "fly",
 * and land() leads back to "ready" or on to "fall", which end() closes as "over". step() advances
 * the camera, the current phase and the effects, then syncScene() copies the result into m_frame
 * for drawing. Charge, flight and stay are measured from absolute clock times, while camera
 * easing, fall speed and effects add up dt. m_cur indexes m_blocks, so whatever shortens the list
 * must shift it too.
 */
#include "games/jump_game.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kPaper = 0xFFFFFDF8;

// The timer sits in a shared_ptr because std::function needs a copyable callable; copies of the
// clock then share one starting point.
JumpGame::PageClock jumpStopwatch() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return double(timer->nsecsElapsed()) / 1e6; };
}

}  // namespace

JumpGame::JumpGame(GameResults results, std::optional<std::uint64_t> seed, PageClock clock)
    : m_results(std::move(results)),
      m_rng(GameRandom::create(seed)),
      m_clock(clock ? std::move(clock) : jumpStopwatch()),
      m_identity(identityOf(u"gjump"_s)),
      m_boardSize(boardSizeFor(std::nan(""))) {
    // The frame points at the member lists themselves, so later code changes or assigns these
    // lists in place and the pointers stay valid.
    m_frame.blocks = &m_blocks;
    m_frame.floats = &m_floats;
    m_frame.particles = &m_particles;
}

JumpGame::~JumpGame() { dispose(); }

void JumpGame::play(const char* sound) {
    if (m_results.play) m_results.play(QString::fromLatin1(sound));
}

QSizeF JumpGame::boardSizeFor(double availableWidth) {
    const double w = std::isfinite(availableWidth) && availableWidth > 0 ? availableWidth : 360.0;
    return {w, w / 0.62};
}

QPointF JumpGame::project(double x, double y, double z, const QSizeF& board, double camU, double camV) {
    const double w = board.width(), h = board.height();
    // Ground distances shrink on small boards but never grow: a board 360 wide and about 581 high
    // gives k = 360/700, about 0.51. Height z is subtracted unscaled. A ground point with x + y =
    // camU and x - y = camV lands at mid-width, 66% of the way down.
    const double k = std::min({w / 700.0, h / 300.0, 1.0});
    return {w / 2 + ((x - y) - camV) * 0.86 * k, 0.66 * h + (camU - (x + y)) * 0.44 * k - z};
}

QPointF JumpGame::proj(double x, double y, double z) const { return project(x, y, z, m_boardSize, m_camU, m_camV); }

QList<JumpStyle> JumpGame::jumpStyles(const GameIdentity& id) {
    const QColor top = QColor::fromRgba(id.soft), side = QColor::fromRgba(id.primary),
                 shade = QColor::fromRgba(id.deep);
    const QColor ink = id.primaryInk(), primary = side;
    struct Row {
        const char16_t* kind;
        const char16_t* pattern;
        std::optional<QColor> accent;
    };
    // Order matters: setIdentity takes index 5, the box with the grid, for the opening block.
    const Row rows[] = {
        {u"box", u"inset", std::nullopt}, {u"box", u"checker", ink},   {u"box", u"rubik", primary},
        {u"box", u"ribbon", primary},     {u"box", u"wood", std::nullopt}, {u"box", u"grid", std::nullopt},
        {u"cyl", u"dots", ink},           {u"cyl", u"ring", primary},  {u"cyl", u"lantern", ink},
        {u"cyl", u"floral", ink},         {u"cone", u"ring", primary}, {u"hex", u"inset", std::nullopt},
    };
    QList<JumpStyle> out;
    out.reserve(12);
    for (const Row& r : rows)
        out.append({QString::fromUtf16(r.kind), top, side, shade, QString::fromUtf16(r.pattern), r.accent});
    return out;
}

JumpStyle JumpGame::pickStyle() {
    const QList<JumpStyle> styles = jumpStyles(m_identity);
    for (;;) {
        const JumpStyle& s = styles[m_rng.nextInt(int(styles.size()))];
        // All twelve looks of one identity share the top colour, so in practice the pattern must
        // differ: a "ring" cylinder is not followed by the "ring" cone. Other patterns always
        // exist, so the loop can end.
        if (!m_lastStyle || s.top != m_lastStyle->top || s.pattern != m_lastStyle->pattern) {
            m_lastStyle = s;
            return s;
        }
    }
}

JumpBlock JumpGame::startBlock(const JumpStyle& style) const {
    JumpBlock b;
    b.half = 56;
    b.height = 34;
    b.style = style;
    return b;
}

void JumpGame::genNext() {
    const JumpBlock last = m_blocks.last();
    JumpBlock b;
    b.half = 34 + 28 * m_rng.nextDouble();
    const double gap = 96 + 150 * m_rng.nextDouble();
    // Centres lie 96 to 246 apart, but at least 10 px must remain between the edges: halves of 56
    // and 60 raise a gap of 100 to 126.
    const double distance = std::max(gap, last.half + b.half + 10);
    const double r3 = m_rng.nextDouble();
    if (r3 < 0.09) b.special = u"music"_s;
    else if (r3 < 0.17) b.special = u"manhole"_s;
    b.style = pickStyle();
    b.height = 24 + 22 * m_rng.nextDouble();
    b.axis = m_nextAxis;
    b.x = last.x + (m_nextAxis == 0 ? distance : 0);
    b.y = last.y + (m_nextAxis == 1 ? distance : 0);
    m_blocks.append(b);
    m_nextAxis = 1 - m_nextAxis;
}

void JumpGame::start(QObject* page) {
    m_toneGate = std::make_unique<GameSfx::ToneGateHold>();
    play("warmup");
    play("warmupJumpCharge");
    // The path is dealt before the ticker is bound, so the first frame finds blocks to work on.
    newGame();
    m_ticker.bind(page, [this](std::chrono::microseconds elapsed) { onFrame(elapsed); });
}

void JumpGame::dispose() {
    if (!m_mounted) return;
    // Cleared first, so a second call, such as the destructor's after the page's own, returns at
    // once. The tone gate is released last, after the stop sound has been requested.
    m_mounted = false;
    if (m_ticker.bound()) m_ticker.dispose();
    play("jumpChargeStop");
    m_toneGate.reset();
}

void JumpGame::setIdentity(const GameIdentity& identity) {
    m_identity = identity;
    // Later identities just replace m_identity: blocks already placed keep the colours stored in
    // their style, and new ones take the new colours.
    if (m_depsReady) return;
    m_depsReady = true;
    if (m_blocks.isEmpty() || m_over) return;
    m_blocks = {startBlock(jumpStyles(m_identity)[5])};
    genNext();
    genNext();
}

void JumpGame::newGame() {
    play("jumpChargeStop");
    m_blocks = {startBlock(pickStyle())};
    m_cur = 0;
    m_score = m_combo = m_bestCombo = 0;
    m_over = m_newRecord = false;
    m_px = m_py = 0;
    // Must equal the height set in startBlock, or the piece would not stand on the first block.
    m_pz = 34;
    m_camU = m_camUTarget = m_camV = m_camVTarget = 0;
    m_charge = 0;
    m_fly.reset();
    m_fall.reset();
    m_landAt = 0;
    m_staying = false;
    m_floats.clear();
    m_particles.clear();
    m_phase = u"ready"_s;
    m_fresh = true;
    genNext();
    genNext();
    setScoreLabel();
    if (m_mounted) notify();
    m_ticker.restartIfNeeded();
}

void JumpGame::setScoreLabel() { m_scoreLabel.setValue(u"分数 "_s + QString::number(m_score)); }

int JumpGame::best() const {
    const int stored = m_results.localBest ? m_results.localBest(u"jump"_s) : 0;
    return std::max(m_pageBest, stored);
}

void JumpGame::pressDown() {
    if (!m_mounted || m_over || m_phase != u"ready"_s) return;
    play("jumpChargeStart");
    m_phase = u"charge"_s;
    m_chargeStart = now();
    m_charge = 0;
    m_fresh = false;
    notify();
}

void JumpGame::pressUp() {
    if (!m_mounted || m_phase != u"charge"_s) return;
    play("jumpChargeStop");
    if (m_results.tone) m_results.tone(0.07, 520, 0.13, u"square"_s, 760.0);
    const double t = now();
    const double c = std::min((t - m_chargeStart) / kFullChargeMs, 1.0);
    // Landing always leaves a block ahead; without one the charge just stays.
    if (m_cur + 1 >= m_blocks.size()) return;
    const JumpBlock& from = m_blocks[m_cur];
    const JumpBlock& next = m_blocks[m_cur + 1];
    // Half a charge, 675 ms, gives d = 182, a flight of about 536 ms and a lift of about 148. The
    // jump moves along the next block's axis alone, so an off-centre position on the other axis
    // carries over to the landing.
    const double d = 42 + 280 * c;
    JumpFly f;
    f.t0 = t;
    f.dur = 460 + 0.42 * d;
    f.x0 = m_px;
    f.y0 = m_py;
    f.x1 = m_px + (next.axis == 0 ? d : 0);
    f.y1 = m_py + (next.axis == 1 ? d : 0);
    f.z0 = from.height;
    f.z1 = next.height;
    f.lift = 86 + 0.34 * d;
    m_fly = f;
    m_phase = u"fly"_s;
    notify();
}

void JumpGame::releaseKeyboardCharge() {
    if (!m_spaceHeld) return;
    // Cleared before the release, so the key-up that may still arrive is ignored. The charge is
    // not cancelled: the piece jumps with what it has gathered.
    m_spaceHeld = false;
    pressUp();
}

bool JumpGame::onKey(int key, bool down, bool autoRepeat) {
    if (key != 32) return false;
    // Repeats are swallowed, so holding the key neither restarts the charge nor passes on as
    // unhandled.
    if (autoRepeat) return true;
    if (down && !m_spaceHeld) {
        m_spaceHeld = true;
        pressDown();
    } else if (!down && m_spaceHeld) {
        m_spaceHeld = false;
        pressUp();
    }
    return true;
}

bool JumpGame::hit(const JumpBlock& b) const {
    const double dx = std::abs(m_px - b.x), dy = std::abs(m_py - b.y);
    // Plain boxes are tested as squares, everything else, special boxes included, as circles, with
    // 4 px of grace. With half = 50 and an offset of 45 on both axes, the box is hit, but a
    // cylinder is missed at about 63.6 against 54.
    if (b.special.isEmpty() && b.style.kind == u"box"_s) return std::max(dx, dy) <= b.half + 4;
    return std::sqrt(dx * dx + dy * dy) <= b.half + 4;
}

bool JumpGame::centerHit(const JumpBlock& b) const {
    const double dx = std::abs(m_px - b.x), dy = std::abs(m_py - b.y);
    const double bound = 0.38 * b.half;
    if (b.special.isEmpty() && b.style.kind == u"box"_s) return std::max(dx, dy) <= bound;
    return std::sqrt(dx * dx + dy * dy) <= bound;
}

// Tries the next block, then the one after it, then the block just left; the first hit wins.
// Overshooting to the second block earns one point with no centre bonus, and dropping back onto
// the old one earns nothing. Both end the combo.
void JumpGame::land() {
    const int next = m_cur + 1;
    const bool haveNext = next < m_blocks.size();
    if (haveNext && hit(m_blocks[next])) {
        const bool centre = centerHit(m_blocks[next]);
        landOn(next);
        if (centre) {
            ++m_combo;
            m_bestCombo = std::max(m_bestCombo, m_combo);
            // Centre hits in a row pay 2, 4, 6 and so on, so three of them add 12.
            const int points = 2 * m_combo;
            m_score += points;
            addFloat(u"+"_s + QString::number(points) + (m_combo == 1 ? u" 完美"_s : u" 连击"_s), true);
            play("match");
            burst(10);
        } else {
            m_combo = 0;
            m_score += 1;
            addFloat(u"+1"_s, false);
            play("eat");
        }
        setScoreLabel();
        notify();
        return;
    }
    if (next + 1 < m_blocks.size() && hit(m_blocks[next + 1])) {
        landOn(next + 1);
        m_combo = 0;
        m_score += 1;
        addFloat(u"+1"_s, false);
        play("eat");
        setScoreLabel();
        notify();
        return;
    }
    if (hit(m_blocks[m_cur])) {
        m_combo = 0;
        landOn(m_cur);
        notify();
        return;
    }
    m_fall = JumpFall{now(), m_pz, 0, 0};
    m_phase = u"fall"_s;
}

void JumpGame::landOn(int i) {
    const JumpBlock& b = m_blocks[i];
    // Since hit() accepts 4 px beyond the edge, the piece is pulled to at least 3 px inside: with
    // half = 50, an offset of 53 becomes 47.
    const double reach = b.half - 3;
    m_px = std::clamp(m_px, b.x - reach, b.x + reach);
    m_py = std::clamp(m_py, b.y - reach, b.y + reach);
    m_pz = b.height;
    m_cur = i;
    m_landAt = now();
    m_camUTarget = b.x + b.y;
    m_camVTarget = b.x - b.y;
    // Read before blocks are appended, because growing the list can move its storage and leave b
    // dangling. The loop below keeps at least one block ahead, which pressUp needs for its target.
    const bool special = !b.special.isEmpty() && !b.claimed;
    while (m_blocks.size() < i + 2) genNext();
    m_staying = special;
    if (special) m_stayStart = now();
    m_phase = u"ready"_s;
}

void JumpGame::stepStay(double t) {
    if (!m_staying) return;
    JumpBlock& b = m_blocks[m_cur];
    if (b.special.isEmpty() || b.claimed) {
        m_staying = false;
        return;
    }
    if (t - m_stayStart < kStayMs) return;
    // Marks the bonus as paid, so landing here again starts no new stay. Leaving before the time
    // is up pays nothing, and a fresh landing restarts the wait.
    b.claimed = true;
    m_staying = false;
    const bool music = b.special == u"music"_s;
    const int points = music ? 30 : 5;
    m_score += points;
    addFloat(u"+"_s + QString::number(points) + (music ? u" ♪"_s : QString()), true);
    burst(14);
    setScoreLabel();
    notify();
}

void JumpGame::end() {
    if (m_over) return;
    m_over = true;
    m_phase = u"over"_s;
    play("lose");
    const int stored = m_results.localBest ? m_results.localBest(u"jump"_s) : 0;
    // Compared before the page best is raised and the score saved; afterwards the score would be
    // measured against itself. A tie is no record.
    m_newRecord = m_score > m_pageBest && m_score > stored;
    m_pageBest = std::max(m_pageBest, m_score);
    save(m_score);
    if (m_ticker.ticker()) m_ticker.ticker()->stop();
    m_ticker.resetElapsed();
    notify();
}

void JumpGame::save(int score) {
    // The local best first, then the submission, which also counts the game.
    if (m_results.saveLocalBest) m_results.saveLocalBest(u"jump"_s, score);
    if (m_results.submitScore) m_results.submitScore(u"jump"_s, score, true);
}

void JumpGame::addFloat(const QString& text, bool strong) {
    // Projected once, at creation: floats stay in board pixels and do not follow the camera
    // afterwards.
    const QPointF p = proj(m_px, m_py, m_pz + 46);
    if (m_floats.size() > kMaxFloats - 1) m_floats.removeFirst();
    m_floats.append({p.x(), p.y(), 1, text, strong});
}

void JumpGame::burst(int n) {
    const QPointF p = proj(m_px, m_py, m_pz + 8);
    const QColor cycle[4] = {QColor::fromRgba(m_identity.primary), QColor::fromRgba(m_identity.soft),
                             QColor::fromRgba(kPaper), QColor::fromRgba(m_identity.deep)};
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * m_rng.nextDouble();
        const double speed = 0.06 + 0.16 * m_rng.nextDouble();
        const double size = 2 + 2.4 * m_rng.nextDouble();
        // Board y grows downward, so the -0.12 adds an upward push to the evenly spread
        // directions.
        m_particles.append({p.x(), p.y(), std::cos(angle) * speed, std::sin(angle) * speed - 0.12, 1, size,
                            cycle[i % 4]});
    }
    if (m_particles.size() > kMaxParticles) m_particles.remove(0, m_particles.size() - kMaxParticles);
}

void JumpGame::onFrame(std::chrono::microseconds elapsed) {
    if (!m_mounted) return;
    const double dt = m_ticker.dtMs(elapsed, 50);
    step(dt, now());
}

void JumpGame::step(double dt, double t) {
    if (!m_mounted) return;
    // Drops blocks far behind and shifts m_cur by the same number: at 5, one block goes and index
    // 4 names the same block. A flight is unaffected, as it holds coordinates rather than indexes.
    if (m_cur > kBlocksBehind) {
        m_blocks.remove(0, m_cur - kBlocksBehind);
        m_cur = kBlocksBehind;
    }
    // Closes a share of the remaining distance, 12% for a 16 ms frame; the cap at 1 stops a long
    // frame from overshooting the target.
    const double f = std::min(0.0075 * dt, 1.0);
    m_camU += (m_camUTarget - m_camU) * f;
    m_camV += (m_camVTarget - m_camV) * f;

    if (m_phase == u"charge"_s) {
        m_charge = std::min((t - m_chargeStart) / kFullChargeMs, 1.0);
    } else if (m_phase == u"fly"_s && m_fly) {
        const JumpFly& fl = *m_fly;
        const double g = (t - fl.t0) / fl.dur;
        if (g < 1) {
            m_px = fl.x0 + (fl.x1 - fl.x0) * g;
            m_py = fl.y0 + (fl.y1 - fl.y0) * g;
            // The last term is 0 at both ends and equals lift at g = 0.5: from height 34 to 40
            // with a lift of 148, the middle is 37 + 148 = 185.
            m_pz = fl.z0 + (fl.z1 - fl.z0) * g + fl.lift * 4 * g * (1 - g);
        } else {
            // Snaps to the exact end before judging, so a late frame cannot change where the piece
            // lands.
            m_px = fl.x1;
            m_py = fl.y1;
            land();
        }
    } else if (m_phase == u"fall"_s && m_fall) {
        JumpFall& fa = *m_fall;
        const double g = (t - fa.t0) / kFallMs;
        if (g >= 1) {
            m_fall.reset();
            end();
        } else {
            // Speed builds up with dt, while the tilt follows the clock and stops at 1.3 after
            // about 731 of the 900 ms.
            fa.vz += 0.0011 * dt;
            fa.z -= fa.vz * dt;
            fa.tilt = std::min(1.6 * g, 1.3);
            m_pz = fa.z;
        }
    } else if (m_phase == u"ready"_s) {
        stepStay(t);
    }

    // Walks backwards so that removing an entry does not skip the one after it. A float fades in
    // 950 ms, rising about 52 px.
    for (qsizetype i = m_floats.size() - 1; i >= 0; --i) {
        JumpFloat& fl = m_floats[i];
        fl.life -= dt / 950;
        fl.y -= 0.055 * dt;
        if (fl.life <= 0) m_floats.removeAt(i);
    }
    for (qsizetype i = m_particles.size() - 1; i >= 0; --i) {
        JumpParticle& p = m_particles[i];
        p.life -= dt / 820;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        p.vy += 0.00052 * dt;
        if (p.life <= 0) m_particles.removeAt(i);
    }
    syncScene(t);
    m_ticker.bumpFrame();
}

void JumpGame::syncScene(double t) {
    JumpFrameData& fr = m_frame;
    // A local copy, so the idle bob of 0 to 3 px reaches the drawing but never m_pz, from which
    // floats and falls start.
    double z = m_pz;
    fr.scaleX = fr.scaleY = 1;
    if (m_phase == u"charge"_s) {
        fr.scaleX = 1 + 0.28 * m_charge;
        fr.scaleY = 1 - 0.42 * m_charge;
    } else if (m_landAt > 0 && t - m_landAt < 170) {
        const double s = 1 - (t - m_landAt) / 170;
        fr.scaleX = 1 + 0.11 * s;
        fr.scaleY = 1 - 0.16 * s;
    } else if (m_phase == u"ready"_s) {
        z += 1.5 + 1.5 * std::sin(0.004 * t);
    }
    fr.pz = z;
    // The ground height under the piece: its block's top, or during a flight a value sliding from
    // the old block's height to the next one's.
    fr.groundZ = m_cur < m_blocks.size() ? m_blocks[m_cur].height : 0;
    if (m_phase == u"fly"_s && m_fly)
        fr.groundZ = m_fly->z0 + (m_fly->z1 - m_fly->z0) * std::min((t - m_fly->t0) / m_fly->dur, 1.0);
    fr.tilt = m_phase == u"fall"_s && m_fall ? m_fall->tilt : 0;
    fr.stayProgress = m_staying ? std::min((t - m_stayStart) / kStayMs, 1.0) : 0;
    fr.cur = m_cur;
    fr.px = m_px;
    fr.py = m_py;
    fr.camU = m_camU;
    fr.camV = m_camV;
    fr.charge = m_charge;
    // m_charge keeps its last value after release, so this flag tells whether a charge is still
    // running.
    fr.charging = m_phase == u"charge"_s;
    fr.staying = m_staying;
}
