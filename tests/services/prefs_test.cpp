#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "services/notifications.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "toolkit/ordered_json.h"

using tovra::test::AppFixture;

class PrefsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Notifications::setToastSink([this](const QString& text, int) { toasts.append(text); });
    }
    void TearDown() override {
        Notifications::setToastSink({});
        AppFixture::TearDown();
    }
    // A store of `n` values closed cleanly at `path`.
    static void seed(const QString& path, int n) {
        Prefs::resetForTests();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QCoro::waitFor(Prefs::init(path));
        for (int i = 0; i < n; ++i) Prefs::setString(QStringLiteral("k%1").arg(i, 4, 10, QChar(u'0')), valueOf(i));
        QCoro::waitFor(Prefs::flushWrites());
        Prefs::resetForTests();
    }
    static QString valueOf(int i) { return QStringLiteral("值%1-").arg(i) + QString(150, QChar(u'v')); }
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList toasts;
};

TEST_F(PrefsTest, TypedValuesReachTheDisk) {
    EXPECT_FALSE(Prefs::getString("k").has_value());
    QCoro::waitFor(Prefs::setString("k", QStringLiteral("值 = [x]")));
    EXPECT_TRUE(QCoro::waitFor(Prefs::setInt("n", 1LL << 40)));
    EXPECT_TRUE(QCoro::waitFor(Prefs::setBool("b", true)));
    QStringList list = Prefs::getStringList("absent");
    EXPECT_TRUE(list.isEmpty());
    list << QStringLiteral("one");  // an absent list can be extended and saved
    EXPECT_TRUE(QCoro::waitFor(Prefs::setStringList("l", list)));

    // Read back from a fresh open of the same file: the writes were flushed.
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::getString("k"), QStringLiteral("值 = [x]"));
    EXPECT_EQ(Prefs::getInt("n"), 1LL << 40);
    EXPECT_EQ(Prefs::getInt("missing", 7), 7);
    EXPECT_TRUE(Prefs::getBool("b"));
    EXPECT_EQ(Prefs::getStringList("l"), QStringList{QStringLiteral("one")});
    QCoro::waitFor(Prefs::setString("k", std::nullopt));
    EXPECT_FALSE(Prefs::getString("k").has_value());
    EXPECT_FALSE(Prefs::contains("k"));
}

// A text written as UTF-8 bytes is held so and stored as a text written as
// a QString is: a later version (or this one after a restart) reads it alike.
TEST_F(PrefsTest, ATextWrittenAsUtf8IsStoredAsTheSameText) {
    const QString text = QStringLiteral("{\"entries\":[{\"note\":\"午饭和咖啡 🍜\"}]}");
    EXPECT_TRUE(QCoro::waitFor(Prefs::setUtf8("u", text.toUtf8())));
    EXPECT_TRUE(QCoro::waitFor(Prefs::setString("s", text)));
    ASSERT_TRUE(Prefs::getText("u"));
    EXPECT_TRUE(Prefs::getText("u")->heldAsUtf8());
    EXPECT_EQ(Prefs::getText("u")->toUtf8(), text.toUtf8());
    EXPECT_FALSE(Prefs::getText("s")->heldAsUtf8());
    EXPECT_EQ(Prefs::getString("u"), text);
    EXPECT_EQ(Prefs::getStringList("u"), QStringList{text});
    EXPECT_TRUE(Prefs::holdsText("u"));
    EXPECT_TRUE(QCoro::waitFor(Prefs::setUtf8("empty", QByteArray())));
    EXPECT_FALSE(Prefs::holdsText("empty"));
    EXPECT_TRUE(Prefs::contains("empty"));
    EXPECT_FALSE(Prefs::holdsText("absent"));

    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::getString("u"), text);
    EXPECT_EQ(Prefs::getText("u"), Prefs::getText("s"));
    EXPECT_EQ(Prefs::getString("empty"), QString());
    EXPECT_TRUE(QCoro::waitFor(Prefs::setUtf8("u", std::nullopt)));
    EXPECT_FALSE(Prefs::contains("u"));
}

TEST_F(PrefsTest, ClearAccountDataStopsWhenAsked) {
    for (const auto& k : Prefs::accountKeys()) QCoro::waitFor(Prefs::setString(k, QStringLiteral("v")));
    QCoro::waitFor(Prefs::setString("tovra_checkin_days_v1_alice", QStringLiteral("v")));
    int asked = 0;
    QCoro::waitFor(Prefs::clearAccountData([&] { return ++asked > 3; }));
    const auto& keys = Prefs::accountKeys();
    for (int i = 0; i < keys.size(); ++i) EXPECT_EQ(Prefs::contains(keys[i]), i >= 3) << keys[i].toStdString();
    EXPECT_TRUE(Prefs::contains("tovra_checkin_days_v1_alice"));
}

