#pragma once
// What the painted real-time boards share: a card that keeps its picture
// (shadow, fill, border) per size and theme, the end panel's fading layer
// over the card, the hint pill under it, and the keyboard focus ring. A
// board says where its card lies and how it looks; it paints its scene.
// GameScoreRow is the HUD row of score pills, 10 px apart.

#include <QPixmap>
#include <QWidget>

class GameHintPill;
class GameOverlayFade;
class GameScorePill;

class GameCardBoard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHintGap = 8;
    static constexpr double kHintHeight = 34;

    GameCardBoard(const QString& hint, Qt::TextElideMode hintOverflow, QWidget* parent = nullptr);

    // The card inside the board, in board coordinates.
    virtual QRectF cardRect() const = 0;
    GameOverlayFade* overlay() const { return m_overlay; }
    GameHintPill* hint() const { return m_hint; }

protected:
    // Paints the card's look into its picture, the card at `r`.
    virtual void paintCard(QPainter& p, const QRectF& r) = 0;
    // A new size or theme: the card's picture is made again.
    virtual void skinChanged() {}
    // Draws the card's picture and, when the keyboard brought the focus, the ring.
    void drawCard(QPainter& p);
    void drawFocusRing(QPainter& p, double radius);

    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    GameOverlayFade* m_overlay;
    GameHintPill* m_hint;
    QPixmap m_card;
    bool m_ring = false;
};

class GameScoreRow : public QWidget {
    Q_OBJECT
public:
    explicit GameScoreRow(const QStringList& labels, QWidget* parent = nullptr);
    GameScorePill* pill(int i) const { return m_pills.value(i); }
    const QList<GameScorePill*>& pills() const { return m_pills; }

private:
    void place();
    QList<GameScorePill*> m_pills;
};
