#pragma once
// The state of one leaderboard view (the sheet or the rail): the selected
// difficulty and split tab, the rows of the last load, loading and error,
// and the own-rank object. Loads are not cancelled by later ones, but a
// reply whose rank key is no longer the current one is dropped, so an old
// difficulty's rows never show under a new tab.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <optional>

#include "games/game_board.h"

class GameBoardLoader : public QObject {
    Q_OBJECT
public:
    enum class View { Spinner, Rows, Empty, Error };

    GameBoardLoader(QString boardKey, QList<GameDifficulty> difficulties, QString initial, bool aiSplit,
                    QObject* parent = nullptr);

    const QString& boardKey() const { return m_boardKey; }
    const QList<GameDifficulty>& difficulties() const { return m_difficulties; }
    bool aiSplit() const { return m_aiSplit; }
    const QString& difficulty() const { return m_diff; }
    const QString& boardTab() const { return m_boardTab; }
    QString currentRankKey() const { return rankKey(m_boardKey, m_difficulties, m_diff); }

    const QList<BoardEntry>& rows() const { return m_rows; }
    QList<BoardEntry> shownRows() const { return shownBoardRows(m_rows, m_aiSplit, m_boardTab); }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QJsonObject>& me() const { return m_me; }
    QString emptyText() const { return boardEmptyText(m_aiSplit, m_boardTab); }
    View view() const;

    // Starts a load of the current rank key (not awaited).
    void load();
    QCoro::Task<> loadNow();
    // A difficulty chip: a different key selects it and loads.
    void selectDifficulty(const QString& key);
    // A split chip: a different key selects it; no load.
    void selectBoardTab(const QString& key);
    // The rail rebuilt with new values: when the board key or the initial
    // difficulty changed, the difficulty starts afresh and a load starts.
    // Returns whether it loaded (never when `load` is false: a view not shown
    // yet only takes the values).
    bool reconfigure(QString boardKey, QList<GameDifficulty> difficulties, QString initial, bool aiSplit,
                     bool load = true);

    // Loads dropped because their rank key was no longer current.
    int droppedReplies() const { return m_dropped; }

signals:
    void changed();
    // A reload failed while rows were shown (the view shows a toast).
    void refreshFailed();

private:
    QString m_boardKey;
    QList<GameDifficulty> m_difficulties;
    QString m_initial;
    bool m_aiSplit;
    QString m_diff;
    QString m_boardTab = kBoardTabPlayer;
    QList<BoardEntry> m_rows;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QJsonObject> m_me;
    int m_dropped = 0;
};
