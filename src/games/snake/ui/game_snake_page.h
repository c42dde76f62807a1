#pragma once
// The snake page: owns the rules (SnakeGame) and sets the painted board in
// the hub's common game frame with the difficulty tabs, the score pills,
// new game and the leaderboard. Arrows and WASD steer wherever the focus is
// on the page; a swipe on the board steers by its release velocity.

#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>
#include <optional>

#include "games/game_results.h"
#include "games/ui/game_board_kit.h"

class GameScaffold;
class GameScorePill;
class GameSegTabs;
class SnakeBoard;
class SnakeGame;

class GameSnakePage : public QWidget {
    Q_OBJECT
public:
    explicit GameSnakePage(QWidget* parent = nullptr);
    GameSnakePage(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent = nullptr);
    ~GameSnakePage() override;

    SnakeGame& game() const { return *m_game; }
    SnakeBoard* board() const { return m_board; }
    GameScaffold* frame() const { return m_frame; }
    GameSegTabs* tabs() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();

    SnakeGame* m_game;
    SnakeBoard* m_board = nullptr;
    GameScaffold* m_frame = nullptr;
    GameSegTabs* m_tabs = nullptr;
    GameScorePill* m_score = nullptr;
    GameScorePill* m_best = nullptr;
};

// The board: plate and grid (painted once per size and theme), food, the
// body as one stroke, the head with eyes and tongue, the end panel, and the
// hint line under it.
class SnakeBoard : public GameBoardView {
    Q_OBJECT
public:
    explicit SnakeBoard(SnakeGame& game, QWidget* parent = nullptr);

    // The board's side for an available width, 140..520 px.
    static double sideFor(double width);
    // Cell size for a board side: (side − 30) / 17, at least 6.
    static double cellFor(double side);
    QRectF boardRect() const;
    class GameOverlayFade* overlay() const { return m_overlay; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {520, heightForWidth(520)}; }

    void sync();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void themeChanged() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void showEndPanel(bool fade);
    SnakeGame& m_game;
    class GameOverlayFade* m_overlay;
    bool m_over = false;
    // The drag: where it started and its last samples for the release speed.
    std::optional<QPointF> m_pressAt;
    QPointF m_lastPos;
    qint64 m_lastMs = 0;
    QPointF m_velocity;
    bool m_dragging = false;
    QElapsedTimer m_dragClock;
};
