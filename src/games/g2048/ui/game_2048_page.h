#pragma once
// The 2048 page: owns the rules (G2048Game) and sets the painted board in
// the hub's common game frame with the score pills, undo, new game and the
// leaderboard (split into players and AI). Arrows and WASD move wherever
// the focus is on the page; swipes on the board move at 10 px.

#include <QHash>
#include <QPixmap>
#include <QWidget>
#include <optional>

#include "games/game_results.h"
#include "games/ui/game_board_kit.h"

class G2048Game;
class G2048Board;
class GameActionButton;
class GameScaffold;
class GameScorePill;

class Game2048Page : public QWidget {
    Q_OBJECT
public:
    explicit Game2048Page(QWidget* parent = nullptr);
    // Tests: their own results sink and seed.
    Game2048Page(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent = nullptr);
    ~Game2048Page() override;

    G2048Game& game() const { return *m_game; }
    G2048Board* board() const { return m_board; }
    GameScaffold* frame() const { return m_frame; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();

    G2048Game* m_game;
    G2048Board* m_board = nullptr;
    GameScaffold* m_frame = nullptr;
    GameScorePill* m_score = nullptr;
    GameScorePill* m_best = nullptr;
    GameActionButton* m_undo = nullptr;
};

// The board: plate, empty cells, the tiles sliding, growing and pulsing on
// one motion clock, and the result panel.
class G2048Board : public GameBoardView {
    Q_OBJECT
public:
    explicit G2048Board(G2048Game& game, QWidget* parent = nullptr);

    // Board side for an available width: 0.94 of it, at most 500.
    static double sideFor(double width);
    QRectF boardRect() const;
    QRectF cellRect(int index) const;
    // Where the tile is drawn now (its cell mid-slide), scale and opacity.
    struct TileLook {
        QRectF rect;
        double scale = 1;
        double opacity = 1;
    };
    std::optional<TileLook> lookOf(int tileId) const;
    class GameOverlayFade* overlay() const { return m_overlay; }
    bool animating() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {500, 500}; }

    void sync();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void dropCaches() override { m_tiles.clear(); }
    void themeChanged() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Slide {
        QPointF from;
        QPointF to;
        double value;
        bool pop;
        bool spawn;
    };
    const QPixmap& tileImage(int value, double cell);
    QPointF cellOrigin(int index) const;
    void syncOverlay();

    G2048Game& m_game;
    class MotionValue* m_clock;
    QHash<int, Slide> m_slides;
    int m_serial = -1;
    QString m_title;
    class GameOverlayFade* m_overlay;
    QHash<quint64, QPixmap> m_tiles;
    // The drag so far and the axis it was recognised on (0 none, 1 x, 2 y).
    std::optional<QPointF> m_dragFrom;
    QPointF m_drag;
    int m_axis = 0;
};