TEST_F(PrefsTest, ClearAccountDataPrefixesAndSurvivors) {
    const QStringList removed = {"tovra_checkin_days_v1_bob", "tovra_checkin_outbox_v1_", "tovra_checkin_ui_v1_x",
                                 "tovra_checkin_guest_merge_v1_guest", "tovra_checkin_listen_v1_2026-12-15",
                                 "tovra_fortune_step_2026-12-15", "vorel_search_hist", "tovra_ledger_v1"};
    const QStringList kept = {"tovra_checkin_days_bob", "tovra_checkin_day", "vr-theme-mode", "tovra_reduce_motion",
                              "tovra_notifications_enabled", "tovra_glass_variant", "tovra_gid", "tovra_guest_name",
                              "tovra_weather_city"};
    for (const auto& k : removed + kept) QCoro::waitFor(Prefs::setString(k, QStringLiteral("1")));
    QCoro::waitFor(Prefs::clearAccountData());
    for (const auto& k : removed) EXPECT_FALSE(Prefs::contains(k)) << k.toStdString();
    for (const auto& k : kept) EXPECT_TRUE(Prefs::contains(k)) << k.toStdString();
}

TEST_F(PrefsTest, DatabaseThatCannotBeOpenedIsMovedAside) {
    Prefs::resetForTests();
    QDir().mkpath(tempPath("broken"));
    const QString path = tempPath("broken/tovra.db");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    static const char kJunk[] = "this is not a database\x01\x00\xff\xfe garbage";
    const QByteArray junk(kJunk, sizeof kJunk - 1);  // the zero byte inside goes too
    f.write(junk);
    f.close();

    QCoro::waitFor(Prefs::init(path));
    ASSERT_TRUE(Prefs::isReady());
    const QString aside = Prefs::quarantinedPath();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(aside.startsWith(path + ".corrupt-"));
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), junk);  // the old bytes are intact
    QCoro::waitFor(Prefs::setString("fresh", QStringLiteral("ok")));
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(path));
    EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());
    EXPECT_EQ(Prefs::getString("fresh"), QStringLiteral("ok"));
}

// One bad value costs only itself: the rest of the store loads.
TEST_F(PrefsTest, UnreadableValueIsDroppedAlone) {
    QCoro::waitFor(Prefs::setString("tovra_gid", QStringLiteral("abcdefghij")));
    QCoro::waitFor(Prefs::setString("note", QStringLiteral("好")));
    QCoro::waitFor(Prefs::setStringList("list", {QStringLiteral("a")}));
    Prefs::resetForTests();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "poke");
        db.setDatabaseName(prefsPath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        q.prepare("UPDATE prefs SET value = ? WHERE key = 'note'");
        q.addBindValue(QByteArray("\xe5\xa5", 2));  // a character cut in half
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.exec("UPDATE prefs SET value = CAST('[1,2' AS BLOB) WHERE key = 'list'"));
        db.close();
    }
    QSqlDatabase::removeDatabase("poke");
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());
    EXPECT_EQ(Prefs::getString("tovra_gid"), QStringLiteral("abcdefghij"));
    EXPECT_FALSE(Prefs::contains("note"));
    EXPECT_FALSE(Prefs::contains("list"));
}

// A bad value anywhere in the table, in key order or in write order, never
// costs the good values after it.
TEST_F(PrefsTest, GoodValuesAfterAnUnreadableOneStillLoad) {
    struct Bad {
        int kind;
        QByteArray bytes;
    };
    const Bad halfCharacter{0, QByteArray("\xe5\xa5", 2)};
    const Bad brokenList{1, "[1,2"};
    const Bad unknownKind{7, "text"};
    const Bad listOfNumbers{1, "[1,2]"};
    struct Entry {
        const char* key;
        std::optional<Bad> bad;
    };
    // Entries in the order they are written; keys holding "list" are lists.
    const struct {
        const char* name;
        QList<Entry> entries;
    } cases[] = {
        {"bad first in key and write order",
         {{"a_note", halfCharacter}, {"b_gid", {}}, {"c_list", {}}, {"d_theme", {}}}},
        {"bad in the middle", {{"a_gid", {}}, {"m_list", brokenList}, {"x_name", {}}, {"z_list", {}}}},
        {"bad first in key order, written last", {{"z_theme", {}}, {"y_list", {}}, {"a_mode", unknownKind}}},
        {"two bad side by side",
         {{"a_x", {}}, {"b_note", halfCharacter}, {"c_list", listOfNumbers}, {"d_y", {}}, {"e_list", {}}}},
    };
    auto isList = [](const QString& key) { return key.contains(QLatin1String("list")); };
    auto text = [](const QString& key) { return key + QStringLiteral(" 的值"); };
    auto items = [](const QString& key) { return QStringList{key, QStringLiteral("好")}; };
    // Runs f on a connection of the test's own to the file, closed after.
    auto onFile = [](const QString& path, const std::function<void(QSqlDatabase&)>& f) {
        const QString name = QStringLiteral("poke-after-bad");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            f(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tempPath(QStringLiteral("after-bad-%1.db").arg(++serial));
        Prefs::resetForTests();
        QCoro::waitFor(Prefs::init(path));
        for (const Entry& e : c.entries) {
            const QString key = QString::fromLatin1(e.key);
            if (isList(key)) ASSERT_TRUE(QCoro::waitFor(Prefs::setStringList(key, items(key))));
            else QCoro::waitFor(Prefs::setString(key, text(key)));
        }
        Prefs::resetForTests();
        onFile(path, [&](QSqlDatabase& db) {
            for (const Entry& e : c.entries) {
                if (!e.bad) continue;
                QSqlQuery q(db);
                q.prepare("UPDATE prefs SET kind = ?, value = ? WHERE key = ?");
                q.addBindValue(e.bad->kind);
                q.addBindValue(e.bad->bytes);
                q.addBindValue(QString::fromLatin1(e.key));
                ASSERT_TRUE(q.exec());
                ASSERT_EQ(q.numRowsAffected(), 1);
            }
        });

        for (int open = 0; open < 2; ++open) {  // the second start finds the good values still there
            SCOPED_TRACE(open == 0 ? "first start" : "second start");
            Prefs::resetForTests();
            QCoro::waitFor(Prefs::init(path));
            EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());
            for (const Entry& e : c.entries) {
                const QString key = QString::fromLatin1(e.key);
                SCOPED_TRACE(e.key);
                if (e.bad) EXPECT_FALSE(Prefs::contains(key));
                else if (isList(key)) EXPECT_EQ(Prefs::getStringList(key), items(key));
                else EXPECT_EQ(Prefs::getString(key), text(key));
            }
        }
        Prefs::resetForTests();
        // Each bad value's bytes are kept aside, once.
        onFile(path, [&](QSqlDatabase& db) {
            for (const Entry& e : c.entries) {
                if (!e.bad) continue;
                QSqlQuery q(db);
                q.prepare("SELECT kind, CAST(value AS BLOB) FROM prefs_unreadable WHERE key = ?");
                q.addBindValue(QString::fromLatin1(e.key));
                ASSERT_TRUE(q.exec());
                ASSERT_TRUE(q.next()) << e.key;
                EXPECT_EQ(q.value(0).toInt(), e.bad->kind);
                EXPECT_EQ(q.value(1).toByteArray(), e.bad->bytes);
                EXPECT_FALSE(q.next());
            }
        });
    }
}

