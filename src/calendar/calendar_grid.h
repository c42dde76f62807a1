#pragma once
// Pure month and week maths of the calendar views: the 42 cells of a month
// grid (weeks start on Sunday), the seven days of a week, and the small
// labels a day shows (festival before term before lunar day). The calendar
// page, the plan tab's today card and the home calendar card share them.
// Every step is a calendar day (QDate), never 24 hours, so daylight-saving
// shifts cannot move a day. Outside the lunar tables a day has no label.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "calendar/calendar_models.h"

// One grid cell: the day number, the day, and whether it lies outside the
// month on show.
struct CalDay {
    int day = 0;
    QDate date;
    bool outside = false;
    bool operator==(const CalDay&) const = default;
};

// What a small day label is, for its colour.
enum class CalendarLabelTone { none, festival, term, lunar, mark };

struct CalendarDayLabel {
    QString text;
    CalendarLabelTone tone = CalendarLabelTone::none;
    bool operator==(const CalendarDayLabel&) const = default;
};

namespace CalendarGrid {

inline constexpr int kCells = 42;

// The first day of d's month.
QDate monthOf(const QDate& d);
// The first day of the month `delta` months from month's.
QDate shiftMonth(const QDate& month, int delta);
// Number of leading cells from the previous month: Sunday 0 .. Saturday 6.
int leadOf(const QDate& month);
// The 42 cells of a month: the tail of the previous month, every day of the
// month, then the next month's first days.
QList<CalDay> cellsFor(const QDate& month);
// The Sunday on or before the day.
QDate weekStart(const QDate& day);
// Sunday .. Saturday of the day's week.
QList<QDate> weekOf(const QDate& day);

// "日", "一" .. "六" by the day's weekday (Sunday first).
QString weekLetter(const QDate& d);
// The seven column heads, Sunday first.
const QStringList& weekHeads();
// Sunday and Saturday heads are drawn in the accent.
bool isWeekend(const QDate& d);

// The lunar day as a cell shows it: the whole label on a lunar month's first
// day ("闰六月初一"), else the day name ("十五"); empty outside the table.
QString lunarCellText(const QDate& d);
// The festival name, else the term of the day, else the lunar day.
CalendarDayLabel cellLabel(const QDate& d);
// The title of the first mark (stored order) falling on the day, else
// cellLabel.
CalendarDayLabel weekCellLabel(const QDate& d, const QList<CalendarMark>& marks);
// The marks falling on the day, in stored order.
QList<CalendarMark> marksOn(const QDate& d, const QList<CalendarMark>& marks);

// "12月15日".
QString monthDay(const QDate& d);
// The whole lunar label, the term of the day and the festival name, those
// present, joined with " · "; empty when none.
QString dayDetail(const QDate& d);
// The festival name of the day, else its term, else its weekday (周二).
QString dayTag(const QDate& d);
// "12 月 15 日 · 周二".
QString todayHeadline(const QDate& d);

}  // namespace CalendarGrid
