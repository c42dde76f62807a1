/*
 * Turns planner tasks, days and lead minutes into the texts, colour roles and picks that the
 * planner's screens show. Callers hand in the tasks and, where time matters, usually the current
 * moment, and get back plain values to draw; the lead picker's selection is the one object here
 * with a state of its own. Fixed tables are built on first use and then shared. Outside state
 * comes in at two places: the hook that ties the focus timer to the ambient mixer, and the day
 * label that asks the clock for today.
 */
#include "todo/todo_planner_rules.h"

#include <algorithm>

#include "toolkit/clock.h"
#include "velmor/pomodoro_state.h"
#include "velmor/quelt_controller.h"

using namespace Qt::StringLiterals;

namespace {
// Monday first, so Qt's dayOfWeek() of 1 to 7 needs minus one as the index.
const QStringList& plannerWeekdayChars() {
    static const QStringList w = {u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};
    return w;
}
}  // namespace

// ---------------------------------------------------------------- page

int TodoPageRules::initialTab(const QVariant& argument) {
    // Only a variant that holds exactly an int counts: the text "2" opens tab 0, while an int 7 is
    // clamped to tab 2.
    if (argument.typeId() != QMetaType::Int) return 0;
    return std::clamp(argument.toInt(), 0, 2);
}

QString TodoPageRules::tabId(int tab) {
    switch (tab) {
    case 1: return u"data"_s;
    case 2: return u"focus"_s;
    default: return u"todo"_s;
    }
}

int TodoPageRules::tabOf(const QString& id) {
    if (id == u"todo"_s) return 0;
    if (id == u"data"_s) return 1;
    if (id == u"focus"_s) return 2;
    return -1;
}

QString TodoPageRules::tabLabel(int tab) {
    switch (tab) {
    case 1: return u"数据"_s;
    case 2: return u"专注"_s;
    default: return u"待办"_s;
    }
}

QString TodoPageRules::dateLine(const QDate& day) {
    // A Saturday has dayOfWeek() 6 and takes index 5. An invalid day answers 0, and value(-1) then
    // gives an empty text instead of reading out of range.
    return u"%1 月 %2 日 · 周%3"_s.arg(day.month()).arg(day.day()).arg(plannerWeekdayChars().value(day.dayOfWeek() - 1));
}

QString TodoPageRules::subtitle(int tab, const QDate& today) {
    return tab == 2 ? u"专注与休息交替"_s : dateLine(today);
}

std::optional<TodoTask> TodoPageRules::firstOverdue(const QList<TodoTask>& tasks, const QSet<QString>& asked,
                                                    const QDateTime& now) {
    for (const TodoTask& t : tasks) {
        // A task due exactly at now is not overdue yet. List order decides, not the earliest due
        // time.
        if (t.done || t.kind != TodoKind::task || !t.dueAt.isValid() || !(t.dueAt < now) || asked.contains(t.id)) continue;
        return t;
    }
    return std::nullopt;
}

QDateTime TodoPageRules::at(const QDate& day, const QString& hm) {
    const QStringList parts = hm.split(u':');
    bool okH = false, okM = false;
    const int h = parts.value(0).toInt(&okH);
    const int m = parts.value(1).toInt(&okM);
    // A text without a colon has no minute part, which fails to parse and gives an invalid
    // date-time. Numbers out of range are clamped instead: "25:70" becomes 23:59.
    if (!okH || !okM || !day.isValid()) return {};
    return QDateTime(day, QTime(std::clamp(h, 0, 23), std::clamp(m, 0, 59)));
}

void TodoPageRules::installAudioHook() {
    // The mixer's present state is checked on each call: play is sent only when it is not playing
    // and has tracks, pause only when it is playing.
    PomodoroState::instance().setAudioHook([](bool play) {
        QueltController& mixer = QueltController::instance();
        if (play) {
            if (!mixer.playing() && !mixer.tracks().isEmpty()) mixer.send(u"play"_s);
        } else if (mixer.playing()) {
            mixer.send(u"pause"_s);
        }
    });
}

// ---------------------------------------------------------------- today

const QList<TodoStateLook>& TodoTodayRules::states() {
    static const QList<TodoStateLook> s = {
        {TodoTaskState::todo, u"待办"_s, TodoColorRole::accent, u"还没有要做的"_s},
        {TodoTaskState::doing, u"进行中"_s, TodoColorRole::mint, u"在任务卡右下角把状态改成进行中"_s},
        {TodoTaskState::done, u"已完成"_s, TodoColorRole::inkSoft, u"做完的会收在这里"_s},
    };
    return s;
}

const TodoStateLook& TodoTodayRules::look(TodoTaskState s) { return states()[int(s)]; }

TodoTodayRules::Summary TodoTodayRules::summary(const QList<TodoTask>& today) {
    Summary s;
    s.total = int(today.size());
    for (const TodoTask& t : today) {
        switch (t.state()) {
        case TodoTaskState::todo: ++s.todo; break;
        case TodoTaskState::doing: ++s.doing; break;
        case TodoTaskState::done: ++s.done; break;
        }
    }
    // Two done of five give 0.4 and "2 / 5". An empty day would divide by zero, so it gets 0 and a
    // text of its own; tasks with none done still show "0 / 5".
    s.progress = s.total > 0 ? std::clamp(double(s.done) / s.total, 0.0, 1.0) : 0.0;
    s.progressText = s.total > 0 ? u"%1 / %2"_s.arg(s.done).arg(s.total) : u"还没开始"_s;
    return s;
}

