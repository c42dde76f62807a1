/*
 * Declares two picker widgets and, at the end, the coroutines that wrap them in a modal route and
 * await the result. picked() and text() read the child controls live, so they give the current
 * choice even before it is confirmed. The accessors hand out children that the widgets own.
 */
#pragma once
// The planner's date and time pickers: a month calendar dialog (weeks from
// Monday, "回到今天") that gives a day, and a sheet with an hour wheel and
// a minute wheel that gives "HH:mm". Nothing comes back when dismissed.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>
#include <optional>

#include "todo/todo_planner_rules.h"

class AccentButton;
class Pressable;
class TovraCalendarGrid;
class TovraTextButton;
class TovraWheelPicker;
class TovraLabel;

class TodoCalendar : public QWidget {
    Q_OBJECT
public:
    explicit TodoCalendar(const TodoPickerRules::DateRange& range, QWidget* parent = nullptr);
    QDate picked() const;
    QDate shownMonth() const;
    void pageMonth(int delta);
    void backToToday();
    QString monthTitle() const;

    TovraCalendarGrid* grid() const { return m_grid; }
    Pressable* previousButton() const { return m_prev; }
    Pressable* nextButton() const { return m_next; }
    TovraTextButton* todayButton() const { return m_today; }
    TovraTextButton* cancelButton() const { return m_cancel; }
    AccentButton* okButton() const { return m_ok; }

private:
    // Copies the grid's shown month into the title; it has to run after the grid has changed.
    void sync();
    TodoPickerRules::DateRange m_range;
    // The child widgets belong to Qt's parent chain once the layouts take them in, so these
    // pointers are for access and must not be deleted by hand.
    TovraCalendarGrid* m_grid = nullptr;
    TovraLabel* m_title = nullptr;
    Pressable* m_prev = nullptr;
    Pressable* m_next = nullptr;
    TovraTextButton* m_today = nullptr;
    TovraTextButton* m_cancel = nullptr;
    AccentButton* m_ok = nullptr;
};

class TodoTimeSheet : public QWidget {
    Q_OBJECT
public:
    explicit TodoTimeSheet(const QString& hm, QWidget* parent = nullptr);
    QString text() const;
    TovraWheelPicker* hourWheel() const { return m_hour; }
    TovraWheelPicker* minuteWheel() const { return m_minute; }
    TovraTextButton* doneButton() const { return m_done; }

private:
    TovraWheelPicker* m_hour = nullptr;
    TovraWheelPicker* m_minute = nullptr;
    TovraTextButton* m_done = nullptr;
};

// With no initial day, the selectable range is worked out from the current time alone.
QCoro::Task<std::optional<QDate>> showTodoDatePicker(const QWidget* context, std::optional<QDate> initial);
QCoro::Task<std::optional<QString>> showTodoTimePicker(const QWidget* context, QString hm);
