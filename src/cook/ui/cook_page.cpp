/*
 * Drives the cooking screen from one set of page state: the selected tab, the open recipe, the
 * loaded lists and the load flags. Handlers change that state and then call rebuild(), which
 * derives the header, chips, tab bar and body from it and replaces the body widget when its key
 * changes. load() fetches the user's lists, applyLoaded() installs them, and ensureSquare()
 * follows with the square list; m_loadGen ties each reply to the load it belongs to. Coroutines
 * that touch the page after a wait test a QPointer to it first. openDetail() and closeDetail()
 * rebuild to the destination view, then fly a picture of the cover across it.
 */
#include "cook/ui/cook_page.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "account/ui/login_page.h"
#include "cook/cook_timer.h"
#include "cook/recipe_detail.h"
#include "cook/recipe_list.h"
#include "cook/ui/cook_controls.h"
#include "cook/ui/cook_seams.h"
#include "cook/ui/cook_views.h"
#include "cook/ui/food_sheet.h"
#include "services/api.h"
#include "state/app_state.h"
#include "theme/breakpoints.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/layout_scope.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/failure_text.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/app_toast.h"
#include "widgets/brand_logo.h"
#include "widgets/cover_flight.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/glass_tab_bar.h"
#include "widgets/modal.h"
#include "widgets/motion_views.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"
#include "widgets/window_insets.h"

using namespace Qt::StringLiterals;

namespace CookPageUi {

QColor pageAlpha(const QColor& c, double a) { return ColorMath::withAlpha(c, int(std::lround(a * 255))); }

// Keeps the order of CookPageRules::tabs(), because the bar reports a plain index and the
// constructor uses it to look up the key in that same list.
QList<GlassTab> pageTabs() {
    QList<GlassTab> out;
    for (const auto& t : CookPageRules::tabs())
        out.append({.label = t.label, .svg = t.icon, .semanticLabel = t.label, .key = u"cook-tab:"_s + t.key});
    return out;
}

// The name doubles as the page's sign-in marker: nullopt means nobody is signed in, and onApp()
// compares it with the stored copy to notice a change of user.
std::optional<QString> pageUserName() {
    const auto& u = AppState::instance().user();
    return u ? std::optional<QString>(u->name) : std::nullopt;
}

QWidget* pageCentered(QWidget* child, int maxWidth) {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 0, 16, 0);
    child->setMaximumWidth(maxWidth);
    row->addWidget(child);
    return w;
}

}  // namespace CookPageUi

using namespace CookPageUi;

