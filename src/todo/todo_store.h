#pragma once
// The planner's one store: tasks, lists, categories, mood records, daily
// reviews and the automatic-review setting, as one JSON document under
// "tovra_todo_v1", mirrored to the signed-in account through SyncedDocument.
// Every change saves, notifies after the write, re-plans the reminders and
// schedules a push.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>
#include <optional>

#include "state/synced_document.h"
#include "todo/todo_models.h"
#include "todo/todo_reminders.h"
#include "toolkit/notifier.h"

// The document's content; the stamp lives in the synced document.
struct TodoData {
    QList<TodoTask> tasks;  // creation order
    QList<TodoList> lists;
    QList<TodoCategory> categories;
    QMap<QString, DailyReview> reviews;  // by day key
    QList<MoodEntry> moods;              // ascending ts
    bool autoReviewEnabled = true;
    QString autoReviewTime = QStringLiteral("21:30");
};

struct DayCount {
    QDate day;
    int count = 0;
};

struct DayMood {
    QDate day;
    std::optional<MoodEntry> mood;
};

// What createTask takes; the defaults are those of a new task.
struct TodoTaskInput {
    QString title;
    QString note;
    TodoKind kind = TodoKind::task;
    QString categoryId = QStringLiteral("study");
    QString listId = QStringLiteral("default");
    QDateTime remindAt;
    QDateTime dueAt;
    int priority = 0;
    QStringList subtasks;
    std::optional<QList<int>> habitDays;
    QString habitTime = QStringLiteral("20:00");
    QList<int> leadMinutes{15};
    QString source = QStringLiteral("manual");
};

class TodoStore : public Notifier {
    Q_OBJECT
public:
    static TodoStore& instance();
    static const QString kPrefKey;

    // ---- reading
    const QList<TodoTask>& tasks() const { return m_doc.state().tasks; }
    const QList<TodoList>& lists() const { return m_doc.state().lists; }
    const QList<TodoCategory>& categories() const { return m_doc.state().categories; }
    const QList<MoodEntry>& moods() const { return m_doc.state().moods; }
    const QMap<QString, DailyReview>& reviews() const { return m_doc.state().reviews; }
    bool autoReviewEnabled() const { return m_doc.state().autoReviewEnabled; }
    QString autoReviewTime() const { return m_doc.state().autoReviewTime; }
    qint64 updatedAt() const { return m_doc.updatedAt(); }
    std::optional<TodoTask> taskById(const QString& id) const;

    TodoList listOf(const QString& listId) const;
    TodoCategory categoryOf(const QString& categoryId) const;

    // Tasks of the day: undone first; timed ones by their time on that day,
    // then timeless ones by creation.
    QList<TodoTask> tasksOn(const QDate& day) const;
    QList<TodoTask> todayTasks() const;
    // Tasks done with their done time on that day.
    int doneOn(const QDate& day) const;
    // Today minus six days first, today last.
    QList<DayCount> weekDone() const;
    // Days in a row with a task done, back from today (or yesterday when
    // nothing is done yet today); at most 3650.
    int streak() const;
    QList<MoodEntry> moodsOn(const QDate& day) const;
    QList<DayMood> moodTrend() const;
    std::optional<DailyReview> reviewFor(const QDate& day) const;

    // ---- changing
    TodoTask createTask(const TodoTaskInput& input);
    void updateTask(const TodoTask& task);
    void deleteTask(const QString& id);
    void setTaskState(const TodoTask& task, TodoTaskState state);
    void toggleFocus(const TodoTask& task);
    void toggleSubtask(const QString& subtaskId);

    TodoList addList(quint32 color, const QString& icon, const QString& name);
    void updateList(const TodoList& list);
    // The last list is never deleted; the tasks of a deleted list move to the first one left.
    void deleteList(const QString& id);
    TodoCategory addCategory(quint32 color, const QString& icon, const QString& name);
    void updateCategory(const TodoCategory& category);
    // Built-in categories stay; the tasks of a deleted one move to the first one left.
    void deleteCategory(const QString& id);

    MoodEntry addMood(MoodKind kind, const QDateTime& at, const QString& note);
    void deleteMood(const QString& id);
    // A blank text removes the day's review. Completes after the write.
    QCoro::Task<> saveReview(const QDate& day, const QString& text, bool ai = false, bool autoMade = false);
    void setAutoReview(std::optional<bool> enabled, std::optional<QString> time);

