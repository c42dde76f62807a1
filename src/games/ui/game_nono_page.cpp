/*
 * Shows a number-clue grid puzzle as a page: tabs, time pills and buttons around a board that can
 * be panned and zoomed. Input flows from the board or the controls into the shared NonoGame, whose
 * changed signal runs the page's sync, and that refreshes the controls and then the board. The
 * board lays itself out in its own unscaled coordinates, with clue bands at the left and top, and
 * the view transform maps these to the widget. Its sync compares the game with the copies it last
 * showed, and m_rev tells the cached picture when it is out of date.
 */
#include "games/ui/game_nono_page.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "games/game_board.h"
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

const QString kNonoNewIcon = u"<path d=\"M21 12a9 9 0 1 1-2.64-6.36\"/><path d=\"M21 3v6h-6\"/>"_s;
const QString kNonoTrophyIcon =
    u"<path d=\"M8 21h8\"/><path d=\"M12 17v4\"/><path d=\"M6 3h12v6a6 6 0 0 1-12 0z\"/>"
    u"<path d=\"M18 5h2a2 2 0 0 1 0 6h-2\"/><path d=\"M6 5H4a2 2 0 0 0 0 6h2\"/>"_s;

QList<GameDifficulty> nonoRankTabs() {
    return {{u"easy"_s, u"简单"_s}, {u"std"_s, u"标准"_s}, {u"hard"_s, u"困难"_s}};
}

// Starts at 1, so an empty clue list still reserves room for one number and the gap count k - 1 in
// the band sizes cannot go negative.
int nonoMaxEntries(const QList<NonoClue>& clues) {
    int k = 1;
    for (const NonoClue& c : clues) k = std::max(k, int(c.size()));
    return k;
}

QFont nonoClueFont(const TovraColors& c) { return TovraContext::body(c, {.size = 13, .weight = 700}).font(); }

}  // namespace

// ---------------------------------------------------------------- page

GameNonoPage::GameNonoPage(QWidget* parent) : GameNonoPage(GameResults::app(), std::nullopt, parent) {}

// The puzzle is made before the board and controls, which read its clues and difficulty while they
// are set up.
GameNonoPage::GameNonoPage(GameResults results, std::optional<std::uint64_t> seed, QWidget* parent)
    : QWidget(parent), m_game(new NonoGame(std::move(results))) {
    setObjectName(u"gnono-page"_s);
    m_game->newGame(seed);
    NonoGame* g = m_game;
    // The mode is read at the moment of the tap, so switching it needs no change to the board.
    m_board = new NonoBoard(*m_game, [this](int r, int c) {
        if (m_markMode) m_game->mark(r, c);
        else m_game->tap(r, c);
    });
    m_board->setObjectName(u"gnono-board"_s);

    GameScaffoldArgs a;
    a.game = u"gnono"_s;
    a.title = u"数织"_s;
    a.actionsTopGap = 18;
    a.liveProgress = &m_progress;
    a.live = true;
    a.rankKey = u"nono"_s;
    a.rankDifficulties = nonoRankTabs();
    a.rankInitial = m_game->diff();
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    m_frame = new GameScaffold(a, m_board, this);

    QList<GameSegItem> sizes;
    for (const NonoLevel& l : NonoGame::levels()) sizes.append({l.key, l.label});
    m_sizeTabs = new GameSegTabs(sizes, m_game->diff(), [g](const QVariant& v) { g->changeDiff(v.toString()); });
    m_sizeTabs->setObjectName(u"gnono-sizes"_s);
    m_modeTabs = new GameSegTabs({{u"fill"_s, u"填色"_s}, {u"mark"_s, u"标记"_s}}, u"fill"_s,
                                 [this](const QVariant& v) { setMarkMode(v.toString() == u"mark"_s); }, true);
    m_modeTabs->setObjectName(u"gnono-modes"_s);
    m_frame->setTabs({m_sizeTabs, m_modeTabs});
    m_time = new GameScorePill(u"用时"_s, u"0:00"_s);
    m_best = new GameScorePill(u"最佳"_s, u"--"_s);
    m_frame->setStats({m_time, m_best});
    auto* fresh = new GameActionButton(
        {.label = u"新游戏"_s, .onTap = [g] { g->newGame(); }, .icon = kNonoNewIcon, .primary = true});
    fresh->setObjectName(u"gnono-new"_s);
    auto* rank = new GameActionButton(
        {.label = u"排行榜"_s,
         .onTap = [this] { showGameLeaderboard(this, u"nono"_s, u"数织"_s, false, nonoRankTabs(), m_game->diff()); },
         .icon = kNonoTrophyIcon});
    m_frame->setActions({fresh, new GameRankAction(rank)});

    connect(m_game, &Notifier::changed, this, &GameNonoPage::sync);
    // Run once by hand, since newGame above ran before the signal was connected.
    sync();
}

