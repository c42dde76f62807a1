#pragma once
// Process-wide navigation objects used without a widget at hand: the root
// navigator and its one route observer.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "toolkit/notifier.h"

class Navigator;
class Route;

// The root navigator (null before the root view is mounted).
Navigator* tovraNavigator();

// Publishes the active route: page depth, popup depth and the top page's name.
class TovraRouteObserver : public QObject {
    Q_OBJECT
public:
    explicit TovraRouteObserver(QObject* parent = nullptr);

    ValueNotifier<int> pageDepth{0};
    ValueNotifier<int> popupDepth{0};
    ValueNotifier<std::optional<QString>> pageName{std::nullopt};

    void attach(Navigator* nav);
    // Where "a popup is open" goes; the app state installs itself here.
    void setPopupActiveSink(std::function<void(bool)> sink) { m_sink = std::move(sink); }

    void didPush(Route* route, Route* previous);
    void didPop(Route* route, Route* previous);
    void didRemove(Route* route, Route* previous) { didPop(route, previous); }
    void didReplace(Route* newRoute, Route* oldRoute);

    int popups() const { return m_popups; }

private:
    void setPage(const std::optional<QString>& name);
    void setPopup(int count);
    void sync();

    int m_popups = 0;
    std::function<void(bool)> m_sink;
    QPointer<Navigator> m_nav;
};

TovraRouteObserver& tovraRouteObserver();
