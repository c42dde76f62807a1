#pragma once
// GameScaffold: the frame every game page wraps around its board. It picks
// one of three arrangements from its own size (compact portrait, portrait,
// landscape with side panels), draws the header with the back and
// leaderboard buttons, the tabs and HUD bar, the board area, the action
// strip and who else is playing, and marks its subtree with the game's
// identity. While open it holds the high refresh rate and reports presence
// every 4 s; closing logs the play time and says goodbye to the back end.
//
// The page hands the frame its views and keeps them up to date:
//
//     GameScaffoldArgs a;
//     a.game = "gjump";
//     a.title = "跳一跳";
//     a.liveProgress = &m_progress;
//     auto* frame = new GameScaffold(a, board, this);
//     frame->setStats({pill});
//     frame->setActions({newGame, new GameRankAction(rank)});
//
// The frame owns every view handed to it; a set… call deletes the old
// views that the new list does not hold again.

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "games/game_board.h"
#include "games/game_scaffold_rules.h"
#include "games/ui/game_controls.h"
#include "toolkit/notifier.h"

class GameLivePresence;
class GameLiveBar;
class GameLiveRail;
class GameRoundIconButton;
class GameTabletRankRail;
class QScrollArea;

struct GameScaffoldArgs {
    QString game;
    QString title;
    double actionsTopGap = 18;
    // The page's live-progress line, read at every report; the page owns it.
    ValueNotifier<QString>* liveProgress = nullptr;
    bool live = true;
    std::optional<double> titleSize = std::nullopt;  // 16 when unset
    std::function<void()> onBack = {};               // popOrHome when unset
    QString rankKey = {};                            // the key map's when empty
    QList<GameDifficulty> rankDifficulties = {};
    QString rankInitial = {};
    bool rankAiSplit = false;
    bool sideDashboard = true;
    double boardMaxWidth = 760;
    bool hideActionsWithKeyboard = false;
    bool actionsInBoard = false;
};

class GameScaffold : public QWidget {
    Q_OBJECT
public:
    GameScaffold(GameScaffoldArgs args, QWidget* board, QWidget* parent = nullptr);
    ~GameScaffold() override;

    // New parameters on a rebuild; whether presence runs at all was decided
    // when the frame opened.
    void setArgs(GameScaffoldArgs args);
    const GameScaffoldArgs& args() const { return m_args; }

    void setBoard(QWidget* board);
    void setTabs(QList<QWidget*> tabs);
    void setStats(QList<QWidget*> stats);
    void setHudStats(QList<GameHudStat> stats);
    void setActions(QList<QWidget*> actions);
    void setHud(QWidget* hud);

    QWidget* board() const { return m_board; }
    const QList<QWidget*>& tabs() const { return m_tabs; }
    const QList<QWidget*>& stats() const { return m_stats; }
    const QList<QWidget*>& actions() const { return m_actions; }

    GameArrangement arrangement() const { return m_arrangement; }
    // The statistics of the compact header (hudStats, else the score pills).
    QList<GameHudStat> compactStats() const;
    // The header shows the statistics (compact portrait with some to show).
    bool headerShowsStats() const;
    // Actions shown in the strip: all but the leaderboard actions.
    QList<QWidget*> visibleActions() const;
    // The first leaderboard action's button, or null.
    GameActionButton* rankAction() const;
    // The key the landscape leaderboard rail loads.
    QString rankBoardKey() const { return gameRankBoardKey(m_args.game, m_args.rankKey); }

    // Parts, for tests and shots.
    GameRoundIconButton* backButton() const { return m_back; }
    GameRoundIconButton* headerRankButton() const { return m_rankButton; }
    QWidget* header() const { return m_header; }
    QWidget* hudBar() const;
    QWidget* actionsStrip() const { return m_actionsStrip; }
    GameLiveBar* liveBar() const { return m_liveBar; }
    GameLiveRail* liveRail() const { return m_liveRail; }
    QWidget* rankPanel() const { return m_rankPanel; }
    QWidget* dashboardPanel() const { return m_dashPanel; }
    GameTabletRankRail* rankRail() const { return m_rankRail; }
    GameLivePresence* presence() const { return m_presence; }
    const QJsonArray& liveList() const;

    // Whether the on-screen keyboard is up (none on the desktop; tests set it).
    bool keyboardUp() const;
    void setKeyboardUpForTests(std::optional<bool> up);

    // Shots and layout tests: lay out as outside the test harness (room for
    // the window buttons, statistics in the side dashboard).
    static void setDesktopChromeForTests(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool event(QEvent* e) override;

private:
    void open();
    void relayout();
    void syncHeader();
    void syncHud();
    void syncActions();
    void syncLive();
    void syncRankRail();
    void takeChild(QWidget* w);
    void dropOld(const QList<QWidget*>& old, const QList<QWidget*>& now);
    void goBack();

    GameScaffoldArgs m_args;
    GameArrangement m_arrangement = GameArrangement::Portrait;
    QPointer<QWidget> m_board;
    QList<QWidget*> m_tabs, m_stats, m_actions;
    QList<GameHudStat> m_hudStats;
    QPointer<QWidget> m_hud;

    QWidget* m_header = nullptr;
    GameRoundIconButton* m_back = nullptr;
    GameRoundIconButton* m_rankButton = nullptr;
    class GameScaffoldTitle* m_title = nullptr;
    QWidget* m_hudStrip = nullptr;
    class GameScaffoldHudBar* m_hudBar = nullptr;
    QScrollArea* m_boardScroll = nullptr;
    class GameScaffoldBoardHost* m_boardHost = nullptr;
    QWidget* m_actionsStrip = nullptr;
    class GameScaffoldWrap* m_actionsWrap = nullptr;
    GameLiveBar* m_liveBar = nullptr;
    QWidget* m_rankPanel = nullptr;
    GameRoundIconButton* m_rankPanelBack = nullptr;
    GameTabletRankRail* m_rankRail = nullptr;
    QWidget* m_dashPanel = nullptr;
    class GameScaffoldWrap* m_dashWrap = nullptr;
    QScrollArea* m_dashScroll = nullptr;
    QWidget* m_dashHudHost = nullptr;
    GameLiveRail* m_liveRail = nullptr;
    class TovraLabel* m_dashTitle = nullptr;

    GameLivePresence* m_presence = nullptr;
    bool m_opened = false;
    std::optional<QDateTime> m_openedAt;
    std::optional<bool> m_keyboardForTests;
    bool m_inRelayout = false;
};
