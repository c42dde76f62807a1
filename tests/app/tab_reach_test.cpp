// Every control a mouse can use on a route's page is a Tab stop: each route
// of the table is opened at the phone, tablet and wide sizes, Tab is pressed
// round the window, and every shown control that takes clicks but never took
// focus is reported by name and place.
#include <QApplication>
#include <QTest>

#include "app/tovra_app.h"
#include "support/app_state_fixture.h"
#include "support/route_walk.h"
#include "toolkit/ui/navigator.h"

using namespace Qt::StringLiterals;
using namespace tovra::test;

namespace {

class TabReachTest : public AppStateFixture, public ::testing::WithParamInterface<QString> {};

std::string routeTestName(const ::testing::TestParamInfo<QString>& info) {
    QString n = info.param.mid(1);
    n.replace(u'/', u'_');
    return n.toStdString();
}

}  // namespace

TEST_P(TabReachTest, EveryControlTakesFocus) {
    const QString route = GetParam();
    TovraApp root;
    QStringList report;
    for (const QSize size : walkSizes()) {
        QWidget* page = openRoute(root, route, size);
        const QString where = u"%1 at %2x%3"_s.arg(route).arg(size.width()).arg(size.height());
        if (!page) {
            report << where + u": the page did not come"_s;
            closeRoutes(root);
            continue;
        }
        const QList<QWidget*> chain = tabChain(page);
        // What is on show once the walk is over (a game's intro gives way
        // to its level while Tab goes round).
        const QList<QWidget*> controls = mouseControls(page);
        for (QWidget* w : missedByTab(controls, chain)) report << where + u": "_s + describe(w);
        closeRoutes(root);
    }
    EXPECT_TRUE(report.isEmpty()) << report.size() << " controls take clicks but never focus:\n"
                                  << report.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryRoute, TabReachTest, ::testing::ValuesIn(everyRoute()), routeTestName);
