/*
 * Shows a tile-pile game inside the shared game frame and turns clicks and keys into moves on the
 * game model. The model's change signal reaches the page's sync, which refreshes the pills and the
 * progress line, then the body's tools and badges, then the stage. The stage compares the model
 * with the copy it last showed and stops there if nothing differs. Layout runs from body to stage:
 * the body works out the sizes, and the stage derives its boxes, tile geometry and cached pictures
 * from them. Page, body and stage all work on one game object, which the page owns and which must
 * outlive the frame.
 */
#include "games/ui/game_sheep_page.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "games/game_identity.h"
#include "games/sheep_game.h"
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

const QString kSheepNewIcon = u"<path d=\"M3 12a9 9 0 1 0 3-6.7\"/><path d=\"M3 4v5h5\"/>"_s;
const QString kSheepTrophyIcon =
    u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/>"_s;
const QString kSheepShuffleIcon =
    u"<path d=\"M16 3h5v5\"/><path d=\"M4 20 21 3\"/><path d=\"M21 16v5h-5\"/><path d=\"M15 15l6 6\"/>"
    u"<path d=\"M4 4l5 5\"/>"_s;
const QString kSheepUndoIcon = u"<path d=\"M3 7v6h6\"/><path d=\"M21 17a9 9 0 0 0-9-9 9 9 0 0 0-6 2.3L3 13\"/>"_s;
const QString kSheepRemoveIcon =
    u"<path d=\"M4 7h16\"/><path d=\"M9 7v-3h6v3\"/><path d=\"M6 7l1 13h10l1-13\"/>"_s;

constexpr double kSheepTop = 6;        // room for the badges above the tools
constexpr double kSheepShadowRoom = 16; // below the stage card, for its shadow
// The same margin goes into picture() when a card is cached and is taken off again in paintEvent
// to recover the card's edge, so both places must use this constant.
constexpr int kSheepCardRoom = 10;     // around a tile card's picture, for its shadow
constexpr double kSheepBarH = 50;
constexpr double kSheepHoldingH = 52;

// NaN fails isfinite, so a size that is NaN, infinite, zero or negative makes layoutFor use its
// fallback instead of spreading through the sums.
bool sheepFinitePositive(double v) { return std::isfinite(v) && v > 0; }

// The clamp matters to the ghosts, which pass elapsed time over fade time: once that ratio passes
// 1 the curve stays at its end.
double sheepOutCubic(double t) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0)); }

// The clamp keeps any type inside the 15 slots of the array. A picture that could not be read
// gives a renderer that is kept all the same, and paintTileIcon skips it through isValid.
QSvgRenderer* sheepRenderer(int type) {
    // Parsed once per type, shared by every card of every page.
    static std::unique_ptr<QSvgRenderer> renderers[15];
    const int t = std::clamp(type, 0, 14);
    if (!renderers[t]) renderers[t] = std::make_unique<QSvgRenderer>(SheepStage::tileSvg(t));
    return renderers[t].get();
}

}  // namespace

// ---------------------------------------------------------------- page

GameSheepPage::GameSheepPage(QWidget* parent) : GameSheepPage(GameResults::app(), std::nullopt, parent) {}

// The game has no parent, so the destructor deletes it. It must exist before the body, which keeps
// a reference to it from its constructor on.
GameSheepPage::GameSheepPage(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent)
    : QWidget(parent), m_game(new SheepGame(std::move(results), seed)) {
    setObjectName(u"gsheep-page"_s);
    const GameIdentity& id = identityOf(u"gsheep"_s);
    m_body = new SheepBody(*m_game);
    m_body->setObjectName(u"gsheep-body"_s);

    GameScaffoldArgs a;
    a.game = u"gsheep"_s;
    a.title = id.title;
    a.actionsTopGap = 14;
    // The frame reads this member through the pointer at its reports, so the page must keep it
    // alive as long as the frame.
    a.liveProgress = &m_progress;
    a.live = true;
    // The leaderboard key differs from the game's id, and the leaderboard button below passes the
    // same "sheep".
    a.rankKey = u"sheep"_s;
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    m_frame = new GameScaffold(a, m_body, this);

    m_level = new GameScorePill(u"关卡"_s, m_game->levelText());
    m_time = new GameScorePill(u"用时"_s, m_game->timeText());
    m_best = new GameScorePill(u"最快"_s, m_game->bestText());
    m_frame->setStats({m_level, m_time, m_best});

    // The button's callback holds this plain pointer. It stays valid because the frame, which owns
    // the button, is deleted before the game.
    SheepGame* g = m_game;
    auto* fresh = new GameActionButton(
        {.label = u"新游戏"_s, .onTap = [g] { g->newGame(); }, .icon = kSheepNewIcon, .primary = true});
    fresh->setObjectName(u"gsheep-new"_s);
    const QString title = id.title;
    auto* rank = new GameActionButton({.label = u"排行榜"_s,
                                       .onTap = [this, title] { showGameLeaderboard(this, u"sheep"_s, title); },
                                       .icon = kSheepTrophyIcon});
    m_frame->setActions({fresh, new GameRankAction(rank)});

    // The signal only tells of later changes, so the first texts and tool states need the direct
    // call that follows.
    connect(m_game, &Notifier::changed, this, &GameSheepPage::sync);
    sync();
}

