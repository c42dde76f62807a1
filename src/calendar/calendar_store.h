#pragma once
// The calendar's marks under "tovra_calendar_marks_v1".

#include <QCoro/QCoroTask>
#include <QList>

#include "calendar/calendar_models.h"
#include "toolkit/notifier.h"

class CalendarStore : public Notifier {
    Q_OBJECT
public:
    static CalendarStore& instance();
    QList<CalendarMark> marks() const { return m_marks; }
    QList<CalendarMark> todayMarks(const QDate& day) const;
    QCoro::Task<> syncFromAccount(bool force = false);
    QCoro::Task<> clearLocal();

private:
    CalendarStore() = default;
    QList<CalendarMark> m_marks;
};
