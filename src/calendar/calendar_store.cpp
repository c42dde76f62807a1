#include "calendar/calendar_store.h"

#include "services/prefs.h"

CalendarStore& CalendarStore::instance() {
    static auto* s = new CalendarStore;
    return *s;
}

QList<CalendarMark> CalendarStore::todayMarks(const QDate& day) const {
    QList<CalendarMark> out;
    for (const auto& m : m_marks)
        if (CalendarDates::hits(m, day)) out.append(m);
    return out;
}

QCoro::Task<> CalendarStore::syncFromAccount(bool) { co_return; }

QCoro::Task<> CalendarStore::clearLocal() {
    co_await Prefs::setString(QStringLiteral("tovra_calendar_marks_v1"), QString());
    m_marks.clear();
    notify();
}
