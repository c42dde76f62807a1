#include "checkin/checkin_adapters.h"

#include "ledger/ledger_store.h"
#include "todo/todo_store.h"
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
