/*
 * Lays out a game page's shared frame: the board in the middle, with header, HUD, action buttons,
 * leaderboard and live players placed around it by window shape. The page hands its widgets over
 * through the setters, which take ownership and end in relayout(), the one place that decides
 * where each widget lives and moves it between hosts. The helper classes answer how tall they are
 * at a width before they are placed, so measuring and placing must use the same width. Showing the
 * frame for the first time starts play timing and live presence, and the destructor ends both.
 */
#include "games/ui/game_scaffold.h"
#include "theme/color_math.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "toolkit/ui/navigator.h"
#include "games/game_live_presence.h"
#include "games/play_log.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_live_views.h"
#include "services/platform_native.h"
#include "services/refresh_rate.h"
#include "theme/breakpoints.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "widgets/figures.h"
#include "widgets/motion_views.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace {

// A reference to a function-local static, so the test setter can assign through it. A change has
// effect from the next relayout(), since harness() is read there.
bool& desktopChromeForTests() {
    static bool on = false;
    return on;
}

// True for a plain test run, where there is no title band and no desktop chrome was asked for.
// relayout() then leaves out the 118 px header reserve, and the dashboard's visibility check gets
// the flag as well.
bool harness() { return Platform::isTest() && !desktopChromeForTests() && TovraWindowInsets::top() == 0; }

// Resizes its content by default; the board area turns that off again because its host works out
// its own size.
QScrollArea* scaffoldBareScroll() {
    auto* s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->viewport()->setAutoFillBackground(false);
    s->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    TovraScrollBehavior::apply(s);
    return s;
}

// The size a child asks for: its hint within its minimum and maximum (a
// widget of a fixed size without a hint still has one).
QSize naturalSize(const QWidget* w) {
    // The last step turns the invalid hint (-1, -1) of a widget without content into 0 x 0, so
    // sums over several widgets do not shrink.
    return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize()).expandedTo(QSize(0, 0));
}

// The natural height a child wants at a width.
int heightAt(const QWidget* w, int width) {
    // A missing widget takes no height. The widget's own height-for-width comes before its
    // layout's; without either, the width has no influence and the natural height is used.
    if (!w) return 0;
    int h = naturalSize(w).height();
    if (w->hasHeightForWidth()) h = w->heightForWidth(width);
    else if (w->layout() && w->layout()->hasHeightForWidth()) h = w->layout()->totalHeightForWidth(width);
    return std::clamp(h, w->minimumHeight(), w->maximumHeight());
}

}  // namespace

// ---------------------------------------------------------------- wrap

