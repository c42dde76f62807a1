#pragma once
// The assistant chat's conversation, kept in memory only. Messages live in
// two process-wide lists that outlive every chat sheet (the ordinary chat and
// the good-deed mode); a ZuzuChatSession is the working object of one open
// sheet: which list it works on, whether a reply runs, the picked image, and
// how a list becomes a gateway request and a reply streams into a message.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "assistant/ai_service.h"
#include "calendar/calendar_mark_draft.h"
#include "ledger/ledger_ai.h"
#include "todo/todo_ai.h"
#include "toolkit/notifier.h"

// What one reply proposes to write. Nothing is written until the user
// confirms (ZuzuActions::confirm).
struct ZuzuDrafts {
    QList<TodoDraft> todos;
    QList<CalendarMarkDraft> marks;
    QList<LedgerDraft> entries;
    bool isEmpty() const { return todos.isEmpty() && marks.isEmpty() && entries.isEmpty(); }
    qsizetype count() const { return todos.size() + marks.size() + entries.size(); }
};

enum class ZuzuDraftState {
    none,        // the message proposes nothing
    waiting,     // drafts shown, waiting for the user's decision
    confirming,  // being written
    done,        // written (each draft's outcome is in `outcomes`)
    dismissed,   // the user let them go
};

// The outcome of writing one confirmed draft.
struct ZuzuDraftOutcome {
    enum class Feature { todo, calendar, ledger };
    Feature feature = Feature::todo;
    QString label;  // task title, mark receipt or entry receipt
    bool saved = false;
    QString error;  // why it was not saved
};

// The community post a passed good deed may become; published only when the
// user confirms it.
struct ZuzuDeedPost {
    enum class State { waiting, publishing, published, failed };
    QString text;   // "今日好事：…", exactly what will be public
    QStringList images;  // the attached picture, when there is one
    State state = State::waiting;
};

struct ZuzuChatMessage {
    bool isUser = false;
    QString text;
    bool pending = false;
    std::optional<QString> imageUrl;  // user messages only: a JPEG data URL

    ZuzuDrafts drafts;
    ZuzuDraftState draftState = ZuzuDraftState::none;
    QList<ZuzuDraftOutcome> outcomes;
    std::optional<ZuzuDeedPost> deedPost;
};
using ZuzuMessage = std::shared_ptr<ZuzuChatMessage>;
using ZuzuMessageList = QList<ZuzuMessage>;

class ZuzuChatSession : public Notifier {
    Q_OBJECT
public:
    static constexpr int kContextLimit = 14;

    // The request messages to the chunk sink: the gateway call of one reply.
    using Streamer = std::function<QCoro::Task<>(OrderedJson::Array messages, AiChunkSink onChunk)>;
    using ErrorText = std::function<QString(std::exception_ptr error)>;
    using OnDone = std::function<QCoro::Task<>(ZuzuMessage message)>;

    explicit ZuzuChatSession(QObject* parent = nullptr);
    ~ZuzuChatSession() override;

    // The process-wide lists; the deed list is emptied whenever a sheet
    // opens in good-deed mode, the chat list only by "新对话".
    static ZuzuMessageList& history();
    static ZuzuMessageList& deedHistory();

    ZuzuMessageList* messages = nullptr;  // a fresh empty list until pointed elsewhere
    int contextLimit = kContextLimit;
    bool busy = false;
    bool deedPassed = false;
    std::optional<QString> pickedImage;
    bool pickingImage = false;
    Streamer streamer;
    ErrorText errorText;

    // The sheet has closed: the reply that still runs keeps streaming into
    // its message, but its actions are no longer offered.
    void close();
    bool isOpen() const { return !m_closed; }

    // The sheet's reading of a failure: an AiException's message, else
    // "网络有点不稳，稍后再试。".
    static QString classifyError(std::exception_ptr error);

    static ZuzuMessage addUser(const QString& text, const std::optional<QString>& image);
    static ZuzuMessage addAssistant(const QString& text = {}, bool pending = true);
    static OrderedJson contentFor(const ZuzuChatMessage& message);
    OrderedJson::Array buildRequestMessages() const;

    // Streams a reply into target, then waits for onDone. Never raises: a
    // failure (of the stream or of onDone) replaces the target's text with
    // the error text. Clears busy at the end. The session may be destroyed
    // while this runs; the reply still completes into its message.
    QCoro::Task<> runAssistantStream(ZuzuMessage target, OnDone onDone, std::function<void()> onUpdate);

private:
    ZuzuMessageList m_own;
    bool m_closed = false;
};
