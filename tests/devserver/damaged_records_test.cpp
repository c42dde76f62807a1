// A record whose row on this device is damaged, in each synced store, through
// the real back end and the real preferences database: it never counts as
// deleted, neither here nor on the account, and the user restores or
// discards it on the "无法读取的记录" sheet.
#include <QJsonArray>
#include <functional>

#include "services/notifications.h"
#include <sqlite3.h>

#include "account/ui/unreadable_records_sheet.h"
#include "account/unreadable_records.h"
#include "calendar/calendar_store.h"
#include "two_devices.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using namespace two_devices;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

const QByteArray kDamaged = R"({"id": "broken", "amount": )";

struct StoreCase {
    const char* name;
    QString prefKey;
    QString field;
    QString member;
    QString prefix;
    std::function<SyncedDocumentCore&()> doc;
    std::function<void()> init;
    // Adds a record; its id.
    std::function<QString(int n)> add;
    std::function<QStringList()> localIds;
    std::function<QCoro::Task<QJsonValue>()> get;
    // Puts a document on the account, as any device would.
    std::function<QCoro::Task<QJsonObject>(OrderedJson)> save;
};

QList<StoreCase> storeCases() {
    return {
        {"ledger", LedgerStore::kPrefKey, "ledger", "entries", "entry/", [] () -> SyncedDocumentCore& { return LedgerStore::instance().syncedDocument(); },
         [] { waitTask(LedgerStore::instance().ensureInit()); },
         [](int n) {
             Clock::advance(1000);
             return LedgerStore::instance()
                 .addEntry(100 * n, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("第%1笔").arg(n), Clock::now())
                 .id();
         },
         [] {
             QStringList ids;
             for (const LedgerEntry& e : LedgerStore::instance().entries()) ids.append(e.id());
             return ids;
         },
         [] { return Api::ledgerGet(); }, [](OrderedJson d) { return Api::ledgerSave(std::move(d)); }},
        {"planner", TodoStore::kPrefKey, "todo", "tasks", "task/", [] () -> SyncedDocumentCore& { return TodoStore::instance().syncedDocument(); },
         [] { waitTask(TodoStore::instance().ensureInit()); },
         [](int n) {
             Clock::advance(1000);
             return TodoStore::instance().createTask({.title = QStringLiteral("任务%1").arg(n)}).id;
         },
         [] {
             QStringList ids;
             for (const TodoTask& t : TodoStore::instance().tasks()) ids.append(t.id);
             return ids;
         },
         [] { return Api::todoGet(); }, [](OrderedJson d) { return Api::todoSave(std::move(d)); }},
        {"calendar", CalendarStore::kPrefKey, "calendar", "marks", "mark/", [] () -> SyncedDocumentCore& { return CalendarStore::instance().syncedDocument(); },
         [] { waitTask(CalendarStore::instance().ensureInit()); },
         [](int n) {
             Clock::advance(1000);
             CalendarMark m{.id = QStringLiteral("mark-%1").arg(n), .title = QStringLiteral("日子%1").arg(n), .date = QDate(2027, 1, n),
                            .createdAt = Clock::nowMs()};
             waitTask(CalendarStore::instance().saveMark(m));
             return m.id;
         },
         [] {
             QStringList ids;
             for (const CalendarMark& m : CalendarStore::instance().marks()) ids.append(m.id);
             return ids;
         },
         [] { return Api::calendarGet(); }, [](OrderedJson d) { return Api::calendarSave(std::move(d)); }},
    };
}

