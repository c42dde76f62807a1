#pragma once
// The charge-and-jump game's rules and physics, headless: the block path and
// its generator, charge, flight, landing and fall, combos, the stay bonus on
// the two special blocks, floats and particles, the end of a game with its
// save, the Space-key charge, and the one frame snapshot the painter reads.
// The page owns one of these; the hub's frame ticker steps it, the view only
// reads it and forwards presses. notify() asks the view to rebuild; the
// ticker's frame counter repaints the board.
//
// World coordinates: x and y on the ground, z up, unscaled pixels; the path
// grows toward +x and +y only. Floats and particles live in board pixels.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "games/game_frame_ticker.h"
#include "games/game_identity.h"
#include "games/game_random.h"
#include "games/game_results.h"
#include "games/game_sfx.h"
#include "toolkit/notifier.h"

struct JumpStyle {
    QString kind;  // "box", "cyl", "cone" or "hex"
    QColor top, side, shade;
    QString pattern;
    std::optional<QColor> accent;
    bool operator==(const JumpStyle&) const = default;
};

struct JumpBlock {
    double x = 0, y = 0;
    double half = 56;  // half a box side, or the radius of a round or hexagonal block
    double height = 34;
    JumpStyle style;
    QString special;  // "music", "manhole" or empty
    int axis = 0;     // 0: placed along +x from its predecessor, 1: along +y
    bool claimed = false;
};

struct JumpFly {
    double t0 = 0, dur = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double z0 = 0, z1 = 0, lift = 0;
};

struct JumpFall {
    double t0 = 0, z = 0, tilt = 0, vz = 0;
};

struct JumpParticle {
    double x = 0, y = 0, vx = 0, vy = 0;  // board px, px/ms
    double life = 1, size = 2;
    QColor color;
};

struct JumpFloat {
    double x = 0, y = 0, life = 1;
    QString text;
    bool strong = false;
};

// Rewritten in place every frame. The lists are the game's own.
struct JumpFrameData {
    const QList<JumpBlock>* blocks = nullptr;
    int cur = 0;
    double px = 0, py = 0, pz = 0;  // as drawn, idle bob included
    double groundZ = 0;
    double scaleX = 1, scaleY = 1;
    double tilt = 0;
    double camU = 0, camV = 0;
    double charge = 0;
    bool charging = false;
    bool staying = false;
    double stayProgress = 0;
    const QList<JumpFloat>* floats = nullptr;
    const QList<JumpParticle>* particles = nullptr;
};

class JumpGame : public Notifier {
public:
    using PageClock = std::function<double()>;  // ms since the page opened

    static constexpr double kFullChargeMs = 1350;
    static constexpr double kStayMs = 2000;
    static constexpr double kFallMs = 900;
    static constexpr int kMaxFloats = 8;
    static constexpr int kMaxParticles = 120;
    static constexpr int kBlocksBehind = 4;

    // `clock` defaults to a stopwatch started now; `seed` only for tests.
    explicit JumpGame(GameResults results = GameResults::app(), std::optional<std::uint64_t> seed = std::nullopt,
                      PageClock clock = {});
    ~JumpGame() override;

    // Page start: holds the tone gate open, warms the sounds up, deals the
    // first game and binds the frame ticker to `page`.
    void start(QObject* page);
    // Page disposal: later frames and presses do nothing.
    void dispose();
    bool mounted() const { return m_mounted; }
    // A dependency change: the identity in scope. The first one turns the
    // opening game's start block into the "box"/"grid" one.
    void setIdentity(const GameIdentity& identity);

    void pressDown();
    void pressUp();
    // Focus loss: lets go of a Space charge so it never stays stuck.
    void releaseKeyboardCharge();
    // Space only (key 32); every Space event counts as handled.
    bool onKey(int key, bool down, bool autoRepeat);
    void newGame();
    // The frame callback bound to the ticker.
    void onFrame(std::chrono::microseconds elapsed);
    // One frame of `dt` ms at page time `now` (what onFrame runs).
    void step(double dt, double now);
    void syncScene(double now);
    // The size the view reports for its board.
    void setBoardSize(const QSizeF& size) { m_boardSize = size; }

