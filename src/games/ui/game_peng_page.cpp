/*
 * Puts a ball game on a page and turns mouse and arrow keys into one kind of input: a pointer that
 * presses, moves and releases. PengGame holds the state. Its changed signal runs the page's sync,
 * which fills the score displays and then calls the board's sync to open or close the result
 * panel. Animation takes a shorter path, from the ticker's frame signal straight to the board,
 * which advances the key pointer and repaints. A mouse press ends a key turn, and keys are ignored
 * during a drag, so the two do not overlap.
 */
#include "games/ui/game_peng_page.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

#include "games/game_identity.h"
#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_scaffold.h"
#include "theme/color_math.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPengNewIcon = u"<path d=\"M3 12a9 9 0 1 0 3-6.7\"/><path d=\"M3 4v5h5\"/>"_s;
const QString kPengTrophyIcon =
    u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/>"
    u"<path d=\"M18 5h2a2 2 0 0 1 0 6h-2\"/><path d=\"M6 5H4a2 2 0 0 0 0 6h2\"/>"_s;
// Used both for painting the strip and for working out which area to repaint, so the two stay in
// step.
constexpr double kPengStripHeight = 7;

}  // namespace

// ---------------------------------------------------------------- page

GamePengPage::GamePengPage(QWidget* parent) : GamePengPage(GameResults::app(), std::nullopt, {}, parent) {}

GamePengPage::GamePengPage(GameResults results, std::optional<std::uint64_t> seed, PengGame::PageClock clock,
                           QWidget* parent)
    : QWidget(parent), m_game(new PengGame(std::move(results), seed, std::move(clock))) {
    setObjectName(u"gpeng-page"_s);
    const GameIdentity& id = identityOf(u"gpeng"_s);
    // The identity is looked up by name here because the board, whose scope sync reads later, does
    // not exist yet.
    m_game->setLook(id, TovraContext::c(this));
    m_game->start(this);

    m_board = new PengBoard(*m_game);
    m_board->setObjectName(u"gpeng-board"_s);

    GameScaffoldArgs a;
    a.game = u"gpeng"_s;
    a.title = u"淘气小球"_s;
    a.actionsTopGap = 18;
    a.liveProgress = &m_game->scoreText();
    a.live = true;
    a.rankKey = u"peng"_s;
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    m_frame = new GameScaffold(a, m_board, this);

    // The order matters: sync fills these pills by index, 0 for score, 1 for best and 2 for time.
    m_hud = new GameScoreRow({u"分数"_s, u"最高分"_s, u"时间"_s});
    m_hud->setObjectName(u"gpeng-hud"_s);
    m_frame->setHud(m_hud);

    PengGame* g = m_game;
    auto* fresh = new GameActionButton(
        {.label = u"新游戏"_s, .onTap = [g] { g->newGame(true); }, .icon = kPengNewIcon, .primary = true});
    fresh->setObjectName(u"gpeng-new"_s);
    auto* rank = new GameActionButton({.label = u"排行榜"_s,
                                       .onTap = [this] { showGameLeaderboard(this, u"peng"_s, u"淘气小球"_s); },
                                       .icon = kPengTrophyIcon});
    m_frame->setActions({fresh, new GameRankAction(rank)});

    connect(m_game, &Notifier::changed, this, &GamePengPage::sync);
    // The game was started before the signal was connected, so the first values are copied by
    // hand.
    sync();
}

// The game goes last: the board works on it by reference, and the frame was given the address of
// its score text.
GamePengPage::~GamePengPage() {
    m_game->dispose();
    delete m_frame;
    delete m_game;
}

QList<GameScorePill*> GamePengPage::pills() const { return m_hud->pills(); }

// Pushes the game's current values outwards. The time is floored, so 12.9 seconds reads 12, and
// the pills and the side dashboard get the same strings.
void GamePengPage::sync() {
    m_game->setLook(GameIdentityScope::of(m_board), TovraContext::c(this));
    const QString score = QString::number(m_game->score()), best = QString::number(m_game->best()),
                  seconds = QString::number(int(std::floor(m_game->elapsed())));
    m_hud->pill(0)->setValue(score);
    m_hud->pill(1)->setValue(best);
    m_hud->pill(2)->setValue(seconds);
    m_frame->setHudStats({{u"分数"_s, score}, {u"最高分"_s, best}, {u"时间"_s, seconds}});
    m_board->sync();
}

// The frame is not in a layout, so it is sized by hand to fill the page.
void GamePengPage::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

void GamePengPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_focusAsked) return;
    m_focusAsked = true;
    // Waits for the event loop to come round before taking focus. With the board as context the
    // call is dropped if the board is gone, and the visibility test covers a page hidden in the
    // meantime.
    QTimer::singleShot(0, m_board, [b = m_board] {
        if (b->isVisible()) b->setFocus(Qt::OtherFocusReason);
    });
}

// ---------------------------------------------------------------- board