void damageRow(const QString& db, const QString& doc, const QString& slot, const QByteArray& bytes) {
    Prefs::resetForTests();
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "UPDATE records SET value = ? WHERE doc = ? AND slot = ?", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_blob(st, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    const QByteArray d = doc.toUtf8(), s = slot.toUtf8();
    sqlite3_bind_text(st, 2, d.constData(), int(d.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, s.constData(), int(s.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    EXPECT_EQ(sqlite3_changes(h), 1);
    sqlite3_close(h);
}

}  // namespace

class DamagedRecordsTest : public TwoDevicesFixture {
protected:
    void SetUp() override {
        TwoDevicesFixture::SetUp();
        CalendarStore::instance().resetForTests();
    }
    void TearDown() override {
        Notifications::setToastSink(nullptr);
        CalendarStore::instance().resetForTests();
        TwoDevicesFixture::TearDown();
    }

    std::string serverIds(const StoreCase& c) {
        const QJsonObject reply = waitTask(c.get()).toObject();
        QStringList ids;
        for (const QJsonValue& r : reply.value(c.field).toObject().value(c.member).toArray()) ids.append(r.toObject().value("id").toString());
        return sorted(ids);
    }
    static std::string sorted(QStringList ids) {
        ids.sort();
        return ids.join(QLatin1Char(' ')).toStdString();
    }
    // A new run of the device: signed in, the store loaded and pulled, what it pushes gone up.
    void runDevice(const StoreCase& c, const QString& device) {
        useDevice(device);
        CalendarStore::instance().resetForTests();
        signIn();
        c.init();
        pull(c);
    }
    void pull(const StoreCase& c) {
        const int before = c.doc().pullsHandled();
        waitTask(c.doc().syncFromAccount(true));
        ASSERT_TRUE(waitUntil([&] { return c.doc().pullsHandled() > before; }));
        ASSERT_TRUE(c.doc().pulled());
        ASSERT_TRUE(waitUntil([&] { return !c.doc().pushPending() && !c.doc().hasUnpushedChanges() && !c.doc().pulling(); }));
        waitTask(SyncedDocumentCore::flushAll());
    }
    // A fresh account whose copy holds three records of the store, made on `device`.
    QStringList threeRecords(const StoreCase& c, const QString& device) {
        server.reset();
        startServer({.memory = true, .passwordIterations = 1000});
        useDevice(device);
        CalendarStore::instance().resetForTests();
        waitTask(app().registerAccount({.name = QStringLiteral("损坏的记录"), .password = kPassword, .phone = kPhone}));
        c.init();
        pull(c);
        QStringList ids;
        for (int n = 1; n <= 3; ++n) ids.append(c.add(n));
        EXPECT_TRUE(waitUntil([&] { return serverIds(c) == sorted(ids); }));
        waitTask(SyncedDocumentCore::flushAll());
        return ids;
    }
    // What the app told the user, once listen() has started listening.
    QStringList told;
    void listen() {
        Notifications::setToastSink([this](const QString& text, int) { told.append(text); });
    }
    QList<SyncedUnreadable> damaged(const StoreCase& c) {
        QList<SyncedUnreadable> out;
        for (const SyncedUnreadable& r : c.doc().unreadableRecords())
            if (r.damaged) out.append(r);
        return out;
    }
};

// The damaged record stays on the account through pulls, pushes and new
// runs, and stays listed on the device.
TEST_F(DamagedRecordsTest, ADamagedRowSurvivesSyncsOnBothSides) {
    for (const StoreCase& c : storeCases()) {
        SCOPED_TRACE(c.name);
        const QString device = QStringLiteral("damaged-") + QString::fromUtf8(c.name);
        const QStringList ids = threeRecords(c, device);
        damageRow(homeOf(device) + QStringLiteral("/tovra.db"), c.prefKey, ids[1], kDamaged);

        runDevice(c, device);
        EXPECT_EQ(sorted(c.localIds()), sorted({ids[0], ids[2]}));
        ASSERT_EQ(damaged(c).size(), 1);
        EXPECT_EQ(damaged(c)[0].key, c.prefix + ids[1]);
        EXPECT_EQ(damaged(c)[0].text, kDamaged);
        EXPECT_EQ(serverIds(c), sorted(ids));

        // A change of this device goes up without dropping it.
        const QString added = c.add(4);
        ASSERT_TRUE(waitUntil([&] { return serverIds(c).find(added.toStdString()) != std::string::npos; }));
        EXPECT_EQ(serverIds(c), sorted(ids + QStringList{added}));
        pull(c);
        EXPECT_EQ(serverIds(c), sorted(ids + QStringList{added}));

        // A new run: still kept aside here and whole on the account.
        runDevice(c, device);
        EXPECT_EQ(sorted(c.localIds()), sorted({ids[0], ids[2], added}));
        ASSERT_EQ(damaged(c).size(), 1);
        EXPECT_EQ(serverIds(c), sorted(ids + QStringList{added}));
    }
}

// On the sheet the damaged record offers the account's whole copy: restored,
// it is back in the store and on the account; discarded, it is deleted from
// both and stays gone.
TEST_F(DamagedRecordsTest, TheSheetRestoresOrDiscardsADamagedRecord) {
    const auto sheetRow = [](UnreadableRecordsSheet& sheet, const QString& key, const QString& action) -> std::pair<TovraField*, TovraButton*> {
        const QList<UnreadableRow> rows = UnreadableRecords::rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].record.key != key) continue;
            auto* item = sheet.findChild<QWidget*>(QStringLiteral("unreadable:%1").arg(i));
            if (!item) return {};
            for (auto* b : item->findChildren<TovraButton*>())
                if (b->accessibleName().startsWith(action)) return {item->findChild<TovraField*>(), b};
        }
        return {};
    };
    for (const StoreCase& c : storeCases()) {
        SCOPED_TRACE(c.name);
        const QString device = QStringLiteral("sheet-") + QString::fromUtf8(c.name);
        const QStringList ids = threeRecords(c, device);
        const QString db = homeOf(device) + QStringLiteral("/tovra.db");
        damageRow(db, c.prefKey, ids[0], kDamaged);
        damageRow(db, c.prefKey, ids[2], kDamaged);
        runDevice(c, device);
        ASSERT_EQ(damaged(c).size(), 2);
        {
            UnreadableRecordsSheet sheet;
            auto [field, restore] = sheetRow(sheet, c.prefix + ids[0], QStringLiteral("恢复"));
            ASSERT_TRUE(field && restore);
            EXPECT_TRUE(field->text().contains(ids[0]));
            EXPECT_FALSE(field->text().contains(QStringLiteral("broken")));
            emit restore->activated();
        }
        EXPECT_EQ(sorted(c.localIds()), sorted({ids[0], ids[1]}));
        {
            UnreadableRecordsSheet sheet;
            auto [field, drop] = sheetRow(sheet, c.prefix + ids[2], QStringLiteral("舍弃"));
            ASSERT_TRUE(field && drop);
            emit drop->activated();
            ASSERT_TRUE(waitUntil([&] { return damaged(c).isEmpty(); }));
        }
        ASSERT_TRUE(waitUntil([&] { return serverIds(c) == sorted({ids[0], ids[1]}); }));
        pull(c);
        runDevice(c, device);
        EXPECT_EQ(sorted(c.localIds()), sorted({ids[0], ids[1]}));
        EXPECT_TRUE(c.doc().unreadableRecords().isEmpty());
        EXPECT_EQ(serverIds(c), sorted({ids[0], ids[1]}));
    }
}