    // The view's board for an available width: 360 wide when the width is
    // unbounded, and 0.62 as wide as high.
    static QSizeF boardSizeFor(double availableWidth);
    // The painter's isometric projection into board pixels.
    static QPointF project(double x, double y, double z, const QSizeF& board, double camU, double camV);
    // The twelve looks, rebuilt from an identity on each use.
    static QList<JumpStyle> jumpStyles(const GameIdentity& identity);

    // A float 46 px above the piece (8 kept), and n particles from it (120 kept).
    void addFloat(const QString& text, bool strong);
    void burst(int n);

    bool hit(const JumpBlock& b) const;
    bool centerHit(const JumpBlock& b) const;

    const JumpFrameData& frame() const { return m_frame; }
    GameFrameTicker& ticker() { return m_ticker; }
    ValueNotifier<QString>& scoreLabel() { return m_scoreLabel; }
    const QList<JumpBlock>& blocks() const { return m_blocks; }
    const QList<JumpFloat>& floats() const { return m_floats; }
    const QList<JumpParticle>& particles() const { return m_particles; }
    const std::optional<JumpFly>& fly() const { return m_fly; }
    const std::optional<JumpFall>& fall() const { return m_fall; }
    const QString& phase() const { return m_phase; }
    int cur() const { return m_cur; }
    QPointF player() const { return {m_px, m_py}; }
    double pz() const { return m_pz; }
    double charge() const { return m_charge; }
    double camU() const { return m_camU; }
    double camV() const { return m_camV; }
    double camUTarget() const { return m_camUTarget; }
    double camVTarget() const { return m_camVTarget; }
    bool staying() const { return m_staying; }
    bool over() const { return m_over; }
    bool newRecord() const { return m_newRecord; }
    bool fresh() const { return m_fresh; }
    bool spaceHeld() const { return m_spaceHeld; }
    int score() const { return m_score; }
    int pageBest() const { return m_pageBest; }
    // What the view shows: the page's best or the stored one.
    int best() const;
    int combo() const { return m_combo; }
    int bestCombo() const { return m_bestCombo; }
    int nextAxis() const { return m_nextAxis; }
    const QSizeF& boardSize() const { return m_boardSize; }
    const GameIdentity& identity() const { return m_identity; }
    double now() const { return m_clock(); }

    // Tests: put the player somewhere before a landing test.
    void placePlayerForTests(double x, double y) { m_px = x, m_py = y; }
    QList<JumpBlock>& blocksForTests() { return m_blocks; }

private:
    void genNext();
    JumpStyle pickStyle();
    void land();
    void landOn(int i);
    void stepStay(double now);
    void end();
    void save(int score);
    QPointF proj(double x, double y, double z) const;
    void setScoreLabel();
    void play(const char* sound);
    JumpBlock startBlock(const JumpStyle& style) const;

    GameResults m_results;
    GameRandom m_rng;
    PageClock m_clock;
    GameFrameTicker m_ticker;
    ValueNotifier<QString> m_scoreLabel{QStringLiteral("分数 0")};
    JumpFrameData m_frame;
    QList<JumpBlock> m_blocks;
    int m_cur = 0;
    double m_px = 0, m_py = 0, m_pz = 0;
    double m_camU = 0, m_camUTarget = 0, m_camV = 0, m_camVTarget = 0;
    double m_charge = 0, m_chargeStart = 0;
    QString m_phase = QStringLiteral("ready");
    std::optional<JumpFly> m_fly;
    std::optional<JumpFall> m_fall;
    double m_landAt = 0;
    bool m_staying = false;
    double m_stayStart = 0;
    QList<JumpFloat> m_floats;
    QList<JumpParticle> m_particles;
    bool m_over = false, m_newRecord = false, m_fresh = true;
    int m_score = 0, m_pageBest = 0, m_combo = 0, m_bestCombo = 0;
    int m_nextAxis = 0;
    std::optional<JumpStyle> m_lastStyle;
    bool m_spaceHeld = false;
    GameIdentity m_identity;
    QSizeF m_boardSize;
    bool m_depsReady = false;
    bool m_mounted = true;
    std::unique_ptr<GameSfx::ToneGateHold> m_toneGate;
};
