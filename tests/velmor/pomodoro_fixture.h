/*
 * Sets up the ground that the pomodoro, chime and breathing tests share. SetUp puts recorders in
 * place through static setters; tests then reach the service through pomo() and read its effects
 * from audio and alerts. The other helpers rebuild the service from storage, run a phase to its
 * end or seed stored sessions. Because the recorders write into members of the fixture, TearDown
 * drops the service before it takes them away.
 */
#pragma once
// A fresh pomodoro service over fresh preferences, the recording audio layer
// and a recorder of its notification calls; the clock is pinned.

#include <QStringList>

#include "services/prefs.h"
#include "services/recording_audio.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"
#include "velmor/chime.h"
#include "velmor/pomodoro_state.h"

namespace tovra::test {

// Writes the calls as lines of text, with times in milliseconds since the epoch. Permission is
// granted at once, and areEnabled leaves no line.
class RecordingAlerts : public PomodoroAlerts {
public:
    explicit RecordingAlerts(QStringList* log) : m_log(log) {}
    QCoro::Task<bool> requestPermission() override {
        m_log->append(QStringLiteral("permission"));
        co_return true;
    }
    QCoro::Task<bool> areEnabled() override { co_return true; }
    QCoro::Task<> showTimerOngoing(int id, QString title, QDateTime end) override {
        m_log->append(QStringLiteral("ongoing %1 %2 %3").arg(id).arg(title).arg(end.toMSecsSinceEpoch()));
        co_return;
    }
    QCoro::Task<> schedule(int id, QString title, QString body, QDateTime at) override {
        // Title and body go into one arg call, so a place marker inside the title is not filled
        // with the body.
        m_log->append(QStringLiteral("schedule %1 %2 %3 %4").arg(id).arg(title, body).arg(at.toMSecsSinceEpoch()));
        co_return;
    }
    QCoro::Task<> cancel(int id) override {
        m_log->append(QStringLiteral("cancel %1").arg(id));
        co_return;
    }

private:
    QStringList* m_log;
};

class PomodoroFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        auto layer = std::make_unique<RecordingAudioLayer>();
        // The plain pointer is taken before the move empties the owner, and is good only while the
        // layer stays installed.
        audio = layer.get();
        AudioLayer::setInstance(std::move(layer));
        Chime::resetForTests();
        PomodoroState::resetForTests();
        PomodoroState::setAlertsForTests(std::make_unique<RecordingAlerts>(&alerts));
    }
    void TearDown() override {
        // Lets pending tasks finish while the recorders still exist.
        spin(10);
        PomodoroState::resetForTests();
        PomodoroState::setAlertsForTests(nullptr);
        Chime::setPlaysInTestsForTests(false);
        Chime::resetForTests();
        AudioLayer::setInstance(nullptr);
        AppFixture::TearDown();
    }
    static PomodoroState& pomo() {
        PomodoroState& p = PomodoroState::instance();
        p.ensureInit();
        return p;
    }
    // Drops the service, as a restart would, once the writes are stored.
    static PomodoroState& restart() {
        // Without the flush the new service could read values from before the last change.
        waitTask(Prefs::flushWrites());
        PomodoroState::resetForTests();
        return pomo();
    }
    // Lets the running phase run out on the clock and waits for its end.
    static void runOut() {
        PomodoroState& p = pomo();
        // One millisecond past the end: 1500 s left become a step of 1500001 ms.
        Clock::advance(qint64(p.remaining() * 1000) + 1);
        p.tick();
        ASSERT_TRUE(waitUntil([&p] { return p.done() && p.nextMode(); }));
    }
    static qint64 at(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)).toMSecsSinceEpoch(); }
    static void storeSessions(const QStringList& texts) {
        // Written straight to the preferences, so tests follow it with restart() to have the
        // sessions loaded.
        waitTask(Prefs::setStringList(QStringLiteral("tovra_pomo_sessions"), texts));
    }

    RecordingAudioLayer* audio = nullptr;
    QStringList alerts;
};

}  // namespace tovra::test
