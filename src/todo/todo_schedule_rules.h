#pragma once
// What the schedule view shows, without widgets: the calendar's cells and
// their sizes by mode and width, the title, paging, each day's marker, and
// the selected day's timeline with its all-day, timed and now rows.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include "todo/todo_models.h"

struct TodoScheduleRules {
    struct CellSpec {
        int titles = 0;  // task titles a cell shows
        int height = 0;
        bool operator==(const CellSpec&) const = default;
    };
    static CellSpec cellSpec(bool week, bool wide);

    // Monday of the week that holds day.
    static QDate monday(const QDate& day);
    // The grid's cells: week mode the seven days from Monday; month mode
    // invalid dates for the blanks before the 1st, then every day of month.
    static QList<QDate> cells(bool week, const QDate& month, const QDate& day);
    // "1 月 29 日 - 2 月 4 日" or "2026 年 12 月".
    static QString title(bool week, const QDate& month, const QDate& day);
    // "12 月 15 日"
    static QString dayTitle(const QDate& day);

    struct View {
        bool week = true;
        QDate month;  // its first day
        QDate day;
        bool operator==(const View&) const = default;
    };
    static View initial(const QDate& today);
    // step -1 back, +1 forward: a week moves the day (and the month follows
    // it); a month moves only the month.
    static View paged(const View& v, int step);
    // Switching to week mode brings the month to the day's; to month mode
    // keeps it.
    static View withMode(const View& v, bool week);
    // A tap on a cell: only the day.
    static View selected(const View& v, const QDate& day);

    enum class Marker { none, overdue, doing, allDone };
    // The tasks of a day in store order (not sorted).
    static QList<TodoTask> cellTasks(const QList<TodoTask>& tasks, const QDate& day);
    static Marker marker(const QList<TodoTask>& cellTasks, const QDateTime& now);

    struct Row {
        enum class Kind { allDay, timed, now } kind = Kind::allDay;
        int task = -1;  // index into the given tasks; -1 for the now row
        QDateTime at;   // timed rows and the now row
        bool operator==(const Row&) const = default;
    };
    // Untimed tasks first in the given order, then timed ones by time; on
    // today a now row before the first task later than now, else last.
    static QList<Row> timeline(const QList<TodoTask>& tasks, const QDate& day, const QDateTime& now);
};
