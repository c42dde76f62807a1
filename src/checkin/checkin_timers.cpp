/*
 * Runs at most one single-shot QTimer per CheckinTimer value, held in a map that start fills and
 * that cancel or the firing itself clears. Starting cancels first, so a replaced callback does not
 * run.
 */
#include "checkin/checkin_timers.h"

QtCheckinTimers::~QtCheckinTimers() {
    for (QTimer* t : std::as_const(m_timers)) delete t;
}

void QtCheckinTimers::start(CheckinTimer which, std::chrono::milliseconds delay, std::function<void()> fire) {
    cancel(which);
    auto* t = new QTimer;
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    QObject::connect(t, &QTimer::timeout, t, [this, which, t, fire = std::move(fire)] {
        // Forgotten first, so the callback may start this timer again.
        if (m_timers.value(int(which)) == t) m_timers.remove(int(which));
        // Deletion waits for the event loop, because this code still runs inside the timer's own
        // signal.
        t->deleteLater();
        fire();
    });
    t->start(delay);
    m_timers.insert(int(which), t);
}

void QtCheckinTimers::cancel(CheckinTimer which) {
    if (QTimer* t = m_timers.take(int(which))) {
        t->stop();
        t->deleteLater();
    }
}

bool QtCheckinTimers::active(CheckinTimer which) const {
    const QTimer* t = m_timers.value(int(which));
    return t && t->isActive();
}