    // ---- life cycle
    // Loads once per run (the stored document read on a worker), notifies,
    // plans the reminders and starts an unforced sync. A change made before
    // it lands loads at once.
    QCoro::Task<> ensureInit();
    // The document is being read on a worker.
    bool loading() const { return m_doc.loading(); }
    QCoro::Task<> syncFromAccount(bool force = false);
    // Cancels every reminder, then forgets the document: unloaded, the text "" stored.
    QCoro::Task<> clearLocal(SyncedClearOptions options = {});
    bool loaded() const { return m_doc.loaded(); }

    // ---- reminders
    // One pass, done when it returns: arms the reminders that are new or
    // changed, cancels those that are gone. Nothing while unloaded, under the
    // test harness or with notifications switched off. The store's own passes
    // (after a change, a load or a sync, and when a reminder is due) re-plan
    // only the tasks that changed; a whole new plan is made on a worker.
    void reschedule();
    const QMap<int, TodoReminder>& scheduledReminders() const { return m_plan.reminders(); }
    // A pass is still to come or under way: due this turn, a plan being made
    // on a worker, or reminders not yet all handed to the notification
    // service (a large plan is armed a slice per turn of the loop).
    bool remindersPending() const { return m_passSoon.isActive() || m_rebuilding || !m_outbox.isEmpty(); }
    // When the next pass runs by itself (the earliest armed reminder), so
    // habits and later leads keep coming in a long session.
    QDateTime nextPassAt() const { return m_nextPassAt; }

    // The document of a state, keys in their fixed order.
    static OrderedJson documentOf(const TodoData& data, qint64 updatedAt);
    // Reads a document record by record, skipping records that cannot be
    // read; nullopt only when a member holding records is of the wrong type.
    static std::optional<TodoData> readDocument(const QJsonObject& document, SyncedReadReport& report);
    // The same straight from a stored text, its tasks read from simdjson's
    // tree; nullopt for a text it leaves to readDocument (SyncedDocument's Format::items).
    static std::optional<SyncedTextRead<TodoData>> readDocumentText(const QByteArray& utf8);
    static TodoData defaults();
    // A merge's tasks from the local ones and the few it read (SyncedDocument's bulk).
    static void spliceTasks(TodoData& into, const TodoData& local, const QList<RecordMerge::BulkPick>& order);

    // How the document is read, written and merged (benchmarks run its merge).
    static SyncedDocument<TodoData>::Format documentFormat();
    SyncedDocumentCore& syncedDocument() { return m_doc; }
    // Tests and benchmarks: the tasks a run of the document's writing and
    // copying takes at least (8192), and the runs at most side by side (4);
    // nullopt puts one back.
    static void setRunsForTests(std::optional<qsizetype> tasksPerRun, std::optional<qsizetype> runsAtMost);
    // Tests: reminder passes run although the test harness flag is set.
    static void setRemindersInTests(bool on);
    // Tests: back to a fresh process.
    void resetForTests();

private:
    TodoStore();
    // Reads tasks from simdjson's tree (SyncedDocument's Format::items).
    static std::unique_ptr<SyncedItemReader<TodoData>> _taskReader();
    static void _skip(SyncedReadReport& report, const QString& what, const QJsonValue& v);
    static void _freshIdsForDuplicates(QList<TodoTask>& tasks);
    void _ensureLoaded();
    // taskIds: the tasks the change touched, whose reminders are planned again.
    void _save(const QStringList& taskIds = {});
    QString _newId(const QString& prefix);
    TodoTask* _task(const QString& id);
    void _cancelAllReminders();
    void _armPassTimer();
    // wait: done before it returns; else a whole new plan is made on a worker
    // and the notifications are handed over a few at a time.
    void _pass(bool wait);
    QCoro::Task<> _rebuildOffThread();
    void _hand(TodoReminderPlan::Delta delta, bool all);
    void _drainOutbox(bool all);

    SyncedDocument<TodoData> m_doc;
    int m_seq = 0;
    TodoReminderPlan m_plan;
    // Changes of the tasks and of the plan, so a plan made on a worker from
    // an older snapshot is never taken.
    quint64 m_tasksGen = 0;
    quint64 m_planVersion = 0;
    bool m_needsRebuild = true;
    bool m_rebuilding = false;
    bool m_localSave = false;
    QStringList m_replanIds;
    // Changes of the plan still to be handed over, oldest first: each one's
    // cancellations, then its reminders; `done` counts what went already.
    struct Handover {
        TodoReminderPlan::Delta delta;
        qsizetype done = 0;
    };
    QList<Handover> m_outbox;
    QTimer m_outboxSoon;
    QTimer m_passSoon;  // coalesces the passes of one turn of the event loop
    QTimer m_passTimer;
    QDateTime m_nextPassAt;
};
