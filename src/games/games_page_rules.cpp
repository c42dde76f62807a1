/*
 * Fixed tables and width thresholds for the games page, all pure functions apart from the group
 * list, which is built once and shared.
 */
#include "games/games_page_rules.h"

#include "theme/tokens.h"

const QList<GamesGroup>& gamesPageGroups() {
    static const QList<GamesGroup> groups = {
        {QStringLiteral("益智"), {"g2048", "gmem", "gsudoku", "gnono", "gslide"}},
        {QStringLiteral("休闲"), {"gsnake", "gsheep", "gjump", "gpeng", "gbrake"}},
        {QStringLiteral("文字"), {"gidiom", "gfeihua"}},
        {QStringLiteral("创意"), {"gliquid", "gridezidaru"}},
    };
    return groups;
}

int gamesGridColumns(double w, bool dual) {
    if (dual) return w >= 900 ? 6 : w >= 640 ? 5 : w >= 460 ? 4 : 3;
    // The step from 5 straight to 3 means 680 wide gets five columns and 679 gets three.
    return w >= 1180 ? 7 : w >= 920 ? 6 : w >= 680 ? 5 : 3;
}

GamesPageInsets gamesPageInsets(double width, bool rail) {
    return {AppSpacing::pageSide(width, rail ? 1120 : 840), AppSpacing::pageTopRoomy(width),
            AppSpacing::pageBottom(!rail)};
}

GameCardMetrics gameCardMetrics(bool rail, bool dual, double layoutWidth) {
    GameCardMetrics m;
    m.compact = dual && layoutWidth < 520;
    // Compact wins: with a rail, dual and 500 wide, large stays off and the title bar is 38.
    m.large = rail && !m.compact;
    m.artPadding = m.compact ? 6 : 8;
    m.titleBar = m.large ? 50 : m.compact ? 38 : 42;
    m.titleInset = m.large ? 12 : 10;
    m.titleSize = m.large ? 19 : 15.5;
    return m;
}
