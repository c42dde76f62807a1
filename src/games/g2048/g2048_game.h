#pragma once
// The 2048 game's rules: a 4×4 board of tiles pushed toward one wall, equal
// neighbours merging once per move (the tile nearer the wall survives), a
// tile spawned after every move that changed the board, one level of undo,
// won at the first 2048 merge, over when no move is left. Headless; the
// page paints this state and forwards keys and swipes.

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "games/game_random.h"
#include "games/game_results.h"
#include "toolkit/notifier.h"

struct G2048Tile {
    int id = 0;
    int value = 0;
    int index = 0;       // row × 4 + column, row 0 at the top
    bool pop = false;    // made by a merge in the last move
    bool spawn = false;  // appeared after the last move
    bool operator==(const G2048Tile&) const = default;
};

using G2048Grid = std::array<int, 16>;

class G2048Game : public Notifier {
public:
    static constexpr const char* kScoreKey = "2048";

    explicit G2048Game(GameResults results = GameResults::app(), std::optional<std::uint64_t> seed = std::nullopt);

    // Best from the stored bests, then a new game (the page's first setup).
    void start();
    void newGame();
    // dx, dy in {-1, 0, 1}, exactly one non-zero. True when the board changed.
    bool move(int dx, int dy);
    void undo();
    // A key press (Qt key code): arrows and WASD move; repeats are ignored.
    // True when the key is one of the game's.
    bool key(int qtKey, bool autoRepeat);

    const QList<G2048Tile>& tiles() const { return m_tiles; }
    G2048Grid grid() const;
    // Replaces the board (tests): a fresh id for each non-zero cell.
    void setGrid(const G2048Grid& grid);
    int score() const { return m_score; }
    int best() const { return m_best; }
    bool over() const { return m_over; }
    bool won() const { return m_won; }
    bool canUndo() const { return m_undo.has_value(); }
    // "游戏结束", "2048！" or empty.
    QString resultTitle() const;
    QString resultSubtitle() const;
    // Raised on every accepted move, undo and new game: the view restarts
    // its slide, spawn and pulse animations when it changes.
    int serial() const { return m_serial; }
    ValueNotifier<QString>& live() { return m_live; }

    static bool canMove(const G2048Grid& grid);

    std::function<void()> onFocusRequest;

private:
    void spawn();
    void submit();
    QList<G2048Tile> tilesFromGrid(const G2048Grid& grid);
    void syncLive();

    GameResults m_results;
    GameRandom m_random;
    QList<G2048Tile> m_tiles;
    int m_nextId = 1;
    std::optional<QList<G2048Tile>> m_undo;
    std::optional<int> m_undoScore;
    int m_score = 0;
    int m_best = 0;
    bool m_over = false;
    bool m_won = false;
    bool m_submitted = false;
    int m_serial = 0;
    ValueNotifier<QString> m_live;
};
