/*
 * Adapts four app-wide singletons to the source interfaces the check-in reads. The getters query
 * the singleton on every call and keep no copy of its data, and the list getters turn times into
 * epoch milliseconds. Three constructors pass the singleton's change notice straight on as
 * changed(); the pomodoro one first compares a remembered session count and last time, and stays
 * silent when both are the same.
 */
#include "checkin/checkin_adapters.h"

#include "ledger/ledger_store.h"
#include "todo/todo_store.h"
#include "velmor/pomodoro_state.h"
#include "velmor/quelt_controller.h"

PlannerCheckinSource::PlannerCheckinSource() {
    connect(&TodoStore::instance(), &Notifier::changed, this, &CheckinSource::changed);
}

QList<CheckinDoneTask> PlannerCheckinSource::doneTasks() const {
    QList<CheckinDoneTask> out;
    for (const TodoTask& t : TodoStore::instance().tasks())
        if (t.done && t.doneAt.isValid()) out.append({t.id, t.doneAt.toMSecsSinceEpoch()});
    return out;
}

FocusCheckinSource::FocusCheckinSource() {
    auto& pomodoro = PomodoroState::instance();
    // Runs before the baseline below is read and before the connect, so a notice raised inside
    // this call does not reach the lambda.
    pomodoro.ensureInit();
    m_count = pomodoro.sessions().size();
    m_last = m_count > 0 ? pomodoro.sessions().last().at.toMSecsSinceEpoch() : 0;
    connect(&pomodoro, &Notifier::changed, this, [this] {
        const auto& sessions = PomodoroState::instance().sessions();
        const qint64 last = sessions.isEmpty() ? 0 : sessions.last().at.toMSecsSinceEpoch();
        // With 3 sessions remembered, a notice that still finds 3 and the same last time stops
        // here; a fourth session passes.
        if (sessions.size() == m_count && last == m_last) return;
        m_count = sessions.size();
        m_last = last;
        emit changed();
    });
}

QList<CheckinFocusSession> FocusCheckinSource::finishedSessions() const {
    QList<CheckinFocusSession> out;
    const auto& sessions = PomodoroState::instance().sessions();
    out.reserve(sessions.size());
    for (const PomoSession& s : sessions) out.append({s.at.toMSecsSinceEpoch(), s.minutes});
    return out;
}

LedgerCheckinSource::LedgerCheckinSource() {
    connect(&LedgerStore::instance(), &Notifier::changed, this, &CheckinSource::changed);
}

QList<CheckinLedgerItem> LedgerCheckinSource::entries() const {
    QList<CheckinLedgerItem> out;
    const QList<LedgerEntry> entries = LedgerStore::instance().entries();
    out.reserve(entries.size());
    for (const LedgerEntry& e : entries) out.append({e.id(), e.createdAt().toMSecsSinceEpoch()});
    return out;
}

MixerCheckinSource::MixerCheckinSource() {
    connect(&QueltController::instance(), &Notifier::changed, this, &CheckinSource::changed);
}

bool MixerCheckinSource::playing() const { return QueltController::instance().playing(); }
