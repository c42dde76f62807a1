#pragma once
// Local notifications. On the desktop a notification is an in-app toast
// ("title · body", 4 s); scheduled ones wait in one in-process queue, its timer re-armed in
// steps so that a reminder months ahead still fires. One app switch silences
// them all. Push registration never happens on the desktop, but its
// serialised binding chain is kept so callers behave the same everywhere.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <deque>
#include <memory>

#include "toolkit/notifier.h"
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QTimer;

class Notifications {
public:
    static bool enabled();
    static void setEnabled(bool on);

    static QCoro::Task<> ensureInit();
    static QCoro::Task<> show(QString title, QString body);
    static QCoro::Task<> schedule(int id, QString title, QString body, QDateTime time);
    static QCoro::Task<> cancel(int id);
    static QCoro::Task<> cancelAll();
    static QCoro::Task<> showTimerOngoing(int id, QString text, QDateTime end);
    static QCoro::Task<bool> requestPermission();
    static QCoro::Task<bool> areEnabled();

    // The in-app toast that shows a notification (installed by the root view).
    static void setToastSink(std::function<void(const QString& text, int ms)> sink);
    // Short feedback from logic that has no widget at hand, through the same
    // sink; shown whatever the notifications switch says.
    static void toast(const QString& text, int ms = 1800);
    static QString toastText(const QString& title, const QString& body);
    static bool hasTimer(int id);
    static int timerCount();
    // Longest single wait of a timer; longer delays are re-armed in steps.
    static qint64 maxStepMs();
    static void setMaxStepMsForTests(qint64 ms);
    static void resetForTests();

private:
    static void arm(int id, QString title, QString body, QDateTime due);
};

class PushBindingCoordinator {
public:
    using TokenSource = std::function<QCoro::Task<std::optional<std::pair<QString, QString>>>()>;  // (token, environment)
    using Register = std::function<QCoro::Task<>(QString token, QString environment)>;
    using Unregister = std::function<QCoro::Task<>(QString token)>;

    PushBindingCoordinator(TokenSource source, Register reg, Unregister unreg);
    QCoro::Task<> setActive(std::optional<QString> key, bool active);
    int sequence() const { return m_sequence; }

private:
    QCoro::Task<> step(int number, QString key, bool active);
    TokenSource m_source;
    Register m_register;
    Unregister m_unregister;
    int m_sequence = 0;
    bool m_busy = false;  // a step is running
    std::deque<std::shared_ptr<Notifier>> m_waiters;
    std::optional<QString> m_lastToken;
};

class PushNotifications {
public:
    static QCoro::Task<> setActive(std::optional<QString> key, bool active);
    // (environment, token); the desktop has no push token.
    static QCoro::Task<std::optional<std::pair<QString, QString>>> currentToken();
    static PushBindingCoordinator& binding();
    // The binding's two back-end calls.
    static QCoro::Task<> registerDevice(QString token, QString environment);
    static QCoro::Task<> unregisterDevice(QString token);
};
