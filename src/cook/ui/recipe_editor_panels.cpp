// The recipe editor's steps 2 to 4: ingredient lines with their stepper,
// unit and library import; cooking steps with a picture and minutes; the
// note, custom tags and visibility. The frame and step 1 are in
// recipe_editor_sheet.cpp.

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "cook/cook_units.h"
#include "cook/ui/cook_controls.h"
#include "cook/ui/editor_controls.h"
#include "cook/ui/fridge_dialog.h"
#include "cook/ui/ingredient_library_sheet.h"
#include "cook/ui/recipe_editor_parts.h"
#include "cook/ui/recipe_editor_sheet.h"
#include "services/api.h"
#include "services/media.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

using namespace RecipeEditorUi;

// ---------------------------------------------------------------- step 2

QWidget* CookEditorSheet::stepIngredients() {
    // The keys "main" and "season" select the model's rows and become part of object names, so
    // they must match what the model uses; the titles are just for display.
    auto* w = editorClear();
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(16, 4, 16, 16);
    col->setSpacing(10);
    col->addWidget(editorPanelHead(u"食材和调料"_s, u"主料和辅料合并为食材；先填数量，再选单位。"_s));
    col->addWidget(ingredientGroup(u"main"_s, u"食材"_s, u"主料 + 辅料"_s));
    col->addSpacing(6);
    col->addWidget(ingredientGroup(u"season"_s, u"调料"_s, u"盐糖酱醋油…"_s));
    col->addStretch(1);
    return w;
}

QWidget* CookEditorSheet::ingredientGroup(const QString& group, const QString& title, const QString& subtitle) {
    auto* w = editorClear();
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    head->addWidget(new TovraLabel(title, TovraLabel::heading(15)));
    head->addWidget(new TovraLabel(u"*"_s, TovraLabel::body(13, [](const TovraColors& c) { return c.danger; }, 700)));
    head->addSpacing(4);
    auto* sub = new CookPill(subtitle, {.text = [](const TovraColors& c) { return c.inkSoft; }, .size = 11, .weight = 400,
                                        .padH = 0, .padV = 0, .maxWidth = 160, .align = Qt::AlignLeft | Qt::AlignVCenter});
    head->addWidget(sub);
    head->addStretch(1);
    auto* lib = new CookGlassButton(CookGlassButton::iconText(CookIcons::book(), u"食材库"_s, 12,
                                                              [](const TovraColors& c) { return c.ink; }, 600),
                                    {.height = 30, .padding = QMargins(12, 0, 12, 0), .label = u"食材库"_s});
    lib->setObjectName(u"cook-editor-library:"_s + group);
    // A QCoro task starts running at once and goes on when the returned object is dropped, so the
    // click handler need not keep it. The same holds for the other pickers started from buttons
    // here.
    connect(lib, &Pressable::activated, this, [this, group] { openLibrary(group); });
    head->addWidget(lib);
    col->addLayout(head);
    // Rows are handed on by key, not by position, so a handler still means the same line after
    // others are added or deleted.
    for (const EditorIngRow& r : m_model->ingRows(group)) col->addWidget(ingredientRow(r.key));
    auto* add = editorAddButton(group == u"season"_s ? u"加一个调料"_s : u"加一个食材"_s);
    add->setObjectName(u"cook-editor-add-ing:"_s + group);
    connect(add, &Pressable::activated, this, [this, group] {
        const quint64 key = m_model->addIngRow(group);
        // Looked up by object name in the panel as it stands after the line was added, because no
        // pointer to the new field exists here. If there is no panel or no such field, the focus
        // stays where it is.
        if (auto* f = m_panel ? m_panel->findChild<QWidget*>(u"cook-editor-ing-name:"_s + QString::number(key)) : nullptr)
            f->setFocus(Qt::TabFocusReason);
    });
    col->addWidget(add);
    return w;
}

