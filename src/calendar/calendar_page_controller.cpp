/*
 * Keeps the month on show and the selected day, and answers the page's questions about them. Each
 * step that moves either one ends in changed(). Marks are not cached: every query reads
 * CalendarStore afresh, and the store's own change signal is passed on as marksChanged().
 */
#include "calendar/calendar_page_controller.h"

#include "calendar/calendar_store.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

CalendarPageController::CalendarPageController(QObject* parent)
    : QObject(parent), m_month(CalendarGrid::monthOf(today())), m_selected(today()) {
    // The load is finished when this call returns, before the connect below, so its first
    // notification is not relayed; later queries read the loaded marks anyway.
    auto task = CalendarStore::instance().ensureInit();
    Q_UNUSED(task);
    connect(&CalendarStore::instance(), &Notifier::changed, this, &CalendarPageController::marksChanged);
}

QDate CalendarPageController::today() { return Clock::today(); }

bool CalendarPageController::onCurrentMonth() const {
    const QDate t = today();
    return m_month.year() == t.year() && m_month.month() == t.month();
}

void CalendarPageController::shiftMonth(int delta) {
    // The selection stays where it was, so the selected day can lie outside the month on show.
    m_month = CalendarGrid::shiftMonth(m_month, delta);
    emit changed();
}

void CalendarPageController::goToday() {
    m_month = CalendarGrid::monthOf(today());
    m_selected = today();
    emit changed();
}

void CalendarPageController::selectDay(const QDate& d) {
    if (!d.isValid()) return;
    m_selected = d;
    if (CalendarGrid::monthOf(d) != m_month) m_month = CalendarGrid::monthOf(d);
    emit changed();
}

// Going through selectDay turns the month too: 31 January plus 1 selects 1 February and shows
// February.
void CalendarPageController::moveSelection(int days) { selectDay(m_selected.addDays(days)); }

QList<CalendarMark> CalendarPageController::marksOn(const QDate& d) const {
    return CalendarGrid::marksOn(d, CalendarStore::instance().marks());
}

QList<CalendarMark> CalendarPageController::sortedMarks() const { return CalendarStore::instance().sorted(Clock::now()); }

int CalendarPageController::markCount() const { return int(CalendarStore::instance().marks().size()); }

QString CalendarPageController::stripMarks() const {
    QStringList titles;
    for (const auto& m : marksOn(m_selected)) titles.append(m.title);
    return titles.join(u" · "_s);
}

QString CalendarPageController::countText() const {
    const int n = markCount();
    return n > 0 ? u"%1 个日子"_s.arg(n) : QString();
}
