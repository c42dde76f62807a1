#pragma once
// The Plan tab's today card: today's date with its festival, term or
// weekday, and the seven days of this week (Sunday first), each with its
// first mark or its lunar information. A tap opens "/calendar". It follows
// the calendar store and re-reads the date on every change.

#include <QDate>
#include <QWidget>

#include "calendar/calendar_grid.h"
#include "widgets/glass_surface.h"

class MotionValue;
class TovraLabel;

// One day of the week strip; today is filled with the accent.
class CalendarWeekCell : public QWidget {
    Q_OBJECT
public:
    explicit CalendarWeekCell(QWidget* parent = nullptr);
    void setDay(const QDate& day, const QDate& today, const CalendarDayLabel& label);
    QDate day() const { return m_day; }
    bool isToday() const { return m_day == m_today; }
    CalendarDayLabel label() const { return m_label; }
    // The accent fill now: 0 plain, 1 today.
    double fill() const;
    QSize sizeHint() const override { return QSize(44, 74); }
    QSize minimumSizeHint() const override { return QSize(30, 74); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QDate m_day, m_today;
    CalendarDayLabel m_label;
    MotionValue* m_fill;
    bool m_placed = false;
};

class CalendarTodayCard : public TovraCard {
    Q_OBJECT
public:
    explicit CalendarTodayCard(QWidget* parent = nullptr);
    QString headline() const;
    QList<CalendarWeekCell*> cells() const { return m_cells; }
    void refresh();

protected:
    void showEvent(QShowEvent* e) override;
    // The Plan tab's slot is as large as the card and would cut a shadow.
    TovraShadows surfaceShadows() const override { return {}; }

private:
    TovraLabel* m_headline = nullptr;
    QList<CalendarWeekCell*> m_cells;
};
