/*
 * Shows the sliding puzzle as a page with difficulty tabs, three figures and action buttons around
 * a board that draws itself. Taps, keys and buttons only call SlideGame; its changed signal then
 * runs GameSlidePage::sync, which refreshes the figures and passes on to SlideBoard::sync. The
 * board compares the game's tiles with those it last showed and either glides them or puts them in
 * place. Layout is worked out from the widget's width, and painting reads each tile's present
 * position from the stored glides and one shared progress value. The board keeps a reference to
 * the game, so the page has to keep the game alive longer than the board.
 */
#include "games/slide/ui/game_slide_page.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "games/game_board.h"
#include "games/game_identity.h"
#include "games/slide/slide_game.h"
#include "games/ui/game_board_kit.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_scaffold.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"

using namespace Qt::StringLiterals;

namespace {

const QString kSlideNewIcon = u"<path d=\"M3 12a9 9 0 1 0 3-6.7\"/><path d=\"M3 4v5h5\"/>"_s;
const QString kSlideTrophyIcon =
    u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/>"
    u"<path d=\"M18 5h2a2 2 0 0 1 0 6h-2\"/><path d=\"M6 5H4a2 2 0 0 0 0 6h2\"/>"_s;
constexpr int kSlideGlideMs = 120;
constexpr int kSlideShadowRoom = 26;  // the small shadow's reach

QList<GameDifficulty> slideRankTabs() {
    // The keys have to match those of SlideGame::levels(), because the game's current difficulty
    // is used to choose the initial tab.
    return {{u"easy"_s, u"简单"_s}, {u"std"_s, u"标准"_s}, {u"hard"_s, u"困难"_s}};
}

}  // namespace

// ---------------------------------------------------------------- page

GameSlidePage::GameSlidePage(QWidget* parent) : GameSlidePage(GameResults::app(), std::nullopt, parent) {}

