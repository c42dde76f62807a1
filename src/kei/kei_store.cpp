#include "kei/kei_store.h"

#include "services/prefs.h"

ValueNotifier<int>& KeiStore::changes() {
    static auto* n = new ValueNotifier<int>(0);
    return *n;
}

QCoro::Task<> KeiStore::clearLocal() {
    co_await Prefs::remove(QStringLiteral("tovra_kei_history_v1"));
    co_await Prefs::remove(QStringLiteral("tovra_kei_owner_v1"));
    changes().setValue(changes().value() + 1);
}

QCoro::Task<> KeiStore::syncFromAccount(std::optional<QString>, bool) { co_return; }
