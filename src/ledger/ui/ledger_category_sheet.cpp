/*
 * Lists the ledger categories from the store and turns taps into store changes, opening a dialog
 * first where input or a confirmation is needed. Adding, editing and deleting a custom category
 * each run as a coroutine that waits for its dialog, applies the answer through
 * LedgerCategoryActions, then renders the sheet again and shows a toast. Hiding a built-in
 * category and restoring one happen at once. The editor keeps its choices in one draft, and sync()
 * copies the draft's colour and icon to the tiles. A finished record leaves the dialog as a
 * QVariantMap, so the keys written and read must stay the same.
 */
#include "ledger/ui/ledger_category_sheet.h"
#include "theme/color_math.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ledger/ledger_store.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_entry_sheet.h"
#include "ledger/ui/ledger_look.h"
#include "widgets/app_toast.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

namespace {

// The style is a callback that receives the widget, so it is worked out for that widget's own
// context. The size is captured by value because the callback outlives this call. The label has no
// parent until a layout or the caller gives it one.
LedgerText* catSheetHeading(const QString& t, double size) {
    return new LedgerText(t, [size](const QWidget* w) { return LedgerTypeX::lheading(w, size); });
}

LedgerText* catSheetSoft(const QString& t, double size) {
    // The colour is looked up inside the callback, not captured, so each evaluation uses the theme
    // of that moment.
    return new LedgerText(t, [size](const QWidget* w) { return LedgerTypeX::lui(w, size, {.color = TovraContext::c(w).inkSoft}); });
}

LedgerText* catSheetSmall(const QString& t) {
    return new LedgerText(t, [](const QWidget* w) { return LedgerTypeX::lui(w, 12, {.color = TovraContext::c(w).inkSoft, .weight = 700}); });
}

// A small round icon button at a row's end.
class LedgerRowButton : public Pressable {
public:
    LedgerRowButton(const QString& icon, bool danger, const QString& label, QWidget* parent)
        : Pressable(parent), m_icon(icon), m_danger(danger) {
        // A radius of 16 is half of the 32 pixel side, which makes the square button round.
        setStyle({.pressedScale = 0.9, .radius = 16, .hoverLift = 0});
        setActive(true);
        setAccessibleName(label);
        setToolTip(label);
        setFixedSize(32, 32);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Eight pixels on each side centre the 16 pixel icon: 8 + 16 + 8 = 32. The colours are
        // read at each paint, so a repaint is enough to follow a new theme.
        AppIcon::paint(p, QRectF(8, 8, 16, 16), strokeSvg(m_icon, 1.9), m_danger ? c.danger : c.inkSoft);
    }

private:
    QString m_icon;
    bool m_danger;
};

// The backdrop of a hidden category's row. It paints only the rounded panel, and the child widgets
// appear on top of it.
class LedgerFadedRow : public QWidget {
public:
    explicit LedgerFadedRow(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Half of the theme colour's own alpha in whole numbers, so 255 becomes 127 and an already
        // translucent colour gets fainter still.
        p.setBrush(ColorMath::withAlpha(c.surface2, c.surface2.alpha() / 2));
        p.drawRoundedRect(QRectF(rect()), AppRadii::inner(), AppRadii::inner());
    }
};

// One colour choice in the editor. A tap does not mark it: the editor changes its draft and then
// sets the mark on every circle, which keeps at most one marked as long as the choices differ.
class LedgerColorCircle : public Pressable {
public:
    LedgerColorCircle(quint32 argb, QWidget* parent) : Pressable(parent), m_color(QColor::fromRgba(argb)) {
        setStyle({.pressedScale = 0.9, .radius = 15, .hoverLift = 0, .hoverShadow = false});
        setActive(true);
        setAccessibleName(QStringLiteral("颜色 ") + m_color.name());
        setFixedSize(30, 30);
    }
    // Repeats the fixed size, so a layout that asks for the hint also gets 30 pixels.
    QSize sizeHint() const override { return QSize(30, 30); }
    void setMarked(bool on) {
        m_marked = on;
        update();
    }
    bool marked() const { return m_marked; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(3, 3, 24, 24));
        if (m_marked) {
            p.setPen(QPen(c.ink, 1.6));
            p.setBrush(Qt::NoBrush);
            // The inset of 0.8 is half the pen width, so the stroke's outer edge just meets the
            // widget's edge: 0.8 + 28.4 + 0.8 = 30. Its inner edge lies at 1.6 and the disc starts
            // at 3, which leaves a thin gap between them.
            p.drawEllipse(QRectF(0.8, 0.8, 28.4, 28.4));
            AppIcon::paint(p, QRectF(8, 8, 14, 14), strokeSvg(LedgerIcons::check(), 2.6), c.onAccent);
        }
    }

private:
    QColor m_color;
    bool m_marked = false;
};

}  // namespace

