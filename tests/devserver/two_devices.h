#pragma once
// Two devices of one account against one real back end in memory. Each
// device has a private home (its preferences database, cache and support
// folders), its own keychain and its own clock, the fixture's fixed clock
// moved by the device's skew; switching devices starts the process's
// singletons over as a fresh run of the app would. Sync tests build on the
// helpers below: two devices in step, offline edits, settling a device.

#include <QDir>
#include <QHash>

#include "devserver_fixture.h"
#include "kei/kei_store.h"
#include "ledger/ledger_store.h"
#include "mbti/mbti_store.h"
#include "services/cache_files.h"
#include "services/image_store.h"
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
        SyncedDocumentCore::setWriteDelayForTests(std::chrono::milliseconds(0));
        resetStores();
        CacheFiles::setRootsForTests({}, {});
        ImageStore::resetForTests();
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

    // The folder a device keeps everything in.
    QString homeOf(const QString& name) const { return tempPath(QStringLiteral("homes/") + name); }
    // A device is its own home and keychain; its clock runs `skewMs` off the
    // fixture's.
    void useDevice(const QString& name, qint64 skewMs = 0) {
        tovra::test::spin(60);
        resetStores();
        app().resetForTests();
        Prefs::resetForTests();
        const QString home = homeOf(name);
        ASSERT_TRUE(QDir().mkpath(home));
        CacheFiles::setRootsForTests(home + QStringLiteral("/cache"), home + QStringLiteral("/support"));
        ImageStore::resetForTests();
        tovra::test::waitTask(Prefs::init(home + QStringLiteral("/tovra.db")));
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

    // Device a registers with two entries and two tasks; device b signs in
    // and takes them. Both then know the same copy.
    void twoDevicesInStep() {
        useDevice(a);
        tovra::test::waitTask(
            app().registerAccount({.name = QStringLiteral("两台设备"), .password = kPassword, .phone = kPhone}));
        pullLedger();
        pullTodo();
        e0 = spend(1000, QStringLiteral("早饭"));
        e1 = spend(2000, QStringLiteral("午饭"));
        t0 = todo().createTask({.title = QStringLiteral("买菜")});
        t1 = todo().createTask({.title = QStringLiteral("跑步")});
        ASSERT_TRUE(tovra::test::waitUntil(
            [&] { return serverIds().size() == 2 && serverTodo() && serverTodo()->tasks.size() == 2; }));
        useDevice(b);
        signIn();
        pullLedger();
        pullTodo();
        ASSERT_EQ(ledger().entries().size(), 2);
        ASSERT_EQ(todo().tasks().size(), 2);
    }
    void editEntry(const LedgerEntry& e, const QString& note) {
        Clock::advance(1000);
        for (const LedgerEntry& now : ledger().entries())
            if (now.id() == e.id()) ASSERT_TRUE(ledger().updateEntry(now.copyWith({.note = note})));
    }
    void renameTask(const TodoTask& t, const QString& title) {
        Clock::advance(1000);
        for (TodoTask now : todo().tasks()) {
            if (now.id != t.id) continue;
            now.title = title;
            todo().updateTask(now);
        }
    }
    // Until both stores have nothing left to push.
    void settle() {
        ASSERT_TRUE(tovra::test::waitUntil([&] {
            for (SyncedDocumentCore* d : {&ledger().syncedDocument(), &todo().syncedDocument()})
                if (d->pushPending() || d->hasUnpushedChanges()) return false;
            return true;
        }));
    }
    // Signs the device in again (a new run) and lets both stores sync.
    // Back online only once the device is left, so no push of it slips out late.
    void syncDevice(const QString& name, qint64 skew) {
        useDevice(name, skew);
        goOnline();
        signIn();
        pullLedger();
        pullTodo();
        settle();  // the merged copies go up
    }

    QString a = QStringLiteral("device-a");
    QString b = QStringLiteral("device-b");
    LedgerEntry e0, e1;
    TodoTask t0, t1;

private:
    qint64 m_skew = 0;
};

}  // namespace two_devices