GameNonoPage::~GameNonoPage() {
    // The frame goes first: its board refers to *m_game, and it was given the address of
    // m_progress, which must still exist then. Left to QWidget's own destructor, the frame would
    // outlive both.
    delete m_frame;
    delete m_game;
}

// Changes what a tap, Enter or Space does to a cell; a long press and the X key mark in either
// mode.
void GameNonoPage::setMarkMode(bool on) {
    // The mode is the view's own: it outlives new puzzles and size changes.
    m_markMode = on;
    m_modeTabs->setSelected(on ? u"mark"_s : u"fill"_s);
}

void GameNonoPage::sync() {
    m_time->setValue(fmtDuration(m_game->seconds()));
    const int best = m_game->bestSeconds();
    // A best time below 1 second counts as no record yet and shows as dashes.
    m_best->setValue(best < 1 ? u"--"_s : fmtDuration(best));
    m_progress.setValue(m_game->progress());
    m_sizeTabs->setSelected(m_game->diff());
    gameFollowRankInitial(m_frame, m_game->diff());
    m_board->sync();
}

void GameNonoPage::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

void GameNonoPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Focus is asked for on the first show only, so coming back to the page does not pull it away
    // from another control.
    if (m_focusAsked) return;
    m_focusAsked = true;
    // Waits for the event loop, when the show has been handled. With the board as context, the
    // call is dropped if the board is deleted first. OtherFocusReason keeps the focus ring hidden,
    // as event() shows it for keyboard reasons only.
    QTimer::singleShot(0, m_board, [b = m_board] {
        if (b->isVisible()) b->setFocus(Qt::OtherFocusReason);
    });
}

// ---------------------------------------------------------------- board

NonoBoard::NonoBoard(NonoGame& game, std::function<void(int, int)> onCell, QWidget* parent)
    : TovraPanZoomView(parent), m_game(game), m_onCell(std::move(onCell)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setScaleLimits(kMinScale, kMaxScale);
    setAccessibleName(u"数织棋盘：方向键选格，回车填色，X 标记"_s);
    m_overlay = new GameOverlayFade(this);
    m_overlay->setObjectName(u"gnono-result"_s);
    // Once this is set, relayout stops refitting the view; a new puzzle or a board that fits whole
    // clears it.
    connect(this, &TovraPanZoomView::moved, this, [this] { m_userMoved = true; });
    connect(this, &TovraPanZoomView::viewChanged, this, &NonoBoard::placeOverlay);
}

// Allows 8.5 per number, 3 between numbers and 3 at either end. With at most three numbers in a
// row clue that is 25.5 + 6 + 6 = 37.5. Wider text, such as two-digit numbers, is shrunk by
// paintRowHint.
double NonoBoard::hintColWidth() const {
    const int k = nonoMaxEntries(m_game.rowHints());
    return 8.5 * k + 3 * (k - 1) + 6;
}

