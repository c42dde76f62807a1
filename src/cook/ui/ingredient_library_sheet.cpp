/*
 * Shows the ingredient table as chips under a search field and returns the names picked from it.
 * The picker member holds the search text and the picks; input handlers change it first and then
 * call sync(), which copies its state into the widgets. Sections and chips are built once in the
 * constructor, so sync() just shows, hides and marks them, while the strip of picks is rebuilt
 * each time. The result leaves through tovraCloseRoute() as a QVariant holding a string list, and
 * showIngredientLibrary() turns that back into an optional once the sheet has closed.
 */
#include "cook/ui/ingredient_library_sheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include "cook/ui/cook_controls.h"
#include "cook/ui/editor_controls.h"
#include "theme/color_math.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace LibrarySheetUi {

// Wraps content in a frameless, see-through scroll area and gives the area ownership of it. The
// area itself takes no focus, so Tab goes to what is inside.
QScrollArea* libraryScroll(QWidget* content, Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical) {
    auto* s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setFocusPolicy(Qt::NoFocus);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(horizontal);
    s->setVerticalScrollBarPolicy(vertical);
    // The viewport fills its own background apart from the area's, so the style sheet below would
    // not be enough.
    s->viewport()->setAutoFillBackground(false);
    s->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    TovraScrollBehavior::apply(s);
    content->setAttribute(Qt::WA_TranslucentBackground);
    s->setWidget(content);
    return s;
}

// With a null parent the caller has to hand the widget to a layout or scroll area, which then owns
// it.
QWidget* libraryClear(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

}  // namespace LibrarySheetUi

using namespace LibrarySheetUi;