CookPage::CookPage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"CookPage"_s);
    m_shopping = std::make_unique<ShoppingList>(ShoppingList::Sender{}, [this](const QString& t) { AppToast::show(this, t); });
    m_fridge = std::make_unique<FridgeList>(FridgeList::Sender{}, [this](const QString& t) { AppToast::show(this, t); });
    // The views exist only while they are the current body, so each change looks the view up again
    // instead of holding a pointer; with another body up the change is picked up when that view is
    // next built.
    connect(&m_shopping->notifier(), &Notifier::changed, this, [this] {
        if (auto* v = shoppingView()) v->refresh();
    });
    connect(&m_fridge->notifier(), &Notifier::changed, this, [this] {
        if (auto* v = findView()) v->refresh();
    });

    auto* frame = new QWidget;
    m_row = new QHBoxLayout(frame);
    // Everything below the window's title band; the background runs under it.
    m_row->setContentsMargins(0, TovraWindowInsets::top(), 0, 0);
    m_row->setSpacing(0);
    m_side = new CookSideNav(this);
    m_row->addWidget(m_side);

    // Holds the content column and is also the parent of the floating tab bar, so the bar's
    // position is worked out against this widget and not the whole page.
    auto* stackArea = new QWidget;
    stackArea->setObjectName(u"cook-stack"_s);
    auto* centre = new QHBoxLayout(stackArea);
    centre->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    centre->addWidget(m_content, 1);
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_topGap = new QWidget;
    col->addWidget(m_topGap);

    m_topBar = new QWidget;
    auto* head = new QHBoxLayout(m_topBar);
    head->setContentsMargins(16, 0, 16, 10);
    head->setSpacing(10);
    m_back = new TovraGlassIconButton(strokeSvg(CookIcons::back(), 2.2), u"返回"_s, 36);
    m_back->setObjectName(u"cook-back"_s);
    connect(m_back, &Pressable::activated, this, &CookPage::back);
    head->addWidget(m_back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new TovraLabel(QString(), TovraLabel::heading(20));
    m_title->setObjectName(u"cook-title"_s);
    // Ignored makes the layout disregard the text's own width, so a long recipe name cannot push
    // the buttons out or widen the page; the label takes the space that is left.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle = new TovraLabel(QString(), TovraLabel::body(9, [](const TovraColors& c) { return c.accentInk; }, 700, 1));
    m_subtitle->setObjectName(u"cook-subtitle"_s);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    head->addLayout(titles, 1);
    m_new = new CookGlassButton(CookGlassButton::iconText({}, u"＋ 新食谱"_s, 12, [](const TovraColors& c) { return c.ink; }, 700),
                                {.tint = [](const TovraColors& c) { return pageAlpha(c.ink, 0.18); }, .height = 38,
                                 .padding = QMargins(16, 0, 16, 0), .label = u"新食谱"_s});
    m_new->setObjectName(u"cook-new"_s);
    connect(m_new, &Pressable::activated, this, [this] { newRecipe(); });
    head->addWidget(m_new);
    col->addWidget(m_topBar);

    m_searchRow = new QWidget;
    auto* sr = new QVBoxLayout(m_searchRow);
    sr->setContentsMargins(16, 0, 16, 4);
    sr->setSpacing(6);
    m_search = new TovraTextField(u"搜食谱 / 标签 / 食材"_s, u"search"_s);
    m_search->setObjectName(u"cook-search"_s);
    m_search->setFixedHeight(44);
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, &CookPage::setQuery);
    sr->addWidget(m_search);
    auto* chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipScroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    chipScroll->setFixedHeight(48);
    m_chips = chipScroll;
    m_chips->setObjectName(u"cook-chips"_s);
    sr->addWidget(m_chips);
    col->addWidget(m_searchRow);

    m_bodyHost = new QWidget;
    m_bodyHost->setObjectName(u"cook-body"_s);
    // Body views are not in a layout, since two of them overlap during a switch. The filter
    // resizes them by hand when the host changes size.
    m_bodyHost->installEventFilter(this);
    col->addWidget(m_bodyHost, 1);
    m_row->addWidget(stackArea, 1);
    m_railHost = new QWidget;
    auto* rl = new QVBoxLayout(m_railHost);
    rl->setContentsMargins(0, 0, 0, 0);
    m_railHost->hide();
    m_row->addWidget(m_railHost);

    auto* background = new TovraBackground(frame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);

    // Parented to stackArea but left out of its layout, so it lies over the content without taking
    // height from it. placeBar() sets its geometry.
    m_bar = new GlassTabBar(pageTabs(), 0, false, stackArea);
    m_bar->setObjectName(u"cook-tab-bar"_s);
    connect(m_bar, &GlassTabBar::changed, this, [this](int i) {
        const auto& t = CookPageRules::tabs();
        // The index is checked before use, and a key may lead to something other than a tab
        // change: "food" opens a sheet.
        if (i >= 0 && i < t.size()) switchTab(t[i].key);
        // The bar shows the state, not the tap ("吃什么" keeps the tab).
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    // Resizes of this area have to move the bar, which no layout does.
    stackArea->installEventFilter(this);

    // One progress value from 0 to 1 drives both views of a switch; easing is applied here,
    // separately for fade and slide. It starts at 1, the state of a finished switch.
    m_switch = new MotionValue(this, [this] {
        const double t = std::clamp(m_switch->value(), 0.0, 1.0);
        const double slide = TovraCurves::easeOutCubic().valueForProgress(t);
        if (m_bodyView) {
            // The new view starts 5% of its width to one side and comes to rest at 0. With a width
            // of 800 and direction 1 it moves from 40 to 0, while the outgoing view moves from 0
            // to -40.
            const double dx = m_switchSlides ? m_switchDir * 0.05 * m_bodyView->width() * (1 - slide) : 0;
            applyMotionLook(m_bodyView, {.opacity = TovraCurves::easeOut().valueForProgress(t), .offset = QPointF(dx, 0)});
        }
        if (m_outgoing) {
            const double dx = m_switchSlides ? -m_switchDir * 0.05 * m_outgoing->width() * slide : 0;
            applyMotionLook(m_outgoing, {.opacity = 1 - TovraCurves::easeIn().valueForProgress(t), .offset = QPointF(dx, 0)});
        }
    }, 1.0);

    connect(&AppState::instance(), &AppState::changed, this, &CookPage::onApp);
    // Must be set before rebuild(), which reads it to choose between the signed-in and signed-out
    // page. relayout() comes first as well, because rebuild() depends on m_duo.
    m_userName = pageUserName();
    relayout();
    rebuild();
    if (m_userName) load();
}

CookPage::~CookPage() = default;

// These four return null when the body is of another kind or there is none yet, so callers test
// the result each time. The pointer is good until the next rebuild() that replaces the body.
CookGridView* CookPage::gridView() const { return qobject_cast<CookGridView*>(m_bodyView.data()); }
CookDetailView* CookPage::detailView() const { return qobject_cast<CookDetailView*>(m_bodyView.data()); }
CookShoppingView* CookPage::shoppingView() const { return qobject_cast<CookShoppingView*>(m_bodyView.data()); }
CookFindView* CookPage::findView() const { return qobject_cast<CookFindView*>(m_bodyView.data()); }
bool CookPage::switching() const { return m_switch->isRunning(); }

// ---------------------------------------------------------------- app state and loading

void CookPage::onApp() {
    const std::optional<QString> name = pageUserName();
    // The signal covers app state in general; with the same user there is nothing to do, and
    // reloading here would throw the page back into loading for unrelated changes.
    if (name == m_userName) return;
    m_userName = name;
    if (!name) {
        // Outdates replies still on their way, for load() and ensureSquare() alike, so they cannot
        // refill the lists cleared below after sign-out.
        ++m_loadGen;
        m_recipes.clear();
        m_square.clear();
        m_shopping->reset({});
        m_fridge->reset({});
        m_loaded = false;
        m_loading = false;
        m_error.reset();
        m_detail.reset();
        m_flying = false;
        m_detailCoverHidden = false;
        m_hiddenCoverId.reset();
        rebuild();
        return;
    }
    load();
}

QCoro::Task<> CookPage::load() {
    if (!AppState::instance().signedIn()) co_return;
    QPointer<CookPage> self(this);
    // Each load takes a new number and a reply counts only while its number is current. If a retry
    // starts load 2 while load 1 is pending, reply 1 finds 1 != 2 and returns without touching
    // m_loading, which by then belongs to load 2.
    const int gen = ++m_loadGen;
    m_loading = true;
    m_error.reset();
    // Shows the loading state before the wait; m_loading and m_error have to be set by now, as
    // bodyFor() is given both.
    rebuild();
    try {
        const QJsonObject data = co_await Api::cookData();
        if (!self || gen != self->m_loadGen) co_return;
        applyLoaded(listOf<Recipe>(data.value(u"recipes"_s)), listOf<ShoppingItem>(data.value(u"shopping"_s)),
                    listOf<FridgeItem>(data.value(u"fridge"_s)), CookMerge::revisionOf(data.value(u"shoppingAt"_s)),
                    CookMerge::revisionOf(data.value(u"fridgeAt"_s)));
        // Not awaited: the square list arrives on its own time, and since ensureSquare() swallows
        // its errors, a failure there does not turn into the page error below.
        ensureSquare();
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        if (!self || gen != self->m_loadGen) co_return;
        m_error = CookPageRules::failureText(failureText(e));
        // Means that a first attempt has finished, not that it succeeded; the error is passed to
        // bodyFor() separately.
        m_loaded = true;
    }
    if (!self || gen != self->m_loadGen) co_return;
    m_loading = false;
    // applyLoaded() already rebuilt once, but with m_loading still true. This pass shows the
    // settled state, for success and failure both.
    rebuild();
}

void CookPage::applyLoaded(QList<Recipe> recipes, QList<ShoppingItem> shopping, QList<FridgeItem> fridge,
                           std::optional<qint64> shoppingAt, std::optional<qint64> fridgeAt) {
    // The reply carries the user's own recipes, so they are marked as such here. An owner that is
    // missing or only blanks, such as "  ", is replaced by the current user name.
    for (Recipe& r : recipes) {
        r.mine = true;
        if (!r.owner || r.owner->trimmed().isEmpty()) r.owner = m_userName;
    }
    m_recipes = std::move(recipes);
    m_shopping->reset(shopping, shoppingAt);
    m_fridge->reset(fridge, fridgeAt);
    m_loaded = true;
    // rebuild() keeps a grid whose key is unchanged and then only syncs its hidden cover, so new
    // recipes reach an existing grid through this call.
    if (auto* g = gridView()) g->refresh();
    rebuild();
    precacheCovers(m_recipes);
}

// Reads the load number without raising it, so it does not outdate the load that started it, yet
// its own reply is dropped after a newer load or a sign-out. On failure the previous square list
// stays as it was.
QCoro::Task<> CookPage::ensureSquare() {
    if (!AppState::instance().signedIn()) co_return;
    QPointer<CookPage> self(this);
    const int gen = m_loadGen;
    try {
        QList<Recipe> list = co_await Api::cookSquare();
        if (!self || gen != self->m_loadGen || !AppState::instance().signedIn()) co_return;
        m_square = std::move(list);
        ++m_squareLoads;
        // The other grid tab shows m_recipes, which this reply does not change.
        if (auto* g = gridView(); g && g->square()) g->refresh();
        rebuild();
        precacheCovers(m_square);
    } catch (...) {
    }
}

void CookPage::precacheCovers(const QList<Recipe>& list) {
    const QStringList urls = CookList::precacheUrls(list);
    if (urls.isEmpty()) return;
    QPointer<CookPage> self(this);
    // Waits for the next pass of the event loop so the caller finishes first. The lambda has its
    // own copy of the URLs, so the recipe list may change in between.
    QTimer::singleShot(0, this, [self, urls] {
        if (self) AppImage::precache(self, urls);
    });
}

void CookPage::openAuth() {
    QPointer<CookPage> self(this);
    // The login can finish after the page has gone, hence the guarded pointer. load() returns at
    // once if nobody is signed in, so the callback needs no test of its own.
    showAuthModal(this, [self] {
        if (self) self->load();
    });
}

// ---------------------------------------------------------------- tabs

void CookPage::switchTab(const QString& key) {
    // "food" is an action and not a place: m_tab keeps its value, so the page behind the sheet is
    // the tab the user came from.
    if (key == u"food") {
        openFoodDraw();
        return;
    }
    m_tab = key;
    m_detail.reset();
    m_category.clear();
    m_query.clear();
    {
        // clear() would emit textChanged and run setQuery() in the middle of the switch. m_query
        // has been emptied by hand above, so nothing is lost by blocking it.
        const QSignalBlocker block(m_search->lineEdit());
        m_search->lineEdit()->clear();
    }
    m_hiddenCoverId.reset();
    m_detailCoverHidden = false;
    m_flying = false;
    m_gridScroll.clear();
    rebuild();
    // Tapping the tab that is already open leaves the body key unchanged and the grid in place;
    // without this call it would still show the old category and query.
    if (auto* g = gridView()) g->refresh();
    if (key == u"square") ensureSquare();
}

QCoro::Task<> CookPage::openFoodDraw() {
    QPointer<CookPage> self(this);
    // rebuild() highlights the food tab while this flag is set, and it stays set until the picked
    // recipe has been opened.
    m_foodOpen = true;
    rebuild();
    std::optional<Recipe> picked;
    try {
        // An exception from the sheet counts as no pick: picked stays empty and the flow goes on
        // to reset the flag.
        picked = co_await showFoodSheet(this, m_recipes);
    } catch (...) {
    }
    if (!self) co_return;
    // Passes no start rect, so the detail opens without a cover flight.
    if (picked) co_await openDetail(*picked, u"mine"_s);
    if (!self) co_return;
    m_foodOpen = false;
    rebuild();
}

void CookPage::setCategory(const QString& value) {
    m_category = value;
    if (auto* g = gridView()) g->refresh();
    // The chosen category is part of the chip signature, so this redraws the chip row with the new
    // selection.
    rebuild();
}

// rebuild() does not read the query, so refreshing the grid is enough. An unchanged text returns
// early and saves a refresh.
void CookPage::setQuery(const QString& text) {
    if (text == m_query) return;
    m_query = text;
    if (auto* g = gridView()) g->refresh();
}

void CookPage::setFindSeg(const QString& seg) {
    // The segment goes into the view key through m_view.advance(), which is how rebuild() learns
    // of the change.
    m_findSeg = seg;
    rebuild();
}

void CookPage::dishItemsChanged() {
    if (auto* f = findView()) f->refresh();
}

// A later rect for the same key replaces the earlier one. closeDetail() needs an entry here to fly
// the cover; without one it closes the detail directly.
void CookPage::registerCover(const QString& coverKey, const QRectF& rect) { m_coverRects.insert(coverKey, rect); }

// Leaves in two steps: an open recipe is closed first, and the next call leaves the page.
void CookPage::back() {
    if (m_detail) {
        closeDetail();
        return;
    }
    popOrHome(this);
}

// ---------------------------------------------------------------- build

void CookPage::syncChips() {
    const bool show = m_userName && !m_detail && CookPageRules::gridTab(m_tab);
    const QList<CookList::CategoryChip> chips = CookList::categoryChips(m_tab == u"square" ? m_square : m_recipes);
    // Set before the early return below, since opening a recipe hides the row while the chips
    // themselves stay the same.
    m_chips->setVisible(show && !chips.isEmpty());
    // A plain text fingerprint: category "a" with chips a (3) and b (1) gives "a", then "a, tab,
    // 3" and "b, tab, 1", each ended by a newline. Labels are not part of it.
    QString sig = m_category + u'\n';
    for (const auto& c : chips) sig += c.value + u'\t' + QString::number(c.count) + u'\n';
    if (sig == m_chipsSig) return;
    m_chipsSig = sig;
    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);
    for (const auto& c : chips) {
        auto* chip = new CookCategoryChip(c.value, c.label, c.count, c.value == m_category);
        const QString value = c.value;
        connect(chip, &Pressable::activated, this, [this, value] { setCategory(value); });
        row->addWidget(chip);
    }
    row->addStretch(1);
    // The cast holds because the constructor stores a QScrollArea here. The old row is taken out
    // first, as setWidget() would delete it on the spot, and deleted later.
    auto* area = static_cast<QScrollArea*>(m_chips);
    // The old row holds the chip whose tap got us here.
    if (QWidget* old = area->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    area->setWidget(inner);
    // Has to follow setWidget(), which turns this property on and would paint over the page
    // background.
    inner->setAutoFillBackground(false);
    m_chipsInner = inner;
}

// Brings every visible part in line with the current state and may be called after any change.
// Repeated calls with the same state keep the body widget, so scroll position and input in it
// survive.
void CookPage::rebuild() {
    const bool signedIn = m_userName.has_value();
    const auto titles = CookPageRules::titlesFor(signedIn, m_tab, m_detail ? std::optional<QString>(m_detail->name) : std::nullopt,
                                                 m_detailFrom == u"square");
    m_title->setText(titles.title);
    m_subtitle->setText(titles.subtitle);
    m_back->setVisible(width() < 900 && !m_duo);
    const bool gridHead = signedIn && !m_detail && CookPageRules::gridTab(m_tab);
    m_new->setVisible(gridHead);
    m_searchRow->setVisible(gridHead);
    syncChips();
    {
        // Moving the highlight from here must not come back as a tab change and run switchTab()
        // again.
        const QSignalBlocker block(m_bar);
        const int i = CookPageRules::tabIndex(m_foodOpen ? u"food"_s : m_tab);
        // An index below 0, for a key the bar does not have, falls back to the first tab.
        m_bar->setCurrentIndex(std::max(0, i));
    }
    m_side->sync();
    if (m_duo) {
        QPointer<CookPage> self(this);
        CookSeams::RailArgs args{.current = m_tab,
                                 .foodOpen = m_foodOpen,
                                 .select = [self](const QString& k) {
                                     if (self) self->switchTab(k);
                                 },
                                 .back = [self] {
                                     if (self) self->back();
                                 },
                                 .topInset = TovraForm::duoRailTopInset(QSizeF(window()->size()))};
        // The rail is made anew on each pass. Its own select callback can lead here through
        // switchTab(), so the old one is hidden now and deleted only after its handler has
        // returned.
        if (m_rail) {
            m_rail->hide();
            m_rail->deleteLater();
        }
        m_rail = CookSeams::makeRail(args);
        if (m_rail) m_railHost->layout()->addWidget(m_rail);
    }

    const auto kind = CookPageRules::bodyFor(signedIn, m_loaded, m_loading, m_error.has_value(), !m_recipes.isEmpty(),
                                             m_detail.has_value(), m_tab);
    // advance() has to run before the next line, which reads the key it updates.
    const bool viewChanged =
        m_view.advance(m_tab, m_detail ? std::optional<QString>(m_detail->id) : std::nullopt, m_findSeg);
    QString bodyKey = QString::number(int(kind)) + u'|' + m_view.key;
    // The same recipe id can carry new content, so more goes into the key. An own recipe opened
    // from "mine" with updatedAt 5 and 2 diary entries ends in "|5|2|minem"; a third entry changes
    // the 2 to 3 and the detail is built again.
    if (kind == CookPageRules::Body::detail && m_detail)
        bodyKey += u'|' + QString::number(m_detail->updatedAt) + u'|' + QString::number(m_detail->diary.size()) + u'|' +
                   m_detailFrom + (m_detail->mine ? u"m"_s : u""_s);
    if (bodyKey != m_bodyKey || !m_bodyView) {
        // Animates real moves between views only: data replacing a skeleton, or the reverse,
        // appears at once. m_bodyKind still holds the old kind here, so this must stay above its
        // assignment.
        const bool animate = viewChanged && m_bodyView && kind != CookPageRules::Body::skeleton &&
                             m_bodyKind != CookPageRules::Body::skeleton && !TovraMotion::reduced();
        // The old grid is still the body at this point; after switchBody() its scroll position
        // could no longer be read.
        saveGridScroll();
        m_bodyKey = bodyKey;
        m_bodyKind = kind;
        switchBody(makeBody(kind), animate);
    } else {
        // The body stays, so only its changeable parts are brought up to date, such as covers
        // hidden during a flight.
        if (auto* d = detailView()) d->syncCoverHidden();
        if (auto* g = gridView()) g->syncHiddenCover();
        if (auto* f = findView()) f->refresh();
    }
}

void CookPage::saveGridScroll() {
    // Opening a recipe replaces the grid widget, so the position is kept by tab and makeBody()
    // puts it back when the grid returns.
    if (auto* g = gridView()) m_gridScroll.insert(m_tab, g->scrollArea()->verticalScrollBar()->value());
}

// Builds the widget and leaves parent, size and visibility to switchBody(). What it reads from the
// state is fixed at build time; later changes need a new body key or a refresh.
QWidget* CookPage::makeBody(CookPageRules::Body kind) {
    using B = CookPageRules::Body;
    switch (kind) {
    case B::loginGate: {
        auto* w = new QWidget;
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(24, 40, 24, 110);
        col->setSpacing(14);
        auto* tile = new TovraGlass(new TovraLogo(64, 192), AppRadii::inner());
        tile->setBoxSize(96, 96);
        tile->setPadding(QMargins(16, 16, 16, 16));
        tile->setTint(TovraContext::c(this).dark ? QColor(255, 255, 255, 230) : QColor(255, 255, 255, 219));
        col->addWidget(tile, 0, Qt::AlignHCenter);
        auto* l1 = new TovraLabel(u"登录后开始收藏菜谱、记录下厨"_s, TovraLabel::body(16, {}, 600, 0, 1.6));
        l1->setAlignment(Qt::AlignCenter);
        l1->setWordWrap(true);
        col->addWidget(l1);
        auto* l2 = new TovraLabel(u"收藏菜谱、记每次下厨的心得，购物清单随账号同步，换设备也不丢。"_s,
                                  TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }, 400, 0, 1.7));
        l2->setAlignment(Qt::AlignCenter);
        l2->setWordWrap(true);
        col->addWidget(l2);
        auto* sign = new TovraButton(u"登录 / 注册"_s);
        sign->setObjectName(u"cook-sign-in"_s);
        sign->setHeight(48);
        sign->setExpand(true);
        // From 900 pixels on, the button is capped at 300 and centred. Below that no alignment is
        // passed, so it fills the column.
        if (width() >= 900) sign->setMaximumWidth(300);
        connect(sign, &Pressable::activated, this, &CookPage::openAuth);
        col->addWidget(sign, 0, width() >= 900 ? Qt::AlignHCenter : Qt::Alignment());
        col->addStretch(1);
        w->setObjectName(u"cook-login-gate"_s);
        return w;
    }
    case B::skeleton: {
        // The host may still be narrower than the 20 pixels taken off before its first layout, so
        // the width is held at 0 or more. The second argument of grid() is twice the column count:
        // 3 columns ask for 6.
        const int cols = CookList::gridColumns(std::max(0, m_bodyHost->width() - 20));
        QWidget* w = TovraSkeleton::grid(cols, cols * 2, 0.82);
        w->setObjectName(u"cook-skeleton"_s);
        return w;
    }
    case B::error: {
        auto* w = new QWidget;
        w->setObjectName(u"cook-error"_s);
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(24, 0, 24, 110);
        col->setSpacing(12);
        col->addStretch(1);
        auto* tile = new TovraGlass(new CookIconView(CookIcons::info(), 28, [](const TovraColors& c) { return c.danger; }), 32);
        tile->setBoxSize(64, 64);
        tile->setPadding(QMargins(18, 18, 18, 18));
        tile->setTint(pageAlpha(TovraContext::c(this).danger, 0.16));
        col->addWidget(tile, 0, Qt::AlignHCenter);
        auto* text = new TovraLabel(m_error.value_or(u"加载失败"_s), TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setObjectName(u"cook-error-text"_s);
        col->addWidget(text);
        auto* retry = new AccentButton(u"重试"_s);
        retry->setObjectName(u"cook-retry"_s);
        retry->setHeight(42);
        retry->setWidth(130);
        connect(retry, &Pressable::activated, this, [this] { load(); });
        col->addWidget(retry, 0, Qt::AlignHCenter);
        col->addStretch(2);
        return w;
    }
    // Relies on bodyFor() choosing this kind only while m_detail is set. The view gets the recipe
    // as it is now, which is why rebuild() puts its revision into the key.
    case B::detail: return new CookDetailView(this, *m_detail);
    case B::find: return new CookFindView(this);
    case B::shopping: return new CookShoppingView(this);
    case B::grid: {
        auto* g = new CookGridView(this, m_tab == u"square");
        // Order matters: the grid gets its size, then its cards, then its scroll position. A
        // scroll bar clamps to its current range, so setting the value before the content is there
        // would lose it.
        g->resize(m_bodyHost->size());
        g->refresh();
        if (const int at = m_gridScroll.value(m_tab, 0); at > 0) g->scrollArea()->verticalScrollBar()->setValue(at);
        return g;
    }
    }
    return new QWidget;
}

