#pragma once
// The memory pairs page: owns the rules (MemoryGame) and sets the painted
// card grid in the hub's common game frame with the size tabs, the pills,
// restart and the leaderboard. Cards turn over in 3-D; the arrows move a
// card cursor on the board and Enter or Space turns the card under it.

#include <QHash>
#include <QPixmap>
#include <QWidget>
#include <optional>

#include "games/game_results.h"
#include "games/ui/game_board_kit.h"

class GameScaffold;
class GameScorePill;
class GameSegTabs;
class MemoryBoard;
class MemoryGame;
class MotionValue;

class GameMemoryPage : public QWidget {
    Q_OBJECT
public:
    explicit GameMemoryPage(QWidget* parent = nullptr);
    GameMemoryPage(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent = nullptr);
    ~GameMemoryPage() override;

    MemoryGame& game() const { return *m_game; }
    MemoryBoard* board() const { return m_board; }
    GameScaffold* frame() const { return m_frame; }
    GameSegTabs* tabs() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();

    MemoryGame* m_game;
    MemoryBoard* m_board = nullptr;
    GameScaffold* m_frame = nullptr;
    GameSegTabs* m_tabs = nullptr;
    GameScorePill* m_moves = nullptr;
    GameScorePill* m_time = nullptr;
    GameScorePill* m_best = nullptr;
};

class MemoryBoard : public GameBoardView {
    Q_OBJECT
public:
    explicit MemoryBoard(MemoryGame& game, QWidget* parent = nullptr);

    // Card size and board size for the room given (height <= 0: unbounded).
    struct Geometry {
        double cardW = 0, cardH = 0;
        double boardW = 0, boardH = 0;
    };
    static Geometry geometryFor(int cols, int rows, double width, double height);
    QRectF boardRect() const;
    QRectF cardRect(int k) const;
    // The turn of card k: 0 face down, 1 face up.
    double turnOf(int k) const;
    int cursor() const { return m_cursor; }
    class GameOverlayFade* overlay() const { return m_overlay; }
    // The perspective turn of a card about its vertical axis at angle θ.
    static QTransform flipTransform(const QRectF& card, double theta);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

    void sync();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void dropCaches() override;
    void themeChanged() override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    const QPixmap& backImage(QSizeF size);
    const QPixmap& frontImage(const QString& symbol, bool matched, QSizeF size);
    int cardAt(QPointF pos) const;
    void setHover(int k);
    void rebuildTiles();
    void showEndPanel(bool fade);

    MemoryGame& m_game;
    QList<MotionValue*> m_turns;   // per grid position
    QList<MotionValue*> m_grow;    // matched face scale, per grid position
    MotionValue* m_hover;
    int m_hoverCard = -1;
    int m_pressCard = -1;
    int m_cursor = 0;
    bool m_won = false;
    class GameOverlayFade* m_overlay;
    QPixmap m_back;
    QHash<QString, QPixmap> m_fronts;
};