// ---------------------------------------------------------------- editor

LedgerCategoryEditor::LedgerCategoryEditor(const std::optional<LedgerCategory>& existing, LedgerKind kind, QWidget* parent)
    : QWidget(parent), m_draft(existing, kind) {
    setObjectName(QStringLiteral("LedgerCategoryEditor"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(catSheetHeading(m_draft.title(), 20));
    m_name = new TovraField({.label = QStringLiteral("名称"), .hint = QStringLiteral("例如：宠物、旅行、副业"),
                             .maxLength = LedgerCategoryDraft::kNameMax, .maxLines = 1},
                            this);
    m_name->setObjectName(QStringLiteral("ledger-category-name"));
    // The text is set before textChanged is connected, so filling the field does not write back
    // into the draft.
    m_name->setText(m_draft.name);
    col->addWidget(m_name);
    connect(m_name, &TovraField::textChanged, this, [this](const QString& t) { m_draft.name = t; });
    // Only a new category may choose its kind. While editing, m_toggle stays null, so users of
    // kindToggle() must check it, and the draft keeps the kind it was built with.
    if (!m_draft.isEditing()) {
        m_toggle = new LedgerKindToggle(m_draft.kind, true, this);
        col->addWidget(m_toggle);
        connect(m_toggle, &LedgerKindToggle::changed, this, [this](LedgerKind k) {
            m_draft.kind = k;
            sync();
        });
    }
    col->addWidget(catSheetSmall(QStringLiteral("颜色")));
    auto* colors = new LedgerWrap(8, 8, this);
    // Circles are appended in the order of colorChoices(), because sync() pairs circle and colour
    // by index.
    for (quint32 argb : LedgerCategoryDraft::colorChoices()) {
        auto* circle = new LedgerColorCircle(argb, colors);
        connect(circle, &Pressable::activated, this, [this, argb] {
            m_draft.color = argb;
            sync();
        });
        colors->addItem(circle);
        m_colors.append(circle);
    }
    col->addWidget(colors);
    col->addWidget(catSheetSmall(QStringLiteral("图标")));
    auto* icons = new LedgerWrap(8, 8, this);
    // The same index rule holds for the icon tiles and ledgerEditorIconKeys().
    for (const QString& key : ledgerEditorIconKeys()) {
        auto* tile = new LedgerIconTile(key, QColor::fromRgba(m_draft.color), 40, key == m_draft.icon, true, icons);
        tile->setTappable(true);
        tile->setAccessibleName(QStringLiteral("图标 ") + key);
        tile->setObjectName(QStringLiteral("ledger-icon-") + key);
        connect(tile, &Pressable::activated, this, [this, key] {
            m_draft.icon = key;
            sync();
        });
        icons->addItem(tile);
        m_icons.append(tile);
    }
    col->addWidget(icons);
    col->addSpacing(4);
    auto* save = new AccentButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("ledger-category-save"));
    m_save = save;
    col->addWidget(save);
    connect(save, &Pressable::activated, this, &LedgerCategoryEditor::save);
    // Return in the name field saves just like the button. The check allows for a field that has
    // no line edit.
    if (m_name->lineEdit()) connect(m_name->lineEdit(), &QLineEdit::returnPressed, this, &LedgerCategoryEditor::save);
    // The circles start unmarked, so this first call is what shows the draft's colour.
    sync();
}

// Reads the marks from the circles, not from the draft. If the draft's colour is the third choice
// the result is 2, and if it is not among the choices no circle is marked and the result is -1.
// The cast holds because only LedgerColorCircle objects are put into m_colors.
int LedgerCategoryEditor::markedColor() const {
    for (int i = 0; i < m_colors.size(); ++i)
        if (static_cast<LedgerColorCircle*>(m_colors[i])->marked()) return i;
    return -1;
}

// Pushes the draft to the tiles and must follow every change of colour or icon. Both choice lists
// have to keep the order and length they had when the tiles were built.
void LedgerCategoryEditor::sync() {
    const QList<quint32>& choices = LedgerCategoryDraft::colorChoices();
    for (int i = 0; i < m_colors.size(); ++i) static_cast<LedgerColorCircle*>(m_colors[i])->setMarked(choices[i] == m_draft.color);
    const QStringList& keys = ledgerEditorIconKeys();
    for (int i = 0; i < m_icons.size(); ++i) {
        auto* tile = static_cast<LedgerIconTile*>(m_icons[i]);
        // Every tile takes the chosen colour, not only the selected one, so picking a colour
        // previews it on all icons.
        tile->setColor(QColor::fromRgba(m_draft.color));
        tile->setSelected(keys[i] == m_draft.icon);
    }
}

void LedgerCategoryEditor::save() {
    m_draft.name = m_name->text();
    QString error;
    // The draft decides whether the input is acceptable. When it returns nothing, its error is
    // shown and finished is not emitted, so the dialog stays open with the input intact.
    const std::optional<LedgerCategoryRecord> r = m_draft.finish(&error);
    if (!r) {
        AppToast::show(this, error);
        return;
    }
    // The editor stores nothing itself. Whoever listens closes the dialog and applies the record.
    emit finished(*r);
}

// The category is taken by value, so the coroutine keeps its own copy while it waits. The context
// pointer is used only before the wait, since the widget may be gone afterwards.
QCoro::Task<std::optional<LedgerCategoryRecord>> showLedgerCategoryEditor(const QWidget* context, std::optional<LedgerCategory> existing,
                                                                          LedgerKind kind) {
    Route* route = pushTovraDialog(context, [existing, kind](Route&) -> QWidget* {
        auto* editor = new LedgerCategoryEditor(existing, kind);
        auto* dialog = new PaperDialog(new LedgerScope(editor), {.maxWidth = 400, .showClose = true});
        // The dialog is the receiver of this connection, so the handler is dropped together with
        // the dialog it would close.
        QObject::connect(editor, &LedgerCategoryEditor::finished, dialog, [dialog](const LedgerCategoryRecord& r) {
            tovraCloseRoute(dialog, QVariantMap{{QStringLiteral("color"), r.color},
                                                {QStringLiteral("icon"), r.icon},
                                                {QStringLiteral("kind"), LedgerKindX::name(r.kind)},
                                                {QStringLiteral("name"), r.name}});
        });
        return dialog;
    });
    const QVariant v = co_await tovraAwaitRoute(route);
    // A result that is not a map counts as cancelled. Callers see an empty optional and must then
    // change nothing.
    if (!v.isValid() || v.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
    const QVariantMap m = v.toMap();
    // The values are given by position, so this order of colour, icon, kind and name must follow
    // the field order of LedgerCategoryRecord. The kind travels as its name and is turned back
    // here.
    co_return LedgerCategoryRecord{m.value(QStringLiteral("color")).toUInt(), m.value(QStringLiteral("icon")).toString(),
                                   LedgerKindX::fromName(m.value(QStringLiteral("kind")).toString()),
                                   m.value(QStringLiteral("name")).toString()};
}

namespace {

// "删除分类？": true only for "删除".
QCoro::Task<bool> confirmDelete(const QWidget* context, LedgerCategory c) {
    return confirmLedgerDelete(context, QStringLiteral("删除分类？"), LedgerCategoryActions::confirmLine(c));
}

// The sheet may be deleted while the editor is open, so it is held in a QPointer that then becomes
// null.
QCoro::Task<> runCreate(QPointer<LedgerCategorySheet> sheet, LedgerKind kind) {
    auto task = showLedgerCategoryEditor(sheet, std::nullopt, kind);
    const std::optional<LedgerCategoryRecord> r = co_await std::move(task);
    // Without a sheet the record is dropped too, so nothing is created once the manager has gone.
    if (!sheet || !r) co_return;
    const QString toast = LedgerCategoryActions::create(*r);
    // Rendering must come after the store change, because it reads the store again.
    sheet->render();
    AppToast::show(sheet, toast);
}

// The category is a copy, because the row it came from can be rebuilt during the wait. It stands
// for the state before the edit and is passed along with the new record.
QCoro::Task<> runEdit(QPointer<LedgerCategorySheet> sheet, LedgerCategory c) {
    auto task = showLedgerCategoryEditor(sheet, c, c.kind);
    const std::optional<LedgerCategoryRecord> r = co_await std::move(task);
    if (!sheet || !r) co_return;
    const QString toast = LedgerCategoryActions::edit(c, *r);
    sheet->render();
    AppToast::show(sheet, toast);
}

// Reached only for custom categories. Any answer but yes leaves the store untouched.
QCoro::Task<> runDelete(QPointer<LedgerCategorySheet> sheet, LedgerCategory c) {
    auto task = confirmDelete(sheet, c);
    const bool yes = co_await std::move(task);
    if (!sheet || !yes) co_return;
    const QString toast = LedgerCategoryActions::remove(c);
    sheet->render();
    AppToast::show(sheet, toast);
}

}  // namespace

// ---------------------------------------------------------------- sheet

LedgerCategorySheet::LedgerCategorySheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LedgerCategorySheet"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport, the style sheet and the body all leave the background unpainted, so the
    // surface behind the sheet shows through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_body = new QWidget;
    m_body->setAutoFillBackground(false);
    m_list = new QVBoxLayout(m_body);
    m_list->setContentsMargins(18, 10, 18, 24);
    m_list->setSpacing(6);
    scroll->setWidget(m_body);
    TovraScrollBehavior::apply(scroll);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(scroll);
    // Needs m_list, so it can only run after the body and its layout exist.
    render();
}

// Rebuilds the whole list from the store. Any widget pointer taken from the list earlier must not
// be kept across this call.
void LedgerCategorySheet::render() {
    ++m_renders;
    while (QLayoutItem* it = m_list->takeAt(0)) {
        // Deletion is deferred because render() can run inside a tap on one of these very buttons.
        // Deleting at once would destroy the sender, and the category captured by its handler,
        // while both are still in use.
        if (QWidget* w = it->widget()) w->deleteLater();
        // takeAt() hands the item over to the caller. Spacings and the final stretch have no
        // widget, so for them this is all there is to free.
        delete it;
    }
    LedgerStore& store = LedgerStore::instance();
    m_list->addWidget(new LedgerDragHandle, 0, Qt::AlignHCenter);
    m_list->addSpacing(6);
    m_list->addWidget(catSheetHeading(QStringLiteral("分类管理"), 18));
    m_list->addWidget(catSheetSoft(QStringLiteral("内置分类可隐藏，自定义分类可删除"), 12));
    m_list->addSpacing(8);
    m_list->addWidget(group(QStringLiteral("支出分类"), LedgerKind::expense, store.expenseCategories()));
    m_list->addSpacing(8);
    m_list->addWidget(group(QStringLiteral("收入分类"), LedgerKind::income, store.incomeCategories()));
    const QList<LedgerCategory> hidden = LedgerCategoryActions::hidden();
    // The hidden section, title included, is left out when there is nothing to restore.
    if (!hidden.isEmpty()) {
        m_list->addSpacing(8);
        auto* title = new LedgerSectionTitle(QStringLiteral("已隐藏"), QStringLiteral("点「恢复」重新放回选择器"));
        title->setObjectName(QStringLiteral("ledger-hidden-title"));
        m_list->addWidget(title);
        for (const LedgerCategory& c : hidden) m_list->addWidget(hiddenRow(c));
    }
    // Takes up the spare height, so a short list stays at the top of the sheet.
    m_list->addStretch(1);
}

QWidget* LedgerCategorySheet::group(const QString& title, LedgerKind kind, const QList<LedgerCategory>& list) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* add = new LedgerChip(QStringLiteral("新增"), std::nullopt, LedgerIcons::plus(), true, true);
    add->setObjectName(kind == LedgerKind::expense ? QStringLiteral("ledger-add-expense") : QStringLiteral("ledger-add-income"));
    add->setAccessibleName(QStringLiteral("新增") + title);
    // The kind is captured, so the editor opened from this group starts with the group's own kind.
    connect(add, &Pressable::activated, this, [this, kind] { create(kind); });
    col->addWidget(new LedgerSectionTitle(title, QString(), add));
    col->addSpacing(4);
    for (const LedgerCategory& c : list) col->addWidget(row(c));
    return box;
}

