/*
 * Edits one month's total budget, income target and limits per expense category in a sheet. The
 * LedgerPlanForm member holds the values: typing writes into it, its changed signal renews the
 * total, warning and note, and its refilled signal writes its texts back into the fields. The
 * constructor fills the fields from the form, brings all widgets under one window and only then
 * sets the tab order and connects the signals. Saving goes through the form, closes the route and
 * shows the form's message as a toast.
 */
#include "ledger/ui/ledger_plan_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ledger/ledger_money.h"
#include "ledger/ledger_store.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_entry_sheet.h"
#include "ledger/ui/ledger_look.h"
#include "widgets/app_toast.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/figures.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"

using namespace Qt::StringLiterals;

namespace {

const QString kCircleArrow = uR"(<path d="M21 12a9 9 0 1 1-2.64-6.36"/><path d="M21 3v6h-6"/>)"_s;

// A rounded box in the line colour around a field row.
class FieldBox : public QWidget {
public:
    // The fixed height keeps a row from growing when the sheet has room to spare; the stretch at
    // the end of the column takes that room.
    FieldBox() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadii::inner(), AppRadii::inner());
    }
    bool event(QEvent* e) override {
        // The colours are looked up while painting, so a repaint is enough to take on a new skin.
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }
};

LedgerText* planSoft(const QString& t, double size, int weight = 400) {
    // The style is passed as a function of the widget, not as a finished value, so the colour
    // comes from the skin in force when the function is called. Size and weight are copied into
    // it, as the parameters are gone by then.
    return new LedgerText(t, [size, weight](const QWidget* w) { return LedgerTypeX::lui(w, size, {.color = TovraContext::c(w).inkSoft, .weight = weight}); });
}

LedgerText* prefix(double size) {
    auto* t = new LedgerText(u"¥ "_s, [size](const QWidget* w) { return LedgerTypeX::lhand(w, TovraContext::c(w).ink, size, {.weight = 700}); });
    // Keeps the sign at its own width, so the edit beside it gets the rest of the row.
    t->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return t;
}

LedgerAmountEdit* moneyEdit(double size, const QString& hint, const QString& text) {
    auto* e = new LedgerAmountEdit(size);
    e->setPlaceholderText(hint);
    e->setText(text);
    return e;
}

// The total budget or the income target.
QWidget* moneyField(const QString& label, const QString& iconKey, LedgerAmountEdit* edit) {
    // The box and its parts are made without a parent; the layouts they are added to give them
    // one. That includes the edit passed in, which belongs to the box from then on.
    auto* box = new FieldBox;
    auto* r = new QHBoxLayout(box);
    r->setContentsMargins(12, 10, 12, 10);
    r->setSpacing(10);
    auto* tile = new LedgerIconTile(iconKey, QColor(), 36);
    tile->setColorRole([](const TovraColors& c) { return c.accent; });
    r->addWidget(tile, 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(planSoft(label, 12, 700));
    auto* er = new QHBoxLayout;
    er->setSpacing(0);
    er->addWidget(prefix(22));
    // The visible label is a separate widget, so the edit needs the name itself for screen
    // readers.
    edit->setAccessibleName(label);
    er->addWidget(edit, 1);
    col->addLayout(er);
    r->addLayout(col, 1);
    return box;
}

}  // namespace