// The order matters: the frame owns the body, and body and stage hold references to the game, so
// the game goes last. Deleting the frame here, not as a child widget later, also ends it before
// m_progress is destroyed.
GameSheepPage::~GameSheepPage() {
    delete m_frame;
    delete m_game;
}

SheepStage* GameSheepPage::stage() const { return m_body->stage(); }

void GameSheepPage::sync() {
    // The 100 ms clock comes through here too: the pills take their texts,
    // the body repaints only what changed.
    m_level->setValue(m_game->levelText());
    m_time->setValue(m_game->timeText());
    m_best->setValue(m_game->bestText());
    m_progress.setValue(m_game->statusText());
    m_body->sync();
}

void GameSheepPage::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

// Only the first showing asks for focus, so coming back to the page does not move it. The zero
// timer waits until the current event is done, and with the body as its context the callback is
// dropped if the body dies first.
void GameSheepPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_focusAsked) return;
    m_focusAsked = true;
    QTimer::singleShot(0, m_body, [s = m_body->stage()] {
        if (s->isVisible()) s->setFocus(Qt::OtherFocusReason);
    });
}

// ---------------------------------------------------------------- body

SheepBody::Layout SheepBody::layoutFor(double width, double height, bool holdingShown) {
    // Splits the room from top to bottom. A stage of 500 gives a board of 500 - 28 - 14 - 50 =
    // 408, or 348 with the holding row, whose 60 is an 8 px gap plus its 52 px height. The floors
    // of 240 and 80 hold even when the room is smaller.
    Layout l;
    double w = sheepFinitePositive(width) ? width : 362;
    // The fallback height uses the width before the 480 cap: with neither size usable it is 1.5 *
    // 362 = 543.
    const double h = sheepFinitePositive(height) ? height : 1.5 * w;
    w = std::min(w, 480.0);
    l.width = w;
    l.stage = std::max(h - kToolRow - kToolGap, 240.0);
    l.board = std::max(l.stage - 28 - 14 - kSheepBarH - (holdingShown ? 60 : 0), 80.0);
    // Leaves 11 px on each side, which boardBox adds back as its left offset: a width of 362 gives
    // a board of 340.
    l.boardWidth = w - 22;
    return l;
}

SheepBody::SheepBody(SheepGame& game, QWidget* parent) : QWidget(parent), m_game(game) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    SheepGame* g = &game;
    const struct {
        QString label;
        QString icon;
        std::function<void()> tap;
        QString name;
    } tools[] = {
        {u"洗牌"_s, kSheepShuffleIcon, [g] { g->shuffle(); }, u"gsheep-shuffle"_s},
        {u"撤销"_s, kSheepUndoIcon, [g] { g->undo(); }, u"gsheep-undo"_s},
        {u"移出"_s, kSheepRemoveIcon, [g] { g->remove(); }, u"gsheep-remove"_s},
    };
    // The order of this table is a contract: sync fills its counts and enabled flags as shuffle,
    // undo, remove and matches them to buttons and badges by index.
    for (const auto& t : tools) {
        auto* b = new GameActionButton({.label = t.label, .onTap = t.tap, .icon = t.icon, .height = 44}, this);
        b->setObjectName(t.name);
        m_tools.append(b);
    }
    // Badges after the buttons, so they paint over them.
    for (int i = 0; i < 3; ++i) m_badges.append(new GameCountBadge(0, this));
    m_stage = new SheepStage(game, this);
    m_stage->setObjectName(u"gsheep-stage"_s);
    // Tab goes from the last tool into the pile, so the keyboard order follows the screen from top
    // to bottom.
    setTabOrder(m_tools[2], m_stage);
    sync();
}

