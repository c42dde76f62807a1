#pragma once
// The rules of the calendar page: the month on show, the selected day, what
// the grid, the selected-day strip and the marks card show, and what taps
// and keys do. Marks are only read here; the mark sheet writes them.

#include <QDate>
#include <QObject>

#include "calendar/calendar_grid.h"
#include "calendar/calendar_models.h"

class CalendarPageController : public QObject {
    Q_OBJECT
public:
    // The current month, today selected; loads the store without waiting.
    explicit CalendarPageController(QObject* parent = nullptr);

    QDate month() const { return m_month; }
    QDate selected() const { return m_selected; }
    static QDate today();
    bool onCurrentMonth() const;
    QList<CalDay> cells() const { return CalendarGrid::cellsFor(m_month); }

    void shiftMonth(int delta);
    void goToday();
    // A tap on a cell; a day of another month brings that month.
    void selectDay(const QDate& d);
    // Arrow keys: the selection moves by days and the grid follows it.
    void moveSelection(int days);

    // Marks falling on a day, in stored order.
    QList<CalendarMark> marksOn(const QDate& d) const;
    // Every mark, countdowns first, then the nearest.
    QList<CalendarMark> sortedMarks() const;
    int markCount() const;

    // The strip: "12月15日", "周二", whether it is today, the lunar detail,
    // and the titles of the day's marks.
    QString stripDate() const { return CalendarGrid::monthDay(m_selected); }
    QString stripWeekday() const { return CalendarDates::weekday(m_selected); }
    bool selectedIsToday() const { return m_selected == today(); }
    QString stripDetail() const { return CalendarGrid::dayDetail(m_selected); }
    QString stripMarks() const;
    // "3 个日子", empty without marks.
    QString countText() const;

signals:
    // The month or the selection changed.
    void changed();
    // The store's marks changed.
    void marksChanged();

private:
    QDate m_month;
    QDate m_selected;
};
