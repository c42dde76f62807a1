/*
 * Puts the jump game, its painted board and the score pills together in one page and feeds mouse,
 * Space and focus events to the rules. State flows one way: input calls the game, the game reports
 * a change, and the page's sync copies the scores to the pills and frame and then syncs the board.
 * Animation frames take a shorter path and only repaint the board. The page owns the game while
 * the board just holds a reference to it, so the widgets have to be destroyed first.
 */
#include "games/ui/game_jump_page.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

#include "games/game_identity.h"
#include "games/jump_painter.h"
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

const QString kJumpNewIcon = u"<path d=\"M3 12a9 9 0 1 0 3-6.7\"/><path d=\"M3 4v5h5\"/>"_s;
const QString kJumpTrophyIcon =
    u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/>"
    u"<path d=\"M18 5h2a2 2 0 0 1 0 6h-2\"/><path d=\"M6 5H4a2 2 0 0 0 0 6h2\"/>"_s;

}  // namespace

// ---------------------------------------------------------------- page

GameJumpPage::GameJumpPage(QWidget* parent) : GameJumpPage(GameResults::app(), std::nullopt, {}, parent) {}

GameJumpPage::GameJumpPage(GameResults results, std::optional<std::uint64_t> seed, JumpGame::PageClock clock,
                           QWidget* parent)
    : QWidget(parent), m_game(new JumpGame(std::move(results), seed, std::move(clock))) {
    setObjectName(u"gjump-page"_s);
    const GameIdentity& id = identityOf(u"gjump"_s);
    m_game->start(this);
    m_game->setIdentity(id);

    m_board = new JumpBoard(*m_game);
    m_board->setObjectName(u"gjump-board"_s);

    GameScaffoldArgs a;
    a.game = u"gjump"_s;
    a.title = id.title;
    a.actionsTopGap = 18;
    a.liveProgress = &m_game->scoreLabel();
    a.live = true;
    a.rankKey = u"jump"_s;
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    m_frame = new GameScaffold(a, m_board, this);

    m_hud = new GameScoreRow({u"分数"_s, u"最高分"_s});
    m_hud->setObjectName(u"gjump-hud"_s);
    m_frame->setHud(m_hud);

    JumpGame* g = m_game;
    auto* fresh = new GameActionButton(
        {.label = u"新游戏"_s, .onTap = [g] { g->newGame(); }, .icon = kJumpNewIcon, .primary = true});
    fresh->setObjectName(u"gjump-new"_s);
    const QString title = id.title;
    // showGameLeaderboard returns a QCoro task that is dropped here; such tasks start at once and
    // run on without being awaited.
    auto* rank = new GameActionButton(
        {.label = u"排行榜"_s, .onTap = [this, title] { showGameLeaderboard(this, u"jump"_s, title); }, .icon = kJumpTrophyIcon});
    m_frame->setActions({fresh, new GameRankAction(rank)});

    connect(m_game, &Notifier::changed, this, &GameJumpPage::sync);
    // A frame tick repaints the board alone, so the pills and the end panel are not touched at
    // animation rate.
    connect(&m_game->ticker().frame(), &Notifier::changed, m_board, qOverload<>(&QWidget::update));
    sync();
}

// The frame is deleted by hand because it was given a pointer to the game's score label. Left to
// the QWidget destructor, it would go only after this body had deleted the game.
GameJumpPage::~GameJumpPage() {
    m_game->dispose();
    delete m_frame;
    delete m_game;
}

// The pill indexes follow the order of the labels given to GameScoreRow in the constructor: score
// first, best second.
GameScorePill* GameJumpPage::scorePill() const { return m_hud->pill(0); }
GameScorePill* GameJumpPage::bestPill() const { return m_hud->pill(1); }

void GameJumpPage::sync() {
    const QString score = QString::number(m_game->score()), best = QString::number(m_game->best());
    scorePill()->setValue(score);
    bestPill()->setValue(best);
    m_frame->setHudStats({{u"分数"_s, score}, {u"最高分"_s, best}});
    m_board->sync();
}

void GameJumpPage::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

// Asks for the focus on the first showing only, so a return to the page does not take it from
// another control. The timer is bound to the board and is dropped if the board dies first; the
// visibility test covers a page hidden again before it fires.
void GameJumpPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_focusAsked) return;
    m_focusAsked = true;
    // After the first frame: the board takes the keyboard for Space.
    QTimer::singleShot(0, m_board, [b = m_board] {
        if (b->isVisible()) b->setFocus(Qt::OtherFocusReason);
    });
}

// ---------------------------------------------------------------- board

JumpBoard::JumpBoard(JumpGame& game, QWidget* parent)
    : GameCardBoard(u"按住蓄力 · 松手起跳 · 空格"_s, Qt::ElideRight, parent), m_game(game) {
    setAccessibleName(u"跳一跳棋盘：按住蓄力，松手起跳，也可用空格键"_s);
    overlay()->setObjectName(u"gjump-result"_s);
    hint()->setObjectName(u"gjump-hint"_s);
}

