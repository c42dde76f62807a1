#pragma once
// The task editor's working copy: every field of the form, the fills a new
// kind gets, and the save into the task store. The sheet only shows it and
// forwards input; nothing is written before save().

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "todo/todo_models.h"

class TodoEditorForm {
public:
    // `day`: the day a new task is made for (now when none); `initial`: the
    // task to edit.
    TodoEditorForm(std::optional<TodoTask> initial, std::optional<QDate> day = std::nullopt);

    bool editing() const { return m_initial.has_value(); }
    const std::optional<TodoTask>& initial() const { return m_initial; }

    TodoKind kind = TodoKind::task;
    QString title;
    QString note;
    QString categoryId;
    QString listId;
    QDateTime remindAt;
    QDateTime dueAt;
    QList<int> habitDays;
    QString habitTime = QStringLiteral("20:00");
    int priority = 0;
    QList<TodoSubtask> subtasks;
    QList<int> leadMinutes{15};
    std::optional<QString> error;
    bool saving = false;

    // Keeps every field; fills what the new kind needs and lacks.
    void switchKind(TodoKind k);
    void setTitle(const QString& t);
    // False when the trimmed text is empty.
    bool addSubtask(const QString& text);
    void removeSubtask(int index);
    void toggleHabitDay(int day);

    // The field a date or time picker sets: the remind time of a reminder,
    // else the due time.
    QDateTime timeField() const { return kind == TodoKind::reminder ? remindAt : dueAt; }
    void applyDate(const QDate& day);
    void applyTime(const QString& hm);

    // The checks, then the store; the saved task, or nullopt with `error` set.
    std::optional<TodoTask> save();
    // Removes the edited task from the store.
    void remove();

    static QString kindHint(TodoKind k);
    static QString titleHint(TodoKind k) {
        return k == TodoKind::habit ? QStringLiteral("例如：每天读 20 页") : QStringLiteral("要做什么");
    }

private:
    void setTimeField(const QDateTime& t);
    std::optional<TodoTask> m_initial;
};
