#pragma once
// What the check-in's step watchers read of the rest of the app. Each source
// says changed() whenever what it reports may have changed; the store looks
// again and completes today's step when it is satisfied. The app wires the
// real planner, ledger and mixer (daily_wiring); tests use fakes.

#include <QList>
#include <QObject>
#include <QString>

class CheckinSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

struct CheckinDoneTask {
    QString id;
    qint64 doneAt = 0;  // ms since the epoch
};

// The planner: its finished tasks with their done times.
class CheckinPlannerSource : public CheckinSource {
public:
    using CheckinSource::CheckinSource;
    virtual QList<CheckinDoneTask> doneTasks() const = 0;
};

// One finished focus session of the pomodoro timer.
struct CheckinFocusSession {
    qint64 endedAt = 0;  // ms since the epoch
    int minutes = 0;     // how long it ran
};

// The pomodoro timer: the focus sessions it finished.
class CheckinFocusSource : public CheckinSource {
public:
    using CheckinSource::CheckinSource;
    virtual QList<CheckinFocusSession> finishedSessions() const = 0;
};

struct CheckinLedgerItem {
    QString id;
    qint64 createdAt = 0;  // when it was booked, not the day it is for
};

// The ledger: its entries, newest first.
class CheckinLedgerSource : public CheckinSource {
public:
    using CheckinSource::CheckinSource;
    virtual QList<CheckinLedgerItem> entries() const = 0;
};

// The ambient mixer: whether it plays.
class CheckinMixerSource : public CheckinSource {
public:
    using CheckinSource::CheckinSource;
    virtual bool playing() const = 0;
};

// The community: each comment the back end has just accepted.
class CheckinCommunitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void commentCreated(const QString& commentId);
};

// The store's sources; a missing one never completes a step.
struct CheckinSources {
    CheckinPlannerSource* planner = nullptr;
    CheckinFocusSource* focus = nullptr;
    CheckinLedgerSource* ledger = nullptr;
    CheckinMixerSource* mixer = nullptr;
    CheckinCommunitySource* community = nullptr;
};