// Uses the same 13 px lines, 2 px gaps and 3 px margins as paintColHint, so change them together.
// Three numbers need 39 + 4 + 6 = 49.
double NonoBoard::hintRowHeight() const {
    const int m = nonoMaxEntries(m_game.colHints());
    return 13.0 * m + 2 * (m - 1) + 6;
}

// Shares out what is left after the 8 px borders, the clue column and one 2 px gap per cell. For
// width 360 and a clue column of 37.5, five columns give 296.5 / 5 = 59.3. Ten give 28.65, raised
// to 32, so that board becomes wider than the view and relayout has to scale it. A width that is
// not finite or not positive counts as 360.
double NonoBoard::cellSideFor(double width, int n, double hintColW) {
    const double w = std::isfinite(width) && width > 0 ? width : 360;
    return std::clamp((w - 16 - hintColW - 2.0 * n) / n, 32.0, 72.0);
}

// Each cell brings one 2 px gap in front of it, which also parts the first cell from the clues.
// Five cells of 59.3 fill 37.5 + 16 + 5 * 61.3 = 360.
QSizeF NonoBoard::boardSizeFor(double width) const {
    const int n = std::max(1, m_game.n());
    const double s = cellSideFor(width, n, hintColWidth());
    return {hintColWidth() + 16 + n * (s + 2), 16 + hintRowHeight() + n * (s + 2)};
}

int NonoBoard::heightForWidth(int) const {
    // The least room the frame keeps; it gives the board the rest of the page.
    return 240;
}

// Relies on m_s from the last relayout. Painting, hit testing and the focus ring all take the
// cell's place from here, so they agree.
QRectF NonoBoard::cellRect(int row, int col) const {
    const double x = 8 + hintColWidth() + 2 + col * (m_s + 2);
    const double y = 8 + hintRowHeight() + 2 + row * (m_s + 2);
    return {x, y, m_s, m_s};
}

std::optional<std::pair<int, int>> NonoBoard::cellAt(QPointF pt) const {
    const double x = pt.x() - 8 - hintColWidth() - 2, y = pt.y() - 8 - hintRowHeight() - 2;
    // Checked before the division, because int() truncates towards zero and would turn a small
    // negative offset into index 0.
    if (x < 0 || y < 0) return std::nullopt;
    const int col = int(x / (m_s + 2)), row = int(y / (m_s + 2));
    if (row >= m_game.n() || col >= m_game.n()) return std::nullopt;
    // The 2 px gaps between cells belong to no cell.
    if (!cellRect(row, col).contains(pt)) return std::nullopt;
    return std::pair{row, col};
}

QRectF NonoBoard::shownBoardRect() const { return viewTransform().mapRect(QRectF(QPointF(0, 0), m_boardSize)); }

// Has to run after a change of size or clues, as both decide the cell side. It picks one of two
// states: a board that fits is fixed at scale 1, a larger one can be panned and zoomed.
void NonoBoard::relayout() {
    const double W = width() > 0 ? width() : 360;
    const double H = height() > 0 ? height() : W;
    m_s = cellSideFor(W, std::max(1, m_game.n()), hintColWidth());
    m_boardSize = boardSizeFor(W);
    // The cell side may have changed, which the cached picture cannot tell from the scale alone.
    ++m_rev;
    const double BW = m_boardSize.width(), BH = m_boardSize.height();
    if (BW <= W && BH <= H) {
        // Room enough: centred, nothing to pan or zoom.
        m_viewer = false;
        m_userMoved = false;
        m_fitScale.reset();
        m_fitOffset.reset();
        setPanZoomEnabled(false);
        setScaleLimits(1, 1);
        setView(1, QPointF((W - BW) / 2, (H - BH) / 2));
    } else {
        m_viewer = true;
        setPanZoomEnabled(true);
        // Set before the view, since the limits may still be 1 to 1 from a board that fitted, and
        // a fit below 1 would lie outside them.
        setScaleLimits(kMinScale, kMaxScale);
        // The tighter direction decides, and the board is never enlarged. A board 393.5 wide in a
        // view of 360 gives about 0.91 if the height allows it.
        const double f = std::min({W / BW, H / BH, 1.0});
        const QPointF off((W - BW * f) / 2, (H - BH * f) / 2);
        // Fitted whenever the fit changes, until the player pans or zooms.
        if (!m_userMoved && (m_fitScale != f || m_fitOffset != off)) {
            m_fitScale = f;
            m_fitOffset = off;
            setView(f, off);
        }
    }
    placeOverlay();
    update();
}