// The INI file of earlier versions: imported once, kept beside the database,
// and one invalid byte inside a note no longer costs every other setting.
TEST_F(PrefsTest, OldIniFileIsImportedAndKept) {
    Prefs::resetForTests();
    QDir().mkpath(tempPath("old"));
    const QString ini = tempPath("old/tovra.ini");
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("tovra_gid", "k3j9x0aa1b");
        s.setValue("vr-theme-mode", "dark");
        s.setValue("tovra_blocked_users", QStringList{"甲", "乙"});
        s.setValue("tovra_zuzu_persona", "温柔的笔记");
        s.setValue("tovra_game_best", "120");
    }
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    const int at = bytes.indexOf("zuzu_persona=");
    ASSERT_GE(at, 0);
    bytes.insert(at + 14, '\xff');  // one bad byte inside the note
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();

    const QString db = tempPath("old/tovra.db");
    QCoro::waitFor(Prefs::init(db));
    EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());
    EXPECT_EQ(Prefs::getString("tovra_gid"), QStringLiteral("k3j9x0aa1b"));
    EXPECT_EQ(Prefs::getString("vr-theme-mode"), QStringLiteral("dark"));
    EXPECT_EQ(Prefs::getStringList("tovra_blocked_users"), (QStringList{"甲", "乙"}));
    EXPECT_EQ(Prefs::getInt("tovra_game_best"), 120);
    EXPECT_FALSE(Prefs::contains("tovra_zuzu_persona"));
    EXPECT_FALSE(QFile::exists(ini));
    QFile kept(ini + ".imported");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);

    // Imported once: a later start reads the database only.
    QCoro::waitFor(Prefs::setString("vr-theme-mode", QStringLiteral("light")));
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(db));
    EXPECT_EQ(Prefs::getString("vr-theme-mode"), QStringLiteral("light"));
    EXPECT_EQ(Prefs::getString("tovra_gid"), QStringLiteral("k3j9x0aa1b"));
}

// Writes return before the disk has them, land in order, and are whole after a close.
TEST_F(PrefsTest, WritesRunOnTheWriterInOrder) {
    // Each write sleeps far longer than queuing all of them could take on a loaded machine.
    Prefs::setWriteDelayForTests(500);
    const QString big(1 << 20, QChar(u'账'));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i) Prefs::setInt("n", i);
    Prefs::setString("big", big);
    EXPECT_LT(t.elapsed(), 500);  // eleven 500 ms writes did not wait on this thread
    EXPECT_EQ(Prefs::getInt("n"), 9);  // the memory copy has them at once
    Prefs::setWriteDelayForTests(0);
    QCoro::waitFor(Prefs::flushWrites());
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::getInt("n"), 9);
    EXPECT_EQ(Prefs::getString("big")->size(), 1 << 20);
}

namespace {
const char* kExitChildDir = "TOVRA_PREFS_EXIT_DIR";
}

// Runs only as the child of the test below: a slow write still in flight when
// the program ends without closing the preferences.
TEST(PrefsExitChild, EndsWithAWriteInFlight) {
    const QString dir = qEnvironmentVariable(kExitChildDir);
    if (dir.isEmpty()) GTEST_SKIP() << "runs as a child process only";
    QCoro::waitFor(Prefs::init(dir + QStringLiteral("/tovra.db")));
    Prefs::setWriteDelayForTests(200);
    auto pending = Prefs::setString("last", QStringLiteral("写到了"));
    Q_UNUSED(pending);
}

