/*
 * Reports presence through coroutines guarded by one in-flight flag. The first report, once
 * finished, creates the timer; each tick then sends another unless one is pending, and an answer
 * that differs replaces m_list before listChanged is emitted. Stopping is final: the object cannot
 * be started again, and answers that arrive later are ignored.
 */
#include "games/game_live_presence.h"

#include <QPointer>
#include <QTimer>

#include "games/game_live.h"
#include "services/api.h"
#include "state/app_state.h"

std::pair<std::optional<QString>, std::optional<QString>> gameGuestIdentity() {
    const AppState& app = AppState::instance();
    if (app.signedIn()) return {std::nullopt, std::nullopt};
    return {app.gid(), app.guestName()};
}

GameLivePresence::GameLivePresence(QString game, std::function<QString()> progress, QObject* parent)
    : QObject(parent), m_game(std::move(game)), m_progress(std::move(progress)) {}

GameLivePresence::~GameLivePresence() { stop(); }

void GameLivePresence::start() {
    if (m_started || m_stopped) return;
    m_started = true;
    report(true);
}

void GameLivePresence::stop() {
    if (!m_started || m_stopped) {
        // Stopping before the start sends no leave, as nothing was reported, but still blocks a
        // later start.
        m_stopped = true;
        return;
    }
    m_stopped = true;
    if (m_timer) m_timer->stop();
    // sendLeave is static and takes the game by value, so its coroutine can outlive this object
    // when the destructor calls stop.
    sendLeave(m_game);
}

bool GameLivePresence::timerRunning() const { return m_timer && m_timer->isActive(); }

void GameLivePresence::tick() {
    if (m_stopped) return;
    if (m_inFlight) {
        ++m_skipped;
        return;
    }
    report(false);
}

QCoro::Task<> GameLivePresence::report(bool first) {
    QPointer<GameLivePresence> self(this);
    m_inFlight = true;
    try {
        const auto [gid, name] = gameGuestIdentity();
        Api::LiveArgs args;
        args.progress = m_progress ? m_progress() : QString();
        args.leave = false;
        QCoro::Task<QJsonObject> call = Api::gameLive(m_game, gid, name, args);
        const QJsonObject reply = co_await std::move(call);
        if (self && !self->m_stopped) {
            const QJsonValue list = reply.value(QStringLiteral("list"));
            // A list that is no array changes nothing; a missing one empties it.
            if (list.isArray() || list.isNull() || list.isUndefined()) {
                const QJsonArray next = list.toArray();
                if (!sameLiveList(self->m_list, next)) {
                    self->m_list = next;
                    emit self->listChanged();
                }
            }
        }
    } catch (...) {
        // A failed report changes nothing; the next tick tries again.
    }
    // The object may have been destroyed during the await, and the lines below use its members
    // directly.
    if (!self) co_return;
    // Reached after a failure as well; if the flag stayed set, later ticks would all be skipped.
    m_inFlight = false;
    // A stop during the first report must not be followed by a running timer.
    if (first && !m_stopped && !m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(kIntervalMs);
        connect(m_timer, &QTimer::timeout, this, &GameLivePresence::tick);
        m_timer->start();
    }
}

QCoro::Task<> GameLivePresence::sendLeave(QString game) {
    try {
        const auto [gid, name] = gameGuestIdentity();
        Api::LiveArgs args;
        args.progress = QString();
        args.leave = true;
        QCoro::Task<QJsonObject> call = Api::gameLive(game, gid, name, args);
        co_await std::move(call);
    } catch (...) {
        // The player has gone either way.
    }
}