// Uses the same 240 floor as layoutFor. At exactly this height, taking off the top and shadow room
// leaves the tool row, the gap and a stage of 240.
int SheepBody::heightForWidth(int) const {
    // The least the stage keeps; the frame gives the body the rest of its room.
    return int(std::ceil(kSheepTop + kToolRow + kToolGap + 240 + kSheepShadowRoom));
}

void SheepBody::sync() {
    const int counts[] = {m_game.shufflesLeft(), m_game.undosLeft(), m_game.removesLeft()};
    const bool enabled[] = {m_game.canShuffle(), m_game.canUndo(), m_game.canRemove()};
    for (int i = 0; i < 3; ++i) {
        m_tools[i]->setEnabledButton(enabled[i]);
        m_badges[i]->setCount(counts[i]);
        m_badges[i]->setActive(enabled[i]);
    }
    // The holding row can appear or empty without any resize, and the board then changes height by
    // up to 60 px. Comparing a fresh layout with the stored one catches that, while a clock tick
    // places nothing.
    const bool holding = !m_game.holdingRow().isEmpty();
    const Layout l = layoutFor(width(), height() - kSheepTop - kSheepShadowRoom, holding);
    if (l.board != m_layout.board || l.width != m_layout.width || l.stage != m_layout.stage) place();
    m_stage->sync();
}

void SheepBody::resizeEvent(QResizeEvent*) { place(); }

void SheepBody::place() {
    const bool holding = !m_game.holdingRow().isEmpty();
    // The top and shadow room are taken off first, so the layout's heights cover only the tools,
    // the gap and the stage card. sync must subtract the same amounts or it would see a difference
    // each time.
    m_layout = layoutFor(width(), height() - kSheepTop - kSheepShadowRoom, holding);
    // The tool row, centred, 8 px apart.
    double total = -8;
    // Starting at -8 cancels the gap after the last button: three buttons of 80 total 256, so in a
    // body 400 wide the row starts at 72.
    for (GameActionButton* b : m_tools) total += b->sizeHint().width() + 8;
    double x = (width() - total) / 2;
    for (int i = 0; i < 3; ++i) {
        GameActionButton* b = m_tools[i];
        const QSize s = b->sizeHint();
        b->setGeometry(int(std::round(x)), int(kSheepTop), s.width(), 44);
        GameCountBadge* badge = m_badges[i];
        const QSize bs = badge->sizeHint();
        // QRect::right() is one pixel short of the true edge, hence the + 1. The badge then sticks
        // out 5 px to the right and 5 px above the button, so its top lies at 1, inside the
        // kSheepTop room.
        badge->setGeometry(b->geometry().right() + 1 + 5 - bs.width(), int(kSheepTop) - 5, bs.width(), bs.height());
        badge->raise();
        x += s.width() + 8;
    }
    const int top = int(kSheepTop + kToolRow + kToolGap);
    // The geometry must be set before setLayout, which reads the stage's width to centre its
    // boxes. The explicit setLayout call is needed too, since a changed holding row can alter the
    // layout while the widget keeps its size and gets no resize event.
    m_stage->setGeometry(0, top, width(), int(std::ceil(m_layout.stage + kSheepShadowRoom)));
    m_stage->setLayout(m_layout);
}

// ---------------------------------------------------------------- stage

SheepStage::SheepStage(SheepGame& game, QWidget* parent) : GameBoardView(parent), m_game(game) {
    setAccessibleName(u"羊了个羊牌堆：方向键选牌，回车取牌"_s);
    m_overlay = new GameOverlayFade(this);
    m_overlay->setObjectName(u"gsheep-panel"_s);
}

// The number is padded to two digits, so type 3 reads tile_03.svg. A file that cannot be opened
// yields an empty array.
QByteArray SheepStage::tileSvg(int type) {
    QFile f(QStringLiteral(":/assets/games/sheep/tile_%1.svg").arg(std::clamp(type, 0, 14), 2, 10, QLatin1Char('0')));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SheepStage::paintTileIcon(QPainter& p, const QRectF& box, int type) {
    QSvgRenderer* r = sheepRenderer(type);
    if (!r->isValid()) return;
    const double side = std::min(box.width(), box.height());
    r->render(&p, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side));
}

