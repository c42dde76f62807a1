// The web engine module's registration: when the module loads (or, linked
// into a program, before main), the web views and pages find their builders.
#include "games/ui/game_web_view.h"
#include "services/web_engine_module.h"
#include "utilities/ui/in_app_web_page.h"

GameWebEngine* makeGameWebEngine(GameWebView* host, const QUrl& origin, WebBridge* bridge);

namespace {
QWidget* webEntryMakeInAppPage(const QString& url, const QString& title) { return new InAppWebPage(url, title); }

const bool webEntryRegistered = [] {
    GameWebView::setEngineFactory(&makeGameWebEngine);
    setInAppWebPageFactory(&webEntryMakeInAppPage);
    WebEngineModule::markRegistered();
    return true;
}();
}  // namespace