void NonoBoard::placeOverlay() { m_overlay->setGeometry(shownBoardRect().toAlignedRect()); }

void NonoBoard::sync() {
    // Only a change of cells or of the won state makes the cached picture stale; other signals
    // from the game leave it in use. m_won itself is updated further down, where the old value is
    // still needed.
    if (m_game.filled() != m_shownFilled || m_game.crossed() != m_shownCrossed || m_game.won() != m_won) {
        m_shownFilled = m_game.filled();
        m_shownCrossed = m_game.crossed();
        ++m_rev;
    }
    if (m_game.n() != m_n || m_game.rowHints() != m_rows || m_game.colHints() != m_cols) {
        // A new puzzle: the fit is armed again.
        m_n = m_game.n();
        m_rows = m_game.rowHints();
        m_cols = m_game.colHints();
        m_userMoved = false;
        m_fitScale.reset();
        m_fitOffset.reset();
        m_viewer = false;
        // Keeps the cursor on a smaller grid: going from 10 to 5 cells a side, row 8 becomes row
        // 4.
        m_cursor = {std::min(m_cursor.first, m_n - 1), std::min(m_cursor.second, m_n - 1)};
        ++m_rev;
        // Comes after the resets above, or relayout would take the old fit or the player's old pan
        // as still valid.
        relayout();
    }
    // The panel fades in when the game becomes won and goes when it no longer is. While it stays
    // won, the panel is rebuilt without a fade, so its time and score follow the game.
    if (m_game.won() != m_won) {
        m_won = m_game.won();
        if (m_won) showPanel(true);
        else m_overlay->setPanel(nullptr);
    } else if (m_won) {
        showPanel(false);
    }
    update();
}

void NonoBoard::showPanel(bool fade) {
    NonoGame* g = &m_game;
    // The colour is fixed when the panel is built, which is why a skin change builds it anew.
    const QColor ink = gameEndOverlayInk(this, GameIdentityScope::of(this));
    auto* panel = new GameEndOverlay(u"恭喜完成！"_s,
                                     {{u"用时 "_s + fmtDuration(m_game.seconds()) + u" · 得分 "_s +
                                       QString::number(m_game.score())}},
                                     [g] { g->newGame(); }, nullptr, {.size = 26, .color = ink, .gap = 6});
    panel->setObjectName(u"gnono-result-panel"_s);
    const bool focused = hasFocus();
    m_overlay->setPanel(panel, fade);
    // Hands keyboard focus to the restart button only if the board had it and the panel is newly
    // shown; a rebuild moves no focus.
    if (focused && fade) panel->restartButton()->setFocus(Qt::TabFocusReason);
}

void NonoBoard::resizeEvent(QResizeEvent* e) {
    TovraPanZoomView::resizeEvent(e);
    relayout();
}

bool NonoBoard::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        // The cached picture has the theme's colours painted in, so it must be redone.
        ++m_rev;
        if (m_won) showPanel(false);
        update();
    } else if (e->type() == QEvent::FocusIn) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        // The ring is for keyboard users: focus by Tab, Shift+Tab or a shortcut shows it, a mouse
        // click does not.
        m_ring = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason;
        update();
    } else if (e->type() == QEvent::FocusOut) {
        update();
    }
    return TovraPanZoomView::event(e);
}