void SheepStage::paintTileCard(QPainter& p, const QRectF& box, int type, bool locked, bool selected,
                               const TovraColors& c, const GameIdentity& id) {
    // The desktop's rounder corners would make small cards discs.
    const double r = std::min(AppRadii::small(), 0.2 * box.width());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn before the clip is set, because the shadow lies outside the card's outline and would
    // be cut away.
    TovraShadowPainter::paint(p, box, r, AppShadows::sm(c));
    const double stroke = selected ? 2 : 1;
    p.setBrush(QColor::fromRgba(id.soft));
    p.setPen(selected ? QPen(QColor::fromRgba(id.primary), stroke)
                      : QPen(ColorMath::withAlpha(QColor::fromRgba(id.deep), 90), stroke));
    // Pulled in by half the pen width, so the whole outline stays inside the box and a selected
    // card with its 2 px line is no larger than a plain one.
    p.drawRoundedRect(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), r, r);
    QPainterPath clip;
    clip.addRoundedRect(box, r, r);
    p.setClipPath(clip);
    const double side = (box.width() - 2) * 0.8;
    paintTileIcon(p, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), type);
    if (locked) {
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::withAlpha(c.inkSoft, 100));
        p.drawRoundedRect(box, r, r);
    }
    p.restore();
}

const QPixmap& SheepStage::card(double edge, int type, CardLook look) {
    const int half = int(std::round(edge * 2));
    const quint64 key = (quint64(half) << 16) | (quint64(std::clamp(type, 0, 14)) << 4) | quint64(look);
    auto it = m_cards.find(key);
    if (it != m_cards.end()) return *it;
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const double e = half / 2.0;
    return *m_cards.insert(key, picture(QSizeF(e, e), kSheepCardRoom, [&](QPainter& p, const QRectF& box) {
        paintTileCard(p, box, type, look == CardLook::Locked, look == CardLook::Bar, c, id);
    }));
}

// Takes the sizes from the body and refreshes what depends on them. The card pictures go only when
// the board's size changed, but the pile picture always goes, since the boxes also move with the
// widget's width.
void SheepStage::setLayout(const SheepBody::Layout& l) {
    const bool sizeChanged = l.boardWidth != m_layout.boardWidth || l.board != m_layout.board;
    m_layout = l;
    if (sizeChanged) m_cards.clear();
    m_pileLayer = QPixmap();
    // This geometry is also what pickTile hands to the game, so it has to match the tiles and
    // board on screen.
    m_geom = SheepGeom::compute(m_game.tiles(), l.board, l.boardWidth);
    m_overlay->setGeometry(QRectF((width() - l.width) / 2, 0, l.width, l.stage).toAlignedRect());
    update();
}

QRectF SheepStage::boardBox() const {
    return QRectF((width() - m_layout.width) / 2 + 11, 15, m_layout.boardWidth, m_layout.board);
}

// With a stage of 500 and no holding row the board ends at 15 + 408 = 423 and the bar spans 437 to
// 487. With the row, the bar spans 377 to 427 and the row 435 to 487, so the bottom margin is 13
// either way.
QRectF SheepStage::barBox() const {
    const QRectF b = boardBox();
    return QRectF(b.left(), b.bottom() + 14, m_layout.boardWidth, kSheepBarH);
}

QRectF SheepStage::holdingBox() const {
    const QRectF b = barBox();
    return QRectF(b.left(), b.bottom() + 8, m_layout.boardWidth, kSheepHoldingH);
}

// The one place that maps a tile to pixels. Painting, hit tests, ghosts and the cursor all go
// through it, so a change here moves them together.
QRectF SheepStage::tileRect(const SheepTile& t) const {
    const QRectF b = boardBox();
    return QRectF(b.left() + t.x * m_geom.stepX + m_geom.inset + m_geom.offsetX,
                  b.top() + t.y * m_geom.stepY + m_geom.inset + m_geom.offsetY - 0.3, m_geom.tileSize,
                  m_geom.tileSize);
}

// A board width of 340 gives slots capped at 40 and a row of 7 * 40 + 18 = 298 within 328. At 200
// the slots are about 24.3 and the row is 188, just the room there is.
QRectF SheepStage::slotRect(int slot) const {
    const QRectF bar = barBox();
    const double e = std::min((m_layout.boardWidth - 30) / 7, 40.0);
    const double rowW = 7 * e + 6 * 3;
    // Scaled down as a whole when the row does not fit inside the insets.
    const double room = bar.width() - 12;
    const double k = rowW > room ? room / rowW : 1;
    const double left = bar.center().x() - rowW * k / 2;
    return QRectF(left + slot * (e + 3) * k, bar.center().y() - e * k / 2, e * k, e * k);
}

// Cards of 40 sit 44 apart, with the last gap taken off: three cards make a row of 128. The 6 px
// above and below fill the 52 px box.
QRectF SheepStage::holdingRect(int index) const {
    const QRectF box = holdingBox();
    const int n = int(m_game.holdingRow().size());
    const double rowW = n * 44 - 4;
    return QRectF(box.center().x() - rowW / 2 + index * 44, box.top() + 6, 40, 40);
}