void CookPage::switchBody(QWidget* next, bool animate) {
    // A switch is still running, so it is brought to its end first. That way there is at most one
    // outgoing view, and the one on its way out is not leaked.
    if (m_outgoing) {
        m_switch->jumpTo(1);
        finishSwitch();
    }
    QWidget* old = m_bodyView;
    m_bodyView = next;
    next->setParent(m_bodyHost);
    next->setGeometry(m_bodyHost->rect());
    next->show();
    if (animate && old) {
        m_outgoing = old;
        // Puts the old view underneath, so the new one fades in over it.
        old->lower();
        // While a cover is flying the views only fade, so the picture's landing place does not
        // slide sideways beneath it.
        m_switchSlides = !m_flying;
        m_switchDir = m_view.slideDir;
        // Linear on purpose: the m_switch callback applies its own curves, and easing here would
        // apply twice.
        m_switch->animate(0, 1, 220, TovraCurves::linear(), [this] { finishSwitch(); });
        return;
    }
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // Clears any opacity or offset, so a view shown without animation is fully visible and in
    // place.
    applyMotionLook(next, {});
}

// Ends a switch, whether it ran out or was cut short. With no outgoing view it merely resets the
// current one, so a second call does no harm.
void CookPage::finishSwitch() {
    if (m_outgoing) {
        m_outgoing->hide();
        m_outgoing->deleteLater();
        m_outgoing = nullptr;
    }
    if (m_bodyView) applyMotionLook(m_bodyView, {});
}

