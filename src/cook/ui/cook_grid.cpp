// The recipe grid, its cards and the side navigation of wide windows.
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "cook/recipe_list.h"
#include "cook/ui/cook_controls.h"
#include "cook/ui/cook_page.h"
#include "cook/ui/cook_views.h"
#include "theme/color_math.h"
#include "theme/glass.h"
#include "theme/shadow_painter.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/brand_logo.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/pull_refresh.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace CookGridUi {

// The fraction is rounded to the 0 to 255 scale: 0.12 gives 30.6, so 31, and 0.22 gives 56.1, so
// 56.
QColor gridAlpha(const QColor& c, double a) { return ColorMath::withAlpha(c, int(std::lround(a * 255))); }

// How far shadows reach beyond their box, for the repaint test.
struct CookGridShadowReach {
    // Takes three sigma of the blur, the spread and the larger of the two offsets, and keeps the
    // largest sum in the list. A sigma of 4, a spread of 2 and an offset of (0, 6) give 12 + 2 + 6
    // = 20. The same margin is used on each side: too much costs a needless repaint, too little
    // would leave a shadow cut off. An empty list gives 0.
    static QMarginsF of(const TovraShadows& list) {
        double m = 0;
        for (const TovraShadow& s : list) m = std::max(m, std::ceil(TovraShadowPainter::sigmaFor(s.blur) * 3) + s.spread +
                                                              std::max(std::abs(s.offset.x()), std::abs(s.offset.y())));
        return QMarginsF(m, m, m, m);
    }
};