// Walks the draw order backwards, so the tile painted last, the topmost, wins. Locked tiles count
// as hits as well, and a click on one does not fall through to a tile underneath. Returns -1 when
// nothing is hit.
int SheepStage::tileAt(QPointF pos) const {
    for (auto it = m_drawOrder.crbegin(); it != m_drawOrder.crend(); ++it)
        if (tileRect(m_game.tiles()[*it]).contains(pos)) return *it;
    return -1;
}

std::optional<SheepStage::GhostLook> SheepStage::ghostOf(int tileId) const {
    for (const Ghost& g : m_ghosts)
        if (g.tile.id == tileId) {
            // The life value runs from 0 to 1 over kGhostLifeMs. Multiplying turns it back into
            // milliseconds, so the fade keeps its own length, kGhostMs. Halfway faded, v = 0.5,
            // the scale is 0.89.
            const double v = 1 - sheepOutCubic(g.life->value() * kGhostLifeMs / kGhostMs);
            return GhostLook{std::clamp(v, 0.0, 1.0), 0.78 + 0.22 * v};
        }
    return std::nullopt;
}

std::optional<SheepStage::GhostLook> SheepStage::clearingOf(int tileId) const {
    auto it = m_clears.constFind(tileId);
    if (it == m_clears.cend()) return std::nullopt;
    // As v goes from 0 to 1 the card fades out while growing to 1.45 times its size.
    const double v = (*it)->value();
    return GhostLook{std::clamp(1 - v, 0.0, 1.0), 1 + 0.45 * v};
}

