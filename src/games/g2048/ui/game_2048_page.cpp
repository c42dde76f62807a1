/*
 * Connects the 2048 rules to the game frame and paints the board. Buttons, keys and swipes call
 * G2048Game directly; its change signal runs Game2048Page::sync(), which refreshes the pills and
 * the undo button and passes on to G2048Board::sync(). When the serial is new, the board notes a
 * start and end point for each tile and restarts a single clock. paintEvent() then asks lookOf()
 * where each tile stands at the current clock value, so no tile has a timer of its own.
 */
#include "games/g2048/ui/game_2048_page.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "games/g2048/g2048_game.h"
#include "games/game_identity.h"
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

const QString k2048UndoIcon = u"<polyline points=\"1 4 1 10 7 10\"/><path d=\"M3.51 15a9 9 0 1 0 2.13-9.36L1 10\"/>"_s;
const QString k2048NewIcon = u"<path d=\"M21 12a9 9 0 1 1-2.64-6.36\"/><path d=\"M21 3v6h-6\"/>"_s;
const QString k2048TrophyIcon =
    u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/>"
    u"<path d=\"M18 5h2a2 2 0 0 1 0 6h-2\"/><path d=\"M6 5H4a2 2 0 0 0 0 6h2\"/>"_s;

constexpr int k2048ClockMs = 220;   // the longest of slide, spawn and pulse
// Both times are read off the one 220 ms clock: the slide ends at about 0.73 of it and the spawn
// at about 0.91. A time longer than k2048ClockMs would leave tiles short of their end state when
// the clock stops.
constexpr double k2048SlideMs = 160;
constexpr double k2048SpawnMs = 200;
constexpr int k2048ShadowRoom = 26;  // the small shadow's reach

struct G2048TileStyle {
    QColor fill, ink;
    bool shadow;
};

// The tests run upward, so each relies on the ones before it: 8 and 16 share a look, as do 32 and
// 64, 128 and 256, and everything from 512 up.
G2048TileStyle g2048StyleOf(int value, const GameIdentity& id) {
    const QColor light = QColor::fromRgba(0xFFFFFDF8);
    if (value <= 2) return {QColor::fromRgba(id.soft), QColor::fromRgba(id.deep), false};
    if (value == 4) return {gameColorLerp(id.soft, id.primary, 0.3), QColor::fromRgba(id.deep), false};
    if (value <= 16) return {gameColorLerp(id.soft, id.primary, 0.5), QColor::fromRgba(id.deep), false};
    if (value <= 64) return {QColor::fromRgba(id.primary), QColor::fromRgba(id.deep), true};
    if (value <= 256) {
        // The ink turns dark when the primary colour is bright, as light digits would be hard to
        // read on a fill blended mostly from it.
        const bool bright = ColorMath::luminance(QColor::fromRgba(id.primary)) > 0.55;
        return {gameColorLerp(id.primary, id.deep, 0.35), bright ? QColor::fromRgba(0xFF23211C) : light, true};
    }
    return {QColor::fromRgba(id.deep), light, true};
}

// The result is a share of the cell's side, falling as numbers grow so that they fit: in a 100 px
// cell, 64 is drawn at 42 and 2048 at 27.
double g2048FontFactor(int value) {
    if (value < 128) return 0.42;
    if (value < 512) return 0.34;
    if (value < 1024) return 0.32;
    return 0.27;
}

// Fast at first, slow at the end: half the time covers 0.875 of the way.
double g2048EaseOutCubic(double t) { return 1 - std::pow(1 - t, 3); }

}  // namespace

// ---------------------------------------------------------------- page

Game2048Page::Game2048Page(QWidget* parent) : Game2048Page(GameResults::app(), std::nullopt, parent) {}

