#pragma once
// The app-wide pomodoro timer: one phase at a time (focus, short or long
// break), counted down on wall-clock time so a suspended or busy machine
// never stretches it. A finished focus phase becomes a PomoSession; the next
// phase is a long break after every n-th focus phase of the day. It sounds
// the finish chime, posts the countdown and end notifications, asks the
// ambient mixer to play or pause through its audio hook and publishes the
// phase that comes next in `finished`, where the finish watcher takes it.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/notifier.h"

class QTimer;

// One finished focus phase: when it ended (local time, whole milliseconds)
// and the focus length in minutes that was running.
struct PomoSession {
    QDateTime at;
    int minutes = 0;

    // "<epoch ms>:<minutes>"
    QString encode() const;
    // nullopt unless exactly two whole numbers and minutes above 0.
    static std::optional<PomoSession> decode(const QString& text);
};

// What the timer asks of the notification service. The default forwards to
// Notifications; tests put in a recorder.
class PomodoroAlerts {
public:
    virtual ~PomodoroAlerts() = default;
    virtual QCoro::Task<bool> requestPermission();
    virtual QCoro::Task<bool> areEnabled();
    virtual QCoro::Task<> showTimerOngoing(int id, QString title, QDateTime end);
    virtual QCoro::Task<> schedule(int id, QString title, QString body, QDateTime at);
    virtual QCoro::Task<> cancel(int id);
};

class PomodoroState : public Notifier {
public:
    static constexpr int kOngoingId = 7800;
    static constexpr int kFinishId = 7801;
    static constexpr int kTickMs = 250;
    static constexpr int kMaxSessions = 400;

    static PomodoroState& instance();
    // Tests: drop the service so the next instance() starts afresh.
    static void resetForTests();
    // Tests: record the notification calls (also under the harness, where
    // the real service is never asked). nullptr puts back the real one.
    static void setAlertsForTests(std::unique_ptr<PomodoroAlerts> alerts);

    ~PomodoroState() override;

    // Reads the stored settings and sessions once per run.
    void ensureInit();
    bool initialized() const { return m_initialized; }

    // ---- the phase
    const QString& mode() const { return m_mode; }
    int totalSeconds() const { return m_totalSeconds; }
    double remaining() const { return m_remaining; }
    bool running() const { return m_running; }
    bool done() const { return m_done; }
    std::optional<qint64> endsAt() const { return m_endsAt; }
    const std::optional<QString>& nextMode() const { return m_nextMode; }
    bool tickerActive() const { return m_ticker != nullptr; }
    // The phase that comes next, set when a phase runs out; the finish
    // watcher resets it to nullopt when it takes it.
    ValueNotifier<std::optional<QString>> finished{std::nullopt};

    void start();
    void pause();
    void toggle();
    void reset();
    void switchMode(const QString& mode);
    void setDuration(const QString& mode, int minutes);
    void setLongMinutes(int minutes);
    // One step of the running phase (the 250 ms ticker runs it).
    void tick();
    // Moves a finished phase on to the next one (without starting it unless
    // auto start is on); does nothing otherwise.
    void settleFinished();
    // Switches to the pending next phase (else the usual one after this
    // mode) and starts it when asked or when auto start is on.
    void beginNext(bool startNow = false);

    QString timeText() const;
    double progress() const;

    // ---- sessions and statistics
    const QList<PomoSession>& sessions() const { return m_sessions; }
    QList<PomoSession> todaySessions() const;
    int todayCount() const;
    int todayMinutes() const;
    // Focus minutes of each day from six days ago (first) to today (last).
    QList<int> weekMinutes() const;
    // Consecutive days with a finished focus session, back from today, or
    // from yesterday while today has none yet.
    int streakDays() const;
    // Empties the history; completes once the empty list is stored.
    QCoro::Task<> clearHistory();

    // ---- settings
    int focusMinutes() const { return m_focusMinutes; }
    int shortMinutes() const { return m_shortMinutes; }
    int longMinutes() const { return m_longMinutes; }
    int longEvery() const { return m_longEvery; }
    bool autoStart() const { return m_autoStart; }
    bool playWithFocus() const { return m_playWithFocus; }
    bool pauseOnBreak() const { return m_pauseOnBreak; }
    bool chime() const { return m_chime; }
    bool chimeWood() const { return m_chimeWood; }
    int chimeVolume() const { return m_chimeVolume; }
    bool notifyOn() const { return m_notify; }
    // "granted" once notifications report themselves enabled, else "default".
    const QString& permission() const { return m_permission; }

    void setAutoStart(bool on);
    void setPlayWithFocus(bool on);
    void setPauseOnBreak(bool on);
    void setChime(bool on);
    void setNotify(bool on);
    void setChimeVolume(int volume);
    // "wood" selects the wood block; anything else the bell.
    void setChimeKind(const QString& kind);
    void setLongEvery(int count);
    // Plays the finish chime with the current kind and volume, when it is on.
    QCoro::Task<> chimePreview();

    // Called with the wanted mixer state when a phase starts, and with false
    // when focus runs out while pause-on-break is on. One holder: the last
    // one set wins.
    void setAudioHook(std::function<void(bool play)> hook) { m_audioHook = std::move(hook); }
    bool hasAudioHook() const { return bool(m_audioHook); }

    static QString finishTitle(const QString& mode);
    static QString finishBody(const QString& mode);
    static QString ongoingTitle(const QString& mode);

private:
    PomodoroState();

    int secondsFor(const QString& mode) const;
    void syncRemain();
    void stopTicker();
    void syncAudio(bool play);
    QCoro::Task<> complete();
    QCoro::Task<> armNotifications(qint64 endsAt);
    QCoro::Task<> refreshPermission();
    QCoro::Task<> saveSessions();
    void clearNotifications();
    void clearOngoing();
    void publishFinished(const QString& next);

    QString m_mode = QStringLiteral("focus");
    int m_totalSeconds = 1500;
    double m_remaining = 1500.0;
    bool m_running = false;
    bool m_done = false;
    std::optional<qint64> m_endsAt;
    QTimer* m_ticker = nullptr;
    std::optional<QString> m_nextMode;
    bool m_initialized = false;

    int m_focusMinutes = 25;
    int m_shortMinutes = 5;
    int m_longMinutes = 15;
    int m_longEvery = 4;
    bool m_autoStart = false;
    bool m_playWithFocus = false;
    bool m_pauseOnBreak = false;
    bool m_chime = true;
    bool m_chimeWood = false;
    int m_chimeVolume = 55;
    bool m_notify = true;
    QString m_permission = QStringLiteral("default");
    QList<PomoSession> m_sessions;
    std::function<void(bool)> m_audioHook;
};