// The mode is settled here for good: the strip, the clear button and the confirm button exist in
// multi mode alone. In single mode their members stay null, so code that touches them has to sit
// behind m_picker.multi().
CookLibrarySheet::CookLibrarySheet(bool multi, QStringList selected, QWidget* parent)
    : QWidget(parent), m_picker(multi, std::move(selected)) {
    setObjectName(u"cook-library-sheet"_s);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* inner = libraryClear(nullptr);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(18, 4, 18, 16);
    col->setSpacing(10);
    col->addWidget(new TovraDragHandle, 0, Qt::AlignHCenter);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TovraLabel(u"从食材库选"_s, TovraLabel::heading(20)));
    titles->addWidget(new TovraLabel(m_picker.subtitle(), TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; })));
    head->addLayout(titles, 1);
    auto* close = new TovraGlassIconButton(strokeSvg(CookIcons::cross(), 2.2), u"关闭"_s, 42);
    close->setObjectName(u"cook-library-close"_s);
    // Closing without a value is what makes showIngredientLibrary() return none instead of a list.
    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    m_close = close;
    head->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(head);

    m_search = new TovraField({.hint = u"搜食材，如：番茄"_s, .labelRoom = false});
    m_search->setObjectName(u"cook-library-search"_s);
    m_search->frame()->setMinimumHeight(40);
    m_search->frame()->setMaximumHeight(40);
    auto* glass = new CookIconView(CookIcons::search(), 16, [](const TovraColors& c) { return c.inkSoft; });
    glass->setFixedSize(16, 16);
    m_search->setPrefix(glass);
    auto* clear = new CookRoundButton(CookIcons::cross(), 22, 11,
                                      {.fill = [](const TovraColors& c) { return c.surface; },
                                       .border = {},
                                       .icon = [](const TovraColors& c) { return c.inkSoft; }},
                                      u"清除搜索"_s);
    clear->setObjectName(u"cook-library-search-clear"_s);
    m_search->setSuffix(clear);
    m_clearSearch = clear;
    connect(clear, &Pressable::activated, this, [this] {
        setSearch(QString());
        // The clear button hides itself once the text is empty, so the focus must go somewhere
        // that stays.
        m_search->setFocus();
    });
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
        m_picker.setSearch(t);
        sync();
    });
    col->addWidget(m_search);

    if (m_picker.multi()) {
        m_strip = libraryClear(nullptr);
        m_stripRow = new QHBoxLayout(m_strip);
        m_stripRow->setContentsMargins(0, 5, 0, 5);
        m_stripRow->setSpacing(6);
        m_stripScroll = libraryScroll(m_strip, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff);
        // A pill is 32 high and the row has margins of 5 above and below: 32 + 5 + 5 = 42.
        m_stripScroll->setFixedHeight(42);
        // Undoes the resizing set in libraryScroll(): the strip keeps the width adjustSize() gives
        // it in rebuildStrip(), so a few pills are not stretched across the view and many can run
        // past it.
        m_stripScroll->setWidgetResizable(false);
        m_stripScroll->setObjectName(u"cook-library-strip"_s);
        col->addWidget(m_stripScroll);
    }

    m_count = new TovraLabel(QString(), TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }, 500));
    m_count->setObjectName(u"cook-library-count"_s);
    col->addWidget(m_count);

    auto* listBody = libraryClear(nullptr);
    auto* listCol = new QVBoxLayout(listBody);
    listCol->setContentsMargins(0, 0, 6, 12);
    listCol->setSpacing(14);
    // Widgets are made for the whole table, whatever the search. Later sync() finds a section
    // again by its name and a chip by its title, so both must stay equal to the table's texts.
    for (const CookCategory& cat : cookLibrary()) {
        Section s;
        s.name = cat.name;
        s.box = libraryClear(nullptr);
        auto* sc = new QVBoxLayout(s.box);
        sc->setContentsMargins(0, 0, 0, 0);
        sc->setSpacing(8);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        auto* bar = new CookPill(QString(), {.fill = [](const TovraColors& c) { return c.accent; }, .padH = 2, .padV = 0, .radius = 2});
        bar->setFixedSize(4, 14);
        titleRow->addWidget(bar, 0, Qt::AlignVCenter);
        titleRow->addWidget(new TovraLabel(cat.name, TovraLabel::heading(14)), 0, Qt::AlignVCenter);
        s.count = new TovraLabel(QString(), TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }));
        titleRow->addWidget(s.count, 0, Qt::AlignVCenter);
        titleRow->addStretch(1);
        sc->addLayout(titleRow);
        auto* wrap = new TovraWrap(6);
        for (const QString& name : cat.names) {
            auto* chip = new CookChoiceChip(name, {}, {.size = 13, .weight = 400, .chosenWeight = 700, .height = 40,
                                                       .padH = 14, .blendMs = 120, .checkWhenChosen = true});
            chip->setObjectName(u"cook-library-chip:"_s + name);
            connect(chip, &Pressable::activated, this, [this, name] { toggle(name); });
            // The focused chip receives the key press first, so the sheet needs a filter on it to
            // take the arrows before the scroll area does.
            chip->installEventFilter(this);
            // The hash serves lookup by name; the list keeps table order, which moveFocus() walks.
            // A name listed twice would keep just its later chip in the hash but both in the list.
            m_chips.insert(name, chip);
            m_order.append(chip);
            wrap->addWidget(chip);
        }
        sc->addWidget(wrap);
        listCol->addWidget(s.box);
        m_sections.append(s);
    }
    // Sits in the same column as the sections, so it takes their place when a search hides them
    // all.
    m_empty = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }, 400, 0, 1.6));
    m_empty->setObjectName(u"cook-library-empty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setMinimumHeight(160);
    listCol->addWidget(m_empty);
    // Keeps the sections at the top when a search leaves too few to fill the view.
    listCol->addStretch(1);
    m_list = libraryScroll(listBody, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded);
    m_list->setObjectName(u"cook-library-list"_s);
    col->addWidget(m_list, 1);

    if (m_picker.multi()) {
        auto* bar = new QHBoxLayout;
        bar->setSpacing(10);
        auto* clearAll = new AccentButton(u"清空"_s);
        clearAll->setOutline(true);
        clearAll->setWidth(96);
        clearAll->setObjectName(u"cook-library-clear"_s);
        connect(clearAll, &Pressable::activated, this, [this] {
            // The same test as for confirming, and sync() also gives both buttons their handler
            // state from it.
            if (!m_picker.canConfirm()) return;
            m_picker.clear();
            sync();
        });
        m_clearAll = clearAll;
        m_confirm = new AccentButton(m_picker.confirmLabel());
        m_confirm->setObjectName(u"cook-library-confirm"_s);
        connect(m_confirm, &Pressable::activated, this, [this] {
            if (m_picker.canConfirm()) tovraCloseRoute(this, QVariant(m_picker.result()));
        });
        bar->addWidget(clearAll);
        bar->addWidget(m_confirm, 1);
        col->addLayout(bar);
    }

    auto* panel = new TovraGlassPanel(inner, AppRadii::modal());
    panel->setPadding(QMargins(0, 0, 0, 0));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    setFocusProxy(m_search);
    // The list follows the focus, so Tab and the arrows never leave it hidden.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal reports focus changes of the whole application, so a null widget and anything
        // outside the list are ignored. The sheet is the connection's context, which ends it when
        // the sheet is destroyed.
        if (now && m_list && m_list->widget()->isAncestorOf(now)) m_list->ensureWidgetVisible(now, 8, 8);
    });
    // Fills the counts, labels and visibility that were left blank above.
    sync();
}

