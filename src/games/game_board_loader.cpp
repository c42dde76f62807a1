/*
 * Runs leaderboard loads as coroutines and decides which state the view draws. selectDifficulty
 * and reconfigure store the new selection before they call load, because loadNow takes its rank
 * key from the current selection and compares it again once the answer arrives. State changes are
 * announced through changed, after which a view can read the getters again.
 */
#include "games/game_board_loader.h"

#include <QPointer>
#include <exception>

#include "services/api.h"
#include "state/app_state.h"

GameBoardLoader::GameBoardLoader(QString boardKey, QList<GameDifficulty> difficulties, QString initial, bool aiSplit,
                                 QObject* parent)
    : QObject(parent), m_boardKey(std::move(boardKey)), m_difficulties(std::move(difficulties)),
      m_initial(std::move(initial)), m_aiSplit(aiSplit) {
    m_diff = startingDifficulty(m_difficulties, m_initial);
}

GameBoardLoader::View GameBoardLoader::view() const {
    const bool hasRows = !shownRows().isEmpty();
    // Rows here are the ones left after the split, so a tab whose cut is empty shows the spinner
    // during a reload, while a tab with rows keeps them on screen.
    if (m_loading && !hasRows) return View::Spinner;
    if (!m_error || hasRows) return hasRows ? View::Rows : View::Empty;
    return View::Error;
}

// A QCoro task starts at once and runs on when its Task object is discarded, so the rank key has
// been read by the time this returns.
void GameBoardLoader::load() { loadNow(); }

QCoro::Task<> GameBoardLoader::loadNow() {
    // The loader can be destroyed during the await; after it, self must be tested before a member
    // is touched.
    QPointer<GameBoardLoader> self(this);
    const QString key = currentRankKey();
    m_loading = true;
    m_error.reset();
    emit changed();
    try {
        const AppState& app = AppState::instance();
        std::optional<QString> gid, name;
        if (!app.signedIn()) {
            gid = app.gid();
            name = app.guestName();
        }
        QCoro::Task<QJsonObject> call = Api::gameBoard(key, gid, name);
        const QJsonObject reply = co_await std::move(call);
        if (!self) co_return;
        // A dropped reply returns before m_loading is cleared, so a newer load still under way
        // keeps its loading state.
        if (key != self->currentRankKey()) {
            // The user moved on to another board meanwhile.
            ++self->m_dropped;
            co_return;
        }
        if (const std::optional<BoardReply> read = readBoardReply(reply)) {
            self->m_rows = read->rows;
            self->m_me = read->me;
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        if (key != self->currentRankKey()) {
            ++self->m_dropped;
            co_return;
        }
        // Rows already loaded survive a failure and m_error stays empty; the message is stored
        // only when there is nothing to keep.
        if (!self->m_rows.isEmpty()) emit self->refreshFailed();
        else self->m_error = QString::fromUtf8(e.what());
    } catch (...) {
        if (!self) co_return;
        if (key != self->currentRankKey()) {
            ++self->m_dropped;
            co_return;
        }
        if (!self->m_rows.isEmpty()) emit self->refreshFailed();
        else self->m_error = QStringLiteral("error");
    }
    if (!self) co_return;
    self->m_loading = false;
    emit self->changed();
}

void GameBoardLoader::selectDifficulty(const QString& key) {
    if (key == m_diff) return;
    m_diff = key;
    emit changed();
    load();
}

void GameBoardLoader::selectBoardTab(const QString& key) {
    if (key == m_boardTab) return;
    m_boardTab = key;
    emit changed();
}

bool GameBoardLoader::reconfigure(QString boardKey, QList<GameDifficulty> difficulties, QString initial, bool aiSplit,
                                  bool loadIt) {
    // Must be compared before the moves below. New chips or a new split flag alone do not count as
    // a change.
    const bool same = boardKey == m_boardKey && initial == m_initial;
    m_difficulties = std::move(difficulties);
    m_aiSplit = aiSplit;
    if (same) {
        emit changed();
        return false;
    }
    m_boardKey = std::move(boardKey);
    m_initial = std::move(initial);
    m_diff = startingDifficulty(m_difficulties, m_initial);
    if (!loadIt) {
        emit changed();
        return false;
    }
    load();
    return true;
}
