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
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object();
}

QCoro::Task<> writeBest(QString prefKey, QString game, int value) {
    QJsonObject map = readBestMap(prefKey);
    map.insert(game, value);
    co_await Prefs::setString(prefKey, QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
}

QJsonObject errorObject(const QString& text) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("err"), text}};
}

}  // namespace

int AppState::localBest(const QString& game) const { return _i(readBestMap(kBestKey).value(game)); }

int AppState::localBestTime(const QString& game) const { return _i(readBestMap(kBestTimeKey).value(game)); }

QCoro::Task<> AppState::saveLocalBest(QString game, int score) {
    if (score <= localBest(game)) co_return;
    co_await writeBest(kBestKey, game, score);
}

QCoro::Task<> AppState::saveLocalBestTime(QString game, int time) {
    if (time <= 0) co_return;
    const int best = localBestTime(game);
    if (best >= 1 && time >= best) co_return;
    co_await writeBest(kBestTimeKey, game, time);
}

QCoro::Task<QJsonObject> AppState::submitScore(QString game, int score, bool countRound) {
    QString failure;
    try {
        co_await saveLocalBest(game, score);
        if (countRound) noteGameRound();
        // Guests name themselves; a signed-in user is known by the token.
        std::optional<QString> gid;
        std::optional<QString> name;
        if (!m_user) {
            gid = m_gid;
            name = m_guestName;
        }
        QJsonObject reply = co_await Api::gameScore(game, score, gid, name);
        co_return reply;
    } catch (const ApiException& e) {
        failure = e.message;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("未知错误");
    }
    co_return errorObject(failure);
}

QCoro::Task<QJsonObject> AppState::fetchBoard() {
    QString failure;
    try {
        std::optional<QString> gid;
        std::optional<QString> name;
        if (!m_user) {
            gid = m_gid;
            name = m_guestName;
        }
        const QString game = QStringLiteral("brake");
        QJsonObject reply = co_await Api::gameBoard(game, gid, name);
        co_return reply;
    } catch (const ApiException& e) {
        failure = e.message;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("未知错误");
    }
    co_return errorObject(failure);
}

void AppState::_resetScoresForTests() {}
