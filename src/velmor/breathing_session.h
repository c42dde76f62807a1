#pragma once
// The guided breathing exercise without its view: a 10-second cycle of 4 s
// breathing in and 6 s breathing out, a session of 1, 3 or 5 minutes timed
// by a stopwatch of running time, a one-second ticker that ends the session
// and refreshes the texts, and a cue (chime and light pulse) at each change
// of phase. The view forwards the page's visibility (suspend) and the app's
// lifecycle (leaving pauses) and paints what it reads here.
//
// The cycle is started, held and reset together with the stopwatch in every
// operation, so its value is read from the stopwatch's time; the stopwatch
// runs on the motion layer's clock and calls back on every frame.

#include <QString>
#include <functional>

#include "toolkit/notifier.h"

class MotionStopwatch;
class MotionTimer;

class BreathingSession : public Notifier {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 10000;
    static constexpr double kInhaleShare = 0.4;
    // The breath value every painter takes while animations are disabled.
    static constexpr double kStillBreath = 0.55;

    enum class Cue { inhale, exhale, done };
    enum class State { running, paused, ready, finished };
    using CueSink = std::function<void(Cue)>;

    // Opens breathing at once: a fresh 1-minute session, running.
    explicit BreathingSession(QObject* parent = nullptr);
    ~BreathingSession() override;

    int minutes() const { return m_minutes; }
    bool running() const { return m_running; }
    bool finished() const { return m_finished; }
    bool suspended() const { return m_suspended; }
    State state() const;

    // The cycle's value t, 0..1 over 10 s.
    double cycleValue() const;
    bool inhaling() const { return cycleValue() < kInhaleShare; }
    double phaseProgress() const;
    // 4, 3, 2, 1 while breathing in, then 6 … 1; never 0.
    int phaseSecondsLeft() const;
    // Whole seconds of running time, within 0..minutes × 60.
    int elapsedSeconds() const;
    double sessionProgress() const;
    // 0 emptiest, 1 fullest; kStillBreath under reduced motion.
    double breath() const;
    qint64 elapsedMs() const;

    // Texts of the page.
    QString phaseTitle() const;
    QString phaseHint() const;
    // The orb's second line.
    QString orbLine() const;
    // The line under the orb.
    QString sessionLine() const;
    QString mainLabel() const;
    // The pill while paused and not finished, else empty.
    QString pausedNote() const;

    // The main button.
    void toggle();
    // "重新开始本轮": from zero, running or not as it was.
    void resetCycle();
    // A length button: a fresh running session of m minutes.
    void chooseMinutes(int m);
    // The page's tickers muted (hidden) or not: time is held, state kept.
    void setSuspended(bool muted);
    // Leaving the resumed state pauses a running guide; returning does not resume.
    void lifecycleChanged(bool resumed);

    bool tickerRunning() const;

    // Where cues go: chime and haptic pulse unless a test listens.
    static void setCueSinkForTests(CueSink sink);

signals:
    // Every frame of the cycle while it moves.
    void cycleMoved();

private:
    void startClocks();
    void stopClocks();
    void clearSession();
    void startTicker();
    void stopTicker();
    void tick();
    void onFrame();
    void cue(Cue c);

    int m_minutes = 1;
    bool m_running = true;
    bool m_finished = false;
    bool m_lastInhaling = true;
    bool m_suspended = false;
    MotionStopwatch* m_watch = nullptr;
    MotionTimer* m_ticker = nullptr;
};