// ---------------------------------------------------------------- detail

std::optional<QRectF> CookPage::detailCoverRect() const {
    auto* d = detailView();
    if (!d || !d->cover()) return std::nullopt;
    QWidget* c = d->cover();
    if (c->width() <= 0 || c->height() <= 0) return std::nullopt;
    return QRectF(QPointF(c->mapToGlobal(QPoint(0, 0))), QSizeF(c->size()));
}

// The grid has to show the same list: a recipe can be in both, and a card in the other list is not
// where this cover belongs.
std::optional<QRectF> CookPage::gridCoverRect(const QString& id, bool square) const {
    auto* g = gridView();
    if (!g || g->square() != square) return std::nullopt;
    if (CookRecipeCard* card = g->cardFor(id)) return card->coverRect();
    return std::nullopt;
}

// Tries the detail's cover, then the grid card, and last draws the cover afresh. The detail's
// cover is used without comparing ids, so r must be the recipe on show.
QPixmap CookPage::coverPicture(const Recipe& r, const QSizeF& size) const {
    if (auto* d = detailView(); d && d->cover()) return d->cover()->picture(size.toSize());
    if (auto* g = gridView())
        if (CookRecipeCard* card = g->cardFor(r.id)) return card->cover()->picture(size.toSize());
    CookCoverArt art(r, 12, 720);
    return art.picture(size.toSize());
}

