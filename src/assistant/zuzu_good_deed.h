#pragma once
// The good-deed mode of the chat: after a bad daily sign the user shares one
// good thing done today; until a deed passes in the open chat, each message
// is reviewed instead of answered. A pass grants the redraw at once. Turning
// the deed into a public community post is a separate step the user confirms:
// the confirmation message carries the post (text and picture) as a draft.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>

#include "assistant/zuzu_chat_session.h"

class ZuzuGoodDeed {
public:
    static const QString kConfirmation;  // "好事收到，转运机会已经到账\n回到签卡，点「再抽一签」看看新运气。"
    static const QString kNoAnswer;      // the review gave nothing usable
    static const QString kGuestLine;     // a guest's deed stays private
    static const QString kShareLabel;    // "同步到社区": the one button that publishes a passed deed

    // "今日好事：" and the deed text, or "分享了公益捐赠截图" for a picture alone.
    static QString postText(const QString& deedText);

    // Reviews the user's message (already in the session's list, the
    // session already busy): appends the answer bubble, and on a pass the
    // confirmation (with the post draft for a signed-in user), sets
    // deedPassed and calls onGoodDeed. Never raises; clears busy.
    static QCoro::Task<> review(QPointer<ZuzuChatSession> session, ZuzuMessage user, std::function<void()> onGoodDeed,
                                std::function<void()> onUpdate = {});

    // Publishes the confirmation's post draft and appends how it went. Does
    // nothing unless the post is waiting (or failed and is tried again).
    // Never raises.
    static QCoro::Task<> publish(ZuzuMessage confirmation);
};