QWidget* LedgerCategorySheet::row(const LedgerCategory& c) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("ledger-row-") + c.id);
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(2, 4, 2, 4);
    r->setSpacing(10);
    auto* tile = new LedgerIconTile(c.iconKey, QColor::fromRgba(c.color), 38, false, true, w);
    tile->setTappable(true);
    tile->setToolTip(QStringLiteral("编辑分类"));
    tile->setAccessibleName(QStringLiteral("编辑「") + c.name + QStringLiteral("」"));
    // The category is captured by value, because the list it was read from no longer exists when
    // the tap comes. The copy is as fresh as the last render.
    connect(tile, &Pressable::activated, this, [this, c] { edit(c); });
    r->addWidget(tile);
    auto* name = new LedgerText(c.name, [](const QWidget* x) { return LedgerTypeX::lui(x, 14, {.weight = 700}); }, w);
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    r->addWidget(name, 0);
    if (c.builtIn) {
        auto* chip = new LedgerChip(QStringLiteral("内置"));
        chip->setColorRole([](const TovraColors& t) { return t.inkSoft; });
        r->addWidget(chip, 0, Qt::AlignVCenter);
    }
    r->addStretch(1);
    // Built-in categories get an eye in the soft colour and a hide label, custom ones a trash can
    // in the danger colour and a delete label. Both buttons call remove(), which chooses between
    // the two paths.
    auto* removeButton = new LedgerRowButton(c.builtIn ? LedgerIcons::eye() : LedgerIcons::trash(), !c.builtIn,
                                             (c.builtIn ? QStringLiteral("隐藏「") : QStringLiteral("删除「")) + c.name + QStringLiteral("」"), w);
    removeButton->setObjectName(QStringLiteral("ledger-remove-") + c.id);
    connect(removeButton, &Pressable::activated, this, [this, c] { remove(c); });
    r->addWidget(removeButton);
    return w;
}

