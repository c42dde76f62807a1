#pragma once
// Stand-in pages for screens that are not built yet: the page names the
// screen, so a shortcut, a search result or a route always lands somewhere.
// Features and the route table take them from here, not from each other.

#include <QString>
#include <QVariant>

class Navigator;
class QWidget;

// A page titled with the screen's Chinese name, a line under it and a back
// pill (none on a tab, which is reached by its tab).
QWidget* makeStandInPage(const QString& title, const QString& detail = {}, bool withBack = true);
// The same title and line with no backdrop or back pill of their own: a tab
// inside a page, on the page's background and in its field.
QWidget* makeStandInBody(const QString& title, const QString& detail = {});

// Pushes a page route named `routeName` that shows the stand-in page.
void pushStandInPage(Navigator& nav, const QString& routeName, const QString& title, const QString& detail = {},
                     const QVariant& arguments = {});