Game2048Page::Game2048Page(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent)
    : QWidget(parent), m_game(new G2048Game(std::move(results), seed)) {
    setObjectName(u"g2048-page"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_board = new G2048Board(*m_game);
    m_board->setObjectName(u"g2048-board"_s);

    GameScaffoldArgs a;
    a.game = u"g2048"_s;
    a.title = u"2048"_s;
    a.actionsTopGap = 18;
    a.liveProgress = &m_game->live();
    a.live = true;
    // Has to equal G2048Game::kScoreKey, under which the game submits its scores; the leaderboard
    // button below uses the same key.
    a.rankKey = u"2048"_s;
    a.rankAiSplit = true;
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    m_frame = new GameScaffold(a, m_board, this);

    m_score = new GameScorePill(u"分数"_s, u"0"_s, false, 62);
    m_best = new GameScorePill(u"最高分"_s, u"0"_s, false, 62);
    m_frame->setStats({m_score, m_best});
    G2048Game* g = m_game;
    m_undo = new GameActionButton(
        {.label = u"撤销"_s, .onTap = [g] { g->undo(); }, .icon = k2048UndoIcon, .primary = false, .enabled = false});
    m_undo->setObjectName(u"g2048-undo"_s);
    auto* fresh = new GameActionButton(
        {.label = u"新游戏"_s, .onTap = [g] { g->newGame(); }, .icon = k2048NewIcon, .primary = true});
    fresh->setObjectName(u"g2048-new"_s);
    auto* rank = new GameActionButton({.label = u"排行榜"_s,
                                       .onTap = [this] { showGameLeaderboard(this, u"2048"_s, u"2048"_s, true); },
                                       .icon = k2048TrophyIcon});
    m_frame->setActions({m_undo, fresh, new GameRankAction(rank)});

    m_game->onFocusRequest = [this] {
        // start() already triggers this from the constructor, before the page is visible;
        // showEvent() gives the board its focus in that case.
        if (isVisible()) m_board->setFocus(Qt::OtherFocusReason);
    };
    new GameKeyRouter(this, [g](int key, bool repeat) { return g->key(key, repeat); });
    // start() notifies, so everything sync() touches is built before this point.
    connect(m_game, &Notifier::changed, this, &Game2048Page::sync);
    m_game->start();
    sync();
}

Game2048Page::~Game2048Page() {
    // The frame goes first: its board holds a reference to the game and its buttons keep a pointer
    // to it. The game was created without a parent, so it is deleted here by hand.
    delete m_frame;
    delete m_game;
}

void Game2048Page::sync() {
    m_score->setValue(QString::number(m_game->score()));
    m_score->setHighlight(m_game->score() > 0);
    m_best->setValue(QString::number(m_game->best()));
    m_undo->setEnabledButton(m_game->canUndo());
    m_board->sync();
}

void Game2048Page::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

void Game2048Page::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    m_board->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- board

G2048Board::G2048Board(G2048Game& game, QWidget* parent) : GameBoardView(parent), m_game(game) {
    setAccessibleName(u"2048 棋盘"_s);
    m_clock = new MotionValue(this, 1);
    m_overlay = new GameOverlayFade(this);
    m_overlay->setObjectName(u"g2048-result"_s);
}

double G2048Board::sideFor(double width) { return std::min(width * 0.94, 500.0); }

// Rounded up so that the plate's last fraction of a pixel isn't cut off: width 333 gives a side of
// 313.02 and a height of 314.
int G2048Board::heightForWidth(int w) const { return int(std::ceil(sideFor(w))); }

QRectF G2048Board::boardRect() const {
    // Centred across the width and set against the top: a 600 px wide widget has a 500 px plate
    // starting at x = 50.
    const double s = sideFor(width());
    return QRectF((width() - s) / 2.0, 0, s, s);
}

QPointF G2048Board::cellOrigin(int index) const {
    const QRectF b = boardRect();
    // The 39 is two margins of 9 plus three gaps of 7. A 500 px plate gives cells of 115.25, and
    // index 5 starts at 131.25 on both axes. cellRect(), lookOf() and paintEvent() repeat these
    // numbers, so they must change together.
    const double c = (b.width() - 39) / 4.0;
    return b.topLeft() + QPointF(9 + (index % 4) * (c + 7), 9 + (index / 4) * (c + 7));
}

QRectF G2048Board::cellRect(int index) const {
    const double c = (boardRect().width() - 39) / 4.0;
    return QRectF(cellOrigin(index), QSizeF(c, c));
}

bool G2048Board::animating() const { return m_clock->isRunning(); }

std::optional<G2048Board::TileLook> G2048Board::lookOf(int tileId) const {
    auto it = m_slides.constFind(tileId);
    // A tile that sync() has not recorded yet has no look, and paintEvent() leaves it out.
    if (it == m_slides.cend()) return std::nullopt;
    const double t = m_clock->value();
    const double slide = g2048EaseOutCubic(std::min(1.0, t * k2048ClockMs / k2048SlideMs));
    const double c = (boardRect().width() - 39) / 4.0;
    TileLook look;
    look.rect = QRectF(it->from + (it->to - it->from) * slide, QSizeF(c, c));
    if (it->spawn) {
        // The tile grows and fades in from 0.4: at 100 ms, half the spawn time, s is 0.75 and both
        // scale and opacity are 0.85.
        const double s = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(std::min(1.0, t * k2048ClockMs / k2048SpawnMs));
        look.scale = 0.4 + 0.6 * s;
        look.opacity = std::clamp(0.4 + 0.6 * s, 0.0, 1.0);
    } else if (it->pop) {
        // Half a sine wave over the whole clock: 1 at the start, 1.18 in the middle and 1 again at
        // the end.
        look.scale = 1 + 0.18 * std::sin(M_PI * t);
    }
    return look;
}

void G2048Board::sync() {
    // Notifications without a new serial must not restart the animation. m_serial begins at -1 and
    // the game's at 0, so the first call always lays the tiles out.
    if (m_game.serial() != m_serial) {
        m_serial = m_game.serial();
        QHash<int, Slide> next;
        for (const G2048Tile& t : m_game.tiles()) {
            const QPointF to = cellOrigin(t.index);
            QPointF from = to;
            // Read from the old slides and the old clock value, so both are replaced only after
            // the loop. A move made during a slide thus carries on from where the tile is drawn. A
            // tile with an unknown id starts in its own cell, and a swallowed one gets no entry
            // and disappears at once.
            if (auto look = lookOf(t.id)) from = look->rect.topLeft();
            next.insert(t.id, {from, to, double(t.value), t.pop, t.spawn});
        }
        m_slides = next;
        m_clock->animate(0, 1, k2048ClockMs);
    }
    syncOverlay();
    update();
}

void G2048Board::syncOverlay() {
    const QString title = m_game.resultTitle();
    if (title.isEmpty()) {
        m_title.clear();
        m_overlay->setPanel(nullptr);
        return;
    }
    // The dark theme's glass takes the lighter game ink, as every end panel of the hub.
    const GameIdentity& id = identityOf(u"g2048"_s);
    const QColor ink = TovraContext::c(this).dark      ? id.onDark()
                       : title.contains(u"2048"_s) ? id.primaryInk()
                                                   : QColor::fromRgba(id.deep);
    G2048Game* g = &m_game;
    auto* panel = new GameEndOverlay(title, {{m_game.resultSubtitle()}}, [g] { g->newGame(); }, nullptr,
                                     {.size = 32, .color = ink, .gap = 8});
    panel->setObjectName(u"g2048-result-panel"_s);
    // The flag is true for a first panel or a changed title. It is false when a panel is only
    // rebuilt, as after themeChanged(), which empties m_title beforehand.
    m_overlay->setPanel(panel, m_overlay->panel() == nullptr || (!m_title.isEmpty() && title != m_title));
    m_title = title;
}

void G2048Board::resizeEvent(QResizeEvent* e) {
    GameBoardView::resizeEvent(e);
    // The cells moved: every tile rests in its new place.
    for (const G2048Tile& t : m_game.tiles())
        if (auto it = m_slides.find(t.id); it != m_slides.end()) it->from = it->to = cellOrigin(t.index);
    // Rounded outward to whole pixels, so the overlay covers the plate's fractional edges.
    m_overlay->setGeometry(boardRect().toAlignedRect());
}

void G2048Board::themeChanged() {
    if (m_title.isEmpty()) return;
    // Emptying the title makes syncOverlay() treat the new panel as a rebuild with fresh colours,
    // not as a new result.
    m_title.clear();
    syncOverlay();
}

const QPixmap& G2048Board::tileImage(int value, double cell) {
    // The low 20 bits hold the cell size in sixteenths of a pixel (115.25 gives 1844) and the
    // value sits above them, so sizes and values don't mix. Colours are not in the key, so the
    // cache must be emptied through dropCaches() when they change. The returned reference may go
    // stale once another picture is inserted, so use it before the next call.
    const quint64 key = (quint64(value) << 20) | quint64(std::lround(cell * 16));
    auto it = m_tiles.find(key);
    if (it != m_tiles.end()) return *it;
    const TovraColors c = TovraContext::c(this);
    const G2048TileStyle style = g2048StyleOf(value, GameIdentityScope::of(this));
    return *m_tiles.insert(key, picture(QSizeF(cell, cell), k2048ShadowRoom, [&](QPainter& p, const QRectF& box) {
        paintGameBoardPlate(p, box, AppRadii::small(), style.fill, c.line,
                            style.shadow ? AppShadows::sm(c) : TovraShadows{});
        p.setFont(TovraContext::hand(c, style.ink, cell * g2048FontFactor(value), {.weight = 700}).font());
        p.setPen(style.ink);
        p.drawText(box, Qt::AlignCenter, QString::number(value));
    }));
}

void G2048Board::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF b = boardRect();
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const double cell = (b.width() - 39) / 4.0;
    drawPlate(p, b, AppRadii::card(), c.surface, ColorMath::withAlpha(QColor::fromRgba(id.primary), 60),
              [&](QPainter& q) {
                  // Drawn in the plate's own coordinates, so the offsets start at 9 without adding
                  // b.topLeft(), as cellOrigin() does.
                  q.setPen(Qt::NoPen);
                  q.setBrush(ColorMath::withAlpha(QColor::fromRgba(id.soft), 120));
                  for (int i = 0; i < 16; ++i)
                      q.drawRoundedRect(QRectF(9 + (i % 4) * (cell + 7), 9 + (i / 4) * (cell + 7), cell, cell),
                                        AppRadii::small(), AppRadii::small());
              });
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const G2048Tile& t : m_game.tiles()) {
        const auto look = lookOf(t.id);
        if (!look) continue;
        const QPixmap& img = tileImage(t.value, cell);
        const QPointF centre = look->rect.center();
        p.save();
        p.setOpacity(look->opacity);
        // The origin moves to the tile's centre before scaling, so the tile grows around its
        // middle. The picture is then drawn back by half a cell plus the shadow margin: 83.625 px
        // for a cell of 115.25.
        p.translate(centre);
        if (look->scale != 1) p.scale(look->scale, look->scale);
        p.drawPixmap(QPointF(-cell / 2 - k2048ShadowRoom, -cell / 2 - k2048ShadowRoom), img);
        p.restore();
    }
    // Painted last so that tiles don't cover the ring.
    if (showsRing()) paintGameFocusRing(p, b, AppRadii::card(), c);
}

