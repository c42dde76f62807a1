/*
 * Runs the refresh callback straight from the notifier's signal while the widget is visible. While
 * it is hidden, one flag records that something changed, and showEvent turns that flag into a
 * single call.
 */
#include "widgets/active_listenable.h"

#include "toolkit/notifier.h"

#include <QVBoxLayout>

ActiveListenableBuilder::ActiveListenableBuilder(Notifier* notifier, std::function<void()> refresh, QWidget* child,
                                                 QWidget* parent)
    : QWidget(parent), m_refresh(std::move(refresh)), m_child(child) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (child) l->addWidget(child);
    setNotifier(notifier);
}

void ActiveListenableBuilder::setNotifier(Notifier* notifier) {
    if (m_notifier == notifier) return;
    disconnect(m_connection);
    m_notifier = notifier;
    if (notifier) m_connection = connect(notifier, &Notifier::changed, this, &ActiveListenableBuilder::onChanged);
}

void ActiveListenableBuilder::onChanged() {
    if (!isActive()) {
        // A flag, not a count: five changes while hidden still give one refresh.
        m_missed = true;
        return;
    }
    ++m_refreshes;
    if (m_refresh) m_refresh();
}

void ActiveListenableBuilder::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!m_missed) return;
    m_missed = false;
    ++m_refreshes;
    if (m_refresh) m_refresh();
}