// m_form is built from the month key before the body runs, because the labels and fields below
// read their texts from it.
LedgerPlanSheet::LedgerPlanSheet(const QString& monthKey, QWidget* parent) : QWidget(parent), m_form(monthKey) {
    setObjectName(u"LedgerPlanSheet"_s);
    const LedgerStore& store = LedgerStore::instance();
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 10, 18, 12);
    col->setSpacing(10);
    col->addWidget(new LedgerDragHandle, 0, Qt::AlignHCenter);

    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new LedgerText(u"预算与收入"_s, [](const QWidget* w) { return LedgerTypeX::lheading(w, 20); }));
    auto* month = planSoft(m_form.monthLabel(), 12);
    month->setObjectName(u"ledger-plan-month"_s);
    titles->addWidget(month);
    head->addLayout(titles, 1);
    m_copy = new LedgerChip(u"沿用上月"_s, std::nullopt, kCircleArrow, true, false);
    m_copy->setObjectName(u"ledger-plan-copy"_s);
    head->addWidget(m_copy, 0, Qt::AlignVCenter);
    col->addLayout(head);

    m_budget = moneyEdit(22, u"还没设置"_s, m_form.budgetText());
    m_budget->setObjectName(u"ledger-plan-budget"_s);
    col->addWidget(moneyField(u"本月总预算"_s, u"wallet"_s, m_budget));
    m_income = moneyEdit(22, u"用于计算储蓄率"_s, m_form.incomeText());
    m_income->setObjectName(u"ledger-plan-income"_s);
    col->addWidget(moneyField(u"本月收入目标"_s, u"trophy"_s, m_income));

    m_total = new LedgerText(QString(), [this](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        // Asks the form each time the style is needed, so the colour can turn to danger and back
        // without a new style being set.
        return LedgerTypeX::lui(w, 12, {.color = m_form.overBudget() ? c.danger : c.inkSoft, .weight = 700});
    });
    m_total->setObjectName(u"ledger-plan-total"_s);
    m_total->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    col->addSpacing(4);
    col->addWidget(new LedgerSectionTitle(u"分类预算"_s, u"只统计支出分类，留空表示不限"_s, m_total));
    m_warning = new LedgerText(QString(), [](const QWidget* w) { return LedgerTypeX::lui(w, 12, {.color = TovraContext::c(w).danger}); });
    m_warning->setObjectName(u"ledger-plan-warning"_s);
    m_warning->setMaxLines(0);
    col->addWidget(m_warning);

    // Taken once, so the spent amounts in the rows stay as they were when the sheet was built.
    const LedgerSummary summary = store.summaryFor(monthKey);
    // Collects the tab order while the rows are built; the save button joins at the end.
    QList<QWidget*> order{m_copy, m_budget, m_income};
    for (const LedgerCategory& c : store.expenseCategories()) {
        // Skips categories the form does not carry, so a row's id is one that categoryIds()
        // contains.
        if (!m_form.categoryIds().contains(c.id)) continue;
        auto* box = new FieldBox;
        box->setObjectName(u"ledger-plan-row-"_s + c.id);
        auto* r = new QHBoxLayout(box);
        r->setContentsMargins(10, 8, 12, 8);
        r->setSpacing(10);
        r->addWidget(new LedgerIconTile(c.iconKey, QColor::fromRgba(c.color), 32, false, true), 0, Qt::AlignVCenter);
        auto* names = new QVBoxLayout;
        names->setSpacing(1);
        auto* name = new LedgerText(c.name, [](const QWidget* w) { return LedgerTypeX::lui(w, 13, {.weight = 700}); });
        // An ignored width lets a long name shrink instead of pushing the 104 pixel edit out of
        // the row.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        names->addWidget(name);
        // A category without spending has no entry in the map and shows the amount for 0.
        auto* spent = planSoft(u"已用 "_s + ledgerMoney(summary.byCategory.value(c.id, 0)), 11);
        spent->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        names->addWidget(spent);
        r->addLayout(names, 1);
        auto* edit = moneyEdit(16, u"不限"_s, m_form.categoryText(c.id));
        edit->setPrefix(u"¥ "_s);
        edit->setObjectName(u"ledger-plan-field-"_s + c.id);
        edit->setAccessibleName(c.name + u"预算"_s);
        edit->setFixedWidth(104);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r->addWidget(edit, 0, Qt::AlignVCenter);
        m_fields.insert(c.id, edit);
        // The slot runs long after the loop variable is gone, so it needs its own copy of the id.
        const QString id = c.id;
        // textEdited fires for the user's typing and not for setText, so refill can write to the
        // field without sending the text back to the form.
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& t) { m_form.setCategoryText(id, t); });
        connect(edit, &QLineEdit::returnPressed, this, &LedgerPlanSheet::save);
        order.append(edit);
        col->addWidget(box);
    }
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);  // setWidget turns it on
    TovraScrollBehavior::apply(scroll);

    // Stands outside the scroll area, so the save button stays in view however many categories
    // there are.
    auto* footer = new QWidget;
    auto* fc = new QVBoxLayout(footer);
    fc->setContentsMargins(18, 10, 18, 14);
    fc->setSpacing(6);
    fc->addWidget(new TovraDivider);
    m_save = new AccentButton(u"保存预算"_s);
    m_save->setObjectName(u"ledger-plan-save"_s);
    fc->addWidget(m_save);
    m_note = planSoft(QString(), 11);
    m_note->setObjectName(u"ledger-plan-note"_s);
    m_note->setTextAlignment(Qt::AlignCenter);
    fc->addWidget(m_note);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(scroll, 1);
    l->addWidget(footer);

    order.append(m_save);
    // setTabOrder needs both widgets in the same window, so this has to wait until the scroll area
    // and the footer are in the sheet's layout. With two categories the list has six entries and
    // the loop links five pairs.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    connect(m_budget, &QLineEdit::textEdited, &m_form, &LedgerPlanForm::setBudgetText);
    connect(m_income, &QLineEdit::textEdited, &m_form, &LedgerPlanForm::setIncomeText);
    connect(m_budget, &QLineEdit::returnPressed, this, &LedgerPlanSheet::save);
    connect(m_income, &QLineEdit::returnPressed, this, &LedgerPlanSheet::save);
    connect(m_copy, &Pressable::activated, this, &LedgerPlanSheet::copyLastMonth);
    connect(m_save, &Pressable::activated, this, &LedgerPlanSheet::save);
    connect(&m_form, &LedgerPlanForm::changed, this, &LedgerPlanSheet::refresh);
    connect(&m_form, &LedgerPlanForm::refilled, this, &LedgerPlanSheet::refill);
    // The total, warning and note were created empty, and no signal has arrived yet to fill them.
    refresh();
}