// One entry of the side navigation: icon and label, filled when selected.
class CookSideEntry : public Pressable {
public:
    CookSideEntry(const QString& icon, const QString& label, bool selected) : m_icon(icon), m_label(label), m_selected(selected) {
        PressableStyle st;
        st.pressedScale = 0.96;
        st.radius = 14;
        st.hoverShadow = false;
        st.hoverLift = 0;
        setStyle(st);
        setActive(true);
        setFixedHeight(48);
        setAccessibleName(label);
    }
    void setSelected(bool on) {
        // sync() calls this on each entry whenever it runs, so an entry whose state stays the same
        // leaves here without a repaint.
        if (on == m_selected) return;
        m_selected = on;
        update();
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(gridAlpha(c.ink, 0.12));
            p.drawRoundedRect(QRectF(rect()), 14, 14);
        }
        // The icon takes 14 to 32 across and is centred in height, at y 15 for an entry 48 high.
        // The text starts at 44 and ends 6 short of the right edge.
        AppIcon::paint(p, QRectF(14, (height() - 18) / 2.0, 18, 18), strokeSvg(m_icon, 2), m_selected ? c.ink : c.inkSoft);
        const TovraTextStyle st = TovraContext::body(c, {.color = m_selected ? c.ink : c.ink2, .size = 14, .weight = 700});
        p.setFont(st.font());
        p.setPen(st.color);
        p.drawText(QRectF(44, 0, width() - 50, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

private:
    QString m_icon;
    QString m_label;
    bool m_selected;
};

}  // namespace CookGridUi

using namespace CookGridUi;

// ---------------------------------------------------------------- side navigation

CookSideNav::CookSideNav(CookPage* page, QWidget* parent) : QWidget(parent), m_page(page) {
    setObjectName(u"cook-side-nav"_s);
    setFixedWidth(kWidth);
    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(12, 14, 12, 16);
    col->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* back = new TovraGlassIconButton(strokeSvg(CookIcons::back(), 2.2), u"返回"_s, 34);
    back->setObjectName(u"cook-side-back"_s);
    connect(back, &Pressable::activated, this, [this] { m_page->back(); });
    m_back = back;
    head->addWidget(back);
    head->addWidget(new TovraLogo(38, 114));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(new TovraLabel(u"食谱日记"_s, TovraLabel::heading(18)));
    titles->addWidget(new TovraLabel(u"SIMMERA"_s, TovraLabel::body(9, [](const TovraColors& c) { return c.inkSoft; }, 700)));
    head->addLayout(titles, 1);
    col->addLayout(head);
    col->addSpacing(8);
    col->addWidget(new TovraDivider);
    col->addSpacing(8);
    for (const QString& key : CookPageRules::sideOrder()) {
        // The result of tabIndex() is used as an index without a check, so a key added to
        // sideOrder() must have its tab too.
        const auto& t = CookPageRules::tabs()[CookPageRules::tabIndex(key)];
        auto* e = new CookSideEntry(t.icon, t.label, false);
        e->setObjectName(u"cook-side:"_s + key);
        // The key is captured by value: the loop's reference is gone by the time an entry is
        // tapped.
        connect(e, &Pressable::activated, this, [this, key] { m_page->switchTab(key); });
        col->addWidget(e);
        m_entries.insert(key, e);
    }
    col->addStretch(1);
    auto* foot = new TovraLabel(u"把喜欢的味道，一页页收好。"_s, TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
    foot->setWordWrap(true);
    col->addWidget(foot);
    auto* panel = new TovraGlassPanel(inner, AppRadii::card());
    panel->setPadding(QMargins(0, 0, 0, 0));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(12, 12, 8, 12);
    l->addWidget(panel);
    // The entries were made unselected, so the current state is taken over once they are all in
    // m_entries.
    sync();
}

void CookSideNav::sync() {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // The food entry follows foodOpen() and not tab(); the others light up when their key
        // equals the page's tab.
        const bool on = it.key() == u"food" ? m_page->foodOpen() : it.key() == m_page->tab();
        // The map holds plain Pressable pointers, but the constructor puts nothing except
        // CookSideEntry objects in it, which is what makes this cast valid. Another kind of entry
        // would break it.
        static_cast<CookSideEntry*>(it.value())->setSelected(on);
    }
}

// An unknown key gives null, as the map returns its default value.
Pressable* CookSideNav::entry(const QString& key) const { return m_entries.value(key); }

// ---------------------------------------------------------------- card

CookRecipeCard::CookRecipeCard(CookPage* page, const Recipe& r, bool square, double w, QWidget* parent)
    : TovraCard(nullptr, parent), m_page(page), m_recipe(r), m_square(square) {
    setObjectName(u"cook-card:"_s + r.id);
    setAccessibleName(r.name);
    setPadding(QMargins(0, 0, 0, 0));
    setClipChild(true);
    setTappable(true);
    PressableStyle st = pressableStyle();
    // The style is read first and written back, so just the press scale changes and the card keeps
    // its other settings.
    st.pressedScale = 0.96;
    setStyle(st);
    setPlainAtRest(true);
    const QStringList pinned = PrefsCook::pinned();

    auto* body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* top = new QWidget;
    top->setAttribute(Qt::WA_TranslucentBackground);
    top->setFixedSize(int(w), int(w));
    m_cover = new CookCoverArt(r, AppRadii::small(), 540, top);
    // The cover stands 8 in from the left, top and right and reaches down to the edge of its
    // square. With w = 170 it is 154 by 162, from y 8 to 170. The lower bound of 0 keeps a very
    // narrow cell from asking for a negative size.
    m_cover->setGeometry(8, 8, std::max(0, int(w) - 16), std::max(0, int(w) - 8));
    // syncHiddenCover() reaches just the cards that exist at that moment. A card built by
    // scrolling while its cover is hidden has to read the state here, or the cover would show.
    m_cover->setHiddenCover(page->hiddenCoverId() == r.id);
    // In the own grid the owner pill sits at the left and appears just when fromOwner is set,
    // since the right corner is taken by the visibility chip. In the square the owner has that
    // right corner.
    if (!square && !r.fromOwner.isEmpty()) {
        QWidget* pill = cookOwnerPill(r, page->userName(), CookList::ownerPillMaxWidth(w));
        pill->setParent(m_cover);
        pill->adjustSize();
        pill->move(6, 6);
    }
    QWidget* corner = nullptr;
    if (square) {
        corner = cookOwnerPill(r, page->userName(), 126);
    } else {
        const bool pub = r.visibility == u"public";
        auto* text = new CookPill(CookList::visibilityChip(r),
                                  {.text = pub ? CookColor([](const TovraColors& c) { return c.accentInk; })
                                               : CookColor([](const TovraColors& c) { return c.inkSoft; }),
                                   .size = 9, .weight = 600, .padH = 0, .padV = 0});
        auto* chip = new CookPillBox(pub ? std::optional<CookColor>([](const TovraColors& c) { return gridAlpha(c.accent, 0.22); })
                                         : std::nullopt);
        auto* cl = new QHBoxLayout(chip);
        cl->setContentsMargins(8, 3, 8, 3);
        cl->addWidget(text);
        chip->setObjectName(u"cook-visibility"_s);
        corner = chip;
    }
    corner->setParent(m_cover);
    corner->adjustSize();
    // The position below is worked out from the corner's width, so the size must be settled first:
    // limit the width, adjust, then move. On a cover 154 wide, a chip 50 wide goes to x = 98,
    // which leaves 6 at the right.
    corner->setMaximumWidth(square ? 126 : 80);
    corner->adjustSize();
    corner->move(m_cover->width() - corner->width() - 6, 6);
    col->addWidget(top);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(10, 8, 10, 10);
    texts->setSpacing(2);
    // The cell less the text margins of 10 on either side: 170 gives 150. The lines below are both
    // cut at this width and fixed to it, so a long title ends in an ellipsis and does not widen
    // the card.
    const double tw = std::max(0.0, w - 20);
    m_title = new CookPill(CookList::cardTitle(r, pinned),
                           {.text = [](const TovraColors& c) { return c.ink; }, .size = 16, .padH = 0, .padV = 0,
                            .maxWidth = tw, .heading = true, .align = Qt::AlignLeft | Qt::AlignVCenter});
    m_title->setFixedWidth(int(tw));
    texts->addWidget(m_title);
    const QString meta = CookList::metaLine(r);
    if (!meta.isEmpty()) {
        auto* m = new CookPill(meta, {.text = [](const TovraColors& c) { return c.inkSoft; }, .size = 9, .padH = 0, .padV = 0,
                                      .maxWidth = tw, .align = Qt::AlignLeft | Qt::AlignVCenter});
        m->setFixedWidth(int(tw));
        texts->addWidget(m);
    }
    // Calories of 0 count as not given and add no line.
    if (r.calories > 0) {
        auto* cal = new CookPill(CookList::caloriesLine(r), {.text = [](const TovraColors& c) { return c.accentInk; }, .size = 9,
                                                             .weight = 700, .padH = 0, .padV = 0, .maxWidth = tw,
                                                             .align = Qt::AlignLeft | Qt::AlignVCenter});
        cal->setFixedWidth(int(tw));
        texts->addWidget(cal);
    }
    // The card's height is fixed, so a missing meta or calories line leaves room over; the stretch
    // collects it at the bottom and the title stays where it is on the neighbouring cards.
    texts->addStretch(1);
    col->addLayout(texts, 1);
    setChild(body);
    // The square for the cover plus 76 for the texts, cut to whole pixels: w = 170.5 gives 170 by
    // 246. A card does not adapt to another width; the canvas builds new ones.
    setFixedSize(int(w), int(w + 76));

    connect(this, &Pressable::activated, this, [this] {
        // The cover's place is asked for at the tap and not stored, as the card may have been
        // scrolled or moved since it was built.
        m_page->openDetail(m_recipe, m_square ? u"square"_s : u"mine"_s, coverRect());
    });
    // Deleting by a long press is limited to one's own recipes in the own grid; in the square even
    // one's own card does not react to it.
    if (!square && r.mine) {
        setLongPressEnabled(true);
        connect(this, &Pressable::longPressed, this, [this] { m_page->deleteRecipe(m_recipe); });
    }
}

std::optional<QRectF> CookRecipeCard::coverRect() const {
    // No place is given for a card that is not on screen, or for one so narrow that the 8 on each
    // side of the cover would use up its width. Callers must handle the empty result.
    if (!isVisible() || width() <= 16) return std::nullopt;
    const QPoint g = mapToGlobal(QPoint(0, 0));
    // The rectangle is in global coordinates, so it can be used outside the scroll area the card
    // lives in.
    return CookList::coverRectOf(QRectF(QPointF(g), QSizeF(size())));
}

QString CookRecipeCard::titleText() const { return m_title->text(); }

// ---------------------------------------------------------------- grid

class CookGridCanvas : public QWidget {
public:
    CookGridCanvas(CookGridView* view, CookPage* page) : m_view(view), m_page(page) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setRecipes(const QList<Recipe>& list, bool square) {
        m_list = list;
        m_square = square;
        // Cards are kept by position and hold their own copy of a recipe. With a new list the same
        // position may mean another recipe, so none of the old cards can be reused.
        dropCards();
        relayout();
    }
    void relayout() {
        // The width comes from the parent, which is the viewport once the canvas is in the scroll
        // area. The canvas's own width is the result of this method and cannot serve as its input.
        const double vw = parentWidget() ? parentWidget()->width() : width();
        m_metrics = CookList::gridFor(vw);
        // Rounds up to whole rows: 7 recipes in 3 columns give (7 + 2) / 3 = 3. The column count
        // must be at least 1.
        const int rows = int((m_list.size() + m_metrics.columns - 1) / m_metrics.columns);
        // The gap of 10 lies between rows, so the last one is taken off again. Three rows of 246
        // give 3 × 256 - 10 = 758, and with the 4 above and 96 below the canvas is 858 high. An
        // empty list gives 0 and not -10.
        const double h = rows > 0 ? rows * (m_metrics.cellHeight + 10) - 10 : 0;
        // Cards are built in whole pixels, so widths are compared that way too. A change from
        // 170.2 to 170.6 keeps the cards, and materialize() just moves them.
        const int cw = int(m_metrics.cellWidth);
        // A change of size or columns builds the cards anew where they now go.
        if (cw != m_builtWidth || m_metrics.columns != m_builtColumns) {
            dropCards();
            m_builtWidth = cw;
            m_builtColumns = m_metrics.columns;
        }
        setFixedSize(int(vw), int(std::ceil(4 + h + 96)));
        materialize();
    }
    // Later: a card's own tap may be what rebuilt the grid.
    void dropCards() {
        for (CookRecipeCard* c : std::as_const(m_cards)) {
            // Hidden at once, because the deferred delete would otherwise leave the old cards
            // visible over the new ones until the event loop runs.
            c->hide();
            c->deleteLater();
        }
        if (!m_cards.isEmpty()) update();  // their shadows
        m_cards.clear();
    }
    // Keeps cards just for the rows near the visible part: half a viewport above and below is
    // built, and a card goes once it is more than one row beyond that. The extra row keeps a small
    // scroll back and forth from deleting and building the same cards again. It runs on each
    // scroll step, so it must stay cheap when nothing changes.
    void materialize() {
        if (m_list.isEmpty() || !parentWidget()) return;
        QScrollArea* area = m_view->scrollArea();
        const int top = area->verticalScrollBar()->value();
        // A viewport that has not been laid out yet counts as 400 high, so the first cards are
        // built all the same.
        const int vh = std::max(area->viewport()->height(), 400);
        const double rowH = m_metrics.cellHeight + 10;
        // With top = 1000, a viewport of 800 and rows of 256, first is 596 / 256, so 2, and last
        // is 2200 / 256, so 8. Cards in rows 1 to 9 are kept.
        const int first = std::max(0, int((top - vh / 2 - 4) / rowH));
        const int last = int((top + vh + vh / 2) / rowH);
        const int cols = m_metrics.columns;
        for (auto it = m_cards.begin(); it != m_cards.end();) {
            const int row = it.key() / cols;
            if (row < first - 1 || row > last + 1) {
                it.value()->hide();
                it.value()->deleteLater();
                // The geometry can still be read here because deleteLater() leaves the card alive
                // until the event loop runs.
                update(QRect(it.value()->geometry()).adjusted(-40, -40, 40, 40));  // its shadow
                it = m_cards.erase(it);
            } else {
                ++it;
            }
        }
        // Every card stands where the current columns put it.
        for (auto it = m_cards.begin(); it != m_cards.end(); ++it)
            it.value()->move(int(10 + (it.key() % cols) * (m_metrics.cellWidth + 10)), int(4 + (it.key() / cols) * rowH));
        for (int row = first; row <= last; ++row)
            for (int c = 0; c < cols; ++c) {
                // The reverse of the division and remainder used for the row and column above.
                // Position 7 in 3 columns is row 2, column 1; with cells of 170 by 246 that is x =
                // 190, y = 516.
                const int i = row * cols + c;
                // The last row may be partly filled, and the range may reach past the end of the
                // list; both stop here.
                if (i >= m_list.size()) break;
                if (m_cards.contains(i)) continue;
                auto* card = new CookRecipeCard(m_page, m_list[i], m_square, m_metrics.cellWidth, this);
                card->move(int(10 + c * (m_metrics.cellWidth + 10)), int(4 + row * rowH));
                // The canvas watches its cards' key presses, which is how eventFilter() below
                // moves the focus with the arrows.
                card->installEventFilter(this);
                card->show();
                m_cards.insert(i, card);
            }
        scheduleRegister();
    }
    void scheduleRegister() {
        // Scrolling and relayout can run materialize() many times in one go; the flag folds these
        // into one registration.
        if (m_registerQueued) return;
        m_registerQueued = true;
        // A zero timer waits for the event loop, so the places are read after the current round of
        // moves and resizes. With the canvas as context, the call is dropped if the canvas is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            m_registerQueued = false;
            if (!isVisible()) return;
            for (CookRecipeCard* card : std::as_const(m_cards))
                if (const auto r = card->coverRect()) m_page->registerCover(CookList::coverKey(card->recipe().id, m_square), *r);
        });
    }
    // Looks among the built cards, so null can also mean that the recipe is in the list but too
    // far from the visible part.
    CookRecipeCard* cardFor(const QString& id) const {
        for (CookRecipeCard* c : m_cards)
            if (c->recipe().id == id) return c;
        return nullptr;
    }
    QList<CookRecipeCard*> cards() const {
        QList<CookRecipeCard*> out;
        // The map is sorted by position, so the cards come in reading order.
        for (auto it = m_cards.begin(); it != m_cards.end(); ++it) out.append(it.value());
        return out;
    }
    const CookList::GridMetrics& metrics() const { return m_metrics; }

