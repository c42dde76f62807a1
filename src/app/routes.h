#pragma once
// The route table: every requested name becomes one known route name, a page
// and the page route that suits it. Unknown names lead home. It sits above
// the features it opens; none of them includes it (the navigator's factory
// and widgets/stand_in.h serve them).

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QWidget;
class Route;

class TovraRoutes {
public:
    static const QStringList& tabRoutes();
    static const QStringList& moduleRoutes();
    static const QStringList& gameRoutes();

    static QString normalize(const std::optional<QString>& name);
    static QString normalize(const QString& name) { return normalize(std::optional<QString>(name)); }
    // A route for any name (the navigator's route factory).
    static Route* onGenerateRoute(const QString& name, const QVariant& arguments = {});
    static QWidget* pageFor(const QString& name, const QVariant& arguments = {});
    // The tab index a tab route opens, -1 for other routes.
    static int tabIndexOf(const QString& name);
};
