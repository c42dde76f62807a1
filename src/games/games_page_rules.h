#pragma once
// The rules of the games page that need no view: its four groups, the grid's
// columns by width, and the card's measures by layout.

#include <QList>
#include <QString>
#include <QStringList>

struct GamesGroup {
    QString name;
    QStringList keys;
};
// 益智, 休闲, 文字, 创意 with their games in page order.
const QList<GamesGroup>& gamesPageGroups();

// Columns of a group's grid: dual-screen 6/5/4/3 from 900/640/460 wide,
// otherwise 7/6/5 from 1180/920/680 and else 3 (never 4).
int gamesGridColumns(double width, bool dual);

struct GamesPageInsets {
    double side, top, bottom;
};
// side: pageSide(w, 1120 with a side rail, else 840); top: pageTopRoomy(w);
// bottom: pageBottom(room for the tab bar when there is no rail).
GamesPageInsets gamesPageInsets(double width, bool rail);

struct GameCardMetrics {
    bool compact = false;  // dual-screen below 520 wide
    bool large = false;    // side rail and not compact
    double artPadding = 8;
    double titleBar = 42;
    double titleInset = 10;
    double titleSize = 15.5;
};
GameCardMetrics gameCardMetrics(bool rail, bool dual, double layoutWidth);

// Grid spacing and each card's width-to-height ratio.
inline constexpr double kGamesGridRowGap = 18;
inline constexpr double kGamesGridColumnGap = 16;
inline constexpr double kGameCardAspect = 0.8;
