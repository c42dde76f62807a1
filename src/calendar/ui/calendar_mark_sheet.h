#pragma once
// The mark sheet: the one form that adds, edits and deletes a countdown or
// anniversary, over CalendarMarkForm. It shows the mark as it was when it
// was opened and writes only through the calendar store.

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "calendar/calendar_mark_form.h"
#include "widgets/pressable.h"

class AccentButton;
class TovraField;
class TovraLabel;
class TovraSwitch;

// One segment of the kind switch, tinted in its kind's colour when chosen.
class CalendarKindSegment : public Pressable {
    Q_OBJECT
public:
    CalendarKindSegment(CalendarMarkKind kind, QWidget* parent = nullptr);
    void setChosen(bool on, bool animate);
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override { return QSize(120, 44); }

protected:
    void paintContent(QPainter& p) override;
    bool event(QEvent* e) override;

private:
    CalendarMarkKind m_kind;
    bool m_chosen = false;
    class MotionValue* m_tint;
};

class CalendarMarkSheet : public QWidget {
    Q_OBJECT
public:
    explicit CalendarMarkSheet(std::optional<CalendarMark> mark, std::optional<QDate> day = std::nullopt,
                               QWidget* parent = nullptr);

    CalendarMarkForm& form() { return m_form; }
    TovraLabel* heading() const { return m_heading; }
    Pressable* deleteButton() const { return m_delete; }
    CalendarKindSegment* segment(CalendarMarkKind k) const { return k == CalendarMarkKind::countdown ? m_countdown : m_anniversary; }
    TovraField* titleField() const { return m_title; }
    Pressable* dateRow() const { return m_dateRow; }
    Pressable* yearlyRow() const { return m_yearlyRow; }
    TovraSwitch* yearlySwitch() const { return m_switch; }
    TovraField* noteField() const { return m_note; }
    AccentButton* saveButton() const { return m_save; }

    void save();
    void remove();
    void pickDate();

protected:
    bool event(QEvent* e) override;

private:
    void refresh(bool animate);

    CalendarMarkForm m_form;
    TovraLabel* m_heading = nullptr;
    Pressable* m_delete = nullptr;
    CalendarKindSegment* m_countdown = nullptr;
    CalendarKindSegment* m_anniversary = nullptr;
    TovraField* m_title = nullptr;
    Pressable* m_dateRow = nullptr;
    Pressable* m_yearlyRow = nullptr;
    TovraSwitch* m_switch = nullptr;
    TovraField* m_note = nullptr;
    AccentButton* m_save = nullptr;
    bool m_busy = false;
};

// Opens the sheet for `mark`, or for a new mark (on `day` when given, else
// today); completes when the sheet closes.
QCoro::Task<> showCalendarMarkSheet(const QWidget* context, std::optional<CalendarMark> mark = std::nullopt,
                                    std::optional<QDate> day = std::nullopt);
// "删除「…」？": true only for "删除".
QCoro::Task<bool> confirmCalendarDelete(const QWidget* context, QString question);
