#pragma once
// The sliding puzzle's rules: an n×n board of the tiles 1 … n²−1 and one
// gap, dealt by random legal moves from the solved board (never dealt
// solved, so always solvable), moved by taps next to the gap or by the
// arrows, timed from the first move. Headless; the clock runs on the motion
// layer's clock, so tests step it exactly.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "games/game_random.h"
#include "games/game_results.h"
#include "toolkit/motion_timer.h"
#include "toolkit/notifier.h"

struct SlideLevel {
    QString key;
    QString label;
    int n;
    int base;  // the score of a solve in 0 s
};

class SlideGame : public Notifier {
public:
    static const QList<SlideLevel>& levels();
    static SlideLevel levelOf(const QString& key);

    explicit SlideGame(GameResults results = GameResults::app(), std::optional<std::uint64_t> seed = std::nullopt);

    void newGame();
    // Sets the size and deals anew (also for the current one).
    void setDifficulty(const QString& key);
    // Moves the tile of `cell` into the gap; false when refused.
    bool tap(int cell);
    // Arrow keys move the tile on the far side of the gap. True for arrows.
    bool key(int qtKey, bool autoRepeat);
    // One second of the clock (the 1 s timer calls it).
    void tickSecond();

    const QString& difficulty() const { return m_diff; }
    int n() const { return m_n; }
    const QList<int>& tiles() const { return m_tiles; }
    int blank() const { return m_blank; }
    int moves() const { return m_moves; }
    int seconds() const { return m_seconds; }
    bool started() const { return m_started; }
    bool won() const { return m_won; }
    bool clockRunning() const { return m_clock.isActive(); }
    // max(base − seconds, 1), at every moment.
    int score() const;
    // Seconds of the best solve, 0 for none.
    int bestSeconds() const;
    QString scoreKey() const { return QStringLiteral("slide:") + m_diff; }
    ValueNotifier<QString>& progress() { return m_progress; }
    // Tests: a board of their own (row-major, 0 the gap).
    void setTiles(const QList<int>& tiles);

    static QList<int> neighbors(int cell, int n);
    static bool solved(const QList<int>& tiles);
    // The solved board after n·n·40 random legal moves, none undoing the one
    // before; the gap's index goes to `blank`.
    static QList<int> shuffled(int n, GameRandom& random, int* blank);

    std::function<void()> onFocusRequest;

private:
    void arm();
    void checkWin();

    GameResults m_results;
    GameRandom m_random;
    QString m_diff = QStringLiteral("std");
    int m_n = 4;
    QList<int> m_tiles;
    int m_blank = 0;
    int m_moves = 0;
    int m_seconds = 0;
    bool m_started = false;
    bool m_won = false;
    bool m_submitted = false;
    MotionTimer m_clock;
    ValueNotifier<QString> m_progress{QStringLiteral("步数 0")};
};
