#pragma once
// Which local notifications the planner's tasks need at a moment. Pure: the
// store diffs one plan against the last and tells the notification service.
//
// A reminder's id comes from its task's id and its time, so editing,
// deleting or reordering other tasks never moves it, and a task's later
// reminders keep their ids after its first one fired.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "todo/todo_models.h"

#include <limits>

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
// How many ids the hash spreads over; a clash probes upwards to kFirstId + span
// and wraps round to kFirstId.
constexpr quint32 kIdSpan = quint32(std::numeric_limits<int>::max()) - kFirstId;

// The task's future reminder times, at most four, ascending.
QList<QDateTime> timesOf(const TodoTask& task, const QDateTime& now, const QList<QDateTime>* dayStarts = nullptr);
// dayStarts: midnight of today and the seven days after, when the caller has them.
QList<QDateTime> habitTimes(const TodoTask& task, const QDateTime& now, const QList<QDateTime>* dayStarts = nullptr);
// Body of a task reminder m minutes before its due time.
QString leadText(qint64 minutes, const QDateTime& dueAt);
// A stable id from 9000 up for one reminder of one task.
int idFor(const QString& taskId, const QDateTime& at, quint32 span = kIdSpan);
// Every reminder the undone tasks need, by id.
QMap<int, TodoReminder> plan(const QList<TodoTask>& tasks, const QDateTime& now, quint32 span = kIdSpan);
// The reminders one task needs (ids not yet given), in time order.
QList<TodoReminder> remindersOf(const TodoTask& task, const QDateTime& now, const QList<QDateTime>* dayStarts = nullptr);

}  // namespace TodoReminders

// The plan kept between changes, so one edited task costs only its own
// reminders: what it holds is always what TodoReminders::plan gives for the
// same tasks at the same moment, clashing ids included (a clash takes the
// next free id in task order, so only the run of taken ids around a change
// is placed again).
class TodoReminderPlan {
public:
    struct Delta {
        QList<int> cancelled;
        // New, or changed under the same id.
        QList<TodoReminder> armed;
        bool isEmpty() const { return cancelled.isEmpty() && armed.isEmpty(); }
    };

    explicit TodoReminderPlan(quint32 span = TodoReminders::kIdSpan) : m_span(span) {}

    // Every task again; what changed against the plan held so far.
    Delta rebuild(const QList<TodoTask>& tasks, const QDateTime& now);
    // Only the tasks named (changed, added at the end, or gone) and those
    // whose earliest reminder has passed by now. nullopt when that cannot
    // give the full plan's answer (another day, a new task that is not at
    // the end, never built): rebuild then.
    std::optional<Delta> update(const QList<TodoTask>& tasks, const QStringList& taskIds, const QDateTime& now);
    // Forgets everything (nothing is armed any more).
    void clear();

    bool built() const { return m_built; }
    const QMap<int, TodoReminder>& reminders() const { return m_reminders; }
    // When the earliest reminder is due; invalid when none is planned.
    QDateTime earliest() const { return m_byTime.isEmpty() ? QDateTime() : m_reminders.value(m_byTime.cbegin().value()).at; }

private:
    struct Item {
        QString taskId;
        quint64 order = 0;  // the task's place in the list
        int index = 0;      // the reminder's place among its task's
        int base = 0;       // the id its hash asks for
        TodoReminder reminder;
    };
    int nextId(int id) const;
    int prevId(int id) const;
    void place(Item item, int id);
    Item take(int id);
    // The ids of the taken run around id (id included, taken or not).
    QList<int> runAround(int id) const;

    quint32 m_span;
    bool m_built = false;
    // Tasks repeating an id are placed only by a rebuild.
    bool m_unique = true;
    QDate m_day;
    QList<QDateTime> m_dayStarts;
    quint64 m_nextOrder = 0;
    QHash<QString, quint64> m_order;      // every task's place
    QHash<QString, QList<int>> m_idsOf;   // the ids each task holds
    QHash<int, Item> m_items;             // id -> what holds it
    QMultiMap<qint64, int> m_byTime;      // when -> id, for the passes
    QMap<int, TodoReminder> m_reminders;  // id -> reminder, the plan itself
};