// Brings the stage in line with the game. Anything new the stage draws from the game must join the
// comparison below, or a change to it alone would not be repainted.
void SheepStage::sync() {
    const QList<SheepTile>& tiles = m_game.tiles();
    // The 100 ms clock comes through here too: nothing the stage shows has
    // changed then, so it neither works out the pile again nor repaints.
    if (m_game.deal() == m_deal && tiles == m_shownTiles && m_game.bar() == m_shownBar &&
        m_game.holdingRow() == m_shownHolding && m_game.clearing() == m_shownClearing &&
        m_game.overlayTitle() == m_panelTitle && m_game.overlayText() == m_panelText &&
        m_game.overlayRevive() == m_panelRevive)
        return;
    m_pileLayer = QPixmap();
    m_shownTiles = tiles;
    m_shownBar = m_game.bar();
    m_shownHolding = m_game.holdingRow();
    m_shownClearing = m_game.clearing();
    if (m_game.deal() != m_deal) {
        // A new pile: the old one's ghosts and fades go with it.
        m_deal = m_game.deal();
        // Deleting the motion values here stops them, so none of them later looks for a ghost that
        // has been cleared.
        for (Ghost& g : m_ghosts) delete g.life;
        m_ghosts.clear();
        m_cursor.reset();
        m_geom = SheepGeom::compute(tiles, m_layout.board, m_layout.boardWidth);
    }
    // Each mark gets its motion the first time its id turns up. One that stays marked over several
    // syncs keeps its running fade instead of starting again, and ids no longer marked are removed
    // in the loop after this.
    QSet<int> live;
    for (const SheepClearing& mark : m_game.clearing()) {
        live.insert(mark.id);
        if (!m_clears.contains(mark.id)) {
            auto* v = new MotionValue(this, 0);
            m_clears.insert(mark.id, v);
            v->animateTo(1, kClearMs, QEasingCurve(QEasingCurve::OutCubic));
        }
    }
    for (auto it = m_clears.begin(); it != m_clears.end();) {
        if (live.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_clears.erase(it);
    }
    m_locked = SheepLevels::lockedIds(tiles);
    m_drawOrder.clear();
    for (const SheepTile& t : tiles)
        if (!t.picked) m_drawOrder.append(t.id);
    // Sorts by layer, then by id, so the order is the same each time. The ids index straight into
    // the tile list, here and in tileAt and paintPile, so a tile's id must equal its position
    // there.
    std::stable_sort(m_drawOrder.begin(), m_drawOrder.end(), [&](int a, int b) {
        return tiles[a].layer != tiles[b].layer ? tiles[a].layer < tiles[b].layer : a < b;
    });
    if (m_cursor) {
        const QList<int> targets = cursorTargets();
        if (!targets.contains(*m_cursor)) m_cursor.reset();
    }
    // Must stay reachable from here: it is what updates the panel values that the early return
    // above compares.
    syncPanel();
    update();
}

void SheepStage::syncPanel() {
    const std::optional<QString>& title = m_game.overlayTitle();
    if (title == m_panelTitle && m_game.overlayText() == m_panelText && m_game.overlayRevive() == m_panelRevive)
        return;
    // Only a panel that appears where none was fades in. A change of text or of the revive offer
    // swaps the panel at once.
    const bool had = m_panelTitle.has_value();
    m_panelTitle = title;
    m_panelText = m_game.overlayText();
    m_panelRevive = m_game.overlayRevive();
    if (!title) m_overlay->setPanel(nullptr);
    else showPanel(!had);
}

void SheepStage::showPanel(bool fade) {
    SheepGame* g = &m_game;
    std::optional<GameEndAction> revive;
    if (m_panelRevive) revive = GameEndAction{u"复活（移出 3 张）"_s, [g] { g->revive(); }};
    const QColor ink = gameEndOverlayInk(this, GameIdentityScope::of(this));
    auto* panel = new GameEndOverlay(*m_panelTitle, {{m_panelText}}, [g] { g->newGame(); }, nullptr,
                                     {.size = 26, .color = ink, .gap = 12}, std::move(revive));
    panel->setObjectName(u"gsheep-panel-card"_s);
    // Read before the panel goes in, as focus may move afterwards. If the stage did not have the
    // focus, the panel does not take it from whatever did.
    const bool focused = hasFocus();
    m_overlay->setPanel(panel, fade);
    // The keyboard follows the panel: its first button takes the focus.
    if (focused) panel->restartButton()->setFocus(Qt::TabFocusReason);
}

// The layout itself is unchanged, but the boxes are centred on the widget's width and must be
// worked out again.
void SheepStage::resizeEvent(QResizeEvent* e) {
    GameBoardView::resizeEvent(e);
    setLayout(m_layout);
}

// The card pictures and the pile picture have theme colours painted into them, so they must go
// together when those colours change.
void SheepStage::dropCaches() {
    m_cards.clear();
    m_pileLayer = QPixmap();
}

void SheepStage::themeChanged() {
    // The panel's title ink follows the theme; the panel is swapped in place.
    if (m_panelTitle) showPanel(false);
}

void SheepStage::paintPile(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QRectF stage((width() - m_layout.width) / 2, 0, m_layout.width, m_layout.stage);
    drawPlate(p, stage, AppRadii::card(), c.surface, ColorMath::withAlpha(QColor::fromRgba(id.deep), 80));
    // Lower tiles first so covering ones draw on top; not clipped to the board. Cards are
    // drawn at their picture's size: a blit, no scaling.
    const QList<SheepTile>& tiles = m_game.tiles();
    for (int tid : m_drawOrder) {
        const SheepTile& t = tiles[tid];
        const QRectF r = tileRect(t);
        const QPixmap& pm = card(r.width(), t.type, m_locked.contains(tid) ? CardLook::Locked : CardLook::Board);
        // Pixmap sizes are in device pixels, so dividing by the ratio gives logical ones. Centring
        // on the tile also keeps the shadow margin even on all sides.
        const double half = pm.width() / pm.devicePixelRatioF() / 2;
        p.drawPixmap(r.center() - QPointF(half, half), pm);
    }
}

void SheepStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The pile changes only when a tile is taken or dealt: it is kept as one
    // picture, and the frames of a ghost or a fade draw over it.
    const qreal dpr = devicePixelRatioF();
    // The size test in device pixels also catches a move to a screen with another pixel ratio,
    // where the widget's logical size stays the same.
    if (m_pileLayer.isNull() || m_pileLayer.size() != size() * dpr) {
        m_pileLayer = QPixmap(size() * dpr);
        m_pileLayer.setDevicePixelRatio(dpr);
        m_pileLayer.fill(Qt::transparent);
        QPainter q(&m_pileLayer);
        q.setRenderHint(QPainter::Antialiasing);
        paintPile(q);
    }
    p.drawPixmap(0, 0, m_pileLayer);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QColor soft = QColor::fromRgba(id.soft), deep = QColor::fromRgba(id.deep);

    const QList<SheepTile>& tiles = m_game.tiles();
    const auto drawCard = [&](const QRectF& r, int type, CardLook look, double opacity = 1, double scale = 1) {
        const QPixmap& pm = card(r.width(), type, look);
        // Makes up for the half-pixel rounding in card(): a wanted edge of 33.3 with a 33.5
        // picture gives a factor of about 0.994.
        const double k = r.width() / (pm.width() / pm.devicePixelRatioF() - 2 * kSheepCardRoom);
        p.save();
        p.setOpacity(opacity);
        p.translate(r.center());
        p.scale(scale * k, scale * k);
        const double half = pm.width() / pm.devicePixelRatioF() / 2;
        p.drawPixmap(QPointF(-half, -half), pm);
        p.restore();
    };
    // A ghost is drawn at the rectangle saved when its tile was picked, because the tile itself
    // has already left the pile.
    for (const Ghost& g : m_ghosts) {
        const double v = std::clamp(1 - sheepOutCubic(g.life->value() * kGhostLifeMs / kGhostMs), 0.0, 1.0);
        if (v > 0) drawCard(g.rect, g.tile.type, CardLook::Plain, v, 0.78 + 0.22 * v);
    }

    // The bar of seven slots.
    const auto well = [&](const QRectF& r, double radius) {
        p.setPen(QPen(ColorMath::withAlpha(deep, 90), 1));
        p.setBrush(ColorMath::withAlpha(soft, 60));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    };
    well(barBox(), AppRadii::inner());
    const QList<int>& bar = m_game.bar();
    for (int s = 0; s < SheepGame::kSlots; ++s) {
        const QRectF slot = slotRect(s);
        const double slotR = std::min(AppRadii::small(), 0.2 * slot.width());
        well(slot, slotR);
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(slot, slotR, slotR);
        // Confines a clearing card to its slot: in a 40 px slot it starts at 36 and would grow to
        // about 52, over its neighbours.
        p.setClipPath(clip);
        const double e = slot.width() - 4;
        if (s < int(bar.size()) && bar[s] >= 0 && bar[s] < int(tiles.size()))
            drawCard(QRectF(slot.left() + 2, slot.top() + 2, e, e), tiles[bar[s]].type, CardLook::Bar);
        // A mark carries its own slot and type, so its fade does not depend on the tile still
        // being in the bar.
        for (const SheepClearing& mark : m_game.clearing()) {
            if (mark.slot != s) continue;
            const auto look = clearingOf(mark.id);
            if (look && look->opacity > 0)
                drawCard(QRectF(slot.center().x() - e / 2, slot.center().y() - e / 2, e, e), mark.type, CardLook::Plain,
                         look->opacity, look->scale);
        }
        p.restore();
    }

    // The holding row.
    const QList<int>& holding = m_game.holdingRow();
    if (!holding.isEmpty()) {
        well(holdingBox(), AppRadii::inner());
        for (int i = 0; i < int(holding.size()); ++i)
            if (holding[i] >= 0 && holding[i] < int(tiles.size()))
                drawCard(holdingRect(i), tiles[holding[i]].type, CardLook::Plain, 0.85);
    }

    if (showsRing() && m_cursor && !m_panelTitle) {
        const QRectF r = cursorRect();
        if (!r.isEmpty()) paintGameFocusRing(p, r, std::min(AppRadii::small(), 0.2 * r.width()), c);
    }
}