// The point is in board coordinates, with pan and zoom already taken out. A tap on a gap or a clue
// does nothing; one on a cell moves the cursor there too, so arrow keys go on from it.
void NonoBoard::sceneTap(QPointF at) {
    if (const auto cell = cellAt(at)) {
        m_cursor = *cell;
        m_ring = false;
        m_onCell(cell->first, cell->second);
    }
}

void NonoBoard::sceneLongPress(QPointF at) {
    if (const auto cell = cellAt(at)) {
        m_cursor = *cell;
        m_ring = false;
        m_game.mark(cell->first, cell->second);
    }
}

void NonoBoard::ensureCursorShown() {
    if (!m_viewer) return;
    // The cell is taken as it appears in the view, with 6 px to spare, and the view moves by the
    // least that shows it. If its right edge lands at 380 in a view 360 wide, the pan is -20.
    const QRectF cell = viewTransform().mapRect(cellRect(m_cursor.first, m_cursor.second)).adjusted(-6, -6, 6, 6);
    const QRectF room = rect();
    QPointF d;
    if (cell.left() < room.left()) d.rx() = room.left() - cell.left();
    else if (cell.right() > room.right()) d.rx() = room.right() - cell.right();
    if (cell.top() < room.top()) d.ry() = room.top() - cell.top();
    else if (cell.bottom() > room.bottom()) d.ry() = room.bottom() - cell.bottom();
    if (!d.isNull()) panBy(d);
}

void NonoBoard::keyPressEvent(QKeyEvent* e) {
    const int n = m_game.n();
    auto [r, c] = m_cursor;
    switch (e->key()) {
    case Qt::Key_Left: c = std::max(0, c - 1); break;
    case Qt::Key_Right: c = std::min(n - 1, c + 1); break;
    case Qt::Key_Up: r = std::max(0, r - 1); break;
    case Qt::Key_Down: r = std::min(n - 1, r + 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key acts once, while held arrows go on moving the cursor.
        if (!e->isAutoRepeat()) m_onCell(r, c);
        break;
    case Qt::Key_X:
        if (!e->isAutoRepeat()) m_game.mark(r, c);
        break;
    default:
        TovraPanZoomView::keyPressEvent(e);
        // Returns before the cursor code, so keys the board does not use leave the ring as it was.
        return;
    }
    m_cursor = {r, c};
    m_ring = true;
    ensureCursorShown();
    update();
}

// ---------------------------------------------------------------- painting

void NonoBoard::paintRowHint(QPainter& p, const QRectF& box, const NonoClue& clue, bool done) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QColor ink = done ? (c.dark ? c.inkSoft : QColor::fromRgba(id.deep))
                            : (c.dark ? ColorMath::lerp(c.ink, QColor::fromRgba(id.primary), 0.18) : id.primaryInk());
    const QFont f = nonoClueFont(c);
    const QFontMetricsF fm(f);
    QList<double> widths;
    // Starts with the 3 px margins at both ends. An empty clue comes to 6 - 3 = 3, so the division
    // below stays valid.
    double total = 6;
    for (int v : clue) {
        widths.append(fm.horizontalAdvance(QString::number(v)));
        total += widths.last();
    }
    total += 3.0 * (clue.size() - 1);
    const double h = fm.height() + 2;
    // Shrinks a clue too wide for its box and never enlarges one. If "10" measures 16, the total
    // is 22 in a box of 14.5, and the scale is about 0.66.
    const double k = std::min({1.0, box.width() / total, box.height() / h});
    p.save();
    // With the origin at the centre of the box, scaling keeps the clue centred; x then starts from
    // the left end of the total.
    p.translate(box.center());
    p.scale(k, k);
    p.setFont(f);
    double x = -total / 2 + 3;
    for (int i = 0; i < int(clue.size()); ++i) {
        const QRectF t(x, -h / 2 + 1, widths[i], h - 2);
        p.setPen(ink);
        p.drawText(t, Qt::AlignCenter, QString::number(clue[i]));
        if (done) {
            p.setPen(QPen(ink, 1.5));
            p.drawLine(QPointF(t.left() - 0.5, t.center().y()), QPointF(t.right() + 0.5, t.center().y()));
        }
        x += widths[i] + 3;
    }
    p.restore();
}

