#pragma once
// The rotating-frame ball page: owns the rules (PengGame) and sets the
// painted board in the hub's common game frame with three score pills, new
// game and the leaderboard. Dragging on the board turns the frame; the left
// and right arrow keys turn it too, for as long as they are held.

#include <QWidget>
#include <optional>

#include "games/game_results.h"
#include "games/peng_game.h"
#include "games/peng_painter.h"
#include "games/ui/game_card_board.h"

class GameScaffold;
class GameScorePill;
class GameScoreRow;
class PengBoard;

class GamePengPage : public QWidget {
    Q_OBJECT
public:
    explicit GamePengPage(QWidget* parent = nullptr);
    GamePengPage(GameResults results, std::optional<std::uint64_t> seed, PengGame::PageClock clock = {},
                 QWidget* parent = nullptr);
    ~GamePengPage() override;

    PengGame& game() const { return *m_game; }
    PengBoard* board() const { return m_board; }
    GameScaffold* frame() const { return m_frame; }
    QList<GameScorePill*> pills() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();

    PengGame* m_game;
    PengBoard* m_board = nullptr;
    GameScaffold* m_frame = nullptr;
    GameScoreRow* m_hud = nullptr;
    bool m_focusAsked = false;
};

// The board: the card (shadow, soft fill, border; painted once per size and
// theme), the scene every frame, the progress strip along its top, the
// seconds in its corner, the end panel over it and the hint pill under it.
class PengBoard : public GameCardBoard {
    Q_OBJECT
public:
    explicit PengBoard(PengGame& game, QWidget* parent = nullptr);

    static constexpr double kRadius = 24;
    // Angular speed of the frame while an arrow key is held, rad/s.
    static constexpr double kKeyTurn = 3.2;
    static QRectF cardRectFor(const QSizeF& size);
    QRectF cardRect() const override { return cardRectFor(size()); }
    // The painting area inside the card's 1 px border, in board coordinates.
    QRectF paintRect() const { return cardRect().adjusted(1, 1, -1, -1); }
    int keyTurn() const { return m_keyDir; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {460, heightForWidth(460)}; }

    void sync();

protected:
    void paintCard(QPainter& p, const QRectF& r) override;
    void skinChanged() override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void keyFrame();
    void stopKeyTurn();
    QPointF keyPoint() const;

    PengGame& m_game;
    PengPaintCache m_cache;
    bool m_over = false;
    bool m_pressed = false;
    // The held arrow: −1 turns the frame counter-clockwise, +1 clockwise.
    int m_keyDir = 0;
    double m_keyAngle = -1.5707963267948966;
    double m_keyAt = 0;
    bool m_inKeyMove = false;
    int m_shownProgress = -1;
};
