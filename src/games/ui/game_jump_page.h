#pragma once
// The charge-and-jump page: owns the rules (JumpGame) and sets the painted
// board in the hub's common game frame with the two score pills, new game
// and the leaderboard. The board takes presses (hold to charge, let go to
// jump); Space does the same wherever the focus is on the board.

#include <QWidget>
#include <optional>

#include "games/game_results.h"
#include "games/jump_game.h"
#include "games/ui/game_card_board.h"

class GameScaffold;
class GameScorePill;
class GameScoreRow;
class JumpBoard;

class GameJumpPage : public QWidget {
    Q_OBJECT
public:
    explicit GameJumpPage(QWidget* parent = nullptr);
    GameJumpPage(GameResults results, std::optional<std::uint64_t> seed, JumpGame::PageClock clock = {},
                 QWidget* parent = nullptr);
    ~GameJumpPage() override;

    JumpGame& game() const { return *m_game; }
    JumpBoard* board() const { return m_board; }
    GameScaffold* frame() const { return m_frame; }
    GameScorePill* scorePill() const;
    GameScorePill* bestPill() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();

    JumpGame* m_game;
    JumpBoard* m_board = nullptr;
    GameScaffold* m_frame = nullptr;
    GameScoreRow* m_hud = nullptr;
    bool m_focusAsked = false;
};

// The board: the card (shadow, gradient, border; painted once per size and
// theme), the scene on top of it every frame, the end panel over it and the
// hint pill under it. The card keeps the game's 0.62 ratio and fits the room
// it is given.
class JumpBoard : public GameCardBoard {
    Q_OBJECT
public:
    explicit JumpBoard(JumpGame& game, QWidget* parent = nullptr);

    static constexpr double kRatio = 0.62;
    // The card inside a board of `size`.
    static QRectF cardRectFor(const QSizeF& size);
    QRectF cardRect() const override { return cardRectFor(size()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {420, heightForWidth(420)}; }

    void sync();

protected:
    void paintCard(QPainter& p, const QRectF& r) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    JumpGame& m_game;
    bool m_over = false;
    bool m_pressed = false;
};
