/*
 * Shows the card matching game as a framed page and a painted board. Input on the board only calls
 * MemoryGame::flip; the game then notifies, and the page's sync refreshes the pills and tabs and
 * calls the board's sync, which starts the turn animations that paintEvent reads. The board keeps
 * no card state of its own beyond animation values, cursor, hover and press, and the last seen
 * win. Card faces are drawn once into stored pixmaps, so dropCaches must run whenever the card
 * size changes.
 */
#include "games/memory/ui/game_memory_page.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "games/game_board.h"
#include "games/game_identity.h"
#include "games/memory/memory_game.h"
#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_scaffold.h"
#include "theme/color_math.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"

using namespace Qt::StringLiterals;

namespace {

const QString kMemoryNewIcon = u"<path d=\"M21 12a9 9 0 1 1-2.64-6.36\"/><path d=\"M21 3v6h-6\"/>"_s;
const QString kMemoryTrophyIcon =
    u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/>"
    u"<path d=\"M18 5h2a2 2 0 0 1 0 6h-2\"/><path d=\"M6 5H4a2 2 0 0 0 0 6h2\"/>"_s;
constexpr int kMemoryTurnMs = 320;
constexpr int kMemoryGrowMs = 200;
constexpr int kMemoryCardRoom = 26;  // the small shadow's reach
// The card back's brand mark: the first letter of the product's name.
const QString kMemoryBrandMark = u"T"_s;

QList<GameDifficulty> memoryRankTabs() {
    return {{u"easy"_s, u"简单"_s}, {u"std"_s, u"标准"_s}, {u"hard"_s, u"困难"_s}};
}

}  // namespace

// ---------------------------------------------------------------- page

GameMemoryPage::GameMemoryPage(QWidget* parent) : GameMemoryPage(GameResults::app(), std::nullopt, parent) {}

GameMemoryPage::GameMemoryPage(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent)
    : QWidget(parent), m_game(new MemoryGame(std::move(results), seed)) {
    setObjectName(u"gmem-page"_s);
    setFocusPolicy(Qt::StrongFocus);
    // Dealt before the board is built, because MemoryBoard sizes its animation lists from the
    // cards in its constructor. No listener is connected yet, so the sync at the end brings the
    // widgets up to date.
    m_game->newGame();
    m_board = new MemoryBoard(*m_game);
    m_board->setObjectName(u"gmem-board"_s);

    GameScaffoldArgs a;
    a.game = u"gmem"_s;
    a.title = u"记忆卡牌"_s;
    a.actionsTopGap = 18;
    a.liveProgress = &m_game->progress();
    a.live = true;
    a.rankKey = u"memory"_s;
    a.rankDifficulties = memoryRankTabs();
    a.rankInitial = m_game->difficulty();
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    m_frame = new GameScaffold(a, m_board, this);

    MemoryGame* g = m_game;
    QList<GameSegItem> items;
    for (const MemorySize& s : MemoryGame::sizes()) items.append({s.key, s.label});
    m_tabs = new GameSegTabs(items, m_game->difficulty(), [g](const QVariant& v) { g->setDifficulty(v.toString()); });
    m_tabs->setObjectName(u"gmem-tabs"_s);
    m_frame->setTabs({m_tabs});
    m_moves = new GameScorePill(u"步数"_s, u"0"_s);
    m_time = new GameScorePill(u"用时"_s, u"0s"_s);
    m_best = new GameScorePill(u"最佳"_s, u"--"_s);
    m_frame->setStats({m_moves, m_time, m_best});
    auto* fresh = new GameActionButton(
        {.label = u"重新开始"_s, .onTap = [g] { g->newGame(); }, .icon = kMemoryNewIcon, .primary = true});
    fresh->setObjectName(u"gmem-new"_s);
    auto* rank = new GameActionButton({.label = u"排行榜"_s,
                                       .onTap =
                                           [this] {
                                               showGameLeaderboard(this, u"memory"_s, u"记忆卡牌"_s, false,
                                                                   memoryRankTabs(), m_game->difficulty());
                                           },
                                       .icon = kMemoryTrophyIcon});
    m_frame->setActions({fresh, new GameRankAction(rank)});

    connect(m_game, &Notifier::changed, this, &GameMemoryPage::sync);
    sync();
}

