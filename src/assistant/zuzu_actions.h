#pragma once
// The assistant's actions into the planner, the calendar and the ledger.
// Every reply is asked for with a context block that teaches the model the
// three command forms and lists what the three stores hold. A finished reply
// is read for those commands, but model output never writes user data by
// itself: the commands become drafts on the message, which the chat shows,
// and only a confirmation writes them, each write reported on its own.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "assistant/zuzu_chat_session.h"

class AssistantCalendar;

// One waiting draft as the chat lists it.
struct ZuzuDraftLine {
    ZuzuDraftOutcome::Feature feature = ZuzuDraftOutcome::Feature::todo;
    int index = 0;   // in that feature's list of the drafts
    QString tag;     // "待办", "日历", "记账"
    QString label;   // what will be written
};

class ZuzuActions {
public:
    // Per reply, the most drafts offered of each kind.
    static constexpr int kMaxTodos = 10;
    static constexpr int kMaxMarks = 5;
    static constexpr int kMaxEntries = 20;

    // The 41 lines of action rules, each ended by a line feed.
    static QString rulesText();
    static QString goodDeedContext();
    // The extra context of one reply, read afresh each time. Ordinary mode
    // starts the three stores loading without waiting for them.
    static QString systemContext(bool goodDeed, const QDateTime& now);

    // Reads the finished reply into drafts and rewrites its text. When the
    // chat has already closed nothing is offered, but the command lines are
    // still taken out of the text, so no raw command stays in the history.
    static void handleReply(ZuzuChatMessage& message, bool open);
    // The onDone of a chat reply: handleReply, open while the session lives
    // and has not been closed.
    static ZuzuChatSession::OnDone replyHandler(QPointer<ZuzuChatSession> session);

    // Writes the message's drafts (as they stand: the chat may have edited
    // or removed some) and appends one receipt line per feature, plus one
    // line naming what could not be saved. Never raises; does nothing unless
    // the drafts are waiting.
    static QCoro::Task<> confirm(ZuzuMessage message);
    // Writes one draft of the message (by feature and its index in that
    // feature's list), takes it off the message and appends its receipt.
    // The other drafts keep waiting; the last decision settles the message.
    static QCoro::Task<> confirmDraft(ZuzuMessage message, ZuzuDraftOutcome::Feature feature, int index);
    // Takes one draft off the message without writing it.
    static void discardDraft(ZuzuChatMessage& message, ZuzuDraftOutcome::Feature feature, int index);
    // The user let the drafts go; nothing is written.
    static void dismiss(ZuzuChatMessage& message);

    // The drafts in the order they are written: tasks, marks, entries.
    static QList<ZuzuDraftLine> draftLines(const ZuzuDrafts& drafts);

    // "支出 ¥18.50 · 餐饮 · 咖啡".
    static QString ledgerReceipt(LedgerKind kind, qint64 cents, const QString& categoryName, const QString& note);

    // Writes the drafts, each outcome on its own. Never raises.
    static QCoro::Task<QList<ZuzuDraftOutcome>> write(ZuzuDrafts drafts);
    // "已加入待办：…", "已加入日历：…", "已记账：…", "没能保存：…" for the outcomes there are.
    static QStringList receiptLines(const QList<ZuzuDraftOutcome>& outcomes);

    static const QString kEmptyReply;      // the reply had no text at all
    static const QString kDraftsOnly;      // the reply was only commands
    static const QString kClosedDrafts;    // the chat closed before the drafts could be shown
    static const QString kDismissed;       // appended when the user lets drafts go
};