void G2048Board::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    // A set m_dragFrom marks a drag in progress; the move and release handlers do nothing of their
    // own without it.
    m_dragFrom = e->position();
    m_drag = {};
    m_axis = 0;
}

void G2048Board::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragFrom) return;
    // Once past 3 px the axis is fixed for the whole drag, a tie counting as horizontal. A drag
    // that reaches (4, 2) and ends at (12, 30) still moves sideways.
    m_drag = e->position() - *m_dragFrom;
    // The axis is the one the drag first clearly took.
    if (m_axis == 0 && std::max(std::abs(m_drag.x()), std::abs(m_drag.y())) > 3)
        m_axis = std::abs(m_drag.x()) >= std::abs(m_drag.y()) ? 1 : 2;
}

void G2048Board::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragFrom) return QWidget::mouseReleaseEvent(e);
    m_drag = e->position() - *m_dragFrom;
    m_dragFrom.reset();
    const double used = m_axis == 1 ? m_drag.x() : m_axis == 2 ? m_drag.y() : 0;
    const int sign = used > 0 ? 1 : -1;
    // Only the distance along the fixed axis counts, measured at release: -24 on x calls move(-1,
    // 0), while 9 does nothing. A click without a drag leaves the axis at 0 and moves nothing.
    if (m_axis != 0 && std::abs(used) >= 10) {
        if (m_axis == 1) m_game.move(sign, 0);
        else m_game.move(0, sign);
    }
    m_drag = {};
    m_axis = 0;
}
