#pragma once
// Who else is playing: the portrait live bar at the foot of a game page and
// the landscape live rail of its right-hand panel. Both show a live list
// as GameLivePresence receives it.

#include <QJsonArray>
#include <QList>
#include <QWidget>

#include "games/game_live.h"

class AppImage;
class QScrollArea;
class QVBoxLayout;

// One player of the bar: avatar or initial, name, "你" on the own row, the
// progress line.
class GameLiveChip : public QWidget {
    Q_OBJECT
public:
    explicit GameLiveChip(const LivePlayer& player, QWidget* parent = nullptr);
    const LivePlayer& player() const { return m_player; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LivePlayer m_player;
    AppImage* m_avatar = nullptr;
};

// The portrait bar: "正在玩" and the first six players, or "还没有人在玩".
class GameLiveBar : public QWidget {
    Q_OBJECT
public:
    explicit GameLiveBar(QWidget* parent = nullptr);
    void setPlayers(const QJsonArray& players);
    QList<GameLiveChip*> chips() const { return m_chips; }
    bool showsEmptyText() const;
    // 48 high plus 12 below.
    QSize sizeHint() const override { return QSize(320, 60); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF boxRect() const;
    QScrollArea* m_scroll;
    QWidget* m_row;
    QWidget* m_empty;
    QList<GameLiveChip*> m_chips;
};

// One row of the rail.
class GameLiveRailRow : public QWidget {
    Q_OBJECT
public:
    explicit GameLiveRailRow(const LivePlayer& player, QWidget* parent = nullptr);
    const LivePlayer& player() const { return m_player; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    LivePlayer m_player;
    AppImage* m_avatar = nullptr;
};

// The landscape rail: "正在玩" and every player in a scrolling column.
class GameLiveRail : public QWidget {
    Q_OBJECT
public:
    explicit GameLiveRail(QWidget* parent = nullptr);
    void setPlayers(const QJsonArray& players);
    QList<GameLiveRailRow*> rows() const { return m_rows; }
    bool showsEmptyText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* m_list;
    QScrollArea* m_scroll;
    QWidget* m_empty;
    QList<GameLiveRailRow*> m_rows;
};