protected:
    // The cards' shadows, under all of them, following a pressed or lifted card.
    void paintEvent(QPaintEvent* e) override {
        if (m_cards.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraShadows shadows = TovraFlatGlass::shadows(TovraContext::c(this).dark);
        const QMarginsF reach = CookGridShadowReach::of(shadows);
        for (CookRecipeCard* card : std::as_const(m_cards)) {
            if (card->isHidden()) continue;
            // Tests the card's box widened by the reach of its shadow. Testing the bare box would
            // skip a card whose shadow alone lies in the area to repaint, and leave a gap in it.
            if (!e->rect().intersects(QRectF(card->geometry()).marginsAdded(reach).toAlignedRect())) continue;
            // The card's own transform comes first, in its coordinates, and the shift to its place
            // second. The other way round, the scale of a pressed card would also shift its
            // position and the shadow would drift away from it.
            p.setTransform(card->contentTransform() * QTransform::fromTranslate(card->x(), card->y()));
            TovraShadowPainter::paint(p, card->contentRect(), card->radius(), shadows);
        }
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }
    // Arrows move the focus across the grid, row by row.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return QWidget::eventFilter(o, e);
        const int key = static_cast<QKeyEvent*>(e)->key();
        const int cols = m_metrics.columns;
        // In 3 columns, Down from position 4 goes to 7 and Up to 1. Left and Right run on over the
        // row ends: Left from 3 goes to 2, the last card of the row above.
        const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -cols : key == Qt::Key_Down ? cols : 0;
        if (step == 0) return QWidget::eventFilter(o, e);
        int at = -1;
        if (auto* card = qobject_cast<CookRecipeCard*>(o))
            for (int i = 0; i < m_list.size(); ++i)
                if (m_list[i].id == card->recipe().id) at = i;
        const int next = at + step;
        // At either end of the list the key is still taken, so the focus stays where it is and the
        // arrow does not reach the scroll area as a scroll command.
        if (at < 0 || next < 0 || next >= m_list.size()) return true;
        if (!m_cards.contains(next)) {
            m_view->scrollToIndex(next);
            // Scrolling to the row normally builds it through valueChanged. When the bar already
            // stands at that value, or at its end, no signal comes, so the call is made here as
            // well.
            materialize();
        }
        if (CookRecipeCard* card = cardFor(m_list[next].id)) {
            card->setFocus(Qt::TabFocusReason);
            m_view->scrollArea()->ensureWidgetVisible(card, 0, 10);
        }
        return true;
    }

