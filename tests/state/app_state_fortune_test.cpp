/*
 * Exercises the daily fortune draw, the check-in streak that grows with it and the single redraw
 * granted for a bad sign. The centre is one cached string holding day, level, slot and owner: a
 * draw writes it, the getters read it back, and it counts only for the current day and account.
 * Scripted server replies decide whether the server's answer or a local random one is used. Days
 * here are local calendar days, so the tests step through them by fixing the clock. Levels run
 * from 0 to 7, with 6 and 7 as bad signs, and slots from 0 to 5.
 */
#include <QJsonDocument>
#include <ctime>

#include "checkin/checkin_store.h"
#include "state/card_state_fixture.h"
#include "toolkit/clock.h"

using tovra::test::HttpReply;
using tovra::test::HttpRequest;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// A value such as 2026-12-15:3:4:guest means level 3 and slot 4 for the guest. An older form
// without the slot, 2026-12-15:5:guest, is still read.
const QString kFortune = QStringLiteral("tovra_checkin_fortune");

// Tests that leave the clock alone rely on 2026-12-15 being today when they start.
class FortuneTest : public tovra::test::CardStateFixture {
protected:
    static void pinDay(int day) { Clock::setFixed(QDateTime(QDate(2026, 12, day), QTime(10, 0))); }
    static void setFortune(const QString& v) { waitTask(Prefs::setString(kFortune, v)); }
    // A missing key reads as an empty string, so callers can compare or split the result without
    // testing for it.
    static QString fortune() { return Prefs::getString(kFortune).value_or(QString()); }
    // A bad sign for today with its redraw granted.
    void badSignWithRedraw(const QString& owner) {
        // The sign has to be stored before the grant, which is given only for a bad sign of today.
        // Level 6 is the lowest bad one, and the owner must be the current account for the sign to
        // be seen.
        setFortune(QStringLiteral("2026-12-15:6:2:") + owner);
        waitTask(app().grantFortuneTransfer());
        ASSERT_TRUE(app().fortuneTransferReady());
    }
};

// Local time follows the given TZ rule while it lives.
class LocalZone {
public:
    // Members are initialised before the body runs, so the old setting is saved before TZ is
    // overwritten.
    explicit LocalZone(const char* rule) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) {
        qputenv("TZ", rule);
        // The C library keeps the zone it has parsed; tzset makes it read the changed variable.
        tzset();
    }
    ~LocalZone() {
        // qgetenv returns an empty array both for an unset and for an empty variable, so the flag
        // is needed to tell which of the two to restore.
        if (m_had) qputenv("TZ", m_old);
        else qunsetenv("TZ");
        tzset();
    }
    // A copy would restore TZ a second time, possibly while another zone is in force.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

}  // namespace

TEST_F(FortuneTest, StreakCountsConsecutiveCalendarDays) {
    // Days count from 30 November, so 31 is 31 December and 32 is 1 January 2027. That lets a run
    // cross the year without a second date field.
    struct Case { const char* what; QList<int> days; int streak; } cases[] = {
        {"two consecutive days", {14, 15}, 2},
        {"three across the new year", {30, 31, 32}, 3},
        {"a skipped day resets", {13, 15}, 1},
        {"twice on one day", {15, 15}, 1},
    };
    // The 404 forces a local draw, so the streak comes from the local rule alone.
    server.route("POST", "/plenkapi/api/draw", {.status = 404, .body = "{}"});
    for (const auto& c : cases) {
        // Without this, a streak left by one case would run on into the next.
        for (const char* k : {"tovra_checkin_fortune", "tovra_checkin_last", "tovra_checkin_streak"})
            waitTask(Prefs::remove(QString::fromUtf8(k)));
        for (int d : c.days) {
            Clock::setFixed(QDateTime(QDate(2026, 11, 30).addDays(d), QTime(10, 0)));  // d = day of December
            // The draw itself records the check-in; no other call is made before the streak is
            // read.
            const int level = waitTask(app().drawFortuneIdx());
            EXPECT_GE(level, 0);
            EXPECT_LE(level, 7);
        }
        EXPECT_EQ(Prefs::getInt(QStringLiteral("tovra_checkin_streak")), c.streak) << c.what;
        EXPECT_EQ(app().checkinStreak(), c.streak) << c.what;
        EXPECT_TRUE(app().checkedInToday()) << c.what;
    }
    // The same day's second draw keeps the cached value.
    const QString before = fortune();
    waitTask(app().drawFortuneIdx());
    // Comparing the whole string covers the slot and the owner as well as the level.
    EXPECT_EQ(fortune(), before);

    // The streak shows through yesterday, then lapses.
    Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    // The last case drew on the 15th with a streak of 1. On the 16th it can still be continued, so
    // it shows although nothing is checked in; on the 17th a whole day has been missed and it
    // reads 0.
    EXPECT_EQ(app().checkinStreak(), 1);
    EXPECT_FALSE(app().checkedInToday());
    Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
    EXPECT_EQ(app().checkinStreak(), 0);
}

