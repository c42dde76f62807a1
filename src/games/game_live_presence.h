#pragma once
// Live presence of one open game page: reports the player to the back end at
// once and then every 4 s, keeps the last list of players received, and
// says goodbye when it stops. The common game frame and the game page shell
// each own one.
//
// A tick is skipped while the previous report is still in flight, so a slow
// back end never piles up reports.

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QTimer;

// The guest's id and name for a report; nothing for a signed-in player (the
// token says who).
std::pair<std::optional<QString>, std::optional<QString>> gameGuestIdentity();

class GameLivePresence : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 4000;

    // progress: the player's live line, read at each report (may be empty).
    GameLivePresence(QString game, std::function<QString()> progress = {}, QObject* parent = nullptr);
    ~GameLivePresence() override;

    // The first report now; the 4-s timer once its answer (or failure) is in.
    void start();
    // Stops the timer and sends the leave report without waiting. Once only.
    void stop();

    // One periodic report (the timer's tick).
    void tick();

    const QJsonArray& list() const { return m_list; }
    bool inFlight() const { return m_inFlight; }
    bool timerRunning() const;
    bool stopped() const { return m_stopped; }
    int skippedTicks() const { return m_skipped; }
    QString game() const { return m_game; }
    void setGame(const QString& game) { m_game = game; }

    // A leave report for a game, not awaited by callers; failures are dropped.
    static QCoro::Task<> sendLeave(QString game);

signals:
    // The list of players changed (sameLiveList said so).
    void listChanged();

private:
    QCoro::Task<> report(bool first);

    QString m_game;
    std::function<QString()> m_progress;
    QJsonArray m_list;
    QTimer* m_timer = nullptr;
    bool m_started = false;
    bool m_stopped = false;
    bool m_inFlight = false;
    int m_skipped = 0;
};
