#pragma once
// The planner's store as the rest of the app sees it: tasks, categories and
// mood records in one document under "tovra_todo_v1". The planner screens
// and the account sync arrive with the planner itself.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include "toolkit/notifier.h"

enum class MoodKind { happy, calm, neutral, tired, low, anxious };
QString moodKindLabel(MoodKind k);

struct TodoCategory {
    QString id;
    QString name;
    quint32 color = 0xFF6C8CFF;
};

struct TodoTask {
    QString id;
    QString title;
    QString categoryId;
    bool done = false;
    bool doing = false;
    QDateTime createdAt;
    QDateTime doneAt;
    QDateTime dueAt;
};

struct MoodEntry {
    MoodKind kind = MoodKind::neutral;
    QDateTime time;
};

struct DayCount {
    QDate day;
    int count = 0;
};

class TodoStore : public Notifier {
    Q_OBJECT
public:
    static TodoStore& instance();

    QCoro::Task<> ensureInit();
    QCoro::Task<> syncFromAccount(bool force = false);
    QCoro::Task<> clearLocal();

    QList<TodoTask> todayTasks() const;
    int streak() const;
    QList<DayCount> weekDone() const;
    TodoCategory categoryOf(const QString& categoryId) const;
    QList<MoodEntry> moodsOn(const QDate& day) const;

    bool loaded() const { return m_loaded; }
    // In-memory edits for callers and tests until the planner's editor exists.
    void addTask(const TodoTask& t);
    void addMood(const MoodEntry& m);

private:
    TodoStore() = default;
    bool m_loaded = false;
    QList<TodoTask> m_tasks;
    QList<TodoCategory> m_categories;
    QList<MoodEntry> m_moods;
};

QString taskTimeText(const TodoTask& task);