PengBoard::PengBoard(PengGame& game, QWidget* parent)
    : GameCardBoard(u"按住拖动 · 旋转边框守球"_s, Qt::ElideNone, parent), m_game(game) {
    setAccessibleName(u"淘气小球棋盘：拖动或按左右方向键旋转边框"_s);
    overlay()->setObjectName(u"gpeng-result"_s);
    hint()->setObjectName(u"gpeng-hint"_s);
    connect(&m_game.ticker().frame(), &Notifier::changed, this, [this] {
        // The key pointer moves first, so that the repaint requested next shows the frame already
        // turned.
        keyFrame();
        update(paintRect().toAlignedRect());
    });
    connect(&m_game.progress(), &Notifier::changed, this, [this] {
        // Progress is compared in whole pixels to avoid needless repaints: on a card 300 wide, 0.5
        // and 0.501 both give 150, and the second is skipped.
        const int px = int(std::lround(std::clamp(m_game.progress().value(), 0.0, 1.0) * cardRect().width()));
        if (px == m_shownProgress) return;
        m_shownProgress = px;
        // Pulls the bottom edge up until only the strip is left: for a height of 400 it moves by 7
        // - 400 = -393.
        update(cardRect().adjusted(0, 0, 0, kPengStripHeight - cardRect().height()).toAlignedRect());
    });
}

// The card takes the full width and whatever height the hint leaves, but at least 160. A width of
// zero is treated as 360.
QRectF PengBoard::cardRectFor(const QSizeF& size) {
    const double a = size.width() > 0 ? size.width() : 360;
    const double b = std::max(size.height() - GameCardBoard::kHintGap - GameCardBoard::kHintHeight, 160.0);
    return {(size.width() - a) / 2, 0, a, b};
}

int PengBoard::heightForWidth(int w) const {
    // Square when nothing else decides; the frame may give more height.
    const double a = w > 0 ? w : 360;
    // A width of 300 asks for 300 plus the hint, while 600 asks for only 420 plus the hint.
    return int(std::ceil(std::min(a, 420.0) + GameCardBoard::kHintGap + GameCardBoard::kHintHeight));
}

// The panel is touched only when the over state flips, so repeated calls during the same result do
// not rebuild it. m_over is updated first, which also keeps a nested call from building a second
// one.
void PengBoard::sync() {
    hint()->setActive(m_game.hintActive());
    if (m_game.overShown() != m_over) {
        m_over = m_game.overShown();
        if (!m_over) {
            overlay()->setPanel(nullptr);
        } else {
            // Ends a turn whose arrow key is still held when the game ends.
            stopKeyTurn();
            const GameIdentity& id = GameIdentityScope::of(this);
            const QColor ink = gameEndOverlayInk(this, id);
            QList<GameTextSpan> message = {{u"坚持了 "_s},
                                           {QString::number(m_game.endSeconds()), ink, 700},
                                           {u" 秒 · 反弹 "_s},
                                           {QString::number(m_game.endBounces()), ink, 700},
                                           {u" 次 · 得分 "_s},
                                           {QString::number(m_game.endScore()), ink, 700}};
            if (m_game.newRecord()) message.append({u"· 新纪录诞生！"_s});
            PengGame* g = &m_game;
            auto* panel = new GameEndOverlay(u"球飞出去了！"_s, message, [g] { g->newGame(true); });
            panel->setObjectName(u"gpeng-result-panel"_s);
            overlay()->setPanel(panel);
        }
    }
    update();
}

void PengBoard::resizeEvent(QResizeEvent* e) {
    GameCardBoard::resizeEvent(e);
    const QRectF card = cardRect();
    m_game.syncLayout(card.width(), card.height());
}

void PengBoard::skinChanged() {
    // What the painter cached belongs to the old look. The corner value is lost as well, but
    // paintEvent sets it again each time.
    m_cache = {};
    m_game.setLook(GameIdentityScope::of(this), TovraContext::c(this));
}

void PengBoard::paintCard(QPainter& p, const QRectF& r) {
    const GameIdentity& id = GameIdentityScope::of(this);
    paintGameBoardPlate(p, r, kRadius, QColor::fromRgba(id.soft), ColorMath::withAlpha(QColor::fromRgba(id.primary), 150),
                        AppShadows::card(TovraContext::c(this)));
}

