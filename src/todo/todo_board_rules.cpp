/*
 * Works out the texts, figures and times that the board, mood and review views display, using only
 * the arguments passed in. The current day and time are parameters too, so the same input gives
 * the same result. highlights builds on taskFigures for its counts, and autoReviewDue on
 * autoReviewDeadline for its time limit. The icon functions return bare SVG elements without a
 * root element or stroke settings, which the code that renders them has to add.
 */
#include "todo/todo_board_rules.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

QString TodoBoardIcons::checkMark() { return u"<path d=\"M20 6 9 17l-5-5\"/>"_s; }
QString TodoBoardIcons::document() {
    return u"<path d=\"M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z\"/><polyline points=\"14 2 14 8 20 8\"/>"
           "<line x1=\"9\" y1=\"13\" x2=\"15\" y2=\"13\"/><line x1=\"9\" y1=\"17\" x2=\"13\" y2=\"17\"/>"_s;
}
QString TodoBoardIcons::target() {
    return u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><circle cx=\"12\" cy=\"12\" r=\"4.5\"/><circle cx=\"12\" cy=\"12\" r=\"1\"/>"_s;
}
QString TodoBoardIcons::gamepad() {
    return u"<path d=\"M6 12h4M8 10v4\"/><circle cx=\"15.5\" cy=\"10.5\" r=\"1\"/><circle cx=\"17.5\" cy=\"13.5\" r=\"1\"/>"
           "<rect x=\"2\" y=\"6\" width=\"20\" height=\"12\" rx=\"4\"/>"_s;
}
QString TodoBoardIcons::face() { return u"<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M8.5 14.5a4.5 4.5 0 0 0 7 0M9 9.5h.01M15 9.5h.01\"/>"_s; }
QString TodoBoardIcons::calendarCheck() {
    return u"<path d=\"M8 3v3M16 3v3M3.5 9.5h17\"/><rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" rx=\"3.4\"/>"
           "<path d=\"M8.6 14.2l2.4 2.4 4.6-4.8\"/>"_s;
}
QString TodoBoardIcons::boardColumns() { return u"<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"3\"/><path d=\"M9 4v16M15 4v16\"/>"_s; }
QString TodoBoardIcons::chevronBack() { return u"<path d=\"m15 18-6-6 6-6\"/>"_s; }
QString TodoBoardIcons::chevronForward() { return u"<path d=\"m9 18 6-6-6-6\"/>"_s; }

QString TodoBoardRules::weekdayChar(const QDate& day) {
    static const QString chars = u"一二三四五六日"_s;
    const int w = day.dayOfWeek();
    // An invalid date has weekday 0 and gives an empty text instead of an index of -1.
    return w >= 1 && w <= 7 ? QString(chars[w - 1]) : QString();
}

QString TodoBoardRules::dayChip(const QDate& day, const QDate& today) {
    if (day == today) return u"今天 · %1月%2日"_s.arg(day.month()).arg(day.day());
    return u"%1年%2月%3日"_s.arg(day.year()).arg(day.month()).arg(day.day());
}

QString TodoBoardRules::footer(const QDate& day, const QDate& today) {
    if (day == today) return {};
    return u"正在查看 %1 月 %2 日 的记录"_s.arg(day.month()).arg(day.day());
}

QString TodoBoardRules::autoReviewLine(bool enabled, const QString& time) {
    return enabled ? u"每天 "_s + time + u" 自动总结"_s : u"自动复盘未开启"_s;
}

int TodoBoardRules::focusMinutesOn(const QList<PomoSession>& sessions, const QDate& day) {
    int sum = 0;
    for (const PomoSession& s : sessions)
        if (dayOf(s.at) == day) sum += s.minutes;
    return sum;
}

TodoBoardRules::TaskFigures TodoBoardRules::taskFigures(const QList<TodoTask>& tasks) {
    TaskFigures f;
    f.n = int(tasks.size());
    for (const TodoTask& t : tasks) {
        // Done wins over doing, so a task with both flags is counted once and done plus doing
        // never exceeds n.
        if (t.done) ++f.done;
        else if (t.doing) ++f.doing;
    }
    // An empty list gives 0 rather than a division by zero. One of three done gives a rate of
    // 0.333, shown as "33%".
    f.rate = f.n == 0 ? 0 : double(f.done) / f.n;
    f.percent = QString::number(qint64(std::round(f.rate * 100))) + u'%';
    f.ratio = u"%1 / %2"_s.arg(f.done).arg(f.n);
    return f;
}

