#include "todo/ui/todo_editor_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "todo/todo_store.h"
#include "todo/todo_icon_table.h"
#include "todo/ui/todo_managers.h"
#include "todo/ui/todo_pickers.h"
#include "todo/ui/todo_shared.h"
#include "toolkit/clock.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/focus_order.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

// Serves both as the width sizeHint() reports and as the route's maxWidth in showTodoEditor(), so
// the height is measured for the width the sheet is given.
constexpr int kEditorSheetMaxWidth = 720;
constexpr double kEditorSheetMaxHeight = 0.92;  // of the navigator
constexpr int kEditorResizeMs = 200;

TovraLabel* editorSection(const QString& text) {
    auto* l = new TovraLabel(text, TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; }, 700));
    return l;
}

// The priority segments: filled with the accent when chosen.
TodoPillStyle editorPriorityStyle() {
    return [](const TovraColors& c, bool sel) {
        TodoPillLook l;
        l.fill = sel ? c.accent : ColorMath::withAlpha(c.surface2, 160);
        l.border = sel ? c.accent : c.line;
        l.text = sel ? c.onAccent : c.ink2;
        l.weight = sel ? 700 : 500;
        l.size = 13;
        l.radius = AppRadii::small();
        return l;
    };
}

TodoPillStyle editorDayStyle() {
    return [](const TovraColors& c, bool sel) {
        TodoPillLook l;
        l.fill = sel ? c.accentLt : ColorMath::withAlpha(c.surface2, 160);
        l.border = sel ? c.accent : c.line;
        l.text = sel ? c.accentInk : c.ink2;
        l.weight = sel ? 700 : 500;
        l.size = 14;
        l.glow = sel;
        return l;
    };
}

// Rows can be chosen several at a time, so the trailing circle shows each row's own state: checked
// when chosen, empty otherwise.
TodoPillStyle editorLeadRowStyle() {
    return [](const TovraColors& c, bool sel) {
        TodoPillLook l;
        l.fill = sel ? ColorMath::withAlpha(c.accent, 30) : Qt::transparent;
        l.border = sel ? c.accent : c.line;
        l.text = c.ink;
        l.weight = sel ? 700 : 500;
        l.size = 15;
        l.leftAligned = true;
        l.radius = AppRadii::field();
        l.trailing = sel ? TodoPillLook::Trailing::checkCircle : TodoPillLook::Trailing::emptyCircle;
        l.trailingColor = sel ? c.accent : c.line2;
        return l;
    };
}

// A yes/no card: the title, the text, "取消" and the confirming button.
QCoro::Task<bool> editorConfirm(const QWidget* context, QString title, QString text, QString ok, bool danger) {
    // The texts are taken by value by the coroutine and copied again into the builder, so neither
    // depends on the caller's strings once the coroutine is suspended.
    auto build = [title, text, ok, danger](Route&) -> QWidget* {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        auto* t = new TovraLabel(title, TovraLabel::body(18, {}, 700));
        t->setWordWrap(true);
        auto* m = new TovraLabel(text, TovraLabel::body(14, [](const TovraColors& c) { return c.ink2; }));
        m->setWordWrap(true);
        col->addWidget(t);
        col->addWidget(m);
        col->addSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* no = new AccentButton(u"取消"_s);
        no->setOutline(true);
        no->setObjectName(u"todo-confirm-no"_s);
        auto* yes = new AccentButton(ok);
        yes->setDanger(danger);
        yes->setObjectName(u"todo-confirm-yes"_s);
        row->addWidget(no, 1);
        row->addWidget(yes, 1);
        col->addLayout(row);
        // The bool handed to the close call is the route's result, and the co_await below resumes
        // with it.
        QObject::connect(no, &Pressable::activated, body, [body] { tovraCloseRoute(body, false); });
        QObject::connect(yes, &Pressable::activated, body, [body] { tovraCloseRoute(body, true); });
        auto* paper = new PaperDialog(new TodoScope(body), {.padding = QMargins(24, 40, 24, 22), .maxWidth = 340});
        paper->setDefaultButton(yes);
        return paper;
    };
    const QVariant v = co_await showTovraDialog(context, build);
    // Only a real bool that is true counts as consent. A card closed without either button yields
    // no bool and so reads as "no", which keeps a dismissed dialog from deleting anything.
    co_return v.typeId() == QMetaType::Bool && v.toBool();
}

}  // namespace

// ---------------------------------------------------------------- editor

