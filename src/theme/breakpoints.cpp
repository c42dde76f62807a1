#include "theme/breakpoints.h"

#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
constexpr const char* _scopeProperty = "_tovraLayoutScope";
constexpr double _sidebarWidth = 208;
constexpr double _duoRailMin = 84;

double _shortest(const QSizeF& s) { return std::min(s.width(), s.height()); }
double _longest(const QSizeF& s) { return std::max(s.width(), s.height()); }
}  // namespace

bool TovraForm::tabletNav(const QSizeF& s) {
    return (s.width() >= 900 && _shortest(s) >= 600) || duoLandscape(s);
}

bool TovraForm::duoInner(const QSizeF& s) {
    const double sh = _shortest(s);
    return sh >= 600 && sh <= 700 && _longest(s) / sh < 1.47;
}

bool TovraForm::duoOuter(const QSizeF& s) {
    const double sh = _shortest(s), lo = _longest(s);
    return sh >= 450 && sh <= 480 && lo >= 660 && lo <= 690 && lo / sh < 1.5;
}

bool TovraForm::duoLandscape(const QSizeF& s) { return duoInner(s) && s.width() > s.height(); }

bool TovraForm::duoDevice(const QSizeF& s) { return duoInner(s) || duoOuter(s); }

double TovraForm::duoRailTopInset(const QSizeF& s) { return duoOuter(s) ? 168 : 112; }

TovraLayout TovraLayout::forSize(const QSizeF& window, double rightInset) {
    if (TovraForm::duoDevice(window))
        return {window.width() - std::max(rightInset, _duoRailMin), true, true, false};
    if (TovraForm::tabletNav(window)) return {window.width() - _sidebarWidth, true, false, true};
    return {window.width(), false, false, false};
}

bool TovraLayout::differsFrom(const TovraLayout& o) const {
    return std::isnan(width) || std::isnan(o.width) || width != o.width || hasSideNav != o.hasSideNav ||
           isDuo != o.isDuo || hasSidebar != o.hasSidebar;
}

TovraLayoutScope::TovraLayoutScope(QWidget* area) : QObject(area) {
    area->setProperty(_scopeProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

TovraLayoutScope* TovraLayoutScope::install(QWidget* area) {
    if (auto* existing = qobject_cast<TovraLayoutScope*>(area->property(_scopeProperty).value<QObject*>()))
        return existing;
    return new TovraLayoutScope(area);
}

TovraLayoutScope* TovraLayoutScope::maybeOf(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(_scopeProperty);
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
