/*
 * Wires a SnakeGame to its widgets and paints it. Keys reach the game through the key router and
 * drags through the board's mouse handlers; the game answers with its changed signal, which runs
 * the page's sync() and through it the board's. The board reads snake, food and score straight
 * from the game and remembers only whether it was over, so that the end panel is set and removed
 * once per game. Since the board and the frame refer into the game, the page must destroy the
 * frame before it.
 */
#include "games/snake/ui/game_snake_page.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "games/game_identity.h"
#include "games/snake/snake_game.h"
#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_scaffold.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"

using namespace Qt::StringLiterals;

namespace {

const QString kSnakeNewIcon = u"<path d=\"M3 12a9 9 0 1 0 3-6.7\"/><path d=\"M3 4v5h5\"/>"_s;
const QString kSnakeTrophyIcon =
    u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/>"_s;
constexpr double kSnakeHintGap = 8;
constexpr double kSnakeHintHeight = 18;

QList<GameDifficulty> snakeRankTabs() {
    QList<GameDifficulty> out;
    for (const SnakeDifficulty& d : SnakeGame::difficulties()) out.append({d.key, d.label});
    return out;
}

}  // namespace

// ---------------------------------------------------------------- page

GameSnakePage::GameSnakePage(QWidget* parent) : GameSnakePage(GameResults::app(), std::nullopt, parent) {}