TodoEditorSheet::TodoEditorSheet(std::optional<TodoTask> initial, std::optional<QDate> day, QWidget* parent)
    : QWidget(parent), m_form(std::move(initial), day) {
    // The blocks for all four kinds are built here once and kept. sync() merely shows or hides
    // them, so changing the kind never rebuilds a field or loses what it holds.
    setObjectName(u"todo-editor"_s);
    // Each step of the animation calls fit(), which makes the Navigator ask sizeHint() again; that
    // is where the running value is turned into a height.
    m_resize = new MotionValue(this, [this] { fit(); }, 1.0);
    auto* body = new QWidget;
    m_body = body;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 0, 18, 16);
    col->setSpacing(8);
    col->addWidget(new TodoDragHandle);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* title = new TovraLabel(m_form.editing() ? u"编辑任务"_s : u"新建任务"_s, TovraLabel::body(20, {}, 700));
    title->setObjectName(u"todo-editor-title"_s);
    head->addWidget(title, 1);
    // The delete button exists only for a task that is being edited, which is why recolor() tests
    // the pointer before using it.
    if (m_form.editing()) {
        m_delete = new TovraGlassIconButton(strokeSvg(TodoIcons::bin(), 2), u"删除"_s, 32);
        m_delete->setObjectName(u"todo-editor-delete"_s);
        head->addWidget(m_delete);
        connect(m_delete, &Pressable::activated, this, [this] { confirmDelete(); });
    }
    m_close = makeTodoCloseButton(32);
    head->addWidget(m_close);
    connect(m_close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    col->addLayout(head);

    m_form_body = new QWidget;
    auto* form = new QVBoxLayout(m_form_body);
    form->setContentsMargins(2, 4, 2, 12);
    form->setSpacing(10);
    m_kinds = new TodoSegTabs({{0, u"提醒"_s}, {1, u"待办"_s}, {2, u"习惯"_s}, {3, u"随手做"_s}}, int(m_form.kind), false);
    m_kinds->setObjectName(u"todo-editor-kinds"_s);
    connect(m_kinds, &TodoSegTabs::changed, this, [this](int v) { switchKind(TodoKind(v)); });
    form->addWidget(m_kinds);
    m_hint = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
    form->addWidget(m_hint);

    m_title = new TovraField({.label = u"任务名"_s, .hint = TodoEditorForm::titleHint(m_form.kind), .maxLength = 60});
    m_title->setObjectName(u"todo-editor-name"_s);
    m_title->setText(m_form.title);
    connect(m_title, &TovraField::textChanged, this, [this](const QString& t) {
        // Read before setTitle(), which can change the error. A full sync and refit is needed only
        // when a message was on show; ordinary typing skips it.
        const bool shown = m_form.error.has_value();
        m_form.setTitle(t);
        if (shown) sync();
    });
    form->addWidget(m_title);

    form->addWidget(editorSection(u"时间"_s));
    // Reminder and task: date and time; a task adds the bell.
    m_datedBlock = new QWidget;
    auto* dated = new QVBoxLayout(m_datedBlock);
    dated->setContentsMargins(0, 0, 0, 0);
    dated->setSpacing(8);
    auto* dt = new QHBoxLayout;
    dt->setSpacing(8);
    m_dateField = new TodoPill(QString(), TodoPills::tapField(TodoIcons::calendar()), 44);
    m_dateField->setObjectName(u"todo-editor-date"_s);
    m_timeField = new TodoPill(QString(), TodoPills::tapField(TodoIcons::clock()), 44);
    m_timeField->setObjectName(u"todo-editor-time"_s);
    dt->addWidget(m_dateField, 1);
    dt->addWidget(m_timeField, 1);
    dated->addLayout(dt);
    m_leadField = new TodoPill(QString(), TodoPills::tapField(TodoIcons::bell()), 44);
    m_leadField->setObjectName(u"todo-editor-leads"_s);
    dated->addWidget(m_leadField);
    connect(m_dateField, &Pressable::activated, this, [this] { pickDate(); });
    connect(m_timeField, &Pressable::activated, this, [this] { pickTime(); });
    connect(m_leadField, &Pressable::activated, this, [this] { pickLeads(); });
    form->addWidget(m_datedBlock);

    m_habitBlock = new QWidget;
    auto* habit = new QVBoxLayout(m_habitBlock);
    habit->setContentsMargins(0, 0, 0, 0);
    habit->setSpacing(8);
    auto* days = new QHBoxLayout;
    days->setSpacing(6);
    const QStringList dayNames = {u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};
    // Days run from 1 for Monday to 7 for Sunday, while the names and m_days are indexed from 0:
    // day 7 takes dayNames[6], "日". sync() relies on the same d - 1 offset, so the chips must be
    // appended in this order.
    for (int d = 1; d <= 7; ++d) {
        auto* chip = new TodoPill(dayNames[d - 1], editorDayStyle(), 38);
        chip->setObjectName(u"todo-editor-day-%1"_s.arg(d));
        chip->setAccessibleName(u"周"_s + dayNames[d - 1]);
        connect(chip, &Pressable::activated, this, [this, d] {
            m_form.toggleHabitDay(d);
            sync();
        });
        m_days.append(chip);
        days->addWidget(chip, 1);
    }
    habit->addLayout(days);
    m_habitTime = new TodoPill(QString(), TodoPills::tapField(TodoIcons::clock()), 44);
    m_habitTime->setObjectName(u"todo-editor-habit-time"_s);
    connect(m_habitTime, &Pressable::activated, this, [this] { pickHabitTime(); });
    habit->addWidget(m_habitTime);
    form->addWidget(m_habitBlock);

    m_quickBlock = new QWidget;
    auto* quick = new QHBoxLayout(m_quickBlock);
    quick->setContentsMargins(4, 2, 4, 2);
    quick->setSpacing(8);
    quick->addWidget(new AppIcon(strokeSvg(TodoIcons::bolt(), 2), 18, std::nullopt));
    quick->addWidget(new TovraLabel(u"随手做不设时间，只在创建当天出现"_s, TovraLabel::body(13, [](const TovraColors& c) { return c.ink2; })), 1);
    form->addWidget(m_quickBlock);

    m_priorityBlock = new QWidget;
    auto* pri = new QVBoxLayout(m_priorityBlock);
    pri->setContentsMargins(0, 0, 0, 0);
    pri->setSpacing(8);
    pri->addWidget(editorSection(u"优先级"_s));
    auto* priRow = new QHBoxLayout;
    priRow->setSpacing(8);
    const QStringList priNames = {u"不标记"_s, u"重要"_s, u"紧急"_s};
    // The chip's index is the stored priority: 0 is unmarked, 1 important, 2 urgent. sync()
    // compares m_form.priority with the same index.
    for (int i = 0; i < 3; ++i) {
        auto* chip = new TodoPill(priNames[i], editorPriorityStyle(), 36);
        chip->setObjectName(u"todo-editor-priority-%1"_s.arg(i));
        connect(chip, &Pressable::activated, this, [this, i] {
            m_form.priority = i;
            sync();
        });
        m_priority.append(chip);
        priRow->addWidget(chip, 1);
    }
    pri->addLayout(priRow);
    form->addWidget(m_priorityBlock);

    form->addWidget(editorSection(u"分类"_s));
    // This wrap and the list wrap below only hold their places in the form; syncChips() swaps both
    // for filled ones at the end of the constructor and again on every store change.
    m_categoryRow = new TovraWrap(8);
    form->addWidget(m_categoryRow);
    form->addWidget(editorSection(u"清单"_s));
    m_listRow = new TovraWrap(8);
    form->addWidget(m_listRow);

    m_subBlock = new QWidget;
    auto* sub = new QVBoxLayout(m_subBlock);
    sub->setContentsMargins(0, 0, 0, 0);
    sub->setSpacing(8);
    sub->addWidget(editorSection(u"子任务"_s));
    auto* rowsHost = new QWidget;
    m_subRows = new QVBoxLayout(rowsHost);
    m_subRows->setContentsMargins(0, 0, 0, 0);
    m_subRows->setSpacing(6);
    sub->addWidget(rowsHost);
    auto* input = new QHBoxLayout;
    input->setSpacing(8);
    auto* subField = new TovraField({.hint = u"加一个步骤，回车确认"_s});
    subField->setObjectName(u"todo-editor-step"_s);
    // The bare line edit is kept because the sheet needs its returnPressed signal and reads and
    // clears its text in addSubtask().
    m_subInput = subField->lineEdit();
    auto* plus = new TovraGlassIconButton(strokeSvg(TodoIcons::plus(), 2.4), u"添加步骤"_s, 40);
    plus->setObjectName(u"todo-editor-step-add"_s);
    m_addSub = plus;
    input->addWidget(subField, 1);
    input->addWidget(plus, 0, Qt::AlignBottom);
    sub->addLayout(input);
    connect(m_subInput, &QLineEdit::returnPressed, this, &TodoEditorSheet::addSubtask);
    connect(plus, &Pressable::activated, this, &TodoEditorSheet::addSubtask);
    form->addWidget(m_subBlock);

    m_note = new TovraField({.label = u"备注"_s, .hint = u"补一句背景，AI 总结时会参考"_s, .maxLength = 300, .maxLines = 3});
    m_note->setObjectName(u"todo-editor-note"_s);
    m_note->setText(m_form.note);
    // No sync() here: nothing else on the sheet depends on the note, and sync() does not write the
    // field either.
    connect(m_note, &TovraField::textChanged, this, [this](const QString& t) { m_form.note = t; });
    form->addWidget(m_note);
    form->addStretch(1);

    m_scroll = makeTodoScroll(m_form_body);
    // The sheet's height is the form's own (see naturalHeight); the scroll
    // area takes what is left and asks for nothing.
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    col->addWidget(m_scroll, 1);

    m_error = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.danger; }, 600));
    m_error->setObjectName(u"todo-editor-error"_s);
    col->addWidget(m_error);
    m_save = new AccentButton(m_form.editing() ? u"保存修改"_s : u"创建任务"_s);
    m_save->setObjectName(u"todo-editor-save"_s);
    m_save->setHeight(48);
    connect(m_save, &Pressable::activated, this, &TodoEditorSheet::save);
    col->addWidget(m_save);

    auto* panel = new TovraGlassPanel(body, AppRadii::modal(), TovraGlassMaterial::regular);
    panel->setPadding(QMargins(0, 0, 0, 0));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    // Categories and lists can change while the sheet is open, for instance through the managers
    // opened from the "分类" and "清单" chips, so the chips are rebuilt whenever the store reports a
    // change.
    connect(&TodoStore::instance(), &TodoStore::changed, this, &TodoEditorSheet::syncChips);
    // These calls come after all the widgets are made, because syncChips() ends in sync(), which
    // reaches into nearly every block, the error label and the save button. recolor() follows
    // renderSubtasks() since it finds the steps' remove buttons by their object names.
    syncChips();
    renderSubtasks();
    sync();
    recolor();
    setFocusProxy(m_title->editor());
    // Rows that wrap, steps, the error: whatever changes the content's height.
    body->installEventFilter(this);
    m_form_body->installEventFilter(this);
}

