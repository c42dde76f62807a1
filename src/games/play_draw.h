#pragma once
// The play-challenge draw's rules, headless: a house rule for the next round
// of a shooter, drawn by the back end. The page spins through rules of its
// own table while the request runs, shows the server's rule, keeps the
// per-device cooldown the server demands (persisted, never lowered), and
// polls the shared list of recent draws every 10 s; a fresh own draw that
// the list lags behind stays on top for two minutes.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "games/game_random.h"
#include "toolkit/notifier.h"

class MotionTimer;

struct PlayRecord {
    QString t;
    qint64 ts = 0;
    QString name;
    bool you = false;
    bool operator==(const PlayRecord&) const = default;
};

struct PlayDrawOutcome {
    std::optional<QJsonObject> data;
    qint64 cooldownMs = 0;
    std::optional<QString> error;
};

class PlayDrawController : public Notifier {
    Q_OBJECT
public:
    static constexpr const char* kCooldownKey = "tovra_play_cooldown";
    static constexpr int kPollMs = 10000;
    static constexpr int kTickMs = 1000;
    static constexpr qint64 kRecentMs = 120000;

    // The 80 rules the spin shows.
    static const QStringList& spinTable();
    // The 8 waits of the spin: 55 + 6k ms.
    static int spinStepMs(int k) { return 55 + 6 * k; }
    // m:ss of the seconds rounded up.
    static QString fmtCd(qint64 ms);
    // "3/7 09:05" in local time.
    static QString timeText(qint64 epochMs);
    static QList<PlayRecord> parseRemote(const QJsonValue& list);
    // The result text's size by its length.
    static double resultTextSize(const QString& text);
    static QString initialHint();

    explicit PlayDrawController(std::optional<std::uint64_t> seed = std::nullopt, QObject* parent = nullptr);
    ~PlayDrawController() override;

    // The page opened: the stored cooldown, the list, then the poll and the
    // one-second ticker.
    void open();
    // The main button.
    void press();
    // The "刷新" button.
    void refreshButton();
    QCoro::Task<void> refreshRemote(bool silent = false);

    qint64 remaining() const;
    QString result() const { return m_result; }
    bool drawing() const { return m_drawing; }
    bool loading() const { return m_loading; }
    bool refreshing() const { return m_refreshing; }
    std::optional<QString> remoteError() const { return m_remoteError; }
    const QList<PlayRecord>& records() const { return m_records; }
    qint64 cooldownUntil() const { return m_cooldownUntil; }
    std::optional<PlayRecord> lastMine() const { return m_lastMine; }
    // The main button's label and whether it wears the accent look.
    QString buttonLabel() const;
    bool buttonAccent() const { return remaining() < 1; }
    // The line under the buttons, empty when there is no cooldown.
    QString cooldownLine() const;
    // The spin's rules of the running draw (tests).
    const QList<int>& spin() const { return m_spin; }
    bool tickerRunning() const;
    bool pollRunning() const;

    // What the page supplies: a toast, the selection haptic, and whether the
    // page is the visible route (the poll waits otherwise).
    std::function<void(const QString&)> onToast;
    std::function<void()> onHaptic;
    std::function<bool()> isShown;

private:
    QCoro::Task<PlayDrawOutcome> postDraw();
    QCoro::Task<void> runRequest();
    void spinStep(int k);
    void spinDone();
    void finish(const PlayDrawOutcome& outcome);
    QCoro::Task<void> coolDown(qint64 cd);
    void applyRemote(const QJsonObject& reply, std::optional<PlayRecord> pending = std::nullopt);
    std::optional<PlayRecord> recentConfirmed() const;
    void moveCooldownTo(qint64 until);
    void armTicker();
    void armPoll();
    void setResult(const QString& text);

    GameRandom m_random;
    QString m_result;
    bool m_drawing = false;
    bool m_stopRequested = false;
    qint64 m_cooldownUntil = 0;
    std::optional<PlayRecord> m_lastMine;
    QList<PlayRecord> m_records;
    bool m_loading = true;
    bool m_refreshing = false;
    std::optional<QString> m_remoteError;
    int m_drawSerial = 0;
    QList<int> m_spin;
    bool m_spinning = false;
    std::optional<PlayDrawOutcome> m_outcome;
    MotionTimer* m_spinTimer;
    MotionTimer* m_ticker;
    MotionTimer* m_poll;
};
