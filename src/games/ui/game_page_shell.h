#pragma once
// GamePageShell: the plain page frame of the games area for pages outside
// the common game frame (the missing-game page): a top bar with back, the
// brand and the account chip, a centred title and subtitle, the content,
// the players online in the same game, and a small note.

#include <QJsonArray>
#include <QWidget>

class GameLivePresence;
class QVBoxLayout;
class TovraLabel;

// "正在玩 · N 人" and the first five players.
class GameLivePanel : public QWidget {
    Q_OBJECT
public:
    explicit GameLivePanel(QWidget* parent = nullptr);
    void setPlayers(const QJsonArray& players);
    QString headerText() const;
    QStringList listedNames() const;

private:
    TovraLabel* m_header;
    QVBoxLayout* m_rows;
    QList<QWidget*> m_rowWidgets;
};

class GamePageShell : public QWidget {
    Q_OBJECT
public:
    GamePageShell(QString game, QString title, QString subtitle, QWidget* child, QString note = {},
                  QWidget* parent = nullptr);
    ~GamePageShell() override;

    QString game() const { return m_game; }
    GameLivePresence* presence() const { return m_presence; }
    GameLivePanel* livePanel() const { return m_live; }
    QWidget* accountChip() const { return m_chip; }

protected:
    void showEvent(QShowEvent*) override;

private:
    QString m_game;
    GameLivePresence* m_presence = nullptr;
    GameLivePanel* m_live = nullptr;
    QWidget* m_chip = nullptr;
};
