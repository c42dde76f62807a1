#pragma once
// The local day boundary as a notifier: cards that show "today" follow it,
// so after midnight they show the new day without waiting for a store to
// change. It re-arms itself at most an hour ahead, so a suspended machine or
// a moved clock is caught within the hour.

#include <QDate>
#include <QTimer>

#include "toolkit/notifier.h"

class HomeDayTick : public Notifier {
    Q_OBJECT
public:
    static HomeDayTick& instance();
    QDate day() const { return m_day; }
    // Looks at the clock: notifies when the local day is another one than at
    // the last look, then re-arms the timer.
    void check();
    int msUntilNextLook() const;

private:
    HomeDayTick();
    QTimer m_timer;
    QDate m_day;
};