// Asks for 88% of the window's height, with a floor of 200. A height of 844 gives min(742, 832) =
// 742; a height of 200 gives 176, which is raised to 200. A sheet that is its own window reckons
// with 844.
QSize CookLibrarySheet::sizeHint() const {
    const QWidget* win = window() != this ? window() : nullptr;
    const int h = win ? win->height() : 844;
    return QSize(390, std::max(200, std::min(int(h * 0.88), h - 12)));
}

// Sets the picker and syncs itself instead of relying on textChanged, which a line edit does not
// emit when the text stays the same. If the signal does fire, the second pass gives the same
// state.
void CookLibrarySheet::setSearch(const QString& text) {
    m_search->setText(text);
    m_picker.setSearch(text);
    sync();
}

// Serves the chips and the strip's remove buttons alike. When the picker hands back a list the
// choice is settled and the sheet closes with it; otherwise just the marks have changed and sync()
// shows them.
void CookLibrarySheet::toggle(const QString& name) {
    if (const std::optional<QStringList> done = m_picker.toggle(name)) {
        tovraCloseRoute(this, QVariant(*done));
        return;
    }
    sync();
}

// Read from the picker and not from the widgets, so the answer does not depend on the sheet being
// on screen.
QStringList CookLibrarySheet::shownNames() const {
    QStringList out;
    for (const CookCategory& c : m_picker.sections()) out += c.names;
    return out;
}

QStringList CookLibrarySheet::shownCategories() const {
    QStringList out;
    for (const CookCategory& c : m_picker.sections()) out.append(c.name);
    return out;
}

QString CookLibrarySheet::countLine() const { return m_count->text(); }

// isVisibleTo() asks for the label's state within the list, which holds even while the sheet is
// not shown; isVisible() would be false then.
QString CookLibrarySheet::emptyText() const { return m_empty->isVisibleTo(m_list->widget()) ? m_empty->text() : QString(); }

QStringList CookLibrarySheet::stripNames() const { return m_picker.multi() ? m_picker.picked() : QStringList(); }

// Has to run after each change to the picker. It leaves the search field's text alone, so the
// textChanged handler can call it without starting a loop.
void CookLibrarySheet::sync() {
    const QList<CookCategory> sections = m_picker.sections();
    QHash<QString, int> shownIn;
    QSet<QString> shown;
    for (const CookCategory& c : sections) {
        shownIn.insert(c.name, int(c.names.size()));
        for (const QString& n : c.names) shown.insert(n);
    }
    for (Section& s : m_sections) {
        // A category the search left out is missing from the map, so it counts as 0 and its whole
        // box hides, title included. One with three matches shows "3".
        const int n = shownIn.value(s.name, 0);
        s.box->setVisible(n > 0);
        s.count->setText(QString::number(n));
    }
    for (CookChoiceChip* chip : std::as_const(m_order)) {
        chip->setVisible(shown.contains(chip->title()));
        // Single mode marks no chip, even if the picker started with selected names.
        chip->setChosen(m_picker.multi() && m_picker.isPicked(chip->title()));
    }
    m_empty->setVisible(shown.isEmpty());
    m_empty->setText(shown.isEmpty() ? m_picker.noMatchText() : QString());
    m_count->setText(m_picker.countLine());
    m_clearSearch->setVisible(!m_search->text().isEmpty());
    if (m_picker.multi()) {
        rebuildStrip();
        m_confirm->setLabel(m_picker.confirmLabel());
        m_confirm->setHasHandler(m_picker.canConfirm());
        // The member is declared as a plain Pressable; the cast holds because the constructor
        // stores an AccentButton in it.
        static_cast<AccentButton*>(m_clearAll)->setHasHandler(m_picker.canConfirm());
    }
}