// Builds the card of one ingredient line. Its widgets keep the key and not a pointer to the line;
// what can change later is refreshed by the functions added to m_syncers. Those capture plain
// widget pointers, so they may run only as long as this card exists.
QWidget* CookEditorSheet::ingredientRow(quint64 key) {
    const QString id = QString::number(key);
    auto* inner = editorClear();
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* name = editorField(u"食材名"_s);
    name->setObjectName(u"cook-editor-ing-name:"_s + id);
    // Fetches the line anew at each use, since a pointer kept from building could go stale when
    // the model's rows change. It gives null once the line is gone, and the callers then do
    // nothing.
    auto line = [this, key]() -> IngLine* { return m_model->ingLine(key); };
    editorBindText(this, name, [line]() -> QString* { IngLine* l = line(); return l ? &l->name : nullptr; }, m_syncers);
    first->addWidget(name, 1);
    auto* del = editorDeleteButton(40);
    del->setObjectName(u"cook-editor-ing-delete:"_s + id);
    connect(del, &Pressable::activated, this, [this, key] { m_model->deleteIngRow(key); });
    first->addWidget(del, 0, Qt::AlignVCenter);
    col->addLayout(first);

    const IngLine* l = m_model->ingLine(key);
    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    // Chooses between a hint and a stepper once, while building. The syncers refresh the texts but
    // do not swap the two, so a unit that crosses this border needs the row built again.
    if (l && l->noQty()) {
        auto* hint = new TovraLabel(QString(), TovraLabel::body(12, [](const TovraColors& c) { return c.inkSoft; }));
        auto* box = new TovraTintBox(hint, {.fill = [](const TovraColors& c) { return c.surface2; },
                                            .border = [](const TovraColors& c) { return c.line; },
                                            .radius = AppRadii::field(),
                                            .padding = QMargins(12, 0, 12, 0)});
        box->setFixedHeight(40);
        box->setObjectName(u"cook-editor-ing-noqty:"_s + id);
        m_syncers.append([line, hint] {
            if (const IngLine* l = line()) hint->setText(l->noQtyHint());
        });
        second->addWidget(box, 1);
    } else {
        // A line that is already gone gives an empty quantity, so the row can still be built.
        auto* stepper = new CookQtyStepper(l ? l->qty : QString());
        stepper->setObjectName(u"cook-editor-ing-qty:"_s + id);
        stepper->lineEdit()->setObjectName(u"cook-editor-ing-qty-text:"_s + id);
        stepper->minus()->setObjectName(u"cook-editor-ing-minus:"_s + id);
        stepper->plus()->setObjectName(u"cook-editor-ing-plus:"_s + id);
        // Clears the edit's input hints, so a touch keyboard is not narrowed to one kind of
        // character for such a line.
        if (l && l->custom()) stepper->lineEdit()->setInputMethodHints(Qt::ImhNone);
        connect(stepper, &CookQtyStepper::textChanged, this, [line](const QString& t) {
            // Stores the text just as typed, half-finished numbers included, and does not call
            // notify() from here.
            if (IngLine* l = line()) l->qty = t;
        });
        m_syncers.append([line, stepper] {
            const IngLine* l = line();
            if (!l) return;
            // The step depends on the unit, so it is set again at each sync and not just when the
            // row is built.
            stepper->setStep(quantityStep(l->unit));
            // Typing has already put the same text in the line, so nothing is set then. Without
            // the test each sync would call setText(), which moves the cursor to the end while the
            // user types.
            if (stepper->text() != l->qty) stepper->lineEdit()->setText(l->qty);
        });
        second->addWidget(stepper, 1);
    }
    auto* unit = new CookValueBox(QString(), 40);
    unit->setObjectName(u"cook-editor-ing-unit:"_s + id);
    unit->setMinimumWidth(70);
    unit->setMaximumWidth(132);
    unit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(unit, &Pressable::activated, this, [this, key] { pickUnit(key); });
    m_syncers.append([line, unit] {
        if (const IngLine* l = line()) unit->setValue(l->unitLabel(), true);
    });
    second->addWidget(unit);
    col->addLayout(second);
    auto* card = editorCard(inner);
    card->setObjectName(u"cook-editor-ing:"_s + id);
    return card;
}