GameSnakePage::GameSnakePage(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent)
    : QWidget(parent), m_game(new SnakeGame(std::move(results), seed)) {
    setObjectName(u"gsnake-page"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_board = new SnakeBoard(*m_game);
    m_board->setObjectName(u"gsnake-board"_s);

    GameScaffoldArgs a;
    a.game = u"gsnake"_s;
    a.title = u"贪吃蛇"_s;
    a.actionsTopGap = 0;
    a.liveProgress = &m_game->live();
    a.live = true;
    a.rankKey = u"snake"_s;
    a.rankDifficulties = snakeRankTabs();
    a.rankInitial = m_game->difficulty();
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    m_frame = new GameScaffold(a, m_board, this);

    SnakeGame* g = m_game;
    QList<GameSegItem> items;
    for (const SnakeDifficulty& d : SnakeGame::difficulties()) items.append({d.key, d.label});
    m_tabs = new GameSegTabs(items, m_game->difficulty(), [g](const QVariant& v) { g->setDifficulty(v.toString()); });
    m_tabs->setObjectName(u"gsnake-tabs"_s);
    m_frame->setTabs({m_tabs});
    m_score = new GameScorePill(u"分数"_s, u"0"_s, false, 62);
    m_best = new GameScorePill(u"最高分"_s, u"0"_s, false, 62);
    m_frame->setStats({m_score, m_best});
    auto* fresh = new GameActionButton(
        {.label = u"新游戏"_s, .onTap = [g] { g->newGame(); }, .icon = kSnakeNewIcon, .primary = true});
    fresh->setObjectName(u"gsnake-new"_s);
    auto* rank = new GameActionButton({.label = u"排行榜"_s,
                                       .onTap =
                                           [this] {
                                               showGameLeaderboard(this, u"snake"_s, u"贪吃蛇"_s, false,
                                                                   snakeRankTabs(), m_game->difficulty());
                                           },
                                       .icon = kSnakeTrophyIcon});
    m_frame->setActions({fresh, new GameRankAction(rank)});

    // The newGame() at the end of this constructor calls this while the page is still hidden;
    // showEvent() gives the board the focus then. Later it brings the focus back after a click on
    // a tab or the new game button.
    m_game->onFocusRequest = [this] {
        if (isVisible()) m_board->setFocus(Qt::OtherFocusReason);
    };
    new GameKeyRouter(this, [g](int key, bool repeat) { return g->key(key, repeat); });
    connect(m_game, &Notifier::changed, this, &GameSnakePage::sync);
    m_game->newGame();
    sync();
}

GameSnakePage::~GameSnakePage() {
    // Order matters: the frame was given the live text inside the game and the board that refers
    // to it. Left to QWidget's destructor, the frame would outlive the game.
    delete m_frame;
    delete m_game;
}

void GameSnakePage::sync() {
    const int score = m_game->score();
    m_score->setValue(QString::number(score));
    m_score->setHighlight(score > 0);
    const int best = m_game->best();
    m_best->setValue(best < 1 ? u"0"_s : QString::number(best));
    m_tabs->setSelected(m_game->difficulty());
    gameFollowRankInitial(m_frame, m_game->difficulty());
    m_board->sync();
}

void GameSnakePage::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

void GameSnakePage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    m_board->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- board

SnakeBoard::SnakeBoard(SnakeGame& game, QWidget* parent) : GameBoardView(parent), m_game(game) {
    setAccessibleName(u"贪吃蛇棋盘"_s);
    m_overlay = new GameOverlayFade(this);
    m_overlay->setObjectName(u"gsnake-result"_s);
    m_dragClock.start();
}

double SnakeBoard::sideFor(double width) { return std::clamp(width, 140.0, 520.0); }

// The 30 is a 7 px rim on both sides plus the 16 one-pixel gaps between 17 cells, the spacing
// paintEvent() draws with. A side of 520 gives 490 / 17, about 28.8; the floor of 6 takes effect
// below a side of 132, which sideFor() does not return.
double SnakeBoard::cellFor(double side) { return std::max((side - 30) / 17.0, 6.0); }

int SnakeBoard::heightForWidth(int w) const {
    return int(std::ceil(sideFor(w) + kSnakeHintGap + kSnakeHintHeight));
}

QRectF SnakeBoard::boardRect() const {
    const double s = sideFor(width());
    // A width of 600 gives a side of 520 starting at x = 40.
    return QRectF((width() - s) / 2.0, 0, s, s);
}

void SnakeBoard::sync() {
    // Only a change of the over state touches the panel; an ordinary step just repaints.
    if (m_game.over() != m_over) {
        m_over = m_game.over();
        if (!m_over) m_overlay->setPanel(nullptr);
        else showEndPanel(true);
    }
    update();
}

void SnakeBoard::showEndPanel(bool fade) {
    SnakeGame* g = &m_game;
    const QColor ink = gameEndOverlayInk(this, identityOf(u"gsnake"_s));
    auto* panel = new GameEndOverlay(u"游戏结束"_s,
                                     {{u"得分 "_s},
                                      {QString::number(m_game.score()), ink, 700},
                                      {u" · 蛇长 "_s + QString::number(m_game.snake().size())}},
                                     [g] { g->newGame(); });
    panel->setObjectName(u"gsnake-result-panel"_s);
    m_overlay->setPanel(panel, fade);
}

void SnakeBoard::resizeEvent(QResizeEvent* e) {
    GameBoardView::resizeEvent(e);
    m_overlay->setGeometry(boardRect().toAlignedRect());
}

void SnakeBoard::themeChanged() {
    // The score's ink is fixed when the panel is built, so new colours need a new panel, shown
    // without a second fade.
    if (m_over) showEndPanel(false);
}

void SnakeBoard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF b = boardRect();
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const double side = b.width();
    // The plate picture is kept while the snake moves, so the callback may use size and theme but
    // nothing of the game.
    drawPlate(p, b, AppRadii::card(), c.surface, ColorMath::withAlpha(QColor::fromRgba(id.primary), 60),
              [&](QPainter& q) {
                  const double a = cellFor(side);
                  q.setRenderHint(QPainter::Antialiasing, false);
                  q.setPen(QPen(ColorMath::withAlpha(QColor::fromRgba(id.soft), c.dark ? 46 : 180), 1));
                  for (int k = 0; k <= SnakeGame::kGrid; ++k) {
                      // Line k lies in the one-pixel gap before cell k; the first line has no gap
                      // before it, hence the correction for k > 0. With a = 28, a side of 506, the
                      // lines stand at 7, 35, 64 and so on up to 499, which is side - 7.
                      const double pos = 7 + k * (a + 1) - (k > 0 ? 1 : 0);
                      q.drawLine(QPointF(pos, 7), QPointF(pos, side - 7));
                      q.drawLine(QPointF(7, pos), QPointF(side - 7, pos));
                  }
              });

    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(b);  // the tongue of a head at the rim stays on the board
    const double a = cellFor(b.width());
    const QColor body = c.dark ? id.onDark() : QColor::fromRgba(id.primary);
    const QColor eye = QColor::fromRgba(id.deep);
    const QColor food = c.dark ? id.onDark() : id.accent ? QColor::fromRgba(*id.accent) : QColor::fromRgba(id.deep);
    const QColor white = QColor::fromRgba(0xFFFFFDF8);
    auto centre = [&](SnakePoint pt) {
        return b.topLeft() + QPointF(7 + pt.x * (a + 1) + a / 2, 7 + pt.y * (a + 1) + a / 2);
    };
    const SnakePoint f = m_game.food();
    // A food point off the grid is not drawn.
    if (f.x >= 0 && f.x < SnakeGame::kGrid && f.y >= 0 && f.y < SnakeGame::kGrid) {
        p.setPen(Qt::NoPen);
        p.setBrush(food);
        p.drawEllipse(centre(f), 0.4 * a, 0.4 * a);
    }
    const QList<SnakePoint>& snake = m_game.snake();
    if (!snake.isEmpty()) {
        // The body: a polyline through the cell centres (the raster engine
        // strokes these directly, unlike a general path).
        QPolygonF line;
        line.reserve(snake.size());
        for (const SnakePoint& s : snake) line.append(centre(s));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(body, 0.66 * a, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(line);
        const QPointF h = centre(snake.first());
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawEllipse(h, a / 2, a / 2);
        // The face looks along the last step, from the second cell to the head, not along the
        // queued turn. Neighbouring cells make this a unit vector, which the offsets below count
        // on; a single cell looks right.
        double dx = 1, dy = 0;
        if (snake.size() > 1) {
            dx = snake[0].x - snake[1].x;
            dy = snake[0].y - snake[1].y;
        }
        for (int t : {1, -1}) {
            // (-dy, dx) points across the snake, so t puts one eye on either side. Facing right
            // with a = 20, the eyes sit 2.4 ahead of the head's centre and 4 above and below it.
            const QPointF e(h.x() - dy * 0.2 * a * t + dx * 0.12 * a, h.y() + dx * 0.2 * a * t + dy * 0.12 * a);
            p.setBrush(white);
            p.drawEllipse(e, 0.13 * a, 0.13 * a);
            p.setBrush(eye);
            p.drawEllipse(e + 0.05 * a * QPointF(dx, dy), 0.06 * a, 0.06 * a);
        }
        p.setPen(QPen(eye, 0.09 * a, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Starts inside the head, whose radius is 0.5 a, and ends at 0.8 a, in the next cell.
        const QPointF tip = h + 0.8 * a * QPointF(dx, dy);
        p.drawLine(h + 0.44 * a * QPointF(dx, dy), tip);
        const double angle = std::atan2(dy, dx);
        for (double turn : {0.55, -0.55})
            p.drawLine(tip, tip + 0.22 * a * QPointF(std::cos(angle + turn), std::sin(angle + turn)));
    }
    p.setClipping(false);
    if (showsRing()) paintGameFocusRing(p, b, AppRadii::card(), c);

    p.setPen(id.primaryInk());
    p.setFont(TovraContext::body(c, {.size = 11}).font());
    p.drawText(QRectF(0, b.bottom() + kSnakeHintGap, width(), kSnakeHintHeight), Qt::AlignHCenter | Qt::AlignTop,
               u"WASD / 方向键控制"_s);
}

void SnakeBoard::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    m_pressAt = e->position();
    m_lastPos = e->position();
    m_lastMs = m_dragClock.elapsed();
    m_velocity = {};
    m_dragging = false;
}

void SnakeBoard::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressAt) return;
    const qint64 now = m_dragClock.elapsed();
    // Past 8 px the press counts as a drag and stays one; a shorter one is a click and does not
    // steer.
    if (!m_dragging && QLineF(*m_pressAt, e->position()).length() > 8) m_dragging = true;
    // At least 1 ms, as two moves may share a clock reading and would divide by zero. 12 px in 16
    // ms give 750 px/s.
    const double dt = std::max<qint64>(now - m_lastMs, 1) / 1000.0;
    m_velocity = (e->position() - m_lastPos) / dt;
    m_lastPos = e->position();
    m_lastMs = now;
}

void SnakeBoard::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressAt) return QWidget::mouseReleaseEvent(e);
    m_pressAt.reset();
    if (!m_dragging) return;
    m_dragging = false;
    // A pointer that rested before letting go was released without speed.
    const QPointF v = m_dragClock.elapsed() - m_lastMs > 100 ? QPointF() : m_velocity;
    m_game.swipe(v.x(), v.y());
}