QWidget* LedgerCategorySheet::hiddenRow(const LedgerCategory& c) {
    auto* w = new LedgerFadedRow;
    w->setObjectName(QStringLiteral("ledger-hidden-") + c.id);
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(8, 6, 8, 6);
    r->setSpacing(10);
    // This tile is not made tappable, so a hidden category has to be restored before it can be
    // edited.
    r->addWidget(new LedgerIconTile(c.iconKey, QColor::fromRgba(c.color), 32, false, true, w));
    auto* line = catSheetSoft(LedgerCategoryActions::hiddenLine(c), 13);
    line->setParent(w);
    // The stretch gives the text the free width and keeps the restore chip at the right end.
    r->addWidget(line, 1);
    auto* chip = new LedgerChip(QStringLiteral("恢复"), std::nullopt, QString(), true, true, w);
    chip->setObjectName(QStringLiteral("ledger-restore-") + c.id);
    connect(chip, &Pressable::activated, this, [this, c] { restore(c); });
    r->addWidget(chip);
    return w;
}

// The returned task is dropped on purpose here and in edit(): a QCoro coroutine starts at once and
// runs to its end without an owner.
void LedgerCategorySheet::create(LedgerKind kind) { runCreate(QPointer<LedgerCategorySheet>(this), kind); }
void LedgerCategorySheet::edit(const LedgerCategory& c) { runEdit(QPointer<LedgerCategorySheet>(this), c); }

