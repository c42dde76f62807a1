#pragma once
// The route table: every requested name becomes one known route name, a page
// and the page route that suits it. Unknown names lead home.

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
    // The content of a tab (0..4) inside the root shell.
    static QWidget* tabPage(int index);
    // A card that other pages embed ("plan-today", "todo-embedded", "ledger").
    static QWidget* cardFor(const QString& key);
};

// Pops the nearest navigator when it can; otherwise pushes "/home".
void popOrHome(QWidget* context);

// A page that stands in for a module whose screens are not built yet.
QWidget* makePlaceholderPage(const QString& title, const QString& detail = {});
