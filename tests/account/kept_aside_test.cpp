// What each store cannot read, through the real stores and the real
// preferences database: a bad record stays stored through saves and new runs
// and is listed on the "无法读取的记录" sheet; a whole stored text nothing of
// which reads is kept, told, listed, and given back once the user mends it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <sqlite3.h>

#include "account/unreadable_records.h"
#include "calendar/calendar_store.h"
#include "checkin/checkin_store.h"
#include "kei/kei_store.h"
#include "ledger/ledger_store.h"
#include "mbti/mbti_store.h"
#include "services/notifications.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "todo/todo_store.h"
#include "toolkit/clock.h"
#include "velmor/quelt_fixture.h"

using namespace tovra::test;

namespace {

const QString kFavorites = QueltController::kPrefix + QStringLiteral("favorites");
const QString kGuestDays = CheckinStore::daysKey(QStringLiteral("guest"));

QByteArray favorite(const char* id, const char* name) {
    return QStringLiteral(R"({"id":"%1","name":"%2","tracks":[{"id":"rain","volume":50}],"master":60})").arg(id, name).toUtf8();
}

QByteArray mark(const char* id, const char* title, int day) {
    return QStringLiteral(R"({"id":"%1","title":"%2","date":"2027-01-%3","kind":"countdown","createdAt":1})").arg(id, title).arg(day, 2, 10, QChar('0')).toUtf8();
}

QByteArray history(const QByteArray& item) { return R"({"history":[)" + item + R"(],"updatedAt":5})"; }

// A store as a test drives it: a run opens it, a change saves it (or
// changes nothing, for a store the test cannot change alone).
struct Store {
    std::function<void()> open;
    std::function<int()> count;
    std::function<void()> change;
    int changed = 1;
};

Store ledger() {
    return {[] { waitTask(LedgerStore::instance().ensureInit()); }, [] { return int(LedgerStore::instance().entries().size()); },
            [] { LedgerStore::instance().addEntry(100, QStringLiteral("food"), LedgerKind::expense, QStringLiteral("新的"), Clock::now()); }};
}
Store planner() {
    return {[] { waitTask(TodoStore::instance().ensureInit()); }, [] { return int(TodoStore::instance().tasks().size()); },
            [] { TodoStore::instance().createTask({.title = QStringLiteral("新的")}); }};
}
Store calendar() {
    return {[] { waitTask(CalendarStore::instance().ensureInit()); }, [] { return int(CalendarStore::instance().marks().size()); },
            [] {
                waitTask(CalendarStore::instance().saveMark(
                    {.id = QStringLiteral("new"), .title = QStringLiteral("新的"), .date = QDate(2027, 2, 1), .createdAt = 1}));
            }};
}
Store mbti() {
    return {[] { MbtiStore::load(); }, [] { return int(MbtiStore::load().size()); }, [] { waitTask(MbtiStore::add(MbtiResult{})); }};
}
Store kei() {
    return {[] { KeiStore::load(); }, [] { return int(KeiStore::load().size()); }, [] { waitTask(KeiStore::add(KeiResult{})); }};
}
Store mixer() {
    return {[] { QueltController::instance(); }, [] { return int(QueltController::instance().favorites().size()); },
            [] { QueltController::instance().saveFavorite(QStringLiteral("新的"), false, false); }};
}
Store checkin() {
    return {[] { waitTask(CheckinStore::instance().ensureInit()); }, [] { return int(CheckinStore::instance().entries().size()); },
            [] {}, 0};
}

class KeptAsideTest : public QueltFixture {
protected:
    void SetUp() override {
        QueltFixture::SetUp();
        AppState::instance().resetForTests();
        resetStores();
        Notifications::setToastSink([this](const QString& text, int) { told.append(text); });
    }
    void TearDown() override {
        Notifications::setToastSink(nullptr);
        waitUntilQuiet();
        resetStores();
        QueltFixture::TearDown();
    }
    static void resetStores() {
        LedgerStore::instance().resetForTests();
        TodoStore::instance().resetForTests();
        CalendarStore::instance().resetForTests();
        MbtiStore::resetForTests();
        KeiStore::resetForTests();
        CheckinStore::instance().resetForTests();
        QueltController::resetForTests();
    }
    // Every write on the disk, then a new run of the app over the same file.
    void newRun() {
        waitUntilQuiet();
        waitTask(Prefs::flushWrites());
        resetStores();
        Prefs::resetForTests();
        waitTask(Prefs::init(prefsPath()));
    }
    void clean() {
        newRun();
        for (const QString& k : Prefs::keys()) waitTask(Prefs::remove(k));
        for (const QString& doc : {LedgerStore::kPrefKey, TodoStore::kPrefKey, CalendarStore::kPrefKey, MbtiStore::kPrefKey, KeiStore::kPrefKey})
            for (const PrefsKeptRecord& k : Prefs::keptRecords(doc)) waitTask(Prefs::forgetKeptRecord(doc, k.id));
        for (const QString& key : {kFavorites, kGuestDays})
            for (const PrefsKeptRecord& k : Prefs::keptRecords(key)) waitTask(Prefs::forgetKeptRecord(key, k.id));
        newRun();
        told.clear();
    }
    static std::optional<UnreadableRow> rowWith(const QByteArray& text) {
        for (const UnreadableRow& r : UnreadableRecords::rows())
            if (r.record.text == text) return r;
        return std::nullopt;
    }
    // Puts bytes under a key as a damaged file would hold them, past the preferences.
    void storeRaw(const QString& key, const QByteArray& bytes) {
        waitTask(Prefs::setString(key, QStringLiteral("x")));
        waitTask(Prefs::flushWrites());
        Prefs::resetForTests();
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(prefsPath()).constData(), &h), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h, "UPDATE prefs SET value = ? WHERE key = ?", -1, &st, nullptr), SQLITE_OK);
        sqlite3_bind_blob(st, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(st, 2, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(h);
        waitTask(Prefs::init(prefsPath()));
    }

    QStringList told;
};

}  // namespace

