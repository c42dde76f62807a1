/*
 * Pure functions of window size and game key, with no shared state: the size picks an arrangement
 * and the side-panel widths, and the key picks a leaderboard.
 */
#include "games/game_scaffold_rules.h"

#include <algorithm>
#include <array>

GameArrangement gameArrangementFor(const QSizeF& window, bool sideDashboard) {
    const double w = window.width(), h = window.height();
    // A square window is not wider than tall, so 600 x 600 ends as Portrait; so does 800 x 600
    // without the side dashboard.
    if (w > h && sideDashboard) return GameArrangement::Landscape;
    // 500 x 400 without the dashboard is narrow but not tall, so it gets Portrait.
    if (w <= 600 && h > w) return GameArrangement::CompactPortrait;
    return GameArrangement::Portrait;
}

bool gameSideDashboardVisible(const QSizeF& window, bool sideDashboard, bool isTest) {
    return !isTest && sideDashboard && window.width() > window.height();
}

double gameRankPanelWidth(double windowWidth) { return std::clamp(0.24 * windowWidth, 210.0, 248.0); }

// At 1000 wide the share is 240, which this panel raises to 270 while the rank panel keeps it.
double gameDashboardPanelWidth(double windowWidth) { return std::clamp(0.24 * windowWidth, 270.0, 340.0); }

QString gameRankKeyOf(const QString& game) {
    struct Row {
        const char* game;
        const char* board;
    };
    static constexpr std::array<Row, 14> rows = {{
        {"g2048", "2048"},
        {"gmem", "memory"},
        {"gsudoku", "sudoku"},
        {"gnono", "nono"},
        {"gslide", "slide"},
        {"gsnake", "snake"},
        {"gsheep", "sheep"},
        {"gjump", "jump"},
        {"gpeng", "peng"},
        {"gidiom", "idiom"},
        {"gfeihua", "feihua"},
        {"gbrake", "brake"},
        {"gliquid", "liquid"},
        {"gridezidaru", "ridezidaru"},
    }};
    for (const Row& r : rows)
        if (game == QLatin1String(r.game)) return QString::fromLatin1(r.board);
    return game;
}

QString gameRankBoardKey(const QString& game, const QString& rankKey) {
    return rankKey.isEmpty() ? gameRankKeyOf(game) : rankKey;
}

bool isGameRankLabel(const QString& label) { return label.contains(QStringLiteral("排行")); }
