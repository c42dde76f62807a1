// The shopping list tab and the find tab: the fridge segment and the dish
// finder.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "cook/cook_lists.h"
#include "cook/dish_finder.h"
#include "cook/ui/cook_controls.h"
#include "cook/ui/cook_page.h"
#include "cook/ui/cook_seams.h"
#include "cook/ui/cook_views.h"
#include "cook/ui/fridge_dialog.h"
#include "services/api.h"
#include "theme/color_math.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/hint_chip.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace CookListViewsUi {

// Takes opacity as a fraction and converts it to the 0 to 255 scale with rounding, so 0.16 gives
// 40.8 and becomes 41, where plain truncation would give 40.
QColor listAlpha(const QColor& c, double a) { return ColorMath::withAlpha(c, int(std::lround(a * 255))); }

// Both tabs get their scroll area from here and fill it later through listSetBody(). The frame,
// viewport and style are all made see-through so that whatever lies behind the tab stays visible.
QScrollArea* listScroll(QWidget* parent) {
    auto* s = new QScrollArea(parent);
    s->setFrameShape(QFrame::NoFrame);
    // The body is stretched to the viewport's size, which lets wrapped labels reflow with the
    // width and gives the trailing stretch in each body some spare height to absorb.
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->viewport()->setAutoFillBackground(false);
    s->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    TovraScrollBehavior::apply(s);
    return s;
}

// A wide column in the scroll area, the old scroll position kept.
void listSetBody(QScrollArea* s, QWidget* body) {
    // Read before the swap, because taking the old body out and putting a new one in changes the
    // scroll range and can move the bar.
    const int at = s->verticalScrollBar()->value();
    body->setAttribute(Qt::WA_TranslucentBackground);
    // The old body may hold the button whose tap got us here.
    if (QWidget* old = s->takeWidget()) {
        // takeWidget() hands ownership back, so the old body has to be disposed of here. It is
        // hidden at once, but deleted only when control returns to the event loop, after the tap
        // handler has finished.
        old->hide();
        old->deleteLater();
    }
    s->setWidget(body);
    // Has to come after setWidget(), which switches autoFillBackground on for the widget it
    // receives. Done earlier, the setting would be lost and the body would paint an opaque
    // background.
    body->setAutoFillBackground(false);
    // The scroll bar clamps the value to its range, so when the new body is shorter the view ends
    // up at its bottom instead of past it.
    s->verticalScrollBar()->setValue(at);
}

// The label is created without a parent. The layout or panel the caller puts it in has to take it
// over.
TovraLabel* listText(const QString& text, double size, CookColor color, int weight = 400) {
    auto* l = new TovraLabel(text, TovraLabel::body(size, std::move(color), weight));
    l->setWordWrap(true);
    return l;
}

// Returns a function of the palette, not a finished colour, so the choice is made against the
// colours passed in when it is called.
CookColor listSoft() {
    return [](const TovraColors& c) { return c.inkSoft; };
}

// A circular glass tile with an icon and a line under it: the empty states.
QWidget* listEmpty(const QString& icon, CookColor tint, CookColor iconColor, const QString& text, int above) {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(w);
    // Despite its name, the above value pads the top and the bottom alike, so 50 adds 100 pixels
    // of height in total.
    col->setContentsMargins(0, above, 0, above);
    col->setSpacing(12);
    auto* tile = new TovraGlass(new CookIconView(icon, 30, iconColor), 36);
    // The 36 given to the glass is half of 72, which is what makes the square tile round. Change
    // the two together.
    tile->setBoxSize(72, 72);
    // The tint is worked out here and handed over as a plain colour, while iconColor is passed on
    // as a function.
    tile->setTint(tint(TovraContext::c(w)));
    col->addWidget(tile, 0, Qt::AlignHCenter);
    auto* line = new TovraLabel(text, TovraLabel::body(12, listSoft()));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    col->addWidget(line);
    return w;
}

