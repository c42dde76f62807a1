/*
 * Asks whether to quit while changes are unsaved, and turns the answer into one bool. The buttons
 * only call the UnsavedQuit controller; its changed signal comes back through refresh() to update
 * the texts and the wait button, and its decidedOn signal closes the route with the result.
 * confirmQuitWithUnsaved() puts the dialog on paper, suspends until that route closes and hands
 * the result to its caller.
 */
#include "shell/unsaved_quit_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "state/unsaved_quit.h"
#include "theme/ui/tovra_context.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"

UnsavedQuitDialog::UnsavedQuitDialog(QWidget* parent) : QWidget(parent), m_quit(new UnsavedQuit(this)) {
    setObjectName(QStringLiteral("unsaved-quit"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    m_title = new TovraTextView({}, [](const QWidget* w) { return TovraContext::heading(w, {.size = 19}); },
                                {.alignment = Qt::AlignHCenter | Qt::AlignTop});
    m_text = new TovraTextView({}, [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.ink2, .height = 1.55, .size = 14});
    }, {.alignment = Qt::AlignHCenter | Qt::AlignTop});
    col->addWidget(m_title);
    col->addWidget(m_text);
    col->addSpacing(8);
    m_wait = new AccentButton(QStringLiteral("等待保存"));
    m_wait->setHeight(48);
    m_quitNow = new AccentButton(QStringLiteral("仍然退出"));
    m_quitNow->setOutline(true);
    m_quitNow->setDanger(true);
    m_quitNow->setHeight(48);
    m_cancel = new AccentButton(QStringLiteral("取消"));
    m_cancel->setOutline(true);
    m_cancel->setHeight(48);
    col->addWidget(m_wait);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_cancel, 1);
    row->addWidget(m_quitNow, 1);
    col->addLayout(row);
    // Set only after addLayout(): until then the row and its two buttons have no parent, and
    // setTabOrder needs both widgets in the same window. Tab reaches the quitting button last.
    setTabOrder(m_wait, m_cancel);
    setTabOrder(m_cancel, m_quitNow);
    connect(m_wait, &Pressable::activated, m_quit, &UnsavedQuit::wait);
    connect(m_quitNow, &Pressable::activated, m_quit, &UnsavedQuit::quitAnyway);
    connect(m_cancel, &Pressable::activated, m_quit, &UnsavedQuit::stay);
    connect(m_quit, &UnsavedQuit::changed, this, &UnsavedQuitDialog::refresh);
    // The route's result is true for the quit choice alone; any other decision closes the dialog
    // with false.
    connect(m_quit, &UnsavedQuit::decidedOn, this,
            [this](UnsavedQuit::Choice choice) { tovraCloseRoute(this, choice == UnsavedQuit::Choice::quit); });
    // The text views were built empty, so this first call fills them before any changed signal
    // arrives.
    refresh();
}

QString UnsavedQuitDialog::title() const { return m_title->text(); }
QString UnsavedQuitDialog::text() const { return m_text->text(); }

// Reads everything again from the controller, so it can run at any time and in any state. While
// waiting, only the wait button turns busy; cancel and quit are left as they are.
void UnsavedQuitDialog::refresh() {
    m_title->setText(m_quit->title());
    m_text->setText(m_quit->text());
    m_wait->setBusy(m_quit->waiting());
    m_wait->setLabel(m_quit->waiting() ? QStringLiteral("正在保存") : QStringLiteral("等待保存"));
}

QCoro::Task<bool> confirmQuitWithUnsaved(const QWidget* context) {
    if (!UnsavedQuit::losesChanges()) co_return true;
    auto build = [](Route&) -> QWidget* {
        auto* content = new UnsavedQuitDialog;
        auto* paper = new PaperDialog(content, {.padding = QMargins(24, 28, 24, 24), .maxWidth = 376, .showClose = false});
        paper->setDefaultButton(content->waitButton());
        // The navigator focuses the dialog as it opens: that is the wait button.
        paper->setFocusProxy(content->waitButton());
        return paper;
    };
    const QVariant result = co_await showTovraDialog(context, build);
    // A route closed without a bool, such as an empty QVariant, counts as staying. The type check
    // matters because toBool() alone would also accept other types, for instance a non-empty
    // string.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}