// Arguments are taken by value because the coroutine goes on after its caller has returned, when
// references could be dangling.
QCoro::Task<> CookPage::openDetail(Recipe recipe, QString source, std::optional<QRectF> from) {
    QPointer<CookPage> self(this);
    const bool fromSquare = source == u"square";
    const Recipe target = RecipeDetail::openTarget(recipe, fromSquare, m_recipes);
    m_detailCoverHidden = false;
    QPixmap picture;
    // Must happen before rebuild(), while the grid card still exists to supply the picture. The
    // stored rect is also where closeDetail() will send the cover back to.
    if (from) {
        m_coverRects.insert(CookList::coverKey(target.id, fromSquare), *from);
        if (auto* g = gridView())
            if (CookRecipeCard* card = g->cardFor(recipe.id)) picture = card->cover()->picture(from->size().toSize());
    }
    if (!from || TovraMotion::reduced()) {
        m_detail = target;
        m_detailFrom = source;
        rebuild();
        co_return;
    }
    // The detail is built with its cover hidden, as the flying picture stands in for it; showing
    // both would double the cover.
    m_detail = target;
    m_detailFrom = source;
    m_flying = true;
    m_detailCoverHidden = true;
    rebuild();
    // After this frame, once the detail is laid out.
    QTimer frame;
    frame.setSingleShot(true);
    frame.start(0);
    co_await frame;
    // The event loop ran during the wait, so the page may be gone or the recipe closed again.
    if (!self || !m_detail) co_return;
    // Delivers pending layout requests now, so the cover is measured at its final place and size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const std::optional<QRectF> to = detailCoverRect();
    // Without a target there is no flight, so the hidden cover has to be shown again or it would
    // stay blank.
    if (!to) {
        m_detailCoverHidden = false;
        m_flying = false;
        rebuild();
        co_return;
    }
    if (picture.isNull()) picture = coverPicture(target, to->size());
    co_await TovraCoverFlight::fly(this, picture, 300, *from, *to);
    if (!self) co_return;
    // The picture has landed, so the real cover takes over; the rebuild passes the cleared flag to
    // the detail view.
    m_detailCoverHidden = false;
    m_flying = false;
    m_hiddenCoverId.reset();
    rebuild();
}