TEST_F(FortuneTest, StreakCountsCalendarDaysAcrossDaylightSaving) {
    // POSIX rules, so the test needs no zone database: Berlin changes on the
    // last Sundays of March and October, New York on the second Sunday of
    // March and the first of November.
    const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
    // POSIX counts the offset westwards: EST5 is five hours behind UTC and CET-1 one hour ahead.
    const char* newYork = "EST5EDT,M3.2.0,M11.1.0";
    struct Moment { QDate day; QTime time; };
    // Times near midnight: a day there is 23 or 25 hours long, so "24 hours
    // ago" lands on the wrong date.
    const struct {
        const char* what;
        const char* zone;
        // In Berlin, 28 March 23:30 is 22:30 UTC, and 30 March 00:30 is 22:30 UTC on the 29th.
        // They lie exactly 24 hours apart, yet the 29th is between them. Counting hours would call
        // them neighbours, so the skipped-day case expects 1; with a draw on the 29th the streak
        // is 3.
        QList<Moment> draws;
        int streak;
        Moment later;  // the streak as shown then
        // Equal to the streak if the later moment falls on the day after the last draw, and 0
        // after a longer gap, as from 30 March to 1 April. On the long day the trap is reversed:
        // 24 hours before 25 October 23:30 is 00:30 on that same date.
        int laterStreak;
    } cases[] = {
        {"Berlin, the short day", berlin,
         {{{2026, 3, 28}, {23, 30}}, {{2026, 3, 29}, {23, 30}}, {{2026, 3, 30}, {0, 30}}}, 3, {{2026, 3, 31}, {0, 30}}, 3},
        {"Berlin, shown just after the short day", berlin,
         {{{2026, 3, 28}, {12, 0}}, {{2026, 3, 29}, {12, 0}}}, 2, {{2026, 3, 30}, {0, 30}}, 2},
        {"Berlin, a day skipped 24 hours apart", berlin,
         {{{2026, 3, 28}, {23, 30}}, {{2026, 3, 30}, {0, 30}}}, 1, {{2026, 4, 1}, {0, 30}}, 0},
        {"Berlin, the long day", berlin,
         {{{2026, 10, 24}, {23, 30}}, {{2026, 10, 25}, {23, 30}}, {{2026, 10, 26}, {0, 30}}}, 3, {{2026, 10, 27}, {23, 30}}, 3},
        {"Berlin, shown late on the long day", berlin,
         {{{2026, 10, 23}, {12, 0}}, {{2026, 10, 24}, {12, 0}}}, 2, {{2026, 10, 25}, {23, 30}}, 2},
        {"New York, the short day", newYork,
         {{{2026, 3, 7}, {23, 30}}, {{2026, 3, 8}, {23, 30}}, {{2026, 3, 9}, {0, 30}}}, 3, {{2026, 3, 10}, {0, 30}}, 3},
        {"New York, the long day", newYork,
         {{{2026, 10, 31}, {23, 30}}, {{2026, 11, 1}, {23, 30}}, {{2026, 11, 2}, {0, 30}}}, 3, {{2026, 11, 3}, {23, 30}}, 3},
    };
    server.route("POST", "/plenkapi/api/draw", {.status = 404, .body = "{}"});
    // The store keeps a streak of its own from the days marked in it, so both counts are held to
    // the same expected values.
    CheckinStore& checkins = CheckinStore::instance();
    waitTask(checkins.ensureInit(QStringLiteral("dst")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must exist before the first local QDateTime of the case is built. It goes at the end of
        // each pass, so the next case starts from the original zone.
        const LocalZone zone(c.zone);
        auto at = [](const Moment& m) { return QDateTime(m.day, m.time); };
        // Without a change in between the case would prove nothing.
        ASSERT_NE(at(c.draws.first()).offsetFromUtc(), at(c.later).offsetFromUtc());
        for (const char* k : {"tovra_checkin_fortune", "tovra_checkin_last", "tovra_checkin_streak"})
            waitTask(Prefs::remove(QString::fromUtf8(k)));
        // Cases share dates. A mark on 29 March left from the first two would join the 28th and
        // 30th of the third and turn its streak of 1 into 3.
        waitTask(checkins.clearLocalForDeletedAccount());
        for (const Moment& m : c.draws) {
            Clock::setFixed(at(m));
            waitTask(app().drawFortuneIdx());
            checkins.markDay(Clock::dayKey(m.day));
        }
        // The clock still stands at the last draw here, so this is the streak at the moment of
        // drawing.
        EXPECT_EQ(app().checkinStreak(), c.streak);
        EXPECT_EQ(checkins.streak(), c.streak);
        Clock::setFixed(at(c.later));
        EXPECT_EQ(app().checkinStreak(), c.laterStreak);
        EXPECT_EQ(checkins.streak(), c.laterStreak);
    }
    // The store is a single instance, so the marked days are removed before other tests can meet
    // them.
    waitTask(checkins.clearLocalForDeletedAccount());
}

TEST_F(FortuneTest, ServerDrawIsTakenAndCached) {
    // The slot arrives as a string and the level as a number; the string "4" has to be read as
    // slot 4.
    server.route("POST", "/plenkapi/api/draw", {.body = R"({"idx":3,"slot":"4"})"});
    EXPECT_EQ(waitTask(app().drawFortuneIdx()), 3);
    EXPECT_EQ(fortune(), QStringLiteral("2026-12-15:3:4:guest"));
    EXPECT_EQ(app().todayFortuneIdx(), 3);
    EXPECT_EQ(app().todayFortuneSlot(), 4);
    EXPECT_EQ(server.lastRequest().body, QByteArray(R"({"deviceId":")") + app().gid().toUtf8() + "\"}");

    // Out-of-range answers are no answer: a random level and slot instead.
    server.route("POST", "/plenkapi/api/draw", {.body = R"({"idx":9,"slot":6})"});
    // A new day makes the cached draw lapse, so the server is asked for a fresh one.
    pinDay(16);
    const int level = waitTask(app().drawFortuneIdx());
    EXPECT_GE(level, 0);
    EXPECT_LE(level, 7);
    ASSERT_TRUE(app().todayFortuneSlot());
    // Slot 6 is one past the end, so a random slot from 0 to 5 takes its place.
    EXPECT_LE(*app().todayFortuneSlot(), 5);
}

TEST_F(FortuneTest, CachedDrawFollowsTheServer) {
    // With a draw of today in the cache, the server is asked by GET for the current one and its
    // values win. What it leaves out is kept: a cached 6:3 answered by level 1 without a slot
    // becomes 1:3. A true transfer in the answer marks the redraw as used here too.
    struct Case {
        const char* what;
        const char* cache;
        HttpReply reply;
        int level;
        std::optional<int> slot;  // nullopt: any valid slot
        bool transferUsed;
    } cases[] = {
        {"same level and slot", "2026-12-15:2:3:guest", {.body = R"({"idx":2,"slot":3})"}, 2, 3, false},
        {"same level, no slot from the server", "2026-12-15:2:3:guest", {.body = R"({"idx":2})"}, 2, 3, false},
        {"other level, redrawn elsewhere", "2026-12-15:6:3:guest", {.body = R"({"idx":1,"transfer":true})"}, 1, 3, true},
        {"other slot", "2026-12-15:2:3:guest", {.body = R"({"idx":2,"slot":0})"}, 2, 0, false},
        {"server unreachable", "2026-12-15:2:3:guest", {.dropConnection = true}, 2, 3, false},
        {"old three-part cache gets a slot", "2026-12-15:5:guest", {.status = 404, .body = "{}"}, 5, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The third case sets this mark, and the later ones expect it unset.
        waitTask(Prefs::remove(QStringLiteral("tovra_checkin_transfer_used")));
        setFortune(QString::fromUtf8(c.cache));
        server.route("GET", "/plenkapi/api/draw", c.reply);
        EXPECT_EQ(waitTask(app().drawFortuneIdx()), c.level) << c.what;
        const QStringList parts = fortune().split(':');
        // Four parts are expected even for the old three-part value, so reading it through a draw
        // also rewrites it with a slot. The owner is guest, which adds no colon.
        ASSERT_EQ(parts.size(), 4) << c.what;
        EXPECT_EQ(parts[1].toInt(), c.level) << c.what;
        if (c.slot) EXPECT_EQ(app().todayFortuneSlot(), c.slot) << c.what;
        else EXPECT_TRUE(app().todayFortuneSlot()) << c.what;
        EXPECT_EQ(app().fortuneTransferUsed(), c.transferUsed) << c.what;
    }
    EXPECT_TRUE(server.lastRequest().target.startsWith("/plenkapi/api/draw?deviceId="));
}

TEST_F(FortuneTest, CacheBelongsToItsOwnerAndDay) {
    // The day and the owner decide about the whole value: a wrong one voids level and slot
    // together. Past that, each part stands alone, so slot 9 is dropped while level 5 stays, and a
    // level of x is dropped while slot 2 stays.
    struct Case { const char* cache; std::optional<int> level; std::optional<int> slot; } cases[] = {
        {"2026-12-15:5:guest", 5, std::nullopt},
        {"2026-12-15:5:2:guest", 5, 2},
        {"2026-12-15:5:9:guest", 5, std::nullopt},
        {"2026-12-15:5:2:bob", std::nullopt, std::nullopt},
        {"2026-12-14:5:2:guest", std::nullopt, std::nullopt},
        {"2026-12-15:x:2:guest", std::nullopt, 2},
        {"garbage", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        setFortune(QString::fromUtf8(c.cache));
        EXPECT_EQ(app().todayFortuneIdx(), c.level) << c.cache;
        EXPECT_EQ(app().todayFortuneSlot(), c.slot) << c.cache;
    }
    // An account name with a colon still finds its own draw.
    signIn(QStringLiteral("a:b"));
    // This splits into five parts, so the owner has to be everything after the slot and not merely
    // the last part.
    setFortune(QStringLiteral("2026-12-15:4:1:a:b"));
    EXPECT_EQ(app().todayFortuneIdx(), 4);
    EXPECT_EQ(app().todayFortuneSlot(), 1);
}

TEST_F(FortuneTest, DrawDeviceId) {
    const QString gid = app().gid();
    EXPECT_EQ(app()._drawId(), gid);
    // The plain id is kept for the name guest, even when signed in; another name adds a dash and a
    // suffix, which gives accounts on one device separate draw ids.
    struct Case { const char* name; QString id; } cases[] = {
        {"guest", gid},
        {"abc", gid + QStringLiteral("-7aigaz")},
    };
    for (const auto& c : cases) {
        signIn(QString::fromUtf8(c.name));
        EXPECT_EQ(app()._drawId(), c.id) << c.name;
    }
    // Shows where the expected suffix comes from: 440920331 written in base 36. It checks the two
    // literals against each other and does not call the app.
    EXPECT_EQ(QString::number(440920331, 36), QStringLiteral("7aigaz"));
}

TEST_F(FortuneTest, RedrawOutcomes) {
    // A redraw answer counts only if it carries a level. A 409 leads to asking for today's current
    // draw and taking that. Statuses 404 and 501 or a lost connection redraw locally, while other
    // failures change nothing.
    struct Case {
        const char* what;
        HttpReply reroll;
        HttpReply current;  // today's draw, asked after a 409
        std::optional<int> level;  // nullopt: failed; -1: any good sign
        bool used;
    } cases[] = {
        {"server redraw", {.body = R"({"idx":2,"slot":1})"}, {}, 2, true},
        {"409 takes the current draw", {.status = 409, .body = "{}"}, {.body = R"({"idx":4,"slot":3})"}, 4, true},
        {"409 and no current draw", {.status = 409, .body = "{}"}, {.status = 500, .body = "{}"}, std::nullopt, false},
        {"500 fails", {.status = 500, .body = "{}"}, {}, std::nullopt, false},
        {"answer without a level fails", {.body = "{}"}, {}, std::nullopt, false},
        {"404 redraws locally", {.status = 404, .body = "{}"}, {}, -1, true},
        {"501 redraws locally", {.status = 501, .body = "{}"}, {}, -1, true},
        {"no answer redraws locally", {.dropConnection = true}, {}, -1, true},
    };
    for (const auto& c : cases) {
        // A used mark from the case before would make the grant below fail.
        waitTask(Prefs::remove(QStringLiteral("tovra_checkin_transfer_used")));
        badSignWithRedraw(QStringLiteral("guest"));
        server.route("POST", "/plenkapi/api/draw/reroll", c.reroll);
        server.route("GET", "/plenkapi/api/draw", c.current);
        const auto level = waitTask(app().useFortuneTransfer());
        if (!c.level) {
            EXPECT_FALSE(level) << c.what;
            // A failed redraw must leave the bad sign in place, or the grant that remains would
            // have nothing to replace.
            EXPECT_EQ(fortune(), QStringLiteral("2026-12-15:6:2:guest")) << c.what;
            EXPECT_TRUE(app().fortuneTransferReady()) << c.what << ": the redraw stays for another try";
        } else {
            ASSERT_TRUE(level) << c.what;
            // The -1 of the local cases skips the exact comparison; the check below 6 then stands
            // for a good sign.
            if (*c.level >= 0) EXPECT_EQ(*level, *c.level) << c.what;
            EXPECT_LT(*level, 6) << c.what;
            EXPECT_EQ(app().todayFortuneIdx(), *level) << c.what;
            EXPECT_FALSE(app().fortuneTransferReady()) << c.what;
            EXPECT_FALSE(Prefs::contains(QStringLiteral("tovra_checkin_transfer"))) << c.what;
        }
        EXPECT_EQ(app().fortuneTransferUsed(), c.used) << c.what;
    }
    // Used once: no second redraw today, and no new grant.
    EXPECT_FALSE(waitTask(app().useFortuneTransfer()));
    // Stores a new bad sign, so the refusal below can come only from the used mark and not from a
    // good level.
    setFortune(QStringLiteral("2026-12-15:7:2:guest"));
    waitTask(app().grantFortuneTransfer());
    EXPECT_FALSE(app().fortuneTransferReady());
}

TEST_F(FortuneTest, LocalRedrawNeverGivesABadSign) {
    server.route("POST", "/plenkapi/api/draw/reroll", {.status = 404, .body = "{}"});
    // The local level is random, so one pass proves little. If the eight levels were equally
    // likely, 40 passes without a 6 or 7 would happen about once in 100,000 runs.
    for (int i = 0; i < 40; ++i) {
        waitTask(Prefs::remove(QStringLiteral("tovra_checkin_transfer_used")));
        badSignWithRedraw(QStringLiteral("guest"));
        const auto level = waitTask(app().useFortuneTransfer());
        ASSERT_TRUE(level);
        ASSERT_GE(*level, 0);
        ASSERT_LT(*level, 6);
    }
}

TEST_F(FortuneTest, GrantNeedsABadSign) {
    setFortune(QStringLiteral("2026-12-15:3:2:guest"));
    // Level 3 is a good sign, so the grant writes nothing. The redraw then fails locally, which is
    // why no request may be counted.
    waitTask(app().grantFortuneTransfer());
    EXPECT_FALSE(Prefs::contains(QStringLiteral("tovra_checkin_transfer")));
    EXPECT_FALSE(app().fortuneTransferReady());
    EXPECT_FALSE(waitTask(app().useFortuneTransfer()));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(FortuneTest, ServerStreakOfZeroShowsAndHandsOverTheLocalStreak) {
    // The last check-in was yesterday, so the local streak of 3 is still alive today and worth
    // handing over.
    waitTask(Prefs::setString(QStringLiteral("tovra_checkin_last"), QStringLiteral("2026-12-14")));
    waitTask(Prefs::setInt(QStringLiteral("tovra_checkin_streak"), 3));
    server.route("GET", "/plenkapi/api/checkin/stats", {.body = R"({"streak":0,"checkedInToday":false})"});
    // The delay opens a gap between the stats answer and the result of the handover, in which the
    // local streak can be observed.
    server.route("POST", "/plenkapi/api/checkin", {.body = R"({"streak":4,"checkedInToday":false})", .delayMs = 200});
    waitTask(app().applyQrLogin(QStringLiteral("t"), QJsonObject{{"name", "alice"}}));
    // A server streak of 0 alone might be its starting value, so the stats request must have been
    // seen as well.
    ASSERT_TRUE(waitUntil([&] { return app().serverStreak() == 0 && !requestsTo("/plenkapi/api/checkin/stats").isEmpty(); }));
    tovra::test::spin(30);
    EXPECT_EQ(app().checkinStreak(), 3) << "a server streak of 0 shows the local one";
    EXPECT_FALSE(app().checkedInToday());
    // The stats use the plain device id even when signed in, unlike the draw, which adds the
    // account suffix.
    EXPECT_TRUE(requestsTo("/plenkapi/api/checkin/stats").first().target.endsWith("deviceId=" + app().gid().toUtf8()));

    ASSERT_TRUE(waitUntil([&] { return app().checkinStreak() == 4; })) << "the server's streak once handed over";
    const auto posts = requestsTo("/plenkapi/api/checkin");
    ASSERT_EQ(posts.size(), 1);
    // The handover sends the last day as well as the count.
    EXPECT_EQ(posts.first().body,
              QByteArray(R"({"deviceId":")") + app().gid().toUtf8() + R"(","last":"2026-12-14","streak":3})");
}

TEST_F(FortuneTest, DrawSyncsTheCheckinWhenSignedIn) {
    signIn(QStringLiteral("alice"));
    server.route("POST", "/plenkapi/api/draw", {.body = R"({"idx":1,"slot":1})"});
    server.route("POST", "/plenkapi/api/checkin", {.body = R"({"streak":9,"checkedInToday":true})"});
    server.route("GET", "/plenkapi/api/checkin/stats", {.body = R"({"streak":9,"checkedInToday":true})"});
    EXPECT_EQ(waitTask(app().drawFortuneIdx()), 1);
    EXPECT_EQ(fortune(), QStringLiteral("2026-12-15:1:1:alice"));
    // A local streak would be 1 after this first draw, so 9 shows that the server's value is used.
    EXPECT_EQ(app().checkinStreak(), 9);
    EXPECT_TRUE(app().checkedInToday());
    EXPECT_TRUE(app()._drawId().startsWith(app().gid() + QLatin1Char('-')));
    EXPECT_EQ(requestsTo("/plenkapi/api/draw").first().json().toObject().value("deviceId").toString(), app()._drawId());
    // One draw leads to a single check-in request. The path is matched exactly, so the stats
    // requests are not counted here.
    ASSERT_EQ(requestsTo("/plenkapi/api/checkin").size(), 1);

    // Checked in already: the next sync only reads the stats.
    server.clearRequests();
    // The draw is already cached, but the call still syncs the check-in. As today is recorded,
    // that sync posts nothing.
    waitTask(app().drawFortuneIdx());
    EXPECT_TRUE(requestsTo("/plenkapi/api/checkin").isEmpty());
    EXPECT_EQ(requestsTo("/plenkapi/api/checkin/stats").size(), 1);
}