void NonoBoard::paintColHint(QPainter& p, const QRectF& box, const NonoClue& clue, bool done) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QColor ink = done ? (c.dark ? c.inkSoft : QColor::fromRgba(id.deep))
                            : (c.dark ? ColorMath::lerp(c.ink, QColor::fromRgba(id.primary), 0.18) : id.primaryInk());
    p.save();
    p.setFont(nonoClueFont(c));
    const QFontMetricsF fm(p.font());
    // Numbers stacked from the bottom of the band, next to the grid.
    double y = box.bottom() - 3 - 13;
    for (int i = int(clue.size()) - 1; i >= 0; --i) {
        const QString text = QString::number(clue[i]);
        const QRectF t(box.left() + 1, y, box.width() - 2, 13);
        p.setPen(ink);
        p.drawText(t, Qt::AlignHCenter | Qt::AlignVCenter, text);
        if (done) {
            const double w = fm.horizontalAdvance(text);
            p.setPen(QPen(ink, 1.5));
            p.drawLine(QPointF(t.center().x() - w / 2 - 0.5, t.center().y()),
                       QPointF(t.center().x() + w / 2 + 0.5, t.center().y()));
        }
        y -= 13 + 2;
    }
    p.restore();
}

void NonoBoard::paintBoard(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const QColor primary = QColor::fromRgba(id.primary), deep = QColor::fromRgba(id.deep),
                 soft = QColor::fromRgba(id.soft);
    const QColor P = c.dark ? ColorMath::lerp(c.surface2, primary, 0.1) : QColor::fromRgba(0xFFFFFDF8);
    const QRectF box(QPointF(0, 0), m_boardSize);
    // Drawn before the clip is set, because its shadow falls outside the rounded box.
    paintGameBoardPlate(p, box, AppRadii::card(), c.surface, ColorMath::withAlpha(c.dark ? primary : deep, 80),
                        AppShadows::card(c));
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, AppRadii::card(), AppRadii::card());
    p.setClipPath(clip, Qt::IntersectClip);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withAlpha(soft, c.dark ? 60 : 120));
    const QRectF inner = box.adjusted(8, 8, -8, -8);
    p.drawRoundedRect(inner, AppRadii::small(), AppRadii::small());

    // Limits the loops to rows present in both cell tables. Clues and done flags are checked by
    // index on their own, and a missing clue is shown as 0.
    const int n = int(std::min(m_game.filled().size(), m_game.crossed().size()));
    const double hc = hintColWidth(), hr = hintRowHeight();
    const QList<bool> rowsDone = m_game.rowsDone(), colsDone = m_game.colsDone();
    const auto& rows = m_game.rowHints();
    const auto& cols = m_game.colHints();
    p.setBrush(P);
    p.drawRect(QRectF(8, 8, hc, hr));
    for (int col = 0; col < n; ++col) {
        const QRectF band(8 + hc + 2 + col * (m_s + 2), 8, m_s, hr);
        p.setPen(Qt::NoPen);
        p.setBrush(P);
        p.drawRect(band);
        paintColHint(p, band, col < int(cols.size()) ? cols[col] : NonoClue{0},
                     col < int(colsDone.size()) && colsDone[col]);
    }
    // The desktop's rounder corners would make the cells discs.
    const double xs = std::min(AppRadii::xs(), 0.2 * m_s);
    const QColor crossInk = ColorMath::lerp(c.ink, c.dark ? primary : deep, 0.18);
    // Cells of 32 get size 14 and cells of 72 get 26; between the limits the cross grows with the
    // cell.
    QFont crossFont = TovraContext::body(c, {.size = std::clamp(0.42 * m_s, 14.0, 26.0), .weight = 700}).font();
    const auto& filled = m_game.filled();
    const auto& crossed = m_game.crossed();
    for (int row = 0; row < n; ++row) {
        const QRectF hint(8, 8 + hr + 2 + row * (m_s + 2), hc, m_s);
        p.setPen(Qt::NoPen);
        p.setBrush(P);
        p.drawRect(hint);
        paintRowHint(p, hint, row < int(rows.size()) ? rows[row] : NonoClue{0},
                     row < int(rowsDone.size()) && rowsDone[row]);
        for (int col = 0; col < n; ++col) {
            const QRectF cell = cellRect(row, col);
            if (filled[row][col]) {
                p.setPen(QPen(ColorMath::withAlpha(deep, 140), 1));
                p.setBrush(primary);
                // Drawn half a pixel inside, so the 1 px outline does not spill into the gap.
                p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), xs, xs);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(P);
                p.drawRoundedRect(cell, xs, xs);
            }
            // Comes after the fill, so a cell with both flags shows its cross on top.
            if (crossed[row][col]) {
                p.setFont(crossFont);
                p.setPen(crossInk);
                p.drawText(cell, Qt::AlignCenter, u"×"_s);
            }
        }
    }
    p.restore();
}