QCoro::Task<> CookPage::closeDetail() {
    if (!m_detail) co_return;
    QPointer<CookPage> self(this);
    // A copy, because m_detail is reset before the flight while the id and picture are still
    // needed.
    const Recipe shown = *m_detail;
    const bool fromSquare = m_detailFrom == u"square";
    const QString key = CookList::coverKey(shown.id, fromSquare);
    const std::optional<QRectF> target =
        m_coverRects.contains(key) ? std::optional<QRectF>(m_coverRects.value(key)) : std::nullopt;
    const QWidget* win = window();
    const QRectF windowRect(QPointF(win->mapToGlobal(QPoint(0, 0))), QSizeF(win->size()));
    // Measured while the detail is still the body; the rebuild below removes it.
    const std::optional<QRectF> measured = detailCoverRect();
    const std::optional<QRectF> start = RecipeDetail::closeStart(measured, windowRect);
    // With no place to start from or land on, or with reduced motion, the detail closes directly
    // and the flight flags are cleared.
    if (!target || !start || TovraMotion::reduced()) {
        m_detailCoverHidden = false;
        m_detail.reset();
        m_flying = false;
        rebuild();
        co_return;
    }
    // Also taken before the rebuild, for the same reason. If the cover could not be measured, the
    // size of the computed start rect is used.
    const QPixmap picture = coverPicture(shown, measured ? measured->size() : start->size());
    m_detailCoverHidden = true;
    m_detail.reset();
    // Keeps the recipe's grid card blank while its picture is on the way back.
    m_hiddenCoverId = shown.id;
    m_flying = true;
    rebuild();
    const QString id = shown.id;
    // The stored rect dates from before the detail opened. This finds the card in the rebuilt
    // grid, and falls back to the latest stored rect when there is none.
    auto resolve = [self, key, id, fromSquare]() -> std::optional<QRectF> {
        if (!self) return std::nullopt;
        if (auto r = self->gridCoverRect(id, fromSquare)) return r;
        return self->m_coverRects.contains(key) ? std::optional<QRectF>(self->m_coverRects.value(key)) : std::nullopt;
    };
    co_await TovraCoverFlight::fly(this, picture, 220, *start, *target, TovraCurves::easeInOutCubic(), resolve);
    if (!self) co_return;
    m_hiddenCoverId.reset();
    m_detailCoverHidden = false;
    m_flying = false;
    rebuild();
}

