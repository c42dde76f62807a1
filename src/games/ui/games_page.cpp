/*
 * Builds a scrolling page with a header and a grid of cards for each group of games. relayout()
 * turns the width, side rail and dual screen state into margins, column count and card metrics,
 * and runs at construction, on show, on resize and when the layout scope changes. The grids place
 * their cards from those values, and the cards refit their titles. Activating a card leads to
 * open(), which pushes the game's page.
 */
#include "games/ui/games_page.h"
#include "theme/color_math.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "games/game_identity.h"
#include "games/ui/game_card_art.h"
#include "games/ui/game_loader.h"
#include "theme/ui/layout_scope.h"
#include "theme/fonts.h"
#include "theme/glass.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/card_flight.h"
#include "widgets/figures.h"
#include "widgets/motion_views.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace {

TovraTextStyle tagStyle(const GameIdentity& id) {
    TovraTextStyle s;
    s.families = TovraFonts::uiFamilies();
    s.size = 9;
    s.weight = 700;
    s.color = QColor(id.deep);
    s.letterSpacing = 0.4;
    s.height = 1.1;
    return s;
}

// Measures without wrapping or eliding, so the result is the full width of the text. The callers
// add 1 px of slack before they use it as a box.
double hubOneLine(const QString& t, const TovraTextStyle& s) {
    return TovraText::measure(t, s, 0, {.maxLines = 1, .wrap = false, .ellipsis = false}).width();
}

}  // namespace

// ---------------------------------------------------------------- card

GamesPageCard::GamesPageCard(const GameCardData& data, QWidget* parent) : Pressable(parent), m_data(data) {
    // GamesPage::card() finds the card by this name, so the prefix and key must stay the same in
    // both places.
    setObjectName(u"gameCard:"_s + data.key);
    setAccessibleName(data.title);
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setStyle({.pressedScale = 0.98, .radius = 18, .hoverLift = 2, .hoverShadow = true});
    auto* metrics = &m_metrics;
    // The style function reads the size through a pointer into this card, so it follows m_metrics
    // until setMetrics() replaces it with one that holds the size by value.
    m_title = new TovraLabel(data.title, [metrics](const TovraColors& c) {
        TovraTextStyle s = TovraContext::heading(c, {.color = c.ink, .letterSpacing = 0.27, .size = metrics->titleSize});
        return s;
    });
    m_title->setObjectName(u"gameCardTitle"_s);
    m_title->setWordWrap(false);
    m_hero = new TovraHero(TovraHero::tagOf(u"game-title"_s, data.key), m_title, this);
    // Presses on the title pass through to the card; otherwise the label's area would not open the
    // game.
    m_hero->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &Pressable::activated, this, [this] { open(); });
}

// The style changes before the title is fitted, because the fitting measures with the label's
// font. resizeEvent() is called by hand, since new metrics need not change the card's size and Qt
// would then send no event; it ignores its argument, so null is fine.
void GamesPageCard::setMetrics(const GameCardMetrics& m) {
    m_metrics = m;
    m_title->setStyleFn([size = m.titleSize](const TovraColors& c) {
        return TovraContext::heading(c, {.color = c.ink, .letterSpacing = 0.27, .size = size});
    });
    resizeEvent(nullptr);
    update();
}

void GamesPageCard::resizeEvent(QResizeEvent*) {
    const double bar = m_metrics.titleBar;
    const double inset = m_metrics.titleInset;
    // The title strip lies along the bottom edge. A card of 160 by 200 with a bar of 40 and an
    // inset of 10 gives x 10, y 160, width 140 and height 40.
    const QRect r = QRectF(inset, height() - bar, width() - 2 * inset, bar).toAlignedRect();
    m_hero->setGeometry(r);
    // The label elides its one line itself.
    const QFontMetricsF fm(m_title->font());
    // Elides from the full title, not from the label's present text, so a card that grows gets its
    // cut letters back. The lower bound of 0 covers a card narrower than its two insets.
    m_title->setText(fm.elidedText(m_data.title, Qt::ElideRight, std::max(0, r.width())));
}

TovraShadows GamesPageCard::surfaceShadows() const { return TovraFlatGlass::shadows(TovraContext::c(this).dark); }

