#include "todo/ui/todo_managers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_icon_table.h"
#include "todo/todo_store.h"
#include "todo/ui/todo_shared.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

Q_DECLARE_METATYPE(TodoManageItem)

using namespace Qt::StringLiterals;

namespace {

const QString kManagerEditGlyph = u"<path d=\"M4 20h4L19 9l-4-4L4 16z\"/><path d=\"M13.5 6.5l4 4\"/>"_s;

QString managerTitle(TodoManagerKind k) { return k == TodoManagerKind::list ? u"清单"_s : u"分类"_s; }
QString managerNewLabel(TodoManagerKind k) { return k == TodoManagerKind::list ? u"新建清单"_s : u"新建分类"_s; }

// A colour choice: a filled circle, ringed in ink when it is the one chosen.
class ManagerColorDot : public Pressable {
public:
    // The radius of 17 is half the fixed side of 34, so the pressable shape is a full circle. The
    // accessible name masks out the alpha byte and pads to six digits: 0xFFE8935A is announced
    // with #e8935a.
    explicit ManagerColorDot(quint32 argb) : m_argb(argb) {
        setActive(true);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(34, 34);
        setStyle({.pressedScale = 0.9, .radius = 17, .hoverLift = 0, .hoverShadow = false});
        setAccessibleName(u"颜色 #%1"_s.arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    }
    // The early return spares a repaint, since sync() calls this on every dot whenever the colour
    // or the icon changes.
    void setRinged(bool on) {
        if (on == m_ringed) return;
        m_ringed = on;
        setProperty("tovraChecked", on);
        update();
    }
    bool ringed() const { return m_ringed; }

protected:
    // The ring's 2 px pen runs on a path inset by 1, so its outer edge just meets the widget's
    // edge and is not clipped. The disc is inset by 6, which makes it 22 px wide and leaves a 4 px
    // gap inside the ring. The disc keeps its size whether ringed or not.
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        if (m_ringed) {
            p.setPen(QPen(c.ink, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMath::argb(m_argb));
        p.drawEllipse(r.adjusted(6, 6, -6, -6));
    }

private:
    quint32 m_argb;
    bool m_ringed = false;
};

// An icon choice: a square tile with its glyph; the chosen one is tinted,
// bordered and drawn in the chosen colour.
class ManagerIconTile : public Pressable {
public:
    explicit ManagerIconTile(const QString& key) : m_key(key) {
        setActive(true);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(40, 40);
        setStyle({.pressedScale = 0.92, .radius = 12, .hoverLift = 0, .hoverShadow = false});
        setAccessibleName(key);
    }
    // Unlike setRinged there is no early return: a tile that stays chosen must still repaint when
    // the user picks another colour.
    void setChosen(bool on, quint32 color) {
        m_chosen = on;
        m_color = color;
        setProperty("tovraChecked", on);
        update();
    }
    bool chosen() const { return m_chosen; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres a 1 px border on whole pixels. It leaves a 39 px square, so
        // the glyph below, inset by 10 on each side, gets 19 px.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor tone = ColorMath::argb(m_color);
        p.setPen(QPen(m_chosen ? tone : c.line, m_chosen ? 1.5 : 1));
        p.setBrush(m_chosen ? ColorMath::withAlpha(tone, 40) : ColorMath::withAlpha(c.ink, 8));
        p.drawRoundedRect(r, 12, 12);
        AppIcon::paint(p, r.adjusted(10, 10, -10, -10), TodoIconTable::document(m_key), m_chosen ? tone : c.ink2);
    }

private:
    QString m_key;
    bool m_chosen = false;
    quint32 m_color = 0;
};

TovraLabel* managerLabel(const QString& text) {
    return new TovraLabel(text, TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }, 600));
}

}  // namespace

// Takes a snapshot of the store, in the store's own order. The returned items are copies, so a
// later change in the store does not reach them.
QList<TodoManageItem> todoManageItems(TodoManagerKind kind) {
    const TodoStore& store = TodoStore::instance();
    QList<TodoManageItem> out;
    if (kind == TodoManagerKind::list) {
        // The only remaining list is marked locked, so the sheet gives it neither edit nor delete.
        // With two lists both are unlocked; once one is deleted, the next snapshot locks the
        // other. Categories are locked by their builtIn flag instead, however many there are.
        const bool last = store.lists().size() <= 1;
        for (const TodoList& l : store.lists()) out.append({l.id, l.name, l.color, l.icon, last});
    } else {
        for (const TodoCategory& c : store.categories()) out.append({c.id, c.name, c.color, c.icon, c.builtIn});
    }
    return out;
}