// ---------------------------------------------------------------- list operations

QCoro::Task<> CookPage::newRecipe() {
    if (!AppState::instance().signedIn()) {
        openAuth();
        co_return;
    }
    QPointer<CookPage> self(this);
    std::optional<Recipe> saved = co_await CookSeams::openEditor(this, std::nullopt);
    if (!self || !saved) co_return;
    saved->mine = true;
    saved->owner = m_userName;
    const QString id = saved->id;
    // Removing any entry with this id before prepending keeps the list free of duplicates and puts
    // the recipe first.
    m_recipes.removeIf([&id](const Recipe& r) { return r.id == id; });
    m_recipes.prepend(*saved);
    if (auto* g = gridView()) g->refresh();
    rebuild();
    ensureSquare();
}

QCoro::Task<> CookPage::deleteRecipe(Recipe recipe) {
    QPointer<CookPage> self(this);
    const QString name = recipe.name;
    // Captures only the name, so the dialog does not depend on the recipe or the page.
    auto build = [name](Route&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(u"cook-delete-dialog"_s);
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        auto* title = new TovraLabel(u"删除《"_s + name + u"》？"_s, TovraLabel::heading(20));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        col->addWidget(title);
        auto* line = new TovraLabel(u"删除后无法恢复"_s, TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
        line->setAlignment(Qt::AlignCenter);
        col->addWidget(line);
        col->addSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* cancel = new AccentButton(u"取消"_s);
        cancel->setOutline(true);
        cancel->setObjectName(u"cook-delete-cancel"_s);
        auto* del = new AccentButton(u"删除"_s);
        del->setDanger(true);
        del->setObjectName(u"cook-delete-confirm"_s);
        row->addWidget(cancel, 1);
        row->addWidget(del, 1);
        col->addLayout(row);
        QObject::connect(cancel, &Pressable::activated, body, [body] { tovraCloseRoute(body, false); });
        QObject::connect(del, &Pressable::activated, body, [body] { tovraCloseRoute(body, true); });
        return new PaperDialog(body, {.padding = QMargins(24, 28, 24, 22), .maxWidth = 376, .showClose = false});
    };
    const QVariant answer = co_await showTovraDialog(this, build);
    // Cancel answers false, and an empty answer converts to false too, so deletion needs an
    // explicit confirmation.
    if (!self || !answer.toBool()) co_return;
    const QString id = recipe.id;
    try {
        // The server goes first: if it fails, the exception skips the lines below and the lists
        // keep the recipe. forget() comes before the page test, so it runs even if the page has
        // closed.
        co_await Api::deleteRecipe(id);
        PrefsCook::forget(id);
        if (!self) co_return;
        m_recipes.removeIf([&id](const Recipe& r) { return r.id == id; });
        m_square.removeIf([&id](const Recipe& r) { return r.id == id; });
        // If the deleted recipe is the open one, the detail goes as well and rebuild() returns to
        // the tab.
        if (m_detail && m_detail->id == id) m_detail.reset();
        if (auto* g = gridView()) g->refresh();
        rebuild();
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        if (self) AppToast::show(self, failureText(e));
    }
}

QCoro::Task<> CookPage::editRecipe(Recipe recipe) {
    QPointer<CookPage> self(this);
    std::optional<Recipe> saved = co_await CookSeams::openEditor(this, recipe);
    if (!self || !saved) co_return;
    saved->mine = true;
    // Owner and source come from the recipe handed in, replacing whatever the editor returned for
    // them.
    saved->owner = recipe.owner;
    saved->fromOwner = recipe.fromOwner;
    const QString id = saved->id;
    m_recipes.removeIf([&id](const Recipe& r) { return r.id == id; });
    m_recipes.prepend(*saved);
    // Lets the open detail show the saved version: the key holds updatedAt and the diary count, so
    // a change in either builds the view again.
    m_detail = *saved;
    rebuild();
}

QCoro::Task<> CookPage::addDiary(Recipe recipe) {
    QPointer<CookPage> self(this);
    std::optional<Recipe> saved = co_await CookSeams::openDiary(this, recipe);
    if (!self || !saved) co_return;
    saved->mine = true;
    saved->owner = recipe.owner;
    saved->fromOwner = recipe.fromOwner;
    // Replaces the entry where it stands, so a diary entry leaves the list order alone, unlike an
    // edit, which moves the recipe to the front.
    for (Recipe& r : m_recipes)
        if (r.id == saved->id) {
            r = *saved;
            break;
        }
    m_detail = *saved;
    rebuild();
}

QCoro::Task<> CookPage::collect(Recipe recipe) {
    QPointer<CookPage> self(this);
    try {
        const Recipe saved = co_await Api::saveRecipe(RecipeDetail::collectCopy(recipe));
        if (!self) co_return;
        const Recipe mine = RecipeDetail::adoptCollected(saved, recipe, m_userName);
        m_recipes.prepend(mine);
        m_detail = mine;
        // From here the page treats the detail as the user's own copy: the title follows, and
        // closeDetail() looks for the card under the "mine" key.
        m_detailFrom = u"mine"_s;
        rebuild();
        AppToast::show(this, RecipeDetail::collectedToast(recipe));
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        if (self) AppToast::show(self, failureText(e));
    }
}

QCoro::Task<> CookPage::addIngredientsToShopping(Recipe recipe) { co_await m_shopping->addRecipe(std::move(recipe)); }

QCoro::Task<> CookPage::customTimer() {
    const std::optional<int> minutes = co_await CookSeams::pickMinutes(this, 10);
    // The countdown is app-wide: it starts even when the page has closed.
    if (minutes) CookTimer::instance().start(u"自定义计时"_s, *minutes);
}

void CookPage::copyRecipe(const Recipe& recipe) { copyText(RecipeDetail::copyText(recipe), this, u"食谱已复制，去分享吧"_s); }

// ---------------------------------------------------------------- layout

void CookPage::relayout() {
    const auto* scope = TovraLayoutScope::maybeOf(this);
    const QSizeF win = window() ? QSizeF(window()->size()) : QSizeF(size());
    m_duo = TovraForm::duoDevice(win);
    m_wide = !m_duo && CookPageRules::wide(width(), scope && scope->layout().hasSideNav);
    m_side->setVisible(m_wide);
    m_railHost->setVisible(m_duo);
    if (m_duo) m_railHost->setFixedWidth(84);
    m_bar->setVisible(!m_wide && !m_duo);
    m_content->setMaximumWidth(m_duo ? 900 : m_wide ? 1040 : 900);
    m_topGap->setFixedHeight(CookPageRules::topGap(width()));
    // Keeps the header clear of the window's own buttons on the right. Controls 100 wide give 16 +
    // 100 + 12 = 128; with none the margin stays 16.
    m_topBar->layout()->setContentsMargins(16, 0, 16 + TovraWindowInsets::controls() + (TovraWindowInsets::controls() > 0 ? 12 : 0), 10);
    // Comes last because placeBar() skips a hidden bar, and visibility was decided above.
    placeBar();
}

void CookPage::placeBar() {
    QWidget* area = m_bar->parentWidget();
    // isVisibleTo() asks whether the bar itself is hidden, so it is placed even before the page is
    // first shown.
    if (!area || !m_bar->isVisibleTo(this)) return;
    const int h = GlassTabBar::kWidgetHeight;
    m_bar->setGeometry(0, area->height() - h, area->width(), h);
    // New bodies and layout changes must not end up covering the bar.
    m_bar->raise();
}

void CookPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool wasWide = m_wide, wasDuo = m_duo;
    relayout();
    // Only a change of navigation needs a full rebuild. Otherwise just the back button depends on
    // the width here, so dragging the window edge stays cheap.
    if (wasWide != m_wide || wasDuo != m_duo) rebuild();
    else m_back->setVisible(width() < 900 && !m_duo);
}

void CookPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The scope and the route are looked up from the page's place in the widget tree, which need
    // not exist yet in the constructor. The flags make each hookup happen once, and a failed
    // lookup is tried again on the next show.
    if (!m_scopeWatched) {
        if (auto* scope = TovraLayoutScope::maybeOf(this)) {
            connect(scope, &TovraLayoutScope::changed, this, [this] {
                relayout();
                rebuild();
            });
            m_scopeWatched = true;
        }
    }
    if (!m_guardSet)
        if (Navigator* nav = Navigator::of(this))
            if (Route* route = nav->routeOf(this)) {
                m_guardSet = true;
                QPointer<CookPage> self(this);
                // Returning false stops the pop. With a recipe open, the first attempt to leave
                // closes the recipe, and the next one leaves the page.
                route->setPopGuard([self] {
                    if (!self || !self->m_detail) return true;
                    self->closeDetail();
                    return false;
                });
            }
    relayout();
}

bool CookPage::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Resize) {
        // Both views follow the host, so a resize in the middle of a switch keeps them aligned.
        // The other watched widget is stackArea, where the tab bar has to move.
        if (o == m_bodyHost) {
            if (m_bodyView) m_bodyView->setGeometry(m_bodyHost->rect());
            if (m_outgoing) m_outgoing->setGeometry(m_bodyHost->rect());
        } else {
            placeBar();
        }
    }
    return QWidget::eventFilter(o, e);
}