void GamesPageCard::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = identityOf(m_data.key);
    const QRectF box = contentRect();
    p.setRenderHint(QPainter::Antialiasing);
    TovraFlatGlass::paint(p, box, 18, c.dark, TovraGlassMaterial::regular, currentGlassVariant(), std::nullopt, 1.0,
                          false);

    // The art area: the gradient under the picture, top corners rounded.
    const double bar = m_metrics.titleBar;
    // Leaves 1 px of the glass free at the left, top and right. The bottom falls at box.bottom() -
    // bar, exactly where the title bar's rule is drawn.
    const QRectF art(box.left() + 1, box.top() + 1, box.width() - 2, box.height() - bar - 1);
    QPainterPath area;
    area.moveTo(art.left(), art.bottom());
    area.lineTo(art.left(), art.top() + 16);
    area.quadTo(art.topLeft(), QPointF(art.left() + 16, art.top()));
    area.lineTo(art.right() - 16, art.top());
    area.quadTo(art.topRight(), QPointF(art.right(), art.top() + 16));
    area.lineTo(art.right(), art.bottom());
    area.closeSubpath();
    const QList<QColor> g = gameCardGradient(id);
    QLinearGradient lg(art.topLeft(), art.bottomRight());
    lg.setColorAt(0, g[0]);
    lg.setColorAt(1, g[1]);
    p.fillPath(area, lg);
    const double pad = m_metrics.artPadding;
    paintGameCardArt(p, art.adjusted(pad, pad, -pad, -pad), id);

    // The tag pill in the top-right corner.
    const TovraTextStyle ts = tagStyle(id);
    const double tw = hubOneLine(id.tag, ts) + 1;
    const double th = ts.lineHeight() + 4;
    // The pill ends 4 px from the art's right edge and has 6 px on each side of the text: with tw
    // at 30 it is 42 wide and starts 46 px left of that edge.
    const QRectF pill(art.right() - 4 - tw - 12, art.top() + 4, tw + 12, th);
    QPainterPath pp;
    // Half a pixel inwards, so the 1 px outline stays within the pill's rectangle instead of
    // straddling its edge.
    pp.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), th / 2, th / 2);
    p.fillPath(pp, QColor::fromRgbF(1.0, 0xFD / 255.0, 0xF8 / 255.0, 0.94));
    p.setPen(QPen(ColorMath::withAlpha(QColor(id.primary), 128), 1));
    p.drawPath(pp);
    TovraText::paint(p, pill.adjusted(6, 2, -6, -2), id.tag, ts,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false, .ellipsis = false});

    // The title bar's top rule.
    p.fillRect(QRectF(box.left() + 1, box.bottom() - bar, box.width() - 2, 1), ColorMath::withAlpha(QColor(id.primary), 40));
}

// A card with a visible rectangle morphs into the page from a snapshot of itself. With an empty
// rectangle there is nothing to grow from, so the route is pushed by name, and without a root
// navigator nothing happens. The builder holds its own copy of the key and so does not depend on
// the card.
void GamesPageCard::open() {
    const QString name = u"/"_s + m_data.key;
    const QRectF r = TovraCardFlight::rectOf(this);
    if (r.width() > 0 && r.height() > 0) {
        const QString key = m_data.key;
        TovraCardMorph::PageBuilder build = [key](Route&) { return buildGamePage(key); };
        TovraCardMorph::openCardPage(this, std::move(build), name, TovraCardFlight::snapshotOf(this, r), r);
        return;
    }
    if (Navigator* nav = Navigator::root()) nav->pushNamed(name);
}

// ---------------------------------------------------------------- group header

GamesGroupHeader::GamesGroupHeader(const QString& name, const QList<GameCardData>& cards, QWidget* parent)
    : QWidget(parent), m_name(name), m_cards(cards) {
    setObjectName(u"gamesGroup:"_s + name);
    setAccessibleName(name);
    setFixedHeight(28);
}

void GamesGroupHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const TovraTextStyle hs = TovraContext::heading(c, {.color = c.ink, .size = 18});
    const double nameW = hubOneLine(m_name, hs) + 1;
    TovraText::paint(p, QRectF(0, height() / 2.0 - hs.lineHeight() / 2, nameW, hs.lineHeight()), m_name, hs,
                     {.maxLines = 1, .wrap = false, .ellipsis = false});
    const TovraTextStyle cs = TovraContext::body(c, {.color = c.inkSoft, .size = 9, .weight = 500});
    const QString countText = QString::number(count()) + u" 款"_s;
    const double cw = hubOneLine(countText, cs) + 1;
    const double ch = cs.lineHeight() + 4;
    const QRectF pill(nameW + 8, height() / 2.0 - ch / 2, cw + 12, ch);
    QPainterPath pp;
    pp.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), ch / 2, ch / 2);
    p.fillPath(pp, c.surface2);
    p.setPen(QPen(c.line, 1));
    p.drawPath(pp);
    TovraText::paint(p, pill.adjusted(6, 2, -6, -2), countText, cs,
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false, .ellipsis = false});
    // Dots of the first five games, from the right edge.
    p.setPen(Qt::NoPen);
    const int n = dotCount();
    // Dots are 6 px wide with gaps of 3. Five take 30 + 12 = 42 px, so the first starts at width()
    // - 42 and the last ends at the right edge. With no games the loop draws nothing.
    double x = width() - (n * 6 + (n - 1) * 3);
    for (int i = 0; i < n; ++i) {
        p.setBrush(QColor(identityOf(m_cards[i].key).primary));
        p.drawEllipse(QRectF(x, height() / 2.0 - 3, 6, 6));
        x += 9;
    }
}

// ---------------------------------------------------------------- grid

GamesGrid::GamesGrid(const QList<GamesPageCard*>& cards, QWidget* parent) : QWidget(parent), m_cards(cards) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // The cards arrive without a parent; from here on the grid owns them and deletes them with
    // itself.
    for (GamesPageCard* c : m_cards) c->setParent(this);
}

void GamesGrid::setColumns(int n) {
    if (n == m_columns) return;
    // At least one column, because heightForWidth() and place() divide by this number.
    m_columns = std::max(1, n);
    updateGeometry();
    place();
}

void GamesGrid::setInsets(double side, double top, double bottom) {
    m_side = side;
    m_top = top;
    m_bottom = bottom;
    // The layout must ask for the new height, and the cards must move even if the grid's own size
    // stays the same, as no resize event would come then.
    updateGeometry();
    place();
}

// Must use the same cell arithmetic as place(), or the last row is cut off or leaves a gap. Rows
// round up: 7 cards in 3 columns give (7 + 2) / 3 = 3. An empty grid has 0 rows and is as high as
// its top and bottom insets.
int GamesGrid::heightForWidth(int w) const {
    const int rows = (int(m_cards.size()) + m_columns - 1) / m_columns;
    const double cw = (w - 2 * m_side - (m_columns - 1) * kGamesGridColumnGap) / m_columns;
    const double ch = cw / kGameCardAspect;
    return int(std::ceil(m_top + rows * ch + std::max(0, rows - 1) * kGamesGridRowGap + m_bottom));
}

void GamesGrid::resizeEvent(QResizeEvent*) { place(); }

void GamesGrid::place() {
    const double cw = (width() - 2 * m_side - (m_columns - 1) * kGamesGridColumnGap) / m_columns;
    const double ch = cw / kGameCardAspect;
    for (int i = 0; i < m_cards.size(); ++i) {
        // Cards fill row by row: with 3 columns, index 4 lands in row 1, column 1.
        const int row = i / m_columns, col = i % m_columns;
        m_cards[i]->setGeometry(QRectF(m_side + col * (cw + kGamesGridColumnGap), m_top + row * (ch + kGamesGridRowGap),
                                       cw, ch)
                                    .toAlignedRect());
    }
}

