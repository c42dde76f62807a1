/*
 * Checks the play time kept for one day in a single pref, written as the date, a colon and whole
 * seconds. The tests plant or read that raw value and compare it with what the queries for a day
 * return. The clock stands on 2026-12-15 unless a test moves it. Writing under the harness has to
 * be switched on, which the fixture does for the length of a test.
 */
#include <gtest/gtest.h>

#include "games/play_log.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "toolkit/clock.h"

using namespace std::chrono;

namespace {

const QString kKey = QStringLiteral("tovra_play_seconds_v1");

struct PlayLogTest : tovra::test::AppFixture {
    void SetUp() override {
        AppFixture::SetUp();
        PlayLog::setWritesInTestsForTests(true);
    }
    void TearDown() override {
        // The switch is static and outlives the fixture; left on, later tests would write too.
        PlayLog::setWritesInTestsForTests(false);
        AppFixture::TearDown();
    }
    static void store(const QString& v) { QCoro::waitFor(Prefs::setString(kKey, v)); }
    static std::optional<QString> stored() { return Prefs::getString(kKey); }
};

}  // namespace

TEST_F(PlayLogTest, AddsUpTheDayAndRoundsMinutes) {
    const QDateTime now = Clock::now();
    EXPECT_EQ(PlayLog::secondsOn(now), 0);
    EXPECT_EQ(PlayLog::minutesOn(now), 0);
    PlayLog::add(90s);
    PlayLog::add(45s);
    EXPECT_EQ(stored(), QStringLiteral("2026-12-15:135"));
    EXPECT_EQ(PlayLog::secondsOn(now), 135);
    EXPECT_EQ(PlayLog::minutesOn(now), 2);
    // Lets the writes begun by add() finish before store() overwrites the same key.
    QCoro::waitFor(Prefs::flushWrites());

    // Half a minute rounds up: 89 s still gives 1, 90 s gives 2.
    const std::pair<int, int> minutes[] = {{29, 0}, {30, 1}, {89, 1}, {90, 2}, {0, 0}};
    for (auto [seconds, expected] : minutes) {
        store(QStringLiteral("2026-12-15:%1").arg(seconds));
        EXPECT_EQ(PlayLog::minutesOn(now), expected) << seconds;
    }
}

TEST_F(PlayLogTest, OnlyTheLatestDayIsKept) {
    store(QStringLiteral("2026-12-14:600"));
    const QDateTime yesterday = Clock::now().addDays(-1);
    EXPECT_EQ(PlayLog::secondsOn(yesterday), 600);
    EXPECT_EQ(PlayLog::secondsOn(Clock::now()), 0);
    // A new day starts from zero: yesterday's 600 is replaced, not added to.
    PlayLog::add(seconds(20));
    EXPECT_EQ(stored(), QStringLiteral("2026-12-15:20"));
    EXPECT_EQ(PlayLog::secondsOn(yesterday), 0);
    // Months and days are padded; a page closed after midnight counts there.
    Clock::setFixed(QDateTime(QDate(2027, 3, 7), QTime(0, 0, 5)));
    // At 00:00:05 these 61 s began at 23:59:04 the day before, yet they count whole for the new
    // day.
    PlayLog::add(seconds(61));
    EXPECT_EQ(stored(), QStringLiteral("2027-03-07:61"));
}

TEST_F(PlayLogTest, ShortAndNegativeTimesChangeNothing) {
    store(QStringLiteral("2026-12-15:10"));
    PlayLog::add(900ms);
    PlayLog::add(0ms);
    PlayLog::add(-5s);
    EXPECT_EQ(stored(), QStringLiteral("2026-12-15:10"));
    // Adds 1 to the 10. The 900 ms from above is not carried over, or the two would make 2 s and
    // give 12.
    PlayLog::add(1999ms);  // whole seconds only
    EXPECT_EQ(stored(), QStringLiteral("2026-12-15:11"));
}

TEST_F(PlayLogTest, MalformedValuesReadAsZeroAndAreReplaced) {
    for (const QString bad : {QStringLiteral("2026-12-15"), QStringLiteral("2026-12-15:10:5"), QStringLiteral("2026-12-15:ten"),
                              QStringLiteral(""), QStringLiteral("15.12.2026:10")}) {
        store(bad);
        EXPECT_EQ(PlayLog::secondsOn(Clock::now()), 0) << bad.toStdString();
    }
    // The last malformed value is still stored; its 10 is not counted, so the result is 7 and not
    // 17.
    PlayLog::add(7s);
    EXPECT_EQ(stored(), QStringLiteral("2026-12-15:7"));
}

TEST_F(PlayLogTest, NothingIsWrittenUnderTheTestHarness) {
    // Takes back what SetUp switched on.
    PlayLog::setWritesInTestsForTests(false);
    PlayLog::add(120s);
    EXPECT_FALSE(stored());
}
