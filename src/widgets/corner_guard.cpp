/*
 * Two wrapper widgets that each hold one optional child in a layout without margins; the first
 * then sets its margins anew on every resize.
 */
#include "widgets/corner_guard.h"

#include "theme/breakpoints.h"

#include <QVBoxLayout>

TovraDuoCornerGuard::TovraDuoCornerGuard(QWidget* child, bool enabled, QWidget* parent)
    : QWidget(parent), m_enabled(enabled) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (child) m_layout->addWidget(child);
}

QMargins TovraDuoCornerGuard::guardMargins() const {
    // The test reads this widget's own size, so the answer can change with each resize.
    if (!m_enabled || !TovraForm::duoDevice(QSizeF(size()))) return {};
    return QMargins(16, 16, 0, 16);
}

void TovraDuoCornerGuard::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_layout->setContentsMargins(guardMargins());
}

TovraBackdropBlur::TovraBackdropBlur(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (child) l->addWidget(child);
}
