/*
 * Edits one fridge item in a dialog and hands the finished item back to the awaiting caller.
 * m_form holds the values being edited: name and quantity flow into it as they are typed, while
 * units, dates and library picks change it and then call sync(), which brings the widgets in line.
 * save() asks the form for a result and, if there is one, puts it in the shared sink before
 * closing the route with true. showFridgeDialog() reads the sink only after that answer.
 */
#include "cook/ui/fridge_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "cook/cook_units.h"
#include "cook/ui/cook_controls.h"
#include "cook/ui/cook_seams.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_toast.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace FridgeDialogUi {

QColor fridgeAlpha(const QColor& c, double a) { return ColorMath::withAlpha(c, int(std::lround(a * 255))); }

TovraLabel* fridgeCaption(const QString& text) {
    return new TovraLabel(text, TovraLabel::body(12, [](const TovraColors& c) { return c.ink2; }, 700));
}

}  // namespace FridgeDialogUi

using namespace FridgeDialogUi;

// ---------------------------------------------------------------- stepper

CookQtyStepper::CookQtyStepper(const QString& text, QWidget* parent) : QWidget(parent) {
    // Typing and the two buttons share one path: a button rewrites the text through
    // bumpQuantity(), and the edit's textChanged signal passes it on. A listener therefore needs
    // only that signal.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const CookRoundButton::Look look{.fill = [](const TovraColors& c) { return c.surface2; },
                                     .border = [](const TovraColors& c) { return c.line; },
                                     .icon = [](const TovraColors& c) { return c.ink; }};
    auto* minus = new CookRoundButton(u"<path d=\"M5 12h14\"/>"_s, 40, 18, look, u"减少"_s);
    auto* plus = new CookRoundButton(CookIcons::plus(), 40, 18, look, u"增加"_s);
    minus->setObjectName(u"cook-qty-minus"_s);
    plus->setObjectName(u"cook-qty-plus"_s);
    auto* field = new TovraTextField(QString(), QString());
    field->setFixedHeight(40);
    m_edit = field->lineEdit();
    m_edit->setText(text);
    m_edit->setAlignment(Qt::AlignCenter);
    // This only suggests a keyboard layout to the input method. It does not check the text, so
    // letters can still reach textChanged.
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->setObjectName(u"cook-qty-text"_s);
    m_minus = minus;
    m_plus = plus;
    row->addWidget(minus);
    row->addWidget(field, 1);
    row->addWidget(plus);
    // m_step is read at the time of the press, so a setStep() made after a unit change counts from
    // the next press on.
    connect(minus, &Pressable::activated, this, [this] { m_edit->setText(bumpQuantity(m_edit->text(), -m_step)); });
    connect(plus, &Pressable::activated, this, [this] { m_edit->setText(bumpQuantity(m_edit->text(), m_step)); });
    // Connected after the starting text is set, so that text is not reported as an edit.
    connect(m_edit, &QLineEdit::textChanged, this, &CookQtyStepper::textChanged);
}

QString CookQtyStepper::text() const { return m_edit->text(); }

// ---------------------------------------------------------------- dialog

