/*
 * Builds the sheet that edits or deletes one stored entry, and the yes/no dialog that guards a
 * deletion. Edits made in the widgets go into the form, and the form's changed signal runs
 * refresh, which brings the kind toggle, time chip and category picker back in line with it.
 * Saving and deleting also go through the form, which supplies the toast text. The time picker and
 * the delete question are coroutines that hold the sheet through a QPointer, because it may be
 * destroyed while they wait.
 */
#include "ledger/ui/ledger_entry_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ledger/ledger_store.h"
#include "ledger/ui/ledger_controls.h"
#include "ledger/ui/ledger_look.h"
#include "ledger/ui/ledger_picker.h"
#include "widgets/app_toast.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using namespace Qt::StringLiterals;

namespace {

// The round danger button of the header.
class DeleteButton : public Pressable {
public:
    explicit DeleteButton(QWidget* parent = nullptr) : Pressable(parent) {
        setStyle({.pressedScale = 0.9, .radius = 999, .hoverLift = 0});
        setActive(true);
        setObjectName(u"ledger-entry-delete"_s);
        setAccessibleName(u"删除这笔账单"_s);
        setToolTip(u"删除"_s);
        setFixedSize(36, 36);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = c.danger;
        fill.setAlpha(26);
        QColor edge = c.danger;
        edge.setAlpha(90);
        p.setPen(QPen(edge, 1));
        p.setBrush(fill);
        // The half-pixel inset keeps the 1 px outline inside the widget and on pixel centres: at
        // 36 px the ellipse runs from 0.5 to 35.5.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // Centred by hand as 9 + 18 + 9 = 36, so these figures must change together with the fixed
        // size.
        AppIcon::paint(p, QRectF(9, 9, 18, 18), strokeSvg(LedgerIcons::trash(), 1.9), c.danger);
    }
};

QCoro::Task<> runTimePick(QPointer<LedgerEntrySheet> sheet) {
    auto task = showLedgerDateTimePicker(sheet, sheet->form().at());
    const std::optional<QDateTime> t = co_await std::move(task);
    // The sheet is tested first because it may have gone during the wait; a picker closed without
    // a choice leaves the time as it was.
    if (!sheet || !t) co_return;
    sheet->form().setAt(*t);
}

QCoro::Task<> runDelete(QPointer<LedgerEntrySheet> sheet) {
    auto task = confirmLedgerDelete(sheet, u"删除这笔账单？"_s, sheet->form().deleteLine());
    const bool yes = co_await std::move(task);
    if (!sheet || !yes) co_return;
    // The form is a member of the sheet, so the entry is removed and the toast text copied out
    // while the sheet still exists.
    const QString toast = sheet->form().remove();
    const QWidget* anchor = Navigator::root();
    tovraCloseRoute(sheet);
    AppToast::show(anchor, toast);
}

}  // namespace

// Uses the navigator's height, else that of the context's window, else 700. The product is cut to
// whole pixels: 0.9 of 801 is 720.9 and gives 720.
int ledgerSheetHeight(const QWidget* context, double share) {
    const Navigator* nav = Navigator::root();
    const int h = nav ? nav->height() : (context && context->window() ? context->window()->height() : 700);
    return int(h * share);
}

// Title and line are taken by value because a coroutine's frame keeps its own copies, while
// references could dangle across the wait. The context is used only to push the dialog, before the
// first suspension.
QCoro::Task<bool> confirmLedgerDelete(const QWidget* context, QString title, QString line) {
    Route* route = pushTovraDialog(context, [title, line](Route&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(u"ledger-delete-confirm"_s);
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        col->addWidget(new LedgerText(title, [](const QWidget* w) { return LedgerTypeX::lheading(w, 18); }));
        auto* text = new LedgerText(line, [](const QWidget* w) { return LedgerTypeX::lui(w, 13, {.color = TovraContext::c(w).inkSoft}); });
        text->setObjectName(u"ledger-delete-line"_s);
        text->setMaxLines(0);
        col->addWidget(text);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* no = new AccentButton(u"取消"_s);
        no->setOutline(true);
        no->setObjectName(u"ledger-delete-no"_s);
        auto* yes = new AccentButton(u"删除"_s);
        yes->setDanger(true);
        yes->setObjectName(u"ledger-delete-yes"_s);
        row->addWidget(no, 1);
        row->addWidget(yes, 1);
        col->addLayout(row);
        auto* dialog = new PaperDialog(new LedgerScope(body), {.maxWidth = 340, .showClose = true});
        QObject::connect(no, &Pressable::activated, dialog, [dialog] { tovraCloseRoute(dialog, false); });
        QObject::connect(yes, &Pressable::activated, dialog, [dialog] { tovraCloseRoute(dialog, true); });
        return dialog;
    });
    const QVariant v = co_await tovraAwaitRoute(route);
    // A close that carries no value counts as a refusal, so the entry is kept unless the route
    // returned true.
    co_return v.isValid() && v.toBool();
}