// The icon buttons' fixed colours, from the palette in force.
void TodoEditorSheet::recolor() {
    // Needed on a skin change and also after every rebuild of the step rows, because freshly made
    // remove buttons do not have the danger colour yet.
    const TovraColors c = TovraContext::c(this);
    if (m_delete) m_delete->setIconColor(c.danger);
    m_addSub->setTint(c.accent);
    m_addSub->setIconColor(c.onAccent);
    for (auto* b : findChildren<TovraGlassIconButton*>())
        if (b->objectName().startsWith(u"todo-editor-step-remove-"_s)) b->setIconColor(c.danger);
}

bool TodoEditorSheet::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) recolor();
    return QWidget::event(e);
}

// The width reported is always the maximum, but the height is worked out for the width really
// available, since wrapped text and chips grow taller on a narrow window. With a Navigator 1000
// high the result is capped at 920, and the form scrolls beyond that. Without a Navigator there is
// no cap.
QSize TodoEditorSheet::sizeHint() const {
    const Navigator* nav = Navigator::of(this);
    const int width = nav ? std::min(nav->width(), kEditorSheetMaxWidth) : kEditorSheetMaxWidth;
    int h = naturalHeight(width);
    if (nav) h = std::min(h, int(nav->height() * kEditorSheetMaxHeight));
    // While a change of kind is animated, the height lies between the old one and the target. From
    // 400 to 600 with the value at 0.25 this gives 450. The target is measured anew on every call,
    // so content that changes during the run is taken into account.
    if (m_resize->isRunning()) h = int(std::lround(m_resizeFrom + (h - m_resizeFrom) * m_resize->value()));
    return QSize(kEditorSheetMaxWidth, h);
}