TEST(PrefsExit, AWriteInFlightReachesTheDiskAndTheProgramEndsCleanly) {
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kExitChildDir), dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PrefsExitChild.*")});
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0);

    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(dir.path() + QStringLiteral("/tovra.db")));
    EXPECT_EQ(Prefs::getString("last"), QStringLiteral("写到了"));
    Prefs::resetForTests();
}

// A refused write is not reported as done: it stays in memory, is retried
// and the user hears why, in the store's own words.
TEST_F(PrefsTest, RefusedWritesAreKeptRetriedAndReported) {
    const struct {
        PrefsFault fault;
        const char* notice;
    } cases[] = {
        {PrefsFault::diskFull, "存储空间不足，改动暂未保存"},
        {PrefsFault::busy, "数据文件正被其他程序占用，改动暂未保存"},
        {PrefsFault::readOnly, "数据文件无法写入，改动暂未保存"},
        {PrefsFault::ioError, "写入本机数据失败，改动暂未保存"},
        // A healthy file that a write called corrupt: the integrity check
        // disagrees, so it is an I/O fault and nothing is moved aside.
        {PrefsFault::corrupt, "写入本机数据失败，改动暂未保存"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        toasts.clear();
        ASSERT_TRUE(QCoro::waitFor(Prefs::setString("kept", QStringLiteral("旧"))));
        Prefs::failWritesForTests(c.fault, -1);
        EXPECT_FALSE(QCoro::waitFor(Prefs::setString("kept", QStringLiteral("新"))));
        EXPECT_FALSE(QCoro::waitFor(Prefs::setInt("n", 5)));
        EXPECT_EQ(Prefs::getString("kept"), QStringLiteral("新"));  // the app goes on with it
        EXPECT_EQ(Prefs::health().value().state, PrefsHealth::State::failing);
        EXPECT_EQ(Prefs::health().value().unsaved, 2);
        EXPECT_EQ(toasts, QStringList{QString::fromUtf8(c.notice)});  // once, not per write
        EXPECT_FALSE(QCoro::waitFor(Prefs::retryUnsaved()));
        EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());

        Prefs::failWritesForTests(PrefsFault::none);
        EXPECT_TRUE(QCoro::waitFor(Prefs::retryUnsaved()));
        EXPECT_EQ(Prefs::health().value(), PrefsHealth{});
        EXPECT_EQ(toasts.last(), QStringLiteral("改动已保存"));
        Prefs::resetForTests();
        QCoro::waitFor(Prefs::init(prefsPath()));
        EXPECT_EQ(Prefs::getString("kept"), QStringLiteral("新"));
        EXPECT_EQ(Prefs::getInt("n"), 5);
        EXPECT_EQ(QFileInfo(prefsPath()).dir().entryList({"*.corrupt-*"}, QDir::Files | QDir::Dirs).size(), 0);
    }
}

// One refused write, then the disk takes writes again: the next write that
// succeeds sends what waited, without anyone asking.
TEST_F(PrefsTest, AWriteThatSucceedsSendsWhatWaited) {
    Prefs::failWritesForTests(PrefsFault::diskFull, 1);
    EXPECT_FALSE(QCoro::waitFor(Prefs::setString("a", QStringLiteral("1"))));
    EXPECT_EQ(Prefs::health().value().unsaved, 1);
    EXPECT_TRUE(QCoro::waitFor(Prefs::setString("b", QStringLiteral("2"))));
    EXPECT_TRUE(tovra::test::waitUntil([] { return Prefs::health().value().unsaved == 0; }));
    QCoro::waitFor(Prefs::flushWrites());
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::getString("a"), QStringLiteral("1"));
    EXPECT_EQ(Prefs::getString("b"), QStringLiteral("2"));
}

TEST(PrefsRule, OnlyACorruptFileIsMovedAside) {
    const struct {
        int result;
        bool integrityFailed;
        bool moved;
    } cases[] = {
        {SQLITE_NOTADB, false, true},         {SQLITE_CORRUPT, true, true},        {SQLITE_CORRUPT, false, false},
        {SQLITE_CORRUPT_INDEX, true, true},   {SQLITE_FULL, false, false},         {SQLITE_IOERR, false, false},
        {SQLITE_IOERR_SHORT_READ, false, false}, {SQLITE_BUSY, false, false},     {SQLITE_LOCKED, false, false},
        {SQLITE_READONLY, false, false},      {SQLITE_PERM, false, false},         {SQLITE_CANTOPEN, false, false},
        {SQLITE_AUTH, false, false},          {SQLITE_BUSY, true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Prefs::movesAside(c.result, c.integrityFailed), c.moved) << c.result;
}

// The database can be read but not opened for writing (a read-only file or
// folder): everything is shown, nothing is moved, and the user is told.
TEST_F(PrefsTest, ReadOnlyDatabaseIsReadAndSaidSo) {
    seed(prefsPath(), 3);
    const QByteArray before = bytesOf(prefsPath());
    Prefs::failOpenForTests(PrefsFault::readOnly);
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::getString("k0002"), valueOf(2));
    EXPECT_EQ(Prefs::health().value().state, PrefsHealth::State::readOnly);
    EXPECT_TRUE(toasts.contains(QStringLiteral("数据文件只能读取，改动暂时无法保存到本机")));
    EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());
    EXPECT_EQ(bytesOf(prefsPath()), before);
    EXPECT_FALSE(QCoro::waitFor(Prefs::setString("k0000", QStringLiteral("改"))));
    EXPECT_EQ(Prefs::getString("k0000"), QStringLiteral("改"));
    // Writable again: the retry opens it for writing and sends the change.
    EXPECT_TRUE(QCoro::waitFor(Prefs::retryUnsaved()));
    EXPECT_EQ(Prefs::health().value().state, PrefsHealth::State::ok);
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::getString("k0000"), QStringLiteral("改"));
}

