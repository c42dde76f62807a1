#pragma once
// The ledger's store as the app state sees it: one document under
// "tovra_ledger_v1" with sign-out clean-up and the account sync entry point.

#include <QCoro/QCoroTask>

#include "toolkit/notifier.h"

class LedgerStore : public Notifier {
    Q_OBJECT
public:
    static LedgerStore& instance();
    QCoro::Task<> ensureInit();
    QCoro::Task<> syncFromAccount(bool force = false);
    QCoro::Task<> clearLocal();
    bool loaded() const { return m_loaded; }

private:
    LedgerStore() = default;
    bool m_loaded = false;
};

// Share intake exists only on phones; on the desktop attaching does nothing.
class LedgerIntake {
public:
    static LedgerIntake& instance();
    void attach() {}
};
