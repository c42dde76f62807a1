/*
 * Maps a requested name to a known route and builds its page. normalize reduces the name to a path
 * that the route lists are searched for, and onGenerateRoute wraps that path in a route whose
 * builder calls pageFor. Tabs, games and /me are built directly there; the other modules go
 * through a lazy page that runs loadDeferredPage. The lists decide which names are accepted, and
 * the branches in pageFor and deferredPage decide what they show, so the two have to be kept in
 * step.
 */
#include "app/routes.h"

#include <QUrl>

#include "account/ui/me_page.h"
#include "calendar/ui/calendar_page.h"
#include "checkin/ui/checkin_scroll_page.h"
#include "cook/ui/cook_page.h"
#include "cook/ui/cook_seams.h"
#include "games/game_registry.h"
#include "games/ui/game_loader.h"
#include "kei/ui/kei_page.h"
#include "ledger/ledger_page_rules.h"
#include "ledger/ui/ledger_page.h"
#include "mbti/ui/mbti_page.h"
#include "mbti/ui/tests_hub_page.h"
#include "search/ui/search_page.h"
#include "shell/root_shell.h"
#include "shell/tablet_shell.h"
#include "todo/todo_planner_rules.h"
#include "todo/ui/todo_focus_page.h"
#include "todo/ui/todo_page.h"
#include "velmor/ui/velmor_page.h"
#include "toolkit/ui/navigator.h"
#include "widgets/glass_surface.h"
#include "widgets/lazy_page.h"
#include "widgets/stand_in.h"

using namespace Qt::StringLiterals;

// The order matters: the position in this list is the tab index given to RootShell and returned by
// tabIndexOf.
const QStringList& TovraRoutes::tabRoutes() {
    static const QStringList r = {"/home", "/plan", "/games", "/plenk", "/res"};
    return r;
}

const QStringList& TovraRoutes::moduleRoutes() {
    static const QStringList r = {"/cook", "/todo", "/todo/focus", "/ledger", "/calendar", "/mbti", "/tests",
                                  "/kei", "/checkin/scroll", "/me", "/play", "/search", "/velmor"};
    return r;
}

const QStringList& TovraRoutes::gameRoutes() {
    // One route per catalogue key, in catalogue order.
    static const QStringList r = [] {
        QStringList routes;
        for (const QString& key : gameKeys()) routes.append(QLatin1Char('/') + key);
        return routes;
    }();
    return r;
}

QString TovraRoutes::normalize(const std::optional<QString>& name) {
    QString n = name.value_or(QString()).trimmed();
    if (n.startsWith(QLatin1Char('#'))) n = n.mid(1);
    if (n.isEmpty() || n == QLatin1String("/")) return QStringLiteral("/home");
    if (!n.startsWith(QLatin1Char('/'))) n.prepend(QLatin1Char('/'));
    const QUrl url(n, QUrl::StrictMode);
    // A name that is no URI reference at all leads home like any unknown one.
    if (!url.isValid()) return QStringLiteral("/home");
    // Taking only the path drops any query and fragment, and percent escapes are decoded before
    // the lists are searched.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path == QLatin1String("/") || path == QLatin1String("/home")) return QStringLiteral("/home");
    // An alias, answered before the lists are searched, so it does not depend on the old name
    // being in them.
    if (path == QLatin1String("/gjigsaw")) return QStringLiteral("/gsudoku");
    if (tabRoutes().contains(path) || moduleRoutes().contains(path) || gameRoutes().contains(path)) return path;
    return QStringLiteral("/home");
}

int TovraRoutes::tabIndexOf(const QString& name) { return int(tabRoutes().indexOf(normalize(name))); }