void CookLibrarySheet::rebuildStrip() {
    // takeAt() passes the layout item to the caller, but the item does not own its widget, so both
    // are freed. The pill must wait for deleteLater(): this can run inside the click of its own
    // remove button, through toggle() and sync().
    while (QLayoutItem* it = m_stripRow->takeAt(0)) {
        if (QWidget* w = it->widget()) w->deleteLater();
        delete it;
    }
    for (const QString& name : m_picker.picked()) {
        auto* pill = new QWidget;
        pill->setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(pill);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Built from red, green and blue alone, so the text is opaque even if the background
        // colour has an alpha.
        auto* label = new CookPill(name, {.text = [](const TovraColors& c) { return QColor(c.bg.red(), c.bg.green(), c.bg.blue()); },
                                          .fill = [](const TovraColors& c) { return c.ink; },
                                          .size = 11,
                                          .weight = 600,
                                          .padH = 12,
                                          .padV = 8});
        label->setFixedHeight(32);
        row->addWidget(label);
        auto* x = new CookRoundButton(CookIcons::cross(), 24, 10,
                                      {.fill = [](const TovraColors& c) { return c.ink; },
                                       .border = {},
                                       .icon = [](const TovraColors& c) { return QColor(c.bg.red(), c.bg.green(), c.bg.blue()); }},
                                      u"移除 "_s + name);
        x->setObjectName(u"cook-library-unpick:"_s + name);
        connect(x, &Pressable::activated, this, [this, name] {
            // The name is in the strip and so picked, which means toggling takes it off. The
            // rebuild that follows discards this button, so the focus moves to the search field.
            toggle(name);
            m_search->setFocus();
        });
        row->addWidget(x);
        m_stripRow->addWidget(pill);
    }
    // The scroll area does not resize the strip, so its width has to be set again from the new
    // pills. The old ones have already left the layout and do not count.
    m_strip->adjustSize();
    m_stripScroll->setVisible(!m_picker.picked().isEmpty());
}

// Moves the focus by delta among the chips shown, in table order, and stops at the ends: with five
// shown, +1 from index 4 stays at 4. If no shown chip has the focus, indexOf() gives -1 and the
// first one gets it.
void CookLibrarySheet::moveFocus(int delta) {
    QList<CookChoiceChip*> visible;
    // Being visible to the list's content also takes the section box into account, so chips in a
    // hidden section are skipped.
    for (CookChoiceChip* c : std::as_const(m_order))
        if (c->isVisibleTo(m_list->widget())) visible.append(c);
    if (visible.isEmpty()) return;
    const int at = int(visible.indexOf(qobject_cast<CookChoiceChip*>(focusWidget())));
    const int next = at < 0 ? 0 : std::clamp(at + delta, 0, int(visible.size()) - 1);
    visible[next]->setFocus(Qt::TabFocusReason);
}

// The window is known for certain only once the sheet is placed in it. Showing the sheet again
// does no harm, since Qt drops an earlier filter of the same object before adding it.
void CookLibrarySheet::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The height follows the window's.
    if (QWidget* win = window(); win && win != this) win->installEventFilter(this);
}

bool CookLibrarySheet::eventFilter(QObject* watched, QEvent* e) {
    // Makes the surrounding layout ask sizeHint() again with the new height; the event itself goes
    // on as usual.
    if (e->type() == QEvent::Resize && watched == window()) updateGeometry();
    // The arrows move between the names shown (the list would scroll instead).
    if (e->type() == QEvent::KeyPress && qobject_cast<CookChoiceChip*>(watched)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Up and Down step by one name like Left and Right, not by a visual row.
        if (key == Qt::Key_Left || key == Qt::Key_Up) {
            moveFocus(-1);
            return true;
        }
        if (key == Qt::Key_Right || key == Qt::Key_Down) {
            moveFocus(1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void CookLibrarySheet::keyPressEvent(QKeyEvent* e) {
    // A single-line edit leaves Down unhandled, so it rises to the sheet. A delta of 0 then lands
    // on the first chip shown, because the focus is not on a chip yet.
    if (e->key() == Qt::Key_Down && focusWidget() == m_search->lineEdit()) {
        moveFocus(0);
        return;
    }
    QWidget::keyPressEvent(e);
}

// The list is taken by value because the coroutine outlives the call that started it.
QCoro::Task<std::optional<QStringList>> showIngredientLibrary(QWidget* context, QStringList selected, bool multi) {
    // Read before the wait, after which the context widget may be gone. It picks the barrier's
    // alpha: 0x99 is 153 of 255, or 60%, and 0x66 is 102, or 40%.
    const bool dark = TovraContext::c(context).dark;
    auto build = [selected, multi](Route&) -> QWidget* { return new CookLibrarySheet(multi, selected); };
    const QVariant v = co_await showTovraSheet(context,
                                               {.backgroundColor = QColor(Qt::transparent),
                                                .barrierColor = QColor(0, 0, 0, dark ? 0x99 : 0x66),
                                                .isScrollControlled = true},
                                               build);
    // Tests the type and not the content: a close without a value gives none, while an empty list
    // would still come back as a list.
    if (v.typeId() != QMetaType::QStringList) co_return std::nullopt;
    co_return v.toStringList();
}