// Files SQLite cannot use as they are. Only the corrupt ones are moved aside,
// and what they still hold is carried into the fresh database.
TEST_F(PrefsTest, WhatHappensToADatabaseSQLiteRefuses) {
    const QString path = tempPath("cases/tovra.db");
    const int n = 400;

    // A journal that is a folder: read as it is, never moved.
    seed(path, n);
    QDir().mkpath(path + "-wal");
    QCoro::waitFor(Prefs::init(path));
    EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());
    EXPECT_EQ(Prefs::getString("k0399"), valueOf(399));
    EXPECT_EQ(Prefs::health().value().state, PrefsHealth::State::readOnly);
    Prefs::resetForTests();
    QDir().rmdir(path + "-wal");

    // Another program holds the write lock: everything is read, writes wait and are retried.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "holder");
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec("BEGIN IMMEDIATE"));
        QCoro::waitFor(Prefs::init(path));
        EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());
        EXPECT_EQ(Prefs::getString("k0000"), valueOf(0));
        EXPECT_FALSE(QCoro::waitFor(Prefs::setString("k0000", QStringLiteral("等"))));
        EXPECT_EQ(Prefs::health().value().fault, PrefsFault::busy);
        ASSERT_TRUE(q.exec("ROLLBACK"));
        EXPECT_TRUE(QCoro::waitFor(Prefs::retryUnsaved()));
        Prefs::resetForTests();
        other.close();
    }
    QSqlDatabase::removeDatabase("holder");

    // An exclusive lock: nothing can be read, so nothing of this run is
    // written over the file, and the file is not moved.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "exclusive");
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec("PRAGMA locking_mode=EXCLUSIVE"));
        ASSERT_TRUE(q.exec("UPDATE prefs SET value = value WHERE key = 'k0001'"));
        QCoro::waitFor(Prefs::init(path));
        EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());
        EXPECT_EQ(Prefs::health().value().state, PrefsHealth::State::unavailable);
        EXPECT_FALSE(QCoro::waitFor(Prefs::setString("k0001", QStringLiteral("空"))));
        Prefs::resetForTests();
        other.close();
    }
    QSqlDatabase::removeDatabase("exclusive");
    QCoro::waitFor(Prefs::init(path));
    EXPECT_EQ(Prefs::getString("k0001"), valueOf(1));
    EXPECT_EQ(Prefs::keys().size(), n);
    Prefs::resetForTests();

    // A damaged page in the middle: SQLite says corrupt, the integrity check
    // agrees; the file goes aside byte for byte and the readable rows come along.
    seed(path, n);
    QByteArray bytes = bytesOf(path);
    const int page = 4096;
    ASSERT_GT(bytes.size(), page * 8);
    // Two pages, so a page of the table is among them whatever the layout.
    const int middle = int(bytes.size() / page / 2) * page;
    for (int i = 0; i < 2 * page; ++i) bytes[middle + i] = char(0xA5);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QCoro::waitFor(Prefs::init(path));
    const QString aside = Prefs::quarantinedPath();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_EQ(bytesOf(aside), bytes);
    const int recovered = int(Prefs::keys().size());
    EXPECT_GT(recovered, n / 2);
    EXPECT_LT(recovered, n);
    EXPECT_TRUE(toasts.contains(QStringLiteral("本机数据文件已损坏：能读出的内容已恢复，原文件已另存一份")));
    EXPECT_TRUE(QCoro::waitFor(Prefs::setString("after", QStringLiteral("好"))));
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(path));
    EXPECT_TRUE(Prefs::quarantinedPath().isEmpty());
    EXPECT_EQ(int(Prefs::keys().size()), recovered + 1);
}

// Removed values leave no readable bytes behind in the database or its log.
TEST_F(PrefsTest, ACheckpointLeavesNothingRemovedInTheFiles) {
    const QByteArray secret = QStringLiteral("甲的私房笔记-7d1f").toUtf8();
    for (int i = 0; i < 50; ++i) Prefs::setString(QStringLiteral("filler%1").arg(i), QString(200, QChar(u'x')));
    QCoro::waitFor(Prefs::setString("tovra_zuzu_persona", QString::fromUtf8(secret)));
    QCoro::waitFor(Prefs::setString("tovra_ledger_v1", QString::fromUtf8(secret).repeated(40)));
    QCoro::waitFor(Prefs::clearAccountData());
    EXPECT_TRUE(QCoro::waitFor(Prefs::checkpoint()));
    for (const QString& file : {prefsPath(), prefsPath() + "-wal"})
        EXPECT_FALSE(bytesOf(file).contains(secret)) << file.toStdString();
    EXPECT_EQ(Prefs::getString("filler3")->size(), 200);
}

// ---- documents kept as one row per record