// Each entry appears only when it has something to say, and the order of the blocks is the order
// on screen.
QList<TodoHighlight> TodoBoardRules::highlights(const DayFacts& d) {
    QList<TodoHighlight> out;
    const TaskFigures f = taskFigures(d.tasks);
    if (f.n > 0) {
        QString text = u"完成 %1 / %2 条任务"_s.arg(f.done).arg(f.n);
        if (f.doing >= 1) text += u"，%1 条进行中"_s.arg(f.doing);
        out.append({TodoBoardIcons::checkMark(), text});
    }
    if (f.done > 0) {
        QStringList titles;
        for (const TodoTask& t : d.tasks) {
            if (!t.done) continue;
            titles.append(t.title);
            // Only the first two finished titles are named, in the order of the day's list.
            if (titles.size() == 2) break;
        }
        out.append({TodoBoardIcons::document(), u"做完："_s + titles.join(u"、"_s)});
    }
    if (d.focusMinutes > 0) out.append({TodoBoardIcons::target(), u"专注 %1 分钟"_s.arg(d.focusMinutes)});
    if (d.playMinutes > 0) out.append({TodoBoardIcons::gamepad(), u"小游戏 %1 分钟"_s.arg(d.playMinutes)});
    if (!d.moods.isEmpty()) {
        QStringList labels;
        for (const MoodEntry& m : d.moods) {
            const QString label = MoodKindX::label(m.kind);
            // Labels are listed once each, but the count covers every record: calm, calm, tired
            // shows two labels and 3 次.
            if (!labels.contains(label)) labels.append(label);
        }
        out.append({TodoBoardIcons::face(), u"心情 "_s + labels.join(u"、"_s) + u"（%1 次）"_s.arg(d.moods.size())});
    }
    if (d.isToday)
        out.append({TodoBoardIcons::calendarCheck(),
                    d.checkedIn ? u"已打卡，连续 %1 天"_s.arg(d.checkinStreak) : u"今天还没打卡"_s});
    return out;
}

QDateTime TodoBoardRules::autoReviewDeadline(const QDate& today, const QString& time) {
    // Hour and minute fall back separately: "8" gives 8:30 and "abc:15" gives 21:15. Values are
    // not clamped, so "25:10" lands at 1:10 on the next day.
    const QStringList parts = time.split(u':');
    bool ok = false;
    int hour = parts.value(0).trimmed().toInt(&ok);
    if (!ok) hour = 21;
    int minute = 30;
    if (parts.size() > 1) {
        minute = parts[1].trimmed().toInt(&ok);
        if (!ok) minute = 30;
    }
    return today.startOfDay().addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
}

bool TodoBoardRules::autoReviewDue(bool enabled, const QString& time, const QDateTime& now, bool hasReview) {
    if (!enabled) return false;
    // The deadline itself already counts as due.
    if (now < autoReviewDeadline(dayOf(now), time)) return false;
    return !hasReview;
}

TodoMiniBarsGeometry TodoMiniBarsGeometry::of(const QList<int>& values, double height) {
    TodoMiniBarsGeometry g;
    // Starting at 1 keeps the division below valid for an empty or all-zero list.
    g.max = 1;
    for (int v : values) g.max = std::max(g.max, v);
    // Of the height, 34 is held back and the bars keep at least 6. Height 94 leaves 60, so the
    // values 0, 3 and 6 get heights 3, 30 and 60 and alphas -1, 130 and 255.
    g.barArea = std::max(height - 34, 6.0);
    for (int i = 0; i < values.size(); ++i) {
        const int v = values[i];
        g.heights.append(v == 0 ? 3.0 : v * g.barArea / g.max);
        // A zero is a stub in the line colour, the last bar's too.
        if (v <= 0) g.alphas.append(-1);
        else g.alphas.append(i == values.size() - 1 ? 255 : 130);
    }
    return g;
}

QList<MoodKind> TodoMoodRules::kinds() {
    return {MoodKind::happy, MoodKind::calm, MoodKind::neutral, MoodKind::tired, MoodKind::low, MoodKind::anxious};
}

QDateTime TodoMoodRules::recordTime(const QDate& day, const QDateTime& now) {
    if (day == dayOf(now)) return now;
    // Seconds are dropped for another day: at 14:07:45 the record gets 14:07:00 on that day.
    return QDateTime(day, QTime(now.time().hour(), now.time().minute()));
}

QString TodoMoodRules::sheetDate(const QDate& day) { return u"%1 月 %2 日"_s.arg(day.month()).arg(day.day()); }

QString TodoMoodRules::dialogDate(const QDate& day) {
    return u"%1 年 %2 月 %3 日"_s.arg(day.year()).arg(day.month()).arg(day.day());
}
