#include "ledger/ledger_store.h"

#include "services/prefs.h"

LedgerStore& LedgerStore::instance() {
    static auto* s = new LedgerStore;
    return *s;
}

LedgerIntake& LedgerIntake::instance() {
    static LedgerIntake i;
    return i;
}

QCoro::Task<> LedgerStore::ensureInit() {
    if (m_loaded) co_return;
    m_loaded = true;
    notify();
}

QCoro::Task<> LedgerStore::syncFromAccount(bool) { co_return; }

QCoro::Task<> LedgerStore::clearLocal() {
    m_loaded = true;
    co_await Prefs::remove(QStringLiteral("tovra_ledger_v1"));
    notify();
}