// A shopping line: struck through when done, also after a theme change.
class CookShopText : public TovraLabel {
public:
    // The done flag is needed twice: the style function captures it by value to pick the ink, and
    // m_done keeps it for strike(), since the style itself carries no strike-out.
    CookShopText(const QString& text, bool done)
        : TovraLabel(text, [done](const TovraColors& c) {
              return TovraContext::body(c, {.color = done ? c.inkSoft : c.ink, .height = 1.5, .size = 15});
          }),
          m_done(done) {
        setWordWrap(true);
        // While the base constructor runs, events cannot reach the override below, so the first
        // strike has to be applied directly.
        strike();
    }

protected:
    // The base class handles the event first, as it may set a new font on a skin or parent change.
    // Striking before that could be overwritten. The result of the base class is returned
    // unchanged.
    bool event(QEvent* e) override {
        const bool r = TovraLabel::event(e);
        if (TovraContext::isSkinChange(e) || e->type() == QEvent::ParentChange) strike();
        return r;
    }

private:
    // Compares with the font the label has now, not with a remembered flag, so it notices when the
    // font was replaced. The early return avoids a needless setFont() and the font change event
    // that comes with it.
    void strike() {
        QFont f = font();
        if (f.strikeOut() == m_done) return;
        f.setStrikeOut(m_done);
        setFont(f);
    }
    // Set once in the constructor and not changed afterwards. Ticking an item shows up through a
    // new row with a new label, built by refresh().
    bool m_done;
};

}  // namespace CookListViewsUi

using namespace CookListViewsUi;

// ---------------------------------------------------------------- shopping

CookShoppingView::CookShoppingView(CookPage* page, QWidget* parent) : QWidget(parent), m_page(page) {
    setObjectName(u"cook-shopping"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 86);
    col->setSpacing(0);
    m_scroll = listScroll(this);
    col->addWidget(m_scroll, 1);

    // The input bar sits outside the scroll area and is built only once, so rebuilding the list
    // does not disturb text that is being typed.
    auto* bar = new QWidget;
    bar->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_input = new TovraTextField(u"添加要买的东西…"_s, QString());
    m_input->setObjectName(u"cook-shop-input"_s);
    m_input->setFixedHeight(44);
    row->addWidget(m_input, 1);
    auto* add = new CookRoundButton(CookIcons::plus(), 44, 20,
                                    {.fill = [](const TovraColors& c) { return listAlpha(c.ink, 0.16); }, .border = {},
                                     .icon = [](const TovraColors& c) { return c.ink; }},
                                    u"加入购物清单"_s);
    add->setObjectName(u"cook-shop-add"_s);
    m_add = add;
    row->addWidget(add);
    auto* panel = new TovraGlassPanel(bar, 24);
    panel->setPadding(QMargins(8, 8, 8, 8));
    auto* barHost = new QWidget;
    auto* bl = new QVBoxLayout(barHost);
    bl->setContentsMargins(8, 8, 8, 8);
    bl->addWidget(panel);
    col->addWidget(barHost);
    // The button and the Enter key share one slot, so both follow the same rule for clearing the
    // field.
    connect(add, &Pressable::activated, this, &CookShoppingView::addFromInput);
    connect(m_input->lineEdit(), &QLineEdit::returnPressed, this, &CookShoppingView::addFromInput);
    // Comes last because it puts the first body into m_scroll, which must exist by then.
    refresh();
}

// The field is cleared only when add() reports success, so refused text stays there to be
// corrected. Like the row handlers, this changes the list but does not call refresh() itself.
void CookShoppingView::addFromInput() {
    if (m_page->shopping().add(m_input->lineEdit()->text())) m_input->lineEdit()->clear();
}

