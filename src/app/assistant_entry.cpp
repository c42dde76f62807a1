#include "app/assistant_entry.h"

#include "toolkit/ui/navigator.h"
#include "widgets/stand_in.h"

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
    pushStandInPage(*nav, QStringLiteral("zuzu"), QStringLiteral("ZuZu"));
}
