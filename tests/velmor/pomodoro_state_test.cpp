/*
 * Checks the pomodoro service as a whole: countdown, order of phases, stored settings and
 * sessions, notifications, the audio hook and the statistics. The clock is pinned, so time passes
 * only when a test moves it, and a running phase takes notice through tick() or pause(). Tests of
 * stored data write the preferences first and then restart the service, or call setters, flush,
 * and read the preferences back. End of phase and notifications arrive through tasks, which is why
 * those tests wait for a condition before they compare.
 */
#include <gtest/gtest.h>

#include "pomodoro_fixture.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

class PomodoroTest : public PomodoroFixture {};

// In milliseconds, the unit of the clock.
constexpr qint64 kMin = 60 * 1000;

}  // namespace

TEST_F(PomodoroTest, StartsFromTheStoredLengthsWithinTheirBounds) {
    EXPECT_EQ(pomo().mode(), u"focus"_s);
    EXPECT_EQ(pomo().timeText(), u"25:00"_s);
    EXPECT_EQ(pomo().progress(), 0.0);
    struct Case {
        qint64 stored;
        // The three rows show a value inside the range, one cut to the upper bound of 180 minutes
        // and one raised to the lower bound of 5.
        const char* text;
    } cases[] = {{30, "30:00"}, {200, "180:00"}, {1, "05:00"}};
    for (const auto& c : cases) {
        waitTask(Prefs::setInt(u"tovra_pomo_focus"_s, c.stored));
        EXPECT_EQ(restart().timeText(), QString::fromLatin1(c.text)) << c.stored;
        EXPECT_EQ(pomo().progress(), 0.0);
    }
}

TEST_F(PomodoroTest, PhasesFollowEachOtherWithALongBreakAfterEveryFourthFocusOfTheDay) {
    // Three focus phases of yesterday do not count for today.
    storeSessions({u"%1:25"_s.arg(at(2026, 12, 14, 20)), u"%1:25"_s.arg(at(2026, 12, 14, 21)),
                   u"%1:25"_s.arg(at(2026, 12, 14, 23))});
    PomodoroState& p = restart();
    QStringList seen;
    // Eight rounds are four focus phases and the four breaks between and after them.
    for (int round = 0; round < 8; ++round) {
        p.start();
        runOut();
        // When a phase has ended, mode() still names that phase, while finished holds the one to
        // come.
        seen << p.mode() + u'>' + *p.finished.value();
        EXPECT_EQ(p.nextMode(), p.finished.value());
        p.finished.setValue(std::nullopt);
        // Moves on to the next mode at its full length but, with auto start off, does not run it.
        p.settleFinished();
        EXPECT_FALSE(p.running());
        EXPECT_EQ(p.remaining(), p.totalSeconds());
    }
    EXPECT_EQ(seen, (QStringList{u"focus>short"_s, u"short>focus"_s, u"focus>short"_s, u"short>focus"_s,
                                 u"focus>short"_s, u"short>focus"_s, u"focus>long"_s, u"long>focus"_s}));
    EXPECT_EQ(p.todayCount(), 4);
    // The three sessions of yesterday plus today's four; breaks are not recorded.
    EXPECT_EQ(p.sessions().size(), 7);
}

TEST_F(PomodoroTest, TheCountdownFollowsTheWallClockThroughAJump) {
    PomodoroState& p = pomo();
    p.start();
    EXPECT_TRUE(p.tickerActive());
    Clock::advance(10 * kMin);
    p.tick();
    EXPECT_DOUBLE_EQ(p.remaining(), 900.0);
    EXPECT_EQ(p.timeText(), u"15:00"_s);
    // A clock set back does not make the phase longer than its length.
    Clock::advance(-60 * kMin);
    p.tick();
    EXPECT_DOUBLE_EQ(p.remaining(), 1500.0);
    Clock::advance(60 * kMin);
    // The machine slept for three hours: the next tick ends the phase, once.
    Clock::advance(3 * 60 * kMin);
    p.tick();
    // The tick is repeated before and after the end has been handled; a second pass through the
    // end would record a second session.
    p.tick();
    ASSERT_TRUE(waitUntil([&p] { return p.done(); }));
    p.tick();
    EXPECT_EQ(p.sessions().size(), 1);
    EXPECT_FALSE(p.running());
    EXPECT_FALSE(p.tickerActive());
    EXPECT_EQ(p.timeText(), u"00:00"_s);
    // The session carries the time at which the end was noticed, not the time at which the phase
    // was due to end.
    EXPECT_EQ(p.sessions().first().at.toMSecsSinceEpoch(), Clock::nowMs());
}

