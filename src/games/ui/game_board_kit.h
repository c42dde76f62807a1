#pragma once
// Pieces the painted game boards share: the key router that hands a page's
// game keys to its rules wherever the focus sits on the page, the fading
// layer that holds an end-of-round panel over a board, and the board plate
// and focus ring painters.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "theme/tokens.h"

class GameScaffold;
class MotionValue;
class QPainter;

// Key presses anywhere inside `page` go to `handler` (key, auto-repeat)
// before the focused control sees them; a true answer consumes the press.
class GameKeyRouter : public QObject {
public:
    GameKeyRouter(QWidget* page, std::function<bool(int key, bool autoRepeat)> handler);
    ~GameKeyRouter() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* m_page;
    std::function<bool(int, bool)> m_handler;
};

// Covers its parent's board rectangle with one panel, fading it in and out
// over 260 ms (at once under reduced motion). Without a panel it is hidden
// and lets every press through.
class GameOverlayFade : public QWidget {
    Q_OBJECT
public:
    explicit GameOverlayFade(QWidget* parent);
    // Takes `panel`; null fades the shown one out. `fade` false swaps the
    // content in place (a new figure under the same title).
    void setPanel(QWidget* panel, bool fade = true);
    QWidget* panel() const { return m_panel; }
    double opacity() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void frame();
    MotionValue* m_fade;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_leaving;
};

// What every painted board shares: the keyboard focus ring's flag, the
// pictures dropped on a theme change or resize, and its plate, painted once
// per size and theme.
class GameBoardView : public QWidget {
    Q_OBJECT
public:
    explicit GameBoardView(QWidget* parent = nullptr);

protected:
    // The focus came from the keyboard: the ring shows.
    bool showsRing() const { return hasFocus() && m_ring; }
    void setRing(bool on);
    // Drops the pictures the board paints from (theme change, resize).
    virtual void dropCaches() {}
    // The theme changed; the caches are already gone.
    virtual void themeChanged() {}
    // The plate over `box`: shadows, fill, a 1 px border and what `extra`
    // paints on it (in the plate's own coordinates, box at the origin).
    void drawPlate(QPainter& p, const QRectF& box, double radius, const QColor& fill, const QColor& border,
                   const std::function<void(QPainter&)>& extra = {});
    // A picture of `size` with `room` around it for shadows, painted by
    // `paint` into the box it is given.
    QPixmap picture(QSizeF size, int room, const std::function<void(QPainter&, const QRectF&)>& paint) const;

    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPixmap m_plate;
    QSizeF m_plateSize;
    bool m_ring = false;
};

// Points the frame's leaderboard rail at the difficulty being played.
void gameFollowRankInitial(GameScaffold* frame, const QString& difficulty);

// The board's plate: its shadows, the fill and a 1 px border.
void paintGameBoardPlate(QPainter& p, const QRectF& box, double radius, const QColor& fill, const QColor& border,
                         const TovraShadows& shadows);
// The keyboard focus ring around a box: 2 px in the accent colour, 3 px out.
void paintGameFocusRing(QPainter& p, const QRectF& box, double radius, const TovraColors& c);