GameMemoryPage::~GameMemoryPage() {
    // The frame goes first: it was given a pointer to the game's progress notifier, and the tab
    // and button callbacks hold the game's raw pointer.
    delete m_frame;
    delete m_game;
}

void GameMemoryPage::sync() {
    m_moves->setValue(QString::number(m_game->moves()));
    m_time->setValue(QString::number(m_game->seconds()) + u"s"_s);
    const int best = m_game->best();
    m_best->setValue(best < 1 ? u"--"_s : QString::number(best));
    m_tabs->setSelected(m_game->difficulty());
    gameFollowRankInitial(m_frame, m_game->difficulty());
    m_board->sync();
}

void GameMemoryPage::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

void GameMemoryPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    m_board->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- board

MemoryBoard::MemoryBoard(MemoryGame& game, QWidget* parent) : GameBoardView(parent), m_game(game) {
    setMouseTracking(true);
    setAccessibleName(u"记忆卡牌"_s);
    m_hover = new MotionValue(this, 0);
    m_overlay = new GameOverlayFade(this);
    m_overlay->setObjectName(u"gmem-result"_s);
    rebuildTiles();
}

// B is the room for a row, capped at 480, from which 18 of margin and the 10-wide gaps are taken.
// A width or height of 0 or less falls back to 358 or 480. For 4×4 at width 600 and height 0, B is
// 480, cardW 108 and cardH 143.99, but fit is only (480 − 34 − 30) / 4 = 104, so the card becomes
// 78 × 104 and the board 362 × 480.
MemoryBoard::Geometry MemoryBoard::geometryFor(int cols, int rows, double width, double height) {
    const double W = width > 0 ? width : 358;
    const double H = height > 0 ? height : 480;
    const double B = W <= H ? std::min(0.92 * W, 480.0) : std::min(W, 480.0);
    const double V = std::max(H, 120.0);
    Geometry g;
    g.cardW = (B - 18 - 10.0 * (cols - 1)) / cols;
    g.cardH = g.cardW * 4 / 3 - 0.01;
    const double fit = (V - 34 - 10.0 * (rows - 1)) / rows;
    if (g.cardH > fit) {
        g.cardH = std::max(fit, 24.0);
        g.cardW = 3 * g.cardH / 4;
    }
    g.boardW = cols * g.cardW + 10.0 * (cols - 1) + 20;
    g.boardH = rows * g.cardH + 10.0 * (rows - 1) + 34;
    return g;
}

int MemoryBoard::heightForWidth(int w) const {
    const MemorySize s = m_game.size();
    return int(std::ceil(geometryFor(s.cols, s.rows, w, 0).boardH));
}

QRectF MemoryBoard::boardRect() const {
    const MemorySize s = m_game.size();
    // Height 0 matches heightForWidth, so the painted board and the height asked of the layout
    // come from the same numbers.
    const Geometry g = geometryFor(s.cols, s.rows, width(), 0);
    return QRectF((width() - g.boardW) / 2.0, 0, g.boardW, g.boardH);
}

QRectF MemoryBoard::cardRect(int k) const {
    const MemorySize s = m_game.size();
    const Geometry g = geometryFor(s.cols, s.rows, width(), 0);
    const QRectF b = boardRect();
    const int r = k / s.cols, c = k % s.cols;
    return QRectF(b.left() + 9 + c * (g.cardW + 10), b.top() + 17 + r * (g.cardH + 10), g.cardW, g.cardH);
}

double MemoryBoard::turnOf(int k) const { return k >= 0 && k < int(m_turns.size()) ? m_turns[k]->value() : 0; }