GameSlidePage::GameSlidePage(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent)
    : QWidget(parent), m_game(new SlideGame(std::move(results), seed)) {
    setObjectName(u"gslide-page"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_board = new SlideBoard(*m_game);
    m_board->setObjectName(u"gslide-board"_s);

    GameScaffoldArgs a;
    a.game = u"gslide"_s;
    a.title = u"数字华容道"_s;
    a.actionsTopGap = 30;
    a.liveProgress = &m_game->progress();
    a.live = true;
    a.rankKey = u"slide"_s;
    a.rankDifficulties = slideRankTabs();
    a.rankInitial = m_game->difficulty();
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    m_frame = new GameScaffold(a, m_board, this);

    SlideGame* g = m_game;
    QList<GameSegItem> items;
    for (const SlideLevel& l : SlideGame::levels()) items.append({l.key, l.label});
    m_tabs = new GameSegTabs(items, m_game->difficulty(), [g](const QVariant& v) { g->setDifficulty(v.toString()); });
    m_tabs->setObjectName(u"gslide-tabs"_s);
    m_frame->setTabs({m_tabs});
    m_moves = new GameScorePill(u"步数"_s, u"0"_s, false, 62);
    m_time = new GameScorePill(u"用时"_s, u"0:00"_s, false, 62);
    m_best = new GameScorePill(u"最佳"_s, u"--"_s, false, 63);
    m_frame->setStats({m_moves, m_time, m_best});
    auto* fresh = new GameActionButton(
        {.label = u"新游戏"_s, .onTap = [g] { g->newGame(); }, .icon = kSlideNewIcon, .primary = true});
    fresh->setObjectName(u"gslide-new"_s);
    // The difficulty is read when the button is tapped, so the leaderboard opens on the level
    // being played at that moment.
    auto* rank = new GameActionButton({.label = u"排行榜"_s,
                                       .onTap =
                                           [this] {
                                               showGameLeaderboard(this, u"slide"_s, u"数字华容道"_s, false,
                                                                   slideRankTabs(), m_game->difficulty());
                                           },
                                       .icon = kSlideTrophyIcon});
    m_frame->setActions({fresh, new GameRankAction(rank)});

    // newGame calls this at its end, which returns the arrow keys to the board after a tab or
    // button was used. While the page is hidden the request is dropped, and showEvent sets the
    // focus instead.
    m_game->onFocusRequest = [this] {
        if (isVisible()) m_board->setFocus(Qt::OtherFocusReason);
    };
    new GameKeyRouter(this, [g](int key, bool repeat) { return g->key(key, repeat); });
    connect(m_game, &Notifier::changed, this, &GameSlidePage::sync);
    // The game's constructor leaves the tile list empty, so the first deal happens here. It has to
    // follow the creation of the tabs and pills, which sync uses without a null check.
    m_game->newGame();
    sync();
}

GameSlidePage::~GameSlidePage() {
    // The frame was given the board, which refers to the game, so it goes first. Left to the
    // QWidget destructor, it would outlive the game.
    delete m_frame;
    delete m_game;
}

void GameSlidePage::sync() {
    m_moves->setValue(QString::number(m_game->moves()));
    m_time->setValue(fmtDuration(m_game->seconds()));
    const int best = m_game->bestSeconds();
    // bestSeconds returns 0 when there is no best yet, which is shown as dashes rather than as a
    // time.
    m_best->setValue(best > 0 ? fmtDuration(best) : u"--"_s);
    m_tabs->setSelected(m_game->difficulty());
    gameFollowRankInitial(m_frame, m_game->difficulty());
    m_board->sync();
}

void GameSlidePage::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

void GameSlidePage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    m_board->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- board

SlideBoard::SlideBoard(SlideGame& game, QWidget* parent) : GameBoardView(parent), m_game(game) {
    setAccessibleName(u"数字华容道棋盘"_s);
    // One progress value from 0 to 1 drives all glides together; at 1 each tile rests at its
    // target.
    m_clock = new MotionValue(this, 1);
    m_overlay = new GameOverlayFade(this);
    m_overlay->setObjectName(u"gslide-result"_s);
}

// Takes 94% of the width up to 500: a width of 400 gives 376, while 600 would give 564 and is
// capped.
double SlideBoard::sideFor(double width) { return std::min(width * 0.94, 500.0); }

// Rounded up so that a fractional side isn't cut off at the bottom.
int SlideBoard::heightForWidth(int w) const { return int(std::ceil(sideFor(w))); }

QRectF SlideBoard::boardRect() const {
    const double s = sideFor(width());
    return QRectF((width() - s) / 2.0, 0, s, s);
}

QPointF SlideBoard::cellOrigin(int cell) const {
    const QRectF b = boardRect();
    const int n = std::max(m_game.n(), 1);
    // 22 is the padding of 11 on both sides and 8 the space between tiles. A side of 500 with n =
    // 4 gives tiles of (500 - 22 - 24) / 4 = 113.5, so cell 5 starts 11 + 121.5 = 132.5 in from
    // the left and top. cellRect and tileRect repeat this formula and must stay in step with it.
    const double t = (b.width() - 22 - 8 * (n - 1)) / n;
    return b.topLeft() + QPointF(11 + (cell % n) * (t + 8), 11 + (cell / n) * (t + 8));
}

QRectF SlideBoard::cellRect(int cell) const {
    const int n = std::max(m_game.n(), 1);
    const double t = (boardRect().width() - 22 - 8 * (n - 1)) / n;
    return QRectF(cellOrigin(cell), QSizeF(t, t));
}

bool SlideBoard::animating() const { return m_clock->isRunning(); }

// Gives the place where a number is drawn right now, between its two glide ends, whereas cellRect
// gives a cell's resting place. A number without a glide yields an empty rectangle.
QRectF SlideBoard::tileRect(int number) const {
    const int n = std::max(m_game.n(), 1);
    const double t = (boardRect().width() - 22 - 8 * (n - 1)) / n;
    auto it = m_glides.constFind(number);
    if (it == m_glides.cend()) return {};
    const double k = m_clock->value();
    return QRectF(it->from + (it->to - it->from) * k, QSizeF(t, t));
}

void SlideBoard::place(bool glide) {
    // The new glides are collected apart from m_glides because tileRect still reads the old ones,
    // and the clock is restarted only after the loop for the same reason.
    QHash<int, Glide> next;
    const QList<int>& tiles = m_game.tiles();
    for (int cell = 0; cell < int(tiles.size()); ++cell) {
        const int number = tiles[cell];
        if (number == 0) continue;
        const QPointF to = cellOrigin(cell);
        QPointF from = to;
        // Starting from the drawn position lets a second move during a glide carry on smoothly
        // instead of jumping. Tiles that didn't move and were at rest get equal ends and stay
        // still.
        if (glide && m_glides.contains(number)) from = tileRect(number).topLeft();
        next.insert(number, {from, to});
    }
    m_glides = next;
    if (glide) m_clock->animate(0, 1, kSlideGlideMs, QEasingCurve(QEasingCurve::OutCubic));
    else m_clock->jumpTo(1);
}

void SlideBoard::sync() {
    // The game also notifies on each clock second; without this comparison every tick would
    // restart the placement.
    if (m_game.tiles() != m_shown) {
        // A move glides; a new deal (another size or board) appears in place.
        const bool glide = m_game.n() == m_shownN && m_game.moves() > 0;
        // The cached pictures were drawn at the tile side of the former board size, so they can't
        // serve the new one.
        if (m_game.n() != m_shownN) m_tiles.clear();
        m_shown = m_game.tiles();
        m_shownN = m_game.n();
        place(glide);
    }
    // Acts only when the won state flips, so the panel is built once per win and removed by the
    // next deal.
    if (m_game.won() != m_won) {
        m_won = m_game.won();
        if (!m_won) m_overlay->setPanel(nullptr);
        else showEndPanel(true);
    }
    update();
}

// The figures are fixed into the panel as text. That holds because a won game refuses further taps
// and ticks until a new deal.
void SlideBoard::showEndPanel(bool fade) {
    SlideGame* g = &m_game;
    const QColor ink = gameEndOverlayInk(this, identityOf(u"gslide"_s));
    auto* panel = new GameEndOverlay(u"恭喜通关！"_s,
                                     {{u"用时 "_s},
                                      {fmtDuration(m_game.seconds()), ink, 700},
                                      {u" · 步数 "_s + QString::number(m_game.moves()) + u" · 得分 "_s},
                                      {QString::number(m_game.score()), ink, 700}},
                                     [g] { g->newGame(); });
    panel->setObjectName(u"gslide-result-panel"_s);
    m_overlay->setPanel(panel, fade);
}

void SlideBoard::resizeEvent(QResizeEvent* e) {
    GameBoardView::resizeEvent(e);
    // Glide ends are stored in widget coordinates, which a resize makes stale. They are recomputed
    // without animation, ending any glide under way.
    place(false);
    m_overlay->setGeometry(boardRect().toAlignedRect());
}

void SlideBoard::themeChanged() {
    // The panel carries its ink colour from when it was built, so a theme change needs a new one;
    // it appears without a fade because it was already showing.
    if (m_won) showEndPanel(false);
}

// Draws a number's plate once and returns the stored picture afterwards, so that the frames of a
// glide only copy pixmaps.
const QPixmap& SlideBoard::tileImage(int number, double side) {
    auto it = m_tiles.find(number);
    if (it != m_tiles.end()) return *it;
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    return *m_tiles.insert(number, picture(QSizeF(side, side), kSlideShadowRoom, [&](QPainter& p, const QRectF& box) {
        paintGameBoardPlate(p, box, AppRadii::inner(), QColor::fromRgba(id.primary), QColor::fromRgba(id.primary),
                            AppShadows::sm(c));
        p.setFont(TovraContext::hand(c, id.onPrimary(), 0.34 * side, {.weight = 700}).font());
        p.setPen(id.onPrimary());
        p.drawText(box, Qt::AlignCenter, QString::number(number));
    }));
}

void SlideBoard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF b = boardRect();
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    drawPlate(p, b, AppRadii::card(), c.surface, ColorMath::withAlpha(QColor::fromRgba(id.primary), 60));
    p.setRenderHint(QPainter::Antialiasing);
    // The slot is painted before the tiles. After a move the gap is the cell the tile has just
    // left, so the tile glides away over it.
    const QRectF gap = cellRect(m_game.blank());
    p.setPen(QPen(ColorMath::withAlpha(QColor::fromRgba(id.deep), 60), 1));
    p.setBrush(ColorMath::withAlpha(QColor::fromRgba(id.soft), 120));
    p.drawRoundedRect(gap.adjusted(0.5, 0.5, -0.5, -0.5), AppRadii::inner(), AppRadii::inner());
    for (auto it = m_glides.cbegin(); it != m_glides.cend(); ++it) {
        const QRectF r = tileRect(it.key());
        // The picture has room for the shadow around the plate, so it is drawn that much further
        // up and left to put the plate itself on r.
        p.drawPixmap(r.topLeft() - QPointF(kSlideShadowRoom, kSlideShadowRoom), tileImage(it.key(), r.width()));
    }
    if (showsRing()) paintGameFocusRing(p, b, AppRadii::card(), c);
}

void SlideBoard::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    m_pressCell = -1;
    // Hits are tested against resting cells, not gliding tiles, and the gap is never chosen.
    // Whether the tile may move is left to tap.
    for (int cell = 0; cell < int(m_game.tiles().size()); ++cell)
        if (m_game.tiles()[cell] != 0 && cellRect(cell).contains(e->position())) m_pressCell = cell;
}

void SlideBoard::mouseReleaseEvent(QMouseEvent* e) {
    const int cell = m_pressCell;
    m_pressCell = -1;
    // The move happens only if the button is released over the cell it was pressed on, so dragging
    // off a tile cancels it.
    if (cell >= 0 && cellRect(cell).contains(e->position())) m_game.tap(cell);
}