LedgerEntrySheet::LedgerEntrySheet(const LedgerEntry& entry, QWidget* parent) : QWidget(parent), m_form(entry) {
    setObjectName(u"LedgerEntrySheet"_s);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 10, 18, 20);
    col->setSpacing(12);
    col->addWidget(new LedgerDragHandle, 0, Qt::AlignHCenter);

    auto* head = new QHBoxLayout;
    head->addWidget(new LedgerText(u"编辑账单"_s, [](const QWidget* w) { return LedgerTypeX::lheading(w, 20); }), 1);
    m_delete = new DeleteButton;
    head->addWidget(m_delete);
    col->addLayout(head);

    m_toggle = new LedgerKindToggle(m_form.kind(), false);
    col->addWidget(m_toggle);

    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(8);
    m_amount = new LedgerAmountEdit(32);
    m_amount->setPrefix(u"¥ "_s);
    m_amount->setObjectName(u"ledger-entry-amount"_s);
    m_amount->setAccessibleName(u"金额"_s);
    m_amount->setText(m_form.amountText());
    amountRow->addWidget(m_amount, 1);
    m_time = new LedgerChip(QString(), std::nullopt, LedgerIcons::clock(), true, false);
    m_time->setObjectName(u"ledger-entry-time"_s);
    amountRow->addWidget(m_time, 0, Qt::AlignVCenter);
    col->addLayout(amountRow);

    m_picker = new LedgerCategoryPicker(LedgerStore::instance().categoriesFor(m_form.kind()), m_form.categoryId(), true);
    col->addWidget(m_picker);

    m_note = new TovraField({.label = u"备注"_s, .hint = u"写点什么，之后更好找"_s, .maxLength = 40, .maxLines = 1});
    m_note->setObjectName(u"ledger-entry-note"_s);
    m_note->setText(m_form.note());
    col->addWidget(m_note);

    m_save = new AccentButton(u"保存修改"_s);
    m_save->setObjectName(u"ledger-entry-save"_s);
    col->addWidget(m_save);
    // Takes up spare height, so the fields stay packed at the top of a tall sheet.
    col->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);  // setWidget turns it on
    TovraScrollBehavior::apply(scroll);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(scroll);

    // Qt links one pair per call, so the calls follow the chain from delete to time. They come
    // after setWidget because both widgets of a pair must already be in the same window.
    setTabOrder(m_delete, m_toggle->segment(LedgerKind::expense));
    setTabOrder(m_toggle->segment(LedgerKind::expense), m_toggle->segment(LedgerKind::income));
    setTabOrder(m_toggle->segment(LedgerKind::income), m_amount);
    setTabOrder(m_amount, m_time);

    // Connected after the fields were filled, so the initial texts are not written back to the
    // form as edits.
    connect(m_toggle, &LedgerKindToggle::changed, &m_form, &LedgerEntryForm::switchKind);
    // textEdited fires for typing but not for setText, so only the user's own input takes this
    // path.
    connect(m_amount, &QLineEdit::textEdited, &m_form, &LedgerEntryForm::setAmountText);
    connect(m_amount, &QLineEdit::returnPressed, this, &LedgerEntrySheet::save);
    connect(m_note, &TovraField::textChanged, &m_form, &LedgerEntryForm::setNote);
    if (m_note->lineEdit()) connect(m_note->lineEdit(), &QLineEdit::returnPressed, this, &LedgerEntrySheet::save);
    connect(m_picker, &LedgerCategoryPicker::selected, this, [this](const LedgerCategory& c) { m_form.selectCategory(c.id); });
    connect(m_time, &Pressable::activated, this, &LedgerEntrySheet::pickTime);
    connect(m_delete, &Pressable::activated, this, &LedgerEntrySheet::remove);
    connect(m_save, &Pressable::activated, this, &LedgerEntrySheet::save);
    connect(&m_form, &LedgerEntryForm::changed, this, &LedgerEntrySheet::refresh);
    // The time chip was created with an empty label and gets its first text here.
    refresh();
}

// The amount and note fields are left out: setting a line edit's text during typing would throw
// the cursor to the end.
void LedgerEntrySheet::refresh() {
    m_toggle->setKind(m_form.kind());
    m_time->setLabel(LedgerEntryForm::timeChipLabel(m_form.at()));
    // The list is fetched again each time because it depends on the kind, which the toggle may
    // just have switched.
    m_picker->setCategories(LedgerStore::instance().categoriesFor(m_form.kind()), m_form.categoryId());
}

// Both texts are read again from the fields, which also covers an amount set by code, since that
// emits no textEdited. A refused save keeps the sheet open for correction; otherwise it closes and
// the toast is shown over what remains.
void LedgerEntrySheet::save() {
    m_form.setAmountText(m_amount->text());
    m_form.setNote(m_note->text());
    QString toast;
    const LedgerEntryForm::Result r = m_form.save(&toast);
    if (r == LedgerEntryForm::Result::refused) {
        AppToast::show(this, toast);
        return;
    }
    // The toast must outlast the sheet, so it is anchored on the navigator root instead of this
    // widget.
    const QWidget* anchor = Navigator::root();
    tovraCloseRoute(this);
    AppToast::show(anchor, toast);
}

// The returned task is dropped here and in pickTime; a QCoro task starts at once and runs on
// without its handle.
void LedgerEntrySheet::remove() { runDelete(QPointer<LedgerEntrySheet>(this)); }
void LedgerEntrySheet::pickTime() { runTimePick(QPointer<LedgerEntrySheet>(this)); }

QCoro::Task<> showLedgerEntrySheet(const QWidget* context, LedgerEntry entry) {
    // The cap takes over in taller windows: 700 px gives 630, while 800 px would give 720 and is
    // held to 640.
    const int h = std::min(ledgerSheetHeight(context, 0.9), 640);
    // The height and the entry are captured by value, so the builder does not depend on this
    // frame's variables.
    Route* route = pushTovraSheet(context, {.isScrollControlled = true, .useSafeArea = true}, [h, entry](Route&) -> QWidget* {
        auto* sheet = new LedgerEntrySheet(entry);
        sheet->setFixedHeight(h);
        return new LedgerScope(sheet);
    });
    co_await tovraAwaitRoute(route);
}
