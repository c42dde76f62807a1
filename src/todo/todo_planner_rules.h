#pragma once
// The rules the planner's screens show: the page frame (first tab, width
// rule, titles, the overdue question), the today figures, how a task tile
// looks, the reminder leads and their summary, and the date and time
// pickers' parsing and ranges. No widgets: the views read these.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "todo/todo_models.h"

// A palette role by name, so the rules name colours without a palette.
enum class TodoColorRole { accent, mint, inkSoft, ink, stamp, line, danger };

struct TodoPageRules {
    // An int argument clamped to 0..2; anything else opens the todo tab.
    static int initialTab(const QVariant& argument);
    static bool wide(double width, bool shellSideNav) { return width >= 900 || shellSideNav; }
    static QString tabId(int tab);
    // -1 for an id that is no tab.
    static int tabOf(const QString& id);
    static QString tabLabel(int tab);
    // "3 月 7 日 · 周六"
    static QString dateLine(const QDate& day);
    static QString subtitle(int tab, const QDate& today);
    // The first undone task (kind task) past its due time that was not asked about yet.
    static std::optional<TodoTask> firstOverdue(const QList<TodoTask>& tasks, const QSet<QString>& asked,
                                                const QDateTime& now);
    // The day at the time "HH:mm", seconds 0; invalid when the text is no time.
    static QDateTime at(const QDate& day, const QString& hm);
    // Hands the focus timer the hook that plays and pauses the ambient mix.
    static void installAudioHook();
};

struct TodoStateLook {
    TodoTaskState state;
    QString label;  // "待办"
    TodoColorRole color;
    QString emptyHint;
};

struct TodoTodayRules {
    // todo, doing, done.
    static const QList<TodoStateLook>& states();
    static const TodoStateLook& look(TodoTaskState s);
    struct Summary {
        int total = 0, todo = 0, doing = 0, done = 0;
        double progress = 0;   // 0..1
        QString progressText;  // "2 / 5", "还没开始"
        int open() const { return todo + doing; }
    };
    static Summary summary(const QList<TodoTask>& today);
    static QList<TodoTask> inState(const QList<TodoTask>& today, TodoTaskState s);
    // "专注 25 分钟 · 连续 3 天"
    static QString focusLine(int minutes, int streak);
};

struct TodoTileLook {
    TodoColorRole border = TodoColorRole::line;
    bool faded = false;    // done: the fill at 150/255
    bool shadow = true;
    bool overdue = false;  // stamp time, dot and "已逾期"
    bool keyMark = false;  // "重点"
    bool boldTitle = true;
    static TodoTileLook of(const TodoTask& task, const QDateTime& now);
};

struct TodoMenuRules {
    struct Entry {
        QString id;  // "edit", "focus", "delete"
        QString label;
        TodoColorRole color;
    };
    static QList<Entry> taskMenu(const TodoTask& task);
    // "标记为待办", ...
    static QString stateEntry(TodoTaskState s) { return QStringLiteral("标记为") + TodoTodayRules::look(s).label; }
};

struct TodoLeadChoice {
    int minutes;
    QString label;
};

struct TodoLeadRules {
    static const QList<TodoLeadChoice>& choices();
    static QString label(int minutes);
    // The text after "提醒：": the smallest lead's label, " 等 n 项" for more.
    static QString summary(const QList<int>& leads);
    // "不提醒" or "提醒：…"
    static QString fieldText(const QList<int>& leads);
};

// The lead picker's selection: insertion-ordered, values without a row kept.
class TodoLeadSelection {
public:
    explicit TodoLeadSelection(const QList<int>& leads);
    void toggle(int minutes);
    void clear() { m_values.clear(); }
    bool contains(int minutes) const { return m_values.contains(minutes); }
    QList<int> result() const;  // ascending

private:
    QList<int> m_values;
};

struct TodoPickerRules {
    // "HH:mm" text to hour and minute: 20 for an unreadable hour, 0 for a
    // missing or unreadable minute, both clamped to the wheels.
    static std::pair<int, int> parseTime(const QString& text);
    static QString timeText(int hour, int minute);
    struct DateRange {
        QDate first, last, initial;
    };
    // 365 days back to 730 ahead of now; the initial day, or today.
    static DateRange dateRange(const QDateTime& now, std::optional<QDate> initial);
    static bool inRange(const DateRange& r, const QDate& d) { return d >= r.first && d <= r.last; }
    // Blank cells before the 1st in a Monday-first grid.
    static int leadingBlanks(const QDate& month) { return QDate(month.year(), month.month(), 1).dayOfWeek() - 1; }
    // "2026 年 6 月"
    static QString monthTitle(const QDate& month);
    static QString hourItem(int h);
    static QString minuteItem(int m);
};

// "今天", "明天", or "3 月 7 日".
QString formatDayLabel(const QDateTime& date);
