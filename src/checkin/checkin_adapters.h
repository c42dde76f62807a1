#pragma once
// The check-in's activity sources over the app's real planner, pomodoro
// timer, ledger and ambient mixer. The community plugs in the same way
// (CheckinCommunitySource) once it exists.

#include "checkin/checkin_sources.h"

class PlannerCheckinSource : public CheckinPlannerSource {
public:
    PlannerCheckinSource();
    QList<CheckinDoneTask> doneTasks() const override;
};

// Says changed() only when the finished sessions change, not on every tick.
class FocusCheckinSource : public CheckinFocusSource {
public:
    FocusCheckinSource();
    QList<CheckinFocusSession> finishedSessions() const override;

private:
    qsizetype m_count = -1;
    qint64 m_last = 0;
};

class LedgerCheckinSource : public CheckinLedgerSource {
public:
    LedgerCheckinSource();
    QList<CheckinLedgerItem> entries() const override;
};

class MixerCheckinSource : public CheckinMixerSource {
public:
    MixerCheckinSource();
    bool playing() const override;
};