// Adds the height of everything around the scroll area to the full height of the form inside it,
// because the scroll area itself reports no height of its own to the layout.
int TodoEditorSheet::naturalHeight(int width) const {
    // Header, bottom bar and margins; the scroll area counts nothing.
    QLayout* outer = layout();
    const int chrome = outer->hasHeightForWidth() ? outer->totalHeightForWidth(width) : outer->totalSizeHint().height();
    const QMargins m = m_body->layout()->contentsMargins();
    // The form is narrower than the sheet by the body's side margins: 720 leaves 684 with 18 on
    // either side. The lower bound of 1 keeps the width positive when the window is tiny.
    const int formWidth = std::max(1, width - m.left() - m.right());
    const int form = m_form_body->hasHeightForWidth() ? m_form_body->heightForWidth(formWidth) : m_form_body->sizeHint().height();
    return chrome + form;
}

// Passes on the widget whose content changed, or the sheet itself when none is named. Outside a
// Navigator it does nothing, so sync() may call it before the sheet is placed in a route.
void TodoEditorSheet::fit(const QWidget* changed) {
    if (Navigator* nav = Navigator::of(this)) nav->refit(changed ? changed : this);
}

QStringList TodoEditorSheet::subtaskTitles() const {
    QStringList out;
    for (const TodoSubtask& s : m_form.subtasks) out.append(s.title);
    return out;
}

