#pragma once
// Goes over the app's routes the way a user does: opens each route on a real
// root view at a window size, finds the controls a mouse can use and presses
// Tab through the window. Shared by the checks that must hold on every screen.

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

class Navigator;
class QWidget;
class Route;
class TovraApp;

namespace tovra::test {

// Every route of the table, each once: the tabs, the modules and the games
// that draw themselves (the web-view game needs a display and has its own
// tests).
QStringList everyRoute();
// The phone, tablet and wide window sizes.
QList<QSize> walkSizes();

// Shows `root` at `size`, pushes `route` without a transition and waits until
// its page is built (a deferred page loaded) and the event loop is idle.
// Returns the route's widget (the page inside a deferred page), or nullptr.
QWidget* openRoute(TovraApp& root, const QString& route, QSize size);
// Pops every route above the first one.
void closeRoutes(TovraApp& root);

// The controls under `scope` a mouse can use now: shown, enabled, with a
// size, and taking clicks (a Pressable with a handler, a button, a text
// field, a slider, a box, or anything with the pointing-hand cursor). Parts
// of a control that is one stop itself (a box's field, a scroll bar) are not
// counted.
QList<QWidget*> mouseControls(QWidget* scope);
// The widgets Tab reaches when pressed from `start` (focused first), in the
// order they first take focus, until the first of them comes round again,
// nothing new came for 40 presses, or `limit` presses have been made.
QList<QWidget*> tabChain(QWidget* start, int limit = 600);
// Of `controls`, those that never took focus in `chain`: neither themselves,
// nor their focus proxy, nor (for a part that takes no focus) the control
// it is part of, whose keys move among its parts.
QList<QWidget*> missedByTab(const QList<QWidget*>& controls, const QList<QWidget*>& chain);

// A line a person finds the control by: its class, accessible or object
// name, text, and where it sits in the window.
QString describe(const QWidget* w);

// The tabs, the modules and one route per game (the web-view game too), in
// the route table's order.
QStringList allRoutes();

struct WalkSize {
    QString name;
    QSize size;
};
// Phone, the smallest window, a tablet, the default window and a wide one.
const QList<WalkSize>& windowSizes();

class RouteWalk {
public:
    // A shown app window at the first walk size, motion reduced so that
    // every route stands still as soon as it is pushed.
    RouteWalk();
    ~RouteWalk();
    RouteWalk(const RouteWalk&) = delete;
    RouteWalk& operator=(const RouteWalk&) = delete;

    TovraApp* window() const { return m_root.get(); }
    Navigator* navigator() const;
    // Resizes the window and lets every page lay out again.
    void resize(QSize size);
    // Pushes a route over the gate; the page inside its lazy wrapper, once
    // it is built and laid out.
    QWidget* open(const QString& name);
    // The top route now (a page or a popup).
    Route* top() const;
    // The content of the top route, inside any lazy wrapper.
    QWidget* topContent() const;
    // Back to the gate: every pushed route closed.
    void back();
    // Runs queued work until nothing on the navigator moves.
    void settle();

private:
    std::unique_ptr<TovraApp> m_root;
    bool m_wasReduced = false;
};

}  // namespace tovra::test