// Rebuilds all the rows from the list instead of patching single ones. The stored row pointers are
// dropped first, because they point into the old body that listSetBody() is about to discard.
void CookShoppingView::refresh() {
    m_rows.clear();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(12, 8, 12, 8);
    col->setSpacing(8);
    ShoppingList& list = m_page->shopping();
    // Reset on each pass, so it is non-null only while the list is empty.
    m_emptyView = nullptr;
    if (list.isEmpty()) {
        m_emptyView = listEmpty(CookIcons::cart(), [](const TovraColors& c) { return listAlpha(c.accent, 0.12); },
                                [](const TovraColors& c) { return c.accentInk; }, u"清单是空的，加一点要买的"_s, 50);
        m_emptyView->setObjectName(u"cook-shop-empty"_s);
        col->addWidget(m_emptyView);
    }
    for (const auto& e : list.entries()) {
        // The handlers capture this key by value. They run long after the loop, when the reference
        // e is gone and the entry may have moved to another position.
        const quint64 key = e.key;
        auto* content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* check = new CookCheckBox(e.item.done);
        check->setObjectName(u"cook-shop-check"_s);
        connect(check, &Pressable::activated, this, [this, key] { m_page->shopping().toggle(key); });
        row->addWidget(check);
        const bool done = e.item.done;
        auto* text = new CookShopText(e.item.text, done);
        text->setProperty("cookStruck", done);
        row->addWidget(text, 1);
        auto* remove = new CookRoundButton(CookIcons::cross(), 34, 15,
                                           {.fill = [](const TovraColors& c) { return listAlpha(c.danger, 0.1); },
                                            .border = [](const TovraColors& c) { return listAlpha(c.danger, 0.55); },
                                            .icon = [](const TovraColors& c) { return c.danger; }},
                                           u"删除"_s);
        remove->setObjectName(u"cook-shop-remove"_s);
        connect(remove, &Pressable::activated, this, [this, key] { m_page->shopping().removeItem(key); });
        row->addWidget(remove);
        auto* card = new TovraCard(content);
        card->setPadding(QMargins(10, 6, 10, 6));
        col->addWidget(card);
        // These pointers last only until the next refresh() and follow the order of the list
        // entries.
        m_rows.append({check, remove, text});
    }
    // Takes up the spare height, so a short list stays at the top instead of being spread over the
    // viewport.
    col->addStretch(1);
    // The swap comes last, when the new body is complete, so the old rows stay in place until
    // then.
    listSetBody(m_scroll, body);
}

// ---------------------------------------------------------------- find

CookFindView::CookFindView(CookPage* page, QWidget* parent) : QWidget(parent), m_page(page) {
    setObjectName(u"cook-find"_s);
    m_segs = new CookSegmentBar(u"fridge"_s, m_page->fridge().segmentLabel(), u"dish"_s,
                                DishFinder::segmentLabel(m_page->dishItems()), m_page->findSeg(), this);
    m_segs->setObjectName(u"cook-find-segments"_s);
    // The chosen segment is kept by the page, not here. This view passes the key on and reads it
    // back through findSeg().
    connect(m_segs, &CookSegmentBar::selected, this, [this](const QString& k) { m_page->setFindSeg(k); });
    m_scroll = listScroll(this);
    // Whether there is an add button is settled here, once. refresh() neither creates nor removes
    // it, and resizeEvent() checks for it before use.
    if (m_page->findSeg() == u"fridge") {
        auto* fab = new CookRoundButton(CookIcons::plus(), 54, 22,
                                        {.fill = [](const TovraColors& c) { return listAlpha(c.accent, 0.24); },
                                         .border = [](const TovraColors& c) { return c.line; },
                                         .icon = [](const TovraColors& c) { return c.ink; }},
                                        u"添加食材"_s, this);
        fab->setObjectName(u"cook-fridge-add"_s);
        connect(fab, &Pressable::activated, this, [this] { addFridgeItem(); });
        m_fab = fab;
    }
    // Needs m_segs and m_scroll, since it updates the labels of one and the body of the other.
    refresh();
}

// The children are placed by hand, as this view has no layout of its own. That lets the add button
// float over the scroll area.
void CookFindView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Leaves 12 pixels on each side but never grows past 560. A view 400 wide gives a bar of 376
    // at x 12, and one 800 wide gives 560 at x 120.
    const int w = std::min(width() - 24, 560);
    m_segs->setGeometry((width() - w) / 2, 4, w, 44);
    // The segment bar ends at 4 + 44 = 48, so starting at 56 leaves a gap of 8 below it.
    m_scroll->setGeometry(0, 56, width(), height() - 56);
    if (m_fab) {
        // Keeps the 54 pixel button 16 from the right edge and 78 from the bottom. In a view of
        // 400 by 700 its corner lands at 330, 568.
        m_fab->move(width() - 16 - 54, height() - 78 - 54);
        m_fab->raise();
    }
}