void TodoEditorSheet::switchKind(TodoKind k) {
    // From the height shown now (mid-way when a resize runs) to the new kind's.
    m_resizeFrom = sizeHint().height();
    m_resize->animate(0, 1, kEditorResizeMs, TovraCurves::easeOutQuint());
    m_form.switchKind(k);
    sync();
}

// Copies one way, from the form to the widgets, and can be called after any change. The title and
// note fields are left out, because they hold the text being typed and feed the form themselves.
void TodoEditorSheet::sync() {
    const TodoKind k = m_form.kind;
    m_kinds->setValue(int(k));
    m_hint->setText(TodoEditorForm::kindHint(k));
    m_datedBlock->setVisible(k == TodoKind::reminder || k == TodoKind::task);
    m_leadField->setVisible(k == TodoKind::task);
    m_habitBlock->setVisible(k == TodoKind::habit);
    m_quickBlock->setVisible(k == TodoKind::quick);
    m_priorityBlock->setVisible(k != TodoKind::quick);
    m_subBlock->setVisible(k == TodoKind::task || k == TodoKind::habit);
    // One QDateTime feeds both pills, so an invalid value makes both show their prompts instead of
    // a date and a time.
    const QDateTime at = m_form.timeField();
    m_dateField->setLabel(at.isValid() ? formatDayLabel(at) : u"选择日期"_s);
    m_timeField->setLabel(at.isValid() ? hourMinute(at) : u"选择时间"_s);
    m_leadField->setLabel(TodoLeadRules::fieldText(m_form.leadMinutes));
    m_habitTime->setLabel(u"执行时间 "_s + m_form.habitTime);
    for (int d = 1; d <= 7; ++d) m_days[d - 1]->setSelected(m_form.habitDays.contains(d));
    for (int i = 0; i < 3; ++i) m_priority[i]->setSelected(m_form.priority == i);
    // Chips are matched by id. If the form's id has no chip in the row, no chip is marked as
    // chosen.
    for (auto it = m_categoryChips.begin(); it != m_categoryChips.end(); ++it) it.value()->setSelected(it.key() == m_form.categoryId);
    for (auto it = m_listChips.begin(); it != m_listChips.end(); ++it) it.value()->setSelected(it.key() == m_form.listId);
    m_error->setText(m_form.error.value_or(QString()));
    m_error->setVisible(m_form.error.has_value());
    m_save->setBusy(m_form.saving);
    // Blocks and the error label may just have appeared or gone, so the height is checked again.
    fit();
}

void TodoEditorSheet::syncChips() {
    const TodoStore& store = TodoStore::instance();
    QWidget* focused = focusWidget();
    QString focusKey = focused ? focused->objectName() : QString();
    // TovraWrap keeps its items; a fresh one per rebuild keeps the rows exact.
    auto* form = static_cast<QVBoxLayout*>(m_form_body->layout());
    // The row is taken by reference so that the member itself ends up pointing at the new wrap;
    // the loops below then add their chips to that one.
    auto replace = [form](TovraWrap*& row) {
        auto* fresh = new TovraWrap(8);
        delete form->replaceWidget(row, fresh);  // the old row's layout item
        // Deferred because a rebuild can be set off from a handler of a chip in this very row, and
        // that chip must outlive its own signal.
        row->deleteLater();
        row = fresh;
    };
    replace(m_categoryRow);
    replace(m_listRow);
    // The maps hold bare pointers to chips of the rows just discarded. They are emptied before
    // refilling so that the sync() below cannot reach an old chip.
    m_categoryChips.clear();
    m_listChips.clear();
    for (const TodoCategory& cat : store.categories()) {
        const QColor tone = ColorMath::argb(cat.color);
        auto* chip = new TodoPill(cat.name, TodoPills::choice([tone](const TovraColors&) { return tone; }, tone), 34);
        chip->setObjectName(u"todo-editor-category-"_s + cat.id);
        // The handler keeps its own copy of the id, as cat is a reference that ends with the loop
        // step while the chip lives on.
        const QString id = cat.id;
        connect(chip, &Pressable::activated, this, [this, id] {
            m_form.categoryId = id;
            sync();
        });
        m_categoryChips.insert(cat.id, chip);
        m_categoryRow->addWidget(chip);
    }
    auto* addCategory = new TodoPill(u"分类"_s, TodoPills::choice({}, std::nullopt, TodoIcons::plus()), 34);
    addCategory->setObjectName(u"todo-editor-category-manage"_s);
    connect(addCategory, &Pressable::activated, this, [this] { showCategoryManager(this); });
    m_categoryRow->addWidget(addCategory);
    for (const TodoList& list : store.lists()) {
        const QColor tone = ColorMath::argb(list.color);
        auto* chip = new TodoPill(list.name, TodoPills::choice([tone](const TovraColors&) { return tone; }, std::nullopt, TodoIconTable::paths(list.icon)), 34);
        chip->setObjectName(u"todo-editor-list-"_s + list.id);
        // A long press and the Delete key both lead to confirmDeleteList(). The key arrives
        // through eventFilter(), so the filter has to be installed on every new list chip.
        chip->setLongPressEnabled(true);
        chip->installEventFilter(this);
        const QString id = list.id;
        connect(chip, &Pressable::activated, this, [this, id] {
            m_form.listId = id;
            sync();
        });
        connect(chip, &Pressable::longPressed, this, [this, id] { confirmDeleteList(id); });
        m_listChips.insert(list.id, chip);
        m_listRow->addWidget(chip);
    }
    auto* addList = new TodoPill(u"清单"_s, TodoPills::choice({}, std::nullopt, TodoIcons::plus()), 34);
    addList->setObjectName(u"todo-editor-list-manage"_s);
    connect(addList, &Pressable::activated, this, [this] { showListManager(this); });
    m_listRow->addWidget(addList);
    // The new chips stand in the Tab order where they stand on screen.
    tovraTabInLayoutOrder(this);
    // New chips start without a selection, so the form's choice is applied again after each
    // rebuild.
    sync();
    if (!focusKey.isEmpty())
        if (auto* again = m_form_body->findChild<TodoPill*>(focusKey)) again->setFocus(Qt::OtherFocusReason);
}

