#pragma once
// History of the relationship-archetype test as the app state sees it.

#include <QCoro/QCoroTask>
#include <optional>

#include "toolkit/notifier.h"

class KeiStore {
public:
    static ValueNotifier<int>& changes();
    static QCoro::Task<> clearLocal();
    static QCoro::Task<> syncFromAccount(std::optional<QString> account, bool force = false);
};