void LedgerCategorySheet::remove(const LedgerCategory& c) {
    // Deleting a custom category waits for a confirmation. Hiding a built-in one can be undone
    // with restore(), so it goes ahead without asking.
    if (!c.builtIn) {
        runDelete(QPointer<LedgerCategorySheet>(this), c);
        return;
    }
    const QString toast = LedgerCategoryActions::remove(c);
    render();
    AppToast::show(this, toast);
}

void LedgerCategorySheet::restore(const LedgerCategory& c) {
    LedgerCategoryActions::restore(c);
    render();
}

QCoro::Task<> showLedgerCategorySheet(const QWidget* context) {
    const Navigator* nav = Navigator::root();
    // The height comes from the root navigator, else from the context's window, else it is 700.
    const int h = nav ? nav->height() : (context && context->window() ? context->window()->height() : 700);
    Route* route = pushTovraSheet(context, {.isScrollControlled = true, .useSafeArea = true}, [h](Route&) -> QWidget* {
        auto* sheet = new LedgerCategorySheet;
        // The sheet takes 82 percent of that height, so 700 gives 574. It is fixed when the sheet
        // is built and does not follow a later resize.
        sheet->setFixedHeight(int(h * 0.82));
        return new LedgerScope(sheet);
    });
    // The caller's wait ends when the sheet's route closes. There is no result, since changes were
    // stored as they were made.
    co_await tovraAwaitRoute(route);
}