bool TodoEditorSheet::eventFilter(QObject* o, QEvent* e) {
    // The event is only observed here and still goes on to its target, so the layout does its own
    // work as usual.
    if (e->type() == QEvent::LayoutRequest && (o == m_body || o == m_form_body)) fit(static_cast<QWidget*>(o));
    // Delete on a focused list chip asks to delete the list, as a long press does.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        // The filter also sits on the two body widgets, so the receiver is compared with the list
        // chips; a Delete key meant for anything else passes through.
        for (auto it = m_listChips.begin(); it != m_listChips.end(); ++it)
            if (it.value() == o) {
                // The id is passed by value, so the waiting coroutine keeps its copy even if a
                // store change clears m_listChips in the meantime.
                confirmDeleteList(it.key());
                return true;
            }
    }
    return QWidget::eventFilter(o, e);
}

void TodoEditorSheet::addSubtask() {
    // When the form refuses the text, it stays in the field for the user to correct. Otherwise the
    // field is emptied for the next step and the rows are drawn again, with recolor() tinting
    // their new buttons.
    if (!m_form.addSubtask(m_subInput->text())) return;
    m_subInput->clear();
    renderSubtasks();
    recolor();
}

void TodoEditorSheet::renderSubtasks() {
    // takeAt() hands over the layout item but not the widget in it, so the two are released
    // separately: the widget later, the item at once.
    while (QLayoutItem* item = m_subRows->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Gone at once for lookups and painting; deleted after the tap that may be running in it.
            for (QWidget* w : old->findChildren<QWidget*>()) w->setObjectName(QString());
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < m_form.subtasks.size(); ++i) {
        const TodoSubtask& s = m_form.subtasks[i];
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* remove = new TovraGlassIconButton(strokeSvg(TodoIcons::cross(), 2.4), u"移除步骤"_s, 26);
        remove->setObjectName(u"todo-editor-step-remove-%1"_s.arg(i));
        h->addWidget(remove);
        // Copied because s refers to an entry of the form's list, which can change while the label
        // still calls its colour function.
        const bool done = s.done;
        auto* label = new TovraLabel(s.title, TovraLabel::body(14, [done](const TovraColors& c) { return done ? c.inkSoft : c.ink; }));
        label->setWordWrap(true);
        h->addWidget(label, 1);
        // The captured index stays right only because every addition or removal rebuilds all rows.
        // With steps 0, 1 and 2, removing 1 turns the last into step 1, and its new button is made
        // with that index. Focus goes to the input because the pressed button disappears with its
        // row.
        connect(remove, &Pressable::activated, this, [this, i] {
            m_form.removeSubtask(i);
            renderSubtasks();
            recolor();
            m_subInput->setFocus(Qt::OtherFocusReason);
        });
        m_subRows->addWidget(row);
    }
    tovraTabInLayoutOrder(this);
    fit(m_subRows->parentWidget());
}