// Rebuilds the body for the current segment. All pointers into the old body are reset first, so a
// widget that the new body does not contain reads as null.
void CookFindView::refresh() {
    m_segs->setLabels(m_page->fridge().segmentLabel(), DishFinder::segmentLabel(m_page->dishItems()));
    m_fridgeRows.clear();
    m_fridgeChips.clear();
    m_crosses.clear();
    m_results.clear();
    m_fridgeEmpty = m_noResults = m_resultsTitle = nullptr;
    m_library = m_clear = m_join = nullptr;
    // Saves half-typed text before its field is discarded, and buildDish() puts it back. In the
    // fridge segment there is no field, so an earlier draft is left as it was.
    if (m_dishInput) m_dishDraft = m_dishInput->lineEdit()->text();
    m_dishInput = nullptr;
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(12, 4, 12, 0);
    col->setSpacing(10);
    // Any key other than fridge shows the dish finder.
    if (m_page->findSeg() == u"fridge") buildFridge(col);
    else buildDish(col);
    listSetBody(m_scroll, body);
}

void CookFindView::buildFridge(QVBoxLayout* col) {
    FridgeList& fridge = m_page->fridge();
    if (fridge.isEmpty()) {
        m_fridgeEmpty = listEmpty(CookIcons::cart(), [](const TovraColors& c) { return listAlpha(c.ink, 0.06); },
                                  [](const TovraColors& c) { return c.accentInk; }, u"冰箱还是空的，先加几样食材吧"_s, 40);
        m_fridgeEmpty->setObjectName(u"cook-fridge-empty"_s);
        col->addWidget(m_fridgeEmpty);
    }
    // Read once for the whole pass, so all rows are judged against the same date even if midnight
    // falls in between.
    const QString today = FridgeRules::today();
    for (const auto& e : fridge.entries()) {
        // Edit and delete look the item up by this key when tapped, so they do not depend on the
        // row's position or on the loop variable.
        const quint64 key = e.key;
        auto* content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* emoji = new TovraLabel(u"🥬"_s, TovraLabel::body(24));
        row->addWidget(emoji);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new TovraLabel(e.item.name, TovraLabel::body(16, {}, 700));
        texts->addWidget(name, 0, Qt::AlignLeft);
        const bool expired = FridgeRules::expired(e.item, today);
        // The quantity line doubles as the expiry warning: it turns to the danger colour when the
        // item has expired and is soft ink otherwise.
        auto* qty = new CookPill(FridgeRules::quantityLine(e.item),
                                 {.text = expired ? CookColor([](const TovraColors& c) { return c.danger; }) : listSoft(),
                                  .size = 12,
                                  .padH = 0,
                                  .padV = 0,
                                  .align = Qt::AlignLeft | Qt::AlignVCenter});
        qty->setProperty("cookExpired", expired);
        texts->addWidget(qty, 0, Qt::AlignLeft);
        row->addLayout(texts, 1);
        auto* edit = new CookGlassButton(CookGlassButton::iconText({}, u"编辑"_s, 13, [](const TovraColors& c) { return c.accentInk; }, 700),
                                         {.height = 32, .padding = QMargins(12, 0, 12, 0), .label = u"编辑"_s});
        edit->setObjectName(u"cook-fridge-edit"_s);
        connect(edit, &Pressable::activated, this, [this, key] { editFridgeItem(key); });
        auto* del = new CookGlassButton(CookGlassButton::iconText({}, u"删除"_s, 13, [](const TovraColors& c) { return c.danger; }, 700),
                                        {.height = 32, .padding = QMargins(12, 0, 12, 0), .label = u"删除"_s});
        del->setObjectName(u"cook-fridge-delete"_s);
        // Removes the item straight away, without asking first.
        connect(del, &Pressable::activated, this, [this, key] {
            m_page->fridge().removeItem(key);
        });
        row->addWidget(edit);
        row->addWidget(del);
        auto* card = new TovraCard(content);
        card->setPadding(QMargins(14, 10, 12, 10));
        col->addWidget(card);
        m_fridgeRows.append({key, qty, edit, del});
    }
    // Extra scroll room, so the last card can be pulled up from the bottom edge, where the add
    // button floats.
    col->addSpacing(100);
    col->addStretch(1);
}

// Suspends while the dialog is open, so the view or the page may be destroyed before it resumes.
// After the wait it works only through the guarded page pointer and touches no member of this
// view.
QCoro::Task<> CookFindView::addFridgeItem() {
    QPointer<CookFindView> self(this);
    QPointer<CookPage> page(m_page);
    const std::optional<FridgeItem> item = co_await showFridgeDialog(this, std::nullopt);
    // An empty result means there is nothing to add, and the fridge is left alone.
    if (!page || !item) co_return;
    page->fridge().add(*item);
}

