/*
 * Each function works from its arguments alone, so paging, switching mode and selecting return a
 * changed copy of the View. Its week flag, month and day feed cells and title, which both start a
 * week at monday so that grid and heading cover the same seven days. marker and timeline take the
 * tasks as given and don't check that they belong to the day; cellTasks makes that choice.
 */
#include "todo/todo_schedule_rules.h"

#include <algorithm>

#include "todo/todo_planner_rules.h"

using namespace Qt::StringLiterals;

TodoScheduleRules::CellSpec TodoScheduleRules::cellSpec(bool week, bool wide) {
    if (week) return wide ? CellSpec{4, 132} : CellSpec{2, 104};
    return wide ? CellSpec{2, 96} : CellSpec{1, 78};
}

// Qt numbers Monday 1 and Sunday 7, so a Sunday goes back six days (1 - 7) and a Monday stays.
QDate TodoScheduleRules::monday(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

QList<QDate> TodoScheduleRules::cells(bool week, const QDate& month, const QDate& day) {
    QList<QDate> out;
    if (week) {
        const QDate first = monday(day);
        for (int i = 0; i < 7; ++i) out.append(first.addDays(i));
        return out;
    }
    const QDate first(month.year(), month.month(), 1);
    // A 1st on a Thursday (4) gets three blanks, on a Monday none.
    for (int i = 1; i < first.dayOfWeek(); ++i) out.append(QDate());
    for (int d = 1; d <= first.daysInMonth(); ++d) out.append(QDate(first.year(), first.month(), d));
    return out;
}

QString TodoScheduleRules::dayTitle(const QDate& day) { return u"%1 月 %2 日"_s.arg(day.month()).arg(day.day()); }

QString TodoScheduleRules::title(bool week, const QDate& month, const QDate& day) {
    if (!week) return TodoPickerRules::monthTitle(month);
    const QDate first = monday(day);
    return dayTitle(first) + u" - "_s + dayTitle(first.addDays(6));
}

TodoScheduleRules::View TodoScheduleRules::initial(const QDate& today) {
    return {true, QDate(today.year(), today.month(), 1), today};
}

TodoScheduleRules::View TodoScheduleRules::paged(const View& v, int step) {
    View out = v;
    if (v.week) {
        out.day = v.day.addDays(7 * step);
        out.month = QDate(out.day.year(), out.day.month(), 1);
    } else {
        out.month = v.month.addMonths(step);
    }
    return out;
}

TodoScheduleRules::View TodoScheduleRules::withMode(const View& v, bool week) {
    if (v.week == week) return v;
    View out = v;
    out.week = week;
    // Paging by month leaves the day behind, so the two may be months apart here.
    if (week) out.month = QDate(v.day.year(), v.day.month(), 1);
    return out;
}

TodoScheduleRules::View TodoScheduleRules::selected(const View& v, const QDate& day) {
    View out = v;
    out.day = day;
    return out;
}

QList<TodoTask> TodoScheduleRules::cellTasks(const QList<TodoTask>& tasks, const QDate& day) {
    QList<TodoTask> out;
    for (const TodoTask& t : tasks)
        if (t.occursOn(day)) out.append(t);
    return out;
}

TodoScheduleRules::Marker TodoScheduleRules::marker(const QList<TodoTask>& cellTasks, const QDateTime& now) {
    // The order of the checks is the ranking: one overdue task outweighs any being done.
    if (std::any_of(cellTasks.begin(), cellTasks.end(), [&](const TodoTask& t) { return t.overdue(now); })) return Marker::overdue;
    if (std::any_of(cellTasks.begin(), cellTasks.end(), [](const TodoTask& t) { return t.state() == TodoTaskState::doing; }))
        return Marker::doing;
    // all_of holds for an empty list, so without the first test a day with no tasks would count as
    // all done.
    if (!cellTasks.isEmpty() && std::all_of(cellTasks.begin(), cellTasks.end(), [](const TodoTask& t) { return t.done; }))
        return Marker::allDone;
    return Marker::none;
}

QList<TodoScheduleRules::Row> TodoScheduleRules::timeline(const QList<TodoTask>& tasks, const QDate& day, const QDateTime& now) {
    QList<Row> untimed, timed;
    for (int i = 0; i < tasks.size(); ++i) {
        const QDateTime at = tasks[i].scheduledAt(day);
        if (at.isValid()) timed.append({Row::Kind::timed, i, at});
        else untimed.append({Row::Kind::allDay, i, {}});
    }
    // Stable, so tasks at the same time keep their given order.
    std::stable_sort(timed.begin(), timed.end(), [](const Row& a, const Row& b) { return a.at < b.at; });
    QList<Row> out = untimed;
    const bool today = dayOf(now) == day;
    // Starting as placed on any other day turns off both insertions below.
    bool placed = !today;
    for (const Row& r : timed) {
        // Strictly later: at 10:00, tasks at 9:00 and 10:00 stay above the now row and one at
        // 11:00 follows it.
        if (!placed && r.at > now) {
            out.append({Row::Kind::now, -1, now});
            placed = true;
        }
        out.append(r);
    }
    if (!placed) out.append({Row::Kind::now, -1, now});
    return out;
}
