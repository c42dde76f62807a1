#pragma once
// Snake's rules: a snake stepping one cell per tick on a 17×17 grid, steered
// by keys or swipes, growing by one cell and 10 points per food, ending at a
// wall or its own body (no wrap). The first steer starts the tick; a turn is
// checked against the last step taken, not the queued one. Headless; the
// tick runs on the motion layer's clock, so tests step it exactly.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "games/game_random.h"
#include "games/game_results.h"
#include "toolkit/motion_timer.h"
#include "toolkit/notifier.h"

struct SnakePoint {
    int x = 0;
    int y = 0;
    bool operator==(const SnakePoint&) const = default;
};

struct SnakeDifficulty {
    QString key;
    QString label;
    int intervalMs;
};

class SnakeGame : public Notifier {
public:
    static constexpr int kGrid = 17;

    static const QList<SnakeDifficulty>& difficulties();
    // The tick of a difficulty key ("std"'s for an unknown one).
    static int intervalFor(const QString& key);

    explicit SnakeGame(GameResults results = GameResults::app(), std::optional<std::uint64_t> seed = std::nullopt);

    void newGame();
    // Sets the difficulty and deals a new game (also for the current one).
    void setDifficulty(const QString& key);
    void turn(int dx, int dy);
    // A swipe released at this velocity (px/s).
    void swipe(double vx, double vy);
    // One step (the timer calls it).
    void tick();
    // A key press: arrows and WASD steer. True for those keys, also after
    // the end; repeats are taken but ignored.
    bool key(int qtKey, bool autoRepeat);

    const QList<SnakePoint>& snake() const { return m_snake; }
    SnakePoint food() const { return m_food; }
    SnakePoint dir() const { return m_dir; }
    SnakePoint nextDir() const { return m_nextDir; }
    int score() const { return m_score; }
    bool running() const { return m_running; }
    bool over() const { return m_over; }
    const QString& difficulty() const { return m_difficulty; }
    QString scoreKey() const { return QStringLiteral("snake:") + m_difficulty; }
    int best() const;
    ValueNotifier<QString>& live() { return m_live; }
    bool timerActive() const { return m_timer.isActive(); }

    // Tests: a snake of their own (head first) with the food placed anew.
    void setSnake(const QList<SnakePoint>& cells, SnakePoint dir);
    void setFood(SnakePoint food) { m_food = food; }
    // Puts the food on a free cell, uniformly; false when none is left.
    bool spawnFood();

    std::function<void()> onFocusRequest;

private:
    void start();
    void arm();
    void end();
    void syncLive();

    GameResults m_results;
    GameRandom m_random;
    QString m_difficulty = QStringLiteral("std");
    QList<SnakePoint> m_snake;
    SnakePoint m_food;
    SnakePoint m_dir{1, 0};
    SnakePoint m_nextDir{1, 0};
    int m_score = 0;
    bool m_running = false;
    bool m_over = false;
    bool m_submitted = false;
    MotionTimer m_timer;
    ValueNotifier<QString> m_live;
};