// ---------------------------------------------------------------- input

void SheepStage::pickTile(int tid) {
    if (tid < 0 || tid >= int(m_game.tiles().size())) return;
    // Copied, and its place worked out, before the pick, which changes the tiles and may lead to a
    // new layout. A refused pick leaves no ghost.
    const SheepTile tile = m_game.tiles()[tid];
    const QRectF where = tileRect(tile);
    if (!m_game.pick(tid, m_geom)) return;
    auto* life = new MotionValue(this, 0);
    // The ghost must be in the list before the animation starts: under reduced motion the end
    // callback runs at once and has to find it.
    m_ghosts.append({tile, where, life});
    life->animateTo(1, kGhostLifeMs, QEasingCurve(QEasingCurve::Linear), [this, life] {
        // The ghost is gone once its life is over (at once under reduced motion).
        for (int i = 0; i < int(m_ghosts.size()); ++i)
            if (m_ghosts[i].life == life) {
                m_ghosts.removeAt(i);
                // Deleted later because this runs inside the value's own callback. The ghost is
                // looked up by its motion value, as indexes shift when earlier ghosts go.
                life->deleteLater();
                update();
                return;
            }
    });
    update();
}

void SheepStage::takeBack(int index) {
    const QList<int>& holding = m_game.holdingRow();
    if (index >= 0 && index < int(holding.size())) m_game.takeBack(holding[index]);
}