// Takes the full width and narrows it when the height is the tighter limit. With 760 of width and
// 500 of room, w becomes 500 * 0.62 = 310, the card is 500 high and starts at x = 225.
QRectF JumpBoard::cardRectFor(const QSizeF& size) {
    // As wide as the room allows, unless the 0.62 board would then be taller than the room.
    const double room = std::max(0.0, size.height() - GameCardBoard::kHintGap - GameCardBoard::kHintHeight);
    double w = size.width() > 0 ? size.width() : 360;
    if (room > 0) w = std::min(w, room * kRatio);
    // Keeps the card from having a zero or negative size, which the layout could otherwise cause
    // while the board is still tiny.
    w = std::max(w, 1.0);
    return {(size.width() - w) / 2, 0, w, w / kRatio};
}

// The natural height is capped at 460, reached at a width of about 285. A width of 200 asks for
// about 323 plus the hint's space, while 360 would be 581 and is cut to 460.
int JumpBoard::heightForWidth(int w) const {
    // What the frame reserves at least; the card fits whatever height it gets.
    const double natural = (w > 0 ? w : 360) / kRatio;
    return int(std::ceil(std::min(natural, 460.0) + GameCardBoard::kHintGap + GameCardBoard::kHintHeight));
}

// Runs on every change of the game, but swaps the end panel only when over() flips. The panel is
// therefore built once per finished round, with the score and combo read at that moment.
void JumpBoard::sync() {
    hint()->setActive(m_game.fresh());
    if (m_game.over() != m_over) {
        m_over = m_game.over();
        if (!m_over) {
            overlay()->setPanel(nullptr);
        } else {
            const GameIdentity& id = GameIdentityScope::of(this);
            const QColor ink = gameEndOverlayInk(this, id);
            QList<GameTextSpan> message = {{u"本局得分 "_s}, {QString::number(m_game.score()), ink, 700}};
            // A round without a single combo has none to name.
            if (m_game.bestCombo() > 0) message.append({u" · 最高连击 ×"_s + QString::number(m_game.bestCombo())});
            if (m_game.newRecord()) message.append({u"· 新纪录诞生！"_s});
            JumpGame* g = &m_game;
            auto* panel = new GameEndOverlay(u"游戏结束"_s, message, [g] { g->newGame(); });
            panel->setObjectName(u"gjump-result-panel"_s);
            overlay()->setPanel(panel);
        }
    }
    update();
}

void JumpBoard::resizeEvent(QResizeEvent* e) {
    GameCardBoard::resizeEvent(e);
    // The game gets the card's size, not the widget's, because the scene is painted into exactly
    // that box.
    m_game.setBoardSize(cardRect().size());
}

void JumpBoard::paintCard(QPainter& p, const QRectF& r) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const double radius = AppRadii::card();
    TovraShadowPainter::paint(p, r, radius, AppShadows::card(c));
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, ColorMath::withAlpha(QColor::fromRgba(id.primary), 30));
    fill.setColorAt(0.55, c.bg);
    fill.setColorAt(1, c.bg);
    // The gradient lies over the page's own background colour.
    p.setPen(Qt::NoPen);
    p.setBrush(c.bg);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(ColorMath::withAlpha(QColor::fromRgba(id.primary), 90), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-wide pen on whole pixels and keeps the stroke inside r.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The scene is clipped one pixel inside the card so that it leaves the border visible, and shifted
// so that the painter can work from (0, 0). Clip and shift are undone before the focus ring, which
// would otherwise be cut and displaced.
void JumpBoard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box = cardRect();
    drawCard(p);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box.adjusted(1, 1, -1, -1), AppRadii::card() - 1, AppRadii::card() - 1);
    p.setClipPath(clip);
    p.translate(box.topLeft());
    const TovraColors c = TovraContext::c(this);
    JumpPainter(m_game.frame(), GameIdentityScope::of(this), c.dark).paint(p, box.size());
    p.restore();
    drawFocusRing(p, AppRadii::card());
}

// Other buttons, presses beside the card and presses after the end of a round go to QWidget, which
// leaves them to the parent.
void JumpBoard::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || m_game.over() || !cardRect().contains(e->position()))
        return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    m_game.pressDown();
}

void JumpBoard::mouseReleaseEvent(QMouseEvent* e) {
    // A release counts only after a press that was accepted here. The flag is cleared even if the
    // round has ended meanwhile, so it cannot leak into the next round.
    if (!m_pressed) return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    if (!m_game.over()) m_game.pressUp();
}

// onKey answers whether it used the key; the rest keep their default handling. The repeat flag
// lets the game tell a held key from a new press.
void JumpBoard::keyPressEvent(QKeyEvent* e) {
    if (!m_game.onKey(e->key(), true, e->isAutoRepeat())) QWidget::keyPressEvent(e);
}

void JumpBoard::keyReleaseEvent(QKeyEvent* e) {
    if (!m_game.onKey(e->key(), false, e->isAutoRepeat())) QWidget::keyReleaseEvent(e);
}

// Once the focus is gone, the key's release goes to another widget, so a charge begun by keyboard
// has to be ended here.
void JumpBoard::focusOutEvent(QFocusEvent* e) {
    m_game.releaseKeyboardCharge();
    QWidget::focusOutEvent(e);
}
