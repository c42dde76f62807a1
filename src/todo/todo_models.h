#pragma once
// The planner's records: tasks with their steps, lists, categories, mood
// records and daily reviews, their JSON forms inside the planner document,
// and the day questions a task answers. All times are local.
//
// Readers are lenient: odd members fall back to their defaults. A member of
// the wrong structure (a kind that is a number, steps that are no list) or a
// time no calendar holds makes the reader answer nullopt; the store then
// skips that one record.

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <string_view>

#include "toolkit/ordered_json.h"
#include "toolkit/simd_json.h"
#include "toolkit/written_record.h"

enum class TodoKind { reminder, task, habit, quick };
enum class TodoTaskState { todo, doing, done };
enum class MoodKind { happy, calm, neutral, tired, low, anxious };

struct TodoKindX {
    static QString name(TodoKind k);
    // Any other text, and no text, gives task.
    static TodoKind fromName(const QString& name);
    static QString label(TodoKind k);
};

struct MoodKindX {
    static QString name(MoodKind k);
    static MoodKind fromName(const QString& name);
    static QString label(MoodKind k);
    static quint32 colorFor(MoodKind k, bool dark);
};
QString moodKindLabel(MoodKind k);

// The local calendar date of a date-time.
QDate dayOf(const QDateTime& t);

// Lenient JSON values shared by the planner's readers.
namespace TodoJson {
// An integer as it is, another number truncated, a decimal integer text
// parsed; anything else the fallback.
qint64 asInt(const QJsonValue& v, qint64 fallback);
// Milliseconds (number or integer text) or an ISO date or date-time text;
// none (an invalid date-time) otherwise. Throws on a time outside the calendar.
QDateTime asDate(const QJsonValue& v);
// The text form of any value, the fallback when missing or null.
QString text(const QJsonValue& v, const QString& fallback = {});
OrderedJson msOrNull(const QDateTime& t);
// A text many tasks hold alike (a built-in category, the first list, the
// default time of day and source, a kind) as one static copy, which copies
// of 100,000 tasks share without counting references; null for any other.
const QString* commonText(QStringView s);
const QString* commonText(std::string_view utf8);
// The same of a member read straight from simdjson's tree.
qint64 asInt(const SimdJson::Field& f, qint64 fallback);
QDateTime asDate(const SimdJson::Field& f);
QString text(const SimdJson::Field& f, const QString& fallback = {});
}  // namespace TodoJson

// The members of a stored task, each undefined when absent.
struct TodoTaskFields {
    SimdJson::Field id, title, note, kind, categoryId, listId, remindAt, dueAt, leadMinutes, habitDays, habitTime, done, doing, doneAt,
        createdAt, subtasks, priority, source;
    // The field of a member name; null for a name a task does not have.
    SimdJson::Field* slot(std::string_view key);
    static TodoTaskFields of(const QJsonObject& o);
};

struct TodoSubtask {
    QString id;
    QString title;
    bool done = false;

    OrderedJson toJson() const;
    static TodoSubtask fromJson(const QJsonObject& o);
    bool operator==(const TodoSubtask&) const = default;
};

struct TodoTask {
    QString id;
    QString title;
    QString note;
    TodoKind kind = TodoKind::task;
    QString categoryId = QStringLiteral("study");
    QString listId = QStringLiteral("default");
    QDateTime remindAt;  // invalid: none
    QDateTime dueAt;
    QList<int> leadMinutes{15};
    QList<int> habitDays;  // 1 (Monday) .. 7, ascending, no repeats
    QString habitTime = QStringLiteral("20:00");
    bool done = false;
    bool doing = false;
    QDateTime doneAt;
    QDateTime createdAt;
    QList<TodoSubtask> subtasks;
    int priority = 0;
    QString source = QStringLiteral("manual");

    TodoTaskState state() const;
    QDate createdDay() const { return dayOf(createdAt); }
    // Whether the task shows on that day.
    bool occursOn(const QDate& day) const;
    // Its time on that day: the habit's time of day, the reminder's or the
    // due time; invalid for quick tasks.
    QDateTime scheduledAt(const QDate& day) const;
    // Not done and its reminder or due time has passed.
    bool overdue(const QDateTime& now) const;
    bool overdue() const;
    // Hour and minute of habitTime: the hour 20 and the minute 0 when unreadable.
    std::pair<int, int> habitHourMinute() const;

    // As written last while the task and the local zone stand, else written now.
    OrderedJson toJson() const;
    static std::optional<TodoTask> fromJson(const QJsonObject& o);
    static std::optional<TodoTask> fromFields(const TodoTaskFields& f);
    bool operator==(const TodoTask&) const = default;

    // What the task wrote last, shared by its copies; not part of its value.
    WrittenChecked<TodoTask> written;

private:
    OrderedJson treeJson() const;
    // The written form of treeJson's tree made straight as text; null when
    // the text is not one simdjson reads back (the tree is written then).
    OrderedJson writtenJson() const;
};

// Moved as bytes when a list of many tasks grows.
Q_DECLARE_TYPEINFO(TodoTask, Q_RELOCATABLE_TYPE);

struct TodoList {
    QString id;
    QString name;
    quint32 color = 0xFFE8935A;
    QString icon = QStringLiteral("list");

    static TodoList defaultList();
    TodoList copyWith(const QString& name, quint32 color, const QString& icon) const { return {id, name, color, icon}; }
    OrderedJson toJson() const;
    static TodoList fromJson(const QJsonObject& o);
    bool operator==(const TodoList&) const = default;
};

struct TodoCategory {
    QString id;
    QString name;
    quint32 color = 0xFF8A7F6A;
    QString icon = QStringLiteral("flag");
    bool builtIn = false;

    static QList<TodoCategory> builtIns();
    // What categoryOf answers when there are no categories at all.
    static TodoCategory standBy();
    TodoCategory copyWith(const QString& name, quint32 color, const QString& icon) const {
        return {id, name, color, icon, builtIn};
    }
    OrderedJson toJson() const;
    static TodoCategory fromJson(const QJsonObject& o);
    bool operator==(const TodoCategory&) const = default;
};

struct MoodEntry {
    QString id;
    QString date;  // day key of ts
    MoodKind kind = MoodKind::neutral;
    QString note;
    QDateTime ts;

    OrderedJson toJson() const;
    static std::optional<MoodEntry> fromJson(const QJsonObject& o);
    bool operator==(const MoodEntry&) const = default;
};

struct DailyReview {
    QString text;
    bool ai = false;
    bool autoMade = false;  // "auto"
    QDateTime updatedAt;

    OrderedJson toJson() const;
    static std::optional<DailyReview> fromJson(const QJsonObject& o);
    bool operator==(const DailyReview&) const = default;
};

// "09:05" today, "3/7 09:05" another day; a habit's weekdays and time of day.
QString taskTimeText(const TodoTask& task);
// Hour and minute, two digits each.
QString hourMinute(const QDateTime& t);
