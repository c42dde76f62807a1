#pragma once
// Leaderboards: the bottom sheet any game opens (showGameLeaderboard) and
// the rail of the landscape game frame (GameTabletRankRail), sharing the
// board view, its rows, header, placeholders, own-rank footer and chips.
// Their state is a GameBoardLoader; the views only paint it.

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

#include "games/game_board.h"
#include "services/models.h"

class AppImage;
class GameBoardLoader;
class MotionValue;
class QScrollArea;
class QVBoxLayout;
class AccentButton;
class TovraLabel;

// Opens the leaderboard sheet of a board; completes when it has closed.
QCoro::Task<> showGameLeaderboard(const QWidget* context, QString boardKey, QString title, bool aiSplit = false,
                                  QList<GameDifficulty> difficulties = {}, QString initial = {});

// Chips in a wrapping row; a tap calls onChanged with the chip's key (also
// for the selected one).
class GameDiffTabs : public QWidget {
    Q_OBJECT
public:
    GameDiffTabs(QList<GameDifficulty> items, QString selected, std::function<void(const QString&)> onChanged,
                 QWidget* parent = nullptr);
    void setItems(QList<GameDifficulty> items);
    void setSelected(const QString& key);
    QString selected() const { return m_selected; }
    QWidget* chipAt(int i) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int place(int width, bool apply) const;
    void rebuild();
    QList<GameDifficulty> m_items;
    QString m_selected;
    std::function<void(const QString&)> m_onChanged;
    QList<QWidget*> m_chips;
};

// One ranked row: badge, avatar, name, score and its age.
class GameRankRow : public QWidget {
    Q_OBJECT
public:
    explicit GameRankRow(const BoardEntry& entry, QWidget* parent = nullptr);
    const BoardEntry& entry() const { return m_entry; }
    QSize sizeHint() const override { return QSize(260, 56); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    BoardEntry m_entry;
    AppImage* m_avatar = nullptr;
};

// The board view over a loader: spinner, rows (with a thin bar while a
// load runs), the empty text, or the error with "重新加载".
class GameRankBoard : public QWidget {
    Q_OBJECT
public:
    explicit GameRankBoard(GameBoardLoader* loader, QWidget* parent = nullptr);
    QList<GameRankRow*> rowViews() const { return m_rowViews; }
    // The placeholder's text on show, empty when rows or the spinner show.
    QString placeholderText() const;
    bool showsSpinner() const;
    bool showsProgressBar() const;
    AccentButton* retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void sync();
    GameBoardLoader* m_loader;
    QWidget* m_spinner;
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
    QWidget* m_placeholder;
    TovraLabel* m_placeText;
    TovraLabel* m_placeDetail;
    AccentButton* m_retry;
    MotionValue* m_bar;
    QList<GameRankRow*> m_rowViews;
    QList<BoardEntry> m_shown;
};

// The board with its header, chips and footer: the common body of the
// sheet and the rail.
class GameBoardPanel : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Sheet, Rail };
    GameBoardPanel(Kind kind, GameBoardLoader* loader, QWidget* parent = nullptr);
    GameBoardLoader* loader() const { return m_loader; }
    GameRankBoard* board() const { return m_board; }
    GameDiffTabs* difficultyChips() const { return m_diffChips; }
    GameDiffTabs* splitChips() const { return m_splitChips; }
    // The footer's text, empty without an own-rank object.
    QString footerText() const;

private:
    void sync();
    GameBoardLoader* m_loader;
    GameDiffTabs* m_diffChips;
    GameDiffTabs* m_splitChips;
    GameRankBoard* m_board;
    QWidget* m_footer;
    TovraLabel* m_footerText;
};

// The leaderboard rail of the landscape game frame. It follows the game:
// set new values and it reloads when the board or the played difficulty
// changed.
class GameTabletRankRail : public QWidget {
    Q_OBJECT
public:
    GameTabletRankRail(QString boardKey, QList<GameDifficulty> difficulties, QString initial, bool aiSplit,
                       QWidget* parent = nullptr);
    void setConfig(QString boardKey, QList<GameDifficulty> difficulties, QString initial, bool aiSplit);
    GameBoardLoader* loader() const { return m_loader; }
    GameBoardPanel* panel() const { return m_panel; }

protected:
    void showEvent(QShowEvent*) override;

private:
    GameBoardLoader* m_loader;
    GameBoardPanel* m_panel;
    bool m_loaded = false;
};

// The sheet's content: grabber, "<title> · 全站排行" with a close button, and
// the board panel.
class GameLeaderboardSheet : public QWidget {
    Q_OBJECT
public:
    GameLeaderboardSheet(QString boardKey, QString title, QList<GameDifficulty> difficulties, QString initial,
                         bool aiSplit, QWidget* parent = nullptr);
    GameBoardLoader* loader() const { return m_loader; }
    GameBoardPanel* panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    GameBoardLoader* m_loader;
    GameBoardPanel* m_panel;
    bool m_loaded = false;
};
