/*
 * Computes the days of month and week views and the short texts for a day, from the dates and
 * marks passed in. Qt numbers weekdays from Monday 1 to Sunday 7; taking that modulo 7 gives the
 * Sunday-first column used here. cellsFor and weekOf find their first Sunday that way and step one
 * day at a time. The label functions try their sources in order and stop at the first that has
 * something, while dayDetail gathers all it finds.
 */
#include "calendar/calendar_grid.h"

#include "utils/lunar.h"

using namespace Qt::StringLiterals;

namespace CalendarGrid {

QDate monthOf(const QDate& d) { return QDate(d.year(), d.month(), 1); }

// Going to the first day before adding keeps short months from clamping the day: 31 January plus 1
// is 1 February.
QDate shiftMonth(const QDate& month, int delta) { return monthOf(month).addMonths(delta); }

int leadOf(const QDate& month) { return monthOf(month).dayOfWeek() % 7; }

QList<CalDay> cellsFor(const QDate& month) {
    const QDate first = monthOf(month);
    // August 2026 starts on a Saturday, so the lead is 6 and the grid runs from 26 July to 5
    // September. The longest case, 6 + 31 = 37, fits in the 42 cells.
    const QDate start = first.addDays(-leadOf(first));
    QList<CalDay> cells;
    cells.reserve(kCells);
    for (int i = 0; i < kCells; ++i) {
        const QDate d = start.addDays(i);
        cells.append({d.day(), d, d.month() != first.month() || d.year() != first.year()});
    }
    return cells;
}

QDate weekStart(const QDate& day) { return day.addDays(-(day.dayOfWeek() % 7)); }

QList<QDate> weekOf(const QDate& day) {
    const QDate start = weekStart(day);
    QList<QDate> days;
    for (int i = 0; i < 7; ++i) days.append(start.addDays(i));
    return days;
}

const QStringList& weekHeads() {
    static const QStringList heads = {u"日"_s, u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s};
    return heads;
}

QString weekLetter(const QDate& d) { return weekHeads().value(d.dayOfWeek() % 7); }

// Qt's own numbers put Saturday 6 and Sunday 7 side by side, so one comparison covers both.
bool isWeekend(const QDate& d) { return d.dayOfWeek() >= 6; }

QString lunarCellText(const QDate& d) {
    const std::optional<LunarDate> l = lunarOf(d);
    if (!l) return {};
    // Relies on the label ending in a two-character day name.
    return l->day == 1 ? l->label : l->label.right(2);
}

CalendarDayLabel cellLabel(const QDate& d) {
    if (const auto id = festivalIdOf(d)) return {festivalName(*id), CalendarLabelTone::festival};
    if (const auto term = termToday(d)) return {*term, CalendarLabelTone::term};
    const QString lunar = lunarCellText(d);
    if (!lunar.isEmpty()) return {lunar, CalendarLabelTone::lunar};
    return {};
}

QList<CalendarMark> marksOn(const QDate& d, const QList<CalendarMark>& marks) {
    QList<CalendarMark> out;
    for (const auto& m : marks)
        if (CalendarDates::hits(m, d)) out.append(m);
    return out;
}

// A mark's title wins even over a festival; marksOn gives the day's other marks.
CalendarDayLabel weekCellLabel(const QDate& d, const QList<CalendarMark>& marks) {
    for (const auto& m : marks)
        if (CalendarDates::hits(m, d)) return {m.title, CalendarLabelTone::mark};
    return cellLabel(d);
}

QString monthDay(const QDate& d) { return u"%1月%2日"_s.arg(d.month()).arg(d.day()); }

QString dayDetail(const QDate& d) {
    QStringList parts;
    if (const auto l = lunarOf(d)) parts.append(l->label);
    if (const auto term = termToday(d)) parts.append(*term);
    if (const auto id = festivalIdOf(d)) parts.append(festivalName(*id));
    return parts.join(u" · "_s);
}

QString dayTag(const QDate& d) {
    if (const auto id = festivalIdOf(d)) return festivalName(*id);
    if (const auto term = termToday(d)) return *term;
    // The last resort is the weekday, not the lunar day as in cellLabel.
    return weekdayChinese(d);
}

QString todayHeadline(const QDate& d) {
    return u"%1 月 %2 日 · %3"_s.arg(d.month()).arg(d.day()).arg(dayTag(d));
}

}  // namespace CalendarGrid