namespace {

const QList<RecordRows::Member> kRowsTestMembers = {
    {QStringLiteral("entries"), RecordRows::Kind::list},
    {QStringLiteral("plans"), RecordRows::Kind::map},
    {QStringLiteral("flag"), RecordRows::Kind::value},
};

OrderedJson rowsTestDocument(const QByteArray& json) { return OrderedJson::fromJsonValue(QJsonDocument::fromJson(json).object()); }

// Runs SQL on the file, outside the store.
int rowsTestExec(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

qint64 rowsTestCount(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

}  // namespace

// A document goes into rows and comes back as the same text; a change
// writes only the rows it touched, whatever moved around them.
TEST(RecordRowsTest, DocumentsComeBackWholeAndAChangeWritesOnlyItsRows) {
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
        int puts;
        int drops;
    };
    const QByteArray three = R"({"entries":[{"id":"a","n":1},{"id":"b","n":2},{"id":"c","n":3}],"plans":{"x":{"b":1}},"flag":true,"updatedAt":5})";
    const Case cases[] = {
        {"unchanged", three, three, 0, 0},
        {"added first", three, R"({"entries":[{"id":"z","n":0},{"id":"a","n":1},{"id":"b","n":2},{"id":"c","n":3}],"plans":{"x":{"b":1}},"flag":true,"updatedAt":5})", 1, 0},
        {"added between", three, R"({"entries":[{"id":"a","n":1},{"id":"m","n":0},{"id":"b","n":2},{"id":"c","n":3}],"plans":{"x":{"b":1}},"flag":true,"updatedAt":5})", 1, 0},
        {"edited", three, R"({"entries":[{"id":"a","n":1},{"id":"b","n":9},{"id":"c","n":3}],"plans":{"x":{"b":1}},"flag":true,"updatedAt":5})", 1, 0},
        {"deleted", three, R"({"entries":[{"id":"a","n":1},{"id":"c","n":3}],"plans":{"x":{"b":1}},"flag":true,"updatedAt":5})", 0, 1},
        {"moved last to first", three, R"({"entries":[{"id":"c","n":3},{"id":"a","n":1},{"id":"b","n":2}],"plans":{"x":{"b":1}},"flag":true,"updatedAt":5})", 1, 0},
        {"map and value changed", three, R"({"entries":[{"id":"a","n":1},{"id":"b","n":2},{"id":"c","n":3}],"plans":{"x":{"b":2},"y":{}},"flag":false,"updatedAt":5})", 3, 0},
        {"reversed", three, R"({"entries":[{"id":"c","n":3},{"id":"b","n":2},{"id":"a","n":1}],"plans":{"x":{"b":1}},"flag":true,"updatedAt":5})", 2, 0},
        {"records without ids and repeated ids", R"({"entries":[{"id":"a"},7,{"id":"a","n":2},{"n":3}],"updatedAt":1})",
         R"({"entries":[{"id":"a"},7,{"id":"a","n":2},{"n":3},"x"],"updatedAt":1})", 1, 0},
        {"members of another kind stay in the head", R"({"entries":{"not":"a list"},"plans":[1],"other":{"k":[1,2]},"updatedAt":1})",
         R"({"entries":{"not":"a list"},"plans":[1],"other":{"k":[1,3]},"updatedAt":1})", 0, 0},
        {"empty members", R"({"entries":[],"plans":{},"updatedAt":1})", R"({"entries":[{"id":"a"}],"plans":{},"updatedAt":1})", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderedJson before = rowsTestDocument(c.before);
        const OrderedJson after = rowsTestDocument(c.after);
        RecordRows::Stored stored;
        RecordRows::apply(stored, RecordRows::diff(stored, RecordRows::split(before, kRowsTestMembers)));
        EXPECT_EQ(RecordRows::assemble(stored), before.toJson());
        const RecordRows::Change change = RecordRows::diff(stored, RecordRows::split(after, kRowsTestMembers));
        EXPECT_EQ(change.put.size(), c.puts);
        EXPECT_EQ(change.drop.size(), c.drops);
        // Told which entries may differ from their rows, the split writes only
        // those, and the change is the same.
        QSet<QString> differ;
        const OrderedJson* was = before.find(QStringLiteral("entries"));
        const OrderedJson* now = after.find(QStringLiteral("entries"));
        if (now && now->isArray())
            for (const OrderedJson& item : now->items()) {
                const OrderedJson* id = item.isObject() ? item.find(QStringLiteral("id")) : nullptr;
                if (!id || !id->string()) continue;
                bool same = false;
                if (was && was->isArray())
                    for (const OrderedJson& old : was->items())
                        if (old.isObject() && old.find(QStringLiteral("id")) && old.find(QStringLiteral("id"))->toJson() == id->toJson())
                            same = old.toJson() == item.toJson();
                if (!same) differ.insert(*id->string());
            }
        const RecordRows::Known known{.member = QStringLiteral("entries"), .differ = &differ, .stored = &stored};
        const RecordRows::Change told = RecordRows::diff(stored, RecordRows::split(after, kRowsTestMembers, &known));
        EXPECT_EQ(told.head, change.head);
        EXPECT_EQ(told.drop, change.drop);
        ASSERT_EQ(told.put.size(), change.put.size());
        for (qsizetype i = 0; i < change.put.size(); ++i) {
            EXPECT_EQ(told.put[i].slot, change.put[i].slot);
            EXPECT_EQ(told.put[i].ord, change.put[i].ord);
            EXPECT_EQ(told.put[i].bytes, change.put[i].bytes);
            EXPECT_FALSE(told.put[i].asStored);
        }
        RecordRows::apply(stored, change);
        EXPECT_EQ(RecordRows::assemble(stored), after.toJson());
    }
    // Many insertions at one place never mix the order up.
    RecordRows::Stored stored;
    OrderedJson doc = rowsTestDocument(R"({"entries":[{"id":"first"},{"id":"last"}]})");
    QList<QString> ids = {QStringLiteral("first"), QStringLiteral("last")};
    for (int i = 0; i < 120; ++i) {
        ids.insert(1, QStringLiteral("i%1").arg(i));
        OrderedJson list = OrderedJson::array();
        for (const QString& id : ids) list.append(OrderedJson::object({{QStringLiteral("id"), id}}));
        doc = OrderedJson::object({{QStringLiteral("entries"), list}});
        RecordRows::apply(stored, RecordRows::diff(stored, RecordRows::split(doc, kRowsTestMembers)));
    }
    EXPECT_EQ(RecordRows::assemble(stored), doc.toJson());
}

// Rows reach the file, a value under the key and its rows replace each
// other in one commit, and a damaged row costs only its own record: it is
// kept aside with its bytes, once, until the user lets it go.
TEST_F(PrefsTest, RowsReachTheFileAndADamagedRowCostsOnlyItsRecord) {
    const QString key = QStringLiteral("tovra_rows_v1");
    const QByteArray legacy = R"({"entries":[{"id":"old"}],"updatedAt":1})";
    QCoro::waitFor(Prefs::setString(key, QString::fromUtf8(legacy)));
    const OrderedJson doc = rowsTestDocument(R"({"entries":[{"id":"a","t":"一"},{"id":"b","t":"二"},{"id":"c","t":"三"}],"flag":1,"updatedAt":2})");
    EXPECT_TRUE(QCoro::waitFor(Prefs::writeRows(key, RecordRows::diff(Prefs::rows(key), RecordRows::split(doc, kRowsTestMembers)))));
    EXPECT_TRUE(Prefs::holdsRows(key));
    EXPECT_EQ(Prefs::getString(key), doc.toJsonString());
    Prefs::resetForTests();
    // The text of the earlier version went in the same commit.
    EXPECT_EQ(rowsTestCount(prefsPath(), "SELECT count(*) FROM prefs WHERE key = 'tovra_rows_v1'"), 0);
    EXPECT_EQ(rowsTestCount(prefsPath(), "SELECT count(*) FROM records WHERE doc = 'tovra_rows_v1'"), 5);
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::rowsText(key), doc.toJson());
    EXPECT_TRUE(Prefs::keys().contains(key));

    // One flipped byte in one record.
    Prefs::resetForTests();
    ASSERT_EQ(rowsTestExec(prefsPath(), "UPDATE records SET value = CAST('{\"id\":\"b\",\"t\"\x01\"二\"}' AS BLOB) WHERE slot = 'b'"), SQLITE_OK);
    for (int start = 0; start < 2; ++start) {
        QCoro::waitFor(Prefs::init(prefsPath()));
        EXPECT_EQ(Prefs::rowsText(key), QByteArray(R"({"entries":[{"id":"a","t":"一"},{"id":"c","t":"三"}],"flag":1,"updatedAt":2})"));
        const QList<PrefsKeptRecord> kept = Prefs::keptRecords(key);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].slot, QStringLiteral("b"));
        EXPECT_EQ(kept[0].bytes, QByteArray("{\"id\":\"b\",\"t\"\x01\"二\"}"));
        Prefs::resetForTests();
    }
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_TRUE(QCoro::waitFor(Prefs::forgetKeptRecord(key, Prefs::keptRecords(key).at(0).id)));
    EXPECT_TRUE(Prefs::keptRecords(key).isEmpty());

    // A value under the key replaces the rows, in memory and in the file.
    QCoro::waitFor(Prefs::setString(key, QString::fromUtf8(legacy)));
    EXPECT_FALSE(Prefs::holdsRows(key));
    EXPECT_EQ(Prefs::getString(key), QString::fromUtf8(legacy));
    Prefs::resetForTests();
    EXPECT_EQ(rowsTestCount(prefsPath(), "SELECT count(*) FROM records WHERE doc = 'tovra_rows_v1'"), 0);
    EXPECT_EQ(rowsTestCount(prefsPath(), "SELECT count(*) FROM records_aside"), 0);
}