// The key may no longer match an entry, in which case no dialog opens. As in addFridgeItem(), only
// the guarded page pointer is used after the wait.
QCoro::Task<> CookFindView::editFridgeItem(quint64 key) {
    const FridgeItem* was = m_page->fridge().find(key);
    if (!was) co_return;
    QPointer<CookPage> page(m_page);
    const std::optional<FridgeItem> item = co_await showFridgeDialog(this, *was);
    if (!page || !item) co_return;
    // Goes by key again and does not reuse the was pointer, because the list may have changed
    // while the dialog was open.
    page->fridge().edit(key, *item);
}

void CookFindView::buildDish(QVBoxLayout* col) {
    const QStringList& items = m_page->dishItems();
    col->addWidget(listText(u"告诉我手头有什么，我来找能做的菜。冰箱里有的可以直接点选。"_s, 12, listSoft()));

    auto* chosenHead = new QHBoxLayout;
    chosenHead->setSpacing(8);
    chosenHead->addWidget(cookSectionTitle(u"已选食材"_s));
    chosenHead->addWidget(new TovraLabel(QString::number(items.size()), TovraLabel::body(12, listSoft(), 700)));
    chosenHead->addStretch(1);
    // With nothing chosen there is no clear button, and m_clear stays null from refresh().
    if (!items.isEmpty()) {
        auto* clear = new CookGlassButton(CookGlassButton::iconText({}, u"清空"_s, 12, [](const TovraColors& c) { return c.ink2; }, 700),
                                          {.height = 30, .padding = QMargins(12, 0, 12, 0), .label = u"清空"_s});
        clear->setObjectName(u"cook-dish-clear"_s);
        connect(clear, &Pressable::activated, this, [this] {
            // Editing through dishItemsRef() tells nobody about the change, so the handlers in
            // this view follow each actual edit with dishItemsChanged().
            m_page->dishItemsRef().clear();
            m_page->dishItemsChanged();
        });
        m_clear = clear;
        chosenHead->addWidget(clear);
    }
    col->addLayout(chosenHead);
    if (items.isEmpty()) {
        auto* none = new TovraGlassPanel(listText(u"还没选食材 —— 从冰箱挑，或在下面直接手打"_s, 12, listSoft()), 16);
        none->setPadding(QMargins(14, 10, 14, 10));
        col->addWidget(none);
    } else {
        auto* wrap = new TovraWrap(8);
        for (const QString& name : items) {
            auto* chip = new CookGlassButton(
                CookGlassButton::iconText(CookIcons::cross(), name, 12, [](const TovraColors& c) { return c.ink; }, 600),
                {.tint = [](const TovraColors& c) { return listAlpha(c.ink, 0.10); }, .height = 32,
                 .padding = QMargins(10, 0, 12, 0), .label = u"移除 "_s + name});
            chip->setObjectName(u"cook-dish-chosen:"_s + name);
            // The name is captured by value because this tap changes the very list it came from. A
            // captured reference could be dangling by the time the lambda runs.
            connect(chip, &Pressable::activated, this, [this, name] {
                m_page->dishItemsRef().removeOne(name);
                m_page->dishItemsChanged();
            });
            m_crosses.append(chip);
            wrap->addWidget(chip);
        }
        col->addWidget(wrap);
    }

    auto* libRow = new QHBoxLayout;
    libRow->setSpacing(10);
    auto* lib = new CookGlassButton(CookGlassButton::iconText(CookIcons::book(), u"食材库"_s, 13, [](const TovraColors& c) { return c.ink; }, 700),
                                    {.tint = [](const TovraColors& c) { return listAlpha(c.ink, 0.08); }, .height = 38,
                                     .padding = QMargins(14, 0, 16, 0), .label = u"食材库"_s});
    lib->setObjectName(u"cook-dish-library"_s);
    connect(lib, &Pressable::activated, this, [this] { pickDishFromLibrary(); });
    m_library = lib;
    libRow->addWidget(lib);
    libRow->addWidget(new TovraLabel(u"可多选，选完直接匹配"_s, TovraLabel::body(12, listSoft())));
    libRow->addStretch(1);
    col->addLayout(libRow);

    col->addWidget(cookSectionTitle(u"从冰箱选"_s));
    const FridgeList& fridge = m_page->fridge();
    if (fridge.isEmpty()) {
        col->addWidget(listText(u"冰箱还是空的，先去「我的冰箱」加几样食材"_s, 12, listSoft()));
    } else {
        auto* wrap = new TovraWrap(8);
        for (const auto& e : fridge.entries()) {
            const QString name = e.item.name;
            // A chip counts as on when its exact name is among the chosen items, however it got
            // there. Typing a name that is in the fridge lights its chip too, and two fridge
            // entries with the same name light up together.
            const bool on = items.contains(name);
            auto* chip = new CookGlassButton(
                CookGlassButton::iconText({}, name, 12,
                                          on ? CookColor([](const TovraColors& c) { return c.ink; })
                                             : CookColor([](const TovraColors& c) { return c.ink2; }),
                                          600),
                {.tint = on ? std::optional<CookColor>([](const TovraColors& c) { return listAlpha(c.ink, 0.16); })
                            : std::nullopt,
                 .height = 32,
                 .padding = QMargins(12, 0, 12, 0),
                 .label = name});
            chip->setObjectName(u"cook-dish-fridge:"_s + name);
            chip->setProperty("cookOn", on);
            connect(chip, &Pressable::activated, this, [this, name] {
                DishFinder::toggleFridge(m_page->dishItemsRef(), name);
                m_page->dishItemsChanged();
            });
            m_fridgeChips.append(chip);
            wrap->addWidget(chip);
        }
        col->addWidget(wrap);
    }

    auto* inRow = new QHBoxLayout;
    inRow->setSpacing(8);
    m_dishInput = new TovraTextField(u"直接手打，如：剩米饭"_s, QString());
    m_dishInput->setObjectName(u"cook-dish-input"_s);
    m_dishInput->setFixedHeight(40);
    // Restores the text saved by refresh(), so tapping a chip halfway through typing does not lose
    // the word.
    m_dishInput->lineEdit()->setText(m_dishDraft);
    connect(m_dishInput->lineEdit(), &QLineEdit::returnPressed, this, &CookFindView::addDishInput);
    inRow->addWidget(m_dishInput, 1);
    auto* join = new CookGlassButton(CookGlassButton::iconText({}, u"加入"_s, 13, [](const TovraColors& c) { return c.ink; }, 700),
                                     {.tint = [](const TovraColors& c) { return listAlpha(c.ink, 0.12); }, .height = 40,
                                      .padding = QMargins(16, 0, 16, 0), .label = u"加入"_s});
    join->setObjectName(u"cook-dish-join"_s);
    connect(join, &Pressable::activated, this, &CookFindView::addDishInput);
    m_join = join;
    inRow->addWidget(join);
    col->addLayout(inRow);

    // Results appear only once something is chosen. This keeps two cases apart: with no items both
    // m_resultsTitle and m_noResults are null, while a search without hits sets both.
    if (!items.isEmpty()) {
        auto* resHead = new QWidget;
        resHead->setAttribute(Qt::WA_TranslucentBackground);
        auto* rh = new QHBoxLayout(resHead);
        rh->setContentsMargins(0, 6, 0, 0);
        rh->setSpacing(8);
        rh->addWidget(cookSectionTitle(u"可以做的菜"_s));
        rh->addWidget(new TovraLabel(u"按匹配度排序"_s, TovraLabel::body(11, listSoft())));
        rh->addStretch(1);
        m_resultsTitle = resHead;
        col->addWidget(resHead);
        const QList<DishFinder::DishMatch> matches = DishFinder::match(items, m_page->recipes(), m_page->square());
        if (matches.isEmpty()) {
            auto* none = listText(u"没找到匹配的食谱——食谱里的食材写详细点，或者换几样试试"_s, 12, listSoft());
            none->setAlignment(Qt::AlignCenter);
            m_noResults = none;
            col->addWidget(none);
        }
        // Stops at the end of the matches or at kMaxResults, whichever comes first. The cards keep
        // the order match() returned, so the ranking promised in the heading has to come from
        // there.
        for (int i = 0; i < matches.size() && i < DishFinder::kMaxResults; ++i) col->addWidget(dishResult(matches[i]));
    }
    col->addSpacing(110);
    col->addStretch(1);
}