void NonoBoard::paintScene(QPainter& p) {
    // The board is kept as a picture at the view's scale: a pan only moves
    // it. It is painted again when a cell, the theme or the scale changes.
    const double s = scale();
    // The picture's memory grows with the square of the scale, so above this limit the board is
    // painted directly.
    if (s > kCacheMaxScale) return paintBoard(p);
    constexpr double room = 48;  // the plate's shadow
    const qreal dpr = devicePixelRatioF();
    if (m_scene.isNull() || m_sceneScale != s || m_sceneRev != m_rev) {
        // Counts device pixels with the shadow room on both sides: 360 board units at scale 1 and
        // pixel ratio 2 need (360 + 96) * 2 = 912.
        const QSizeF px = (m_boardSize + QSizeF(2 * room, 2 * room)) * s * dpr;
        m_scene = QPixmap(QSize(int(std::ceil(px.width())), int(std::ceil(px.height()))));
        m_scene.setDevicePixelRatio(dpr);
        m_scene.fill(Qt::transparent);
        QPainter q(&m_scene);
        q.setRenderHint(QPainter::Antialiasing);
        q.scale(s, s);
        q.translate(room, room);
        paintBoard(q);
        m_sceneScale = s;
        m_sceneRev = m_rev;
    }
    p.save();
    // The picture already holds the scale, so the painter's own is taken out; hence the room is
    // multiplied by s when the picture is placed.
    p.scale(1 / s, 1 / s);
    // Exactly unscaled again, so the picture is blitted, not resampled.
    const QTransform t = p.transform();
    if (t.type() <= QTransform::TxScale)
        p.setTransform(QTransform(1, 0, 0, 1, t.dx(), t.dy()));
    p.drawPixmap(QPointF(-room * s, -room * s), m_scene);
    p.restore();
}

void NonoBoard::paintOver(QPainter& p) {
    // The ring is drawn over the picture in view coordinates, so moving the cursor leaves the
    // cache valid. After a win it stays hidden, and with no cells there is nothing to ring.
    if (!hasFocus() || !m_ring || m_won || m_game.n() == 0) return;
    const QRectF cell = viewTransform().mapRect(cellRect(m_cursor.first, m_cursor.second));
    paintGameFocusRing(p, cell, std::min(AppRadii::xs(), 0.2 * m_s) * scale(), TovraContext::c(this));
}