// The card's centre is moved to the origin, turned and moved back, so it stays in place. The third
// entry makes the divisor 1 − x·sin θ / 700, which enlarges the side right of centre and shrinks
// the left for θ between 0 and π. At 60° a point 35 right of centre lands at 17.5 / 0.957, about
// 18.3, and one 35 left at about −16.8.
QTransform MemoryBoard::flipTransform(const QRectF& card, double theta) {
    const QPointF c = card.center();
    const QTransform turn(std::cos(theta), 0, -std::sin(theta) / 700.0, 0, 1, 0, 0, 0, 1);
    return QTransform::fromTranslate(-c.x(), -c.y()) * turn * QTransform::fromTranslate(c.x(), c.y());
}

// Keeps m_turns and m_grow at one entry per card and equal in length, since sync and paintEvent
// index both with the same k. A new deal of the same size reuses the values, so cards still face
// up turn back from where they are.
void MemoryBoard::rebuildTiles() {
    const int count = int(m_game.cards().size());
    while (int(m_turns.size()) < count) {
        m_turns.append(new MotionValue(this, 0));
        m_grow.append(new MotionValue(this, 0));
    }
    while (int(m_turns.size()) > count) {
        delete m_turns.takeLast();
        delete m_grow.takeLast();
    }
}

void MemoryBoard::sync() {
    const int before = int(m_turns.size());
    rebuildTiles();
    // Another card count can mean another card size, so the layout, the pixmaps and the overlay
    // all follow, and the cursor is pulled back inside the grid: from card 19 of 20 to 15 of 16.
    if (before != int(m_turns.size())) {
        updateGeometry();
        dropCaches();
        m_cursor = std::min(m_cursor, int(m_turns.size()) - 1);
        m_overlay->setGeometry(boardRect().adjusted(1, 1, -1, -1).toAlignedRect());
    }
    const QList<MemoryCard>& cards = m_game.cards();
    for (int k = 0; k < int(cards.size()); ++k) {
        const double target = cards[k].open || cards[k].matched ? 1 : 0;
        MotionValue* turn = m_turns[k];
        // sync also runs each second for the clock, so a turn already heading for its target is
        // left alone; restarting it would stretch the animation. The second test catches a value
        // that has come to rest away from its target.
        if (std::abs(turn->target() - target) > 0.0001 || (!turn->isRunning() && std::abs(turn->value() - target) > 0.0001))
            turn->animateTo(target, kMemoryTurnMs, QEasingCurve(QEasingCurve::OutQuint));
        const double grow = cards[k].matched ? 1 : 0;
        if (std::abs(m_grow[k]->target() - grow) > 0.0001)
            m_grow[k]->animateTo(grow, kMemoryGrowMs, QEasingCurve(QEasingCurve::OutQuint));
    }
    // m_won remembers the last state seen, so the panel is built once when the game is won and
    // removed once when a new round starts.
    if (m_game.won() != m_won) {
        m_won = m_game.won();
        if (!m_won) m_overlay->setPanel(nullptr);
        else showEndPanel(true);
    }
    update();
}

// The texts and ink are fixed when the panel is built. That is enough for the figures, as a won
// game no longer changes, but a theme change needs a new panel.
void MemoryBoard::showEndPanel(bool fade) {
    MemoryGame* g = &m_game;
    const QColor ink = gameEndOverlayInk(this, identityOf(u"gmem"_s));
    auto* panel = new GameEndOverlay(u"配对完成！"_s,
                                     {{u"用时 "_s + QString::number(m_game.seconds()) + u" 秒 · 步数 "_s +
                                       QString::number(m_game.moves()) + u" · 得分 "_s +
                                       QString::number(m_game.score())}},
                                     [g] { g->newGame(); }, nullptr, {.size = 26, .color = ink, .gap = 8});
    panel->setObjectName(u"gmem-result-panel"_s);
    m_overlay->setPanel(panel, fade);
}

void MemoryBoard::resizeEvent(QResizeEvent* e) {
    GameBoardView::resizeEvent(e);
    m_overlay->setGeometry(boardRect().adjusted(1, 1, -1, -1).toAlignedRect());
}

