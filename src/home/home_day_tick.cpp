/*
 * Remembers the local day and compares it with the clock whenever a single-shot timer fires,
 * arming the next wake on each check.
 */
#include "home/home_day_tick.h"

#include <algorithm>

#include "toolkit/clock.h"

HomeDayTick& HomeDayTick::instance() {
    static HomeDayTick* tick = new HomeDayTick;
    return *tick;
}

HomeDayTick::HomeDayTick() : m_day(Clock::today()) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &HomeDayTick::check);
    m_timer.start(msUntilNextLook());
}

int HomeDayTick::msUntilNextLook() const {
    const QDateTime now = Clock::now();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // A little past midnight, so the clock surely reads the new day.
    const qint64 ms = now.msecsTo(midnight) + 250;
    // At noon this gives the full hour; at 23:59:59 it gives 1250 ms.
    return int(std::clamp<qint64>(ms, 250, 3'600'000));
}

void HomeDayTick::check() {
    const QDate today = Clock::today();
    const bool changed = today != m_day;
    // Stored before the signal goes out, so a listener calling day() gets the new date.
    m_day = today;
    m_timer.start(msUntilNextLook());
    if (changed) emit this->changed();
}
