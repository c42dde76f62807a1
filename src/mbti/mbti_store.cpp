#include "mbti/mbti_store.h"

#include "services/prefs.h"

ValueNotifier<int>& MbtiStore::changes() {
    static auto* n = new ValueNotifier<int>(0);
    return *n;
}

QCoro::Task<> MbtiStore::clearLocal() {
    co_await Prefs::remove(QStringLiteral("tovra_mbti_history_v1"));
    co_await Prefs::remove(QStringLiteral("tovra_mbti_owner_v1"));
    changes().setValue(changes().value() + 1);
}

QCoro::Task<> MbtiStore::syncFromAccount(std::optional<QString>, bool) { co_return; }
