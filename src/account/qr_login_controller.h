#pragma once
// QR sign-in as a state machine: ask the back end for a short-lived session,
// poll it every 2 s (never two polls at once) while counting its validity
// down every second, and hand a confirmed sign-in to the app state.
//   creating -> pending -> confirmed | expired;  creating -> error;
//   expired | error -> creating (refresh).
// No widgets: QrLoginView paints it.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QTimer;

class QrLoginController : public QObject {
    Q_OBJECT
public:
    enum class Tone { Confirmed, Danger, Soft, Ink };
    struct Ops {
        std::function<QCoro::Task<QJsonObject>()> create;
        std::function<QCoro::Task<QJsonObject>(QString id)> poll;
        std::function<QCoro::Task<>(QString token, QJsonObject user)> apply;
    };
    // driveTimers false: the ticks only run when a test calls them.
    explicit QrLoginController(Ops ops = {}, bool driveTimers = true, QObject* parent = nullptr);
    ~QrLoginController() override;

    static constexpr int kPollMs = 2000;
    static constexpr int kCountdownMs = 1000;
    static constexpr int kDefaultSeconds = 300;

    std::optional<QString> id() const { return m_id; }
    QString status() const { return m_status; }
    std::optional<QString> error() const { return m_error; }
    int secondsLeft() const { return m_seconds; }
    bool loading() const { return m_loading; }
    bool pollInFlight() const { return m_polling; }
    bool timersRunning() const { return m_timersOn; }
    // "tovra://qr?id=" + the id.
    QString payload() const;
    // "mm:ss".
    static QString countdownText(int seconds);
    QString countdown() const { return countdownText(m_seconds); }
    QString statusLine() const;
    Tone statusTone() const;
    // "重新加载" after a failure, "刷新二维码" after expiry, empty otherwise.
    QString refreshLabel() const;

    // Starts a new session (also the refresh button).
    QCoro::Task<> create();
    QCoro::Task<> poll();
    void countdownTick();
    // The view is going away: nothing changes any more.
    void stop();

signals:
    void changed();
    void confirmed();

private:
    void stopTimers();
    void startTimers();
    void setChanged() { emit changed(); }

    Ops m_ops;
    bool m_drive;
    bool m_alive = true;
    std::optional<QString> m_id;
    QString m_status = QStringLiteral("creating");
    std::optional<QString> m_error;
    int m_seconds = kDefaultSeconds;
    bool m_loading = true;
    bool m_polling = false;
    bool m_timersOn = false;
    int m_session = 0;  // rises with every create: replies of older sessions are dropped
    QTimer* m_pollTimer = nullptr;
    QTimer* m_countTimer = nullptr;
};
