#pragma once
// The tile-stack game's rules, headless: taking free tiles into the bar of
// seven, triples vanishing, the full-bar loss with one revive, the three
// tools with their counts, undo snapshots, the two levels against one clock
// and the score. The board view shows this state and forwards taps.
//
// Tools and undo are refused while the level-cleared panel shows, so nothing
// reaches back into a level that is already done.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

#include "games/game_random.h"
#include "games/game_results.h"
#include "games/sheep_level.h"
#include "toolkit/notifier.h"

struct SheepClearing {
    int id = 0;
    int type = 0;
    int slot = 0;
    bool operator==(const SheepClearing&) const = default;
};

struct SheepSnap {
    QList<bool> picked;
    QList<int> types;
    QList<int> bar;  // 7 ids, -1 for empty
    QList<int> holding;
    bool over = false;
    bool won = false;
    bool revived = false;
};

class SheepGame : public Notifier {
public:
    static constexpr int kSlots = 7;
    static constexpr int kLevels = 2;

    explicit SheepGame(GameResults results = GameResults::app(), std::optional<std::uint64_t> seed = std::nullopt);

    void newGame();
    // Takes a board tile into the bar; false when refused.
    bool pick(int id, const SheepGeom& geom);
    // Takes a tile of the holding row back into the bar.
    bool takeBack(int id);
    bool shuffle();
    bool undo();
    bool remove();
    bool revive();

    const QList<SheepTile>& tiles() const { return m_tiles; }
    // Tile ids in the seven slots, -1 for empty, packed from the left.
    const QList<int>& bar() const { return m_bar; }
    const QList<int>& holdingRow() const { return m_holding; }
    const QList<SheepClearing>& clearing() const { return m_clearing; }
    int level() const { return m_level; }
    // Counts the levels dealt, so a view can tell a new pile from a changed one.
    int deal() const { return m_deal; }
    QString levelText() const;
    int shufflesLeft() const { return m_shuffles; }
    int undosLeft() const { return m_undos; }
    int removesLeft() const { return m_removes; }
    bool revived() const { return m_revived; }
    bool over() const { return m_over; }
    bool won() const { return m_won; }
    bool levelCleared() const { return m_nextLevel.isActive(); }
    bool canShuffle() const;
    bool canUndo() const;
    bool canRemove() const;
    QString timeText() const;
    QString statusText() const;
    QString bestText() const;
    const std::optional<QString>& overlayTitle() const { return m_overlayTitle; }
    const QString& overlayText() const { return m_overlayText; }
    bool overlayRevive() const { return m_overlayRevive; }
    // The game's seconds, from its start, in whole milliseconds.
    double secs() const;
    bool clockRunning() const { return m_clock.isActive(); }

    // "42s", "1:05", "--".
    static QString fmtTime(std::optional<double> seconds);

    // The order the current level's types were dealt along.
    const QList<int>& peelIds() const { return m_peel; }
    // Tests: play the current level on these tiles instead.
    void useTilesForTests(const QList<SheepTile>& tiles);
    // Tests: fire the level change or the clearing marks' end now.
    void fireNextLevelForTests();
    void expireClearingForTests();

private:
    void startLevel();
    void startClock();
    void stopClock();
    SheepSnap snapshot() const;
    void pushHistory() { m_history.append(snapshot()); }
    void put(int id);
    void pack();
    void sortSlots();
    void checkMatch();
    void checkEnd();
    void showLoss();
    void hideOverlay();
    void submit(double seconds);
    void play(const char* sound);
    SheepTile* tile(int id);
    int barCount() const;
    void moveFirstThreeToHolding();

    GameResults m_results;
    GameRandom m_random;
    QList<SheepTile> m_tiles;
    QList<int> m_peel;
    QList<int> m_bar;
    QList<int> m_holding;
    QList<SheepClearing> m_clearing;
    QList<SheepSnap> m_history;
    int m_level = 0;
    int m_deal = 0;
    int m_shuffles = 2, m_undos = 3, m_removes = 1;
    bool m_revived = false, m_over = false, m_won = false, m_scored = false, m_gameNoted = false;
    std::optional<double> m_bestSecs;
    QDateTime m_startedAt;
    QList<double> m_levelSecs;
    std::optional<QString> m_overlayTitle;
    QString m_overlayText;
    bool m_overlayRevive = false;
    QTimer m_clock;
    QTimer m_nextLevel;
    void enterNextLevel();
    QList<QList<int>> m_pendingClears;
};
