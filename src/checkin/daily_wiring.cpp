#include "checkin/daily_wiring.h"

#include <QObject>
#include <optional>

#include "calendar/calendar_ai.h"
#include "calendar/calendar_store.h"
#include "checkin/checkin_adapters.h"
#include "checkin/checkin_store.h"
#include "state/app_state.h"

void installDailyServices() {
    CalendarAi::install();

    // Every sign-in (also the one restored at start) syncs the calendar once, forced.
    static std::optional<QString> lastUser;
    QObject::connect(&AppState::instance(), &AppState::changed, &CalendarStore::instance(), [] {
        const std::optional<QString> user = AppState::instance().userName();
        if (user == lastUser) return;
        lastUser = user;
        if (user && !user->isEmpty()) CalendarStore::instance().syncFromAccount(true);
    });

    // The step's watchers attach when the store is first bound: by then the
    // preferences are open, which the mixer restores from.
    auto& checkin = CheckinStore::instance();
    auto* once = new QObject(&checkin);
    QObject::connect(&checkin, &CheckinStore::changed, once, [once, &checkin] {
        static bool attached = false;
        if (attached || !checkin.isBound()) return;
        attached = true;
        CheckinSources sources = checkin.sources();
        sources.planner = new PlannerCheckinSource;
        sources.focus = new FocusCheckinSource;
        sources.ledger = new LedgerCheckinSource;
        sources.mixer = new MixerCheckinSource;
        for (QObject* s : {static_cast<QObject*>(sources.planner), static_cast<QObject*>(sources.focus),
                           static_cast<QObject*>(sources.ledger), static_cast<QObject*>(sources.mixer)})
            s->setParent(&checkin);
        checkin.setSources(sources);
        once->deleteLater();
    });
}