// Lets the user choose a unit for the line with this key and puts the focus back on its unit box.
QCoro::Task<> CookEditorSheet::pickUnit(quint64 row) {
    // Ends the editing of a line edit before the sheet opens; losing the focus also makes it emit
    // editingFinished. inherits() accepts subclasses too.
    if (QWidget* f = QApplication::focusWidget(); f && f->inherits("QLineEdit")) f->clearFocus();
    const IngLine* l = m_model->ingLine(row);
    if (!l) co_return;
    // The editor can be destroyed while the sheet is open, and the coroutine would then go on with
    // a dead this. The QPointer turns null in that case.
    QPointer<CookEditorSheet> self(this);
    QCoro::Task<std::optional<QString>> picking = showCookUnitSheet(this, l->unit);
    const std::optional<QString> unit = co_await std::move(picking);
    // The order counts: self is tested first because m_model is a member of the editor. A
    // dismissed sheet or a closed model also ends here with nothing changed.
    if (!self || !unit || m_model->closed()) co_return;
    m_model->chooseUnit(row, *unit);
    // Found by name again instead of kept from before, since the row's widgets may have been
    // replaced during the wait or by the new unit.
    if (auto* w = m_panel ? m_panel->findChild<QWidget*>(u"cook-editor-ing-unit:"_s + QString::number(row)) : nullptr)
        w->setFocus(Qt::OtherFocusReason);
}

// Opens the library in multi mode with the model's selection for this group and imports what comes
// back. The group is taken by value, because a reference to the caller's string could dangle after
// the wait.
QCoro::Task<> CookEditorSheet::openLibrary(QString group) {
    QPointer<CookEditorSheet> self(this);
    QCoro::Task<std::optional<QStringList>> picking = showIngredientLibrary(this, m_model->librarySelected(group), true);
    const std::optional<QStringList> names = co_await std::move(picking);
    // An empty list is treated like a cancel, so it does not reach the import and cannot clear the
    // group.
    if (!self || !names || names->isEmpty() || m_model->closed()) co_return;
    m_model->importLibrary(group, *names);
}

// ---------------------------------------------------------------- step 3

QWidget* CookEditorSheet::stepSteps() {
    auto* w = editorClear();
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(16, 4, 16, 16);
    col->setSpacing(10);
    col->addWidget(editorPanelHead(u"一步一步来"_s, u"每一步都能配一张图、挂一个倒计时；做菜时在详情页点计时就能用。"_s));
    const QList<EditorStepRow> rows = m_model->stepRows();
    // The position serves the number on show; the key is what the row's handlers use.
    for (int i = 0; i < rows.size(); ++i) col->addWidget(stepRow(i, rows[i].key));
    auto* add = editorAddButton(u"加一步"_s);
    add->setObjectName(u"cook-editor-add-step"_s);
    connect(add, &Pressable::activated, this, [this] {
        const quint64 key = m_model->addStep();
        // Same lookup as for a new ingredient: the field is searched for after the step has been
        // added, and a miss leaves the focus alone.
        if (auto* f = m_panel ? m_panel->findChild<QWidget*>(u"cook-editor-step-text:"_s + QString::number(key)) : nullptr)
            f->setFocus(Qt::TabFocusReason);
    });
    col->addWidget(add);
    col->addStretch(1);
    return w;
}