// Children in rows that wrap: a horizontal and a vertical gap, each row
// centred (or at the start), items centred across the row. An item that
// expands takes a row of its own at the full width.
class GameScaffoldWrap : public QWidget {
public:
    // Height-for-width is set in the policy as well as in the override, because parent layouts
    // look at the policy to decide whether to ask.
    GameScaffoldWrap(int hGap, int vGap, bool centre, QWidget* parent = nullptr)
        : QWidget(parent), m_h(hGap), m_v(vGap), m_centre(centre) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    // Takes over the list and lays it out. Widgets that drop out of the list are neither hidden
    // nor given another parent here, so the caller has to deal with them, as relayout() does for
    // the stats.
    void setItems(const QList<QWidget*>& items) {
        m_items = items;
        for (QWidget* w : m_items) {
            // setParent() hides a widget, hence the show() that follows. Skipping it for a child
            // that is already here avoids needless hiding and showing.
            if (w->parentWidget() != this) w->setParent(this);
            w->show();
        }
        // The parent layout is told that the height may differ. Placing at once is needed too,
        // because a wrap whose size stays the same gets no resize event.
        updateGeometry();
        place(width(), true);
    }
    const QList<QWidget*>& items() const { return m_items; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same code that places the items, so the measured height and the real rows
    // cannot drift apart.
    int heightForWidth(int w) const override { return place(w, false); }
    // The size of one unwrapped row. With widths 40, 40 and 30 and a gap of 8 that is 40 + 8 + 40
    // + 8 + 30 = 126.
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (QWidget* i : m_items) {
            w += naturalSize(i).width() + (w > 0 ? m_h : 0);
            h = std::max(h, naturalSize(i).height());
        }
        return QSize(w, h);
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    // Natural width of the widest row at a width limit.
    int usedWidth(int width) const {
        int used = 0;
        place(width, false, &used);
        return used;
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Breaks the items into rows, then walks the rows to find positions; geometry is set just when
    // apply is true. Returns the total height and, if asked, the widest row. With width 100, gap 8
    // and items of 40, 40 and 30, the first two fill 88, the third would need 126 and wraps.
    // Centred, the rows start at x = 6 and x = 35.
    int place(int width, bool apply, int* usedOut = nullptr) const {
        struct Row {
            QList<QWidget*> items;
            int w = 0, h = 0;
        };
        QList<Row> rows;
        Row cur;
        for (QWidget* i : m_items) {
            const bool expand = i->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
            const QSize s = naturalSize(i);
            // An item wider than the limit is squeezed to it, so no row gets wider than the width
            // and x stays at 0 or above.
            const int iw = expand ? width : std::min(s.width(), width);
            // An expanding item closes the row before it here and its own row below, so nothing
            // shares its line. The check for an empty row keeps a first item that fills the width
            // from leaving a blank row.
            if (!cur.items.isEmpty() && (expand || cur.w + m_h + iw > width)) {
                rows.append(cur);
                cur = Row();
            }
            cur.w += (cur.items.isEmpty() ? 0 : m_h) + iw;
            cur.h = std::max(cur.h, i->hasHeightForWidth() ? i->heightForWidth(iw) : s.height());
            cur.items.append(i);
            if (expand) {
                rows.append(cur);
                cur = Row();
            }
        }
        if (!cur.items.isEmpty()) rows.append(cur);
        int y = 0, used = 0;
        for (int r = 0; r < rows.size(); ++r) {
            const Row& row = rows[r];
            used = std::max(used, row.w);
            int x = m_centre ? (width - row.w) / 2 : 0;
            for (QWidget* i : row.items) {
                const bool expand = i->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
                const QSize s = naturalSize(i);
                const int iw = expand ? width : std::min(s.width(), width);
                // Width and height are worked out just as in the first pass. If the two differed,
                // items would overlap or sit off centre in row.h.
                const int ih = i->hasHeightForWidth() ? i->heightForWidth(iw) : s.height();
                if (apply) i->setGeometry(x, y + (row.h - ih) / 2, iw, ih);
                x += iw + m_h;
            }
            // The gap goes between rows and not after the last, so the returned height has no
            // trailing space.
            y += row.h + (r + 1 < rows.size() ? m_v : 0);
        }
        if (usedOut) *usedOut = used;
        return y;
    }
    int m_h, m_v;
    bool m_centre;
    QList<QWidget*> m_items;
};

// ---------------------------------------------------------------- HUD bar

class GameScaffoldHudBar : public TovraSurface {
public:
    explicit GameScaffoldHudBar(QWidget* parent = nullptr) : TovraSurface(parent) {
        setObjectName(u"gameHudBar"_s);
        m_wrap = new GameScaffoldWrap(9, 4, true, this);
    }
    GameScaffoldWrap* wrap() const { return m_wrap; }
    // A custom hud wins over the stats: the wrap is emptied and hidden so it does not lie over it.
    // Passing null and an empty list clears the bar, which relayout() does before it gives the
    // same widgets to the dashboard.
    void setContent(QWidget* hud, const QList<QWidget*>& stats) {
        m_hud = hud;
        if (hud) {
            hud->setParent(this);
            hud->show();
            m_wrap->setItems({});
            m_wrap->hide();
        } else {
            m_wrap->setItems(stats);
            m_wrap->show();
        }
        // The bar may keep its size while its content changes, and then no resize event would
        // place the new content.
        place();
    }
    bool hasContent() const { return m_hud || !m_wrap->items().isEmpty(); }
    // The bar's size for an available width: its content's natural width
    // (at most the width) plus the padding.
    QSize sizeFor(int avail) const {
        // An available width of 300 leaves 280 inside the padding; content 200 wide then gives a
        // bar of 220. The floor at 0 covers widths below 20.
        const int inner = std::max(0, avail - 2 * kPadH);
        if (m_hud) {
            const int w = std::min(inner, naturalSize(m_hud).width());
            return QSize(w + 2 * kPadH, heightAt(m_hud, w) + 2 * kPadV);
        }
        const int w = m_wrap->usedWidth(inner);
        // Measuring at the narrowed width gives the same rows: each row is at most w wide, and an
        // item that did not fit the larger width does not fit w either.
        return QSize(w + 2 * kPadH, m_wrap->heightForWidth(w) + 2 * kPadV);
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    TovraShadows surfaceShadows() const override { return AppShadows::sm(TovraContext::c(this)); }
    double surfaceRadius() const override { return AppRadii::inner(); }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const GameIdentity& id = GameIdentityScope::of(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel inwards puts the 1 px pen on whole pixels and keeps its outer half from
        // being cut at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(r, AppRadii::inner(), AppRadii::inner());
        p.fillPath(path, ColorMath::withAlpha(c.sheet(), 238));
        p.setPen(QPen(ColorMath::withAlpha(QColor(id.primary), 46), 1));
        p.drawPath(path);
    }

private:
    static constexpr int kPadH = 10, kPadV = 8;
    void place() {
        const QRect inner = rect().adjusted(kPadH, kPadV, -kPadH, -kPadV);
        // Uses whichever content is current. m_hud is a QPointer, so once a replaced hud is
        // deleted the bar falls back to the wrap without being told.
        if (m_hud) m_hud->setGeometry(inner);
        else m_wrap->setGeometry(inner);
    }
    QPointer<QWidget> m_hud;
    GameScaffoldWrap* m_wrap;
};

// ---------------------------------------------------------------- title area

class GameScaffoldTitle : public QWidget {
public:
    // Centred is the layout without compact mode. The other three have the title at the left:
    // without stats, with the stats beside it, or with the stats on a line below it.
    enum class Mode { Centred, CompactAlone, CompactRow, CompactColumn };
    GameScaffoldTitle(const QString& game, const QString& title, double size, QWidget* parent = nullptr)
        : QWidget(parent) {
        m_row = new GameTitleRow(title, size, Qt::AlignHCenter);
        m_hero = new TovraHero(TovraHero::tagOf(u"game-title"_s, game), m_row, this);
        m_cluster = new GameCompactHudCluster({}, this);
        m_cluster->setObjectName(u"gameHudCluster"_s);
        m_line = new GameCompactHudLine({}, this);
        m_line->setObjectName(u"gameHudLine"_s);
    }
    GameTitleRow* row() const { return m_row; }
    GameCompactHudCluster* cluster() const { return m_cluster; }
    GameCompactHudLine* line() const { return m_line; }
    Mode mode() const { return m_mode; }
    void setTitle(const QString& game, const QString& title, double size) {
        m_row->setTitle(title, size);
        m_hero->setTag(TovraHero::tagOf(u"game-title"_s, game));
    }
    // Both stat views get the values, whichever is shown, because a later resize can switch
    // between row and column without a new call. Call this before heightFor(), whose answer
    // depends on the stats and the compact flag.
    void setCompact(bool compact, const QList<GameHudStat>& stats) {
        m_compact = compact;
        m_stats = stats;
        m_cluster->setStats(stats);
        m_line->setStats(stats);
        m_row->setAlignment(compact ? Qt::AlignLeft : Qt::AlignHCenter);
        place();
    }
    // The stats stand beside the title while title, 24 px of air and cluster fit. A title of 120
    // and a cluster of 100 need 244, so at 243 the stats drop to the line below.
    Mode modeFor(int width) const {
        if (!m_compact) return Mode::Centred;
        if (m_stats.isEmpty()) return Mode::CompactAlone;
        return width < m_row->naturalWidth() + 24 + GameCompactHudCluster::widthOf(m_stats) ? Mode::CompactColumn
                                                                                             : Mode::CompactRow;
    }
    // Must be asked with the width the widget will get. place() picks the mode from its real
    // width, and a different one could choose the column in a height measured for the row.
    int heightFor(int width) const {
        const int row = m_row->sizeHint().height();
        if (modeFor(width) != Mode::CompactColumn) return std::max(row, m_cluster->sizeHint().height());
        return row + 3 + m_line->heightForWidth(std::max(0, width - 15));
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        m_mode = modeFor(width());
        const int rowH = m_row->sizeHint().height();
        m_cluster->setVisible(m_mode == Mode::CompactRow);
        m_line->setVisible(m_mode == Mode::CompactColumn);
        switch (m_mode) {
        case Mode::Centred:
        case Mode::CompactAlone:
            m_hero->setGeometry(0, (height() - rowH) / 2, width(), rowH);
            break;
        case Mode::CompactRow: {
            const QSize cs = m_cluster->sizeHint();
            m_cluster->setGeometry(width() - cs.width(), (height() - cs.height()) / 2, cs.width(), cs.height());
            m_hero->setGeometry(0, (height() - rowH) / 2, std::max(0, width() - cs.width() - 20), rowH);
            break;
        }
        case Mode::CompactColumn: {
            const int lh = m_line->heightForWidth(std::max(0, width() - 15));
            // Title and stats line are centred as one block, so spare height is split above and
            // below the pair.
            const int top = (height() - (rowH + 3 + lh)) / 2;
            m_hero->setGeometry(0, top, width(), rowH);
            m_line->setGeometry(15, top + rowH + 3, std::max(0, width() - 15), lh);
            break;
        }
        }
    }
    GameTitleRow* m_row;
    TovraHero* m_hero;
    GameCompactHudCluster* m_cluster;
    GameCompactHudLine* m_line;
    bool m_compact = false;
    QList<GameHudStat> m_stats;
    Mode m_mode = Mode::Centred;
};

// ---------------------------------------------------------------- board host

// The scroll content of the board area: the board centred, at most the
// board's maximum width, the content at least the visible height so a board
// that fits stands in the middle; optionally the action strip below it.
class GameScaffoldBoardHost : public QWidget {
public:
    explicit GameScaffoldBoardHost(QWidget* parent = nullptr) : QWidget(parent) { setAutoFillBackground(false); }
    // Sets up the content anew for each relayout. The viewport must be the size given to the
    // scroll area, since it decides the height the board is centred in. A null actions pointer
    // makes the host forget a strip it laid out before.
    void configure(QWidget* board, QWidget* actions, int actionsHeight, double maxWidth, QMargins pad, QSize viewport) {
        m_board = board;
        m_actions = actions;
        m_actionsH = actionsHeight;
        m_max = maxWidth;
        m_pad = pad;
        m_min = std::max(0, viewport.height() - pad.top() - pad.bottom());
        if (m_board && m_board->parentWidget() != this) m_board->setParent(this);
        if (m_board) m_board->show();
        if (m_actions && m_actions->parentWidget() != this) m_actions->setParent(this);
        // resize() sends no event when the size is unchanged, so place() follows explicitly; board
        // or padding may have changed all the same.
        resize(viewport.width(), contentHeight(viewport.width()));
        place();
    }
    int contentHeight(int width) const {
        const QRect r = boardRect(width);
        const int natural = m_pad.top() + r.height() + (m_actions ? m_actionsH : 0) + m_pad.bottom();
        // At least the visible height, so a small board can stand in the middle; a taller board
        // makes the content larger and the area scrolls.
        return std::max(natural, m_min + m_pad.top() + m_pad.bottom());
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Size and x of the board at a content width; y stays 0 until place() sets it. With a width of
    // 800, side padding of 16 and a maximum of 760, 768 px are available, the board gets 760 and
    // starts at x = 20.
    QRect boardRect(int width) const {
        if (!m_board) return {};
        const int avail = std::max(0, width - m_pad.left() - m_pad.right());
        int w = int(std::min<double>(avail, m_max));
        const QSizePolicy sp = m_board->sizePolicy();
        // A board that does not expand is held to its natural width. One that reports no width is
        // left out of this, or it would shrink to nothing.
        if (!(sp.horizontalPolicy() & QSizePolicy::ExpandFlag) && naturalSize(m_board).width() > 0)
            w = std::min(w, naturalSize(m_board).width());
        // The lower bound is cut to the available width as well, because std::clamp needs it to be
        // no greater than the upper one. In a narrow window the board thus goes below its own
        // minimum instead of sticking out.
        w = std::clamp(w, std::min(m_board->minimumWidth(), avail), std::max(0, std::min(m_board->maximumWidth(), avail)));
        int h = heightAt(m_board, w);
        // A vertically expanding board fills the visible height, less the action strip when that
        // scrolls along with it.
        if (sp.verticalPolicy() & QSizePolicy::ExpandFlag) h = std::max(h, m_min - (m_actions ? m_actionsH : 0));
        return QRect(m_pad.left() + (avail - w) / 2, 0, w, std::max(0, h));
    }
    void place() {
        QRect r = boardRect(width());
        // Board and strip are centred as one column. With 600 px free and a column of 400 the
        // board starts 100 px below the top padding; a column taller than the space starts right
        // at the padding.
        const int column = r.height() + (m_actions ? m_actionsH : 0);
        const int free = height() - m_pad.top() - m_pad.bottom();
        const int top = m_pad.top() + std::max(0, (free - column) / 2);
        r.moveTop(top);
        if (m_board) m_board->setGeometry(r);
        // QRect::bottom() is the last row inside the rectangle, so the strip starts one further
        // down.
        if (m_actions) m_actions->setGeometry(m_pad.left(), r.bottom() + 1, width() - m_pad.left() - m_pad.right(), m_actionsH);
    }
    QPointer<QWidget> m_board;
    QPointer<QWidget> m_actions;
    int m_actionsH = 0;
    double m_max = 760;
    QMargins m_pad;
    int m_min = 0;
};

// ---------------------------------------------------------------- side panel

namespace {

// A panel filled with surface at 242 and a rule on one side.
class SidePanel : public QWidget {
public:
    SidePanel(bool ruleRight, QWidget* parent) : QWidget(parent), m_right(ruleRight) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const TovraColors c = TovraContext::c(this);
        p.fillRect(rect(), ColorMath::withAlpha(c.sheet(), 242));
        // The rule lies on the edge that faces the board: right for the leaderboard at the left of
        // the window, left for the dashboard.
        p.fillRect(QRectF(m_right ? width() - 1 : 0, 0, 1, height()), c.line);
    }

private:
    bool m_right;
};

// The disc of the rank panel's header.
class Disc : public QWidget {
public:
    explicit Disc(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(GameIdentityScope::of(this).primary));
        p.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

// ---------------------------------------------------------------- the frame

void GameScaffold::setDesktopChromeForTests(bool on) { desktopChromeForTests() = on; }

// Builds the parts of both arrangements once; relayout() later shows, hides and moves them. The
// identity is set first so the parts find it on their parent when they paint.
GameScaffold::GameScaffold(GameScaffoldArgs args, QWidget* board, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(u"gameScaffold"_s);
    GameIdentityScope::set(this, identityOf(m_args.game));
    m_board = board;

    // Portrait header.
    m_header = new QWidget(this);
    m_header->setObjectName(u"gameHeader"_s);
    // The header's parts lie on the frame itself, so their shadows are not
    // cut at the header's edge; the header only marks the row.
    m_header->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_back = new GameRoundIconButton(gameBackArrowIcon(), 18, u"返回"_s, 40, this);
    m_back->setObjectName(u"gameBack"_s);
    connect(m_back, &Pressable::activated, this, [this] { goBack(); });
    m_title = new GameScaffoldTitle(m_args.game, m_args.title, m_args.titleSize.value_or(16), this);
    m_rankButton = new GameRoundIconButton(gameTrophyIcon(), 18, u"排行榜"_s, 40, this);
    m_rankButton->setObjectName(u"gameRankButton"_s);
    // The leaderboard action is looked up at the moment of the click, because setActions() may
    // have replaced or removed it since.
    connect(m_rankButton, &Pressable::activated, this, [this] {
        if (GameActionButton* b = rankAction()) b->trigger();
    });

    m_hudStrip = new QWidget(this);
    m_hudStrip->setObjectName(u"gameHudStrip"_s);
    m_hudBar = new GameScaffoldHudBar(m_hudStrip);

    m_boardScroll = scaffoldBareScroll();
    m_boardScroll->setParent(this);
    m_boardScroll->setObjectName(u"gameBoardArea"_s);
    m_boardHost = new GameScaffoldBoardHost;
    // The host sets its own size in configure(); a resizable scroll area would force it to the
    // viewport.
    m_boardScroll->setWidgetResizable(false);
    m_boardScroll->setWidget(m_boardHost);
    // setWidget() turns background filling on for the widget it takes, which would cover the
    // frame's gradient, so it is switched off afterwards. The dashboard's scroll content below
    // needs the same.
    m_boardHost->setAutoFillBackground(false);

    m_actionsStrip = new QWidget(this);
    m_actionsStrip->setObjectName(u"gameActions"_s);
    m_actionsWrap = new GameScaffoldWrap(8, 8, true, m_actionsStrip);

    m_liveBar = new GameLiveBar(this);

    // Landscape panels.
    m_rankPanel = new SidePanel(true, this);
    m_rankPanel->setObjectName(u"gameRankPanel"_s);
    {
        auto* col = new QVBoxLayout(m_rankPanel);
        col->setContentsMargins(12, 14, 12, 14);
        col->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->setSpacing(0);
        m_rankPanelBack = new GameRoundIconButton(gameBackArrowIcon(), 18, u"返回"_s, 40);
        m_rankPanelBack->setObjectName(u"gameRankPanelBack"_s);
        connect(m_rankPanelBack, &Pressable::activated, this, [this] { goBack(); });
        head->addWidget(m_rankPanelBack);
        head->addSpacing(8);
        head->addWidget(new Disc, 0, Qt::AlignVCenter);
        head->addSpacing(8);
        head->addWidget(new TovraLabel(u"排行榜"_s, TovraLabel::heading(18)));
        head->addStretch();
        col->addLayout(head);
        col->addSpacing(10);
        m_rankRail = new GameTabletRankRail(rankBoardKey(), m_args.rankDifficulties, m_args.rankInitial,
                                            m_args.rankAiSplit);
        col->addWidget(m_rankRail, 1);
    }
    m_dashPanel = new SidePanel(false, this);
    m_dashPanel->setObjectName(u"gameDashboard"_s);
    {
        auto* col = new QVBoxLayout(m_dashPanel);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(14, 16, 14, 10);
        head->setSpacing(8);
        const double size = m_args.titleSize.value_or(16);
        m_dashTitle = new TovraLabel(m_args.title, [size](const TovraColors& c) {
            return TovraContext::heading(c, {.color = c.ink, .size = size});
        });
        head->addWidget(m_dashTitle, 0, Qt::AlignBaseline);
        head->addWidget(new TovraLabel(u"数据看板"_s, TovraLabel::body(9, [](const TovraColors& c) { return c.inkSoft; })),
                        0, Qt::AlignBaseline);
        head->addStretch();
        col->addLayout(head);
        m_dashScroll = scaffoldBareScroll();
        m_dashHudHost = new QWidget;
        m_dashHudHost->setAutoFillBackground(false);
        auto* hostCol = new QVBoxLayout(m_dashHudHost);
        hostCol->setContentsMargins(14, 4, 14, 12);
        m_dashWrap = new GameScaffoldWrap(9, 9, false);
        hostCol->addWidget(m_dashWrap);
        hostCol->addStretch();
        m_dashScroll->setWidget(m_dashHudHost);
        m_dashHudHost->setAutoFillBackground(false);
        col->addWidget(m_dashScroll, 3);
        col->addWidget(new TovraDivider);
        m_liveRail = new GameLiveRail;
        // The HUD and the live rail share the panel's remaining height 3 to 5, for example 300 and
        // 500 of 800 px. When the rail is hidden, the HUD gets its share.
        col->addWidget(m_liveRail, 5);
    }

    // The on-screen keyboard can come and go without a resize of the frame, yet it decides whether
    // the live views and, if so configured, the actions are shown.
    if (QInputMethod* im = QGuiApplication::inputMethod())
        connect(im, &QInputMethod::keyboardRectangleChanged, this, [this] { relayout(); });
    // Comes last because relayout() touches nearly every part built above.
    takeChild(m_board);
    relayout();
}

// Undoes what open() did, and just if it ran: a frame that was never shown logs no time and
// releases no refresh rate it did not acquire.
GameScaffold::~GameScaffold() {
    if (m_opened) {
        if (m_openedAt) PlayLog::add(std::chrono::milliseconds(m_openedAt->msecsTo(Clock::now())));
        RefreshRate::release();
        if (m_presence) m_presence->stop();
    }
}

QWidget* GameScaffold::hudBar() const { return m_hudBar; }

// Returns a reference, so the case without presence needs an empty array that outlives the call.
const QJsonArray& GameScaffold::liveList() const {
    static const QJsonArray empty;
    return m_presence ? m_presence->list() : empty;
}

void GameScaffold::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    open();
}

// Runs its body once, at the first show. Hiding and showing again neither restarts the clock nor
// acquires the refresh rate twice, which keeps it matched with the single release in the
// destructor.
void GameScaffold::open() {
    if (m_opened) return;
    m_opened = true;
    m_openedAt = Clock::now();
    RefreshRate::acquire();
    if (!m_args.live) return;
    // The callback is stored in the presence object, so it goes through a guarded pointer and
    // reports an empty string once the frame is gone or when there is no progress notifier.
    QPointer<GameScaffold> self(this);
    m_presence = new GameLivePresence(m_args.game, [self] {
        // The page's notifier of the moment, read afresh at each report.
        if (!self || !self->m_args.liveProgress) return QString();
        return self->m_args.liveProgress->value();
    }, this);
    connect(m_presence, &GameLivePresence::listChanged, this, [this] { syncLive(); });
    m_presence->start();
}

void GameScaffold::goBack() {
    if (m_args.onBack) m_args.onBack();
    else popOrHome(this);
}

bool GameScaffold::keyboardUp() const {
    if (m_keyboardForTests) return *m_keyboardForTests;
    const QInputMethod* im = QGuiApplication::inputMethod();
    // An input method that is visible but has an empty rectangle takes no room and does not count
    // as a keyboard.
    return im && im->isVisible() && im->keyboardRectangle().height() > 0;
}

void GameScaffold::setKeyboardUpForTests(std::optional<bool> up) {
    m_keyboardForTests = up;
    relayout();
}

void GameScaffold::setArgs(GameScaffoldArgs args) {
    // Has to be compared before the move below overwrites the old game.
    const bool identityChanged = args.game != m_args.game;
    m_args = std::move(args);
    if (identityChanged) GameIdentityScope::set(this, identityOf(m_args.game));
    if (m_presence) m_presence->setGame(m_args.game);
    m_title->setTitle(m_args.game, m_args.title, m_args.titleSize.value_or(16));
    m_dashTitle->setText(m_args.title);
    syncRankRail();
    relayout();
    update();
}

// Prepares a widget handed over by the page; null is accepted. A widget already somewhere inside
// the frame keeps its parent, so it is not pulled out of the bar or wrap that shows it.
void GameScaffold::takeChild(QWidget* w) {
    if (!w) return;
    if (w->parentWidget() != this && !isAncestorOf(w)) w->setParent(this);
    // The mark on the widget keeps its signal from being connected again when the page passes the
    // same widget in a new list. Otherwise each pass would add one more relayout() per change.
    const bool wired = w->property("_gameScaffoldWired").toBool();
    w->setProperty("_gameScaffoldWired", true);
    if (auto* pill = qobject_cast<GameScorePill*>(w); pill && !wired)
        connect(pill, &GameScorePill::changed, this, [this] { relayout(); });
    if (auto* rank = qobject_cast<GameRankAction*>(w)) {
        // The rank action is not laid out with the others; the header's trophy button triggers the
        // button inside it.
        rank->hide();
        return;
    }
    if (auto* b = qobject_cast<GameActionButton*>(w); b && !wired)
        connect(b, &GameActionButton::argsChanged, this, [this] { relayout(); });
}

// Discards widgets that are missing from the new list, while those in both lists live on. Board
// and hud are spared because they have their own setters. Deletion is deferred, so a button whose
// click led here survives until its handler has returned.
void GameScaffold::dropOld(const QList<QWidget*>& old, const QList<QWidget*>& now) {
    for (QWidget* w : old)
        if (w && !now.contains(w) && w != m_board && w != m_hud) {
            w->hide();
            w->deleteLater();
        }
}

// The frame owns the board and deletes the one it replaces. Passing the current board again does
// nothing, so callers may repeat the call.
void GameScaffold::setBoard(QWidget* board) {
    if (board == m_board) return;
    if (m_board) {
        m_board->hide();
        m_board->deleteLater();
    }
    m_board = board;
    takeChild(board);
    relayout();
}

void GameScaffold::setTabs(QList<QWidget*> tabs) {
    dropOld(m_tabs, tabs);
    m_tabs = std::move(tabs);
    for (QWidget* w : m_tabs) {
        takeChild(w);
        // Tabs go straight into the strip, whose coordinates relayout() uses to place them.
        // setParent() hides them, hence the show(). The list must hold no null entries.
        w->setParent(m_hudStrip);
        w->show();
    }
    relayout();
}

void GameScaffold::setStats(QList<QWidget*> stats) {
    dropOld(m_stats, stats);
    m_stats = std::move(stats);
    for (QWidget* w : m_stats) takeChild(w);
    relayout();
}

void GameScaffold::setHudStats(QList<GameHudStat> stats) {
    m_hudStats = std::move(stats);
    relayout();
}

void GameScaffold::setActions(QList<QWidget*> actions) {
    dropOld(m_actions, actions);
    m_actions = std::move(actions);
    for (QWidget* w : m_actions) takeChild(w);
    relayout();
}

// A custom hud takes the place of the stats in the bar and the dashboard; null brings the stats
// back.
void GameScaffold::setHud(QWidget* hud) {
    if (hud == m_hud) return;
    if (m_hud) {
        m_hud->hide();
        m_hud->deleteLater();
    }
    m_hud = hud;
    takeChild(hud);
    relayout();
}

// Values set through setHudStats() win. Without them they are read from the score pills among the
// stats, and other widgets there are skipped.
QList<GameHudStat> GameScaffold::compactStats() const {
    if (!m_hudStats.isEmpty()) return m_hudStats;
    QList<GameHudStat> out;
    for (QWidget* w : m_stats)
        if (auto* pill = qobject_cast<GameScorePill*>(w)) out.append(pill->stat());
    return out;
}

// Relies on m_arrangement, so relayout() has to set that before it asks.
bool GameScaffold::headerShowsStats() const {
    return m_arrangement == GameArrangement::CompactPortrait && !compactStats().isEmpty();
}

// Leaves out leaderboard actions, recognised by type or by label, since the header button or the
// rank panel already offers them.
QList<QWidget*> GameScaffold::visibleActions() const {
    QList<QWidget*> out;
    for (QWidget* w : m_actions) {
        if (qobject_cast<GameRankAction*>(w)) continue;
        if (auto* b = qobject_cast<GameActionButton*>(w); b && isGameRankLabel(b->label())) continue;
        out.append(w);
    }
    return out;
}

// The first match wins. A rank action without a button, or whose button has another label, is
// passed over and the search goes on; null means the header shows no trophy.
GameActionButton* GameScaffold::rankAction() const {
    for (QWidget* w : m_actions) {
        if (auto* r = qobject_cast<GameRankAction*>(w)) {
            if (r->button() && isGameRankLabel(r->button()->label())) return r->button();
            continue;
        }
        if (auto* b = qobject_cast<GameActionButton*>(w); b && isGameRankLabel(b->label())) return b;
    }
    return nullptr;
}

void GameScaffold::syncRankRail() {
    m_rankRail->setConfig(rankBoardKey(), m_args.rankDifficulties, m_args.rankInitial, m_args.rankAiSplit);
}

void GameScaffold::syncLive() {
    m_liveBar->setPlayers(liveList());
    m_liveRail->setPlayers(liveList());
}

bool GameScaffold::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) {
        update();
        relayout();
    }
    return QWidget::event(e);
}

void GameScaffold::resizeEvent(QResizeEvent*) { relayout(); }

// Works out the arrangement, gives the HUD to its host, then places the parts from the edges
// inwards so the board gets what is left. Every change of content, size, skin or keyboard ends
// here.
void GameScaffold::relayout() {
    // Placing children can make them emit the very signals that are wired to this method; the flag
    // stops it from running into itself. There is no return between setting and clearing it.
    if (m_inRelayout) return;
    m_inRelayout = true;
    const QSizeF size = QSizeF(this->size());
    const int W = width(), H = height();
    m_arrangement = gameArrangementFor(size, m_args.sideDashboard);
    const bool landscape = m_arrangement == GameArrangement::Landscape;
    const bool compact = m_arrangement == GameArrangement::CompactPortrait;
    const bool kb = keyboardUp();
    const bool live = m_args.live;
    const bool dashVisible = landscape && gameSideDashboardVisible(size, m_args.sideDashboard, harness());
    const QList<QWidget*> visible = visibleActions();

    for (QWidget* w : m_actions)
        if (!visible.contains(w)) w->hide();

    // HUD: in the side dashboard when it shows, else in the bar.
    const bool headerStats = headerShowsStats();
    // The bar is the fallback: in landscape when the dashboard is not showing, in portrait when
    // the header does not carry the stats already.
    const bool showHud = landscape ? !dashVisible : !headerStats;
    const bool barDue = showHud && (m_hud || !m_stats.isEmpty());
    if (dashVisible) {
        // The bar lets go before the dashboard takes the same widgets. Otherwise the bar would
        // still hold them and move them at its next resize.
        m_hudBar->setContent(nullptr, {});
        if (m_hud) {
            m_dashWrap->setItems({m_hud});
        } else {
            m_dashWrap->setItems(m_stats);
        }
    } else {
        m_dashWrap->setItems({});
        if (barDue) m_hudBar->setContent(m_hud, m_stats);
        else {
            m_hudBar->setContent(nullptr, {});
            for (QWidget* w : m_stats) w->hide();
            if (m_hud) m_hud->hide();
        }
    }
    if (!barDue && !dashVisible) {
        for (QWidget* w : m_stats) w->hide();
    }

    // The tab strip: the tabs, then the bar; centred.
    auto layoutStrip = [&](int x, int y, int width, int belowGap) -> int {
        // With nothing to show the strip takes no height, and the gap below it is dropped too.
        // Otherwise two tabs 30 high and a bar of 46 give 30 + 9 + 30 + 9 + 46 = 124, and a gap of
        // 16 makes the result 140.
        if (m_tabs.isEmpty() && !barDue) {
            m_hudStrip->hide();
            return 0;
        }
        m_hudStrip->show();
        int sy = 0;
        for (int i = 0; i < m_tabs.size(); ++i) {
            QWidget* t = m_tabs[i];
            if (i > 0) sy += 9;
            const QSize s = naturalSize(t);
            const int tw = (t->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) ? width : std::min(width, s.width());
            const int th = heightAt(t, tw);
            t->setGeometry((width - tw) / 2, sy, tw, th);
            t->show();
            sy += th;
        }
        if (barDue) {
            if (!m_tabs.isEmpty()) sy += 9;
            const QSize bs = m_hudBar->sizeFor(width);
            m_hudBar->setGeometry((width - bs.width()) / 2, sy, bs.width(), bs.height());
            m_hudBar->show();
            sy += bs.height();
        } else {
            m_hudBar->hide();
        }
        m_hudStrip->setGeometry(x, y, width, sy);
        return sy + belowGap;
    };

    // The same width the wrap is given further down, 16 px in from each side. Measured at another
    // width, the buttons could wrap into more rows than wrapH has room for.
    const int actionsW = std::max(0, (landscape ? W - int(gameRankPanelWidth(W)) - int(gameDashboardPanelWidth(W)) : W) - 32);
    m_actionsWrap->setItems(visible);
    const int wrapH = visible.isEmpty() ? 0 : m_actionsWrap->heightForWidth(actionsW);

    if (!landscape) {
        m_rankPanel->hide();
        m_dashPanel->hide();
        m_header->show();
        m_back->show();
        m_title->show();
        // Header: back, title, leaderboard slot; room for the window buttons.
        const int reserve = harness() ? 0 : 118;
        const int left = 12, top = 10 + TovraWindowInsets::top();
        const int titleX = left + 40 + 10;
        // The slot keeps its place even without a leaderboard action, so the title does not jump
        // when one is added. With W = 600 and the 118 px reserve the slot is at 430, and the title
        // runs from 62 for 358 px.
        const int slotX = W - reserve - 12 - 40;
        const int titleW = std::max(0, slotX - 10 - titleX);
        m_title->setCompact(compact, headerStats ? compactStats() : QList<GameHudStat>{});
        const int titleH = m_title->heightFor(titleW);
        // The round buttons are 40 high and set the least row height; a taller title block makes
        // the row grow and the buttons are centred in it.
        const int rowH = std::max(40, titleH);
        const int headerH = top + rowH + 8;
        m_header->setGeometry(0, 0, W, headerH);
        m_back->setGeometry(left, top + (rowH - 40) / 2, 40, 40);
        m_title->setGeometry(titleX, top + (rowH - titleH) / 2, titleW, titleH);
        GameActionButton* rank = rankAction();
        m_rankButton->setVisible(rank != nullptr);
        m_rankButton->setGeometry(slotX, top + (rowH - 40) / 2, 40, 40);
        if (rank) m_rankButton->setAccessibleName(rank->label());

        int y = headerH;
        y += layoutStrip(16, y, std::max(0, W - 32), headerStats ? 16 : 0);

        // From here bottom moves up as parts are stacked from the lower edge. With H = 800, a live
        // bar, a gap of 12 and one 40 px row of actions it goes 800, 740, 688, and the board area
        // ends there.
        int bottom = H;
        const bool liveShown = live && !kb;
        m_liveBar->setVisible(liveShown);
        if (liveShown) {
            m_liveBar->setGeometry(0, H - 60, W, 60);
            bottom -= 60;
        }
        const bool actionsInside = m_args.actionsInBoard && compact;
        const bool actionsShown = !visible.isEmpty() && !(m_args.hideActionsWithKeyboard && kb);
        const int actionsH = actionsShown ? int(std::round(m_args.actionsTopGap)) + wrapH : 0;
        if (actionsShown && !actionsInside) {
            // In compact mode the strip may have been moved into the board's scroll content, so it
            // is brought back to the frame before it is placed. Changing the parent hides it,
            // which is why show() comes later.
            m_actionsStrip->setParent(this);
            m_actionsStrip->setGeometry(16, bottom - actionsH, std::max(0, W - 32), actionsH);
            // The buttons sit at the lower end of the strip, which leaves actionsTopGap free above
            // them.
            m_actionsWrap->setGeometry(0, actionsH - wrapH, std::max(0, W - 32), wrapH);
            m_actionsStrip->show();
            bottom -= actionsH;
        } else if (!actionsShown) {
            m_actionsStrip->hide();
        }
        m_boardScroll->setGeometry(0, y, W, std::max(0, bottom - y));
        const QSize viewport(W, std::max(0, bottom - y));
        if (actionsShown && actionsInside) {
            // Only the wrap is placed here. The strip itself becomes a child of the board host,
            // which sets its geometry below the board so that both scroll together.
            m_actionsWrap->setGeometry(0, actionsH - wrapH, std::max(0, W - 32), wrapH);
            m_actionsStrip->show();
            m_boardHost->configure(m_board, m_actionsStrip, actionsH, m_args.boardMaxWidth, QMargins(16, 8, 16, 0),
                                   viewport);
        } else {
            if (m_actionsStrip->parentWidget() != this) m_actionsStrip->setParent(this);
            if (actionsShown) m_actionsStrip->show();
            // Handing over no actions also clears the host's earlier pointer; it would otherwise
            // go on moving the strip in its own coordinates.
            m_boardHost->configure(m_board, nullptr, 0, m_args.boardMaxWidth, QMargins(16, 8, 16, 0), viewport);
        }
        m_boardScroll->show();
    } else {
        m_header->hide();
        m_back->hide();
        m_title->hide();
        m_rankButton->hide();
        m_liveBar->hide();
        const int lw = int(gameRankPanelWidth(W)), rw = int(gameDashboardPanelWidth(W));
        // Below the window's title band; the page's background runs under it.
        const int band = TovraWindowInsets::top();
        m_rankPanel->setGeometry(0, band, lw, H - band);
        m_rankPanel->show();
        m_rankPanelBack->setVisible(!TovraForm::duoDevice(size));
        m_dashPanel->setGeometry(W - rw, band, rw, H - band);
        m_dashPanel->show();
        const bool railShown = live && !kb;
        m_liveRail->setVisible(railShown);
        const int cx = lw, cw = std::max(0, W - lw - rw);
        int y = 8 + band;
        // The strip is centred over the middle column, not the window, so panels of different
        // width do not push it off the board's axis.
        y += layoutStrip(cx + 16, y, std::max(0, cw - 32), 0);
        int bottom = H;
        if (!visible.isEmpty()) {
            if (m_actionsStrip->parentWidget() != this) m_actionsStrip->setParent(this);
            // The strip holds 8 px of air above the buttons and leaves 8 px below itself. With H =
            // 700 and wrapH = 40 it runs from 644 to 692, and the board area ends at 644.
            m_actionsStrip->setGeometry(cx + 16, H - 8 - wrapH - 8, std::max(0, cw - 32), wrapH + 8);
            m_actionsWrap->setGeometry(0, 8, std::max(0, cw - 32), wrapH);
            m_actionsStrip->show();
            bottom = H - 8 - wrapH - 8;
        } else {
            m_actionsStrip->hide();
        }
        m_boardScroll->setGeometry(cx, y, cw, std::max(0, bottom - y));
        m_boardHost->configure(m_board, nullptr, 0, m_args.boardMaxWidth, QMargins(16, 8, 16, 8),
                               QSize(cw, std::max(0, bottom - y)));
        m_boardScroll->show();
    }
    m_inRelayout = false;
}

void GameScaffold::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    // The opaque background goes first because the gradient over it is translucent. The tint fades
    // out at 62 % of the height, so in a frame 1000 px high the plain background starts at 620.
    p.fillRect(rect(), c.bg);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, ColorMath::withAlpha(QColor(id.primary), c.dark ? 34 : 30));
    g.setColorAt(0.62, ColorMath::withAlpha(c.bg, 0));
    g.setColorAt(1, ColorMath::withAlpha(c.bg, 0));
    p.fillRect(rect(), g);
}