// A refused change of rows stays in memory and the retry writes the whole
// document, so the change that failed is not missing from the file.
TEST_F(PrefsTest, ARefusedRowChangeIsWrittenWholeByTheRetry) {
    const QString key = QStringLiteral("tovra_rows_v1");
    const auto write = [&](const char* json) {
        return QCoro::waitFor(Prefs::writeRows(key, RecordRows::diff(Prefs::rows(key), RecordRows::split(rowsTestDocument(json), kRowsTestMembers))));
    };
    EXPECT_TRUE(write(R"({"entries":[{"id":"a"}],"updatedAt":1})"));
    Prefs::failWritesForTests(PrefsFault::diskFull, 1);
    EXPECT_FALSE(write(R"({"entries":[{"id":"a"},{"id":"b"}],"updatedAt":2})"));
    EXPECT_EQ(Prefs::health().value().state, PrefsHealth::State::failing);
    EXPECT_EQ(Prefs::health().value().unsaved, 1);
    EXPECT_TRUE(toasts.contains(QStringLiteral("存储空间不足，改动暂未保存")));
    // A later change succeeds, but only the retry brings the refused one back.
    EXPECT_TRUE(write(R"({"entries":[{"id":"a"},{"id":"b"},{"id":"c"}],"updatedAt":3})"));
    EXPECT_TRUE(QCoro::waitFor(Prefs::retryUnsaved()));
    EXPECT_EQ(Prefs::health().value().state, PrefsHealth::State::ok);
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(prefsPath()));
    EXPECT_EQ(Prefs::rowsText(key), QByteArray(R"({"entries":[{"id":"a"},{"id":"b"},{"id":"c"}],"updatedAt":3})"));
}

