#include "app/assistant_entry.h"

#include "app/routes.h"
#include "toolkit/ui/navigator.h"

namespace {
AiChatOpener& opener() {
    static AiChatOpener o;
    return o;
}
}  // namespace

void setAiChatOpener(AiChatOpener o) { opener() = std::move(o); }

void showAiChat(QWidget* context) {
    if (opener()) {
        opener()(context);
        return;
    }
    Navigator* nav = Navigator::of(context);
    if (!nav) nav = Navigator::root();
    if (!nav) return;
    Route::Options o;
    o.name = QStringLiteral("zuzu");
    nav->push(new Route(o, [](Route&) { return makePlaceholderPage(QStringLiteral("ZuZu")); }));
}