// Builds the card of one step. The index is used in labels alone, where index 0 reads as step 1,
// and is fixed while building, so deleting an earlier step takes new cards to renumber the rest.
QWidget* CookEditorSheet::stepRow(int index, quint64 key) {
    const QString id = QString::number(key);
    // Fetched by key at each use for the same reason as the ingredient lines; the pointer r below
    // is used during building alone.
    auto row = [this, key]() -> EditorStepRow* { return m_model->stepRow(key); };
    const EditorStepRow* r = row();
    auto* inner = editorClear();
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* number = new CookPill(QString::number(index + 1),
                                {.text = [](const TovraColors& c) { return QColor(c.bg.red(), c.bg.green(), c.bg.blue()); },
                                 .fill = [](const TovraColors& c) { return c.ink; },
                                 .size = 11,
                                 .weight = 700,
                                 .padH = 0,
                                 .padV = 0});
    number->setFixedSize(24, 24);
    top->addWidget(number);
    top->addStretch(1);
    auto* picture = new CookChoiceChip(u"图片"_s, {}, {.size = 12, .height = 36, .padH = 10, .icon = CookIcons::picture()});
    picture->setObjectName(u"cook-editor-step-image:"_s + id);
    // The visible text is the same on each step's chip, so the spoken name carries the step
    // number.
    picture->setAccessibleName(u"第 "_s + QString::number(index + 1) + u" 步配图"_s);
    connect(picture, &Pressable::activated, this, [this, key] { pickStepImage(key); });
    top->addWidget(picture);
    const int minutes = r ? r->minutes() : 0;
    // Label and mark are read once here and have no syncer, so a change of minutes shows when the
    // card is built again. The mark needs more than 0 minutes.
    auto* timer = new CookChoiceChip(r ? r->timerLabel() : u"⏱ 计时"_s, {}, {.size = 12, .height = 36, .padH = 12});
    timer->setObjectName(u"cook-editor-step-timer:"_s + id);
    timer->setChosen(minutes > 0);
    connect(timer, &Pressable::activated, this, [this, key] { pickStepMinutes(key); });
    top->addWidget(timer);
    auto* del = editorDeleteButton(36);
    del->setObjectName(u"cook-editor-step-delete:"_s + id);
    connect(del, &Pressable::activated, this, [this, key] { m_model->deleteStep(key); });
    top->addWidget(del);
    col->addLayout(top);

    auto* text = editorField(u"第 "_s + QString::number(index + 1) + u" 步：先做什么、火候多大、到什么状态算好…"_s, 0, 3);
    text->setObjectName(u"cook-editor-step-text:"_s + id);
    editorBindText(this, text, [row]() -> QString* { EditorStepRow* r = row(); return r ? &r->text : nullptr; }, m_syncers);
    col->addWidget(text);

    if (r && !r->img.isEmpty()) {
        auto* thumbBox = editorClear();
        // The box is 92 by 88 for a picture of 84 by 84, which leaves 8 on the right and 4 above
        // for the remove button to stick out.
        thumbBox->setFixedSize(84 + 8, 84 + 4);
        auto* thumb = new CookRoundImage(Api::imageUrl(r->img), AppRadii::small(), 260, thumbBox);
        thumb->setObjectName(u"cook-editor-step-thumb:"_s + id);
        // Placed by hand without a layout, because the button has to overlap the picture.
        thumb->setGeometry(0, 4, 84, 84);
        auto* x = new CookRoundButton(CookIcons::cross(), 24, 11,
                                      {.fill = [](const TovraColors& c) { return c.danger; },
                                       .border = {},
                                       .icon = [](const TovraColors&) { return QColor(Qt::white); }},
                                      u"移除图片"_s, thumbBox);
        x->setObjectName(u"cook-editor-step-unimage:"_s + id);
        // 84 + 8 - 24 = 68, so the button covers 68 to 92 across: 16 over the picture and 8 beyond
        // its right edge.
        x->move(84 + 8 - 24, 0);
        connect(x, &Pressable::activated, this, [this, key] { m_model->clearStepImage(key); });
        col->addWidget(thumbBox, 0, Qt::AlignLeft);
    }
    auto* card = editorCard(inner);
    card->setObjectName(u"cook-editor-step:"_s + id);
    return card;
}

