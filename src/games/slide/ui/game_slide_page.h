#pragma once
// The sliding puzzle page: owns the rules (SlideGame) and sets the painted
// board in the hub's common game frame with the size tabs, the pills, new
// game and the leaderboard. A tap next to the gap or an arrow key moves a
// tile, which glides into the gap.

#include <QHash>
#include <QPixmap>
#include <QWidget>
#include <optional>

#include "games/game_results.h"
#include "games/ui/game_board_kit.h"

class GameScaffold;
class GameScorePill;
class GameSegTabs;
class SlideBoard;
class SlideGame;

class GameSlidePage : public QWidget {
    Q_OBJECT
public:
    explicit GameSlidePage(QWidget* parent = nullptr);
    GameSlidePage(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent = nullptr);
    ~GameSlidePage() override;

    SlideGame& game() const { return *m_game; }
    SlideBoard* board() const { return m_board; }
    GameScaffold* frame() const { return m_frame; }
    GameSegTabs* tabs() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();

    SlideGame* m_game;
    SlideBoard* m_board = nullptr;
    GameScaffold* m_frame = nullptr;
    GameSegTabs* m_tabs = nullptr;
    GameScorePill* m_moves = nullptr;
    GameScorePill* m_time = nullptr;
    GameScorePill* m_best = nullptr;
};

class SlideBoard : public GameBoardView {
    Q_OBJECT
public:
    explicit SlideBoard(SlideGame& game, QWidget* parent = nullptr);

    // Board side for an available width: 0.94 of it, at most 500.
    static double sideFor(double width);
    QRectF boardRect() const;
    QRectF cellRect(int cell) const;
    // Where tile `number` is drawn now (mid-glide between cells).
    QRectF tileRect(int number) const;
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
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Glide {
        QPointF from;
        QPointF to;
    };
    const QPixmap& tileImage(int number, double side);
    QPointF cellOrigin(int cell) const;
    void place(bool glide);
    void showEndPanel(bool fade);

    SlideGame& m_game;
    class MotionValue* m_clock;
    QHash<int, Glide> m_glides;
    QList<int> m_shown;
    int m_shownN = 0;
    bool m_won = false;
    int m_pressCell = -1;
    class GameOverlayFade* m_overlay;
    QHash<int, QPixmap> m_tiles;
};