// Many rows are made in runs on workers and joined in the order SQLite gave
// them: damaged rows in several runs and at their borders cost only their
// own records, the documents on either side come back whole, and a document
// whose every row is damaged still holds rows (none readable).
TEST_F(PrefsTest, RowsReadInRunsComeBackAsWrittenWithDamagedOnesKeptAside) {
    struct Case {
        const char* name;
        QList<int> damaged;  // entries of the large document
        bool smallAllDamaged;
    };
    const Case cases[] = {
        {"nothing damaged", {}, false},
        {"one in each run, at the borders", {0, 4094, 4095, 4096, 8190, 8191, 9999}, false},
        {"every row of the small document", {5000}, true},
    };
    const QString large = QStringLiteral("tovra_rows_a");
    const QString middle = QStringLiteral("tovra_rows_b");
    const QString small = QStringLiteral("tovra_rows_c");
    const QByteArray bad = "{\"id\":\"x\",\x01}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::resetForTests();
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(prefsPath() + QLatin1String(suffix));
        QCoro::waitFor(Prefs::init(prefsPath()));
        QByteArray big = R"({"entries":[)";
        QByteArray kept = big;
        for (int i = 0; i < 10000; ++i) {
            const QByteArray item = QStringLiteral(R"({"id":"e%1","n":%2})").arg(i, 5, 10, QChar(u'0')).arg(i).toUtf8();
            big += (i ? "," : "") + item;
            if (!c.damaged.contains(i)) kept += (kept.endsWith('[') ? "" : ",") + item;
        }
        big += R"(],"updatedAt":1})";
        kept += R"(],"updatedAt":1})";
        const auto write = [&](const QString& key, const QByteArray& json) {
            return QCoro::waitFor(Prefs::writeRows(key, RecordRows::diff(Prefs::rows(key), RecordRows::split(rowsTestDocument(json), kRowsTestMembers))));
        };
        const QByteArray middleDoc = R"({"entries":[{"id":"m"}],"plans":{"p":{"b":1}},"updatedAt":2})";
        ASSERT_TRUE(write(large, big));
        ASSERT_TRUE(write(middle, middleDoc));
        ASSERT_TRUE(write(small, R"({"entries":[{"id":"s"}],"updatedAt":3})"));
        Prefs::resetForTests();
        for (int i : c.damaged) {
            const QByteArray sql = "UPDATE records SET value = CAST('" + bad + "' AS BLOB) WHERE doc = 'tovra_rows_a' AND slot = '" +
                                   QStringLiteral("e%1").arg(i, 5, 10, QChar(u'0')).toUtf8() + "'";
            ASSERT_EQ(rowsTestExec(prefsPath(), sql.constData()), SQLITE_OK);
        }
        if (c.smallAllDamaged)
            ASSERT_EQ(rowsTestExec(prefsPath(), "UPDATE records SET value = CAST('[' AS BLOB) WHERE doc = 'tovra_rows_c'"), SQLITE_OK);
        QCoro::waitFor(Prefs::init(prefsPath()));
        EXPECT_EQ(Prefs::rowsText(large), rowsTestDocument(kept).toJson());
        EXPECT_EQ(Prefs::rowsText(middle), rowsTestDocument(middleDoc).toJson());
        const QList<PrefsKeptRecord> aside = Prefs::keptRecords(large);
        ASSERT_EQ(aside.size(), c.damaged.size());
        for (qsizetype i = 0; i < aside.size(); ++i) {
            EXPECT_EQ(aside[i].slot, QStringLiteral("e%1").arg(c.damaged[i], 5, 10, QChar(u'0')));
            EXPECT_EQ(aside[i].bytes, bad);
        }
        EXPECT_TRUE(Prefs::holdsRows(small));
        EXPECT_EQ(Prefs::keptRecords(small).size(), c.smallAllDamaged ? 2 : 0);
        if (c.smallAllDamaged) EXPECT_TRUE(Prefs::rows(small).isEmpty());
        else EXPECT_EQ(Prefs::rowsText(small), QByteArray(R"({"entries":[{"id":"s"}],"updatedAt":3})"));
        EXPECT_EQ(rowsTestCount(prefsPath(), "SELECT count(*) FROM records_aside"), c.damaged.size() + (c.smallAllDamaged ? 2 : 0));
    }
}