void MemoryBoard::dropCaches() {
    m_back = QPixmap();
    m_fronts.clear();
}

void MemoryBoard::themeChanged() {
    if (m_won) showEndPanel(false);
}

const QPixmap& MemoryBoard::backImage(QSizeF size) {
    // The size counts only for the first call after dropCaches; later calls get the stored picture
    // whatever size they pass.
    if (!m_back.isNull()) return m_back;
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    m_back = picture(size, kMemoryCardRoom, [&](QPainter& p, const QRectF& box) {
        const double r = AppRadii::small();
        paintGameBoardPlate(p, box, r, QColor::fromRgba(id.soft), QColor::fromRgba(id.soft), AppShadows::sm(c));
        QPainterPath clip;
        clip.addRoundedRect(box, r, r);
        p.setClipPath(clip);
        p.setPen(QPen(ColorMath::withAlpha(QColor::fromRgba(id.primary), 72), 3, Qt::SolidLine, Qt::RoundCap));
        const double h = box.height();
        // Each stripe falls one height down and one height to the right, so starting at −h is what
        // fills the lower left corner; the clip cuts off the rest.
        for (double x = -h; x < box.width() + h; x += 9)
            p.drawLine(box.topLeft() + QPointF(x, 0), box.topLeft() + QPointF(x + h, h));
        p.setClipping(false);
        const QColor deep = QColor::fromRgba(id.deep);
        const QFont word = TovraContext::hand(c, deep, 9, {.weight = 700}).font();
        const QFont mark = TovraContext::heading(c, {.color = deep, .size = 20}).font();
        const double wordH = QFontMetricsF(word).height(), markH = QFontMetricsF(mark).height();
        const double top = box.center().y() - (wordH + 3 + markH) / 2;
        p.setPen(deep);
        p.setFont(word);
        p.drawText(QRectF(box.left(), top, box.width(), wordH), Qt::AlignCenter, u"TOVRA"_s);
        p.setFont(mark);
        p.drawText(QRectF(box.left(), top + wordH + 3, box.width(), markH), Qt::AlignCenter, kMemoryBrandMark);
    });
    return m_back;
}

const QPixmap& MemoryBoard::frontImage(const QString& symbol, bool matched, QSizeF size) {
    // A symbol has two pictures, plain and matched, such as 福0 and 福1. The reference returned
    // points into m_fronts and is good only until the next insert, so draw it before asking for
    // another face.
    const QString key = symbol + (matched ? u"1"_s : u"0"_s);
    auto it = m_fronts.find(key);
    if (it != m_fronts.end()) return *it;
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    return *m_fronts.insert(key, picture(size, kMemoryCardRoom, [&](QPainter& p, const QRectF& box) {
        const double r = AppRadii::small();
        TovraShadowPainter::paint(p, box, r, AppShadows::sm(c));
        const double stroke = matched ? 1.8 : 1.0;
        p.setPen(QPen(matched ? QColor::fromRgba(id.primary) : ColorMath::withAlpha(QColor::fromRgba(id.deep), 70),
                      stroke));
        p.setBrush(QColor::fromRgba(0xFFFFFDF8));
        p.drawRoundedRect(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), r, r);
        const QColor ink = matched ? QColor::fromRgba(id.primary) : id.primaryInk();
        p.setFont(TovraContext::heading(c, {.color = ink, .size = 32}).font());
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, symbol);
    }));
}

