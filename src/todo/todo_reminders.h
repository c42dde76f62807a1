#pragma once
// Which local notifications the planner's tasks need at a moment. Pure: the
// store diffs one plan against the last and tells the notification service.
//
// A reminder's id comes from its task's id and its time, so editing,
// deleting or reordering other tasks never moves it, and a task's later
// reminders keep their ids after its first one fired.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include "todo/todo_models.h"

struct TodoReminder {
    int id = 0;
    QString title;
    QString body;
    QDateTime at;
    bool operator==(const TodoReminder&) const = default;
};

namespace TodoReminders {

constexpr int kFirstId = 9000;
constexpr int kMaxTimesPerTask = 4;

// The task's future reminder times, at most four, ascending.
QList<QDateTime> timesOf(const TodoTask& task, const QDateTime& now, const QList<QDateTime>* dayStarts = nullptr);
// dayStarts: midnight of today and the seven days after, when the caller has them.
QList<QDateTime> habitTimes(const TodoTask& task, const QDateTime& now, const QList<QDateTime>* dayStarts = nullptr);
// Body of a task reminder m minutes before its due time.
QString leadText(qint64 minutes, const QDateTime& dueAt);
// A stable id from 9000 up for one reminder of one task.
int idFor(const QString& taskId, const QDateTime& at);
// Every reminder the undone tasks need, by id.
QMap<int, TodoReminder> plan(const QList<TodoTask>& tasks, const QDateTime& now);

}  // namespace TodoReminders
