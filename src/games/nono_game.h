#pragma once
// The nonogram's rules: a random square picture, its row and column clues,
// filling and crossing cells, the win test and the score. Headless; the
// board view shows this state and forwards taps.
//
// A solve is any grid that meets every clue (a picture can have several),
// tested after fills and crosses alike.

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

#include "games/game_random.h"
#include "games/game_results.h"
#include "toolkit/notifier.h"

using NonoGrid = QList<QList<int>>;
using NonoClue = QList<int>;

struct NonoLevel {
    QString key;
    QString label;
    int n = 10;
    int base = 3600;
};

class NonoGame : public Notifier {
public:
    static const QList<NonoLevel>& levels();
    static NonoLevel levelOf(const QString& key);

    explicit NonoGame(GameResults results = GameResults::app());

    // A new picture of the current size (from this random source when given).
    void newGame(std::optional<std::uint64_t> seed = std::nullopt);
    // Deals a new puzzle only for another key.
    void changeDiff(const QString& key);
    // Also a test's picture: clues from it, clock and marks reset.
    void deal(const NonoGrid& picture);
    void tap(int row, int col);
    void mark(int row, int col);
    // One second of the clock (the 1 s timer calls it).
    void tick();

    const QString& diff() const { return m_diff; }
    int n() const { return m_n; }
    const NonoGrid& solution() const { return m_solution; }
    const NonoGrid& filled() const { return m_filled; }
    const NonoGrid& crossed() const { return m_crossed; }
    const QList<NonoClue>& rowHints() const { return m_rowHints; }
    const QList<NonoClue>& colHints() const { return m_colHints; }
    QList<bool> rowsDone() const;
    QList<bool> colsDone() const;
    int seconds() const { return m_seconds; }
    bool won() const { return m_won; }
    int score() const;
    // Seconds of the best solve (0 for none).
    int bestSeconds() const;
    const QString& progress() const { return m_progress; }
    bool clockRunning() const { return m_timer.isActive(); }
    QString scoreKey() const { return QStringLiteral("nono:") + m_diff; }

    static NonoClue hints(const QList<int>& line);
    static bool lineDone(const QList<int>& line, const NonoClue& target);
    // A random picture: each cell set with probability 0.45; never empty.
    static NonoGrid picture(int n, GameRandom& random);

private:
    void checkWin();
    void setProgress();
    QList<int> column(const NonoGrid& g, int c) const;

    GameResults m_results;
    QString m_diff = QStringLiteral("std");
    int m_n = 10;
    NonoGrid m_solution, m_filled, m_crossed;
    QList<NonoClue> m_rowHints, m_colHints;
    int m_seconds = 0;
    bool m_won = false;
    bool m_submitted = false;
    QTimer m_timer;
    QString m_progress;
};
