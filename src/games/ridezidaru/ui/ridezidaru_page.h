#pragma once
// The ring-wave game page: owns the page controller and sets its board in
// the hub's common game frame (title "铃渡", the leaderboard button, live
// presence). The board is sized from the room the frame gives it. Game keys
// go to the controller before any focused control sees them, so Space
// knocks and the arrows walk wherever the focus is on the page.

#include <QSize>
#include <QWidget>

namespace ridezidaru {
class RidezidaruController;
}
class GameScaffold;
class RidezidaruBoard;

class RidezidaruPage : public QWidget {
    Q_OBJECT
public:
    explicit RidezidaruPage(QWidget* parent = nullptr);
    // Tests hand in a controller of their own (the page takes it).
    explicit RidezidaruPage(ridezidaru::RidezidaruController* controller, QWidget* parent = nullptr);
    ~RidezidaruPage() override;

    ridezidaru::RidezidaruController& controller() const { return *m_controller; }
    RidezidaruBoard* board() const { return m_board; }
    GameScaffold* frame() const { return m_frame; }

    // The board's size for the room it gets: `area` is the board area's
    // bounds (a height of 0 or less when unbounded), `page` the page's size.
    static QSize boardSize(QSize page, QSize area, bool landscape, int topInset = 0, int bottomInset = 0);

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void init();
    bool routeKey(QKeyEvent* e, bool press);

    ridezidaru::RidezidaruController* m_controller;
    RidezidaruBoard* m_board = nullptr;
    GameScaffold* m_frame = nullptr;
};
