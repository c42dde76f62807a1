#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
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

TEST_F(PrefsTest, CorruptFileIsKeptAsideNotOverwritten) {
    Prefs::resetForTests();
    const QString path = tempPath("broken/tovra.ini");
    QDir().mkpath(tempPath("broken"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray junk("[General]\nvorel_auth_user=\x01\x00\xff\xfe garbage", 40);
    f.write(junk);
    f.close();

    QCoro::waitFor(Prefs::init(path));
    ASSERT_TRUE(Prefs::isReady());
    EXPECT_FALSE(Prefs::getString("vorel_auth_user").has_value());
    const QString aside = Prefs::quarantinedPath();
    ASSERT_FALSE(aside.isEmpty());
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), junk);  // the old bytes are intact
    QCoro::waitFor(Prefs::setString("fresh", QStringLiteral("ok")));
    EXPECT_EQ(Prefs::getString("fresh"), QStringLiteral("ok"));
}
