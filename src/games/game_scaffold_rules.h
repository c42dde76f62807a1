#pragma once
// The rules of the common game frame that need no view: which arrangement a
// window size gets, the widths of the landscape side panels, the leaderboard
// key the rail loads, and how a leaderboard action is told by its label.

#include <QSizeF>
#include <QString>

enum class GameArrangement {
    CompactPortrait,  // at most 600 wide and taller than wide
    Portrait,
    Landscape,  // wider than tall, with the side panels
};

GameArrangement gameArrangementFor(const QSizeF& window, bool sideDashboard);
// The right-hand panel shows the statistics (never under the test harness).
bool gameSideDashboardVisible(const QSizeF& window, bool sideDashboard, bool isTest);

// Left panel (the leaderboard): 0.24 x width within 210 ... 248.
double gameRankPanelWidth(double windowWidth);
// Right panel (the dashboard and live rail): 0.24 x width within 270 ... 340.
double gameDashboardPanelWidth(double windowWidth);

// The leaderboard key of a game key ("g2048" -> "2048"); a key outside the
// map is used unchanged.
QString gameRankKeyOf(const QString& game);
// The rail's key: rankKey when given, else the map's.
QString gameRankBoardKey(const QString& game, const QString& rankKey);

// A button whose label says "排行" is the game's leaderboard action.
bool isGameRankLabel(const QString& label);