QList<TodoTask> TodoTodayRules::inState(const QList<TodoTask>& today, TodoTaskState s) {
    QList<TodoTask> out;
    for (const TodoTask& t : today)
        if (t.state() == s) out.append(t);
    return out;
}

QString TodoTodayRules::focusLine(int minutes, int streak) {
    return u"专注 %1 分钟 · 连续 %2 天"_s.arg(minutes).arg(streak);
}

// ---------------------------------------------------------------- tile and menu

TodoTileLook TodoTileLook::of(const TodoTask& task, const QDateTime& now) {
    TodoTileLook l;
    const TodoTaskState s = task.state();
    l.overdue = task.overdue(now);
    l.faded = s == TodoTaskState::done;
    l.shadow = s != TodoTaskState::done;
    l.boldTitle = s != TodoTaskState::done;
    l.keyMark = task.priority > 0;
    // Overdue wins over doing: a task in progress past its time gets the stamp border, not the
    // accent one.
    l.border = l.overdue ? TodoColorRole::stamp
               : s == TodoTaskState::doing ? TodoColorRole::accent
                                           : TodoColorRole::line;
    return l;
}

QList<TodoMenuRules::Entry> TodoMenuRules::taskMenu(const TodoTask& task) {
    // The second label switches at the same priority as the tile's keyMark, so a marked task
    // offers to be unmarked.
    return {
        {u"edit"_s, u"编辑"_s, TodoColorRole::ink},
        {u"focus"_s, task.priority < 1 ? u"标记重点"_s : u"取消重点"_s, TodoColorRole::ink},
        {u"delete"_s, u"删除"_s, TodoColorRole::danger},
    };
}

// ---------------------------------------------------------------- leads

const QList<TodoLeadChoice>& TodoLeadRules::choices() {
    static const QList<TodoLeadChoice> c = [] {
        QList<TodoLeadChoice> out;
        for (int m : {0, 5, 10, 15, 30, 45, 60, 120, 180, 240, 720, 1440, 2880, 10080}) out.append({m, label(m)});
        return out;
    }();
    return c;
}

// Takes the largest unit that fits and drops the remainder: 90 reads as 1 小时. The minutes in
// choices() are whole units and lose nothing.
QString TodoLeadRules::label(int m) {
    if (m <= 0) return u"截止时"_s;
    if (m < 60) return u"提前 %1 分钟"_s.arg(m);
    if (m < 1440) return u"提前 %1 小时"_s.arg(m / 60);
    if (m < 10080) return u"提前 %1 天"_s.arg(m / 1440);
    return u"提前 %1 周"_s.arg(m / 10080);
}

QString TodoLeadRules::summary(const QList<int>& leads) {
    if (leads.isEmpty()) return {};
    QList<int> sorted = leads;
    std::sort(sorted.begin(), sorted.end());
    QString s = label(sorted.first());
    // The count includes the lead already named: 60 and 5 give "提前 5 分钟 等 2 项".
    if (sorted.size() > 1) s += u" 等 %1 项"_s.arg(sorted.size());
    return s;
}

QString TodoLeadRules::fieldText(const QList<int>& leads) {
    return leads.isEmpty() ? u"不提醒"_s : u"提醒："_s + summary(leads);
}

// Repeats are dropped here so that toggle(), which removes a single match, really takes the value
// out.
TodoLeadSelection::TodoLeadSelection(const QList<int>& leads) {
    for (int m : leads)
        if (!m_values.contains(m)) m_values.append(m);
}

void TodoLeadSelection::toggle(int minutes) {
    if (!m_values.removeOne(minutes)) m_values.append(minutes);
}

QList<int> TodoLeadSelection::result() const {
    QList<int> out = m_values;
    std::sort(out.begin(), out.end());
    return out;
}

// ---------------------------------------------------------------- pickers

std::pair<int, int> TodoPickerRules::parseTime(const QString& text) {
    const QStringList parts = text.split(u':');
    bool okH = false, okM = false;
    int h = parts.value(0).trimmed().toInt(&okH);
    int m = parts.size() > 1 ? parts.value(1).trimmed().toInt(&okM) : 0;
    // "7" gives 7:00, "x:30" gives 20:30 and "99:75" gives 23:59. Without a minute part okM stays
    // false, which also ends in 0.
    if (!okH) h = 20;
    if (!okM) m = 0;
    return {std::clamp(h, 0, 23), std::clamp(m, 0, 59)};
}

QString TodoPickerRules::timeText(int hour, int minute) {
    return u"%1:%2"_s.arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

TodoPickerRules::DateRange TodoPickerRules::dateRange(const QDateTime& now, std::optional<QDate> initial) {
    // A missing or invalid initial day becomes the day of now.
    return {dayOf(now.addDays(-365)), dayOf(now.addDays(730)), initial && initial->isValid() ? *initial : dayOf(now)};
}

QString TodoPickerRules::monthTitle(const QDate& month) { return u"%1 年 %2 月"_s.arg(month.year()).arg(month.month()); }

QString TodoPickerRules::hourItem(int h) { return u"%1 时"_s.arg(h, 2, 10, QLatin1Char('0')); }

QString TodoPickerRules::minuteItem(int m) { return u"%1 分"_s.arg(m, 2, 10, QLatin1Char('0')); }

QString formatDayLabel(const QDateTime& date) {
    const QDate d = dayOf(date);
    // Read once, so both comparisons use the same day even around midnight.
    const QDate today = Clock::today();
    if (d == today) return u"今天"_s;
    if (d == today.addDays(1)) return u"明天"_s;
    return u"%1 月 %2 日"_s.arg(d.month()).arg(d.day());
}