void PengBoard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box = cardRect();
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    drawCard(p);
    p.save();
    // A plain rectangle: the vignette is cut to the corners already, and a
    // rounded clip would cost more than the whole frame.
    const QRectF area = paintRect();
    p.setClipRect(area);
    // Matches the strip's path below, which is inset by one pixel and so has a radius one smaller.
    m_cache.corner = kRadius - 1;
    p.translate(area.topLeft());
    PengPainter(m_game.frame(), pengPalette(id, c), &m_cache).paint(p, area.size());
    // Undoes the shift, since the strip and the seconds are placed in widget coordinates.
    p.translate(-area.topLeft());
    // The progress strip along the top, then the seconds in the corner.
    const QColor primary = QColor::fromRgba(id.primary);
    const QRectF strip(box.left(), box.top(), box.width(), kPengStripHeight);
    {
        // The strip follows the card's rounded top.
        QPainterPath top;
        top.addRoundedRect(box.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
        p.setClipPath(top.intersected([&] {
            QPainterPath r;
            r.addRect(strip);
            return r;
        }()));
        p.fillRect(strip, ColorMath::withAlpha(primary, 40));
        p.fillRect(QRectF(strip.left(), strip.top(), strip.width() * std::clamp(m_game.progress().value(), 0.0, 1.0),
                          strip.height()),
                   primary);
        // Setting the clip path replaced the earlier clip, so the area is set again; otherwise the
        // seconds, which start below the strip, would be cut off.
        p.setClipRect(area);
    }
    p.setPen(id.primaryInk());
    p.setFont(TovraContext::body(c, {.size = 9, .weight = 700}).font());
    p.drawText(box.adjusted(0, 10, -10, 0), Qt::AlignTop | Qt::AlignRight,
               QString::number(int(std::floor(m_game.elapsed()))));
    // Drops the clip before the focus ring is drawn.
    p.restore();
    drawFocusRing(p, kRadius);
}

void PengBoard::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || m_over || !cardRect().contains(e->position()))
        return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    // Releases the key pointer before the mouse presses, so the game does not get two presses in a
    // row.
    stopKeyTurn();
    m_pressed = true;
    // Positions are measured from the corner of paintRect, the same origin the painter is moved to
    // in paintEvent.
    m_game.press(e->position() - paintRect().topLeft());
}

void PengBoard::mouseMoveEvent(QMouseEvent* e) {
    // There is no test against the card here, so a drag goes on when the pointer leaves it.
    if (m_pressed && !m_over) m_game.move(e->position() - paintRect().topLeft());
}

void PengBoard::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressed) return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    m_game.release();
}

// The arrow keys drive a pointer of their own around the frame: held, it
// turns the frame at a steady speed; let go, the frame keeps its spin.
QPointF PengBoard::keyPoint() const {
    // A point on the frame's circle at the key angle, with y growing downwards. For a 400 by 400
    // layout with radius 180, the starting angle of minus a quarter turn gives (200, 20), the top.
    const PengLayout& l = m_game.layout();
    return {l.width / 2 + l.radius() * std::cos(m_keyAngle), l.height / 2 + l.radius() * std::sin(m_keyAngle)};
}

void PengBoard::keyPressEvent(QKeyEvent* e) {
    const int dir = e->key() == Qt::Key_Left ? -1 : e->key() == Qt::Key_Right ? 1 : 0;
    if (dir == 0 || m_over || m_pressed) return QWidget::keyPressEvent(e);
    e->accept();
    if (e->isAutoRepeat() && m_keyDir == dir) return;
    // Only the first key presses the pointer down. Pressing the opposite arrow during a turn just
    // changes the direction, and the pointer carries on from its current angle.
    if (m_keyDir == 0) {
        m_keyAngle = -1.5707963267948966;
        m_keyAt = m_game.now();
        m_inKeyMove = true;
        m_game.press(keyPoint());
        m_inKeyMove = false;
    }
    m_keyDir = dir;
}

void PengBoard::keyReleaseEvent(QKeyEvent* e) {
    const int dir = e->key() == Qt::Key_Left ? -1 : e->key() == Qt::Key_Right ? 1 : 0;
    if (dir == 0) return QWidget::keyReleaseEvent(e);
    e->accept();
    // Auto-repeat can send releases while the key is still down, and these are skipped. So is the
    // release of an arrow that the other one has already replaced.
    if (!e->isAutoRepeat() && dir == m_keyDir) stopKeyTurn();
}

void PengBoard::focusOutEvent(QFocusEvent* e) {
    // Once focus is lost the key release goes elsewhere, and the turn would never end.
    stopKeyTurn();
    QWidget::focusOutEvent(e);
}

void PengBoard::keyFrame() {
    if (m_keyDir == 0 || m_inKeyMove) return;
    const double now = m_game.now();
    // Scales by the time passed, so the speed does not depend on the frame rate: 16 ms adds 0.016
    // of kKeyTurn. A clock that steps back adds nothing.
    m_keyAngle += m_keyDir * kKeyTurn * std::max(now - m_keyAt, 0.0) / 1000;
    m_keyAt = now;
    // Should the move itself set off a frame signal, this flag makes the nested keyFrame return at
    // once.
    m_inKeyMove = true;
    m_game.move(keyPoint());
    m_inKeyMove = false;
}

void PengBoard::stopKeyTurn() {
    // Without this test, losing focus during a mouse drag would release the drag as well.
    if (m_keyDir == 0) return;
    m_keyDir = 0;
    m_game.release();
}
