#include "app/app_keys.h"

#include "toolkit/ui/navigator.h"

Navigator* tovraNavigator() { return Navigator::root(); }

TovraRouteObserver& tovraRouteObserver() {
    static auto* o = new TovraRouteObserver;  // lives for the whole process
    return *o;
}

TovraRouteObserver::TovraRouteObserver(QObject* parent) : QObject(parent) {}

void TovraRouteObserver::attach(Navigator* nav) {
    if (m_nav) disconnect(m_nav, nullptr, this, nullptr);
    m_nav = nav;
    // A navigator that goes takes its routes without popping them, so the
    // counts start again from the one attached now.
    int pages = 0;
    int popups = 0;
    for (Route* r : nav->routes()) (r->isPopup() ? popups : pages)++;
    pageDepth.setValue(pages);
    Route* page = nav->topPage();
    setPage(page ? std::optional<QString>(page->name()) : std::nullopt);
    setPopup(popups);
    connect(nav, &Navigator::didPush, this, &TovraRouteObserver::didPush);
    connect(nav, &Navigator::didPop, this, &TovraRouteObserver::didPop);
    connect(nav, &Navigator::didRemove, this, &TovraRouteObserver::didRemove);
    connect(nav, &Navigator::didReplace, this, &TovraRouteObserver::didReplace);
}

void TovraRouteObserver::didPush(Route* route, Route*) {
    if (route->isPopup()) {
        setPopup(m_popups + 1);
    } else {
        pageDepth.setValue(pageDepth.value() + 1);
        setPage(route->name());
    }
}

void TovraRouteObserver::didPop(Route* route, Route* previous) {
    if (route->isPopup()) {
        setPopup(m_popups - 1);
    } else {
        if (pageDepth.value() > 0) pageDepth.setValue(pageDepth.value() - 1);
        setPage(previous ? std::optional<QString>(previous->name()) : std::nullopt);
    }
}

void TovraRouteObserver::didReplace(Route* newRoute, Route* oldRoute) {
    const bool newPopup = newRoute && newRoute->isPopup();
    const bool oldPopup = oldRoute && oldRoute->isPopup();
    if (newPopup && !oldPopup) setPopup(m_popups + 1);
    else if (!newPopup && oldPopup) setPopup(m_popups - 1);
    else sync();
    if (newRoute && !newPopup) setPage(newRoute->name());
}

void TovraRouteObserver::setPage(const std::optional<QString>& name) { pageName.setValue(name); }

void TovraRouteObserver::setPopup(int count) {
    m_popups = std::max(0, count);
    popupDepth.setValue(m_popups);
    sync();
}

void TovraRouteObserver::sync() {
    if (m_sink) m_sink(m_popups > 0);
}