TEST_F(PomodoroTest, PauseKeepsTheTimeLeftAndResumeCountsOnFromIt) {
    PomodoroState& p = pomo();
    p.start();
    Clock::advance(10 * kMin);
    p.pause();
    // Pausing works out the time left by itself; no tick came before it.
    EXPECT_DOUBLE_EQ(p.remaining(), 900.0);
    Clock::advance(60 * kMin);
    p.tick();
    EXPECT_DOUBLE_EQ(p.remaining(), 900.0);
    p.toggle();
    // Resuming sets a new end, 900 s from now. The old one passed during the hour of pause.
    EXPECT_EQ(*p.endsAt(), Clock::nowMs() + 900 * 1000);
}

TEST_F(PomodoroTest, ASessionRecordsTheFocusLengthThatRan) {
    PomodoroState& p = pomo();
    p.start();
    Clock::advance(5 * kMin);
    p.setDuration(u"focus"_s, 50);  // while running: the next phase gets it
    EXPECT_EQ(p.totalSeconds(), 1500);
    runOut();
    ASSERT_EQ(p.sessions().size(), 1);
    EXPECT_EQ(p.sessions().first().minutes, 25);
    waitTask(Prefs::flushWrites());
    EXPECT_EQ(Prefs::getStringList(u"tovra_pomo_sessions"_s), QStringList{u"%1:25"_s.arg(Clock::nowMs())});
    // Goes to the break without starting it, so that switching back to focus loads the new length.
    p.beginNext(false);
    p.switchMode(u"focus"_s);
    EXPECT_EQ(p.timeText(), u"50:00"_s);
    // A paused phase of the changed mode restarts at the new length.
    p.start();
    Clock::advance(kMin);
    p.pause();
    // One minute had run. The phase does not go on from 49:00 but is reset to the full new length,
    // unlike a paused long break in LongBreakLengthKeepsAPausedBreak.
    p.setDuration(u"focus"_s, 40);
    EXPECT_EQ(p.timeText(), u"40:00"_s);
}

TEST_F(PomodoroTest, SessionTextsTimeTextAndTheCapOfFourHundred) {
    // Refused are zero minutes, a time that is no number, a third part and an empty text.
    EXPECT_FALSE(PomoSession::decode(u"1700000000000:0"_s));
    EXPECT_FALSE(PomoSession::decode(u"17000x:25"_s));
    EXPECT_FALSE(PomoSession::decode(u"1:2:3"_s));
    EXPECT_FALSE(PomoSession::decode(u""_s));
    const auto s = PomoSession::decode(u"1700000000000:25"_s);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->encode(), u"1700000000000:25"_s);

    QStringList texts;
    // Times one millisecond apart make the entries distinguishable. The unreadable one added after
    // them is dropped on loading, which leaves exactly 400.
    for (int i = 0; i < 400; ++i) texts << u"%1:25"_s.arg(at(2026, 1, 1) + i);
    texts << u"bad"_s;
    storeSessions(texts);
    PomodoroState& p = restart();
    EXPECT_EQ(p.sessions().size(), 400);
    p.start();
    runOut();
    waitTask(Prefs::flushWrites());
    const QStringList stored = Prefs::getStringList(u"tovra_pomo_sessions"_s);
    EXPECT_EQ(stored.size(), 400);
    // The new session would be number 401, so entry 0 goes and entry 1 becomes the first.
    EXPECT_EQ(stored.first(), u"%1:25"_s.arg(at(2026, 1, 1) + 1)) << "the oldest went";

    // 0.2 s left reads as one second; whole minutes are not limited to 59.
    p.switchMode(u"focus"_s);
    p.start();
    Clock::advance(1500 * 1000 - 200);
    p.tick();
    EXPECT_EQ(p.timeText(), u"00:01"_s);
    p.setDuration(u"long"_s, 60);
    p.switchMode(u"long"_s);
    EXPECT_EQ(p.timeText(), u"60:00"_s);
}

