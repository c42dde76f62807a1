#pragma once
// Walks the app the way a user can reach it: every route the route table
// opens, in a whole app window, at the window sizes a user meets. Checks
// that must hold on every screen (the title band, the Tab chain) visit each
// route through one of these walks.
//
//     tovra::test::RouteWalk walk;
//     for (const QString& name : tovra::test::everyRoute()) {
//         QWidget* page = walk.open(name);
//         for (const auto& s : tovra::test::walkSizes()) { walk.resize(s.size); ... }
//         walk.back();
//     }

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

class Navigator;
class Route;
class TovraApp;
class QWidget;

namespace tovra::test {

// The tabs, the modules and one route per game, in the route table's order.
QStringList everyRoute();

struct WalkSize {
    QString name;
    QSize size;
};
// Phone, the smallest window, a tablet, the default window and a wide one.
const QList<WalkSize>& walkSizes();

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

// A name a failure message can point at: object name, accessible name or
// class, and where it sits in its window.
QString describeWidget(const QWidget* w);

}  // namespace tovra::test
