#pragma once
// The nonogram page: owns the rules (NonoGame) and sets the board in the
// hub's common game frame with the size tabs and the fill/mark tabs, the
// time and best pills, new game and the leaderboard. A board that does not
// fit its room lies in a pan-and-zoom view, fitted once per puzzle: after
// the player pans or zooms, resizes and the clock leave the view alone.
//
// Keyboard: the arrows move a cell cursor, Enter or Space acts in the
// current mode, X crosses in either mode, + and - zoom.

#include <QWidget>
#include <optional>

#include "games/game_results.h"
#include "games/nono_game.h"
#include "toolkit/notifier.h"
#include "widgets/pan_zoom_view.h"

class GameOverlayFade;
class GameScaffold;
class GameScorePill;
class GameSegTabs;
class NonoBoard;

class GameNonoPage : public QWidget {
    Q_OBJECT
public:
    explicit GameNonoPage(QWidget* parent = nullptr);
    GameNonoPage(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent = nullptr);
    ~GameNonoPage() override;

    NonoGame& game() const { return *m_game; }
    NonoBoard* board() const { return m_board; }
    GameScaffold* frame() const { return m_frame; }
    GameSegTabs* sizeTabs() const { return m_sizeTabs; }
    GameSegTabs* modeTabs() const { return m_modeTabs; }
    bool markMode() const { return m_markMode; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();
    void setMarkMode(bool on);

    NonoGame* m_game;
    NonoBoard* m_board = nullptr;
    GameScaffold* m_frame = nullptr;
    GameSegTabs* m_sizeTabs = nullptr;
    GameSegTabs* m_modeTabs = nullptr;
    GameScorePill* m_time = nullptr;
    GameScorePill* m_best = nullptr;
    ValueNotifier<QString> m_progress;
    bool m_markMode = false;
    bool m_focusAsked = false;
};

class NonoBoard : public TovraPanZoomView {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.25;
    static constexpr double kMaxScale = 3;
    // Above this scale the board is painted directly, not kept as a picture.
    static constexpr double kCacheMaxScale = 2;

    NonoBoard(NonoGame& game, std::function<void(int row, int col)> onCell, QWidget* parent = nullptr);

    // Clue sizes and the board's natural size for a width.
    double hintColWidth() const;
    double hintRowHeight() const;
    static double cellSideFor(double width, int n, double hintColW);
    QSizeF boardSizeFor(double width) const;
    double cellSide() const { return m_s; }
    QSizeF boardSize() const { return m_boardSize; }
    // The board lies in the viewer (it did not fit its room).
    bool inViewer() const { return m_viewer; }
    bool userMoved() const { return m_userMoved; }
    // A cell's box in board coordinates; the cell under a board point.
    QRectF cellRect(int row, int col) const;
    std::optional<std::pair<int, int>> cellAt(QPointF boardPoint) const;
    // The board's box in view coordinates, as shown now.
    QRectF shownBoardRect() const;
    GameOverlayFade* overlay() const { return m_overlay; }
    std::pair<int, int> cursor() const { return m_cursor; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

    void sync();

protected:
    void paintScene(QPainter& p) override;
    void paintOver(QPainter& p) override;
    void sceneTap(QPointF at) override;
    void sceneLongPress(QPointF at) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    void relayout();
    void placeOverlay();
    void showPanel(bool fade);
    void ensureCursorShown();
    void paintBoard(QPainter& p);
    void paintRowHint(QPainter& p, const QRectF& box, const NonoClue& clue, bool done);
    void paintColHint(QPainter& p, const QRectF& box, const NonoClue& clue, bool done);

    NonoGame& m_game;
    std::function<void(int, int)> m_onCell;
    int m_n = 0;
    QList<NonoClue> m_rows, m_cols;
    double m_s = 32;
    QSizeF m_boardSize;
    bool m_viewer = false;
    bool m_userMoved = false;
    std::optional<double> m_fitScale;
    std::optional<QPointF> m_fitOffset;
    bool m_won = false;
    bool m_ring = false;
    std::pair<int, int> m_cursor{0, 0};
    GameOverlayFade* m_overlay;
    // The board's picture at the view's scale, and what it shows.
    QPixmap m_scene;
    double m_sceneScale = 0;
    int m_sceneRev = -1;
    int m_rev = 0;
    NonoGrid m_shownFilled, m_shownCrossed;
};