void MemoryBoard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF b = boardRect();
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    drawPlate(p, b, AppRadii::card(), ColorMath::lerp(c.surface, QColor::fromRgba(id.primary), 0.12),
              ColorMath::withAlpha(QColor::fromRgba(id.primary), 60));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QList<MemoryCard>& cards = m_game.cards();
    for (int k = 0; k < int(cards.size()) && k < int(m_turns.size()); ++k) {
        QRectF card = cardRect(k);
        if (k == m_hoverCard) {
            const double h = m_hover->value();
            const QPointF mid = card.center();
            card = QRectF(0, 0, card.width() * (1 + 0.02 * h), card.height() * (1 + 0.02 * h));
            card.moveCenter(mid - QPointF(0, 2 * h));
        }
        const double theta = m_turns[k]->value() * M_PI;
        const bool front = theta > M_PI / 2;
        // The unhovered size is passed, because the stored picture is shared by cards with and
        // without hover.
        const QPixmap& img = front ? frontImage(cards[k].symbol, cards[k].matched, cardRect(k).size())
                                   : backImage(cardRect(k).size());
        p.save();
        // Past a quarter turn the face would come out mirrored, so it is drawn half a turn
        // further: at θ = 0.75π it uses 1.75π, whose cosine is positive, and at π it reaches the
        // full turn and lies flat. At both ends the transform would be the identity and is left
        // out.
        if (std::abs(theta) > 1e-4 && std::abs(theta - M_PI) > 1e-4)
            p.setTransform(flipTransform(card, front ? theta + M_PI : theta), true);
        if (front) {
            const double s = 1 + 0.05 * m_grow[k]->value();
            if (s != 1) {
                p.translate(card.center());
                p.scale(s, s);
                p.translate(-card.center());
            }
        }
        // The card's top left corner lies kMemoryCardRoom inside the picture, hence the negative
        // offset; scaling after the move makes card and shadow grow together from that corner.
        const double sx = card.width() / cardRect(k).width();
        p.translate(card.topLeft());
        p.scale(sx, sx);
        p.drawPixmap(QPointF(-kMemoryCardRoom, -kMemoryCardRoom), img);
        p.restore();
    }
    if (showsRing() && m_cursor >= 0 && m_cursor < int(cards.size()))
        paintGameFocusRing(p, cardRect(m_cursor), AppRadii::small(), c);
}

int MemoryBoard::cardAt(QPointF pos) const {
    for (int k = 0; k < int(m_game.cards().size()); ++k)
        if (cardRect(k).contains(pos)) return k;
    return -1;
}

// One value serves all cards, so the card left behind drops back at once and the new one starts
// from 0. The early return keeps mouse moves within a card from restarting it.
void MemoryBoard::setHover(int k) {
    if (k == m_hoverCard) return;
    m_hoverCard = k;
    m_hover->jumpTo(0);
    if (k >= 0) m_hover->animateTo(1, 150, QEasingCurve(QEasingCurve::OutCubic));
    setCursor(k >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void MemoryBoard::mouseMoveEvent(QMouseEvent* e) { setHover(cardAt(e->position())); }

void MemoryBoard::leaveEvent(QEvent*) { setHover(-1); }

void MemoryBoard::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    m_pressCard = cardAt(e->position());
}

void MemoryBoard::mouseReleaseEvent(QMouseEvent* e) {
    // A click counts only when pressed and released on the same card; dragging off it, or onto a
    // gap, where cardAt gives −1, cancels it.
    const int k = m_pressCard;
    m_pressCard = -1;
    if (k >= 0 && cardAt(e->position()) == k) {
        m_cursor = k;
        m_game.flip(k);
    }
}

// The arrows stop at the edges rather than wrap: in 4 columns, Left on card 4 stays, as 4 % 4 is
// 0. Enter and Space return early, and a held key flips only once.
void MemoryBoard::keyPressEvent(QKeyEvent* e) {
    const int cols = m_game.size().cols;
    const int count = int(m_game.cards().size());
    int next = m_cursor;
    switch (e->key()) {
    case Qt::Key_Left: if (m_cursor % cols > 0) next = m_cursor - 1; break;
    case Qt::Key_Right: if (m_cursor % cols < cols - 1 && m_cursor + 1 < count) next = m_cursor + 1; break;
    case Qt::Key_Up: if (m_cursor - cols >= 0) next = m_cursor - cols; break;
    case Qt::Key_Down: if (m_cursor + cols < count) next = m_cursor + cols; break;
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Space:
        if (!e->isAutoRepeat()) m_game.flip(m_cursor);
        setRing(true);
        return;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    m_cursor = next;
    setRing(true);
}
