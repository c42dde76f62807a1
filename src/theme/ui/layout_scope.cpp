/*
 * Ties a layout object to a widget through a dynamic property, so that code below it finds the
 * layout by walking up the parents instead of being handed a pointer. The first scope met wins,
 * and setLayout() tells listeners of a change.
 */
#include "theme/ui/layout_scope.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kLayoutScopeProperty = "_tovraLayoutScope";
}  // namespace

TovraLayoutScope::TovraLayoutScope(QWidget* area) : QObject(area) {
    area->setProperty(kLayoutScopeProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

TovraLayoutScope* TovraLayoutScope::install(QWidget* area) {
    if (auto* existing = qobject_cast<TovraLayoutScope*>(area->property(kLayoutScopeProperty).value<QObject*>()))
        return existing;
    return new TovraLayoutScope(area);
}

TovraLayoutScope* TovraLayoutScope::maybeOf(const QWidget* w) {
    // parentWidget() also leads out of a window, so a dialog with a parent can find the scope
    // around that parent.
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(kLayoutScopeProperty);
        if (v.isValid())
            if (auto* s = qobject_cast<TovraLayoutScope*>(v.value<QObject*>())) return s;
    }
    return nullptr;
}

double TovraLayoutScope::widthOf(const QWidget* w) {
    if (auto* s = maybeOf(w)) return s->layout().width;
    return w ? w->window()->width() : 0;
}

void TovraLayoutScope::setLayout(const TovraLayout& l) {
    if (!l.differsFrom(m_layout)) return;
    m_layout = l;
    emit changed();
}
