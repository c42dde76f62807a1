#pragma once
// The tile-stack page: owns the rules (SheepGame) and sets its body in the
// hub's common game frame with the level, time and best pills, new game and
// the leaderboard. The body is the tool row (shuffle, undo, remove three,
// each with its count badge) over the stage, a painted card holding the
// pile, the bar of seven slots and the holding row. Taken tiles leave a
// short fading ghost; cleared triples grow and fade in their slots.
//
// Keyboard: Tab reaches the tools and the stage; on the stage the arrows
// move a cursor between the tiles that can be taken (the holding row's
// too) and Enter or Space takes the one under it.

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QWidget>
#include <optional>

#include "games/game_identity.h"
#include "games/game_results.h"
#include "games/sheep_game.h"
#include "games/sheep_level.h"
#include "games/ui/game_board_kit.h"
#include "toolkit/notifier.h"

class GameActionButton;
class GameCountBadge;
class GameScaffold;
class GameScorePill;
class MotionValue;
class SheepGame;
class SheepStage;

class GameSheepPage : public QWidget {
    Q_OBJECT
public:
    explicit GameSheepPage(QWidget* parent = nullptr);
    GameSheepPage(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent = nullptr);
    ~GameSheepPage() override;

    SheepGame& game() const { return *m_game; }
    GameScaffold* frame() const { return m_frame; }
    class SheepBody* body() const { return m_body; }
    SheepStage* stage() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();

    SheepGame* m_game;
    class SheepBody* m_body = nullptr;
    GameScaffold* m_frame = nullptr;
    GameScorePill* m_level = nullptr;
    GameScorePill* m_time = nullptr;
    GameScorePill* m_best = nullptr;
    ValueNotifier<QString> m_progress;
    bool m_focusAsked = false;
};

// The body: the tool row and the stage, laid out from the room the frame
// gives it.
class SheepBody : public QWidget {
    Q_OBJECT
public:
    struct Layout {
        double width = 0;        // W: the column, 480 at most
        double stage = 0;        // S
        double board = 0;        // B: the board box's height
        double boardWidth = 0;   // BW
    };
    static constexpr double kToolRow = 44;
    static constexpr double kToolGap = 14;
    // Width and height of the room (not finite or not positive: unknown).
    static Layout layoutFor(double width, double height, bool holdingShown);

    explicit SheepBody(SheepGame& game, QWidget* parent = nullptr);

    SheepStage* stage() const { return m_stage; }
    GameActionButton* tool(int i) const { return m_tools.value(i); }
    GameCountBadge* badge(int i) const { return m_badges.value(i); }
    Layout layout() const { return m_layout; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

    void sync();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    SheepGame& m_game;
    SheepStage* m_stage;
    QList<GameActionButton*> m_tools;
    QList<GameCountBadge*> m_badges;
    Layout m_layout;
};

// The stage: the card with the pile, the bar and the holding row, and the
// panel over it. Painted from cached tile cards, one per edge, type and look.
class SheepStage : public GameBoardView {
    Q_OBJECT
public:
    static constexpr int kGhostMs = 220;
    static constexpr int kGhostLifeMs = 260;
    static constexpr int kClearMs = 360;

    explicit SheepStage(SheepGame& game, QWidget* parent = nullptr);

    void setLayout(const SheepBody::Layout& l);
    const SheepGeom& geom() const { return m_geom; }
    // Rectangles in stage coordinates.
    QRectF boardBox() const;
    QRectF barBox() const;
    QRectF holdingBox() const;
    QRectF tileRect(const SheepTile& t) const;
    QRectF slotRect(int slot) const;
    QRectF holdingRect(int index) const;
    // The topmost tile on the board under a point, or -1.
    int tileAt(QPointF pos) const;
    // Ids of the covered tiles, as dimmed now.
    const QSet<int>& lockedIds() const { return m_locked; }

    // A taken tile's ghost: its opacity and scale now, and whether it lives.
    struct GhostLook {
        double opacity = 0;
        double scale = 1;
    };
    int ghostCount() const { return int(m_ghosts.size()); }
    std::optional<GhostLook> ghostOf(int tileId) const;
    // A cleared tile's fade in its slot (opacity, scale), while it shows.
    std::optional<GhostLook> clearingOf(int tileId) const;
    class GameOverlayFade* overlay() const { return m_overlay; }
    // The keyboard cursor: a board tile's id, or -(index + 1) for a tile of
    // the holding row; none before the first arrow.
    std::optional<int> cursorTile() const { return m_cursor; }

    // The tile card: soft fill, border, icon, and the veil when locked.
    static void paintTileCard(QPainter& p, const QRectF& box, int type, bool locked, bool selected,
                              const TovraColors& c, const GameIdentity& id);
    // The icon of a type (clamped to 0..14), fitted and centred in box.
    static void paintTileIcon(QPainter& p, const QRectF& box, int type);
    // The icon's SVG document.
    static QByteArray tileSvg(int type);

    void sync();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void dropCaches() override;
    void themeChanged() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct Ghost {
        SheepTile tile;
        QRectF rect;
        MotionValue* life = nullptr;
    };
    enum class CardLook { Board, Locked, Bar, Plain };
    const QPixmap& card(double edge, int type, CardLook look);
    void paintPile(QPainter& p);
    void pickTile(int id);
    void takeBack(int index);
    void syncPanel();
    void showPanel(bool fade);
    void moveCursor(int dx, int dy);
    QList<int> cursorTargets() const;
    QRectF cursorRect() const;
    QRectF targetRect(int target) const;

    SheepGame& m_game;
    SheepBody::Layout m_layout;
    SheepGeom m_geom;
    QSet<int> m_locked;
    QList<int> m_drawOrder;
    QList<Ghost> m_ghosts;
    QHash<int, MotionValue*> m_clears;  // by tile id
    QHash<quint64, QPixmap> m_cards;
    QPixmap m_pileLayer;
    int m_deal = -1;
    // What the last sync showed.
    QList<SheepTile> m_shownTiles;
    QList<int> m_shownBar, m_shownHolding;
    QList<SheepClearing> m_shownClearing;
    int m_pressTile = -1;
    int m_pressHolding = -1;
    std::optional<int> m_cursor;
    std::optional<QString> m_panelTitle;
    QString m_panelText;
    bool m_panelRevive = false;
    class GameOverlayFade* m_overlay;
};
