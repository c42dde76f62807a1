#pragma once
// Two devices of one account against the real back end: each device is its
// own preferences file, keychain and clock offset; switching devices starts
// the process's singletons over as a fresh run of the app would.

#include <QHash>

#include "devserver_fixture.h"
#include "kei/kei_store.h"
#include "ledger/ledger_store.h"
#include "mbti/mbti_store.h"
#include "services/prefs.h"
#include "state/synced_document.h"
#include "todo/todo_store.h"
#include "toolkit/clock.h"

namespace two_devices {

inline const QString kPhone = QStringLiteral("13700000001");
inline const QString kPassword = QStringLiteral("Lantern-Moon-42");

inline QStringList entryIds(const QList<LedgerEntry>& entries) {
    QStringList ids;
    for (const LedgerEntry& e : entries) ids.append(e.id());
    ids.sort();
    return ids;
}

class TwoDevicesFixture : public devserver_test::DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        SyncedDocumentCore::setSyncInTests(true);
        SyncedDocumentCore::setPushDelayForTests(std::chrono::milliseconds(40));
        resetStores();
    }
    void TearDown() override {
        tovra::test::spin(60);
        SyncedDocumentCore::setSyncInTests(false);
        SyncedDocumentCore::setPushDelayForTests(std::nullopt);
        resetStores();
        DevServerFixture::TearDown();
    }
    static LedgerStore& ledger() { return LedgerStore::instance(); }
    static TodoStore& todo() { return TodoStore::instance(); }
    static AppState& app() { return AppState::instance(); }
    static void resetStores() {
        ledger().resetForTests();
        todo().resetForTests();
        MbtiStore::resetForTests();
        KeiStore::resetForTests();
    }

    // A device is its own preferences file and keychain; its clock may run
    // `skewMs` off the other's.
    void useDevice(const QString& name, qint64 skewMs = 0) {
        tovra::test::spin(60);
        resetStores();
        app().resetForTests();
        Prefs::resetForTests();
        tovra::test::waitTask(Prefs::init(tempPath(name + QStringLiteral(".ini"))));
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        Api::setToken({});
        Clock::advance(skewMs - m_skew);
        m_skew = skewMs;
    }
    void pullLedger() { tovra::test::waitTask(ledger().syncFromAccount(true)); }
    void pullTodo() { tovra::test::waitTask(todo().syncFromAccount(true)); }
    void signIn() { tovra::test::waitTask(app().login(kPhone, kPassword)); }
    // The account's copies as the server holds them.
    std::optional<LedgerData> serverLedger() {
        const QJsonObject reply = tovra::test::waitTask(Api::ledgerGet()).toObject();
        return LedgerStore::readDocument(reply.value(QStringLiteral("ledger")).toObject());
    }
    QStringList serverIds() {
        const auto data = serverLedger();
        return data ? entryIds(data->entries) : QStringList();
    }
    std::optional<TodoData> serverTodo() {
        const QJsonObject reply = tovra::test::waitTask(Api::todoGet()).toObject();
        SyncedReadReport report;
        return TodoStore::readDocument(reply.value(QStringLiteral("todo")).toObject(), report);
    }
    LedgerEntry spend(qint64 cents, const QString& note) {
        Clock::advance(1000);
        return ledger().addEntry(cents, QStringLiteral("food"), LedgerKind::expense, note, Clock::now());
    }
    void goOffline() { Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9/plenkapi")); }
    void goOnline() { Api::setBaseUrl(server->baseUrl()); }

private:
    qint64 m_skew = 0;
};

}  // namespace two_devices
