#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/prefs.h"
#include "support/app_fixture.h"

using tovra::test::AppFixture;

class PrefsTest : public AppFixture {};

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
    const QByteArray junk("this is not a database\x01\x00\xff\xfe garbage", 40);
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