TEST_F(PomodoroTest, NotificationsCarryTheirIdsAndTexts) {
    PomodoroState& p = pomo();
    // Worked out before the start; the pinned clock makes it exact to the millisecond.
    const qint64 end = Clock::nowMs() + 1500 * 1000;
    p.start();
    // The lines are written by tasks that ask for permission first, so the test waits for all
    // three.
    ASSERT_TRUE(waitUntil([this] { return alerts.size() >= 3; }));
    EXPECT_EQ(alerts, (QStringList{u"permission"_s, u"ongoing 7800 专注中 %1"_s.arg(end),
                                   u"schedule 7801 专注完成 起来走走，喝口水休息一下吧。 %1"_s.arg(end)}));
    alerts.clear();
    p.pause();
    // Compared without waiting: both withdrawals must have been sent by the time pause() returns.
    EXPECT_EQ(alerts, (QStringList{u"cancel 7800"_s, u"cancel 7801"_s}));
    p.start();
    // Lets the notifications of the second start arrive before the list is cleared, or they would
    // mix with those of the end.
    spin(5);
    alerts.clear();
    runOut();
    EXPECT_EQ(alerts, QStringList{u"cancel 7800"_s}) << "the end notice is left to fire";

    p.settleFinished();
    alerts.clear();
    const qint64 breakEnd = Clock::nowMs() + 300 * 1000;
    p.start();
    ASSERT_TRUE(waitUntil([this] { return alerts.size() >= 3; }));
    // The first line is skipped; only the two that carry the break's texts and end time matter
    // here.
    EXPECT_EQ(alerts.mid(1), (QStringList{u"ongoing 7800 短休中 %1"_s.arg(breakEnd),
                                          u"schedule 7801 休息结束 把心收回来，继续下一轮专注。 %1"_s.arg(breakEnd)}));
    p.switchMode(u"long"_s);
    EXPECT_EQ(PomodoroState::ongoingTitle(u"long"_s), u"长休中"_s);

    // Switched off: nothing is armed, the withdrawals still go out.
    p.setNotify(false);
    // Cleared after the switch, so that anything switchMode and setNotify send themselves is not
    // counted.
    alerts.clear();
    p.start();
    spin(5);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(PomodoroTest, TheAudioHookGetsTheWantedMixerState) {
    PomodoroState& p = pomo();
    QList<bool> calls;
    p.setAudioHook([&calls](bool play) { calls.append(play); });
    p.start();                   // focus, play-with-focus off
    runOut();                    // pause-on-break off: no call
    p.beginNext(true);           // a break, pause-on-break off
    p.pause();                   // pausing never calls it
    // With both options off, starting focus asks for silence and starting the break asks for
    // sound; the end of the focus and the pause add nothing.
    EXPECT_EQ(calls, (QList<bool>{false, true}));
    calls.clear();
    p.setPlayWithFocus(true);
    p.setPauseOnBreak(true);
    p.switchMode(u"focus"_s);
    p.start();
    runOut();
    p.beginNext(true);
    // With both options on it is the other way round, and the end of the focus already asks for
    // silence before the break repeats it.
    EXPECT_EQ(calls, (QList<bool>{true, false, false}));
}

TEST_F(PomodoroTest, WeekMinutesAndStreakStepByCalendarDaysAcrossAMonthEnd) {
    Clock::setFixed(QDateTime(QDate(2027, 3, 1), QTime(9, 0)));
    EXPECT_EQ(pomo().weekMinutes(), QList<int>(7, 0));
    EXPECT_EQ(pomo().streakDays(), 0);
    // This entry is only 6 days and 10 hours old, so a window of seven times 24 hours would
    // wrongly take it in; calendar days leave it out.
    storeSessions({u"%1:25"_s.arg(at(2027, 2, 22, 23)),  // seven days ago: outside the week
                   u"%1:25"_s.arg(at(2027, 2, 23, 0)), u"%1:10"_s.arg(at(2027, 2, 27)),
                   u"%1:25"_s.arg(at(2027, 2, 28, 8)), u"%1:30"_s.arg(at(2027, 2, 28, 23)),
                   u"%1:15"_s.arg(at(2027, 3, 1, 8))});
    PomodoroState& p = restart();
    // Oldest day first, from 23 February to 1 March; the 55 is the sum of the two sessions on the
    // 28th.
    EXPECT_EQ(p.weekMinutes(), (QList<int>{25, 0, 0, 0, 10, 55, 15}));
    // 27 and 28 February and 1 March; the 26th has no session and ends the count.
    EXPECT_EQ(p.streakDays(), 3);
    EXPECT_EQ(p.todayMinutes(), 15);
    // The next morning before any session the streak holds; a day later it is gone.
    Clock::setFixed(QDateTime(QDate(2027, 3, 2), QTime(7, 0)));
    // A day without a session yet does not break the streak, which is then counted from yesterday.
    // The figures are worked out from the clock when asked, so no restart is needed.
    EXPECT_EQ(p.streakDays(), 3);
    EXPECT_EQ(p.weekMinutes().last(), 0);
    Clock::setFixed(QDateTime(QDate(2027, 3, 3), QTime(7, 0)));
    EXPECT_EQ(p.streakDays(), 0);

    // Back to a day that had sessions, so the zeros below come from clearing and not from the
    // date.
    Clock::setFixed(QDateTime(QDate(2027, 3, 1), QTime(9, 0)));
    waitTask(p.clearHistory());
    EXPECT_EQ(p.weekMinutes(), QList<int>(7, 0));
    EXPECT_EQ(p.streakDays(), 0);
    EXPECT_EQ(p.todayCount(), 0);
    EXPECT_EQ(p.todayMinutes(), 0);
    EXPECT_TRUE(Prefs::getStringList(u"tovra_pomo_sessions"_s).isEmpty());
    // An empty list is stored in place of the old one; the key itself stays.
    EXPECT_TRUE(Prefs::holdsList(u"tovra_pomo_sessions"_s));
}

TEST_F(PomodoroTest, SettersKeepTheirBoundsAndAreStored) {
    PomodoroState& p = pomo();
    int notes = 0;
    QObject::connect(&p, &Notifier::changed, &p, [&notes] { ++notes; });
    p.setLongEvery(1);
    EXPECT_EQ(p.longEvery(), 2);
    p.setLongEvery(9);
    EXPECT_EQ(p.longEvery(), 8);
    p.setChimeVolume(-5);
    EXPECT_EQ(p.chimeVolume(), 0);
    p.setChimeVolume(130);
    EXPECT_EQ(p.chimeVolume(), 100);
    // An unknown kind falls back to the bell, and that is also what gets stored.
    p.setChimeKind(u"x"_s);
    EXPECT_FALSE(p.chimeWood());
    p.setDuration(u"short"_s, 0);
    // An unknown mode name is taken as focus, and 3 is raised to its lower bound: the stored focus
    // length below is 5.
    p.setDuration(u"bogus"_s, 3);
    p.setLongMinutes(200);
    p.setAutoStart(true);
    p.setNotify(false);
    // One notice for each of the ten setter calls above, including those whose value was
    // corrected.
    EXPECT_EQ(notes, 10);
    waitTask(Prefs::flushWrites());
    EXPECT_EQ(Prefs::getInt(u"tovra_pomo_every"_s), 8);
    EXPECT_EQ(Prefs::getInt(u"tovra_pomo_chime_volume"_s), 100);
    EXPECT_EQ(Prefs::getString(u"tovra_pomo_chime_kind"_s), u"bell"_s);
    EXPECT_EQ(Prefs::getInt(u"tovra_pomo_short"_s), 1);
    EXPECT_EQ(Prefs::getInt(u"tovra_pomo_focus"_s), 5);
    EXPECT_EQ(Prefs::getInt(u"tovra_pomo_long"_s), 120);
    p.setChimeKind(u"wood"_s);
    // The old reference is not used after this; the values are read from the new service.
    PomodoroState& q = restart();
    EXPECT_TRUE(q.chimeWood());
    EXPECT_TRUE(q.autoStart());
    EXPECT_FALSE(q.notifyOn());
    EXPECT_EQ(q.timeText(), u"05:00"_s);
    // Out-of-range stored values are clamped when read.
    waitTask(Prefs::setInt(u"tovra_pomo_chime_volume"_s, 400));
    waitTask(Prefs::setInt(u"tovra_pomo_every"_s, 0));
    EXPECT_EQ(restart().chimeVolume(), 100);
    EXPECT_EQ(pomo().longEvery(), 2);
}

TEST_F(PomodoroTest, LongBreakLengthKeepsAPausedBreak) {
    PomodoroState& p = pomo();
    p.switchMode(u"long"_s);
    // A break that has not started is loaded again at the new length at once.
    p.setLongMinutes(20);
    EXPECT_EQ(p.timeText(), u"20:00"_s) << "not started: the new length";
    p.start();
    Clock::advance(10 * kMin);
    p.pause();
    p.setLongMinutes(30);
    // Half of the 20 minutes had run. The 10 minutes left stay as they are, and only the total
    // grows to 30 minutes.
    EXPECT_EQ(p.timeText(), u"10:00"_s);
    EXPECT_EQ(p.totalSeconds(), 1800);
}

TEST_F(PomodoroTest, BeginNextAndSettleFinished) {
    PomodoroState& p = pomo();
    // Works on a phase that has not finished, and without an argument leaves the next one stopped
    // while auto start is off.
    p.beginNext();
    EXPECT_EQ(p.mode(), u"short"_s);
    EXPECT_FALSE(p.running());
    p.beginNext();
    EXPECT_EQ(p.mode(), u"focus"_s);
    p.beginNext(true);
    EXPECT_EQ(p.mode(), u"short"_s);
    EXPECT_TRUE(p.running()) << "startNow starts even without auto start";
    // Must not touch the running break, as no finished phase is waiting.
    p.settleFinished();
    EXPECT_EQ(p.mode(), u"short"_s) << "nothing finished: unchanged";
    EXPECT_TRUE(p.running());

    p.setAutoStart(true);
    runOut();
    // Takes the waiting mode, starts it because auto start is on, and clears both marks of the
    // finished phase.
    p.settleFinished();
    EXPECT_EQ(p.mode(), u"focus"_s);
    EXPECT_TRUE(p.running()) << "auto start";
    EXPECT_FALSE(p.done());
    EXPECT_FALSE(p.nextMode());
}
