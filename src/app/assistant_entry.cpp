#include "app/assistant_entry.h"

namespace {
AiChatOpener& aiChatOpener() {
    static AiChatOpener o;
    return o;
}
}  // namespace

void setAiChatOpener(AiChatOpener o) { aiChatOpener() = std::move(o); }

QCoro::Task<> openAiChat(const QWidget* context, AiChatOptions options) {
    if (!aiChatOpener()) co_return;
    QCoro::Task<> opening = aiChatOpener()(context, std::move(options));
    co_await std::move(opening);
}

void showAiChat(QWidget* context) { openAiChat(context); }  // not awaited
