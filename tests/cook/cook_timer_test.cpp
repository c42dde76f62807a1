/*
 * Drives the cooking timer with a clock moved by hand, calling onTick() directly instead of
 * waiting for real seconds. The timer is one shared instance that holds the current tick, the
 * finished label and a notification, so the fixture resets it around each test. What happens at
 * the end depends on whether the app is in front: the finished label is set, or the notification
 * stays. The remaining tests cover the time texts and the values shown in the timer sheet.
 */
#include <gtest/gtest.h>

#include "cook/cook_timer.h"
#include "services/notifications.h"
#include "support/app_fixture.h"
#include "toolkit/clock.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

class CookTimerTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Notifications::resetForTests();
        // The provider captures this fixture, so TearDown has to replace it before the object
        // dies. Tests change presence to move the app to the background.
        CookTimer::setPresenceProvider([this] { return presence; });
        timer().resetForTests();
    }
    void TearDown() override {
        timer().resetForTests();
        CookTimer::setPresenceProvider({});
        Notifications::resetForTests();
        AppFixture::TearDown();
    }
    static CookTimer& timer() { return CookTimer::instance(); }
    AppPresence presence = AppPresence::foreground;
};

}  // namespace

TEST(CookTickTest, TimeText) {
    // Minutes never roll over into hours: 3605 seconds is 60 minutes and 5 seconds, shown as
    // 60:05.
    const std::pair<qint64, QString> cases[] = {{0, u"0:00"_s}, {60, u"1:00"_s}, {754, u"12:34"_s},
                                                {3600, u"60:00"_s}, {3605, u"60:05"_s}};
    for (const auto& [s, text] : cases) EXPECT_EQ(CookTick::timeText(s), text);
}

TEST_F(CookTimerTest, StartsAndRunsOutInTheForeground) {
    int changes = 0;
    // Declared after the counter, so it is destroyed first and takes the connection with it before
    // the captured reference dies.
    QObject context;
    QObject::connect(&timer(), &Notifier::changed, &context, [&changes] { ++changes; });
    timer().start(u"红烧肉 · 第 2 步"_s, 0);
    // Zero and negative minutes are ignored without a change signal.
    timer().start(u"x"_s, -3);
    EXPECT_FALSE(timer().current());
    EXPECT_EQ(changes, 0);

    timer().start(u"红烧肉 · 第 2 步"_s, 2);
    ASSERT_TRUE(timer().current());
    // Copied, because current() is empty once the timer has run out and the id is still needed
    // below.
    const CookTick tick = *timer().current();
    EXPECT_EQ(tick.endsAt, defaultNow().addSecs(120));
    EXPECT_GE(tick.id, CookTimerIds::kFirst);
    EXPECT_LT(tick.id, CookTimerIds::kFirst + CookTimerIds::kCount);
    EXPECT_LT(tick.id, 9000);  // never a planner reminder's id
    EXPECT_TRUE(Notifications::hasTimer(tick.id));
    EXPECT_TRUE(timer().ticking());
    EXPECT_EQ(tick.timeText(), u"2:00"_s);

    // The clock moves in milliseconds: half a second of the 120 is left. The text already rounds
    // down to 0:00, yet the timer still runs.
    Clock::advance(119500);
    timer().onTick();
    EXPECT_TRUE(timer().current());
    EXPECT_EQ(timer().current()->timeText(), u"0:00"_s);
    Clock::advance(500);  // exactly at the end: not yet run out
    timer().onTick();
    EXPECT_TRUE(timer().current());
    Clock::advance(1000);
    timer().onTick();
    EXPECT_FALSE(timer().current());
    EXPECT_FALSE(timer().ticking());
    EXPECT_EQ(timer().finished().value(), u"红烧肉 · 第 2 步"_s);
    EXPECT_FALSE(Notifications::hasTimer(tick.id));  // the dialog shows instead
}

TEST_F(CookTimerTest, InTheBackgroundTheNoticeStays) {
    presence = AppPresence::background;
    timer().start(u"炖汤"_s, 1);
    const int id = timer().current()->id;
    Clock::advance(61000);
    timer().onTick();
    EXPECT_FALSE(timer().current());
    // No finished label is set in the background; the notification is what tells the user.
    EXPECT_FALSE(timer().finished().value());
    EXPECT_TRUE(Notifications::hasTimer(id));
}

TEST_F(CookTimerTest, ReplaceExtendAndCancel) {
    timer().start(u"A"_s, 5);
    const int idA = timer().current()->id;
    timer().start(u"B"_s, 1);
    EXPECT_EQ(timer().current()->label, u"B"_s);
    EXPECT_EQ(CookTimerIds::forLabel(u"B"_s), timer().current()->id);
    // Ids are derived from the label, so two labels may share one. In that case the notification
    // under idA now belongs to B and must exist.
    if (idA != timer().current()->id) EXPECT_FALSE(Notifications::hasTimer(idA));

    // Past the end but not yet ticked: at least one second remains.
    Clock::advance(61000);
    timer().addMinutes(0);
    EXPECT_EQ(timer().current()->remainingSeconds(), 1);
    timer().addMinutes(5);
    // The extension counts from the one remaining second: 1 + 5 × 60 = 301. The sheet rounds that
    // up to 6 minutes.
    EXPECT_EQ(timer().current()->remainingSeconds(), 301);
    EXPECT_EQ(CookTimerSheet::changeTimeMinutes(*timer().current(), Clock::now()), 6);
    EXPECT_EQ(CookTimerSheet::remainingLine(*timer().current(), Clock::now()), u"剩余 301 秒 · 常驻在页面左下角"_s);

    const int id = timer().current()->id;
    timer().cancel();
    EXPECT_FALSE(timer().current());
    EXPECT_FALSE(timer().ticking());
    EXPECT_FALSE(Notifications::hasTimer(id));
    timer().addMinutes(1);  // nothing runs: nothing happens
    EXPECT_FALSE(timer().current());
}

TEST_F(CookTimerTest, SheetValues) {
    // The initial minutes are held between 1 and 180.
    EXPECT_EQ(CookTimerSheet::minutesInitial(0), 1);
    EXPECT_EQ(CookTimerSheet::minutesInitial(500), 180);
    const CookTick t{u"x"_s, defaultNow().addSecs(59), 1};
    EXPECT_EQ(CookTimerSheet::changeTimeMinutes(t, defaultNow()), 1);
    const CookTick u{u"x"_s, defaultNow().addSecs(119), 1};
    // Part of a minute counts as a full one, so 119 seconds gives 2.
    EXPECT_EQ(CookTimerSheet::changeTimeMinutes(u, defaultNow()), 2);
    const CookTick done{u"x"_s, defaultNow(), 1};
    // At the end itself the line still says 1 second, never 0.
    EXPECT_EQ(CookTimerSheet::remainingLine(done, defaultNow()), u"剩余 1 秒 · 常驻在页面左下角"_s);
    EXPECT_EQ(CookTimerIds::forLabel(u"同一个"_s), CookTimerIds::forLabel(u"同一个"_s));
}