private:
    CookGridView* m_view;
    CookPage* m_page;
    QList<Recipe> m_list;
    bool m_square = false;
    // Keyed by position in m_list and holding just the cards built at the moment, so a missing key
    // says nothing about the list itself.
    QMap<int, CookRecipeCard*> m_cards;
    CookList::GridMetrics m_metrics;
    int m_builtWidth = -1;
    // No layout has 0 columns, so the first relayout() counts as a change and records the real
    // values.
    int m_builtColumns = 0;
    bool m_registerQueued = false;
};

CookGridView::CookGridView(CookPage* page, bool square, QWidget* parent) : QWidget(parent), m_page(page), m_square(square) {
    setObjectName(square ? u"cook-grid-square"_s : u"cook-grid-mine"_s);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The canvas sets its own size in relayout(); a scroll area that resized it would work against
    // that.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    TovraScrollBehavior::apply(m_scroll);
    m_canvas = new CookGridCanvas(this, page);
    m_scroll->setWidget(m_canvas);
    // Comes after setWidget(), which turns background filling on for the widget it is given.
    m_canvas->setAutoFillBackground(false);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_canvas->materialize(); });
    // The viewport can change its width while the view keeps its own, for example when the scroll
    // bar appears, and the columns depend on the viewport.
    m_scroll->viewport()->installEventFilter(this);
    // Pulled down at the top: the own list loads again, the square is fetched.
    m_pull = new TovraPullRefresh(this, m_scroll);
    connect(m_pull, &TovraPullRefresh::refreshRequested, this, [this] {
        // Page and pull indicator may both be gone before the loading ends, so they are held by
        // guarded pointers and tested again when used.
        QPointer<TovraPullRefresh> pull(m_pull);
        QPointer<CookPage> page(m_page);
        const bool square = m_square;
        // The values are passed as parameters and not captured: a coroutine copies its parameters
        // into its frame, while captures live in the lambda object, which is gone at the end of
        // this statement, long before the loading finishes.
        [](QPointer<CookPage> page, QPointer<TovraPullRefresh> pull, bool square) -> QCoro::Task<> {
            if (page) {
                QCoro::Task<> run = square ? page->ensureSquare() : page->load();
                co_await std::move(run);
            }
            // Runs also when the page was already gone and nothing was loaded, so the indicator
            // does not keep turning.
            if (pull) pull->finish();
        }(page, pull, square);
    });
    // Last, because it uses the canvas, the scroll area and the pull indicator made above.
    refresh();
}

