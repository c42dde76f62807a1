#pragma once
// The one way views open the assistant's chat. The chat sheet installs its
// opener; until then the entry shows a stand-in page (widgets/stand_in.h).

#include <functional>

class QWidget;

using AiChatOpener = std::function<void(QWidget* context)>;
void setAiChatOpener(AiChatOpener opener);
void showAiChat(QWidget* context);
