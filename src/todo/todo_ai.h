#pragma once
// The planner's side of the assistant: the planner as plain text for the
// system prompt, the day's review prompt, and the reply's command lines
// ("[[TODO]]", "[[TODO-UPDATE]]") turned into task drafts and written.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "todo/todo_models.h"

class TodoStore;

struct TodoDraft {
    QString title;  // trimmed, at most 60 characters, never empty
    TodoKind kind = TodoKind::task;
    QString category;
    QString note;
    QDateTime at;  // invalid: none
    QStringList subtasks;
    int priority = 0;
    bool update = false;
    bool operator==(const TodoDraft&) const = default;
};

struct TodoReply {
    QString text;  // what the chat shows
    QList<TodoDraft> drafts;
};

class TodoAi {
public:
    static constexpr int kMaxDrafts = 10;
    static constexpr int kMaxTitle = 60;
    static constexpr int kMaxSubtasks = 8;

    static QString contextFor(const QList<MoodEntry>& moods, const QDateTime& now, int streak, const QList<TodoTask>& tasks,
                              int focusMinutes = 0);
    // Undone tasks that occur on one of the seven days after now's day, in list order.
    static QList<TodoTask> upcoming(const QList<TodoTask>& tasks, const QDateTime& now);

    // Command lines never reach the text. When nothing else is left, the text
    // is a receipt; its update count covers only drafts naming one of `tasks`.
    static TodoReply parseReply(const QString& reply, const QList<TodoTask>& tasks);
    // Writes the drafts into the store: new tasks from the assistant, and
    // updates of the first task with the same title. The titles written.
    static QStringList writeDrafts(TodoStore& store, const QList<TodoDraft>& drafts);

    // The one-shot completion the review asks for: content, token limit,
    // system prompt, temperature; raises the assistant's error.
    using Complete = std::function<QCoro::Task<QString>(QString content, int maxTokens, QString system, double temperature)>;
    static QString reviewSystemPrompt();
    static QString summaryPrompt(const QDate& day, int focusMinutes, const QList<MoodEntry>& moods, int streak,
                                 const QList<TodoTask>& tasks);
    static QCoro::Task<QString> summary(QDate day, int focusMinutes, QList<MoodEntry> moods, int streak, QList<TodoTask> tasks,
                                        Complete complete);

    // "at" of a draft: "yyyy-M-d[ H:mm]" clamped part by part, else ISO 8601.
    static QDateTime parseDateTime(const QJsonValue& value);
};