void CookGridView::refresh() {
    const QList<Recipe>& list = m_square ? m_page->square() : m_page->recipes();
    m_pinned = PrefsCook::pinned();
    m_shown = CookList::shown(list, m_page->category(), m_page->query(), m_square, m_pinned);
    m_canvas->setRecipes(m_shown, m_square);
    // Empty means there are cards to show. In the own grid "none" stands for no recipes at all and
    // "nomatch" for a category or search that leaves nothing. The empty state is replaced just
    // when this word changes, so typing on in a search without hits keeps the same widget.
    const QString kind = m_shown.isEmpty() ? (m_square ? u"square"_s : list.isEmpty() ? u"none"_s : u"nomatch"_s) : QString();
    if (kind != m_emptyKind) {
        // Let go at once: the pointer would hold until the deferred delete,
        // and the grid below would stay hidden behind a state that is gone.
        if (QWidget* gone = m_empty.data()) {
            gone->hide();
            gone->deleteLater();
            m_empty = nullptr;
        }
        m_emptyKind = kind;
        if (!kind.isEmpty()) {
            const CookList::EmptyState e = CookList::emptyStateFor(m_square, !list.isEmpty());
            QPointer<CookPage> page(m_page);
            TovraEmptyState::Args a{.icon = CookIcons::forkKnife(), .title = e.title, .hint = e.hint, .actionLabel = e.action};
            // The action is set just when there is a label for it. It holds a guarded pointer
            // because it is stored in the empty state's arguments and runs later.
            if (!e.action.isEmpty()) a.action = [page] {
                if (page) page->newRecipe();
            };
            m_empty = new TovraEmptyState(a, this);
            m_empty->setObjectName(u"cook-grid-empty"_s);
            m_empty->show();
        }
    }
    m_scroll->setVisible(m_empty.isNull());
    // A newly made empty state is stacked above its older siblings, so the pull indicator is
    // brought back to the front.
    m_pull->raise();
    // The view's size has not changed, so no resize event would come to place a new empty state;
    // the handler is called by hand with null.
    resizeEvent(nullptr);
}

