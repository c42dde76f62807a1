/*
 * Redirects focus from a page to a chosen control, and rebuilds the Tab chain from layouts. The
 * redirect is an event filter owned by its page. The Tab order is computed once per call, by
 * walking the widget tree into a flat list and linking neighbours, so it must be requested again
 * after controls are rebuilt.
 */
#include "widgets/focus_order.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace {

class FocusEntry : public QObject {
public:
    FocusEntry(QWidget* page, QWidget* target) : QObject(page), m_target(target) { page->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::FocusIn || !m_target) return false;
        // Tab reasons are replaced below because controls such as QLineEdit select all their text
        // when tabbed into.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        auto* page = static_cast<QWidget*>(o);
        // Only while the page itself holds the focus: a child's focus is its own.
        if (page->hasFocus() && m_target->isVisibleTo(page) && m_target->isEnabled())
            m_target->setFocus(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ? Qt::OtherFocusReason : reason);
        return false;
    }

private:
    QPointer<QWidget> m_target;
};

void collect(QWidget* w, QList<QWidget*>& out, bool self);

void collectLayout(QLayout* l, QList<QWidget*>& out) {
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* item = l->itemAt(i);
        if (QWidget* w = item->widget()) collect(w, out, true);
        else if (QLayout* inner = item->layout()) collectLayout(inner, out);
    }
}

void collect(QWidget* w, QList<QWidget*>& out, bool self) {
    if (self && (w->focusPolicy() & Qt::TabFocus)) out << w;
    if (QLayout* l = w->layout()) {
        collectLayout(l, out);
        // Children the layout does not hold (placed by hand) follow it.
        for (QObject* o : w->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (c && !c->isWindow() && l->indexOf(c) < 0) collect(c, out, true);
        }
        return;
    }
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) collect(c, out, true);
}

}  // namespace

void tovraFocusEntry(QWidget* page, QWidget* target) {
    // NoFocus bars Tab and clicks, but an explicit setFocus() still reaches the page and triggers
    // the filter.
    page->setFocusPolicy(Qt::NoFocus);
    new FocusEntry(page, target);
}

void tovraTabInLayoutOrder(QWidget* root) {
    QList<QWidget*> stops;
    collect(root, stops, false);
    // Links front to back: A, B, C gives (A, B), then (B, C). Fewer than two stops change nothing.
    for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}