CookFridgeDialog::CookFridgeDialog(const std::optional<FridgeItem>& item, QWidget* parent) : QWidget(parent), m_form(item) {
    setObjectName(u"cook-fridge-dialog"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* title = new TovraLabel(m_form.heading(), TovraLabel::heading(20));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    m_name = new TovraField({.label = u"食材名称 *"_s, .hint = u"如：牛腩"_s, .maxLength = 40});
    m_name->setObjectName(u"cook-fridge-name"_s);
    // Filled before the connection below, so loading the item does not write back into the form.
    m_name->setText(m_form.name);
    connect(m_name, &TovraField::textChanged, this, [this](const QString& t) { m_form.name = t; });
    nameRow->addWidget(m_name, 1);
    auto* lib = new TovraTintBox(new TovraLabel(u"食材库"_s, TovraLabel::body(13, {}, 700)),
                                 {.fill = [](const TovraColors& c) { return c.tintYellow; },
                                  .border = [](const TovraColors& c) { return c.line; },
                                  .radius = 12,
                                  .padding = QMargins(14, 0, 14, 0)});
    lib->setTappable(true);
    lib->setFixedHeight(44);
    lib->setAccessibleName(u"食材库"_s);
    lib->setObjectName(u"cook-fridge-library"_s);
    connect(lib, &Pressable::activated, this, [this] { pickLibrary(); });
    m_library = lib;
    nameRow->addWidget(lib, 0, Qt::AlignBottom);
    col->addLayout(nameRow);

    col->addWidget(fridgeCaption(u"数量"_s));
    m_qty = new CookQtyStepper(m_form.qty);
    // The step comes from the form, and sync() asks for it again after each change of unit, date
    // or library name.
    m_qty->setStep(m_form.step());
    connect(m_qty, &CookQtyStepper::textChanged, this, [this](const QString& t) { m_form.qty = t; });
    col->addWidget(m_qty);

    col->addWidget(fridgeCaption(u"单位"_s));
    auto* wrap = new TovraWrap(6);
    for (const QString& u : fridgeUnits()) {
        auto* chip = new TovraChoiceChip(u);
        chip->setObjectName(u"cook-unit:"_s + u);
        // The unit is captured by value, because the loop's reference does not outlive the loop
        // while the chip may be tapped much later.
        connect(chip, &Pressable::activated, this, [this, u] {
            m_form.unit = u;
            sync();
        });
        m_units.append(chip);
        wrap->addWidget(chip);
    }
    col->addWidget(wrap);

    auto* dates = new QHBoxLayout;
    dates->setSpacing(10);
    // Builds the purchase box at 0 and the expiry box at 1. The value labels start empty and get
    // their dates from the sync() that ends the constructor.
    for (int i = 0; i < 2; ++i) {
        auto* inner = new QWidget;
        inner->setAttribute(Qt::WA_TranslucentBackground);
        auto* ic = new QVBoxLayout(inner);
        ic->setContentsMargins(0, 0, 0, 0);
        ic->setSpacing(2);
        ic->addWidget(new TovraLabel(i == 0 ? u"购买日期"_s : u"到期日"_s,
                                     TovraLabel::body(9, [](const TovraColors& c) { return c.inkSoft; })));
        auto* value = new TovraLabel(QString(), TovraLabel::body(12, {}, 600));
        ic->addWidget(value);
        auto* box = new TovraTintBox(inner, {.fill = [](const TovraColors& c) { return c.surface2; },
                                             .border = [](const TovraColors& c) { return c.line; },
                                             .radius = AppRadii::field(),
                                             .padding = QMargins(12, 8, 12, 8)});
        box->setTappable(true);
        box->setObjectName(i == 0 ? u"cook-fridge-buy"_s : u"cook-fridge-exp"_s);
        box->setAccessibleName(i == 0 ? u"购买日期"_s : u"到期日"_s);
        // A copy for the handler, which runs long after i is gone; it tells pickDate() which of
        // the two dates to change.
        const bool expiry = i == 1;
        connect(box, &Pressable::activated, this, [this, expiry] { pickDate(expiry); });
        dates->addWidget(box, 1);
        (i == 0 ? m_buyBox : m_expBox) = box;
        (i == 0 ? m_buyValue : m_expValue) = value;
    }
    col->addLayout(dates);
    col->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* cancel = new AccentButton(u"取消"_s);
    cancel->setOutline(true);
    cancel->setObjectName(u"cook-fridge-cancel"_s);
    auto* save = new AccentButton(u"保存"_s);
    save->setObjectName(u"cook-fridge-save"_s);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(save, 2);
    col->addLayout(buttons);
    m_save = save;
    m_cancel = cancel;
    connect(cancel, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    connect(save, &Pressable::activated, this, &CookFridgeDialog::save);
    // The first sync() marks the current unit and writes both dates, so it must come after all
    // these widgets exist.
    sync();
}

// Finds a chip by its label and gives null for a unit that has none.
TovraChoiceChip* CookFridgeDialog::unitChip(const QString& unit) const {
    for (TovraChoiceChip* c : m_units)
        if (c->label() == unit) return c;
    return nullptr;
}

QString CookFridgeDialog::buyText() const { return m_buyValue->text(); }
QString CookFridgeDialog::expText() const { return m_expValue->text(); }

void CookFridgeDialog::sync() {
    // Compares labels with the form's unit, so exactly the matching chip is marked; a unit outside
    // fridgeUnits() leaves them all unmarked.
    for (TovraChoiceChip* c : m_units) c->setSelected(c->label() == m_form.unit);
    m_qty->setStep(m_form.step());
    // Written only when it differs, as after a library pick, so that choosing a unit or date
    // leaves the name field alone. The quantity text is not written back here: the stepper holds
    // it and the form follows.
    if (m_name->text() != m_form.name) m_name->setText(m_form.name);
    m_buyValue->setText(FridgeForm::dateText(m_form.buyDate));
    m_expValue->setText(FridgeForm::dateText(m_form.expDate));
}

// Takes name and quantity from the fields once more, so the result rests on what is on screen.
// Without a result the dialog shows a toast and stays open with its input kept.
void CookFridgeDialog::save() {
    m_form.name = m_name->text();
    m_form.qty = m_qty->text();
    m_result = m_form.result();
    if (!m_result) {
        AppToast::show(this, FridgeForm::missingNameText());
        return;
    }
    // The sink is filled before the route closes, because the caller reads it as soon as it gets
    // the answer.
    if (m_sink) *m_sink = m_result;
    tovraCloseRoute(this, true);
}

// Started from a tap that drops the returned task; a QCoro task starts at once and runs on without
// its handle. The dialog may be destroyed while the picker is open, so self has to be tested
// before any member is touched.
QCoro::Task<> CookFridgeDialog::pickLibrary() {
    if (QWidget* f = focusWidget()) f->clearFocus();
    QPointer<CookFridgeDialog> self(this);
    const std::optional<QStringList> names = co_await CookSeams::pickIngredients(this, {}, false);
    // The order matters: self first, then whether the picker answered, then whether the list holds
    // a name, since first() needs one. If several names come back, only the first is used.
    if (!self || !names || names->isEmpty()) co_return;
    m_form.pickName(names->first());
    sync();
}

// Opens at the start date the form gives for the chosen field and limits the choice to the form's
// first and last dates. The same self test as in pickLibrary() guards the wait, and a picker left
// without a date keeps the old one.
QCoro::Task<> CookFridgeDialog::pickDate(bool expiry) {
    QPointer<CookFridgeDialog> self(this);
    const QDate start = expiry ? m_form.expPickerStart() : m_form.buyPickerStart();
    const std::optional<QDate> d = co_await showTovraDatePicker(this, start, FridgeForm::firstDate(), FridgeForm::lastDate());
    if (!self || !d) co_return;
    (expiry ? m_form.expDate : m_form.buyDate) = *d;
    sync();
}

// The item is taken by value and copied into the builder, so neither depends on the caller's
// object while the dialog is open.
QCoro::Task<std::optional<FridgeItem>> showFridgeDialog(QWidget* context, std::optional<FridgeItem> item) {
    // Held by both the coroutine and the dialog, so the saved item outlives the widget that wrote
    // it.
    auto sink = std::make_shared<std::optional<FridgeItem>>();
    auto build = [item, sink](Route&) -> QWidget* {
        auto* body = new CookFridgeDialog(item);
        body->setSink(sink);
        auto* paper = new PaperDialog(body, {.maxWidth = 376});
        return paper;
    };
    const QVariant answer = co_await showTovraDialog(context, build);
    // Cancelling closes without true, so it gives none, which a caller can tell from a saved item.
    if (!answer.toBool()) co_return std::nullopt;
    co_return *sink;
}
