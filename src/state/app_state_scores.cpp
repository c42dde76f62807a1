// Game scores, the leaderboard and the local bests.
#include <QJsonDocument>
#include <QJsonObject>

#include "services/api.h"
#include "services/prefs.h"
#include "state/app_state.h"

namespace {

const QString kBestKey = QStringLiteral("tovra_game_best");
const QString kBestTimeKey = QStringLiteral("tovra_game_best_time");

// The stored map, or an empty one when absent or not a JSON object.
QJsonObject readBestMap(const QString& prefKey) {
    const std::optional<QString> text = Prefs::getString(prefKey);
    if (!text) return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    // Damaged text counts as no bests at all, and the next write replaces it with a fresh map.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object();
}

QCoro::Task<> writeBest(QString prefKey, QString game, int value) {
    // The whole map is stored under one key, so it is read again right before the insert to keep
    // the other games' entries.
    QJsonObject map = readBestMap(prefKey);
    map.insert(game, value);
    co_await Prefs::setString(prefKey, QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
}

// {"ok": false, "err": the error's text} for the error being handled.
QJsonObject errorObject(const std::exception_ptr& error) {
    QString text;
    try {
        // Rethrown only to sort it by type. ApiException is tried first so that its own message is
        // used rather than the general what() text.
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        text = e.message;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("未知错误");
    }
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("err"), text}};
}

}  // namespace

int AppState::localBest(const QString& game) const { return _i(readBestMap(kBestKey).value(game)); }

int AppState::localBestTime(const QString& game) const { return _i(readBestMap(kBestTimeKey).value(game)); }

QCoro::Task<> AppState::saveLocalBest(QString game, int score) {
    // A tie writes nothing.
    if (score <= localBest(game)) co_return;
    co_await writeBest(kBestKey, game, score);
}

QCoro::Task<> AppState::saveLocalBestTime(QString game, int time) {
    if (time <= 0) co_return;
    const int best = localBestTime(game);
    // A stored time below 1 means no record yet, and shorter is better. Against a best of 40, a
    // time of 35 is saved and 40 is not; with no record, any positive time is.
    if (best >= 1 && time >= best) co_return;
    co_await writeBest(kBestTimeKey, game, time);
}

QCoro::Task<QJsonObject> AppState::submitScore(QString game, int score, bool countRound) {
    // A failure is kept here and turned into an object with ok false, so callers check the reply
    // instead of catching exceptions.
    std::exception_ptr failure;
    try {
        // Saved before the request, so a new best survives a failed submission.
        co_await saveLocalBest(game, score);
        if (countRound) noteGameRound();
        // Guests name themselves; a signed-in user is known by the token.
        const std::optional<QString> gid = m_user ? std::nullopt : std::optional<QString>(m_gid);
        const std::optional<QString> name = m_user ? std::nullopt : std::optional<QString>(m_guestName);
        QJsonObject reply = co_await Api::gameScore(game, score, gid, name);
        // Emitted once the request returns without throwing; the reply's contents are not examined
        // here.
        emit scoreAccepted(game);
        co_return reply;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return errorObject(failure);
}

QCoro::Task<QJsonObject> AppState::fetchBoard() {
    std::exception_ptr failure;
    try {
        // Guests pass their id and name so the reply can mark their own row.
        const std::optional<QString> gid = m_user ? std::nullopt : std::optional<QString>(m_gid);
        const std::optional<QString> name = m_user ? std::nullopt : std::optional<QString>(m_guestName);
        // The game is fixed, so this board does not follow whichever game was last played.
        const QString game = QStringLiteral("brake");
        QJsonObject reply = co_await Api::gameBoard(game, gid, name);
        co_return reply;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return errorObject(failure);
}

void AppState::_resetScoresForTests() {}
