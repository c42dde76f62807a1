#pragma once
// The rules of the card draw and the collection, without views: the face's
// proportion and the drawn card's size, the confetti pieces, the
// collection's columns and panel, the owned counts, the draw that remembers
// what was owned before it, and CardDrawController, the timed states of one
// open draw dialog (entrance, automatic turn, turn, reveal, burst).

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <optional>

#include "cards/card_catalog.h"

class MotionValue;
class MotionTimer;

namespace CardRules {

// w / h, 0.75 when either side is below 1, clamped to 0.6 .. 0.85.
double proportion(const CardFace& face);
// The drawn card in a screen of this size: the least of 360, 0.78 W and the
// greater of 190 and (H - 310) r wide; as tall as the proportion gives.
QSizeF drawCardSize(const QSizeF& screen, const CardFace& face);

// One confetti piece of the burst at value v (0..1) from origin; none when
// v <= 0 or the pieces have faded out.
struct BurstPiece {
    QPointF at;
    double size = 0;  // the radius, or the rectangle's unit
    bool rect = false;
    int colour = 0;   // index into the painter's colours
    int alpha = 0;
};
constexpr int kBurstPieces = 46;
QList<BurstPiece> burstAt(double v, const QPointF& origin, int colours);

// Columns of the collection's grids for a window width.
int collectionColumns(double width);
struct CollectionPanel {
    bool wide = false;
    QRectF rect;  // in the window
    double radius = 0;
    double margin = 16;
    double rowGap = 10;
    double columnGap = 9;
};
CollectionPanel collectionPanel(const QSizeF& window, double cardRadius);

// The ids under "tovra_cards_owned".
QSet<QString> ownedIds();
// Faces of the list whose id is owned (ids the list lacks never count).
int ownedCount(const QList<CardFace>& faces, const QSet<QString>& owned);

// A credit spent through the app state, with whether the drawn face was
// owned before the draw (read before it starts).
struct DrawResult {
    std::optional<CardFace> face;
    bool alreadyOwned = false;
};
QCoro::Task<DrawResult> drawFromCredit();

}  // namespace CardRules

class CardDrawController : public QObject {
    Q_OBJECT
public:
    enum class Phase { entering, waiting, turning, revealed };
    static constexpr int kIntroMs = 920;
    static constexpr int kFlipMs = 980;
    static constexpr int kGlowMs = 9000;
    static constexpr int kBurstMs = 1600;
    static constexpr int kAutoTurnMs = 1700;
    static constexpr int kResultFadeMs = 360;

    explicit CardDrawController(QObject* parent = nullptr);
    ~CardDrawController() override;

    Phase phase() const;
    bool revealed() const { return m_revealed; }
    bool flipping() const { return m_flipping; }
    // The face side is the one drawn (the turn is past its half).
    bool showFront() const { return m_showFront; }
    double intro() const;  // 0..1, linear
    double flip() const;   // 0 back .. 1 face
    double glow() const;   // 0..1 repeating
    double burst() const;  // 0..1
    double resultOpacity() const;
    int turns() const { return m_turns; }

    // Starts the turn (a tap on the back or the timer); once only.
    void reveal();

signals:
    // Every frame of any of its motions.
    void frame();
    // A phase or side changed.
    void changed();
    // Haptic moments: "medium" at the start, "selection" at the turn, "heavy" at the reveal.
    void pulse(const QString& kind);

private:
    void onFlip();
    MotionValue* m_intro;
    MotionValue* m_flip;
    MotionValue* m_glow;
    MotionValue* m_burst;
    MotionValue* m_result;
    MotionTimer* m_auto;
    bool m_revealed = false;
    bool m_flipping = false;
    bool m_showFront = false;
    int m_turns = 0;
};