// There is no input field while the fridge segment is shown, hence the null check. Ignored and
// duplicate entries leave the text in the field, and only the duplicate gets a message.
void CookFindView::addDishInput() {
    if (!m_dishInput) return;
    const QString text = m_dishInput->lineEdit()->text();
    switch (DishFinder::addTyped(m_page->dishItemsRef(), text)) {
    case DishFinder::AddResult::ignored: return;
    case DishFinder::AddResult::duplicate: AppToast::show(this, u"已经在列表里了"_s); return;
    case DishFinder::AddResult::added:
        // Field and draft are emptied before the change is announced. If that leads to refresh(),
        // it copies the field into the draft, so clearing later would bring the added word back.
        m_dishInput->lineEdit()->clear();
        m_dishDraft.clear();
        m_page->dishItemsChanged();
        return;
    }
}

// Suspends while the picker is open. An empty optional means no choice was made and changes
// nothing, and afterwards only the guarded page pointer is used.
QCoro::Task<> CookFindView::pickDishFromLibrary() {
    if (QWidget* f = focusWidget()) f->clearFocus();
    QPointer<CookPage> page(m_page);
    const std::optional<QStringList> names = co_await CookSeams::pickIngredients(this, m_page->dishItems(), true);
    if (!page || !names) co_return;
    const int added = DishFinder::addPicked(page->dishItemsRef(), *names);
    // Zero means the picked names brought nothing new, so a message is shown and no change is
    // announced.
    if (added == 0) {
        // Shown on the page, since this view may be gone after the wait. addDishInput() does not
        // wait, so it can use the view itself.
        AppToast::show(page, u"这些食材已经选过了"_s);
        co_return;
    }
    page->dishItemsChanged();
}

