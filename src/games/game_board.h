#pragma once
// The rules of the leaderboards that hold no view: the rank key, the split
// of the 2048 board into players and AI players, the reading of a board
// reply, and the two small formatters the games share.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "services/models.h"

// A difficulty chip: (key, label), e.g. ("easy", "简单").
using GameDifficulty = std::pair<QString, QString>;

// Whole seconds as m:ss: minutes unpadded, seconds with two digits.
QString fmtDuration(int seconds);

// The age label of a score stamp (seconds below 10^11, else milliseconds):
// 刚刚, N分钟前, N小时前, N天前, then the local date as 2025.3.7; nothing for a
// stamp below 1.
std::optional<QString> rankTimeAgo(qint64 ts);

// The names under which the back end's AI players post scores.
const QStringList& aiBotNames();
// An AI player's record: a bot name (exact) or a score above 100000.
bool g2048IsAiRecord(const QString& name, int score);

// The difficulty a board starts on: `initial` when set, else the first
// chip's key, else "".
QString startingDifficulty(const QList<GameDifficulty>& difficulties, const QString& initial);
// The key the back end ranks under: the board key, or "board:difficulty"
// when the board has difficulty chips.
QString rankKey(const QString& boardKey, const QList<GameDifficulty>& difficulties, const QString& difficulty);

// The split tabs of a board with an AI cut.
inline const QString kBoardTabPlayer = QStringLiteral("player");
inline const QString kBoardTabAi = QStringLiteral("ai");

// The rows a board shows: without the split all of them as ranked; with it
// the AI rows on the "ai" tab and the others on any other tab, each re-ranked
// by its place in the cut from 1.
QList<BoardEntry> shownBoardRows(const QList<BoardEntry>& rows, bool aiSplit, const QString& boardTab);
// The text of an empty board.
QString boardEmptyText(bool aiSplit, const QString& boardTab);

// A board reply read for display.
struct BoardReply {
    QList<BoardEntry> rows;
    // The reply's "me" when it is an object; no footer otherwise.
    std::optional<QJsonObject> me;
};
// Rows from "board" (absent or null: none; elements that are not objects
// skipped) and "me". Nothing when "board" is there but not a list: the load
// then changes nothing.
std::optional<BoardReply> readBoardReply(const QJsonObject& reply);
// "我的排名：第 12 名 · 3400 分"; a missing rank reads —, a missing score 0.
QString rankMeFooterText(const QJsonObject& me);
