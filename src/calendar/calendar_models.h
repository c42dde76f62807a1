#pragma once
// Calendar marks (countdowns and anniversaries) and the date rules every
// calendar view, the store and the assistant adapter share. Days are
// calendar days (QDate): counts never depend on the time of day, the time
// zone or daylight-saving shifts.

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "toolkit/ordered_json.h"

// The order matters: marks sort by it and the mark sheet's switch follows it.
enum class CalendarMarkKind { countdown, anniversary };

// "countdown" / "anniversary".
QString calendarMarkKindName(CalendarMarkKind kind);
// "倒数日" / "纪念日".
QString calendarMarkKindLabel(CalendarMarkKind kind);
// Exactly "anniversary" gives anniversary; anything else a countdown.
CalendarMarkKind calendarMarkKindFromName(const QString& name);

struct CalendarMark {
    QString id;     // unique in the store, never empty
    QString title;  // trimmed, never empty
    QDate date;     // countdown: the target day; anniversary: the starting day
    CalendarMarkKind kind = CalendarMarkKind::countdown;
    bool yearly = false;
    QString note;
    qint64 createdAt = 0;  // ms since the epoch, kept across edits

    // {"id","title","date","kind","yearly","note","createdAt"} in that order.
    OrderedJson toJson() const;
    // None when the value is not an object, the id is not a non-empty string,
    // the title is blank or the date does not parse.
    static std::optional<CalendarMark> fromJson(const QJsonValue& value);

    bool operator==(const CalendarMark&) const = default;
};

class CalendarDates {
public:
    // Same year, month and day at local 00:00.
    static QDateTime dayOnly(const QDateTime& t);
    // Whole days from the day of a to the day of b (positive when b is later).
    static int diffDays(const QDate& a, const QDate& b);
    static int diffDays(const QDateTime& a, const QDateTime& b) { return diffDays(a.date(), b.date()); }

    // The day the mark counts to: its own day, or for a yearly countdown its
    // next return on or after today.
    static QDate occurrence(const CalendarMark& mark, const QDate& today);
    // Signed day count: days since an anniversary's start, days until a countdown.
    static int daysFor(const CalendarMark& mark, const QDate& today);
    // Word before the count: 还有 / 今天 / 已经 / 已过.
    static QString unitFor(const CalendarMark& mark, const QDate& today);
    // "就是今天" on the day, else e.g. "还有 12 天".
    static QString labelFor(const CalendarMark& mark, const QDate& today);
    // Whether the mark falls on the day; a yearly 29 February falls on 28
    // February in common years.
    static bool hits(const CalendarMark& mark, const QDate& day);
    // Year number of a yearly anniversary (2020-05-01 gives 6 in 2025); none
    // in its own starting year, before it, or for other marks.
    static std::optional<int> yearCount(const CalendarMark& mark, const QDate& day);

    static QString monthLabel(const QDate& d);  // 2025年3月
    static QString fullDate(const QDate& d);    // 2025年3月5日
    static QString weekday(const QDate& d);     // 周一 .. 周日

    static QDate occurrence(const CalendarMark& mark, const QDateTime& now) { return occurrence(mark, now.date()); }
    static int daysFor(const CalendarMark& mark, const QDateTime& now) { return daysFor(mark, now.date()); }
    static QString unitFor(const CalendarMark& mark, const QDateTime& now) { return unitFor(mark, now.date()); }
    static QString labelFor(const CalendarMark& mark, const QDateTime& now) { return labelFor(mark, now.date()); }
    static bool hits(const CalendarMark& mark, const QDateTime& day) { return hits(mark, day.date()); }
    static std::optional<int> yearCount(const CalendarMark& mark, const QDateTime& day) {
        return yearCount(mark, day.date());
    }
    static QString monthLabel(const QDateTime& t) { return monthLabel(t.date()); }
    static QString fullDate(const QDateTime& t) { return fullDate(t.date()); }
    static QString weekday(const QDateTime& t) { return weekday(t.date()); }
};
