#pragma once
// The one way views open the assistant's chat. The chat sheet installs its
// opener at start-up (installZuzuChat in main); without one nothing opens.

#include <QCoro/QCoroTask>
#include <functional>

class QWidget;

struct AiChatOptions {
    // The good-deed mode after a bad daily sign: the deed is reviewed, and
    // onGoodDeed runs once when it passes.
    bool goodDeed = false;
    std::function<void()> onGoodDeed{};
};

using AiChatOpener = std::function<QCoro::Task<>(const QWidget* context, AiChatOptions options)>;
void setAiChatOpener(AiChatOpener opener);
// Opens the chat; completes when it closes.
QCoro::Task<> openAiChat(const QWidget* context, AiChatOptions options = {});
// The same, not awaited (the tab bars' and rails' assistant buttons).
void showAiChat(QWidget* context);
