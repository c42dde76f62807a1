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

// The board's plate: its shadows, the fill and a 1 px border.
void paintGameBoardPlate(QPainter& p, const QRectF& box, double radius, const QColor& fill, const QColor& border,
                         const TovraShadows& shadows);
// The keyboard focus ring around a box: 2 px in the accent colour, 3 px out.
void paintGameFocusRing(QPainter& p, const QRectF& box, double radius, const TovraColors& c);
