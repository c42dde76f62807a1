#pragma once
// The rotating-frame ball game's physics and rules, headless: one ball flying
// inside a circular frame with openings, the bounce law with its scatter and
// angle limit, speed steering, the gap schedule and pick rule, turning the
// frame by dragging with its decaying spin, physics sub-steps, layout
// changes, the end of a game and its submission. The hub's frame ticker steps
// it; the view reads the scene record and forwards pointer input and its
// size. notify() asks the view to rebuild; the ticker's frame counter repaints.
//
// Board pixels with y downward; angles in radians from +x toward +y.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "games/game_frame_ticker.h"
#include "games/game_identity.h"
#include "games/game_random.h"
#include "games/game_results.h"
#include "theme/tokens.h"
#include "toolkit/notifier.h"

struct PengColorPair {
    QColor core;  // at the ball's highlight point
    QColor rim;   // at its edge
    bool operator==(const PengColorPair&) const = default;
};

struct PengPalette {
    QList<PengColorPair> pairs;  // six
    QColor wall, cream, warn, callout, plusInk, track, fill, glowIn, glowOut;
};

// Made anew on each call from the game's identity and the app colours.
PengPalette pengPalette(const GameIdentity& identity, const TovraColors& colors);

// An angle taken into [0, 2π).
double pengNormA(double a);

struct PengLayout {
    double width = 360, height = 436.875;  // at least 160 each
    // The size scale of every length.
    double scale() const;
    // The centre line of the wall, whose 11·s stroke stays 10 px inside the shorter side.
    double radius() const;
    double speedScale() const;
};

struct PengGap {
    double start = 0;  // frame coordinates, the frame's rotation not included
    double span = 0;
    double bornAt = 0;
    // Open part at clock time t: from 6 % to whole over 600 ms.
    double fraction(double t) const;
};

struct PengBall {
    double x = 0, y = 0, r = 12, vx = 0, vy = 0;  // px, px/s
    PengColorPair pair;
};

struct PengPart {
    double x = 0, y = 0, vx = 0, vy = 0, size = 2, life = 0.5;  // life in s
    QColor color;
};

struct PengFloat {
    QString text;
    double x = 0, y = 0, life = 1;
    bool big = false;
    QColor color;
};

// Updated in place; the lists are the game's own.
struct PengFrameData {
    double rotation = 0;
    const QList<PengGap>* gaps = nullptr;
    const QList<PengBall>* balls = nullptr;
    const QList<PengPart>* parts = nullptr;
    const QList<PengFloat>* floats = nullptr;
    double shake = 0;
    double now = 0;
    QString phase = QStringLiteral("ready");
    double gapClock = 0;
};

class PengGame : public Notifier {
public:
    using PageClock = std::function<double()>;  // ms since the page opened

    static constexpr double kFirstSpan = 1.0122909661567112;  // 58°
    static constexpr double kAddedSpan = 0.8377580409572781;  // 48°
    static constexpr double kScatter = 0.2617993877991494;    // 15°
    static constexpr double kMaxOffNormal = 1.5107963267948965;  // π/2 − 0.06
    static constexpr double kGapEveryMs = 12000;
    static constexpr int kMaxGaps = 4;

    explicit PengGame(GameResults results = GameResults::app(), std::optional<std::uint64_t> seed = std::nullopt,
                      PageClock clock = {});
    ~PengGame() override;

    // Page start: a game in "ready", and the frame ticker bound to `page`.
    void start(QObject* page);
    void dispose();
    bool mounted() const { return m_mounted; }
    // The identity in scope and the app colours, at every build.
    void setLook(const GameIdentity& identity, const TovraColors& colors);

    void press(const QPointF& p);
    void move(const QPointF& p);
    void release();
    // play: straight into "play" (the new-game and again actions), else "ready".
    void newGame(bool play);
    // The board card's size; what follows from it runs after this frame.
    void syncLayout(double w, double h);

    void onFrame(std::chrono::microseconds elapsed);
    void update(double dt, double now);
    void physics(double dt, double now);
    bool inGap(double theta, double t) const;
    // Where the next gap of `span` would open, or none.
    static std::optional<double> gapPickAngle(const QList<PengGap>& gaps, double span);
    double ballSpeed() const;
    void syncScene(double now);
    // Sparks flying from (x, y), and a rising text.
    void burst(const QColor& color, int count, double x, double y);
    void addFloat(const QString& text, const QColor& color, double x, double y, bool big = false);

    const PengFrameData& frame() const { return m_frame; }
    GameFrameTicker& ticker() { return m_ticker; }
    ValueNotifier<QString>& scoreText() { return m_scoreText; }
    ValueNotifier<double>& progress() { return m_progress; }
    const QString& phase() const { return m_phase; }
    int score() const { return m_score; }
    int pageBest() const { return m_pageBest; }
    int bounces() const { return m_bounces; }
    double elapsed() const { return m_elapsed; }
    double gapClock() const { return m_gapClock; }
    double shake() const { return m_shake; }
    double rotation() const { return m_rotation; }
    double spin() const { return m_spin; }
    bool dragging() const { return m_dragging; }
    bool hintActive() const { return m_hintActive; }
    bool overShown() const { return m_overShown; }
    bool newRecord() const { return m_newRecord; }
    int endSeconds() const { return m_endSeconds; }
    int endBounces() const { return m_endBounces; }
    int endScore() const { return m_endScore; }
    const PengLayout& layout() const { return m_layout; }
    const QList<PengGap>& gaps() const { return m_gaps; }
    const QList<PengBall>& balls() const { return m_balls; }
    const QList<PengPart>& parts() const { return m_parts; }
    const QList<PengFloat>& floats() const { return m_floats; }
    const GameIdentity& identity() const { return m_identity; }
    double now() const { return m_clock(); }
    // What the view shows: the page's best or the stored one.
    int best() const;

    // Tests: set the ball or the gaps before a physics step.
    QList<PengBall>& ballsForTests() { return m_balls; }
    QList<PengGap>& gapsForTests() { return m_gaps; }
    void setRotationForTests(double r) { m_rotation = r; }
    void setGapClockForTests(double ms) { m_gapClock = ms; }

private:
    void addGap(double now);
    void spawnBall();
    void bounceFx(double x, double y);
    void escape(const PengBall& ball);
    void end();
    void afterLayout();
    void play(const char* sound);
    PengPalette palette() const { return pengPalette(m_identity, m_colors); }

    GameResults m_results;
    GameRandom m_rng;
    PageClock m_clock;
    GameFrameTicker m_ticker;
    ValueNotifier<QString> m_scoreText{QStringLiteral("得分 0")};
    ValueNotifier<double> m_progress{0};
    PengFrameData m_frame;
    QString m_phase = QStringLiteral("ready");
    int m_score = 0, m_pageBest = 0, m_bounces = 0;
    double m_elapsed = 0, m_gapClock = 0, m_shake = 0, m_rotation = 0, m_spin = 0;
    bool m_dragging = false;
    double m_dragAngle = 0, m_dragX = 0, m_dragAt = 0;
    QList<PengGap> m_gaps;
    QList<PengBall> m_balls;
    QList<PengPart> m_parts;
    QList<PengFloat> m_floats;
    bool m_hintActive = true, m_overShown = false, m_newRecord = false;
    int m_endSeconds = 0, m_endBounces = 0, m_endScore = 0;
    int m_shownSecond = -1, m_shownScore = -1;
    PengLayout m_layout;
    TovraColors m_colors;
    GameIdentity m_identity;
    bool m_mounted = true;
    bool m_layoutPending = false;
};