// Lets the user set the minutes of one step, starting from its present value. The pointer r is not
// used after the wait, where it could be stale; the key is used instead.
QCoro::Task<> CookEditorSheet::pickStepMinutes(quint64 row) {
    const EditorStepRow* r = m_model->stepRow(row);
    if (!r) co_return;
    QPointer<CookEditorSheet> self(this);
    QCoro::Task<std::optional<int>> picking = showCookMinutesSheet(this, u"这一步要多久？"_s, r->minutes(), 300);
    const std::optional<int> n = co_await std::move(picking);
    // Tests whether there is an answer, not its value: a 0 passes and is stored, and the timer
    // chip is then unmarked.
    if (!self || !n || m_model->closed()) co_return;
    m_model->setStepMinutes(row, *n);
    if (auto* w = m_panel ? m_panel->findChild<QWidget*>(u"cook-editor-step-timer:"_s + QString::number(row)) : nullptr)
        w->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> CookEditorSheet::pickStepImage(quint64 row) {
    QPointer<CookEditorSheet> self(this);
    // Declared outside the try so that it can still be read after it.
    std::optional<QByteArray> picked;
    try {
        QCoro::Task<std::optional<QByteArray>> picking = MediaService::pickImageBytes(2400, 92);
        picked = co_await std::move(picking);
    } catch (...) {
        // An exception can arrive after the wait as well, so the editor is checked before its
        // model and before the toast uses it as context.
        if (self && !m_model->closed()) AppToast::show(this, u"步骤图上传失败"_s);
        co_return;
    }
    // Picking nothing ends here without a message, unlike a failure.
    if (!self || !picked || m_model->closed()) co_return;
    QCoro::Task<> uploading = m_model->uploadStepImage(row, *picked);
    // Nothing of the editor is touched after this wait, so it needs no further check of self.
    co_await std::move(uploading);
}

// ---------------------------------------------------------------- step 4

QWidget* CookEditorSheet::stepNote() {
    auto* w = editorClear();
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(16, 4, 16, 16);
    col->setSpacing(10);
    col->addWidget(editorPanelHead(u"私房笔记"_s, u"心得、小诀窍、家传秘方……写给自己，也可以公开给别人看。"_s));
    col->addWidget(editorLabel(u"笔记"_s));
    auto* note = editorField(u"例如：糖减到 40g 更好吃；外婆说一定要用猪油才香…"_s, 0, 4);
    note->setObjectName(u"cook-editor-note"_s);
    // The note and the tags are members of the model itself, not of a row that can be deleted, so
    // these getters have no null case.
    editorBindText(this, note, [this]() -> QString* { return &m_model->note; }, m_syncers);
    col->addWidget(note);
    col->addWidget(editorLabel(u"自定义标签（逗号分隔，选填）"_s));
    auto* tags = editorField(u"例如：招待客人，一锅出"_s);
    tags->setObjectName(u"cook-editor-tags"_s);
    editorBindText(this, tags, [this]() -> QString* { return &m_model->tags; }, m_syncers);
    col->addWidget(tags);
    col->addWidget(editorLabel(u"谁可以看"_s));
    auto* vis = new QHBoxLayout;
    vis->setSpacing(10);
    // Makes the private chip first and the public one second; both share one handler that differs
    // only in pub.
    for (const bool pub : {false, true}) {
        auto* b = new CookChoiceChip(pub ? u"公开"_s : u"私密"_s, pub ? u"出现在食谱广场"_s : u"仅自己可见"_s,
                                     {.size = 13, .subSize = 9, .weight = 500, .chosenWeight = 500, .height = 54,
                                      .radius = AppRadii::inner(), .blendMs = 160});
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setObjectName(pub ? u"cook-editor-public"_s : u"cook-editor-private"_s);
        connect(b, &Pressable::activated, this, [this, pub] {
            m_model->isPublic = pub;
            // isPublic is a plain field whose change nobody else announces, unlike the edits made
            // through the model's methods.
            m_model->notify();
        });
        // Each chip compares the model's value with its own, so exactly one of the two is marked
        // after a sync.
        m_syncers.append([this, b, pub] { b->setChosen(m_model->isPublic == pub); });
        vis->addWidget(b, 1);
    }
    col->addLayout(vis);
    auto* line = new TovraLabel(QString(), TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }, 400, 0, 1.5));
    line->setObjectName(u"cook-editor-visibility-line"_s);
    line->setWordWrap(true);
    // The line starts empty and takes its text from the same field as the chips, so the two agree
    // after each sync.
    m_syncers.append([this, line] {
        line->setText(m_model->isPublic ? u"会出现在「食谱广场」，所有人都能看到这道菜（下厨日记仍只属于你）。"_s
                                        : u"只有你自己能看到这份食谱。"_s);
    });
    col->addWidget(line);
    col->addStretch(1);
    return w;
}

// ---------------------------------------------------------------- opening

QCoro::Task<std::optional<Recipe>> showCookEditor(QWidget* context, std::optional<Recipe> recipe) {
    // Shared by this coroutine and the editor, so the saved recipe outlives the sheet. The route's
    // own value is read as a plain yes or no.
    auto sink = std::make_shared<std::optional<Recipe>>();
    auto build = [recipe, sink](Route& route) -> QWidget* {
        auto* sheet = new CookEditorSheet(recipe);
        sheet->setSink(sink);
        // The back action asks the editor instead of popping it.
        QPointer<CookEditorSheet> guard(sheet);
        // Always returns false, so the back action does not pop the route by itself; whether to
        // close is left to tryClose(). The QPointer covers a guard that is called after the sheet
        // has gone.
        route.setPopGuard([guard] {
            if (guard) guard->tryClose();
            return false;
        });
        return sheet;
    };
    const QVariant v = co_await showTovraSheet(context,
                                               {.backgroundColor = QColor(Qt::transparent),
                                                .enableDrag = false,
                                                .isDismissible = false,
                                                .isScrollControlled = true},
                                               build);
    // A route closed without a value gives an invalid QVariant, which reads as false and so counts
    // as cancelled.
    if (!v.toBool()) co_return std::nullopt;
    co_return *sink;
}
