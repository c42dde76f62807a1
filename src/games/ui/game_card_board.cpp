/*
 * Base for boards that draw a scene on a card, plus a row of score pills. A subclass supplies
 * cardRect() and paintCard(), then calls drawCard() and drawFocusRing() from its own painting. The
 * card's pixmap is made on demand; a resize or skin change only empties it, and the next
 * drawCard() fills it again.
 */
#include "games/ui/game_card_board.h"

#include <QFocusEvent>
#include <QPainter>

#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "theme/ui/tovra_context.h"

namespace {
constexpr int kCardBoardRoom = 24;  // around the card in its picture, for the shadow
}  // namespace

GameCardBoard::GameCardBoard(const QString& hint, Qt::TextElideMode hintOverflow, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    m_overlay = new GameOverlayFade(this);
    m_hint = new GameHintPill(hint, true, hintOverflow, this);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GameCardBoard::drawCard(QPainter& p) {
    const QRectF box = cardRect();
    if (m_card.isNull()) {
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels but painted in logical ones, since the ratio is set before the
        // painter starts. A 300 x 200 card is 348 x 248 with its room, so 696 x 496 pixels at
        // ratio 2.
        m_card = QPixmap((box.size() + QSizeF(2 * kCardBoardRoom, 2 * kCardBoardRoom)).toSize() * dpr);
        m_card.setDevicePixelRatio(dpr);
        m_card.fill(Qt::transparent);
        QPainter cp(&m_card);
        cp.setRenderHint(QPainter::Antialiasing);
        paintCard(cp, QRectF(kCardBoardRoom, kCardBoardRoom, box.width(), box.height()));
    }
    p.drawPixmap(box.topLeft() - QPointF(kCardBoardRoom, kCardBoardRoom), m_card);
}

void GameCardBoard::drawFocusRing(QPainter& p, double radius) {
    if (hasFocus() && m_ring) paintGameFocusRing(p, cardRect(), radius, TovraContext::c(this));
}

void GameCardBoard::resizeEvent(QResizeEvent*) {
    m_card = QPixmap();
    // Called before cardRect() is asked, so a subclass can first drop values that depend on the
    // old size.
    skinChanged();
    const QRectF card = cardRect();
    // Rounds outward, so a card with fractional edges is still covered.
    m_overlay->setGeometry(card.toAlignedRect());
    const int hw = std::min(m_hint->sizeHint().width(), int(card.width()));
    m_hint->setGeometry(int(card.center().x() - hw / 2.0), int(card.bottom() + kHintGap), hw, int(kHintHeight));
}

bool GameCardBoard::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        m_card = QPixmap();
        skinChanged();
        update();
    }
    if (e->type() == QEvent::FocusIn) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        // A click leaves the ring off. The flag outlives the focus, which is why drawFocusRing()
        // also asks hasFocus().
        m_ring = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason;
        update();
    }
    return QWidget::event(e);
}

GameScoreRow::GameScoreRow(const QStringList& labels, QWidget* parent) : QWidget(parent) {
    for (const QString& label : labels) {
        auto* pill = new GameScorePill(label, QStringLiteral("0"), false, 62, this);
        connect(pill, &GameScorePill::changed, this, &GameScoreRow::place);
        m_pills.append(pill);
    }
    place();
}

void GameScoreRow::place() {
    int x = 0, h = 0;
    for (GameScorePill* pill : m_pills) {
        const QSize s = pill->sizeHint();
        pill->setGeometry(x, 0, s.width(), s.height());
        x += s.width() + 10;
        h = std::max(h, s.height());
    }
    // Takes off the gap after the last pill: three pills of 62 px leave x at 216 and a width of
    // 206. With no pills x is 0 and the clamp prevents -10.
    setFixedSize(std::max(0, x - 10), h);
}
