#pragma once
// Shared set-up of the ledger store tests: a fresh store over fresh
// preferences, with its notifications counted.

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include "ledger/ledger_store.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/wait_task.h"

namespace ledger_test {

// Loads read on a worker wait until released (or the end of the scope).
struct LoadHold {
    LoadHold() { SyncedDocumentCore::holdLoadsForTests(true); }
    ~LoadHold() { release(); }
    void release() { SyncedDocumentCore::holdLoadsForTests(false); }
};

class StoreFixture : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        store().resetForTests();
        QObject::connect(&store(), &LedgerStore::changed, &m_ctx, [this] { ++notes; });
    }
    void TearDown() override {
        QObject::disconnect(&store(), nullptr, &m_ctx, nullptr);
        store().resetForTests();
        AppFixture::TearDown();
    }
    static LedgerStore& store() { return LedgerStore::instance(); }
    static void seed(const QByteArray& json) { tovra::test::waitTask(Prefs::setString(LedgerStore::kPrefKey, QString::fromUtf8(json))); }
    // What the preferences hold once the queued writes have landed.
    static QJsonObject stored() {
        tovra::test::waitTask(store().syncedDocument().flushWrites());
        return QJsonDocument::fromJson(Prefs::getString(LedgerStore::kPrefKey).value_or(QString()).toUtf8()).object();
    }
    void init() { tovra::test::waitTask(store().ensureInit()); }

    int notes = 0;
    QObject m_ctx;
};

}  // namespace ledger_test
