#pragma once
// The games' card illustrations: one picture per game (assets/games/card_art,
// made by tools/game_card_art.py) drawn in the colours of an identity. The
// games page's cards and the home dashboard's game card show them.

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "games/game_identity.h"

// The picture's SVG for an identity; a key without a picture of its own
// gets the 2048 picture (in that identity's colours).
QString gameCardArtSvg(const GameIdentity& id);
// Its natural size in logical pixels.
QSizeF gameCardArtSize(const GameIdentity& id);
// The card's two gradient colours: soft, and soft 45 % toward primary.
QList<QColor> gameCardGradient(const GameIdentity& id);
// Draws the picture centred in rect, scaled down to fit, never up.
void paintGameCardArt(QPainter& p, const QRectF& rect, const GameIdentity& id);

// The picture as a view of its natural size.
class GameCardArt : public QWidget {
    Q_OBJECT
public:
    explicit GameCardArt(const GameIdentity& id, QWidget* parent = nullptr);
    const GameIdentity& identity() const { return *m_id; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const GameIdentity* m_id;
};
