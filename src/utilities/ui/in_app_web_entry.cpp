// The route to the in-app web page, without the web engine: the module that
// holds the page loads when the first one opens.
#include "app/resource_open.h"
#include "services/web_engine_module.h"
#include "toolkit/ui/navigator.h"
#include "utilities/ui/in_app_web_error.h"
#include "utilities/ui/in_app_web_page.h"
#include "utilities/web_page_policy.h"

namespace {
// Null until a factory is set; the static inside a function exists from the first call, whatever
// the order of start-up.
InAppWebPageFactory& inAppWebPageFactory() {
    static InAppWebPageFactory f = nullptr;
    return f;
}
}  // namespace

void setInAppWebPageFactory(InAppWebPageFactory factory) { inAppWebPageFactory() = factory; }

// Gives null while no factory is set, so callers must check the result.
QWidget* makeInAppWebPage(const QString& url, const QString& title) {
    return inAppWebPageFactory() ? inAppWebPageFactory()(url, title) : nullptr;
}

QWidget* makeInAppWebContent(const QString& url, const QString& title) {
    if (WebEngineModule::ensureLoaded())
        if (QWidget* page = makeInAppWebPage(url, title)) return page;
    return new InAppWebStandIn(url, title, WebEngineModule::failureText());
}

void installInAppWebPage() {
    setLiveHostCheck([](const QString& host) { return InAppWebPolicy::isLiveHost(host); });
    // Without a navigator around the context the request is dropped. The builder keeps its own
    // copies of the address and title, since the references may be gone when the route builds its
    // content.
    setInAppPageOpener([](QWidget* context, const QString& url, const QString& title, bool live) {
        Navigator* nav = Navigator::of(context);
        if (!nav) return;
        Route::Options o;
        o.name = QStringLiteral("web");
        o.kind = Route::Kind::Page;
        o.transition = live ? Route::Transition::Crisp : Route::Transition::Fade;
        nav->push(new Route(o, [url, title](Route&) { return makeInAppWebContent(url, title); }));
    });
}