void LedgerPlanSheet::refresh() {
    m_total->setText(m_form.totalText());
    // Going over budget changes the colour as well as the text, so a repaint is asked for in any
    // case.
    m_total->update();
    m_warning->setText(m_form.warningText());
    m_warning->setVisible(m_form.overBudget());
    m_note->setText(m_form.footerNote());
}

// Kept apart from refresh because setText moves the cursor to the end and clears the undo history,
// which would disturb typing if it ran on each change. The map's keys are the category ids the
// form knows.
void LedgerPlanSheet::refill() {
    m_budget->setText(m_form.budgetText());
    m_income->setText(m_form.incomeText());
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) it.value()->setText(m_form.categoryText(it.key()));
}

// The form does the copying and returns the message to show; the fields follow through its
// refilled signal.
void LedgerPlanSheet::copyLastMonth() { AppToast::show(this, m_form.copyLastMonth()); }

void LedgerPlanSheet::save() {
    const QString toast = m_form.save();
    // The toast needs a host that is still there once the sheet has closed, so it is anchored to
    // the navigator's root and not to this widget. The message is also fetched before closing,
    // while the form can still be asked.
    const QWidget* anchor = Navigator::root();
    tovraCloseRoute(this);
    AppToast::show(anchor, toast);
}

QCoro::Task<> showLedgerPlanSheet(const QWidget* context, QString monthKey) {
    // The height is worked out before the sheet is pushed, and the builder captures it and the
    // month key by value, so it uses neither context nor this function's variables.
    const int h = ledgerSheetHeight(context, 0.82);
    Route* route = pushTovraSheet(context, {.isScrollControlled = true, .useSafeArea = true}, [h, monthKey](Route&) -> QWidget* {
        auto* sheet = new LedgerPlanSheet(monthKey);
        sheet->setFixedHeight(h);
        return new LedgerScope(sheet);
    });
    // Finishes when the route closes, whether the plan was saved or the sheet dismissed; the
    // caller is not told which.
    co_await tovraAwaitRoute(route);
}