Route* TovraRoutes::onGenerateRoute(const QString& requested, const QVariant& arguments) {
    const QString name = normalize(requested);
    Route::Options o;
    o.name = name;
    o.arguments = arguments;
    o.kind = Route::Kind::Page;
    const bool crisp = name == QLatin1String("/play") || name == QLatin1String("/mbti") ||
                       name == QLatin1String("/tests") || name == QLatin1String("/kei");
    // The theme's transitions: the crisp route, else the standard page route.
    o.transition = crisp ? Route::Transition::Crisp : Route::Transition::Fade;
    // The standard route is quicker than the theme's own page transition.
    o.pageDurations = !crisp;
    o.forwardMs = 220;
    o.reverseMs = 150;
    // The name and arguments are captured by value because the builder may run after this function
    // has returned; the page is created only then.
    return new Route(o, [name, arguments](Route&) { return pageFor(name, arguments); });
}

namespace {
// The recipe page's dual-screen rail is the shell's.
void installCookRail() {
    // A function-local static runs its initialiser once, so opening the recipe page again does not
    // install the rail again.
    static const bool done = [] {
        CookSeams::setRail([](const CookSeams::RailArgs& a) -> QWidget* {
            return new TovraDuoCookRail(TovraDuoCookRail::diaryEntries(), a.current, a.foodOpen, a.select, a.back, a.topInset);
        });
        return true;
    }();
    Q_UNUSED(done);
}
}  // namespace

namespace {
// A deferred route's page. The modules are linked in, so the load is the
// page's creation; the lazy page still shows its loading and error views.
QWidget* deferredPage(const QString& name, const QVariant& arguments) {
    if (name == QLatin1String("/search")) return new SearchPage;
    if (name == QLatin1String("/play")) return buildPlayPage();
    if (name == QLatin1String("/calendar")) return new CalendarPage;
    if (name == QLatin1String("/cook")) {
        installCookRail();
        return new CookPage;
    }
    if (name == QLatin1String("/ledger")) return new LedgerPage(LedgerPageRules::initialTab(arguments));
    if (name == QLatin1String("/todo")) return new TodoPage(TodoPageRules::initialTab(arguments));
    if (name == QLatin1String("/todo/focus")) return new TodoFocusPage(false);
    if (name == QLatin1String("/mbti")) return new MbtiPage;
    if (name == QLatin1String("/tests")) return new TestsHubPage;
    if (name == QLatin1String("/kei")) return new KeiPage;
    if (name == QLatin1String("/velmor")) return new VelmorPage;
    // Only a variant that holds an int counts: the text "3" or a 64-bit 3 gives no volume, even
    // though both could be converted.
    if (name == QLatin1String("/checkin/scroll")) {
        // The volume when the argument is a whole number, else the latest.
        const std::optional<int> volume =
            arguments.typeId() == QMetaType::Int ? std::optional<int>(arguments.toInt()) : std::nullopt;
        return new TovraGlassGroup(new CheckinScrollPage(volume));
    }
    // Reached only by a name that has no branch above; /me does not come here because pageFor
    // handles it first.
    return makeStandInPage(u"页面"_s);
}

// The parameters are taken by value so that the coroutine owns its copies; references could
// outlive what they point to.
QCoro::Task<QWidget*> loadDeferredPage(QString name, QVariant arguments) { co_return deferredPage(name, arguments); }
}  // namespace

// Normalizes again, so it can be called directly with a raw name; a name that is already
// normalized is unaffected.
QWidget* TovraRoutes::pageFor(const QString& requested, const QVariant& arguments) {
    const QString name = normalize(requested);
    const int tab = tabRoutes().indexOf(name);
    if (tab >= 0) return new RootShell(tab);
    // Game routes are the catalogue keys behind a slash, so cutting the first character gives the
    // key back: "/gsudoku" becomes "gsudoku".
    if (gameRoutes().contains(name)) return buildGamePage(name.mid(1));
    if (name == QLatin1String("/me")) return new TovraGlassGroup(new MePage(false));
    // The lambda keeps its own copies of the name and arguments, so the lazy page can call it
    // after this function has returned.
    return new TovraLazyPage([name, arguments] { return loadDeferredPage(name, arguments); });
}