// An account's copy whose records are no records (not objects, or without
// ids) is never taken for the account's records nor pushed back, also where
// only some are so: the device keeps its own, the account keeps what it has,
// and the user is told the account's copy could not be read.
TEST_F(DamagedRecordsTest, AnAccountCopyOfUnreadableRecordsIsNeitherTakenNorPushed) {
    struct Reply {
        const char* name;
        // The copy's records; "good" stands for one of the account's own.
        QByteArray records;
        int strays;
        // A device that never met the account, with a record of its own.
        bool fresh = false;
    };
    const Reply replies[] = {
        {"no objects", R"(1,"x",null)", 3},
        {"no ids", R"({"amount":5,"title":"x"},{})", 2},
        {"partly", R"(good,7)", 1},
        {"no objects, fresh device", R"(1,"x",null)", 3, true},
    };
    listen();
    for (const StoreCase& c : storeCases()) {
        for (const Reply& r : replies) {
            SCOPED_TRACE(std::string(c.name) + ", " + r.name);
            const QString device = QStringLiteral("strays-%1-%2").arg(QString::fromUtf8(c.name)).arg(&r - replies);
            const QStringList ids = threeRecords(c, device);
            const QJsonArray accountRecords = waitTask(c.get()).toObject().value(c.field).toObject().value(c.member).toArray();
            QByteArray records = r.records;
            records.replace("good", QJsonDocument(accountRecords.first().toObject()).toJson(QJsonDocument::Compact));
            const QByteArray text = "{\"" + c.member.toUtf8() + "\":[" + records + "],\"updatedAt\":9000000000000}";
            const OrderedJson hostile = OrderedJson::fromJsonValue(QJsonDocument::fromJson(text).object());
            waitTask(c.save(hostile));
            const QJsonValue account = waitTask(c.get()).toObject().value(c.field);
            ASSERT_EQ(account, QJsonDocument::fromJson(text).object());

            QStringList expected = ids;
            if (r.fresh) {
                useDevice(device + QStringLiteral("-fresh"));
                CalendarStore::instance().resetForTests();
                c.init();
                expected = {c.add(9)};
                signIn();
            } else {
                useDevice(device);
                CalendarStore::instance().resetForTests();
                signIn();
                c.init();
            }
            told.clear();
            const int before = c.doc().pullsHandled();
            waitTask(c.doc().syncFromAccount(true));
            ASSERT_TRUE(waitUntil([&] { return c.doc().pullsHandled() > before && !c.doc().pulling(); }));
            EXPECT_EQ(sorted(c.localIds()), sorted(expected));
            EXPECT_FALSE(c.doc().pulled());
            // A change made now stays on the device as well.
            const QString added = c.add(5);
            tovra::test::spin(300);
            EXPECT_EQ(waitTask(c.get()).toObject().value(c.field), account);
            EXPECT_EQ(sorted(c.localIds()), sorted(expected + QStringList{added}));
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told[0], QStringLiteral("账号里的%1有 %2 条记录无法读取（不是完整的记录）：没有采用，也不会上传，这台设备上的%1保持原样")
                                   .arg(c.doc().config().title)
                                   .arg(r.strays));
            waitTask(SyncedDocumentCore::flushAll());
            // And at the next run.
            useDevice(r.fresh ? device + QStringLiteral("-fresh") : device);
            CalendarStore::instance().resetForTests();
            c.init();
            EXPECT_EQ(sorted(c.localIds()), sorted(expected + QStringList{added}));
        }
    }
}