// ---------------------------------------------------------------- badge

TodoIconBadge::TodoIconBadge(const QString& key, quint32 color, int size, QWidget* parent)
    : QWidget(parent), m_key(key), m_color(color), m_size(size) {
    setFixedSize(size, size);
}

// Corner and inset scale with the badge: at size 34 the radius is 10.2 and the inset 6.8, leaving
// 20.4 px for the icon. The background is the same tone as the icon at alpha 52 of 255, so one
// colour sets both.
void TodoIconBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = ColorMath::argb(m_color);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorMath::withAlpha(tone, 52));
    p.drawRoundedRect(QRectF(rect()), m_size * 0.3, m_size * 0.3);
    const double inset = m_size * 0.2;
    AppIcon::paint(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), TodoIconTable::document(m_key), tone);
}

// ---------------------------------------------------------------- sheet

TodoManagerSheet::TodoManagerSheet(TodoManagerKind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setObjectName(kind == TodoManagerKind::list ? u"todo-list-manager"_s : u"todo-category-manager"_s);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(12);
    col->addWidget(new TodoDragHandle);
    auto* head = new QHBoxLayout;
    head->addWidget(new TovraLabel(managerTitle(kind), TovraLabel::body(20, {}, 700)), 1);
    m_close = makeTodoCloseButton(32);
    // The button closes whichever route holds this sheet, so the sheet needs no pointer to the
    // route that opened it.
    connect(m_close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    head->addWidget(m_close);
    col->addLayout(head);

    // The scrolled content holds the rows and the add button together, so the button scrolls along
    // after the last row.
    auto* listHost = new QWidget;
    auto* hostCol = new QVBoxLayout(listHost);
    hostCol->setContentsMargins(2, 2, 2, 2);
    hostCol->setSpacing(8);
    // The rows get a host and layout of their own so that rebuild() can simply append to m_list;
    // were they in the outer column, new rows would land below the add button and the stretch.
    auto* rowsHost = new QWidget;
    m_list = new QVBoxLayout(rowsHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    hostCol->addWidget(rowsHost);
    m_add = new AccentButton(managerNewLabel(kind));
    m_add->setOutline(true);
    m_add->setObjectName(u"todo-manager-add"_s);
    // An empty optional means a new entry; edit() tells adding from updating by this alone.
    connect(m_add, &Pressable::activated, this, [this] { edit(std::nullopt); });
    hostCol->addWidget(m_add);
    hostCol->addStretch(1);
    col->addWidget(makeTodoScroll(listHost), 1);

    auto* panel = new TovraGlassPanel(body, AppRadii::modal(), TovraGlassMaterial::regular);
    panel->setPadding(QMargins(0, 0, 0, 0));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    // Connected with this as receiver, so the link ends with the sheet. The direct call after it
    // is needed because the signal reports changes only, not the state at opening.
    connect(&TodoStore::instance(), &TodoStore::changed, this, &TodoManagerSheet::rebuild);
    rebuild();
}

// Estimates the height as 150 for the head, 64 for each row and 64 for the add button, capped at
// 80% of the navigator's height. Three rows ask for 406; eight ask for 726, which a navigator 700
// high cuts to 560, and the rest scrolls. The cap is 640 when there is no root navigator.
QSize TodoManagerSheet::sizeHint() const {
    const Navigator* nav = Navigator::root();
    const int cap = nav ? int(nav->height() * 0.8) : 640;
    const int want = 150 + int(m_rows.size()) * 64 + 64;
    return QSize(560, std::min(cap, want));
}

// setIconColor takes a finished colour, not a function of the theme, so the delete buttons must be
// given the new danger colour at each skin change. The downcast holds because rebuild() puts
// nothing but TovraGlassIconButton into m_deletes.
bool TodoManagerSheet::event(QEvent* e) {
    if (TovraContext::isSkinChange(e))
        for (Pressable* b : std::as_const(m_deletes)) static_cast<TovraGlassIconButton*>(b)->setIconColor(TovraContext::c(this).danger);
    return QWidget::event(e);
}

// Replaces every row with fresh ones from the store and puts the focus back by object name, as the
// focused button itself is thrown away. The name must be read before the loop below, which blanks
// it.
void TodoManagerSheet::rebuild() {
    QWidget* focused = focusWidget();
    const QString focusKey = focused ? focused->objectName() : QString();
    for (QWidget* r : std::as_const(m_rows)) {
        // deleteLater leaves the old widgets in the tree until the event loop runs. Blanking their
        // names keeps the findChild at the end from returning a dying button in place of its
        // successor. Deleting at once is no option, since this can run from within a click on one
        // of these buttons.
        for (QWidget* w : r->findChildren<QWidget*>()) w->setObjectName(QString());
        r->hide();
        r->deleteLater();
    }
    // The three containers hold plain pointers to the widgets just scheduled for deletion, so they
    // are emptied before anything can look them up again.
    m_rows.clear();
    m_edits.clear();
    m_deletes.clear();
    for (const TodoManageItem& item : todoManageItems(m_kind)) {
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new TodoIconBadge(item.icon, item.color, 34));
        auto* name = new TovraTextView(item.name, [](const QWidget* w) { return TovraContext::body(w, {.size = 15, .weight = 600}); },
                                       {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
        row->addWidget(name, 1);
        // A locked row gets no buttons and no entries in the hashes, so editButton and
        // deleteButton return null for its id.
        if (!item.locked) {
            auto* editB = new TovraGlassIconButton(strokeSvg(kManagerEditGlyph, 2), u"编辑"_s + item.name, 34);
            editB->setObjectName(u"todo-manager-edit-"_s + item.id);
            // The item is captured by value because the snapshot being looped over is gone by the
            // time of the click. The returned task is dropped; a QCoro task starts at once and
            // runs on without its handle.
            connect(editB, &Pressable::activated, this, [this, item] { edit(item); });
            auto* del = new TovraGlassIconButton(strokeSvg(TodoIcons::bin(), 2), u"删除"_s + item.name, 34);
            del->setObjectName(u"todo-manager-delete-"_s + item.id);
            del->setIconColor(TovraContext::c(this).danger);
            connect(del, &Pressable::activated, this, [this, item] { remove(item); });
            row->addWidget(editB);
            row->addWidget(del);
            m_edits.insert(item.id, editB);
            m_deletes.insert(item.id, del);
        }
        auto* box = new TovraTintBox(inner, {.fill = [](const TovraColors& c) { return ColorMath::withAlpha(c.ink, 8); },
                                             .border = [](const TovraColors& c) { return c.line; },
                                             .radius = double(AppRadii::inner()),
                                             .padding = QMargins(12, 10, 10, 10)});
        box->setObjectName(u"todo-manager-row-"_s + item.id);
        box->setAccessibleName(item.name);
        m_list->addWidget(box);
        m_rows.append(box);
    }
    // sizeHint() depends on the number of rows, so the surrounding layout has to be told that it
    // may have changed.
    updateGeometry();
    // Nothing is focused when the button no longer exists, for instance after its own row was
    // deleted or became locked.
    if (!focusKey.isEmpty())
        if (auto* again = findChild<Pressable*>(focusKey)) again->setFocus(Qt::OtherFocusReason);
}

// The item is a by-value parameter so that the coroutine frame owns it across the wait; a
// reference to the caller's copy could dangle by then.
QCoro::Task<> TodoManagerSheet::edit(std::optional<TodoManageItem> item) {
    QPointer<TodoManagerSheet> self(this);
    const auto r = co_await showEditManageDialog(this, m_kind, item);
    // The sheet may have been closed while the dialog was open, so self is tested before any
    // member is read. An empty r means the dialog ended without a saved item.
    if (!self || !r) co_return;
    TodoStore& store = TodoStore::instance();
    if (m_kind == TodoManagerKind::category) {
        // The record is looked up again by id after the wait and only name, colour and icon are
        // replaced, so the result starts from what the store holds now and not from the snapshot
        // the dialog opened with.
        if (item) store.updateCategory(store.categoryOf(item->id).copyWith(r->name, r->color, r->icon));
        else store.addCategory(r->color, r->icon, r->name);
    } else {
        if (item) store.updateList(store.listOf(item->id).copyWith(r->name, r->color, r->icon));
        else store.addList(r->color, r->icon, r->name);
    }
}

// Deletes at once, without asking. No row is touched here: the sheet changes only when the store's
// changed signal reaches rebuild().
void TodoManagerSheet::remove(const TodoManageItem& item) {
    if (m_kind == TodoManagerKind::category) TodoStore::instance().deleteCategory(item.id);
    else TodoStore::instance().deleteList(item.id);
}

// ---------------------------------------------------------------- edit dialog

TodoEditManageDialog::TodoEditManageDialog(TodoManagerKind kind, std::optional<TodoManageItem> item, QWidget* parent)
    : QWidget(parent),
      m_kind(kind),
      m_item(std::move(item)),
      m_color(m_item ? m_item->color : TodoIconTable::kNewColor),
      m_icon(m_item ? m_item->icon : (kind == TodoManagerKind::category ? u"flag"_s : u"list"_s)) {
    // The initialisers above read m_item because the item parameter has already been moved from.
    // This relies on m_item being declared before m_color and m_icon, as members are initialised
    // in declaration order.
    setObjectName(u"todo-manage-dialog"_s);
    const bool list = kind == TodoManagerKind::list;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new TovraLabel(m_item ? u"编辑"_s : managerNewLabel(kind), TovraLabel::body(19, {}, 700)));
    m_name = new TovraField({.label = list ? u"清单名"_s : u"分类名"_s, .hint = list ? u"清单名，如本周"_s : u"分类名，如阅读"_s, .maxLength = 12});
    m_name->setObjectName(u"todo-manage-name"_s);
    if (m_item) m_name->setText(m_item->name);
    col->addWidget(m_name);
    col->addWidget(managerLabel(u"颜色"_s));
    // Fixed grids: eight colours in a row, the icons six to a row.
    auto* colorsHost = new QWidget;
    auto* colors = new QGridLayout(colorsHost);
    colors->setContentsMargins(0, 0, 0, 0);
    colors->setSpacing(6);
    // Counts the dots placed so far; after the loop it is the index of the first free column,
    // which takes the stretch and keeps the dots packed to the left.
    int at = 0;
    for (quint32 argb : TodoIconTable::colors()) {
        auto* dot = new ManagerColorDot(argb);
        dot->setObjectName(u"todo-manage-color-%1"_s.arg(argb, 8, 16, QLatin1Char('0')));
        // A click changes only the draft and the marks; nothing reaches the store until the dialog
        // is saved.
        connect(dot, &Pressable::activated, this, [this, argb] {
            m_color = argb;
            sync();
        });
        m_colors.insert(argb, dot);
        colors->addWidget(dot, 0, at++, Qt::AlignLeft);
    }
    colors->setColumnStretch(at, 1);
    col->addWidget(colorsHost);
    col->addWidget(managerLabel(u"图标"_s));
    auto* iconsHost = new QWidget;
    auto* icons = new QGridLayout(iconsHost);
    icons->setContentsMargins(0, 0, 0, 0);
    icons->setSpacing(8);
    at = 0;
    for (const QString& key : TodoIconTable::choices()) {
        auto* tile = new ManagerIconTile(key);
        tile->setObjectName(u"todo-manage-icon-"_s + key);
        connect(tile, &Pressable::activated, this, [this, key] {
            m_icon = key;
            sync();
        });
        m_icons.insert(key, tile);
        // Divides the running index into row and column: index 7 goes to row 1, column 1. Column 6
        // stays empty and takes the spare width.
        icons->addWidget(tile, at / 6, at % 6, Qt::AlignLeft);
        ++at;
    }
    icons->setColumnStretch(6, 1);
    col->addWidget(iconsHost);
    col->addSpacing(6);
    m_save = new AccentButton(u"保存"_s);
    m_save->setObjectName(u"todo-manage-save"_s);
    // With a blank name result() is empty and the press does nothing, so the dialog stays open for
    // the user to type one.
    connect(m_save, &Pressable::activated, this, [this] {
        if (const auto r = result()) tovraCloseRoute(this, QVariant::fromValue(*r));
    });
    col->addWidget(m_save);
    // Return in the name field emits the save button's own signal, so both ways of saving share
    // the check for a blank name.
    connect(m_name->lineEdit(), &QLineEdit::returnPressed, m_save, &Pressable::activated);
    sync();
    setFocusProxy(m_name->editor());
}

// Must run after each change to m_color or m_icon. The tiles receive the colour too, because the
// chosen icon is drawn in it.
void TodoEditManageDialog::sync() {
    for (auto it = m_colors.begin(); it != m_colors.end(); ++it) static_cast<ManagerColorDot*>(it.value())->setRinged(it.key() == m_color);
    for (auto it = m_icons.begin(); it != m_icons.end(); ++it)
        static_cast<ManagerIconTile*>(it.value())->setChosen(it.key() == m_icon, m_color);
}

// Asks the dots themselves, not m_color. An item whose colour is not among those offered rings no
// dot and gives none here, while result() still returns that colour unchanged.
std::optional<quint32> TodoEditManageDialog::ringedColor() const {
    for (auto it = m_colors.begin(); it != m_colors.end(); ++it)
        if (static_cast<ManagerColorDot*>(it.value())->ringed()) return it.key();
    return std::nullopt;
}

std::optional<QString> TodoEditManageDialog::selectedIcon() const {
    for (auto it = m_icons.begin(); it != m_icons.end(); ++it)
        if (static_cast<ManagerIconTile*>(it.value())->chosen()) return it.key();
    return std::nullopt;
}

// A new entry carries an empty id and locked is always false; edit() takes just name, colour and
// icon from the result. The name is trimmed before the test, so one made of spaces counts as
// empty.
std::optional<TodoManageItem> TodoEditManageDialog::result() const {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) return std::nullopt;
    return TodoManageItem{m_item ? m_item->id : QString(), name, m_color, m_icon, false};
}

// ---------------------------------------------------------------- opening

namespace {
QCoro::Task<> showManagerSheet(const QWidget* context, TodoManagerKind kind) {
    auto build = [kind](Route&) -> QWidget* { return new TodoScope(new TodoManagerSheet(kind)); };
    // The route's own background is fully transparent because the sheet draws its glass panel
    // itself.
    co_await showTovraSheet(context, {.backgroundColor = QColor(0, 0, 0, 0), .maxWidth = 560, .isScrollControlled = true}, build);
}
}  // namespace

QCoro::Task<> showListManager(const QWidget* context) { return showManagerSheet(context, TodoManagerKind::list); }
QCoro::Task<> showCategoryManager(const QWidget* context) { return showManagerSheet(context, TodoManagerKind::category); }

QCoro::Task<std::optional<TodoManageItem>> showEditManageDialog(const QWidget* context, TodoManagerKind kind,
                                                                 std::optional<TodoManageItem> item) {
    // Kind and item are captured by value, so the builder does not depend on the caller's
    // variables when the navigator runs it.
    auto build = [kind, item](Route&) -> QWidget* {
        auto* dialog = new TodoEditManageDialog(kind, item);
        auto* paper = new PaperDialog(new TodoScope(dialog), {.padding = QMargins(22, 40, 22, 22), .maxWidth = 380});
        paper->setDefaultButton(dialog->saveButton());
        // Queued so that the focus is set from the event loop, after the builder has returned and
        // the dialog has been handed to its route; the QPointer covers a dialog destroyed before
        // then.
        QMetaObject::invokeMethod(dialog, [d = QPointer<TodoEditManageDialog>(dialog)] {
            if (d) d->nameField()->editor()->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return paper;
    };
    const QVariant v = co_await showTovraDialog(context, build);
    if (!v.canConvert<TodoManageItem>()) co_return std::nullopt;
    co_return v.value<TodoManageItem>();
}

QCoro::Task<std::optional<bool>> showTodoConfirmCard(const QWidget* context, QString title, QString message) {
    auto build = [title, message](Route&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(u"todo-confirm-card"_s);
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        auto* t = new TovraLabel(title, TovraLabel::body(18, {}, 700));
        t->setWordWrap(true);
        auto* m = new TovraLabel(message, TovraLabel::body(14, [](const TovraColors& c) { return c.ink2; }));
        m->setWordWrap(true);
        col->addWidget(t);
        col->addWidget(m);
        col->addSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* no = new AccentButton(u"取消"_s);
        no->setOutline(true);
        no->setObjectName(u"todo-confirm-no"_s);
        auto* yes = new AccentButton(u"删除"_s);
        yes->setObjectName(u"todo-confirm-yes"_s);
        row->addWidget(no, 1);
        row->addWidget(yes, 1);
        col->addLayout(row);
        // Each button closes the route with a bool as its result, which the code after the wait
        // turns into the answer.
        QObject::connect(no, &Pressable::activated, body, [body] { tovraCloseRoute(body, false); });
        QObject::connect(yes, &Pressable::activated, body, [body] { tovraCloseRoute(body, true); });
        auto* panel = new TovraGlassPanel(new TodoScope(body), AppRadii::card(), TovraGlassMaterial::regular);
        panel->setPadding(QMargins(22, 22, 22, 20));
        panel->setFixedWidth(320);
        // The keyboard starts on the harmless answer.
        QMetaObject::invokeMethod(no, [n = QPointer<AccentButton>(no)] {
            if (n) n->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return panel;
    };
    const QVariant v = co_await showTovraDialog(context, build);
    // The type is tested before the value: toBool() on an empty QVariant gives false, which would
    // make a dismissed card look like a press on cancel.
    if (v.typeId() != QMetaType::Bool) co_return std::nullopt;
    co_return v.toBool();
}
