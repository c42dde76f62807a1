#pragma once
// The check-in's activity sources over the app's real planner, ledger and
// ambient mixer. The pomodoro timer and the community plug in the same way
// (CheckinFocusSource, CheckinCommunitySource) once they exist.

#include "checkin/checkin_sources.h"

class PlannerCheckinSource : public CheckinPlannerSource {
public:
    PlannerCheckinSource();
    QList<CheckinDoneTask> doneTasks() const override;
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
