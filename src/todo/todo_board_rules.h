#pragma once
// What the data board, its mini charts, the mood journal and the review
// sheet show, without widgets: the day bar's label, task and focus figures,
// the highlights in their fixed order, the automatic review's deadline, the
// bar geometry of a mini chart and the time a mood record gets.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include "todo/todo_models.h"
#include "velmor/pomodoro_state.h"

struct TodoBoardIcons {
    static QString checkMark();
    static QString document();
    static QString target();
    static QString gamepad();
    static QString face();
    static QString calendarCheck();
    static QString boardColumns();
    static QString chevronBack();
    static QString chevronForward();
};

struct TodoHighlight {
    QString icon;  // path elements on the 24 grid
    QString text;
    bool operator==(const TodoHighlight&) const = default;
};

struct TodoBoardRules {
    // "一" .. "日", Monday first.
    static QString weekdayChar(const QDate& day);
    // "今天 · 12月15日" or "2026年12月14日".
    static QString dayChip(const QDate& day, const QDate& today);
    // "正在查看 12 月 14 日 的记录"; empty on today.
    static QString footer(const QDate& day, const QDate& today);
    // "每天 21:30 自动总结" or "自动复盘未开启".
    static QString autoReviewLine(bool enabled, const QString& time);

    // Minutes of the sessions that ended on that calendar date.
    static int focusMinutesOn(const QList<PomoSession>& sessions, const QDate& day);

    struct TaskFigures {
        int n = 0, done = 0, doing = 0;
        double rate = 0;
        QString percent;  // "33%"
        QString ratio;    // "1 / 3"
    };
    static TaskFigures taskFigures(const QList<TodoTask>& tasks);

    struct DayFacts {
        QList<TodoTask> tasks;  // the day's, in the day's order
        int focusMinutes = 0;
        int playMinutes = 0;
        QList<MoodEntry> moods;  // by time
        bool isToday = false;
        bool checkedIn = false;
        int checkinStreak = 0;
    };
    static QList<TodoHighlight> highlights(const DayFacts& facts);

    // Today at the hour and minute of the text (21 and 30 where they do not
    // read), rolled over as the calendar does.
    static QDateTime autoReviewDeadline(const QDate& today, const QString& time);
    // Whether an attempt made at now writes a review.
    static bool autoReviewDue(bool enabled, const QString& time, const QDateTime& now, bool hasReview);
};

struct TodoMiniBarsGeometry {
    double barArea = 0;
    int max = 1;
    QList<double> heights;
    // 255 for the last bar, 130 for the others, -1 for a zero (the line2 stub).
    QList<int> alphas;
    static TodoMiniBarsGeometry of(const QList<int>& values, double height);
};

struct TodoMoodRules {
    // The six kinds in the sheet's order.
    static QList<MoodKind> kinds();
    // The current time on today; otherwise that day at the current hour and minute.
    static QDateTime recordTime(const QDate& day, const QDateTime& now);
    // "12 月 15 日"
    static QString sheetDate(const QDate& day);
    // "2026 年 12 月 15 日"
    static QString dialogDate(const QDate& day);
};