// A record a store cannot read costs only itself: the others show, it stays
// stored through the next save and the next run, and the sheet lists it.
TEST_F(KeptAsideTest, EveryStoreKeepsTheRecordsItCannotRead) {
    struct Case {
        const char* name;
        QString key;
        QByteArray text;
        // What the sheet shows of the record kept (empty: the store reads it under an id of its own).
        QByteArray bad;
        Store store;
        int shown;
    };
    const Case cases[] = {
        {"MBTI history, no object", MbtiStore::kPrefKey, history("17"), "17", mbti(), 0},
        {"MBTI history, no id", MbtiStore::kPrefKey, history(R"({"takenAt":5})"), R"({"takenAt":5})", mbti(), 0},
        {"MBTI history, no result", MbtiStore::kPrefKey, history(R"({"id":"bad","takenAt":5,"result":7})"),
         R"({"id":"bad","result":7,"takenAt":5})", mbti(), 0},
        {"kei history, no object", KeiStore::kPrefKey, history(R"("x")"), R"("x")", kei(), 0},
        {"kei history, no id", KeiStore::kPrefKey, history(R"({"takenAt":5})"), R"({"takenAt":5})", kei(), 0},
        {"kei history, no result", KeiStore::kPrefKey, history(R"({"id":"bad","takenAt":5,"result":7})"),
         R"({"id":"bad","result":7,"takenAt":5})", kei(), 0},
        {"mixer favourites, no object", kFavorites, "[" + favorite("a", "午睡") + ",5]", "5", mixer(), 1},
        {"mixer favourites, no name", kFavorites, "[" + favorite("a", "午睡") + R"(,{"id":"b"}])", R"({"id":"b"})", mixer(), 1},
        {"calendar, a repeated id", CalendarStore::kPrefKey,
         R"({"marks":[)" + mark("m", "生日", 1) + "," + mark("m", "纪念日", 2) + R"(],"updatedAt":5})", {}, calendar(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clean();
        waitTask(Prefs::setString(c.key, QString::fromUtf8(c.text)));
        newRun();
        c.store.open();
        EXPECT_EQ(c.store.count(), c.shown);
        if (!c.bad.isEmpty()) {
            EXPECT_TRUE(rowWith(c.bad)) << "not listed";
            EXPECT_EQ(told.size(), 1);
        }
        c.store.change();
        EXPECT_EQ(c.store.count(), c.shown + c.store.changed);
        newRun();
        c.store.open();
        EXPECT_EQ(c.store.count(), c.shown + c.store.changed);
        const QString stored = Prefs::getString(c.key).value_or(QString());
        if (c.bad.isEmpty()) {
            EXPECT_TRUE(stored.contains(QStringLiteral("纪念日"))) << stored.toStdString();
        } else {
            EXPECT_TRUE(rowWith(c.bad)) << "not listed after a save and a new run";
            const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
            const QJsonArray list = doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("history")).toArray();
            EXPECT_TRUE(list.contains(QJsonDocument::fromJson("[" + c.bad + "]").array().first())) << stored.toStdString();
        }
    }
}

// A stored text nothing of which can be read (of an earlier version, of the
// wrong shape, with a bad byte) hides no store silently: the user is told,
// the sheet lists it as it was through saves and new runs, and restoring it
// once mended brings its records back next to the ones made since.
TEST_F(KeptAsideTest, AWholeStoreThatCannotBeReadIsToldListedAndGivenBack) {
    struct Case {
        const char* name;
        QString key;
        QByteArray text;
        // Stored past the preferences, as bytes they cannot read.
        bool raw;
        Store store;
        // The text the user mends it into, and the records it then brings.
        QByteArray mended;
        int brings;
    };
    const QByteArray entry = R"({"id":"e1","kind":"expense","amount":500,"category":"food","note":"","occurredAt":1000,"createdAt":1000,"source":"manual"})";
    const QByteArray task = R"({"id":"t1","title":"旧任务"})";
    const QByteArray ledgerMended = R"({"entries":[)" + entry + R"(],"updatedAt":9})";
    const Case cases[] = {
        {"ledger, entries a map", LedgerStore::kPrefKey, R"({"entries":{"e1":)" + entry + R"(},"updatedAt":9})", false, ledger(), ledgerMended, 1},
        {"ledger, a list", LedgerStore::kPrefKey, "[" + entry + "]", false, ledger(), ledgerMended, 1},
        {"ledger, cut short", LedgerStore::kPrefKey, R"({"entries":[)" + entry, false, ledger(), ledgerMended, 1},
        {"ledger, categories a number", LedgerStore::kPrefKey, R"({"entries":[)" + entry + R"(],"categories":5})", false, ledger(), ledgerMended, 1},
        {"ledger, a bad byte", LedgerStore::kPrefKey, R"({"entries":[)" + entry + "],\"note\":\"\xff\"}", true, ledger(), ledgerMended, 1},
        {"planner, tasks a text", TodoStore::kPrefKey, R"({"tasks":"t1"})", false, planner(), R"({"tasks":[)" + task + "]}", 1},
        {"planner, moods a map", TodoStore::kPrefKey, R"({"tasks":[)" + task + R"(],"moods":{}})", false, planner(), R"({"tasks":[)" + task + "]}", 1},
        {"calendar, marks a map", CalendarStore::kPrefKey, R"({"marks":{"m":)" + mark("m", "生日", 1) + "}}", false, calendar(),
         R"({"marks":[)" + mark("m", "生日", 1) + "]}", 1},
        {"MBTI history, no list", MbtiStore::kPrefKey, R"({"history":{}})", false, mbti(), R"({"history":[]})", 0},
        {"check-in days, no JSON", kGuestDays, R"([{"date":"2026-12-01"})", false, checkin(), R"([{"date":"2026-12-01"}])", 1},
        {"check-in days, no list", kGuestDays, R"({"days":{"date":"2026-12-01"}})", false, checkin(), R"({"days":[{"date":"2026-12-01"}]})", 1},
        {"mixer favourites, no JSON", kFavorites, "[" + favorite("a", "午睡"), false, mixer(), "[" + favorite("a", "午睡") + "]", 1},
        {"mixer favourites, no list", kFavorites, favorite("a", "午睡"), false, mixer(), "[" + favorite("a", "午睡") + "]", 1},
        {"mixer favourites, a bad byte", kFavorites, "[" + favorite("a", "午睡").replace("午睡", "午\xff睡") + "]", true, mixer(), "[" + favorite("a", "午睡") + "]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clean();
        if (c.raw) storeRaw(c.key, c.text);
        else waitTask(Prefs::setString(c.key, QString::fromUtf8(c.text)));
        newRun();
        c.store.open();
        ASSERT_EQ(told.size(), 1) << "not told";
        EXPECT_TRUE(told[0].contains(QStringLiteral("无法读取的记录"))) << told[0].toStdString();
        ASSERT_TRUE(rowWith(c.text)) << "not listed: " << told[0].toStdString() << " " << [] {
            QString all;
            for (const UnreadableRow& r : UnreadableRecords::rows()) all += r.title + u' ' + QString::fromUtf8(r.record.text) + u'\n';
            return all.toStdString();
        }();
        EXPECT_TRUE(rowWith(c.text)->record.whole);
        EXPECT_TRUE(rowWith(c.text)->title.endsWith(QStringLiteral("整份数据"))) << rowWith(c.text)->title.toStdString();

        // A change made meanwhile, a new run: still kept and listed.
        const int before = c.store.count();
        c.store.change();
        newRun();
        c.store.open();
        ASSERT_TRUE(rowWith(c.text)) << "not listed after a save and a new run";

        // Mended and restored: its records join the ones made since, and it is no longer listed.
        const UnreadableRow row = *rowWith(c.text);
        EXPECT_EQ(row.document->restoreUnreadable(row.record, "{"), UnreadableSource::RestoreOutcome::notJson);
        EXPECT_EQ(row.document->restoreUnreadable(row.record, c.mended), UnreadableSource::RestoreOutcome::restored);
        EXPECT_EQ(c.store.count(), before + c.store.changed + c.brings);
        EXPECT_FALSE(rowWith(c.text));
        newRun();
        c.store.open();
        EXPECT_EQ(c.store.count(), before + c.store.changed + c.brings);
        EXPECT_FALSE(rowWith(c.text));
    }
}

// Let go from the sheet, a whole text is gone for good.
TEST_F(KeptAsideTest, AWholeTextLetGoIsGone) {
    for (const auto& [key, store] : {std::pair{LedgerStore::kPrefKey, ledger()}, std::pair{kFavorites, mixer()}, std::pair{kGuestDays, checkin()}}) {
        SCOPED_TRACE(key.toStdString());
        clean();
        waitTask(Prefs::setString(key, QStringLiteral("[1,")));
        newRun();
        store.open();
        ASSERT_TRUE(rowWith("[1,"));
        const UnreadableRow row = *rowWith("[1,");
        EXPECT_TRUE(waitTask(row.document->forgetDamaged(row.record)));
        EXPECT_FALSE(rowWith("[1,"));
        newRun();
        store.open();
        EXPECT_FALSE(rowWith("[1,"));
    }
}
