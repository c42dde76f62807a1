#pragma once
// Memory pairs: a grid of face-down cards holding each symbol twice; two
// cards turn per attempt, a pair stays face up, a miss turns back after
// 760 ms, and the game is won when every pair is found. Headless; the clock
// and the turn-back run on the motion layer's clock, so tests step them.

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "games/game_random.h"
#include "games/game_results.h"
#include "toolkit/motion_timer.h"
#include "toolkit/notifier.h"

struct MemoryCard {
    int pair = 0;
    QString symbol;
    bool open = false;
    bool matched = false;
    bool operator==(const MemoryCard&) const = default;
};

struct MemorySize {
    QString key;
    QString label;
    int cols;
    int rows;
    int pairs;
};

class MemoryGame : public Notifier {
public:
    static constexpr int kTurnBackMs = 760;
    // Pair i shows character i; the last two are never dealt.
    static const QString& symbols();
    static const QList<MemorySize>& sizes();
    // The size of a key ("std"'s for an unknown one).
    static MemorySize sizeOf(const QString& key);
    // max(round(2P / max(M, P) · 10000) − 6T, 0).
    static int scoreFor(int pairs, int moves, int seconds);

    explicit MemoryGame(GameResults results = GameResults::app(), std::optional<std::uint64_t> seed = std::nullopt);

    void newGame();
    // Deals anew only for another key.
    void setDifficulty(const QString& key);
    // Turns card k; false when the tap is ignored.
    bool flip(int k);
    // One second of the clock (the 1 s timer calls it).
    void tickSecond();

    const QString& difficulty() const { return m_diff; }
    MemorySize size() const { return sizeOf(m_diff); }
    const QList<MemoryCard>& cards() const { return m_cards; }
    const QList<int>& openCards() const { return m_open; }
    int found() const { return m_found; }
    int moves() const { return m_moves; }
    int seconds() const { return m_seconds; }
    bool busy() const { return m_busy; }
    bool won() const { return m_won; }
    bool clockRunning() const { return m_clock.isActive(); }
    // The score of the game now (its final one once won).
    int score() const { return scoreFor(size().pairs, m_moves, m_seconds); }
    int best() const;
    QString scoreKey() const { return QStringLiteral("memory:") + m_diff; }
    ValueNotifier<QString>& progress() { return m_progress; }

private:
    void arm();
    void win();

    GameResults m_results;
    GameRandom m_random;
    QString m_diff = QStringLiteral("std");
    QList<MemoryCard> m_cards;
    QList<int> m_open;
    int m_found = 0;
    int m_moves = 0;
    int m_seconds = 0;
    bool m_busy = false;
    bool m_won = false;
    bool m_submitted = false;
    bool m_started = false;
    MotionTimer m_clock;
    MotionTimer m_turnBack;
    ValueNotifier<QString> m_progress{QStringLiteral("步数 0")};
};