void SheepStage::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    // Only remembers what was pressed. The holding row is searched only when no tile was hit.
    m_pressTile = tileAt(e->position());
    m_pressHolding = -1;
    if (m_pressTile < 0)
        for (int i = 0; i < int(m_game.holdingRow().size()); ++i)
            if (holdingRect(i).contains(e->position())) m_pressHolding = i;
}

void SheepStage::mouseReleaseEvent(QMouseEvent* e) {
    const int tile = m_pressTile, held = m_pressHolding;
    // Cleared before acting, so a press counts once. The release must land on the same target, so
    // dragging away cancels, and a tile taken in the meantime no longer matches.
    m_pressTile = m_pressHolding = -1;
    if (tile >= 0 && tileAt(e->position()) == tile) pickTile(tile);
    else if (held >= 0 && holdingRect(held).contains(e->position())) takeBack(held);
}

// Lists what the keyboard can reach: free tiles by id, then holding cards as -(index + 1). The
// offset keeps the first card, -1, apart from tile 0; targetRect and the Enter key undo it with
// -target - 1.
QList<int> SheepStage::cursorTargets() const {
    QList<int> out;
    for (int tid : m_drawOrder)
        if (!m_locked.contains(tid)) out.append(tid);
    for (int i = 0; i < int(m_game.holdingRow().size()); ++i) out.append(-(i + 1));
    return out;
}

QRectF SheepStage::targetRect(int target) const {
    if (target < 0) return holdingRect(-target - 1);
    if (target < int(m_game.tiles().size())) return tileRect(m_game.tiles()[target]);
    return {};
}

QRectF SheepStage::cursorRect() const { return m_cursor ? targetRect(*m_cursor) : QRectF(); }

void SheepStage::moveCursor(int dx, int dy) {
    const QList<int> targets = cursorTargets();
    if (targets.isEmpty()) return;
    if (!m_cursor || !targets.contains(*m_cursor)) {
        // The first arrow lands on the top-left free tile.
        int best = targets.first();
        for (int t : targets) {
            const QPointF a = targetRect(t).center(), b = targetRect(best).center();
            if (a.y() + a.x() < b.y() + b.x()) best = t;
        }
        m_cursor = best;
        return;
    }
    const QPointF from = targetRect(*m_cursor).center();
    std::optional<int> best;
    double bestScore = 0;
    for (int t : targets) {
        if (t == *m_cursor) continue;
        const QPointF d = targetRect(t).center() - from;
        // Scores a candidate by its distance in the arrow's direction plus twice its sideways
        // offset. Moving right, a tile at (30, 10) scores 50 and one at (40, 0) scores 40, so the
        // straighter one wins. Those less than 1 px ahead are skipped, and with none left the
        // cursor stays.
        const double along = d.x() * dx + d.y() * dy;
        const double across = std::abs(d.x() * dy) + std::abs(d.y() * dx);
        if (along < 1) continue;
        const double score = along + 2 * across;
        if (!best || score < bestScore) {
            best = t;
            bestScore = score;
        }
    }
    if (best) m_cursor = best;
}

void SheepStage::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Left: moveCursor(-1, 0); break;
    case Qt::Key_Right: moveCursor(1, 0); break;
    case Qt::Key_Up: moveCursor(0, -1); break;
    case Qt::Key_Down: moveCursor(0, 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        // A held key takes one tile, not a whole run of them.
        if (e->isAutoRepeat()) break;
        if (!m_cursor) {
            // A zero step only places the cursor on the top-left target, and the same key press
            // then goes on to act on it.
            moveCursor(0, 0);
            if (!m_cursor) break;
        }
        const int target = *m_cursor;
        // Saved before the move, since the target may have no valid place afterwards.
        const QPointF at = targetRect(target).center();
        if (target < 0) takeBack(-target - 1);
        else pickTile(target);
        // The cursor moves on to the free tile nearest to where it was.
        const QList<int> targets = cursorTargets();
        // The cursor may already have been reset by a sync during the move. If the pick was
        // refused it stays put, and after a take-back the same holding index can still be a
        // target, now for the next card.
        if (!m_cursor || !targets.contains(*m_cursor)) {
            m_cursor.reset();
            double bestD = 0;
            for (int t : targets) {
                const QPointF d = targetRect(t).center() - at;
                const double dist = d.x() * d.x() + d.y() * d.y();
                if (!m_cursor || dist < bestD) {
                    m_cursor = t;
                    bestD = dist;
                }
            }
        }
        break;
    }
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    // Reached by the handled keys only; others are passed on above without turning the focus ring
    // on.
    setRing(true);
}