// Builds one tappable card for a match and also records it in m_results, so that list follows the
// order on screen.
QWidget* CookFindView::dishResult(const DishFinder::DishMatch& m) {
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    Recipe thumbRecipe = m.recipe;
    auto* thumb = new CookCoverArt(thumbRecipe, 12, 180);
    thumb->setFixedSize(56, 56);
    row->addWidget(thumb, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* name = new CookPill(m.recipe.name, {.text = [](const TovraColors& c) { return c.ink; }, .size = 16, .padH = 0, .padV = 0,
                                              .maxWidth = 360, .heading = true, .align = Qt::AlignLeft | Qt::AlignVCenter});
    top->addWidget(name);
    if (m.allMain)
        top->addWidget(new CookPill(u"食材齐了"_s, {.text = [](const TovraColors& c) { return c.mintInk; },
                                               .fill = [](const TovraColors& c) { return c.mintSoft; },
                                               .size = 10, .weight = 700, .padH = 7, .padV = 1}));
    top->addStretch(1);
    col->addLayout(top);
    col->addWidget(new TovraLabel(DishFinder::sourceLine(m), [](const TovraColors& c) { return TovraContext::hand(c, c.ink2, 13); }));
    const QString missing = DishFinder::missingLine(m);
    // The row is left out when nothing is missing, as an empty pill would still take up spacing in
    // the column.
    if (!missing.isEmpty()) {
        auto* miss = new CookPill(missing, {.text = [](const TovraColors& c) { return c.danger; }, .size = 12, .padH = 0, .padV = 0,
                                            .maxWidth = 480, .align = Qt::AlignLeft | Qt::AlignVCenter});
        col->addWidget(miss);
    }
    auto* bar = new TovraProgressBar;
    // Keeps the bar within its range whatever the score: 1.2 shows as full and -0.1 as empty.
    bar->setValue(std::clamp(m.score, 0.0, 1.0));
    bar->setBarHeight(4);
    col->addWidget(bar);
    row->addLayout(col, 1);
    auto* card = new TovraCard(content);
    card->setPadding(QMargins(12, 12, 14, 12));
    card->setTappable(true);
    card->setAccessibleName(m.recipe.name);
    card->setObjectName(u"cook-dish-result:"_s + m.recipe.id);
    // The tap handler needs its own copies. The match belongs to a list local to buildDish(),
    // which is gone by the time the card can be tapped.
    const Recipe r = m.recipe;
    const bool mine = m.mine;
    // The flag decides which source key the detail page is opened with. Passing this as the
    // context ends the connection when the view is destroyed.
    connect(card, &Pressable::activated, this, [this, r, mine] { m_page->openDetail(r, mine ? u"mine"_s : u"square"_s); });
    m_results.append(card);
    return card;
}