bool CookGridView::eventFilter(QObject* o, QEvent* e) {
    // The event is not consumed: the base filter's answer is returned and the viewport handles its
    // resize as usual.
    if (o == m_scroll->viewport() && e->type() == QEvent::Resize) m_canvas->relayout();
    return QWidget::eventFilter(o, e);
}

void CookGridView::resizeEvent(QResizeEvent* e) {
    if (e) QWidget::resizeEvent(e);
    m_scroll->setGeometry(rect());
    m_canvas->relayout();
    if (m_empty) {
        const QSize hint = m_empty->sizeHint();
        // At least 280 wide if the view allows it, with 16 kept free on either side. A view 360
        // wide and a hint of 240 give min(328, 280) = 280, placed at x = 40.
        const int w = std::min(width() - 32, std::max(hint.width(), 280));
        m_empty->setGeometry((width() - w) / 2, 32, w, hint.height());
    }
}

int CookGridView::columns() const { return m_canvas->metrics().columns; }
double CookGridView::cellWidth() const { return m_canvas->metrics().cellWidth; }
CookRecipeCard* CookGridView::cardFor(const QString& id) const { return m_canvas->cardFor(id); }
QList<CookRecipeCard*> CookGridView::builtCards() const { return m_canvas->cards(); }

void CookGridView::scrollToIndex(int i) {
    const auto& m = m_canvas->metrics();
    // The division is guarded because the metrics may still hold their start values.
    const int row = i / std::max(1, m.columns);
    // The same sum as the y position in materialize(): position 7 in 3 columns with cells 246 high
    // gives 4 + 2 × 256 = 516. Near the end of the list the bar stops at its maximum, and the row
    // stands lower than the top.
    m_scroll->verticalScrollBar()->setValue(int(4 + row * (m.cellHeight + 10)));
}

void CookGridView::syncHiddenCover() {
    // Sets both states in one pass, so the cover hidden before is shown again in the same call
    // that hides the new one.
    for (CookRecipeCard* c : m_canvas->cards()) c->cover()->setHiddenCover(m_page->hiddenCoverId() == c->recipe().id);
}