// Receives the keys that the focused card leaves unhandled. Left and Right walk the flat list, so
// Right at the end of a row goes to the start of the next. Up and Down move by a whole row: with 7
// cards in 3 columns, Down from 3 reaches 6, while Down from 4 gives 7, which is out of range, and
// the event goes on to the parent.
void GamesGrid::keyPressEvent(QKeyEvent* e) {
    int at = -1;
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards[i]->hasFocus()) at = i;
    int to = -1;
    if (at >= 0) {
        switch (e->key()) {
        case Qt::Key_Left: to = at - 1; break;
        case Qt::Key_Right: to = at + 1; break;
        case Qt::Key_Up: to = at - m_columns; break;
        case Qt::Key_Down: to = at + m_columns; break;
        default: break;
        }
    }
    if (to >= 0 && to < m_cards.size()) {
        m_cards[to]->setFocus(Qt::TabFocusReason);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- page

GamesPage::GamesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"gamesPage"_s);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    TovraScrollBehavior::apply(m_scroll);

    QList<QWidget*> items;
    // Rows inset by the page's side padding; the grids take the full width.
    auto padded = [this](QWidget* child) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(20, 0, 20, 0);
        h->addWidget(child);
        // Kept so that relayout() can replace the initial 20 px with the current side padding.
        m_padded.append(h);
        return row;
    };
    items.append(padded(new TovraPageTitle(u"游戏"_s)));
    auto gap = [](int h) {
        auto* w = new QWidget;
        w->setFixedHeight(h);
        return w;
    };
    items.append(gap(28));
    for (const GamesGroup& group : gamesPageGroups()) {
        QList<GameCardData> rows;
        QList<GamesPageCard*> cards;
        // A key without a catalog entry is left out of both lists, so the header's count always
        // agrees with the cards in the grid.
        for (const QString& key : group.keys)
            if (const std::optional<GameCardData> row = catalogEntry(key)) {
                rows.append(*row);
                cards.append(new GamesPageCard(*row));
            }
        auto* header = new GamesGroupHeader(group.name, rows);
        auto* grid = new GamesGrid(cards);
        grid->setObjectName(u"gamesGrid:"_s + group.name);
        m_headers.append(header);
        m_grids.append(grid);
        items.append(padded(header));
        // The grid keeps the 14 px above and the 40 px below as room for
        // its cards' shadows.
        items.append(grid);
    }
    TovraStagger::Options o;
    o.rise = 10;
    o.itemMs = 220;
    o.stepMs = 28;
    m_body = new TovraStagger(items, o);
    m_body->setAutoFillBackground(false);
    m_scroll->setWidget(m_body);
    // Repeated on purpose: QScrollArea::setWidget() turns auto-fill on for the widget it takes,
    // which would cover the page's background.
    m_body->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TovraBackground(m_scroll, QColor(0, 0, 0, 0)));
    relayout();
}

GamesPageCard* GamesPage::card(const QString& key) const { return findChild<GamesPageCard*>(u"gameCard:"_s + key); }

// Without a scope, as before the first show or after the scope is destroyed, the window's width
// stands in.
double GamesPage::layoutWidth() const {
    if (m_scope) return m_scope->layout().width;
    return window() ? window()->width() : width();
}

bool GamesPage::hasRail() const { return m_scope && m_scope->layout().hasSideNav; }
bool GamesPage::isDual() const { return m_scope && m_scope->layout().isDuo; }

GamesPageInsets GamesPage::insets() const { return gamesPageInsets(layoutWidth(), hasRail()); }

void GamesPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Looked up on each show, because the page may have been given another parent since. The old
    // scope is disconnected first, so that only the current one triggers a relayout.
    TovraLayoutScope* scope = TovraLayoutScope::maybeOf(this);
    if (scope != m_scope) {
        if (m_scope) disconnect(m_scope, nullptr, this, nullptr);
        m_scope = scope;
        if (m_scope) connect(m_scope, &TovraLayoutScope::changed, this, [this] { relayout(); });
    }
    relayout();
}

void GamesPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void GamesPage::relayout() {
    const double w = layoutWidth();
    const GamesPageInsets in = insets();
    // Rounded once and used for both the padded rows and the grids, so headers and cards share the
    // same left edge.
    const int side = int(std::round(in.side));
    // Below the window's title band.
    if (QLayout* l = m_body->layout())
        l->setContentsMargins(0, int(std::round(in.top)) + TovraWindowInsets::top(), 0, int(std::round(in.bottom)));
    for (QHBoxLayout* h : m_padded) h->setContentsMargins(side, 0, side, 0);
    const int cols = gamesGridColumns(w, isDual());
    const GameCardMetrics m = gameCardMetrics(hasRail(), isDual(), m_scope ? m_scope->layout().width : w);
    for (GamesGrid* g : m_grids) {
        g->setInsets(side, 14, 40);
        g->setColumns(cols);
        // Comes after the insets and columns, so the titles are elided for the cards' new widths.
        for (GamesPageCard* c : g->cards()) c->setMetrics(m);
    }
}