void TodoEditorSheet::save() {
    // Ignores a further press or Return while a save is already under way.
    if (m_form.saving) return;
    // The fields are what the user sees; set from code they do not signal.
    m_form.title = m_title->text();
    m_form.note = m_note->text();
    const std::optional<TodoTask> saved = m_form.save();
    // Runs before the result is looked at, so that the error message and the button's busy state
    // match the form whether or not the save worked.
    sync();
    if (!saved) {
        // Focus moves to the title only when that is what is missing; after other errors it stays
        // where the user left it.
        if (m_form.error && m_form.title.trimmed().isEmpty()) m_title->editor()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Only the id travels as the route's result; showTodoEditor() checks for a string and looks
    // the task up again.
    tovraCloseRoute(this, saved->id);
}

QCoro::Task<> TodoEditorSheet::pickDate() {
    // The sheet may be destroyed while the picker is open, and the coroutine would still resume,
    // so the guarded pointer is tested before any member is used. The other pickers follow the
    // same pattern: an empty result means the picker was dismissed and leaves the form untouched,
    // and focus returns to the field that opened it.
    QPointer<TodoEditorSheet> self(this);
    const QDateTime at = m_form.timeField();
    const auto day = co_await showTodoDatePicker(this, at.isValid() ? std::optional<QDate>(at.date()) : std::nullopt);
    if (!self || !day) co_return;
    m_form.applyDate(*day);
    sync();
    m_dateField->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> TodoEditorSheet::pickTime() {
    QPointer<TodoEditorSheet> self(this);
    // Without a valid time in the form the picker starts from the current time.
    const QDateTime start = m_form.timeField().isValid() ? m_form.timeField() : Clock::now();
    const auto hm = co_await showTodoTimePicker(this, hourMinute(start));
    if (!self || !hm) co_return;
    m_form.applyTime(*hm);
    sync();
    m_timeField->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> TodoEditorSheet::pickHabitTime() {
    QPointer<TodoEditorSheet> self(this);
    const auto hm = co_await showTodoTimePicker(this, m_form.habitTime);
    if (!self || !hm) co_return;
    m_form.habitTime = *hm;
    sync();
    m_habitTime->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> TodoEditorSheet::pickLeads() {
    QPointer<TodoEditorSheet> self(this);
    const auto leads = co_await showTodoLeadPicker(this, m_form.leadMinutes);
    if (!self || !leads) co_return;
    // The whole list is replaced. An empty list is a real answer, given by clearing the choices
    // and confirming, and differs from a dismissed picker, which returned above.
    m_form.leadMinutes = *leads;
    sync();
    m_leadField->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> TodoEditorSheet::confirmDelete() {
    QPointer<TodoEditorSheet> self(this);
    const bool yes = co_await editorConfirm(this, u"删除这条任务？"_s, u"删除后不能恢复。"_s, u"删除"_s, true);
    if (!self || !yes) co_return;
    m_form.remove();
    // Closed without a result, so showTodoEditor() returns nullopt, just as for a cancelled sheet.
    tovraCloseRoute(self);
}

QCoro::Task<> TodoEditorSheet::confirmDeleteList(QString id) {
    QPointer<TodoEditorSheet> self(this);
    TodoStore& store = TodoStore::instance();
    // The last remaining list cannot be deleted, since its tasks would have no other list to move
    // to.
    if (store.lists().size() <= 1) co_return;
    // A copy is taken, so the name for the card does not depend on the store's data staying put.
    const TodoList list = store.listOf(id);
    const auto yes = co_await showTodoConfirmCard(this, u"删除清单"_s, u"「"_s + list.name + u"」里的任务会移到第一个清单。"_s);
    if (!self || !yes.value_or(false)) co_return;
    const bool wasSelected = m_form.listId == id;
    store.deleteList(id);
    // The form must not keep the id of a list that is gone. It moves to the first remaining list:
    // with A and B, deleting the chosen B selects A, in line with what the card says about the
    // tasks.
    if (wasSelected && !store.lists().isEmpty()) m_form.listId = store.lists().first().id;
    sync();
}

QCoro::Task<std::optional<TodoTask>> showTodoEditor(const QWidget* context, std::optional<QDate> day,
                                                    std::optional<TodoTask> initial) {
    // A caller without a widget gets the application-wide theme. The barrier behind the sheet is
    // black at 60 percent opacity in dark mode (0x99) and 40 percent in light mode (0x66).
    const bool dark = context ? TovraContext::c(context).dark : TovraContext::theme().colors().dark;
    auto build = [day, initial](Route&) -> QWidget* {
        auto* sheet = new TodoEditorSheet(initial, day);
        // Queued, so the focus is set only after the builder has returned and the sheet has been
        // wrapped and handed over.
        QMetaObject::invokeMethod(sheet, [s = QPointer<TodoEditorSheet>(sheet)] {
            if (s) s->titleField()->editor()->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return new TodoScope(sheet);
    };
    const QVariant v = co_await showTovraSheet(context,
                                               {.backgroundColor = QColor(0, 0, 0, 0),
                                                .barrierColor = ColorMath::argb(dark ? 0x99000000 : 0x66000000),
                                                .maxWidth = kEditorSheetMaxWidth,
                                                .isScrollControlled = true},
                                               build);
    // A string is sent only by a successful save. Dismissing the sheet or deleting the task gives
    // another type or none, and the caller gets nullopt.
    if (v.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return TodoStore::instance().taskById(v.toString());
}

// ---------------------------------------------------------------- lead picker

TodoLeadPicker::TodoLeadPicker(const QList<int>& leads, QWidget* parent) : QWidget(parent), m_selection(leads) {
    // Works on its own selection, taken from the leads passed in. Nothing reaches the caller until
    // "确定" closes the route with the result; any other way out discards the changes.
    setObjectName(u"todo-lead-picker"_s);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 0, 18, 16);
    col->setSpacing(10);
    col->addWidget(new TodoDragHandle);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new TovraLabel(u"截止前提醒"_s, TovraLabel::body(18, {}, 700)));
    head->addWidget(new TovraLabel(u"可多选"_s, TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; })), 1,
                    Qt::AlignBottom);
    col->addLayout(head);
    auto* rowsHost = new QWidget;
    auto* rows = new QVBoxLayout(rowsHost);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(8);
    for (const TodoLeadChoice& choice : TodoLeadRules::choices()) {
        auto* row = new TodoPill(choice.label, editorLeadRowStyle(), 46);
        row->setObjectName(u"todo-lead-%1"_s.arg(choice.minutes));
        const int m = choice.minutes;
        connect(row, &Pressable::activated, this, [this, m] {
            m_selection.toggle(m);
            sync();
        });
        // Keyed by minutes, so sync() can ask the selection about each row and row() lookups can
        // use a choice's value directly.
        m_rows.insert(m, row);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    col->addWidget(makeTodoScroll(rowsHost), 1);
    auto* foot = new QHBoxLayout;
    foot->setSpacing(10);
    auto* clear = new AccentButton(u"清空"_s);
    clear->setOutline(true);
    clear->setObjectName(u"todo-lead-clear"_s);
    m_clear = clear;
    m_ok = new AccentButton(u"确定"_s);
    m_ok->setObjectName(u"todo-lead-ok"_s);
    foot->addWidget(clear, 1);
    foot->addWidget(m_ok, 1);
    col->addLayout(foot);
    connect(clear, &Pressable::activated, this, [this] {
        m_selection.clear();
        sync();
    });
    // Wrapped as a QVariant because routes carry their results that way; showTodoLeadPicker()
    // unpacks the list on the other side.
    connect(m_ok, &Pressable::activated, this, [this] { tovraCloseRoute(this, QVariant::fromValue(m_selection.result())); });
    auto* panel = new TovraGlassPanel(body, AppRadii::modal(), TovraGlassMaterial::regular);
    panel->setPadding(QMargins(0, 0, 0, 0));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    sync();
    // Relies on the list of choices having at least one entry.
    if (Pressable* first = m_rows.value(TodoLeadRules::choices().first().minutes)) setFocusProxy(first);
}

QSize TodoLeadPicker::sizeHint() const {
    const Navigator* nav = Navigator::root();
    const int cap = nav ? int(nav->height() * 0.78) : 620;
    // Each row takes 54: the pill's 46 plus 8 of spacing. Fourteen of them and 150 more make 906,
    // used when the window allows it. A Navigator 1000 high caps the height at 780, one of 1200
    // would allow 936 and so gives 906, and with none the cap is 620. Rows that do not fit are
    // reached by scrolling.
    return QSize(560, std::min(cap, 14 * 54 + 150));
}

void TodoLeadPicker::sync() {
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) it.value()->setSelected(m_selection.contains(it.key()));
}

QCoro::Task<std::optional<QList<int>>> showTodoLeadPicker(const QWidget* context, QList<int> leads) {
    auto build = [leads](Route&) -> QWidget* {
        auto* picker = new TodoLeadPicker(leads);
        // Queued for the same reason as in showTodoEditor(): the picker must first be returned and
        // placed before a row can usefully take the focus.
        QMetaObject::invokeMethod(picker, [p = QPointer<TodoLeadPicker>(picker)] {
            if (p) p->row(TodoLeadRules::choices().first().minutes)->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return new TodoScope(picker);
    };
    const QVariant v = co_await showTovraSheet(context, {.backgroundColor = QColor(0, 0, 0, 0), .maxWidth = 560, .isScrollControlled = true},
                                               build);
    // An invalid result means the sheet was dismissed and becomes nullopt, so callers can tell it
    // apart from an empty list that was confirmed.
    if (!v.isValid() || !v.canConvert<QList<int>>()) co_return std::nullopt;
    co_return v.value<QList<int>>();
}
